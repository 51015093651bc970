"""Checks of the built Python distributions (run by wheels_test.sh, with
pytest): what each platform wheel holds and how it is tagged, and the
typical exchange in each venv that a native distribution was installed
into, with a clean environment and no library but the package's own.

Environment: VORN_WHEELS_DIR (the wheels), VORN_VENVS_DIR (one venv per
folder), VORN_MODULE (the module of the checkout)."""

import email.parser
import os
import struct
import subprocess
import zipfile

import pytest

WHEELS = os.environ["VORN_WHEELS_DIR"]
VENVS = os.environ["VORN_VENVS_DIR"]
MODULE = os.environ["VORN_MODULE"]

# platform tag (its end) -> the library it carries and the machine field of
# its header (ELF e_machine, PE Machine).
PLATFORMS = {
    "x86_64": ("vorn_utils/libVORN_Utils.so.1", "ELF", 62),
    "aarch64": ("vorn_utils/libVORN_Utils.so.1", "ELF", 183),
    "win32": ("vorn_utils/VORN_Utils.dll", "PE", 0x14C),
    "win_amd64": ("vorn_utils/VORN_Utils.dll", "PE", 0x8664),
}


def machine(data):
    """(format, machine field) of a shared library's bytes."""
    if data[:4] == b"\x7fELF":
        order = "<" if data[5] == 1 else ">"
        return "ELF", struct.unpack_from(order + "H", data, 18)[0]
    if data[:2] == b"MZ":
        pe = struct.unpack_from("<I", data, 60)[0]
        assert data[pe:pe + 4] == b"PE\0\0"
        return "PE", struct.unpack_from("<H", data, pe + 4)[0]
    return None, None


def wheel_for(platform):
    found = [name for name in os.listdir(WHEELS)
             if name.endswith(".whl") and name[:-4].endswith(platform)]
    assert len(found) == 1, (platform, os.listdir(WHEELS))
    return os.path.join(WHEELS, found[0])


@pytest.mark.parametrize("platform", sorted(PLATFORMS))
def test_wheel_holds_the_module_and_the_library_of_its_platform(platform):
    path = wheel_for(platform)
    library, kind, number = PLATFORMS[platform]
    with zipfile.ZipFile(path) as wheel:
        names = wheel.namelist()
        info = [name for name in names if name.endswith(".dist-info/WHEEL")]
        meta = email.parser.Parser().parsestr(wheel.read(info[0]).decode())
        with open(MODULE, "rb") as f:
            assert wheel.read("vorn_utils/__init__.py") == f.read()
        assert machine(wheel.read(library)) == (kind, number)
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
    assert found == os.path.join(package, "libVORN_Utils.so.1")
    # The process mapped that file and no other copy of the library.
    assert mapped == os.path.realpath(found)
