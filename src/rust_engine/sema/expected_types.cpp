/*
 * Finds the type that surrounding code expects of an expression: for a call argument, the callee's
 * declared parameter type; for a returned value, the enclosing return type. It also tells whether
 * a call's result type comes from its arguments. An answer that rests on the callee's own type
 * parameters is withheld. The callee is read in its own file through for_file, so its parameter
 * names match that file's text.
 */
#include <algorithm>
#include <string_view>
#include <vector>

#include "rust_engine/sema/infer.hpp"

namespace kovix::rust_engine::sema {
namespace {

// Whether a written type names one of `names` anywhere in it.
bool names_any(TSNode type, const std::vector<std::string_view>& names, std::string_view text) {
  // A null type (such as an absent return type) or an empty list of names gives false.
  if (is_null(type) || names.empty()) return false;
  if (kind(type) == Kind::kTypeIdentifier &&
      std::find(names.begin(), names.end(), text_of(type, text)) != names.end())
    return true;
  // The search recurses through every named child, so `Vec<Option<T>>` matches the name T at the
  // nested identifier.
  for (TSNode c : named_children(type)) {
    if (names_any(c, names, text)) return true;
  }
  return false;
}

}  // namespace

Ty Infer::expected_argument(TSNode arguments, TSNode arg, int depth) const {
  Ty out;
  if (!parameter_type(arguments, arg, out, depth)) return {};
  // A parameter of the callee's own type parameters takes its type from the arguments: it asks
  // nothing of them.
  auto site = argument_call(arguments, arg, true, depth);
  if (!site || !site->callee) return {};
  Infer at = for_file(site->callee->nav.file);
  TSNode decl = at.context().decl_node(*site->callee);
  if (kind(decl) != Kind::kFunctionItem && kind(decl) != Kind::kFunctionSignatureItem) return out;
  std::vector<TSNode> params = call_parameters(decl, site->method_syntax);
  // An argument past the callee's parameters, for example in a mismatched call, expects nothing.
  if (site->index >= params.size()) return {};
  if (names_any(field(params[site->index], Field::kType), type_parameter_names(decl, at.view().text),
                at.view().text))
    return {};
  return out;
}

std::optional<Ty> Infer::expected_return(TSNode at, int depth) const {
  return enclosing_return_type(at, depth);
}

bool Infer::result_inferred(TSNode call, int depth) const {
  if (kind(call) != Kind::kCallExpression) return false;
  TSNode arguments = field(call, Field::kArguments);
  std::vector<TSNode> args = argument_values(arguments, view().text);
  if (args.empty()) return false;
  auto site = argument_call(arguments, args.front(), true, depth);
  // A callee that cannot be resolved counts as inferred, so its result is not taken as a fixed
  // type.
  if (!site || !site->callee) return true;
  Infer at = for_file(site->callee->nav.file);
  TSNode decl = at.context().decl_node(*site->callee);
  if (kind(decl) != Kind::kFunctionItem && kind(decl) != Kind::kFunctionSignatureItem) return false;
  // True when the return type mentions one of the function's own type parameters, as in `fn
  // take<T>(x: T) -> T`.
  return names_any(field(decl, Field::kReturnType), type_parameter_names(decl, at.view().text),
                   at.view().text);
}

}  // namespace kovix::rust_engine::sema
