"""Every binding declares exactly the header's thirteen functions, each with
the header's number of parameters, the direction of each (read by the
library, written by it, or both) and the kind of result (a result code, a
pointer, nothing); every build helper refuses the bytes that the Python
module refuses. Hosts that cannot run here (Office) are kept right by this
alone, and for the VBA module also: its CR LF line endings, Strings that
keep every byte, and a check before every call that reads the loaded text.

Usage: check_declarations.py SOURCE_DIR PROJECT_VERSION
"""

import json
import os
import re
import sys
import unittest

SOURCE = sys.argv.pop(1) if __name__ == "__main__" else os.environ["VORN_SOURCE_DIR"]
VERSION = sys.argv.pop(1) if __name__ == "__main__" else os.environ["VORN_VERSION"]
sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
import vorn_utils  # noqa: E402  (declarations only; loads no library)


def read(*path):
    with open(os.path.join(SOURCE, *path), encoding="utf-8") as f:
        return f.read()


def strip_c_comments(text):
    return re.sub(r"/\*.*?\*/", " ", text, flags=re.S)


def header():
    """name -> (result kind, [direction of each parameter]). A parameter
    that is a plain value or a pointer to const is read ("in"); a pointer
    to something the library may change is written ("out"), or read and
    written ("inout") when the comment above says "*name on entry"."""
    text = read("include", "VORN_Utils.h")
    functions = {}
    pattern = re.compile(r"^VORN_API\s+([\w ]+?\**)\s*VORN_CALL\s+(VORN_\w+)\s*"
                         r"\(([^)]*)\)\s*;", re.M)
    previous_end = 0
    for match in pattern.finditer(text):
        # What stands between two declarations is the comment of the second.
        comment, previous_end = text[previous_end:match.start()], match.end()
        result, name, params = match.groups()
        result = " ".join(result.split())
        kind = {"int32_t": "code", "void": "none"}.get(result, "pointer")
        directions = []
        params = " ".join(strip_c_comments(params).split())
        for param in ([] if params in ("", "void") else params.split(",")):
            param = param.strip()
            pname = re.search(r"(\w+)$", param).group(1)
            ptype = param[: -len(pname)].replace(" ", "")
            if not ptype.endswith("*"):
                directions.append("in")
            elif not ptype[:-1].endswith("*") and ptype.startswith("const"):
                directions.append("in")
            elif ("*%s on entry" % pname) in comment:
                directions.append("inout")
            else:
                directions.append("out")
        functions[name] = (kind, directions)
    return functions


HEADER = header()


def python_binding():
    found = {}
    for name, (restype, argtypes) in vorn_utils.DECLARATIONS.items():
        kind = {None: "none", vorn_utils.ctypes.c_int32: "code"}.get(restype, "pointer")
        # ctypes cannot tell written from read-and-written: both are POINTER.
        directions = ["ref" if hasattr(t, "_type_") and t.__name__.startswith("LP_")
                      else "in" for t in argtypes]
        found.setdefault(name, []).append((kind, directions))
    return found


def csharp_binding():
    text = read("bindings", "dotnet", "VornUtils.cs")
    found = {}
    pattern = re.compile(r"\[DllImport\(([^\]]*)\)\]\s*public static extern\s+(\w+)\s+"
                         r"(VORN_\w+)\s*\(([^)]*)\)\s*;")
    for attribute, result, name, params in pattern.findall(text):
        assert "CallingConvention" in attribute and "ExactSpelling = true" in attribute, name
        kind = {"int": "code", "void": "none", "IntPtr": "pointer"}.get(result, "?" + result)
        directions = []
        for param in filter(None, (p.strip() for p in params.split(","))):
            first = param.split()[0]
            directions.append({"out": "out", "ref": "inout"}.get(first, "in"))
        found.setdefault(name, []).append((kind, directions))
    return found, text


def pascal_binding():
    text = read("bindings", "pascal", "VornUtils.pas")
    found = {}
    pattern = re.compile(r"\b(function|procedure)\s+(VORN_\w+)\s*(\(([^)]*)\))?\s*"
                         r"(:\s*(\w+))?\s*;\s*(\{\$IFDEF[^;]*\})\s*;\s*external\s+VornLibrary\s*;",
                         re.I)
    for keyword, name, _, params, _, result, convention in pattern.findall(text):
        assert convention == "{$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}", name
        if keyword.lower() == "procedure":
            kind = "none"
        else:
            kind = "code" if result == "Integer" else "pointer"
        directions = []
        for group in filter(None, (g.strip() for g in params.split(";"))):
            names, _ = group.split(":")
            mode = names.split()[0].lower() if len(names.split()) > 1 else ""
            count = len(names.replace("out ", "").replace("var ", "").split(","))
            directions += [{"out": "out", "var": "inout"}.get(mode, "in")] * count
        found.setdefault(name, []).append((kind, directions))
    return found, text


def node_binding():
    """The DECLARATIONS table of the Node.js package: each parameter is read
    ("pointer", "int32"), written ("out ...") or both ("inout ...")."""
    text = read("bindings", "node", "index.js")
    found = {}
    pattern = re.compile(r"(VORN_\w+): \['(\w+)', \[([^\]]*)\]\]", re.S)
    for name, result, params in pattern.findall(text):
        kind = {"int32": "code", "void": "none", "pointer": "pointer"}.get(result, "?" + result)
        directions = [param.split()[0] if " " in param else "in"
                      for param in re.findall(r"'([^']*)'", params)]
        found.setdefault(name, []).append((kind, directions))
    return found, text


def vba_binding():
    """Both branches: VBA7 (#If VBA7 Then) and VB6 (#Else)."""
    text = read("bindings", "vba", "VornUtils.bas").replace(" _\n", " ")
    vba7 = text.split("#If VBA7 Then", 1)[1].split("#Else", 1)[0]
    vb6 = text.split("#If VBA7 Then", 1)[1].split("#Else", 1)[1].split("#End If", 1)[0]
    branches = {}
    pattern = re.compile(r"Private Declare (PtrSafe )?(Function|Sub) (VORN_\w+) "
                         r'Lib "VORN_Utils\.dll" \(([^)]*)\)( As (\w+))?')
    for branch, body, pointer in (("VBA7", vba7, "LongPtr"), ("VB6", vb6, "Long")):
        found = {}
        for ptrsafe, keyword, name, params, _, result in pattern.findall(body):
            assert bool(ptrsafe) == (branch == "VBA7"), name
            if keyword == "Sub":
                kind = "none"
            else:
                kind = "code" if result == "Long" else ("pointer" if result == pointer else "?")
                if branch == "VB6" and result == "Long":
                    kind = "code|pointer"  # VB6 has no pointer type of its own
            directions = []
            for param in filter(None, (p.strip() for p in params.split(","))):
                # A Byte passed by reference is the first element of an array
                # that the library reads; other ByRef parameters it writes.
                if param.startswith("ByVal") or param.endswith("As Byte"):
                    directions.append("in")
                else:
                    directions.append("ref")
            found.setdefault(name, []).append((kind, directions))
        branches[branch] = found
    return branches


def vba_procedures(text):
    """name -> body of every Function and Sub, comments removed."""
    code = "\n".join(line.split("'", 1)[0] if not line.lstrip().startswith("'") else ""
                     for line in text.splitlines())
    # A quotation mark inside a string literal would cut a line short at a
    # "'" in it; the module has none, and the Declares are not procedures.
    pattern = re.compile(r"^(?:Public |Private )?(?:Function|Sub) (\w+)\b(.*?)^End (?:Function|Sub)",
                         re.M | re.S)
    return {name: body for name, body in pattern.findall(code)}


def unescape_c_string(literal):
    return literal.replace('\\"', '"').replace("\\0", "\0").encode("latin-1")


def refused_by_binding():
    """binding -> {piece: bytes refused} for what the build helpers check."""
    found = {}
    cs = read("bindings", "dotnet", "VornUtils.cs")
    found["C#"] = {what: unescape_c_string(chars) for chars, what in
                   re.findall(r'Refuse\([\w.\[\]]+, "((?:[^"\\]|\\.)*)", "([\w ]+)"\)', cs)}
    pas = read("bindings", "pascal", "VornUtils.pas")
    constants = {}
    for name, value in re.findall(r"^\s*(\w+) = ((?:#\d+|'(?:[^']|'')*')+);", pas, re.M):
        constants[name] = b"".join(
            bytes((int(part[1:]),)) if part.startswith("#") else part[1:-1].replace("''", "'").encode()
            for part in re.findall(r"#\d+|'(?:[^']|'')*'", value))
    found["Pascal"] = {what: constants[const] for what, const in
                       re.findall(r"Refuse\([\w\[\]]+, '([\w ]+)', (\w+)\)", pas)}
    bas = read("bindings", "vba", "VornUtils.bas")
    found["VBA"] = {}
    for what, nul, chars in re.findall(
            r'ToBytes\([^,]+, "([\w ]+)", (vbNullChar)(?: & "((?:[^"]|"")*)")?\)', bas):
        found["VBA"][what] = b"\0" + chars.replace('""', '"').encode()
    return found


def agrees(expected, declared):
    kind, directions = expected
    got_kind, got_directions = declared
    if got_kind != kind and kind not in got_kind.split("|"):
        return False
    if len(directions) != len(got_directions):
        return False
    return all(g == d or (g == "ref" and d in ("out", "inout"))
               for d, g in zip(directions, got_directions))


class Declarations(unittest.TestCase):
    def test_the_header_has_thirteen(self):
        self.assertEqual(len(HEADER), 13)
        self.assertEqual(HEADER["VORN_Base64Decode"], ("pointer", ["in", "inout"]))
        self.assertEqual(HEADER["VORN_GetCommand"], ("code", ["in", "in", "out", "out"]))

    def check(self, binding, found):
        self.assertEqual(sorted(found), sorted(HEADER), binding)
        for name, declarations in found.items():
            with self.subTest(binding=binding, function=name):
                self.assertEqual(len(declarations), 1, "declared more than once")
                self.assertTrue(agrees(HEADER[name], declarations[0]),
                                "header %s, binding %s" % (HEADER[name], declarations[0]))

    def test_every_binding_matches_the_header(self):
        self.check("Python", python_binding())
        csharp, csharp_text = csharp_binding()
        self.check("C#", csharp)
        pascal, _ = pascal_binding()
        self.check("Pascal", pascal)
        node, node_text = node_binding()
        self.check("Node.js", node)
        for branch, found in vba_binding().items():
            self.check("VBA " + branch, found)
        # 32-bit Windows: every export is __stdcall.
        self.assertIn("process.platform === 'win32' ? ['__stdcall'] : []", node_text)
        self.assertIn('public const string Library = "VORN_Utils";', csharp_text)

    def test_csharp_hands_the_parser_memory_it_keeps(self):
        # The parser keeps the text it loads: a byte[] or string there would
        # be a copy or a pin that ends with the call.
        found, text = csharp_binding()
        for name in ("VORN_GetCommand", "VORN_SetContent"):
            declaration = re.search(r"extern int %s\((\w+)" % name, text)
            self.assertEqual(declaration.group(1), "IntPtr", name)

    def test_every_build_helper_refuses_what_python_refuses(self):
        pieces = ("command name", "name", "value")
        for binding, refused in refused_by_binding().items():
            for piece in pieces:
                with self.subTest(binding=binding, piece=piece):
                    self.assertIn(piece, refused)
                    self.assertEqual(sorted(refused[piece]), sorted(vorn_utils._REFUSED[piece]))

    def test_python_version_is_the_projects(self):
        self.assertEqual(vorn_utils.__version__, VERSION)

    def test_node_version_is_the_projects(self):
        package = json.loads(read("bindings", "node", "package.json"))
        lock = json.loads(read("bindings", "node", "package-lock.json"))
        self.assertEqual(package["version"], VERSION)
        self.assertEqual(lock["version"], VERSION)
        self.assertIn("const VERSION = '%s';" % VERSION, node_binding()[1])


class VbaModule(unittest.TestCase):
    """What Office would show, read from the module's source."""

    PATH = ("bindings", "vba", "VornUtils.bas")

    @classmethod
    def setUpClass(cls):
        with open(os.path.join(SOURCE, *cls.PATH), "rb") as f:
            cls.raw = f.read()
        cls.text = cls.raw.decode("ascii")
        cls.procedures = vba_procedures(cls.text)

    def test_every_line_ends_in_cr_lf(self):
        # The editor's import takes a bare LF for no line break at all.
        lines = self.raw.split(b"\n")
        self.assertEqual(lines[-1], b"", "the last line ends in CR LF")
        bare = [number for number, line in enumerate(lines[:-1], 1) if not line.endswith(b"\r")]
        self.assertEqual(bare, [], "lines ending in a bare LF")
        self.assertNotIn(b"\r", b"".join(line[:-1] for line in lines[:-1]), "a CR inside a line")

    def test_strings_keep_every_byte(self):
        # StrConv goes through the system's code page, which on a DBCS or
        # UTF-8 code page merges or replaces bytes.
        for name, body in self.procedures.items():
            self.assertNotIn("StrConv", body, name)
        for name in ("VornEncodeBytes", "VornDecodeBytes", "VornBytes", "VornString"):
            self.assertIn(name, self.procedures)

    def test_every_read_of_the_loaded_text_is_checked_first(self):
        # After a project reset the module's arrays are freed while the
        # library still points into them: the flag that the reset clears is
        # checked before the library is asked to read them.
        self.assertIsNotNone(re.search(r"(?m)^Private mTextLoaded As Boolean\r$", self.text),
                             "no module-level flag mTextLoaded")
        guard = self.procedures["RequireText"]
        self.assertRegex(guard, r"If Not mTextLoaded Then\s+Err\.Raise")
        reads = re.compile(r"\b(VORN_GetExpression|VORN_GetContent|VORN_GetToken)\(")
        loads = re.compile(r"\b(VORN_GetCommand|VORN_SetContent)\(")
        readers = 0
        for name, body in self.procedures.items():
            first_read = reads.search(body)
            if first_read:
                readers += 1
                checked = body.find("RequireText ")
                self.assertTrue(0 <= checked < first_read.start(),
                                "%s calls %s unchecked" % (name, first_read.group(1)))
            for set_at in [m.start() for m in re.finditer(r"mTextLoaded = True", body)]:
                # Set only by a load, after its result was checked.
                load = loads.search(body)
                self.assertTrue(load, "%s sets the flag without loading" % name)
                self.assertIn("If code < 0 Then RaiseVorn", body[load.end():set_at], name)
        self.assertGreaterEqual(readers, 2)


if __name__ == "__main__":
    unittest.main()
