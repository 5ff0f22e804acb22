// The `children` outlet and the locals that collect children: the outlet always takes from the
// function's own `__slots` parameter and adds to the list its siblings go to, so no generated local
// may be named `__slots`.

#include "codegen/children.hpp"

#include <gtest/gtest.h>

#include "codegen/transpile.hpp"
#include "codegen/view_body.hpp"
#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

std::string body(std::string_view view) {
  testing::ParsedComponent parsed(testing::view_text(view));
  return emit_view_body(parsed.context(), parsed.file().view);
}

// The reactive `if $open` turns the top level into a list of `ChildSlot`s, and the named outlet
// wraps each child it takes with `ChildSlot::stat`. The last check proves that no generated local
// shadows the `__slots` parameter the outlet reads from.
TEST(Outlet, BesideAReactiveFragmentItFillsTheSlotList) {
  const std::string out = body("if $open\n  // shown\nchildren name:\"tail\"\n");
  EXPECT_NE(out.find("    let mut __slot_list: Vec<ChildSlot> = Vec::new();\n"), std::string::npos) << out;
  EXPECT_NE(out.find("//@RSX@PUSH:3\n"
                     "    __slot_list.extend(__slots.take(\"tail\").into_iter().map(ChildSlot::stat));\n"
                     "//@RSX@POP\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("Container::from_slots(LayoutStyle::new().flex_column(), __slot_list)?))"))
      << out;
  EXPECT_EQ(out.find("let mut __slots"), std::string::npos) << out;
}

TEST(Outlet, InsidePlainControlFlowItFollowsTheInnermostTarget) {
  // The plain `if` pushes into the slot list of its siblings, and so does the outlet inside it.
  const std::string out = body("if $open\n  // shown\nif ready\n  children\n");
  // The eight-space indent puts this line inside the plain `if` block, yet it still extends the
  // outer `__slot_list`: a plain `if` opens no list of its own, so the outlet inherits its
  // siblings' target.
  EXPECT_NE(out.find("        __slot_list.extend(__slots.take_default().into_iter().map(ChildSlot::stat));"),
            std::string::npos)
      << out;
  // Among plain siblings the outlet adds to `__children`.
  EXPECT_EQ(body("if ready\n  children\n// tail\n"),
            "    let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:1\n"
            "    if /*@RSX@EXPR:10:5@*/ready {\n"
            "//@RSX@PUSH:2\n"
            "        __children.extend(__slots.take_default());\n"
            "//@RSX@POP\n"
            "    }\n"
            "//@RSX@POP\n"
            "    // tail\n"
            "    Ok(Box::new(Container::column(__children)?))");
}

// Runs the whole transpiler with component name "section", no theme, no assets directory and no
// known interfaces. A parse or transpile failure comes back as text prefixed with its kind, so the
// count checks fail and print the message instead of crashing on an empty result.
std::string module(std::string_view view) {
  const InterfaceMap no_interfaces;
  auto parsed = component::parse_component(testing::view_text(view));
  if (!parsed.ok()) return "parse error: " + parsed.error().message;
  auto out = transpile_component(
      TranspileInput{parsed.value(), "section", std::nullopt, std::nullopt, no_interfaces});
  return out.ok() ? out.value().code : "transpile error: " + out.error();
}

// Each search restarts one past the last match, so overlapping matches count too; for example
// "aaa" holds "aa" twice.
std::size_t occurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

// When an outlet lies in a builder closure that can run more than once, the generated code wraps
// `__slots` once in `Rc<RefCell<...>>`. Each builder closure then clones that handle. This is why
// "two reactive regions" and "nested regions" expect two clones, and why the plain cases expect
// neither wrapping nor clones.
TEST(Outlet, InABuilderCalledAgainItTakesFromSharedSlots) {
  constexpr std::string_view kShare =
      "    let __slots = ::std::rc::Rc::new(::std::cell::RefCell::new(__slots));\n";
  constexpr std::string_view kSharedTake = "__slots.borrow_mut().take_default()";
  constexpr std::string_view kClone = "let __slots = __slots.clone();";
  const struct {
    std::string_view name;
    std::string_view view;
    bool shared;
    std::size_t clones;  // builder closures that clone the handle
  } cases[] = {
      {"collapsible section", "col\n  if $open\n    children\n", true, 1},
      {"reactive if at the top", "if $open\n  text \"a\"\n  children\n", true, 1},
      {"two reactive regions", "col\n  if $a\n    children name:\"x\"\n  if $b\n    children\n", true, 2},
      {"keyed list", "col\n  for x in $xs key x\n    children\n", true, 1},
      {"reactive match", "match $m\n  _ =>\n    children\n", true, 1},
      {"nested regions", "col\n  if $a\n    if $b\n      children\n", true, 2},
      {"lazy", "lazy when:$o\n  children\n", true, 1},
      {"in an instance's children", "card\n  if $o\n    children\n", true, 1},
      {"plain if", "col\n  if ready\n    children\n", false, 0},
      {"plain", "col\n  text \"a\"\n  children\n", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = module(c.view);
    EXPECT_EQ(occurrences(out, kShare), c.shared ? 1u : 0u) << out;
    EXPECT_EQ(occurrences(out, kClone), c.clones) << out;
    if (c.shared) {
      // Shared before the view's first line, and never taken from directly.
      EXPECT_LT(out.find(kShare), out.find("let mut __")) << out;
      EXPECT_EQ(occurrences(out, "__slots.take"), 0u) << out;
    } else {
      // Without sharing, exactly one direct take remains and nothing borrows.
      EXPECT_EQ(occurrences(out, kSharedTake), 0u) << out;
      EXPECT_EQ(occurrences(out, "__slots.take_default()"), 1u) << out;
    }
  }
  // An outlet outside the builders takes from the same shared slots.
  const std::string mixed = module("col\n  children name:\"head\"\n  if $open\n    children\n");
  EXPECT_EQ(occurrences(mixed, "__slots.borrow_mut().take(\"head\")"), 1u) << mixed;
  EXPECT_EQ(occurrences(mixed, kSharedTake), 1u) << mixed;
}

// The builder counts wherever it encloses the outlet: an `else if $b` branch or a nested `col`
// inside it still counts. A plain `for` or `match`, or an outlet that only sits beside a reactive
// `if`, does not.
TEST(Outlet, InBuilderIsFoundWhereverTheBuilderIs) {
  const struct {
    std::string_view view;
    bool expected;
  } cases[] = {
      {"if $open\n  children\n", true},
      {"if ready\n  text \"a\"\nelse if $b\n  children\n", true},
      {"for x in $xs\n  col\n    children\n", true},
      {"for x in xs\n  children\n", false},
      {"match $m\n  _ =>\n    children\n", true},
      {"match m\n  _ =>\n    children\n", false},
      {"lazy when:$o\n  row\n    children\n", true},
      {"if $open\n  text \"a\"\nchildren\n", false},
      {"col\n  children\n", false},
  };
  for (const auto& c : cases) {
    testing::ParsedComponent parsed(testing::view_text(c.view));
    EXPECT_EQ(outlet_in_builder(parsed.file().view), c.expected) << c.view;
  }
}

}  // namespace
}  // namespace kovix::codegen
