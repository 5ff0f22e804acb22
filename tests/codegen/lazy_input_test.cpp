// The lazy and input elements on exact texts, before the source map removes their markers.

#include <gtest/gtest.h>

#include "codegen/input.hpp"
#include "codegen/lazy.hpp"
#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;

// Emits the single lazy element in the view, after replacing the scope names if the caller gives
// any. The checks confirm that depth is 1 and that no child targets are left after emission. The
// first lazy is always named __lazy_0. Only the statement part is returned for exact comparison.
std::string lazy(std::string_view view, std::vector<std::string> scope_names = {}) {
  ParsedComponent parsed(testing::view_text(view));
  parsed.context().scope_names = std::move(scope_names);
  NodeCode code = emit_lazy(parsed.context(), parsed.element());
  EXPECT_EQ(parsed.context().depth, 1u);
  EXPECT_TRUE(parsed.context().child_targets.empty());
  EXPECT_EQ(code.expr(), "__lazy_0");
  return code.statement_part();
}

// The optional theme is a type name, which expressions like `theme.x` resolve through use_theme.
std::string input(std::string_view view, std::optional<std::string> theme = std::nullopt) {
  ParsedComponent parsed(testing::view_text(view), std::move(theme));
  NodeCode code = emit_input_element(parsed.context(), parsed.element());
  EXPECT_EQ(code.expr(), "__input_0");
  return code.statement_part();
}

// `pad:4` becomes padding_all(4.0). The `$open` signal is cloned into the condition closure and
// read with get(). col and row sit on the view's second and fourth lines and get PUSH:2 and PUSH:4
// markers. The view comment passes through as a Rust comment without markers.
TEST(EmitLazy, WhenAndBuilder) {
  EXPECT_EQ(lazy("lazy when:$open pad:4\n    col\n    // note\n    row\n"),
            "    let __lazy_0 = {\n"
            "        Lazy::new(\n"
            "            LayoutStyle::new().padding_all(4.0),\n"
            "            { let open = open.clone(); move || open.get() },\n"
            "            move || -> Result<Vec<Box<dyn LayoutItem>>, LayoutError> {\n"
            "//@RSX@PUSH:2\n"
            "            let __col_0 = {\n"
            "                Container::new(LayoutStyle::new().flex_column(), children![])?\n"
            "            };\n"
            "//@RSX@POP\n"
            "            // note\n"
            "//@RSX@PUSH:4\n"
            "            let __row_0 = {\n"
            "                Container::new(LayoutStyle::new().flex_row(), children![])?\n"
            "            };\n"
            "//@RSX@POP\n"
            "            Ok(children![__col_0, __row_0])\n"
            "        },\n"
            "        )?\n"
            "    };");
}

// Without `when:`, the condition slot is a compile_error! closure, so the generated Rust fails
// with that message. Without children, the builder returns an empty children! list.
TEST(EmitLazy, WithoutChildrenOrCondition) {
  EXPECT_EQ(lazy("lazy"),
            "    let __lazy_0 = {\n"
            "        Lazy::new(\n"
            "            LayoutStyle::new(),\n"
            "            move || compile_error!(\"lazy: needs a `when:` condition \u2014 the subtree is "
            "built the first "
            "time it holds\"),\n"
            "            move || -> Result<Vec<Box<dyn LayoutItem>>, LayoutError> {\n"
            "            Ok(children![])\n"
            "        },\n"
            "        )?\n"
            "    };");
}

// A `for` child makes the builder push boxed items into a mutable Vec instead of listing them in
// children!. Only `item`, which the builder uses, is cloned, inside an extra block around the
// closure. `other` is not used and is not cloned. The plain `ready` is captured directly.
TEST(EmitLazy, ControlFlowChildrenUseAVectorAndScopeNamesAreCloned) {
  const std::string code =
      lazy("lazy when:ready\n    for x in item.parts()\n        col\n", {"item", "other"});
  EXPECT_TRUE(
      code.starts_with("    let __lazy_0 = {\n"
                       "        Lazy::new(\n"
                       "            LayoutStyle::new(),\n"
                       "            move || ready,\n"
                       "            {\n"
                       "                let item = item.clone();\n"
                       "            move || -> Result<Vec<Box<dyn LayoutItem>>, LayoutError> {\n"
                       "            let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"))
      << code;
  EXPECT_NE(code.find("                __children.push(box_item(__col_0));\n"), std::string::npos) << code;
  EXPECT_TRUE(code.ends_with("            Ok(__children)\n        }\n            },\n        )?\n    };"))
      << code;
}

// Defaults are Default::default() for the value, size 14.0 and Color::BLACK. The height is derived
// as size × 1.4 unless an explicit height replaces it. Signal attributes are cloned, and colours
// are read with get(). With a theme, `theme.text` and the bare `accent` both become
// use_theme::<AppTheme>() fields.
TEST(EmitInput, DefaultsAndAttributes) {
  EXPECT_EQ(
      input("input"),
      "    let __input_0 = Input::new(Default::default(), LayoutStyle::new().height(14.0 * 1.4), move || "
      "TextStyle::new(14.0, Color::BLACK))?;");
  EXPECT_EQ(input("input value:$query size:18 color:$ink width:200 height:30 gap:2"),
            "    let __input_0 = Input::new(query.clone(), "
            "LayoutStyle::new().width(200.0).height(30.0).gap(2.0), { "
            "let ink = ink.clone(); move || TextStyle::new(18.0, ink.get()) })?;");
  EXPECT_EQ(input("input value:initial_text() size:theme.text color:accent", "AppTheme"),
            "    let __input_0 = Input::new(initial_text(), "
            "LayoutStyle::new().height(use_theme::<AppTheme>().text * "
            "1.4), move || TextStyle::new(use_theme::<AppTheme>().text, use_theme::<AppTheme>().accent))?;");
}

// on_submit is emitted before placeholder whatever their order in the view. The EXPR marker goes
// after an inserted `move`, but before a `move` the view wrote itself. `$sent += 1` becomes a
// cloned update closure. A t"..." placeholder becomes a catalog lookup, a literal gets
// to_string(), and an identifier passes through unchanged.
TEST(EmitInput, SubmitComesBeforeThePlaceholder) {
  const std::string base =
      "    let __input_0 = Input::new(Default::default(), LayoutStyle::new().height(14.0 * 1.4), move || "
      "TextStyle::new(14.0, Color::BLACK))?";
  EXPECT_EQ(
      input("input placeholder:\"Search\u2026\" on_submit(|t| search(t))"),
      base + ".on_submit(move /*@RSX@EXPR:47:13@*/|t| search(t)).placeholder(\"Search\u2026\".to_string());");
  EXPECT_EQ(input("input placeholder:t\"search.hint\" on_submit($sent += 1)"),
            base +
                ".on_submit({ let sent = sent.clone(); move || sent.update(|__v| *__v += 1) })"
                ".placeholder(kovix::i18n::translate(&crate::__rsx_i18n::CATALOG, \"search.hint\", &[]));");
  EXPECT_EQ(input("input placeholder:hint_text on_submit(move |t| go(t))"),
            base + ".on_submit(/*@RSX@EXPR:45:14@*/move |t| go(t)).placeholder(hint_text);");
}

}  // namespace
}  // namespace kovix::codegen
