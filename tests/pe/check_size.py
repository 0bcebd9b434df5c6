#!/usr/bin/python3
"""The two programs' size budgets, measured as built and without the certificate table that
signing appends (its size depends on the certificate, not on our code).

    check_size.py --setup LumaveraSetup.exe --uninstaller Desinstaller.exe
                  --embedded FILE...   (the payload, the logo and the page)

Fails when the uninstaller passes 240 KiB, or when the installer's own code and data (the
executable less its certificate table and the uninstaller and every embedded file it carries)
pass 1 MiB. Prints both figures either way. A size is deterministic: no run is slower or faster.
"""
import argparse
import os
import struct
import sys

import pefile

UNINSTALLER_MAX = 240 * 1024
OWN_CODE_MAX = 1024 * 1024
SECURITY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]


def unsigned_size(data):
    """The file's size without its certificate table, whose address is a file offset: what lies
    before an appended table, or the file less the table's size when it lies elsewhere."""
    pe = pefile.PE(data=data, fast_load=True)
    d = pe.OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY]
    if not d.VirtualAddress or not d.Size:
        return len(data)
    if d.VirtualAddress + d.Size == len(data):
        return d.VirtualAddress
    return len(data) - d.Size


def signed_copy(data, table_size):
    """data without its own table, then with one of table_size bytes appended as signing does."""
    pe = pefile.PE(data=bytes(data[:unsigned_size(data)]), fast_load=True)
    pe.OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY].VirtualAddress = 0
    pe.OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY].Size = 0
    out = bytearray(pe.write())
    out += b"\0" * (-len(out) % 8)
    at = len(out)
    out += struct.pack("<IHH", table_size, 0x200, 2) + b"\x30" * (table_size - 8)
    pe = pefile.PE(data=bytes(out), fast_load=True)
    pe.OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY].VirtualAddress = at
    pe.OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY].Size = table_size
    return pe.write()


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--setup", required=True)
    ap.add_argument("--uninstaller", required=True)
    ap.add_argument("--embedded", action="append", default=[])
    a = ap.parse_args(argv)
    with open(a.setup, "rb") as f:
        setup = f.read()
    with open(a.uninstaller, "rb") as f:
        uninstaller = f.read()
    carried = len(uninstaller) + sum(os.path.getsize(p) for p in a.embedded)
    uninst = unsigned_size(uninstaller)
    own = unsigned_size(setup) - carried
    print(f"Desinstaller.exe: {uninst:,} bytes ({uninst / 1024:.1f} KiB), at most {UNINSTALLER_MAX:,}")
    print(f"LumaveraSetup.exe's own code and data: {own:,} bytes ({own / 1024:.1f} KiB), at most {OWN_CODE_MAX:,}"
          f" (the executable, {len(setup):,} bytes, less {carried:,} carried)")
    faults = []
    if uninst > UNINSTALLER_MAX:
        faults.append(f"the uninstaller passes its budget by {uninst - UNINSTALLER_MAX:,} bytes")
    if own > OWN_CODE_MAX:
        faults.append(f"the installer's own code passes its budget by {own - OWN_CODE_MAX:,} bytes")
    # The measure itself: a signed copy measures as the program, bytes appended otherwise count.
    for size in (8 + 3, 12_345):
        if unsigned_size(signed_copy(uninstaller, size + (-size % 8))) != uninst:
            faults.append(f"a certificate table of {size} bytes was counted")
    if unsigned_size(uninstaller + b"\0" * 4096) != uninst + 4096:
        faults.append("bytes appended without a certificate table were not counted")
    for fault in faults:
        print("FAIL:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
