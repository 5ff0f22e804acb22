#!/usr/bin/env python3
"""Scores the types the engine shows for bindings against the Rust compiler's own.

Every binding a pattern introduces in a crate's own text (a `let`, a parameter, a `match` arm, a
`for` loop; not `self`, not one a macro produced) is taken with its type from
`rustc -Zunpretty=thir-tree`; the engine (engine_definitions --hover, beside this script) is asked
for the hover at the binding's name, and the type after `name: ` is compared with the compiler's.
Each binding is counted under its kind: `let` (the name a `let` binds, without a written type),
`typed let`, `parameter` (a function's, the pattern being the name alone), `closure parameter` (one
without a written type), `typed closure parameter`, and `pattern` (the names inside a destructuring
pattern: `let (a, b)`, `if let Some(x)`, `for x in`, match arms, parameters' patterns).
Types are compared without paths, lifetimes, white space and defaulted allocator or hasher
arguments (`std::vec::Vec<u8, Global>` is `Vec<u8>`); a type no one can write (a closure, an
opaque type) is not scored. An answer without a type is counted as not shown, never as wrong.

    types_score.py [--crates a,b,...] [--dep-crates a,b,...] [--work DIR] [--engine PATH]
                   [--registry DIR] [--show-wrong N] [--show-missing N] [--hints]

With `--hints` the `let`s are scored a second time by their inlay type hints (`let hint`, asked
once per file as an editor asks them): a hint is right when it shows the hover's type as the hint
cuts it and the hover's type is right; `hint≠hover` counts hints that show another type than the
hover, or a type where the hover has none.

The compiler's trees are kept in the work directory, shared with score.py.
"""

import argparse
import collections
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score  # noqa: E402

LIFETIME_RE = re.compile(r"'(\{erased\}|[A-Za-z_][A-Za-z0-9_]*)\s*")
BOUND_LIFETIME_RE = re.compile(r"\s*\+\s*(?=[,>)\]]|$)")
PATH_RE = re.compile(r"\b(?:[A-Za-z_][A-Za-z0-9_]*::)+")
PARAM_RE = re.compile(r"/#\d+")
DEFAULTED = (", Global>", ", RandomState>")
LENGTH_RE = re.compile(r"\b(\d+)_usize\b")
# The compiler writes the non-zero integers as `NonZero<u8>` since `NonZeroU8` became its alias; the
# library sources the engine reads may still declare `NonZeroU8` as a type of its own. Both name one
# type.
NONZERO_RE = re.compile(r"\bNonZero<([iu](?:8|16|32|64|128|size))>")
KINDS = ["let", "typed let", "pattern", "parameter", "closure parameter", "typed closure parameter",
         "let hint"]
# Inlay hints cut longer labels to this many bytes, the last one an ellipsis (ide/inlay_hints.cpp).
HINT_LABEL_BYTES = 25


def cut_label(text):
    data = text.encode("utf-8")
    if len(data) <= HINT_LABEL_BYTES:
        return text
    return data[:HINT_LABEL_BYTES - 1].decode("utf-8", "ignore") + "…"


def without_impl_paths(t):
    """The type without the `<impl Trait for Type>::` segments of the paths to items declared in a
    method's body, which no one can write either."""
    while True:
        at = t.find("<impl ")
        if at < 0:
            return t
        depth, end = 0, at
        while end < len(t):
            depth += {"<": 1, ">": -1}.get(t[end], 0)
            if depth == 0:
                break
            end += 1
        if not t.startswith("::", end + 1):
            return t
        t = t[:at] + t[end + 3:]


def normal(ty):
    """The compiler's or the engine's type text in one spelling; None when it cannot be written."""
    t = LIFETIME_RE.sub("", without_impl_paths(ty))
    if "{" in t:
        return None
    t = BOUND_LIFETIME_RE.sub("", t)
    t = PARAM_RE.sub("", t)
    t = PATH_RE.sub("", t)
    t = LENGTH_RE.sub(r"\1", t).replace(" ", "")
    t = NONZERO_RE.sub(lambda m: "NonZero" + m.group(1).capitalize(), t)
    # Arguments that were only lifetimes leave their commas and brackets behind.
    while True:
        u = t.replace("<,", "<").replace(",,", ",").replace(",>", ">").replace("<>", "")
        if u == t:
            break
        t = u
    for d in DEFAULTED:
        t = t.replace(d.replace(" ", ""), ">")
    return t


def ascribed(pat):
    """Whether a THIR pattern carries a written type (`let x: T`)."""
    extra = pat[1].get("extra")
    if not isinstance(extra, list):
        return False
    asc = extra[1].get("ascriptions")
    return isinstance(asc, list) and bool(asc[2])


def top_kinds(body):
    """id of each pattern that is a whole `let` pattern or a whole parameter -> the kind its binding
    has when the pattern is a name alone; bindings anywhere else are `pattern`."""
    kinds = {}
    closure = "{closure#" in body[0]
    params = body[1].get("params")
    for p in (params[2] if isinstance(params, list) else []):
        if not isinstance(p, list) or p[0] != "Param":
            continue
        inner = p[1].get("param")
        pat = inner[2][0] if isinstance(inner, list) and inner[2] else None
        if isinstance(pat, list) and pat[0] == "Pat":
            typed = p[1].get("ty_span", "None") != "None"
            kinds[id(pat)] = ("typed closure parameter" if typed else "closure parameter") if closure else "parameter"
    for n in score.walk(body):
        if n[0] == "Let" and isinstance(n[1].get("pattern"), list):
            pat = n[1]["pattern"]
            kinds[id(pat)] = "typed let" if ascribed(pat) else "let"
    return kinds


def bindings(cfg, work, with_deps=False):
    """(file, name offset, name, type, kind) of every binding written in the crate's own text."""
    thir = score.cargo_dump(cfg["dir"], cfg["name"], "thir", work) if with_deps else score.rustc_dump(cfg, "thir", work)
    texts = score.Texts(cfg["dir"])
    seen, out = set(), []
    for body in score.parse_tree(score.lines_of(thir), thir=True):
        kinds = top_kinds(body)
        for n in score.walk(body):
            name, fields, items = n
            if name != "Pat":
                continue
            kind = fields.get("kind")
            if not isinstance(kind, list) or not kind[2] or kind[2][0][0] != "Binding":
                continue
            b = kind[2][0][1]
            bname = b.get("name", "").strip('"')
            ty = b.get("ty", "")
            span = score.span_of(texts, fields.get("span"))
            if not span or not span[3] or bname in ("self", "") or not isinstance(ty, str):
                continue
            rel, start, end, _ = span
            data = texts.get(rel)[0]
            at = next((i for i in range(start, end) if score.word_at(data, i, bname)), None)
            if at is None or (rel, at) in seen:
                continue
            seen.add((rel, at))
            out.append((rel, at, bname, ty, kinds.get(id(n), "pattern")))
    return out


def shown_type(line, name):
    """The type an engine hover line gives a binding (`let x: u8`, `x: u8`), or None."""
    if line == "-":
        return None
    line = line.removeprefix("let ").removeprefix("mut ")
    head = name + ": "
    return line[len(head):] if line.startswith(head) else None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--crates", default=",".join(score.DEFAULT_CRATES))
    ap.add_argument("--dep-crates", default="",
                    help="crates scored with their dependencies, through cargo, as score.py does them")
    ap.add_argument("--registry", default=score.DEFAULT_REGISTRY)
    ap.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "kovix-compiler-score"))
    ap.add_argument("--engine", default=None, help="the engine_definitions program")
    ap.add_argument("--show-wrong", type=int, default=0, help="print this many wrong types per crate")
    ap.add_argument("--show-missing", type=int, default=0, help="print this many bindings shown without a type")
    ap.add_argument("--hints", action="store_true", help="score the lets' inlay type hints too")
    args = ap.parse_args()
    engine = args.engine or os.path.join(score.HERE, "..", "..", "build", "release", "bench", "engine_definitions")
    os.makedirs(args.work, exist_ok=True)
    print("%-14s %-23s %8s %7s %7s %7s %7s %7s" % ("crate", "kind", "bindings", "scored", "shown", "right",
                                                      "right%", "wrong"))
    total = collections.defaultdict(collections.Counter)
    jobs = [(c, False) for c in args.crates.split(",") if c] + [(c, True) for c in args.dep_crates.split(",") if c]
    for name, with_deps in jobs:
        cfg = score.crate_config(args.registry, name)
        if not cfg:
            print("%s: not installed under %s" % (name, args.registry), file=sys.stderr)
            continue
        env = dict(os.environ)
        if with_deps:
            # A Cargo project of the crate and its installed dependencies, loaded as an editor's is.
            proj = score.dependency_project(args.registry, cfg, args.work)
            if not proj:
                continue
            cfg = dict(cfg, dir=proj, features=[])
            env["CARGO_TARGET_DIR"] = os.path.join(args.work, "target")
        found = bindings(cfg, args.work, with_deps)
        cmd = [engine, cfg["dir"], "--hover"] + (["--cargo"] if with_deps else [])
        for f in cfg["features"]:
            cmd += ["--feature", f]
        inp = "".join("%s\t%d\n" % (b[0], b[1]) for b in found)
        out = subprocess.run(cmd, input=inp, capture_output=True, text=True, check=True,
                             env=env).stdout.splitlines()
        hints = {}
        if args.hints:
            lets = [b for b in found if b[4] == "let"]
            inp = "".join("%s\t%d\n" % (b[0], b[1]) for b in lets)
            shown_hints = subprocess.run([engine, cfg["dir"], "--hints"] + cmd[3:], input=inp, capture_output=True,
                                         text=True, check=True, env=env).stdout.splitlines()
            hints = {(b[0], b[1]): h for b, h in zip(lets, shown_hints)}
        rows = collections.defaultdict(collections.Counter)
        wrong = []
        missing = []
        disagree = []
        for b, line in zip(found, out):
            if (b[0], b[1]) in hints:
                want = normal(b[3])
                got = shown_type(line, b[2])
                hint = hints[(b[0], b[1])]
                hint = None if hint == "-" else hint.removeprefix(": ")
                row = rows["let hint"]
                row["bindings"] += 1
                if hint is not None and (got is None or hint != cut_label(got)):
                    disagree.append((b, got, hint))
                if want is not None:
                    row["scored"] += 1
                    if hint is not None:
                        row["shown"] += 1
                        if got is not None and hint == cut_label(got) and normal(got) == want:
                            row["right"] += 1
                        else:
                            wrong.append((b, "hint " + hint))
            row = rows[b[4]]
            row["bindings"] += 1
            want = normal(b[3])
            if want is None:
                continue
            row["scored"] += 1
            got = shown_type(line, b[2])
            if got is None:
                missing.append(b)
                continue
            row["shown"] += 1
            if normal(got) == want:
                row["right"] += 1
            else:
                wrong.append((b, got))
        print_rows(name, rows)
        if args.hints:
            print("%-14s %-23s hint≠hover %d" % ("", "", len(disagree)))
            for b, got, hint in disagree[:args.show_wrong]:
                print("   hint≠hover: %s:%d %s: hover %s, hint %s" % (b[0], b[1], b[2], got, hint))
        for b, got in wrong[:args.show_wrong]:
            print("   wrong: %s:%d %s (%s): %s, shown %s" % (b[0], b[1], b[2], b[4], b[3], got))
        for b in missing[:args.show_missing]:
            print("   missing: %s:%d %s (%s): %s" % (b[0], b[1], b[2], b[4], b[3]))
        for k, r in rows.items():
            total[k].update(r)
    print()
    print_rows("all crates", total)


def print_rows(label, rows):
    """One row per kind, then the crate's total."""
    all_kinds = collections.Counter()
    for kind in KINDS:
        r = rows.get(kind)
        if not r or not r["bindings"]:
            continue
        print_row(label, kind, r)
        label = ""
        if kind != "let hint":  # the lets again
            all_kinds.update(r)
    print_row(label, "all", all_kinds)
    if all_kinds["scored"]:
        print("%-14s %-23s wrong %.2f%% of scored" % ("", "", 100.0 * (all_kinds["shown"] - all_kinds["right"]) /
                                                      all_kinds["scored"]))


def print_row(label, kind, r):
    pct = 100.0 * r["right"] / r["scored"] if r["scored"] else 0.0
    print("%-14s %-23s %8d %7d %7d %7d %6.1f%% %7d" % (label, kind, r["bindings"], r["scored"], r["shown"],
                                                        r["right"], pct, r["shown"] - r["right"]))


if __name__ == "__main__":
    main()
