#include <tree_sitter/api.h>
#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "rust_engine/ide/findings.hpp"
#include "rust_engine/ide/questions.hpp"
#include "rust_engine/sema/context.hpp"
#include "rust_engine/sema/semantics.hpp"
#include "rust_engine/syntax/macro_args.hpp"
#include "support/rust_literal.hpp"

namespace kovix::rust_engine {
namespace {

constexpr std::string_view kSyntaxError = "syntax-error";
constexpr std::string_view kUnresolvedModule = "unresolved-module";
constexpr std::string_view kTooDeep = "nesting-limit";
constexpr std::string_view kTooDeepMessage = "nested too deeply to analyse";
constexpr std::string_view kCompileError = "compile-error";
// A file full of garbage stops reporting after this many syntax errors.
constexpr std::size_t kMaxSyntaxErrors = 500;

// The code an error quotes: its first line alone (what follows on the next line is other code),
// white space collapsed, at most 40 bytes.
std::string shown(std::string_view text) {
  const std::size_t start = std::min(text.find_first_not_of(" \t\r\n"), text.size());
  std::string out = collapse_white_space(text.substr(start, text.find('\n', start) - start));
  if (out.size() > 40) {
    std::size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out = out.substr(0, cut) + "…";
  }
  return out;
}

// Code the compiler accepts but the grammar does not know. An error there is the grammar's, not
// the code's, so it is not reported (a crate that builds must get no diagnostics):
// - tokens inside macro calls and macro_rules bodies that the grammar has no token for (`~`, `$`
//   forms), which the compiler takes as plain tokens;
// - the `try!` macro of 2015-edition code, read by the grammar as the later keyword;
// - raw borrows (`&raw const x`) and a value named `raw` borrowed, negative impls (`impl !Send for T`) and a
// `where` clause on a
//   unit or tuple struct;
// - attributes on the fields of a struct pattern;
// - `<=` after a cast's type.
bool grammar_gap(TSNode error, std::string_view text) {
  TextRange r = range_of(error);
  std::string_view what = text_of(error, text);
  if (is_try_gap(error, text)) return true;
  if (what.starts_with("&raw")) return true;
  // `<=` after a cast's type (`p as *const _ <= end`), which the grammar reads as the start of
  // type arguments and then an assignment; the compiler's `<=` is one token.
  if (what == "<" && r.end < text.size() && text[r.end] == '=') {
    TSNode before = ts_node_prev_named_sibling(error);
    if (kind(before) == Kind::kTypeCastExpression) return true;
  }
  // A value named `raw` borrowed and indexed (`&raw[1..]`), which the grammar takes for the start of
  // a raw borrow.
  if (what.starts_with("raw")) {
    std::size_t at = r.start;
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
    if (at > 0 && text[at - 1] == '&') return true;
  }
  for (TSNode a = parent_of(error); !is_null(a); a = parent_of(a)) {
    switch (kind(a)) {
      case Kind::kTokenTree:
      case Kind::kTokenTreePattern:
      case Kind::kMacroDefinition:
      case Kind::kMacroInvocation:
        return true;
      case Kind::kImplItem:
        if (what.starts_with("!") || text_of(a, text).find('!') != std::string_view::npos) return true;
        break;
      case Kind::kStructItem:
        if (!is_null(child_of_kind(error, Kind::kWhereClause))) return true;
        break;
      case Kind::kTupleStructPattern:
      case Kind::kStructPattern:
      case Kind::kMatchPattern:
        if (text_of(a, text).find("#[") != std::string_view::npos) return true;
        break;
      case Kind::kFunctionItem:
      case Kind::kSourceFile:
        return false;
      default:
        break;
    }
  }
  return false;
}

// The kinds the grammar spells `..._expression`, and `arguments`.
constexpr bool is_expression_or_arguments(Kind k) {
  switch (k) {
    case Kind::kArguments:
    case Kind::kArrayExpression:
    case Kind::kAssignmentExpression:
    case Kind::kAwaitExpression:
    case Kind::kBinaryExpression:
    case Kind::kBreakExpression:
    case Kind::kCallExpression:
    case Kind::kClosureExpression:
    case Kind::kContinueExpression:
    case Kind::kFieldExpression:
    case Kind::kForExpression:
    case Kind::kIfExpression:
    case Kind::kIndexExpression:
    case Kind::kLoopExpression:
    case Kind::kMatchExpression:
    case Kind::kParenthesizedExpression:
    case Kind::kRangeExpression:
    case Kind::kReferenceExpression:
    case Kind::kReturnExpression:
    case Kind::kStructExpression:
    case Kind::kTryExpression:
    case Kind::kTupleExpression:
    case Kind::kTypeCastExpression:
    case Kind::kUnaryExpression:
    case Kind::kUnitExpression:
    case Kind::kWhileExpression:
    case Kind::kYieldExpression:
      return true;
    default:
      return false;
  }
}

// Whether a node stands where an expression goes: as an operand, an element, an argument or the
// value of a `let`.
// (The parent is passed in: the grammar's library does not find the parent of a missing node.)
bool in_expression(TSNode node, TSNode parent) {
  const Kind k = kind(parent);
  if (k == Kind::kLetDeclaration) return ts_node_eq(field(parent, Field::kValue), node);
  return is_expression_or_arguments(k);
}

// What a missing node stands for, in the words of Rust rather than of the grammar: a token as
// written ("`;`"), a named node by what it is ("a field name").
std::string expected_text(TSNode missing, TSNode parent) {
  const Kind k = kind(missing);
  const std::string_view type = kind_name(missing);
  // The parser may make up a literal to finish an operation (`1 +` before a closing brace).
  if (k == Kind::kKwTrue || k == Kind::kKwFalse) return "an expression";
  if (!ts_node_is_named(missing)) return "`" + std::string(type) + "`";
  // A name missing where a value goes (`a >` with nothing after it) is a missing expression.
  if (k == Kind::kIdentifier && in_expression(missing, parent)) return "an expression";
  static constexpr std::pair<Kind, std::string_view> kNames[] = {
      {Kind::kFieldIdentifier, "a field name"},
      {Kind::kShorthandFieldIdentifier, "a field name"},
      {Kind::kIdentifier, "a name"},
      {Kind::kTypeIdentifier, "a type name"},
      {Kind::kPrimitiveType, "a type"},
      {Kind::kIntegerLiteral, "a number"},
      {Kind::kFloatLiteral, "a number"},
      {Kind::kStringLiteral, "a string"},
      {Kind::kBlock, "a block"},
      {Kind::kLifetime, "a lifetime"},
  };
  for (const auto& [node, words] : kNames) {
    if (k == node) return std::string(words);
  }
  std::string words;
  for (char c : type) words += c == '_' ? ' ' : c;
  const std::size_t first = words.find_first_not_of(' ');
  words = first == std::string::npos ? std::string("code") : words.substr(first);
  const bool vowel = std::string_view("aeiou").find(words[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + words;
}

// Where a `//` comment starts on the line that ends at `end`, outside string literals; none when
// the line has none.
std::optional<std::size_t> line_comment_start(std::string_view text, std::size_t end) {
  const std::size_t newline = text.rfind('\n', end - 1);
  std::size_t i = newline == std::string_view::npos ? 0 : newline + 1;
  for (; i + 1 < end; ++i) {
    if (text[i] == '"') {
      for (++i; i < end && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      continue;
    }
    if (text[i] == '/' && text[i + 1] == '/') return i;
  }
  return std::nullopt;
}

void syntax_errors(TSNode node, TSNode parent, FileId file, std::string_view text,
                   std::vector<Diagnostic>& out) {
  if (out.size() >= kMaxSyntaxErrors) return;
  if (ts_node_is_missing(node)) {
    // The parser puts a missing token before the next token it could read, which may stand lines
    // further on: it is missing right after the code before it.
    std::size_t at = std::min<std::size_t>(range_of(node).start, text.size());
    while (at > 0 &&
           (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\n' || text[at - 1] == '\r'))
      --at;
    const auto point = static_cast<std::uint32_t>(at);
    // What else the parser made up at the same place is the same fault (`1 +` then no `;`).
    if (!out.empty() && out.back().range == TextRange{point, point} && out.back().code == kSyntaxError)
      return;
    out.push_back(Diagnostic{file,
                             std::string(kSyntaxError),
                             "Syntax Error: expected " + expected_text(node, parent),
                             {point, point},
                             Severity::kError});
    return;
  }
  if (kind(node) == Kind::kError) {
    if (grammar_gap(node, text)) return;
    TextRange at = range_of(node);
    std::string_view what = text_of(node, text);
    // Code that stops at the end of a line (`stepper.` with nothing after the dot) makes the
    // parser stumble only at the next token, which may be lines further on: the error is the
    // missing code, right where it is missing.
    if (what == ".") {
      // A dot with no field or method after it: the name is what is missing.
      out.push_back(Diagnostic{file,
                               std::string(kSyntaxError),
                               "Syntax Error: expected a field name",
                               {at.end, at.end},
                               Severity::kError});
      return;
    }
    std::size_t end = std::min<std::size_t>(at.start, text.size());
    bool new_line = false;
    // Back over blanks and, once a line break is crossed, over the line comments before it: the
    // code before the error may end in a comment (`a + // note`) or lie above comment lines.
    auto skip_blanks = [&] {
      for (;;) {
        while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' ||
                           text[end - 1] == '\r')) {
          new_line = new_line || text[end - 1] == '\n';
          --end;
        }
        if (!new_line || end == 0) return;
        const std::optional<std::size_t> comment = line_comment_start(text, end);
        if (!comment) return;
        end = *comment;
      }
    };
    skip_blanks();
    if (!new_line) {
      // The parser may have read a keyword of the next line into the broken code first.
      std::size_t word = end;
      while (word > 0 && (std::isalnum(static_cast<unsigned char>(text[word - 1])) || text[word - 1] == '_'))
        --word;
      static constexpr std::string_view kKeywords[] = {"let",  "fn",     "if",    "match",  "for",  "while",
                                                       "loop", "return", "pub",   "struct", "enum", "impl",
                                                       "use",  "mod",    "const", "static"};
      const std::string_view before = text.substr(word, end - word);
      if (std::find(std::begin(kKeywords), std::end(kKeywords), before) != std::end(kKeywords)) {
        end = word;
        skip_blanks();
      }
    }
    if (new_line && end > 0 &&
        std::string_view(".=+-*/%&|^<>!").find(text[end - 1]) != std::string_view::npos &&
        !(end > 1 && text[end - 1] == '>' && text[end - 2] == '-')) {
      const auto point = static_cast<std::uint32_t>(end);
      const char* missing = text[end - 1] == '.' ? "Syntax Error: expected a field name"
                                                 : "Syntax Error: expected an expression";
      out.push_back(Diagnostic{file, std::string(kSyntaxError), missing, {point, point}, Severity::kError});
      return;
    }
    std::string message = what.empty() ? "Syntax Error: unexpected end of input"
                                       : "Syntax Error: unexpected `" + shown(what) + "`";
    out.push_back(Diagnostic{file, std::string(kSyntaxError), std::move(message), at, Severity::kError});
    return;
  }
  if (!ts_node_has_error(node)) return;
  for (TSNode child : children(node)) syntax_errors(child, node, file, text, out);
}

// Syntax errors inside the arguments of the standard macros (`vec![a >]`, `format!("{}", a.)`),
// which the file's own tree holds as token trees and `expanded` reads as expressions. `matches!`
// takes a pattern, which does not read as an expression, and is left out.
void macro_argument_errors(const ExpandedFile& expanded, FileId file, std::vector<Diagnostic>& out) {
  if (expanded.calls.empty()) return;
  std::vector<Diagnostic> found;
  syntax_errors(expanded.tree.root(), TSNode{}, file, expanded.tree.text(), found);
  for (Diagnostic& d : found) {
    bool inside = false;
    bool pattern = false;
    for (const MacroCall& call : expanded.calls) {
      if (d.range.start <= call.args.start || d.range.end >= call.args.end) continue;
      inside = true;
      pattern = pattern || call.name == "matches";
    }
    if (!inside || pattern || out.size() >= kMaxSyntaxErrors) continue;
    const bool known = std::any_of(out.begin(), out.end(), [&](const Diagnostic& o) {
      return o.range == d.range && o.message == d.message;
    });
    if (!known) out.push_back(std::move(d));
  }
}

// The same errors for one call read alone, its range counted from the call's start. The arguments
// are delimited, so they read alike wherever the call stands.
std::vector<Diagnostic> errors_of_call(std::string_view call) {
  constexpr std::string_view kBefore = "fn f() {\n    let _ = ";
  std::string text(kBefore);
  text += call;
  text += ";\n}\n";
  std::vector<Diagnostic> found;
  const SyntaxTree tree = SyntaxTree::parse(std::move(text));
  if (!tree.has_tree()) return found;
  macro_argument_errors(expand_standard_macros(tree), 0, found);
  const auto shift = static_cast<std::uint32_t>(kBefore.size());
  std::vector<Diagnostic> out;
  for (Diagnostic& d : found) {
    if (d.range.start < shift || d.range.end > shift + call.size()) continue;
    d.range.start -= shift;
    d.range.end -= shift;
    out.push_back(std::move(d));
  }
  return out;
}

// What errors_of_call found for the calls read lately, by their text: a change reads again only
// the calls it touched.
class CallErrorMemo {
 public:
  std::vector<Diagnostic> of(std::string_view call) {
    const std::uint64_t key = XXH3_64bits(call.data(), call.size());
    {
      std::lock_guard lock(mutex_);
      auto it = known_.find(key);
      if (it != known_.end() && it->second.text == call) return it->second.errors;
    }
    std::vector<Diagnostic> errors = errors_of_call(call);
    std::lock_guard lock(mutex_);
    if (known_.size() >= kMaxCalls) known_.clear();
    known_[key] = Known{std::string(call), errors};
    return errors;
  }

 private:
  static constexpr std::size_t kMaxCalls = 20'000;
  struct Known {
    std::string text;
    std::vector<Diagnostic> errors;
  };
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Known> known_;
};

// macro_argument_errors for a file, call by call, from the file's own tree.
void macro_argument_errors(const SyntaxTree& tree, FileId file, std::vector<Diagnostic>& out) {
  static CallErrorMemo memo;
  const std::string& text = tree.text();
  for (const MacroCall& call : outer_calls(tree)) {
    if (call.name == "matches") continue;
    for (Diagnostic& d :
         memo.of(std::string_view(text).substr(call.call.start, call.call.end - call.call.start))) {
      if (out.size() >= kMaxSyntaxErrors) return;
      d.file = file;
      d.range.start += call.call.start;
      d.range.end += call.call.start;
      const bool known = std::any_of(out.begin(), out.end(), [&](const Diagnostic& o) {
        return o.range == d.range && o.message == d.message;
      });
      if (!known) out.push_back(std::move(d));
    }
  }
}

// The text of a string literal: escapes read as the compiler reads them (the generator's own
// errors are matched by this text), a raw literal as written.
std::string literal_text(std::string_view lit) {
  std::size_t open = lit.find('"');
  std::size_t close = lit.rfind('"');
  if (open == std::string_view::npos || close <= open) return {};
  std::string_view body = lit.substr(open + 1, close - open - 1);
  if (lit.front() == 'r') return std::string(body);
  if (auto decoded = support::decode_rust_string_literal(lit.substr(open))) return std::move(decoded->value);
  return std::string(body);
}

// `compile_error!("...")` where the code is compiled (no cfg around it is off): an error with its
// message at the call.
void compile_errors(const Db& db, const FileView& view, std::vector<Diagnostic>& out) {
  if (view.text.find("compile_error") == std::string_view::npos) return;
  sema::SemaContext base(db, view);
  std::vector<TSNode> stack{view.root};
  while (!stack.empty()) {
    TSNode n = stack.back();
    stack.pop_back();
    if (kind(n) == Kind::kTokenTree || !base.node_enabled(n)) continue;
    if (kind(n) == Kind::kMacroInvocation) {
      TSNode path = field(n, Field::kMacro);
      TSNode last = kind(path) == Kind::kScopedIdentifier ? field(path, Field::kName) : path;
      auto args = named_children(child_of_kind(n, Kind::kTokenTree));
      const Kind arg = args.size() == 1 ? kind(args[0]) : Kind::kNone;
      if (text_of(last, view.text) == "compile_error" &&
          (arg == Kind::kStringLiteral || arg == Kind::kRawStringLiteral)) {
        out.push_back(Diagnostic{view.file, std::string(kCompileError),
                                 literal_text(text_of(args[0], view.text)), range_of(n), Severity::kError});
      }
      continue;
    }
    auto kids = named_children(n);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace

std::vector<Diagnostic> syntax_diagnostics(std::string text) {
  std::vector<Diagnostic> out;
  const SyntaxTree tree = SyntaxTree::parse(std::move(text));
  if (std::optional<std::uint32_t> at = tree.too_deep_at()) {
    out.push_back(
        Diagnostic{0, std::string(kTooDeep), std::string(kTooDeepMessage), {*at, *at}, Severity::kError});
    return out;
  }
  if (!tree.has_tree()) return out;
  syntax_errors(tree.root(), TSNode{}, 0, tree.text(), out);
  macro_argument_errors(tree, 0, out);
  return out;
}

std::vector<Diagnostic> diagnostics(const Db& db, FileId file) {
  std::vector<Diagnostic> out;
  const ParsedFile* parsed = db.file(file);
  if (!parsed) return out;
  // Nobody edits a library crate here: what is wrong in it is not the user's to see.
  if (auto owner = db.owner(file); owner && owner->first < db.semantic().graph->crates.size() &&
                                   db.semantic().graph->crates[owner->first].library)
    return out;
  std::shared_ptr<const SyntaxTree> tree = db.tree(file);
  if (std::optional<std::uint32_t> at = tree->too_deep_at()) {
    // The file has no tree, so nothing else can be said about it.
    out.push_back(
        Diagnostic{file, std::string(kTooDeep), std::string(kTooDeepMessage), {*at, *at}, Severity::kError});
    return out;
  }
  syntax_errors(tree->root(), TSNode{}, file, parsed->text(), out);
  db.check_cancelled();
  macro_argument_errors(*tree, file, out);
  compile_errors(db, view_of(db, file), out);

  // A `mod x;` without a file, when nothing (no cfg, no path attribute, on it or on any module
  // around it) could make the compiler skip or find it elsewhere.
  const Semantic& semantic = db.semantic();
  auto owner = db.owner(file);
  if (!owner || owner->first >= db.state()->graph->crates.size()) return out;
  const DefMap& map = *semantic.def_maps[owner->first];
  for (const UnresolvedModule& missing : map.unresolved_modules) {
    if (missing.declaration.file != file) continue;
    const Item* item = db.item(missing.declaration);
    if (!item || item->has_attributes) continue;
    bool certain = true;
    for (ModuleId m = 0; m < map.modules.size(); ++m) {
      if (map.modules[m].declaration != missing.declaration) continue;
      for (std::optional<ModuleId> up = map.modules[m].parent; up; up = map.modules[*up].parent) {
        const auto& decl = map.modules[*up].declaration;
        const Item* d = decl ? db.item(*decl) : nullptr;
        if (d && d->has_attributes) certain = false;
      }
    }
    if (!certain) continue;
    std::string names;
    for (const auto& candidate : missing.candidates) {
      auto rel = candidate.filename().string();
      if (rel == "mod.rs") rel = candidate.parent_path().filename().string() + "/mod.rs";
      names += names.empty() ? rel : ", or " + rel;
    }
    out.push_back(Diagnostic{file, std::string(kUnresolvedModule),
                             "unresolved module, can't find module file: " + names, item->focus,
                             Severity::kError});
  }
  // What the compiler's name resolution and type checks report, where the engine is sure of it:
  // a finding that reached library files not read yet may be false, and none of them is kept.
  std::vector<Diagnostic> found = findings::semantic_findings(db, file);
  if (db.wanted().empty()) {
    for (Diagnostic& d : found) {
      const bool known =
          std::any_of(out.begin(), out.end(), [&](const Diagnostic& o) { return o.range == d.range; });
      if (!known) out.push_back(std::move(d));
    }
  }
  return out;
}

}  // namespace kovix::rust_engine
