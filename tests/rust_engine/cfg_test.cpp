// Conditional compilation: predicates against this machine's target (as rustc prints its cfgs, or
// as the engine reads the machine) and a crate's features, and items, fields, methods and lets whose
// cfg is off are no candidates for names.

#include "rust_engine/def/cfg.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.hpp"

namespace kovix::testing {
namespace {

TEST(Cfg, PredicatesHoldForTheHostTargetAndTheFeatures) {
  rust_engine::CrateData crate;
  crate.features = {"serde", "std"};
  auto options = rust_engine::cfg_options(crate);
  struct Case {
    const char* predicate;
    bool holds;
  };
  const Case cases[] = {
      {"unix", true},
      {"windows", false},
      {"test", false},
      {"debug_assertions", true},
      {"target_pointer_width = \"64\"", sizeof(void*) == 8},
      {"target_os = \"linux\"", true},
      {"feature = \"std\"", true},
      {"feature = \"default\"", false},  // features are known: only those listed
      {"feature = \"alloc\"", false},
      {"all(unix, feature = \"serde\")", true},
      {"all(unix, not(feature = \"serde\"))", false},
      {"any(windows, test)", false},
      {"any(windows, feature=\"std\",)", true},
      {"not(any())", true},
      {"all()", true},
      {"some_build_script_cfg", false},
      {"not(", true},  // does not parse: nothing is hidden on a guess
      {"feature = std", true},
  };
  for (const Case& c : cases) EXPECT_EQ(rust_engine::cfg_holds(c.predicate, options), c.holds) << c.predicate;
  EXPECT_TRUE(
      rust_engine::cfg_holds("feature = \"default\"", rust_engine::cfg_options(rust_engine::CrateData{})))
      << "unknown features: the default ones are on";
}

TEST(Cfg, ABuildScriptsCfgsHoldAsNamesAndPairs) {
  rust_engine::CrateData crate;
  crate.features = {"std"};
  crate.build_cfgs = {{"wrap_proc_macro", std::nullopt}, {"kind", "x"}, {"zz_last", std::nullopt}};
  auto options = rust_engine::cfg_options(crate);
  struct Case {
    const char* predicate;
    bool holds;
  };
  const Case cases[] = {
      {"wrap_proc_macro", true},
      {"zz_last", true},
      {"kind = \"x\"", true},
      {"kind = \"y\"", false},
      {"kind", false},  // a pair is no name
      {"wrap_proc_macro = \"\"", false},
      {"all(unix, wrap_proc_macro, feature = \"std\")", true},
      {"not(wrap_proc_macro)", false},
      {"some_build_script_cfg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(rust_engine::cfg_holds(c.predicate, options), c.holds) << c.predicate;
}

// What `rustc --print cfg` prints for an x86-64 Linux target, less a few lines.
constexpr const char* kPrinted =
    "debug_assertions\npanic=\"unwind\"\ntarget_arch=\"x86_64\"\ntarget_feature=\"fxsr\"\n"
    "target_feature=\"sse\"\ntarget_feature=\"sse2\"\ntarget_os=\"linux\"\ntarget_pointer_width="
    "\"64\"\nunix\n";

TEST(Cfg, TheTargetsCfgsAsRustcPrintsThem) {
  rust_engine::CrateData crate;
  crate.features = {"std"};
  crate.target_cfgs = rust_engine::parse_target_cfgs(kPrinted);
  ASSERT_EQ(crate.target_cfgs.size(), 9u);
  auto options = rust_engine::cfg_options(crate);
  struct Case {
    const char* predicate;
    bool holds;
  };
  const Case cases[] = {
      {"target_feature = \"sse2\"", true},
      {"target_feature = \"avx2\"", false},
      {"all(target_arch = \"x86_64\", target_feature = \"sse\")", true},
      {"unix", true},
      {"debug_assertions", true},
      {"test", false},
      {"target_endian = \"little\"", false},  // not printed: not this target's
      {"feature = \"std\"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(rust_engine::cfg_holds(c.predicate, options), c.holds) << c.predicate;
  // Text that is no cfg list gives none, and the engine's own reading of the machine stands.
  EXPECT_TRUE(rust_engine::parse_target_cfgs("error: unknown print request `cfg`\nx=1").empty());
  EXPECT_TRUE(rust_engine::parse_target_cfgs("").empty());
}

// A stable rustc prints the widths of atomic operations but not those of atomic loads and stores,
// under which the library declares its atomic types (`AtomicUsize` at "ptr").
TEST(Cfg, AtomicLoadsAndStoresAtTheWidthsRustcPrintsAtomicsAt) {
  rust_engine::CrateData crate;
  crate.target_cfgs = rust_engine::parse_target_cfgs(
      "target_has_atomic=\"32\"\ntarget_has_atomic=\"ptr\"\ntarget_pointer_width=\"64\"\nunix\n");
  auto options = rust_engine::cfg_options(crate);
  const struct {
    const char* predicate;
    bool holds;
  } cases[] = {
      {"target_has_atomic_load_store = \"ptr\"", true},
      {"all(target_has_atomic_load_store = \"32\", target_has_atomic = \"32\")", true},
      {"target_has_atomic_load_store = \"64\"", false},  // no atomics printed at 64
      {"target_has_atomic_equal_alignment = \"ptr\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rust_engine::cfg_holds(c.predicate, options), c.holds) << c.predicate;
  // Printed by a rustc that shows them, they are not doubled.
  crate.target_cfgs.push_back({"target_has_atomic_load_store", std::string("ptr")});
  options = rust_engine::cfg_options(crate);
  EXPECT_EQ(std::count(options.values.begin(), options.values.end(),
                       std::pair<std::string, std::string>("target_has_atomic_load_store", "ptr")),
            1);
}

struct Case {
  const char* name;
  const char* fixture;
};

// The cursor's target is the marked declaration, or nothing without a mark.
const Case kCases[] = {
    {"a same-named item whose cfg is off", R"(
#[cfg(windows)]
fn helper() {}
#[cfg(unix)]
fn «helper»() {}
fn f() { helper$0(); })"},
    {"feature off", R"(//- /src/lib.rs crate:app features:std
#[cfg(feature = "alloc")]
pub struct Buf;
#[cfg(feature = "std")]
pub struct «Buf»;
fn f(b: Buf$0) {})"},
    {"default features when none are known", R"(
#[cfg(not(feature = "default"))]
const N: u8 = 1;
#[cfg(feature = "default")]
const «N»: u8 = 2;
fn f() { N$0; })"},
    {"a module whose cfg is off", R"(
#[cfg(test)]
mod tests { pub fn run() {} }
fn f() { tests::run$0(); })"},
    {"a let whose cfg is off", R"(
fn f(repr: u64) {
    #[cfg(target_endian = "little")]
    let «bits» = repr;
    #[cfg(target_endian = "big")]
    let bits = repr;
    bits$0;
})"},
    {"a method whose cfg is off", R"(
struct S;
impl S {
    #[cfg(windows)]
    fn go(&self) {}
    #[cfg(not(windows))]
    fn «go»(&self) {}
}
fn f(s: S) { s.go$0(); })"},
    {"an impl whose cfg is off", R"(
struct S;
#[cfg(test)]
impl S { fn only_in_tests(&self) {} }
fn f(s: S) { s.only_in_tests$0(); })"},
    {"a field whose cfg is off", R"(
struct P { #[cfg(windows)] handle: u8, «pid»: u32 }
fn f(p: P) { p.handle; p.pid$0; })"},
    {"a tuple field whose cfg is off, written before its visibility", R"(
struct T(#[cfg(windows)] pub u8, pub «u32»);
fn f(t: T) { t.0$0; })"},
    {"a tuple field numbered past a field whose cfg is off", R"(
struct T(#[cfg(windows)] pub u8, pub u32);
fn f(t: T) { t.1$0; })"},
    {"a block item whose cfg is off", R"(
fn f() {
    #[cfg(windows)]
    fn inner() {}
    #[cfg(unix)]
    fn «inner»() {}
    inner$0();
})"},
    {"a use whose cfg is off", R"(
mod a { pub fn g() {} }
mod b { pub fn «g»() {} }
#[cfg(test)]
use a::g;
#[cfg(not(test))]
use b::g;
fn f() { g$0(); })"},
};

class CfgDefinitionTest : public ::testing::TestWithParam<Case> {};

TEST_P(CfgDefinitionTest, OnlyEnabledCandidates) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  auto answer = fx.analysis().goto_definition(fx.cursor());
  ASSERT_TRUE(answer.ok());
  if (fx.mark_count() == 0) {
    EXPECT_TRUE(!answer->has_value() || (*answer)->empty()) << c.name;
    return;
  }
  ASSERT_TRUE(answer->has_value() && (*answer)->size() == 1) << c.name;
  auto [file, range] = fx.mark(0);
  EXPECT_EQ((**answer)[0].focus_range, range) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Items, CfgDefinitionTest, ::testing::ValuesIn(kCases));

// A `cfg_if!`-like choice on a target feature picks what rustc picks once the target's cfgs are known.
const Case kTargetCases[] = {
    {"an item for a target feature rustc sets", R"(
#[cfg(not(target_feature = "sse2"))]
fn lanes() -> u8 { 1 }
#[cfg(target_feature = "sse2")]
fn «lanes»() -> u8 { 4 }
fn f() { lanes$0(); })"},
    {"an item for a target feature rustc does not set", R"(
#[cfg(target_feature = "avx512f")]
fn wide() {}
#[cfg(not(target_feature = "avx512f"))]
fn «wide»() {}
fn f() { wide$0(); })"},
};

class TargetCfgDefinitionTest : public ::testing::TestWithParam<Case> {};

TEST_P(TargetCfgDefinitionTest, OnlyTheTargetsCandidates) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  rust_engine::CrateGraph graph = *fx.analysis().db().state()->graph;
  for (auto& crate : graph.crates) crate.target_cfgs = rust_engine::parse_target_cfgs(kPrinted);
  fx.host->set_crate_graph(std::move(graph));
  auto answer = fx.analysis().goto_definition(fx.cursor());
  ASSERT_TRUE(answer.ok());
  ASSERT_TRUE(answer->has_value() && (*answer)->size() == 1) << c.name;
  auto [file, range] = fx.mark(0);
  EXPECT_EQ((**answer)[0].focus_range, range) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Items, TargetCfgDefinitionTest, ::testing::ValuesIn(kTargetCases));

}  // namespace
}  // namespace kovix::testing
