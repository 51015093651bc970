"""vorn encode and vorn decode read and write in chunks: every chunking of
an input must give the bytes, the messages and the exit status that the
input gives in one piece (the tool's default chunk is far larger than any
input here, so a run without --chunk is the library's whole-input result).

Usage: vorn_stream_test.py VORN WORK_DIR [--memory] [--every N]
--memory also streams an input larger than one library call takes, through
pipes, and holds each tool's peak memory to its bound (not for builds whose
programs run under an emulator or a sanitizer).
--every N runs every Nth case of the chunkings (for programs that start
slowly, under an emulator); the native builds run them all.
"""
import concurrent.futures
import os
import random
import shutil
import signal
import subprocess
import sys
import unittest

VORN = None
WORK = None

# Peak resident memory of one vorn process, whatever the input's size.
MOST_MEMORY_KB = 16 * 1024

# Every how many cases of the chunkings run (--every).
EVERY = 1


def run(args, data=b"", **kwargs):
    p = subprocess.run([VORN] + args, input=data, capture_output=True, **kwargs)
    return p.returncode, p.stdout, p.stderr


def run_all(jobs):
    """Runs (args, data) pairs four at a time; results in order."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        return list(pool.map(lambda job: run(*job), jobs))


def around(chunk, most_chunks=3, reach=3):
    """Sizes at and around each multiple of chunk."""
    sizes = set()
    for k in range(most_chunks + 1):
        for d in range(-reach, reach + 1):
            if k * chunk + d >= 0:
                sizes.add(k * chunk + d)
    return sorted(sizes)


ENCODE_MODES = [
    [], ["--lf"], ["-w", "0"], ["-w", "0", "--lf"], ["-w", "1"], ["-w", "4"],
    ["-w", "5", "--lf"], ["-w", "76"], ["-w", "100"], ["-w", "100", "--lf"],
]


class EncodeChunks(unittest.TestCase):
    def setUp(self):
        self.rng = random.Random(27)
        self.data = bytes(self.rng.randrange(256) for _ in range(4 * 171 + 8))

    def check(self, cases):
        """cases: (mode, size, chunk); each against the whole input."""
        cases = cases[::EVERY]
        wholes = {}
        for mode, size, _ in cases:
            wholes[(tuple(mode), size)] = None
        keys = list(wholes)
        for key, result in zip(keys, run_all([(list(m), self.data[:s]) for m, s in keys])):
            self.assertEqual(result[0], 0, result[2])
            wholes[key] = result[1]
        results = run_all([(mode + ["--chunk", str(chunk)], self.data[:size])
                           for mode, size, chunk in cases])
        for (mode, size, chunk), (status, out, err) in zip(cases, results):
            with self.subTest(mode=mode, size=size, chunk=chunk):
                assert_same(self, (status, out, err), (0, wholes[(tuple(mode), size)], b""))

    def test_sizes_around_chunk_edges(self):
        self.check([(["encode"] + mode, size, chunk)
                    for mode in ENCODE_MODES for chunk in (57, 171)
                    for size in around(chunk)])

    def test_random_chunks(self):
        cases = []
        for _ in range(60):
            mode = self.rng.choice(ENCODE_MODES)
            cases.append((["encode"] + mode, self.rng.randrange(len(self.data)),
                          self.rng.randrange(1, 400)))
        self.check(cases)


def library_texts(rng):
    """The encoder's texts, CR LF and LF, and one-line texts, around the
    places where a group or a line ends."""
    data = bytes(rng.randrange(256) for _ in range(200))
    modes = [[], ["--lf"], ["-w", "0"]]
    sizes = [0, 1, 2, 3, 4, 56, 57, 58, 113, 114, 115, 170, 171, 172]
    jobs = [(["encode"] + m, data[:s]) for m in modes for s in sizes]
    return [out for _, out, _ in run_all(jobs)]


# Texts whose bytes the decoder must treat by their neighbours: "=" after a
# character (the end) or after a passed-over byte (passed over too), text
# after the end, stray bytes, runs of each.
CRAFTED = [
    b"Zm9v\r\nYmFy", b"Zg==Zm9v", b"Zg\n==Zm9v", b"=Zm9v", b"Zm9v=", b"Zm9\n=v",
    b"Zm9v Ym9v!!==\n", b"Zm\x809v\x00Ym\xff9v", b"Zm9vYmE\n\n=====YmFy",
    b"A===B", b"Zg" + b" " * 40 + b"==Zm9v", b"Zm9" + b"\r\n" * 10 + b"vYQ==",
    b"Zm9vYmFy\r\n", b"Zh==", b"Zm9vYm", b"!!!!", b"Zm9v\n", b"Zg==\r\n",
]


def random_text(rng):
    pieces = [b"Zm9v", b"YmFy", b"A", b"/+", b"=", b"==", b"\r\n", b"\n", b" ", b"\x80",
              b"Q", b"=\n"]
    weights = [8, 8, 4, 2, 1, 1, 3, 2, 1, 1, 2, 1]
    return b"".join(rng.choices(pieces, weights, k=rng.randrange(1, 40)))


def first_difference(a, b):
    """Where two results (status, stdout, stderr) first differ, in words:
    a diff of megabytes of output would take unittest minutes."""
    for name, x, y in zip(("status", "stdout", "stderr"), a, b):
        if x != y:
            if isinstance(x, bytes):
                at = next((i for i, (p, q) in enumerate(zip(x, y)) if p != q), min(len(x), len(y)))
                return "%s differs at byte %d (lengths %d and %d): %r / %r" % (
                    name, at, len(x), len(y), x[at:at + 16], y[at:at + 16])
            return "%s %r and %r" % (name, x, y)
    return None


def assert_same(test, got, want):
    difference = first_difference(got, want)
    if difference:
        test.fail(difference)


def assert_same_strict(test, got, whole, lenient_out):
    """A chunked decode --strict against the whole text's: the same status
    and message, and the same bytes, but that a failure may have written the
    output of the chunks before it, a start of the lenient output."""
    if whole[0] == 0:
        assert_same(test, got, whole)
    else:
        assert_same(test, (got[0], got[2]), (whole[0], whole[2]))
        test.assertTrue(lenient_out.startswith(got[1]), "not a start of the lenient output")


class DecodeChunks(unittest.TestCase):
    def check(self, cases):
        """cases: (text, chunk); decode and decode --strict against the whole
        text."""
        cases = cases[::EVERY]
        texts = sorted({text for text, _ in cases})
        wholes = {}
        results = run_all([(mode, t) for t in texts
                           for mode in (["decode"], ["decode", "--strict"])])
        for i, t in enumerate(texts):
            wholes[t] = (results[2 * i], results[2 * i + 1])
            self.assertEqual(results[2 * i][0], 0, results[2 * i][2])
        jobs = []
        for text, chunk in cases:
            jobs.append((["decode", "--chunk", str(chunk)], text))
            jobs.append((["decode", "--strict", "--chunk", str(chunk)], text))
        results = run_all(jobs)
        for i, (text, chunk) in enumerate(cases):
            lenient, strict = wholes[text]
            got_lenient, got_strict = results[2 * i], results[2 * i + 1]
            with self.subTest(text=text, chunk=chunk):
                assert_same(self, got_lenient, lenient)
                assert_same_strict(self, got_strict, strict, lenient[1])

    def test_library_texts_at_every_edge(self):
        texts = library_texts(random.Random(4))
        self.check([(t, c) for t in texts for c in (1, 2, 3, 4, 5, 7, 76, 77, 78, 79, 80)])

    def test_crafted_texts_at_every_edge(self):
        self.check([(t, c) for t in CRAFTED for c in range(1, len(t) + 2)])

    def test_random_texts_and_chunks(self):
        rng = random.Random(57)
        cases = []
        for _ in range(300):
            text = random_text(rng)
            cases.append((text, rng.randrange(1, len(text) + 3)))
        self.check(cases)


class DefaultChunks(unittest.TestCase):
    """The tool's own chunk sizes, against one chunk of the whole input."""

    def test_encode_and_decode(self):
        data = random.Random(3).randbytes(2500000)
        # One chunk that holds the whole input (and no more: a 32-bit
        # sanitizer build has no room for a gigabyte buffer).
        whole = ["--chunk", str(len(data) + 1)]
        jobs = [(["encode"] + mode + extra, data) for mode in ENCODE_MODES for extra in ([], whole)]
        results = run_all(jobs)
        for i, mode in enumerate(ENCODE_MODES):
            with self.subTest(mode=mode):
                self.assertEqual(results[2 * i][0], 0, results[2 * i][2])
                assert_same(self, results[2 * i], results[2 * i + 1])
        text = results[0][1]
        # The LF form, and a stray byte and an "=" passed over at a place no
        # chunk edge favours (which --strict refuses there).
        texts = [text, text.replace(b"\r\n", b"\n") + b"\n",
                 text[:1500000] + b"\n=" + text[1500000:]]
        jobs = [(["decode"] + mode + extra, t) for t in texts
                for mode in ([], ["--strict"]) for extra in (whole, [])]
        results = run_all(jobs)
        for i in range(0, len(jobs), 4):
            lenient, got_lenient, strict, got_strict = results[i:i + 4]
            with self.subTest(text=i // 4):
                assert_same(self, lenient, (0, data, b""))
                assert_same(self, got_lenient, lenient)
                assert_same_strict(self, got_strict, strict, lenient[1])
        self.assertEqual(results[3][0], 0)
        self.assertNotEqual(results[11][0], 0)


class WriteErrors(unittest.TestCase):
    """A run that could not write all of its output never ends in success."""

    def setUp(self):
        os.makedirs(WORK, exist_ok=True)
        self.data = os.path.join(WORK, "data")
        with open(self.data, "wb") as f:
            f.write(random.Random(1).randbytes(3 << 20))
        self.text = os.path.join(WORK, "text")
        with open(self.text, "wb") as f:
            f.write(run(["encode", self.data])[1])

    def test_full_device(self):
        for args in (["encode", self.data], ["decode", self.text], ["encode", "--lf", self.data]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                p = subprocess.run([VORN] + args, stdout=full, stderr=subprocess.PIPE)
                self.assertEqual(p.returncode, 1)
                self.assertEqual(p.stderr.decode(), "vorn %s: cannot write standard output: "
                                 "No space left on device\n" % args[0])

    def read_ten_and_close(self, args, ignore_sigpipe):
        def child_setup():
            signal.signal(signal.SIGPIPE, signal.SIG_IGN if ignore_sigpipe else signal.SIG_DFL)
        p = subprocess.Popen([VORN] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=child_setup)
        head = p.stdout.read(10)
        p.stdout.close()
        err = p.stderr.read()
        p.stderr.close()
        p.wait()
        self.assertEqual(len(head), 10)
        return p.returncode, err.decode()

    def test_closed_pipe(self):
        # As `vorn encode big | head -c 10`: killed by SIGPIPE, quietly, as
        # coreutils are; with SIGPIPE ignored, a message and status 1.
        for args in (["encode", self.data], ["decode", self.text], ["encode", "/dev/zero"]):
            with self.subTest(args=args):
                self.assertEqual(self.read_ten_and_close(args, False), (-signal.SIGPIPE, ""))
                self.assertEqual(self.read_ten_and_close(args, True),
                                 (1, "vorn %s: cannot write standard output: Broken pipe\n"
                                  % args[0]))


@unittest.skipUnless("--memory" in sys.argv[3:], "memory is measured in plain native builds")
class ConstantMemory(unittest.TestCase):
    def test_pipe_larger_than_one_library_call(self):
        # More than VORN_BASE64_ENCODE_MAX bytes of unknown length, through
        # encode and decode in pipes; each tool's peak memory from GNU time.
        time = shutil.which("time", path="/usr/bin")
        if time is None:
            self.skipTest("/usr/bin/time is not installed (Debian: time)")
        size = 1600 * 1000 * 1000
        os.makedirs(WORK, exist_ok=True)
        peaks = [os.path.join(WORK, "peak_encode"), os.path.join(WORK, "peak_decode")]
        script = ('head -c %d /dev/zero | %s -f %%M -o %s %s encode | %s -f %%M -o %s %s decode '
                  '| cmp - <(head -c %d /dev/zero)'
                  % (size, time, peaks[0], VORN, time, peaks[1], VORN, size))
        p = subprocess.run(["bash", "-o", "pipefail", "-c", script], capture_output=True)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        for peak in peaks:
            with open(peak) as f:
                kb = int(f.read().split()[-1])
            self.assertLessEqual(kb, MOST_MEMORY_KB, peak)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    VORN, WORK = sys.argv[1], sys.argv[2]
    if "--every" in sys.argv[3:]:
        EVERY = int(sys.argv[sys.argv.index("--every") + 1])
    unittest.main(argv=[sys.argv[0], "-v"])
