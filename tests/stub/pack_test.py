#!/usr/bin/python3
"""tools/pack-payload.py on a folder built here: the archive's order, methods, modes and names,
and the same bytes again after every time stamp in the folder changed. Then the packer as the
build runs it, with the check (pack_test.py LVPAYCHECK): a table of payloads, each as a zip and
as a folder where both can hold it, refused with every offending entry named or packed with
exactly its entries; the changes of a folder or a zip that must pack it again, whatever their times
say, with the programs of the last build gone meanwhile; and a folder's links and special files."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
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


def plain():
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
    return faults


PRODUCT = [("Lumavera.exe", b"MZ launcher"), ("Lumavera/server.js", b"run();\n"),
           ("Lumavera/runtime/win32-x64/node.exe", b"MZ node"), ("Lumavera/README.md", b"# Lumavera\n")]
BOTH, ZIP, FOLDER = "zip folder", "zip", "folder"
LONG = "n" * 300
# (what, where, entries beside the product's (name as bytes or text, content or None for a
# folder), whole: the entries replace the product's, refused names or None when accepted). Of
# two names that clash, the one packed second is refused: "a|b" takes either.
ROWS = [
    ("the product alone", BOTH, [], False, None),
    ("names a build system could misread", BOTH,
     [("a;b.txt", b"1"), ("$HOME.txt", b"2"), ("#x/y%z.txt", b"3"), ("[z].txt", b"4"), ("espace dans/le nom.txt", b"5"),
      ("Été/Série.md", "é".encode()), ("vide", None)], False, None),
    ("files in two letter cases", BOTH, [("Readme.txt", b"a"), ("README.txt", b"b")], False, ["README.txt|Readme.txt"]),
    ("folders in two letter cases", BOTH, [("Docs/a", b"a"), ("DOCS/b", b"b")], False, ["DOCS/b|Docs/a"]),
    ("the launcher in two letter cases", BOTH, [("lumavera.exe", b"MZ other")], False, ["lumavera.exe"]),
    ("the user's settings and library", BOTH,
     [("Lumavera/config.json", b"{}"), ("Lumavera/data/library.db", b"db")], False,
     ["Lumavera/config.json", "Lumavera/data/library.db"]),
    ("no launcher", BOTH, [("Lumavera/server.js", b""), ("Lumavera/runtime/win32-x64/node.exe", b"MZ")], True,
     ["Lumavera.exe"]),
    ("an empty folder", BOTH, [("vide", None)], True,
     ["Lumavera.exe", "Lumavera/server.js", "Lumavera/runtime/win32-x64/node.exe"]),
    ("device names", BOTH, [("CON", b""), ("aux.txt", b""), ("COM1.log", b""), ("nul", b"")], False,
     ["CON", "aux.txt", "COM1.log", "nul"]),
    ("a stream's name", BOTH, [("a:b.txt", b"")], False, ["a:b.txt"]),
    ("characters Windows refuses", BOTH,
     [("q?", b""), ("star*", b""), ("lt<", b""), ("ctl\x01", b"")], False, ["q?", "star*", "lt<", "ctl\\x01"]),
    ("a NUL byte", ZIP, [(b"nul\x00byte", b"")], False, ["nul\\x00byte"]),
    ("a trailing dot or space", BOTH, [("notes.", b""), ("dir /x.txt", b"")], False, ["notes.", "dir /x.txt"]),
    ("a 300-character name", ZIP, [(LONG, b"")], False, [LONG]),
    ("a 250-character file name", BOTH, [("f" * 250, b"")], False, ["f" * 250]),
    ("names outside the folder", ZIP, [("/abs.txt", b""), ("../evil.txt", b"")], False, ["/abs.txt", "../evil.txt"]),
    ("a drive letter", BOTH, [("C:/drive.txt", b"")], False, ["C:/drive.txt"]),
    ("a backslash", BOTH, [("a\\b.txt", b"")], False, ["a\\b.txt"]),
    ("a name that is not UTF-8", BOTH, [(b"\xff.txt", b"")], False, ["\\xFF.txt"]),
]


class RawName(zipfile.ZipInfo):
    """A name written as the given bytes, flagged UTF-8 or not as the row asks."""
    flag = 0x800

    def _encodeFilenameFlags(self):
        raw = os.fsencode(self.filename)
        return raw, self.flag_bits | (self.flag if not raw.isascii() else 0)


def entries_of(extra, whole):
    items = ([] if whole else [(n.encode(), c) for n, c in PRODUCT])
    items += [(n if isinstance(n, bytes) else n.encode(), c) for n, c in extra]
    return items


def make_zip(path, items, flag=0x800, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w") as z:
        for name, content in items:
            zi = RawName(os.fsdecode(name) + ("/" if content is None else ""), (2026, 1, 1, 0, 0, 0))
            zi.flag = flag
            zi.compress_type = method
            z.writestr(zi, content or b"")
    # A NUL byte cannot pass through ZipInfo's name: it is put into the bytes afterwards.
    data = path.read_bytes().replace(b"nul@byte", b"nul\x00byte")
    path.write_bytes(data)


def make_folder(root, items):
    root.mkdir(parents=True)
    for name, content in items:
        p = pathlib.Path(os.fsdecode(root) + "/" + os.fsdecode(name))
        if content is None:
            p.mkdir(parents=True, exist_ok=True)
        else:
            p.parent.mkdir(parents=True, exist_ok=True)
            p.write_bytes(content)


class Packer:
    def __init__(self, check, tmp):
        self.check, self.out = check, tmp / "build/payload.zip"
        self.out.parent.mkdir()

    def run(self, kind, source):
        """The packer as the build runs it: (exit status, what it printed)."""
        r = subprocess.run([sys.executable, PACK, "--check", self.check, f"--{kind}", source, self.out],
                           capture_output=True)
        return r.returncode, (r.stdout + r.stderr).decode(errors="replace")

    def names(self):
        with zipfile.ZipFile(self.out) as z:
            return sorted(os.fsencode(i.filename) if not i.flag_bits & 0x800 else i.filename.encode() for i in z.infolist())


def expected_names(items):
    names = set()
    for name, content in items:
        parts = name.split(b"/")
        for i in range(1, len(parts)):
            names.add(b"/".join(parts[:i]) + b"/")  # the folder packs each folder it finds
        names.add(name + (b"/" if content is None else b""))
    return sorted(names)


def table(check, tmp):
    faults = []
    packer = Packer(check, tmp)
    for n, (what, where, extra, whole, refused) in enumerate(ROWS):
        items = entries_of(extra.copy(), whole)
        for kind in where.split():
            source = tmp / f"{n}-{kind}"
            if kind == "zip":
                source = source.with_suffix(".zip")
                make_zip(source, [(b"nul@byte" if k == b"nul\x00byte" else k, c) for k, c in items])
            else:
                make_folder(source, items)
            status, said = packer.run(kind, source)
            row = f"{what} ({kind})"
            if refused is None:
                if status != 0:
                    faults.append(f"{row}: refused\n{said}")
                    continue
                want = expected_names(items) if kind == "folder" else sorted(n + (b"/" if c is None else b"") for n, c in items)
                if packer.names() != want:
                    faults.append(f"{row}: packed {packer.names()}\n  expected {want}")
                if kind == "zip" and packer.out.read_bytes() != source.read_bytes():
                    faults.append(f"{row}: the given zip was not taken byte for byte")
                continue
            if status == 0:
                faults.append(f"{row}: accepted")
                continue
            listed = [line for line in said.splitlines() if line.startswith("  ")]
            for name in refused:
                if not any(line.startswith(f"  {alt}: ") and len(line) > len(alt) + 4
                           for line in listed for alt in name.split("|")):
                    faults.append(f"{row}: {name} not named with a reason in\n{said}")
            if packer.out.exists():
                faults.append(f"{row}: an earlier payload.zip was left to stand in")
            if "Traceback" in said or "ninja" in said:
                faults.append(f"{row}: not the check's refusal\n{said}")
    # The zip-only readings of the reader: a method it lacks, names without the UTF-8 flag.
    for what, items, flag, method, name in [
            ("bzip2", entries_of([("Lumavera/b.txt", b"x" * 100)], False), 0x800, zipfile.ZIP_BZIP2, "Lumavera/b.txt"),
            ("no UTF-8 flag", entries_of([("Été.txt", b"")], False), 0, zipfile.ZIP_DEFLATED, "Été.txt")]:
        source = tmp / f"{what}.zip"
        make_zip(source, items, flag, method)
        status, said = packer.run("zip", source)
        if status == 0 or f"  {name}: " not in said:
            faults.append(f"{what} (zip): {name} not refused\n{said}")
    return faults


def same_time(path, content):
    """Writes content of the same length as before, then puts the old times back (touch -r)."""
    st = path.stat()
    assert len(content) == st.st_size
    path.write_bytes(content)
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))


def rezip(check, tmp):
    """A zip replaced by another of the same size and time (cp -p) is taken again; a new payload
    takes the embedding program away at once, and a refusal every other program given."""
    faults = []
    packer = Packer(check, tmp)
    programs = [tmp / "bin/LumaveraSetup.exe", tmp / "bin/Desinstaller.exe"]
    programs[0].parent.mkdir()
    def run(source):
        for p in programs:
            if not p.exists():
                p.write_bytes(b"MZ last build")
        r = subprocess.run([sys.executable, PACK, "--check", check, "--embedder", programs[0]] +
                           [a for p in programs for a in ("--drop", p)] +
                           ["--zip", source, packer.out], capture_output=True)
        return r.returncode, [p for p in programs if p.exists()]
    one, two, given = tmp / "1.0.1.zip", tmp / "1.0.2.zip", tmp / "payload.zip"
    make_zip(one, entries_of([("Lumavera/app.js", b"version(1);")], False))
    make_zip(two, entries_of([("Lumavera/app.js", b"version(2);")], False))
    for z in (one, two):
        os.utime(z, ns=(10**18, 10**18))
    shutil.copy2(one, given)
    status, left = run(given)
    if status != 0 or packer.out.read_bytes() != one.read_bytes():
        faults.append("1.0.1: not taken")
    status, left = run(given)
    if status != 0 or left != programs:
        faults.append(f"nothing changed: status {status}, the programs left: {left}")
    shutil.copy2(two, given)
    status, left = run(given)
    if status != 0 or packer.out.read_bytes() != two.read_bytes():
        faults.append("a zip of the same size and time (cp -p): the earlier one stayed")
    if left != programs[1:]:
        faults.append(f"a new payload taken: {left} stayed from the last build, expected the uninstaller alone")
    make_zip(given, entries_of([("CON", b"")], False))
    status, left = run(given)
    if status == 0 or left or packer.out.exists():
        faults.append(f"a refused payload: status {status}, left {left}, payload.zip {packer.out.exists()}")
    return faults


def oddities(check, tmp):
    """Every link and special file of a folder is named, with what it is, in the same run as
    the check's own refusals."""
    root = tmp / "product"
    make_folder(root, entries_of([("CON", b""), ("Lumavera/real.js", b"x"), ("Lumavera/realdir/a", b"")], False))
    os.symlink("real.js", root / "Lumavera/to-file.js")
    os.symlink("realdir", root / "Lumavera/to-folder")
    os.symlink("nowhere", root / "Lumavera/broken")
    os.mkfifo(root / "Lumavera/pipe")
    status, said = Packer(check, tmp).run("folder", root)
    faults = []
    for name, what in [("CON", "device name"), ("Lumavera/to-file.js", "a link to the file real.js"),
                       ("Lumavera/to-folder", "a link to the folder realdir"),
                       ("Lumavera/broken", "a link to nowhere, which does not exist"), ("Lumavera/pipe", "a FIFO")]:
        if f"  {name}: " not in said or what not in said.split(f"  {name}: ", 1)[1].splitlines()[0]:
            faults.append(f"links and special files: {name} not named as {what!r} in\n{said}")
    if status == 0:
        faults.append("links and special files: accepted")
    return faults


def rebuild(check, tmp):
    """A folder's changes each give a new payload.zip; no change leaves it as it was."""
    faults = []
    root = tmp / "product"
    make_folder(root, entries_of([("Lumavera/app.js", b"app();")], False))
    packer = Packer(check, tmp)
    packer.run("folder", root)
    steps = [
        ("nothing changed", lambda: None, False),
        ("a file deleted", lambda: (root / "Lumavera/app.js").unlink(), True),
        ("a file renamed in letter case only",
         lambda: (root / "Lumavera/README.md").rename(root / "Lumavera/readme.md"), True),
        ("an empty folder added", lambda: (root / "Lumavera/vide").mkdir(), True),
        ("an empty folder removed", lambda: (root / "Lumavera/vide").rmdir(), True),
        ("a file changed, size and all", lambda: (root / "Lumavera/server.js").write_bytes(b"run(2);\n"), True),
        # A release pipeline's reproducible archives give every version the same times.
        ("a file changed, same size and time", lambda: same_time(root / "Lumavera/server.js", b"run(3);\n"), True),
        ("only the times changed", lambda: [os.utime(p, (1e9, 1e9)) for p in root.rglob("*")], False),
    ]
    for what, change, repacks in steps:
        before, names = packer.out.read_bytes(), packer.names()
        stat = packer.out.stat()
        change()
        status, said = packer.run("folder", root)
        after = packer.out.read_bytes()
        if status != 0:
            faults.append(f"{what}: refused\n{said}")
        elif repacks and (after == before or packer.names() == names and "changed" not in what):
            faults.append(f"{what}: payload.zip did not change")
        elif repacks and packer.names() != expected_names(
                [(os.path.relpath(os.path.join(d, f), root).encode(), None if f in ds else b"")
                 for d, ds, fs in os.walk(root) for f in ds + fs]):
            faults.append(f"{what}: payload.zip does not list the folder's entries: {packer.names()}")
        elif not repacks and packer.out.stat().st_mtime_ns != stat.st_mtime_ns:
            faults.append(f"{what}: payload.zip was written again")
    # The empty folder's warning, counted, in the file the build prints at its end.
    (root / "Lumavera/vide").mkdir()
    packer.run("folder", root)
    w = packer.out.with_suffix(".warnings")
    warnings = w.read_text() if w.exists() else "(no warnings file)"
    if not warnings.startswith("The payload has 1 warning") or "  Lumavera/vide/: an empty folder" not in warnings:
        faults.append(f"the empty folder's warning: {warnings!r}")
    return faults


def main(argv):
    faults = plain()
    if len(argv) > 1:
        check = pathlib.Path(argv[1])
        with tempfile.TemporaryDirectory() as tmp:
            faults += table(check, pathlib.Path(tmp))
        for part in (rebuild, rezip, oddities):
            with tempfile.TemporaryDirectory() as tmp:
                faults += part(check, pathlib.Path(tmp))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
