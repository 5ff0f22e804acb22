#!/usr/bin/env python3
"""Judges the engine's diagnostics on code the compiler accepts: every finding on a crate that
`cargo check` builds is false.

Each crate is copied into the work directory as a Cargo project that builds offline against the
registry directory (score.py's dependency_project: its normal dependencies, no tests, benches or
examples), checked with `cargo check`, then loaded by engine_diagnostics (beside this script)
through `cargo metadata` with the standard library, as an editor's project is, in the same target
directory, so that the build scripts' cfgs are those the check had. The engine is asked for the
diagnostics of every file of the workspace's crates. A finding counts as false unless the compiler
reports an error on the same line (only the crate of generated modules has such lines).

    precision.py [--crates a,b,...] [--held-out a,b,...] [--no-generated] [--project DIR]...
                 [--work DIR] [--engine PATH] [--registry DIR] [--quiet]

The crates:
- those the compiler scores use (score.py's DEFAULT_CRATES and DEFAULT_DEP_CRATES, and the
  held-out ones of its last scores), from Debian's librust-*-dev packages;
- HELD_OUT below: crates nobody here tuned the engine on, fetched as Debian packages with
  `apt-get download` into the work directory (not installed: the system's registry directory,
  which other benchmarks walk, stays as it is) and joined to the system's in a registry directory
  of the work directory;
- the crate of generated modules, as the generated-compile test (tests/bridge/generated_compile_test.cpp)
  builds it: every golden module of tests/codegen/golden as checked in, and below it the Rust files
  of the example project and the module of each of its components, generated as the server
  generates them, against the framework stand-in tests/fixtures/kovix_standin. `--project DIR`
  adds another Kovix project's files and components the same way (the example project is always
  in). Its compiler errors are the goldens' own (components that name on purpose what does not
  exist); a finding on one of their lines is not false.

Prints every finding (path, line, column, code, message; for a generated module its component
line too) and a table of the files asked, the `.rs` files below the copy that no module tree
reaches (left unasked: the compiler does not build them either), the findings and the false ones
per crate.
"""

import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import score  # noqa: E402  (its crate copies and defaults)

# The crates the compiler scores are run on (score.py's defaults and the held-out crates of its
# last scores).
SCORED_CRATES = score.DEFAULT_CRATES + score.DEFAULT_DEP_CRATES + ["serde", "unicode-ident", "syn", "proc-macro2"]
# Crates nobody here tuned the engine on: name -> version, each from the Debian 12 package
# librust-<name>-dev (the name's underscores as hyphens). Each builds offline with what the
# registry directory holds (cfg-if joins them as log's dependency).
HELD_OUT = {
    "bumpalo": "3.12.0",
    "memchr": "2.5.0",
    "itoa": "1.0.1",
    "ryu": "1.0.2",
    "bitflags": "1.3.2",
    "byteorder": "1.4.3",
    "log": "0.4.17",
    "once_cell": "1.17.0",
    "hex": "0.4.3",
    "unicode-segmentation": "1.9.0",
    "scopeguard": "1.1.0",
    "fnv": "1.0.7",
}
HELD_OUT_DEPENDENCIES = {"cfg-if": "1.0.0"}
GENERATED = "generated modules"


def debian_package(name):
    return "librust-%s-dev" % name.replace("_", "-")


def fetch_held_out(work, wanted):
    """Unpacks the Debian packages of `wanted` (name -> version) below work/debs; returns the
    crates' source directories. A crate whose package cannot be had is left out, with a line."""
    debs = os.path.join(work, "debs")
    unpacked = os.path.join(debs, "root", "usr", "share", "cargo", "registry")
    os.makedirs(debs, exist_ok=True)
    missing = [n for n, v in wanted.items() if not os.path.isdir(os.path.join(unpacked, "%s-%s" % (n, v)))]
    if missing:
        fetched = subprocess.run(["apt-get", "download"] + [debian_package(n) for n in missing], cwd=debs,
                                 capture_output=True, text=True)
        if fetched.returncode != 0:
            print("precision: apt-get download failed (run apt-get update first?):\n" + fetched.stderr.strip(),
                  file=sys.stderr)
        for deb in glob.glob(os.path.join(debs, "*.deb")):
            subprocess.run(["dpkg-deb", "-x", deb, os.path.join(debs, "root")], check=True)
    dirs = []
    for name, version in wanted.items():
        d = os.path.join(unpacked, "%s-%s" % (name, version))
        if os.path.isdir(d):
            dirs.append(d)
        else:
            print("precision: %s %s is not to be had from %s" % (name, version, debian_package(name)),
                  file=sys.stderr)
    return dirs


def joined_registry(work, system, extra_dirs):
    """A registry directory holding links to the system's crates and to `extra_dirs`."""
    reg = os.path.join(work, "registry")
    shutil.rmtree(reg, ignore_errors=True)
    os.makedirs(reg)
    for d in sorted(os.listdir(system)):
        os.symlink(os.path.join(system, d), os.path.join(reg, d))
    for d in extra_dirs:
        link = os.path.join(reg, os.path.basename(d))
        if not os.path.lexists(link):
            os.symlink(d, link)
    return reg


def drop_unused_optional(proj):
    """Drops the optional dependencies that the default features do not turn on, with the features
    naming them, from the copy's manifest: cargo resolves every optional dependency, and one whose
    own dependencies the registry directory lacks (either's serde with `derive`) fails the build of
    code that never uses it."""
    path = os.path.join(proj, "Cargo.toml")
    manifest = tomllib.load(open(path, "rb"))
    deps = manifest.get("dependencies", {})
    features = manifest.get("features", {})
    optional = {n for n, s in deps.items() if isinstance(s, dict) and s.get("optional")}
    enabled, used, todo = set(), set(), ["default"]
    while todo:
        f = todo.pop()
        if f in enabled:
            continue
        enabled.add(f)
        for value in features.get(f, []):
            dep = value.removeprefix("dep:").split("/")[0].rstrip("?")
            if dep in optional and ("/" not in value or "?" not in value):
                used.add(dep)
            if value in features:
                todo.append(value)
        if f in optional:
            used.add(f)
    dropped = optional - used
    if not dropped:
        return

    def names_dropped(value):
        return value.removeprefix("dep:").split("/")[0].rstrip("?") in dropped

    kept_features = {f: [v for v in values if not names_dropped(v)] for f, values in features.items()
                     if f not in dropped and (f in enabled or not any(names_dropped(v) for v in values))}
    sections, name = {}, None
    for line in open(path).read().splitlines():
        if line.startswith("["):
            name = line
            sections[name] = []
        elif name:
            sections[name].append(line)
    sections["[dependencies]"] = ["%s = %s" % (json.dumps(k), score.toml_value(v)) for k, v in deps.items()
                                  if k not in dropped] + [""]
    sections["[features]"] = ["%s = %s" % (json.dumps(k), score.toml_value(v)) for k, v in kept_features.items()]
    sections["[features]"].append("")
    open(path, "w").write("\n".join(line for head, body in sections.items() for line in [head] + body) + "\n")


def compiler_errors(proj, target):
    """`cargo check` of the project: (whether it built, {(path relative to proj, line)}). Lints are
    warnings, whatever the crate denies: a newer compiler's lints are no errors in the code."""
    env = dict(os.environ, CARGO_TARGET_DIR=target, RUSTFLAGS="--cap-lints=warn")
    run = subprocess.run(["cargo", "check", "--offline", "--quiet", "--message-format=json"], cwd=proj,
                         capture_output=True, text=True, env=env)
    lines = set()
    for raw in run.stdout.splitlines():
        try:
            record = json.loads(raw)
        except ValueError:
            continue
        if record.get("reason") != "compiler-message" or record["message"].get("level") != "error":
            continue
        for span in record["message"].get("spans", []):
            if not span.get("is_primary"):
                continue
            # An error inside a macro of another crate is placed at the macro's call.
            while os.path.isabs(span["file_name"]) and isinstance(span.get("expansion"), dict):
                span = span["expansion"]["span"]
            lines.add((os.path.normpath(span["file_name"]), span["line_start"]))
    return run.returncode == 0, lines


def engine_findings(engine, proj, target):
    env = dict(os.environ, CARGO_TARGET_DIR=target)
    run = subprocess.run([engine, proj], capture_output=True, text=True, env=env)
    if run.returncode != 0:
        raise RuntimeError("engine_diagnostics failed on %s:\n%s" % (proj, run.stderr))
    findings, crates, loose = [], [], 0
    for line in run.stdout.splitlines():
        p = line.split("\t")
        if p[0] == "finding":
            findings.append((os.path.normpath(p[1]), int(p[2]), int(p[3]), p[4], p[5]))
        elif p[0] == "crate":
            crates.append((p[1], int(p[2]), int(p[3])))
        elif p[0] == "loose":
            loose = int(p[1])
    timing = run.stderr.strip().splitlines()[-1] if run.stderr.strip() else ""
    return findings, crates, loose, timing


# ---- the crate of generated modules ----------------------------------------------------------------

def generate(engine, component, out):
    """Writes the component's module and line map; returns the component function's name."""
    run = subprocess.run([engine, "--generate", component, out], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(run.stderr.strip())
    return run.stdout.strip()


def standin_crate(crate, package, modules_dir):
    """Starts the crate `package` at `crate` against the framework stand-in, with an empty
    src/`modules_dir` for generated modules; returns the start of its lib.rs (the lints generated
    code leaves to the crate, the catalogue its modules name)."""
    shutil.rmtree(os.path.join(crate, "src"), ignore_errors=True)
    os.makedirs(os.path.join(crate, "src", modules_dir))
    standin = os.path.join(ROOT, "tests", "fixtures", "kovix_standin")
    open(os.path.join(crate, "Cargo.toml"), "w").write(
        '[package]\nname = "%s"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
        "[dependencies]\nkovix = { path = %s }\n\n[workspace]\n" % (package, json.dumps(standin)))
    return ("#![allow(dead_code, unused, non_snake_case, non_upper_case_globals, non_camel_case_types)]\n"
            "pub mod __rsx_i18n {\n"
            "    pub static CATALOG: kovix::i18n::Catalog = kovix::i18n::Catalog::EMPTY;\n"
            "}\n")


def generated_crate(engine, work, projects):
    """Writes the crate of generated modules (see the module comment) below work/generated."""
    crate = os.path.join(work, "generated")
    lib = standin_crate(crate, "generated-check", "golden") + "pub mod golden;\n"
    golden = os.path.join(ROOT, "tests", "codegen", "golden")
    mod_rs = open(os.path.join(ROOT, "tests", "fixtures", "generated_check", "golden_items.rs")).read()
    for rs in sorted(glob.glob(os.path.join(golden, "*.rs"))):
        stem = os.path.basename(rs)[:-3]
        mod_rs += "pub mod %s;\npub use %s::*;\n" % (stem, stem)
        shutil.copy(rs, os.path.join(crate, "src", "golden"))
        if os.path.exists(rs + ".map"):
            shutil.copy(rs + ".map", os.path.join(crate, "src", "golden"))
    open(os.path.join(crate, "src", "golden", "mod.rs"), "w").write(mod_rs)
    components = {}  # module path below the crate -> component path
    for i, project in enumerate(projects):
        mod = "example" if i == 0 else "project_%d" % i
        lib += "pub mod %s;\n" % mod
        base = os.path.join(crate, "src", mod)
        os.makedirs(os.path.join(base, "generated"))
        head, mod_rs = "", ""
        src = os.path.join(project, "src")
        for path in sorted(glob.glob(os.path.join(src, "**", "*"), recursive=True)):
            rel = os.path.relpath(path, src)
            if path.endswith(".rs"):
                if rel == "lib.rs":
                    head = open(path).read() + "\n"
                else:
                    os.makedirs(os.path.dirname(os.path.join(base, rel)), exist_ok=True)
                    shutil.copy(path, os.path.join(base, rel))
            elif path.endswith(".rsx"):
                out = os.path.join(base, "generated", "module.rs")
                name = generate(engine, path, out)
                os.replace(out, os.path.join(base, "generated", name + ".rs"))
                os.replace(out + ".map", os.path.join(base, "generated", name + ".rs.map"))
                out = os.path.join(base, "generated", name + ".rs")
                components[os.path.relpath(out, crate)] = path
                mod_rs += '#[path = "generated/%s.rs"]\npub mod %s;\npub use %s::*;\n' % (name, name, name)
        open(os.path.join(base, "mod.rs"), "w").write(head + mod_rs)
    open(os.path.join(crate, "src", "lib.rs"), "w").write(lib)
    return crate, components


def component_line(crate, components, path, line):
    """For a line of a generated module: `component:line` (1-based), when its map has one."""
    full = os.path.join(crate, path)
    if not os.path.exists(full + ".map"):
        return None
    line_map = json.load(open(full + ".map"))
    source = components.get(path) or os.path.join(ROOT, "tests", "codegen", "golden",
                                                  os.path.basename(path)[:-3] + ".rsx")
    at = line_map[line - 1] if 0 < line <= len(line_map) else None
    return None if at is None else "%s:%d" % (os.path.relpath(source, ROOT), at + 1)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--crates", default=",".join(SCORED_CRATES), help="registry crates (empty: none)")
    ap.add_argument("--held-out", default=",".join(HELD_OUT), help="held-out crates (empty: none)")
    ap.add_argument("--no-generated", action="store_true", help="leave out the crate of generated modules")
    ap.add_argument("--project", action="append", default=[],
                    help="another Kovix project whose components join the generated crate")
    ap.add_argument("--registry", default=score.DEFAULT_REGISTRY)
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "kovix-precision"))
    ap.add_argument("--engine", default=None, help="the engine_diagnostics program")
    ap.add_argument("--quiet", action="store_true", help="print the table alone, not every finding")
    args = ap.parse_args()
    engine = args.engine or os.path.join(ROOT, "build", "release", "bench", "engine_diagnostics")
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    target = os.path.join(work, "target")

    held_out = {n: HELD_OUT[n] for n in args.held_out.split(",") if n}
    extra = fetch_held_out(work, dict(held_out, **HELD_OUT_DEPENDENCIES)) if held_out else []
    registry = joined_registry(work, args.registry, extra)

    jobs = []  # (label, version, project directory, components)
    for name in [n for n in args.crates.split(",") if n] + list(held_out):
        cfg = score.crate_config(registry, name)
        if not cfg:
            print("precision: %s is not under %s" % (name, registry), file=sys.stderr)
            continue
        if name in held_out and not cfg["dir"].endswith("-" + held_out[name]):
            print("precision: %s is %s, not %s" % (name, cfg["dir"], held_out[name]), file=sys.stderr)
        proj = score.dependency_project(registry, cfg, work)
        if proj:
            drop_unused_optional(proj)
            jobs.append((name + (" (held out)" if name in held_out else ""), cfg["dir"].rsplit("-", 1)[1], proj, {}))
    if not args.no_generated:
        crate, components = generated_crate(engine, work, [os.path.join(ROOT, "examples")] + args.project)
        jobs.append((GENERATED, "", crate, components))

    rows = []
    total_false = 0
    for label, version, proj, components in jobs:
        built, error_lines = compiler_errors(proj, target)
        findings, crates, loose, timing = engine_findings(engine, proj, target)
        files = sum(c[1] for c in crates)
        false = [f for f in findings if (f[0], f[1]) not in error_lines]
        total_false += len(false)
        rows.append((label, version, files, loose, len(findings), len(false),
                     "builds" if built else "%d error lines" % len(error_lines)))
        if not args.quiet:
            print("== %s %s: %d files, %d findings, %d false (%s)" % (label, version, files, len(findings),
                                                                    len(false), timing))
            for f in findings:
                where = component_line(proj, components, f[0], f[1]) if components else None
                print("   %s%s:%d:%d %s %s%s" % ("" if f in false else "(on a compiler error) ", f[0], f[1], f[2],
                                                f[3], f[4], "  [%s]" % where if where else ""))
    print()
    print("%-34s %-8s %6s %9s %9s %6s  %s" % ("crate", "version", "files", "unreached", "findings", "false",
                                               "cargo check"))
    for r in rows:
        print("%-34s %-8s %6d %9d %9d %6d  %s" % r)
    print("%-34s %-8s %6d %9d %9d %6d" % ("all", "", sum(r[2] for r in rows), sum(r[3] for r in rows),
                                          sum(r[4] for r in rows), total_false))


if __name__ == "__main__":
    main()
