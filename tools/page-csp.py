#!/usr/bin/python3
"""Checks the installer page's Content-Security-Policy against the page itself.

    tools/page-csp.py PAGE          exits 1, saying what to write, when the policy is stale
    tools/page-csp.py --fix PAGE    writes the policy for the page's present script and style

The policy is the first element of the page's head. It allows the page's one inline script and
one inline style by their SHA-256 hashes, the logo's data URL, and nothing else: so the hashes
change whenever the script or the style does, and a page shipped with old ones would run
neither.
"""
import base64
import hashlib
import re
import sys

TAG = re.compile(r'<head>\s*<meta http-equiv="Content-Security-Policy" content="([^"]*)">')


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def policy(page):
    """The policy the page needs, or an error text."""
    found = {}
    for kind in ("script", "style"):
        bodies = re.findall(r"<%s>(.*?)</%s>" % (kind, kind), page, re.S)
        if len(bodies) != 1 or re.search(r"<%s[\s>]" % kind, page.replace("<%s>" % kind, "", 1)):
            return None, "the page must hold exactly one inline <%s> and no other" % kind
        found[kind] = digest(bodies[0])
    return ("default-src 'none'; script-src %s; style-src %s; img-src data:; base-uri 'none'; "
            "form-action 'none'" % (found["script"], found["style"])), None


def main(argv):
    fix = argv[1:2] == ["--fix"]
    path = argv[-1]
    with open(path, encoding="utf-8", newline="") as f:
        page = f.read()
    want, error = policy(page)
    if error:
        print("%s: %s" % (path, error), file=sys.stderr)
        return 1
    tag = TAG.search(page)
    if tag and tag.group(1) == want:
        return 0
    if fix and tag:
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(page[:tag.start(1)] + want + page[tag.end(1):])
        return 0
    if not tag:
        print('%s: the head must begin with <meta http-equiv="Content-Security-Policy" content="...">'
              % path, file=sys.stderr)
    else:
        print("%s: the Content-Security-Policy is stale for the page's script or style; it must read\n"
              "  %s\n(tools/page-csp.py --fix %s writes it)" % (path, want, path), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
