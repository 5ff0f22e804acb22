#!/usr/bin/env python3
"""Scores the type hints of the `let`s in components' `[logic]` against the Rust compiler's types.

The components of a Kovix project (default: bench/ui_types, screens of ordinary UI code: signals,
lists of the crate's own structs, iterator chains, `format!`, `Option`/`Result` combinators) are
generated as the server generates them (engine_diagnostics --generate) into one crate with the
project's own Rust files, against the framework stand-in tests/fixtures/kovix_standin. The
compiler's type of every `let` binding (without a written type) on a `[logic]` line comes from
`-Zunpretty=thir-tree`; the engine (engine_definitions --hints, through cargo metadata as an
editor's project loads) gives the type hint after each binding's name, asked once per module as
an editor asks. A hint is right when it names the compiler's type (types compared as
types_score.py compares them; a label cut short must be the start of it), wrong when it names
another, and none when there is no hint. `--at-ready` asks as soon as the workspace is ready,
while the standard library is still read behind it.

    ui_types_score.py [--project DIR] [--bin DIR] [--work DIR] [--at-ready] [--show N]
"""

import argparse
import collections
import glob
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import precision  # noqa: E402
import types_score  # noqa: E402

CRATE = "ui_types_check"


def logic_lines(component):
    """The 0-based lines of a component's `[logic]` section."""
    out, inside = set(), False
    for i, line in enumerate(open(component, encoding="utf-8").read().split("\n")):
        if line.startswith("[") and line.rstrip().endswith("]") and not line.startswith("[["):
            inside = line.strip() == "[logic]"
            continue
        if inside:
            out.add(i)
    return out


def build_crate(generator, project, work):
    """The crate of the project's Rust files and generated modules; returns (dir, modules), where
    modules maps each generated file (relative to the crate) to (component, its line map)."""
    crate = os.path.join(work, "ui-crate")
    lib = precision.standin_crate(crate, CRATE.replace("_", "-"), "generated")
    modules = {}
    src = os.path.join(project, "src")
    for path in sorted(glob.glob(os.path.join(src, "**", "*"), recursive=True)):
        rel = os.path.relpath(path, src)
        if path.endswith(".rs"):
            if rel == "lib.rs":
                lib += open(path).read() + "\n"
            else:
                os.makedirs(os.path.dirname(os.path.join(crate, "src", rel)), exist_ok=True)
                shutil.copy(path, os.path.join(crate, "src", rel))
        elif path.endswith(".rsx"):
            out = os.path.join(crate, "src", "generated", "module.rs")
            name = precision.generate(generator, path, out)
            final = os.path.join(crate, "src", "generated", name + ".rs")
            os.replace(out, final)
            os.replace(out + ".map", final + ".map")
            modules[os.path.relpath(final, crate)] = (path, json.load(open(final + ".map")))
            lib += '#[path = "generated/%s.rs"]\npub mod %s;\n' % (name, name)
    open(os.path.join(crate, "src", "lib.rs"), "w").write(lib)
    return crate, modules


def line_of(data, offset):
    return data.count(b"\n", 0, offset)


def hint_right(label, want):
    """Whether a hint's label (`: T`, cut with `…` when long) names the type `want` (normal form)."""
    shown = label.removeprefix(": ")
    if shown.endswith("…"):
        head = types_score.normal(shown[:-1])
        return head is not None and want.startswith(head)
    return types_score.normal(shown) == want


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--project", default=os.path.join(ROOT, "bench", "ui_types"))
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "release", "bench"),
                    help="the directory of engine_definitions and engine_diagnostics")
    ap.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "kovix-ui-types-score"))
    ap.add_argument("--at-ready", action="store_true", help="ask as soon as the workspace is ready")
    ap.add_argument("--show", type=int, default=0, help="print this many wrong and missing hints")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    crate, modules = build_crate(os.path.join(args.bin, "engine_diagnostics"), os.path.abspath(args.project),
                                 args.work)
    # The compiler's trees of an earlier run are of other components.
    for stale in glob.glob(os.path.join(args.work, CRATE + ".deps.*")):
        os.remove(stale)
    cfg = {"dir": crate, "name": CRATE}
    found = []
    logic = {}
    for b in types_score.bindings(cfg, args.work, with_deps=True):
        rel, offset, name, ty, kind = b
        if kind != "let" or rel not in modules:
            continue
        component, line_map = modules[rel]
        if component not in logic:
            logic[component] = logic_lines(component)
        data = open(os.path.join(crate, rel), "rb").read()
        at = line_map[line_of(data, offset)] if line_of(data, offset) < len(line_map) else None
        if at is None or at not in logic[component]:
            continue
        found.append((rel, offset, name, ty, component, at))
    cmd = [os.path.join(args.bin, "engine_definitions"), crate, "--cargo", "--hints"]
    if args.at_ready:
        cmd.append("--at-ready")
    env = dict(os.environ, CARGO_TARGET_DIR=os.path.join(args.work, "target"))
    inp = "".join("%s\t%d\n" % (b[0], b[1]) for b in found)
    out = subprocess.run(cmd, input=inp, capture_output=True, text=True, check=True, env=env).stdout.splitlines()
    rows = collections.defaultdict(collections.Counter)
    notes = []
    for b, label in zip(found, out):
        row = rows[os.path.relpath(b[4], args.project)]
        row["lets"] += 1
        want = types_score.normal(b[3])
        if want is None:
            continue
        row["scored"] += 1
        if label == "-":
            notes.append("   none: %s:%d %s: %s" % (os.path.relpath(b[4], args.project), b[5] + 1, b[2], b[3]))
            continue
        row["shown"] += 1
        if hint_right(label, want):
            row["right"] += 1
        else:
            notes.append("   wrong: %s:%d %s: %s, hint %s" % (os.path.relpath(b[4], args.project), b[5] + 1, b[2],
                                                               b[3], label))
    print("%-32s %6s %7s %7s %7s %7s %7s" % ("component", "lets", "scored", "shown", "right", "right%", "wrong"))
    total = collections.Counter()
    for name in sorted(rows):
        print_row(name, rows[name])
        total.update(rows[name])
    print_row("all components", total)
    for n in notes[:args.show]:
        print(n)


def print_row(label, r):
    pct = 100.0 * r["right"] / r["scored"] if r["scored"] else 0.0
    print("%-32s %6d %7d %7d %7d %6.1f%% %7d" % (label, r["lets"], r["scored"], r["shown"], r["right"], pct,
                                                 r["shown"] - r["right"]))


if __name__ == "__main__":
    main()
