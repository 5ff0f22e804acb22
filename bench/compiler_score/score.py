#!/usr/bin/env python3
"""Scores the engine's go to definition against the Rust compiler's own resolution.

For each crate, `rustc -Zunpretty=hir-tree` gives every resolved path segment (locals, types,
functions, constants, modules, macros, associated items) with its target, and the method calls and
field accesses; `-Zunpretty=thir-tree` gives the targets of method calls, type-relative paths
(`Self::new`, `T::f`) and field accesses. Each use written in the crate's own text (not produced by
a macro) is asked of the engine (engine_definitions, beside this script) and its answer is mapped
back to the compiler's definition by place and name.

    score.py [--crates a,b,...] [--dep-crates a,b,...] [--std] [--work DIR] [--engine PATH]
             [--registry DIR] [--show-wrong N] [--show-missing N]

Uses whose target lies in std, core or alloc are counted apart; `--std` scores them too, once the
engine loads the standard library (an answer then counts as right when it names the same item in
the same library crate). Two more answers count as right there:
- a call the compiler resolves to a trait's method (`Clone::clone`, `Iterator::next`) answered with
  the method of that name in an impl of that trait in the library's or a dependency's sources: the
  block that directly encloses the answer is `impl<..> Trait<..> for Type` (the trait compared by
  its last path segment), and Type fits the Self type the compiler chose (the first generic
  argument of the call's FnDef), the impl's type parameters standing for any type and arguments
  one side leaves out not compared. A blanket impl (`impl<T: Bound> Trait for T`), or a Self type
  either side writes in a way this does not read (a function pointer), leaves the answer wrong;
- an item the compiler's library defines in core or alloc, answered with the item of that name in
  std's sources under the module of the same name (`core::net::ip_addr::IpAddr` and
  std/src/net/ip.rs): the library sources the engine reads may be older than the compiler that
  writes the trees, and such items moved out of std between the two.
A field's target is the field of that name of the struct the receiver's type names; a receiver
whose type the crate does not define is a library type's public field (counted with std's uses),
and one whose type's name is a struct of the crate without that field is not scored. A `use` of a
name that is an item in more than one namespace (`use crate::Ident;` of a struct and a function
`Ident`) imports each of them: an answer naming any of them is right.

The crates of `--dep-crates` have dependencies: each is copied into the work directory as a Cargo
project whose dependencies come from the registry directory (offline), the compiler's trees come
from `cargo rustc`, and the engine loads the copy through `cargo metadata` as an editor's project is.
A use whose target lies in a dependency counts as right when the engine names the same item in that
dependency's sources.
"""

import argparse
import bisect
import collections
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_REGISTRY = "/usr/share/cargo/registry"
# Dependency-free crates of Debian's librust-*-dev packages (see scripts/install-deps).
DEFAULT_CRATES = ["regex-syntax", "base64", "semver", "smallvec", "either"]
# Crates with dependencies among those packages, scored through cargo.
DEFAULT_DEP_CRATES = ["regex"]
KINDS = ["local", "type", "method", "field", "trait method", "associated item", "const", "function",
         "module", "macro"]
STD_CRATES = ("std", "core", "alloc")
# The library's other crates: uses into them are scored with the crate's own, and compared as the
# library's are (the same item in that crate's sources).
OTHER_LIBRARY_CRATES = ("proc_macro", "test")
# Raised when extract() changes what it writes, so that cached uses are extracted again.
EXTRACT_VERSION = 4

SPAN_RE = re.compile(r"^(\S+?):(\d+):(\d+): (\d+):(\d+) \(#(\d+)\)")
DEFID_RE = re.compile(r"DefId\((\d+):(\d+) ~ ([^)]*)\)")
HIRID_RE = re.compile(r"HirId\(DefId\([^)]*\)\.\d+\)")
KEY_RE = re.compile(r"^([a-z_][a-z0-9_]*):(?: (.*)|)$")
IDENT_RE = re.compile(r"^(r#)?([A-Za-z_][A-Za-z0-9_]*|\d+)#(\d+)$")


# ---- the compiler's trees ------------------------------------------------------------------------
# Both dumps are Rust's pretty Debug output: `Name {`, `Name(`, `[` open a node, `key: value` is a
# field, a bare value is an element. A node is [name, fields, items].

def parse_tree(lines, thir=False):
    """Yields the top-level nodes one at a time (HIR owners, THIR bodies)."""
    stack = []
    pending = []
    for raw in lines:
        s = raw.strip()
        if not s:
            continue
        if thir and not raw.startswith(" ") and s.startswith("DefId(") and s.endswith(":"):
            if stack:
                yield stack[0]
            stack = [[s[:-1], {}, []]]
            pending = [None]
            continue
        if s in ("}", "},", ")", "),", "]", "],"):
            if len(stack) > (1 if thir else 0):
                node = stack.pop()
                pending.pop()
                if not stack:
                    yield node
            continue
        key, rest = None, s
        m = KEY_RE.match(s)
        if m:
            key, rest = m.group(1), (m.group(2) or "").strip()
        if rest.endswith(","):
            rest = rest[:-1]
        if rest.endswith(("{", "(", "[")):
            node = [rest[:-1].strip(), {}, []]
            attach(stack, pending, key, node)
            stack.append(node)
            pending.append(None)
        elif key is not None and rest == "":
            if pending:
                pending[-1] = key
        else:
            attach(stack, pending, key, rest)
    if stack:
        yield stack[0]


def attach(stack, pending, key, value):
    if not stack:
        return
    top = stack[-1]
    if key is None and pending[-1] is not None:
        key = pending[-1]
        pending[-1] = None
    if key is None:
        top[2].append(value)
    else:
        top[1][key] = value


def walk(node):
    todo = [node]
    while todo:
        n = todo.pop()
        if not isinstance(n, list):
            continue
        yield n
        todo.extend(n[2])
        todo.extend(v for v in n[1].values() if isinstance(v, list))


def flat(v):
    if isinstance(v, list):
        inner = [flat(x) for x in v[1].values()] + [flat(x) for x in v[2]]
        return v[0] + "(" + ",".join(inner) + ")"
    return v


def defid_of(text):
    m = DEFID_RE.search(text or "")
    return (m.group(0), int(m.group(1)), m.group(3)) if m else None


def path_name(def_path):
    # rustc tells apart two items of one name in one namespace by a `#N` suffix (a variant `Left`
    # beside a type parameter `Left`): the name is without it.
    name = def_path.rsplit("::", 1)[-1] if "::" in def_path else def_path.split("[")[0]
    return re.sub(r"#\d+$", "", name)


def path_parent(def_path):
    return def_path.rsplit("::", 1)[0] if "::" in def_path else None


def crate_of(def_path):
    return def_path.split("[")[0].split("::")[0]


# ---- texts and spans -----------------------------------------------------------------------------

class Texts:
    def __init__(self, root):
        self.root = root
        self.files = {}

    def get(self, rel):
        if rel not in self.files:
            path = os.path.join(self.root, rel)
            try:
                data = open(path, "rb").read()
            except OSError:
                self.files[rel] = None
                return None
            starts = [0]
            for i, b in enumerate(data):
                if b == 10:
                    starts.append(i + 1)
            self.files[rel] = (data, starts)
        return self.files[rel]

    def offset(self, rel, line, col):
        """rustc's 1-based line and 1-based character column as a byte offset."""
        f = self.get(rel)
        if not f or line - 1 >= len(f[1]):
            return None
        data, starts = f
        start = starts[line - 1]
        end = starts[line] if line < len(starts) else len(data)
        text = data[start:end].decode("utf-8", "replace")
        return start + len(text[: col - 1].encode("utf-8"))


def span_of(texts, text):
    """(file, start, end, root context) of a span text, or None."""
    m = SPAN_RE.match(text or "")
    if not m:
        return None
    rel = m.group(1)
    a = texts.offset(rel, int(m.group(2)), int(m.group(3)))
    b = texts.offset(rel, int(m.group(4)), int(m.group(5)))
    if a is None or b is None:
        return None
    return (rel, a, b, m.group(6) == "0")


def word_at(data, at, name):
    n = name.encode()
    if data[at:at + len(n)] != n:
        return False
    before = data[at - 1:at] if at else b""
    after = data[at + len(n):at + len(n) + 1]
    return not (before.isalnum() or before == b"_") and not (after.isalnum() or after == b"_")


def find_word(data, name, start, end):
    n = name.encode()
    at = data.find(n, start, end)
    while at != -1:
        if word_at(data, at, name):
            return at
        at = data.find(n, at + 1, end)
    return None


# ---- extraction ----------------------------------------------------------------------------------

def classify(res):
    """The kind of a resolution and its target key, or None for what is not scored."""
    if res.startswith("Local("):
        m = HIRID_RE.search(res)
        return ("local", "L:" + m.group(0)) if m else None
    if not res.startswith("Def("):
        return None
    d = defid_of(res)
    if not d:
        return None
    key, crate, def_path = d
    head = res[4:res.index("DefId(")]
    if head.startswith("Ctor("):
        # A constructor is its struct or variant.
        parent = path_parent(def_path)
        key = "P:" + (parent or def_path)
        kind = "type"
    elif head.startswith(("Struct", "Enum", "Union", "TyAlias", "Trait", "TraitAlias", "ForeignTy", "Variant",
                          "TyParam")):
        kind = "type"
    elif head.startswith("Fn,"):
        kind = "function"
    elif head.startswith(("Const,", "Static", "ConstParam")):
        kind = "const"
    elif head.startswith(("AssocFn", "AssocConst", "AssocTy")):
        kind = "associated item"
    elif head.startswith("Mod"):
        kind = "module"
    elif head.startswith("Macro"):
        kind = "macro"
    else:
        return None
    return kind, key


def extract(crate_dir, hir_lines, thir_lines):
    texts = Texts(crate_dir)
    defs = []        # (file, start, end, name, key)
    def_paths = {}   # defid text -> def path
    def_kinds = {}   # def path -> HIR item kind
    adts = set()     # def paths of the structs and unions (a function may share one: syn's `fn Lifetime`)
    impl_trait = {}  # impl def path -> trait def path
    uses = []        # (file, offset, name, kind, target key)
    alternates = {}  # "file:offset" -> the other namespaces' targets of a `use` that imports several
    method_calls = []  # (file, offset, name, fn_span text)
    field_uses = []    # (file, offset, name, expr span text)
    relative = []      # (file, offset, name, expr span text)
    struct_fields = []  # (file, offset, name, struct key)
    macro_written = set()  # keys of the items a macro wrote (their spans lie in the macro's rules)

    def add_def(defid_text, span_text):
        d = defid_of(defid_text)
        sp = span_of(texts, span_text)
        m = SPAN_RE.match(span_text or "")
        if d and not sp and m and m.group(6) != "0":
            # An item a macro of another crate wrote (`thread_local!`): its span lies in that macro.
            def_paths[d[0]] = d[2]
            macro_written.add(d[0])
            return
        if not d or not sp:
            return
        def_paths[d[0]] = d[2]
        defs.append((sp[0], sp[1], sp[2], path_name(d[2]), d[0]))
        if not sp[3]:
            macro_written.add(d[0])

    for owner in parse_tree(hir_lines):
        for n in walk(owner):
            name, fields, items = n
            if name == "Crate" and items and isinstance(items[0], list) and isinstance(items[0][1].get("spans"), list):
                # The crate root module: its file.
                inner = span_of(texts, items[0][1]["spans"][1].get("inner_span"))
                root = owner[0].split(" => ")[0]
                if inner and defid_of(root):
                    def_paths[root] = defid_of(root)[2]
                    defs.append((inner[0], 0, 0, "", root))
            elif name in ("Item", "ImplItem", "TraitItem", "ForeignItem"):
                oid = fields.get("owner_id")
                add_def(oid, fields.get("span"))
                kind = fields.get("kind")
                d = defid_of(oid)
                if d and isinstance(kind, list):
                    def_kinds[d[2]] = kind[0]
                    if kind[0] in ("Struct", "Union"):
                        adts.add(d[2])
                    if kind[0] == "Impl":
                        of = kind[2][0][1].get("of_trait") if kind[2] and isinstance(kind[2][0], list) else None
                        t = defid_of(flat(of)) if of else None
                        if t:
                            impl_trait[d[2]] = t[2]
                    if kind[0] == "Mod":
                        for x in kind[2]:
                            if isinstance(x, list) and x[0] == "Mod":
                                inner = span_of(texts, x[1]["spans"][1].get("inner_span")) if isinstance(
                                    x[1].get("spans"), list) else None
                                own = span_of(texts, fields.get("span"))
                                if inner and (inner[1] == 0 or (own and own[0] != inner[0])):
                                    defs.append((inner[0], 0, 0, path_name(d[2]), d[0]))
            elif name in ("FieldDef", "Variant", "GenericParam") and "def_id" in fields:
                add_def(fields["def_id"], fields.get("span"))
            elif name == "Pat":
                kind = fields.get("kind")
                if isinstance(kind, list) and kind[0] == "Binding":
                    ident = next((x for x in kind[2] if isinstance(x, str) and IDENT_RE.match(x)), None)
                    sp = span_of(texts, fields.get("span"))
                    if ident and sp:
                        defs.append((sp[0], sp[1], sp[2], IDENT_RE.match(ident).group(2), "L:" + fields["hir_id"]))
            elif name == "Path":
                path_uses(texts, fields, items, uses, alternates)
            elif name == "Expr":
                kind = fields.get("kind")
                sp = span_of(texts, fields.get("span"))
                if not isinstance(kind, list) or not sp or not sp[3]:
                    continue
                if kind[0] == "MethodCall" and len(kind[2]) >= 4:
                    seg, call_span = kind[2][0], kind[2][3]
                    m = IDENT_RE.match(seg[1].get("ident", "")) if isinstance(seg, list) else None
                    cs = span_of(texts, call_span) if isinstance(call_span, str) else None
                    if m and m.group(3) == "0" and cs and cs[3]:
                        method_calls.append((cs[0], cs[1], m.group(2), call_span))
                elif kind[0] == "Field" and len(kind[2]) >= 2 and isinstance(kind[2][1], str):
                    m = IDENT_RE.match(kind[2][1])
                    if m and m.group(3) == "0":
                        fname = m.group(2)
                        field_uses.append((sp[0], sp[2] - len(fname.encode()), fname, fields["span"]))
                elif kind[0] == "Path" and kind[2] and isinstance(kind[2][0], list) and kind[2][0][0] == "TypeRelative":
                    tr = kind[2][0]
                    seg = tr[2][1] if len(tr[2]) > 1 else None
                    m = IDENT_RE.match(seg[1].get("ident", "")) if isinstance(seg, list) else None
                    if m and m.group(3) == "0":
                        data = texts.get(sp[0])[0]
                        at = data.rfind(m.group(2).encode(), sp[1], sp[2])
                        if at != -1 and word_at(data, at, m.group(2)):
                            relative.append((sp[0], at, m.group(2), fields["span"]))
                elif kind[0] == "Struct" and len(kind[2]) >= 2:
                    qpath, efields = kind[2][0], kind[2][1]
                    target = None
                    if isinstance(qpath, list) and qpath[0] == "Resolved" and qpath[2]:
                        p = qpath[2][-1]
                        if isinstance(p, list):
                            c = classify(flat(p[1].get("res", "")))
                            target = c[1] if c else None
                    if not target or not isinstance(efields, list):
                        continue
                    for ef in efields[2]:
                        if not isinstance(ef, list) or ef[1].get("is_shorthand") == "true":
                            continue
                        m = IDENT_RE.match(ef[1].get("ident", ""))
                        fsp = span_of(texts, ef[1].get("span"))
                        if m and m.group(3) == "0" and fsp and fsp[3]:
                            struct_fields.append((fsp[0], fsp[1], m.group(2), target))

    # THIR: targets of method calls, type-relative paths and field accesses.
    calls, values, fields_at = {}, {}, {}
    self_at = {}  # span -> the first generic argument of the FnDef there (a trait item's Self)
    for body in parse_tree(thir_lines, thir=True):
        for n in walk(body):
            name, fields, items = n
            if name != "Expr":
                continue
            kind = fields.get("kind")
            span = fields.get("span")
            ty = fields.get("ty", "")
            if isinstance(ty, str) and ty.startswith("FnDef(") and span:
                values.setdefault(span, defid_of(ty))
                self_at.setdefault(span, first_fn_arg(ty))
            if not isinstance(kind, list):
                continue
            if kind[0] == "Call":
                calls[kind[1].get("fn_span")] = defid_of(kind[1].get("ty", ""))
                self_at[kind[1].get("fn_span")] = first_fn_arg(kind[1].get("ty", ""))
            elif kind[0] == "NamedConst" and span:
                values.setdefault(span, defid_of(kind[1].get("def_id", "")))
            elif kind[0] == "Field" and span:
                lhs = kind[1].get("lhs")
                if isinstance(lhs, list):
                    fields_at[span] = lhs[1].get("ty", "")

    for d in list(calls.values()) + list(values.values()):
        if d and d[0] not in def_paths:
            def_paths[d[0]] = d[2]

    self_types = {}  # "file:offset" of a call of a trait's item -> the Self type the compiler chose
    for rel, off, name, call_span in method_calls:
        d = calls.get(call_span)
        if not d:
            continue
        if self_at.get(call_span):
            self_types["%s:%d" % (rel, off)] = self_at[call_span]
        parent = path_parent(d[2])
        trait = parent and (def_kinds.get(parent) == "Trait" or (d[1] != 0 and parent.split("::")[-1][:1].isupper()
                                                                   and not parent.split("::")[-1].startswith("{")))
        uses.append((rel, off, name, "trait method" if trait and def_kinds.get(parent) != "Impl" else "method", d[0]))
    for rel, off, name, span in relative:
        d = values.get(span)
        if d:
            uses.append((rel, off, name, "associated item", d[0]))
            if self_at.get(span):
                self_types["%s:%d" % (rel, off)] = self_at[span]
    # A field's target: the field of that name of the ADT named by the receiver's type.
    fields_by_owner = collections.defaultdict(dict)
    for key, p in def_paths.items():
        parent = path_parent(p)
        if parent:
            fields_by_owner[parent][path_name(p)] = key
    adts_by_name = collections.defaultdict(list)
    for p in adts:
        adts_by_name[path_name(p)].append(p)
    for rel, off, name, span in field_uses:
        ty = fields_at.get(span)
        if ty is None:
            continue
        # The last segment without generic arguments: a struct inside a method's body prints as
        # `buffer::Cursor<'a>::empty::UnsafeSyncEntry`.
        bare = re.sub(r"^(&'\{erased\} (mut )?)+", "", ty)
        while True:
            shorter = re.sub(r"<[^<>]*>", "", bare)
            if shorter == bare:
                break
            bare = shorter
        base = bare.split("::")[-1]
        owners = [p for p in adts_by_name.get(base, []) if name in fields_by_owner.get(p, {})]
        if len(owners) == 1:
            uses.append((rel, off, name, "field", fields_by_owner[owners[0]][name]))
        elif (not owners and ty and not any(c in ty for c in "([") and base and base[:1].isupper()
              and base not in adts_by_name):
            # A field of a type the crate does not define (a std type's public field). A struct of the
            # crate of that name without that field leaves the use unscored.
            uses.append((rel, off, name, "field", "X:" + ty))
    for rel, off, name, target in struct_fields:
        owner = def_paths.get(target[2:]) if target.startswith("P:") else def_paths.get(target)
        if target.startswith("P:"):
            owner = target[2:]
        key = fields_by_owner.get(owner, {}).get(name) if owner else None
        if key:
            uses.append((rel, off, name, "field", key))

    # One answer per place: a place the expansion visits twice with two targets is not scored.
    seen = {}
    for u in uses:
        k = (u[0], u[1])
        if k in seen and seen[k] is not None and seen[k][4] != u[4]:
            seen[k] = None
        elif k not in seen:
            seen[k] = u
    uses = [u for u in seen.values() if u is not None]
    uses.sort()
    return {"defs": defs, "def_paths": def_paths, "def_kinds": def_kinds, "impl_trait": impl_trait, "uses": uses,
            "macro_written": sorted(macro_written), "self_types": self_types, "alternates": alternates,
            "version": EXTRACT_VERSION}


def first_fn_arg(ty):
    """The first generic argument of a `FnDef(DefId(...), [A, B])` type's text, or None."""
    ty = ty if isinstance(ty, str) else ""
    at = ty.find("), [")
    if not ty.startswith("FnDef(") or at == -1 or not ty.endswith("])"):
        return None
    args = split_top(ty[at + 4:-2])
    return args[0].strip() if args else None


def path_uses(texts, fields, items, uses, alternates):
    sp = span_of(texts, fields.get("span"))
    segs = fields.get("segments")
    if not sp or not sp[3] or not isinstance(segs, list):
        return
    f = texts.get(sp[0])
    if not f:
        return
    data = f[0]
    path_res = flat(fields.get("res", ""))
    cursor = sp[1]
    n = len(segs[2])
    # `self` in a use list (`use a::b::{self}`): the path is `a::b`, its span only the `self`.
    if n > 1 and data[sp[1]:sp[2]] == b"self" and isinstance(segs[2][-1], list):
        c = classify(flat(segs[2][-1][1].get("res", "")))
        if c:
            uses.append((sp[0], sp[1], "self", c[0], c[1]))
        return
    # A qualified path (`<A::Error as Error>::f`): its segments follow the `as`.
    if data[sp[1]:sp[1] + 1] == b"<":
        depth = 0
        for i in range(sp[1], sp[2]):
            ch = data[i:i + 1]
            depth += 1 if ch == b"<" else -1 if ch == b">" else 0
            if depth == 1 and data[i:i + 4] == b" as ":
                cursor = i + 4
                break
    for i, seg in enumerate(segs[2]):
        if not isinstance(seg, list):
            continue
        m = IDENT_RE.match(seg[1].get("ident", ""))
        if not m or m.group(3) != "0":
            continue
        name = m.group(2)
        at = find_word(data, name, cursor, sp[2])
        if at is None:
            continue
        cursor = at + len(name)
        res = flat(seg[1].get("res", ""))
        others = []
        if res == "Err" and i == n - 1 and path_res.startswith("PerNS("):
            # A `use` of a name that is an item in more than one namespace (a struct and a function
            # of one name) imports each: the first is the use's target, the others are as right.
            found = re.findall(r"Some\((Def\(.*?DefId\([^)]*\)\)|Local\([^)]*\)\)\))", path_res)
            res = found[0] if found else res
            others = [c2[1] for c2 in map(classify, found[1:]) if c2]
        c = classify(res)
        if c:
            uses.append((sp[0], at, name, c[0], c[1]))
            if others:
                alternates["%s:%d" % (sp[0], at)] = others


# ---- scoring -------------------------------------------------------------------------------------

class Mapper:
    """Maps an engine answer (file, focus range, name) to the compiler's definition key."""

    def __init__(self, data):
        self.by_file = collections.defaultdict(list)
        for rel, a, b, name, key in data["defs"]:
            self.by_file[rel].append((a, b, name, key))
        for v in self.by_file.values():
            v.sort()

    def key(self, rel, start, end, full_start, full_end, name):
        cands = self.by_file.get(rel, [])
        if full_start == 0 and start == full_start and end == full_end:
            # A module file: the module whose text it is.
            for a, b, n, k in cands:
                if a == 0 and b == 0:
                    return k
        return (self.keys(rel, start, end, name) or [None])[0]

    def keys(self, rel, start, end, name):
        """Every definition of that name whose span is the smallest one holding the range: the items
        one macro rule writes for several calls share the rule's span."""
        best, keys = None, []
        i = bisect.bisect_right(self.by_file.get(rel, []), (start, float("inf")))
        for a, b, n, k in self.by_file.get(rel, [])[:i]:
            if a <= start and end <= b and n == name:
                if best is None or b - a < best:
                    best, keys = b - a, [k]
                elif b - a == best:
                    keys.append(k)
        return keys


def in_macro_call(texts, rel, at):
    """Whether offset `at` of a file lies inside the token tree of a macro call (`name! (...)`)."""
    got = texts.get(rel) if texts else None
    if not got:
        return False
    data = got[0]
    depth = 0
    i = at - 1
    while i >= 0 and at - i < 200000:
        c = data[i:i + 1]
        if c in (b")", b"]", b"}"):
            depth += 1
        elif c in (b"(", b"[", b"{"):
            if depth == 0:
                j = i - 1
                while j >= 0 and data[j:j + 1].isspace():
                    j -= 1
                if data[j:j + 1] == b"!":
                    return True
            else:
                depth -= 1
        i -= 1
    return False


class SourceBlocks:
    """The brace blocks of source files read from disk (the library's and the dependencies'), found
    by a scan that skips comments, strings and character literals."""

    def __init__(self):
        self.files = {}

    def get(self, path):
        if path not in self.files:
            try:
                self.files[path] = code_blocks(open(path, "rb").read())
            except OSError:
                self.files[path] = None
        return self.files[path]

    def impl_at(self, path, at):
        """impl_header() of the `impl ... for` block that directly encloses offset `at`, or None."""
        got = self.get(path)
        if not got:
            return None
        clean, blocks = got
        inner = None
        for open_at, close_at, head_at in blocks:
            if open_at < at < close_at and (inner is None or open_at > inner[0]):
                inner = (open_at, close_at, head_at)
        if not inner:
            return None
        return impl_header(clean[inner[2]:inner[0]].decode("utf-8", "replace"))


def code_blocks(data):
    """(text with comments and literals blanked, [(open, close, header start)]) of a Rust file: the
    header of a block is the text since the last `;`, `{` or `}` before its `{`."""
    out = bytearray(data)
    blocks, stack = [], []
    boundary = 0
    i, n = 0, len(data)

    def blank(a, b):
        for k in range(a, b):
            if out[k] != 10:
                out[k] = 32

    while i < n:
        c = data[i]
        if data.startswith(b"//", i):
            j = data.find(b"\n", i)
            j = n if j == -1 else j
            blank(i, j)
            i = j
        elif data.startswith(b"/*", i):
            depth, j = 1, i + 2
            while j < n and depth:
                if data.startswith(b"/*", j):
                    depth, j = depth + 1, j + 2
                elif data.startswith(b"*/", j):
                    depth, j = depth - 1, j + 2
                else:
                    j += 1
            blank(i, j)
            i = j
        elif (c in b"rb" and re.match(rb"(br|r)#*\"", data[i:i + 300]) and
              not (i and (data[i - 1:i].isalnum() or data[i - 1:i] == b"_"))):
            m = re.match(rb"(br|r)(#*)\"", data[i:i + 300])
            end = data.find(b"\"" + m.group(2), i + len(m.group(0)))
            j = n if end == -1 else end + 1 + len(m.group(2))
            blank(i, j)
            i = j
        elif c == 0x22:  # a string
            j = i + 1
            while j < n and data[j] != 0x22:
                j += 2 if data[j] == 0x5C else 1
            blank(i, j + 1)
            i = j + 1
        elif c == 0x27:  # a character literal or a lifetime
            m = re.match(rb"'(\\(x..|u\{[0-9a-fA-F_]*\}|.)|[^\\'][\x80-\xbf]*)'", data[i:i + 16])
            if m:
                blank(i, i + len(m.group(0)))
                i += len(m.group(0))
            else:
                i += 1
        else:
            if c == 0x7B:  # {
                stack.append((i, boundary))
                boundary = i + 1
            elif c == 0x7D:  # }
                if stack:
                    a, head = stack.pop()
                    blocks.append((a, i, head))
                boundary = i + 1
            elif c == 0x3B:  # ;
                boundary = i + 1
            i += 1
    return bytes(out), blocks


def impl_header(header):
    """(trait name, Self type text, names of the type parameters) of an `impl<...> Trait<...> for
    Type where ...` header (the trait's last path segment without generic arguments), or None."""
    header = re.sub(r"#!?\[[^\]]*\]", " ", header)
    m = re.search(r"\bimpl\b", header)
    if not m:
        return None
    rest = header[m.end():].lstrip()
    params = []
    if rest.startswith("<"):
        depth, i = 0, 0
        for i, ch in enumerate(rest):
            if ch == "<":
                depth += 1
            elif ch == ">" and rest[i - 1:i] != "-":
                depth -= 1
                if depth == 0:
                    break
        for p in split_top(rest[1:i]):
            p = re.sub(r"^const\s+", "", p.strip())
            m2 = re.match(r"([A-Za-z_][A-Za-z0-9_]*)", p)
            if m2:
                params.append(m2.group(1))
        rest = rest[i + 1:]
    # The trait's path ends at the `for` outside generic arguments.
    depth, trait, self_ty = 0, None, None
    for m2 in re.finditer(r"<|>|\bfor\b", rest):
        tok = m2.group(0)
        if tok == "<":
            depth += 1
        elif tok == ">" and rest[m2.start() - 1:m2.start()] != "-":
            depth -= 1
        elif tok == "for" and depth == 0:
            trait, self_ty = rest[:m2.start()], re.split(r"\bwhere\b", rest[m2.end():])[0].strip()
            break
    if trait is None:
        return None
    trait = re.sub(r"^\s*(const\s+)?[!?]?\s*", "", trait).split("<")[0].split("(")[0].strip()
    name = trait.split("::")[-1].strip()
    return (name, self_ty, params) if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name) else None


def split_top(text, sep=","):
    """The parts of a list separated by `sep`, splitting only outside brackets."""
    parts, depth, cur = [], 0, ""
    for i, ch in enumerate(text):
        if ch in "<([{":
            depth += 1
        elif ch in ">)]}" and not (ch == ">" and text[i - 1:i] == "-"):
            depth -= 1
        if ch == sep and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur)
    return parts


def parse_type(text):
    """A type's text as (head, [argument types]): the head is the last path segment, or `&`, `&mut`,
    `[]`, `[;]`, `()`, `*`; lifetimes and `dyn` are dropped. None for what this does not read."""
    # The compiler prints a type parameter with its index (`T/#1`).
    t = re.sub(r"/#\d+", "", re.sub(r"'[A-Za-z_{][A-Za-z0-9_}]*", "", text)).strip()
    if t.startswith("&"):
        t = t[1:].strip()
        mut = re.match(r"mut\b", t) is not None
        inner = parse_type(t[3:] if mut else t)
        return ("&mut" if mut else "&", [inner]) if inner else None
    if t.startswith(("dyn ", "impl ")):
        t = split_top(t.split(None, 1)[1], "+")[0].strip()  # the first bound names the trait
    if t.startswith("*"):
        return ("*", [])
    if t.startswith("[") and t.endswith("]"):
        parts = re.split(r";", t[1:-1], maxsplit=1)
        inner = parse_type(parts[0])
        return ("[;]" if len(parts) > 1 else "[]", [inner]) if inner else None
    if t.startswith("(") and t.endswith(")"):
        inner = [parse_type(x) for x in split_top(t[1:-1])]
        return None if None in inner else ("()", inner)
    m = re.fullmatch(r"((?:[A-Za-z_][A-Za-z0-9_]*\s*::\s*)*)([A-Za-z_][A-Za-z0-9_]*)\s*(?:::\s*)?(<.*>)?", t, re.S)
    if not m:
        return None
    args = []
    for a in split_top(m.group(3)[1:-1]) if m.group(3) else []:
        a = a.strip()
        if not a or re.match(r"^[A-Za-z_][A-Za-z0-9_]*\s*=", a):
            continue  # an erased lifetime or an associated type's binding
        got = parse_type(a)
        if got is None:
            return None
        args.append(got)
    return (m.group(2), args)


def type_fits(impl_ty, ty, params):
    """Whether a type fits an impl's Self type, the impl's type parameters standing for any type.
    Arguments the one of them leaves out (a defaulted allocator) are not compared."""
    if impl_ty[0] in params and not impl_ty[1]:
        return True
    if impl_ty[0] != ty[0]:
        return False
    return all(type_fits(a, b, params) for a, b in zip(impl_ty[1], ty[1]))


SOURCE_BLOCKS = SourceBlocks()


def impl_fits(impl, self_ty):
    """Whether the Self type text the compiler chose fits an impl_header(). A blanket impl (`for T`)
    does not: whether it applies is up to its bounds, which this does not read."""
    a, b = parse_type(impl[1]), parse_type(self_ty)
    return bool(a and b) and a[0] not in impl[2] and type_fits(a, b, impl[2])


def moved_library_item(tpath, arel, aname):
    """Whether an answer in std's sources names an item the compiler's library defines in core or
    alloc: the library sources this machine has are older than the compiler that writes the trees,
    and some items moved from std into core or alloc between the two (`core::net::IpAddr`,
    `core::ffi::CStr`, `alloc::ffi::CString`, `core::error::Error`). The item counts as the same
    when its name is the same and it lies under std's module of the same name as the first module
    of the compiler's path (`core::net::ip_addr::IpAddr` and std/src/net/ip.rs)."""
    segs = tpath.split("::")
    if crate_of(tpath) not in ("core", "alloc") or len(segs) < 3 or aname != path_name(tpath):
        return False
    at = arel.find("/library/std/src/")
    if at == -1:
        return False
    first = arel[at + len("/library/std/src/"):].split("/")[0]
    return first in (segs[1], segs[1] + ".rs")


def local_written_elsewhere(texts, local_spans, target, name):
    """Whether a local's binding, as the compiler spans it, does not hold its name: a macro's rule
    wrote the binding (`mut $access`) around a name its call gave."""
    sp = local_spans.get(target)
    got = texts.get(sp[0]) if texts and sp else None
    return bool(got) and name.encode() not in got[0][sp[1]:sp[2]]


def score_crate(data, answers, want_std, dep_dirs=None, texts=None):
    """dep_dirs: crate name -> the directory of that dependency's sources; texts: the crate's Texts."""
    dep_dirs = dep_dirs or {}
    mapper = Mapper(data)
    macro_written = set(data.get("macro_written", []))
    local_spans = {key: (rel, a, b) for rel, a, b, _, key in data["defs"] if key.startswith("L:")}
    paths = data["def_paths"]
    by_path = {p: k for k, p in paths.items()}
    rows = collections.defaultdict(lambda: [0, 0, 0])
    std_uses = collections.Counter()
    dep_row = [0, 0, 0]  # uses into dependencies (also counted in their kinds' rows)
    wrong = []
    for use, answer in zip(data["uses"], answers):
        rel, off, name, kind, target = use
        if target.startswith("P:"):
            target = by_path.get(target[2:], target)
        tpath = paths.get(target) or (defid_of(target) or ("", 0, ""))[2]
        if target.startswith("P:"):
            tpath = target[2:]
        in_dep = crate_of(tpath) in dep_dirs
        in_std = not in_dep and (target.startswith("X:") or crate_of(tpath) in STD_CRATES)
        in_other_lib = not in_dep and not in_std and crate_of(tpath) in OTHER_LIBRARY_CRATES
        if in_std:
            std_uses[kind] += 1
            if not want_std:
                continue
        r = rows[kind]
        counted = [r, dep_row] if in_dep else [r]
        for c in counted:
            c[0] += 1
        if answer is None:
            continue
        for c in counted:
            c[1] += 1
        arel, fs, fe, full_s, full_e, aname = answer
        in_lib = "/library/" in arel or any(arel.startswith(d) for d in dep_dirs.values())
        got = None if (in_std or in_dep or in_other_lib or target.startswith("X:")) and in_lib else mapper.key(
            arel, fs, fe, full_s, full_e, aname)
        if in_dep:
            ok = aname == path_name(tpath) and arel.startswith(dep_dirs[crate_of(tpath)])
        elif in_std or in_other_lib:
            ok = aname == path_name(tpath) and ("/library/%s/" % crate_of(tpath)) in arel
            if not ok and target.startswith("X:"):
                # A public field of a library type: the field of that name in the library.
                ok = aname == name and in_lib
        else:
            ok = got == target or (got is not None and target in mapper.keys(arel, fs, fe, aname))
        if not ok and got and kind in ("trait method", "associated item", "method"):
            # A call of a trait's item answered with the item of an impl of that trait in the crate.
            gp = paths.get(got, "")
            ok = path_name(gp) == path_name(tpath) and data["impl_trait"].get(path_parent(gp) or "") == path_parent(tpath)
        if (not ok and in_std and in_lib and kind in ("trait method", "associated item", "method")
                and path_parent(tpath) and aname == path_name(tpath)):
            # The same with the impl in the library's or a dependency's sources (`Vec`'s `clone` for
            # `Clone::clone`): the block that holds the answer is an impl of the trait of that name
            # whose Self type fits the one the compiler chose.
            impl = SOURCE_BLOCKS.impl_at(arel, fs)
            want = data.get("self_types", {}).get("%s:%d" % (rel, off))
            ok = bool(impl and impl[0] == path_name(path_parent(tpath)) and want and impl_fits(impl, want))
        if not ok and in_std and in_lib and moved_library_item(tpath, arel, aname):
            ok = True
        if (not ok and got is None and not in_lib and target in macro_written and aname == path_name(tpath)
                and in_macro_call(texts, arel, fs)):
            # An item a macro wrote, answered at the call's token that named it: the compiler's span of
            # the item lies in the macro's rules and holds no name.
            ok = True
        if (not ok and kind == "local" and not in_lib and aname == name and in_macro_call(texts, arel, fs)
                and local_written_elsewhere(texts, local_spans, target, name)):
            # The same for a local that a rule binds under a name the call gave (`mut $access`).
            ok = True
        for other in data.get("alternates", {}).get("%s:%d" % (rel, off), []) if not ok else []:
            # The item of another namespace that the same `use` imports.
            opath = paths.get(other) or (defid_of(other) or ("", 0, ""))[2]
            if crate_of(opath) in dep_dirs:
                ok = aname == path_name(opath) and arel.startswith(dep_dirs[crate_of(opath)])
            elif crate_of(opath) in STD_CRATES + OTHER_LIBRARY_CRATES:
                ok = aname == path_name(opath) and ("/library/%s/" % crate_of(opath)) in arel
            else:
                key = mapper.key(arel, fs, fe, full_s, full_e, aname)
                ok = key == other or (key is not None and other in mapper.keys(arel, fs, fe, aname))
                # Or the item a macro wrote, at the call's token, as above.
                ok = ok or (key is None and other in macro_written and aname == path_name(opath)
                            and in_macro_call(texts, arel, fs))
            if ok:
                break
        if ok:
            for c in counted:
                c[2] += 1
        else:
            wrong.append((use, answer))
    return rows, std_uses, wrong, dep_row


def run_engine(engine, crate_dir, engine_args, uses, target_dir=None):
    cmd = [engine, crate_dir]
    for a in engine_args:
        cmd += a.split("=", 1)
    inp = "".join("%s\t%d\n" % (u[0], u[1]) for u in uses)
    # A project is loaded with the target directory its compiler trees were built in, as an editor
    # that shares the build's environment sees it: the engine reads the build scripts' cfgs there.
    env = dict(os.environ)
    if target_dir:
        env["CARGO_TARGET_DIR"] = target_dir
    out = subprocess.run(cmd, input=inp, capture_output=True, text=True, check=True, env=env)
    answers = []
    for line in out.stdout.splitlines():
        if line == "-":
            answers.append(None)
        else:
            p = line.split("\t")
            answers.append((p[0], int(p[1]), int(p[2]), int(p[3]), int(p[4]), p[5] if len(p) > 5 else ""))
    timing = out.stderr.strip().splitlines()[-1] if out.stderr.strip() else ""
    return answers, timing


def crate_config(registry, name):
    dirs = sorted(glob.glob(os.path.join(registry, name + "-[0-9]*")))
    if not dirs:
        return None
    d = dirs[-1]
    manifest = tomllib.load(open(os.path.join(d, "Cargo.toml"), "rb"))
    pkg = manifest.get("package", {})
    feats = manifest.get("features", {})
    enabled, todo = set(), ["default"] if "default" in feats else []
    while todo:
        f = todo.pop()
        if f in enabled or f not in feats:
            continue
        enabled.add(f)
        todo.extend(x for x in feats[f] if "/" not in x and not x.startswith("dep:"))
    lib = manifest.get("lib", {}).get("path", "src/lib.rs")
    return {"dir": d, "name": pkg.get("name", name).replace("-", "_"), "edition": str(pkg.get("edition", "2015")),
            "features": sorted(enabled), "lib": lib}


def rustc_dump(cfg, what, work):
    out = os.path.join(work, "%s.%s" % (cfg["name"], what))
    if os.path.exists(out) and os.path.getsize(out) > 0:
        return out
    cmd = ["rustc", "--edition", cfg["edition"], "--crate-type", "lib", "--crate-name", cfg["name"],
           "-Zunpretty=" + what + "-tree", "--cap-lints", "allow"]
    for f in cfg["features"]:
        cmd += ["--cfg", 'feature="%s"' % f]
    cmd.append(cfg["lib"])
    env = dict(os.environ, RUSTC_BOOTSTRAP="1")
    with open(out + ".tmp", "w") as sink:
        subprocess.run(cmd, cwd=cfg["dir"], stdout=sink, stderr=subprocess.DEVNULL, env=env, check=True)
    os.replace(out + ".tmp", out)
    return out


def installed_packages(registry):
    names = set()
    for d in os.listdir(registry):
        m = re.match(r"^(.*)-\d+\.\d+\.\d+", d)
        if m:
            names.add(m.group(1))
    return names


def toml_value(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, str):
        return json.dumps(v)
    if isinstance(v, list):
        return "[" + ", ".join(toml_value(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{ " + ", ".join("%s = %s" % (json.dumps(k), toml_value(x)) for k, x in v.items()) + " }"
    return str(v)


def dependency_project(registry, cfg, work):
    """Copies a registry crate into `work` as a Cargo project that builds offline against the
    registry directory: its manifest keeps the dependencies installed there (optional ones that are
    not are dropped with the features naming them) and no dev-dependencies or other targets.
    Returns the copy's directory, or None when a required dependency is missing."""
    manifest = tomllib.load(open(os.path.join(cfg["dir"], "Cargo.toml"), "rb"))
    installed = installed_packages(registry)
    kept, dropped = {}, set()
    for name, spec in manifest.get("dependencies", {}).items():
        spec = {"version": spec} if isinstance(spec, str) else dict(spec)
        if spec.get("package", name) in installed:
            kept[name] = {k: v for k, v in spec.items() if k in (
                "version", "package", "default-features", "features", "optional")}
        elif spec.get("optional"):
            dropped.add(name)
        else:
            print("%s: dependency %s is not installed under %s" % (cfg["name"], name, registry), file=sys.stderr)
            return None
    # A feature that turns a dropped dependency on is dropped too (its code needs that dependency).
    def names_dropped(x):
        return x in dropped or x.removeprefix("dep:") in dropped or x.split("/")[0].rstrip("?") in dropped
    all_features = manifest.get("features", {})
    dropped |= {f for f, values in all_features.items() if any(names_dropped(x) for x in values)}
    features = {f: [x for x in values if not names_dropped(x)] for f, values in all_features.items()
                if f not in dropped}
    pkg = manifest.get("package", {})
    proj = os.path.join(work, "project-" + cfg["name"])
    if os.path.isdir(proj):
        shutil.rmtree(proj)
    shutil.copytree(cfg["dir"], proj, ignore=shutil.ignore_patterns(
        "tests", "benches", "examples", "target", "Cargo.toml.orig", ".cargo-checksum.json"))
    lines = ["[package]", "name = %s" % json.dumps(pkg["name"]), "version = %s" % json.dumps(pkg["version"]),
             "edition = %s" % json.dumps(cfg["edition"]), "autobins = false", "autoexamples = false",
             "autotests = false", "autobenches = false"]
    if os.path.exists(os.path.join(proj, "build.rs")) or "build" in pkg:
        lines.append("build = %s" % json.dumps(pkg.get("build", "build.rs")))
    lines += ["", "[lib]", "path = %s" % json.dumps(cfg["lib"]), "", "[dependencies]"]
    lines += ["%s = %s" % (json.dumps(k), toml_value(v)) for k, v in kept.items()]
    lines += ["", "[features]"] + ["%s = %s" % (json.dumps(k), toml_value(v)) for k, v in features.items()]
    lines += ["", "[workspace]", ""]
    open(os.path.join(proj, "Cargo.toml"), "w").write("\n".join(lines))
    os.makedirs(os.path.join(proj, ".cargo"), exist_ok=True)
    open(os.path.join(proj, ".cargo", "config.toml"), "w").write(
        '[source.crates-io]\nreplace-with = "installed"\n\n[source.installed]\ndirectory = %s\n\n'
        '[net]\noffline = true\n' % json.dumps(registry))
    return proj


def cargo_dump(proj, name, what, work):
    out = os.path.join(work, "%s.deps.%s" % (name, what))
    if os.path.exists(out) and os.path.getsize(out) > 0:
        return out
    cmd = ["cargo", "rustc", "--lib", "--offline", "-q", "--target-dir", os.path.join(work, "target"), "--",
           "-Zunpretty=" + what + "-tree", "--cap-lints", "allow"]
    env = dict(os.environ, RUSTC_BOOTSTRAP="1")
    with open(out + ".tmp", "w") as sink:
        subprocess.run(cmd, cwd=proj, stdout=sink, env=env, check=True)
    os.replace(out + ".tmp", out)
    return out


def manifest_name(proj):
    return tomllib.load(open(os.path.join(proj, "Cargo.toml"), "rb"))["package"]["name"]


def dependency_dirs(proj, own):
    """The library crates of the project's dependencies: crate name -> sources directory + '/'."""
    out = subprocess.run(["cargo", "metadata", "--format-version", "1", "--offline"], cwd=proj,
                         capture_output=True, text=True, check=True)
    dirs = {}
    for pkg in json.loads(out.stdout)["packages"]:
        if pkg["name"] == own:
            continue
        for t in pkg["targets"]:
            if "lib" in t["kind"] or "rlib" in t["kind"] or "proc-macro" in t["kind"]:
                dirs[t["name"].replace("-", "_")] = os.path.dirname(os.path.realpath(pkg["manifest_path"])) + "/"
    return dirs


def lines_of(path):
    return open(path, encoding="utf-8", errors="replace")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--crates", default=",".join(DEFAULT_CRATES))
    ap.add_argument("--dep-crates", default=",".join(DEFAULT_DEP_CRATES),
                    help="crates scored with their dependencies, through cargo (empty: none)")
    ap.add_argument("--registry", default=DEFAULT_REGISTRY)
    ap.add_argument("--std", action="store_true", help="score uses whose target is in std, core or alloc")
    ap.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "kovix-compiler-score"))
    ap.add_argument("--engine", default=None, help="the engine_definitions program")
    ap.add_argument("--show-wrong", type=int, default=0, help="print this many wrong answers per crate")
    ap.add_argument("--show-missing", type=int, default=0, help="print this many unanswered uses per crate")
    args = ap.parse_args()
    engine = args.engine or os.path.join(HERE, "..", "..", "build", "release", "bench", "engine_definitions")
    os.makedirs(args.work, exist_ok=True)
    total = collections.defaultdict(lambda: [0, 0, 0])
    total_std = collections.Counter()
    print("%-14s %-16s %7s %9s %7s %8s %7s" % ("crate", "kind", "uses", "answered", "right", "right%", "wrong"))
    jobs = [(name, False) for name in args.crates.split(",") if name]
    jobs += [(name, True) for name in args.dep_crates.split(",") if name]
    for name, with_deps in jobs:
        cfg = crate_config(args.registry, name)
        if not cfg:
            print("%s: not installed under %s (scripts/install-deps adds it)" % (name, args.registry), file=sys.stderr)
            continue
        dep_dirs = {}
        engine_args = ["--feature=" + f for f in cfg["features"]]
        if with_deps:
            proj = dependency_project(args.registry, cfg, args.work)
            if not proj:
                continue
            cfg = dict(cfg, dir=proj, features=[])
            dep_dirs = dependency_dirs(proj, manifest_name(proj))
            engine_args = ["--cargo"]
        cache = os.path.join(args.work, cfg["name"] + (".deps" if with_deps else "") + ".uses.json")
        data = json.load(open(cache)) if os.path.exists(cache) else None
        if data is not None and data.get("version") != EXTRACT_VERSION:
            data = None  # extracted by an earlier version of this script
        if data is None:
            if with_deps:
                hir = cargo_dump(cfg["dir"], cfg["name"], "hir", args.work)
                thir = cargo_dump(cfg["dir"], cfg["name"], "thir", args.work)
            else:
                hir = rustc_dump(cfg, "hir", args.work)
                thir = rustc_dump(cfg, "thir", args.work)
            data = extract(cfg["dir"], lines_of(hir), lines_of(thir))
            json.dump(data, open(cache, "w"))
        answers, timing = run_engine(engine, cfg["dir"], engine_args, data["uses"],
                                     os.path.join(args.work, "target") if with_deps else None)
        rows, std_uses, wrong, dep_row = score_crate(data, answers, args.std, dep_dirs, Texts(cfg["dir"]))
        lines = sum(1 for f in glob.glob(os.path.join(cfg["dir"], "src", "**", "*.rs"), recursive=True)
                    for _ in open(f, "rb"))
        label = "%s (%d lines)" % (name + (" +deps" if with_deps else ""), lines)
        crate_total = [0, 0, 0]
        for kind in KINDS:
            r = rows.get(kind)
            if not r or not r[0]:
                continue
            print_row(label, kind, r)
            label = ""
            for i in range(3):
                crate_total[i] += r[i]
                total[kind][i] += r[i]
        print_row("", "all", crate_total)
        if dep_row[0]:
            print_row("", "into dependencies", dep_row)
        if std_uses and not args.std:
            print("%-14s %-16s %7d   (not scored: %s)" % ("", "into std/core/alloc", sum(std_uses.values()),
                                                       ", ".join("%s %d" % kv for kv in sorted(std_uses.items()))))
        total_std.update(std_uses)
        print("%-14s %s" % ("", timing))
        for use, answer in wrong[:args.show_wrong]:
            print("   wrong: %s:%d %s (%s -> %s) answered %s" % (use[0], use[1], use[2], use[3], data["def_paths"].get(
                use[4], use[4]), answer))
        shown = 0
        for use, answer in zip(data["uses"], answers):
            if shown >= args.show_missing:
                break
            tpath = data["def_paths"].get(use[4]) or (defid_of(use[4]) or ("", 0, ""))[2]
            if use[4].startswith("P:"):
                tpath = use[4][2:]
            if answer is None and not use[4].startswith("X:") and crate_of(tpath) not in STD_CRATES:
                print("   missing: %s:%d %s (%s)" % tuple(use[:4]))
                shown += 1
    print()
    grand = [0, 0, 0]
    label = "all crates"
    for kind in KINDS:
        r = total.get(kind)
        if not r or not r[0]:
            continue
        print_row(label, kind, r)
        label = ""
        for i in range(3):
            grand[i] += r[i]
    print_row("", "all", grand)
    if grand[0]:
        print("%-14s right %.2f%% of all uses, wrong %.3f%%; into std/core/alloc: %d" % (
            "", 100.0 * grand[2] / grand[0], 100.0 * (grand[1] - grand[2]) / grand[0], sum(total_std.values())))


def print_row(label, kind, r):
    pct = 100.0 * r[2] / r[0] if r[0] else 0.0
    print("%-14s %-16s %7d %9d %7d %7.1f%% %7d" % (label, kind, r[0], r[1], r[2], pct, r[1] - r[2]))


if __name__ == "__main__":
    main()
