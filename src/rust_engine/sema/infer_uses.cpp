// Types that a binding's later uses decide: `let mut buf = [0; 4]; r.read_exact(&mut buf)` makes
// the literal a `u8`; `let mut v = Vec::new(); v.push(1u8)` makes `v` a `Vec<u8>`; `let x: Vec<_>`
// is not needed when `x` is returned. Each use is read for what it asks of the binding's type; a
// use that cannot be read leaves a literal's type open rather than guessing its fallback.

#include <algorithm>
#include <array>

#include "rust_engine/def/expansion_store.hpp"
#include "rust_engine/def/question_pause.hpp"
#include "rust_engine/sema/infer.hpp"

namespace kovix::rust_engine::sema {
namespace {

bool is_int_name(std::string_view t) {
  static constexpr std::array<std::string_view, 12> names = {"i8", "i16", "i32", "i64", "i128", "isize",
                                                             "u8", "u16", "u32", "u64", "u128", "usize"};
  return std::find(names.begin(), names.end(), t) != names.end();
}

bool is_float_name(std::string_view t) { return t == "f32" || t == "f64"; }

bool is_comparison(std::string_view op) {
  return op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

// The literals' types in `init` that the same places of `use` decide. Two uses that decide
// differently mean one of them was misread: `conflict` is set and no type is taken.
void scalars_in(const Ty& init, const Ty& use, std::string& int_ty, std::string& float_ty, bool& conflict) {
  if (undecided(use)) return;
  auto take = [&](std::string& into, bool fits) {
    if (!fits) return;
    if (into.empty())
      into = use.text;
    else if (into != use.text)
      conflict = true;
  };
  if (init.open == Ty::Open::kInt) return take(int_ty, is_int_name(use.text));
  if (init.open == Ty::Open::kFloat) return take(float_ty, is_float_name(use.text));
  if (init.elem && use.elem) scalars_in(*init.elem, *use.elem, int_ty, float_ty, conflict);
  if (init.deref && use.deref) scalars_in(*init.deref, *use.deref, int_ty, float_ty, conflict);
  if (init.pointee && use.pointee) scalars_in(*init.pointee, *use.pointee, int_ty, float_ty, conflict);
  if (init.tuple && use.tuple && init.tuple->size() == use.tuple->size()) {
    for (std::size_t i = 0; i < init.tuple->size(); ++i)
      scalars_in((*init.tuple)[i], (*use.tuple)[i], int_ty, float_ty, conflict);
  }
  for (std::size_t i = 0; i < init.args.size() && i < use.args.size(); ++i)
    scalars_in(init.args[i], use.args[i], int_ty, float_ty, conflict);
}

bool same_adt(const Ty& a, const Ty& b) {
  if (a.adt && b.adt) return *a.adt == *b.adt;
  if (a.local && b.local) return same_symbol(*a.local, *b.local);
  return false;
}

// A better fact for one place: a known type over an open or unknown one.
void merge(Ty& into, const Ty& fact) {
  if (!informative(fact)) return;
  if (!informative(into) || (undecided(into) && !undecided(fact)) || (!into.known() && fact.known()))
    into = fact;
}

// Initialisers whose generic type's arguments later uses may tell: `Vec::new()`, `vec![]`, `None`.
bool generic_value(Kind k) {
  switch (k) {
    case Kind::kCallExpression:
    case Kind::kMacroInvocation:
    case Kind::kIdentifier:
    case Kind::kScopedIdentifier:
    case Kind::kStructExpression:
      return true;
    default:
      return false;
  }
}

// Initialisers whose type only a use can tell.
bool decided_by_use(TSNode value, std::string_view text) {
  if (kind(value) == Kind::kTryExpression) {
    auto kids = named_children(value);
    return !kids.empty() && decided_by_use(kids.front(), text);
  }
  if (kind(value) != Kind::kCallExpression) return false;
  TSNode function = field(value, Field::kFunction);
  if (kind(function) == Kind::kGenericFunction) {
    // Its turbofish says what it makes, unless it is all holes (`parse::<_>()`).
    for (TSNode a : named_children(field(function, Field::kTypeArguments))) {
      if (text_of(a, text) != "_") return false;
    }
    function = field(function, Field::kFunction);
  }
  if (kind(function) == Kind::kScopedIdentifier) {
    std::string_view last = text_of(field(function, Field::kName), text);
    return last == "default";
  }
  if (kind(function) != Kind::kFieldExpression) return false;
  std::string_view name = text_of(field(function, Field::kField), text);
  TSNode receiver = field(function, Field::kValue);
  if (name == "unwrap" || name == "expect") return decided_by_use(receiver, text);
  return name == "collect" || name == "into" || name == "parse" || name == "try_into" || name == "sum" ||
         name == "product" || name == "unwrap_or_default";
}

// Whether an expression is made of number literals alone (`1`, `-2`, `(3 + 4) * 5`), so that its
// open type is its own fallback.
bool is_literal_value(TSNode e) {
  switch (kind(e)) {
    case Kind::kIntegerLiteral:
    case Kind::kFloatLiteral:
      return true;
    case Kind::kUnaryExpression:
    case Kind::kBinaryExpression:
    case Kind::kParenthesizedExpression: {
      auto kids = named_children(e);
      return !kids.empty() && std::all_of(kids.begin(), kids.end(), is_literal_value);
    }
    default:
      return false;
  }
}

bool is_format_macro(std::string_view name) {
  return name == "println" || name == "print" || name == "eprintln" || name == "eprint" || name == "format" ||
         name == "write" || name == "writeln" || name == "panic" || name == "format_args" || name == "dbg";
}

// The identifiers in `node` that may use a local, in order, outside nested items (which cannot see
// a local).
template <typename Out>
void each_use(TSNode node, const Out& out) {
  Kind k = kind(node);
  if (k == Kind::kIdentifier) {
    out(node);
    return;
  }
  if ((is_grammar_item(k) && k != Kind::kAttributeItem) || k == Kind::kClosureParameters) return;
  // The patterns that bind names are no uses.
  TSNode pattern = k == Kind::kLetDeclaration || k == Kind::kForExpression || k == Kind::kMatchArm ||
                           k == Kind::kLetCondition
                       ? field(node, Field::kPattern)
                       : TSNode{};
  for (TSNode c : named_children(node)) {
    if (!same_node(c, pattern)) {
      each_use(c, out);
    } else if (kind(c) == Kind::kMatchPattern) {
      each_use(field(c, Field::kCondition), out);  // an arm's guard
    }
  }
}

// Identifiers spelled `name` in `node`.
void collect_uses(TSNode node, std::string_view name, std::string_view text, std::vector<TSNode>& out) {
  each_use(node, [&](TSNode id) {
    if (text_of(id, text) == name) out.push_back(id);
  });
}

// The type names (`T`) a written type mentions.
// Walks a written type beside the type it stands for, into generic arguments and tuple elements
// alike; `at` sees each written node with its type first, and returns true where it took the node
// (its parts are then left alone).
template <typename At>
void walk_written_type(TSNode written, const Ty& ty, const At& at) {
  if (at(written, ty)) return;
  const Kind k = kind(written);
  if (k == Kind::kGenericType) {
    std::size_t i = 0;
    for (TSNode a : named_children(field(written, Field::kTypeArguments))) {
      if (kind(a) == Kind::kLifetime) continue;
      if (i < ty.args.size()) walk_written_type(a, ty.args[i], at);
      ++i;
    }
  } else if (k == Kind::kTupleType && ty.tuple) {
    auto elems = named_children(written);
    for (std::size_t i = 0; i < elems.size() && i < ty.tuple->size(); ++i)
      walk_written_type(elems[i], (*ty.tuple)[i], at);
  }
}

bool mentions(TSNode type, const std::vector<std::string_view>& names, std::string_view text) {
  if (kind(type) == Kind::kTypeIdentifier)
    return std::find(names.begin(), names.end(), text_of(type, text)) != names.end();
  for (TSNode c : named_children(type)) {
    if (mentions(c, names, text)) return true;
  }
  return false;
}

}  // namespace

bool coercion_free(const Ty& ty) {
  if (!ty.known() || undecided(ty) || ty.refs > 0 || ty.pointee || ty.text == "!") return false;
  const std::string& t = ty.text;
  if (t.starts_with("&") || t.starts_with("*") || t.starts_with("impl ") || t.starts_with("dyn ") ||
      t.starts_with("fn(") || t.starts_with("unsafe ") || t.starts_with("extern "))
    return false;
  static constexpr std::array<std::string_view, 10> unsizing = {
      "Box<",  "Rc<",      "Arc<",        "Weak<",    "Pin<",
      "Cell<", "RefCell<", "UnsafeCell<", "NonNull<", "SyncUnsafeCell<"};
  return std::none_of(unsizing.begin(), unsizing.end(), [&](std::string_view u) { return t.starts_with(u); });
}

Infer::UseFact Infer::through_refs(Ty ty, int refs) {
  UseFact fact{true, {}, refs > 0, true};
  if (!informative(ty)) return fact;
  for (int i = 0; i < refs; ++i) {
    if (ty.refs == 0) return {};
    ty = strip_ref(std::move(ty));
  }
  fact.ty = std::move(ty);
  return fact;
}

Ty Infer::solve_let(TSNode let, TSNode ident, Ty init, int depth) const {
  bool is_for = kind(let) == Kind::kForExpression;
  if (depth > kMaxDepth || (!is_for && kind(parent_of(let)) != Kind::kBlock)) return init;
  TSNode value = field(let, Field::kValue);
  // An initialiser of a type not known here takes the one an exact use asks for.
  bool open = undecided(init) || is_for || (init.has_adt() && !init.known() && generic_value(kind(value))) ||
              !informative(init);
  if (!open) return init;
  // A use that leads back to the binding sees its initialiser.
  const BodyCache::Key key{view().text.data(), view().file, ts_node_start_byte(ident)};
  return cache_->solve_once(key, init, [&] { return solve_from_uses(let, ident, init, depth); });
}

Ty Infer::exact_from_uses(TSNode ident, const std::vector<TSNode>& scope, int depth) const {
  const BodyCache::Key key{view().text.data(), view().file, ts_node_start_byte(ident)};
  return cache_->solve_once(key, Ty{}, [&] {
    std::string_view name = text_of(ident, view().text);
    std::vector<TSNode> uses;
    for (TSNode n : scope) collect_uses(n, name, view().text, uses);
    Ty out;
    bool clash = false;
    for (TSNode use : uses) {
      if (!is_null(ancestor_of_kind(use, Kind::kTokenTree))) continue;
      Kind pk = kind(parent_of(use));
      if (pk == Kind::kScopedIdentifier || pk == Kind::kScopedTypeIdentifier) continue;
      auto s = resolver().resolve_single(use, std::string(name), Ns::kValues, depth + 1);
      if (!s || s->nav.file != view().file || !s->nav.focus_range || *s->nav.focus_range != range_of(ident))
        continue;
      UseFact fact = use_fact(use, Ty{}, depth + 1);
      if (!fact.understood || !fact.expected || fact.through_ref || !coercion_free(fact.ty)) continue;
      if (out.known() && out.text != fact.ty.text) clash = true;
      out = std::move(fact.ty);
    }
    if (clash) out = Ty{};
    return out;
  });
}

Ty Infer::solve_from_uses(TSNode let, TSNode ident, const Ty& init, int depth) const {
  TSNode value = field(let, Field::kValue);
  std::string_view name = text_of(ident, view().text);
  std::vector<TSNode> uses;
  bool is_for = kind(let) == Kind::kForExpression;
  if (is_for)
    collect_uses(field(let, Field::kBody), name, view().text, uses);
  else
    uses_after(let, name, uses);
  enum class Shape { kLiterals, kArguments, kWhole };
  Shape shape = undecided(init) ? Shape::kLiterals : informative(init) ? Shape::kArguments : Shape::kWhole;
  // A value whose type this reading does not know (no generic call left open for its uses): only
  // the places that ask for a type no coercion reaches tell it, and they must agree.
  const bool exact_only =
      shape == Shape::kWhole && !is_for && !is_null(value) && !decided_by_use(value, view().text);
  bool understood = true;
  std::string int_ty, float_ty;
  bool conflict = false;
  std::vector<Ty> args = init.args;
  Ty whole;
  for (TSNode use : uses) {
    TSNode tree = ancestor_of_kind(use, Kind::kTokenTree);
    if (!is_null(tree)) {
      // Inside a macro call: the formatting macros only show their arguments.
      TSNode call = ancestor_of_kind(tree, Kind::kMacroInvocation);
      if (is_format_macro(text_of(path_last_type(field(call, Field::kMacro)), view().text))) continue;
      // A local declared without a value that a macro call assigns: the value's type.
      if (shape == Shape::kWhole && is_null(value) && !is_for) {
        Ty assigned = macro_assigned_type(call, use, depth + 1);
        if (informative(assigned)) {
          merge(whole, assigned);
          continue;
        }
      }
      understood = false;
      continue;
    }
    Kind pk = kind(parent_of(use));
    if (pk == Kind::kScopedIdentifier || pk == Kind::kScopedTypeIdentifier) continue;
    auto s = resolver().resolve_single(use, std::string(name), Ns::kValues, depth + 1);
    if (!s || s->nav.file != view().file || !s->nav.focus_range || *s->nav.focus_range != range_of(ident))
      continue;
    UseFact fact = use_fact(use, init, depth + 1);
    if (exact_only) {
      if (!fact.understood || !fact.expected || fact.through_ref || !coercion_free(fact.ty)) continue;
      if (whole.known() && whole.text != fact.ty.text) return init;
      whole = std::move(fact.ty);
      continue;
    }
    if (!fact.understood || (shape == Shape::kWhole && fact.through_ref && informative(fact.ty))) {
      understood = false;
      continue;
    }
    if (!informative(fact.ty)) continue;
    switch (shape) {
      case Shape::kLiterals:
        scalars_in(init, fact.ty, int_ty, float_ty, conflict);
        break;
      case Shape::kArguments:
        if (same_adt(init, fact.ty)) {
          for (std::size_t i = 0; i < fact.ty.args.size(); ++i) {
            if (i >= args.size()) args.resize(i + 1);
            merge(args[i], fact.ty.args[i]);
          }
        } else if (fact.ty.elem && !fact.ty.has_adt()) {
          // A slice asked of a vector (through deref): its items.
          const Item* item = init.adt ? db().item(*init.adt) : nullptr;
          if (item && (item->name == "Vec" || item->name == "VecDeque")) {
            if (args.empty()) args.resize(1);
            merge(args[0], *fact.ty.elem);
          }
        }
        break;
      case Shape::kWhole:
        merge(whole, fact.ty);
        break;
    }
  }
  Ty out = init;
  if (conflict) return out;
  if (shape == Shape::kLiterals && (!int_ty.empty() || !float_ty.empty())) {
    Infer again = *this;
    again.literals_ = LiteralTypes{range_of(value), int_ty, float_ty};
    out = is_for ? again.item_type(value, depth + 1) : again.type_of_expr(value, depth + 1);
    // A copy of another local (`let old = i`) holds no literal to retype: the uses' type is its own.
    const std::string& asked = out.open == Ty::Open::kInt ? int_ty : float_ty;
    if (kind(value) == Kind::kIdentifier && out.open != Ty::Open::kNo && !asked.empty())
      out = Ty{asked, std::nullopt, 0};
  } else if (shape == Shape::kArguments) {
    out = with_type_args(init, std::move(args));
  } else if (shape == Shape::kWhole && informative(whole)) {
    out = whole;
  }
  // A literal's type that another local's open type makes (`let shift = 64 - n * 6` with `n` open)
  // is that local's, which its own uses decide: no fallback here.
  if (shape == Shape::kLiterals && int_ty.empty() && float_ty.empty() && open_through_local(value, depth))
    return out;
  return understood ? decided(std::move(out)) : out;
}

void Infer::uses_after(TSNode stmt, std::string_view name, std::vector<TSNode>& out) const {
  TSNode block = parent_of(stmt);
  const BodyCache::BlockKey key{view().text.data(), range_of(block).start};
  auto& index = cache_->blocks[key];
  if (!index) {
    // One walk of the block's statements for all the names they use.
    auto made = std::make_shared<BodyCache::BlockUses>();
    std::size_t i = 0;
    for (TSNode s : named_children(block)) {
      pause_point();
      made->statement_at.emplace(range_of(s).start, i);
      each_use(s, [&](TSNode id) { made->by_name[text_of(id, view().text)].emplace_back(i, id); });
      ++i;
    }
    index = std::move(made);
  }
  auto at = index->statement_at.find(range_of(stmt).start);
  auto uses = index->by_name.find(name);
  if (at == index->statement_at.end() || uses == index->by_name.end()) return;
  for (const auto& [in, id] : uses->second) {
    if (in > at->second) out.push_back(id);
  }
}

bool Infer::open_through_local(TSNode expr, int depth) const {
  Kind k = kind(expr);
  if (k == Kind::kClosureExpression || k == Kind::kBlock || is_null(expr)) return false;
  if (k == Kind::kIdentifier) return undecided(type_of_expr(expr, depth + 1));
  if (k == Kind::kFieldExpression || k == Kind::kCallExpression)
    return open_through_local(field(expr, k == Kind::kCallExpression ? Field::kFunction : Field::kValue),
                              depth);
  for (TSNode c : named_children(expr)) {
    if (open_through_local(c, depth)) return true;
  }
  return false;
}

Infer::UseFact Infer::use_fact(TSNode use, const Ty& current, int depth) const {
  if (depth > kMaxDepth) return {};
  TSNode e = use;
  int refs = 0;
  for (int step = 0; step < 16; ++step) {
    TSNode p = parent_of(e);
    Kind pk = kind(p);
    if (pk == Kind::kParenthesizedExpression) {
      e = p;
      continue;
    }
    if (pk == Kind::kReferenceExpression) {
      ++refs;
      e = p;
      continue;
    }
    if (pk == Kind::kExpressionStatement && !text_of(p, view().text).ends_with(";") &&
        kind(parent_of(p)) == Kind::kBlock) {
      // A block-like expression ending its block without `;` is the block's value.
      auto kids = argument_values(parent_of(p), view().text);
      if (!kids.empty() && same_node(kids.back(), p)) {
        e = p;
        continue;
      }
    }
    if (pk == Kind::kTypeCastExpression || pk == Kind::kExpressionStatement) return {true, {}};
    if (pk == Kind::kUnaryExpression) {
      std::string_view op = text_of(ts_node_child(p, 0), view().text);
      if (refs > 0 || (op != "-" && op != "!") || is_try_call(p, view().text)) return {};
      e = p;  // the same type as the operand
      continue;
    }
    if (pk == Kind::kBinaryExpression || pk == Kind::kCompoundAssignmentExpr) {
      if (refs > 0) return {};
      std::string_view op = text_of(field(p, Field::kOperator), view().text);
      if (op == "&&" || op == "||") return {};
      bool is_left = same_node(field(p, Field::kLeft), e);
      TSNode other = field(p, is_left ? Field::kRight : Field::kLeft);
      if (op == "<<" || op == ">>" || op == "<<=" || op == ">>=") {
        // A shift's amount has a type of its own; its value has the shifted one's.
        if (!is_left || pk == Kind::kCompoundAssignmentExpr) return {true, {}};
        e = p;
        continue;
      }
      Ty o = type_of_expr(other, depth + 1);
      if (!is_comparison(op)) {
        // Arithmetic takes a number by reference too (`sum += x` with `x: &f64`).
        while (o.refs > 0 && o.known()) o = strip_ref(std::move(o));
      }
      if (o.known() && !undecided(o)) {
        if (is_comparison(op) || is_builtin_type(o.text)) return {true, o};
        return {};
      }
      if (!undecided(o)) return {};
      if (is_comparison(op) || pk == Kind::kCompoundAssignmentExpr) return {true, {}};
      e = p;  // an operation on two open literals' types has their type
      continue;
    }
    if (pk == Kind::kAssignmentExpression) {
      if (refs > 0) return {};
      bool is_left = same_node(field(p, Field::kLeft), e);
      TSNode other = field(p, is_left ? Field::kRight : Field::kLeft);
      Ty o = type_of_expr(other, depth + 1);
      if (!informative(o)) return {};
      // Another local whose type is still open (`save = idx`) tells nothing, and its fallback is
      // not this one's: its own uses may decide it where this reading cannot see.
      if (undecided(o) && !is_literal_value(other)) return {};
      return {true, o};
    }
    if (pk == Kind::kLetDeclaration) {
      if (!same_node(field(p, Field::kValue), e)) return {};
      TSNode type = field(p, Field::kType);
      TSNode pattern = field(p, Field::kPattern);
      if (!is_null(type)) return through_refs(lower_type(type, nullptr, depth + 1), refs);
      if (kind(pattern) == Kind::kIdentifier) return through_refs(type_of_binding(pattern, depth + 1), refs);
      return {};
    }
    if (pk == Kind::kArguments) {
      Ty param;
      bool narrowing = false;
      bool slice_index = false;
      if (!parameter_type(p, e, param, depth, &narrowing, &slice_index)) return {};
      if (slice_index && refs == 0 && current.open == Ty::Open::kInt)
        return {true, Ty{"usize", std::nullopt, 0}};
      if (!informative(param) && refs == 0 && current.has_adt() && !current.known())
        return projection_fact(p, e, current, depth);
      if (!informative(param) && narrowing) return {};
      return through_refs(std::move(param), refs);
    }
    if (pk == Kind::kTupleExpression) {
      // An element of a tuple: the element of the type asked of the tuple.
      auto kids = argument_values(p, view().text);
      auto at = std::find_if(kids.begin(), kids.end(), [&](TSNode k) { return same_node(k, e); });
      UseFact whole = use_fact(p, Ty{}, depth + 1);
      if (!whole.understood || at == kids.end()) return {};
      if (!informative(whole.ty)) return {true, {}};
      if (!whole.ty.tuple || whole.ty.tuple->size() != kids.size()) return {};
      return through_refs((*whole.ty.tuple)[static_cast<std::size_t>(at - kids.begin())], refs);
    }
    if (pk == Kind::kReturnExpression) {
      auto ret = enclosing_return_type(p, depth);
      return ret ? through_refs(std::move(*ret), refs) : UseFact{};
    }
    if (pk == Kind::kBlock) {
      // The tail of a function's body is what it returns; of a closure's, what the closure must.
      auto kids = argument_values(p, view().text);
      if (kids.empty() || !same_node(kids.back(), e)) return {};
      if (kind(parent_of(p)) == Kind::kClosureExpression && same_node(field(parent_of(p), Field::kBody), p)) {
        auto ret = closure_return_expected(parent_of(p), depth);
        return ret ? through_refs(std::move(*ret), refs) : UseFact{};
      }
      Kind outer = kind(parent_of(p));
      bool branch =
          outer == Kind::kElseClause ||
          (outer == Kind::kIfExpression && same_node(field(parent_of(p), Field::kConsequence), p)) ||
          (outer == Kind::kMatchArm && same_node(field(parent_of(p), Field::kValue), p));
      if (branch) {
        // A branch's value is asked what the whole is.
        TSNode whole = outer == Kind::kMatchArm ? ancestor_of_kind(parent_of(p), Kind::kMatchExpression)
                                                : ancestor_of_kind(parent_of(p), Kind::kIfExpression);
        if (refs > 0 || is_null(whole)) return {};
        return use_fact(whole, Ty{}, depth + 1);
      }
      if (outer == Kind::kFunctionItem) {
        auto ret = enclosing_return_type(p, depth);
        return ret ? through_refs(std::move(*ret), refs) : UseFact{};
      }
      // A block as a value (a field's, an argument's, a `let`'s, a returned one) or in an unsafe
      // block is asked what its place asks; a loop's body, an async or try block's is not.
      if (outer == Kind::kLoopExpression || outer == Kind::kWhileExpression ||
          outer == Kind::kForExpression || outer == Kind::kAsyncBlock || outer == Kind::kTryBlock ||
          outer == Kind::kGenBlock || outer == Kind::kConstBlock || outer == Kind::kIfExpression ||
          outer == Kind::kMatchArm)
        return {};
      e = p;
      continue;
    }
    if (pk == Kind::kMatchArm && same_node(field(p, Field::kValue), e)) {
      if (refs > 0) return {};
      return use_fact(ancestor_of_kind(p, Kind::kMatchExpression), Ty{}, depth + 1);
    }
    if (pk == Kind::kMatchExpression && same_node(field(p, Field::kValue), e)) {
      if (refs > 0 || !current.has_adt() || current.known() || !current.adt) return {};
      return scrutinee_fact(p, current, depth);
    }
    if (pk == Kind::kClosureExpression && same_node(field(p, Field::kBody), e)) {
      auto ret = closure_return_expected(p, depth);
      return ret ? through_refs(std::move(*ret), refs) : UseFact{};
    }
    if (pk == Kind::kFieldInitializer || pk == Kind::kShorthandFieldInitializer) {
      TSNode expr = ancestor_of_kind(p, Kind::kStructExpression);
      auto s = resolver().struct_of(field(expr, Field::kName), depth);
      TSNode name = pk == Kind::kFieldInitializer ? field(p, Field::kField) : e;
      auto f = s ? assoc_items().field_of(*s, std::string(text_of(name, view().text))) : std::nullopt;
      if (!f) return {};
      Ty ty = field_type(*f, expected_owner(expr, *s, depth), depth + 1);
      return informative(ty) ? through_refs(std::move(ty), refs) : UseFact{};
    }
    if (pk == Kind::kIndexExpression) {
      auto kids = argument_values(p, view().text);
      if (kids.size() != 2) return {};
      if (same_node(kids[0], e)) {
        // What the item's place asks (`d[0] = max_distance`) is asked of the items.
        if (refs > 0 || !current.elem) return {true, {}};
        if (kind(kids[1]) == Kind::kRangeExpression) {
          // A part of it (`&mut buf[..n]`) is a slice of its items: what the part's place asks of
          // its items is asked of the whole's.
          Ty part;
          part.elem = current.elem;
          UseFact slice = use_fact(p, part, depth + 1);
          if (!slice.understood) return {};
          if (!informative(slice.ty)) return {true, {}};
          if (!slice.ty.elem || slice.ty.has_adt() || slice.ty.refs > 0) return {};
          Ty whole = current;
          whole.text.clear();
          whole.elem = slice.ty.elem;
          if (!whole.args.empty()) whole.args[0] = *slice.ty.elem;
          return {true, std::move(whole), slice.through_ref, false};
        }
        UseFact item = use_fact(p, *current.elem, depth + 1);
        if (!item.understood) return {};
        if (!informative(item.ty)) return {true, {}};
        Ty whole = current;
        whole.text.clear();
        whole.elem = std::make_shared<const Ty>(item.ty);
        if (!whole.args.empty()) whole.args[0] = item.ty;
        return {true, std::move(whole), item.through_ref, false};
      }
      if (refs > 0) return {};
      Ty base = type_of_expr(kids[0], depth + 1);
      while (base.refs > 0) base = strip_ref(base);
      // Arrays, slices and vectors are indexed by position.
      if (base.elem && !base.text.starts_with("Range")) return {true, Ty{"usize", std::nullopt, 0}};
      return {};
    }
    if (pk == Kind::kRangeExpression) {
      if (refs > 0) return {};
      for (TSNode c : argument_values(p, view().text)) {
        if (same_node(c, e)) continue;
        Ty o = type_of_expr(c, depth + 1);
        if (o.known() && !undecided(o)) return {true, o};
      }
      return {};
    }
    if (pk == Kind::kFieldExpression && same_node(field(p, Field::kValue), e)) {
      TSNode call = parent_of(p);
      if (refs == 0 && kind(call) == Kind::kCallExpression && same_node(field(call, Field::kFunction), p))
        return receiver_fact(call, current, depth);
      return {};
    }
    return {};
  }
  return {};
}

Infer::UseFact Infer::receiver_fact(TSNode call, const Ty& current, int depth) const {
  // A method of a literal whose type is open is an error to the compiler; nothing to learn.
  if (current.open != Ty::Open::kNo || !current.has_adt()) return {};
  TSNode function = field(call, Field::kFunction);
  auto m =
      method(current, std::string(text_of(field(function, Field::kField), view().text)), true, depth + 1);
  if (!m) return {};
  Infer at = for_file(m->symbol.nav.file);
  std::string_view text = at.view().text;
  TSNode decl = at.context().decl_node(m->symbol);
  TSNode impl = ancestor_of_kind(decl, Kind::kImplItem);
  if (is_null(decl)) return {};
  std::vector<std::string_view> impl_params =
      is_null(impl) ? std::vector<std::string_view>{} : type_parameter_names(impl, text);
  // Where each of the impl's parameters stands among the self type's arguments.
  std::vector<std::pair<std::string_view, std::size_t>> places;
  if (same_adt(m->self, current) && !is_null(impl) && kind(field(impl, Field::kType)) == Kind::kGenericType) {
    std::size_t i = 0;
    for (TSNode a : named_children(field(field(impl, Field::kType), Field::kTypeArguments))) {
      if (kind(a) == Kind::kLifetime) continue;
      if (kind(a) == Kind::kTypeIdentifier) places.emplace_back(text_of(a, text), i);
      ++i;
    }
  }
  std::vector<std::string_view> own = type_parameter_names(decl, text);
  // The method's own parameters whose bounds name the impl's (`I: IntoIterator<Item = T>`).
  bool own_tied = mentions(field(decl, Field::kTypeParameters), impl_params, text) ||
                  mentions(child_of_kind(decl, Kind::kWhereClause), impl_params, text);
  std::vector<TSNode> params;
  for (TSNode p : named_children(field(decl, Field::kParameters))) {
    if (kind(p) == Kind::kParameter) params.push_back(p);
  }
  std::vector<TSNode> values = argument_values(field(call, Field::kArguments), view().text);
  UseFact fact{true, {}};
  fact.ty.adt = current.adt;
  fact.ty.local = current.local;
  for (std::size_t i = 0; i < params.size() && i < values.size(); ++i) {
    TSNode type = field(params[i], Field::kType);
    int refs = 0;
    while (kind(type) == Kind::kReferenceType) {
      type = field(type, Field::kType);
      ++refs;
    }
    auto place = std::find_if(places.begin(), places.end(), [&](const auto& pl) {
      return kind(type) == Kind::kTypeIdentifier && pl.first == text_of(type, text);
    });
    if (place != places.end()) {
      Ty arg = type_of_expr(values[i], depth + 1);
      for (int r = 0; r < refs && informative(arg); ++r) arg = strip_ref(std::move(arg));
      if (!informative(arg)) continue;
      if (fact.ty.args.size() <= place->second) fact.ty.args.resize(place->second + 1);
      fact.ty.args[place->second] = std::move(arg);
      continue;
    }
    if (mentions(type, impl_params, text) || (own_tied && mentions(type, own, text))) return {};
  }
  chained_fact(call, decl, text, places, fact, depth);
  return fact;
}

void Infer::chained_fact(TSNode call, TSNode decl, std::string_view decl_text,
                         const std::vector<std::pair<std::string_view, std::size_t>>& places, UseFact& fact,
                         int depth) const {
  // `counts.entry(k).or_insert(0usize)`: the method returns a type written with the impl's
  // parameters (`Entry<'_, K, V>`), and that type's method takes one of them as an argument.
  TSNode outer_fn = parent_of(call);
  TSNode outer = parent_of(outer_fn);
  TSNode ret = field(decl, Field::kReturnType);
  if (places.empty() || kind(ret) != Kind::kGenericType || kind(outer_fn) != Kind::kFieldExpression ||
      kind(outer) != Kind::kCallExpression || !same_node(field(outer_fn, Field::kValue), call) ||
      !same_node(field(outer, Field::kFunction), outer_fn))
    return;
  std::vector<TSNode> written;  // the return type's type arguments
  for (TSNode a : named_children(field(ret, Field::kTypeArguments))) {
    if (kind(a) != Kind::kLifetime) written.push_back(a);
  }
  Ty made = type_of_expr(call, depth + 1);
  if (!made.has_adt()) return;
  auto m = method(made, std::string(text_of(field(outer_fn, Field::kField), view().text)), true, depth + 1);
  if (!m || !same_adt(m->self, made)) return;
  Infer there = for_file(m->symbol.nav.file);
  std::string_view there_text = there.view().text;
  TSNode outer_decl = there.context().decl_node(m->symbol);
  TSNode outer_impl = ancestor_of_kind(outer_decl, Kind::kImplItem);
  if (is_null(outer_impl) || kind(field(outer_impl, Field::kType)) != Kind::kGenericType) return;
  // The outer impl's parameters by their place among its self type's arguments.
  std::vector<std::pair<std::string_view, std::size_t>> outer_places;
  std::size_t i = 0;
  for (TSNode a : named_children(field(field(outer_impl, Field::kType), Field::kTypeArguments))) {
    if (kind(a) == Kind::kLifetime) continue;
    if (kind(a) == Kind::kTypeIdentifier) outer_places.emplace_back(text_of(a, there_text), i);
    ++i;
  }
  std::vector<TSNode> params;
  for (TSNode p : named_children(field(outer_decl, Field::kParameters))) {
    if (kind(p) == Kind::kParameter) params.push_back(p);
  }
  std::vector<TSNode> values = argument_values(field(outer, Field::kArguments), view().text);
  for (std::size_t k = 0; k < params.size() && k < values.size(); ++k) {
    TSNode type = field(params[k], Field::kType);
    if (kind(type) != Kind::kTypeIdentifier) continue;
    auto op = std::find_if(outer_places.begin(), outer_places.end(),
                           [&](const auto& pl) { return pl.first == text_of(type, there_text); });
    if (op == outer_places.end() || op->second >= written.size() ||
        kind(written[op->second]) != Kind::kTypeIdentifier)
      continue;
    auto place = std::find_if(places.begin(), places.end(), [&](const auto& pl) {
      return pl.first == text_of(written[op->second], decl_text);
    });
    if (place == places.end()) continue;
    Ty arg = type_of_expr(values[k], depth + 1);
    if (!informative(arg)) continue;
    if (fact.ty.args.size() <= place->second) fact.ty.args.resize(place->second + 1);
    if (!informative(fact.ty.args[place->second])) fact.ty.args[place->second] = std::move(arg);
  }
}

std::optional<Infer::ArgumentCall> Infer::argument_call(TSNode arguments, TSNode arg, bool with_turbofish,
                                                        int depth) const {
  TSNode call = parent_of(arguments);
  if (kind(call) != Kind::kCallExpression) return std::nullopt;
  std::vector<TSNode> values = argument_values(arguments, view().text);
  auto at_arg = std::find_if(values.begin(), values.end(), [&](TSNode v) { return same_node(v, arg); });
  if (at_arg == values.end()) return std::nullopt;
  ArgumentCall out;
  out.call = call;
  out.index = static_cast<std::size_t>(at_arg - values.begin());
  TSNode function = field(call, Field::kFunction);
  if (kind(function) == Kind::kGenericFunction) {
    if (!with_turbofish) return std::nullopt;
    function = field(function, Field::kFunction);
  }
  out.method_syntax = kind(function) == Kind::kFieldExpression;
  if (out.method_syntax) {
    Ty recv = type_of_expr(field(function, Field::kValue), depth + 1);
    auto m = method(recv, std::string(text_of(field(function, Field::kField), view().text)), true, depth + 1);
    if (!m) return std::nullopt;
    out.callee = m->symbol;
    out.self = m->self;
  } else {
    out.callee = resolver().resolve_path(function, Ns::kValues, depth + 1);
  }
  return out;
}

bool Infer::parameter_type(TSNode arguments, TSNode arg, Ty& out, int depth, bool* narrowing_bound,
                           bool* slice_index) const {
  auto site = argument_call(arguments, arg, true, depth);
  if (!site) return false;
  const auto& [call, index, method_syntax, callee, self] = *site;
  if (callee && !method_syntax &&
      (callee->kind == SymbolKind::kStruct || callee->kind == SymbolKind::kVariant)) {
    // A tuple struct's or variant's field, its type parameters those of the type asked of the value.
    auto f = assoc_items().field_of(*callee, std::to_string(index));
    if (!f) return false;
    Ty ty = field_type(*f, expected_owner(call, *callee, depth), depth + 1);
    if (!informative(ty)) return false;
    out = std::move(ty);
    return true;
  }
  if (!callee || (callee->kind != SymbolKind::kFunction && callee->kind != SymbolKind::kMethod)) return false;
  Infer at = for_file(callee->nav.file);
  at.generics_unknown_ = true;
  TSNode decl = at.context().decl_node(*callee);
  TSNode impl = ancestor_of_kind(decl, Kind::kImplItem);
  if (method_syntax && !is_null(impl)) at.bind(field(impl, Field::kType), self, impl);
  std::vector<TSNode> params = call_parameters(decl, method_syntax);
  if (index >= params.size() || kind(params[index]) != Kind::kParameter) return false;
  TSNode type = field(params[index], Field::kType);
  Ty lowered = at.lower_type(type, method_syntax ? &self : nullptr, depth + 1);
  if (lowered.known() || (informative(lowered) && !lowered.bounds.empty())) {
    out = std::move(lowered);
    return true;
  }
  // A parameter of the callee's own type parameter or of `impl Trait` asks only for its bounds.
  // Those every number type meets leave a literal its fallback; any other may hold for one number
  // type alone (`I: SliceIndex<[T]>` is `usize`), which this reading does not tell, so such a use
  // is not understood.
  auto any_number_meets = [&](const std::vector<Symbol>& bounds) {
    static constexpr std::string_view kEveryNumber[] = {
        "Debug",    "Display",  "Clone",    "Copy",  "PartialEq", "Eq",       "PartialOrd",
        "Ord",      "Hash",     "Default",  "Send",  "Sync",      "Sized",    "Unpin",
        "ToString", "LowerHex", "UpperHex", "Octal", "Binary",    "LowerExp", "UpperExp"};
    return std::all_of(bounds.begin(), bounds.end(), [&](const Symbol& b) {
      if (b.def && b.def->kind == Def::Kind::kItem && !is_std_crate(b.def->crate)) return false;
      return std::find(std::begin(kEveryNumber), std::end(kEveryNumber), b.nav.name) !=
             std::end(kEveryNumber);
    });
  };
  TSNode inner = type;
  while (kind(inner) == Kind::kReferenceType) inner = field(inner, Field::kType);
  if (kind(inner) == Kind::kAbstractType) {
    if (narrowing_bound) *narrowing_bound = !any_number_meets(at.resolver().trait_bounds(inner, depth + 1));
    return true;
  }
  if (kind(inner) == Kind::kTypeIdentifier) {
    auto s = at.resolver().resolve_path(inner, Ns::kTypes, depth + 1);
    if (s && s->kind == SymbolKind::kTypeParam) {
      if (narrowing_bound) *narrowing_bound = !any_number_meets(at.resolver().param_bounds(*s, depth + 1));
      // A slice's position (`get<I: SliceIndex<[T]>>`): of the integers only `usize` is one.
      if (slice_index && same_node(inner, type)) {
        for (const Symbol& b : at.resolver().param_bounds(*s, depth + 1))
          *slice_index = *slice_index || b.nav.name == "SliceIndex";
      }
      return true;
    }
  }
  if (informative(lowered)) {
    out = std::move(lowered);
    return true;
  }
  return false;
}

Ty Infer::expected_owner(TSNode value, const Symbol& ctor, int depth) const {
  Ty plain = adt_ty(ctor);
  if (plain.known() || !plain.has_adt() || depth > kMaxDepth) return Ty{};
  UseFact fact = use_fact(value, Ty{}, depth + 1);
  if (!fact.understood || !same_adt(fact.ty, plain) || fact.ty.refs != 0) return Ty{};
  return fact.ty;
}

Infer::UseFact Infer::projection_fact(TSNode arguments, TSNode arg, const Ty& current, int depth) const {
  if (depth > kMaxDepth) return {};
  // A turbofish may say what the argument is.
  auto site = argument_call(arguments, arg, false, depth);
  if (!site) return {};
  const auto& [call, index, method_syntax, callee, self] = *site;
  if (!callee || (callee->kind != SymbolKind::kFunction && callee->kind != SymbolKind::kMethod)) return {};
  Infer at = for_file(callee->nav.file);
  std::string_view text = at.view().text;
  TSNode decl = at.context().decl_node(*callee);
  std::vector<TSNode> params = call_parameters(decl, method_syntax);
  if (index >= params.size() || kind(params[index]) != Kind::kParameter) return {};
  // The argument stands for one of the callee's own type parameters, `V`.
  TSNode type = field(params[index], Field::kType);
  if (kind(type) != Kind::kTypeIdentifier) return {};
  auto param = at.resolver().resolve_path(type, Ns::kTypes, depth + 1);
  if (!param || param->kind != SymbolKind::kTypeParam ||
      !same_node(parent_of(ancestor_of_kind(at.context().decl_node(*param), Kind::kTypeParameters)), decl))
    return {};
  std::string_view v = text_of(type, text);
  // What the place the call stands in asks of its value gives `V::Value` where the callee's return
  // type names it (`Result<V::Value, Self::Error>` asked to be a `Result<Vec<T>, E>`).
  UseFact asked = use_fact(call, Ty{}, depth + 1);
  if (!asked.understood || !informative(asked.ty)) return {};
  std::vector<std::pair<std::string_view, Ty>> projected;
  walk_written_type(field(decl, Field::kReturnType), asked.ty, [&](TSNode w, const Ty& x) {
    if (kind(w) != Kind::kScopedTypeIdentifier || text_of(field(w, Field::kPath), text) != v) return false;
    if (x.known() && !undecided(x)) projected.emplace_back(text_of(field(w, Field::kName), text), x);
    return true;
  });
  if (projected.size() != 1) return {};
  const auto& [name, value] = projected.front();
  // The trait of V's bounds that declares the associated type, and the one impl of it for the
  // argument's type, whose `type Value = Vec<T>;` ties the type's parameters to what is asked.
  std::optional<Symbol> trait;
  for (const Symbol& t : at.resolver().with_supertraits(at.resolver().param_bounds(*param, depth), depth)) {
    if (t.def && t.def->kind == Def::Kind::kItem &&
        at.assoc_items().child_item(t.def->item, std::string(name), ItemKind::kTypeAlias)) {
      trait = t;
      break;
    }
  }
  if (!trait) return {};
  std::vector<std::pair<FileId, TSNode>> aliases;  // the `type Value = ..;` of each impl found
  if (current.local) {
    Infer in_block = for_file(current.local->nav.file);
    for (const auto& [item_name, s, inherent] :
         in_block.assoc_items().associated_items(current, false, false)) {
      if (inherent || item_name != name) continue;
      Infer there = in_block.for_file(s.nav.file);
      TSNode alias = there.context().decl_node(s);
      TSNode written = field(ancestor_of_kind(alias, Kind::kImplItem), Field::kTrait);
      if (kind(written) == Kind::kGenericType) written = field(written, Field::kType);
      if (kind(alias) == Kind::kTypeItem &&
          text_of(there.path_last_type(written), there.view().text) == trait->nav.name)
        aliases.emplace_back(s.nav.file, alias);
    }
  } else if (const auto* sites = impl_sites(current)) {
    for (const ImplSite& site : *sites) {
      if (!site.trait || *site.trait != trait->def->item) continue;
      auto alias = assoc_items().child_item(site.impl, std::string(name), ItemKind::kTypeAlias);
      if (!alias) return {};
      Infer there = for_file(alias->nav.file);
      aliases.emplace_back(alias->nav.file, there.context().decl_node(*alias));
    }
  }
  if (aliases.size() != 1) return {};
  Infer there = for_file(aliases.front().first);
  there.generics_unknown_ = true;
  TSNode alias = aliases.front().second;
  TSNode impl = ancestor_of_kind(alias, Kind::kImplItem);
  there.bind(field(alias, Field::kType), value, impl);
  Ty made = there.lower_type(field(impl, Field::kType), nullptr, depth + 1);
  if (!same_adt(made, current)) return {};
  UseFact fact{true, std::move(made)};
  return fact;
}

Infer::UseFact Infer::scrutinee_fact(TSNode match, const Ty& current, int depth) const {
  if (depth > kMaxDepth) return {};
  const Item* owner = db().item(*current.adt);
  TSNode owner_node = owner ? context().item_node(*current.adt, context().node_kind_of(*owner)) : TSNode{};
  if (is_null(owner_node)) return {};
  std::vector<std::pair<TSNode, Ty>> given;
  for (TSNode arm : named_children(field(match, Field::kBody))) {
    if (kind(arm) != Kind::kMatchArm) continue;
    TSNode pattern = named_children(field(arm, Field::kPattern)).empty()
                         ? TSNode{}
                         : named_children(field(arm, Field::kPattern)).front();
    if (kind(pattern) != Kind::kTupleStructPattern) continue;
    auto variant = resolver().resolve_path(field(pattern, Field::kType), Ns::kValues, depth + 1);
    if (!variant || variant->kind != SymbolKind::kVariant || !same_adt(adt_ty(*variant), current)) continue;
    std::size_t index = 0;
    for (TSNode c : named_children(pattern)) {
      if (same_node(c, field(pattern, Field::kType)) || kind(c) == Kind::kLineComment ||
          kind(c) == Kind::kBlockComment)
        continue;
      if (kind(c) == Kind::kRemainingFieldPattern) break;
      std::size_t at = index++;
      if (kind(c) != Kind::kIdentifier) continue;
      // The binding's type is the variant's field's: what its uses in the arm ask exactly.
      std::string_view name = text_of(c, view().text);
      std::vector<TSNode> uses;
      collect_uses(field(arm, Field::kValue), name, view().text, uses);
      std::optional<Ty> asked;
      for (TSNode use : uses) {
        if (!is_null(ancestor_of_kind(use, Kind::kTokenTree))) continue;
        auto s = resolver().resolve_single(use, std::string(name), Ns::kValues, depth + 1);
        if (!s || s->nav.file != view().file || !s->nav.focus_range || *s->nav.focus_range != range_of(c))
          continue;
        UseFact fact = use_fact(use, Ty{}, depth + 1);
        if (!fact.understood || !fact.expected || fact.through_ref || !coercion_free(fact.ty)) continue;
        if (asked && asked->text != fact.ty.text) return {};
        asked = std::move(fact.ty);
      }
      auto f = asked ? assoc_items().field_of(*variant, std::to_string(at)) : std::nullopt;
      if (!f || f->nav.file != current.adt->file) continue;
      TSNode decl = context().decl_node(*f);
      if (!is_null(decl)) given.emplace_back(decl, *asked);
    }
  }
  if (given.empty()) return {};
  Ty plain;
  plain.adt = current.adt;
  return UseFact{true, with_field_values(plain, owner_node, given)};
}

std::optional<Ty> Infer::closure_return_expected(TSNode closure, int depth) const {
  if (depth > kMaxDepth) return std::nullopt;
  TSNode arguments = parent_of(closure);
  if (kind(arguments) != Kind::kArguments) return std::nullopt;
  auto site = argument_call(arguments, closure, false, depth);
  if (!site) return std::nullopt;
  const auto& [call, index, method_syntax, callee, self] = *site;
  if (!callee || (callee->kind != SymbolKind::kFunction && callee->kind != SymbolKind::kMethod))
    return std::nullopt;
  Infer at = for_file(callee->nav.file);
  at.generics_unknown_ = true;
  std::string_view text = at.view().text;
  TSNode decl = at.context().decl_node(*callee);
  TSNode impl = ancestor_of_kind(decl, Kind::kImplItem);
  if (method_syntax && !is_null(impl)) at.bind(field(impl, Field::kType), self, impl);
  std::vector<TSNode> params = call_parameters(decl, method_syntax);
  if (index >= params.size() || kind(params[index]) != Kind::kParameter) return std::nullopt;
  // The Fn bound the closure meets: `impl FnOnce(T) -> U`, or a type parameter's `F: FnOnce(T) -> U`.
  TSNode type = field(params[index], Field::kType);
  TSNode fn_type{};
  if (kind(type) == Kind::kAbstractType) {
    fn_type = field(type, Field::kTrait);
  } else if (kind(type) == Kind::kTypeIdentifier) {
    auto s = at.resolver().resolve_path(type, Ns::kTypes, depth + 1);
    if (!s || s->kind != SymbolKind::kTypeParam) return std::nullopt;
    TSNode pdecl = at.context().decl_node(*s);
    std::vector<TSNode> lists;
    if (kind(pdecl) == Kind::kConstrainedTypeParameter) lists.push_back(field(pdecl, Field::kBounds));
    for (TSNode pred : named_children(
             child_of_kind(parent_of(ancestor_of_kind(pdecl, Kind::kTypeParameters)), Kind::kWhereClause))) {
      if (text_of(field(pred, Field::kLeft), text) == s->nav.name)
        lists.push_back(field(pred, Field::kBounds));
    }
    for (TSNode list : lists) {
      for (TSNode b : named_children(list)) {
        if (kind(b) == Kind::kFunctionType) fn_type = b;
      }
    }
  }
  if (kind(fn_type) != Kind::kFunctionType) return std::nullopt;
  std::string_view trait = text_of(field(fn_type, Field::kTrait), text);
  if (trait != "Fn" && trait != "FnMut" && trait != "FnOnce") return std::nullopt;
  TSNode ret = field(fn_type, Field::kReturnType);
  if (is_null(ret)) return Ty{"()", std::nullopt, 0};
  Ty lowered = at.lower_type(ret, method_syntax ? &self : nullptr, depth + 1);
  if (lowered.known()) return lowered;
  // The callee's own parameter (`U` of `map<U, F: FnOnce(T) -> U>`) is what the call's place asks
  // in its return type's places (`Result<U, E>` asked to be a `Result<(u8, S), E>`).
  if (kind(ret) != Kind::kTypeIdentifier) return std::nullopt;
  const std::vector<std::string_view> own = type_parameter_names(decl, text);
  std::string_view u = text_of(ret, text);
  if (std::find(own.begin(), own.end(), u) == own.end()) return std::nullopt;
  UseFact asked = use_fact(call, Ty{}, depth + 1);
  if (!asked.understood || !informative(asked.ty)) return std::nullopt;
  std::optional<Ty> found;
  bool clash = false;
  walk_written_type(field(decl, Field::kReturnType), asked.ty, [&](TSNode w, const Ty& x) {
    if (kind(w) != Kind::kTypeIdentifier || text_of(w, text) != u) return false;
    if (!informative(x)) return true;
    if (found && found->text != x.text) clash = true;
    found = x;
    return true;
  });
  if (clash) return std::nullopt;
  return found;
}

std::optional<Ty> Infer::enclosing_return_type(TSNode at, int depth) const {
  for (TSNode n = parent_of(at); !is_null(n); n = parent_of(n)) {
    Kind k = kind(n);
    if (k == Kind::kClosureExpression || k == Kind::kAsyncBlock) return std::nullopt;
    if (k == Kind::kFunctionItem) {
      // The function an expression's macro call is read as is no function of the program's.
      if (kind(parent_of(n)) == Kind::kSourceFile && is_expansion_file(view().file)) {
        auto expansion = ExpansionStore::shared().find(view().file);
        if (!expansion || (expansion->call.index & kExpressionCall)) return std::nullopt;
      }
      TSNode ret = field(n, Field::kReturnType);
      if (is_null(ret)) return Ty{"()", std::nullopt, 0};
      Ty ty = lower_type(ret, nullptr, depth + 1);
      if (!informative(ty)) return std::nullopt;
      return ty;
    }
  }
  return std::nullopt;
}

Ty Infer::with_type_args(Ty base, std::vector<Ty> args) const {
  const Item* item = base.adt ? db().item(*base.adt) : nullptr;
  std::string name = item ? item->name : base.local ? base.local->nav.name : "";
  TSNode decl = item         ? context().item_node(*base.adt, context().node_kind_of(*item))
                : base.local ? context().decl_node(*base.local)
                             : TSNode{};
  if (name.empty() || is_null(decl)) return base;
  // The parameters without a default must all be known to name the type (a bounded lifetime,
  // `'de: 'a`, is none); one with a default shows where it is known to be another type
  // (`HashMap<K, V, S, A>` inside its own impl).
  std::size_t required = 0;
  std::vector<TSNode> defaults;  // of the parameters after the required ones
  for (TSNode p : named_children(field(decl, Field::kTypeParameters))) {
    Kind k = kind(p);
    if (k == Kind::kTypeIdentifier ||
        (k == Kind::kConstrainedTypeParameter && kind(field(p, Field::kLeft)) == Kind::kTypeIdentifier)) {
      if (!defaults.empty()) return base;
      ++required;
    } else if (k == Kind::kOptionalTypeParameter) {
      defaults.push_back(field(p, Field::kDefaultType));
    } else if (k == Kind::kConstParameter) {
      return base;
    }
  }
  if (args.size() < required) args.resize(required);
  std::size_t shown = required;
  if (args.size() > required) {
    Infer at = for_file(item ? base.adt->file : base.local->nav.file);
    at.generics_unknown_ = true;
    for (std::size_t i = required; i < args.size() && i - required < defaults.size(); ++i) {
      if (!args[i].known()) break;
      Ty default_ty = at.lower_type(defaults[i - required], nullptr, 0);
      if (default_ty.known() && default_ty.text != args[i].text) shown = i + 1;
    }
  }
  std::string text = name + "<";
  bool known = required > 0;
  for (std::size_t i = 0; i < shown; ++i) {
    known = known && args[i].known();
    text += (i ? ", " : "") + args[i].text;
  }
  base.text = known ? text + ">" : "";
  bool from_std = !base.adt || is_std_crate(context().crate_of(base.adt->file));
  if (from_std && !args.empty()) {
    if (name == "Vec" || name == "VecDeque") base.elem = std::make_shared<const Ty>(args[0]);
    if (name == "Box" || name == "Rc" || name == "Arc") base.deref = std::make_shared<const Ty>(args[0]);
  }
  base.args = std::move(args);
  return base;
}

}  // namespace kovix::rust_engine::sema
