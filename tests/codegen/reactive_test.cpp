// Reactive `if`, `for` and `match`: the list statements they become inside and outside a slots
// target, the key, gap and virtual forms, the builder closures with their clones, and the names a
// `for` pattern binds. Checked on exact texts, markers included.

#include "codegen/reactive.hpp"

#include <gtest/gtest.h>

#include "codegen/dispatch.hpp"
#include "codegen/view_body.hpp"
#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

using Names = std::vector<std::string>;

using testing::ParsedComponent;
using testing::view_text;

// Each helper parses its own view into a fresh ParsedComponent and emits from that component's
// context, so no test sees another test's state. After emitting, both helpers check that the
// context is back where it started.
class Reactive : public ::testing::Test {
 protected:
  // The whole function body of the view.
  std::string body(std::string_view view) {
    ParsedComponent component(view_text(view));
    CodegenContext& ctx = component.context();
    std::string out = emit_view_body(ctx, component.file().view);
    // A whole body must leave the context at depth 1, with no open closure, no scope name and no
    // child target. Anything left over means a push during emission was never undone.
    EXPECT_EQ(ctx.depth, 1u);
    EXPECT_EQ(ctx.closure_depth, 0u);
    EXPECT_TRUE(ctx.scope_names.empty());
    EXPECT_TRUE(ctx.child_targets.empty());
    return out;
  }

  // The code of the view's only node, emitted inside the given target (none: no target), with
  // or without an enclosing scroll viewport.
  NodeCode node(std::string_view view, std::optional<ChildTarget> target, bool viewport = false) {
    ParsedComponent component(view_text(view));
    const component::ViewNodes& nodes = component.file().view;
    // The helper expects exactly one top-level node. On an empty view it still fails this check,
    // but returns empty statements instead of calling front() on an empty list.
    EXPECT_EQ(nodes.size(), 1u);
    if (nodes.empty()) return NodeCode{NodeCode::Statements{}};
    CodegenContext& ctx = component.context();
    // The name set here is what a virtual list receives as `__viewport.clone()`. When it is unset,
    // a virtual loop yields the compile error checked further down.
    if (viewport) ctx.viewport = "__viewport";
    // The target, possibly none, is handed to ScopedTarget before the node is emitted, so the node
    // is written as a child of that list.
    ScopedTarget scoped(ctx, std::move(target));
    NodeCode code = emit_view_node(ctx, nodes.front());
    // Only depth and closure depth are checked here, while `scoped` is still in place; the body
    // helper checks the scope names and child targets.
    EXPECT_EQ(ctx.depth, 1u);
    EXPECT_EQ(ctx.closure_depth, 0u);
    return code;
  }
};

// The flag marks a slots target. Under kSlotList a reactive `if`, a keyed or positional `for` or a
// `match` becomes a slot written with a `fragment` constructor; under kChildren it becomes a
// ReactiveList item.
const ChildTarget kSlotList{"__slot_list", true};
const ChildTarget kChildren{"__children", false};

// The view has no `else`, but the builder still gets an else branch that returns an empty column,
// so both branches produce a Result.
TEST_F(Reactive, IfInASlotsTargetIsAFragmentWithAnEmptyElse) {
  // `$open` is a signal, so the source clones it and reads it with `get()`. `ready` has no `$` and
  // passes into the closure as written.
  const NodeCode code = node("if $open && ready\n  let x = 1\n", kSlotList);
  ASSERT_TRUE(code.is_slot());
  EXPECT_EQ(code.expr(), "__node_0");
  // The PUSH and POP markers bracket each nesting level, and an EXPR marker precedes the emitted
  // `let`; all of them are compared as part of the exact text. A branch with a `let` collects its
  // children in a local `__children` vector, and a slot ends in `);` with no `?`.
  EXPECT_EQ(code.statement_part(),
            "//@RSX@PUSH:1\n"
            "    let __node_0 = fragment(\n"
            "        { let open = open.clone(); move || vec![open.get() && ready] },\n"
            "        |__cond: &bool| *__cond,\n"
            "        move |__cond: bool| -> Result<Box<dyn LayoutItem>, LayoutError> {\n"
            "            if __cond {\n"
            "                let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:2\n"
            "                /*@RSX@EXPR:27:9@*/let x = 1;\n"
            "//@RSX@POP\n"
            "                Ok(box_item(Container::new(LayoutStyle::new().flex_column(), __children)?))\n"
            "            } else {\n"
            "                Ok(box_item(Container::column(children![])?))\n"
            "            }\n"
            "        },\n"
            "    );\n"
            "//@RSX@POP");
}

// A plain children target and no target at all must both give the same ReactiveList text. It ends
// in `)?;` because its constructor returns a Result.
TEST_F(Reactive, IfOutsideASlotsTargetIsAReactiveListItemWithBothBranches) {
  for (const std::optional<ChildTarget>& target :
       {std::optional<ChildTarget>(kChildren), std::optional<ChildTarget>()}) {
    // Each branch holds only a comment, which is copied into the branch. With no statement to
    // collect, the branch builds its column from an empty `children![]`.
    const NodeCode code = node("if $n > 0\n  // some\nelse\n  // none\n", target);
    ASSERT_TRUE(code.is_item());
    EXPECT_EQ(code.statement_part(),
              "//@RSX@PUSH:1\n"
              "    let __node_0 = ReactiveList::new(\n"
              "        { let n = n.clone(); move || vec![n.get() > 0] },\n"
              "        |__cond: &bool| *__cond,\n"
              "        move |__cond: bool| -> Result<Box<dyn LayoutItem>, LayoutError> {\n"
              "            if __cond {\n"
              "                // some\n"
              "                Ok(box_item(Container::new(LayoutStyle::new().flex_column(), children![])?))\n"
              "            } else {\n"
              "                // none\n"
              "                Ok(box_item(Container::new(LayoutStyle::new().flex_column(), children![])?))\n"
              "            }\n"
              "        },\n"
              "    )?;\n"
              "//@RSX@POP");
  }
}

TEST_F(Reactive, IfAsTheOnlyChildOfAnInstanceIsAnItem) {
  // Under an instance the `if` sits one level deeper. Its ReactiveList is boxed and pushed into
  // the instance's `__children` right after its closing marker.
  const std::string out = body("card\n  if $open\n    col\n");
  EXPECT_NE(out.find("        let __node_1 = ReactiveList::new(\n"), std::string::npos) << out;
  EXPECT_NE(out.find("        )?;\n//@RSX@POP\n        __children.push(box_item(__node_1));\n"),
            std::string::npos)
      << out;
}

TEST_F(Reactive, BranchSignalsAreClonedIntoTheBuilder) {
  // The builder mentions `$name` in its else branch: the clone block holds it, the source only
  // the condition's signal.
  const NodeCode code = node("if $a\n  // then\nelse\n  let s = $name.len()\n", kSlotList);
  // Signals used only in the builder are cloned in a block opened after the key closure. So the
  // builder takes its own `name`, while the source block clones only `a`.
  EXPECT_NE(code.statement_part().find(
                "        { let a = a.clone(); move || vec![a.get()] },\n"
                "        |__cond: &bool| *__cond,\n"
                "        {\n"
                "            let name = name.clone();\n"
                "        move |__cond: bool| -> Result<Box<dyn LayoutItem>, LayoutError> {\n"),
            std::string::npos)
      << code.statement_part();
  // The extra closing brace ends the clone block before the builder argument's trailing comma.
  EXPECT_NE(code.statement_part().find("            }\n        }\n        },\n    );"), std::string::npos)
      << code.statement_part();
}

TEST_F(Reactive, ForConstructorsByKeyGapAndTarget) {
  struct Case {
    std::string_view header;
    bool slots;
    std::string_view opening;
    std::string_view closing;
  };
  // Key and gap pick the constructor: keyed lists use the plain or gap form, unkeyed ones the
  // positional forms. The target picks the family: a slots target gives `fragment…` ending in
  // `);`, and any other target gives `ReactiveList::…` ending in `)?;`. The last case is `virtual`
  // with a blank row height, and it is written as an ordinary positional fragment.
  const Case cases[] = {
      {"for row in $rows key row.id", true, "fragment(", ");"},
      {"for row in $rows key row.id gap:8", true, "fragment_gap(", ");"},
      {"for row in $rows", true, "fragment_positional(", ");"},
      {"for row in $rows gap:8", true, "fragment_positional_gap(", ");"},
      {"for row in $rows key row.id", false, "ReactiveList::new(", ")?;"},
      {"for row in $rows key row.id gap:8", false, "ReactiveList::with_gap(", ")?;"},
      {"for row in $rows", false, "ReactiveList::positional(", ")?;"},
      {"for row in $rows gap:8", false, "ReactiveList::positional_with_gap(", ")?;"},
      // A blank key, gap or row height counts as none.
      {"for row in $rows virtual row_height:", true, "fragment_positional(", ");"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + (c.slots ? " in slots" : ""));
    // Each loop body is just a comment, so only the constructor, the key closure and the gap
    // argument differ between cases.
    const NodeCode code = node(std::string(c.header) + "\n  // row\n", c.slots ? kSlotList : kChildren);
    EXPECT_EQ(code.is_slot(), c.slots);
    EXPECT_EQ(code.is_item(), !c.slots);
    const std::string& text = code.statement_part();
    EXPECT_NE(text.find("    let __node_0 = " + std::string(c.opening) + "\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n    " + std::string(c.closing) + "\n//@RSX@POP")) << text;
    // The key closure appears exactly when the header has a `key` clause. The gap argument, cast
    // to f32, follows the builder's closing `},` exactly when the header has `gap:8`.
    const bool keyed = c.header.find(" key ") != std::string_view::npos;
    EXPECT_EQ(text.find("        |row| row.id.to_owned(),\n") != std::string::npos, keyed) << text;
    const bool gapped = c.header.find("gap:8") != std::string_view::npos;
    EXPECT_EQ(text.find("        },\n        (8) as f32,\n    ") != std::string::npos, gapped) << text;
  }
}

TEST_F(Reactive, KeyedGappedForWholeText) {
  // An iterator source is read without `vec!`, here as `items.get().iter()`. The tuple pattern is
  // reused as the parameter of both the key closure and the builder, and the parenthesised gap
  // gains another pair of parentheses before the cast.
  const NodeCode code =
      node("for (i, item) in $items.iter() key item.id gap:(spacing*2)\n  let n = i\n", kSlotList);
  EXPECT_EQ(code.statement_part(),
            "//@RSX@PUSH:1\n"
            "    let __node_0 = fragment_gap(\n"
            "        { let items = items.clone(); move || items.get().iter() },\n"
            "        |(i, item)| item.id.to_owned(),\n"
            "        move |(i, item)| -> Result<Box<dyn LayoutItem>, LayoutError> {\n"
            "            let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:2\n"
            "            /*@RSX@EXPR:68:9@*/let n = i;\n"
            "//@RSX@POP\n"
            "            Ok(box_item(Container::new(LayoutStyle::new().flex_column(), __children)?))\n"
            "        },\n"
            "        ((spacing*2)) as f32,\n"
            "    );\n"
            "//@RSX@POP");
}

TEST_F(Reactive, SignalsInKeysGapsAndRowHeightsAreRead) {
  // A `$` left in the module would be a syntax error for the whole module.
  const NodeCode list = node("for row in $rows key (row.id,$version) gap:$spacing\n  // row\n", kSlotList);
  // `$version` inside the key is rewritten to `version.get()` within the key closure, and
  // `$spacing` as the gap becomes `spacing.get()`.
  EXPECT_NE(list.statement_part().find("        |row| ((row.id,version.get())).to_owned(),\n"),
            std::string::npos)
      << list.statement_part();
  EXPECT_NE(list.statement_part().find("        (spacing.get()) as f32,\n"), std::string::npos)
      << list.statement_part();
  // The viewport flag is set here so the virtual form is written, and its row height `$height`
  // must likewise be read as `height.get()`.
  const NodeCode rows =
      node("for row in $rows key row.id virtual row_height:$height\n  // row\n", kSlotList, true);
  EXPECT_NE(rows.statement_part().find("        (height.get()) as f32,\n"), std::string::npos)
      << rows.statement_part();
  // No `$` may remain anywhere in the virtual list's text.
  EXPECT_EQ(rows.statement_part().find('$'), std::string::npos) << rows.statement_part();
}

TEST_F(Reactive, NestedBuildersCloneTheLoopsBindings) {
  // The inner `if` mentions `item`, bound by the outer reactive loop, and `other`, which no loop
  // binds: only `item` is cloned. The loop's own closure does not clone its parameters.
  const std::string out =
      body("for item in $items key item.id\n  if $open\n    let label = (item.name, other)\n");
  // The inner `if`'s builder, nested in the loop's builder, opens a clone block holding `item`,
  // which the loop binds for each row.
  EXPECT_NE(out.find("                {\n"
                     "                    let item = item.clone();\n"
                     "                move |__cond: bool|"),
            std::string::npos)
      << out;
  // `other` is bound by no loop, so it is left to the enclosing scope and never cloned.
  EXPECT_EQ(out.find("let other = other.clone();"), std::string::npos) << out;
  // The loop's own builder is wrapped in a block that clones `open`, the inner `if`'s signal,
  // while its parameter `item` is taken as it comes.
  EXPECT_NE(out.find("        {\n            let open = open.clone();\n        move |item| ->"),
            std::string::npos)
      << out;
}

TEST_F(Reactive, VirtualListInsideAViewport) {
  // With a key, a row height and a viewport, the loop becomes a VirtualList. Its arguments are the
  // column style, the viewport handle, the row height as f32, a fixed `2`, the source read without
  // `vec!`, the key closure, and a builder that also takes the row's `__index`.
  const NodeCode code =
      node("for (i, row) in $rows key row.id virtual row_height:32\n  let r = row\n", kSlotList, true);
  ASSERT_TRUE(code.is_item());  // in every target
  EXPECT_EQ(code.statement_part(),
            "//@RSX@PUSH:1\n"
            "    let __node_0 = VirtualList::new(\n"
            "        LayoutStyle::new().flex_column(),\n"
            "        __viewport.clone(),\n"
            "        (32) as f32,\n"
            "        2,\n"
            "        { let rows = rows.clone(); move || rows.get() },\n"
            "        |(i, row)| row.id.to_owned(),\n"
            "        move |__index: usize, (i, row)| -> Result<Box<dyn LayoutItem>, LayoutError> {\n"
            "            let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:2\n"
            "            /*@RSX@EXPR:64:11@*/let r = row;\n"
            "//@RSX@POP\n"
            "            Ok(box_item(Container::new(LayoutStyle::new().flex_column(), __children)?))\n"
            "        },\n"
            "    )?;\n"
            "//@RSX@POP");
}

TEST_F(Reactive, VirtualListProblemsAreCompileErrorsOnly) {
  // Both messages must match character for character, including the escaped dash in the key
  // message.
  const std::string no_viewport =
      "    compile_error!(\"a `virtual` loop needs an enclosing `scroll`: it builds only the rows that "
      "viewport "
      "shows, and outside one there is no viewport to ask\");";
  // Without a key the rows could not be told apart: no list is written, not even one with an
  // unbound `__index` in its key closure.
  const std::string no_key =
      "    compile_error!(\"a `virtual` loop needs a `key`: rows are built and dropped as they scroll in and "
      "out of view, and the key tells the list which item each row shows \u2014 add `key` and an "
      "expression that names the item\");";
  struct Case {
    std::string_view header;
    bool viewport;
    std::string expected;
  };
  // A key made only of spaces counts as no key. When both the viewport and the key are missing,
  // the viewport error comes first and the two are joined by a newline.
  const Case cases[] = {
      {"for row in $rows key row.id virtual row_height:32", false, no_viewport},
      {"for row in $rows virtual row_height:32", true, no_key},
      {"for row in $rows key   virtual row_height:32", true, no_key},
      {"for row in $rows virtual row_height:32", false, no_viewport + "\n" + no_key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const NodeCode code = node(std::string(c.header) + "\n  let r = row\n", kSlotList, c.viewport);
    // Only statements come out, neither a slot nor an item, so no list is built in any of these
    // cases.
    ASSERT_TRUE(code.is_statements());
    EXPECT_EQ(code.statement_part(), "//@RSX@PUSH:1\n" + c.expected + "\n//@RSX@POP");
  }
}

TEST_F(Reactive, MatchKeysByTheMatchingArmOrByTheGivenKey) {
  // An unkeyed match keys each value by the index of the arm it matches: 0 for `Mode::A`, 1 for
  // `_`. The builder repeats the arms with a marker before each pattern. The arm with a `let`
  // collects a local `__children`, and the comment-only arm builds from `children![]`.
  const NodeCode plain = node("match $mode\n  Mode::A =>\n    // a\n  _ =>\n    let z = 1\n", kChildren);
  ASSERT_TRUE(plain.is_item());
  EXPECT_EQ(
      plain.statement_part(),
      "//@RSX@PUSH:1\n"
      "    let __node_0 = ReactiveList::new(\n"
      "        { let mode = mode.clone(); move || vec![mode.get()] },\n"
      "        |__value: &_| match __value { Mode::A => 0usize, _ => 1usize },\n"
      "        move |__value| -> Result<Box<dyn LayoutItem>, LayoutError> {\n"
      "            match __value {\n"
      "                /*@RSX@EXPR:21:7@*/Mode::A => {\n"
      "                    // a\n"
      "                    Ok(box_item(Container::new(LayoutStyle::new().flex_column(), children![])?))\n"
      "                }\n"
      "                /*@RSX@EXPR:43:1@*/_ => {\n"
      "                    let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
      "//@RSX@PUSH:5\n"
      "                    /*@RSX@EXPR:52:9@*/let z = 1;\n"
      "//@RSX@POP\n"
      "                    Ok(box_item(Container::new(LayoutStyle::new().flex_column(), __children)?))\n"
      "                }\n"
      "            }\n"
      "        },\n"
      "    )?;\n"
      "//@RSX@POP");

  // With `as t` the key closure names its parameter `t`, and `$base` in the key is read with
  // `get()`. In a slots target the match becomes a `fragment` ending in `);`.
  const NodeCode keyed = node("match $tab as t key t.id + $base\n  _ =>\n    // any\n", kSlotList);
  ASSERT_TRUE(keyed.is_slot());
  EXPECT_NE(keyed.statement_part().find("    let __node_0 = fragment(\n"
                                        "        { let tab = tab.clone(); move || vec![tab.get()] },\n"
                                        "        |t: &_| (t.id + base.get()).to_owned(),\n"),
            std::string::npos)
      << keyed.statement_part();
  EXPECT_TRUE(keyed.statement_part().ends_with("        },\n    );\n//@RSX@POP")) << keyed.statement_part();

  // A key without `as` names the value `__value`.
  const NodeCode unbound = node("match $tab key 0\n  _ =>\n    // any\n", kChildren);
  EXPECT_NE(unbound.statement_part().find("        |__value: &_| 0.to_owned(),\n"), std::string::npos)
      << unbound.statement_part();
}

// An unkeyed match is keyed by the index of the arm its value matches, whatever the value's type:
// booleans and numbers have no enum discriminant, and a payload or a range moves a value to another
// arm without changing any discriminant.
TEST_F(Reactive, UnkeyedMatchKeyNamesEveryArmInOrder) {
  struct Case {
    std::string_view view;
    std::string_view key_line;
  };
  // The views cover booleans, numeric literals with a range, and enum patterns with payloads and
  // an or-pattern. In each one the arms are numbered from 0 in the order written and copied
  // verbatim into the key closure.
  const Case cases[] = {
      {"match $online\n  true =>\n    // on\n  false =>\n    // off\n",
       "        |__value: &_| match __value { true => 0usize, false => 1usize },\n"},
      {"match $count\n  0 =>\n    // none\n  1..=9 =>\n    // few\n  _ =>\n    // many\n",
       "        |__value: &_| match __value { 0 => 0usize, 1..=9 => 1usize, _ => 2usize },\n"},
      {"match $state\n  State::Done(Some(_)) =>\n    // a\n  State::Done(None) | State::Idle =>\n    // b\n",
       "        |__value: &_| match __value { State::Done(Some(_)) => 0usize, State::Done(None) | "
       "State::Idle => "
       "1usize },\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    const NodeCode code = node(c.view, kChildren);
    EXPECT_NE(code.statement_part().find(c.key_line), std::string::npos) << code.statement_part();
    // No key may be computed from an enum discriminant.
    EXPECT_EQ(code.statement_part().find("discriminant"), std::string::npos);
  }
}

TEST_F(Reactive, ChildrenOutletInsideABranchTakesFromTheParameter) {
  // Inside the builder the outlet adds to the branch's own `__children`; `__slots` is still the
  // component function's parameter, since no generated local is named so.
  const std::string out = body("if $open\n  children\nelse\n  children name:\"fallback\"\n");
  // In the then-branch the bare `children` outlet extends the branch's `__children` with the
  // default slot content taken from `__slots`.
  EXPECT_NE(
      out.find(
          "                let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
          "//@RSX@PUSH:2\n"
          "                __children.extend(__slots.take_default());\n"
          "//@RSX@POP\n"
          "                Ok(box_item(Container::new(LayoutStyle::new().flex_column(), __children)?))\n"),
      std::string::npos)
      << out;
  // A named outlet takes that name's content with `take`.
  EXPECT_NE(out.find("                __children.extend(__slots.take(\"fallback\"));\n"), std::string::npos)
      << out;
  // No local named `__slots` may be declared in either form, so every use refers to the function
  // parameter.
  EXPECT_EQ(out.find("let mut __slots"), std::string::npos) << out;
  EXPECT_EQ(out.find("let __slots"), std::string::npos) << out;
}

TEST_F(Reactive, BuildersAreReactiveRegionsForTheirWholeSubtree) {
  // A `widget` reference reads whether it stands inside a builder closure, at any depth below it.
  const std::string outside = body("col\n  widget \"chart\"\n");
  // Outside any builder a widget reference gives no compile error.
  EXPECT_EQ(outside.find("compile_error!"), std::string::npos) << outside;
  // Inside an `if`, a `for` (even below a nested column) or a `match` arm, a widget reference
  // gives one.
  for (std::string_view view :
       {"if $open\n  widget \"chart\"\n", "for r in $rows\n  col\n    widget \"chart\"\n",
        "match $m\n  _ =>\n    widget \"chart\"\n"}) {
    const std::string inside = body(view);
    EXPECT_NE(inside.find("compile_error!"), std::string::npos) << inside;
  }
}

// pattern_bindings returns only the names a pattern binds, in order. Wildcards, an all-caps
// constant, path segments and field names before `:` are left out. Strings with spaces, chars,
// `true` and hex numbers are treated as literals, while `x1` is a name. `mut`, `ref`, `&` and
// `box` are stripped from the names they mark.
TEST(PatternBindings, OnlyBoundNames) {
  struct Case {
    std::string_view pattern;
    Names bound;
  };
  const Case cases[] = {
      {"(i, item)", {"i", "item"}},
      {"(_, value)", {"value"}},
      {"mut x", {"x"}},
      {"&(ref a, mut b)", {"a", "b"}},
      {"box v", {"v"}},
      {"Some(x)", {"x"}},
      {"(MAX, n)", {"n"}},
      {"Row { id, name: label }", {"id", "label"}},
      {"Row { id: _, ref name, .. }", {"name"}},
      {"Shape::Circle { radius: r }", {"r"}},
      {"std::option::Option::Some(x)", {"x"}},
      {"e @ 1..=9", {"e"}},
      {"(\"a b\", s, 'c', true)", {"s"}},
      {"(0x1f, x1)", {"x1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(pattern_bindings(c.pattern), c.bound) << c.pattern;
}

// let_bindings reads the pattern between `let` and the `:`, `=` or `;` that ends it. `let _` binds
// nothing, `let … else` still binds, and `letter = 1` is not a `let` statement at all.
TEST(LetBindings, ThePatternBeforeTheValueOrType) {
  struct Case {
    std::string_view statement;
    Names bound;
  };
  const Case cases[] = {
      {"let shown = format!(\"{}\", n)", {"shown"}},
      {"let mut total: Vec<u8> = vec![]", {"total"}},
      {"let (a, mut b): (i32, i32) = pair", {"a", "b"}},
      {"let Row { id, name: label } = row", {"id", "label"}},
      {"let Some(x) = maybe else { return }", {"x"}},
      {"let std::ops::Range { start, end } = r", {"start", "end"}},
      {"let late;", {"late"}},
      {"let _ = side_effect()", {}},
      {"letter = 1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(let_bindings(c.statement), c.bound) << c.statement;
}

// A view `let` binds a local for the siblings after it and what they hold, until its list ends:
// there its name is cloned into the closures that use it and never read as a theme field.
TEST(ViewLet, LocalUntilItsListEnds) {
  // The second argument names the theme type, so a name with no local binding in a view expression
  // is read as a field of `use_theme::<AppTheme>()`.
  ParsedComponent component(view_text("let tint = Color::RED\n"
                                      "if $open\n"
                                      "  text \"a\" color:tint\n"
                                      "  let shade = tint\n"
                                      "else\n"
                                      "  text \"b\" color:shade\n"
                                      "text \"c\" color:tint\n"),
                            "AppTheme");
  CodegenContext& ctx = component.context();
  const std::string out = emit_view_body(ctx, component.file().view);
  // The branches' lets must have left the scope by the end of the body.
  EXPECT_TRUE(ctx.scope_names.empty());
  // `tint` is used inside the `if` builder, so a clone of it is made just before the builder
  // closure.
  EXPECT_NE(out.find("            let tint = tint.clone();\n        move |__cond: bool|"), std::string::npos)
      << out;
  // In the sibling after the `if`, `tint` is still the local and goes into the text style as
  // written.
  EXPECT_NE(out.find("TextStyle::new(14.0, tint)"), std::string::npos) << out;
  EXPECT_EQ(out.find("use_theme::<AppTheme>().tint"), std::string::npos) << out;
  // The then-branch's `shade` is not seen by the else branch.
  EXPECT_NE(out.find("use_theme::<AppTheme>().shade"), std::string::npos) << out;
}

TEST_F(Reactive, PlainForRebindsOnlyBoundNames) {
  // A `for` over a source without `$` becomes a plain Rust loop at the component's own level. Each
  // bound name, `label` included despite its `mut`, is rebound with `to_owned()` at the top of the
  // body, while `Row` and `name` are not.
  EXPECT_EQ(body("for Row { id, name: mut label } in rows\n  // r\n"),
            "    let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:1\n"
            "    for Row { id, name: mut label } in rows {\n"
            "        let id = id.to_owned();\n"
            "        let label = label.to_owned();\n"
            "        // r\n"
            "    }\n"
            "//@RSX@POP\n"
            "    Ok(Box::new(Container::column(__children)?))");
}

TEST(ReactiveHelpers, IfBranchNodesAndBuilderClones) {
  ParsedComponent component(view_text("if $a\n  let x = 1\nelse\n  let y = item\n  // c\n"));
  const component::ViewNodes& nodes = component.file().view;
  const auto& node = std::get<component::IfNode>(nodes.front().value);
  // if_branch_nodes lists the then-children followed by the else-children. One plus two gives
  // three, so the else's second node lands at index 2.
  const component::ViewNodes branches = if_branch_nodes(node);
  ASSERT_EQ(branches.size(), 3u);
  EXPECT_EQ(branches[0], node.then_children[0]);
  EXPECT_EQ(branches[2], (*node.else_children)[1]);

  // wrap_builder_clones clones only the names the given nodes mention: here `item` but not
  // `unused`. The block opens and closes at the given indent, its `let` lines go four spaces
  // deeper, and the body is inserted as given.
  EXPECT_EQ(wrap_builder_clones({"item", "unused"}, branches, "    body", "  "),
            "  {\n      let item = item.clone();\n    body\n  }");
  // When no listed name is mentioned, the body comes back unchanged with no block around it.
  EXPECT_EQ(wrap_builder_clones({"unused"}, node.then_children, "    body", "  "), "    body");
}

}  // namespace
}  // namespace kovix::codegen
