"""VORN_Utils for Python hosts, over ctypes.

    import vorn_utils
    text = vorn_utils.build(b"SET", (b"a", b"1"), (b"b", b"22"))
                                             # b'SET(a="1" b="22" )'
    name, tokens = vorn_utils.parse(text)    # b'SET', [(b'a', b'1'), (b'b', b'22')]
    data = vorn_utils.decode(vorn_utils.encode(b"\\x00\\xff"))

    lib = vorn_utils.load()                  # the same, one call at a time
    lib.add_command(b"SET")
    lib.add_token(b"a", b"1")
    text = lib.get_syntax_str()              # b'SET(a="1" )'
    name = lib.get_command(text)             # b'SET'
    for token_name, value in lib.tokens():   # (b'a', b'1'); later names keep
        ...                                  # the space in front of them

Texts are bytes (bytes, bytearray, memoryview or another buffer); no
character set is assumed, and a str or an int is refused with TypeError.
Five rules make the library safe to use from Python:

* The parser keeps pointers into the text it was given, between calls, and
  its state is the process's. This module copies every text it hands to
  the parser into a buffer of its own, kept beside the loaded library (not
  in the Library object that made the call), and gives each thread a text
  of its own: every Library object over the same file shares a thread's
  text, and a thread's buffer is let go only when a later load of that
  thread succeeds. The caller may drop or change its own object at once.
* Builder and Base64 results live in library buffers that the next call of
  their family replaces; every method here returns a copy made before that.
* What would read back wrong is refused with ValueError before the library
  sees it: a NUL byte in a text, name or value (the library stops at the
  first NUL), and the delimiters that a name or value cannot hold.
* A negative result code raises VornError, its message the code's name and
  meaning as the header gives them; a null result where the library hands
  out a buffer raises it too. A Base64 input longer than the library takes
  (BASE64_ENCODE_MAX bytes to encode, BASE64_DECODE_MAX to decode) is
  refused with ValueError before it is copied.
* Each family (parser, builder, Base64) of a loaded library has one lock,
  shared by every Library object over that file and by the module-level
  functions: no two threads are ever inside one family at once. parse(),
  build(), encode(), decode() and tokens() each do all their calls under
  one hold of the lock, and tokens() walks the whole list before it
  returns, so a later load cannot change what an iterator yields. Single
  parser calls (get_command, then get_expression...) need no lock either:
  when another thread's load came in between, the call first loads this
  thread's text again and walks the cursor back to where it stood. A
  thread that loaded nothing reads nothing (VornError, ERR_MISSING).
  "with lib.parser_lock:" keeps a sequence of calls free of other threads'
  calls. Code outside this module that calls the same loaded library (a C
  extension, another binding) is not covered.

Where the library is looked for, first match wins (see find_library):
the path given to load(), else a copy that came with the module (in its own
folder, where the wheels put it, and on Windows the package layout around
it), else what the environment variable VORN_UTILS_LIBRARY names (a file,
or a folder holding it), else the system's search (LD_LIBRARY_PATH and the
loader's cache on Linux; on Windows the application's folder, System32 and
the folders added with os.add_dll_directory). On Windows the DLL must match
the interpreter: a 32-bit Python loads the x86 DLL, a 64-bit one the x64
DLL.
"""

import collections
import ctypes
import functools
import os
import struct
import sys
import threading

__version__ = "1.0.0"

__all__ = [
    "Command", "Library", "VornError", "find_library", "load",
    "build", "decode", "encode", "parse",
    "OK", "ERR_MISSING", "ERR_SHAPE", "ERR_STEP",
    "PEEK_NEXT", "TAKE_NEXT", "STEP_BACK",
    "BASE64_ENCODE_MAX", "BASE64_DECODE_MAX",
]

OK = 0
ERR_MISSING = -1
ERR_SHAPE = -2
ERR_STEP = -3

PEEK_NEXT = 0
TAKE_NEXT = 1
STEP_BACK = 2

# The largest count VORN_Base64Encode takes, and the largest length
# VORN_Base64Decode takes (the header's VORN_BASE64_ENCODE_MAX and
# VORN_BASE64_DECODE_MAX).
BASE64_ENCODE_MAX = 1569314966
BASE64_DECODE_MAX = 2147483646

_INT32_MAX = 2**31 - 1

# The name and meaning of each result code, in the header's words
# (tests/bindings/check_declarations.py holds them to it).
_RESULTS = {
    OK: ("VORN_OK", "success"),
    ERR_MISSING: ("VORN_ERR_MISSING",
                  "a required pointer is null, a length given to a builder or Base64 "
                  "function or to VORN_SetContent is out of range, nothing is loaded or "
                  "started, or memory ran out"),
    ERR_SHAPE: ("VORN_ERR_SHAPE",
                "the text lacks a delimiter, repeats one, or has one outside the given "
                "bounds"),
    ERR_STEP: ("VORN_ERR_STEP", "the step of VORN_GetExpression is not 0, 1, 2"),
}

# The thirteen exports: result type and argument types. Pointers that the
# library hands back come as integers (c_void_p), never as converted bytes:
# the module decides what to copy and how far. c_void_p arguments are read
# by the library; POINTER arguments are written by it (the length of
# VORN_Base64Decode is read and written).
_I32, _VP = ctypes.c_int32, ctypes.c_void_p
_OUT_I32, _OUT_VP = ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_void_p)
DECLARATIONS = {
    "VORN_GetCommand": (_I32, (_VP, _I32, _OUT_VP, _OUT_I32)),
    "VORN_GetContent": (_I32, (_OUT_VP, _OUT_I32)),
    "VORN_SetContent": (_I32, (_VP, _I32)),
    "VORN_GetExpression": (_I32, (_OUT_VP, _OUT_I32, _I32)),
    "VORN_GetToken": (_I32, (_VP, _I32, _OUT_VP, _OUT_I32, _OUT_VP, _OUT_I32)),
    "VORN_AddCommand": (_I32, (_VP, _I32)),
    "VORN_AddToken": (_I32, (_VP, _I32, _VP, _I32)),
    "VORN_AddContent": (_I32, (_VP, _I32)),
    "VORN_GetSyntaxStr": (_VP, ()),
    "VORN_SyntaxFreeMem": (None, ()),
    "VORN_Base64Encode": (_VP, (_VP, _I32)),
    "VORN_Base64Decode": (_VP, (_VP, _OUT_I32)),
    "VORN_Base64FreeMem": (None, ()),
}

# What a piece of a command text cannot hold and still read back as given:
# the parser stops at a NUL; a name ends at its first "="; a value ends at
# its first double quotation mark; inside a command a "(" makes the text
# unacceptable and a ")" ends the content.
_REFUSED = {
    "command name": b"\0(",
    "name": b'\0=()',
    "value": b'\0"()',
    "content": b"\0",
    "text": b"\0",
    "expression": b"\0",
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
            name, meaning = _RESULTS.get(code, ("unknown", None))
            message = "%s failed with %d (%s)" % (function, code, name)
            if meaning:
                message += ": " + meaning
        super().__init__(message)


Command = collections.namedtuple("Command", "name tokens")
Command.__doc__ = """A parsed command text: its name and a list of (name, value)
pairs, the space that separates expressions removed from the names."""


def _as_bytes(data, what, refused=b"", longest=_INT32_MAX):
    """data as bytes, or TypeError/ValueError when passing it would give a
    wrong result. The length is checked before a buffer is copied."""
    if isinstance(data, str):
        raise TypeError("%s must be bytes, not str: encode it first "
                        "(the library assumes no character set)" % what)
    view = None
    if not isinstance(data, bytes):
        try:
            view = memoryview(data)  # refuses ints, lists, None
        except TypeError:
            raise TypeError("%s must be bytes or another buffer, not %s"
                            % (what, type(data).__name__)) from None
    if (len(data) if view is None else view.nbytes) > longest:
        raise ValueError("%s is longer than the library takes (%d bytes at most)"
                         % (what, longest))
    if view is not None:
        data = view.tobytes()
    for byte in refused:
        at = data.find(bytes((byte,)))
        if at >= 0:
            raise ValueError("%s holds byte %d at offset %d, which would not read back"
                             % (what, byte, at))
    return data


# --- finding the library ----------------------------------------------------

def _library_names(platform):
    if platform == "win32":
        return ["VORN_Utils.dll"]
    if platform == "darwin":
        return ["libVORN_Utils.1.dylib", "libVORN_Utils.dylib"]
    return ["libVORN_Utils.so.1", "libVORN_Utils.so"]


def _windows_arch(pointer_size):
    return "x64" if pointer_size == 8 else "x86"


def _pe_machine(path):
    """The machine field of a Windows DLL's header (0x14C x86, 0x8664 x64),
    or None when the file is not one."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if len(head) < 64 or head[:2] != b"MZ":
                return None
            f.seek(struct.unpack_from("<I", head, 60)[0])
            pe = f.read(6)
    except OSError:
        return None
    if len(pe) < 6 or pe[:4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", pe, 4)[0]


_MACHINES = {"x86": 0x14C, "x64": 0x8664}


def _own_copies(module_dir, platform, pointer_size):
    """Where a copy that came with this module lies: the module's own
    folder (a wheel puts the library beside the module) and, on Windows,
    the layout of the Windows package (this module in bindings/python/, the
    DLLs in bin/x86/ and bin/x64/)."""
    folders = [module_dir]
    if platform == "win32":
        arch = _windows_arch(pointer_size)
        package = os.path.join(module_dir, os.pardir, os.pardir, "bin")
        folders += [os.path.join(module_dir, arch), os.path.join(package, arch), package]
    return [os.path.normpath(os.path.join(folder, name))
            for folder in folders for name in _library_names(platform)]


def _named(given, platform):
    """The library that a path names: the file, or the first of the
    library's names that exists in the folder (else the first name, so that
    loading it says what is missing). None for an empty path."""
    if not given:
        return None
    if not os.path.isdir(given):
        return given
    named = [os.path.join(given, name) for name in _library_names(platform)]
    return next((path for path in named if os.path.exists(path)), named[0])


def find_library(environ=None, module_dir=None, platform=None, pointer_size=None):
    """The library that load() without a path opens, or None to leave it to
    the system's search. First match wins: a copy that came with the module
    (so that an installed wheel loads the library it was built with,
    whatever the environment says), then what VORN_UTILS_LIBRARY names (its
    first existing candidate, else the name as given, so that loading it
    says what is missing). On Windows a DLL of the other bitness is passed
    over."""
    environ = os.environ if environ is None else environ
    module_dir = module_dir or os.path.dirname(os.path.abspath(__file__))
    platform = platform or sys.platform
    pointer_size = pointer_size or struct.calcsize("P")
    wanted = _MACHINES[_windows_arch(pointer_size)] if platform == "win32" else None
    for path in _own_copies(module_dir, platform, pointer_size):
        if not os.path.isfile(path):
            continue
        if wanted is not None and _pe_machine(path) != wanted:
            continue  # a DLL for the other bitness cannot load
        return path
    return _named(environ.get("VORN_UTILS_LIBRARY"), platform)


# --- the state that belongs to one loaded copy of the library ---------------

class _Text:
    """One thread's load of the parser: a copy of the text, the export that
    loaded it, and, while another thread's load holds the parser, the
    cursor's offset to put back."""

    __slots__ = ("function", "buffer", "length", "cursor")

    def __init__(self, function, buffer, length):
        self.function, self.buffer, self.length = function, buffer, length
        self.cursor = None


class _Loaded:
    """What goes with one loaded copy of the library, whichever Library
    object loaded it: the declared functions, the parser's texts, and one
    lock per family. The locks are reentrant, so that a method holding one
    may call another of its family, and a caller may hold one around a
    sequence of calls.

    The library's parser holds one text for the process; here each thread
    has a text of its own (threads.text) and the parser holds the one in
    current, whose buffer it points into. A parser call from a thread whose
    text is not current loads that thread's text again and walks to its
    cursor first (see Library._own_text)."""

    def __init__(self, dll):
        self.dll = dll
        self.current = None
        self.threads = threading.local()
        self.parser = threading.RLock()
        self.builder = threading.RLock()
        self.base64 = threading.RLock()
        for name, (restype, argtypes) in DECLARATIONS.items():
            function = getattr(dll, name)
            function.restype = restype
            function.argtypes = list(argtypes)


# Keyed by the system's handle of the loaded file: opening the same file
# again gives the same handle, and the same state in the library.
_LOADED = {}
_LOADED_LOCK = threading.Lock()


def _family(name):
    """Runs the method under the lock of its family (parser, builder or
    base64) of the loaded library."""
    def wrap(method):
        @functools.wraps(method)
        def locked(self, *args, **kwargs):
            with getattr(self._loaded, name):
                return method(self, *args, **kwargs)
        return locked
    return wrap


def _open(path):
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    if path is not None:
        return loader(path)
    errors = []
    for name in _library_names(sys.platform):
        try:
            return loader(name)
        except OSError as error:
            errors.append(str(error))
    raise OSError("VORN_Utils not found: install a wheel that carries it, set "
                  "VORN_UTILS_LIBRARY to the library or its folder, put it beside "
                  "%s, or where the system looks (%s)" % (__file__, "; ".join(errors)))


class Library:
    """The library, loaded. path: the file (or a folder holding it) to load;
    default: find_library(), else the system's search under the library's
    names. Every Library over the same file shares the library's state."""

    def __init__(self, path=None):
        path = None if path is None else os.fspath(path)
        path = _named(path, sys.platform) if path is not None else find_library()
        dll = _open(path)
        with _LOADED_LOCK:
            loaded = _LOADED.get(dll._handle)
            if loaded is None:
                loaded = _LOADED[dll._handle] = _Loaded(dll)
        self._loaded = loaded
        self._dll = loaded.dll

    @property
    def parser_lock(self):
        """The parser's lock, for a sequence of parser calls that another
        thread must not come between. Reentrant; shared by every Library
        over the same file."""
        return self._loaded.parser

    @property
    def builder_lock(self):
        """The builder's lock (see parser_lock)."""
        return self._loaded.builder

    @property
    def base64_lock(self):
        """The Base64 codec's lock (see parser_lock)."""
        return self._loaded.base64

    def _call(self, name, *args):
        code = getattr(self._dll, name)(*args)
        if code < 0:
            raise VornError(name, code)
        return code

    # --- parser ----------------------------------------------------------

    def _offset(self):
        """The cursor's offset into the current text."""
        content, length = ctypes.c_void_p(), ctypes.c_int32()
        self._call("VORN_GetContent", ctypes.byref(content), ctypes.byref(length))
        return content.value - ctypes.addressof(self._loaded.current.buffer)

    def _load_into_parser(self, text):
        """Hands text's buffer to the export that loads it; a failure raises
        and leaves the parser as it was."""
        args = [ctypes.addressof(text.buffer), text.length]
        name, name_length = ctypes.c_void_p(), ctypes.c_int32()
        if text.function == "VORN_GetCommand":
            args += [ctypes.byref(name), ctypes.byref(name_length)]
        self._call(text.function, *args)
        return name, name_length

    def _keep_cursor(self):
        """Notes where the current text's cursor stands, before a load that
        may take its place."""
        if self._loaded.current is not None:
            self._loaded.current.cursor = self._offset()

    def _own_text(self, function=None):
        """This thread's text, put back into the parser when another thread's
        load took its place since: loaded again, and the cursor walked
        forward to where it stood (every place the cursor can reach is one
        that forward steps from the start reach). With function given and
        no text of this thread, raises VornError(ERR_MISSING) for that
        function, as the library does when nothing is loaded."""
        loaded = self._loaded
        mine = getattr(loaded.threads, "text", None)
        if mine is None:
            if function is not None:
                raise VornError(function, ERR_MISSING)
            return None
        if loaded.current is mine:
            return mine
        self._keep_cursor()
        self._load_into_parser(mine)
        loaded.current = mine
        expression, length = ctypes.c_void_p(), ctypes.c_int32()
        offset = self._offset()
        while offset < mine.cursor:
            self._call("VORN_GetExpression", ctypes.byref(expression), ctypes.byref(length),
                       TAKE_NEXT)
            offset, before = self._offset(), offset
            if offset == before:
                break
        if offset != mine.cursor:
            raise VornError("VORN_GetExpression",
                            detail="the cursor of this thread's text could not be put back")
        return mine

    def _load(self, function, data):
        """Copies data into a NUL-terminated buffer, loads it, and makes it
        this thread's text. A failed load leaves this thread's previous text
        (and its cursor) in place, as the library does."""
        if self._loaded.current is not getattr(self._loaded.threads, "text", None):
            self._keep_cursor()  # another thread's text, which this load replaces
        text = _Text(function, ctypes.create_string_buffer(data, len(data) + 1), len(data))
        name, name_length = self._load_into_parser(text)
        # Only now is this thread's previous text let go.
        self._loaded.threads.text = self._loaded.current = text
        return name, name_length

    @_family("parser")
    def get_command(self, text):
        """Loads a command text and returns its command name."""
        text = _as_bytes(text, "text", _REFUSED["text"])
        name, name_length = self._load("VORN_GetCommand", text)
        return ctypes.string_at(name.value, name_length.value)

    @_family("parser")
    def set_content(self, data):
        """Loads a bare list of expressions (no name, no parentheses)."""
        self._load("VORN_SetContent", _as_bytes(data, "data", _REFUSED["text"]))

    @_family("parser")
    def get_content(self):
        """What remains of the loaded content, its end mark included."""
        self._own_text("VORN_GetContent")
        content, length = ctypes.c_void_p(), ctypes.c_int32()
        self._call("VORN_GetContent", ctypes.byref(content), ctypes.byref(length))
        return ctypes.string_at(content.value, length.value) if length.value > 0 else b""

    @_family("parser")
    def cursor_offset(self):
        """The reading position, as an offset into the loaded text."""
        self._own_text("VORN_GetContent")
        return self._offset()

    @_family("parser")
    def get_expression(self, step=TAKE_NEXT):
        """The next (or, with STEP_BACK, the previous) expression as bytes,
        or None when the list has run out."""
        if not isinstance(step, int) or isinstance(step, bool):
            raise TypeError("step must be PEEK_NEXT, TAKE_NEXT or STEP_BACK")
        self._own_text("VORN_GetExpression")
        expression, length = ctypes.c_void_p(), ctypes.c_int32()
        self._call("VORN_GetExpression", ctypes.byref(expression), ctypes.byref(length),
                   max(min(step, _INT32_MAX), -_INT32_MAX - 1))
        if not expression.value:
            return None
        return ctypes.string_at(expression.value, length.value)

    @_family("parser")
    def get_token(self, expression):
        """Splits one expression into (name, value). The name keeps any
        leading space; the library reads nothing but the bytes given."""
        expression = _as_bytes(expression, "expression", _REFUSED["expression"])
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

    @_family("parser")
    def tokens(self):
        """Takes every remaining expression and returns an iterator over
        their (name, value) pairs. The walk is done before it returns, so
        nothing that happens to the parser later (a load by another thread
        or another Library object) changes what the iterator yields; a text
        that goes wrong half-way raises here."""
        self._own_text("VORN_GetExpression")
        expression, length = ctypes.c_void_p(), ctypes.c_int32()
        name, name_length = ctypes.c_void_p(), ctypes.c_int32()
        value, value_length = ctypes.c_void_p(), ctypes.c_int32()
        pairs = []
        while True:
            self._call("VORN_GetExpression", ctypes.byref(expression), ctypes.byref(length),
                       TAKE_NEXT)
            if not expression.value:
                return iter(pairs)
            # The expression lies in the loaded text, and so do its parts.
            self._call("VORN_GetToken", expression, length,
                       ctypes.byref(name), ctypes.byref(name_length),
                       ctypes.byref(value), ctypes.byref(value_length))
            pairs.append((ctypes.string_at(name.value, name_length.value),
                          ctypes.string_at(value.value, value_length.value)))

    @_family("parser")
    def parse(self, text):
        """Reads a whole command text: Command(name, [(name, value), ...]).
        The one space in front of a name, which separates it from the
        expression before, is removed."""
        name = self.get_command(text)
        tokens = [(token[1:] if token.startswith(b" ") else token, value)
                  for token, value in self.tokens()]
        return Command(name, tokens)

    # --- builder ---------------------------------------------------------

    @_family("builder")
    def add_command(self, name):
        """Starts a new command text with this name."""
        name = _as_bytes(name, "command name", _REFUSED["command name"])
        self._call("VORN_AddCommand", name, len(name))

    @_family("builder")
    def add_token(self, name, value):
        """Appends name="value" and one space."""
        name = _as_bytes(name, "name", _REFUSED["name"])
        value = _as_bytes(value, "value", _REFUSED["value"])
        self._call("VORN_AddToken", name, len(name), value, len(value))

    @_family("builder")
    def add_content(self, data):
        """Appends raw bytes as they are."""
        data = _as_bytes(data, "content", _REFUSED["content"])
        self._call("VORN_AddContent", data, len(data))

    @_family("builder")
    def get_syntax_str(self):
        """Closes the text and returns a copy of it."""
        text = self._dll.VORN_GetSyntaxStr()
        if not text:
            raise VornError("VORN_GetSyntaxStr", detail="no text started, or out of memory")
        return ctypes.string_at(text)

    @_family("builder")
    def syntax_free_mem(self):
        self._dll.VORN_SyntaxFreeMem()

    @_family("builder")
    def build(self, name, *items):
        """A whole command: items are (name, value) pairs for tokens, or
        bytes for raw content. Returns a copy of the text. Every item is
        checked before the first call into the library. The builder keeps
        its block for the next text (syntax_free_mem gives it back)."""
        name = _as_bytes(name, "command name", _REFUSED["command name"])
        pieces = []
        for index, item in enumerate(items):
            if isinstance(item, (tuple, list)):
                if len(item) != 2:
                    raise ValueError("item %d: a token is a (name, value) pair, "
                                     "not %d items" % (index, len(item)))
                pieces.append((_as_bytes(item[0], "name", _REFUSED["name"]),
                               _as_bytes(item[1], "value", _REFUSED["value"])))
            else:
                pieces.append(_as_bytes(item, "content", _REFUSED["content"]))
        self.add_command(name)
        for piece in pieces:
            if isinstance(piece, tuple):
                self.add_token(*piece)
            else:
                self.add_content(piece)
        return self.get_syntax_str()

    # --- Base64 ----------------------------------------------------------

    @_family("base64")
    def base64_encode(self, data):
        """Base64 text of data: CR LF after every 76 characters. More than
        BASE64_ENCODE_MAX bytes raise ValueError."""
        data = _as_bytes(data, "data", longest=BASE64_ENCODE_MAX)
        text = self._dll.VORN_Base64Encode(data, len(data))
        if not text:
            raise VornError("VORN_Base64Encode", detail="out of memory")
        return ctypes.string_at(text)

    @_family("base64")
    def base64_decode(self, text):
        """The bytes that text encodes; foreign bytes are passed over. More
        than BASE64_DECODE_MAX bytes raise ValueError."""
        text = _as_bytes(text, "text", longest=BASE64_DECODE_MAX)
        length = ctypes.c_int32(len(text))
        data = self._dll.VORN_Base64Decode(text, ctypes.byref(length))
        if not data:
            raise VornError("VORN_Base64Decode", detail="out of memory")
        return ctypes.string_at(data, length.value)

    @_family("base64")
    def base64_free_mem(self):
        self._dll.VORN_Base64FreeMem()

    encode = base64_encode
    decode = base64_decode


def load(path=None):
    """Loads the library; see Library."""
    return Library(path)


_default = None


def _library():
    global _default
    if _default is None:
        _default = Library()
    return _default


def parse(text):
    """Command(name, tokens) of a command text; see Library.parse."""
    return _library().parse(text)


def build(name, *items):
    """A command text; see Library.build."""
    return _library().build(name, *items)


def encode(data):
    """Base64 text of data, CR LF after every 76 characters."""
    return _library().base64_encode(data)


def decode(text):
    """The bytes that a Base64 text encodes."""
    return _library().base64_decode(text)
