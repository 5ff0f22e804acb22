#include "rust_engine/ide/findings.hpp"

#include <algorithm>

#include "rust_engine/syntax/macro_args.hpp"

namespace kovix::rust_engine::findings {
namespace {

// The reading the compiler's checks see: the standard macros' arguments as expressions.
FileView checked_view(const Db& db, FileId file) {
  std::shared_ptr<const ExpandedFile> expanded = db.expanded(file);
  if (!expanded || expanded->calls.empty()) return view_of(db, file);
  std::shared_ptr<const SyntaxTree> keep(expanded, &expanded->tree);
  return FileView{file, expanded->tree.text(), expanded->tree.root(), true, keep, expanded};
}

// Nodes that may carry a `cfg` of their own.
bool may_carry_cfg(Kind k) {
  switch (k) {
    case Kind::kFunctionItem:
    case Kind::kConstItem:
    case Kind::kStaticItem:
    case Kind::kImplItem:
    case Kind::kTraitItem:
    case Kind::kStructItem:
    case Kind::kEnumItem:
    case Kind::kUnionItem:
    case Kind::kModItem:
    case Kind::kTypeItem:
    case Kind::kUseDeclaration:
    case Kind::kLetDeclaration:
    case Kind::kExpressionStatement:
    case Kind::kMatchArm:
    case Kind::kFieldDeclaration:
    case Kind::kEnumVariant:
    case Kind::kFieldInitializer:
    case Kind::kForeignModItem:
    case Kind::kMacroInvocation:
      return true;
    default:
      return false;
  }
}

// The innermost node around `at` that changes which traits are in scope: an impl, a trait, a
// module, or a block with `use` lines.
TSNode place_of(const sema::BodyScopes& scopes, TSNode at) {
  for (TSNode a = scopes.context().parent(at); !is_null(a); a = scopes.context().parent(a)) {
    const Kind k = kind(a);
    if (k == Kind::kImplItem || k == Kind::kTraitItem || k == Kind::kModItem || k == Kind::kSourceFile)
      return a;
    if (k == Kind::kBlock && !scopes.block_index(a)->uses.empty()) return a;
  }
  return TSNode{};
}

}  // namespace

FileChecks::FileChecks(const Db& db, FileView view)
    : db_(db),
      view_(std::move(view)),
      semantics_(db),
      bodies_(std::make_shared<sema::BodyCache>()),
      infer_(db, view_, bodies_),
      certainty_(db, infer_) {}

sema::Infer FileChecks::infer_at(TSNode at) const {
  sema::Infer out(db_, view_, bodies_);
  TSNode place = place_of(infer_.scopes(), at);
  const std::uint32_t key = is_null(place) ? 0 : range_of(place).start + 1;
  auto it = places_.find(key);
  if (it == places_.end()) {
    sema::Infer placed(db_, view_, bodies_);
    placed.set_place(at);
    it = places_.emplace(key, std::move(placed)).first;
  }
  out.take_place_of(it->second);
  return out;
}

void FileChecks::report(std::string_view code, std::string message, TextRange range, bool library_lacks) {
  const bool known = std::any_of(out_.begin(), out_.end(), [&](const Diagnostic& d) {
    return d.range == range && d.code == code && d.message == message;
  });
  // That a library type lacks a member holds of the sources the engine read; whoever shows the
  // finding keeps it only when those are the compiler's release.
  if (known) return;
  out_.push_back(
      Diagnostic{view_.file, std::string(code), std::move(message), range, Severity::kError, library_lacks});
}

std::string compiler_text(const Ty& ty) {
  if (ty.open != Ty::Open::kNo && ty.refs > 0) return {};
  if (ty.open == Ty::Open::kInt) return "{integer}";
  if (ty.open == Ty::Open::kFloat) return "{float}";
  if (!ty.known()) return {};
  if (!undecided(ty)) return ty.text;
  if (ty.refs > 0) {
    const bool mut = ty.text.starts_with("&mut ");
    std::string inner = compiler_text(sema::strip_ref(ty));
    return inner.empty() ? std::string{} : (mut ? "&mut " : "&") + inner;
  }
  if (ty.tuple) {
    std::string out = "(";
    for (std::size_t i = 0; i < ty.tuple->size(); ++i) {
      std::string part = compiler_text((*ty.tuple)[i]);
      if (part.empty()) return {};
      out += (i ? ", " : "") + part;
    }
    return out + (ty.tuple->size() == 1 ? ",)" : ")");
  }
  // A generic type: its name, then the arguments shown as their values are.
  const std::size_t open = ty.text.find('<');
  if (open == std::string::npos || ty.args.empty() || !ty.text.ends_with('>')) return ty.text;
  std::string out = ty.text.substr(0, open + 1);
  for (std::size_t i = 0; i < ty.args.size(); ++i) {
    std::string part = compiler_text(ty.args[i]);
    if (part.empty()) return {};
    out += (i ? ", " : "") + part;
  }
  return out + ">";
}

std::vector<Diagnostic> semantic_findings(const Db& db, FileId file) {
  FileView view = checked_view(db, file);
  if (is_null(view.root)) return {};
  // The checks resolve every name through the scopes around it and infer its types, which takes
  // some milliseconds per kilobyte: a file past the bound (the module of a component of thousands
  // of lines) says nothing rather than hold the engine for seconds after every change.
  if (view.text.size() > kFindingsMaxBytes) return {};
  // A file whose own `cfg` may leave it out of the build.
  for (TSNode c : named_children(view.root)) {
    if (kind(c) != Kind::kInnerAttributeItem) continue;
    TSNode attr = child_of_kind(c, Kind::kAttribute);
    auto parts = named_children(attr);
    if (!parts.empty() && text_of(parts.front(), view.text).starts_with("cfg")) return {};
  }
  FileChecks checks(db, view);
  sema::SemaContext context(db, view);
  const ExpandedFile* expanded = view.expanded.get();
  std::vector<TSNode> stack{view.root};
  std::size_t visited = 0;
  while (!stack.empty()) {
    TSNode n = stack.back();
    stack.pop_back();
    if ((++visited & 0xFFF) == 0) db.check_cancelled();
    const Kind k = kind(n);
    if (k == Kind::kTokenTree || k == Kind::kMacroDefinition || k == Kind::kAttributeItem ||
        k == Kind::kInnerAttributeItem || k == Kind::kError || ts_node_is_missing(n))
      continue;
    if (may_carry_cfg(k) && !context.node_enabled(n)) continue;
    if (k == Kind::kUseDeclaration) {
      check_imports(checks, n);
      continue;
    }
    // A `matches!` pattern reads as no expression.
    if (k == Kind::kArguments && expanded) {
      const MacroCall* call = call_with_args(*expanded, range_of(n));
      if (call && call->name == "matches") continue;
    }
    check_names(checks, n);
    check_members(checks, n);
    check_calls(checks, n);
    check_types(checks, n);
    check_closures(checks, n);
    auto kids = named_children(n);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  std::vector<Diagnostic> out = checks.take();
  std::stable_sort(out.begin(), out.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return a.range.start < b.range.start; });
  return out;
}

}  // namespace kovix::rust_engine::findings
