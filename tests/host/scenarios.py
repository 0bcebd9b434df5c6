#!/usr/bin/env python3
"""The real LumaveraSetup.exe under Wine, one user-visible flow per scenario.

With no runtime registered, the missing-component question is read from the screen as a screen
reader would (hosttool boxtext) and answered through the X server (xdotool), as a person would.
With the stand-in runtime, the stand-in plays the page and the user from an action file and logs
every operation of the host on the web view; the scenario checks that log and the exit code.
"""
import argparse
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time

BRIDGE = (
    "(function(){var seq=0,P={};window.__lvReply=function(id,ok,v){var p=P[id];if(!p)return;"
    "delete P[id];ok?p.res(v):p.rej(v)};\n"
    "window.lv=function(m){var a=[].slice.call(arguments,1);return new Promise(function(res,rej)"
    "{var id=++seq;P[id]={res:res,rej:rej};window.chrome.webview.postMessage(JSON.stringify("
    "{id:id,method:m,params:a}))})};})();"
)
SHOW = "window.__show=1;document.body&&document.body.classList.add('in')"
PUBLISHER = "https://orvandel.ca/"
TITLE = "Lumavera — composant manquant"
QUESTION = ("L'installation utilise Microsoft Edge WebView2, inclus dans Windows 10 et 11 à jour.\n\n"
            "Il est introuvable sur ce PC. Ouvrir la page de téléchargement de Microsoft ?")
STANDIN_VERSION = "120.0.2210.144"
LIMIT = 300  # seconds; generous, only so that a hung program fails instead of blocking the run

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def winpath(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


def read_records(folder):
    """The text of a record folder that several processes write at once (tests/stub/record.h):
    its finished records, joined in order; empty when there is none."""
    if not os.path.isdir(folder):
        return ""
    names = sorted(n for n in os.listdir(folder) if n.isdigit())
    out = []
    for n in names:
        with open(os.path.join(folder, n), encoding="utf-8") as f:
            out.append(f.read())
    return "".join(out)


def wait_records(folder, done):
    """read_records(folder) once done(text) holds for it, or at the hang limit."""
    end = time.monotonic() + LIMIT
    while True:
        text = read_records(folder)
        if done(text) or time.monotonic() > end:
            return text
        time.sleep(0.1)


class Run:
    def __init__(self, args):
        self.a = args
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(args.work)
        self.env = dict(os.environ)
        # The shell's "open" of a URL must start nothing real (see browserless()).
        self.opened = os.path.join(args.work, "opened")  # a record folder
        self.restore = []

    def tool(self, *words):
        return subprocess.run([self.a.wine, self.a.tool, *words], env=self.env, timeout=LIMIT,
                              capture_output=True, check=False)

    def reg(self, *words):
        return subprocess.run([self.a.wine, "reg", *words], env=self.env, timeout=LIMIT, capture_output=True)

    def browserless(self):
        """Makes the https handler hosttool, which only writes the URL down. Wine reads the
        handlers from the machine's classes only, so the prefix's own is put back afterwards."""
        cmd = '"%s" open "%s" "%%1"' % (winpath(self.a.tool), winpath(self.opened))
        for scheme in ("http", "https"):
            key = r"HKLM\Software\Classes\%s\shell\open\command" % scheme
            old = re.search(r"REG_SZ\s+(.*?)\r?$", self.reg("query", key, "/ve").stdout.decode("utf-8", "replace"), re.M)
            self.restore.append((key, None, old.group(1) if old else None))
            added = self.reg("add", key, "/ve", "/d", cmd, "/f")
            check(added.returncode == 0, "no browser for %s: reg add ended with exit code %d, saying %r %r" % (
                scheme, added.returncode, added.stdout.decode("utf-8", "replace"), added.stderr.decode("utf-8", "replace")))

    def registry_put_back(self, key, name, old):
        if old is None:
            self.reg("delete", key, *(("/v", name) if name else ("/ve",)), "/f")
        else:
            self.reg("add", key, *(("/v", name) if name else ("/ve",)), "/d", old, "/f")

    def put_back(self):
        for key, name, old in reversed(self.restore):
            self.registry_put_back(key, name, old)
        self.restore = []

    def setup(self, actions=None, relay=None, trace=None):
        """Runs the installer to its end; gives its exit code and the stand-in's log. With relay,
        a list of entry points, Wine also writes each call the processes make to them to
        self.relay (lines "TID:Call DLL.NAME(ARGS) ret=ADDRESS"), and where each module was loaded.
        With trace, a Wine debug channel, its lines go to self.trace."""
        env = dict(self.env)
        err = None
        if relay:
            key = r"HKCU\Software\Wine\Debug"
            old = re.search(r"REG_SZ\s+(.*?)\r?$", self.reg("query", key, "/v", "RelayInclude").stdout.decode(
                "utf-8", "replace"), re.M)
            self.restore.append((key, "RelayInclude", old.group(1) if old else None))
            check(self.reg("add", key, "/v", "RelayInclude", "/d", ";".join(relay), "/f").returncode == 0,
                  "Wine traces the calls to " + ", ".join(relay))
            env["WINEDEBUG"] = "+relay,+loaddll"
            err = open(os.path.join(self.a.work, "relay.txt"), "wb")
        elif trace:
            env["WINEDEBUG"] = "+" + trace
            err = open(os.path.join(self.a.work, "trace.txt"), "wb")
        log = os.path.join(self.a.work, "log.txt")
        if actions is not None:
            script = os.path.join(self.a.work, "actions.txt")
            with open(script, "w", encoding="utf-8", newline="\n") as f:
                f.write("\n".join(actions) + "\n")
            env["LV_STANDIN_SCRIPT"] = winpath(script)
            env["LV_STANDIN_LOG"] = winpath(log)
        watch = subprocess.Popen([self.a.wine, self.a.tool, "alphas", "Installation de Lumavera"], env=self.env,
                                 stdout=subprocess.PIPE)
        try:
            rc = subprocess.run([self.a.wine, self.a.exe], env=env, timeout=LIMIT, stderr=err).returncode
            seen = watch.communicate(timeout=LIMIT)[0]
        finally:
            if watch.poll() is None:
                watch.kill()
            if err:
                err.close()
                with open(err.name, encoding="utf-8", errors="replace") as f:
                    self.trace = [l.rstrip("\n") for l in f]
                self.relay = [l for l in self.trace if (":Call " in l and " ret=" in l) or ":loaddll:" in l]
        self.alphas = json.loads(seen.decode() or "[]")
        return rc, read_log(log)


def unescape(s):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), s)


def read_log(path):
    """The stand-in's log as (verb, argument) pairs. Whatever the scenario, nothing may have
    run a message loop inside one of the runtime's callbacks."""
    if not os.path.exists(path):
        return []
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line:
                verb, _, arg = line.partition(" ")
                out.append((verb, unescape(arg)))
    check("reentrancy" not in [v for v, _ in out], "no message loop runs inside a runtime callback")
    return out


def replies(log):
    """id -> list of (ok, value) from the evaluated reply calls, in order."""
    got = {}
    for verb, arg in log:
        m = re.fullmatch(r"window\.__lvReply\((-?\d+),(true|false),(.*)\)", arg, re.S) if verb == "eval" else None
        if m:
            got.setdefault(int(m.group(1)), []).append((m.group(2) == "true", json.loads(m.group(3))))
    return got


def no_runtime(run):
    check(run.tool("uninstall").returncode == 0, "no runtime registered")
    setup = subprocess.Popen([run.a.wine, run.a.exe], env=run.env)
    try:
        # The box, found by its title on the X server.
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % TITLE],
                               capture_output=True, text=True, timeout=LIMIT)
        windows = found.stdout.split()
        check(bool(windows), "the missing-component question is on screen, titled %r" % TITLE)
        texts = run.tool("boxtext", TITLE)
        shown = json.loads(texts.stdout.decode("utf-8") or "[]")
        check(QUESTION in shown, "its text is the question, exactly (shown: %r)" % shown)
        rc = None
        if windows:
            # "No", from the keyboard, once the X server has given the box the focus and Wine
            # has made it the foreground window: only then does the key go to the box.
            subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], timeout=LIMIT, check=False,
                           capture_output=True)
            check(run.tool("foreground", TITLE).returncode == 0, "the box takes the keyboard")
            subprocess.run(["xdotool", "key", "n"], timeout=LIMIT, check=False)
            rc = setup.wait(timeout=LIMIT)
    finally:
        if setup.poll() is None:
            setup.kill()
    check(rc == 0, "answering No ends the process with exit code 0 (got %s)" % rc)
    check(not os.path.exists(run.opened), "nothing was opened")


def with_standin(run):
    check(run.tool("install", STANDIN_VERSION).returncode == 0, "the stand-in runtime is registered")
    run.browserless()


# The settings the host turns off, before the page, on a runtime with every interface and on one
# of the first release (without the newer settings and controller interfaces).
SETTINGS = ("AreDefaultContextMenusEnabled", "AreDevToolsEnabled", "IsStatusBarEnabled", "IsZoomControlEnabled",
            "AreBrowserAcceleratorKeysEnabled", "AreDefaultScriptDialogsEnabled", "AreHostObjectsAllowed",
            "IsGeneralAutofillEnabled", "IsPasswordAutosaveEnabled", "IsPinchZoomEnabled", "IsSwipeNavigationEnabled",
            "AllowExternalDrop")
OLD_SETTINGS = ("AreDefaultContextMenusEnabled", "AreDevToolsEnabled", "IsStatusBarEnabled", "IsZoomControlEnabled",
                "AreDefaultScriptDialogsEnabled", "AreHostObjectsAllowed")


def common_checks(run, log, views=1, loads=1, old=False):
    """What every run shows: views, the number of web views made (one more after a browser
    crash), each set up alike; loads, the number of times the page was navigated to."""
    verbs = [v for v, _ in log]
    check("wrong-thread" not in verbs, "the web view is used on the UI thread only")
    check("navigate" in verbs and "script" in verbs, "a start-up script and a navigation")
    if "navigate" not in verbs or "script" not in verbs:
        return
    check(verbs.index("script") < verbs.index("navigate"), "the start-up script is added before the navigation")
    env = [a for v, a in log if v == "environment"]
    check(len(env) == views and all(
        re.fullmatch(r"[A-Za-z]:\\(?:[^\\]+\\)*Temp\\LumaveraSetup\.WebView2", e) is not None for e in env),
          "the web view's profile is LumaveraSetup.WebView2 in the temporary folder, %d time(s) (got %r)" % (views, env))
    starts = [i for i, v in enumerate(verbs) if v == "environment"]
    for n, at in enumerate(starts):
        view = log[at:starts[n + 1] if n + 1 < len(starts) else len(log)]
        vverbs = [v for v, _ in view]
        if "navigate" not in vverbs:
            check(False, "view %d is given the page" % (n + 1))
            continue
        before = view[:vverbs.index("navigate")]
        check((("background", "255 11 11 16") in before) != old,
              "view %d: the background is #0B0B10 before the page, where the runtime has it" % (n + 1))
        # The prefix's monitor is at the system's scale, so the zoom that keeps the page's CSS size is 1.
        check([a for v, a in before if v == "zoom"] == ["1"], "view %d: the page's zoom is set once, to 1, before the page" % (n + 1))
        off = sorted(a for v, a in before if v == "setting")
        check(off == sorted(n + " 0" for n in (OLD_SETTINGS if old else SETTINGS)),
              "view %d: the browser features are off before the page (got %r)" % (n + 1, off))
    scripts = [a for v, a in log if v == "script"]
    check(scripts == [BRIDGE] * views, "the one start-up script of each view is the bridge script, byte for byte")
    with open(run.a.page, encoding="utf-8") as f:
        page = f.read()
    with open(run.a.logo, "rb") as f:
        logo = "data:image/png;base64," + base64.b64encode(f.read()).decode()
    navigated = [a for v, a in log if v == "navigate"]
    check(navigated == [page.replace("{{LOGO}}", logo, 1)] * loads,
          "the page is navigated %d time(s), its first {{LOGO}} replaced by the logo's data URL and nothing else"
          % loads)


def one_fade_out(alphas, shown=None):
    """The window's alpha changes as the X server could show them: up while it fades in (then
    opaque once shown, as the stand-in's log shown says), down once the fade-out starts, and
    never up again after that."""
    print("alphas seen:", alphas)
    # The fade-out starts at the first alpha below the last one seen before it; the opaque state
    # (-1) may stand between them, and the quit's own 255 may come and go between two samples.
    last = down = None
    for i, a in enumerate(alphas):
        if a < 0:
            continue
        if last is not None and a < alphas[last]:
            down = i
            break
        last = i
    check(down is not None, "the window fades out")
    if down is None:
        return
    before = [a for a in alphas[:down] if a >= 0]
    check(before == sorted(before), "it only ever fades in before the fade-out")
    after = [alphas[last]] + alphas[down:]
    check(after == sorted(after, reverse=True) and min(after) >= 5,
          "one fade-out: down from 255 to no less than 5, never up again, never opaque again")
    # The opaque state is read by the stand-in as the page is shown: between the show step and a
    # close that follows at once it may last less than one of the watcher's samples.
    if shown is not None:
        check(("window", "opaque") in shown and ("window", "layered") not in shown,
              "the window was drawn opaque, no longer layered, once shown")


def requests(run):
    with_standin(run)
    rc, log = run.setup([
        "#wait " + SHOW,  # shown first, so that the quit at the end comes after the show step
        '{"id":1,"method":"nope","params":[]}',
        '{"id":2,"method":"Info","params":[]}',
        "not json",
        '{"id":90,"method":7,"params":[]}',
        '{"id":91,"method":"quit","params":{}}',
        '{"id":3,"method":"openUrl","params":["%s"]}' % PUBLISHER,
        '{"id":4,"method":"openUrl","params":["%s"]}' % PUBLISHER.upper(),
        '{"id":5,"method":"openUrl","params":["https://orvandel.ca.example.com/"]}',
        '{"id":6,"method":"minimize","params":[]}',
        "#wait __lvReply(1,", "#wait __lvReply(2,", "#wait __lvReply(3,", "#wait __lvReply(4,",
        "#wait __lvReply(5,", "#wait __lvReply(6,",
        "#key 116", "#key 123", "#key 115", "#syskey 116",
        "#close",
        "#wait closeApp()",
        # Still there after the close request: this one is answered too.
        '{"id":7,"method":"openUrl","params":[]}',
        "#wait __lvReply(7,",
        '{"id":8,"method":"quit","params":[]}',
        '{"id":9,"method":"quit","params":[]}',
    ], trace="exec")
    check(rc == 0, "the process ends with exit code 0 after the quit requests (got %s)" % rc)
    one_fade_out(run.alphas, shown=log)
    common_checks(run, log)
    got = replies(log)
    unknown = (False, "action inconnue")
    success = (True, None)
    want = {1: [unknown], 2: [unknown], 3: [success], 4: [success], 5: [success], 6: [success], 7: [success],
            8: [success], 9: [success]}
    check(got == want, "each request answered once as expected; undecodable ones never (got %r)" % got)
    evals = [a for v, a in log if v == "eval"]
    check(evals.count(SHOW) == 1, "the show script is evaluated once")
    check(("focus", "0") in log, "the keyboard focus is moved into the web view")
    check(evals.count("closeApp()") == 1, "the close request evaluates closeApp() and the window stays")
    keys = [v + " " + a for v, a in log if v in ("key", "syskey")]
    check(keys == ["key 116 handled", "key 123 handled", "key 115 unhandled", "syskey 116 handled"],
          "F5 and F12 are swallowed, F4 is not (got %r)" % keys)
    # The handler is a process of its own, which may still be on its way.
    opened = wait_records(run.opened, lambda t: t.endswith("\n")).split()
    check(opened == [PUBLISHER], "only the publisher's URL, in its own letter case, was opened (got %r)" % opened)
    # What Wine cannot show: the shell finishes its work before the call returns
    # (SEE_MASK_NOASYNC, 0x100), which the missing-runtime path needs as it ends right after.
    asked = [l for l in run.trace if "trace:exec:SHELL_execute " in l and 'file=L"%s"' % PUBLISHER in l]
    masks = [int(re.search(r"mask=0x([0-9a-f]+)", l).group(1), 16) for l in asked]
    check(bool(masks) and masks[0] & 0x100 != 0, "the URL is opened with SEE_MASK_NOASYNC (masks %r)" % masks)


def relayed(lines, exe):
    """The relayed calls that the executable's own code makes on its initial thread (the thread
    that loaded it): [(NAME, ARGS)]. Wine's own processes, started along, are traced too."""
    name = os.path.basename(exe)
    ui = base = None
    for l in lines:
        m = re.match(r'([0-9a-f]+):trace:loaddll:\w+ Loaded L"(.*)" at ([0-9A-Fa-f]+): native', l)
        if m and m.group(2).replace("\\\\", "\\").split("\\")[-1] == name:
            ui, base = m.group(1), int(m.group(3), 16)
    if ui is None:
        return []
    size = os.path.getsize(exe)
    calls = []
    for l in lines:
        c = re.match(r"([0-9a-f]+):Call ([\w.]+)\((.*)\) ret=([0-9a-f]+)$", l)
        if c and c.group(1) == ui and base <= int(c.group(4), 16) < base + size:
            calls.append((c.group(2).split(".")[-1], c.group(3)))
    return calls


def quiet_start_and_end(run):
    """What Wine cannot show, pinned by the calls the executable itself makes: the error mode
    that keeps the system's "insert a disk" box away is set before anything else, and the end
    after the loop is ExitProcess, never the C runtime's exit with its static destructors."""
    calls = relayed(run.relay, run.a.exe)
    print("the UI thread's traced calls:", calls)
    check(calls[:1] == [("SetErrorMode", "00008001")],
          "SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX) comes first")
    check("exit" not in [n for n, _ in calls], "the C runtime's exit is never called")
    check(calls[-1:] == [("ExitProcess", "00000000")], "the loop's end is ExitProcess(0), called by the executable")


def quit_at_once(run):
    with_standin(run)
    rc, log = run.setup(['{"id":1,"method":"quit","params":[]}'],
                        relay=["SetErrorMode", "SetDefaultDllDirectories", "CreateThread", "MessageBoxW", "exit",
                               "ExitProcess"])
    quiet_start_and_end(run)
    check(rc == 0, "a quit as soon as the page has loaded ends the process with exit code 0 (got %s)" % rc)
    one_fade_out(run.alphas)
    common_checks(run, log)
    check(replies(log) == {1: [(True, None)]}, "the quit is answered")
    evals = [a for v, a in log if v == "eval"]
    quit_at = evals.index("window.__lvReply(1,true,null)") if "window.__lvReply(1,true,null)" in evals else -1
    check(SHOW not in evals[quit_at:], "no show step after the quit: the fade-in was cancelled")


OUTSIDE = "https://example.com/"
# What the stand-in tells of the runtime's own doings (see tests/standin/webview/scripted.cpp).
OUTCOMES = ("cancelled", "loaded", "newwindow", "drop", "permission", "download")


def outcomes(log):
    return [(v, a) for v, a in log if v in OUTCOMES]


def sealed(run):
    """Nothing but the page is shown in or beside the view, and only the page is heard: an
    outside navigation, a request from another document (a quit, which would end the run), a
    new window, a dropped file, a permission and a download."""
    with_standin(run)
    rc, log = run.setup([
        "#wait " + SHOW,
        "#navigate " + OUTSIDE,
        "#seen cancelled " + OUTSIDE,
        '#from %s {"id":1,"method":"quit","params":[]}' % OUTSIDE,
        '#from about:blank#other {"id":2,"method":"openUrl","params":["%s"]}' % PUBLISHER,
        "#newwindow " + PUBLISHER,
        "#drop C:\\windows\\win.ini",
        "#permission 3",
        "#download %sa.zip" % OUTSIDE,
        "#seen download",
        '{"id":3,"method":"minimize","params":[]}',
        "#wait __lvReply(3,",
        '{"id":4,"method":"quit","params":[]}',
    ])
    check(rc == 0, "the process ends with exit code 0 after the page's quit (got %s)" % rc)
    common_checks(run, log)
    got = replies(log)
    check(got == {3: [(True, None)], 4: [(True, None)]}, "only the page's requests are answered (got %r)" % got)
    want = [("cancelled", OUTSIDE), ("newwindow", PUBLISHER + " handled"), ("drop", "C:\\windows\\win.ini refused"),
            ("permission", "3 deny"), ("download", OUTSIDE + "a.zip cancelled")]
    check(outcomes(log) == want, "refused, each of them (got %r)" % outcomes(log))
    check(not os.path.exists(run.opened), "nothing was opened")


def renderer_crash(run):
    """The page's renderer ends: the page comes back in the same view, shown, and the wizard
    goes on (its requests answered, the close request asked of it)."""
    with_standin(run)
    rc, log = run.setup([
        "#wait " + SHOW,
        "#crash renderer",
        "#wait " + SHOW,
        '{"id":1,"method":"info","params":[]}',
        '{"id":2,"method":"nope","params":[]}',
        "#wait __lvReply(1,", "#wait __lvReply(2,",
        "#close",
        "#wait closeApp()",
        '{"id":3,"method":"quit","params":[]}',
    ])
    check(rc == 0, "the process ends with exit code 0 after the quit (got %s)" % rc)
    common_checks(run, log, loads=2)
    evals = [a for v, a in log if v == "eval"]
    check(evals.count(SHOW) == 2, "the page shown again is shown too")
    got = replies(log)
    check(sorted(got) == [1, 2, 3] and got[1][0][0] and got[2] == [(False, "action inconnue")] and
          got[3] == [(True, None)], "the page's requests are answered after the crash (got %r)" % got)
    check(evals.count("closeApp()") == 1, "the close request asks the page again")
    one_fade_out(run.alphas, shown=log)


INSTALL_DIR, MEDIA_DIR = "C:\\lvcrash\\Lumavera", "C:\\lvcrash\\Films"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumavera"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
PS_DIR = os.path.join("drive_c", "windows", "system32", "WindowsPowerShell", "v1.0")


def unix(win):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *win[3:].split("\\"))


def install_request(rid=1):
    return json.dumps({"id": rid, "method": "install", "params": [
        {"installDir": INSTALL_DIR, "mediaDir": MEDIA_DIR, "desktop": False, "autostart": False,
         "firewall": False, "launch": False}]}, ensure_ascii=False)


class held_install:
    """An install that waits in its first PowerShell step (the end-to-end tests' gate at Windows
    PowerShell's place) until release(); put back and cleaned up on leaving."""

    def __init__(self, run):
        self.run = run
        self.gate = os.path.join(run.a.work, "gate")
        self.extra = {"LV_E2E_GATE": winpath(self.gate)}

    def __enter__(self):
        shutil.rmtree(unix("C:\\lvcrash"), ignore_errors=True)
        with open(self.gate, "w") as f:
            f.write("closed")
        self.ps = os.path.join(os.environ["WINEPREFIX"], PS_DIR, "powershell.exe")
        self.saved = self.ps + ".lvsaved"
        os.makedirs(os.path.dirname(self.ps), exist_ok=True)
        if os.path.exists(self.ps):
            shutil.copy2(self.ps, self.saved)
        shutil.copy2(self.run.a.gate, self.ps)
        return self

    def release(self):
        if os.path.exists(self.gate):
            os.remove(self.gate)

    def __exit__(self, *exc):
        self.release()  # whatever still waits lets go
        if os.path.exists(self.saved):
            shutil.move(self.saved, self.ps)
        else:
            os.remove(self.ps)
        self.run.reg("delete", UNINSTALL_KEY, "/f")
        self.run.reg("delete", RUN_KEY, "/v", "Lumavera", "/f")
        shutil.rmtree(unix("C:\\lvcrash"), ignore_errors=True)


def wait_log(path, text):
    """Waits (at the hang limit at most) until the stand-in's log holds text."""
    end = time.monotonic() + LIMIT
    while time.monotonic() < end:
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                if text in f.read():
                    return True
        time.sleep(0.05)
    return False


def wait_count(path, text, times):
    """Waits (at the hang limit at most) until the stand-in's log holds text times times."""
    end = time.monotonic() + LIMIT
    while time.monotonic() < end:
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                if f.read().count(text) >= times:
                    return True
        time.sleep(0.05)
    return False


RESUME = "S.installing=true;go(4);"


def browser_crash(run):
    """The browser process ends during an install: the view is made again with all it had, the
    page comes back on the progress screen (after its info answer, whose own step shows the
    welcome screen), follows the run, and shows its end."""
    with_standin(run)
    with held_install(run) as held:
        log_path = os.path.join(run.a.work, "log.txt")
        # Let go of the install only once the page shown again has been brought to the run.
        releaser = threading.Thread(target=lambda: wait_log(log_path, RESUME) and held.release(), daemon=True)
        releaser.start()
        run.env.update(held.extra)
        rc, log = run.setup([
            "#wait " + SHOW,
            install_request(),
            "#wait onProgress(",
            "#crash browser",
            "#wait " + SHOW,
            '{"id":2,"method":"info","params":[]}',
            "#wait " + RESUME,
            "#wait onDone()",
            '{"id":3,"method":"quit","params":[]}',
        ])
        done = os.path.exists(unix(INSTALL_DIR + "\\Lumavera.exe"))
    check(rc == 0, "the process ends with exit code 0 after the quit (got %s)" % rc)
    check(done, "the install completed")
    common_checks(run, log, views=2, loads=2)
    verbs = [v for v, _ in log]
    check(("crash", "browser") in log, "the browser crashed")
    if ("crash", "browser") not in log or verbs.count("environment") < 2:
        return
    remade = log[len(log) - list(reversed(verbs)).index("environment") - 1:]
    evals = [a for v, a in remade if v == "eval"]
    info = [i for i, a in enumerate(evals) if a.startswith("window.__lvReply(2,true,{")]
    resume = [i for i, a in enumerate(evals) if a.startswith(RESUME)]
    check(SHOW in evals, "the page shown again is shown")
    check(len(info) == 1 and len(resume) == 1 and info[0] < resume[0],
          "the page shown again is brought to the run after its info answer (got %r)" % evals)
    if resume:
        check(evals[resume[0] + 1:].count("onDone()") == 1, "and the run's end comes to it (got %r)" % evals)
    check(replies(log).get(3) == [(True, None)], "the quit is answered")


def crash_at_the_end(run):
    """The renderer ends on the finish screen of a fresh install: the page shown again sees the
    installation just made (its info says "update"), yet finishes with the session's wording."""
    with_standin(run)
    with held_install(run) as held:
        held.release()
        run.env.update(held.extra)
        rc, log = run.setup([
            "#wait " + SHOW,
            '{"id":1,"method":"info","params":[]}',
            "#wait __lvReply(1,",
            install_request(2),
            "#wait onDone()",
            "#crash renderer",
            "#wait " + SHOW,
            '{"id":3,"method":"info","params":[]}',
            "#wait " + RESUME,
            '{"id":4,"method":"quit","params":[]}',
        ])
    check(rc == 0, "the process ends with exit code 0 after the quit (got %s)" % rc)
    got = replies(log)
    first, again = (got.get(i, [(False, None)])[0] for i in (1, 3))
    check(first[0] and not first[1]["upgrade"] and again[0] and again[1]["upgrade"],
          "the first page sees no installation, the page shown again the one just made (got %r)" % got)
    evals = [a for v, a in log if v == "eval"]
    resume = [a for a in evals if RESUME in a]
    check(len(resume) == 1 and resume[0].startswith("$('d-title').textContent='Lumavera est installé.';" + RESUME) and
          resume[0].endswith("onDone();"), "the page shown again ends on the fresh install's heading (got %r)" % resume)


def lost(run):
    """Before any run, the view cannot be made again after the browser crashed: the process
    ends with exit code 1 and no message, as when the first creation fails."""
    with_standin(run)
    run.env["LV_STANDIN_FAIL"] = "remake"
    # Both of the loader's calls fail, then the process ends by itself.
    rc, log = run.setup(["#wait " + SHOW, "#crash browser", "#seen environment-failed"])
    check(rc == 1, "the failed creation ends the process with exit code 1 (got %s)" % rc)
    # The old controller closed first (its view already is), then the one new environment, which
    # Microsoft's loader asks of the runtime twice (once more from inside the failed completion).
    check([v for v, _ in log[-7:]] == ["closed", "environment", "environment-failed", "environment", "returned",
                                       "environment-failed", "returned"] and log[-7][1] == "close",
          "the view is made again once, and nothing is asked of it after (got %r)" % log[-8:])
    check(not os.path.exists(run.opened), "nothing was opened")


def read_box(run, title):
    """The texts of the message box titled title once it is on screen, and its X window."""
    pattern = re.sub(r"([.?*+^$()\[\]{}|\\])", r"\\\1", title)  # a title, not a pattern
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % pattern],
                           capture_output=True, text=True, timeout=LIMIT)
    windows = found.stdout.split()
    check(bool(windows), "a box titled %r is on screen" % title)
    shown = json.loads(run.tool("boxtext", title).stdout.decode("utf-8") or "[]")
    return shown, windows[0] if windows else None


def press(run, window, title, *keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=LIMIT, check=False, capture_output=True)
    check(run.tool("foreground", title).returncode == 0, "the box %r takes the keyboard" % title)
    subprocess.run(["xdotool", "key", *keys], timeout=LIMIT, check=False)


QUESTION_TITLE = "Interrompre l'installation ?"
QUESTION_TEXT = "Lumavera ne sera pas utilisable tant que l’installation n’est pas terminée."


def lost_during_install(run):
    """The view cannot be made again during an install: Alt+F4 asks the page's question in a
    message box; "Annuler" lets the run go on, and its end is told in a box of its own, after
    which the installer ends."""
    with_standin(run)
    with held_install(run) as held:
        script = os.path.join(run.a.work, "actions.txt")
        with open(script, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(["#wait " + SHOW, install_request(), "#wait onProgress(", "#crash browser",
                               "#seen environment-failed", "#seen environment-failed", "#close"]) + "\n")
        log_path = os.path.join(run.a.work, "log.txt")
        env = dict(run.env, LV_STANDIN_SCRIPT=winpath(script), LV_STANDIN_LOG=winpath(log_path),
                   LV_STANDIN_FAIL="remake", **held.extra)
        setup = subprocess.Popen([run.a.wine, run.a.exe], env=env)
        rc = None
        try:
            shown, box = read_box(run, QUESTION_TITLE)
            check(QUESTION_TEXT in shown, "the question is the page's, exactly (shown: %r)" % shown)
            if box:
                press(run, box, QUESTION_TITLE, "Return")  # the default button, "Annuler"
            # Answered: the run goes on, held, and the installer with it.
            check(run.tool("gone", QUESTION_TITLE).returncode == 0, "the question is gone")
            check(setup.poll() is None, "Annuler leaves the installer running")
            held.release()
            shown, box = read_box(run, "Lumavera")
            check("Lumavera est installé." in shown, "the end of the run is told (shown: %r)" % shown)
            if box:
                press(run, box, "Lumavera", "Return")
            rc = setup.wait(timeout=LIMIT)
        finally:
            if setup.poll() is None:
                setup.kill()
        done = os.path.exists(unix(INSTALL_DIR + "\\Lumavera.exe"))
    check(rc == 0, "the installer ends with exit code 0 once the end is told (got %s)" % rc)
    check(done, "the install completed")


WINDOW_TITLE = "Installation de Lumavera"


def close_without_page(run):
    """WM_CLOSE while the page is not there to answer closeApp(): before the environment has
    come (its creation never completes), while the controller is made (the runtime then fails
    it from inside DestroyWindow), before the page has ever come in (its navigation never ends,
    or is reported under a name of neither shape and cancelled), while the page has not spoken
    (a mute page), after a renderer exit before the page is back (the error page with and
    without navigations of its own, and before the exit is reported), and while the view is
    made again after a browser crash. Each time the window closes natively and the process ends
    with exit code 0; where the page was shown, the window fades out."""
    with_standin(run)
    log_path = os.path.join(run.a.work, "log.txt")
    script = os.path.join(run.a.work, "actions.txt")
    crashed = ["#wait " + SHOW, "#crash renderer", "#seen error-page", "#close"]
    # (state, LV_STANDIN_FAIL, LV_STANDIN_PLAY, actions ending in the close, or the log line
    # and its count after which the close comes from outside)
    cases = (("page-hang", "page-hang", "", None, ("navigate ", 1)),
             ("srcdoc", "", "uri-other", None, ("cancelled page\n", 1)),
             ("mute page", "mute-page", "", ["#wait " + SHOW, "#close"], None),
             ("environment-hang", "environment-hang", "", None, ("environment-held\n", 1)),
             ("controller abort", "controller-abort", "", None, ("controller-held\n", 1)),
             ("renderer exit", "page-hang-again", "", crashed, None),
             ("renderer exit, error navigation", "page-hang-again", "error-navigation", crashed, None),
             ("renderer exit, error page first", "page-hang-again", "error-first", crashed, None),
             ("remake", "remake-hang", "", ["#wait " + SHOW, "#crash browser", "#seen environment-held", "#close"],
              None))
    for state, fail, play, actions, outside in cases:
        for f in (log_path, script):
            if os.path.exists(f):
                os.remove(f)
        env = dict(run.env, LV_STANDIN_LOG=winpath(log_path), LV_STANDIN_FAIL=fail, LV_STANDIN_PLAY=play)
        if actions:
            with open(script, "w", encoding="utf-8", newline="\n") as f:
                f.write("\n".join(actions) + "\n")
            env["LV_STANDIN_SCRIPT"] = winpath(script)
        watch = subprocess.Popen([run.a.wine, run.a.tool, "alphas", WINDOW_TITLE], env=run.env, stdout=subprocess.PIPE)
        setup = subprocess.Popen([run.a.wine, run.a.exe], env=env)
        rc = None
        try:
            if outside:
                check(wait_count(log_path, *outside), "%s: the runtime got as far as played" % state)
                check(run.tool("close", WINDOW_TITLE).returncode == 0, "%s: the window is asked to close" % state)
            rc = setup.wait(timeout=LIMIT)
            alphas = json.loads(watch.communicate(timeout=LIMIT)[0].decode() or "[]")
        except subprocess.TimeoutExpired:
            pass
        finally:
            for p in (setup, watch):
                if p.poll() is None:
                    p.kill()
        log = read_log(log_path)
        check(rc == 0, "%s: the close ends the process with exit code 0 (got %s)" % (state, rc))
        check(("eval", "closeApp()") not in log, "%s: nothing is asked of a page that is not there" % state)
        if actions and rc == 0:
            print(state + ":")
            one_fade_out(alphas, shown=log)


def unresponsive_during_install(run):
    """The page is reported hung during an install: Alt+F4 asks the page's question in a
    message box, and "Annuler" lets the run go on; once the run has ended, the next Alt+F4 tells
    how it ended in a box, after which the installer ends."""
    with_standin(run)
    with held_install(run) as held:
        script = os.path.join(run.a.work, "actions.txt")
        with open(script, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(["#wait " + SHOW, install_request(), "#wait onProgress(", "#crash unresponsive",
                               "#crash unresponsive", "#close", "#wait onDone()", "#close"]) + "\n")
        log_path = os.path.join(run.a.work, "log.txt")
        env = dict(run.env, LV_STANDIN_SCRIPT=winpath(script), LV_STANDIN_LOG=winpath(log_path), **held.extra)
        setup = subprocess.Popen([run.a.wine, run.a.exe], env=env)
        rc = None
        try:
            shown, box = read_box(run, QUESTION_TITLE)
            check(QUESTION_TEXT in shown, "the question is the page's, exactly (shown: %r)" % shown)
            if box:
                press(run, box, QUESTION_TITLE, "Return")  # the default button, "Annuler"
            check(run.tool("gone", QUESTION_TITLE).returncode == 0, "the question is gone")
            check(setup.poll() is None, "Annuler leaves the installer running")
            held.release()
            shown, box = read_box(run, "Lumavera")
            check("Lumavera est installé." in shown, "the end of the run is told (shown: %r)" % shown)
            if box:
                press(run, box, "Lumavera", "Return")
            rc = setup.wait(timeout=LIMIT)
        finally:
            if setup.poll() is None:
                setup.kill()
        done = os.path.exists(unix(INSTALL_DIR + "\\Lumavera.exe"))
    log = read_log(log_path)
    check(rc == 0, "the installer ends with exit code 0 once the end is told (got %s)" % rc)
    check(done, "the install completed")
    check(("eval", "closeApp()") not in log, "nothing is asked of the hung page")


def close_during_install_without_page(run):
    """Alt+F4 during an install with no page to ask: after a renderer exit before the page is
    back, "Annuler" lets the run go on, and once it has ended the next Alt+F4 tells how in a
    box; while the view is made again after a browser crash, "OK" ends the installer there and
    then. And a view lost after the run has ended tells the end unasked, once the runtime's
    callback has returned."""
    with_standin(run)
    started = ["#wait " + SHOW, install_request(), "#wait onProgress("]
    # (state, LV_STANDIN_FAIL, actions, answer to the question or None, whether the run ends)
    cases = (("renderer exit", "page-hang-again",
              started + ["#crash renderer", "#seen error-page", "#close", "#wait onDone()", "#close"], "Annuler", True),
             ("remake", "remake-hang", started + ["#crash browser", "#seen environment-held", "#close"], "OK", False),
             ("lost after the end", "remake", ["#wait " + SHOW, install_request(), "#wait onDone()", "#crash browser"],
              None, True))
    for state, fail, actions, answer, ends in cases:
        with held_install(run) as held:
            if answer is None:
                held.release()
            script = os.path.join(run.a.work, "actions.txt")
            with open(script, "w", encoding="utf-8", newline="\n") as f:
                f.write("\n".join(actions) + "\n")
            log_path = os.path.join(run.a.work, "log.txt")
            if os.path.exists(log_path):
                os.remove(log_path)
            env = dict(run.env, LV_STANDIN_SCRIPT=winpath(script), LV_STANDIN_LOG=winpath(log_path),
                       LV_STANDIN_FAIL=fail, **held.extra)
            setup = subprocess.Popen([run.a.wine, run.a.exe], env=env)
            rc = None
            try:
                if answer:
                    shown, box = read_box(run, QUESTION_TITLE)
                    check(QUESTION_TEXT in shown, "%s: the question is the page's, exactly (shown: %r)" % (state, shown))
                    if box:
                        # "Annuler" is the default button; "OK" the one before it.
                        press(run, box, QUESTION_TITLE, *(["Return"] if answer == "Annuler" else ["shift+Tab", "Return"]))
                    check(run.tool("gone", QUESTION_TITLE).returncode == 0, "%s: the question is gone" % state)
                    if answer == "OK":
                        rc = setup.wait(timeout=LIMIT)
                        check(os.path.exists(held.gate), "%s: OK ends the installer while the install waits" % state)
                    else:
                        check(setup.poll() is None, "%s: Annuler leaves the installer running" % state)
                        held.release()
                if ends:
                    shown, box = read_box(run, "Lumavera")
                    check("Lumavera est installé." in shown, "%s: the end of the run is told (shown: %r)" % (state, shown))
                    if box:
                        press(run, box, "Lumavera", "Return")
                    rc = setup.wait(timeout=LIMIT)
            finally:
                if setup.poll() is None:
                    setup.kill()
            done = os.path.exists(unix(INSTALL_DIR + "\\Lumavera.exe"))
        log = read_log(log_path)
        check(rc == 0, "%s: the installer ends with exit code 0 (got %s)" % (state, rc))
        check(done == ends, "%s: the install %s" % (state, "completed" if ends else "did not complete"))
        check(("eval", "closeApp()") not in log, "%s: nothing is asked of a page that is not there" % state)


def old_runtime(run):
    """A runtime of the first release, without the newer interfaces: the installer works the
    same; what it cannot turn off there is refused where it shows (a dropped file opens as a
    navigation, which is cancelled)."""
    with_standin(run)
    run.env["LV_STANDIN_OLD"] = "1"
    rc, log = run.setup([
        "#wait " + SHOW,
        '{"id":1,"method":"info","params":[]}',
        "#wait __lvReply(1,",
        "#drop C:\\windows\\win.ini",
        "#seen cancelled file:///",
        '{"id":2,"method":"quit","params":[]}',
    ])
    check(rc == 0, "the process ends with exit code 0 after the quit (got %s)" % rc)
    common_checks(run, log, old=True)
    got = replies(log)
    check(sorted(got) == [1, 2] and got[1][0][0], "the page's requests are answered (got %r)" % got)
    check(outcomes(log) == [("drop", "C:\\windows\\win.ini accepted"), ("cancelled", "file:///C:/windows/win.ini")],
          "the drop's navigation is cancelled (got %r)" % outcomes(log))


CANNOT_SHOW = ("L'installation utilise Microsoft Edge WebView2, qui ne peut pas l'afficher sur ce PC.\n\n"
               "Tu peux le réinstaller. Ouvrir la page de téléchargement de Microsoft ?")


def start(run, name, fail="", play="", actions=None):
    """The installer started with a stand-in log (and actions) of its own: (process, log path)."""
    work = os.path.join(run.a.work, name)
    os.makedirs(work, exist_ok=True)
    log = os.path.join(work, "log.txt")
    env = dict(run.env, LV_STANDIN_LOG=winpath(log), LV_STANDIN_FAIL=fail, LV_STANDIN_PLAY=play)
    if actions:
        script = os.path.join(work, "actions.txt")
        with open(script, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(actions) + "\n")
        env["LV_STANDIN_SCRIPT"] = winpath(script)
    return subprocess.Popen([run.a.wine, run.a.exe], env=env), log


def lost_before_run(run):
    """Before any run, a view that cannot show the page is never a blank window: the installer
    hides it and says so in one box shaped like the missing-runtime question. The page failing
    twice: "Yes" opens the download page. A page that never speaks, and a navigation reported
    under a name of neither shape (cancelled), each given up after two silences, side by side:
    "No" ends the installer. Each time with exit code 0."""
    with_standin(run)
    setup, log_path = start(run, "failed", "page")
    rc = None
    try:
        shown, box = read_box(run, "Lumavera")
        check(CANNOT_SHOW in shown, "failed twice: the box says WebView2 cannot show it (shown: %r)" % shown)
        hidden = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % WINDOW_TITLE],
                                capture_output=True, text=True, timeout=LIMIT).stdout.split()
        check(not hidden, "failed twice: the installer window is hidden under the box")
        if box:
            press(run, box, "Lumavera", "y")
        rc = setup.wait(timeout=LIMIT)
    finally:
        if setup.poll() is None:
            setup.kill()
    log = read_log(log_path)
    check(rc == 0, "failed twice: Yes ends the installer with exit code 0 (got %s)" % rc)
    check([v for v, _ in log].count("navigate") == 2, "failed twice: the page was tried twice")
    opened = wait_records(run.opened, lambda t: t.endswith("\n")).split()
    check(opened == [run.a.download], "failed twice: Yes opens the download page (got %r)" % opened)
    shutil.rmtree(run.opened, ignore_errors=True)

    # Each takes two silences of the page: run together, so that the wait is paid once. Their
    # boxes may stand one on the other: each is answered by its own No button, one at a time.
    slow = {name: start(run, name, fail, play)
            for name, fail, play in (("mute page", "mute-page", ""), ("srcdoc", "", "uri-other"))}
    try:
        for answered in range(1, len(slow) + 1):
            shown = json.loads(run.tool("boxtext", "Lumavera").stdout.decode("utf-8") or "[]")
            check(CANNOT_SHOW in shown, "silent: the box says WebView2 cannot show it (shown: %r)" % shown)
            check(run.tool("answer", "Lumavera", "7").returncode == 0, "silent: No is pressed")  # IDNO
            end = time.monotonic() + LIMIT
            while sum(p.poll() is not None for p, _ in slow.values()) < answered and time.monotonic() < end:
                time.sleep(0.1)
        for name, (setup, log_path) in slow.items():
            rc = setup.wait(timeout=LIMIT)
            log = read_log(log_path)
            verbs = [v for v, _ in log]
            check(rc == 0, "%s: No ends the installer with exit code 0 (got %s)" % (name, rc))
            check(verbs.count("navigate") == 2, "%s: the page was tried twice (got %d)" % (name, verbs.count("navigate")))
            check(("eval", "closeApp()") not in log and not replies(log), "%s: nothing was asked of the page" % name)
    finally:
        for setup, _ in slow.values():
            if setup.poll() is None:
                setup.kill()
    check(not os.path.exists(run.opened), "No opens nothing")


def source_shapes(run):
    """The page's messages name it by the URI its navigation reported while the view keeps
    about:blank, or both name it by neither: either way its requests are served, Alt+F4 asks it,
    and its quit ends the installer."""
    with_standin(run)
    for play in ("source-data", "source-other"):
        setup, log_path = start(run, play, play=play, actions=[
            "#wait " + SHOW,
            '{"id":1,"method":"info","params":[]}',
            "#wait __lvReply(1,",
            "#close",
            "#wait closeApp()",
            '{"id":2,"method":"quit","params":[]}',
        ])
        try:
            rc = setup.wait(timeout=LIMIT)
        finally:
            if setup.poll() is None:
                setup.kill()
        log = read_log(log_path)
        got = replies(log)
        check(rc == 0, "%s: the page's quit ends the installer with exit code 0 (got %s)" % (play, rc))
        check(sorted(got) == [1, 2] and got[1][0][0] and got[2] == [(True, None)],
              "%s: the page's requests are answered (got %r)" % (play, got))
        check([a for v, a in log if v == "eval"].count("closeApp()") == 1, "%s: the close asks the page" % play)


SCENARIOS = {"noRuntime": no_runtime, "requests": requests, "quitAtOnce": quit_at_once, "sealed": sealed,
             "rendererCrash": renderer_crash, "browserCrash": browser_crash, "crashAtTheEnd": crash_at_the_end, "lost": lost,
             "lostDuringInstall": lost_during_install, "oldRuntime": old_runtime,
             "closeWithoutPage": close_without_page, "unresponsiveDuringInstall": unresponsive_during_install,
             "closeDuringInstallWithoutPage": close_during_install_without_page, "lostBeforeRun": lost_before_run,
             "sourceShapes": source_shapes}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("scenario", choices=sorted(SCENARIOS))
    for opt in ("wine", "exe", "tool", "page", "logo", "work", "gate", "download"):
        p.add_argument("--" + opt, required=True)
    args = p.parse_args()
    run = Run(args)
    try:
        SCENARIOS[args.scenario](run)
    finally:
        run.put_back()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
