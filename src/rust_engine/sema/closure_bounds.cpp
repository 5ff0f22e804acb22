// The Fn bound a closure given as an argument must meet, with the argument types that the call
// decides: what the compiler checks the closure's written parameter types against.

#include <algorithm>

#include "rust_engine/sema/infer.hpp"

namespace kovix::rust_engine::sema {

namespace {

// The `Fn(..)` among a written `impl Trait + 'a`: null when there is none or more than one.
TSNode fn_trait_of(TSNode type, std::string_view text, int& found) {
  switch (kind(type)) {
    case Kind::kAbstractType:
      // `impl for<'a> Fn(&'a T)`, the lifetimes aside, is the same bound.
      return fn_trait_of(field(type, Field::kTrait), text, found);
    case Kind::kBoundedType: {
      TSNode out{};
      for (TSNode c : named_children(type)) {
        TSNode f = fn_trait_of(c, text, found);
        if (!is_null(f)) out = f;
      }
      return out;
    }
    case Kind::kHigherRankedTraitBound:
      return fn_trait_of(field(type, Field::kType), text, found);
    case Kind::kFunctionType: {
      TSNode trait = field(type, Field::kTrait);
      if (is_null(trait)) return TSNode{};
      std::string_view name = text_of(trait, text);
      if (const std::size_t colons = name.rfind("::"); colons != std::string_view::npos)
        name = name.substr(colons + 2);
      if (name != "Fn" && name != "FnMut" && name != "FnOnce") return TSNode{};
      ++found;
      return type;
    }
    default:
      return TSNode{};
  }
}

// Whether a type identifier named `name` occurs in the written type.
bool names_type(TSNode type, std::string_view name, std::string_view text) {
  if (is_null(type)) return false;
  if (kind(type) == Kind::kTypeIdentifier && text_of(type, text) == name) return true;
  for (TSNode c : named_children(type)) {
    if (names_type(c, name, text)) return true;
  }
  return false;
}

// Whether the written type names one of `names` (or `Self`), alone or as a path's first segment.
bool names_any(TSNode type, const std::vector<std::string_view>& names, std::string_view text) {
  if (is_null(type)) return false;
  const Kind k = kind(type);
  if (k == Kind::kTypeIdentifier || k == Kind::kIdentifier) {
    const std::string_view t = text_of(type, text);
    if (t == "Self" || std::find(names.begin(), names.end(), t) != names.end()) return true;
  }
  for (TSNode c : named_children(type)) {
    if (names_any(c, names, text)) return true;
  }
  return false;
}

bool has_lifetime(TSNode type) {
  if (is_null(type)) return false;
  if (kind(type) == Kind::kLifetime) return true;
  for (TSNode c : named_children(type)) {
    if (has_lifetime(c)) return true;
  }
  return false;
}

}  // namespace

std::optional<Infer::ClosureBound> Infer::closure_bound(TSNode closure, int depth) const {
  if (depth > kMaxDepth || kind(closure) != Kind::kClosureExpression) return std::nullopt;
  TSNode arguments = parent_of(closure);
  if (kind(arguments) != Kind::kArguments) return std::nullopt;
  auto site = argument_call(arguments, closure, false, depth);
  if (!site) return std::nullopt;
  const auto& [call, index, method_syntax, callee, self] = *site;
  if (!callee || callee->by_name ||
      (callee->kind != SymbolKind::kFunction && callee->kind != SymbolKind::kMethod))
    return std::nullopt;
  Infer at = for_file(callee->nav.file);
  at.generics_unknown_ = true;
  std::string_view text = at.view().text;
  TSNode decl = at.context().decl_node(*callee);
  if (kind(decl) != Kind::kFunctionItem && kind(decl) != Kind::kFunctionSignatureItem) return std::nullopt;
  TSNode impl = ancestor_of_kind(decl, Kind::kImplItem);
  if (method_syntax && !is_null(impl)) at.bind(field(impl, Field::kType), self, impl);
  std::vector<TSNode> params = call_parameters(decl, method_syntax);
  std::vector<TSNode> values = argument_values(arguments, view().text);
  if (index >= params.size() || params.size() != values.size() || kind(params[index]) != Kind::kParameter)
    return std::nullopt;
  // The callee's own type parameters that its other arguments give: their types, and the return
  // types of the closures among them (`S: Fn() -> I` gives I). A value whose type the call's
  // place decides gives nothing.
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i == index || kind(params[i]) != Kind::kParameter) continue;
    if (kind(values[i]) == Kind::kCallExpression && result_inferred(values[i], depth + 1)) continue;
    at.bind(field(params[i], Field::kType), type_of_expr(values[i], depth + 1), decl);
  }
  at.solve_fn_bounds(decl);
  // The bound: written on the parameter, or on the type parameter it names.
  TSNode type = field(params[index], Field::kType);
  TSNode fn_type{};
  int found = 0;
  if (kind(type) == Kind::kAbstractType || kind(type) == Kind::kBoundedType) {
    fn_type = fn_trait_of(type, text, found);
  } else if (kind(type) == Kind::kTypeIdentifier) {
    auto s = at.resolver().resolve_path(type, Ns::kTypes, depth + 1);
    if (!s || s->kind != SymbolKind::kTypeParam || at.bound(s->nav.name)) return std::nullopt;
    const std::string_view name = text_of(type, text);
    // A parameter another argument's type or the impl's self type names is decided there, and a
    // closure of another type is another error.
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (i != index && names_type(params[i], name, text)) return std::nullopt;
    }
    if (!is_null(impl) && names_type(field(impl, Field::kType), name, text)) return std::nullopt;
    TSNode pdecl = at.context().decl_node(*s);
    TSNode owner = parent_of(ancestor_of_kind(pdecl, Kind::kTypeParameters));
    std::vector<TSNode> lists;
    if (kind(pdecl) == Kind::kConstrainedTypeParameter) lists.push_back(field(pdecl, Field::kBounds));
    for (TSNode where : {owner, same_node(owner, decl) ? TSNode{} : decl}) {
      for (TSNode pred : named_children(child_of_kind(where, Kind::kWhereClause))) {
        if (kind(pred) == Kind::kWherePredicate && text_of(field(pred, Field::kLeft), text) == name)
          lists.push_back(field(pred, Field::kBounds));
      }
    }
    for (TSNode list : lists) {
      for (TSNode b : named_children(list)) {
        TSNode f = fn_trait_of(b, text, found);
        if (!is_null(f)) fn_type = f;
      }
    }
  }
  if (found != 1 || is_null(fn_type)) return std::nullopt;
  std::vector<std::string_view> generics = type_parameter_names(decl, text);
  if (!is_null(impl)) {
    for (std::string_view n : type_parameter_names(impl, text)) generics.push_back(n);
  }
  ClosureBound out;
  for (TSNode p : named_children(field(fn_type, Field::kParameters))) {
    if (kind(p) == Kind::kLineComment || kind(p) == Kind::kBlockComment) continue;
    if (kind(p) == Kind::kAttributeItem || kind(p) == Kind::kVariadicParameter) return std::nullopt;
    if (has_lifetime(p)) out.named_lifetimes = true;
    out.params.push_back(at.lower_type(p, method_syntax ? &self : nullptr, depth + 1));
    out.decided_by_call.push_back(names_any(p, generics, text));
  }
  return out;
}

}  // namespace kovix::rust_engine::sema
