#!/usr/bin/env python3
"""The benchmark (`make bench`): the installer's extraction beside bsdtar, unzip and 7-Zip on a
product-shaped payload and on the same beside a Node.js dependency tree of 20,000 small files,
its memory, the space estimate, the programs' sizes and rebuild times, and which inflate and
CRC-32 code paths older and newer processors take.
Prints a table and writes it to build/bench/result.md."""
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
B = os.path.join(TOP, "build", "bench")
ROUNDS = int(os.environ.get("LV_BENCH_ROUNDS", "7"))


def sh(*cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def timed(cmd, cwd=None):
    t = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    os.sync()  # the previous run's write-back must not land on the next one's clock


def payload(name="payload.zip", *args):
    zpath = os.path.join(B, name)
    gen = os.path.join(TOP, "bench", "make_payload.py")
    if not os.path.exists(zpath) or os.path.getmtime(zpath) < os.path.getmtime(gen):
        sh("/usr/bin/python3", gen, *args, zpath)
    return zpath


def variant(zpath):
    """The same payload with one more small entry: a changed payload file for the rebuild time."""
    other = os.path.join(B, "payload-b.zip")
    shutil.copyfile(zpath, other)
    with zipfile.ZipFile(other, "a") as z:
        z.writestr(zipfile.ZipInfo("Lumavera/public/changed.txt", (2026, 1, 2, 0, 0, 0)), b"changed\n")
    return other


def build_tools():
    sh("cmake", "-S", TOP, "-B", os.path.join(B, "native"), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
       "-DLV_SANITIZE=OFF", stdout=subprocess.DEVNULL)
    sh("cmake", "--build", os.path.join(B, "native"), "--target", "lvbench", stdout=subprocess.DEVNULL)
    return os.path.join(B, "native", "bench", "lvbench")


def win_build(bdir, zpath, clean):
    if clean:
        shutil.rmtree(bdir, ignore_errors=True)
    t = time.perf_counter()
    sh("cmake", "-S", TOP, "-B", bdir, "-G", "Ninja", f"-DCMAKE_TOOLCHAIN_FILE={TOP}/cmake/mingw.cmake",
       "-DCMAKE_BUILD_TYPE=MinSizeRel", f"-DLV_PAYLOAD={zpath}", stdout=subprocess.DEVNULL)
    sh("cmake", "--build", bdir, "--target", "LumaveraSetup", stdout=subprocess.DEVNULL)
    return time.perf_counter() - t


def extraction(lvbench, zpath, out):
    """The commands on one payload, alternating, ROUNDS rounds: the table's lines."""
    with zipfile.ZipFile(zpath) as z:
        infos = z.infolist()
    total = sum(i.file_size for i in infos)
    files = sum(not i.is_dir() for i in infos)
    seven = shutil.which("7zz") or shutil.which("7z")
    cmds = {
        "installer extraction": [lvbench, "extract", zpath, out],
        "bsdtar -xf": ["bsdtar", "-xf", zpath],
        "unzip -o -q": ["unzip", "-o", "-q", zpath],
        "7z x": [seven, "x", "-y", "-bso0", "-bsp0", zpath],
        "inflate only (no writes)": [lvbench, "inflate", zpath],
        "writes only (no inflate), 1 MiB writes": [lvbench, "write", zpath, out],
        "writes only (no inflate), 8 MiB writes": [lvbench, "write", zpath, out, str(8 << 20)],
    }
    times = {k: [] for k in cmds}
    for _ in range(ROUNDS):
        for name, cmd in cmds.items():
            fresh(out)
            times[name].append(timed(cmd, cwd=out))
    med = {k: statistics.median(v) for k, v in times.items()}
    base = med["bsdtar -xf"]
    raw = med["inflate only (no writes)"]
    lines = [
        f"Payload {os.path.basename(zpath)}: {os.path.getsize(zpath):,} bytes of zip, {total:,} bytes in "
        f"{len(infos)} entries ({files} files); {ROUNDS} rounds, alternating, medians.",
        "",
        "| command | median s | × bsdtar | × inflate only | fastest s |",
        "|---|---|---|---|---|",
    ]
    # The fastest round beside the median: on a shared virtual machine, writes now and then stall
    # for a long time, and the floor shows what the work itself costs.
    for k in cmds:
        lines.append(f"| {k} | {med[k]:.3f} | {med[k] / base:.2f} | {med[k] / raw:.2f} | {min(times[k]):.3f} |")
    per_file = (med["installer extraction"] - raw) / files * 1e6
    lines += ["", f"Beyond inflating: {per_file:.0f} µs per file (median extraction − inflate only, over {files} files)."]
    return lines


def main():
    os.makedirs(B, exist_ok=True)
    lvbench = build_tools()
    zpath = payload()
    node = payload("payload-node.zip", "--node")
    out = os.path.join(B, "out")
    tables = extraction(lvbench, zpath, out) + [""] + extraction(lvbench, node, out)

    mem = {}
    for z in (zpath, node):
        fresh(out)
        mem[z] = int(subprocess.run([lvbench, "memory", z, out], check=True, capture_output=True,
                                    text=True).stdout)
    est_ns = float(subprocess.run([lvbench, "estimate", zpath, "2000"], check=True, capture_output=True,
                                  text=True).stdout.split()[0])
    shutil.rmtree(out, ignore_errors=True)
    # The inflater's dispatch on processors from the x86-64 baseline up, emulated.
    cpu = subprocess.run(["/usr/bin/python3", os.path.join(TOP, "bench", "cpupaths.py"), lvbench,
                          os.path.join(B, "cpu")], check=True, capture_output=True, text=True).stdout

    bwin = os.path.join(B, "windows")
    clean_s = win_build(bwin, zpath, clean=True)
    other = variant(zpath)
    # Rebuild after the payload file changed: point at the same path with new bytes.
    keep = zpath + ".keep"
    shutil.copyfile(zpath, keep)
    shutil.copyfile(other, zpath)
    rebuild_s = win_build(bwin, zpath, clean=False)
    shutil.move(keep, zpath)
    exe = os.path.join(bwin, "bin", "LumaveraSetup.exe")
    uninst = os.path.join(bwin, "bin", "Desinstaller.exe")
    embedded = (os.path.getsize(other) + os.path.getsize(uninst)
                + os.path.getsize(os.path.join(TOP, "setup", "page", "logo.png"))
                + os.path.getsize(os.path.join(TOP, "setup", "page", "index.html")))
    overhead = os.path.getsize(exe) - embedded

    lines = [f"Machine: {platform.machine()}, {os.cpu_count()} cores, {platform.platform()}", ""] + tables
    lines += [
        "",
        "| figure | value | target |",
        "|---|---|---|",
        f"| extraction's peak anonymous memory above idle | {mem[zpath] / 1024:.1f} MiB | ≤ 8 MiB |",
        f"| the same, Node.js-shaped payload (25,012 entries) | {mem[node] / 1024:.1f} MiB | ≤ 8 MiB |",
        f"| space estimate (central directory only) | {est_ns / 1000:.1f} µs | < 1 ms |",
        f"| uninstaller | {os.path.getsize(uninst):,} bytes ({os.path.getsize(uninst) / 1024:.1f} KiB) | ≤ 256 KiB |",
        f"| installer overhead (exe − payload − uninstaller − logo − page) | {overhead:,} bytes ({overhead / 1024:.1f} KiB) | ≤ 1 MiB |",
        f"| rebuild after the payload zip changed | {rebuild_s:.1f} s | ≤ 10 s |",
        f"| clean build of the installer (configure + build) | {clean_s:.1f} s | |",
        "",
        cpu.rstrip(),
    ]
    text = "\n".join(lines)
    print(text)
    with open(os.path.join(B, "result.md"), "w") as f:
        f.write(text + "\n")


if __name__ == "__main__":
    sys.exit(main())
