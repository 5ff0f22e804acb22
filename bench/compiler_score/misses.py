#!/usr/bin/env python3
"""Groups the unanswered uses that score.py --show-missing printed, by kind, with each use's line.

    score.py --show-missing 5000 ... > out.txt; misses.py out.txt [--kind method] [--registry DIR]
"""

import argparse
import collections
import glob
import os
import re

LINE_RE = re.compile(r"^   missing: (\S+):(\d+) (\S+) \((.*)\)$")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("output")
    ap.add_argument("--kind", default=None)
    ap.add_argument("--registry", default="/usr/share/cargo/registry")
    ap.add_argument("--most", type=int, default=60)
    args = ap.parse_args()
    crate = None
    by_kind = collections.defaultdict(list)
    for line in open(args.output):
        head = re.match(r"^(\S+) (?:\+deps )?\(\d+ lines\)", line)
        if head:
            crate = head.group(1)
        m = LINE_RE.match(line.rstrip("\n"))
        if m and crate:
            by_kind[m.group(4)].append((crate, m.group(1), int(m.group(2)), m.group(3)))
    for kind, uses in sorted(by_kind.items(), key=lambda kv: -len(kv[1])):
        print("%s: %d" % (kind, len(uses)))
        if args.kind and kind != args.kind:
            continue
        for crate, rel, off, name in uses[:args.most]:
            dirs = sorted(glob.glob(os.path.join(args.registry, crate + "-[0-9]*")))
            if not dirs:
                continue
            data = open(os.path.join(dirs[-1], rel), "rb").read()
            start = data.rfind(b"\n", 0, off) + 1
            end = data.find(b"\n", off)
            text = data[start:end].decode("utf-8", "replace").strip()
            print("  %s %s:%d %s | %s" % (crate, rel, data.count(b"\n", 0, off) + 1, name, text[:150]))


if __name__ == "__main__":
    main()
