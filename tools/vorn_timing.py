#!/usr/bin/env python3
"""Times vorn encode and vorn decode against coreutils base64 and openssl
base64 on the same files, as a user runs them: each command pinned to one
core, its output to /dev/null and through a pipe (into cat on another core),
runs interleaved (every command once, then again), medians, and the peak
memory of each command from GNU time. Last, the round trip
`cat f | vorn encode | vorn decode | cmp - f`.

Usage: tools/vorn_timing.py [--vorn PATH] [--runs N] [--cores A,B] FILE...
Needs: taskset (util-linux), /usr/bin/time (Debian: time), base64
(coreutils), openssl. Writes the encoded texts next to each FILE (FILE.crlf,
FILE.lf) and removes them at the end. Prints a Markdown table per file.
"""
import argparse
import os
import platform
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def machine():
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("Model name:"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def timed(script, peak_file=None):
    """Runs a bash script; its wall time in seconds and the peak memory in
    KiB that GNU time wrote to peak_file."""
    start = time.perf_counter()
    p = subprocess.run(["bash", "-o", "pipefail", "-c", script], capture_output=True)
    seconds = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (p.returncode, script, p.stderr.decode(errors="replace")))
    peak = None
    if peak_file:
        with open(peak_file) as f:
            peak = int(f.read().split()[-1])
    return seconds, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vorn", default=os.path.join(HERE, "..", "build", "release", "tools",
                                                       "vorn", "vorn"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cores", default="2,3", help="the command's core, the reader's core")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    vorn = shlex.quote(os.path.abspath(args.vorn))
    core, reader = args.cores.split(",")
    peak_file = tempfile.NamedTemporaryFile(prefix="vorn_timing_", delete=False).name

    print("Machine: %s; %d runs each, interleaved; medians; GB/s counts the bytes of "
          "FILE (the decoded side).\n" % (machine(), args.runs))
    for path in args.files:
        size = os.path.getsize(path)
        q = shlex.quote(path)
        crlf, lf = path + ".crlf", path + ".lf"
        timed("%s encode %s > %s && base64 -w76 %s > %s" % (vorn, q, shlex.quote(crlf), q,
                                                          shlex.quote(lf)))
        commands = [
            ("encode", "vorn encode", "%s encode %s" % (vorn, q)),
            ("encode", "vorn encode --lf", "%s encode --lf %s" % (vorn, q)),
            ("encode", "base64 -w76", "base64 -w76 %s" % q),
            ("encode", "openssl base64", "openssl base64 -in %s" % q),
            ("decode", "vorn decode (its CR LF text)",
             "%s decode %s" % (vorn, shlex.quote(crlf))),
            ("decode", "base64 -d (its LF text)", "base64 -d %s" % shlex.quote(lf)),
            ("decode", "openssl base64 -d (the LF text)",
             "openssl base64 -d -in %s" % shlex.quote(lf)),
            # What the pipe alone costs: the most any command can do through it.
            ("pipe", "cat (the CR LF text)", "cat %s" % shlex.quote(crlf)),
        ]
        results = {}
        for _ in range(args.runs):
            for _, name, command in commands:
                pinned = "taskset -c %s /usr/bin/time -f %%M -o %s %s" % (core, peak_file, command)
                piped = pinned + " | taskset -c %s cat > /dev/null" % reader
                for where, script in (("/dev/null", pinned + " > /dev/null"), ("pipe", piped)):
                    results.setdefault((name, where), []).append(timed(script, peak_file))
            results.setdefault(("round trip", "pipe"), []).append(timed(
                "cat %s | %s encode | %s decode | cmp - %s" % (q, vorn, vorn, q)))
            # ... and the same without the tools: what cmp alone allows.
            results.setdefault(("cmp alone", "pipe"), []).append(timed(
                "cat %s | cmp - %s" % (q, q)))
        os.remove(crlf)
        os.remove(lf)

        print("### %s, %d bytes\n" % (os.path.basename(path), size))
        print("| command | to /dev/null | through a pipe | peak memory |")
        print("|---|---|---|---|")
        for kind, name, _ in commands + [("", "round trip", ""), ("", "cmp alone", "")]:
            cells = []
            peaks = []
            for where in ("/dev/null", "pipe"):
                runs = results.get((name, where))
                if not runs:
                    cells.append("")
                    continue
                seconds = statistics.median(r[0] for r in runs)
                cells.append("%.3f s (%.2f GB/s)" % (seconds, size / seconds / 1e9))
                peaks += [r[1] for r in runs if r[1] is not None]
            label = {"round trip": "`cat f \\| vorn encode \\| vorn decode \\| cmp - f`",
                     "cmp alone": "`cat f \\| cmp - f`"}.get(name, name)
            memory = "%.1f MB" % (max(peaks) * 1024 / 1e6) if peaks else ""
            print("| %s | %s | %s | %s |" % (label, cells[0], cells[1], memory))
        print()
        # Ratios of the medians, to /dev/null and through a pipe.
        for where in ("/dev/null", "pipe"):
            med = {name: statistics.median(r[0] for r in results[(name, where)])
                   for kind, name, _ in commands if kind != "pipe"}
            print("%s: encode %.1fx base64 -w76, %.1fx openssl base64; decode %.1fx base64 -d, "
                  "%.1fx openssl base64 -d" % (
                      where, med["base64 -w76"] / med["vorn encode"],
                      med["openssl base64"] / med["vorn encode"],
                      med["base64 -d (its LF text)"] / med["vorn decode (its CR LF text)"],
                      med["openssl base64 -d (the LF text)"] / med["vorn decode (its CR LF text)"]))
        print()
    os.remove(peak_file)


if __name__ == "__main__":
    main()
