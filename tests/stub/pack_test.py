#!/usr/bin/python3
"""tools/pack-payload.py on a folder built here: the archive's order, methods, modes and names,
and the same bytes again after every time stamp in the folder changed."""
import os
import pathlib
import subprocess
import sys
import tempfile
import zipfile

PACK = pathlib.Path(__file__).resolve().parents[2] / "tools/pack-payload.py"

# (path in the folder, content or None for an empty folder)
TREE = [("a.txt", b"a" * 1000), ("a/b.js", b"let b = 1;\n" * 50), ("a-b/c.png", b"\x89PNG not really"),
        ("Été/Série.md", "Séries".encode()), ("vide", None), ("Lumavera.exe", b"MZ" + bytes(500))]
# (archive name, method, mode) in the expected order: each folder before what it holds, and
# siblings by name ("a" < "a-b" < "a.txt" element by element, unlike plain string order).
EXPECTED = [
    ("Lumavera.exe", zipfile.ZIP_DEFLATED, 0o100755),
    ("a/", zipfile.ZIP_STORED, 0o040755),
    ("a/b.js", zipfile.ZIP_DEFLATED, 0o100644),
    ("a-b/", zipfile.ZIP_STORED, 0o040755),
    ("a-b/c.png", zipfile.ZIP_STORED, 0o100644),
    ("a.txt", zipfile.ZIP_DEFLATED, 0o100644),
    ("vide/", zipfile.ZIP_STORED, 0o040755),
    ("Été/", zipfile.ZIP_STORED, 0o040755),
    ("Été/Série.md", zipfile.ZIP_DEFLATED, 0o100644),
]


def pack(folder, out):
    subprocess.run([sys.executable, PACK, folder, out], check=True)
    return out.read_bytes()


def main():
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp, "product")
        for rel, content in TREE:
            p = root / rel
            if content is None:
                p.mkdir(parents=True)
            else:
                p.parent.mkdir(parents=True, exist_ok=True)
                p.write_bytes(content)
        first = pack(root, pathlib.Path(tmp, "one.zip"))
        with zipfile.ZipFile(pathlib.Path(tmp, "one.zip")) as z:
            got = [(i.filename, i.compress_type, i.external_attr >> 16) for i in z.infolist()]
            if got != EXPECTED:
                faults.append(f"entries {got}\n  expected {EXPECTED}")
            for i in z.infolist():
                if i.date_time != (2026, 1, 1, 0, 0, 0) or i.extra or i.create_system != 3:
                    faults.append(f"{i.filename}: time {i.date_time}, extra {i.extra!r}, system {i.create_system}")
                if i.filename.endswith("/") and not i.external_attr & 0x10:
                    faults.append(f"{i.filename}: no MS-DOS directory bit")
            if z.testzip() is not None:
                faults.append("a CRC does not match")
            if z.read("Été/Série.md") != "Séries".encode():
                faults.append("content of Été/Série.md changed")
        for dirpath, dirnames, filenames in os.walk(root):
            for name in dirnames + filenames:
                os.utime(pathlib.Path(dirpath, name), (1e9, 1e9))
        if pack(root, pathlib.Path(tmp, "two.zip")) != first:
            faults.append("new time stamps in the folder changed the archive")
        if list(pathlib.Path(tmp).glob("*.tmp")):
            faults.append("a temporary file was left behind")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
