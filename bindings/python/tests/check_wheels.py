"""Checks of the built Python distributions (run by wheels_test.sh, with
pytest): what each platform wheel holds and how it is tagged, and the
typical exchange in each venv that a native distribution was installed
into, with a clean environment and no library but the package's own.

Environment: VORN_WHEELS_DIR (the wheels), VORN_VENVS_DIR (one venv per
folder), VORN_MODULE (the module of the checkout)."""

import email.parser
import importlib.util
import os
import struct
import subprocess
import zipfile

import pytest

WHEELS = os.environ["VORN_WHEELS_DIR"]
VENVS = os.environ["VORN_VENVS_DIR"]
MODULE = os.environ["VORN_MODULE"]

# The module of the checkout, for the names it loads the library under and
# its reading of a DLL's machine field (importing it loads no library).
_spec = importlib.util.spec_from_file_location("vorn_utils", MODULE)
vorn_utils = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(vorn_utils)

# platform tag (its end) -> the sys.platform that installs it, and the
# machine field of its library's header (ELF e_machine, PE Machine).
PLATFORMS = {
    "x86_64": ("linux", ("ELF", 62)),
    "aarch64": ("linux", ("ELF", 183)),
    "win32": ("win32", ("PE", vorn_utils._MACHINES["x86"])),
    "win_amd64": ("win32", ("PE", vorn_utils._MACHINES["x64"])),
}


def machine(path):
    """(format, machine field) of a shared library."""
    with open(path, "rb") as f:
        head = f.read(20)
    if head[:4] == b"\x7fELF":
        return "ELF", struct.unpack_from("<H" if head[5] == 1 else ">H", head, 18)[0]
    return "PE", vorn_utils._pe_machine(path)


def wheel_for(platform):
    found = [name for name in os.listdir(WHEELS)
             if name.endswith(".whl") and name[:-4].endswith(platform)]
    assert len(found) == 1, (platform, os.listdir(WHEELS))
    return os.path.join(WHEELS, found[0])


@pytest.mark.parametrize("platform", sorted(PLATFORMS))
def test_wheel_holds_the_module_and_the_library_of_its_platform(platform, tmp_path):
    path = wheel_for(platform)
    system, (kind, number) = PLATFORMS[platform]
    # The first name the module tries on that system.
    library = "vorn_utils/" + vorn_utils._library_names(system)[0]
    with zipfile.ZipFile(path) as wheel:
        names = wheel.namelist()
        info = [name for name in names if name.endswith(".dist-info/WHEEL")]
        meta = email.parser.Parser().parsestr(wheel.read(info[0]).decode())
        with open(MODULE, "rb") as f:
            assert wheel.read("vorn_utils/__init__.py") == f.read()
        assert machine(wheel.extract(library, tmp_path)) == (kind, number)
    packed = sorted(name for name in names if not name.endswith("/")
                    and ".dist-info/" not in name)
    assert packed == sorted(["vorn_utils/__init__.py", library])
    assert meta["Root-Is-Purelib"] == "false"
    # One wheel for every Python 3 of the platform; the file name says so too.
    tags = meta.get_all("Tag")
    assert tags and all(tag.startswith("py3-none-") and tag.endswith(platform)
                        for tag in tags), tags
    compressed = os.path.basename(path)[:-4].split("-")[-1]
    assert sorted(compressed.split(".")) == sorted(tag.split("-")[2] for tag in tags)
    if kind == "ELF":
        assert any("manylinux" in tag for tag in tags) or tags == ["py3-none-linux_" + platform]


EXCHANGE = r"""
import os, vorn_utils
payload = bytes(range(256)) * 40
text = vorn_utils.build(b"STORE", (b"file", b"a.bin"), (b"data", vorn_utils.encode(payload)))
name, tokens = vorn_utils.parse(text)
assert name == b"STORE" and dict(tokens)[b"file"] == b"a.bin"
assert vorn_utils.decode(dict(tokens)[b"data"]) == payload
with open("/proc/self/maps") as maps:
    mapped = {line.split()[-1] for line in maps if "VORN_Utils" in line}
print(os.path.dirname(vorn_utils.__file__))
print(vorn_utils.find_library())
print(" ".join(sorted(mapped)))
"""


@pytest.mark.parametrize("venv", sorted(os.listdir(VENVS)))
def test_installed_package_runs_the_exchange_with_its_own_library(venv):
    root = os.path.join(VENVS, venv)
    env = {"HOME": os.environ.get("HOME", "/"), "PATH": os.environ["PATH"]}
    child = subprocess.run([os.path.join(root, "bin", "python"), "-I", "-c", EXCHANGE],
                           cwd="/", env=env, capture_output=True, text=True, timeout=60)
    assert child.returncode == 0, child.stderr
    package, found, mapped = child.stdout.splitlines()
    assert package.startswith(os.path.realpath(root) + os.sep) or package.startswith(root + os.sep)
    assert found == os.path.join(package, vorn_utils._library_names("linux")[0])
    # The process mapped that file and no other copy of the library.
    assert mapped == os.path.realpath(found)
