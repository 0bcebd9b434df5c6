#!/usr/bin/python3
"""Checks the two shipped executables as Windows will see them.

    check_pe.py --version 3.1 --publisher Orvandel --setup LumaveraSetup.exe
                --uninstaller Desinstaller.exe [--embedded FILE]...

Headers (machine, subsystem, hardening flags, no debug data, no time stamp), imports (Windows
system libraries only), the icon group, the manifest and the version block of each program, and
that the installer carries the uninstaller and every --embedded file byte for byte in read-only
data. Prints every fault found and exits 1, or prints what each program imports and exits 0.
"""
import argparse
import struct
import sys
import xml.etree.ElementTree as ET

try:
    import pefile
except ImportError:
    sys.exit("check_pe: needs python3-pefile (scripts/deps.sh test)")

AMD64, GUI, PE32_PLUS = 0x8664, 2, 0x20B
HARDENING = {"HIGH_ENTROPY_VA": 0x20, "DYNAMIC_BASE": 0x40, "NX_COMPAT": 0x100,
             "TERMINAL_SERVER_AWARE": 0x8000}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_SIZES = (256, 128, 64, 48, 32, 24, 16)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
               "ole32.dll", "oleaut32.dll", "msvcrt.dll", "dwmapi.dll", "shlwapi.dll",
               "comctl32.dll", "comdlg32.dll", "version.dll", "uxtheme.dll", "bcrypt.dll",
               "ntdll.dll", "ws2_32.dll", "userenv.dll", "crypt32.dll", "secur32.dll"}

ASM1 = "urn:schemas-microsoft-com:asm.v1"
ASM3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT = "urn:schemas-microsoft-com:compatibility.v1"
WS2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WS2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
WIN10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


class Report:
    def __init__(self):
        self.faults = []

    def expect(self, where, what, got, want):
        if got != want:
            self.faults.append(f"{where}: {what} is {got!r}, expected {want!r}")

    def expect_all(self, where, what, got, want):
        """Compares two dicts key by key, so a fault names only the values that differ."""
        if not isinstance(got, dict):
            self.expect(where, what, got, want)
            return
        for key in sorted(set(got) | set(want)):
            if key not in want:
                self.fail(where, f"{what}: unexpected {key} {got[key]!r}")
            else:
                self.expect(where, f"{what}: {key}", got.get(key), want[key])

    def fail(self, where, text):
        self.faults.append(f"{where}: {text}")


def resources(pe, type_id):
    """{(resource id, language): bytes} of one resource type."""
    out = {}
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for t in root.entries if root else []:
        if t.id != type_id:
            continue
        for r in t.directory.entries:
            for lang in r.directory.entries:
                d = lang.data.struct
                out[(r.id, lang.id)] = pe.get_data(d.OffsetToData, d.Size)
    return out


def check_headers(rep, name, pe):
    rep.expect(name, "machine", hex(pe.FILE_HEADER.Machine), hex(AMD64))
    rep.expect(name, "optional header magic", hex(pe.OPTIONAL_HEADER.Magic), hex(PE32_PLUS))
    rep.expect(name, "subsystem", pe.OPTIONAL_HEADER.Subsystem, GUI)
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    for flag, bit in HARDENING.items():
        if not flags & bit:
            rep.fail(name, f"DllCharacteristics {flags:#x} lacks {flag}")
    debug = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DEBUG"]]
    if debug.VirtualAddress or debug.Size:
        rep.fail(name, "has a debug directory")
    if pe.FILE_HEADER.PointerToSymbolTable or pe.FILE_HEADER.NumberOfSymbols:
        rep.fail(name, "has a symbol table (not stripped)")
    for s in pe.sections:
        section = s.Name.rstrip(b"\0").decode(errors="replace")
        # Long section names ("/4") only come from debug sections in a MinGW image.
        if section.startswith((".debug", "/")):
            rep.fail(name, f"has a debug section {section}")
    rep.expect(name, "time stamp", pe.FILE_HEADER.TimeDateStamp, 0)


def check_imports(rep, name, pe):
    dlls = []
    for attr in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT"):
        dlls += [e.dll.decode().lower() for e in getattr(pe, attr, [])]
    for dll in dlls:
        if dll not in SYSTEM_DLLS and not dll.startswith("api-ms-win-"):
            rep.fail(name, f"imports {dll}, which is not a Windows system library")
    return dlls


def png_header(data):
    """(width, height, bit depth, colour type, interlace) of a PNG image, or None."""
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        return None
    w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", data[16:29])
    return w, h, depth, colour, interlace


def check_icons(rep, name, pe):
    groups = resources(pe, RT_GROUP_ICON)
    if list(groups) != [(1, 0)]:
        rep.fail(name, f"icon groups {sorted(groups)}, expected only group 1, language neutral")
        return
    grp = groups[(1, 0)]
    reserved, kind, count = struct.unpack_from("<HHH", grp)
    rep.expect(name, "icon group header", (reserved, kind, count), (0, 1, len(ICON_SIZES)))
    icons = resources(pe, RT_ICON)
    want_ids = [(i + 1, 0) for i in range(len(ICON_SIZES))]
    rep.expect(name, "icon resources (id, language)", sorted(icons), want_ids)
    for i, size in enumerate(ICON_SIZES[:count]):
        w, h, colours, _, planes, bpp, nbytes, rid = struct.unpack_from("<BBBBHHIH", grp, 6 + 14 * i)
        where = f"{name}: icon {i + 1}"
        rep.expect(where, "size in group", (w or 256, h or 256), (size, size))
        rep.expect(where, "bits per pixel", bpp, 32)
        rep.expect(where, "planes", planes, 1)
        rep.expect(where, "resource id", rid, i + 1)
        data = next((v for (r, _), v in icons.items() if r == rid), None)
        if data is None:
            rep.fail(where, f"icon resource {rid} is missing")
            continue
        rep.expect(where, "size in bytes", len(data), nbytes)
        # 8-bit RGBA (colour type 6) is what makes a PNG icon image 32 bits per pixel.
        rep.expect(where, "PNG header (w, h, depth, colour type, interlace)",
                   png_header(data), (size, size, 8, 6, 0))


def manifest_values(xml):
    """The manifest's values that matter, read with their namespaces, as one flat dict."""
    root = ET.fromstring(xml)
    q = lambda ns, tag: f"{{{ns}}}{tag}"
    v = {"root": root.tag, "manifestVersion": root.get("manifestVersion")}
    ident = root.find(q(ASM1, "assemblyIdentity"))
    if ident is not None:
        v["identity"] = dict(ident.attrib)
    v["description"] = root.findtext(q(ASM1, "description"))
    v["supportedOS"] = sorted(e.get("Id") for e in root.iter(q(COMPAT, "supportedOS")))
    ws = f"{q(ASM3, 'application')}/{q(ASM3, 'windowsSettings')}"
    v["dpiAware"] = root.findtext(f"{ws}/{q(WS2005, 'dpiAware')}")
    v["dpiAwareness"] = root.findtext(f"{ws}/{q(WS2016, 'dpiAwareness')}")
    v["longPathAware"] = root.findtext(f"{ws}/{q(WS2016, 'longPathAware')}")
    level = root.find(f"{q(ASM3, 'trustInfo')}/{q(ASM3, 'security')}/"
                      f"{q(ASM3, 'requestedPrivileges')}/{q(ASM3, 'requestedExecutionLevel')}")
    v["executionLevel"] = None if level is None else dict(level.attrib)
    dep = root.find(f"{q(ASM1, 'dependency')}/{q(ASM1, 'dependentAssembly')}/{q(ASM1, 'assemblyIdentity')}")
    v["dependency"] = None if dep is None else dict(dep.attrib)
    return v


def check_manifest(rep, name, pe, identity, description, quad):
    found = resources(pe, RT_MANIFEST)
    if list(found) != [(1, 1033)]:
        rep.fail(name, f"manifests {sorted(found)}, expected only manifest 1, language 1033")
        return
    try:
        got = manifest_values(found[(1, 1033)].decode("utf-8"))
    except (UnicodeDecodeError, ET.ParseError) as e:
        rep.fail(name, f"manifest is not UTF-8 XML: {e}")
        return
    want = {
        "root": f"{{{ASM1}}}assembly", "manifestVersion": "1.0",
        "identity": {"type": "win32", "name": identity, "version": quad, "processorArchitecture": "*"},
        "description": description,
        "supportedOS": [WIN10],
        "dpiAware": "true", "dpiAwareness": "permonitorv2,system", "longPathAware": "true",
        "executionLevel": {"level": "asInvoker", "uiAccess": "false"},
        "dependency": {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                       "version": "6.0.0.0", "processorArchitecture": "*",
                       "publicKeyToken": "6595b64144ccf1df", "language": "*"},
    }
    for key, value in want.items():
        rep.expect_all(f"{name}: manifest", key, got.get(key), value)


def check_version(rep, name, pe, version, quad, publisher, description, filename):
    found = resources(pe, RT_VERSION)
    if list(found) != [(1, 1036)]:
        rep.fail(name, f"version blocks {sorted(found)}, expected only block 1, language 1036")
        return
    parts = [int(p) for p in quad.split(".")]
    ms, ls = parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]
    fixed = pe.VS_FIXEDFILEINFO[0]
    want = {"FileVersionMS": ms, "FileVersionLS": ls, "ProductVersionMS": ms,
            "ProductVersionLS": ls, "FileFlagsMask": 0x3F, "FileFlags": 0, "FileOS": 0x40004,
            "FileType": 1, "FileSubtype": 0, "FileDateMS": 0, "FileDateLS": 0}
    for field, value in want.items():
        rep.expect(f"{name}: version", field, hex(getattr(fixed, field)), hex(value))
    tables, translation = {}, None
    for info in pe.FileInfo[0]:
        for st in getattr(info, "StringTable", []):
            tables[st.LangID.decode()] = {k.decode(): v.decode("utf-8") for k, v in st.entries.items()}
        for var in getattr(info, "Var", []):
            translation = var.entry.get(b"Translation")
    rep.expect(f"{name}: version", "string tables", sorted(tables), ["040c04b0"])
    strings = {"CompanyName": publisher, "FileDescription": description, "FileVersion": version,
               "LegalCopyright": f"© 2026 {publisher}", "OriginalFilename": filename,
               "ProductName": "Lumavera", "ProductVersion": version}
    rep.expect_all(f"{name}: version", "strings", tables.get("040c04b0"), strings)
    rep.expect(f"{name}: version", "translation", translation, "0x040c 0x04b0")


def locate(image, piece):
    """Offsets in image where piece occurs whole."""
    out, at = [], image.find(piece[:4096])
    while at >= 0:
        if image[at:at + len(piece)] == piece:
            out.append(at)
        at = image.find(piece[:4096], at + 1)
    return out


def check_embedded(rep, name, pe, image, what, piece):
    spots = locate(image, piece) if piece else []
    if not spots:
        rep.fail(name, f"does not carry {what} ({len(piece)} bytes) byte for byte")
        return
    for at in spots:
        s = next((s for s in pe.sections
                  if s.PointerToRawData <= at and at + len(piece) <= s.PointerToRawData + s.SizeOfRawData), None)
        writable = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]
        executable = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]
        if s is not None and not s.Characteristics & (writable | executable):
            return
    rep.fail(name, f"carries {what} only outside read-only data")


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--version", required=True)
    ap.add_argument("--publisher", required=True)
    ap.add_argument("--setup", required=True)
    ap.add_argument("--uninstaller", required=True)
    ap.add_argument("--embedded", action="append", default=[])
    a = ap.parse_args(argv)
    quad = ".".join((a.version.split(".") + ["0"] * 3)[:4])  # "3.2.1" is 3.2.1.0
    programs = [
        (a.setup, "Lumavera.LumaveraSetup", "Installation de Lumavera", "LumaveraSetup.exe"),
        (a.uninstaller, "Lumavera.Desinstaller", "Désinstallation de Lumavera", "Desinstaller.exe"),
    ]
    rep = Report()
    imports = {}
    for path, identity, description, filename in programs:
        name = path.rsplit("/", 1)[-1]
        try:
            pe = pefile.PE(path)
        except (OSError, pefile.PEFormatError) as e:
            rep.fail(name, f"cannot be read as a PE file: {e}")
            continue
        check_headers(rep, name, pe)
        imports[name] = check_imports(rep, name, pe)
        check_icons(rep, name, pe)
        check_manifest(rep, name, pe, identity, description, quad)
        check_version(rep, name, pe, a.version, quad, a.publisher, description, filename)
        if path == a.setup:
            image = pe.__data__
            for what in [a.uninstaller] + a.embedded:
                with open(what, "rb") as f:
                    check_embedded(rep, name, pe, image, what, f.read())
        pe.close()
    for fault in rep.faults:
        print(fault)
    if rep.faults:
        return 1
    for name, dlls in imports.items():
        print(f"{name}: imports {', '.join(dlls)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
