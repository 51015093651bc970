"""Tests of the ctypes module against the shared library. The library to
load comes from VORN_UTILS_LIBRARY (ctest sets it to the one just built)."""

import base64
import gc
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vorn_utils  # noqa: E402

LIB = vorn_utils.load()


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
                self.assertIn(str(code), str(caught.exception))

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

    def test_str_is_refused(self):
        with self.assertRaises(TypeError):
            LIB.get_command('SET(a="1" )')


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

    def test_base64_matches_python(self):
        for size in (0, 1, 2, 3, 56, 57, 58, 114, 1000):
            data = os.urandom(size)
            with self.subTest(size=size):
                text = LIB.base64_encode(data)
                self.assertEqual(text.replace(b"\r\n", b""), base64.b64encode(data))
                self.assertTrue(all(len(line) <= 76 for line in text.split(b"\r\n")))
                self.assertEqual(LIB.base64_decode(text), data)


if __name__ == "__main__":
    unittest.main()
