#!/usr/bin/python3
"""Checks the payload and packs it into the installer's payload archive.

    tools/pack-payload.py --check LVPAYCHECK [--embedder PROGRAM] [--drop PROGRAM]...
                          (--folder FOLDER | --zip PAYLOAD.zip) OUT.zip
    tools/pack-payload.py FOLDER OUT.zip

A folder is packed into a reproducible archive: entries sorted by name with each folder before
what it holds, one fixed time stamp, made on Unix with fixed modes (040755 for folders, 0100755
for .exe and .sh, 0100644 otherwise), no extra fields, no comment. Files that are already
compressed are stored, the rest deflated, so the same folder always gives the same bytes. A
given zip is taken byte for byte.

With --check, the archive goes to OUT only once LVPAYCHECK (the installer's own reader and
rules, built natively) accepts it; its warnings go to OUT's name with .warnings. A stamp beside
OUT (path, kind, size and a hash of the bytes of every file and folder, and of the packer and
the check) says what OUT was made from: when nothing changed, OUT is left as it is, and when
anything did, it is made again, so the build runs this every time. Times are not trusted: a
release pipeline that makes reproducible archives gives every version the same ones. The archive
is written beside OUT and renamed over it, so an interrupted run never leaves a half archive
behind. So that no program of an earlier build can be shipped for a new payload, the --embedder
(the program that embeds OUT, linked again after every new OUT) is deleted as soon as a new payload
is taken, and every --drop file too once it is refused. The others are left to the build until
then: deleting the output of a step the build system has already judged up to date would break its
build, not make it redo the step.
Links and special files in a folder are refused, each listed, in the same run as the check.
"""
import argparse
import concurrent.futures
import hashlib
import os
import pathlib
import shutil
import stat
import subprocess
import sys
import zipfile

STAMP = (2026, 1, 1, 0, 0, 0)
STORED = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".ico", ".icns", ".apk", ".zip", ".gz",
          ".woff", ".woff2", ".mp3", ".mp4", ".mkv", ".7z"}
EXECUTABLE = {".exe", ".dll", ".sh"}
DIR_MODE, FILE_MODE, EXEC_MODE = 0o040755, 0o100644, 0o100755
UNIX = 3
MSDOS_DIR = 0x10


def oddity(path):
    """What a folder entry that is neither a plain file nor a folder is, in words, or None."""
    st = os.lstat(path)
    if stat.S_ISLNK(st.st_mode):
        to = os.readlink(path)
        if os.path.isdir(path):
            return f"a link to the folder {to}; the installer carries no links: put the folder itself here"
        if os.path.isfile(path):
            return f"a link to the file {to}; the installer carries no links: put the file itself here"
        return f"a link to {to}, which does not exist"
    for test, what in [(stat.S_ISFIFO, "a FIFO (named pipe)"), (stat.S_ISSOCK, "a socket"),
                       (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device")]:
        if test(st.st_mode):
            return f"{what}, not a file: the installer carries only files and folders"
    return None


def entries(root, odd=None):
    """(archive name, path or None for a folder), sorted so each folder precedes its content.
    Links and special files go to odd as (name, what it is), or stop the packing without it."""
    out = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel = pathlib.Path(dirpath).relative_to(root).as_posix()
        prefix = "" if rel == "." else rel + "/"
        kept = []
        # os.walk lists a link to a folder among the folders, and would skip it silently.
        for name in sorted(dirnames + filenames):
            path = pathlib.Path(dirpath, name)
            what = oddity(path)
            if what is not None:
                if odd is None:
                    raise SystemExit(f"pack-payload: {path}: {what}")
                odd.append((prefix + name, what))
            elif name in dirnames:
                kept.append(name)
            else:
                out.append((prefix + name, path))
        dirnames[:] = kept
        if prefix:
            out.append((prefix, None))
    # Plain byte order of the names would put "a.txt" before "a/", so sort by path elements.
    out.sort(key=lambda e: e[0].rstrip("/").split("/"))
    return out


class Info(zipfile.ZipInfo):
    """Writes a name as the folder's bytes: one that is not UTF-8 reaches the check as it is,
    instead of failing the packer."""
    def _encodeFilenameFlags(self):
        raw = os.fsencode(self.filename)
        return raw, self.flag_bits | (0 if raw.isascii() else 0x800)


def info(name, mode, method):
    zi = Info(name, STAMP)
    zi.create_system = UNIX
    zi.create_version = 30  # "made by" 3.0, as Info-ZIP writes it
    zi.external_attr = mode << 16 | (MSDOS_DIR if name.endswith("/") else 0)
    zi.compress_type = method
    return zi


def pack(root, out, odd=None):
    items = entries(root, odd)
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


def digest(path):
    """The hash of a file's bytes; links and special files by what they are, never read."""
    st = os.lstat(path)
    if stat.S_ISLNK(st.st_mode):
        return "l " + os.fsencode(os.readlink(path)).hex()
    if stat.S_ISDIR(st.st_mode):
        return "d"
    if not stat.S_ISREG(st.st_mode):
        return f"s {stat.S_IFMT(st.st_mode)}"
    with open(path, "rb") as f:
        return f"f {st.st_size} {hashlib.file_digest(f, 'sha256').hexdigest()}"


def stamp(source, tools):
    """What OUT is made from: every file and folder of the source, and the tools that made it."""
    items = [(source, str(source))]  # by its path: another payload never matches, whatever its bytes
    if source.is_dir():
        for dirpath, dirnames, filenames in os.walk(source):
            for name in sorted(dirnames + filenames):
                path = os.path.join(dirpath, name)
                items.append((path, os.path.relpath(path, source)))
    items += [(t, str(t)) for t in tools]
    # Hashing releases the interpreter's lock: a few threads keep the cores and the disk busy.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        digests = pool.map(digest, [path for path, _ in items], chunksize=64)
        return "".join(f"{d} {os.fsencode(rel).hex()}\n" for d, (_, rel) in zip(digests, items))


def checked(args):
    out = args.out
    source = args.folder or args.zip
    stamp_path = out.with_name(out.name + ".stamp")
    warnings = out.with_suffix(".warnings")
    now = stamp(source, [pathlib.Path(__file__).resolve(), args.check])
    if out.exists() and warnings.exists() and stamp_path.exists() and stamp_path.read_text() == now:
        return 0
    stamp_path.unlink(missing_ok=True)
    if args.embedder:
        args.embedder.unlink(missing_ok=True)
    tmp = out.with_name(out.name + ".tmp")
    odd = []
    if args.folder:
        try:
            pack(args.folder, tmp, odd)
        except zipfile.LargeZipFile:
            tmp.unlink(missing_ok=True)
            print(f"pack-payload: {source}: a file of 4 GiB or more, a payload that large or more than "
                  "65,535 entries needs ZIP64, which the installer's reader does not read", file=sys.stderr)
            return 1
    else:
        shutil.copyfile(args.zip, tmp)
    refused = subprocess.run([args.check, tmp, warnings]).returncode != 0
    if odd:
        print(f"The payload folder holds {len(odd)} link{'s' if len(odd) > 1 else ''} or special "
              f"file{'s' if len(odd) > 1 else ''}, left out of the archive checked above:", file=sys.stderr)
        for name, what in odd:
            print(f"  {name}: {what}", file=sys.stderr)
    if refused or odd:
        tmp.unlink()
        out.unlink(missing_ok=True)  # no earlier payload may stand in for this one
        for program in args.drop:
            program.unlink(missing_ok=True)
        print(f"pack-payload: {source}: refused, nothing packed (the whole list is above)", file=sys.stderr)
        return 1
    os.replace(tmp, out)
    stamp_path.write_text(now)
    return 0


def main(argv):
    if len(argv) == 3 and not argv[1].startswith("--"):  # a plain packing, as the tests repeat it
        root, out = pathlib.Path(argv[1]), pathlib.Path(argv[2])
        if not root.is_dir():
            print(f"pack-payload: {root}: not a folder", file=sys.stderr)
            return 1
        pack(root, out)
        return 0
    ap = argparse.ArgumentParser(prog="pack-payload.py")
    ap.add_argument("--check", type=pathlib.Path, required=True)
    ap.add_argument("--embedder", type=pathlib.Path)
    ap.add_argument("--drop", type=pathlib.Path, action="append", default=[])
    src = ap.add_mutually_exclusive_group(required=True)
    src.add_argument("--folder", type=pathlib.Path)
    src.add_argument("--zip", type=pathlib.Path)
    ap.add_argument("out", type=pathlib.Path)
    args = ap.parse_args(argv[1:])
    if args.folder and not args.folder.is_dir():
        print(f"pack-payload: {args.folder}: not a folder", file=sys.stderr)
        return 1
    if args.zip and not args.zip.is_file():
        print(f"pack-payload: {args.zip}: not a file", file=sys.stderr)
        return 1
    return checked(args)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
