#!/usr/bin/env python3
"""Builds, deterministically, a large folder payload for timing the build's payload step: the
product's three files beside 20,000 files holding 250 MB in all, half of the bytes in files
the packer stores (.png, .apk: incompressible) and half in files it deflates (.js, .map: text
that Deflate shrinks), in folders down to 8 levels.

Usage: make_folder_payload.py OUT_FOLDER

A build with nothing changed hashes every byte of it (tools/pack-payload.py); time it with
    make CMAKE_ARGS='-DLV_PAYLOAD=OUT_FOLDER'   # once, to pack and embed it
    time make                                   # the second of two runs: cached
and uncached after dropping the folder's pages (bench/evict.py OUT_FOLDER).
"""
import pathlib
import random
import sys

SEED = 2027_01_02
FILES = 20_000
TOTAL = 250_000_000


def text_block(rng, size):
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randrange(2, 10)))
             for _ in range(2000)]
    out = bytearray()
    while len(out) < size:
        out += words[rng.randrange(len(words))] + rng.choice([b" ", b" ", b"\n", b";", b"(", b")"])
    return bytes(out[:size])


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1])
    rng = random.Random(SEED)
    text = text_block(rng, 4 << 20)
    (root / "Lumavera/runtime/win32-x64").mkdir(parents=True, exist_ok=True)
    (root / "Lumavera.exe").write_bytes(b"MZ launcher")
    (root / "Lumavera/server.js").write_bytes(b"require('./app');\n")
    (root / "Lumavera/runtime/win32-x64/node.exe").write_bytes(b"MZ node")
    per = TOTAL // FILES
    for i in range(FILES):
        depth = 1 + i % 8
        folder = root / "Lumavera/node_modules" / "/".join(f"m{(i >> k) % 17}" for k in range(depth))
        folder.mkdir(parents=True, exist_ok=True)
        size = rng.randrange(per // 2, per * 3 // 2)
        if i % 2:
            data = rng.randbytes(size)
            name = f"f{i}.{'png' if i % 4 == 1 else 'apk'}"
        else:
            at = rng.randrange(len(text) - size) if size < len(text) else 0
            data = f"// {i}\n".encode() + text[at:at + size]
            name = f"f{i}.{'js' if i % 4 == 0 else 'map'}"
        (folder / name).write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
