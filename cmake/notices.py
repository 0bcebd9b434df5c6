#!/usr/bin/env python3
"""Writes the third-party notices of what the two programs link, each text taken from where it
is shipped: Microsoft's licence from the WebView2 package, the others from Debian's copyright
files (machine-readable format) of the packages the build uses.

Usage: notices.py OUT WEBVIEW2_LICENSE WEBVIEW2_VERSION ISAL_COPYRIGHT ISAL_VERSION MINGW_COPYRIGHT
"""
import sys


def paragraphs(path):
    """The copyright file's paragraphs, each a dict of field -> text (continuation lines kept)."""
    out, cur, key = [], {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line.strip():
                if cur:
                    out.append(cur)
                cur, key = {}, None
            elif line[0] in " \t" and key:
                cur[key] += "\n" + line
            else:
                key, _, value = line.partition(":")
                cur[key] = value.strip()
    if cur:
        out.append(cur)
    return out


def body(text):
    """A field's continuation lines as plain text: one space of indent off, "." for a blank line."""
    lines = text.split("\n")[1:]
    return "\n".join("" if l.strip() == "." else l[1:] for l in lines).rstrip() + "\n"


def notice(path, files):
    """The copyright and licence text of the paragraph whose Files field starts with files."""
    ps = paragraphs(path)
    p = next((p for p in ps if "Files" in p and p["Files"].split()[0] == files), None)
    if p is None:
        sys.exit("notices.py: %s has no Files: %s" % (path, files))
    name = p["License"].split("\n")[0].strip()
    text = body(p["License"])
    if not text.strip():  # the text is in the licence's own paragraph
        lic = next((q for q in ps if "Files" not in q and q.get("License", "").split("\n")[0].strip() == name), None)
        if lic is None:
            sys.exit("notices.py: %s has no text for %s" % (path, name))
        text = body(lic["License"])
    holders = "\n".join(l.strip() for l in p["Copyright"].split("\n"))
    return "Copyright: %s\nLicence: %s\n\n%s" % (holders, name, text)


def main():
    out, wv2_license, wv2_version, isal, isal_version, mingw = sys.argv[1:]
    with open(wv2_license, encoding="utf-8-sig") as f:
        microsoft = f.read().replace("\r\n", "\n").rstrip() + "\n"
    sections = [
        ("Microsoft Edge WebView2 loader (WebView2LoaderStatic.lib, NuGet package Microsoft.Web.WebView2 %s),"
         " linked into LumaveraSetup.exe" % wv2_version, microsoft),
        ("Intel ISA-L %s (Intelligent Storage Acceleration Library), linked into both programs" % isal_version,
         notice(isal, "*")),
        ("MinGW-w64 runtime: its C run-time start-up code and support library, linked into both programs",
         notice(mingw, "*") + "\nThe start-up files themselves (mingw-w64-crt/crt):\n" + notice(mingw, "mingw-w64-crt/crt/*")),
        ("MinGW-w64 winpthreads, the POSIX threads library, linked into both programs",
         notice(mingw, "mingw-w64-libraries/winpthreads/*") + "\n" +
         notice(mingw, "mingw-w64-libraries/winpthreads/include/pthread.h")),
    ]
    rule = "=" * 78
    text = ("Lumavera Setup: third-party notices\n\n"
            "LumaveraSetup.exe and Desinstaller.exe include the following third-party software,\n"
            "each under the terms reproduced here.\n")
    for title, notice_text in sections:
        text += "\n%s\n%s\n%s\n\n%s" % (rule, title, rule, notice_text)
    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(text)


main()
