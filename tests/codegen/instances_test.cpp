// Build expressions, widget references, Props literals, handler setters and component instances,
// checked on exact texts (markers included, before the source map cleans them).

#include "codegen/instances.hpp"

#include <gtest/gtest.h>

#include "codegen/dispatch.hpp"
#include "codegen/handlers.hpp"
#include "codegen/view_body.hpp"
#include "component/parser.hpp"

namespace kovix::codegen {
namespace {

using component::ComponentInterface;
using component::ViewAttribute;
using component::ViewElement;

// A build element whose text is the expression to copy. widget_expression reads the same text as a
// name.
ViewElement element_with_text(std::optional<std::string> text) {
  ViewElement element;
  element.tag = "build";
  element.text = std::move(text);
  return element;
}

// A text whose brackets balance is copied trimmed, and brackets inside string and char literals
// are skipped. A missing or blank text gives m1. An unbalanced one gives m2, quoting the trimmed
// text.
TEST(Build, TheExpressionAsWrittenOrAnError) {
  const std::string m1 =
      "compile_error!(\"`build` needs an expression, e.g. build \\\"icon_view(name)?\\\"\")";
  // Builds the unbalanced-bracket error quoting the expression.
  auto m2 = [](std::string_view e) {
    return "compile_error!(\"build expression \\\"" + std::string(e) + "\\\" has unbalanced brackets\")";
  };
  const struct {
    std::optional<std::string> text;
    std::string expected;
  } cases[] = {
      {"icon_view(name)?", "icon_view(name)?"},
      {"  icon_view($name)?  ", "icon_view($name)?"},  // trimmed, never rewritten
      {"f(\")\")", "f(\")\")"},
      {"f('a')", "f('a')"},
      {"f(\"\\\"(\")", "f(\"\\\"(\")"},  // an escaped quote does not end the run
      {"v[0)", m2("v[0)")},
      {"f(", m2("f(")},
      {"f)", m2("f)")},
      {"f::<'a>()", m2("f::<'a>()")},  // the lifetime opens a run that never closes
      {"", m1},
      {"   ", m1},
      {std::nullopt, m1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    EXPECT_EQ(build_expression(element_with_text(c.text)), c.expected);
  }
}

// The first argument is the reactive depth, where 0 means outside any reactive if/for. The text is
// trimmed and checked as an identifier before the depth is looked at. A missing text is checked as
// the empty name.
TEST(WidgetRef, TheNameOutsideReactiveRegionsOnly) {
  EXPECT_EQ(widget_expression(0, element_with_text(" my_button ")), "my_button");
  const std::string not_identifier =
      "compile_error!(\"widget reference \\\"my-button\\\" is not a valid Rust identifier\")";
  EXPECT_EQ(widget_expression(0, element_with_text("my-button")), not_identifier);
  // The identifier test comes first.
  EXPECT_EQ(widget_expression(2, element_with_text("my-button")), not_identifier);
  EXPECT_EQ(
      widget_expression(1, element_with_text("my_button")),
      "compile_error!(\"`widget \\\"my_button\\\"` cannot be used inside a reactive `if`/`for`: the region "
      "rebuilds its content, and a widget binding can only be placed once. Use `build` with an expression "
      "that constructs it, e.g. build \\\"my_button()?\\\".\")");
  EXPECT_EQ(widget_expression(0, element_with_text(std::nullopt)),
            "compile_error!(\"widget reference \\\"\\\" is not a valid Rust identifier\")");
}

// The two argument lists are joined with a comma only when both are present; either one alone is
// used as is, and neither gives an empty string.
TEST(JoinCallArgs, EitherOrBoth) {
  EXPECT_EQ(join_call_args(std::string("a"), std::string("b")), "a, b");
  EXPECT_EQ(join_call_args(std::string("a"), std::nullopt), "a");
  EXPECT_EQ(join_call_args(std::nullopt, std::string("b")), "b");
  EXPECT_EQ(join_call_args(std::nullopt, std::nullopt), "");
}

// Builds a ViewAttribute in field order: name, value, byte offset of the value, whether it was
// quoted, and whether it is a translation key.
ViewAttribute attr(std::string name, std::string value, std::size_t offset = 0, bool quoted = false,
                   bool translated = false) {
  return ViewAttribute{std::move(name), std::move(value), offset, quoted, translated};
}

// Fixture that renders Props literals. Each test fills interfaces_ before calling literal, and may
// call context first to supply [logic], [style] and a theme type.
class Props : public ::testing::Test {
 protected:
  // A context over a component whose [logic] and [style] are given.
  CodegenContext& context(std::string_view component, std::optional<std::string> theme = std::nullopt) {
    // Parsing replaces file_, then context_ is rebuilt from its style classes and constants, the
    // theme type and interfaces_. local_color is always added as a [logic] name, whatever the text
    // declares.
    auto parsed = component::parse_component(std::string(component));
    EXPECT_TRUE(parsed.ok()) << component;
    file_ = std::move(parsed.value());
    context_.emplace(file_.style.classes, file_.style.constants, std::move(theme), std::nullopt, interfaces_);
    context_->logic_names = {"local_color"};
    return *context_;
  }

  // Makes an empty context on first use, then renders tag's literal with whatever interface
  // find_interface returns, which may be none.
  std::optional<std::string> literal(std::string_view tag, const std::vector<ViewAttribute>& attributes) {
    if (!context_) context("");
    return props_literal(*context_, tag, attributes, find_interface(*context_, tag));
  }

  // Parsed component whose style classes and constants build context_.
  component::ComponentFile file_;
  // Interfaces keyed by tag, consulted when each literal is built.
  InterfaceMap interfaces_;
  // Empty until context() first runs.
  std::optional<CodegenContext> context_;
};

// An unknown tag, or an interface without props, gives no literal when there are no attributes.
// has_default adds ..Default::default(). A valueless attribute is true, a number becomes an f32
// literal, and #fff gives four 255s over 255. Fields keep attribute order. When every prop is
// given, as in the three-field case, no rest is added, and none is added once has_default is off.
TEST_F(Props, WithoutAttributesOrInterface) {
  interfaces_["plain"] = ComponentInterface{};
  interfaces_["user_card"] = ComponentInterface{
      .props = {"title", "count", "tint"}, .color_props = {"tint"}, .has_props = true, .has_default = true};
  EXPECT_EQ(literal("unknown_thing", {}), std::nullopt);
  EXPECT_EQ(literal("plain", {}), std::nullopt);
  EXPECT_EQ(literal("user_card", {}), "UserCardProps { ..Default::default() }");
  // No interface: the fields without the Default rest.
  EXPECT_EQ(literal("unknown_thing", {attr("disabled", "")}), "UnknownThingProps { disabled: true }");
  EXPECT_EQ(literal("user_card", {attr("count", "3")}), "UserCardProps { count: 3.0, ..Default::default() }");
  EXPECT_EQ(
      literal("user_card", {attr("count", "3"), attr("title", "t", 0, true), attr("tint", "#fff")}),
      "UserCardProps { count: 3.0, title: \"t\", tint: Box::new(move || Color::rgba(255.0 / 255.0, 255.0 / "
      "255.0, 255.0 / 255.0, 255.0 / 255.0)) }");
  interfaces_["user_card"].has_default = false;
  EXPECT_EQ(literal("user_card", {attr("count", "3")}), "UserCardProps { count: 3.0 }");
}

// checked and selected take a signal as Some of its clone. Every table row goes through slider,
// which has no entry in interfaces_ yet still gets the Default rest. Text and colour props become
// boxed closures: literals call to_string, keys go through translate, and signals are cloned and
// read with get. Closures are kept as written. #ff8800 gives 255, 136, 0 and 255 over 255.
TEST_F(Props, WidgetBindingTextAndColourProps) {
  EXPECT_EQ(literal("checkbox", {attr("checked", "$done"), attr("label", "Done", 0, true)}),
            "CheckboxProps { checked: Some(done.clone()), label: Box::new(move || \"Done\".to_string()), "
            "..Default::default() }");
  EXPECT_EQ(literal("radio", {attr("selected", "$sel")}),
            "RadioProps { selected: Some(sel.clone()), ..Default::default() }");
  const struct {
    ViewAttribute attribute;
    std::string field;
  } cases[] = {
      {attr("label", "Save", 0, true), "label: Box::new(move || \"Save\".to_string())"},
      {attr("label", "menu.save", 0, true, true),
       "label: Box::new(move || kovix::i18n::translate(&crate::__rsx_i18n::CATALOG, \"menu.save\", &[]))"},
      {attr("label", "$title"), "label: Box::new({ let title = title.clone(); move || title.get() })"},
      {attr("label", "format!(\"{}\", $n)"),
       "label: Box::new({ let n = n.clone(); move || format!(\"{}\", n.get()) })"},
      {attr("label", "|| make_label()"), "label: Box::new(|| make_label())"},
      {attr("label", "move || make_label()"), "label: Box::new(move || make_label())"},
      // A bare text prop shows the empty text.
      {attr("label", ""), "label: Box::new(move || String::new())"},
      {attr("color", "$accent"), "color: Box::new({ let accent = accent.clone(); move || accent.get() })"},
      {attr("color", "#ff8800"),
       "color: Box::new(move || Color::rgba(255.0 / 255.0, 136.0 / 255.0, 0.0 / 255.0, 255.0 / 255.0))"},
      {attr("color", "|| pick()"), "color: Box::new(|| pick())"},
      {attr("color", "red", 0, true), "color: Box::new(move || COLOR_RED)"},
      // A translated value of a prop that is no text prop is the string of its key.
      {attr("value", "menu.save", 0, true, true), "value: Some(\"menu.save\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const std::optional<std::string> out = literal("slider", {c.attribute});
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "SliderProps { " + c.field + ", ..Default::default() }");
  }
}

// thing gets no Default rest, so each literal is exactly its one field. A marker's offset is the
// value's offset plus any leading characters skipped, and its length is that of the remaining
// text. So (x + 1) at 10 gives 11 and 5, and " x.len() " at 10 gives 11 and 7. Parentheses stay
// when they do not wrap the whole text, as with (a)(b).
TEST_F(Props, GenericValues) {
  context("[logic]\nlet local_color = 1;\n[style]\nbrand-dark: #abc\nspacing: 4\n");
  const struct {
    ViewAttribute attribute;
    std::string value;
  } cases[] = {
      {attr("a", ""), "true"},
      {attr("a", " true "), "true"},
      {attr("a", "false"), "false"},
      {attr("a", "3"), "3.0"},
      {attr("a", "-0.5"), "-0.5"},
      {attr("a", "\"x\\y\"", 0, true), "\"\\\"x\\\\y\\\"\""},
      {attr("a", "#abc"), "Color::rgba(170.0 / 255.0, 187.0 / 255.0, 204.0 / 255.0, 255.0 / 255.0)"},
      {attr("a", "$sel"), "sel.clone()"},
      {attr("a", "|| save()", 40), "Box::new(move /*@RSX@EXPR:40:9@*/|| save())"},
      {attr("a", "|v| $x.set(v)"), "Box::new({ let x = x.clone(); move |v| x.set(v) })"},
      // Names of style constants are colours, whatever their case; [logic] locals are not.
      {attr("a", "brand_dark"), "COLOR_BRAND_DARK"},
      {attr("a", "BRAND-DARK"), "COLOR_BRAND_DARK"},
      {attr("a", "local_color"), "/*@RSX@EXPR:0:11@*/local_color"},
      {attr("a", "other_name", 7), "/*@RSX@EXPR:7:10@*/other_name"},
      {attr("a", "Other"), "/*@RSX@EXPR:0:5@*/Other"},
      // Parentheses around the whole expression go, and the marker moves past the "(".
      {attr("a", "(x + 1)", 10), "/*@RSX@EXPR:11:5@*/x + 1"},
      {attr("a", "(a, b)", 10), "/*@RSX@EXPR:10:6@*/(a, b)"},
      {attr("a", "(a)(b)", 10), "/*@RSX@EXPR:10:6@*/(a)(b)"},
      {attr("a", "(f(a, b))", 10), "/*@RSX@EXPR:11:7@*/f(a, b)"},
      {attr("a", " x.len() ", 10), "/*@RSX@EXPR:11:7@*/x.len()"},
      // A signal inside a larger expression is read once, when the instance is built.
      {attr("a", "$a + 1"), "a.get() + 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute.value);
    EXPECT_EQ(literal("thing", {c.attribute}), "ThingProps { a: " + c.value + " }");
  }
}

// A value takes the type its field declares: a quoted text is an owned String for a String field,
// and a whole number stays an integer for an integer field; other numbers are f32 literals.
TEST_F(Props, ValuesTakeTheDeclaredFieldType) {
  // prop_types pairs with props by position: label String, note Option<String>, count i32, index
  // usize, size f32, name &'static str, title std::string::String. There is no has_default, so no
  // rest follows.
  interfaces_["card"] = ComponentInterface{
      .props = {"label", "note", "count", "index", "size", "name", "title"},
      .optional_props = {"note"},
      .has_props = true,
      .prop_types = {"String", "Option<String>", "i32", "usize", "f32", "&'static str",
                     "std::string::String"},
  };
  const struct {
    ViewAttribute attribute;
    std::string field;
  } cases[] = {
      {attr("label", "new", 0, true), "label: \"new\".to_string()"},
      {attr("title", "new", 0, true), "title: \"new\".to_string()"},
      {attr("note", "hi", 0, true), "note: Some(\"hi\".to_string())"},
      {attr("label", "menu.save", 0, true, true),
       "label: kovix::i18n::translate(&crate::__rsx_i18n::CATALOG, \"menu.save\", &[])"},
      {attr("name", "new", 0, true), "name: \"new\""},
      {attr("count", "2"), "count: 2"},
      {attr("count", "-3"), "count: -3"},
      {attr("index", "10"), "index: 10"},
      {attr("count", "2.5"), "count: 2.5"},
      {attr("size", "2"), "size: 2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(literal("card", {c.attribute}), "CardProps { " + c.field + " }");
  }
  // Without a declared type (a built-in widget, or no interface) a number is an f32 literal.
  EXPECT_EQ(literal("unknown_thing", {attr("count", "2")}), "UnknownThingProps { count: 2.0 }");
}

// A project component's interface names its module's function and Props struct; every tag that
// finds the interface uses them.
TEST_F(Props, TheDeclaredPropsTypeWhateverTheTag) {
  // with_module_names derives the function and Props names from components_Badge. The same
  // interface is stored under two keys. Tags that differ from a key only in letter case still find
  // it, and all of them use ComponentsBadgeProps.
  const ComponentInterface badge =
      with_module_names(ComponentInterface{.props = {"label"}, .has_props = true, .prop_types = {"String"}},
                        "components_Badge");
  interfaces_["components_badge"] = badge;
  interfaces_["badge"] = badge;
  for (std::string_view tag : {"Badge", "badge", "components_badge", "Components_Badge"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(literal(tag, {attr("label", "x", 0, true)}),
              "ComponentsBadgeProps { label: \"x\".to_string() }");
    EXPECT_EQ(literal(tag, {}), "ComponentsBadgeProps { ..Default::default() }");
  }
}

// With a theme type, theme.x and bare lower-case names read fields of use_theme::<AppTheme>(), and
// a leading underscore is dropped from the field name. Capitalised names and [logic] locals stay
// expressions with markers.
TEST_F(Props, ThemeFieldsAndBareNames) {
  context("[logic]\nlet local_color = 1;\n[style]\nbrand: #abc\n", "AppTheme");
  const struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {"theme.spacing", "use_theme::<AppTheme>().spacing"},
      {"primary", "use_theme::<AppTheme>().primary"},
      {"_muted", "use_theme::<AppTheme>().muted"},
      // The component's own colour stays that colour: the theme may have no field of its name.
      {"brand", "COLOR_BRAND"},
      {"Muted", "/*@RSX@EXPR:0:5@*/Muted"},
      {"local_color", "/*@RSX@EXPR:0:11@*/local_color"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(literal("thing", {attr("a", c.value)}), "ThingProps { a: " + c.expected + " }");
  }
  // A name bound by an enclosing `for` is a value of the loop, not a theme field.
  context_->scope_names = {"item"};
  // scope_names is changed on the existing context, so this literal sees item as a loop value.
  EXPECT_EQ(literal("thing", {attr("a", "item")}), "ThingProps { a: /*@RSX@EXPR:0:4@*/item }");
}

// button's on_press is boxed without Some. A signal inside the handler becomes a block that clones
// the signal before the move closure.
TEST_F(Props, HandlerPropsGoThroughTheHandlerRewriting) {
  EXPECT_EQ(
      literal("button", {attr("on_press", "$count += 1")}),
      "ButtonProps { on_press: Box::new({ let count = count.clone(); move || count.update(|__v| *__v += 1) "
      "}), ..Default::default() }");
  // A binding handler is also wrapped in Some; a closure already written with `move` stays one closure.
  EXPECT_EQ(literal("checkbox", {attr("on_toggle", "move |on| $done.set(on)")}),
            "CheckboxProps { on_toggle: Some(Box::new({ let done = done.clone(); move |on| done.set(on) })), "
            "..Default::default() }");
  // With no signal inside, a move closure is kept as written, its marker at offset 3 spanning the
  // 18 bytes of the value.
  EXPECT_EQ(literal("checkbox", {attr("on_toggle", "move |on| save(on)", 3)}),
            "CheckboxProps { on_toggle: Some(Box::new(/*@RSX@EXPR:3:18@*/move |on| save(on))), "
            "..Default::default() }");
}

// setter_call finds its attribute by name among all those given, and an absent name yields an
// empty string. A plain closure gets move before its marker. A plain name goes through the maybe_
// setter. Signal uses are rewritten whether or not move is written.
TEST(Setters, HandlerValues) {
  const std::vector<ViewAttribute> attributes = {
      attr("on_press", "|| save()", 20),       attr("on_hover", "maybe_handler", 30),
      attr("on_key", "$count += 1"),           attr("on_drag", "move |d| $x.set(d)"),
      attr("on_focus", "move || focus()", 50),
  };
  EXPECT_EQ(setter_call(attributes, "on_press", "on_press"), ".on_press(move /*@RSX@EXPR:20:9@*/|| save())");
  EXPECT_EQ(setter_call(attributes, "on_hover", "on_hover"),
            ".maybe_on_hover(/*@RSX@EXPR:30:13@*/maybe_handler)");
  EXPECT_EQ(setter_call(attributes, "on_scroll", "on_scroll"), "");
  EXPECT_EQ(setter_call(attributes, "on_key", "on_key"),
            ".on_key({ let count = count.clone(); move || count.update(|__v| *__v += 1) })");
  EXPECT_EQ(setter_call(attributes, "on_drag", "on_drag"),
            ".on_drag({ let x = x.clone(); move |d| x.set(d) })");
  EXPECT_EQ(setter_call(attributes, "on_focus", "on_focus"),
            ".on_focus(/*@RSX@EXPR:50:15@*/move || focus())");
}

class Instance : public ::testing::Test {
 protected:
  // Parses a [view] section and emits the whole body. Afterwards the context must be back at depth
  // 1 with no child targets left, so every nested element undid what it pushed. A failed parse is
  // reported and returns empty text.
  std::string body(std::string_view view) {
    auto parsed = component::parse_component("[view]\n" + std::string(view));
    EXPECT_TRUE(parsed.ok()) << view;
    if (!parsed.ok()) return {};
    file_ = std::move(parsed.value());
    // A new context on each call, so node numbering restarts at __node_0.
    CodegenContext context(file_.style.classes, file_.style.constants, std::nullopt, std::nullopt,
                           interfaces_);
    std::string out = emit_view_body(context, file_.view);
    EXPECT_EQ(context.depth, 1u);
    EXPECT_TRUE(context.child_targets.empty());
    return out;
  }

  component::ComponentFile file_;
  InterfaceMap interfaces_;
};

// Each element sits between PUSH and POP markers carrying its 1-based view line. So the build
// expression and the widget error each bind their node on their own line, and the root gathers the
// nodes into a column.
TEST_F(Instance, BuildAndWidgetItemsAreBoundOnTheirOwnLines) {
  // Errors in the expression, and the compile_error! of a bad one, land on the element's line.
  EXPECT_EQ(body("build \"f(x)?\"\nwidget \"bad name\"\n"),
            "//@RSX@PUSH:1\n    let __node_0 = f(x)?;\n//@RSX@POP\n"
            "//@RSX@PUSH:2\n    let __node_1 = compile_error!(\"widget reference \\\"bad name\\\" is not a "
            "valid Rust "
            "identifier\");\n//@RSX@POP\n"
            "    Ok(Box::new(Container::column(children![__node_0, __node_1])?))");
}

// takes_children adds a Slots::new() argument even with no children. An interface without props,
// like an unknown tag, gives a call without arguments. spinner and section have no entry in
// interfaces_ yet get Props literals, and section also gets slots.
TEST_F(Instance, WithoutChildren) {
  interfaces_["panel"] = ComponentInterface{.props = {"title"}, .has_props = true, .takes_children = true};
  interfaces_["badge_row"] = ComponentInterface{};
  EXPECT_EQ(
      body("panel\nbadge_row\nunknown_tag\nspinner\nsection\n"),
      "//@RSX@PUSH:1\n    let __node_0 = panel(PanelProps { ..Default::default() }, "
      "Slots::new())?;\n//@RSX@POP\n"
      "//@RSX@PUSH:2\n    let __node_1 = badge_row()?;\n//@RSX@POP\n"
      "//@RSX@PUSH:3\n    let __node_2 = unknown_tag()?;\n//@RSX@POP\n"
      "//@RSX@PUSH:4\n    let __node_3 = spinner(SpinnerProps { ..Default::default() })?;\n//@RSX@POP\n"
      "//@RSX@PUSH:5\n    let __node_4 = section(SectionProps { ..Default::default() }, Slots::new())?;\n"
      "//@RSX@POP\n"
      "    Ok(Box::new(Container::column(children![__node_0, __node_1, __node_2, __node_3, __node_4])?))");
}

TEST_F(Instance, AComponentIsCalledByItsFunctionName) {
  // The component file ProfileCard.rsx declares `pub fn profilecard`; an unknown tag stays as written.
  interfaces_["ProfileCard"] =
      ComponentInterface{.props = {"title"}, .has_props = true, .takes_children = true};
  // Both element tags stay as written in the view. The child is pushed into __children, and every
  // unnamed child then moves to the instance's default slot before the call.
  EXPECT_EQ(body("ProfileCard title:\"Ada\"\n  UnknownThing\n"),
            "//@RSX@PUSH:1\n"
            "    let __node_0 = {\n"
            "        let mut __instance_slots = Slots::new();\n"
            "        let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:2\n"
            "        let __node_1 = UnknownThing()?;\n"
            "//@RSX@POP\n"
            "        __children.push(box_item(__node_1));\n"
            "        for __c in __children { __instance_slots.push(None, __c); }\n"
            "        profilecard(ProfileCardProps { title: \"Ada\" }, __instance_slots)?\n"
            "    };\n"
            "//@RSX@POP\n"
            "    Ok(Box::new(__node_0))");
}

// A tag or prop name that Rust cannot spell is never copied into the module: the element becomes
// a compile_error! on its line, its children with it.
TEST_F(Instance, NamesRustCannotSpellBecomeCompileErrors) {
  // Error for a tag that is not a Rust identifier or path.
  auto tag_error = [](std::string_view tag) {
    return "compile_error!(\"element `" + std::string(tag) +
           "` names no component or widget: its name is not a Rust identifier or path\")";
  };
  // Error for an attribute name that is not a Rust identifier.
  auto prop_error = [](std::string_view prop, std::string_view tag) {
    return "compile_error!(\"attribute `" + std::string(prop) + "` of `" + std::string(tag) +
           "` names no prop: it is not a Rust identifier\")";
  };
  // Paths of identifiers joined by :: pass, with crate and super only at the front of a longer
  // path. A byte-order mark, combining mark, operator, keyword, trailing separator or NUL byte
  // turns the tag into an error.
  const struct {
    const char* name;
    std::string line;
    std::string expression;  // what __node_0 is bound to
  } cases[] = {
      {"a path", "ui::Icon\n", "ui::Icon()?"},
      {"a path from the crate root", "crate::ui::icon\n", "crate::ui::icon()?"},
      {"a path up two modules", "super::super::icon\n", "super::super::icon()?"},
      {"an operator before the name", "=_col\n", tag_error("=_col")},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "card\n",
       tag_error("\xEF\xBB\xBF"
                 "card")},
      {"a combining mark", "cafe\xCC\x81\n", tag_error("cafe\xCC\x81")},
      {"a keyword", "fn\n", tag_error("fn")},
      {"a keyword inside a path", "ui::loop\n", tag_error("ui::loop")},
      {"a path that ends in a separator", "ui::\n", tag_error("ui::")},
      {"super after a name", "ui::super::x\n", tag_error("ui::super::x")},
      {"crate alone", "crate\n", tag_error("crate")},
      {"a children outlet of its own", "card\n  =x\n", ""},
      {"an attribute with an operator", "card a=b:1\n", prop_error("a=b", "card")},
      {"a keyword attribute", "card type:1\n", prop_error("type", "card")},
      // The compiler takes a NUL byte inside a string literal, but not every Rust parser does.
      {"a NUL byte", std::string("ca\0rd\n", 6),
       "compile_error!(\"element `ca\\0rd` names no component or widget: "
       "its name is not a Rust identifier or path\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = body(c.line);
    // An empty expression marks the outlet case. There the child =x's error is sought anywhere in
    // the output, not as __node_0.
    if (c.expression.empty()) {
      EXPECT_NE(out.find(tag_error("=x")), std::string::npos) << out;
      continue;
    }
    // Searched rather than compared, so only the first element's binding line is checked.
    EXPECT_NE(out.find("    let __node_0 = " + c.expression + ";\n"), std::string::npos) << out;
  }
}

// The tag Badge finds the interface through the badge key. The call uses the module's function
// components_badge and its ComponentsBadgeProps.
TEST_F(Instance, AComponentIsCalledByTheFunctionItsModuleDeclares) {
  interfaces_["components_badge"] = with_module_names(
      ComponentInterface{.props = {"label"}, .has_props = true, .takes_children = true}, "components_Badge");
  interfaces_["badge"] = interfaces_["components_badge"];
  EXPECT_EQ(
      body("Badge\n"),
      "//@RSX@PUSH:1\n"
      "    let __node_0 = components_badge(ComponentsBadgeProps { ..Default::default() }, Slots::new())?;\n"
      "//@RSX@POP\n"
      "    Ok(Box::new(__node_0))");
  // With a child, the same call moves inside the instance block and takes __instance_slots.
  const std::string with_children = body("badge\n  spinner\n");
  EXPECT_NE(with_children.find("        components_badge(ComponentsBadgeProps { ..Default::default() }, "
                               "__instance_slots)?\n"),
            std::string::npos)
      << with_children;
}

// The spinner goes to the header slot and badge_row to __children. The let line is copied as a
// statement and goes into no slot. Its marker: after the 7-byte "[view]\n", the first three view
// lines take 26, 33 and 12 bytes, so let starts at 80 and is 9 bytes long.
TEST_F(Instance, NamedAndUnnamedChildren) {
  interfaces_["panel"] = ComponentInterface{
      .props = {"title", "wide"}, .has_props = true, .has_default = true, .takes_children = true};
  // The first `slot` names the slot; the element is emitted without any of them, and the slot
  // attribute never reaches the Props literal.
  EXPECT_EQ(
      body("panel wide slot:\"ignored\"\n  spinner slot:\"header\" slot:\"x\"\n  badge_row\n  let n = 1\n"),
      "//@RSX@PUSH:1\n"
      "    let __node_0 = {\n"
      "        let mut __instance_slots = Slots::new();\n"
      "        let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
      "//@RSX@PUSH:2\n"
      "        let __node_1 = spinner(SpinnerProps { ..Default::default() })?;\n"
      "//@RSX@POP\n"
      "        __instance_slots.push(Some(\"header\"), box_item(__node_1));\n"
      "//@RSX@PUSH:3\n"
      "        let __node_2 = badge_row()?;\n"
      "//@RSX@POP\n"
      "        __children.push(box_item(__node_2));\n"
      "//@RSX@PUSH:4\n"
      "        /*@RSX@EXPR:80:9@*/let n = 1;\n"
      "//@RSX@POP\n"
      "        for __c in __children { __instance_slots.push(None, __c); }\n"
      "        panel(PanelProps { wide: true, ..Default::default() }, __instance_slots)?\n"
      "    };\n"
      "//@RSX@POP\n"
      "    Ok(Box::new(__node_0))");
}

// panel has no entry in interfaces_ here, so its call gets only the slots.
TEST_F(Instance, AnOutletAmongTheChildrenTakesFromTheFunctionsSlots) {
  // The instance's own slots have a name of their own, so `__slots` is still the parameter here.
  const std::string out = body("panel\n  children name:\"header\" slot:\"header\"\n  children\n");
  EXPECT_NE(out.find("        let mut __instance_slots = Slots::new();\n"), std::string::npos) << out;
  // A named outlet moves that slot from the function's __slots into the instance's children. An
  // unnamed outlet takes the default slot.
  EXPECT_NE(out.find("        __children.extend(__slots.take(\"header\"));\n"), std::string::npos) << out;
  EXPECT_NE(out.find("        __children.extend(__slots.take_default());\n"), std::string::npos) << out;
  EXPECT_NE(out.find("        panel(__instance_slots)?\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("let mut __slots"), std::string::npos) << out;
}

}  // namespace
}  // namespace kovix::codegen
