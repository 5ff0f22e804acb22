// The types of bindings: from what their pattern matches (a `let`'s annotation or value, a
// parameter's type, a scrutinee, a `for` loop's items, the callee of a closure), through the
// patterns around them.

#include "rust_engine/sema/infer.hpp"

namespace kovix::rust_engine::sema {

namespace {

// The patterns a binding can stand inside.
bool is_pattern_node(Kind k) {
  switch (k) {
    case Kind::kTuplePattern:
    case Kind::kTupleStructPattern:
    case Kind::kStructPattern:
    case Kind::kFieldPattern:
    case Kind::kRefPattern:
    case Kind::kReferencePattern:
    case Kind::kMutPattern:
    case Kind::kCapturedPattern:
    case Kind::kOrPattern:
    case Kind::kMatchPattern:
    case Kind::kSlicePattern:
      return true;
    default:
      return false;
  }
}

// The index of `child` among the elements of a tuple or tuple-struct pattern, none after a `..`.
std::optional<std::size_t> element_index(TSNode pattern, TSNode child, TSNode skip) {
  std::size_t i = 0;
  for (TSNode c : children(pattern)) {
    // `_` is an element too, though no named node.
    if (!ts_node_is_named(c) && kind(c) != Kind::kTokUnderscore) continue;
    if (same_node(c, skip) || kind(c) == Kind::kLineComment || kind(c) == Kind::kBlockComment) continue;
    if (kind(c) == Kind::kRemainingFieldPattern) return std::nullopt;
    if (same_node(c, child)) return i;
    ++i;
  }
  return std::nullopt;
}

// Whether a written type holds a slice (`[T]`, an array type without a length) anywhere.
bool holds_slice(TSNode type) {
  if (kind(type) == Kind::kArrayType && is_null(field(type, Field::kLength))) return true;
  for (TSNode c : named_children(type)) {
    if (holds_slice(c)) return true;
  }
  return false;
}

// The value's type where it stands for a written type with holes: the same, except that a written
// slice the value fills with an array (`let s: &[_] = &['a', 'b']`) stays a slice, since the array
// coerces to it. None where the slice stands elsewhere than under the written type's references.
std::optional<Ty> filled_as_written(TSNode written, Ty value) {
  if (!holds_slice(written)) return value;
  while (kind(written) == Kind::kReferenceType) written = field(written, Field::kType);
  if (kind(written) != Kind::kArrayType || holds_slice(field(written, Field::kElement))) return std::nullopt;
  // `&[char; 7]`: the length follows the outer brackets' last `; `.
  std::size_t open = value.text.find('[');
  if (open == std::string::npos || !value.text.ends_with("]")) return std::nullopt;
  int level = 0;
  std::size_t cut = std::string::npos;
  for (std::size_t i = open; i + 1 < value.text.size(); ++i) {
    char c = value.text[i];
    if (c == '[' || c == '(' || c == '<') ++level;
    if (c == ']' || c == ')' || (c == '>' && value.text[i - 1] != '-')) --level;
    if (level == 1 && c == ';') cut = i;
  }
  if (cut == std::string::npos) return std::nullopt;
  value.text = value.text.substr(0, cut) + "]";
  return value;
}

}  // namespace

// The type a pattern binding takes: from the annotation or value of its let, the parameter's type,
// the scrutinee of its match, if let or while let, the items of its for loop, or the callee of its
// closure; then through the patterns around it down to the binding (tuple and struct fields,
// variants' fields, references, `ref` and the reference a matched reference binds by).
Ty Infer::type_of_binding(TSNode ident, int depth) const {
  Ty ty = matched_binding_type(ident, depth);
  if (informative(ty) || depth > kMaxDepth) return ty;
  // A pattern's binding of a type matching does not give here takes the one its uses ask exactly.
  TSNode holder = parent_of(ident);
  while (is_pattern_node(kind(holder))) holder = parent_of(holder);
  Kind hk = kind(holder);
  std::vector<TSNode> scope;
  if (hk == Kind::kMatchArm) {
    scope.push_back(field(holder, Field::kValue));
  } else if (hk == Kind::kLetCondition) {
    TSNode n = parent_of(holder);
    while (kind(n) == Kind::kLetChain || kind(n) == Kind::kBinaryExpression) n = parent_of(n);
    if (kind(n) == Kind::kIfExpression) scope.push_back(field(n, Field::kConsequence));
    if (kind(n) == Kind::kWhileExpression) scope.push_back(field(n, Field::kBody));
  } else if (hk == Kind::kLetDeclaration && !same_node(field(holder, Field::kPattern), ident) &&
             !same_node(field(holder, Field::kPattern), parent_of(ident)) &&
             kind(parent_of(holder)) == Kind::kBlock) {
    bool after = false;
    for (TSNode stmt : named_children(parent_of(holder))) {
      if (after) scope.push_back(stmt);
      if (same_node(stmt, holder)) after = true;
    }
  } else if (hk == Kind::kClosureParameters) {
    scope.push_back(field(parent_of(holder), Field::kBody));
  }
  if (scope.empty()) return ty;
  return exact_from_uses(ident, scope, depth);
}

Ty Infer::matched_binding_type(TSNode ident, int depth) const {
  if (depth > kMaxDepth) return {};
  std::vector<TSNode> path;  // the patterns from the binding's own up to the outermost
  TSNode child = ident;
  TSNode holder = parent_of(ident);
  while (is_pattern_node(kind(holder))) {
    path.push_back(holder);
    child = holder;
    holder = parent_of(holder);
  }
  Kind hk = kind(holder);
  Ty ty;
  if (hk == Kind::kLetDeclaration) {
    TSNode type = field(holder, Field::kType);
    TSNode value = field(holder, Field::kValue);
    if (!is_null(type)) {
      ty = lower_type(type, nullptr, depth + 1);
      if (!ty.known() && informative(ty) && !is_null(value)) {
        // `let v: Vec<_> = ..`: the value's type where the written one allows it.
        Infer asked = *this;
        asked.expected_ = Expected{range_of(value), ty};
        Ty init = asked.type_of_expr(value, depth + 1);
        if (init.known() && !undecided(init) && sema::fits(init, ty)) {
          auto filled = filled_as_written(type, std::move(init));
          if (filled) ty = std::move(*filled);
        }
      }
    } else {
      ty = type_of_expr(field(holder, Field::kValue), depth + 1);
      if (path.empty() || (path.size() == 1 && kind(path[0]) == Kind::kMutPattern))
        return solve_let(holder, ident, std::move(ty), depth);
    }
  } else if (hk == Kind::kParameter) {
    TSNode type = field(holder, Field::kType);
    ty = !is_null(type) ? lower_type(type, nullptr, depth + 1) : closure_param_type(holder, depth);
  } else if (hk == Kind::kLetCondition) {
    ty = type_of_expr(field(holder, Field::kValue), depth + 1);
  } else if (hk == Kind::kMatchArm) {
    ty = type_of_expr(field(parent_of(parent_of(holder)), Field::kValue), depth + 1);
  } else if (hk == Kind::kForExpression) {
    ty = item_type(field(holder, Field::kValue), depth);
    // `for i in 0..3`: the literals' type is what the loop's body asks of `i`.
    if (undecided(ty) && (path.empty() || (path.size() == 1 && kind(path[0]) == Kind::kMutPattern)))
      return solve_let(holder, ident, std::move(ty), depth);
  } else if (hk == Kind::kClosureParameters) {
    ty = closure_param_type(child, depth);
  } else {
    return {};
  }
  bool by_ref = false, by_ref_mut = false;
  TSNode inner = ident;
  for (std::size_t i = 0; i <= path.size() && (ty.known() || ty.has_members() || ty.tuple || ty.elem); ++i) {
    if (i == path.size()) break;
    TSNode pat = path[path.size() - 1 - i];
    TSNode below = i + 1 < path.size() ? path[path.size() - 2 - i] : inner;
    auto bind_by_ref = [&] {
      // A reference matched by a non-reference pattern binds its fields by reference.
      while (ty.refs > 0) {
        by_ref_mut = ty.text.starts_with("&mut ");
        ty = strip_ref(ty);
        by_ref = true;
      }
    };
    switch (kind(pat)) {
      case Kind::kMutPattern:
      case Kind::kOrPattern:
      case Kind::kMatchPattern:
      case Kind::kRefPattern:
      case Kind::kCapturedPattern:  // `x @ pat`: x and pat match the same value
        continue;
      case Kind::kReferencePattern:
        ty = strip_ref(ty);
        continue;
      case Kind::kTuplePattern: {
        bind_by_ref();
        auto index = element_index(pat, below, TSNode{});
        ty = ty.tuple && index && *index < ty.tuple->size() ? (*ty.tuple)[*index] : Ty{};
        continue;
      }
      case Kind::kSlicePattern:
        bind_by_ref();
        ty = ty.elem ? *ty.elem : Ty{};
        continue;
      case Kind::kTupleStructPattern: {
        bind_by_ref();
        TSNode type = field(pat, Field::kType);
        auto index = element_index(pat, below, type);
        auto s = resolver().resolve_path(type, Ns::kValues, depth + 1);
        if (!s || !index || (s->kind != SymbolKind::kVariant && s->kind != SymbolKind::kStruct)) return {};
        auto f = assoc_items().field_of(*s, std::to_string(*index));
        ty = f ? field_type(*f, ty, depth + 1) : Ty{};
        continue;
      }
      case Kind::kStructPattern:
        bind_by_ref();
        continue;  // the field pattern below names the field
      case Kind::kFieldPattern: {
        TSNode sp = parent_of(pat);
        auto s = resolver().struct_of(field(sp, Field::kType), depth);
        TSNode name = field(pat, Field::kName);
        auto f = s ? assoc_items().field_of(*s, std::string(text_of(name, view().text))) : std::nullopt;
        ty = f ? field_type(*f, ty, depth + 1) : Ty{};
        continue;
      }
      default:
        return {};
    }
  }
  // `ref x` binds a reference, `ref mut x` (a `mut` pattern inside the `ref`) a mutable one; so does
  // `ref x @ pat`, which reads as `ref (x @ pat)`.
  std::size_t front = 0;
  if (!path.empty() && kind(path[0]) == Kind::kCapturedPattern &&
      same_node(ts_node_named_child(path[0], 0), ident))
    front = 1;
  if (path.size() > front && kind(path[front]) == Kind::kRefPattern) return add_ref(ty, false);
  if (path.size() > front + 1 && kind(path[front]) == Kind::kMutPattern &&
      kind(path[front + 1]) == Kind::kRefPattern)
    return add_ref(ty, true);
  // The same for a struct pattern's shorthand field: `S { ref name, ref mut value }`.
  if (!path.empty() && kind(path.front()) == Kind::kFieldPattern &&
      kind(ident) == Kind::kShorthandFieldIdentifier) {
    bool ref = false, mut = false;
    for (TSNode c : children(path.front())) {
      ref = ref || kind(c) == Kind::kKwRef;
      mut = mut || kind(c) == Kind::kMutableSpecifier;
    }
    if (ref) return add_ref(ty, mut);
  }
  if (by_ref) return add_ref(ty, by_ref_mut);
  return ty;
}

// The items a `for` loop takes from a value: of arrays, slices, `Vec` and ranges, by reference
// through a reference, `.iter()` and `.iter_mut()`.
Ty Infer::item_type(TSNode value, int depth) const {
  if (depth > kMaxDepth) return {};
  if (kind(value) == Kind::kCallExpression &&
      kind(field(value, Field::kFunction)) == Kind::kFieldExpression &&
      named_children(field(value, Field::kArguments)).empty()) {
    TSNode f = field(value, Field::kFunction);
    std::string_view called = text_of(field(f, Field::kField), view().text);
    if (called == "iter" || called == "iter_mut" || called == "into_iter") {
      Ty recv = type_of_expr(field(f, Field::kValue), depth + 1);
      bool mut = recv.text.starts_with("&mut ");
      while (recv.refs > 0) recv = strip_ref(recv);
      if (recv.elem) {
        if (called == "into_iter") return *recv.elem;
        return add_ref(*recv.elem, called == "iter_mut" || mut);
      }
    }
  }
  Ty ty = type_of_expr(value, depth + 1);
  int refs = 0;
  bool mut = ty.text.starts_with("&mut ");
  while (ty.refs > 0) {
    ty = strip_ref(ty);
    ++refs;
  }
  if (!ty.elem && refs == 0 && !ty.has_adt() && !ty.bounds.empty()) {
    // A type parameter's items known by the bounds a `where` clause puts on them
    // (`I: IntoIterator, I::Item: Show`), with those the associated type declares.
    Ty item = assoc_type(ty, "Iterator", "Item", depth + 1);
    if (!informative(item)) item = assoc_type(ty, "IntoIterator", "Item", depth + 1);
    if (item.known()) return item;
    std::vector<Symbol> traits = item.bounds;
    const std::string& param = ty.text;
    TSNode fn = ancestor_of_kind(value, Kind::kFunctionItem);
    for (TSNode owner : {fn, is_null(fn) ? TSNode{} : ancestor_of_kind(parent_of(fn), Kind::kImplItem)}) {
      if (is_null(owner) || !ty.param || param.empty()) continue;
      for (TSNode pred : named_children(child_of_kind(owner, Kind::kWhereClause))) {
        std::string left = collapse_white_space(text_of(field(pred, Field::kLeft), view().text));
        if (left != param + "::Item") continue;
        for (Symbol& s : resolver().trait_bounds(field(pred, Field::kBounds), depth + 1))
          traits.push_back(std::move(s));
      }
    }
    if (traits.empty()) return item;
    return bounded(resolver().with_supertraits(std::move(traits), depth + 1));
  }
  if (!ty.elem) {
    if (refs == 1) {
      // An iterator lent mutably is an iterator of the same items; a reference to another type
      // iterates as its crate's `impl IntoIterator for &T` (or `&mut T`) says.
      if (mut) {
        Ty item = assoc_type(ty, "Iterator", "Item", depth + 1);
        if (informative(item)) return item;
      }
      return reference_item(ty, mut, depth + 1);
    }
    if (refs > 0) return {};
    // An iterator's items, or what a type's IntoIterator impl gives.
    Ty item = assoc_type(ty, "Iterator", "Item", depth + 1);
    return informative(item) ? item : assoc_type(ty, "IntoIterator", "Item", depth + 1);
  }
  Ty item = *ty.elem;
  return refs > 0 && !ty.text.starts_with("Range") ? add_ref(item, mut) : item;
}

Ty Infer::reference_item(const Ty& pointee, bool mut, int depth) const {
  if (depth > kMaxDepth || !pointee.adt || pointee.refs > 0) return {};
  const Semantic& sem = db().semantic();
  const CrateId crate = context().crate_of(pointee.adt->file);
  const DefMap* map = crate < sem.def_maps.size() ? sem.def_maps[crate].get() : nullptr;
  if (!map) return {};
  Ty out;
  for (const auto& module : map->modules) {
    for (const ItemRef& ref : module.impls) {
      const Item* impl_item = db().item(ref);
      if (!impl_item || !impl_item->impl_self.empty() || impl_item->impl_trait.empty() ||
          impl_item->impl_trait.back() != "IntoIterator" || !context().enabled(ref))
        continue;
      Infer at = for_file(ref.file);
      at.generics_unknown_ = true;
      TSNode impl = at.context().item_node(ref, Kind::kImplItem);
      TSNode self_type = field(impl, Field::kType);
      if (kind(self_type) != Kind::kReferenceType ||
          is_null(child_of_kind(self_type, Kind::kMutableSpecifier)) == mut)
        continue;
      TSNode inner = field(self_type, Field::kType);
      Ty written = at.lower_type(inner, nullptr, depth + 1);
      if (!written.adt || *written.adt != *pointee.adt) continue;
      at.bind(inner, pointee, impl);
      const ItemTree* tree = db().item_tree(ref.file);
      if (!tree) continue;
      for (std::uint32_t i = ref.index + 1; i < tree->items.size(); ++i) {
        const Item& item = tree->items[i];
        if (item.parent != static_cast<std::int32_t>(ref.index) || item.kind != ItemKind::kTypeAlias ||
            item.name != "Item" || !context().enabled({ref.file, i}))
          continue;
        TSNode alias = at.context().item_node({ref.file, i}, context().node_kind_of(item));
        Ty self = add_ref(pointee, mut);
        Ty ty = at.lower_type(field(alias, Field::kType), &self, depth + 1);
        // Two impls for the same reference type that give other items: a misreading.
        if (!ty.known() || (out.known() && out.text != ty.text)) return {};
        out = std::move(ty);
      }
    }
  }
  return out;
}

// A closure's parameter whose type the callee names: the closure is the argument of a function or
// method whose parameter is `impl Fn(A, B)`, `&dyn Fn(A)`, `Box<dyn FnMut(A)>` or a type
// parameter bounded so.
Ty Infer::closure_param_type(TSNode param, int depth) const {
  TSNode params = parent_of(param);
  TSNode closure = parent_of(params);
  if (kind(params) != Kind::kClosureParameters || kind(closure) != Kind::kClosureExpression) return {};
  auto index = element_index(params, param, TSNode{});
  TSNode arg = kind(parent_of(closure)) == Kind::kReferenceExpression ? parent_of(closure) : closure;
  TSNode args = parent_of(arg);
  TSNode call = parent_of(args);
  if (index && kind(args) == Kind::kLetDeclaration && same_node(field(args, Field::kValue), closure))
    return called_closure_param_type(args, *index, depth);
  if (!index || kind(args) != Kind::kArguments || kind(call) != Kind::kCallExpression) return {};
  auto arg_index = element_index(args, arg, TSNode{});
  TSNode function = field(call, Field::kFunction);
  if (kind(function) == Kind::kGenericFunction) function = field(function, Field::kFunction);
  std::optional<Symbol> callee;
  bool is_method = kind(function) == Kind::kFieldExpression;
  Ty self;
  if (is_method) {
    Ty recv = type_of_expr(field(function, Field::kValue), depth + 1);
    auto found =
        method(recv, std::string(text_of(field(function, Field::kField), view().text)), true, depth + 1);
    if (found) {
      callee = found->symbol;
      self = found->self;
    }
  } else {
    callee = resolver().resolve_path(function, Ns::kValues, depth + 1);
  }
  if (!callee || !arg_index || (callee->kind != SymbolKind::kFunction && callee->kind != SymbolKind::kMethod))
    return {};
  Infer at = for_file(callee->nav.file);
  at.generics_unknown_ = true;
  TSNode decl = at.context().decl_node(*callee);
  TSNode impl = ancestor_of_kind(decl, Kind::kImplItem);
  if (is_method && !is_null(impl)) at.bind(field(impl, Field::kType), self, impl);
  std::vector<TSNode> fn_params = call_parameters(decl, is_method);
  if (*arg_index >= fn_params.size()) return {};
  // The callee's own type parameters that its other arguments give (`fold(0u8, |acc, x| ..)`: B).
  std::vector<TSNode> values = argument_values(args, view().text);
  for (std::size_t i = 0; i < fn_params.size() && i < values.size(); ++i) {
    TSNode type = field(fn_params[i], Field::kType);
    if (i == *arg_index || kind(type) != Kind::kTypeIdentifier || kind(values[i]) == Kind::kClosureExpression)
      continue;
    at.bind(type, type_of_expr(values[i], depth + 1), decl);
  }
  // The Fn-like trait the parameter's type names: directly, behind a reference or Box, or as the
  // bound of a type parameter.
  TSNode type = field(fn_params[*arg_index], Field::kType);
  TSNode fn_type{};
  for (int step = 0; step < 6 && !is_null(type) && is_null(fn_type); ++step) {
    Kind k = kind(type);
    if (k == Kind::kFunctionType) {
      fn_type = type;
    } else if (k == Kind::kReferenceType) {
      type = field(type, Field::kType);
    } else if (k == Kind::kAbstractType || k == Kind::kDynamicType) {
      type = field(type, Field::kTrait);
    } else if (k == Kind::kGenericType) {
      auto args_of = named_children(field(type, Field::kTypeArguments));
      type = args_of.size() == 1 ? args_of[0] : TSNode{};
    } else if (k == Kind::kTypeIdentifier) {
      auto s = at.resolver().resolve_path(type, Ns::kTypes, depth + 1);
      if (!s || s->kind != SymbolKind::kTypeParam) return {};
      TSNode pdecl = at.context().decl_node(*s);
      TSNode found{};
      auto look = [&](TSNode bounds) {
        for (TSNode b : named_children(bounds)) {
          // `for<'c> FnOnce(Cursor<'c>) -> R` is the same bound over every lifetime.
          if (kind(b) == Kind::kHigherRankedTraitBound) b = field(b, Field::kType);
          if (kind(b) == Kind::kFunctionType) found = b;
        }
      };
      if (kind(pdecl) == Kind::kConstrainedTypeParameter) look(field(pdecl, Field::kBounds));
      TSNode owner = parent_of(ancestor_of_kind(pdecl, Kind::kTypeParameters));
      for (TSNode pred : named_children(child_of_kind(owner, Kind::kWhereClause))) {
        if (text_of(field(pred, Field::kLeft), at.view().text) == s->nav.name)
          look(field(pred, Field::kBounds));
      }
      fn_type = found;
      type = TSNode{};
    } else {
      return {};
    }
  }
  if (is_null(fn_type)) return {};
  std::string_view trait = text_of(field(fn_type, Field::kTrait), at.view().text);
  if (trait != "Fn" && trait != "FnMut" && trait != "FnOnce") return {};
  auto types = named_children(field(fn_type, Field::kParameters));
  if (*index >= types.size()) return {};
  Ty out = at.lower_type(types[*index], is_method ? &self : nullptr, depth + 1);
  // A parameter of the type the closure returns, which another argument gives only in part
  // (`fold(None, |acc, n| Some(n))`): the closure's value completes it where it fits.
  TSNode ret = field(fn_type, Field::kReturnType);
  if (out.known() || !informative(out) || is_null(ret) ||
      text_of(ret, at.view().text) != text_of(types[*index], at.view().text))
    return out;
  const BodyCache::Key key{view().text.data(), view().file, ts_node_start_byte(param)};
  Ty body =
      cache_->solve_once(key, Ty{}, [&] { return type_of_expr(field(closure, Field::kBody), depth + 1); });
  return body.known() && !undecided(body) && sema::fits(body, out) ? body : out;
}

// A parameter of a closure bound by `let`: the type its first later call in the block passes, which
// is what the compiler takes; a later call passing another type means a misreading, and gives none.
Ty Infer::called_closure_param_type(TSNode let, std::size_t index, int depth) const {
  TSNode name = field(let, Field::kPattern);
  if (kind(name) != Kind::kIdentifier || kind(parent_of(let)) != Kind::kBlock || depth > kMaxDepth) return {};
  std::string_view text = view().text;
  std::vector<TSNode> calls;
  auto collect = [&](auto&& self, TSNode n) -> void {
    Kind k = kind(n);
    if (is_grammar_item(k) && k != Kind::kAttributeItem) return;
    if (k == Kind::kCallExpression && kind(field(n, Field::kFunction)) == Kind::kIdentifier &&
        text_of(field(n, Field::kFunction), text) == text_of(name, text))
      calls.push_back(n);
    for (TSNode c : named_children(n)) self(self, c);
  };
  bool after = false;
  for (TSNode stmt : named_children(parent_of(let))) {
    if (after) collect(collect, stmt);
    if (same_node(stmt, let)) after = true;
  }
  Ty out;
  for (TSNode call : calls) {
    TSNode callee = field(call, Field::kFunction);
    auto s = resolver().resolve_single(callee, std::string(text_of(callee, text)), Ns::kValues, depth + 1);
    if (!s || s->nav.file != view().file || !s->nav.focus_range || *s->nav.focus_range != range_of(name))
      continue;
    std::vector<TSNode> values = argument_values(field(call, Field::kArguments), text);
    if (index >= values.size()) return {};
    Ty ty = type_of_expr(values[index], depth + 1);
    bool known = ty.known() && !undecided(ty);
    if (!out.known()) {
      if (!known) return {};
      out = std::move(ty);
    } else if (known && out.text != ty.text) {
      return {};
    }
  }
  return out;
}

}  // namespace kovix::rust_engine::sema
