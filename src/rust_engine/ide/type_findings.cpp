// Values of another type than their place asks (E0308), where both types are fully known and no
// coercion (a reference's deref, an unsizing, a trait object, the never type) could make them
// agree: `let` annotations, arguments of functions and methods, returned values and the tails of
// function bodies, conditions, struct literal fields, assignments, constants and statics.

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "rust_engine/ide/findings.hpp"
#include "rust_engine/syntax/macro_args.hpp"

namespace kovix::rust_engine::findings {
namespace {

constexpr std::array<std::string_view, 12> kIntegers = {"i8", "i16", "i32", "i64", "i128", "isize",
                                                        "u8", "u16", "u32", "u64", "u128", "usize"};

bool is_integer(std::string_view t) {
  return std::find(kIntegers.begin(), kIntegers.end(), t) != kIntegers.end();
}
bool is_float(std::string_view t) { return t == "f32" || t == "f64"; }
bool is_primitive(std::string_view t) {
  return is_integer(t) || is_float(t) || t == "bool" || t == "char" || t == "str";
}

// Whether a written type leaves something to be decided where it is used: a parameter, `Self`, a
// placeholder, a trait.
bool open_text(std::string_view t) {
  if (t.empty()) return true;
  for (std::string_view word : {"impl ", "dyn ", "Self", "'_"}) {
    if (t.find(word) != std::string_view::npos) return true;
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '_') continue;
    const bool before = i > 0 && (std::isalnum(static_cast<unsigned char>(t[i - 1])) || t[i - 1] == '_');
    const bool after =
        i + 1 < t.size() && (std::isalnum(static_cast<unsigned char>(t[i + 1])) || t[i + 1] == '_');
    if (!before && !after) return true;
  }
  return false;
}

enum class Form : std::uint8_t { kOther, kPrimitive, kReference, kAdt, kTuple, kUnit };

Form form_of(const Ty& ty) {
  if (ty.refs > 0 || ty.text.starts_with("&")) return Form::kReference;
  if (ty.text == "()") return Form::kUnit;
  if (ty.tuple) return Form::kTuple;
  if (ty.adt) return Form::kAdt;
  if (is_primitive(ty.text)) return Form::kPrimitive;
  return Form::kOther;
}

void open_number(Ty& ty) {
  if (ty.refs > 0 || ty.open != Ty::Open::kNo) return;
  if (is_integer(ty.text)) ty.open = Ty::Open::kInt;
  if (is_float(ty.text)) ty.open = Ty::Open::kFloat;
}

bool same_number_family(const Ty& a, const Ty& b) {
  return (is_integer(a.text) && is_integer(b.text)) || (is_float(a.text) && is_float(b.text));
}

// Whether a value of type `found` is certainly not one of type `expected`, both known and decided.
// Inside other types, two integer (or float) types are taken to agree: one may be a literal's
// that the engine took by default where the compiler takes it from a later use.
bool differ(const Ty& expected, const Ty& found, int depth = 0) {
  if (depth > 8 || expected.text == found.text) return false;
  if (same_number_family(expected, found) && depth > 0) return false;
  if (!expected.known() || !found.known() || undecided(expected) || undecided(found)) return false;
  if (open_text(expected.text) || open_text(found.text) || expected.param || found.param ||
      !expected.bounds.empty() || !found.bounds.empty() || expected.local || found.local)
    return false;
  const Form e = form_of(expected), f = form_of(found);
  if (e == Form::kOther || f == Form::kOther) return false;
  switch (e) {
    case Form::kReference:
      if (f != Form::kReference) return f != Form::kUnit;
      {
        // Behind references only two distinct primitives certainly differ (a deref coercion
        // reaches `str` from `String`, a slice from an array or a `Vec`).
        const Ty a = sema::strip_ref(expected), b = sema::strip_ref(found);
        return a.refs == 0 && b.refs == 0 && is_primitive(a.text) && is_primitive(b.text) && a.text != b.text;
      }
    case Form::kPrimitive:
      return f != Form::kUnit;
    case Form::kUnit:
      return f == Form::kPrimitive || f == Form::kAdt || f == Form::kTuple;
    case Form::kTuple:
      if (f != Form::kTuple) return f == Form::kPrimitive || f == Form::kAdt;
      if (expected.tuple->size() != found.tuple->size()) return true;
      for (std::size_t i = 0; i < expected.tuple->size(); ++i) {
        if (differ((*expected.tuple)[i], (*found.tuple)[i], depth + 1)) return true;
      }
      return false;
    case Form::kAdt:
      if (f == Form::kPrimitive || f == Form::kTuple || f == Form::kReference) return true;
      if (f != Form::kAdt) return false;
      if (*expected.adt != *found.adt) return true;
      // The same type with other arguments: a pointer may unsize, other types never coerce.
      if (!sema::coercion_free(expected) || expected.args.size() != found.args.size()) return false;
      for (std::size_t i = 0; i < expected.args.size(); ++i) {
        if (differ(expected.args[i], found.args[i], depth + 1)) return true;
      }
      return false;
    default:
      return false;
  }
}

// How a mismatch's side shows: a literal's undecided type by its kind, others as written.
std::string side(const Ty& ty) {
  if (ty.open == Ty::Open::kInt) return "integer";
  if (ty.open == Ty::Open::kFloat) return "floating-point number";
  return "`" + compiler_text(ty) + "`";
}

// The mismatch of a value of type `found` where `expected` is asked; none when they may agree.
std::optional<std::string> mismatch(const Ty& expected, const Ty& found) {
  if ((!expected.known() && expected.open == Ty::Open::kNo) ||
      (!found.known() && found.open == Ty::Open::kNo))
    return std::nullopt;
  if (found.text == "!" || found.text == "()" || expected.text == "!") return std::nullopt;
  const bool open_e = expected.open != Ty::Open::kNo, open_f = found.open != Ty::Open::kNo;
  // A literal behind a reference (`&0`) is left alone.
  if ((open_e && expected.refs > 0) || (open_f && found.refs > 0)) return std::nullopt;
  if (open_e || open_f) {
    // A literal's type is one of its kind: an integer literal any integer type, a float literal
    // `f32` or `f64`.
    if (open_e && open_f) {
      if (expected.open == found.open) return std::nullopt;
    } else {
      const Ty& literal = open_e ? expected : found;
      const Ty& other = open_e ? found : expected;
      if (undecided(other) || open_text(other.text) || other.param || !other.bounds.empty() || other.local)
        return std::nullopt;
      const Form s = form_of(other);
      if (s == Form::kOther || s == Form::kUnit) return std::nullopt;
      if (literal.open == Ty::Open::kInt && is_integer(other.text)) return std::nullopt;
      if (literal.open == Ty::Open::kFloat && is_float(other.text)) return std::nullopt;
    }
  } else if (!differ(expected, found)) {
    return std::nullopt;
  }
  const std::string e = side(expected), f = side(found);
  if (e == "``" || f == "``") return std::nullopt;
  return "mismatched types\nexpected " + e + ", found " + f;
}

class TypeChecks {
 public:
  TypeChecks(FileChecks& checks, TSNode at) : checks_(checks), infer_(checks.infer_at(at)) {}

  // Whether an expression's integer or float type is the one its declarations give, not one the
  // engine took by default for a literal that a later use would decide (`let v = 0.5;` is `f32`
  // where `v` is then given as an `f32`).
  bool number_declared(TSNode expr, int depth = 0) const {
    if (depth > 8 || is_null(expr)) return false;
    switch (kind(expr)) {
      case Kind::kIntegerLiteral:
      case Kind::kFloatLiteral:
      case Kind::kTypeCastExpression:
        return true;
      case Kind::kParenthesizedExpression: {
        auto kids = named_children(expr);
        return kids.size() == 1 && number_declared(kids.front(), depth + 1);
      }
      case Kind::kUnaryExpression: {
        auto kids = named_children(expr);
        return kids.size() == 1 && number_declared(kids.front(), depth + 1);
      }
      case Kind::kBinaryExpression:
        return number_declared(field(expr, Field::kLeft), depth + 1) ||
               number_declared(field(expr, Field::kRight), depth + 1);
      case Kind::kCallExpression: {
        if (infer_.result_inferred(expr, 0)) return false;
        TSNode function = field(expr, Field::kFunction);
        if (kind(function) != Kind::kFieldExpression) return true;
        // A method that gives `Self` gives the receiver's type.
        TSNode receiver = field(function, Field::kValue);
        const Ty recv = infer_.type_of_expr(receiver, 0);
        auto found = infer_.method(recv, std::string(text_of(field(function, Field::kField), checks_.text())),
                                   true, 0);
        if (!found) return false;
        sema::Infer at = infer_.for_file(found->symbol.nav.file);
        TSNode decl = at.context().decl_node(found->symbol);
        TSNode ret = field(decl, Field::kReturnType);
        if (is_null(ret)) return false;
        const std::string_view written = text_of(ret, at.view().text);
        if (written == "Self" || written.find("Self") != std::string_view::npos)
          return number_declared(receiver, depth + 1);
        return std::find(kIntegers.begin(), kIntegers.end(), written) != kIntegers.end() || is_float(written);
      }
      case Kind::kFieldExpression:
        return true;
      case Kind::kIdentifier: {
        auto symbol = checks_.semantics().resolve(checks_.view(), expr);
        if (!symbol) return false;
        if (symbol->kind == SymbolKind::kConst || symbol->kind == SymbolKind::kStatic) return true;
        if (symbol->nav.file != checks_.view().file || !symbol->nav.focus_range) return false;
        TSNode name = named_node_at(checks_.view().root, *symbol->nav.focus_range);
        // A parameter's or an annotated `let`'s bindings have declared types; a plain `let x =`
        // has its value's.
        bool whole = true;
        for (TSNode a = parent_of(name); !is_null(a); a = parent_of(a)) {
          const Kind k = kind(a);
          if (k == Kind::kParameter) return true;
          if (k == Kind::kLetDeclaration) {
            if (!is_null(field(a, Field::kType))) return true;
            return whole && number_declared(field(a, Field::kValue), depth + 1);
          }
          if (k == Kind::kMutPattern || k == Kind::kRefPattern) continue;
          if (k == Kind::kTuplePattern || k == Kind::kTupleStructPattern || k == Kind::kStructPattern ||
              k == Kind::kFieldPattern || k == Kind::kSlicePattern) {
            whole = false;
            continue;
          }
          return false;
        }
        return false;
      }
      default:
        return false;
    }
  }

  // A value where `expected` is asked: through blocks' tails and the branches of `if` and
  // `match`, each value where it stands.
  void value(TSNode expr, const Ty& expected, int depth = 0) {
    if (depth > 16 || is_null(expr)) return;
    switch (kind(expr)) {
      case Kind::kBlock:
        value(tail_of(expr), expected, depth + 1);
        return;
      case Kind::kParenthesizedExpression: {
        auto kids = named_children(expr);
        if (kids.size() == 1) value(kids.front(), expected, depth + 1);
        return;
      }
      case Kind::kIfExpression: {
        TSNode alternative = field(expr, Field::kAlternative);
        if (is_null(alternative)) return;
        value(field(expr, Field::kConsequence), expected, depth + 1);
        auto kids = named_children(alternative);
        if (kids.size() == 1) value(kids.front(), expected, depth + 1);
        return;
      }
      case Kind::kMatchExpression:
        for (TSNode arm : named_children(field(expr, Field::kBody))) {
          if (kind(arm) == Kind::kMatchArm) value(field(arm, Field::kValue), expected, depth + 1);
        }
        return;
      case Kind::kLoopExpression:
      case Kind::kReturnExpression:
      case Kind::kBreakExpression:
      case Kind::kContinueExpression:
      case Kind::kMacroInvocation:
      case Kind::kUnsafeBlock:
      case Kind::kAsyncBlock:
      case Kind::kClosureExpression:
        return;
      default:
        break;
    }
    if (infer_.result_inferred(expr, 0)) return;
    Ty found = infer_.type_of_expr(expr, 0);
    Ty asked = expected;
    // A number no declaration gives is a literal's, of any type of its kind.
    if (!number_declared(expr)) open_number(found);
    if (!expected_declared_) open_number(asked);
    std::optional<std::string> message = mismatch(asked, found);
    if (!message || !checks_.certainty().body_read(expr)) return;
    checks_.report(kMismatchedTypes, std::move(*message), range_of(expr));
  }

  const sema::Infer& infer() const { return infer_; }
  // Whether the type asked is a number that only declarations give (not a local's).
  void expected_from(TSNode expr) { expected_declared_ = number_declared(expr); }

  // A block's tail expression; null when it has none.
  static TSNode tail_of(TSNode block) {
    auto kids = named_children(block);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      const Kind k = kind(*it);
      if (k == Kind::kLineComment || k == Kind::kBlockComment) continue;
      if (k == Kind::kExpressionStatement) {
        // A block-like expression that ends the block without `;` is its value.
        TSNode last = ts_node_child(*it, ts_node_child_count(*it) - 1);
        if (kind(last) == Kind::kTokSemi) return TSNode{};
        return ts_node_named_child(*it, 0);
      }
      if (k == Kind::kLetDeclaration || k == Kind::kEmptyStatement || k == Kind::kAttributeItem)
        return TSNode{};
      // An item declared last is no value.
      if (k == Kind::kFunctionItem || k == Kind::kStructItem || k == Kind::kEnumItem ||
          k == Kind::kImplItem || k == Kind::kConstItem || k == Kind::kStaticItem ||
          k == Kind::kUseDeclaration || k == Kind::kTraitItem || k == Kind::kMacroDefinition ||
          k == Kind::kModItem || k == Kind::kTypeItem)
        return TSNode{};
      return *it;
    }
    return TSNode{};
  }

 private:
  FileChecks& checks_;
  sema::Infer infer_;
  bool expected_declared_ = true;
};

bool is_standard_call(const FileChecks& checks, TSNode arguments) {
  return checks.view().expanded && call_with_args(*checks.view().expanded, range_of(arguments));
}

void check_let(FileChecks& checks, TSNode let) {
  TSNode type = field(let, Field::kType);
  TSNode value = field(let, Field::kValue);
  if (is_null(type) || is_null(value) || !is_null(field(let, Field::kAlternative))) return;
  TypeChecks t(checks, let);
  const Ty expected = t.infer().lower_type(type, nullptr, 0);
  t.value(value, expected);
}

void check_arguments(FileChecks& checks, TSNode call) {
  TSNode arguments = field(call, Field::kArguments);
  if (is_null(arguments) || is_standard_call(checks, arguments)) return;
  TypeChecks t(checks, call);
  for (TSNode arg : sema::argument_values(arguments, checks.text())) {
    const Ty expected = t.infer().expected_argument(arguments, arg, 0);
    if (expected.known() || expected.open != Ty::Open::kNo) t.value(arg, expected);
  }
}

void check_return(FileChecks& checks, TSNode ret) {
  auto kids = named_children(ret);
  if (kids.empty()) return;
  TypeChecks t(checks, ret);
  std::optional<Ty> expected = t.infer().expected_return(ret, 0);
  if (expected) t.value(kids.front(), *expected);
}

void check_function_tail(FileChecks& checks, TSNode function) {
  TSNode body = field(function, Field::kBody);
  if (is_null(body) || is_null(field(function, Field::kReturnType))) return;
  TSNode tail = TypeChecks::tail_of(body);
  if (is_null(tail)) return;
  TypeChecks t(checks, tail);
  std::optional<Ty> expected = t.infer().expected_return(tail, 0);
  if (expected) t.value(tail, *expected);
}

void check_condition(FileChecks& checks, TSNode expr) {
  TSNode condition = field(expr, Field::kCondition);
  const Kind k = kind(condition);
  if (is_null(condition) || k == Kind::kLetCondition || k == Kind::kLetChain) return;
  TypeChecks t(checks, expr);
  t.value(condition, Ty{"bool", std::nullopt, 0});
}

void check_field_values(FileChecks& checks, TSNode expr) {
  TSNode body = field(expr, Field::kBody);
  const sema::PathResolver& r = checks.infer().resolver();
  auto owner = r.struct_of(field(expr, Field::kName), 0);
  if (!owner || owner->by_name || !owner->def) return;
  TypeChecks t(checks, expr);
  const Ty owner_ty = t.infer().adt_ty(*owner);
  if (!owner_ty.known()) return;
  for (TSNode init : named_children(body)) {
    if (kind(init) != Kind::kFieldInitializer) continue;
    TSNode name = field(init, Field::kField);
    auto f = t.infer().assoc_items().field_of(*owner, std::string(text_of(name, checks.text())));
    if (!f) continue;
    t.value(field(init, Field::kValue), t.infer().field_type(*f, owner_ty, 0));
  }
}

void check_assignment(FileChecks& checks, TSNode expr) {
  TSNode left = field(expr, Field::kLeft);
  if (kind(left) != Kind::kIdentifier) return;
  // `x = 2` among a format macro's arguments names an argument.
  if (kind(parent_of(expr)) == Kind::kArguments && is_standard_call(checks, parent_of(expr))) return;
  TypeChecks t(checks, expr);
  const Ty expected = t.infer().type_of_expr(left, 0);
  t.expected_from(left);
  t.value(field(expr, Field::kRight), expected);
}

void check_constant(FileChecks& checks, TSNode item) {
  TSNode type = field(item, Field::kType);
  TSNode value = field(item, Field::kValue);
  if (is_null(type) || is_null(value)) return;
  TypeChecks t(checks, item);
  t.value(value, t.infer().lower_type(type, nullptr, 0));
}

}  // namespace

void check_types(FileChecks& checks, TSNode node) {
  switch (kind(node)) {
    case Kind::kLetDeclaration:
      check_let(checks, node);
      break;
    case Kind::kCallExpression:
      check_arguments(checks, node);
      break;
    case Kind::kReturnExpression:
      check_return(checks, node);
      break;
    case Kind::kFunctionItem:
      check_function_tail(checks, node);
      break;
    case Kind::kIfExpression:
    case Kind::kWhileExpression:
      check_condition(checks, node);
      break;
    case Kind::kStructExpression:
      check_field_values(checks, node);
      break;
    case Kind::kAssignmentExpression:
      check_assignment(checks, node);
      break;
    case Kind::kConstItem:
    case Kind::kStaticItem:
      check_constant(checks, node);
      break;
    default:
      break;
  }
}

}  // namespace kovix::rust_engine::findings
