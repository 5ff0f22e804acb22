// The cfgs of build scripts, read from the output an earlier build left in the target directory:
// the lines taken, the build chosen among several, what is passed over, and the items they switch on.

#include "rust_engine/project/build_output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>

#include "disk_fixture.hpp"
#include "rust_engine/project/load.hpp"
#include "support/paths.hpp"
#include "support/temp_tree.hpp"

namespace kovix::rust_engine {
// Found by GoogleTest for the values its failures print.
void PrintTo(const CfgSetting& cfg, std::ostream* out) {
  *out << cfg.name;
  // The value is printed only when there is one, in quotes, so a bare name prints as `foo` and a
  // pair as `kind = "x"`. An empty value still prints its quotes, which keeps `kind = ""` apart
  // from a bare `kind` in a failure message.
  if (cfg.value) *out << " = \"" << *cfg.value << '"';
}
}  // namespace kovix::rust_engine

namespace kovix::testing {
namespace {

namespace fs = std::filesystem;
using rust_engine::CfgSetting;
using rust_engine::FilePosition;

// Builds bare-name settings, each with no value, in the order given; the parse cases compare order
// too, so names({"b", "a"}) differs from names({"a", "b"}).
std::vector<CfgSetting> names(std::initializer_list<const char*> list) {
  std::vector<CfgSetting> out;
  for (const char* n : list) out.push_back({n, std::nullopt});
  return out;
}

// Each case feeds one whole output text to parse_build_script_cfgs and compares the complete list.
// Both the `cargo:` and `cargo::` prefixes count, blanks around `=` are dropped, and CRLF or a
// missing last newline change nothing. Lines that only contain a cfg instruction somewhere, such
// as a warning's text or an indented line, set nothing.
TEST(BuildScriptOutput, TakesTheCfgLinesCargoPassesToRustc) {
  struct Case {
    const char* name;
    const char* output;
    std::vector<CfgSetting> cfgs;
  };
  // In the ordering case, b, then a, then b again under the newer prefix gives b, a: a repeat is
  // the same setting whichever prefix it was written with.
  const Case cases[] = {
      {"a name", "cargo:rustc-cfg=foo\n", names({"foo"})},
      {"the newer prefix", "cargo::rustc-cfg=bar\n", names({"bar"})},
      {"a key and value", "cargo:rustc-cfg=kind=\"x\"\n", {{"kind", "x"}}},
      {"blanks around the equals sign", "cargo:rustc-cfg=kind = \"x\"\n", {{"kind", "x"}}},
      {"an empty value", "cargo:rustc-cfg=kind=\"\"", {{"kind", ""}}},
      {"CRLF lines, no last newline", "cargo:rustc-cfg=a\r\ncargo:rustc-cfg=b", names({"a", "b"})},
      {"in order, each once", "cargo:rustc-cfg=b\ncargo:rustc-cfg=a\ncargo::rustc-cfg=b\n",
       names({"b", "a"})},
      {"other instructions",
       "cargo:rerun-if-changed=build.rs\ncargo:rustc-check-cfg=cfg(foo)\ncargo:warning=cargo:rustc-cfg=w\n"
       "cargo:rustc-cfgs=c\n",
       {}},
      {"not at the start of a line", "  cargo:rustc-cfg=indented\nsay cargo:rustc-cfg=x\n", {}},
      {"not identifiers", "cargo:rustc-cfg=\ncargo:rustc-cfg=9lives\ncargo:rustc-cfg=a-b\n", {}},
      {"values rustc would not take",
       "cargo:rustc-cfg=kind=x\ncargo:rustc-cfg=kind=\"x\ncargo:rustc-cfg=k=\"a\\\"b\"\n",
       {}},
  };
  // PrintTo above makes a mismatch show each setting as it would be written, and c.name says which
  // case failed.
  for (const Case& c : cases) EXPECT_EQ(rust_engine::parse_build_script_cfgs(c.output), c.cfgs) << c.name;
}

// A fake target directory with the files cargo leaves for a run of a build script, and optionally
// the fingerprints that tie the run to the compile of its build script.
struct FakeRun {
  // A path under target, which may hold a target triple's directory, as
  // "x86_64-unknown-linux-gnu/debug" does in one case.
  const char* profile = "debug";
  // The suffix of the run's directory name `<package>-<hash>`; the cases use sixteen hex digits,
  // and "nothex" is the one the reader is expected to pass over.
  const char* hash;  // the run's unit
  const char* cfg;   // the one cfg its output sets
  // The output's modification time is set this many seconds back; when nothing else tells runs
  // apart, the newest is taken.
  int age_seconds = 0;
  // When set, the compile's fingerprint JSON lists these features; nullopt leaves the run with no
  // feature evidence, which the cases treat as "says nothing".
  std::optional<std::vector<std::string>> features{};  // the compile's, when its fingerprint is there
  // A directory relative to the tree whose build.rs the compile's dep-info file names; it is
  // matched against a package's manifest directory.
  const char* source_dir = nullptr;  // the compile's build script directory, when it is there
};

// Sixteen hex digits of v's bytes, lowest byte first: 0x0102 gives "0201000000000000". The
// three-char buffer holds two digits and the terminating NUL.
std::string le_hex(std::uint64_t v) {
  std::string out;
  char byte[3];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>((v >> (8 * i)) & 0xff));
    out += byte;
  }
  return out;
}

// Writes the run's output with one rerun line and one cfg line, then, only when there is features
// or source evidence, writes the fingerprints that tie the run to a compile. The run's fingerprint
// lists a dependency whose last field is a number in decimal; the compile's fingerprint file holds
// that same number as little-endian hex. `index` keeps the numbers and compile hashes of several
// runs in one tree distinct.
void write_run(const TempTree& tree, const std::string& package, const FakeRun& run, int index) {
  fs::path profile = fs::path("target") / run.profile;
  fs::path output =
      tree.write(profile / "build" / (package + "-" + run.hash) / "output",
                 "cargo:rerun-if-changed=build.rs\ncargo:rustc-cfg=" + std::string(run.cfg) + "\n");
  fs::last_write_time(output, fs::file_time_type::clock::now() - std::chrono::seconds(run.age_seconds));
  // A run with neither gets no fingerprint files at all, so the reader has only its output and age
  // to go by.
  if (!run.features && !run.source_dir) return;
  // The compile of the build script, under another hash, named by its fingerprint hash.
  const std::uint64_t fingerprint = 0x1234567890abcdefULL + static_cast<std::uint64_t>(index);
  // Index 0 gives "c0ffee0000000010": fourteen characters plus two digits, sixteen in all while
  // index stays below 90.
  const std::string compile = "c0ffee00000000" + std::to_string(10 + index);
  tree.write(
      profile / ".fingerprint" / (package + "-" + run.hash) / "run-build-script-build-script-build.json",
      R"({"rustc":1,"features":"","deps":[[7,"build_script_build",false,)" + std::to_string(fingerprint) +
          "]],\"local\":[]}");
  // This holds the number from the run's JSON, so the reader can find the compile from the run.
  tree.write(profile / ".fingerprint" / (package + "-" + compile) / "build-script-build-script-build",
             le_hex(fingerprint));
  // The features go in as a JSON string that itself holds a quoted list: own becomes
  // "[\"default\", \"std\"]" inside the features field.
  if (run.features) {
    std::string list;
    for (const std::string& f : *run.features) list += (list.empty() ? "" : ", ") + ("\\\"" + f + "\\\"");
    tree.write(profile / ".fingerprint" / (package + "-" + compile) / "build-script-build-script-build.json",
               "{\"rustc\":1,\"features\":\"[" + list + "]\",\"deps\":[]}");
  }
  // The dep-info file's first rule names the build.rs under source_dir by its absolute path. It is
  // written through a path relative to the root, as tree.write takes one.
  if (run.source_dir) {
    fs::path d =
        tree / profile / "build" / (package + "-" + compile) / ("build_script_build-" + compile + ".d");
    std::string build_rs = (tree / run.source_dir / "build.rs").string();
    tree.write(fs::relative(d, tree.root()), d.string() + ": " + build_rs + "\n\n" + build_rs + ":\n");
  }
}

// A library named helper whose features, default and std, equal `own` in the selection cases. The
// build script target is last, which the two-versions test relies on when pop_back removes it.
rust_engine::Package helper_package(const TempTree& tree, const char* dir = "helper") {
  rust_engine::Package p;
  p.name = "helper";
  p.manifest_dir = tree / dir;
  p.library = true;
  p.features = {"default", "std"};
  p.targets = {{"helper", rust_engine::TargetKind::kLib, tree / dir / "src/lib.rs"},
               {"build_script_build", rust_engine::TargetKind::kBuildScript, tree / dir / "build.rs"}};
  return p;
}

// Selection among runs of one package: a lone run is taken whatever its features. Otherwise a
// build.rs under the package's directory outranks matching features, matching features outrank a
// later run, and a run without feature evidence outranks one with other features. With no evidence
// the newest wins, across the debug, release and triple profiles.
TEST(BuildScriptOutput, OfSeveralRunsTakesTheBuildOfThePackagesVersionAndFeatures) {
  using Features = std::vector<std::string>;
  const Features own{"default", "std"};
  const Features other{"default"};
  struct Case {
    const char* name;
    std::vector<FakeRun> runs;
    // nullptr expects an empty list.
    const char* taken;  // the cfg set, none when none is
  };
  const Case cases[] = {
      {"one run", {{.hash = "00000000000000a1", .cfg = "only"}}, "only"},
      {"one run of other features", {{.hash = "00000000000000a1", .cfg = "only", .features = other}}, "only"},
      {"nothing tells them apart: the latest",
       {{.hash = "00000000000000a1", .cfg = "old", .age_seconds = 60},
        {.hash = "00000000000000a2", .cfg = "new"}},
       "new"},
      {"the package's features over a later run",
       {{.hash = "00000000000000a1", .cfg = "own", .age_seconds = 60, .features = own},
        {.hash = "00000000000000a2", .cfg = "other", .features = other}},
       "own"},
      {"a run that says nothing over one of other features",
       {{.hash = "00000000000000a1", .cfg = "silent", .age_seconds = 60},
        {.hash = "00000000000000a2", .cfg = "other", .features = other}},
       "silent"},
      {"the package's version over its features",
       {{.hash = "00000000000000a1",
         .cfg = "version",
         .age_seconds = 60,
         .features = other,
         .source_dir = "helper"},
        {.hash = "00000000000000a2", .cfg = "features", .features = own, .source_dir = "helper-0.9"}},
       "version"},
      {"release and a target triple's profile are read too",
       {{.hash = "00000000000000a1", .cfg = "debug", .age_seconds = 60},
        {.profile = "release", .hash = "00000000000000a2", .cfg = "release", .age_seconds = 30},
        {.profile = "x86_64-unknown-linux-gnu/debug", .hash = "00000000000000a3", .cfg = "triple"}},
       "triple"},
      {"another package's run", {{.hash = "nothex", .cfg = "no"}}, nullptr},
  };
  // Each case gets a fresh tree, so runs of one case cannot affect another.
  for (const Case& c : cases) {
    TempTree tree;
    for (std::size_t i = 0; i < c.runs.size(); ++i) write_run(tree, "helper", c.runs[i], static_cast<int>(i));
    // A package whose name ends the same and one without a build script are not read.
    tree.write("target/debug/build/my-helper-00000000000000b1/output", "cargo:rustc-cfg=mine\n");
    std::vector<rust_engine::Package> packages{helper_package(tree)};
    std::vector<std::string> notes;
    // No case here expects a note; notes are checked below so that passing over a run stays
    // silent.
    rust_engine::read_build_script_cfgs(tree / "target", packages, &notes);
    EXPECT_EQ(packages[0].build_cfgs, c.taken ? names({c.taken}) : std::vector<CfgSetting>{}) << c.name;
    EXPECT_TRUE(notes.empty()) << c.name << ": " << notes.front();
  }
}

// Two packages share the name helper; each run's dep-info names the build.rs of one of their
// directories, so each package takes its own run although v2 is the older.
TEST(BuildScriptOutput, TwoVersionsOfAPackageEachTakeTheirOwnRun) {
  TempTree tree;
  write_run(tree, "helper", {.hash = "00000000000000a1", .cfg = "v1", .source_dir = "helper-1"}, 0);
  write_run(tree, "helper",
            {.hash = "00000000000000a2", .cfg = "v2", .age_seconds = 60, .source_dir = "helper-2"}, 1);
  // A third version without a build script has none of theirs.
  rust_engine::Package without = helper_package(tree, "helper-3");
  // Removes the build script target, the last one helper_package adds, so this version has no
  // build script and gets no cfgs though runs of its name exist.
  without.targets.pop_back();
  std::vector<rust_engine::Package> packages{helper_package(tree, "helper-1"),
                                             helper_package(tree, "helper-2"), without};
  rust_engine::read_build_script_cfgs(tree / "target", packages);
  EXPECT_EQ(packages[0].build_cfgs, names({"v1"}));
  EXPECT_EQ(packages[1].build_cfgs, names({"v2"}));
  EXPECT_EQ(packages[2].build_cfgs, std::vector<CfgSetting>{});
}

// The newest run is spoilt in four ways; each time the older run's cfg is taken instead. An
// oversized or non-UTF-8 output yields one note naming the run's directory, while a directory or a
// link out of the target directory is passed over without a note.
TEST(BuildScriptOutput, AnOutputThatCannotBeReadIsPassedOver) {
  struct Case {
    const char* name;
    void (*spoil)(const TempTree& tree, const fs::path& output);
    bool noted;
  };
  const Case cases[] = {
      {"above the bound",
       [](const TempTree&, const fs::path& output) {
         // One byte past the bound, the new bytes are zeros.
         fs::resize_file(output, rust_engine::kMaxBuildOutputBytes + 1);
       },
       true},
      {"not UTF-8",
       [](const TempTree& tree, const fs::path& output) {
         // The valid cfg line before the bad bytes is not taken either: the expected result holds
         // only "older".
         tree.write(fs::relative(output, tree.root()), "cargo:rustc-cfg=spoilt\n\xff\xfe\n");
       },
       true},
      {"a directory",
       [](const TempTree&, const fs::path& output) {
         fs::remove(output);
         fs::create_directory(output);
       },
       false},
      {"a link out of the target directory",
       [](const TempTree& tree, const fs::path& output) {
         fs::remove(output);
         // The link's target holds a valid cfg line, so taking it would show as "spoilt" in the
         // result.
         fs::create_symlink(tree.write("elsewhere", "cargo:rustc-cfg=spoilt\n"), output);
       },
       false},
  };
  for (const Case& c : cases) {
    TempTree tree;
    write_run(tree, "helper", {.hash = "00000000000000a1", .cfg = "older", .age_seconds = 60}, 0);
    write_run(tree, "helper", {.hash = "00000000000000a2", .cfg = "spoilt"}, 1);
    // The spoilt output is that of the newer run, which would otherwise be the one taken.
    c.spoil(tree, tree / "target/debug/build/helper-00000000000000a2/output");
    std::vector<rust_engine::Package> packages{helper_package(tree)};
    std::vector<std::string> notes;
    rust_engine::read_build_script_cfgs(tree / "target", packages, &notes);
    EXPECT_EQ(packages[0].build_cfgs, names({"older"})) << c.name;
    EXPECT_EQ(notes.size(), c.noted ? 1u : 0u) << c.name;
    // The guard keeps notes[0] from being read when the count check above has already failed.
    if (c.noted && notes.size() == 1)
      EXPECT_NE(notes[0].find("helper-00000000000000a2"), std::string::npos) << c.name << ": " << notes[0];
  }
}

// Cargo's own model of a workspace with a path dependency whose build script printed cfgs: they
// switch on the dependency's items, and only its.
TEST(BuildScriptOutput, ALoadTakesTheCfgsForThatPackageOnly) {
  // The test needs a real cargo for its project model and skips without one.
  auto cargo = rust_engine::find_program("cargo");
  if (!cargo) GTEST_SKIP() << "cargo is not on PATH";
  // Output written; build directories with no output file; no target directory at all. Only the
  // first should switch anything on.
  enum class Disk { kOutput, kNoOutput, kNoTargetDirectory };
  struct Use {
    const char* needle;
    bool with_output;  // whether it resolves with the output
    bool without;      // and without
  };
  // The output sets foo, bar and kind = "x", so with it with_foo, with_bar and kind_x resolve and
  // without_foo does not. kind_y never resolves. app_foo never does, as app's own output is not
  // read.
  const Use uses[] = {
      {"with_foo()", true, false}, {"with_bar()", true, false},    {"kind_x()", true, false},
      {"kind_y()", false, false},  {"without_foo()", false, true}, {"app_foo()", false, false},
  };
  for (Disk disk : {Disk::kOutput, Disk::kNoOutput, Disk::kNoTargetDirectory}) {
    TempTree tree;
    tree.write("app/Cargo.toml",
               "[package]\nname = \"app\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n[dependencies]\n"
               "helper = { path = \"../helper\" }\n");
    tree.write("app/src/lib.rs",
               "pub fn run() {\n  helper::with_foo();\n  helper::with_bar();\n  helper::kind_x();\n"
               "  helper::kind_y();\n  helper::without_foo();\n  app_foo();\n}\n"
               "#[cfg(foo)]\nfn app_foo() {}\n");
    tree.write("helper/Cargo.toml",
               "[package]\nname = \"helper\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
    tree.write("helper/build.rs", "fn main() {}\n");
    tree.write("helper/src/lib.rs",
               "#[cfg(foo)]\npub fn with_foo() {}\n#[cfg(bar)]\npub fn with_bar() {}\n"
               "#[cfg(kind = \"x\")]\npub fn kind_x() {}\n#[cfg(kind = \"y\")]\npub fn kind_y() {}\n"
               "#[cfg(not(foo))]\npub fn without_foo() {}\n");
    // Where cargo builds, as cargo says: CARGO_TARGET_DIR may move it.
    auto model = rust_engine::cargo_project_model(*cargo, tree / "app", std::chrono::seconds(30));
    ASSERT_TRUE(model.ok()) << model.error();
    fs::path target = model->target_directory;
    // Skipped unless cargo's target directory lies inside the temporary tree, where the test
    // writes.
    if (!strip_path_prefix(target, tree.root())) GTEST_SKIP() << "cargo builds outside the project";
    if (disk != Disk::kNoTargetDirectory) {
      // Hash c1 has no fingerprint files, so it is a lone run and is taken without further
      // evidence.
      fs::create_directories(target / "debug/build/helper-00000000000000c1");
      fs::create_directories(target / "debug/.fingerprint/helper-00000000000000c1");
    }
    // The three settings use both prefixes and include a pair, so each parsing path feeds a load.
    const std::string cfgs = "cargo:rustc-cfg=foo\ncargo::rustc-cfg=bar\ncargo:rustc-cfg=kind=\"x\"\n";
    if (disk == Disk::kOutput) {
      std::ofstream(target / "debug/build/helper-00000000000000c1/output") << cfgs;
      // The workspace member has no build script: an output of its name is no build of it.
      fs::create_directories(target / "debug/build/app-00000000000000c2");
      std::ofstream(target / "debug/build/app-00000000000000c2/output") << cfgs;
    }
    rust_engine::LoadOptions options;
    // An empty list of library candidates is why exactly one note, about missing standard library
    // sources, is expected.
    options.library_candidates = std::vector<fs::path>{};
    auto ws = load_or_fail(tree / "app", options);
    ASSERT_TRUE(ws.host);
    ASSERT_EQ(ws.notes.size(), 1u) << ::testing::PrintToString(ws.notes);
    EXPECT_TRUE(ws.notes[0].starts_with("no standard library sources")) << ws.notes[0];
    auto a = ws.host->snapshot();
    auto app = *ws.host->vfs().file_id(tree / "app/src/lib.rs");
    // Each needle is looked up in app's file; a call counts as resolved only when the definition
    // list is present and non-empty.
    for (const Use& use : uses) {
      auto def = a.goto_definition(FilePosition{app, offset_of(a, app, use.needle)});
      ASSERT_TRUE(def.ok()) << use.needle;
      bool found = def->has_value() && !(*def)->empty();
      EXPECT_EQ(found, disk == Disk::kOutput ? use.with_output : use.without)
          << use.needle << " in case " << static_cast<int>(disk);
    }
  }
}

}  // namespace
}  // namespace kovix::testing
