"""Every binding declares exactly the header's thirteen functions, each with
the header's number of parameters, the direction of each (read by the
library, written by it, or both) and the kind of result (a result code, a
pointer, nothing); every build helper refuses the bytes that the Python
module refuses. Every binding carries the header's result codes, steps and
Base64 size limits with the header's values, and every binding and the vorn
tool give each result code the header's name and meaning: the words of its
comment in the header up to the first ";". Hosts that cannot run here
(Office) are kept right by this alone, and for the VBA module also: its CR
LF line endings, Strings that keep every byte, a check before every call
that reads the loaded text, and the size limits checked before the codec
is called.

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


def header_enum(title):
    """name -> (value, comment) of the enum under the comment that starts
    with title."""
    text = read("include", "VORN_Utils.h")
    block = re.search(r"/\* %s.*?\*/\s*enum \{(.*?)\};" % re.escape(title), text, re.S)
    entries = re.findall(r"(VORN_\w+)\s*=\s*(-?\d+)\s*,?\s*/\*(.*?)\*/", block.group(1), re.S)
    return {name: (int(value), " ".join(comment.split())) for name, value, comment in entries}


def header_results():
    """code -> (name, meaning): the meaning is the comment up to its first ";"."""
    return {value: (name, comment.split(";")[0].strip())
            for name, (value, comment) in header_enum("Result codes.").items()}


def header_constants():
    """name -> value of what a binding carries: the result codes, the steps
    and the Base64 size limits (the #defines that end in _MAX)."""
    constants = {name: value for name, (value, _) in header_enum("Result codes.").items()}
    constants.update({name: value
                      for name, (value, _) in header_enum("Steps of VORN_GetExpression.").items()})
    text = read("include", "VORN_Utils.h")
    constants.update({name: int(value) for name, value in
                      re.findall(r"^#define (VORN_\w+_MAX) (\d+)$", text, re.M)})
    return constants


RESULTS = header_results()
CONSTANTS = header_constants()


def upper_snake(header_name):
    """VORN_ERR_MISSING -> ERR_MISSING, VORN_PeekNext -> PEEK_NEXT."""
    name = header_name[len("VORN_"):]
    return name if name.isupper() else re.sub(r"(?<!^)(?=[A-Z])", "_", name).upper()


def pascal_case(header_name):
    """VORN_ERR_MISSING -> ErrMissing, VORN_BASE64_ENCODE_MAX -> Base64EncodeMax."""
    return "".join(part.capitalize() for part in upper_snake(header_name).split("_"))


def joined(expression, quote):
    """The string that a sum of literals (+ in C, C#, JavaScript and Pascal,
    & in VBA, or C's adjacent literals) stands for. A quote inside is
    doubled (Pascal, VBA) or escaped (C, C#, JavaScript)."""
    literals = re.findall(r"{0}((?:[^{0}\\]|\\.|{0}{0})*){0}".format(quote), expression)
    return "".join(literal.replace(quote * 2, quote) for literal in literals)


def results_by_binding():
    """binding -> {code: (name, meaning)} of its message table."""
    found = {"Python": dict(vorn_utils._RESULTS)}

    js = read("bindings", "node", "index.js")
    node_constants = {n: int(v) for n, v in re.findall(r"^const (\w+) = (-?\d+);", js, re.M)}
    block = re.search(r"^const RESULTS = \{(.*?)^\};", js, re.M | re.S).group(1)
    found["Node.js"] = {
        node_constants[key]: (name, joined(meaning, "'")) for key, name, meaning in
        re.findall(r"\[(\w+)\]: \['(VORN_\w+)',\s*((?:'[^']*'\s*\+?\s*)+)\]", block)}

    cs = read("bindings", "dotnet", "VornUtils.cs")
    cs_constants = {n: int(v) for n, v in re.findall(r"public const int (\w+) = (-?\d+);", cs)}
    block = re.search(r"Results =.*?\{(.*?)\};", cs, re.S).group(1)
    found["C#"] = {
        cs_constants[key]: (name, joined(meaning, '"')) for key, name, meaning in
        re.findall(r'\{ (\w+), new\[\] \{ "(VORN_\w+)",\s*((?:"[^"]*"\s*\+?\s*)+)\} \}', block)}

    pas = read("bindings", "pascal", "VornUtils.pas")
    pas_constants = {n: int(v) for n, v in re.findall(r"^\s*(VORN_\w+) = (-?\d+);", pas, re.M)}
    low, high, rows = re.search(r"VornResults: array\[(\w+)\.\.(\w+)\] of TVornResult = "
                                r"\((.*?)\);\n", pas, re.S).groups()
    rows = re.findall(r"\(Name: '(VORN_\w+)';\s*Meaning:\s*((?:'(?:[^']|'')*'\s*\+?\s*)+)\)", rows)
    # The array is indexed by the code: row i is the code low + i.
    assert pas_constants[high] - pas_constants[low] + 1 == len(rows), "VornResults bounds"
    found["Pascal"] = {pas_constants[low] + i: (name, joined(meaning, "'"))
                       for i, (name, meaning) in enumerate(rows)}

    bas = read("bindings", "vba", "VornUtils.bas")
    body = vba_procedures(bas)["ResultMeaning"].replace(" _\n", " ").replace(" _\r\n", " ")
    vba_constants = {n: int(v) for n, v in
                     re.findall(r"^Public Const (VORN_\w+) As Long = (-?\d+)\r?$", bas, re.M)}
    found["VBA"] = {
        vba_constants[key]: (name, joined(meaning, '"')) for key, name, meaning in
        re.findall(r'Case (VORN_\w+)\s+resultName = "(VORN_\w+)"\s+'
                   r'ResultMeaning = ((?:"[^"]*"\s*&?\s*)+)', body)}

    # The tool takes the names from VORN_RESULT_NAME; its case labels are
    # the header's own names.
    tool = read("tools", "vorn", "commands.cc")
    body = re.search(r"const char\* ResultMeaning\(int32_t code\) \{(.*?)\n\}", tool, re.S).group(1)
    found["vorn tool"] = {
        CONSTANTS[name]: (name, joined(meaning, '"')) for name, meaning in
        re.findall(r'case (VORN_\w+):\s*return ((?:"[^"]*"\s*)+);', body)}
    return found


def constants_by_binding():
    """binding -> {header name: value, or None when the binding lacks it}."""
    found = {"Python": {name: getattr(vorn_utils, upper_snake(name), None) for name in CONSTANTS}}
    js = read("bindings", "node", "index.js")
    node = {n: int(v) for n, v in re.findall(r"^const (\w+) = (-?\d+);", js, re.M)}
    found["Node.js"] = {name: node.get(upper_snake(name)) for name in CONSTANTS}
    types = read("bindings", "node", "index.d.ts")
    typed = {n: int(v) for n, v in re.findall(r"^export const (\w+): (-?\d+);", types, re.M)}
    found["Node.js types"] = {name: typed.get(upper_snake(name)) for name in CONSTANTS}
    cs = read("bindings", "dotnet", "VornUtils.cs")
    csharp = {n: int(v) for n, v in re.findall(r"public const int (\w+) = (-?\d+);", cs)}
    found["C#"] = {name: csharp.get(pascal_case(name)) for name in CONSTANTS}
    pas = read("bindings", "pascal", "VornUtils.pas").split("implementation", 1)[0]
    pascal = {n: int(v) for n, v in re.findall(r"^\s*(VORN_\w+) = (-?\d+);", pas, re.M)}
    found["Pascal"] = {name: pascal.get(name) for name in CONSTANTS}
    bas = read("bindings", "vba", "VornUtils.bas")
    vba = {n: int(v) for n, v in
           re.findall(r"^Public Const (VORN_\w+) As Long = (-?\d+)\r?$", bas, re.M)}
    found["VBA"] = {name: vba.get(name) for name in CONSTANTS}
    return found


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

    def test_the_header_lists_its_codes_steps_and_limits(self):
        self.assertIn(0, RESULTS)
        for code, (name, meaning) in RESULTS.items():
            self.assertTrue(meaning and ";" not in meaning, name)
        for name in ("VORN_ERR_STEP", "VORN_StepBack", "VORN_BASE64_ENCODE_MAX",
                     "VORN_BASE64_DECODE_MAX"):
            self.assertIn(name, CONSTANTS)
        # VORN_RESULT_NAME names exactly these codes, each by its own name.
        text = read("include", "VORN_Utils.h")
        macro = re.search(r"#define VORN_RESULT_NAME\(code\)(.*?)\n\n", text, re.S).group(1)
        pairs = re.findall(r'\(code\) == (VORN_\w+)\s*\?\s*"(\w+)"', macro)
        self.assertEqual(sorted(label for label, _ in pairs), sorted(n for n, _ in RESULTS.values()))
        for label, name in pairs:
            self.assertEqual(label, name)

    def test_every_binding_carries_the_headers_constants(self):
        for binding, found in constants_by_binding().items():
            for name, value in CONSTANTS.items():
                with self.subTest(binding=binding, constant=name):
                    self.assertEqual(found[name], value)

    def test_every_binding_gives_the_headers_name_and_meaning_of_each_code(self):
        for binding, found in results_by_binding().items():
            with self.subTest(binding=binding):
                self.assertEqual(sorted(found), sorted(RESULTS), "codes")
                for code, (name, meaning) in RESULTS.items():
                    self.assertEqual(found[code], (name, meaning), "code %d" % code)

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
        # The parser's state is the process's, the module's arrays its VBA
        # project's: the guard also asks the library where it reads, after
        # the flag (after a reset only the flag is left), and refuses unless
        # that lies in the module's current array.
        guard = self.procedures["RequireText"]
        self.assertRegex(guard, r"If Not mTextLoaded Then\s+Err\.Raise")
        self.assertLess(guard.index("mTextLoaded"), guard.index("VORN_GetContent("))
        for array in ("mTextA", "mTextB"):
            self.assertIn("VarPtr(%s(0))" % array, guard)
        reads = re.compile(r"\b(VORN_GetExpression|VORN_GetContent|VORN_GetToken)\(")
        loads = re.compile(r"\b(VORN_GetCommand|VORN_SetContent)\(")
        readers = 0
        for name, body in self.procedures.items():
            first_read = reads.search(body)
            if first_read and name != "RequireText":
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

    def test_base64_inputs_over_the_limits_are_refused_before_the_call(self):
        # The library would hand out no result, which reads as out of memory.
        cases = [("VornEncode", "VORN_BASE64_ENCODE_MAX", "EncodeFirst("),
                 ("VornEncodeBytes", "VORN_BASE64_ENCODE_MAX", "EncodeFirst("),
                 ("VornDecodeBytes", "VORN_BASE64_DECODE_MAX", "VORN_Base64Decode(")]
        for name, limit, call in cases:
            with self.subTest(procedure=name):
                body = self.procedures[name]
                checked = re.search(r"RefuseLonger \w+(\(\w+\))?, %s," % limit, body)
                self.assertTrue(checked, "no RefuseLonger with " + limit)
                self.assertLess(checked.start(), body.index(call))
        self.assertRegex(self.procedures["RefuseLonger"], r"If n > most Then\s+Err\.Raise 5")


if __name__ == "__main__":
    unittest.main()
