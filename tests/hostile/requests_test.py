#!/usr/bin/env python3
"""Hostile page input against the real LumaveraSetup.exe under Wine, through the stand-in runtime:
a thousand malformed, mutated or merely odd request texts, then one info request. The installer
must not crash, must answer every decodable request exactly once and no undecodable one, must
still answer the final info, and must open no URL but the publisher's own.

Uses the host scenarios' helpers (stand-in registration, the browserless URL handler, the log).
"""
import argparse
import json
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import scenarios as host  # noqa: E402

UNKNOWN = (False, "action inconnue")
FINAL = 424242


def req(i, method, params):
    return json.dumps({"id": i, "method": method, "params": params}, ensure_ascii=False)


def sendable(t):
    # One line each; a line beginning with '#' would be a stand-in action.
    return t.strip() != "" and not t.startswith("#") and not any(c in t for c in "\r\n\0\u2028\u2029\x85")


def python_rejects(t):
    try:
        json.loads(t)
        return False
    except (ValueError, RecursionError):
        return True


def generate(publisher, rnd):
    """(texts, expected) where expected maps each decodable id to None (any one reply) or the
    exact (ok, value) wanted; the undecodable texts have no entry."""
    texts, want = [], {}
    ids = iter(range(1000, 100000))

    def decodable(method, params, expect=None, i=None):
        i = next(ids) if i is None else i
        texts.append(req(i, method, params))
        want[i] = expect

    # Odd methods, each a method that does not exist: compared byte for byte.
    methods = ["Info", "INFO", "info ", " info", "info\u0000", "quit ", "Quit", "QUIT", "drag\t", "Drag",
               "minimise", "mínimize", "openURL", "openurl", "listdir", "ListDir", "MkDir", "Install", "LAUNCH",
               "", "__proto__", "constructor", "toString", "hasOwnProperty", "valueOf", "\u202Einfo",
               "i\u0301nfo", "ｉｎｆｏ", "😀", "q" * 10000, "free\u200B", "null", "undefined", "0"]
    junk = [[], [None], [1], [True], [{}], [[]], ["x"], ["\u0000"], [1e308], [-0.0], [{"a": [1, {"b": None}]}],
            ["'; calc; '"], ["\\\\?\\C:\\"], ["😀" * 100], [list(range(50))], ["x" * 20000]]
    for m in methods:
        for p in rnd.sample(junk, 7):
            decodable(m, p, UNKNOWN)
    # Ids at the edges: all integers that fit 64 bits.
    for i in (0, -1, -9223372036854775808, 9223372036854775807, 9007199254740993):
        decodable("nope", [], UNKNOWN, i)
    texts.append('{"method":"nope2","id":77,"extra":{"x":[1,2,{"y":"z"}]},"params":[]}')
    want[77] = UNKNOWN
    texts.append('  \t{ "id" : 78 , "method" : "nope" , "params" : [ 1 , "a" ] }\t ')
    want[78] = UNKNOWN
    texts.append('{"id":79,"id":80,"method":"nope","params":[]}')  # the last key wins
    want[80] = UNKNOWN
    # A parameter is kept as raw JSON until a handler reads it, so a number out of range is no
    # reason to drop the request.
    texts.append('{"id":81,"method":"info","params":[1e999]}')
    want[81] = None

    # Known methods with parameters of every wrong kind: any one answer, never a crash.
    harmless = ["info", "free", "listDir"]
    odd = [[], [None], [1], [{}], [[]], [""], ["\u0000"], ["C:\\nope\\..\\..\\..\\.."], ["\\\\?\\"],
           ["\\\\.\\PhysicalDrive0"], ["CON"], ["C:\\CON\\NUL"], ["Z:"], ["Z:\\nonexistent\\x"], ["x" * 5000],
           ["\\\\nohost\\noshare"], ["C:\\'$`\"%!^&();"], ["C:\\" + "a\\" * 2000]]
    for m in harmless:
        for p in odd:
            decodable(m, p)
    for p in [[], [1], ["x"], [[]], [None], [{"installDir": 1, "mediaDir": None}],
              [{"installDir": "rel", "mediaDir": "rel"}], [{"installDir": "C:dossier", "mediaDir": "\\dossier"}]]:
        decodable("install", p)  # never a complete pair of folders: refused by the folder check
    for p in [["C:\\"], [], [None, None], ["C:\\", "a\\b"], ["C:\\", "x:"]]:
        decodable("mkdir", p)  # refused names only: nothing is made

    # Look-alikes of the publisher's address: answered, never opened.
    host_part = publisher.split("//", 1)[1].rstrip("/")
    looks = [publisher.upper(), publisher.replace("https", "HTTPS"), publisher.replace("https", "http"),
             publisher.rstrip("/"), publisher.rstrip("/") + ".evil.example/", publisher.rstrip("/") + "x/",
             publisher.rstrip("/") + "@evil.example/", publisher.rstrip("/") + ":443/",
             publisher.replace("https://", "https:/"), publisher.replace("https://", "https:\\\\"),
             " " + publisher, "\u200B" + publisher, "javascript:location='" + publisher + "'",
             "file:///C:/windows/system32/calc.exe", "ftp://" + host_part + "/", "//" + host_part + "/",
             publisher.replace(".", "\u3002"), publisher.replace("a", "\u0430", 1), ""]
    for u in looks:
        decodable("openUrl", [u], (True, None))
    decodable("openUrl", [1], (True, None))

    # Undecodable by rule: valid JSON, but not a request.
    bad = ['[]', '[{"id":1,"method":"info","params":[]}]', '"info"', '1', 'null', 'true', '{}x', '{"id":1} {}',
           '{"id":"1","method":"info","params":[]}', '{"id":1.5,"method":"info","params":[]}',
           '{"id":1e2,"method":"info","params":[]}', '{"id":true,"method":"info","params":[]}',
           '{"id":null,"method":"info","params":[]}', '{"id":[],"method":"info","params":[]}',
           '{"id":9223372036854775808,"method":"info","params":[]}',
           '{"id":-9223372036854775809,"method":"info","params":[]}',
           '{"id":1,"method":7,"params":[]}', '{"id":1,"method":null,"params":[]}',
           '{"id":1,"method":["info"],"params":[]}', '{"id":1,"method":{},"params":[]}',
           '{"id":1,"method":"info","params":"x"}', '{"id":1,"method":"info","params":{}}',
           '{"id":1,"method":"info","params":null}', '{"id":1,"method":"info","params":1}',
           '{"id":1,"method":"info","params":[' + "[" * 600 + "]" * 600 + ']}',
           '{"id":1,"method":"info","params":[' + "[" * 100000 + "]" * 100000 + ']}',
           '{"id":1,"method":"info","params":' + "[" * 100000 + '}',
           '{"id":1,"method":"info","params":[{"a":' * 3000 + "1" + "}" * 3000 + ']}',
           '\ufeff{"id":1,"method":"info","params":[]}', '{"id":1,"method":"info","params":[NaN]}',
           "{'id':1,'method':'info','params':[]}",
           '{id:1,method:"info",params:[]}', '{"id":1,"method":"info","params":[],}', '{"id":01,"method":"info"}',
           '{"id":1,"method":"info","params":["\\x"]}', '{"id":1,"method":"info","params":["\\ud800"]}x',
           '{"id":1,"method":"in\tfo","params":[]}', '{"id":1,"method":"info","params":[]} /* */']
    for b in bad:
        if sendable(b):
            texts.append(b)
    # Messages posted as JSON values instead of text: not a request either.
    texts.append("#json " + req(70000, "info", []))
    texts.append("#json [1,2]")

    # Mutations of good requests that no JSON reader takes, to a thousand texts in all.
    bases = [req(1, "info", []), req(2, "free", ["C:\\"]), req(3, "listDir", [""]), req(4, "openUrl", [publisher]),
             req(5, "nope", [{"a": [1, 2.5e-3, None, True]}]), req(6, "quit", [])]
    alphabet = list('{}[]":,\\0123456789.-+eE tfnul') + ["\t", "é", "😀", "\u2028", "\uFFFF"]
    while len(texts) < 1000:
        t = rnd.choice(bases)
        for _ in range(rnd.randint(1, 4)):
            k = rnd.randrange(len(t) + 1)
            op = rnd.randrange(5)
            if op == 0:
                t = t[:k] + t[k + 1:]
            elif op == 1:
                t = t[:k] + rnd.choice(alphabet) + t[k:]
            elif op == 2:
                t = t[:k] + rnd.choice(alphabet) + t[k + 1:]
            elif op == 3:
                t = t[:k]
            else:
                j = rnd.randrange(len(t) + 1)
                t = t[:k] + t[min(j, k):max(j, k)] + t[k:]
        if sendable(t) and python_rejects(t):
            texts.append(t)
    return texts, want


def main():
    p = argparse.ArgumentParser()
    for opt in ("wine", "exe", "tool", "page", "logo", "work", "publisher"):
        p.add_argument("--" + opt, required=True)
    a = p.parse_args()
    texts, want = generate(a.publisher, random.Random(20261219))
    controls = [a.publisher, a.publisher + "aide"]
    run = host.Run(a)
    try:
        host.with_standin(run)
        actions = ["#wait " + host.SHOW] + texts
        # Every decodable request answered before the controls and the final info.
        actions += ["#wait window.__lvReply("] * len(want)
        # The second control only once the first is answered: Wine's CreateProcess, started by
        # two threads of one process at once, can fail (error 1359) under load, and the shell
        # then opens nothing; a page asks for one address per click.
        actions += [req(90001, "openUrl", [controls[0]]), "#wait window.__lvReply(90001,",
                    req(90002, "openUrl", [controls[1]]), req(FINAL, "info", [])]
        actions += ["#wait window.__lvReply("] * 2
        actions += [req(90003, "quit", [])]
        rc, log = run.setup(actions)
    finally:
        run.put_back()
    got = host.replies(log)
    host.check(rc == 0, "the installer ended normally after %d hostile texts (exit code %s)" % (len(texts), rc))
    bad_actions = [x for v, x in log if v in ("bad-action", "timeout")]
    host.check(not bad_actions, "the scenario ran as written (%r)" % bad_actions[:3])
    final = got.pop(FINAL, [])
    host.check(len(final) == 1 and final[0][0] and isinstance(final[0][1], dict),
               "the final info is still answered, with the install information (%r)" % final)
    for i in (90001, 90002, 90003):
        host.check(got.pop(i, []) == [(True, None)], "request %d answered with success" % i)
    extra = sorted(set(got) - set(want))
    host.check(not extra, "no undecodable text was answered (answered ids %r)" % extra[:10])
    missing = sorted(set(want) - set(got))
    host.check(not missing, "every decodable request was answered (missing %r)" % missing[:10])
    twice = sorted(i for i, r in got.items() if len(r) != 1)
    host.check(not twice, "each was answered once (%r)" % twice[:10])
    wrong = [(i, got[i][0], e) for i, e in want.items() if e is not None and got.get(i) and got[i][0] != e]
    host.check(not wrong, "each answered as expected (%r)" % wrong[:5])
    # The handler is a process of its own: wait for the controls' two lines (generous limit).
    opened = host.wait_records(run.opened, lambda t: t.count("\n") >= len(controls)).split("\n")[:-1]
    host.check(sorted(opened) == sorted(controls), "only the publisher's own addresses were opened (got %r)" % opened)
    print("%d texts sent, %d decodable, %d answered" % (len(texts), len(want), len(got) + 4))
    return 1 if host.failures else 0


if __name__ == "__main__":
    sys.exit(main())
