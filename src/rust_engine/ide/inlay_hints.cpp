/*
 * Computes inlay hints for one file: a `: Type` after each `let` binding without a written type,
 * including `let`s written inside a macro call's tokens, and a `name:` label before call
 * arguments. HintCollector walks the syntax tree depth first from the root and dispatches on node
 * kind. Each hint may carry a target (file and range), so its label can lead to the declaration of
 * the type or the parameter. The collector holds a reference to the caller's FileView, which must
 * outlive it, and checks for cancellation as it walks.
 */
#include "rust_engine/def/question_pause.hpp"
#include "rust_engine/ide/questions.hpp"
#include "rust_engine/ide/render.hpp"
#include "rust_engine/sema/semantics.hpp"

namespace kovix::rust_engine {
namespace {

// Longer type labels are cut, as a hint must not push the code off screen.
constexpr std::size_t kMaxLabelLength = 25;

// Cuts a label to at most 24 bytes plus an ellipsis, so a 30-byte ASCII type keeps its first 24
// bytes.
std::string cut_label(std::string text) {
  if (text.size() <= kMaxLabelLength) return text;
  std::size_t cut = kMaxLabelLength - 1;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

// The name an argument already shows: `x`, `&x`, `&mut x`, `a.x`, `self.x`.
std::string_view argument_name(TSNode arg, std::string_view text) {
  // A reference is unwrapped to its value, so `&mut x` gives `x`, and a field access gives only
  // its last name, so `self.x` gives `x`; any other argument gives empty.
  switch (kind(arg)) {
    case Kind::kIdentifier:
      return text_of(arg, text);
    case Kind::kReferenceExpression:
      return argument_name(field(arg, Field::kValue), text);
    case Kind::kFieldExpression:
      return text_of(field(arg, Field::kField), text);
    default:
      return {};
  }
}

// Collects every hint of one file in tree order; `visited_` counts nodes across the whole walk.
class HintCollector {
 public:
  HintCollector(const Db& db, const FileView& view) : db_(db), sema_(db), view_(view) {}

  void visit(TSNode node) {
    // The walk polls for cancellation once every 512 nodes, not at each one.
    if (++visited_ % 512 == 0) db_.check_cancelled();
    pause_point();
    const Kind k = kind(node);
    if (k == Kind::kLetDeclaration) type_hint(node);
    if (k == Kind::kCallExpression) parameter_hints(node);
    if (k == Kind::kTokenTree) token_tree_hints(node);
    // Recursion visits every named child, including those of token trees, so nested `let`s and
    // calls inside bodies are reached.
    for (TSNode c : named_children(node)) visit(c);
  }

  std::vector<InlayHint> take() { return std::move(out_); }

 private:
  // Shows the inferred type of a simple `let name = value` or `let mut name = value`;
  // destructuring patterns get no hint.
  void type_hint(TSNode let) {
    if (!is_null(field(let, Field::kType))) return;
    TSNode pattern = field(let, Field::kPattern);
    // A `mut` pattern wraps the identifier as its last named child; without one the pattern
    // becomes null and fails the identifier test below.
    if (kind(pattern) == Kind::kMutPattern)
      pattern = named_children(pattern).empty() ? TSNode{} : named_children(pattern).back();
    if (kind(pattern) != Kind::kIdentifier) return;
    TSNode value = field(let, Field::kValue);
    // A closure's type would only repeat the closure, so it is not shown.
    if (kind(value) == Kind::kClosureExpression) return;
    // A literal's type that no use decided is not shown: its fallback would be a guess.
    Ty ty = sema_.type_of_binding(view_, pattern);
    if (!ty.known() || undecided(ty)) return;
    push_type_hint(range_of(pattern), ty);
  }

  // The `let`s written inside a macro call's tokens (`cfg_if! { .. }`, items a macro passes
  // through): a hint where the expansion reads the binding, declared at that name, with a type.
  void token_tree_hints(TSNode tree) {
    std::vector<TSNode> tokens = children(tree);
    // The bound `i + 2 < size` leaves room for a name and an `=` after `let`; for `let mut x = 1`,
    // `at` moves past `mut` to `x`.
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
      if (kind(tokens[i]) != Kind::kKwLet) continue;
      std::size_t at = i + 1;
      // `mut` may come as a mutable specifier or as a plain token reading `mut`, so both are
      // accepted.
      if (kind(tokens[at]) == Kind::kMutableSpecifier || text_of(tokens[at], view_.text) == "mut") ++at;
      if (at + 1 >= tokens.size() || kind(tokens[at]) != Kind::kIdentifier) continue;
      // A written type, or no value: nothing to show.
      if (kind(tokens[at + 1]) != Kind::kTokEq) continue;
      TSNode name = tokens[at];
      // Only a name the expansion really binds gets a hint: it must resolve to a local of this
      // file whose declaration is exactly this token.
      auto found = sema_.name_at(view_, range_of(name).start);
      if (!found || !found->symbol || found->symbol->kind != SymbolKind::kLocal ||
          found->symbol->nav.file != view_.file || !found->symbol->nav.focus_range ||
          *found->symbol->nav.focus_range != range_of(name))
        continue;
      // A type with `ret` set gets no hint here.
      Ty ty = sema_.type_of_symbol(*found->symbol);
      if (!ty.known() || undecided(ty) || ty.ret) continue;
      push_type_hint(range_of(name), ty);
    }
  }

  // The hint is placed after the name and has two label parts, `: ` and the cut type text; the
  // type part targets the ADT item's focus range or, failing that, the local type's declaration.
  void push_type_hint(TextRange range, const Ty& ty) {
    InlayHint hint;
    hint.range = range;
    hint.placed_after = true;
    hint.kind = InlayKind::kType;
    hint.label.push_back(InlayLabelPart{": ", std::nullopt});
    InlayLabelPart type{cut_label(ty.text), std::nullopt};
    if (ty.adt) {
      const Item* item = db_.item(*ty.adt);
      if (item) type.target = std::make_pair(ty.adt->file, item->focus);
    } else if (ty.local && ty.local->nav.focus_range) {
      type.target = std::make_pair(ty.local->nav.file, *ty.local->nav.focus_range);
    }
    hint.label.push_back(std::move(type));
    out_.push_back(std::move(hint));
  }

  // Labels each argument with the callee's parameter name when the callee is a function or method
  // whose declaration is found.
  void parameter_hints(TSNode call) {
    auto callee = resolve_callee(sema_, view_, call);
    if (!callee ||
        (callee->symbol.kind != SymbolKind::kFunction && callee->symbol.kind != SymbolKind::kMethod))
      return;
    TSNode decl = sema_.declaration_node(callee->symbol);
    const ParsedFile* fn_file = db_.file(callee->symbol.nav.file);
    if (is_null(decl) || !fn_file) return;
    // `method_syntax` is passed on so the parameters line up with the arguments as the call is
    // written.
    std::vector<TSNode> params = call_parameters(decl, callee->method_syntax);
    std::vector<TSNode> args;
    // Comments and attributes among the argument nodes are not arguments, and counting them would
    // shift the pairing.
    for (TSNode a : named_children(field(call, Field::kArguments))) {
      const Kind ak = kind(a);
      if (ak != Kind::kLineComment && ak != Kind::kBlockComment && ak != Kind::kAttributeItem)
        args.push_back(a);
    }
    // Arguments and parameters are paired by index up to the shorter list, so extra arguments get
    // no label.
    for (std::size_t i = 0; i < args.size() && i < params.size(); ++i) {
      TSNode pattern = field(params[i], Field::kPattern);
      if (kind(params[i]) == Kind::kSelfParameter) continue;
      if (kind(pattern) == Kind::kMutPattern)
        pattern = named_children(pattern).empty() ? TSNode{} : named_children(pattern).back();
      if (kind(pattern) != Kind::kIdentifier) continue;
      // The name is read from the declaring file's text, since the callee may live in another
      // file.
      std::string_view name = text_of(pattern, fn_file->text());
      // Names starting with `_` mark unused parameters and are not shown.
      if (name.empty() || name.front() == '_') continue;
      // A hint that would repeat the argument is left out; for example, passing `self.count` to
      // `count` shows nothing.
      if (argument_name(args[i], view_.text) == name) continue;
      InlayHint hint;
      hint.range = range_of(args[i]);
      hint.placed_after = false;
      hint.kind = InlayKind::kParameter;
      // The label `name:` targets the parameter's pattern in the callee's file, and `pad_right`
      // puts a space before the argument.
      hint.label.push_back(InlayLabelPart{std::string(name) + ":",
                                          std::make_pair(callee->symbol.nav.file, range_of(pattern))});
      hint.pad_right = true;
      out_.push_back(std::move(hint));
    }
  }

  const Db& db_;
  Semantics sema_;
  const FileView& view_;
  std::vector<InlayHint> out_;
  std::size_t visited_ = 0;
};

}  // namespace

// A file without a parse tree yields no hints; otherwise one walk from the root collects them all.
std::vector<InlayHint> inlay_hints(const Db& db, FileId file) {
  FileView view = view_of(db, file);
  if (is_null(view.root)) return {};
  HintCollector collector(db, view);
  collector.visit(view.root);
  return collector.take();
}

}  // namespace kovix::rust_engine
