"""VORN_Utils for Python hosts, over ctypes.

    import vorn_utils
    lib = vorn_utils.load()                  # or load("/path/to/libVORN_Utils.so")
    lib.add_command(b"SET")
    lib.add_token(b"a", b"1")
    text = lib.get_syntax_str()              # b'SET(a="1" )'
    name = lib.get_command(text)             # b'SET'
    for token_name, value in lib.tokens():   # (b'a', b'1')
        ...

Texts are bytes (bytes, bytearray or memoryview); no character set is
assumed. Three rules make the library safe to use from Python:

* The parser keeps pointers into the text it was given, between calls. This
  module copies every text it hands to the parser into a ctypes buffer of
  its own and keeps that buffer until the next successful load, so the
  caller may drop or change its own object at once. (Passing a bytes object
  straight to a ctypes function hands over memory that the parser must not
  keep: Python may move or free it as soon as the call returns.)
* Builder and Base64 results live in library buffers that the next call of
  their family replaces; every method here returns a copy made before that.
* A negative result code raises VornError; a null result where the library
  hands out a buffer raises it too.

The library keeps one state per family for the whole process, so every
Library object over the same file shares it. Calls of one family must not
overlap: guard them with a lock when several threads use the library.

On Windows the library is a 32-bit DLL with the standard call convention:
load it with a 32-bit Python, where it is opened with ctypes.WinDLL.
"""

import ctypes
import os
import sys

__all__ = [
    "Library", "VornError", "load",
    "OK", "ERR_MISSING", "ERR_SHAPE", "ERR_STEP",
    "PEEK_NEXT", "TAKE_NEXT", "STEP_BACK",
]

OK = 0
ERR_MISSING = -1
ERR_SHAPE = -2
ERR_STEP = -3

PEEK_NEXT = 0
TAKE_NEXT = 1
STEP_BACK = 2

_INT32_MAX = 2**31 - 1

_MEANINGS = {
    ERR_MISSING: "missing input, nothing loaded or started, or out of memory",
    ERR_SHAPE: "the text does not have the expected shape",
    ERR_STEP: "the step is not PEEK_NEXT, TAKE_NEXT or STEP_BACK",
}


class VornError(Exception):
    """A call into the library failed. code is its result code (negative),
    or None when the library handed out a null pointer."""

    def __init__(self, function, code=None, detail=None):
        self.function = function
        self.code = code
        if code is None:
            message = "%s failed: %s" % (function, detail or "the library returned NULL")
        else:
            message = "%s failed with %d: %s" % (
                function, code, _MEANINGS.get(code, "unknown result code"))
        super().__init__(message)


def _default_name():
    if sys.platform == "win32":
        return "VORN_Utils.dll"
    if sys.platform == "darwin":
        return "libVORN_Utils.dylib"
    return "libVORN_Utils.so.1"


def _as_bytes(data, what):
    if isinstance(data, str):
        raise TypeError("%s must be bytes, not str: encode it first "
                        "(the library assumes no character set)" % what)
    data = bytes(data)
    if len(data) > _INT32_MAX:
        raise ValueError("%s is longer than %d bytes" % (what, _INT32_MAX))
    return data


class Library:
    """One loaded copy of the library. path: the file to load; default: the
    environment variable VORN_UTILS_LIBRARY, else the usual file name."""

    def __init__(self, path=None):
        path = path or os.environ.get("VORN_UTILS_LIBRARY") or _default_name()
        loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
        self._dll = loader(path)
        self._text = None  # the buffer the parser points into
        self._declare()

    def _declare(self):
        c_int32 = ctypes.c_int32
        p_int32, vp = ctypes.POINTER(ctypes.c_int32), ctypes.c_void_p
        # Pointers come back as integers (c_void_p), never as converted
        # bytes: the module decides what to copy and how far.
        vpp = ctypes.POINTER(ctypes.c_void_p)
        table = {
            "VORN_GetCommand": (c_int32, [vp, c_int32, vpp, p_int32]),
            "VORN_GetContent": (c_int32, [vpp, p_int32]),
            "VORN_SetContent": (c_int32, [vp, c_int32]),
            "VORN_GetExpression": (c_int32, [vpp, p_int32, c_int32]),
            "VORN_GetToken": (c_int32, [vp, c_int32, vpp, p_int32, vpp, p_int32]),
            "VORN_AddCommand": (c_int32, [vp, c_int32]),
            "VORN_AddToken": (c_int32, [vp, c_int32, vp, c_int32]),
            "VORN_AddContent": (c_int32, [vp, c_int32]),
            "VORN_GetSyntaxStr": (vp, []),
            "VORN_SyntaxFreeMem": (None, []),
            "VORN_Base64Encode": (vp, [vp, c_int32]),
            "VORN_Base64Decode": (vp, [vp, p_int32]),
            "VORN_Base64FreeMem": (None, []),
        }
        for name, (restype, argtypes) in table.items():
            function = getattr(self._dll, name)
            function.restype = restype
            function.argtypes = argtypes

    def _call(self, name, *args):
        code = getattr(self._dll, name)(*args)
        if code < 0:
            raise VornError(name, code)
        return code

    # --- parser ----------------------------------------------------------

    def _load(self, function, data, length):
        """Copies data into a NUL-terminated buffer of our own, loads it, and
        keeps the buffer while the load is current. A failed load leaves
        the previous one (and its buffer) in place, as the library does."""
        buffer = ctypes.create_string_buffer(data, len(data) + 1)
        args = [ctypes.addressof(buffer), length]
        out = None
        if function == "VORN_GetCommand":
            name, name_length = ctypes.c_void_p(), ctypes.c_int32()
            args += [ctypes.byref(name), ctypes.byref(name_length)]
            out = (name, name_length)
        self._call(function, *args)
        self._text = buffer
        return buffer, out

    def get_command(self, text):
        """Loads a command text and returns its command name."""
        text = _as_bytes(text, "text")
        _, (name, name_length) = self._load("VORN_GetCommand", text, len(text))
        return ctypes.string_at(name.value, name_length.value)

    def set_content(self, data):
        """Loads a bare list of expressions (no name, no parentheses)."""
        data = _as_bytes(data, "data")
        self._load("VORN_SetContent", data, len(data))

    def get_content(self):
        """What remains of the loaded content, its end mark included."""
        content, length = ctypes.c_void_p(), ctypes.c_int32()
        self._call("VORN_GetContent", ctypes.byref(content), ctypes.byref(length))
        return ctypes.string_at(content.value, length.value) if length.value > 0 else b""

    def cursor_offset(self):
        """The reading position, as an offset into the loaded text."""
        content, length = ctypes.c_void_p(), ctypes.c_int32()
        self._call("VORN_GetContent", ctypes.byref(content), ctypes.byref(length))
        return content.value - ctypes.addressof(self._text)

    def get_expression(self, step=TAKE_NEXT):
        """The next (or, with STEP_BACK, the previous) expression as bytes,
        or None when the list has run out."""
        expression, length = ctypes.c_void_p(), ctypes.c_int32()
        self._call("VORN_GetExpression", ctypes.byref(expression), ctypes.byref(length), step)
        if not expression.value:
            return None
        return ctypes.string_at(expression.value, length.value)

    def get_token(self, expression):
        """Splits one expression into (name, value). The name keeps any
        leading space; the library reads nothing but the bytes given."""
        expression = _as_bytes(expression, "expression")
        # VORN_GetToken keeps nothing, so a temporary buffer will do, as long
        # as the results are copied out while it lives.
        buffer = ctypes.create_string_buffer(expression, len(expression) + 1)
        name, name_length = ctypes.c_void_p(), ctypes.c_int32()
        value, value_length = ctypes.c_void_p(), ctypes.c_int32()
        self._call("VORN_GetToken", ctypes.addressof(buffer), len(expression),
                   ctypes.byref(name), ctypes.byref(name_length),
                   ctypes.byref(value), ctypes.byref(value_length))
        return (ctypes.string_at(name.value, name_length.value),
                ctypes.string_at(value.value, value_length.value))

    def tokens(self):
        """Takes every remaining expression and yields (name, value)."""
        while True:
            expression = self.get_expression(TAKE_NEXT)
            if expression is None:
                return
            yield self.get_token(expression)

    # --- builder ---------------------------------------------------------

    def add_command(self, name):
        """Starts a new command text with this name."""
        name = _as_bytes(name, "name")
        self._call("VORN_AddCommand", name, len(name))

    def add_token(self, name, value):
        """Appends name="value" and one space."""
        name, value = _as_bytes(name, "name"), _as_bytes(value, "value")
        self._call("VORN_AddToken", name, len(name), value, len(value))

    def add_content(self, data):
        """Appends raw bytes as they are."""
        data = _as_bytes(data, "data")
        self._call("VORN_AddContent", data, len(data))

    def get_syntax_str(self):
        """Closes the text and returns a copy of it."""
        text = self._dll.VORN_GetSyntaxStr()
        if not text:
            raise VornError("VORN_GetSyntaxStr", detail="no text started, or out of memory")
        return ctypes.string_at(text)

    def syntax_free_mem(self):
        self._dll.VORN_SyntaxFreeMem()

    def build(self, name, *items):
        """A whole command: items are (name, value) pairs for tokens, or
        bytes for raw content. Returns the text and releases the buffer."""
        self.add_command(name)
        for item in items:
            if isinstance(item, tuple):
                self.add_token(*item)
            else:
                self.add_content(item)
        try:
            return self.get_syntax_str()
        finally:
            self.syntax_free_mem()

    # --- Base64 ----------------------------------------------------------

    def base64_encode(self, data):
        """Base64 text of data: CR LF after every 76 characters."""
        data = _as_bytes(data, "data")
        text = self._dll.VORN_Base64Encode(data, len(data))
        if not text:
            raise VornError("VORN_Base64Encode", detail="input too large, or out of memory")
        return ctypes.string_at(text)

    def base64_decode(self, text):
        """The bytes that text encodes; foreign bytes are passed over."""
        text = _as_bytes(text, "text")
        length = ctypes.c_int32(len(text))
        data = self._dll.VORN_Base64Decode(text, ctypes.byref(length))
        if not data:
            raise VornError("VORN_Base64Decode", detail="out of memory")
        return ctypes.string_at(data, length.value)

    def base64_free_mem(self):
        self._dll.VORN_Base64FreeMem()


def load(path=None):
    """Loads the library; see Library."""
    return Library(path)
