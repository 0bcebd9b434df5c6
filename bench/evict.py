#!/usr/bin/env python3
"""Drops one folder's files from the page cache (posix_fadvise DONTNEED on each), so that the
next build reads them from the disk, without touching the rest of the machine's cache.

Usage: evict.py FOLDER...
"""
import os
import sys


def main(argv):
    for top in argv[1:]:
        for dirpath, _, filenames in os.walk(top):
            for name in filenames:
                path = os.path.join(dirpath, name)
                if os.path.islink(path):
                    continue
                fd = os.open(path, os.O_RDONLY)
                try:
                    os.fsync(fd)  # dirty pages are not dropped
                    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
                finally:
                    os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
