#!/usr/bin/env python3
"""Prints benchmark medians as ratios to their anchors, as Markdown tables.

Rows are named group/row/size. Each group names its anchor below; a row is
shown as its rate and as a multiple of the anchor's rate at the same size,
of the plain SIMD loop's (bench/README.md) and of our scalar kernel's where
there are those. Rates are bytes per second
when the program counts bytes, otherwise the inverse of the time.
"""
import json
import sys

# group -> anchor row
ANCHORS = {
    "encode": "EVP_EncodeBlock",
    "decode": "EVP_DecodeUpdate",
    "decode_unbroken": "EVP_DecodeUpdate",
    "decode_lf76": "EVP_DecodeUpdate",
    "decode_pem64": "EVP_DecodeUpdate",
}
SCALAR = "vorn_scalar"
# A kernel's row is compared with the plain loop of its instruction set where
# the run has one (vorn_avx512 with plain_avx512), else with this one.
PLAIN = "plain_avx2"


def rate(b):
    if "bytes_per_second" in b:
        return b["bytes_per_second"]
    return 1.0 / b["real_time"]


def main(paths):
    for path in paths:
        with open(path) as f:
            run = json.load(f)
        rows = {}
        order = []
        for b in run["benchmarks"]:
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b.get("run_name", b["name"])
            parts = name.split("/")
            if len(parts) < 3:
                parts = [parts[0], parts[0], parts[-1]]
            key = (parts[0], "/".join(parts[1:-1]), parts[-1])
            if key not in rows:
                order.append(key)
            rows[key] = rate(b)
        ctx = run.get("context", {})
        print(f"\n### {path.split('/')[-1].removesuffix('.json')}")
        print(f"{ctx.get('date', '')}, {ctx.get('num_cpus', '?')} CPUs at "
              f"{ctx.get('mhz_per_cpu', '?')} MHz, medians of "
              f"{ctx.get('library_build_type', '')} runs\n")
        print("| group | row | size | rate | x anchor | x plain | x scalar |")
        print("|---|---|---|---|---|---|---|")
        for group, row, size in order:
            r = rows[(group, row, size)]
            anchor = rows.get((group, ANCHORS.get(group, ""), size))
            scalar = rows.get((group, SCALAR, size))
            own = "plain_" + row.removeprefix("vorn_")
            plain = rows.get((group, own, size)) or rows.get((group, PLAIN, size))
            unit = f"{r / 1e9:.2f} GB/s" if r > 1e3 else f"{r:.3g} /s"
            xa = f"{r / anchor:.2f}" if anchor else ""
            xp = f"{r / plain:.2f}" if plain else ""
            xs = f"{r / scalar:.2f}" if scalar else ""
            print(f"| {group} | {row} | {size} | {unit} | {xa} | {xp} | {xs} |")


def mixed(paths):
    """BigThenSmall/<family>/<k> rounds of alternating_bench as multiples of
    BigAlone/<family> + SmallAlone/<family>/<k>, with their faults."""
    for path in paths:
        with open(path) as f:
            run = json.load(f)
        median = {b["run_name"]: b for b in run["benchmarks"]
                  if b.get("aggregate_name") == "median"}
        rows = sorted((n for n in median if n.startswith("BM_BigThenSmall/")),
                      key=lambda n: [int(x) for x in n.split("/")[1:]])
        if not rows:
            continue
        print(f"\n### {path.split('/')[-1].removesuffix('.json')}: mixed rounds\n")
        print("| family | small calls | round / (big + small alone) | faults a round |")
        print("|---|---|---|---|")
        for name in rows:
            family, k = name.split("/")[1:3]
            big = median[f"BM_BigAlone/{family}"]["real_time"]
            small = median[f"BM_SmallAlone/{family}/{k}"]["real_time"]
            b = median[name]
            print(f"| {b.get('label', family)} | {k} | {b['real_time'] / (big + small):.2f} | "
                  f"{b.get('faults', 0):.0f} |")


if __name__ == "__main__":
    main(sys.argv[1:])
    mixed(sys.argv[1:])
