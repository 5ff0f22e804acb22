// Closures given where the callee's `Fn`, `FnMut` or `FnOnce` bound asks other parameter types
// than the closure writes (E0631). A closure's parameters never coerce, so a written type that is
// not the bound's is the error, lifetimes aside, wherever both are fully known.

#include <algorithm>
#include <string>

#include "rust_engine/ide/findings.hpp"
#include "rust_engine/syntax/macro_args.hpp"

namespace kovix::rust_engine::findings {
namespace {

bool is_primitive(std::string_view t) {
  static constexpr std::string_view kNames[] = {"i8",  "i16", "i32",  "i64",  "i128", "isize",
                                                "u8",  "u16", "u32",  "u64",  "u128", "usize",
                                                "f32", "f64", "bool", "char", "str"};
  return std::find(std::begin(kNames), std::end(kNames), t) != std::end(kNames);
}

bool is_integer(const Ty& ty) {
  static constexpr std::string_view kNames[] = {"i8", "i16", "i32", "i64", "i128", "isize",
                                                "u8", "u16", "u32", "u64", "u128", "usize"};
  return ty.open == Ty::Open::kInt ||
         (ty.open == Ty::Open::kNo &&
          std::find(std::begin(kNames), std::end(kNames), ty.text) != std::end(kNames));
}
bool is_float(const Ty& ty) {
  return ty.open == Ty::Open::kFloat || (ty.open == Ty::Open::kNo && (ty.text == "f32" || ty.text == "f64"));
}

// Whether a type is known through and through: a primitive (a literal's integer or float among
// them), the unit type, a struct, enum or union with each of its arguments so known, a tuple or a
// reference of such. A parameter, a trait, an array, a pointer or a name that resolved to nothing
// is not.
bool grounded(const Ty& ty, int depth = 0) {
  if (depth > 8 || !ty.known() || ty.param || !ty.bounds.empty() || ty.local || ty.pointee || ty.ret)
    return false;
  if (ty.refs > 0) return grounded(sema::strip_ref(ty), depth + 1);
  if (ty.open != Ty::Open::kNo) return !ty.adt && !ty.tuple;
  if (ty.text == "()") return !ty.adt;
  if (ty.tuple) {
    return std::all_of(ty.tuple->begin(), ty.tuple->end(),
                       [&](const Ty& t) { return grounded(t, depth + 1); });
  }
  if (ty.adt) {
    // A generic type's name shows with its arguments, each of them known.
    if (ty.text.find('<') != std::string::npos && ty.args.empty()) return false;
    return std::all_of(ty.args.begin(), ty.args.end(), [&](const Ty& t) { return grounded(t, depth + 1); });
  }
  return is_primitive(ty.text) && !ty.elem;
}

// Whether two types known through and through are certainly not the same, lifetimes aside. Two
// integer (or float) types agree where one may be a literal's (`loose`: the call decided the
// expected one, perhaps from a literal the engine took at its fallback).
bool other_types(const Ty& a, const Ty& b, bool loose, int depth = 0) {
  if (depth > 8) return false;
  if ((a.refs > 0) != (b.refs > 0)) return true;
  if (a.refs > 0) {
    if (a.text.starts_with("&mut ") != b.text.starts_with("&mut ")) return true;
    return other_types(sema::strip_ref(a), sema::strip_ref(b), loose, depth + 1);
  }
  if ((is_integer(a) && is_integer(b)) || (is_float(a) && is_float(b))) {
    if (loose || a.open != Ty::Open::kNo || b.open != Ty::Open::kNo) return false;
    return a.text != b.text;
  }
  if (a.open != Ty::Open::kNo || b.open != Ty::Open::kNo) return true;
  if ((a.text == "()") != (b.text == "()")) return true;
  if (a.text == "()") return false;
  if (static_cast<bool>(a.tuple) != static_cast<bool>(b.tuple)) return true;
  if (a.tuple) {
    if (a.tuple->size() != b.tuple->size()) return true;
    for (std::size_t i = 0; i < a.tuple->size(); ++i) {
      if (other_types((*a.tuple)[i], (*b.tuple)[i], loose, depth + 1)) return true;
    }
    return false;
  }
  if (a.adt.has_value() != b.adt.has_value()) return true;
  if (!a.adt) return a.text != b.text;
  if (*a.adt != *b.adt) return true;
  // Arguments written out against arguments left to their defaults tell nothing.
  if (a.args.size() != b.args.size()) return false;
  for (std::size_t i = 0; i < a.args.size(); ++i) {
    if (other_types(a.args[i], b.args[i], loose, depth + 1)) return true;
  }
  return false;
}

// Whether a type shows whole in the compiler's note, sharing no part with another type: no
// reference, tuple, type arguments or literal's type in it.
bool flat(const Ty& ty) {
  return grounded(ty) && ty.refs == 0 && !ty.tuple && ty.args.empty() && ty.open == Ty::Open::kNo &&
         !compiler_text(ty).empty();
}

// The note the compiler adds: both signatures, a parameter on which they agree (or that the
// closure leaves to the bound) shown as `_` on both sides. None where it would show parts of
// types (references, tuples, type arguments), which this does not write, or types the call
// decides, which the compiler may show while still undecided.
std::optional<std::string> signatures_note(const sema::Infer::ClosureBound& bound,
                                           const std::vector<Ty>& found, const std::vector<bool>& written) {
  std::string expected = "fn(", got = "fn(";
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (bound.decided_by_call[i]) return std::nullopt;
    std::string e = "_", f = "_";
    if (written[i] && other_types(bound.params[i], found[i], false)) {
      if (!flat(bound.params[i]) || !flat(found[i])) return std::nullopt;
      e = compiler_text(bound.params[i]);
      f = compiler_text(found[i]);
    } else if (written[i] && !(grounded(found[i]) && grounded(bound.params[i]))) {
      return std::nullopt;
    }
    expected += (i ? ", " : "") + e;
    got += (i ? ", " : "") + f;
  }
  return "expected closure signature `" + expected + ") -> _`\n   found closure signature `" + got +
         ") -> _`";
}

// The parameters of a closure, in order: each a parameter with its written type, or a pattern
// (`_` among them) with none.
std::vector<TSNode> closure_params(TSNode params) {
  std::vector<TSNode> out;
  for (TSNode c : children(params)) {
    const Kind k = kind(c);
    if (k == Kind::kLineComment || k == Kind::kBlockComment) continue;
    if (ts_node_is_named(c) || k == Kind::kTokUnderscore) out.push_back(c);
  }
  return out;
}

bool has_lifetime(TSNode type) {
  if (kind(type) == Kind::kLifetime) return true;
  for (TSNode c : named_children(type)) {
    if (has_lifetime(c)) return true;
  }
  return false;
}

// Whether the compiler calls the callee the engine found: for a method, the only candidate of its
// name along the receiver's chain, not one that a later library could shadow with a method of its
// own type; for a path, no other item of that name that a `cfg` decides.
bool callee_sure(FileChecks& checks, const sema::Infer& infer, TSNode function) {
  if (kind(function) == Kind::kFieldExpression) {
    TSNode name = field(function, Field::kField);
    if (kind(name) != Kind::kFieldIdentifier) return false;
    const std::string text(text_of(name, checks.text()));
    const Ty recv = infer.type_of_expr(field(function, Field::kValue), 0);
    if (!recv.known()) return false;
    auto found = infer.method(recv, text, true, 0);
    if (!found || found->symbol.by_name) return false;
    auto all = infer.methods(recv, false, 0);
    if (std::count_if(all.begin(), all.end(), [&](const auto& item) { return std::get<0>(item) == text; }) !=
        1)
      return false;
    const bool library_method =
        checks.certainty().is_sysroot(infer.context().crate_of(found->symbol.nav.file));
    Ty self = found->self;
    while (self.refs > 0) self = sema::strip_ref(self);
    const bool library_type = !self.adt || checks.certainty().leans_on_library(*self.adt);
    return library_method || !library_type;
  }
  if (kind(function) != Kind::kIdentifier && kind(function) != Kind::kScopedIdentifier) return false;
  TSNode last = infer.resolver().path_last(function);
  return !checks.certainty().quiet_name(last, text_of(last, checks.text()));
}

void check_closure(FileChecks& checks, TSNode call, TSNode closure) {
  TSNode params = field(closure, Field::kParameters);
  if (kind(params) != Kind::kClosureParameters) return;
  std::vector<TSNode> written = closure_params(params);
  const bool typed = std::any_of(written.begin(), written.end(), [](TSNode p) {
    return kind(p) == Kind::kParameter && !is_null(field(p, Field::kType));
  });
  if (!typed) return;
  sema::Infer infer = checks.infer_at(call);
  auto bound = infer.closure_bound(closure, 0);
  // Another number of parameters is another error.
  if (!bound || bound->params.size() != written.size()) return;
  std::vector<Ty> found(written.size());
  std::vector<bool> typed_at(written.size(), false);
  bool lifetimes = bound->named_lifetimes;
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < written.size(); ++i) {
    TSNode type = kind(written[i]) == Kind::kParameter ? field(written[i], Field::kType) : TSNode{};
    if (is_null(type)) continue;
    typed_at[i] = true;
    lifetimes = lifetimes || has_lifetime(type);
    found[i] = infer.lower_type(type, nullptr, 0);
    if (!first && grounded(found[i]) && grounded(bound->params[i]) &&
        other_types(bound->params[i], found[i], bound->decided_by_call[i]))
      first = i;
  }
  if (!first) return;
  TSNode function = field(call, Field::kFunction);
  if (!callee_sure(checks, infer, function) || !checks.certainty().body_read(call)) return;
  std::string message = "type mismatch in closure arguments";
  if (!lifetimes) {
    if (std::optional<std::string> note = signatures_note(*bound, found, typed_at)) message += "\n" + *note;
  }
  checks.report(kClosureArguments, std::move(message), range_of(written[*first]));
}

}  // namespace

void check_closures(FileChecks& checks, TSNode node) {
  if (kind(node) != Kind::kCallExpression) return;
  TSNode arguments = field(node, Field::kArguments);
  if (is_null(arguments)) return;
  if (checks.view().expanded && call_with_args(*checks.view().expanded, range_of(arguments))) return;
  for (TSNode arg : sema::argument_values(arguments, checks.text())) {
    if (kind(arg) == Kind::kClosureExpression) check_closure(checks, node, arg);
  }
}

}  // namespace kovix::rust_engine::findings
