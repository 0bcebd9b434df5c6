#!/usr/bin/python3
"""Packs a product folder into the installer's payload archive.

    tools/pack-payload.py FOLDER OUT.zip

The archive is reproducible: entries sorted by name with each folder before what it holds, one
fixed time stamp, made on Unix with fixed modes (040755 for folders, 0100755 for .exe and .sh,
0100644 otherwise), no extra fields, no comment. Files that are already compressed are stored,
the rest deflated, so the same folder always gives the same bytes. The archive is written
beside OUT and renamed over it, so an interrupted run never leaves a half archive behind.
"""
import os
import pathlib
import sys
import zipfile

STAMP = (2026, 1, 1, 0, 0, 0)
STORED = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".ico", ".icns", ".apk", ".zip", ".gz",
          ".woff", ".woff2", ".mp3", ".mp4", ".mkv", ".7z"}
EXECUTABLE = {".exe", ".dll", ".sh"}
DIR_MODE, FILE_MODE, EXEC_MODE = 0o040755, 0o100644, 0o100755
UNIX = 3
MSDOS_DIR = 0x10


def entries(root):
    """(archive name, path or None for a folder), sorted so each folder precedes its content."""
    out = []
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames:
            if pathlib.Path(dirpath, name).is_symlink():  # os.walk would skip it silently
                raise SystemExit(f"pack-payload: {pathlib.Path(dirpath, name)}: a link, not a folder")
        dirnames.sort()
        rel = pathlib.Path(dirpath).relative_to(root).as_posix()
        prefix = "" if rel == "." else rel + "/"
        if prefix:
            out.append((prefix, None))
        for name in sorted(filenames):
            path = pathlib.Path(dirpath, name)
            if path.is_symlink() or not path.is_file():
                raise SystemExit(f"pack-payload: {path}: not a regular file")
            out.append((prefix + name, path))
    # Plain byte order of the names would put "a.txt" before "a/", so sort by path elements.
    out.sort(key=lambda e: e[0].rstrip("/").split("/"))
    return out


def info(name, mode, method):
    zi = zipfile.ZipInfo(name, STAMP)
    zi.create_system = UNIX
    zi.create_version = 30  # "made by" 3.0, as Info-ZIP writes it
    zi.external_attr = mode << 16 | (MSDOS_DIR if name.endswith("/") else 0)
    zi.compress_type = method
    return zi


def pack(root, out):
    items = entries(root)
    tmp = out.with_name(out.name + ".tmp")
    with zipfile.ZipFile(tmp, "w", allowZip64=False) as z:
        for name, path in items:
            if path is None:
                z.writestr(info(name, DIR_MODE, zipfile.ZIP_STORED), b"")
                continue
            ext = path.suffix.lower()
            method = zipfile.ZIP_STORED if ext in STORED else zipfile.ZIP_DEFLATED
            mode = EXEC_MODE if ext in EXECUTABLE else FILE_MODE
            z.writestr(info(name, mode, method), path.read_bytes())
    os.replace(tmp, out)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    root, out = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    if not root.is_dir():
        print(f"pack-payload: {root}: not a folder", file=sys.stderr)
        return 1
    pack(root, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
