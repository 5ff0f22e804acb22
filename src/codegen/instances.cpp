#include "codegen/instances.hpp"

#include <algorithm>

#include "codegen/colors.hpp"
#include "codegen/dispatch.hpp"
#include "codegen/handlers.hpp"
#include "codegen/signals.hpp"
#include "codegen/source_map.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text_scan.hpp"
#include "codegen/view_sources.hpp"
#include "component/naming.hpp"
#include "support/number.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewAttribute;
using component::ViewElement;

constexpr std::string_view kBuildWithoutExpression =
    "`build` needs an expression, e.g. build \"icon_view(name)?\"";
constexpr std::string_view kBuildUnbalanced = "build expression \"{}\" has unbalanced brackets";
constexpr std::string_view kWidgetNotIdentifier = "widget reference \"{}\" is not a valid Rust identifier";
constexpr std::string_view kWidgetInReactiveRegion =
    "`widget \"{}\"` cannot be used inside a reactive `if`/`for`: the region rebuilds its content, and a "
    "widget binding can only be placed once. Use `build` with an expression that constructs it, e.g. "
    "build \"{}()?\".";
constexpr std::string_view kTagNotCallable =
    "element `{}` names no component or widget: its name is not a Rust identifier or path";
constexpr std::string_view kPropNotIdentifier =
    "attribute `{}` of `{}` names no prop: it is not a Rust identifier";
constexpr std::string_view kCompileErrorExpr = "compile_error!({})";
constexpr std::string_view kBoundItem = "{}let {} = {};";

constexpr std::string_view kPropsType = "{}Props";
constexpr std::string_view kPropsDefaultOnly = "{} { ..Default::default() }";
constexpr std::string_view kPropsLiteral = "{} { {}{} }";
constexpr std::string_view kPropsRest = ", ..Default::default()";
constexpr std::string_view kField = "{}: {}";
constexpr std::string_view kSome = "Some({})";
constexpr std::string_view kBoxed = "Box::new({})";
constexpr std::string_view kMoveClosure = "move || {}";
constexpr std::string_view kOwnedText = "{}.to_string()";
// A bare text prop shows nothing; "move || " alone would not be an expression.
constexpr std::string_view kEmptyText = "String::new()";
constexpr std::string_view kClonedSignal = "{}.clone()";

// The slots the instance is given; `__slots` stays the component function's own parameter.
constexpr std::string_view kInstanceSlots = "__instance_slots";
constexpr std::string_view kNoSlots = "Slots::new()";
constexpr std::string_view kCallStatement = "{}let {} = {}({})?;";
constexpr std::string_view kBlockOpen = "{}let {} = {\n";
constexpr std::string_view kSlotsDeclaration = "{}let mut {} = Slots::new();\n";
constexpr std::string_view kChildrenDeclaration = "{}let mut {}: Vec<Box<dyn LayoutItem>> = Vec::new();\n";
constexpr std::string_view kNamedSlotPush = "{}{}.push(Some({}), box_item({}));\n";
constexpr std::string_view kChildPush = "{}{}.push(box_item({}));\n";
constexpr std::string_view kUnnamedIntoSlots = "{}for __c in {} { {}.push(None, __c); }\n";
constexpr std::string_view kBlockCall = "{}{}({})?\n";
constexpr std::string_view kBlockClose = "{}};";

NodeCode item(std::string expr, std::string setup = {}) {
  return NodeCode{NodeCode::Item{std::move(expr), std::move(setup)}};
}

std::string compile_error_expr(std::string_view message) {
  return fill(kCompileErrorExpr, {rust_string_literal(message)});
}

// The item bound in a statement of its own, so that the element's line map covers the expression
// and every error the compiler finds in it.
NodeCode bound_item(CodegenContext& context, std::string expression) {
  std::string name = fresh_var_name(context, "node");
  std::string setup = fill(kBoundItem, {indent_text(context.depth), name, expression});
  return item(std::move(name), std::move(setup));
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Quoted runs (double or single quotes, backslash escapes inside) are skipped; every closer must
// meet its own opener.
bool brackets_balance(std::string_view expression) {
  std::string stack;
  char quote = 0;
  bool escaped = false;
  for (char c : expression) {
    if (quote != 0) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        quote = c;
        break;
      case '(':
      case '[':
      case '{':
        stack.push_back(c);
        break;
      case ')':
      case ']':
      case '}': {
        const char opener = c == ')' ? '(' : c == ']' ? '[' : '{';
        if (stack.empty() || stack.back() != opener) return false;
        stack.pop_back();
        break;
      }
      default:
        break;
    }
  }
  return stack.empty() && quote == 0;
}

// "$name" and nothing else: the signal itself is passed.
std::optional<std::string_view> lone_signal(std::string_view v) {
  if (v.size() < 2 || v.front() != '$') return std::nullopt;
  const std::string_view name = v.substr(1);
  if (!std::all_of(name.begin(), name.end(), is_ident_byte)) return std::nullopt;
  return name;
}

// The inside of "( ... )" when the parentheses enclose the whole expression; a tuple, or two
// groups such as "(a)(b)", keeps them.
std::optional<std::string_view> enclosed_by_parentheses(std::string_view v) {
  if (v.size() < 2 || v.front() != '(' || v.back() != ')') return std::nullopt;
  const std::string_view inside = v.substr(1, v.size() - 2);
  long depth = 0;
  for (char c : inside) {
    if (depth == 0 && (c == ')' || c == ',')) return std::nullopt;
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    }
  }
  return inside;
}

bool names_style_constant(const CodegenContext& context, std::string_view v) {
  const std::string snake = component::to_snake_case(v);
  if (snake.empty()) return false;
  return std::any_of(context.style_constants.begin(), context.style_constants.end(),
                     [&](const component::StyleConstant& constant) {
                       return component::to_snake_case(constant.name) == snake;
                     });
}

// Whether a value that no earlier rule took is a colour: a style constant's name, or a bare name
// that is no local (of [logic], an enclosing `for` or an earlier view `let`) and that a theme may hold.
bool is_color_name(const CodegenContext& context, std::string_view v) {
  const bool constant = names_style_constant(context, v);
  if (!component::is_rust_identifier(v) || context.is_local_name(v)) {
    return constant;
  }
  const bool theme = context.theme.has_value();
  if (v.front() >= 'a' && v.front() <= 'z') return theme || constant;
  return constant || (theme && v.front() == '_');
}

// A Rust expression passed as written, with the marker of its text; signals in it are read.
std::string expression_value(const ViewAttribute& attribute, std::string_view v) {
  if (v.find('$') != std::string_view::npos) return rewrite_signal_reads(v, true);
  std::size_t offset = attribute.value_offset + (attribute.value.size() - trim_start(attribute.value).size());
  std::string_view expression = v;
  if (std::optional<std::string_view> inside = enclosed_by_parentheses(v)) {
    expression = *inside;
    ++offset;
  }
  return expr_marker(offset, expression.size()) + std::string(expression);
}

// A handler prop ("on_...") whose value updates a signal, such as "$count += 1": the value is the
// handler's body, not a value to read once.
bool is_signal_handler(std::string_view name, std::string_view v) {
  return name.starts_with("on_") && v.find('$') != std::string_view::npos;
}

// A closure prop: what its expression names is cloned first, signals and the view's own locals
// (a `for` binding) alike, since the closure is kept and the name is used again after it. A
// quoted or translated value is text and names nothing.
std::string boxed_closure(const CodegenContext& context, const ViewAttribute& attribute,
                          std::string_view code) {
  std::vector<std::string> texts;
  if (!attribute.quoted) texts.push_back(attribute.value);
  return fill(kBoxed, {wrap_clones(context.closure_clones(texts), fill(kMoveClosure, {code}))});
}

// The declared type of a prop, inside its Option for an option prop; empty when it is not known.
std::string_view declared_type(const ComponentInterface* interface, std::string_view prop) {
  if (interface == nullptr) return {};
  const auto found = std::find(interface->props.begin(), interface->props.end(), prop);
  const auto index = static_cast<std::size_t>(found - interface->props.begin());
  if (found == interface->props.end() || index >= interface->prop_types.size()) return {};
  std::string_view ty = trim(interface->prop_types[index]);
  for (std::string_view option : {"Option<", "Option <"}) {
    if (ty.starts_with(option) && ty.ends_with('>'))
      return trim(ty.substr(option.size(), ty.size() - option.size() - 1));
  }
  return ty;
}

bool is_string_type(std::string_view ty) {
  if (ty.starts_with("::")) ty.remove_prefix(2);
  for (std::string_view path : {"std::string::", "alloc::string::"}) {
    if (ty.starts_with(path)) ty.remove_prefix(path.size());
  }
  return ty == "String";
}

bool is_integer_type(std::string_view ty) {
  static constexpr std::string_view kIntegers[] = {"i8", "i16", "i32", "i64", "i128", "isize",
                                                   "u8", "u16", "u32", "u64", "u128", "usize"};
  return std::find(std::begin(kIntegers), std::end(kIntegers), ty) != std::end(kIntegers);
}

// Digits, with an optional leading minus: a value an integer field takes as written.
bool is_whole_number(std::string_view v) {
  if (v.starts_with('-')) v.remove_prefix(1);
  return !v.empty() && std::all_of(v.begin(), v.end(), is_ascii_digit);
}

std::string prop_value(const CodegenContext& context, const ViewAttribute& attribute,
                       const ComponentInterface* interface) {
  const std::string_view raw = attribute.value;
  const std::string_view v = trim(raw);
  const bool color_prop = interface && contains(interface->color_props, attribute.name);
  const bool text_prop = interface && contains(interface->string_props, attribute.name);
  const bool written_closure = !attribute.quoted && !v.empty() && is_closure_value(v);

  if (color_prop) {
    if (written_closure) return fill(kBoxed, {v});
    return boxed_closure(context, attribute, color_value_code(context, raw));
  }
  if (text_prop) {
    if (written_closure) return fill(kBoxed, {v});
    if (attribute.translated) return boxed_closure(context, attribute, translation_call(raw));
    if (attribute.quoted)
      return boxed_closure(context, attribute, fill(kOwnedText, {rust_string_literal(raw)}));
    if (v.empty()) return boxed_closure(context, attribute, kEmptyText);
    std::string text = rewrite_signal_reads(v, true);
    // A closure that returns a place gives a clone of it, not the captured value.
    if (is_place(text)) text += ".clone()";
    return boxed_closure(context, attribute, text);
  }
  const std::string_view ty = declared_type(interface, attribute.name);
  if (attribute.quoted && is_string_type(ty)) {
    return attribute.translated ? translation_call(raw) : fill(kOwnedText, {rust_string_literal(raw)});
  }
  if (attribute.quoted) return rust_string_literal(raw);
  if (v.empty()) return "true";
  if (v == "true" || v == "false") return std::string(v);
  if (v.front() == '#') return hex_color_code(v);
  if (std::optional<std::string_view> signal = lone_signal(v))
    return fill(kClonedSignal, {marked_view_text(*signal)});
  if (is_closure_value(v) || is_signal_handler(attribute.name, v))
    return fill(kBoxed, {closure_value_code(context, attribute)});
  if (is_whole_number(v) && is_integer_type(ty)) return std::string(v);
  if (std::optional<float> number = parse_f32(v)) return f32_literal(*number);
  if (v.find('$') == std::string_view::npos) {
    if (std::optional<std::string> themed = theme_value_code(v, context.theme)) return *themed;
  }
  if (is_color_name(context, v)) return color_value_code(context, raw);
  return expression_value(attribute, v);
}

bool is_rust_keyword(std::string_view word) {
  static constexpr std::string_view kKeywords[] = {
      "Self",     "abstract", "as",     "async",   "await",    "become", "box",    "break", "const",
      "continue", "crate",    "do",     "dyn",     "else",     "enum",   "extern", "false", "final",
      "fn",       "for",      "gen",    "if",      "impl",     "in",     "let",    "loop",  "macro",
      "match",    "mod",      "move",   "mut",     "override", "priv",   "pub",    "ref",   "return",
      "self",     "static",   "struct", "super",   "trait",    "true",   "try",    "type",  "typeof",
      "unsafe",   "unsized",  "use",    "virtual", "where",    "while",  "yield",  "_"};
  return std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords);
}

// A name the module can write as a field: an identifier that is no keyword.
bool is_field_name(std::string_view name) {
  return component::is_rust_identifier(name) && !is_rust_keyword(name);
}

// A tag the module can call as written: a path of identifiers, which may start with `crate`,
// `self` or any number of `super`.
bool is_callable_path(std::string_view tag) {
  bool first = true;
  bool after_super = false;
  for (;;) {
    const std::size_t cut = tag.find("::");
    const std::string_view segment = tag.substr(0, cut);
    const bool leading = (first && (segment == "crate" || segment == "self")) ||
                         (segment == "super" && (first || after_super));
    if (!leading && !is_field_name(segment)) return false;
    if (cut == std::string_view::npos) return !leading;
    after_super = segment == "super";
    first = false;
    tag.remove_prefix(cut + 2);
  }
}

const std::vector<std::pair<std::string, ComponentInterface>>& widget_table() {
  static const std::vector<std::pair<std::string, ComponentInterface>> table = component::builtin_widgets();
  return table;
}

// What an instance calls: the function the component's module declares; a tag without that name
// (a built-in widget) calls the snake-case name of the tag, and a tag without an interface is
// called as written.
std::string instance_function(const ComponentInterface* interface, std::string_view tag) {
  if (interface != nullptr) {
    if (!interface->function_name.empty()) return interface->function_name;
    std::string snake = component::to_snake_case(tag);
    if (!snake.empty()) return snake;
  }
  return std::string(tag);
}

const ViewAttribute* slot_attribute(const ViewElement& element) {
  for (const ViewAttribute& attribute : element.attributes) {
    if (attribute.name == "slot") return &attribute;
  }
  return nullptr;
}

std::vector<ViewAttribute> without_slot(const std::vector<ViewAttribute>& attributes) {
  std::vector<ViewAttribute> out;
  out.reserve(attributes.size());
  for (const ViewAttribute& attribute : attributes) {
    if (attribute.name != "slot") out.push_back(attribute);
  }
  return out;
}

std::string_view literal_of(const ViewElement& element) {
  return element.text ? std::string_view(*element.text) : std::string_view();
}

}  // namespace

std::string build_expression(const ViewElement& element) {
  const std::string_view expression = trim(literal_of(element));
  if (expression.empty()) return compile_error_expr(kBuildWithoutExpression);
  if (!brackets_balance(expression)) return compile_error_expr(fill(kBuildUnbalanced, {expression}));
  return std::string(expression);
}

std::string widget_expression(std::size_t closure_depth, const ViewElement& element) {
  const std::string_view name = trim(literal_of(element));
  if (!component::is_rust_identifier(name)) return compile_error_expr(fill(kWidgetNotIdentifier, {name}));
  if (closure_depth > 0) return compile_error_expr(fill(kWidgetInReactiveRegion, {name, name}));
  return std::string(name);
}

NodeCode emit_build(CodegenContext& context, const ViewElement& element) {
  return bound_item(context, build_expression(element));
}

NodeCode emit_widget_ref(CodegenContext& context, const ViewElement& element) {
  return bound_item(context, widget_expression(context.closure_depth, element));
}

const ComponentInterface* find_interface(const CodegenContext& context, std::string_view tag) {
  // A tag finds a component by its own spelling or by its snake-case name, the name the project's
  // components are known by: Badge finds badge.
  for (const std::string& name : {std::string(tag), component::to_snake_case(tag)}) {
    if (auto found = context.interfaces.find(name); found != context.interfaces.end()) return &found->second;
  }
  for (const auto& [name, interface] : widget_table()) {
    if (name == tag) return &interface;
  }
  return nullptr;
}

std::optional<std::string> props_literal(const CodegenContext& context, std::string_view name,
                                         const std::vector<ViewAttribute>& attributes,
                                         const ComponentInterface* interface) {
  const std::string type = interface && !interface->props_type.empty()
                               ? interface->props_type
                               : fill(kPropsType, {component::to_pascal_case(name)});
  if (attributes.empty()) {
    if (interface == nullptr || !interface->has_props) return std::nullopt;
    return fill(kPropsDefaultOnly, {type});
  }
  std::string fields;
  for (const ViewAttribute& attribute : attributes) {
    std::string value = prop_value(context, attribute, interface);
    if (interface && contains(interface->optional_props, attribute.name)) value = fill(kSome, {value});
    if (!fields.empty()) fields += ", ";
    append_fill(fields, kField, {attribute.name, value});
  }
  const bool rest = interface && interface->has_default && attributes.size() < interface->props.size();
  return fill(kPropsLiteral, {type, fields, rest ? kPropsRest : std::string_view()});
}

std::string join_call_args(const std::optional<std::string>& first,
                           const std::optional<std::string>& second) {
  if (first && second) return *first + ", " + *second;
  if (first) return *first;
  if (second) return *second;
  return {};
}

NodeCode emit_instance(CodegenContext& context, const ViewElement& element) {
  if (!is_callable_path(element.tag)) {
    return bound_item(context, compile_error_expr(fill(kTagNotCallable, {element.tag})));
  }
  for (const ViewAttribute& attribute : element.attributes) {
    if (attribute.name != "slot" && !is_field_name(attribute.name)) {
      return bound_item(context, compile_error_expr(fill(kPropNotIdentifier, {attribute.name, element.tag})));
    }
  }
  const std::string name = fresh_var_name(context, "node");
  const std::string indent = indent_text(context.depth);
  const ComponentInterface* interface = find_interface(context, element.tag);
  const std::string callee = instance_function(interface, element.tag);
  const std::vector<ViewAttribute> handed_on = without_slot(element.attributes);
  std::optional<std::string> props;
  {
    // The copies are known by their offsets, so that a signal passed on (`value:$seats`) keeps
    // its place in the view.
    const ScopedViewSources copies(handed_on);
    props = props_literal(context, element.tag, handed_on, interface);
  }

  if (element.children.empty()) {
    std::optional<std::string> slots;
    if (interface && interface->takes_children) slots = std::string(kNoSlots);
    return item(name, fill(kCallStatement, {indent, name, callee, join_call_args(props, slots)}));
  }

  const std::string inner = indent_text(context.depth + 1);
  std::string setup = fill(kBlockOpen, {indent, name});
  append_fill(setup, kSlotsDeclaration, {inner, kInstanceSlots});
  append_fill(setup, kChildrenDeclaration, {inner, kChildrenVar});
  {
    ScopedDepth children_depth(context, 1);
    ScopedTarget target(context, ChildTarget{std::string(kChildrenVar), false});
    ScopedNames names(context);
    for (const component::ViewNode& child : element.children) {
      const auto* child_element = child.get_if<ViewElement>();
      const ViewAttribute* slot = child_element ? slot_attribute(*child_element) : nullptr;
      NodeCode code;
      if (slot != nullptr) {
        ViewElement unslotted = *child_element;
        unslotted.attributes = without_slot(unslotted.attributes);
        code = emit_view_node(context, component::ViewNode{std::move(unslotted)});
      } else {
        code = emit_view_node(context, child);
      }
      setup += code.statement_part();
      setup += '\n';
      if (!code.is_item()) continue;
      if (slot != nullptr) {
        append_fill(setup, kNamedSlotPush,
                    {inner, kInstanceSlots, rust_string_literal(slot->value), code.expr()});
      } else {
        append_fill(setup, kChildPush, {inner, kChildrenVar, code.expr()});
      }
    }
  }
  append_fill(setup, kUnnamedIntoSlots, {inner, kChildrenVar, kInstanceSlots});
  append_fill(setup, kBlockCall, {inner, callee, join_call_args(props, std::string(kInstanceSlots))});
  append_fill(setup, kBlockClose, {indent});
  return item(name, std::move(setup));
}

}  // namespace kovix::codegen
