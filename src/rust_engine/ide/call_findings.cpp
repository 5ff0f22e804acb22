// Calls the compiler rejects by their shape: a function, method or tuple constructor given another
// number of arguments than it takes (E0061), and a call of a value that is no function (E0618).

#include <algorithm>
#include <string>

#include "rust_engine/ide/findings.hpp"
#include "rust_engine/syntax/macro_args.hpp"

namespace kovix::rust_engine::findings {
namespace {

using sema::Ns;

// Builds the counted phrase with its plural, e.g. 1 gives "1 argument" and 3 gives "3 arguments".
std::string count_words(std::size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

// For example, ("method", 2, 1) gives "this method takes 2 arguments but 1 argument was supplied";
// the verb follows the given count alone.
std::string count_message(std::string_view what, std::size_t takes, std::size_t given) {
  return "this " + std::string(what) + " takes " + count_words(takes) + " but " + count_words(given) +
         (given == 1 ? " was" : " were") + " supplied";
}

// Whether a declaration's parameters are the ones the compiler counts: no `cfg` on it or on a
// parameter, no `...`.
bool plain_parameters(TSNode decl, std::string_view text) {
  // A null declaration also yields false, so every caller drops the finding when the declaration
  // node is not found.
  if (is_null(decl) || has_attribute(decl, text, "cfg") || has_attribute(decl, text, "cfg_attr"))
    return false;
  for (TSNode p : named_children(field(decl, Field::kParameters))) {
    // Any attribute item among the parameters counts here, not only a `cfg`.
    if (kind(p) == Kind::kVariadicParameter || kind(p) == Kind::kAttributeItem) return false;
  }
  return true;
}

// The types no call can be made of.
bool never_callable(const Ty& ty) {
  if (ty.open != Ty::Open::kNo) return true;
  static constexpr std::string_view kPlain[] = {"i8",  "i16", "i32",  "i64",  "i128", "isize",
                                                "u8",  "u16", "u32",  "u64",  "u128", "usize",
                                                "f32", "f64", "bool", "char", "&str", "String"};
  // Matched on the exact type text, so a type written any other way is not in the list.
  return std::find(std::begin(kPlain), std::end(kPlain), ty.text) != std::end(kPlain);
}

void check_method_arguments(FileChecks& checks, TSNode call, TSNode function, std::size_t given) {
  TSNode name = field(function, Field::kField);
  if (kind(name) != Kind::kFieldIdentifier) return;
  const std::string text(text_of(name, checks.text()));
  sema::Infer infer = checks.infer_at(call);
  const Ty recv = infer.type_of_expr(field(function, Field::kValue), 0);
  // An unknown receiver type gives no finding.
  if (!recv.known()) return;
  auto found = infer.method(recv, text, true, 0);
  // A method found only by its name is skipped, as are calls with no method found.
  if (!found || found->symbol.by_name) return;
  // One candidate of that name along the whole receiver chain: no other could be the one called.
  auto all = infer.methods(recv, false, 0);
  if (std::count_if(all.begin(), all.end(), [&](const auto& item) { return std::get<0>(item) == text; }) != 1)
    return;
  // The declaration may sit in another file, so inference is reopened for that file to get its
  // node and text.
  sema::Infer at = infer.for_file(found->symbol.nav.file);
  TSNode decl = at.context().decl_node(found->symbol);
  if (kind(decl) != Kind::kFunctionItem && kind(decl) != Kind::kFunctionSignatureItem) return;
  // A declaration without a `self` parameter is not checked here.
  if (is_null(self_param_of(field(decl, Field::kParameters))) || !plain_parameters(decl, at.view().text))
    return;
  const std::size_t takes = call_parameters(decl, true).size();
  // The counts are compared first; the finding then needs the body around the call read in full.
  if (takes == given || !checks.certainty().body_read(call)) return;
  checks.report(kArgumentCount, count_message("method", takes, given), range_of(name));
}

void check_path_arguments(FileChecks& checks, TSNode call, TSNode function, std::size_t given) {
  const sema::PathResolver& r = checks.infer().resolver();
  std::optional<Symbol> s = r.resolve_path(function, Ns::kValues, 0);
  // As with methods, a symbol found only by its name gives no finding.
  if (!s || s->by_name) return;
  std::size_t takes = 0;
  std::string_view what;
  if (s->kind == SymbolKind::kFunction || s->kind == SymbolKind::kMethod) {
    sema::Infer at = checks.infer().for_file(s->nav.file);
    TSNode decl = at.context().decl_node(*s);
    if (kind(decl) != Kind::kFunctionItem && kind(decl) != Kind::kFunctionSignatureItem) return;
    if (!plain_parameters(decl, at.view().text)) return;
    takes = call_parameters(decl, false).size();
    // A function reached by path that has a `self` parameter is reported as a method.
    what = is_null(self_param_of(field(decl, Field::kParameters))) ? "function" : "method";
  } else if ((s->kind == SymbolKind::kStruct || s->kind == SymbolKind::kVariant) && s->def &&
             s->def->kind == Def::Kind::kItem) {
    const Item* item = checks.db().item(s->def->item);
    if (!item || item->shape != Shape::kTuple || !checks.certainty().fields_read(s->def->item)) return;
    const ItemTree* tree = checks.db().item_tree(s->def->item.file);
    // A tuple item's fields are the items after it whose parent is its index. For example, `struct
    // P(i32, i32)` has two such field items, so it takes 2.
    for (std::uint32_t i = s->def->item.index + 1; i < tree->items.size(); ++i) {
      const Item& f = tree->items[i];
      if (f.parent == static_cast<std::int32_t>(s->def->item.index) && f.kind == ItemKind::kField) ++takes;
    }
    what = s->kind == SymbolKind::kStruct ? "struct" : "enum variant";
  } else {
    return;
  }
  if (takes == given || !checks.certainty().body_read(call)) return;
  // Another item of that name decided by `cfg` may be the one the compiler calls.
  TSNode last = r.path_last(function);
  // The last segment of the path is what is checked for a quiet name.
  if (checks.certainty().quiet_name(last, text_of(last, checks.text()))) return;
  checks.report(kArgumentCount, count_message(what, takes, given), range_of(function));
}

void check_not_a_function(FileChecks& checks, TSNode function) {
  // Only a bare name is checked; paths and other callee shapes never reach this test.
  if (kind(function) != Kind::kIdentifier) return;
  auto s = checks.semantics().resolve(checks.view(), function);
  if (!s || s->by_name) return;
  // Function and constructor symbols are left to the argument-count check.
  if (s->kind != SymbolKind::kLocal && s->kind != SymbolKind::kValueParam && s->kind != SymbolKind::kConst &&
      s->kind != SymbolKind::kStatic)
    return;
  const Ty ty = checks.infer().type_of_expr(function, 0);
  if (!never_callable(ty) || !checks.certainty().body_read(function)) return;
  const std::string shown = compiler_text(ty);
  // No finding is reported when the type has no text to show.
  if (shown.empty()) return;
  checks.report(kNotAFunction, "expected function, found `" + shown + "`", range_of(function));
}

}  // namespace

void check_calls(FileChecks& checks, TSNode node) {
  if (kind(node) != Kind::kCallExpression) return;
  TSNode arguments = field(node, Field::kArguments);
  // Calls whose argument range `call_with_args` matches in the expanded view are skipped.
  if (checks.view().expanded && call_with_args(*checks.view().expanded, range_of(arguments))) return;
  TSNode function = field(node, Field::kFunction);
  // A call with explicit type arguments, `f::<T>(x)`, is checked through its inner function node.
  if (kind(function) == Kind::kGenericFunction) function = field(function, Field::kFunction);
  // The given count comes from `sema::argument_values` over the argument list and the file text.
  const std::size_t given = sema::argument_values(arguments, checks.text()).size();
  switch (kind(function)) {
    case Kind::kFieldExpression:
      // A field expression as callee is a method call, so the method's own declaration is counted.
      check_method_arguments(checks, node, function, given);
      break;
    case Kind::kIdentifier:
      // A bare name gets both checks, one for a non-function value and one for the count.
      check_not_a_function(checks, function);
      check_path_arguments(checks, node, function, given);
      break;
    case Kind::kScopedIdentifier:
      check_path_arguments(checks, node, function, given);
      break;
    // Other callees, such as closures in parentheses or indexed values, are not checked.
    default:
      break;
  }
}

}  // namespace kovix::rust_engine::findings
