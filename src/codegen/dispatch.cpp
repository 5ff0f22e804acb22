/*
 * Turns each view node into its NodeCode. emit_view_node dispatches by node kind: `let` lines and
 * comments are written directly, plain `if`, `for` and `match` become Rust control flow whose
 * bodies push into the current child target, and elements and reactive forms go through the
 * emitter table, with a compile_error! line where no emitter exists. Bindings made by `if let`,
 * `for` patterns and match arms are rebound as owned values and added to the scope names, which
 * each branch's ScopedNames removes again, while ScopedDepth indents the bodies. Built-in elements
 * are checked against their accepted attributes, and the error lines go in front of the element's
 * code.
 */
#include "codegen/dispatch.hpp"

#include <algorithm>

#include "codegen/children.hpp"
#include "codegen/reactive.hpp"
#include "codegen/signals.hpp"
#include "codegen/source_map.hpp"
#include "codegen/text_scan.hpp"
#include "codegen/view_body.hpp"
#include "component/checks.hpp"
#include "component/vocabulary.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewElement;

// Filled with the attribute's name, then the tag.
constexpr std::string_view kUnknownAttribute = "`{}` is not an attribute of `{}`";
// Filled with the option's word (key, gap, virtual) and its reason.
constexpr std::string_view kPlainForOption = "`for \u2026 {}` has no effect here: {}";
constexpr std::string_view kKeyReason =
    "a `key` names an identity for reconciliation, and a `for` over a plain iterable builds its items once "
    "\u2014 "
    "add a `$` to the iterable to make the list reactive, or drop the key";
constexpr std::string_view kGapReason =
    "a `gap:` on a `for` spaces *reconciled* items, so it needs a `$`-prefixed iterable \u2014 put the gap "
    "on the "
    "enclosing container instead";
constexpr std::string_view kVirtualReason =
    "`virtual` builds only the rows a viewport shows as it scrolls, which a loop that runs once has nothing "
    "to do "
    "with \u2014 add a `$` to the iterable";
// Filled with the indent and the name twice, giving "let x = x.to_owned();" plus a newline, so the
// next line starts fresh.
constexpr std::string_view kRebind = "{}let {} = {}.to_owned();\n";
// Until a tag family's emitter exists, its elements compile to this error at their line.
constexpr std::string_view kNoEmitter = "code generation for `{}` is not available yet";
// Every generated level is indented four spaces deeper, so a module's size grows with the square
// of its nesting: a long `else if $` chain nests two levels per branch. Past this depth a node
// becomes one error line instead of megabytes of code.
constexpr std::size_t kMaxGeneratedDepth = 128;
// The message repeats the limit as literal text, so a change to kMaxGeneratedDepth needs a
// matching change here.
constexpr std::string_view kTooDeep =
    "view is nested too deeply to generate: at most 128 levels of generated code";

NodeCode statements(std::string code) { return NodeCode{NodeCode::Statements{std::move(code)}}; }

// The code for a node that has no emitter: one error line at the current depth that names it.
NodeCode pending(CodegenContext& context, std::string_view what) {
  return statements(compile_error_line(indent_text(context.depth), fill(kNoEmitter, {what})));
}

NodeCode plain_if(CodegenContext& context, const component::IfNode& node) {
  const std::string indent = indent_text(context.depth);
  const std::string_view condition = trim(node.condition);
  std::string code =
      indent + "if " + expr_marker(node.condition_offset, condition.size()) + std::string(condition) + " {\n";
  {
    // The then block gets its own ScopedNames, so names bound by `if let` are gone before the else
    // branch is emitted.
    ScopedDepth branch(context, 1);
    ScopedNames bound(context);
    rebind_owned(context, condition_bindings(condition), code);
    emit_into_target(context, node.then_children, code);
  }
  if (node.else_children) {
    code += indent + "} else {\n";
    ScopedDepth branch(context, 1);
    emit_into_target(context, *node.else_children, code);
  }
  code += indent + "}";
  return statements(std::move(code));
}

NodeCode plain_for(CodegenContext& context, const component::ForNode& node) {
  const std::string indent = indent_text(context.depth);
  std::string code;
  // Each option that only means something on a reactive `for` gives an error line ahead of the
  // loop, but the loop is still written: a key and a gap give two error lines, then the `for`.
  const std::pair<const std::optional<std::string>*, std::pair<std::string_view, std::string_view>>
      options[] = {
          {&node.key, {"key", kKeyReason}},
          {&node.gap, {"gap", kGapReason}},
          {&node.row_height, {"virtual", kVirtualReason}},
      };
  for (const auto& [option, words] : options) {
    if (!option->has_value()) continue;
    code += compile_error_line(indent, fill(kPlainForOption, {words.first, words.second}));
    code += '\n';
  }
  code += indent + "for " + marked_view_text(trim(node.pattern)) + " in " +
          marked_view_text(trim(node.iterable)) + " {\n";
  {
    ScopedDepth body(context, 1);
    ScopedNames bound(context);
    // Raised so that closures built in the body, which run once per iteration, clone every outer
    // local they mention; it is lowered inside the same block.
    ++context.loop_depth;
    rebind_owned(context, pattern_bindings(trim(node.pattern)), code);
    emit_into_target(context, node.children, code);
    --context.loop_depth;
  }
  code += indent + "}";
  return statements(std::move(code));
}

NodeCode plain_match(CodegenContext& context, const component::MatchNode& node) {
  const std::string indent = indent_text(context.depth);
  // Arms sit one level below `match` and their bodies two levels below, hence the ScopedDepth of 2
  // for each body.
  const std::string arm_indent = indent_text(context.depth + 1);
  std::string errors = invalid_arm_errors(node, indent);
  // With no arm to write, no `match` statement is emitted at all: only the error lines and the
  // comment lines remain.
  if (!has_arm(node)) return statements(without_arms(node, std::move(errors), indent));
  const std::string_view scrutinee = trim(node.scrutinee);
  std::string code = errors + indent + "match " + expr_marker(node.scrutinee_offset, scrutinee.size()) +
                     std::string(scrutinee) + " {\n";
  for (const component::MatchArm& arm : node.arms) {
    const ArmLine kind = arm_line_kind(arm);
    // Comment lines among the arms are copied at arm indentation; invalid lines were already
    // reported above the `match` and are skipped here.
    if (kind == ArmLine::Comment) code += arm_indent + std::string(trim(arm.pattern)) + "\n";
    if (kind != ArmLine::Arm) continue;
    const std::string_view pattern = match_arm_pattern(arm);
    code += arm_indent + expr_marker(arm.pattern_offset, pattern.size()) + std::string(pattern) + " => {\n";
    {
      ScopedDepth body(context, 2);
      ScopedNames bound(context);
      rebind_owned(context, arm_bindings(pattern), code);
      emit_into_target(context, arm.children, code);
    }
    code += arm_indent + "}\n";
  }
  code += indent + "}";
  return statements(std::move(code));
}

// The accepted attributes of the built-in tags, read once: every other tag accepts anything.
const std::vector<std::string>* accepted_attributes(std::string_view tag) {
  // Built once on the first call from kBuiltinTags; each later lookup scans this table linearly.
  static const std::vector<std::pair<std::string_view, std::vector<std::string>>> table = [] {
    std::vector<std::pair<std::string_view, std::vector<std::string>>> built;
    for (std::string_view builtin : component::kBuiltinTags)
      built.emplace_back(builtin, component::tag_attributes(builtin));
    return built;
  }();
  for (const auto& [name, attributes] : table) {
    // A built-in tag with an empty list is treated like an unknown tag: null means any attribute
    // is accepted.
    if (name == tag) return attributes.empty() ? nullptr : &attributes;
  }
  return nullptr;
}

// One compile_error! line per attribute the tag does not accept; nothing for tags without a list.
std::string attribute_errors(const CodegenContext& context, const ViewElement& element) {
  const std::vector<std::string>* list = accepted_attributes(element.tag);
  if (list == nullptr) return {};
  const std::vector<std::string>& accepted = *list;
  const std::string indent = indent_text(context.depth);
  std::string out;
  for (const component::ViewAttribute& attribute : element.attributes) {
    // For a tag that accepts only "gap", the attributes "gap" and "colour" give one error line,
    // naming `colour`.
    if (std::find(accepted.begin(), accepted.end(), attribute.name) != accepted.end()) continue;
    out += compile_error_line(indent, fill(kUnknownAttribute, {attribute.name, element.tag}));
    out += '\n';
  }
  return out;
}

NodeCode element_code(CodegenContext& context, const ViewElement& element) {
  const std::string errors = attribute_errors(context, element);
  ElementEmitter emitter =
      component::is_builtin_tag(element.tag) ? element_emitter(element.tag) : instance_emitter();
  NodeCode code = emitter ? emitter(context, element) : pending(context, element.tag);
  // The errors go at the front of the statement part, so they come before the element's block
  // while an Item's expr is left unchanged.
  if (!errors.empty()) code.statement_part().insert(0, errors);
  return mark_node_lines(std::move(code), element.line);
}

}  // namespace

std::vector<std::string> condition_bindings(std::string_view condition) {
  const std::string_view text = trim(condition);
  // "let Some(x) = opt" binds names, but "letter > 3" does not, because the byte after "let" is an
  // identifier byte.
  if (!text.starts_with("let") || (text.size() > 3 && is_ident_byte(text[3]))) return {};
  return let_bindings(text);
}

void rebind_owned(CodegenContext& context, const std::vector<std::string>& names, std::string& code) {
  const std::string indent = indent_text(context.depth);
  for (const std::string& name : names) {
    // A name may already be in the scope names; the caller's ScopedNames cuts the list back, so
    // repeats do not outlive the branch.
    append_fill(code, kRebind, {indent, name, name});
    context.scope_names.push_back(name);
  }
}

std::string_view match_arm_pattern(const component::MatchArm& arm) {
  std::string_view pattern = arm.pattern;
  // "Some(x) =>" becomes "Some(x)", with the spaces before the arrow trimmed; a pattern without an
  // arrow is returned unchanged.
  if (pattern.ends_with("=>")) pattern = trim_end(pattern.substr(0, pattern.size() - 2));
  return pattern;
}

ArmLine arm_line_kind(const component::MatchArm& arm) {
  // The comment check comes first, so a comment line is never reported as an invalid arm.
  if (component::is_comment_arm(arm)) return ArmLine::Comment;
  return component::match_arm_problem(arm) ? ArmLine::Invalid : ArmLine::Arm;
}

std::string invalid_arm_errors(const component::MatchNode& node, std::string_view indent) {
  std::string out;
  for (const component::MatchArm& arm : node.arms) {
    const std::optional<std::string> problem = component::match_arm_problem(arm);
    if (!problem) continue;
    // Each error sits between markers for the arm's own line, so the compiler places it there and
    // not at the `match`.
    out += push_marker_line(zero_based_line(arm.line));
    out += compile_error_line(indent, *problem);
    out += '\n';
    out += pop_marker();
    out += '\n';
  }
  return out;
}

bool has_arm(const component::MatchNode& node) {
  return std::any_of(node.arms.begin(), node.arms.end(),
                     [](const component::MatchArm& arm) { return arm_line_kind(arm) == ArmLine::Arm; });
}

std::string without_arms(const component::MatchNode& node, std::string errors, std::string_view indent) {
  for (const component::MatchArm& arm : node.arms) {
    if (arm_line_kind(arm) != ArmLine::Comment) continue;
    errors += indent;
    errors += trim(arm.pattern);
    errors += '\n';
  }
  // Drops the last newline, as the emitter contract requires; empty input stays empty.
  if (!errors.empty()) errors.pop_back();
  return errors;
}

NodeCode emit_view_node(CodegenContext& context, const component::ViewNode& node) {
  // Checked before anything else, so even a `let` line past the limit becomes the error line.
  if (context.depth > kMaxGeneratedDepth) {
    return statements(compile_error_line(indent_text(context.depth), kTooDeep));
  }
  if (const auto* let_node = node.get_if<component::LetNode>()) {
    // What the line binds is a local for the siblings after it (and everything inside them),
    // until the sibling list ends (ScopedNames in every list's emitter).
    // A name already seen stays seen: it is not added twice, so a long list of siblings that bind
    // the same names keeps the scope short.
    for (std::string& name : let_bindings(let_node->statement)) {
      // A linear search over the scope names, so a name is added only once however many siblings
      // bind it.
      if (std::find(context.scope_names.begin(), context.scope_names.end(), name) ==
          context.scope_names.end())
        context.scope_names.push_back(std::move(name));
    }
    // A signal the line reads is read once, where the line runs, as in every view expression.
    const std::string& statement = let_node->statement;
    // A statement without `$` is only marked with its source offset; otherwise its signal reads
    // are rewritten, carrying the same offset.
    const std::string code = statement.find('$') == std::string::npos
                                 ? expr_marker(let_node->offset, statement.size()) + statement
                                 : rewrite_signal_reads(statement, true, let_node->offset);
    // Its own line: an error the compiler finds in it is the line's, not the enclosing node's.
    return mark_node_lines(statements(indent_text(context.depth) + code + ";"), let_node->line);
  }
  // Nothing bound inside a node is seen by its siblings.
  ScopedNames names(context);
  if (const auto* comment = node.get_if<component::CommentNode>()) {
    // A NUL byte is written as `\0`: the compiler takes it in a comment, but not every Rust parser does.
    std::string line = indent_text(context.depth);
    // Every byte except NUL is copied as it is; the comment text is written after the indentation,
    // with no markers.
    for (char c : comment->text) {
      if (c == '\0') {
        line += "\\0";
      } else {
        line += c;
      }
    }
    return statements(std::move(line));
  }
  if (const auto* if_node = node.get_if<component::IfNode>()) {
    // Plain and reactive forms alike are wrapped in the node's line markers here, not inside the
    // emitters.
    if (!is_reactive_if(*if_node)) return mark_node_lines(plain_if(context, *if_node), if_node->line);
    ReactiveIfEmitter emitter = reactive_if_emitter();
    return mark_node_lines(emitter ? emitter(context, *if_node) : pending(context, "if $"), if_node->line);
  }
  if (const auto* for_node = node.get_if<component::ForNode>()) {
    if (!is_reactive_for(*for_node)) return mark_node_lines(plain_for(context, *for_node), for_node->line);
    ReactiveForEmitter emitter = reactive_for_emitter();
    return mark_node_lines(emitter ? emitter(context, *for_node) : pending(context, "for \u2026 in $"),
                           for_node->line);
  }
  if (const auto* match_node = node.get_if<component::MatchNode>()) {
    if (!is_reactive_match(*match_node))
      return mark_node_lines(plain_match(context, *match_node), match_node->line);
    ReactiveMatchEmitter emitter = reactive_match_emitter();
    return mark_node_lines(emitter ? emitter(context, *match_node) : pending(context, "match $"),
                           match_node->line);
  }
  // Every other node kind has been handled above, so the variant here holds a ViewElement.
  return element_code(context, std::get<ViewElement>(node.value));
}

}  // namespace kovix::codegen
