#!/usr/bin/env python3
"""Which of ISA-L's code paths the reader runs on older and newer processors: the native lvbench
inflates a small archive (Deflate and stored entries, CRC-checked) under qemu-x86_64 with one CPU
model at a time, and the blocks it executed are mapped back to the dispatched functions.
Usage: cpupaths.py LVBENCH WORKDIR; prints a Markdown table."""
import bisect
import os
import random
import re
import subprocess
import sys
import zipfile

# From the x86-64 baseline (SSE2/SSE3) up: SSE4.2, then PCLMULQDQ, AVX, AVX2 with BMI2; last, a
# virtual machine's processor that shows AVX2 and hides BMI2, which the AVX2 inflater also needs.
MODELS = ["qemu64", "Nehalem", "Westmere", "SandyBridge", "Haswell", "Haswell,-bmi1,-bmi2"]
FAMILIES = ("decode_huffman_code_block_stateless", "crc32_gzip_refl")


def archive(path):
    r = random.Random(7)
    words = ["".join(r.choice("abcdefghij") for _ in range(r.randint(2, 9))) for _ in range(500)]
    text = " ".join(r.choice(words) for _ in range(300000)).encode()
    binary = bytes(r.getrandbits(8) if r.random() < 0.3 else 0 for _ in range(1000000))
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("text.txt"), text, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("bin.dat"), binary, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("raw.dat"), binary[:300000], compress_type=zipfile.ZIP_STORED)


def functions(exe):
    syms = []
    for line in subprocess.run(["nm", "-n", exe], capture_output=True, text=True, check=True).stdout.splitlines():
        p = line.split()
        if len(p) == 3 and p[1] in "tT":
            syms.append((int(p[0], 16), p[2]))
    return syms


def paths(syms, log):
    # The assembly has no symbol sizes, so qemu names none of its blocks: map each block's first
    # address to the function symbol at or below it, the load offset taken from main.
    starts = [a for a, _ in syms]
    where = {n: a for a, n in syms}
    lines = open(log, errors="replace").read().splitlines()
    blocks = []
    for i, line in enumerate(lines[:-1]):
        m = re.match(r"0x([0-9a-f]+):", lines[i + 1]) if line.startswith("IN:") else None
        if m:
            blocks.append((line[3:].strip(), int(m.group(1), 16)))
    base = next(pc - where["main"] for name, pc in blocks if name == "main")
    seen = set()
    for _, pc in blocks:
        j = bisect.bisect_right(starts, pc - base) - 1
        name = syms[j][1] if j >= 0 else ""
        for f in FAMILIES:
            m = re.fullmatch(f + r"_(base|01|04|by8|by8_02|by16_10)", name)
            if m:
                seen.add((f, m.group(1)))
    return {f: " ".join(sorted(v for g, v in seen if g == f)) or "?" for f in FAMILIES}


def main():
    lvbench, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    zpath = os.path.join(work, "cpu.zip")
    archive(zpath)
    syms = functions(lvbench)
    rows = ["| CPU model (qemu) | inflate path | CRC-32 path | result |", "|---|---|---|---|"]
    for model in MODELS:
        log = os.path.join(work, f"{model}.log")
        rc = subprocess.run(["qemu-x86_64", "-cpu", model, "-d", "in_asm", "-D", log, lvbench, "inflate", zpath],
                            stderr=subprocess.DEVNULL).returncode
        p = paths(syms, log)
        os.remove(log)
        rows.append(f"| {model} | {p[FAMILIES[0]]} | {p[FAMILIES[1]]} | {'every CRC right' if rc == 0 else f'exit {rc}'} |")
    print("\n".join(rows))


if __name__ == "__main__":
    sys.exit(main())
