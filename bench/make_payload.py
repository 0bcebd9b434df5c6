#!/usr/bin/env python3
"""Builds, deterministically, a synthetic payload shaped like the product's: about 100 MB of zip
holding about 263 MB in 71 entries (13 directories, 58 files): three large binaries that deflate
about 2.7:1, a stored incompressible package, and a web application of small files.
With --node, the same beside a Node.js dependency tree: about 20,000 small text files of 1 to
8 KB in folders down to 12 levels below the program folder.

Usage: make_payload.py [--node] OUT.zip
"""
import random
import sys
import zipfile

SEED = 3_1_2026
MB = 1_000_000
NOISE = 0.155


def binary(rng, size):
    """Executable-like bytes: runs of fresh noise mixed with pieces repeated from a small
    vocabulary, tuned so that Deflate gives about 2.7:1."""
    # The vocabulary drifts slowly, so that repeats stay inside Deflate's 32 KiB window.
    vocab = [rng.randbytes(rng.randrange(24, 96)) for _ in range(256)]
    out = bytearray()
    while len(out) < size:
        if rng.random() < NOISE:
            out += rng.randbytes(rng.randrange(16, 64))
            vocab[rng.randrange(len(vocab))] = rng.randbytes(rng.randrange(24, 96))
        else:
            out += vocab[rng.randrange(len(vocab))]
    return bytes(out[:size])


def textish(rng, size):
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randrange(2, 10)))
             for _ in range(800)]
    out = bytearray()
    while len(out) < size:
        out += words[rng.randrange(len(words))] + rng.choice([b" ", b" ", b"\n", b";", b"(", b")"])
    return bytes(out[:size])


def layout(rng):
    """(name, bytes or None for a directory, stored?) in central-directory order."""
    dirs = ["Lumavera/", "Lumavera/android/", "Lumavera/bin/", "Lumavera/bin/launcher/",
            "Lumavera/bin/win32-x64/", "Lumavera/public/", "Lumavera/public/css/",
            "Lumavera/public/fonts/", "Lumavera/public/icons/", "Lumavera/public/js/",
            "Lumavera/public/logo/", "Lumavera/runtime/", "Lumavera/runtime/win32-x64/"]
    launcher = binary(rng, int(1.2 * MB))
    files = [
        ("Lumavera.exe", launcher, False),
        ("Lumavera/server.js", textish(rng, 400_000), False),
        ("Lumavera/README.md", textish(rng, 3_000), False),
        ("Lumavera/android/Lumavera.apk", rng.randbytes(9 * MB), True),
        ("Lumavera/bin/LICENSE-ffmpeg-static.txt", textish(rng, 35_000), False),
        ("Lumavera/bin/launcher/Lumavera.exe", launcher, False),
        ("Lumavera/bin/win32-x64/ffmpeg.exe", binary(rng, 80 * MB), False),
        ("Lumavera/bin/win32-x64/ffprobe.exe", binary(rng, 83 * MB), False),
        ("Lumavera/runtime/win32-x64/node.exe", binary(rng, 83 * MB), False),
    ]
    pub = [("index.html", 6_000), ("app.html", 9_000), ("manifest.webmanifest", 900),
           ("js/app.js", 700_000), ("js/app.min.js", 300_000), ("js/player.js", 500_000),
           ("js/player.min.js", 220_000), ("js/qrcode.js", 25_000),
           ("css/app.css", 90_000), ("css/app.min.css", 60_000), ("css/player.css", 40_000),
           ("css/player.min.css", 28_000), ("fonts/icons.css", 14_000),
           ("fonts/LICENSE.txt", 11_000), ("js/i18n-fr.js", 45_000), ("js/i18n-en.js", 41_000),
           ("js/cast.js", 60_000), ("js/sw.js", 8_000), ("robots.txt", 60), ("offline.html", 3_000),
           ("css/print.css", 4_000), ("js/vendor.js", 900_000), ("js/vendor.min.js", 420_000),
           ("js/hls.min.js", 400_000), ("js/settings.js", 70_000), ("css/settings.css", 20_000)]
    for name, size in pub:
        files.append(("Lumavera/public/" + name, textish(rng, size), False))
    stored = [("fonts/icons.woff2", 120_000), ("fonts/icons.ttf", 260_000)]
    for w in (161, 240, 320, 480, 584, 720, 960, 1200, 1461):
        stored.append((f"logo/logo-{w}w.png", w * 90))
    for s in (64, 128, 192, 256, 512):
        stored.append((f"logo/mark-{s}.png", s * 60))
    stored += [("icons/favicon.ico", 15_000), ("icons/icon-192.png", 9_000),
               ("icons/icon-512.png", 30_000), ("icons/maskable-192.png", 8_000),
               ("icons/maskable-512.png", 28_000), ("icons/apple-touch-icon.png", 12_000),
               ("icons/icon.icns", 180_000)]
    for name, size in stored:
        # Already-compressed formats: noise, kept stored in the archive only past a threshold.
        # Already-compressed formats: noise; only the font is kept stored.
        files.append(("Lumavera/public/" + name, rng.randbytes(size), name.endswith(".woff2")))
    return dirs, files


def node_tree(rng, want_files=20_000):
    """(directories, files) of a node_modules tree: packages with their own sources, some with
    nested node_modules of their own, folders at most 12 levels below the program folder."""
    corpus = textish(rng, 4 * MB)  # files are slices of it: text that deflates as sources do
    names = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randrange(3, 12)))
             for _ in range(4000)]
    dirs, files = [], []

    def text():
        n = rng.randrange(1_000, 8_001)
        at = rng.randrange(0, len(corpus) - n)
        return corpus[at:at + n]

    def package(folder, depth):
        # Lumavera/node_modules/<pkg>/ is depth 3; a package's own folders go at most 3 deeper.
        dirs.append(folder)
        for f in ("package.json", "README.md", "LICENSE", "index.js"):
            files.append((folder + f, text(), False))
        subs = ["lib/", "lib/internal/", "dist/", "dist/esm/", "types/"]
        for sub in subs[:rng.randrange(1, len(subs) + 1)]:
            if depth + sub.count("/") > 12:
                continue
            dirs.append(folder + sub)
            for _ in range(rng.randrange(1, 9)):
                files.append((folder + sub + rng.choice(names) + rng.choice([".js", ".d.ts", ".mjs", ".map"]),
                              text(), False))
        if depth + 2 <= 12 and rng.random() < 0.25:
            dirs.append(folder + "node_modules/")
            for _ in range(rng.randrange(1, 4)):
                package(folder + "node_modules/" + rng.choice(names) + "/", depth + 2)

    dirs.append("Lumavera/node_modules/")
    used = set()
    while len(files) < want_files:
        name = rng.choice(names)
        if name in used:
            continue
        used.add(name)
        package("Lumavera/node_modules/" + name + "/", 3)
    return dirs, files


def main(out, node=False):
    rng = random.Random(SEED)
    dirs, files = layout(rng)
    if node:
        more_dirs, more_files = node_tree(rng)
        dirs = dirs + more_dirs
        files = files + more_files
    # A name made twice in the tree (the same package nested twice) is stored once.
    seen = set()
    entries = []
    for e in [(d, None, True) for d in dirs] + files:
        if e[0] not in seen:
            seen.add(e[0])
            entries.append(e)
    entries.sort(key=lambda e: e[0])
    with zipfile.ZipFile(out, "w") as z:
        for name, data, stored in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.create_system = 3
            if data is None:
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"", compress_type=zipfile.ZIP_STORED)
            else:
                info.external_attr = 0o100644 << 16
                z.writestr(info, data, compress_type=zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED,
                           compresslevel=6)
    with zipfile.ZipFile(out) as z:
        infos = z.infolist()
        total = sum(i.file_size for i in infos)
        n_dirs = sum(i.is_dir() for i in infos)
        n_stored = sum(i.compress_type == 0 for i in infos)
        depth = max(i.filename.rstrip("/").count("/") for i in infos)
        print(f"{out}: {len(infos)} entries ({n_dirs} directories, {len(infos) - n_dirs} files, "
              f"{n_stored} stored, folders down to {depth} levels), {total} bytes uncompressed",
              file=sys.stderr)


if __name__ == "__main__":
    args = sys.argv[1:]
    main(args[-1], node="--node" in args[:-1])
