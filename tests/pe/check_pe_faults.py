#!/usr/bin/python3
"""Proves check_pe.py catches faults: damages copies of the built programs, one fault at a
time, and expects the check to fail naming that fault.

    check_pe_faults.py CHECK_PE_ARGS...   (the same arguments as check_pe.py)
"""
import pathlib
import struct
import subprocess
import sys
import tempfile

import pefile

HERE = pathlib.Path(__file__).resolve().parent


def arg(args, flag):
    return args[args.index(flag) + 1]


def patch(data, old, new):
    """Replaces the last occurrence: in the installer, the earlier ones lie in the embedded
    uninstaller, the last in the program's own resources."""
    at = data.rfind(old)
    assert len(old) == len(new) and at >= 0, old
    data[at:at + len(old)] = new
    return data


def header(field, value):
    def damage(data):
        pe = pefile.PE(data=bytes(data))
        setattr(pe.OPTIONAL_HEADER, field, value(getattr(pe.OPTIONAL_HEADER, field)))
        return bytearray(pe.write())
    return damage


def fixed_version(index, value):
    """Overwrites one 32-bit field of the fixed version part (after its signature)."""
    def damage(data):
        at = data.rfind(struct.pack("<I", 0xFEEF04BD))
        data[at + 4 * index:at + 4 * index + 4] = struct.pack("<I", value)
        return data
    return damage


def first_png_colour_type(data):
    at = data.find(b"\x89PNG\r\n\x1a\n")
    data[at + 25] = 2  # RGB, 24 bits per pixel
    return data


def flip_embedded(uninstaller):
    def damage(data):
        at = data.find(uninstaller[:4096])
        data[at + len(uninstaller) // 2] ^= 0xFF
        return data
    return damage


def main(args):
    setup, uninst = pathlib.Path(arg(args, "--setup")), pathlib.Path(arg(args, "--uninstaller"))
    u16 = lambda s: s.encode("utf-16-le")
    # (what is damaged, which program, damage, text the check must print)
    cases = [
        ("NX flag", uninst, header("DllCharacteristics", lambda v: v & ~0x100), "lacks NX_COMPAT"),
        ("console subsystem", setup, header("Subsystem", lambda v: 3), "subsystem is 3"),
        ("import", uninst, lambda d: patch(d, b"msvcrt.dll", b"msvcrx.dll"), "imports msvcrx.dll"),
        ("manifest", setup, lambda d: patch(d, b"permonitorv2,system", b"permonitorv2,systex"),
         "dpiAwareness is 'permonitorv2,systex'"),
        ("manifest name", uninst, lambda d: patch(d, b"Lumavera.Desinstaller", b"Lumavera.Desinstallex"),
         "identity: name is 'Lumavera.Desinstallex'"),
        ("version OS", uninst, fixed_version(8, 0x4), "FileOS is '0x4'"),
        ("version string", uninst, lambda d: patch(d, u16("Désinstallation"), u16("Desinstallation")),
         "strings: FileDescription is 'Desinstallation de Lumavera'"),
        ("icon image", uninst, first_png_colour_type, "icon 1: PNG header"),
        ("embedded uninstaller", setup, flip_embedded(uninst.read_bytes()),
         "does not carry " + str(uninst)),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for what, target, damage, expected in cases:
            copy = pathlib.Path(tmp, target.name)
            copy.write_bytes(damage(bytearray(target.read_bytes())))
            run = [a if a != str(target) else str(copy) for a in args]
            out = subprocess.run([sys.executable, HERE / "check_pe.py", *run],
                                 capture_output=True, text=True)
            if out.returncode != 1 or expected not in out.stdout:
                failures += 1
                print(f"{what}: expected a failure naming {expected!r}, got exit {out.returncode}:\n"
                      f"{out.stdout}{out.stderr}")
            copy.unlink()
    print(f"{len(cases) - failures} of {len(cases)} faults caught")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
