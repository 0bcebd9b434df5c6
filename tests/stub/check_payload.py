#!/usr/bin/python3
"""Checks the payload archive that the installer embeds against the archive contract and the
product layout, and, when it was packed from a folder, that packing again gives the same bytes.

    check_payload.py --zip PAYLOAD.zip --logo setup/page/logo.png [--folder PACKED_FOLDER]

Prints every fault found and exits 1, or exits 0.
"""
import argparse
import pathlib
import struct
import subprocess
import sys
import tempfile
import zipfile

TOP = pathlib.Path(__file__).resolve().parents[2]
UNIX = 3
DIR_MODE = 0o040755
FILE_MODES = {0o100600, 0o100644, 0o100755}
REQUIRED = ["Lumavera.exe", "Lumavera/server.js", "Lumavera/README.md",
            "Lumavera/runtime/win32-x64/node.exe", "Lumavera/bin/launcher/Lumavera.exe",
            "Lumavera/public/logo/logo-584w.png"]


def check_entry(faults, zi):
    name = zi.filename
    parts = name.rstrip("/").split("/")
    if name.startswith("/") or "\\" in name or ":" in name or ".." in parts or "" in parts:
        faults.append(f"{name}: not a clean relative name")
    if zi.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
        faults.append(f"{name}: compression method {zi.compress_type}")
    if zi.flag_bits & 0x9:  # encrypted, or sizes in a data descriptor
        faults.append(f"{name}: flags {zi.flag_bits:#x}")
    if zi.extra:
        faults.append(f"{name}: has extra fields")
    if (zi.create_system, zi.create_version) != (UNIX, 30):
        faults.append(f"{name}: made by {zi.create_system}/{zi.create_version}, expected Unix 3.0")
    mode = zi.external_attr >> 16
    if name.endswith("/"):
        if mode != DIR_MODE or not zi.external_attr & 0x10 or zi.file_size:
            faults.append(f"{name}: directory with mode {mode:o}, attributes {zi.external_attr:#x}")
    elif mode not in FILE_MODES:
        faults.append(f"{name}: file mode {mode:o}")


def check(zip_path, logo_path, folder):
    faults = []
    data = zip_path.read_bytes()
    with zipfile.ZipFile(zip_path) as z:
        if z.comment:
            faults.append("the archive has a comment")
        infos = z.infolist()
        seen = set()
        for zi in infos:
            check_entry(faults, zi)
            parent = zi.filename.rstrip("/").rpartition("/")[0]
            if parent and parent + "/" not in seen:
                faults.append(f"{zi.filename}: comes before its folder's entry {parent}/")
            seen.add(zi.filename)
        names = {zi.filename for zi in infos}
        for name in REQUIRED:
            if name not in names:
                faults.append(f"{name}: missing")
        for name in names:
            if name.lower() == "lumavera/config.json" or name.lower().startswith("lumavera/data/"):
                faults.append(f"{name}: the user's settings and library are never in the archive")
        if not faults:
            if z.read("Lumavera.exe") != z.read("Lumavera/bin/launcher/Lumavera.exe"):
                faults.append("the two launchers differ")
            if z.read("Lumavera/public/logo/logo-584w.png") != logo_path.read_bytes():
                faults.append("Lumavera/public/logo/logo-584w.png differs from the installer's logo")
    logo = logo_path.read_bytes()
    ihdr = struct.unpack(">IIBBBBB", logo[16:29]) if logo[12:16] == b"IHDR" else None
    if not logo.startswith(b"\x89PNG\r\n\x1a\n") or ihdr is None or ihdr != (584, 113, 8, 6, 0, 0, 0):
        faults.append(f"logo: expected a 584 x 113 8-bit RGBA non-interlaced PNG, IHDR {ihdr}")
    if folder:
        with tempfile.TemporaryDirectory() as tmp:
            again = pathlib.Path(tmp, "again.zip")
            subprocess.run([sys.executable, TOP / "tools/pack-payload.py", folder, again], check=True)
            if again.read_bytes() != data:
                faults.append("packing the same folder again gives different bytes")
    return faults


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--zip", type=pathlib.Path, required=True)
    ap.add_argument("--logo", type=pathlib.Path, required=True)
    ap.add_argument("--folder", type=pathlib.Path)
    a = ap.parse_args(argv)
    faults = check(a.zip, a.logo, a.folder)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
