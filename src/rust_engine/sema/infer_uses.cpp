// Types that a binding's later uses decide: `let mut buf = [0; 4]; r.read_exact(&mut buf)` makes
// the literal a `u8`; `let mut v = Vec::new(); v.push(1u8)` makes `v` a `Vec<u8>`; `let x: Vec<_>`
// is not needed when `x` is returned. Each use is read for what it asks of the binding's type; a
// use that cannot be read leaves a literal's type open rather than guessing its fallback.

#include <algorithm>
#include <array>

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
bool generic_value(std::string_view k) {
  return k == "call_expression" || k == "macro_invocation" || k == "identifier" || k == "scoped_identifier";
}

// Initialisers whose type only a use can tell.
bool decided_by_use(TSNode value, std::string_view text) {
  if (kind(value) == "try_expression") {
    auto kids = named_children(value);
    return !kids.empty() && decided_by_use(kids.front(), text);
  }
  if (kind(value) != "call_expression") return false;
  TSNode function = field(value, "function");
  if (kind(function) == "generic_function") return false;  // its turbofish says what it makes
  if (kind(function) == "scoped_identifier") return text_of(field(function, "name"), text) == "default";
  if (kind(function) != "field_expression") return false;
  std::string_view name = text_of(field(function, "field"), text);
  if (name == "unwrap" || name == "expect") return decided_by_use(field(function, "value"), text);
  return name == "collect" || name == "into" || name == "parse" || name == "try_into" || name == "sum" ||
         name == "product" || name == "unwrap_or_default";
}

bool is_format_macro(std::string_view name) {
  return name == "println" || name == "print" || name == "eprintln" || name == "eprint" || name == "format" ||
         name == "write" || name == "writeln" || name == "panic" || name == "format_args" || name == "dbg";
}

// Identifiers spelled `name` in `node`, outside nested items (which cannot see a local).
void collect_uses(TSNode node, std::string_view name, std::string_view text, std::vector<TSNode>& out) {
  std::string_view k = kind(node);
  if (k == "identifier") {
    if (text_of(node, text) == name) out.push_back(node);
    return;
  }
  if ((k.ends_with("_item") && k != "attribute_item") || k == "closure_parameters") return;
  // The patterns that bind names are no uses.
  TSNode pattern = k == "let_declaration" || k == "for_expression" || k == "match_arm" || k == "let_condition"
                       ? field(node, "pattern")
                       : TSNode{};
  for (TSNode c : named_children(node)) {
    if (!same_node(c, pattern)) {
      collect_uses(c, name, text, out);
    } else if (kind(c) == "match_pattern") {
      collect_uses(field(c, "condition"), name, text, out);  // an arm's guard
    }
  }
}

std::vector<TSNode> value_children(TSNode node) {
  std::vector<TSNode> out;
  for (TSNode c : named_children(node)) {
    std::string_view k = kind(c);
    if (k != "line_comment" && k != "block_comment" && k != "attribute_item") out.push_back(c);
  }
  return out;
}

// The type names (`T`) a written type mentions.
bool mentions(TSNode type, const std::vector<std::string_view>& names, std::string_view text) {
  if (kind(type) == "type_identifier")
    return std::find(names.begin(), names.end(), text_of(type, text)) != names.end();
  for (TSNode c : named_children(type)) {
    if (mentions(c, names, text)) return true;
  }
  return false;
}

}  // namespace

Infer::UseFact Infer::through_refs(Ty ty, int refs) {
  UseFact fact{true, {}, refs > 0};
  if (!informative(ty)) return fact;
  for (int i = 0; i < refs; ++i) {
    if (ty.refs == 0) return {};
    ty = strip_ref(std::move(ty));
  }
  fact.ty = std::move(ty);
  return fact;
}

Ty Infer::solve_let(TSNode let, TSNode ident, Ty init, int depth) const {
  bool is_for = kind(let) == "for_expression";
  if (depth > kMaxDepth || (!is_for && kind(parent_of(let)) != "block")) return init;
  TSNode value = field(let, "value");
  bool open = undecided(init) || is_for || (init.has_adt() && !init.known() && generic_value(kind(value))) ||
              (!informative(init) && (is_null(value) || decided_by_use(value, view().text)));
  if (!open) return init;
  BodyCache::Key key{view().text.data(), view().file, ts_node_start_byte(ident)};
  if (cache_->active.count(key)) return init;
  if (auto it = cache_->solved.find(key); it != cache_->solved.end()) return it->second;
  cache_->active.insert(key);
  struct Leave {
    BodyCache& cache;
    BodyCache::Key key;
    ~Leave() { cache.active.erase(key); }
  } leave{*cache_, key};
  Ty out = solve_from_uses(let, ident, init, depth);
  cache_->solved.emplace(key, out);
  return out;
}

Ty Infer::solve_from_uses(TSNode let, TSNode ident, const Ty& init, int depth) const {
  TSNode value = field(let, "value");
  std::string_view name = text_of(ident, view().text);
  std::vector<TSNode> uses;
  bool is_for = kind(let) == "for_expression";
  if (is_for) collect_uses(field(let, "body"), name, view().text, uses);
  bool after = false;
  for (TSNode stmt : is_for ? std::vector<TSNode>{} : named_children(parent_of(let))) {
    if (after) collect_uses(stmt, name, view().text, uses);
    if (same_node(stmt, let)) after = true;
  }
  enum class Shape { kLiterals, kArguments, kWhole };
  Shape shape = undecided(init) ? Shape::kLiterals : informative(init) ? Shape::kArguments : Shape::kWhole;
  bool understood = true;
  std::string int_ty, float_ty;
  bool conflict = false;
  std::vector<Ty> args = init.args;
  Ty whole;
  for (TSNode use : uses) {
    TSNode tree = ancestor_of_kind(use, "token_tree");
    if (!is_null(tree)) {
      // Inside a macro call: the formatting macros only show their arguments.
      TSNode call = ancestor_of_kind(tree, "macro_invocation");
      if (is_format_macro(text_of(path_last_type(field(call, "macro")), view().text))) continue;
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
    std::string_view pk = kind(parent_of(use));
    if (pk == "scoped_identifier" || pk == "scoped_type_identifier") continue;
    auto s = resolver().resolve_single(use, std::string(name), Ns::kValues, depth + 1);
    if (!s || s->nav.file != view().file || !s->nav.focus_range || *s->nav.focus_range != range_of(ident))
      continue;
    UseFact fact = use_fact(use, init, depth + 1);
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

bool Infer::open_through_local(TSNode expr, int depth) const {
  std::string_view k = kind(expr);
  if (k == "closure_expression" || k == "block" || is_null(expr)) return false;
  if (k == "identifier") return undecided(type_of_expr(expr, depth + 1));
  if (k == "field_expression" || k == "call_expression")
    return open_through_local(field(expr, k == "call_expression" ? "function" : "value"), depth);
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
    std::string_view pk = kind(p);
    if (pk == "parenthesized_expression") {
      e = p;
      continue;
    }
    if (pk == "reference_expression") {
      ++refs;
      e = p;
      continue;
    }
    if (pk == "type_cast_expression" || pk == "expression_statement") return {true, {}};
    if (pk == "unary_expression") {
      std::string_view op = text_of(ts_node_child(p, 0), view().text);
      if (refs > 0 || (op != "-" && op != "!")) return {};
      e = p;  // the same type as the operand
      continue;
    }
    if (pk == "binary_expression" || pk == "compound_assignment_expr") {
      if (refs > 0) return {};
      std::string_view op = text_of(field(p, "operator"), view().text);
      if (op == "&&" || op == "||") return {};
      bool is_left = same_node(field(p, "left"), e);
      TSNode other = field(p, is_left ? "right" : "left");
      if (op == "<<" || op == ">>" || op == "<<=" || op == ">>=") {
        // A shift's amount has a type of its own; its value has the shifted one's.
        if (!is_left || pk == "compound_assignment_expr") return {true, {}};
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
      if (is_comparison(op) || pk == "compound_assignment_expr") return {true, {}};
      e = p;  // an operation on two open literals' types has their type
      continue;
    }
    if (pk == "assignment_expression") {
      if (refs > 0) return {};
      bool is_left = same_node(field(p, "left"), e);
      Ty o = type_of_expr(field(p, is_left ? "right" : "left"), depth + 1);
      if (!informative(o)) return {};
      return {true, o};
    }
    if (pk == "let_declaration") {
      if (!same_node(field(p, "value"), e)) return {};
      TSNode type = field(p, "type");
      TSNode pattern = field(p, "pattern");
      if (!is_null(type)) return through_refs(lower_type(*this, type, nullptr, depth + 1), refs);
      if (kind(pattern) == "identifier") return through_refs(type_of_binding(pattern, depth + 1), refs);
      return {};
    }
    if (pk == "arguments") {
      Ty param;
      if (!parameter_type(p, e, param, depth)) return {};
      return through_refs(std::move(param), refs);
    }
    if (pk == "return_expression") {
      auto ret = enclosing_return_type(p, depth);
      return ret ? through_refs(std::move(*ret), refs) : UseFact{};
    }
    if (pk == "block") {
      // The tail of a function's body is what it returns.
      auto kids = value_children(p);
      if (kids.empty() || !same_node(kids.back(), e) || kind(parent_of(p)) != "function_item") return {};
      auto ret = enclosing_return_type(p, depth);
      return ret ? through_refs(std::move(*ret), refs) : UseFact{};
    }
    if (pk == "field_initializer" || pk == "shorthand_field_initializer") {
      TSNode expr = ancestor_of_kind(p, "struct_expression");
      auto s = resolver().struct_of(field(expr, "name"), depth);
      TSNode name = pk == "field_initializer" ? field(p, "field") : e;
      auto f = s ? assoc_items().field_of(*s, std::string(text_of(name, view().text))) : std::nullopt;
      if (!f) return {};
      Ty ty = field_type(*f, Ty{}, depth + 1);
      return informative(ty) ? through_refs(std::move(ty), refs) : UseFact{};
    }
    if (pk == "index_expression") {
      auto kids = value_children(p);
      if (kids.size() != 2) return {};
      if (same_node(kids[0], e)) return {true, {}};
      if (refs > 0) return {};
      Ty base = type_of_expr(kids[0], depth + 1);
      while (base.refs > 0) base = strip_ref(base);
      // Arrays, slices and vectors are indexed by position.
      if (base.elem && !base.text.starts_with("Range")) return {true, Ty{"usize", std::nullopt, 0}};
      return {};
    }
    if (pk == "range_expression") {
      if (refs > 0) return {};
      for (TSNode c : value_children(p)) {
        if (same_node(c, e)) continue;
        Ty o = type_of_expr(c, depth + 1);
        if (o.known() && !undecided(o)) return {true, o};
      }
      return {};
    }
    if (pk == "field_expression" && same_node(field(p, "value"), e)) {
      TSNode call = parent_of(p);
      if (refs == 0 && kind(call) == "call_expression" && same_node(field(call, "function"), p))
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
  TSNode function = field(call, "function");
  auto m = method(current, std::string(text_of(field(function, "field"), view().text)), true, depth + 1);
  if (!m) return {};
  Infer at = for_file(m->symbol.nav.file);
  std::string_view text = at.view().text;
  TSNode decl = at.context().decl_node(m->symbol);
  TSNode impl = ancestor_of_kind(decl, "impl_item");
  if (is_null(decl)) return {};
  std::vector<std::string_view> impl_params =
      is_null(impl) ? std::vector<std::string_view>{} : type_parameter_names(impl, text);
  // Where each of the impl's parameters stands among the self type's arguments.
  std::vector<std::pair<std::string_view, std::size_t>> places;
  if (same_adt(m->self, current) && !is_null(impl) && kind(field(impl, "type")) == "generic_type") {
    std::size_t i = 0;
    for (TSNode a : named_children(field(field(impl, "type"), "type_arguments"))) {
      if (kind(a) == "lifetime") continue;
      if (kind(a) == "type_identifier") places.emplace_back(text_of(a, text), i);
      ++i;
    }
  }
  std::vector<std::string_view> own = type_parameter_names(decl, text);
  // The method's own parameters whose bounds name the impl's (`I: IntoIterator<Item = T>`).
  bool own_tied = mentions(field(decl, "type_parameters"), impl_params, text) ||
                  mentions(child_of_kind(decl, "where_clause"), impl_params, text);
  std::vector<TSNode> params;
  for (TSNode p : named_children(field(decl, "parameters"))) {
    if (kind(p) == "parameter") params.push_back(p);
  }
  std::vector<TSNode> values = value_children(field(call, "arguments"));
  UseFact fact{true, {}};
  fact.ty.adt = current.adt;
  fact.ty.local = current.local;
  for (std::size_t i = 0; i < params.size() && i < values.size(); ++i) {
    TSNode type = field(params[i], "type");
    int refs = 0;
    while (kind(type) == "reference_type") {
      type = field(type, "type");
      ++refs;
    }
    auto place = std::find_if(places.begin(), places.end(), [&](const auto& pl) {
      return kind(type) == "type_identifier" && pl.first == text_of(type, text);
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
  return fact;
}

bool Infer::parameter_type(TSNode arguments, TSNode arg, Ty& out, int depth) const {
  TSNode call = parent_of(arguments);
  if (kind(call) != "call_expression") return false;
  std::vector<TSNode> values = value_children(arguments);
  auto at_arg = std::find_if(values.begin(), values.end(), [&](TSNode v) { return same_node(v, arg); });
  if (at_arg == values.end()) return false;
  std::size_t index = static_cast<std::size_t>(at_arg - values.begin());
  TSNode function = field(call, "function");
  if (kind(function) == "generic_function") function = field(function, "function");
  bool method_syntax = kind(function) == "field_expression";
  std::optional<Symbol> callee;
  Ty self;
  if (method_syntax) {
    Ty recv = type_of_expr(field(function, "value"), depth + 1);
    auto m = method(recv, std::string(text_of(field(function, "field"), view().text)), true, depth + 1);
    if (!m) return false;
    callee = m->symbol;
    self = m->self;
  } else {
    callee = resolver().resolve_path(function, Ns::kValues, depth + 1);
  }
  if (!callee || (callee->kind != SymbolKind::kFunction && callee->kind != SymbolKind::kMethod)) return false;
  Infer at = for_file(callee->nav.file);
  at.generics_unknown_ = true;
  TSNode decl = at.context().decl_node(*callee);
  TSNode impl = ancestor_of_kind(decl, "impl_item");
  if (method_syntax && !is_null(impl)) at.bind(field(impl, "type"), self, impl);
  std::vector<TSNode> params;
  for (TSNode p : named_children(field(decl, "parameters"))) {
    if (is_self_param(p) && method_syntax) continue;
    if (kind(p) == "parameter" || kind(p) == "self_parameter") params.push_back(p);
  }
  if (index >= params.size() || kind(params[index]) != "parameter") return false;
  TSNode type = field(params[index], "type");
  Ty lowered = lower_type(at, type, method_syntax ? &self : nullptr, depth + 1);
  if (lowered.known() || (informative(lowered) && !lowered.bounds.empty())) {
    out = std::move(lowered);
    return true;
  }
  // A parameter of the callee's own type parameter or of `impl Trait` asks only for its bounds.
  TSNode inner = type;
  while (kind(inner) == "reference_type") inner = field(inner, "type");
  if (kind(inner) == "abstract_type") return true;
  if (kind(inner) == "type_identifier") {
    auto s = at.resolver().resolve_path(inner, Ns::kTypes, depth + 1);
    if (s && s->kind == SymbolKind::kTypeParam) return true;
  }
  if (informative(lowered)) {
    out = std::move(lowered);
    return true;
  }
  return false;
}

std::optional<Ty> Infer::enclosing_return_type(TSNode at, int depth) const {
  for (TSNode n = parent_of(at); !is_null(n); n = parent_of(n)) {
    std::string_view k = kind(n);
    if (k == "closure_expression" || k == "async_block") return std::nullopt;
    if (k == "function_item") {
      TSNode ret = field(n, "return_type");
      if (is_null(ret)) return Ty{"()", std::nullopt, 0};
      Ty ty = lower_type(*this, ret, nullptr, depth + 1);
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
  // The parameters without a default must all be known to name the type.
  std::size_t required = 0;
  for (TSNode p : named_children(field(decl, "type_parameters"))) {
    std::string_view k = kind(p);
    if (k == "type_identifier" || k == "constrained_type_parameter") {
      ++required;
    } else if (k == "const_parameter") {
      return base;
    }
  }
  if (args.size() < required) args.resize(required);
  std::string text = name + "<";
  bool known = required > 0;
  for (std::size_t i = 0; i < required; ++i) {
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
