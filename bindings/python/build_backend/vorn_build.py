"""The package's own build backend (PEP 517 and PEP 660), so that pip needs
nothing beyond itself: no setuptools, no wheel, no download, whichever
python3 runs it. It packs the one module into a wheel in the folder that
pip gives it and writes nothing into the source folder.

The metadata comes from pyproject.toml's [project] table (strings and lists
of strings only), the version from vorn_utils.__version__.
"""

import ast
import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

# pip imports this file from the source folder: take back the bytecode that
# the import has just written beside it, so that a build leaves the folder
# as it found it.
try:
    os.remove(__cached__)
    os.rmdir(os.path.dirname(__cached__))
except (NameError, TypeError, OSError):
    pass

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODULE = "vorn_utils.py"
# What a source archive holds besides the metadata.
SOURCE_FILES = ["pyproject.toml", "README.md", MODULE, "build_backend/vorn_build.py"]
# Zip entries get one fixed time, so that a wheel depends on its files only.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)


def _read(name, mode="r"):
    with open(os.path.join(SOURCE, name), mode) as f:
        return f.read()


def _project():
    """The [project] table of pyproject.toml, its values read as Python
    literals (which TOML's strings and lists of strings are)."""
    table, inside = {}, False
    for line in _read("pyproject.toml").splitlines():
        line = line.strip()
        if line.startswith("["):
            inside = line == "[project]"
        elif inside and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            table[key.strip()] = ast.literal_eval(value.strip())
    version = re.search(r'^__version__ = "([^"]+)"', _read(MODULE), re.M).group(1)
    table["version"] = version
    return table


def _metadata(project):
    lines = ["Metadata-Version: 2.1",
             "Name: " + project["name"],
             "Version: " + project["version"],
             "Summary: " + project["description"]]
    if "requires-python" in project:
        lines.append("Requires-Python: " + project["requires-python"])
    lines += ["Classifier: " + c for c in project.get("classifiers", [])]
    readme = project.get("readme")
    if readme:
        lines.append("Description-Content-Type: text/markdown")
        return "\n".join(lines) + "\n\n" + _read(readme)
    return "\n".join(lines) + "\n"


def _names(project):
    """The distribution's name as wheel and dist-info names spell it."""
    stem = re.sub(r"[-_.]+", "_", project["name"]).lower() + "-" + project["version"]
    return stem, stem + ".dist-info"


def _dist_info(project):
    """(path, bytes) of the dist-info files other than RECORD."""
    _, info = _names(project)
    wheel = ("Wheel-Version: 1.0\nGenerator: vorn_build\n"
             "Root-Is-Purelib: true\nTag: py3-none-any\n")
    return [(info + "/METADATA", _metadata(project).encode("utf-8")),
            (info + "/WHEEL", wheel.encode("ascii"))]


def _write_wheel(directory, files, project):
    stem, info = _names(project)
    name = stem + "-py3-none-any.whl"
    files = files + _dist_info(project)
    record = []
    for path, data in files:
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
        record.append("%s,sha256=%s,%d" % (path, digest.decode("ascii"), len(data)))
    record.append(info + "/RECORD,,")
    files.append((info + "/RECORD", ("\n".join(record) + "\n").encode("utf-8")))
    with zipfile.ZipFile(os.path.join(directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data in files:
            entry = zipfile.ZipInfo(path, ZIP_TIME)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
    return name


def get_requires_for_build_wheel(config_settings=None):
    return []


get_requires_for_build_sdist = get_requires_for_build_editable = get_requires_for_build_wheel


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    project = _project()
    for path, data in _dist_info(project):
        target = os.path.join(metadata_directory, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
    return _names(project)[1]


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, [(MODULE, _read(MODULE, "rb"))], _project())


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    """A wheel whose .pth file puts the source folder on sys.path."""
    pth = (SOURCE + "\n").encode("utf-8")
    return _write_wheel(wheel_directory, [("vorn_utils.pth", pth)], _project())


def build_sdist(sdist_directory, config_settings=None):
    project = _project()
    stem, _ = _names(project)
    name = stem + ".tar.gz"
    files = [(path, _read(path, "rb")) for path in SOURCE_FILES]
    files.append(("PKG-INFO", _metadata(project).encode("utf-8")))
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz",
                      format=tarfile.PAX_FORMAT) as archive:
        for path, data in files:
            entry = tarfile.TarInfo(stem + "/" + path)
            entry.size, entry.mode = len(data), 0o644
            archive.addfile(entry, io.BytesIO(data))
    return name
