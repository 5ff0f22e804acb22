/*
 * Resolves Rust paths at syntax-tree nodes to Symbols by combining local syntax (bindings, block
 * items, generic parameters, `macro_rules!`) with the crate's def maps. resolve_path dispatches on
 * node kind: single names go to resolve_single, which tries local scopes, generic parameters,
 * textual macros, the module scope with its preludes and finally builtin types, while scoped paths
 * resolve the qualifier in the type namespace and hand the last segment to member_of. module_at
 * maps the node's `mod` nesting onto a def-map module, and most lookups start there. A depth
 * counter grows with each recursive step and cuts resolution off past kMaxDepth. Lookups that fall
 * past a module's own scope call db().want_library_of and want_missing.
 */
#include "rust_engine/sema/path_resolver.hpp"

#include <algorithm>

namespace kovix::rust_engine::sema {

// Collects enclosing `mod` names innermost first, then descends from the file's owning module
// outermost first. For a node in `mod a { mod b { .. } }` names is ["b","a"], so the reverse loop
// goes owner -> a -> b. Returns nullopt if the file has no owner or a name has no child module.
std::optional<ModuleCtx> PathResolver::module_at(TSNode node) const {
  auto owner = db().owner(view().file);
  if (!owner) return std::nullopt;
  std::vector<std::string> names;
  for (TSNode n = context().parent(node); !is_null(n); n = context().parent(n)) {
    // A block met before any `mod` is just a function body inside the module and is ignored; only
    // a block met after a `mod` name triggers the early return.
    Kind k = kind(n);
    // Modules inside function bodies are not in the def map.
    if (k == Kind::kBlock && !names.empty()) return std::nullopt;
    if (k == Kind::kModItem) names.emplace_back(text_of(field(n, Field::kName), view().text));
  }
  // owner->first indexes the crate's def map, and owner->second is the module the file itself
  // forms.
  const DefMap* map = db().semantic().def_maps[owner->first].get();
  ModuleId m = owner->second;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    auto child = map->modules[m].children.find(*it);
    if (child == map->modules[m].children.end()) return std::nullopt;
    m = child->second;
  }
  return ModuleCtx{owner->first, m};
}

// Tries, in order, the module's own scope, then the extern prelude (types), the ancestor modules
// and macro prelude (macros), and last the language prelude. The first hit wins, so module items
// and imports shadow prelude names.
std::optional<Symbol> PathResolver::module_scope(const ModuleCtx& ctx, const std::string& name, Ns ns) const {
  const PerNs* per = scope_lookup(db().semantic().def_maps, ctx.crate, ctx.module, name);
  if (per) {
    if (const auto& e = ns_slot(*per, ns)) return context().entry_symbol(*e);
  }
  const DefMap* map = context().map_of(ctx.crate);
  if (!map) return std::nullopt;
  // Not the module's own: the library may have it.
  db().want_library_of(ctx.crate);
  db().want_missing(ctx.crate, ctx.module, name);
  if (ns == Ns::kTypes) {
    auto it = map->extern_prelude.find(name);
    if (it != map->extern_prelude.end()) return context().def_symbol(it->second);
  }
  if (ns == Ns::kMacros) {
    // Textual scope reaches into child modules: look in the ancestors, then the crate root's
    // exported macros and the macros of #[macro_use] extern crates.
    for (std::optional<ModuleId> m = map->modules[ctx.module].parent; m; m = map->modules[*m].parent) {
      const PerNs* up = scope_lookup(db().semantic().def_maps, ctx.crate, *m, name);
      if (up && up->macros) return context().entry_symbol(*up->macros);
    }
    auto it = map->macro_prelude.find(name);
    if (it != map->macro_prelude.end()) return context().def_symbol(it->second);
  }
  // Reached for every namespace, including types and macros that missed their own fallbacks.
  if (map->prelude) {
    const PerNs* in_prelude =
        scope_lookup(db().semantic().def_maps, map->prelude->crate, map->prelude->module, name);
    if (in_prelude) {
      if (const auto& e = ns_slot(*in_prelude, ns)) return context().entry_symbol(*e);
    }
    // Only reached when the prelude module has no entry for the name in this namespace.
    db().want_missing(map->prelude->crate, map->prelude->module, name);
  }
  return std::nullopt;
}

// An item declared directly in a block, by name and namespace.
std::optional<Symbol> PathResolver::block_item(TSNode block, const std::string& name, Ns ns,
                                               int depth) const {
  // Items reach check already filtered by name through items_by_name, so only the namespace is
  // tested here; `use` lines are not prefiltered and do their own name matching in block_use.
  // Disabled statements never match.
  auto check = [&](TSNode c) -> std::optional<Symbol> {
    Kind k = kind(c);
    if (!context().node_enabled(c)) return std::nullopt;
    if (k == Kind::kUseDeclaration) return block_use(c, name, ns, depth);
    TSNode n = field(c, Field::kName);
    SymbolKind sk = kind_of_node(c);
    bool type_like = sk == SymbolKind::kStruct || sk == SymbolKind::kEnum || sk == SymbolKind::kUnion ||
                     sk == SymbolKind::kTrait || sk == SymbolKind::kTypeAlias;
    // A struct without a braced field list is a unit or tuple struct and also names its
    // constructor: `struct P(i32);` is value-like, `struct Q { x: i32 }` is not.
    bool value_like =
        sk == SymbolKind::kFunction || sk == SymbolKind::kConst || sk == SymbolKind::kStatic ||
        (sk == SymbolKind::kStruct && kind(field(c, Field::kBody)) != Kind::kFieldDeclarationList);
    if ((ns == Ns::kTypes && type_like) || (ns == Ns::kValues && value_like) ||
        (ns == Ns::kMacros && sk == SymbolKind::kMacro))
      return context().node_symbol(view().file, c, n, sk, view().text);
    return std::nullopt;
  };
  // The items of that name and the `use` lines, in text order: the first that gives the name wins.
  auto index = scopes().block_index(block);
  // Static so the reference bound below stays valid when the name has no items.
  static const std::vector<std::uint32_t> kNone;
  auto named = index->items_by_name.find(name);
  const std::vector<std::uint32_t>& items = named == index->items_by_name.end() ? kNone : named->second;
  const std::vector<std::uint32_t>& uses = index->uses;
  // Merges the two index lists by statement index. With items [2, 7] and uses [4], statements 2, 4
  // and 7 are checked in that order; an item is taken whenever uses are exhausted or its index is
  // smaller.
  for (std::size_t i = 0, u = 0; i < items.size() || u < uses.size();) {
    const bool item = u == uses.size() || (i < items.size() && items[i] < uses[u]);
    if (auto s = check(index->statements[item ? items[i++] : uses[u++]])) return s;
  }
  return std::nullopt;
}

// A `use` inside a block: its paths resolve in the enclosing module.
std::optional<Symbol> PathResolver::block_use(TSNode use, const std::string& name, Ns ns, int depth) const {
  // Each flattened import is tried in tree order and the first that yields the name in ns wins. A
  // glob looks the name up inside the target's type-namespace definition; other imports must bind
  // exactly the name.
  auto ctx = module_at(use);
  if (!ctx) return std::nullopt;
  for (const UseImport& imp : flatten_use_tree(field(use, Field::kArgument), view().text)) {
    if (imp.path.empty()) continue;
    PathContext pc = db().use_path_context(ctx->crate, ctx->module);
    if (imp.glob) {
      auto target = resolve_module_path(pc, imp.path);
      if (!target || !target->types) continue;
      auto per = lookup_in_def(pc, target->types->def, name);
      if (per && ns_slot(*per, ns)) return context().entry_symbol(*ns_slot(*per, ns));
      continue;
    }
    // `use a::b;` binds `b`; `use a::b as c;` binds `c`.
    std::string bound = imp.alias ? *imp.alias : imp.path.back();
    if (bound != name) continue;
    auto per = resolve_module_path(pc, imp.path);
    if (per && ns_slot(*per, ns)) {
      // The returned symbol navigates to the alias text while def still points at the imported
      // entry; its kind comes from the target, or kModule when the entry gives no symbol.
      if (imp.alias) {
        auto target = context().entry_symbol(*ns_slot(*per, ns));
        Symbol s;
        s.kind = target ? target->kind : SymbolKind::kModule;
        s.nav = NavigationTarget{view().file, imp.alias_range, imp.alias_range, *imp.alias, s.kind};
        s.def = ns_slot(*per, ns)->def;
        s.alias = true;
        return s;
      }
      return context().entry_symbol(*ns_slot(*per, ns));
    }
  }
  (void)depth;
  return std::nullopt;
}

// Climbs ancestors checking each one's type parameter list, nearest first. The walk ends after a
// `mod` item or the source file, so parameters of items outside the enclosing module are never
// seen.
std::optional<Symbol> PathResolver::generic_param(TSNode node, std::string_view name) const {
  for (TSNode a = context().parent(node); !is_null(a); a = context().parent(a)) {
    TSNode params = field(a, Field::kTypeParameters);
    for (TSNode p : named_children(params)) {
      Kind k = kind(p);
      // `T`, `T: Bound`, `T = Default` and `const N: usize` each keep the name in a different
      // place; any other parameter kind leaves n empty.
      TSNode n{};
      if (k == Kind::kTypeIdentifier)
        n = p;
      else if (k == Kind::kConstrainedTypeParameter)
        n = field(p, Field::kLeft);
      else if (k == Kind::kOptionalTypeParameter)
        n = field(p, Field::kName);
      else if (k == Kind::kConstParameter)
        n = field(p, Field::kName);
      if (kind(n) == Kind::kTypeIdentifier || kind(n) == Kind::kIdentifier) {
        if (text_of(n, view().text) == name) {
          // resolve_single relies on this split to keep const params in the value namespace and
          // type params in the type namespace.
          SymbolKind sk = k == Kind::kConstParameter ? SymbolKind::kConstParam : SymbolKind::kTypeParam;
          return context().node_symbol(view().file, p, n, sk, view().text);
        }
      }
    }
    if (kind(a) == Kind::kModItem || kind(a) == Kind::kSourceFile) break;
  }
  return std::nullopt;
}

// Returns the nearest ancestor of kind k, or an empty node when none exists or an ancestor of kind
// stop comes first.
TSNode PathResolver::enclosing(TSNode node, Kind k, Kind stop) const {
  for (TSNode a = context().parent(node); !is_null(a); a = context().parent(a)) {
    if (kind(a) == k) return a;
    if (kind(a) == stop) break;
  }
  return TSNode{};
}

// What `Self` names at a place: the impl's self type, or the trait being declared.
std::optional<Symbol> PathResolver::self_type(TSNode node, int depth) const {
  // Both are searched independently; the range test below picks the nearer one.
  TSNode impl = enclosing(node, Kind::kImplItem);
  TSNode trait = enclosing(node, Kind::kTraitItem);
  // An impl covering the trait means the trait is nested inside it, so the trait is nearer and
  // `Self` names it.
  if (!is_null(trait) && (is_null(impl) || range_of(impl).covers(range_of(trait))))
    return context().declaration_symbol(trait, field(trait, Field::kName));
  if (is_null(impl)) return std::nullopt;
  TSNode type = field(impl, Field::kType);
  // `impl Foo<T>` resolves through `Foo`.
  if (kind(type) == Kind::kGenericType) type = field(type, Field::kType);
  // A `Self` written inside the impl's own self type would resolve back to itself, so it gives
  // nothing.
  if (range_of(type).covers(range_of(node))) return std::nullopt;
  return resolve_path(type, Ns::kTypes, depth + 1);
}

// Order: `self`, `Self`, local bindings and block items, generic parameters, textual macros,
// module scope, builtin types. The first hit wins.
std::optional<Symbol> PathResolver::resolve_single(TSNode node, const std::string& name, Ns ns,
                                                   int depth) const {
  if (depth > kMaxDepth) return std::nullopt;
  if (ns == Ns::kValues && name == "self") return scopes().self_param(node);
  // `Self` as a value is the unit or tuple struct the impl is for (`Self`, `Self(0)`).
  if ((ns == Ns::kTypes || ns == Ns::kValues) && name == "Self") return self_type(node, depth);
  std::optional<Symbol> found;
  // Each callback returns true once found is set. Bindings count only for the value namespace;
  // blocks are searched through block_item in any namespace.
  scopes().walk_scopes(
      node,
      [&](TSNode binding) {
        if (ns != Ns::kValues || text_of(binding, view().text) != name) return false;
        found = scopes().binding_symbol(binding);
        return true;
      },
      [&](TSNode block) {
        found = block_item(block, name, ns, depth);
        return found.has_value();
      },
      name);
  if (found) return found;
  if (ns == Ns::kTypes || ns == Ns::kValues) {
    if (auto g = generic_param(node, name)) {
      // Example: `const N: usize` is skipped for a type lookup, and a type parameter `T` is
      // skipped for a value lookup.
      if ((ns == Ns::kTypes) == (g->kind == SymbolKind::kTypeParam)) return g;
    }
  }
  if (ns == Ns::kMacros) {
    if (auto m = textual_macro(node, name)) return m;
  }
  if (auto ctx = module_at(node)) {
    if (auto s = module_scope(*ctx, name, ns)) return s;
  }
  // Last, so any user item or import of the same name shadows the builtin. The builtin symbol has
  // no focus range.
  if (ns == Ns::kTypes && is_builtin_type(name)) {
    Symbol s;
    s.kind = SymbolKind::kBuiltinType;
    s.nav = NavigationTarget{view().file, {}, std::nullopt, name, SymbolKind::kBuiltinType};
    return s;
  }
  return std::nullopt;
}

// macro_rules! before the use, in the enclosing blocks and the file, nearest first.
std::optional<Symbol> PathResolver::textual_macro(TSNode node, const std::string& name) const {
  std::uint32_t at = range_of(node).start;
  for (TSNode a = context().parent(node); !is_null(a); a = context().parent(a)) {
    Kind k = kind(a);
    if (k != Kind::kBlock && k != Kind::kSourceFile && k != Kind::kDeclarationList) continue;
    auto index = scopes().block_index(a);
    auto named = index->macros_by_name.find(name);
    if (named == index->macros_by_name.end()) continue;
    for (auto it = named->second.rbegin(); it != named->second.rend(); ++it) {
      TSNode def = index->statements[*it];
      if (range_of(def).end > at) continue;
      return context().declaration_symbol(def, field(def, Field::kName));
    }
  }
  return std::nullopt;
}

// `name` inside what a qualifier resolved to.
std::optional<Symbol> PathResolver::member_of(const Symbol& q, const std::string& name, Ns ns) const {
  // Type parameters reach members through their bounds; traits through their own items and
  // supertraits.
  if (q.kind == SymbolKind::kTrait || q.kind == SymbolKind::kTypeParam) return trait_member(q, name, 0);
  if (q.kind == SymbolKind::kTypeAlias) {
    // A trait's associated type (`I::Bound::min_value`): the items of its bounds.
    PathResolver at(db(), context().view_for(q.nav.file));
    TSNode decl = at.context().decl_node(q);
    if (kind(decl) != Kind::kAssociatedType) return std::nullopt;
    Ty ty;
    // A Ty holding only the bounds and their supertraits lets associated search all those traits
    // for name.
    ty.bounds = at.with_supertraits(at.trait_bounds(field(decl, Field::kBounds), 0), 0);
    return ty.bounds.empty() ? std::nullopt : assoc_items().associated(ty, name, false);
  }
  // Without a def the type comes from a block, so lookup goes through the local symbol rather than
  // an item reference.
  if (!q.def) {
    // A type declared in a block: its variants, then its impls' items.
    if (q.kind == SymbolKind::kEnum) {
      if (auto v = assoc_items().local_variant(q, name)) return v;
    }
    if (!context().is_adt(q)) return std::nullopt;
    Ty ty;
    ty.local = q;
    return assoc_items().associated(ty, name, false);
  }
  // The module's own def is looked up in a path context rooted at that module, so its scope and
  // imports apply.
  if (q.kind == SymbolKind::kModule && q.def->kind == Def::Kind::kModule) {
    PathContext pc = db().path_context(q.def->crate, q.def->module);
    auto per = lookup_in_def(pc, *q.def, name);
    if (!per) return std::nullopt;
    if (const auto& e = ns_slot(*per, ns)) return context().entry_symbol(*e);
    // A name used in another namespace than asked (a unit struct as a type) still names one thing.
    for (Ns other : {Ns::kTypes, Ns::kValues, Ns::kMacros}) {
      if (const auto& e = ns_slot(*per, other)) return context().entry_symbol(*e);
    }
    return std::nullopt;
  }
  // Any remaining def that is not an item yields nothing.
  if (q.def->kind != Def::Kind::kItem) return std::nullopt;
  // A variant wins over an inherent or trait item of the same name.
  if (q.kind == SymbolKind::kEnum) {
    if (auto v = assoc_items().child_item(q.def->item, name, ItemKind::kVariant)) return v;
  }
  if (context().is_adt(q)) return assoc_items().associated(q.def->item, name, false);
  return std::nullopt;
}

// `name` among a trait's items, then its supertraits'; `T::name` through the bounds of `T`.
std::optional<Symbol> PathResolver::trait_member(const Symbol& q, const std::string& name, int depth) const {
  // For a type parameter the trait list is its bounds plus their supertraits; for any other kind
  // it stays empty.
  std::vector<Symbol> traits = q.kind == SymbolKind::kTypeParam
                                   ? with_supertraits(param_bounds(q, depth), depth)
                                   : std::vector<Symbol>{};
  if (q.kind == SymbolKind::kTrait) {
    // The trait's own items come first; only on a miss does the search widen to the trait and its
    // supertraits.
    for (auto& [n, s, inherent] : assoc_items().trait_items(q, false)) {
      if (n == name) return s;
    }
    traits = with_supertraits({q}, depth);
  }
  Ty ty;
  ty.bounds = std::move(traits);
  return assoc_items().associated(ty, name, false);
}

// `for<'a> Fn(&'a T)` and `Iterator<Item = T>` are both reduced to the bare trait path before
// resolving. Bounds that are not type paths, such as lifetimes, are skipped, and paths that
// resolve to non-traits are dropped.
std::vector<Symbol> PathResolver::trait_bounds(TSNode bounds, int depth) const {
  std::vector<Symbol> out;
  for (TSNode b : named_children(bounds)) {
    if (kind(b) == Kind::kHigherRankedTraitBound) b = field(b, Field::kType);
    if (kind(b) == Kind::kGenericType) b = field(b, Field::kType);
    if (kind(b) != Kind::kTypeIdentifier && kind(b) != Kind::kScopedTypeIdentifier) continue;
    auto s = resolve_path(b, Ns::kTypes, depth + 1);
    if (s && s->kind == SymbolKind::kTrait) out.push_back(*s);
  }
  return out;
}

std::vector<Symbol> PathResolver::with_supertraits(std::vector<Symbol> traits, int depth) const {
  // Grows traits while walking it, so supertraits of added supertraits are also expanded. The
  // index loop and the copy below survive push_back reallocating; the cap of 32 and the depth test
  // bound the work.
  for (std::size_t i = 0; i < traits.size() && i < 32 && depth <= kMaxDepth; ++i) {
    Symbol t = traits[i];
    // Each trait's declaration is read through a resolver over the file that declares it.
    PathResolver at(db(), context().view_for(t.nav.file));
    TSNode decl = at.context().decl_node(t);
    if (kind(decl) != Kind::kTraitItem) continue;
    for (Symbol& super : at.trait_bounds(field(decl, Field::kBounds), depth + 1)) {
      // Deduplication keeps cycles finite: [A] with `A: B + C` and `B: C` yields [A, B, C].
      bool seen =
          std::any_of(traits.begin(), traits.end(), [&](const Symbol& x) { return same_symbol(x, super); });
      if (!seen) traits.push_back(super);
    }
  }
  return traits;
}

std::vector<Symbol> PathResolver::param_bounds(const Symbol& param, int depth) const {
  std::vector<Symbol> out;
  // Only parameters declared in this view with a focus range can be found in its tree; any other
  // parameter gives no bounds.
  if (param.nav.file != view().file || !param.nav.focus_range) return out;
  TSNode decl = context().decl_node(param);
  // The name node still lets the ancestor search below find the parameter list; a `T = Default`
  // parameter has no inline bounds.
  if (kind(decl) == Kind::kOptionalTypeParameter) decl = field(decl, Field::kName);
  if (kind(decl) == Kind::kConstrainedTypeParameter) out = trait_bounds(field(decl, Field::kBounds), depth);
  // The item owning the parameter list holds the where clause as a direct child.
  TSNode owner = context().parent(ancestor_of_kind(decl, Kind::kTypeParameters));
  TSNode where = child_of_kind(owner, Kind::kWhereClause);
  for (TSNode pred : named_children(where)) {
    TSNode left = field(pred, Field::kLeft);
    // Only predicates whose left side is exactly the parameter name add bounds; `Vec<T>: Clone`
    // does not.
    if (kind(left) == Kind::kTypeIdentifier && text_of(left, view().text) == param.nav.name) {
      auto more = trait_bounds(field(pred, Field::kBounds), depth);
      out.insert(out.end(), more.begin(), more.end());
    }
  }
  return out;
}

// `<T as Trait>` resolves to the trait; `<Vec<u8>>` resolves to `Vec`. Anything other than a
// single inner node gives nothing.
std::optional<Symbol> PathResolver::bracketed(TSNode bracketed_type, int depth) const {
  auto kids = named_children(bracketed_type);
  if (kids.size() != 1) return std::nullopt;
  TSNode inner = kids[0];
  if (kind(inner) == Kind::kQualifiedType) {
    TSNode alias = field(inner, Field::kAlias);
    if (kind(alias) == Kind::kGenericType) alias = field(alias, Field::kType);
    return resolve_path(alias, Ns::kTypes, depth + 1);
  }
  if (kind(inner) == Kind::kGenericType) inner = field(inner, Field::kType);
  return resolve_path(inner, Ns::kTypes, depth + 1);
}

// A path node in a namespace: identifier, scoped path, generic type.
std::optional<Symbol> PathResolver::resolve_path(TSNode path, Ns ns, int depth) const {
  // Every recursive step passes depth + 1, so deep or cyclic chains stop here.
  if (depth > kMaxDepth) return std::nullopt;
  Kind k = kind(path);
  if (k == Kind::kGenericType || k == Kind::kGenericTypeWithTurbofish)
    return resolve_path(field(path, Field::kType), ns, depth + 1);
  if (k == Kind::kIdentifier || k == Kind::kTypeIdentifier || k == Kind::kPrimitiveType) {
    return resolve_single(path, std::string(text_of(path, view().text)), ns, depth + 1);
  }
  if (k == Kind::kSelf || k == Kind::kSuper || k == Kind::kCrate) {
    // `self` in the value namespace is the method receiver; elsewhere it names the current module.
    if (k == Kind::kSelf && ns == Ns::kValues) return scopes().self_param(path);
    return module_keyword(path, k);
  }
  if (k == Kind::kScopedIdentifier || k == Kind::kScopedTypeIdentifier) {
    TSNode q = field(path, Field::kPath);
    TSNode name = field(path, Field::kName);
    std::string name_text(text_of(name, view().text));
    // The empty first segment marks the path as global for resolve_module_path.
    if (is_null(q)) {
      // `::name`: an extern crate; in a 2015-edition crate a name of the crate root first.
      auto ctx = module_at(path);
      if (!ctx) return std::nullopt;
      auto per = resolve_module_path(db().use_path_context(ctx->crate, ctx->module), {"", name_text});
      if (!per) return std::nullopt;
      if (const std::optional<ScopeEntry>& e = ns_slot(*per, ns)) return context().entry_symbol(*e);
      // Falls back to the type slot when the asked namespace is empty.
      return per->types ? context().entry_symbol(*per->types) : std::nullopt;
    }
    // `a::super` is the parent of module `a`; a qualifier that is not a module or has no parent
    // gives nothing.
    if (kind(name) == Kind::kSuper) {
      auto qs = resolve_path(q, Ns::kTypes, depth + 1);
      if (!qs || !qs->def || qs->def->kind != Def::Kind::kModule) return std::nullopt;
      const DefMap* map = context().map_of(qs->def->crate);
      auto parent = map->modules[qs->def->module].parent;
      if (!parent) return std::nullopt;
      return context().def_symbol(Def{Def::Kind::kModule, qs->def->crate, *parent, {}});
    }
    // A qualifier is always resolved in the type namespace, since it must be a module, type or
    // trait.
    auto qs = kind(q) == Kind::kBracketedType ? bracketed(q, depth) : resolve_path(q, Ns::kTypes, depth + 1);
    if (!qs) return std::nullopt;
    return member_of(*qs, name_text, ns);
  }
  return std::nullopt;
}

std::optional<Symbol> PathResolver::module_keyword(TSNode node, Kind k) const {
  auto ctx = module_at(node);
  if (!ctx) return std::nullopt;
  const DefMap* map = context().map_of(ctx->crate);
  // Module 0 is taken as the crate root.
  if (k == Kind::kCrate) return context().def_symbol(Def{Def::Kind::kModule, ctx->crate, 0, {}});
  if (k == Kind::kSelf) return context().def_symbol(Def{Def::Kind::kModule, ctx->crate, ctx->module, {}});
  // `super` at the crate root has no parent and resolves to nothing.
  auto parent = map->modules[ctx->module].parent;
  if (!parent) return std::nullopt;
  return context().def_symbol(Def{Def::Kind::kModule, ctx->crate, *parent, {}});
}

// The segments from the use tree's root to `name`, and whether `name` ends the import.
std::optional<Symbol> PathResolver::resolve_in_use(TSNode name) const {
  TSNode use = ancestor_of_kind(name, Kind::kUseDeclaration);
  std::vector<std::string> segs;
  TSNode p = context().parent(name);
  bool last = true;
  TSNode top = name;
  // The name ends a scoped path, as `c` in `a::b::c`, so the whole path gives the segments.
  if ((kind(p) == Kind::kScopedIdentifier) && same_node(field(p, Field::kName), name)) {
    segs = path_segments(p, view().text);
    top = p;
  } else if (kind(p) == Kind::kScopedIdentifier || kind(p) == Kind::kScopedUseList ||
             kind(p) == Kind::kUseWildcard) {
    segs = path_segments(name, view().text);
    last = false;
  } else {
    segs = path_segments(name, view().text);
  }
  // `self` inside `a::{self}` contributes no segment; the list prefix added below yields `a`.
  if (kind(name) == Kind::kSelf && kind(p) == Kind::kUseList) segs.clear();
  // Below the node: is it the path part of a larger path, a list prefix or a wildcard?
  for (TSNode n = top, a = context().parent(top); !is_null(a) && !same_node(a, use);
       n = a, a = context().parent(a)) {
    Kind k = kind(a);
    if (k == Kind::kScopedIdentifier && same_node(field(a, Field::kPath), n)) last = false;
    if (k == Kind::kScopedUseList && same_node(field(a, Field::kPath), n)) last = false;
    if (k == Kind::kUseWildcard) last = false;
    if (k == Kind::kUseList) {
      TSNode list_owner = context().parent(a);
      if (kind(list_owner) == Kind::kScopedUseList) {
        auto prefix = path_segments(field(list_owner, Field::kPath), view().text);
        segs.insert(segs.begin(), prefix.begin(), prefix.end());
      }
    }
  }
  if (segs.empty()) return std::nullopt;
  auto ctx = module_at(use);
  if (!ctx) return std::nullopt;
  PathContext pc = db().use_path_context(ctx->crate, ctx->module);
  auto per = resolve_module_path(pc, segs);
  if (!per) return std::nullopt;
  // A segment followed by more path names a module or type, so only the type slot applies.
  if (!last) {
    if (per->types) return context().entry_symbol_plain(*per->types);
    return std::nullopt;
  }
  // A final segment may bind any namespace; the first filled slot in types, values, macros order
  // is returned.
  for (Ns ns : {Ns::kTypes, Ns::kValues, Ns::kMacros}) {
    if (const auto& e = ns_slot(*per, ns)) return context().entry_symbol_plain(*e);
  }
  return std::nullopt;
}

// The struct or variant a struct expression or pattern names.
std::optional<Symbol> PathResolver::struct_of(TSNode name_node, int depth) const {
  // The value namespace is the fallback for names seen only as constructors; non-item defs and
  // kinds other than struct, variant and union are rejected.
  auto s = resolve_path(name_node, Ns::kTypes, depth + 1);
  if (!s) s = resolve_path(name_node, Ns::kValues, depth + 1);
  if (!s || (s->def && s->def->kind != Def::Kind::kItem)) return std::nullopt;
  if (s->kind != SymbolKind::kStruct && s->kind != SymbolKind::kVariant && s->kind != SymbolKind::kUnion)
    return std::nullopt;
  return s;
}

TSNode PathResolver::path_last(TSNode path) const {
  if (kind(path) == Kind::kScopedIdentifier) return field(path, Field::kName);
  return path;
}

// The namespace a path's last segment is looked up in, from where the path stands.
Ns PathResolver::namespace_of(TSNode path) const {
  TSNode p = context().parent(path);
  Kind pk = kind(p);
  if (kind(path) == Kind::kScopedTypeIdentifier) return Ns::kTypes;
  // A qualifier (`parse` of `parse::Parser`) is a module or a type, whatever else shares its name.
  if ((pk == Kind::kScopedIdentifier || pk == Kind::kScopedTypeIdentifier) &&
      same_node(field(p, Field::kPath), path))
    return Ns::kTypes;
  if (pk == Kind::kStructExpression || pk == Kind::kStructPattern) return Ns::kTypes;
  if (pk == Kind::kGenericType || pk == Kind::kGenericTypeWithTurbofish) {
    // `Vec::<T>::new` is a qualifier; `HashMap<K, V>` a type.
    Kind ppk = kind(context().parent(p));
    if (ppk == Kind::kScopedIdentifier || ppk == Kind::kScopedTypeIdentifier) return Ns::kTypes;
    return kind(p) == Kind::kGenericType ? Ns::kTypes : Ns::kValues;
  }
  // Trait bounds, impl headers and type arguments hold types; every other position defaults to
  // values.
  if (pk == Kind::kTraitBounds || pk == Kind::kImplItem || pk == Kind::kTypeArguments) return Ns::kTypes;
  return Ns::kValues;
}

// Collects the traits visible at a node: the module scope, `use Trait as _` imports, `use` lines
// in enclosing blocks, traits of enclosing impls and the trait being declared, and the prelude.
std::optional<std::set<ItemRef>> PathResolver::traits_in_scope(TSNode at) const {
  if (is_null(at)) return std::nullopt;
  auto ctx = module_at(at);
  if (!ctx) return std::nullopt;
  const DefMap* map = context().map_of(ctx->crate);
  if (!map || ctx->module >= map->modules.size()) return std::nullopt;
  std::set<ItemRef> out;
  // Keeps only trait items that are public or belong to the current crate.
  auto add = [&](const std::optional<ScopeEntry>& e) {
    if (!e || e->def.kind != Def::Kind::kItem) return;
    const Item* item = db().item(e->def.item);
    if (!item || item->kind != ItemKind::kTrait) return;
    if (item->visibility != Visibility::kPublic && context().crate_of(e->def.item.file) != ctx->crate) return;
    out.insert(e->def.item);
  };
  // For a foreign module, only public type entries are considered.
  auto add_scope = [&](const ModuleData& data, bool foreign) {
    for (const auto& [name, per] : data.scope) {
      if (per.types && (!foreign || per.types->visibility == Visibility::kPublic)) add(per.types);
    }
  };
  add_scope(map->modules[ctx->module], false);
  PathContext pc = db().use_path_context(ctx->crate, ctx->module);
  auto add_imports = [&](const std::vector<UseImport>& imports, bool unnamed_only) {
    for (const UseImport& imp : imports) {
      // With unnamed_only, only imports aliased to `_` pass, since named ones already appear in
      // the module scope.
      if (imp.path.empty() || (unnamed_only && imp.alias != "_")) continue;
      auto found = resolve_module_path(pc, imp.path);
      if (!found || !found->types) continue;
      if (!imp.glob) {
        add(found->types);
        continue;
      }
      // A glob import adds every trait in the target module's scope, when the target is a known
      // module.
      const Def& def = found->types->def;
      const DefMap* of = def.kind == Def::Kind::kModule ? context().map_of(def.crate) : nullptr;
      if (of && def.module < of->modules.size()) add_scope(of->modules[def.module], def.crate != ctx->crate);
    }
  };
  // `use Trait as _` names nothing, so the module's scope does not hold it.
  for (const ItemScope& source : map->modules[ctx->module].sources) {
    const ItemTree* tree = db().item_tree(source.file);
    if (!tree) continue;
    for (const Item& item : tree->items) {
      if (item.kind == ItemKind::kUse && item.parent == source.parent) add_imports(item.imports, true);
    }
  }
  // Stops at the first `mod` item, so only blocks, impls and traits inside the current module
  // contribute.
  for (TSNode a = context().parent(at); !is_null(a) && kind(a) != Kind::kModItem; a = context().parent(a)) {
    Kind k = kind(a);
    if (k == Kind::kBlock) {
      for (TSNode c : named_children(a)) {
        if (kind(c) == Kind::kUseDeclaration && context().node_enabled(c))
          add_imports(flatten_use_tree(field(c, Field::kArgument), view().text), false);
      }
    } else if (k == Kind::kImplItem || k == Kind::kTraitItem) {
      TSNode trait = k == Kind::kImplItem ? field(a, Field::kTrait) : field(a, Field::kName);
      if (kind(trait) == Kind::kGenericType) trait = field(trait, Field::kType);
      if (is_null(trait)) continue;
      // An impl names its trait by path, which is resolved; a trait item names itself.
      auto t =
          k == Kind::kImplItem ? resolve_path(trait, Ns::kTypes, 1) : context().declaration_symbol(a, trait);
      if (t && t->kind == SymbolKind::kTrait && t->def && t->def->kind == Def::Kind::kItem)
        out.insert(t->def->item);
    }
  }
  db().want_library_of(ctx->crate);
  // Prelude traits are added from the prelude module's scope when its def map is loaded.
  if (map->prelude) {
    db().want_missing(map->prelude->crate, map->prelude->module, std::nullopt);
    const DefMap* prelude = context().map_of(map->prelude->crate);
    if (prelude && map->prelude->module < prelude->modules.size())
      add_scope(prelude->modules[map->prelude->module], false);
  }
  return out;
}

}  // namespace kovix::rust_engine::sema
