"""Tests of the ctypes module against the shared library. The library to
load comes from VORN_UTILS_LIBRARY (ctest sets it to the one just built)."""

import base64
import gc
import mmap
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import textwrap
import threading
import unittest
from concurrent.futures import ThreadPoolExecutor

MODULE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, MODULE_DIR)
import vorn_utils  # noqa: E402

LIB = vorn_utils.load()


def run_python(script, **options):
    """Runs script in a child interpreter, as every test here starts one:
    with -B, so that importing the module from the source folder writes no
    bytecode there, whatever the environment says."""
    options.setdefault("timeout", 120)
    return subprocess.run([sys.executable, "-B", "-c", script], capture_output=True,
                          text=True, **options)


class TypicalExchange(unittest.TestCase):
    def test_build_read_back_and_decode(self):
        payload = bytes((i * 37 + 11) & 0xFF for i in range(300))  # several Base64 lines
        encoded = LIB.base64_encode(payload)
        self.assertIn(b"\r\n", encoded)
        text = LIB.build(b"STORE", (b"file", b"record.bin"), (b"data", encoded))
        self.assertTrue(text.startswith(b'STORE(file="record.bin" data="'))
        self.assertTrue(text.endswith(b'" )'))

        self.assertEqual(LIB.get_command(text), b"STORE")
        tokens = list(LIB.tokens())
        self.assertEqual([name for name, _ in tokens], [b"file", b" data"])
        self.assertEqual(tokens[0][1], b"record.bin")
        self.assertEqual(LIB.base64_decode(tokens[1][1]), payload)


class TheParserKeepsItsOwnCopy(unittest.TestCase):
    TEXT = b'SET(a="1" b="22" )'

    def test_text_dropped_by_the_caller(self):
        caller_text = bytearray(self.TEXT)
        self.assertEqual(LIB.get_command(caller_text), b"SET")
        self.assertEqual(LIB.get_expression(), b'a="1"')
        del caller_text
        gc.collect()
        # Fill the freed memory with blocks of the same size.
        junk = [bytearray(b"(" * len(self.TEXT)) for _ in range(10000)]
        self.assertEqual(LIB.get_expression(), b' b="22"')
        self.assertIsNone(LIB.get_expression())
        self.assertEqual(LIB.get_expression(vorn_utils.STEP_BACK), b' b="22"')
        del junk

    def test_text_changed_by_the_caller(self):
        caller_text = bytearray(self.TEXT)
        LIB.get_command(caller_text)
        caller_text[:] = b"X" * len(caller_text)
        self.assertEqual(list(LIB.tokens()), [(b"a", b"1"), (b" b", b"22")])

    def test_failed_load_keeps_the_previous_text(self):
        LIB.get_command(self.TEXT)
        self.assertEqual(LIB.get_expression(), b'a="1"')
        with self.assertRaises(vorn_utils.VornError) as caught:
            LIB.get_command(b"SET(a(")
        self.assertEqual(caught.exception.code, vorn_utils.ERR_SHAPE)
        gc.collect()
        self.assertEqual(LIB.get_expression(), b' b="22"')

    def test_walk_forwards_and_back(self):
        LIB.get_command(self.TEXT)
        self.assertEqual(LIB.cursor_offset(), 4)
        self.assertEqual(LIB.get_content(), b'a="1" b="22" )')
        self.assertEqual(LIB.get_expression(vorn_utils.PEEK_NEXT), b'a="1"')
        self.assertEqual(LIB.cursor_offset(), 4)
        self.assertEqual(LIB.get_expression(), b'a="1"')
        self.assertEqual(LIB.cursor_offset(), 9)
        self.assertEqual(LIB.get_expression(vorn_utils.STEP_BACK), b'a="1"')
        self.assertIsNone(LIB.get_expression(vorn_utils.STEP_BACK))

    def test_bare_list(self):
        LIB.set_content(b'x="1" y="2"')
        self.assertEqual(list(LIB.tokens()), [(b"x", b"1"), (b" y", b"2")])


class Errors(unittest.TestCase):
    def test_negative_codes_raise(self):
        cases = [
            (lambda: LIB.get_command(b"SET"), vorn_utils.ERR_SHAPE, "VORN_GetCommand"),
            (lambda: LIB.get_command(b"SET(a=\"1\""), vorn_utils.ERR_SHAPE, "VORN_GetCommand"),
            (lambda: LIB.get_token(b"a"), vorn_utils.ERR_SHAPE, "VORN_GetToken"),
            (lambda: LIB.get_command(b"S()") and LIB.get_expression(3), vorn_utils.ERR_STEP,
             "VORN_GetExpression"),
        ]
        for call, code, function in cases:
            with self.subTest(function=function, code=code):
                with self.assertRaises(vorn_utils.VornError) as caught:
                    call()
                self.assertEqual(caught.exception.code, code)
                self.assertEqual(caught.exception.function, function)
                # The code, its name and the header's meaning of it.
                self.assertIn("failed with %d (%s): %s" % ((code,) + vorn_utils._RESULTS[code]),
                              str(caught.exception))

    def test_unclosed_value_raises_and_stays(self):
        LIB.get_command(b'SET(a="1" b="2 )')
        self.assertEqual(LIB.get_expression(), b'a="1"')
        for _ in range(2):
            with self.assertRaises(vorn_utils.VornError) as caught:
                LIB.get_expression()
            self.assertEqual(caught.exception.code, vorn_utils.ERR_SHAPE)

    def test_builder_without_a_command(self):
        LIB.syntax_free_mem()
        with self.assertRaises(vorn_utils.VornError) as caught:
            LIB.add_token(b"a", b"1")
        self.assertEqual(caught.exception.code, vorn_utils.ERR_MISSING)
        with self.assertRaises(vorn_utils.VornError):
            LIB.get_syntax_str()



class ResultsAreCopies(unittest.TestCase):
    def test_earlier_results_survive_later_calls(self):
        first = LIB.build(b"ONE", (b"a", b"1"))
        second = LIB.build(b"TWO", (b"b", b"2"), b"raw")
        self.assertEqual(first, b'ONE(a="1" )')
        self.assertEqual(second, b'TWO(b="2" raw)')
        encoded = LIB.base64_encode(b"foo")
        decoded = LIB.base64_decode(b"YmFy")
        LIB.base64_free_mem()
        self.assertEqual((encoded, decoded), (b"Zm9v", b"bar"))

    def test_build_keeps_the_builders_block(self):
        # The text stays in the builder until the next builder call, as
        # after any VORN_GetSyntaxStr: nothing is given back per build.
        text = LIB.build(b"KEPT", (b"a", b"1"))
        self.assertEqual(LIB.get_syntax_str(), text)

    def test_base64_matches_python(self):
        for size in (0, 1, 2, 3, 56, 57, 58, 114, 1000):
            data = os.urandom(size)
            with self.subTest(size=size):
                text = LIB.base64_encode(data)
                self.assertEqual(text.replace(b"\r\n", b""), base64.b64encode(data))
                self.assertTrue(all(len(line) <= 76 for line in text.split(b"\r\n")))
                self.assertEqual(LIB.base64_decode(text), data)



class EmptyData(unittest.TestCase):
    """An empty value or payload reaches the library as a valid pointer with
    length 0, whatever kind of buffer holds it."""

    def test_empty_buffers_of_every_kind(self):
        for empty in (b"", bytearray(), memoryview(b""), memoryview(bytearray(4))[2:2]):
            with self.subTest(kind=type(empty).__name__):
                self.assertEqual(vorn_utils.encode(empty), b"")
                self.assertEqual(vorn_utils.decode(empty), b"")
                self.assertEqual(vorn_utils.build(empty, (b"a", empty), empty, (empty, b"1")),
                                 b'(a="" ="1" )')
                self.assertEqual(vorn_utils.parse(vorn_utils.build(b"E", (b"v", empty))),
                                 (b"E", [(b"v", b"")]))
                LIB.set_content(empty)
                self.assertEqual(list(LIB.tokens()), [])


class Limits(unittest.TestCase):
    def test_base64_inputs_the_library_cannot_take_are_refused(self):
        # One byte over each limit, mapped but never touched: refused before
        # a copy, and before the library would hand out NULL.
        cases = [(LIB.base64_encode, vorn_utils.BASE64_ENCODE_MAX, "1569314966 bytes at most"),
                 (LIB.base64_decode, vorn_utils.BASE64_DECODE_MAX, "2147483646 bytes at most")]
        for call, most, message in cases:
            with self.subTest(call=call.__name__):
                with mmap.mmap(-1, most + 1) as data:
                    with self.assertRaises(ValueError) as caught:
                        call(data)
                self.assertIn(message, str(caught.exception))


class RefusedArguments(unittest.TestCase):
    """What would pass the library a wrong value, or read back differently
    from what was given, is refused before the library sees it."""

    def test_wrong_types_and_bytes_that_would_not_read_back(self):
        cases = [
            # an int would be taken as that many NUL bytes
            (lambda: LIB.base64_encode(10), TypeError),
            (lambda: LIB.add_content(3), TypeError),
            (lambda: LIB.build(b"X", 3), TypeError),
            (lambda: LIB.base64_encode("abc"), TypeError),
            (lambda: LIB.base64_decode("YWJj"), TypeError),
            (lambda: LIB.get_command('SET(a="1" )'), TypeError),
            (lambda: LIB.get_command(None), TypeError),
            (lambda: LIB.get_expression("1"), TypeError),
            # the library would stop at the NUL
            (lambda: LIB.add_token(b"a", b"1\0 2"), ValueError),
            (lambda: LIB.add_token(b"a\0b", b"1"), ValueError),
            (lambda: LIB.add_command(b"SE\0T"), ValueError),
            (lambda: LIB.add_content(b"x\0y"), ValueError),
            (lambda: LIB.get_command(b'SET(a="1"\0 b="2" )'), ValueError),
            (lambda: LIB.set_content(b'a="1"\0b="2"'), ValueError),
            (lambda: LIB.get_token(b'a="1\0"'), ValueError),
            # delimiters inside a name or value
            (lambda: LIB.add_token(b"a=b", b"1"), ValueError),
            (lambda: LIB.add_token(b"a", b'say "hi"'), ValueError),
            (lambda: LIB.add_token(b"a", b"f(x)"), ValueError),
            (lambda: LIB.add_token(b"a)", b"1"), ValueError),
            (lambda: LIB.add_command(b"A(B"), ValueError),
            # a token is a pair
            (lambda: LIB.build(b"X", (b"a",)), ValueError),
            (lambda: LIB.build(b"X", (b"a", b"1", b"2")), ValueError),
            (lambda: LIB.build(b"X", (b"a", 1)), TypeError),
            (lambda: LIB.build(b"X", (b"a", b'"')), ValueError),
        ]
        for index, (call, error) in enumerate(cases):
            with self.subTest(case=index, error=error.__name__):
                with self.assertRaises(error):
                    call()

    def test_a_refused_item_leaves_the_builder_untouched(self):
        LIB.add_command(b"KEEP")
        LIB.add_token(b"a", b"1")
        with self.assertRaises(ValueError):
            LIB.build(b"NEW", (b"b", b"2"), (b"c", b"\0"))
        self.assertEqual(LIB.get_syntax_str(), b'KEEP(a="1" )')
        LIB.syntax_free_mem()

    def test_other_buffers_are_taken(self):
        self.assertEqual(LIB.build(b"X", [b"a", b"1"], bytearray(b"raw"),
                                   (memoryview(b"b"), b"2")),
                         b'X(a="1" rawb="2" )')
        self.assertEqual(LIB.base64_encode(bytearray(b"\0\0")), b"AAA=")


class OneTextForTheProcess(unittest.TestCase):
    """The parser's state is the process's, whichever handle loaded the text.
    The text is large enough that its memory goes back to the system when
    freed, so that reading it afterwards crashes rather than passing by
    luck; each case runs in a child process."""

    def run_child(self, body):
        script = textwrap.dedent("""
            import gc, sys
            sys.path.insert(0, %r)
            import vorn_utils
            value = b"v" * (4 << 20)
            text = b'SET(a="1" b="' + value + b'" )'
        """ % MODULE_DIR) + textwrap.dedent(body)
        child = run_python(script)
        self.assertEqual(child.returncode, 0, child.stdout + child.stderr)

    def test_handle_that_loaded_is_dropped(self):
        self.run_child("""
            first, second = vorn_utils.load(), vorn_utils.load()
            assert first.get_command(text) == b"SET"
            del first, text
            gc.collect()
            junk = [bytearray(b"(") * (1 << 20) for _ in range(8)]
            tokens = list(second.tokens())
            assert tokens == [(b"a", b"1"), (b" b", value)], tokens[:1]
        """)

    def test_live_iterator_while_another_handle_loads(self):
        self.run_child("""
            first, second = vorn_utils.load(), vorn_utils.load()
            first.get_command(text)
            pairs = first.tokens()
            second.get_command(b'OTHER(x="9" )')
            del text
            gc.collect()
            assert list(pairs) == [(b"a", b"1"), (b" b", value)]
            assert second.get_expression() == b'x="9"'
        """)

    def test_refused_load_through_another_handle(self):
        self.run_child("""
            first, second = vorn_utils.load(), vorn_utils.load()
            first.get_command(text)
            try:
                second.get_command(b"SET(a(")
            except vorn_utils.VornError:
                pass
            del first, text
            gc.collect()
            assert second.get_expression() == b'a="1"'
            assert second.get_token(second.get_expression()) == (b" b", value)
        """)


class Threads(unittest.TestCase):
    """Each family of a loaded library has one lock for every handle on it:
    threads using the module's functions and their own Library objects
    never meet inside one family. Run in a child process: an overlap can
    corrupt the heap."""

    def run_on_four_threads(self, work):
        """Runs work(k), Python source that notes what went wrong in the lists
        wrong and failed, on four threads of a child process, which switch
        between them as often as the interpreter lets them."""
        prelude = textwrap.dedent("""
            import sys, threading
            sys.path.insert(0, %r)
            import vorn_utils
            sys.setswitchinterval(1e-5)
            wrong, failed = [], []
        """ % MODULE_DIR)
        finale = textwrap.dedent("""
            threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            assert not wrong and not failed, (len(wrong), "wrong", wrong[:3], failed[:3])
        """)
        child = run_python(prelude + textwrap.dedent(work) + finale)
        self.assertEqual(child.returncode, 0, child.stdout + child.stderr)

    def test_four_threads_build_parse_encode_decode(self):
        self.run_on_four_threads("""
            def work(k):
                lib = vorn_utils if k % 2 else vorn_utils.load()
                try:
                    for i in range(300):
                        pairs = [(b"n%d" % j, b"v%d.%d.%d" % (k, i, j)) for j in range(20)]
                        text = lib.build(b"CMD%d" % k, *pairs)
                        if tuple(lib.parse(text)) != (b"CMD%d" % k, pairs):
                            wrong.append((k, i, "parse"))
                        data = bytes((k * 50 + i + j) & 0xFF for j in range(7 * i))
                        if lib.decode(lib.encode(data)) != data:
                            wrong.append((k, i, "base64"))
                except Exception as error:
                    failed.append(repr(error))
        """)

    def test_four_threads_load_and_walk_without_the_lock(self):
        # get_command then tokens(), each a call of its own: another thread's
        # load may come between them (2,000 times a thread).
        self.run_on_four_threads("""
            shared = vorn_utils.load()
            def work(k):
                lib = vorn_utils.load() if k % 2 else shared
                text = b"T%d(" % k + b" ".join(b'n%d="%d.%d"' % (j, k, j)
                                               for j in range(8)) + b" )"
                pairs = [(b" " * (j > 0) + b"n%d" % j, b"%d.%d" % (k, j)) for j in range(8)]
                for i in range(2000):
                    try:
                        if lib.get_command(text) != b"T%d" % k or list(lib.tokens()) != pairs:
                            wrong.append((k, i))
                    except Exception as error:
                        failed.append(repr(error))
        """)

    def test_a_walk_under_the_lock_is_not_interleaved(self):
        with LIB.parser_lock:
            LIB.get_command(b'A(x="1" )')
            other = threading.Thread(target=vorn_utils.parse, args=(b'B(y="2" )',))
            other.start()
            other.join(0.2)
            self.assertTrue(other.is_alive())  # waits for the lock
            self.assertEqual(LIB.get_expression(), b'x="1"')
        other.join()


class EachThreadHasItsText(unittest.TestCase):
    """The library's parser holds one text for the process; the module gives
    each thread its own, the cursor where that thread left it."""

    def test_two_threads_walk_their_own_texts_in_turn(self):
        with ThreadPoolExecutor(1) as other:
            def there(call, *args):
                return other.submit(call, *args).result()

            LIB.get_command(b'A(x="1" y="2" z="3" )')
            there(LIB.set_content, b'k="7" l="8"')
            self.assertEqual(LIB.get_expression(), b'x="1"')
            self.assertEqual(there(LIB.get_expression), b'k="7"')
            self.assertEqual(LIB.get_expression(), b' y="2"')
            with self.assertRaises(vorn_utils.VornError):
                there(LIB.get_command, b"B(u(")  # refused: that thread keeps its text
            self.assertEqual(LIB.get_expression(vorn_utils.STEP_BACK), b' y="2"')
            self.assertEqual(list(there(LIB.tokens)), [(b" l", b"8")])
            self.assertEqual(LIB.cursor_offset(), len(b'A(x="1"'))
            self.assertEqual(LIB.get_content(), b' y="2" z="3" )')
            self.assertEqual(list(LIB.tokens()), [(b" y", b"2"), (b" z", b"3")])
            self.assertEqual(there(LIB.get_expression, vorn_utils.STEP_BACK), b' l="8"')

    def test_a_thread_that_loaded_nothing_reads_nothing(self):
        LIB.get_command(b'A(x="1" )')
        with ThreadPoolExecutor(1) as other:
            for call in (LIB.get_expression, LIB.tokens, LIB.get_content, LIB.cursor_offset):
                with self.subTest(call=call.__name__):
                    with self.assertRaises(vorn_utils.VornError) as caught:
                        other.submit(call).result()
                    self.assertEqual(caught.exception.code, vorn_utils.ERR_MISSING)
        self.assertEqual(LIB.get_expression(), b'x="1"')


class Parse(unittest.TestCase):
    def test_names_come_without_the_separating_space(self):
        cases = [
            (b'SET(a="1" b="22" )', (b"SET", [(b"a", b"1"), (b"b", b"22")])),
            (b"()", (b"", [])),
            (b'X(a="" b="x=y" )', (b"X", [(b"a", b""), (b"b", b"x=y")])),
            (b'X(a="1"b="2")', (b"X", [(b"a", b"1"), (b"b", b"2")])),
            # raw content in front of a name stays part of it
            (b'X(a="1" xyz b="2" )', (b"X", [(b"a", b"1"), (b"xyz b", b"2")])),
            (b'X(a="1" trailing)', (b"X", [(b"a", b"1")])),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(vorn_utils.parse(text), expected)
                self.assertEqual(LIB.parse(text).tokens, expected[1])

    def test_malformed_text_raises(self):
        for text, code in [(b'SET(a="1" b="2 )', vorn_utils.ERR_SHAPE),
                           (b"SET", vorn_utils.ERR_SHAPE)]:
            with self.subTest(text=text):
                with self.assertRaises(vorn_utils.VornError) as caught:
                    vorn_utils.parse(text)
                self.assertEqual(caught.exception.code, code)

    def test_round_trip_through_the_module_functions(self):
        payload = os.urandom(5000) + b"\0"
        text = vorn_utils.build(b"PUT", (b"name", b"a.bin"),
                                (b"data", vorn_utils.encode(payload)))
        name, tokens = vorn_utils.parse(text)
        self.assertEqual(name, b"PUT")
        self.assertEqual(dict(tokens)[b"name"], b"a.bin")
        self.assertEqual(vorn_utils.decode(dict(tokens)[b"data"]), payload)


def fake_dll(path, machine):
    """The headers by which a DLL's bitness is told: MZ, the offset of the
    PE header at 60, then PE and the machine."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"MZ" + bytes(58) + struct.pack("<I", 128) + bytes(64)
                + b"PE\0\0" + struct.pack("<H", machine) + bytes(64))


class FindingTheLibrary(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        self.library = os.path.abspath(vorn_utils.find_library())  # the file

    def child_env(self):
        env = dict(os.environ)
        for name in ("VORN_UTILS_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH"):
            env.pop(name, None)
        return env

    def test_beside_the_module_or_on_the_search_path_under_either_name(self):
        for where in ("beside the module", "LD_LIBRARY_PATH"):
            for name in ("libVORN_Utils.so.1", "libVORN_Utils.so"):
                with self.subTest(where=where, name=name):
                    folder = tempfile.mkdtemp(dir=self.root)
                    libraries = folder if where == "beside the module" else \
                        tempfile.mkdtemp(dir=self.root)
                    shutil.copy(os.path.join(MODULE_DIR, "vorn_utils.py"), folder)
                    shutil.copy(self.library, os.path.join(libraries, name))
                    env = self.child_env()
                    if where == "LD_LIBRARY_PATH":
                        env["LD_LIBRARY_PATH"] = libraries
                    child = run_python(
                        "import sys; sys.path.insert(0, %r); import vorn_utils;"
                        "print(vorn_utils.load().build(b'S').decode())" % folder,
                        cwd=self.root, env=env, timeout=60)
                    self.assertEqual((child.returncode, child.stdout.strip()),
                                     (0, "S()"), child.stderr)

    def test_the_environment_names_a_file_or_its_folder(self):
        folder = os.path.join(self.root, "lib")
        os.mkdir(folder)
        shutil.copy(self.library, os.path.join(folder, "libVORN_Utils.so.1"))
        found = vorn_utils.find_library({"VORN_UTILS_LIBRARY": folder}, "/nowhere", "linux", 8)
        self.assertEqual(found, os.path.join(folder, "libVORN_Utils.so.1"))
        self.assertEqual(vorn_utils.find_library({"VORN_UTILS_LIBRARY": self.library},
                                                 "/nowhere", "linux", 8), self.library)
        self.assertEqual(vorn_utils.load(folder).build(b"A"), b"A()")
        self.assertIsNone(vorn_utils.find_library({}, folder + "/none", "linux", 8))
        # A copy beside the module comes first: an installed wheel loads its own.
        self.assertEqual(vorn_utils.find_library({"VORN_UTILS_LIBRARY": self.library},
                                                 folder, "linux", 8),
                         os.path.join(folder, "libVORN_Utils.so.1"))

    def test_windows_dll_of_the_interpreters_bitness(self):
        module = os.path.join(self.root, "bindings", "python")
        os.makedirs(module)
        x86 = os.path.join(self.root, "bin", "x86", "VORN_Utils.dll")
        x64 = os.path.join(self.root, "bin", "x64", "VORN_Utils.dll")
        fake_dll(x86, 0x14C)
        fake_dll(x64, 0x8664)
        self.assertEqual(vorn_utils.find_library({}, module, "win32", 4), x86)
        self.assertEqual(vorn_utils.find_library({}, module, "win32", 8), x64)
        # A plain DLL beside the module wins when its bitness fits.
        beside = os.path.join(module, "VORN_Utils.dll")
        fake_dll(beside, 0x14C)
        self.assertEqual(vorn_utils.find_library({}, module, "win32", 4), beside)
        self.assertEqual(vorn_utils.find_library({}, module, "win32", 8), x64)
        os.remove(x64)
        self.assertIsNone(vorn_utils.find_library({}, module, "win32", 8))


if __name__ == "__main__":
    unittest.main()
