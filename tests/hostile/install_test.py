#!/usr/bin/env python3
"""Faults and hostile folders in a real install: the real LumaveraSetup.exe under Wine, played by
the stand-in runtime, installing over an earlier installation.

  damaged   the embedded payload damaged in a copy of the built installer (one byte flipped in a
            deflated entry, the central directory damaged, the archive's tail gone): the
            damaged-file message, and no file replaced by damaged data
  killed    the installer killed in the middle of the copy (an entry written, its target held
            open by another program so the rename waits): a new run completes, no .lvnew left
  nopowershell  Windows PowerShell absent from the system folder, and a powershell.exe that
            records its starts first on PATH: the install completes and reports 100, and the
            one on PATH is never started
  hostile   program and media folders named with quotes, $, backtick, %, !, ^, &, (, ), ; and
            non-ASCII letters: every file lands in them, and every PowerShell script recorded
            (the recording stand-in at Windows PowerShell's place) names exactly those folders
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import scenarios as host  # noqa: E402

DAMAGED = "Fichier d'installation endommagé : télécharge-le à nouveau."
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumavera"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
PS_DIR = os.path.join("drive_c", "windows", "system32", "WindowsPowerShell", "v1.0")


def unix(win):
    """C:\\a\\b in the test prefix as a Unix path."""
    assert win[:3].upper() == "C:\\", win
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *win[3:].split("\\"))


def install_request(prog, media, firewall=False):
    return json.dumps({"id": 1, "method": "install", "params": [
        {"installDir": prog, "mediaDir": media, "desktop": True, "autostart": False, "firewall": firewall,
         "launch": False}]}, ensure_ascii=False)


def files_of(payload):
    """name -> bytes of every file entry of the payload, '\\' separators."""
    with zipfile.ZipFile(payload) as z:
        return {i.filename.replace("/", "\\"): z.read(i) for i in z.infolist() if not i.is_dir()}


def plant_old(prog, files):
    for name in files:
        p = unix(prog + "\\" + name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(b"old " + name.encode())


def lvnew_left(prog):
    return [os.path.join(d, n) for d, _, ns in os.walk(unix(prog)) for n in ns if n.endswith(".lvnew")]


def check_nothing_damaged(prog, files, what):
    """Every target holds its old content or its whole true content; returns how many are new."""
    fresh, bad = 0, []
    for name, data in files.items():
        with open(unix(prog + "\\" + name), "rb") as f:
            got = f.read()
        if got == data:
            fresh += 1
        elif got != b"old " + name.encode():
            bad.append(name)
    host.check(not bad, "%s: no file holds anything but its old or its true content (%r)" % (what, bad))
    host.check(not lvnew_left(prog), "%s: no .lvnew left" % what)
    return fresh


def setup(run, actions):
    """One run of the installer with its own fresh log (the stand-in appends to it)."""
    log = os.path.join(run.a.work, "log.txt")
    if os.path.exists(log):
        os.remove(log)
    return run.setup(actions)


def final_calls(log):
    return [a for v, a in log if v == "eval" and (a.startswith("onError(") or a == "onDone()")]


def forget_registry(run):
    run.reg("delete", UNINSTALL_KEY, "/f")
    run.reg("delete", RUN_KEY, "/v", "Lumavera", "/f")


# -- damaged -----------------------------------------------------------------------------------

def damaged_copies(exe, payload, work):
    """Copies of the installer whose embedded payload is damaged in place (same length)."""
    with open(exe, "rb") as f:
        image = f.read()
    with open(payload, "rb") as f:
        good = f.read()
    at = image.find(good)
    assert at >= 0 and image.find(good, at + 1) < 0, "the payload is embedded once, byte for byte"
    with zipfile.ZipFile(payload) as z:
        infos = z.infolist()
    # The biggest deflated file, somewhere after the first entry: its data's middle byte.
    deflated = [i for i in infos if i.compress_type == zipfile.ZIP_DEFLATED and i.compress_size > 16]
    victim = max(deflated[1:] or deflated, key=lambda i: i.compress_size)
    name_len = int.from_bytes(good[victim.header_offset + 26:victim.header_offset + 28], "little")
    extra_len = int.from_bytes(good[victim.header_offset + 28:victim.header_offset + 30], "little")
    data_at = victim.header_offset + 30 + name_len + extra_len
    central = good.rfind(b"PK\x01\x02")
    first_central = good.find(b"PK\x01\x02")
    variants = {
        "a flipped byte in " + victim.filename: [(data_at + victim.compress_size // 2, 0xFF)],
        "a damaged central directory": [(first_central + 2, 0x01), (central + 2, 0x01)],
    }
    out = {}
    for what, flips in variants.items():
        b = bytearray(good)
        for off, mask in flips:
            b[off] ^= mask
        out[what] = bytes(b)
    # Cut short: the archive's last third gone (zeros in its place, the length is fixed).
    cut = len(good) * 2 // 3
    out["an archive cut short"] = good[:cut] + bytes(len(good) - cut)
    paths = {}
    for k, (what, data) in enumerate(out.items()):
        p = os.path.join(work, "damaged%d.exe" % k)
        with open(p, "wb") as f:
            f.write(image[:at] + data + image[at + len(data):])
        paths[what] = p
    return paths, victim.filename.replace("/", "\\")


def damaged(run, a):
    host.with_standin(run)
    files = files_of(a.payload)
    copies, victim = damaged_copies(a.exe, a.payload, a.work)
    for what, exe in copies.items():
        prog, media = "C:\\lvdamaged\\Lumavera", "C:\\lvdamaged\\Films"
        shutil.rmtree(unix("C:\\lvdamaged"), ignore_errors=True)
        plant_old(prog, files)
        run.a.exe = exe
        rc, log = setup(run, ["#wait " + host.SHOW, install_request(prog, media), "#wait onError(",
                             '{"id":2,"method":"quit","params":[]}'])
        host.check(rc == 0, "%s: the installer ends normally (exit code %s)" % (what, rc))
        host.check(final_calls(log) == ["onError(%s)" % json.dumps(DAMAGED, ensure_ascii=False)],
                   "%s: the damaged-file message, once (%r)" % (what, final_calls(log)))
        check_nothing_damaged(prog, files, what)
        if victim and what.startswith("a flipped byte"):
            with open(unix(prog + "\\" + victim), "rb") as f:
                host.check(f.read() == b"old " + victim.encode(), "%s: that file keeps its old content" % what)
        host.check(not os.path.exists(unix(prog + "\\Désinstaller Lumavera.exe")),
                   "%s: nothing after the copy was done" % what)
    run.a.exe = a.exe
    shutil.rmtree(unix("C:\\lvdamaged"), ignore_errors=True)


# -- killed ------------------------------------------------------------------------------------

def killed(run, a):
    host.with_standin(run)
    files = files_of(a.payload)
    prog, media = "C:\\lvkilled\\Lumavera", "C:\\lvkilled\\Films"
    shutil.rmtree(unix("C:\\lvkilled"), ignore_errors=True)
    plant_old(prog, files)
    held = prog + "\\Lumavera\\server.js"
    # Another program holds one target open without sharing: the copy waits at its rename, with
    # its .lvnew written, for some seconds; the installer is killed then.
    holder = subprocess.Popen([a.wine, a.stub, "hold", held, "600"], env=run.env)
    try:
        host.check(waitfor(lambda: held_open(unix(held))), "the holder has the file open")
        script = os.path.join(a.work, "actions.txt")
        with open(script, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(["#wait " + host.SHOW, install_request(prog, media), "#wait onDone()"]) + "\n")
        env = dict(run.env, LV_STANDIN_SCRIPT=host.winpath(script), LV_STANDIN_LOG=host.winpath(os.path.join(a.work, "k.txt")))
        proc = subprocess.Popen([a.wine, a.exe], env=env)
        try:
            host.check(waitfor(lambda: os.path.exists(unix(held + ".lvnew"))), "the copy reached the held file")
        finally:
            proc.kill()
            proc.wait()
        host.check(os.path.exists(unix(held + ".lvnew")), "killed in the middle: the .lvnew is still there")
    finally:
        holder.kill()
        holder.wait()
    host.check(waitfor(lambda: not held_open(unix(held))), "the holder has let go")
    rc, log = setup(run, ["#wait " + host.SHOW, install_request(prog, media), "#wait onDone()",
                         '{"id":2,"method":"quit","params":[]}'])
    host.check(rc == 0 and final_calls(log) == ["onDone()"], "a new run completes (%r)" % final_calls(log))
    host.check(check_nothing_damaged(prog, files, "after the new run") == len(files), "every file is the new one")
    forget_registry(run)
    shutil.rmtree(unix("C:\\lvkilled"), ignore_errors=True)


def held_open(path):
    """True while a Wine process has the file open (seen from the Unix side)."""
    real = os.path.realpath(path)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            for fd in os.listdir("/proc/%s/fd" % pid):
                if os.path.realpath("/proc/%s/fd/%s" % (pid, fd)) == real:
                    return True
        except OSError:
            pass
    return False


def waitfor(cond, limit=120):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.05)
    return cond()


# -- hostile -----------------------------------------------------------------------------------

QUOTES = "'\u2018\u2019\u201a\u201b"


def literals(script):
    """The script's skeleton (each single-quoted literal as '#n') and the literals' values, read
    as PowerShell reads verbatim strings: any of the five quotes opens and closes one, and two in
    a row inside stand for the second."""
    skel, vals, i = [], [], 0
    while i < len(script):
        c = script[i]
        if c not in QUOTES:
            skel.append(c)
            i += 1
            continue
        i += 1
        v = []
        while True:
            if i >= len(script):
                return None, None
            if script[i] in QUOTES:
                if i + 1 < len(script) and script[i + 1] in QUOTES:
                    v.append(script[i + 1])
                    i += 2
                    continue
                i += 1
                break
            v.append(script[i])
            i += 1
        skel.append("'#%d'" % len(vals))
        vals.append("".join(v))
    return "".join(skel), vals


def ps_records(folder):
    text = host.read_records(folder)
    out = []
    for rec in text.split("@@ run\n")[1:]:
        body = rec.rsplit("@@ end\n", 1)[0]
        script = body.split("\nscript:\n", 1)[1]
        nested = None
        if "\nnested:\n" in script:
            script, nested = script.split("\nnested:\n", 1)
            nested = nested[:-1]
        else:
            script = script[:-1]
        out.append((script, nested))
    return out


def hostile(run, a):
    host.with_standin(run)
    files = files_of(a.payload)
    base = "C:\\lvhostile"
    name = "O'Neil \u2018a\u2019 \u201ab\u201b $x `n %PATH% !v! ^ & (1) ; Zoé Ђурђа 中文"
    prog, media = base + "\\" + name + "\\Lumavera", base + "\\Médias " + name
    # A sibling whose name differs only by what a careless quoting would drop: never touched.
    sibling = base + "\\O"
    shutil.rmtree(unix(base), ignore_errors=True)
    os.makedirs(unix(sibling))
    with open(unix(sibling + "\\keep.txt"), "w") as f:
        f.write("keep")
    # The recording stand-in at Windows PowerShell's place, for this run.
    ps_dir = os.path.join(os.environ["WINEPREFIX"], PS_DIR)
    ps_exe = os.path.join(ps_dir, "powershell.exe")
    saved = ps_exe + ".lvsaved"
    os.makedirs(ps_dir, exist_ok=True)
    if os.path.exists(ps_exe):
        shutil.copy2(ps_exe, saved)
    shutil.copy2(a.powershell, ps_exe)
    ps_log = os.path.join(a.work, "ps")  # a record folder
    run.env["LV_PS_LOG"] = host.winpath(ps_log)
    try:
        rc, log = setup(run, ["#wait " + host.SHOW, install_request(prog, media, firewall=True), "#wait onDone()",
                             '{"id":2,"method":"quit","params":[]}'])
    finally:
        del run.env["LV_PS_LOG"]
        if os.path.exists(saved):
            shutil.move(saved, ps_exe)
    host.check(rc == 0 and final_calls(log) == ["onDone()"], "the install completes (%r)" % final_calls(log))
    for fname, data in files.items():
        p = unix(prog + "\\" + fname)
        host.check(os.path.exists(p) and open(p, "rb").read() == data, "%s is in the hostile folder" % fname)
    for sub in ("Films", "Series"):
        host.check(os.path.isdir(unix(media + "\\" + sub)), "the media folder's %s is made" % sub)
    with open(unix(prog + "\\Lumavera\\config.json"), encoding="utf-8") as f:
        host.check(json.loads(f.read()).get("mediaRoot") == media, "mediaRoot is exactly the media folder")
    host.check(open(unix(sibling + "\\keep.txt")).read() == "keep", "the sibling folder is untouched")

    recs = ps_records(ps_log)
    host.check(len(recs) == 3, "three scripts were run: stop, shortcuts, firewall (got %d)" % len(recs))
    want_paths = {prog + "\\", prog + "\\Lumavera.exe", prog + "\\Désinstaller Lumavera.exe", prog,
                  prog + "\\Lumavera\\runtime\\win32-x64\\node.exe",
                  # the elevated PowerShell, by the full path of the system's own
                  "C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe"}
    seen = set()
    for script, nested in recs:
        for s in [script] + ([nested] if nested else []):
            skel, vals = literals(s)
            host.check(skel is not None, "every literal is closed in: %.60r" % s)
            if skel is None:
                continue
            # What a script names under C:\ must be one of the installation's own paths.
            for v in vals:
                if v.startswith("C:\\"):
                    host.check(v in want_paths, "a script names only the installation's paths (%r)" % v)
                    seen.add(v)
            host.check(name not in skel, "nothing of the folder's name lies outside the quotes")
    host.check(want_paths <= seen, "every path of the installation was named (missing %r)" % (want_paths - seen))
    forget_registry(run)
    shutil.rmtree(unix(base), ignore_errors=True)


def nopowershell(run, a):
    host.with_standin(run)
    files = files_of(a.payload)
    prog, media = "C:\\lvnops\\Lumavera", "C:\\lvnops\\Films"
    shutil.rmtree(unix("C:\\lvnops"), ignore_errors=True)
    trap = os.path.join(a.work, "path")
    os.makedirs(trap, exist_ok=True)
    shutil.copy2(a.powershell, os.path.join(trap, "powershell.exe"))
    ps_exe = os.path.join(os.environ["WINEPREFIX"], PS_DIR, "powershell.exe")
    saved = ps_exe + ".lvsaved"
    if os.path.exists(ps_exe):
        shutil.move(ps_exe, saved)
    trap_log = os.path.join(a.work, "trap")  # a record folder
    run.env.update(LV_PS_LOG=host.winpath(trap_log), WINEPATH=host.winpath(trap))
    try:
        # Control: a program that goes through PATH does start the one planted there.
        subprocess.run([a.wine, "cmd", "/c", "powershell.exe", "-NoProfile"], env=run.env, timeout=host.LIMIT,
                       capture_output=True)
        host.check(os.path.exists(trap_log), "control: a start through PATH finds the planted powershell.exe")
        shutil.rmtree(trap_log, ignore_errors=True)
        rc, log = setup(run, ["#wait " + host.SHOW, install_request(prog, media, firewall=True), "#wait onDone()",
                             '{"id":2,"method":"quit","params":[]}'])
    finally:
        del run.env["LV_PS_LOG"], run.env["WINEPATH"]
        if os.path.exists(saved):
            shutil.move(saved, ps_exe)
    evals = [x for v, x in log if v == "eval"]
    host.check(rc == 0 and final_calls(log) == ["onDone()"], "the install completes (%r)" % final_calls(log))
    host.check('onProgress(100.0,"Terminé","fw")' in evals, "and reports 100, Terminé")
    host.check(check_nothing_damaged(prog, files, "without PowerShell") == len(files), "every file is in place")
    host.check(not os.path.exists(trap_log), "the powershell.exe on PATH was never started")
    forget_registry(run)
    shutil.rmtree(unix("C:\\lvnops"), ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("scenario", choices=["damaged", "killed", "nopowershell", "hostile"])
    for opt in ("wine", "exe", "tool", "page", "logo", "work", "payload", "stub", "powershell"):
        p.add_argument("--" + opt, required=True)
    a = p.parse_args()
    run = host.Run(a)
    try:
        {"damaged": damaged, "killed": killed, "nopowershell": nopowershell, "hostile": hostile}[a.scenario](run, a)
    finally:
        run.put_back()
        forget_registry(run)
    return 1 if host.failures else 0


if __name__ == "__main__":
    sys.exit(main())
