/*
 * Generates the Rust statements for the reactive `if`, `for` and `match` nodes of a view. Each
 * becomes a list: `ReactiveList`, `VirtualList`, or a fragment inside a slots target. Every list
 * is built from a source closure yielding the values, a key closure telling them apart, and a
 * builder closure that renders one value's subtree. Builder bodies are written under
 * `BuilderScope`, and names bound by a loop pattern or a match arm join `context.scope_names`
 * while the children are emitted. The finished builder is wrapped in a clone block of the names
 * its subtree captures. `pattern_bindings` and its callers find bound names by scanning pattern
 * text.
 */
#include "codegen/reactive.hpp"

#include <array>
#include <optional>
#include <utility>

#include "codegen/children.hpp"
#include "codegen/dispatch.hpp"
#include "codegen/signals.hpp"
#include "codegen/source_map.hpp"
#include "codegen/text_scan.hpp"
#include "component/naming.hpp"
#include "support/rust_text.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewNodes;

constexpr std::string_view kIfBuilder =
    "{}move |__cond: bool| -> Result<Box<dyn LayoutItem>, LayoutError> {\n";
constexpr std::string_view kForBuilder = "{}move |{}| -> Result<Box<dyn LayoutItem>, LayoutError> {\n";
constexpr std::string_view kVirtualBuilder =
    "{}move |__index: usize, {}| -> Result<Box<dyn LayoutItem>, LayoutError> {\n";
constexpr std::string_view kMatchBuilder = "{}move |__value| -> Result<Box<dyn LayoutItem>, LayoutError> {\n";
constexpr std::string_view kBuilderResult = "{}Ok(box_item({}))\n";
// An `if` without `else` still yields an item when false: an empty column.
constexpr std::string_view kEmptyBranchResult = "{}Ok(box_item(Container::column(children![])?))\n";

// A condition or scrutinee yields one value, so it is wrapped into a one-element vector; an
// iterable is passed as it is.
constexpr std::string_view kVectorSource = "move || vec![{}]";
constexpr std::string_view kIterableSource = "move || {}";
// The key is the boolean itself, so the branch is rebuilt each time the condition flips.
constexpr std::string_view kConditionKey = "|__cond: &bool| *__cond";
// A key closure gets the item by reference, so a pattern's bindings are references (`|(i, n)| i`
// gives a `&usize`): the key it returns is owned, whatever the key expression yields.
constexpr std::string_view kItemKey = "|{}| {}";
constexpr std::string_view kValueKey = "|{}: &_| {}";
// A place takes `.to_owned()` directly. Any other expression is parenthesized first, so `a + b`
// becomes `(a + b).to_owned()`.
constexpr std::string_view kOwnedPlace = "{}.to_owned()";
constexpr std::string_view kOwnedValue = "({}).to_owned()";
// Without a key a value is known by the arm it matches: the arm is rebuilt exactly when the value
// moves to another arm, for enums, booleans, numbers and any other pattern alike.
constexpr std::string_view kArmIndexKey = "|__value: &_| match __value { {} }";
// For the arms `Some(_)` and `None`, the key closure becomes "match __value { Some(_) => 0usize,
// None => 1usize }".
constexpr std::string_view kArmIndex = "{} => {}usize";
// A gap or row height, whatever numeric type the expression has.
constexpr std::string_view kAsF32 = "({}) as f32";

constexpr std::string_view kNoViewport =
    "a `virtual` loop needs an enclosing `scroll`: it builds only the rows that viewport shows, and "
    "outside one there is no viewport to ask";
// The builder of a virtual row gets the row index, its key closure only the item: without a key
// there is nothing the rows could be told apart by.
constexpr std::string_view kVirtualNeedsKey =
    "a `virtual` loop needs a `key`: rows are built and dropped as they scroll in and out of view, "
    "and the key tells the list which item each row shows \u2014 add `key` and an expression that "
    "names the item";

// A builder closure's body is two levels in (the closure is an argument of the list's
// constructor) and counts as one more reactive closure around what it holds.
class BuilderScope {
 public:
  // Two levels of indentation and one closure level, both given back when the scope ends. Copying
  // is deleted so each increment is undone exactly once.
  explicit BuilderScope(CodegenContext& context) : context_(context), depth_(context, 2) {
    ++context_.closure_depth;
  }
  ~BuilderScope() { --context_.closure_depth; }
  BuilderScope(const BuilderScope&) = delete;
  BuilderScope& operator=(const BuilderScope&) = delete;

 private:
  CodegenContext& context_;
  ScopedDepth depth_;
};

// A key, gap or row height counts only when it is not blank. Their `$` reads are rewritten like
// those of the iterable: a `$` left in the module is a syntax error that costs the whole module.
std::optional<std::string_view> given(const std::optional<std::string>& option) {
  // A key of only blanks counts as absent, so the loop takes the unkeyed constructors.
  if (!option) return std::nullopt;
  std::string_view text = trim(*option);
  if (text.empty()) return std::nullopt;
  return text;
}

// A view text as Rust code: its signals read, and the text marked with its place in the view
// (a text without a signal is marked whole), so that every name in it reaches the engine.
std::string view_code(std::string_view text) {
  return text.find('$') == std::string_view::npos ? marked_view_text(text) : rewrite_signal_reads(text, true);
}

std::string owned_key(std::string_view key) {
  return fill(is_place(key) ? kOwnedPlace : kOwnedValue, {view_code(key)});
}

// No enclosing target counts as not a slots target.
bool in_slots_target(const CodegenContext& context) {
  const ChildTarget* target = context.innermost_target();
  return target != nullptr && target->slots;
}

// Inside a slots target the list is a slot; elsewhere it is an item.
NodeCode list_node(bool slot, std::string name, std::string setup) {
  if (slot) return NodeCode{NodeCode::Slot{std::move(name), std::move(setup)}};
  return NodeCode{NodeCode::Item{std::move(name), std::move(setup)}};
}

// "let N = <opening>", one argument a line (each already indented), then the closing line.
std::string list_statement(std::string_view indent, std::string_view name, std::string_view opening,
                           const std::vector<std::string>& arguments, std::string_view closing) {
  // A capacity estimate. Both indents are counted, plus 8 bytes for "let ", " = " and the newline,
  // and 2 per argument for ",\n".
  std::size_t size = 2 * indent.size() + name.size() + opening.size() + closing.size() + 8;
  for (const std::string& argument : arguments) size += argument.size() + 2;
  std::string out;
  out.reserve(size);
  out += indent;
  out += "let ";
  out += name;
  out += " = ";
  out += opening;
  out += '\n';
  for (const std::string& argument : arguments) {
    out += argument;
    out += ",\n";
  }
  out += indent;
  out += closing;
  return out;
}

// The arguments of a list statement, each moved in (an initializer list would copy the builder).
template <typename... Arguments>
std::vector<std::string> argument_list(Arguments&&... arguments) {
  std::vector<std::string> out;
  out.reserve(sizeof...(arguments));
  (out.emplace_back(std::forward<Arguments>(arguments)), ...);
  return out;
}

// The subtree expression of the nodes as the builder's result, one level in from `depth`.
void write_branch(CodegenContext& context, const ViewNodes& nodes, std::string& closure) {
  // Deepens by one level, so the result line is indented one step past the branch's opening line.
  ScopedDepth branch(context, 1);
  const std::string expression = emit_children_expr(context, nodes, closure);
  append_fill(closure, kBuilderResult, {indent_text(context.depth), expression});
}

bool is_keyword_binding_mode(std::string_view word) {
  // The binding modifiers and the boolean literals look like lowercase words, but bind nothing.
  return word == "mut" || word == "ref" || word == "box" || word == "true" || word == "false";
}

std::size_t skip_blanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() &&
         (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
    ++pos;
  return pos;
}

// Whether the word ending at `end` is followed by something that makes it no binding: a field
// label's ':', a path's '::', a constructor's '(' or '{', a macro's '!'.
bool followed_by_non_binding(std::string_view pattern, std::size_t end) {
  const std::size_t next = skip_blanks(pattern, end);
  if (next >= pattern.size()) return false;
  const char c = pattern[next];
  return c == ':' || c == '(' || c == '{' || c == '!';
}

// Whether the word starting at `start` is the later segment of a path ("a::b").
bool preceded_by_path(std::string_view pattern, std::size_t start) {
  std::size_t pos = start;
  while (pos > 0 && (pattern[pos - 1] == ' ' || pattern[pos - 1] == '\t')) --pos;
  // Blanks are allowed between the "::" and the word, so in "a:: b" the `b` counts as a path
  // segment.
  return pos >= 2 && pattern[pos - 1] == ':' && pattern[pos - 2] == ':';
}

// Only real arms are numbered, so the indexes follow the arm order of the builder's own match;
// comment lines get no number.
std::string arm_index_key(const std::vector<component::MatchArm>& arms) {
  std::string arms_text;
  std::size_t index = 0;
  for (const component::MatchArm& arm : arms) {
    if (arm_line_kind(arm) != ArmLine::Arm) continue;
    if (index > 0) arms_text += ", ";
    arms_text += fill(kArmIndex, {match_arm_pattern(arm), std::to_string(index++)});
  }
  return fill(kArmIndexKey, {arms_text});
}

}  // namespace

// Scans the pattern for the words it binds, skipping literals and comments. Words starting with a
// digit are left out, as are "_", the modifiers and capitalized names. So are path segments and
// words followed by ':', '(', '{' or '!'. For example, "(i, Some(n))" gives i and n, and "P { x,
// y: py }" gives x and py.
std::vector<std::string> pattern_bindings(std::string_view pattern) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    if (std::size_t after = support::skip_literal_or_comment(pattern, pos); after != pos) {
      pos = after;
      continue;
    }
    if (!is_ident_byte(pattern[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < pattern.size() && is_ident_byte(pattern[end])) ++end;
    const std::string_view word = pattern.substr(pos, end - pos);
    const bool binds = !is_ascii_digit(word[0]) && word != "_" && !is_keyword_binding_mode(word) &&
                       !(word[0] >= 'A' && word[0] <= 'Z') && !preceded_by_path(pattern, pos) &&
                       !followed_by_non_binding(pattern, end);
    if (binds) names.emplace_back(word);
    pos = end;
  }
  return names;
}

std::vector<std::string> let_bindings(std::string_view statement) {
  std::string_view text = trim(statement);
  // Only a statement that starts with the word `let` counts, so "letter = 1" binds nothing.
  if (!text.starts_with("let") || (text.size() > 3 && is_ident_byte(text[3]))) return {};
  text.remove_prefix(3);
  long depth = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (std::size_t after = support::skip_literal_or_comment(text, pos); after != pos) {
      pos = after;
      continue;
    }
    const char c = text[pos];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (depth == 0 && (c == '=' || c == ';')) {
      break;
    } else if (depth == 0 && c == ':') {
      if (pos + 1 >= text.size() || text[pos + 1] != ':') break;
      ++pos;  // a path's "::"
    }
    ++pos;
  }
  return pattern_bindings(text.substr(0, pos));
}

// A top-level `if` guard ends the pattern, so "Some(n) if n > max" gives only n. Identifiers are
// skipped whole, so `if` is never found inside a longer word.
std::vector<std::string> arm_bindings(std::string_view pattern) {
  long depth = 0;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    if (std::size_t after = support::skip_literal_or_comment(pattern, pos); after != pos) {
      pos = after;
      continue;
    }
    const char c = pattern[pos];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (depth == 0 && pattern.substr(pos).starts_with("if") &&
               (pos == 0 || !is_ident_byte(pattern[pos - 1])) &&
               (pos + 2 == pattern.size() || !is_ident_byte(pattern[pos + 2]))) {
      break;
    } else if (is_ident_byte(c)) {
      while (pos < pattern.size() && is_ident_byte(pattern[pos])) ++pos;
      continue;
    }
    ++pos;
  }
  return pattern_bindings(pattern.substr(0, pos));
}

// Concatenates the then nodes and, when present, the else nodes.
ViewNodes if_branch_nodes(const component::IfNode& node) {
  ViewNodes nodes = node.then_children;
  if (node.else_children) nodes.insert(nodes.end(), node.else_children->begin(), node.else_children->end());
  return nodes;
}

// The names captured are found by collecting the subtree's texts and matching them against the
// given scope names.
std::string wrap_builder_clones(const std::vector<std::string>& scope_names, const ViewNodes& nodes,
                                std::string_view closure, std::string_view indent) {
  std::vector<std::string> texts;
  subtree_texts(nodes, texts);
  return clone_block(captured_names(texts, scope_names), closure, indent);
}

std::string wrap_builder_clones(const CodegenContext& context, const ViewNodes& nodes,
                                std::string_view closure, std::string_view indent) {
  return clone_block(builder_clones(context, nodes), closure, indent);
}

void emit_reactive_if_body(CodegenContext& context, const component::IfNode& node, std::string& closure) {
  const std::string indent = indent_text(context.depth);
  // The `if` and `else` lines sit at the builder's depth, and each branch body one level deeper.
  closure += indent + "if __cond {\n";
  write_branch(context, node.then_children, closure);
  closure += indent + "} else {\n";
  if (node.else_children) {
    write_branch(context, *node.else_children, closure);
  } else {
    append_fill(closure, kEmptyBranchResult, {indent_text(context.depth + 1)});
  }
  closure += indent + "}\n";
}

NodeCode emit_reactive_if(CodegenContext& context, const component::IfNode& node) {
  const std::string indent = indent_text(context.depth);
  const std::string inner = indent_text(context.depth + 1);
  const std::string name = fresh_var_name(context, "node");
  const std::string condition(trim(node.condition));
  // The condition text goes to `wrap_closure` so the signals it reads are cloned for the `move`
  // source closure.
  const std::string source = context.wrap_closure(
      {condition}, fill(kVectorSource, {rewrite_signal_reads(condition, true, node.condition)}));

  std::string builder = fill(kIfBuilder, {inner});
  {
    BuilderScope scope(context);
    emit_reactive_if_body(context, node, builder);
  }
  builder += inner + "}";

  // Checked after the builder scope has ended, against the target the list itself sits in.
  const bool slot = in_slots_target(context);
  std::vector<const ViewNodes*> branches = {&node.then_children};
  if (node.else_children) branches.push_back(&*node.else_children);
  const std::vector<std::string> arguments =
      argument_list(inner + source, inner + std::string(kConditionKey),
                    into_clone_block(builder_clones(context, branches), std::move(builder), inner));
  // In a slots target the list is a plain `fragment(...);`. Elsewhere it is
  // `ReactiveList::new(...)?;`, whose `?` passes a constructor error on.
  return list_node(slot, name,
                   list_statement(indent, name, slot ? "fragment(" : "ReactiveList::new(", arguments,
                                  slot ? ");" : ")?;"));
}

NodeCode emit_reactive_for(CodegenContext& context, const component::ForNode& node) {
  const std::string indent = indent_text(context.depth);
  const std::string inner = indent_text(context.depth + 1);
  const std::optional<std::string_view> key = given(node.key);
  const std::optional<std::string_view> gap = given(node.gap);
  const std::optional<std::string_view> row_height = given(node.row_height);

  // A row height makes the loop virtual. A missing viewport and a missing key are each reported,
  // joined by a newline, and then nothing else is generated.
  if (row_height) {
    std::string errors;
    if (!context.viewport) errors += compile_error_line(indent, kNoViewport);
    if (!key) {
      if (!errors.empty()) errors += '\n';
      errors += compile_error_line(indent, kVirtualNeedsKey);
    }
    if (!errors.empty()) return NodeCode{NodeCode::Statements{std::move(errors)}};
  }

  const std::string name = fresh_var_name(context, "node");
  const std::string pattern(trim(node.pattern));
  const std::string iterable(trim(node.iterable));
  const std::string source = context.wrap_closure(
      {iterable}, fill(kIterableSource, {rewrite_signal_reads(iterable, true, node.iterable)}));

  // The pattern text itself becomes the builder's parameter; a virtual builder also receives the
  // row index first.
  std::string builder =
      fill(row_height ? kVirtualBuilder : kForBuilder, {inner, marked_view_text(trim(node.pattern))});
  {
    BuilderScope scope(context);
    const std::vector<std::string> bound = pattern_bindings(pattern);
    // The names the pattern binds are in scope while the children are emitted, and the resize
    // removes exactly the names added here.
    context.scope_names.insert(context.scope_names.end(), bound.begin(), bound.end());
    const std::string expression = emit_children_expr(context, node.children, builder);
    context.scope_names.resize(context.scope_names.size() - bound.size());
    append_fill(builder, kBuilderResult, {indent_text(context.depth), expression});
  }
  builder += inner + "}";
  std::string closure = into_clone_block(builder_clones(context, node.children), std::move(builder), inner);

  if (row_height) {
    // The arguments go in the order the code writes them: style, cloned viewport, row height as
    // f32, the literal 2, source, key, builder.
    const std::vector<std::string> arguments = argument_list(
        inner + "LayoutStyle::new().flex_column()", inner + *context.viewport + ".clone()",
        inner + fill(kAsF32, {view_code(*row_height)}), inner + "2", inner + source,
        inner + fill(kItemKey, {marked_view_text(trim(node.pattern)), owned_key(*key)}), std::move(closure));
    return list_node(false, name, list_statement(indent, name, "VirtualList::new(", arguments, ")?;"));
  }

  // Argument order: source, then key when given, then builder, then gap when given. This order
  // matches the constructor chosen below.
  std::vector<std::string> arguments = {inner + source};
  if (key)
    arguments.push_back(inner + fill(kItemKey, {marked_view_text(trim(node.pattern)), owned_key(*key)}));
  arguments.push_back(std::move(closure));
  if (gap) arguments.push_back(inner + fill(kAsF32, {view_code(*gap)}));

  // The constructor by key and gap: {fragment in a slots target, ReactiveList elsewhere}.
  static constexpr std::array<std::array<std::string_view, 2>, 4> kConstructors = {{
      {"fragment(", "ReactiveList::new("},
      {"fragment_gap(", "ReactiveList::with_gap("},
      {"fragment_positional(", "ReactiveList::positional("},
      {"fragment_positional_gap(", "ReactiveList::positional_with_gap("},
  }};
  const bool slot = in_slots_target(context);
  // A key with no gap picks row 0, and a key with a gap row 1. No key picks the positional rows,
  // so `gap: 8` without a key gives row 3: `ReactiveList::positional_with_gap`.
  const std::size_t row = (key ? 0 : 2) + (gap ? 1 : 0);
  return list_node(
      slot, name,
      list_statement(indent, name, kConstructors[row][slot ? 0 : 1], arguments, slot ? ");" : ")?;"));
}

NodeCode emit_reactive_match(CodegenContext& context, const component::MatchNode& node) {
  const std::string indent = indent_text(context.depth);
  const std::string inner = indent_text(context.depth + 1);
  // Errors for bad arms are kept and written before the list statement. A match with no arm at all
  // produces only statements.
  std::string errors = invalid_arm_errors(node, indent);
  if (!has_arm(node)) return NodeCode{NodeCode::Statements{without_arms(node, std::move(errors), indent)}};
  const std::string name = fresh_var_name(context, "node");
  const std::string scrutinee(trim(node.scrutinee));
  const std::string source = context.wrap_closure(
      {scrutinee}, fill(kVectorSource, {rewrite_signal_reads(scrutinee, true, node.scrutinee)}));
  const std::optional<std::string_view> key = given(node.key);
  // With a key, its closure names the value after the node's binding, or `__value` when there is
  // none. Without a key, the arm index serves as the key.
  const std::string key_closure =
      key ? fill(kValueKey, {node.binding ? std::string_view(*node.binding) : std::string_view("__value"),
                             owned_key(*key)})
          : arm_index_key(node.arms);

  std::string builder = fill(kMatchBuilder, {inner});
  std::vector<const ViewNodes*> subtree;
  {
    BuilderScope scope(context);
    const std::string match_indent = indent_text(context.depth);
    const std::string arm_indent = indent_text(context.depth + 1);
    builder += match_indent + "match __value {\n";
    for (const component::MatchArm& arm : node.arms) {
      const ArmLine kind = arm_line_kind(arm);
      // Comment lines are copied into the generated match, trimmed, and produce no arm.
      if (kind == ArmLine::Comment) builder += arm_indent + std::string(trim(arm.pattern)) + "\n";
      if (kind != ArmLine::Arm) continue;
      const std::string_view pattern = match_arm_pattern(arm);
      // The marker records where the pattern sits in the source, from its offset and length.
      builder +=
          arm_indent + expr_marker(arm.pattern_offset, pattern.size()) + std::string(pattern) + " => {\n";
      {
        ScopedDepth body(context, 1);
        // The arm takes the matched value by value: its bindings are owned already.
        ScopedNames bound(context);
        // The names bound by the arm's pattern, up to any guard, are in scope while its children
        // are written.
        const std::vector<std::string> names = arm_bindings(pattern);
        context.scope_names.insert(context.scope_names.end(), names.begin(), names.end());
        write_branch(context, arm.children, builder);
      }
      builder += arm_indent + "}\n";
      // Only the children of real arms are collected, so `builder_clones` sees every name any arm
      // can capture.
      subtree.push_back(&arm.children);
    }
    builder += match_indent + "}\n";
  }
  builder += inner + "}";

  const bool slot = in_slots_target(context);
  const std::vector<std::string> arguments =
      argument_list(inner + source, inner + key_closure,
                    into_clone_block(builder_clones(context, subtree), std::move(builder), inner));
  return list_node(slot, name,
                   errors + list_statement(indent, name, slot ? "fragment(" : "ReactiveList::new(", arguments,
                                           slot ? ");" : ")?;"));
}

}  // namespace kovix::codegen
