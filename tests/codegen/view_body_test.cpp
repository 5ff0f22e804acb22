// Function bodies of views: the body forms, plain control flow, attribute validation and the
// child-list plumbing, checked on exact texts (markers included, before the source map cleans them).

#include "codegen/view_body.hpp"

#include <gtest/gtest.h>

#include "codegen/children.hpp"
#include "codegen/dispatch.hpp"
#include "component/parser.hpp"

namespace kovix::codegen {
namespace {

using component::ComponentFile;

// Fixture whose `body` parses a view and returns the emitted function body. `file_` is a member
// rather than a local, so the parsed file stays alive after `body` returns while the context is
// built from its style classes and constants.
class ViewBody : public ::testing::Test {
 protected:
  // The body of a component whose text is "[view]\n" followed by `view`.
  std::string body(std::string_view view) {
    // The "[view]\n" prefix makes the text a view section, so every offset in an EXPR marker
    // counts from the start of this combined text, not from `view`.
    auto parsed = component::parse_component("[view]\n" + std::string(view));
    EXPECT_TRUE(parsed.ok()) << view;
    // The EXPECT above has already failed the test; returning an empty string lets the caller's
    // comparison fail as well, instead of reading a value that is not there.
    if (!parsed.ok()) return {};
    file_ = std::move(parsed.value());
    CodegenContext context(file_.style.classes, file_.style.constants, std::nullopt, std::nullopt,
                           interfaces_);
    std::string out = emit_view_body(context, file_.view);
    // After emission the context must be back at depth 1, with no open child targets or scope
    // names, so every push made while walking the view has a matching pop. Every test gets this
    // check through `body`.
    EXPECT_EQ(context.depth, 1u);
    EXPECT_TRUE(context.child_targets.empty());
    EXPECT_TRUE(context.scope_names.empty());
    return out;
  }

  ComponentFile file_;
  InterfaceMap interfaces_;
};

// The block of a `col` without attributes or children, at depth 1.
std::string empty_column(std::string_view style = "LayoutStyle::new().flex_column()") {
  // Expected text for a lone `col`: four spaces of indent at depth 1 and eight for its inner line,
  // and `__col_0` as the first name of the col kind. Callers pass a longer style when attributes
  // extend the chain, e.g. `pad:4` appends `.padding_all(4.0)`.
  return "    let __col_0 = {\n        Container::new(" + std::string(style) + ", children![])?\n    };";
}

TEST_F(ViewBody, EmptyAndCommentOnlyViews) {
  // Even an empty view yields a value: an empty column wrapped in Ok(Box::new(...)).
  EXPECT_EQ(body(""), "    Ok(Box::new(Container::column(children![])?))");
  EXPECT_EQ(body("// one\n// two\n"),
            "    // one\n    // two\n    Ok(Box::new(Container::column(children![])?))");
  // The explicit length 7 keeps the embedded NUL byte in the string, and the expected output shows
  // the NUL written into the comment as a backslash followed by 0.
  EXPECT_EQ(body(std::string("// a\0b\n", 7)),
            "    // a\\0b\n    Ok(Box::new(Container::column(children![])?))");
}

// A plain top-level `if` becomes a Rust `if` whose branches each return the root. A branch with
// statements gets its own `__children` vector, and a missing `else` returns an empty column. PUSH
// numbers are view lines (1 for the `if`, 2 for its body), and EXPR gives offset and length, e.g.
// "let x = 1" at 18 with length 9.
TEST_F(ViewBody, PlainTopLevelIfReturnsFromEachBranch) {
  // "[view]\n" is 7 bytes, so the condition "ready" starts at offset 10.
  EXPECT_EQ(body("if ready\n  let x = 1\n"),
            "//@RSX@PUSH:1\n"
            "    if /*@RSX@EXPR:10:5@*/ready {\n"
            "        let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:2\n"
            "        /*@RSX@EXPR:18:9@*/let x = 1;\n"
            "//@RSX@POP\n"
            "        Ok(Box::new(Container::new(LayoutStyle::new().flex_column(), __children)?))\n"
            "    } else {\n"
            "        Ok(Box::new(Container::column(children![])?))\n"
            "    }\n"
            "//@RSX@POP");
  // With an explicit `else` holding only a comment, both branches call Container::new with the
  // flex_column style and `children![]`. The implicit else above instead uses Container::column.
  EXPECT_EQ(body("if a\n  // then\nelse\n  // else\n"),
            "//@RSX@PUSH:1\n"
            "    if /*@RSX@EXPR:10:1@*/a {\n"
            "        // then\n"
            "        Ok(Box::new(Container::new(LayoutStyle::new().flex_column(), children![])?))\n"
            "    } else {\n"
            "        // else\n"
            "        Ok(Box::new(Container::new(LayoutStyle::new().flex_column(), children![])?))\n"
            "    }\n"
            "//@RSX@POP");
}

// Top-level nodes decide the child mode. A `$` condition turns the `if` into a fragment pushed
// onto `__slot_list`, and its builder reads a clone of `open` through get(), so a branch is
// rebuilt from the current value. A `let` followed by a node collects boxed items in `__children`.
// A bare `children` line extends from `__slots.take_default()`, and a named one from
// `take("head")`.
TEST_F(ViewBody, ModesOfTheTopLevelNodes) {
  EXPECT_EQ(body("if $open\n  // shown\n"),
            "    let mut __slot_list: Vec<ChildSlot> = Vec::new();\n"
            "//@RSX@PUSH:1\n"
            "    let __node_0 = fragment(\n"
            "        { let open = open.clone(); move || vec![open.get()] },\n"
            "        |__cond: &bool| *__cond,\n"
            "        move |__cond: bool| -> Result<Box<dyn LayoutItem>, LayoutError> {\n"
            "            if __cond {\n"
            "                // shown\n"
            "                Ok(box_item(Container::new(LayoutStyle::new().flex_column(), children![])?))\n"
            "            } else {\n"
            "                Ok(box_item(Container::column(children![])?))\n"
            "            }\n"
            "        },\n"
            "    );\n"
            "//@RSX@POP\n"
            "    __slot_list.push(__node_0);\n"
            "    Ok(Box::new(Container::from_slots(LayoutStyle::new().flex_column(), __slot_list)?))");
  EXPECT_EQ(body("let a = 1;\ncol\n"),
            "    let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:1\n"
            "    /*@RSX@EXPR:7:10@*/let a = 1;;\n"
            "//@RSX@POP\n"
            "//@RSX@PUSH:2\n" +
                empty_column() +
                "\n//@RSX@POP\n"
                "    __children.push(box_item(__col_0));\n"
                "    Ok(Box::new(Container::column(__children)?))");
  EXPECT_EQ(body("children\nchildren name:\"head\"\n"),
            "    let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:1\n    __children.extend(__slots.take_default());\n//@RSX@POP\n"
            "//@RSX@PUSH:2\n    __children.extend(__slots.take(\"head\"));\n//@RSX@POP\n"
            "    Ok(Box::new(Container::column(__children)?))");
}

// A `for` over a plain iterable emits one compile_error! per option, in the order key, gap,
// virtual, ahead of the loop. The loop is still generated, and each pattern name is rebound with
// to_owned() inside the body.
TEST_F(ViewBody, PlainForReportsItsOptionsAndRebindsItsNames) {
  const std::string key_error =
      "compile_error!(\"`for \u2026 key` has no effect here: a `key` names an identity for reconciliation, "
      "and a `for` "
      "over a plain iterable builds its items once \u2014 add a `$` to the iterable to make the list "
      "reactive, or drop "
      "the key\");";
  const std::string gap_error =
      "compile_error!(\"`for \u2026 gap` has no effect here: a `gap:` on a `for` spaces *reconciled* items, "
      "so it needs "
      "a `$`-prefixed iterable \u2014 put the gap on the enclosing container instead\");";
  const std::string virtual_error =
      "compile_error!(\"`for \u2026 virtual` has no effect here: `virtual` builds only the rows a viewport "
      "shows as it "
      "scrolls, which a loop that runs once has nothing to do with \u2014 add a `$` to the iterable\");";
  EXPECT_EQ(
      body("col\nfor (i, item) in items.iter().enumerate() key i gap:4 virtual row_height:\n  children\n"),
      "    let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
      "//@RSX@PUSH:1\n" +
          empty_column() +
          "\n//@RSX@POP\n"
          "    __children.push(box_item(__col_0));\n"
          "//@RSX@PUSH:2\n"
          "    " +
          key_error + "\n    " + gap_error + "\n    " + virtual_error +
          "\n"
          "    for (i, item) in items.iter().enumerate() {\n"
          "        let i = i.to_owned();\n"
          "        let item = item.to_owned();\n"
          "//@RSX@PUSH:3\n        __children.extend(__slots.take_default());\n//@RSX@POP\n"
          "    }\n"
          "//@RSX@POP\n"
          "    Ok(Box::new(Container::column(__children)?))");
  // A `$` inside a call does not make the iterable reactive.
  EXPECT_EQ(body("for x in f($a)\n  // body\n"),
            "    let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:1\n    for x in f($a) {\n        let x = x.to_owned();\n        // body\n    "
            "}\n//@RSX@POP\n"
            "    Ok(Box::new(Container::column(__children)?))");
}

// In a plain `match` each arm pattern gets its own EXPR marker, e.g. "Some(v)" at 21 with length
// 7. A binding arm rebinds `v` with to_owned(), and a pattern without `=>` (here `None`) is still
// an arm. The nested `if` lies inside a child target, so its branches carry no Ok(...) returns.
TEST_F(ViewBody, PlainMatchAndIfInsideATarget) {
  EXPECT_EQ(body("match state\n  Some(v) =>\n    let w = v\n  None\n    if w\n      // yes\n    else\n      "
                 "// no\n"),
            "    let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:1\n"
            "    match /*@RSX@EXPR:13:5@*/state {\n"
            "        /*@RSX@EXPR:21:7@*/Some(v) => {\n"
            "            let v = v.to_owned();\n"
            "//@RSX@PUSH:3\n"
            "            /*@RSX@EXPR:36:9@*/let w = v;\n"
            "//@RSX@POP\n"
            "        }\n"
            "        /*@RSX@EXPR:48:4@*/None => {\n"
            "//@RSX@PUSH:5\n"
            "            if /*@RSX@EXPR:60:1@*/w {\n"
            "                // yes\n"
            "            } else {\n"
            "                // no\n"
            "            }\n"
            "//@RSX@POP\n"
            "        }\n"
            "    }\n"
            "//@RSX@POP\n"
            "    Ok(Box::new(Container::column(__children)?))");
}

// On the built-in `col`, each unknown attribute yields its own compile_error! in attribute order,
// while `pad:4` still becomes padding_all(4.0). On `my_card`, which is not built in, `bogus:1` is
// passed as a props field written 1.0. Neither item needs statements, so the root uses
// `children![__col_0, __node_0]`.
TEST_F(ViewBody, UnknownAttributesOfBuiltInTagsOnly) {
  EXPECT_EQ(body("col pad:4 bogus:1 other\nmy_card bogus:1\n"),
            "//@RSX@PUSH:1\n"
            "    compile_error!(\"`bogus` is not an attribute of `col`\");\n"
            "    compile_error!(\"`other` is not an attribute of `col`\");\n" +
                empty_column("LayoutStyle::new().flex_column().padding_all(4.0)") +
                "\n//@RSX@POP\n"
                "//@RSX@PUSH:2\n"
                "    let __node_0 = my_card(MyCardProps { bogus: 1.0 })?;\n"
                "//@RSX@POP\n"
                "    Ok(Box::new(Container::column(children![__col_0, __node_0])?))");
}

TEST_F(ViewBody, DeepNestingEndsInOneErrorAndStaysSmall) {
  // Each reactive `else if` nests two generated levels; a chain of 1,024 would otherwise write
  // about 150 MB of indentation.
  std::string view = "if $a\n    text \"a\"\n";
  // 1,024 reactive else-if branches give far more than 128 generated levels, so the bound is
  // certain to be hit.
  for (int i = 0; i < 1024; ++i) view += "else if $b\n    text \"b\"\n";
  std::string out = body(view);
  const std::string error =
      "compile_error!(\"view is nested too deeply to generate: at most 128 levels of generated code\");";
  std::size_t errors = 0;
  // Counts every occurrence by restarting each search one byte past the previous hit.
  for (std::size_t at = out.find(error); at != std::string::npos; at = out.find(error, at + 1)) ++errors;
  EXPECT_GE(errors, 1u);
  EXPECT_LE(errors, 4u);  // the branches met at the bound, not one per cut-off branch
  // An output under 2 MB shows that branches cut off at the bound are not expanded any further.
  EXPECT_LT(out.size(), 2'000'000u);

  // Ordinary nesting is far from the bound.
  EXPECT_EQ(body("col\n    row\n        col\n            text \"x\"\n").find("nested too deeply"),
            std::string::npos);
}

// `column` and `col` share the `__col` counter (0, then 1); `box` maps to `__sbox` and `image` to
// `__img`. Kinds with no short name, here `scroll` and `frag`, share the `__node` counter.
// indent_text writes four spaces per level.
TEST(FreshVarName, KindsShareShortNames) {
  InterfaceMap interfaces;
  std::vector<component::StyleClass> classes;
  std::vector<component::StyleConstant> constants;
  CodegenContext context(classes, constants, std::nullopt, std::nullopt, interfaces);
  EXPECT_EQ(fresh_var_name(context, "column"), "__col_0");
  EXPECT_EQ(fresh_var_name(context, "col"), "__col_1");
  EXPECT_EQ(fresh_var_name(context, "box"), "__sbox_0");
  EXPECT_EQ(fresh_var_name(context, "image"), "__img_0");
  EXPECT_EQ(fresh_var_name(context, "scroll"), "__node_0");
  EXPECT_EQ(fresh_var_name(context, "frag"), "__node_1");
  EXPECT_EQ(indent_text(0), "");
  EXPECT_EQ(indent_text(2), "        ");
}

// The codes mix items, a statement block and a slot, so each mode shows what it lists. None writes
// every code part in order but returns only the item names. Children declares `__children` and
// pushes each item right after its code. Slots wraps items in ChildSlot::stat and pushes slot
// names as they are. The indent string is used only for the inserted lines.
TEST(ChildrenList, EachModeCollectsItsCodes) {
  const std::vector<NodeCode> codes = {
      NodeCode{NodeCode::Item{"__a", "A"}},
      NodeCode{NodeCode::Statements{"S"}},
      NodeCode{NodeCode::Slot{"__s", "L"}},
      NodeCode{NodeCode::Item{"__b", "B"}},
  };
  const struct {
    ChildrenMode mode;
    std::string_view text;
    std::string_view list;
  } cases[] = {
      {ChildrenMode::None, "A\nS\nL\nB\n", "children![__a, __b]"},
      {ChildrenMode::Children,
       "  let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\nA\n  "
       "__children.push(box_item(__a));\nS\nL\nB\n"
       "  __children.push(box_item(__b));\n",
       "__children"},
      {ChildrenMode::Slots,
       "  let mut __slot_list: Vec<ChildSlot> = Vec::new();\nA\n  "
       "__slot_list.push(ChildSlot::stat(box_item(__a)));\nS\nL\n"
       "  __slot_list.push(__s);\nB\n  __slot_list.push(ChildSlot::stat(box_item(__b)));\n",
       "__slot_list"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(emit_children_list(out, codes, "  ", c.mode), c.list);
    EXPECT_EQ(out, c.text);
  }
  // Zero names give an empty column, one name is returned unwrapped, and two or more are wrapped
  // in a column.
  EXPECT_EQ(wrap_in_column({}), "Container::column(children![])?");
  EXPECT_EQ(wrap_in_column({"__a"}), "__a");
  EXPECT_EQ(wrap_in_column({"__a", "__b"}), "Container::column(children![__a, __b])?");
  // mark_node_lines puts PUSH and POP markers around the statement part, using the given line
  // number, while expr() stays the bare item name.
  EXPECT_EQ(mark_node_lines(NodeCode{NodeCode::Item{"__a", "A"}}, 0).statement_part(),
            "//@RSX@PUSH:0\nA\n//@RSX@POP");
  EXPECT_EQ(mark_node_lines(NodeCode{NodeCode::Item{"__a", "A"}}, 0).expr(), "__a");
}

// children_mode looks only at top-level siblings. A reactive `if` nested under `col` leaves the
// mode None, a reactive `match` sibling gives Children, and a reactive `for` (even with extra
// spaces before `$xs`) or `if` sibling gives Slots.
TEST(ChildrenMode, SiblingsOnly) {
  auto mode = [](std::string_view view) {
    return children_mode(component::parse_component("[view]\n" + std::string(view)).value().view);
  };
  EXPECT_EQ(mode("col\n// c\n"), ChildrenMode::None);
  EXPECT_EQ(mode("col\n  if $a\n    row\n"), ChildrenMode::None);
  EXPECT_EQ(mode("col\nmatch $a\n  1\n    row\n"), ChildrenMode::Children);
  EXPECT_EQ(mode("col\nfor x in  $xs\n  row\n"), ChildrenMode::Slots);
  EXPECT_EQ(mode("let a = 1\nif $b\n  row\n"), ChildrenMode::Slots);
}

}  // namespace
}  // namespace kovix::codegen
