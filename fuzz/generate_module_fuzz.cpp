// The code generator on components that parse: whenever the Rust the user wrote is itself valid
// Rust, the generated module must be too. The input is a component text; one that does not parse,
// or whose own Rust pieces (the [logic] text, the view's Rust code, the expressions inside text
// literals, raw style values) do not parse on their own, is left alone, since an error there is
// the user's to mend. Any syntax error the engine's parser finds in the module of the rest is the
// generator's: the target prints the component, the error and the module, and aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "codegen/dispatch.hpp"
#include "codegen/reactive.hpp"
#include "codegen/signals.hpp"
#include "codegen/transpile.hpp"
#include "component/parser.hpp"
#include "rust_engine/syntax/syntax.hpp"
#include "support/unicode.hpp"

namespace {

using namespace kovix;
using namespace kovix::component;
using rust_engine::SyntaxTree;

// The first ERROR or MISSING node, or a null node.
TSNode first_error(TSNode node) {
  if (ts_node_is_null(node) || !ts_node_has_error(node)) return TSNode{};
  if (ts_node_is_missing(node) || rust_engine::kind(node) == rust_engine::Kind::kError) return node;
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    TSNode found = first_error(ts_node_child(node, i));
    if (!ts_node_is_null(found)) return found;
  }
  return node;  // has_error without an error child: the node itself
}

bool parses(const std::string& text) {
  SyntaxTree tree = SyntaxTree::parse(text);
  return tree.has_tree() && !ts_node_has_error(tree.root());
}

// A signal read `$name` is the generator's to rewrite (to `name`, or `name.get()` where it reads
// the value); the rest must be Rust either way: `$a$b` is no expression, though `ab` is.
std::string without_signals(std::string_view code) { return codegen::rewrite_signal_reads(code, false); }
std::string with_reads(std::string_view code) { return codegen::rewrite_signal_reads(code, true); }

bool parses_as_expression(std::string_view code) {
  return parses("fn __f() { let _ = " + std::string(code) + "; }");
}

bool is_expression(std::string_view piece) {
  return parses_as_expression(without_signals(piece)) && parses_as_expression(with_reads(piece));
}

// An expression or a `let` statement: what the view writes outside patterns. Where a piece may
// be a colour, a leading `#` is one, which the parser checks.
bool is_rust_piece(std::string_view piece, bool may_be_colour = true) {
  const std::string code = without_signals(piece);
  if (code.find_first_not_of(" \t") == std::string::npos) return true;
  if (code.front() == '#' && may_be_colour) return true;
  // A view `let` line is written as it stands, a `$` in it included.
  if (piece.starts_with("let ")) return parses("fn __f() { " + std::string(piece) + "; }");
  // Each piece is written inside one generated line, without brackets of its own: a line comment
  // in it would end that line, and a comma or a semicolon the expression; one of the two forms
  // fails where that happens.
  return parses_as_expression(code) && parses("fn __f() { let _ = S { f: " + code + " }; }") &&
         parses_as_expression(with_reads(piece));
}

// The `{...}` pieces of a text literal.
bool interpolations_are_rust(std::string_view text) {
  std::size_t i = 0;
  while ((i = text.find('{', i)) != std::string_view::npos) {
    int depth = 0;
    std::size_t j = i;
    for (; j < text.size(); ++j) {
      if (text[j] == '{') ++depth;
      if (text[j] == '}' && --depth == 0) break;
    }
    if (j >= text.size()) return is_rust_piece(text.substr(i + 1));  // unclosed: the rest is the expression
    if (!is_rust_piece(text.substr(i + 1, j - i - 1))) return false;
    i = j + 1;
  }
  return true;
}

// The for and match-arm patterns the walk below checked as patterns; every other piece must be an
// expression (or a `let` line).
std::set<std::string> checked_patterns;

bool texts_are_rust(const ViewNodes& nodes) {
  for (const ViewNode& node : nodes) {
    if (const auto* e = node.get_if<ViewElement>()) {
      // A build expression is written as it stands: a `$` in it is no signal read.
      if (e->tag == "build" && e->text &&
          (e->text->find('$') != std::string::npos ||
           (!trim(*e->text).empty() && !is_rust_piece(*e->text, false))))
        return false;
      if (e->text && !interpolations_are_rust(*e->text)) return false;
      // The `|...|` line below an element names closure parameters, written as they stand.
      if (e->child_params && !parses("fn __f() { let _ = |" + *e->child_params + "| (); }")) return false;
      for (const ViewAttribute& a : e->attributes) {
        if ((a.quoted || a.name == "transition") && !interpolations_are_rust(a.value)) return false;
        // A built-in element may take a quoted value as the expression it holds (`gap:"x y"` is
        // `.gap(x y)`): such text is the user's Rust.
        if (a.quoted && !a.translated && codegen::element_emitter(e->tag) &&
            a.value.find('{') == std::string::npos && !is_rust_piece(a.value))
          return false;
        // On an instance, `transition` is a prop like any other: its value is written as Rust.
        if (a.name == "transition" && !a.quoted && !codegen::element_emitter(e->tag) &&
            !is_rust_piece(a.value))
          return false;
      }
      if (!texts_are_rust(e->children)) return false;
    } else if (const auto* l = node.get_if<LetNode>()) {
      if (!parses("fn __f() {\n" + l->statement + ";\n}")) return false;
    } else if (const auto* i = node.get_if<IfNode>()) {
      if (!is_expression(i->condition)) return false;
      if (!texts_are_rust(i->then_children) || (i->else_children && !texts_are_rust(*i->else_children)))
        return false;
    } else if (const auto* f = node.get_if<ForNode>()) {
      // The pattern is written as it stands, and so is the iterable of a loop that is not reactive
      // (one whose iterable does not start with `$`).
      const bool reactive = trim(f->iterable).starts_with('$');
      if (!parses("fn __f() { for " + f->pattern + " in () {} }") ||
          !(reactive ? is_expression(f->iterable) : parses_as_expression(f->iterable)))
        return false;
      // Each binding is declared again in the loop's body (`let x = x.to_owned();`): a keyword that
      // the pattern reading lets through (`for (i, match) in ...`) is the user's mistake there.
      for (const std::string& name : codegen::pattern_bindings(f->pattern)) {
        if (!parses("fn __f() { let " + name + " = " + name + "; }")) return false;
      }
      checked_patterns.insert(std::string(trim(f->pattern)));
      for (const auto* part : {&f->key, &f->gap, &f->row_height}) {
        if (*part && !part->value().empty() && !is_expression(**part)) return false;
      }
      if (!texts_are_rust(f->children)) return false;
    } else if (const auto* m = node.get_if<MatchNode>()) {
      if (!is_expression(m->scrutinee)) return false;
      for (const MatchArm& arm : m->arms) {
        const std::string pattern(codegen::match_arm_pattern(arm));
        if (!parses("fn __f() { match () { " + without_signals(pattern) + " => {} } }")) return false;
        checked_patterns.insert(pattern);
        if (!texts_are_rust(arm.children)) return false;
      }
    }
  }
  return true;
}

bool users_rust_is_valid(std::string_view text, const ComponentFile& file) {
  // [logic] is the statements the component function starts with: a tail expression is no statement.
  // It is copied as written: a `$` there is no signal read.
  if (!file.logic.empty() && !parses("fn __f() {\n" + file.logic + "\nlet _ = 0;\n}")) return false;
  auto spans = view_rust_spans(text);
  if (!spans) return false;
  checked_patterns.clear();
  if (!texts_are_rust(file.view)) return false;
  // A style value that does not read as a number or a colour is written as the expression it is.
  for (const StyleClass& c : file.style.classes) {
    for (const KeyValue& property : c.properties) {
      if (!is_rust_piece(property.second)) return false;
    }
  }
  for (const PreviewSection& p : file.previews) {
    if (!texts_are_rust(p.body)) return false;
    for (const KeyValue& a : p.attributes) {
      if (a.first == "fixture" && !is_rust_piece(a.second)) return false;  // a function the preview calls
    }
  }
  for (const TextSpan& span : *spans) {
    const std::string_view piece = trim(text.substr(span.offset, span.length));
    if (!checked_patterns.contains(std::string(piece)) && !is_rust_piece(piece)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!is_valid_utf8(text)) return 0;
  auto parsed = parse_component(text);
  if (!parsed || !users_rust_is_valid(text, *parsed)) return 0;

  const codegen::InterfaceMap no_interfaces;
  auto out = codegen::transpile_component(
      codegen::TranspileInput{*parsed, "fuzzed", std::nullopt, std::nullopt, no_interfaces});
  if (!out) return 0;
  const std::string& module = out->code;
  SyntaxTree tree = SyntaxTree::parse(module);
  if (!tree.has_tree()) return 0;  // nested past the engine's limits: nothing to check
  TSNode error = first_error(tree.root());
  if (ts_node_is_null(error)) return 0;
  const std::uint32_t at = ts_node_start_byte(error);
  std::fprintf(stderr, "generated module has a syntax error at byte %u (%s)\n--- component\n", at,
               ts_node_type(error));
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputs("\n--- module\n", stderr);
  std::fwrite(module.data(), 1, module.size(), stderr);
  std::fputs("\n", stderr);
  std::abort();
}
