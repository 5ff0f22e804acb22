/*
 * Answers an editor's questions about the names and types in a file. TokenResolver takes one name
 * token and decides from its parent node whether it declares itself (items, parameters, bindings,
 * labels, lifetimes) or must go through the path resolver, type inference or the associated-item
 * lookup. Names inside macro token trees go through an item expansion or a lookup by name.
 * Semantics wraps this: reading_at swaps in the expanded parse when an offset lies in a macro
 * call's arguments, name_at finds what stands at an offset, and the other methods build a
 * short-lived resolver or inference for each question.
 */
#include "rust_engine/sema/semantics.hpp"

#include <algorithm>
#include <set>

#include "rust_engine/def/expansion_store.hpp"
#include "rust_engine/sema/body_types.hpp"
#include "rust_engine/sema/infer.hpp"
#include "rust_engine/syntax/macro_args.hpp"

namespace kovix::rust_engine {
namespace {

using sema::is_item_node;
using sema::kind_of_node;
using sema::Ns;

// Whether a node of the kind holds `offset`, or may (the walk goes down to the first child that
// ends after it): one walk from the root, where each step up by ts_node_parent would go down
// from the root again.
bool may_be_inside(TSNode root, std::uint32_t offset, Kind k) {
  // Goes down from the root with one cursor, at each level to the first child that ends after
  // offset, and stops as soon as a node of kind k is met; a root of that kind counts at once.
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  bool inside = kind(root) == k;
  while (!inside && ts_tree_cursor_goto_first_child_for_byte(&cursor, offset) >= 0)
    inside = kind(ts_tree_cursor_current_node(&cursor)) == k;
  ts_tree_cursor_delete(&cursor);
  return inside;
}

// The symbol a name token names: declarations name themselves, uses go through the layers.
class TokenResolver {
 public:
  TokenResolver(const Db& db, const FileView& view) : infer_(db, view) {}
  std::optional<Symbol> resolve(TSNode name, int depth = 0) const;

  const sema::Infer& infer() const { return infer_; }
  const sema::PathResolver& resolver() const { return infer_.resolver(); }
  const sema::AssociatedItems& assoc_items() const { return infer_.assoc_items(); }
  const sema::BodyScopes& scopes() const { return infer_.scopes(); }
  const sema::SemaContext& context() const { return infer_.context(); }
  const Db& db() const { return infer_.db(); }
  const FileView& view() const { return infer_.view(); }

 private:
  std::optional<Symbol> by_name(TSNode name, int depth) const;
  std::optional<Symbol> in_item_expansion(TSNode name, int depth) const;
  std::optional<std::optional<Symbol>> macro_argument(TSNode name, int depth) const;
  std::optional<Symbol> item_of_written_args(TSNode path, const std::string& name, int depth) const;

  sema::Infer infer_;
};

// `Box::<str>::default`: the item of the impls for the type arguments written on the qualifier,
// where impls of the type for other arguments give an item of that name too (`Default for
// Box<CStr>`).
std::optional<Symbol> TokenResolver::item_of_written_args(TSNode path, const std::string& name,
                                                          int depth) const {
  TSNode q = field(path, Field::kPath);
  // Only a qualifier written with type arguments (`Box::<str>`) takes this route; for any other,
  // resolve falls back to resolve_path.
  if (kind(q) != Kind::kGenericType) return std::nullopt;
  auto qs = resolver().resolve_path(q, Ns::kTypes, depth + 1);
  if (!qs || !qs->def || !context().is_adt(*qs)) return std::nullopt;
  // Lowering the qualifier keeps its written arguments in the type, so the associated-item lookup
  // is asked about `Box<str>` and not about every `Box`.
  Ty ty = infer().lower_type(q, nullptr, depth + 1);
  if (!ty.adt || ty.args.empty()) return std::nullopt;
  return assoc_items().associated(ty, name, false);
}

// A name inside a macro call whose expansion is unknown: what it names when, in scope, it names
// one value or type.
std::optional<Symbol> TokenResolver::by_name(TSNode name, int depth) const {
  // Names inside a `macro_rules!` definition are never resolved this way.
  if (kind(name) != Kind::kIdentifier || !is_null(ancestor_of_kind(name, Kind::kMacroDefinition)))
    return std::nullopt;
  // A field or method after a dot, a later path segment, a macro's own name: not a name in scope.
  Kind before = kind(ts_node_prev_sibling(name));
  Kind after = kind(ts_node_next_sibling(name));
  if (before == Kind::kTokDot || before == Kind::kTokColonColon || before == Kind::kTokDollar ||
      after == Kind::kTokBang)
    return std::nullopt;
  std::string text(text_of(name, view().text));
  std::optional<Symbol> found;
  // Values are tried, then types. A name that resolves in both to different symbols is ambiguous
  // and gives nothing, while built-in types are ignored, so a value that shares a primitive's name
  // still resolves.
  for (Ns ns : {Ns::kValues, Ns::kTypes}) {
    auto s = resolver().resolve_single(name, text, ns, depth + 1);
    if (!s || s->kind == SymbolKind::kBuiltinType) continue;
    if (found && !same_symbol(*found, *s)) return std::nullopt;
    found = s;
  }
  // Marks the answer as found by name, without the call's expansion.
  if (found) found->by_name = true;
  return found;
}

// A name in the arguments of a macro call among items that the def map expanded: what it means
// where the expansion wrote it, as the compiler reads it (a type beside a function of its name is
// the type in a field's type), at the first place it names something. The expansion keeps the
// origins of its items' names alone, so the call is expanded again for the others.
std::optional<Symbol> TokenResolver::in_item_expansion(TSNode name, int depth) const {
  // A depth over 8 ends the recursion through nested expansions; only a stored, unexpanded view is
  // searched.
  if (depth > 8 || !view().stored || view().expanded) return std::nullopt;
  const ItemTree* tree = db().item_tree(view().file);
  auto owner = db().owner(view().file);
  if (!tree || !owner) return std::nullopt;
  const TextRange at = range_of(name);
  std::optional<std::uint32_t> call;
  for (std::uint32_t i = 0; i < tree->items.size(); ++i) {
    const Item& item = tree->items[i];
    if (item.kind != ItemKind::kMacroCall || !item.macro_args.covers(at)) continue;
    // Keeps the innermost macro call whose arguments cover the name: a later covering call
    // replaces the kept one only when it lies inside it.
    if (!call || tree->items[*call].macro_args.covers(item.macro_args)) call = i;
  }
  const DefMap* map = call ? db().semantic().def_maps[owner->first].get() : nullptr;
  if (!map) return std::nullopt;
  const TextRange args = tree->items[*call].macro_args;
  for (const auto& file : map->expansions) {
    // The first parsed expansion of that call decides the answer; if its definition cannot be
    // read, the answer is none.
    if (!file || !file->parsed || file->call != ItemRef{view().file, *call}) continue;
    const Item* rules_item = db().item(file->definition);
    auto rules_owner = db().owner(file->definition.file);
    if (!rules_item || !rules_owner) return std::nullopt;
    FileView rules_view = context().view_for(file->definition.file);
    // Both argument ranges must lie within their texts before substr is taken.
    if (rules_item->macro_args.end > rules_view.text.size() || args.end > view().text.size())
      return std::nullopt;
    const std::string dollar_crate =
        dollar_crate_for(*db().semantic().graph, owner->first, rules_owner->first);
    ExpansionRequest request;
    request.rules = rules_view.text.substr(rules_item->macro_args.start, rules_item->macro_args.length());
    request.args = view().text.substr(args.start, args.length());
    request.dollar_crate = dollar_crate;
    // Expands the call again with the same rules, arguments and `$crate`, to get the origin of
    // every token and not only of the items' names.
    auto origins = ExpansionStore::shared().all_origins(*file, request);
    if (!origins) return std::nullopt;
    FileView written = view_of(db(), file->id);
    if (is_null(written.root)) return std::nullopt;
    for (const ExpansionOrigin& o : *origins) {
      // Only an origin copied from the call, whose source offset and length match the name
      // exactly, maps the name into the expansion. Example: arguments starting at 100 and a name
      // at 112 of length 3 need an origin with source 12 and a length of 3.
      if (o.from != ExpansionOrigin::From::kCall || args.start + o.source != at.start ||
          o.end - o.start != at.length())
        continue;
      TSNode token = name_token_at(written.root, file->prefix + o.start);
      // The token must start exactly at the prefix plus the origin's start, or the mapping lands
      // on another token and that origin is skipped.
      if (is_null(token) || range_of(token).start != file->prefix + o.start) continue;
      // The token is resolved inside the expansion, where it reads as the compiler reads it; a
      // token that resolves to nothing sends the loop on to the next origin.
      auto s = TokenResolver(db(), written).resolve(token, depth + 1);
      if (!s) continue;
      // A declaration in the expansion that is no item's name (a local, a type parameter) lies on
      // the token it was written from, which the expansion's own origins do not tell.
      const TextRange focus = s->nav.focus_range.value_or(s->nav.full_range);
      const ExpansionOrigin* kept = file->origin_at(focus.start);
      // When the declaration lies in the expansion at a place the kept origins do not map, its
      // position is carried back through the full origins to the call's arguments or the rule's
      // text.
      if (s->nav.file == file->id && focus.start >= file->prefix &&
          (!kept || kept->start + file->prefix != focus.start)) {
        const std::uint32_t in = focus.start - file->prefix;
        // upper_bound on the origin starts finds the last origin that starts at or before `in`;
        // that origin must also reach past `in`.
        auto from = std::upper_bound(origins->begin(), origins->end(), in,
                                     [](std::uint32_t v, const ExpansionOrigin& x) { return v < x.start; });
        if (from == origins->begin() || (from - 1)->end <= in) return std::nullopt;
        const ExpansionOrigin& d = *(from - 1);
        const bool by_call = d.from == ExpansionOrigin::From::kCall;
        // The rule's locals are the rule's own (hygiene): a name of the call never reaches them.
        if (!by_call && (s->kind == SymbolKind::kLocal || s->kind == SymbolKind::kValueParam ||
                         s->kind == SymbolKind::kLabel))
          return std::nullopt;
        // Example: an origin from the call with start 40 and source 5, arguments starting at 100,
        // and `in` at 43 give 100 + 5 + 3 = 108; the length is clipped to what remains of the
        // origin.
        const std::uint32_t start =
            (by_call ? args.start : rules_item->macro_args.start) + d.source + (in - d.start);
        const TextRange placed{start, start + std::min(focus.length(), d.end - in)};
        // The position in the expansion is kept in `written`, so that type_of_symbol reads the
        // declaration there.
        s->written = Symbol::Written{s->nav.file, s->nav.full_range, focus};
        s->nav.file = by_call ? view().file : file->definition.file;
        s->nav.focus_range = placed;
        s->nav.full_range = placed;
      }
      return s;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// In the arguments of a standard macro, names that are no expression's: a format argument's own
// name (`name = value`) and the bindings of a `matches!` pattern name nothing; a nested call's
// name is its macro. None when the name is none of these.
std::optional<std::optional<Symbol>> TokenResolver::macro_argument(TSNode name, int depth) const {
  // Called only when the view is expanded, so the expansion is dereferenced without a check.
  const ExpandedFile& expanded = *view().expanded;
  std::string text(text_of(name, view().text));
  TSNode p = parent_of(name);
  // In the expanded reading a nested macro call looks like a function call; when its argument list
  // is a known call's arguments, its name is looked up among the macros.
  if (kind(p) == Kind::kCallExpression && same_node(field(p, Field::kFunction), name) &&
      call_with_args(expanded, range_of(field(p, Field::kArguments))))
    return resolver().resolve_single(name, text, Ns::kMacros, depth);
  TSNode child = name;
  // Climbs to the nearest argument list or array that is some macro call's arguments; after
  // checking that one call it stops.
  for (TSNode a = p; !is_null(a); child = a, a = parent_of(a)) {
    if (kind(a) != Kind::kArguments && kind(a) != Kind::kArrayExpression) continue;
    const MacroCall* call = call_with_args(expanded, range_of(a));
    if (!call) continue;
    // The left side of `name = value` names nothing, which is returned as an engaged but empty
    // optional.
    if (kind(child) == Kind::kAssignmentExpression && same_node(field(child, Field::kLeft), name))
      return std::optional<Symbol>{};
    auto args = named_children(a);
    // In `matches!(x, pat)`, a bare lower-case identifier after the first argument is a fresh
    // binding, unless it is inside a scoped path or is a called function; capitalised names still
    // resolve.
    if (call->name == "matches" && !args.empty() && !same_node(child, args.front()) &&
        kind(name) == Kind::kIdentifier && !scopes().is_uppercase_start(text) &&
        kind(p) != Kind::kScopedIdentifier &&
        !(kind(p) == Kind::kCallExpression && same_node(field(p, Field::kFunction), name)))
      return std::optional<Symbol>{};
    break;
  }
  // An empty outer optional tells resolve to carry on with its other cases.
  return std::nullopt;
}

std::optional<Symbol> TokenResolver::resolve(TSNode name, int depth) const {
  Kind k = kind(name);
  TSNode p = parent_of(name);
  Kind pk = kind(p);
  std::string text(text_of(name, view().text));

  // Names inside attributes are not resolved.
  if (!is_null(ancestor_of_kind(name, Kind::kAttributeItem)) ||
      !is_null(ancestor_of_kind(name, Kind::kInnerAttributeItem)))
    return std::nullopt;
  if (!is_null(ancestor_of_kind(name, Kind::kTokenTree))) {
    if (auto s = in_item_expansion(name, depth)) return s;
    return by_name(name, depth);
  }
  if (view().expanded) {
    // The inner optional is the answer even when it is empty.
    if (auto special = macro_argument(name, depth)) return *special;
  }

  if (pk == Kind::kLifetime) {
    TSNode pp = parent_of(p);
    // A lifetime in a parameter list, on the left of a bound, or in `for<>` declares itself;
    // anywhere else it is a use, looked up outward.
    if (kind(pp) == Kind::kTypeParameters ||
        (kind(pp) == Kind::kConstrainedTypeParameter && same_node(field(pp, Field::kLeft), p)) ||
        kind(pp) == Kind::kForLifetimes)
      return context().node_symbol(view().file, p, p, SymbolKind::kLifetime, view().text);
    return scopes().lifetime_target(p);
  }
  if (pk == Kind::kLabel) {
    TSNode pp = parent_of(p);
    Kind ppk = kind(pp);
    // A label after break or continue is a use; on a loop or a block it is the declaration.
    if (ppk == Kind::kBreakExpression || ppk == Kind::kContinueExpression) return scopes().label_target(p);
    return context().node_symbol(view().file, p, p, SymbolKind::kLabel, view().text);
  }

  // A declaration's own name.
  if (is_item_node(pk) && same_node(field(p, Field::kName), name)) {
    if (pk == Kind::kModItem) {
      if (auto s = context().declaration_symbol(p, name); s && s->def) return s;
    }
    return context().declaration_symbol(p, name);
  }
  // A type parameter's symbol spans the whole constrained or defaulted parameter, but only the
  // name when it stands bare in the list.
  if (pk == Kind::kTypeParameters ||
      (pk == Kind::kConstrainedTypeParameter && same_node(field(p, Field::kLeft), name)) ||
      (pk == Kind::kOptionalTypeParameter && same_node(field(p, Field::kName), name)))
    return context().node_symbol(view().file, pk == Kind::kTypeParameters ? name : p, name,
                                 SymbolKind::kTypeParam, view().text);
  if (pk == Kind::kConstParameter && same_node(field(p, Field::kName), name))
    return context().node_symbol(view().file, p, name, SymbolKind::kConstParam, view().text);
  // In `extern crate foo as bar` the alias declares a module symbol itself; the crate's name is
  // looked up in the crate's extern prelude.
  if (pk == Kind::kExternCrateDeclaration) {
    auto ctx = resolver().module_at(p);
    const DefMap* map = ctx ? context().map_of(ctx->crate) : nullptr;
    if (!map) return std::nullopt;
    if (same_node(field(p, Field::kAlias), name))
      return context().node_symbol(view().file, p, name, SymbolKind::kModule, view().text);
    auto it = map->extern_prelude.find(text);
    return it == map->extern_prelude.end() ? std::nullopt : context().def_symbol(it->second);
  }

  // Inside `use` declarations.
  if (!is_null(ancestor_of_kind(name, Kind::kUseDeclaration))) {
    // An alias takes its target's kind and def but points at the alias itself; an unresolved
    // target still gives a module symbol.
    if (pk == Kind::kUseAsClause && same_node(field(p, Field::kAlias), name)) {
      auto target =
          resolve(field(p, Field::kPath).id ? resolver().path_last(field(p, Field::kPath)) : name, depth + 1);
      Symbol s;
      s.kind = target ? target->kind : SymbolKind::kModule;
      s.nav = NavigationTarget{view().file, range_of(name), range_of(name), text, s.kind};
      if (target) s.def = target->def;
      return s;
    }
    return resolver().resolve_in_use(name);
  }

  if (k == Kind::kFieldIdentifier) {
    if (pk == Kind::kFieldExpression) {
      // A method call reaches the traits in scope here, and so do those in its receiver.
      sema::Infer at = infer();
      at.set_place(name);
      Ty ty = at.type_of_expr(field(p, Field::kValue), depth + 1);
      // A method called with a turbofish (`input.parse::<T>()`) is the function of a generic one.
      TSNode callee = p;
      // With a turbofish, the call's function is the generic function node that wraps the field
      // expression.
      if (kind(parent_of(p)) == Kind::kGenericFunction && same_node(field(parent_of(p), Field::kFunction), p))
        callee = parent_of(p);
      TSNode call = parent_of(callee);
      bool is_call = kind(call) == Kind::kCallExpression && same_node(field(call, Field::kFunction), callee);
      // Not called, the name is a field, reached through auto-deref; called, it is a method.
      if (!is_call) return at.field_through_deref(ty, text, depth + 1);
      auto found = at.method(ty, text, true, depth + 1);
      return found ? std::optional<Symbol>(found->symbol) : std::nullopt;
    }
    if (pk == Kind::kFieldInitializer) {
      // An initializer's field name belongs to the struct or variant that the enclosing struct
      // expression names.
      TSNode expr = ancestor_of_kind(p, Kind::kStructExpression);
      auto s = resolver().struct_of(field(expr, Field::kName), depth);
      if (!s) return std::nullopt;
      return assoc_items().field_of(*s, text);
    }
    if (pk == Kind::kFieldPattern) {
      TSNode pat = ancestor_of_kind(p, Kind::kStructPattern);
      auto s = resolver().struct_of(field(pat, Field::kType), depth);
      if (!s) return std::nullopt;
      return assoc_items().field_of(*s, text);
    }
    return std::nullopt;
  }
  if (k == Kind::kShorthandFieldIdentifier) return scopes().binding_symbol(name);
  if (k == Kind::kIntegerLiteral) {
    // A tuple field (`.0`) is only the field side of a field expression; any other integer literal
    // names nothing.
    if (pk != Kind::kFieldExpression || !same_node(field(p, Field::kField), name)) return std::nullopt;
    return infer().field_through_deref(infer().type_of_expr(field(p, Field::kValue), depth + 1), text,
                                       depth + 1);
  }

  if (pk == Kind::kMacroInvocation && same_node(field(p, Field::kMacro), name))
    return resolver().resolve_single(name, text, Ns::kMacros, depth);
  // In `path::mac!` the qualifier is resolved in the type namespace and the macro is looked up as
  // its member.
  if (pk == Kind::kScopedIdentifier && kind(parent_of(p)) == Kind::kMacroInvocation &&
      same_node(field(p, Field::kName), name)) {
    auto q = resolver().resolve_path(field(p, Field::kPath), Ns::kTypes, depth + 1);
    if (!q) return std::nullopt;
    return resolver().member_of(*q, text, Ns::kMacros);
  }

  // A binding in a pattern declares itself.
  if (k == Kind::kIdentifier && scopes().is_binding_position(name)) {
    // A name in a pattern is the unit struct, unit variant or constant of that name in scope (a
    // capitalised one always is), else a new binding.
    auto named = resolver().resolve_single(name, text, Ns::kValues, depth);
    if (scopes().is_uppercase_start(text)) return named;
    // A lower-case name becomes a binding unless a constant, variant or struct of that name is in
    // scope.
    if (named && (named->kind == SymbolKind::kConst || named->kind == SymbolKind::kVariant ||
                  named->kind == SymbolKind::kStruct))
      return named;
    return scopes().binding_symbol(name);
  }

  if (k == Kind::kSelf || k == Kind::kSuper || k == Kind::kCrate) {
    bool in_path = pk == Kind::kScopedIdentifier || pk == Kind::kScopedTypeIdentifier;
    // `self` alone is the self parameter; as a path's last segment the whole path is resolved;
    // otherwise the keyword names a module.
    if (k == Kind::kSelf && !in_path) return scopes().self_param(name);
    if (in_path && same_node(field(p, Field::kName), name))
      return resolver().resolve_path(p, Ns::kTypes, depth);
    return resolver().module_keyword(name, k);
  }

  // Paths.
  if ((pk == Kind::kScopedIdentifier || pk == Kind::kScopedTypeIdentifier) &&
      same_node(field(p, Field::kName), name)) {
    // Written type arguments on the qualifier are tried first.
    if (auto s = item_of_written_args(p, text, depth)) return s;
    return resolver().resolve_path(p, resolver().namespace_of(p), depth);
  }
  if ((pk == Kind::kScopedIdentifier || pk == Kind::kScopedTypeIdentifier) &&
      same_node(field(p, Field::kPath), name))
    return resolver().resolve_path(name, Ns::kTypes, depth);
  if (pk == Kind::kGenericType && same_node(field(p, Field::kType), name) &&
      (kind(parent_of(p)) == Kind::kScopedIdentifier || kind(parent_of(p)) == Kind::kScopedTypeIdentifier))
    return resolver().resolve_path(name, Ns::kTypes, depth);
  if (k == Kind::kTypeIdentifier || k == Kind::kPrimitiveType) {
    auto s = resolver().resolve_path(name, Ns::kTypes, depth);
    // A generic argument that names no type is a constant (`ArrayString<CAP>`), as the compiler
    // reads it.
    if (!s && k == Kind::kTypeIdentifier && pk == Kind::kTypeArguments)
      s = resolver().resolve_path(name, Ns::kValues, depth);
    return s;
  }
  if (k == Kind::kIdentifier) return resolver().resolve_path(name, resolver().namespace_of(name), depth);
  return std::nullopt;
}

}  // namespace

std::optional<Symbol> Semantics::resolve(const FileView& view, TSNode name) const {
  // A name in a macro's arguments, asked about in the stored parse, is answered from the expanded
  // parse when one covers it; the token there must span the same range or the answer is none.
  if (view.stored && !view.expanded && !is_null(ancestor_of_kind(name, Kind::kTokenTree))) {
    FileView reading = reading_at(view, range_of(name).start);
    if (reading.expanded) {
      TSNode same = name_token_at(reading.root, range_of(name).start);
      if (is_null(same) || range_of(same) != range_of(name)) return std::nullopt;
      return TokenResolver(db_, reading).resolve(same);
    }
  }
  return TokenResolver(db_, view).resolve(name);
}

std::optional<Symbol> Semantics::shorthand_field(const FileView& view, TSNode name) const {
  TSNode owner_name{};
  if (kind(name) == Kind::kIdentifier && kind(parent_of(name)) == Kind::kShorthandFieldInitializer)
    owner_name = field(ancestor_of_kind(name, Kind::kStructExpression), Field::kName);
  else if (kind(name) == Kind::kShorthandFieldIdentifier && kind(parent_of(name)) == Kind::kFieldPattern)
    owner_name = field(ancestor_of_kind(name, Kind::kStructPattern), Field::kType);
  if (is_null(owner_name)) return std::nullopt;
  sema::Infer r(db_, view);
  auto s = r.resolver().struct_of(owner_name, 0);
  if (!s) return std::nullopt;
  return r.assoc_items().field_of(*s, std::string(text_of(name, view.text)));
}

std::optional<Symbol> Semantics::implemented_item(const FileView& view, TSNode name) const {
  TSNode item = parent_of(name);
  Kind k = kind(item);
  if ((k != Kind::kFunctionItem && k != Kind::kConstItem && k != Kind::kTypeItem) ||
      !same_node(field(item, Field::kName), name))
    return std::nullopt;
  TSNode impl = parent_of(parent_of(item));
  if (kind(impl) != Kind::kImplItem || kind(parent_of(item)) != Kind::kDeclarationList) return std::nullopt;
  TSNode trait = field(impl, Field::kTrait);
  if (kind(trait) == Kind::kGenericType) trait = field(trait, Field::kType);
  if (is_null(trait)) return std::nullopt;
  sema::PathResolver r(db_, view);
  auto t = r.resolve_path(trait, Ns::kTypes, 0);
  if (!t || t->kind != SymbolKind::kTrait) return std::nullopt;
  std::string wanted(text_of(name, view.text));
  for (auto& [n, s, inherent] : r.assoc_items().trait_items(*t, false)) {
    if (n == wanted) return s;
  }
  return std::nullopt;
}

FileView Semantics::reading_at(const FileView& view, std::uint32_t offset) const {
  if (!view.stored || view.expanded) return view;
  // A macro's arguments are a token tree of the stored parse: elsewhere the file need not be read
  // a second time (a search reads most of its files once, outside every macro call).
  if (is_null(view.root) || !may_be_inside(view.root, offset, Kind::kTokenTree)) return view;
  auto expanded = db_.expanded(view.file);
  if (!expanded) return view;
  // The loop stops at the first call whose arguments start at or after offset, so it relies on
  // calls ordered by argument start; the first call whose arguments hold offset gives the expanded
  // view.
  for (const MacroCall& call : expanded->calls) {
    if (call.args.start >= offset) break;
    if (offset < call.args.end) {
      // The aliasing constructor shares ownership of the expansion while pointing at its tree, so
      // the tree lives as long as the view.
      std::shared_ptr<const SyntaxTree> keep(expanded, &expanded->tree);
      return FileView{view.file, expanded->tree.text(), expanded->tree.root(), true, keep, expanded};
    }
  }
  return view;
}

namespace {

// The string literal at an offset, when it is the format string of a standard macro call, with the
// call's arguments.
std::pair<TSNode, TSNode> format_string_at(const FileView& view, std::uint32_t offset) {
  // Climbs at most three parents from the node at offset to reach a string literal.
  TSNode n = ts_node_descendant_for_byte_range(view.root, offset, offset);
  for (int up = 0;
       up < 3 && !is_null(n) && kind(n) != Kind::kStringLiteral && kind(n) != Kind::kRawStringLiteral; ++up)
    n = parent_of(n);
  if (kind(n) != Kind::kStringLiteral && kind(n) != Kind::kRawStringLiteral) return {};
  TSNode args = parent_of(n);
  const MacroCall* call = call_with_args(*view.expanded, range_of(args));
  if (!call) return {};
  int index = format_string_index(call->name);
  auto kids = named_children(args);
  kids.erase(std::remove_if(
                 kids.begin(), kids.end(),
                 [](TSNode c) { return kind(c) == Kind::kLineComment || kind(c) == Kind::kBlockComment; }),
             kids.end());
  // The literal must be the argument at the macro's format-string index, counted without comments;
  // with index 1 it must be the second argument. A negative index means the macro has no format
  // string.
  if (index < 0 || static_cast<std::size_t>(index) >= kids.size() || !same_node(kids[index], n)) return {};
  return {n, args};
}

}  // namespace

std::optional<NameAt> Semantics::name_at(const FileView& view, std::uint32_t offset) const {
  FileView reading = reading_at(view, offset);
  if (is_null(reading.root)) return std::nullopt;
  TSNode token = name_token_at(reading.root, offset);
  if (is_null(token)) {
    // A tuple field: `self.0`.
    TSNode n = ts_node_descendant_for_byte_range(reading.root, offset, offset);
    // The cursor may sit right after the digits (`self.0|`), so the byte before it is tried too.
    if (kind(n) != Kind::kIntegerLiteral && offset > 0)
      n = ts_node_descendant_for_byte_range(reading.root, offset - 1, offset - 1);
    if (kind(n) == Kind::kIntegerLiteral && kind(parent_of(n)) == Kind::kFieldExpression &&
        same_node(field(parent_of(n), Field::kField), n))
      token = n;
  }
  if (!is_null(token)) return NameAt{range_of(token), token, TokenResolver(db_, reading).resolve(token)};
  if (!reading.expanded) return std::nullopt;
  auto [literal, args] = format_string_at(reading, offset);
  if (is_null(literal)) return std::nullopt;
  // Each `{name}` capture in the literal is a name of its own; the offset may touch either edge of
  // it.
  for (const Capture& capture : format_captures(text_of(literal, reading.text), range_of(literal).start)) {
    if (!capture.range.touches(offset)) continue;
    NameAt at{capture.range, TSNode{}, std::nullopt};
    // `{name}` with a `name = value` argument names that argument.
    for (TSNode a : named_children(args)) {
      if (kind(a) == Kind::kAssignmentExpression &&
          text_of(field(a, Field::kLeft), reading.text) == capture.name)
        return at;
    }
    // Otherwise the capture names a value in scope at the literal.
    at.symbol = TokenResolver(db_, reading).resolver().resolve_single(literal, capture.name, Ns::kValues, 0);
    return at;
  }
  return std::nullopt;
}

Semantics::Semantics(const Db& db)
    : db_(db), bodies_(std::make_shared<sema::BodyCache>()), tables_(sema::body_types(db)) {}

Ty Semantics::type_of_expr(const FileView& view, TSNode expr) const {
  if (is_null(expr)) return {};
  // The inference runs inside kept_type's callback with its place set at the expression, so the
  // traits in scope there apply.
  return sema::kept_type(db_, *tables_, sema::body_key(view, expr, true), [&] {
    sema::Infer r(db_, view, bodies_);
    r.set_place(expr);
    return r.type_of_expr(expr, 0);
  });
}

Ty Semantics::type_of_symbol(const Symbol& symbol) const {
  // A symbol mapped back into a macro's arguments is typed where the expansion wrote it.
  if (symbol.written) {
    Symbol at = symbol;
    at.nav.file = symbol.written->file;
    at.nav.full_range = symbol.written->full;
    at.nav.focus_range = symbol.written->focus;
    at.written.reset();
    return type_of_symbol(at);
  }
  FileView view = view_of(db_, symbol.nav.file);
  // A local's or parameter's type is its binding's, as the table holds it: hover and the hint agree.
  if ((symbol.kind == SymbolKind::kLocal || symbol.kind == SymbolKind::kValueParam) &&
      symbol.nav.focus_range) {
    TSNode ident = named_node_at(view.root, *symbol.nav.focus_range);
    // A focus range that is not an identifier gives an unknown type.
    if (kind(ident) != Kind::kIdentifier && kind(ident) != Kind::kShorthandFieldIdentifier) return {};
    return type_of_binding(view, ident);
  }
  return sema::Infer(db_, view, bodies_).type_of_symbol(symbol, 0);
}

Ty Semantics::type_of_binding(const FileView& view, TSNode name) const {
  if (is_null(name)) return {};
  return sema::kept_type(db_, *tables_, sema::body_key(view, name, false),
                         [&] { return sema::Infer(db_, view, bodies_).type_of_binding(name, 0); });
}

std::optional<Symbol> Semantics::item_symbol(ItemRef item) const {
  return sema::SemaContext(db_, view_of(db_, item.file)).item_symbol(item);
}

std::optional<Symbol> Semantics::def_symbol(const Def& def) const {
  return sema::SemaContext(db_, FileView{}).def_symbol(def);
}

TSNode Semantics::declaration_node(const Symbol& symbol) const {
  return sema::SemaContext(db_, view_of(db_, symbol.nav.file)).decl_node(symbol);
}

std::optional<std::set<ItemRef>> Semantics::traits_in_scope(const FileView& view, TSNode at) const {
  return sema::PathResolver(db_, view).traits_in_scope(at);
}

std::vector<Symbol> Semantics::members(const FileView& view, const Ty& ty, TSNode at) const {
  if (!sema::informative(ty)) return {};
  // Inference runs in the file that declares the type, while the place, and so the traits in
  // scope, is the asking file's.
  FileId file = ty.adt ? ty.adt->file : ty.local ? ty.local->nav.file : view.file;
  sema::Infer r(db_, file == view.file ? view : view_of(db_, file));
  if (!is_null(at)) {
    sema::Infer here(db_, view);
    here.set_place(at);
    r.take_place_of(here);
  }
  // Another crate's private fields and methods cannot be named here (a Vec's `buf`); the items of
  // traits and of trait impls are as public as their trait. What another crate hides from its
  // documentation (`#[doc(hidden)]` on the item, its trait or its impl) is not offered either.
  const auto asking = db_.owner(view.file);
  auto visible = [&](const Symbol& sym) {
    if (!sym.def || sym.def->kind != Def::Kind::kItem) return true;
    const Item* item = db_.item(sym.def->item);
    if (!item) return true;
    auto owner = db_.owner(sym.def->item.file);
    // Foreign when the asker's crate or the item's crate is unknown, or when they differ.
    const bool foreign = !asking || !owner || owner->first != asking->first;
    // A method a macro call wrote among a trait's items has the trait's attributes.
    const Item* parent = item->parent < 0
                             ? nullptr
                             : db_.item(db_.trait_of_part(
                                   ItemRef{sym.def->item.file, static_cast<std::uint32_t>(item->parent)}));
    if (foreign &&
        (item->doc_hidden || (parent && parent->doc_hidden &&
                              (parent->kind == ItemKind::kTrait || parent->kind == ItemKind::kImpl))))
      return false;
    // Public items are visible, and so is every item when the asker has no crate. Within one crate
    // all items are visible; across crates only trait items and the items of trait impls are.
    if (!asking || item->visibility == Visibility::kPublic) return true;
    if (!owner || owner->first == asking->first) return true;
    return parent && (parent->kind == ItemKind::kTrait ||
                      (parent->kind == ItemKind::kImpl && !parent->impl_trait.empty()));
  };
  // A destructor cannot be called by name (`v.drop()` does not compile).
  auto destructor = [&](const Symbol& sym) {
    // Only a `drop` whose parent is a trait impl whose trait path ends in `Drop` is left out.
    if (sym.nav.name != "drop" || !sym.def || sym.def->kind != Def::Kind::kItem) return false;
    const Item* item = db_.item(sym.def->item);
    const Item* parent = item && item->parent >= 0
                             ? db_.item(ItemRef{sym.def->item.file, static_cast<std::uint32_t>(item->parent)})
                             : nullptr;
    return parent && parent->kind == ItemKind::kImpl && !parent->impl_trait.empty() &&
           parent->impl_trait.back() == "Drop";
  };
  // Fields come first, then inherent methods, then the trait methods whose names no inherent
  // method has taken; each method name appears once.
  std::vector<Symbol> out = r.assoc_items().fields_of(ty);
  std::erase_if(out, [&](const Symbol& sym) { return !visible(sym); });
  // The methods of the traits that are not in scope at the place are not reached (set_place).
  std::set<std::string> seen;
  std::vector<Symbol> of_traits;
  for (auto& [name, sym, inherent] : r.methods(ty, true, 0, /*callable_only=*/true)) {
    if (!visible(sym) || destructor(sym)) continue;
    if (inherent) {
      if (seen.insert(name).second) out.push_back(sym);
      continue;
    }
    of_traits.push_back(sym);
  }
  for (Symbol& sym : of_traits) {
    if (seen.insert(sym.nav.name).second) out.push_back(std::move(sym));
  }
  return out;
}

std::vector<std::pair<std::string, Symbol>> Semantics::path_members(const FileView& view,
                                                                    TSNode qualifier) const {
  std::vector<std::pair<std::string, Symbol>> out;
  sema::PathResolver r(db_, view);
  std::optional<Symbol> q;
  if ((kind(qualifier) == Kind::kIdentifier || kind(qualifier) == Kind::kTypeIdentifier) &&
      text_of(qualifier, view.text) == "Self") {
    q = r.self_type(qualifier, 0);
  } else {
    q = r.resolve_path(qualifier, Ns::kTypes, 0);
  }
  if (!q) return out;
  if (!q->def) {
    // A type declared in a block: its variants, then its impls' items.
    if (!r.context().is_adt(*q) || q->nav.file != view.file) return out;
    if (q->kind == SymbolKind::kEnum) {
      for (TSNode v : named_children(field(r.context().decl_node(*q), Field::kBody))) {
        if (kind(v) == Kind::kEnumVariant && r.context().node_enabled(v))
          out.emplace_back(
              std::string(text_of(field(v, Field::kName), view.text)),
              r.context().node_symbol(view.file, v, field(v, Field::kName), SymbolKind::kVariant, view.text));
      }
    }
    Ty ty;
    ty.local = q;
    std::set<std::string> seen;
    for (auto& [name, sym, inherent] : r.assoc_items().associated_items(ty, false)) {
      if (seen.insert(name).second) out.emplace_back(name, sym);
    }
    return out;
  }
  if (q->kind == SymbolKind::kModule && q->def->kind == Def::Kind::kModule) {
    const auto& maps = db_.semantic().def_maps;
    const DefMap* map = q->def->crate < maps.size() ? maps[q->def->crate].get() : nullptr;
    if (!map) return out;
    // A library module not read yet, or whose imports wait for unread files, lists more once read.
    db_.want_missing(q->def->crate, q->def->module, std::nullopt);
    // Another crate sees only what the module makes public.
    auto asking = db_.owner(view.file);
    // Foreign when the asker's crate is unknown or differs from the module's crate.
    const bool foreign = !asking || asking->first != q->def->crate;
    for (const auto& [name, per] : map->modules[q->def->module].scope) {
      // A name gives up to three entries, one per namespace; std::sort is not stable, so their
      // order within one name is unspecified.
      for (const auto* e : {&per.types, &per.values, &per.macros}) {
        if (*e && (!foreign || (*e)->visibility == Visibility::kPublic)) {
          if (auto s = r.context().entry_symbol(**e)) out.emplace_back(name, *s);
        }
      }
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return out;
  }
  if (q->def->kind != Def::Kind::kItem) return out;
  if (q->kind == SymbolKind::kTrait) {
    r.assoc_items().for_each_trait_item(q->def->item, [&](ItemRef ref, const Item& item) {
      if (!r.context().enabled(ref)) return;
      if (auto s = r.context().item_symbol(ref)) out.emplace_back(item.name, *s);
    });
  }
  const ItemTree* tree = db_.item_tree(q->def->item.file);
  if (tree && q->kind == SymbolKind::kEnum) {
    // Variants are the later items whose parent is the enum; disabled ones are skipped.
    for (std::uint32_t i = q->def->item.index + 1; i < tree->items.size(); ++i) {
      const Item& item = tree->items[i];
      if (item.parent != static_cast<std::int32_t>(q->def->item.index) ||
          !r.context().enabled({q->def->item.file, i}))
        continue;
      if (auto s = r.context().item_symbol({q->def->item.file, i})) out.emplace_back(item.name, *s);
    }
  }
  if (r.context().is_adt(*q)) {
    std::set<std::string> seen;
    for (auto& [name, sym, inherent] : r.assoc_items().associated_items(q->def->item, false)) {
      if (seen.insert(name).second) out.emplace_back(name, sym);
    }
  }
  return out;
}

void Semantics::visible_names(const FileView& view, TSNode at,
                              const std::function<void(const std::string&, const Symbol&)>& out) const {
  sema::PathResolver r(db_, view);
  // Reports locals and block items nearest first through walk_scopes, then `self`, the module's
  // scope by name, the extern crates, the prelude names not shadowed, and the built-in types. Only
  // prelude names are held back when something else shares their name.
  r.scopes().walk_scopes(
      at,
      [&](TSNode binding) {
        out(std::string(text_of(binding, view.text)), r.scopes().binding_symbol(binding));
        // Returning false keeps the walk going, so every binding is reported.
        return false;
      },
      [&](TSNode block) {
        for (TSNode c : named_children(block)) {
          if (!is_item_node(kind(c)) || !r.context().node_enabled(c)) continue;
          TSNode n = field(c, Field::kName);
          if (!is_null(n))
            out(std::string(text_of(n, view.text)),
                r.context().node_symbol(view.file, c, n, kind_of_node(c), view.text));
        }
        return false;
      });
  if (auto self = r.scopes().self_param(at)) out("self", *self);
  auto ctx = r.module_at(at);
  if (!ctx) return;
  const auto& maps = db_.semantic().def_maps;
  const DefMap* map = maps[ctx->crate].get();
  std::vector<std::string> names;
  for (const auto& [name, per] : map->modules[ctx->module].scope) names.push_back(name);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const PerNs& per = map->modules[ctx->module].scope.at(name);
    for (const auto* e : {&per.values, &per.types, &per.macros}) {
      if (*e) {
        if (auto s = r.context().entry_symbol(**e)) out(name, *s);
      }
    }
  }
  // As in path_members, library parts and files not yet read are asked for, so a later call can
  // list more.
  db_.want_library_of(ctx->crate);
  db_.want_missing(ctx->crate, ctx->module, std::nullopt);
  if (map->prelude) db_.want_missing(map->prelude->crate, map->prelude->module, std::nullopt);
  std::vector<std::string> crates;
  for (const auto& [name, def] : map->extern_prelude) crates.push_back(name);
  std::sort(crates.begin(), crates.end());
  for (const std::string& name : crates) {
    if (auto s = r.context().def_symbol(map->extern_prelude.at(name))) out(name, *s);
  }
  if (map->prelude && map->prelude->crate < maps.size() && maps[map->prelude->crate]) {
    // The prelude's names, where nothing of the module or the extern crates shadows them.
    const auto& prelude = maps[map->prelude->crate]->modules[map->prelude->module].scope;
    std::vector<std::string> implicit;
    for (const auto& [name, per] : prelude) {
      if (!map->modules[ctx->module].scope.count(name) && !map->extern_prelude.count(name))
        implicit.push_back(name);
    }
    std::sort(implicit.begin(), implicit.end());
    for (const std::string& name : implicit) {
      const PerNs& per = prelude.at(name);
      for (const auto* e : {&per.values, &per.types, &per.macros}) {
        if (*e) {
          if (auto s = r.context().entry_symbol(**e)) out(name, *s);
        }
      }
    }
  }
  for (std::string_view b : kBuiltinTypes) {
    Symbol s;
    s.kind = SymbolKind::kBuiltinType;
    s.nav = NavigationTarget{view.file, {}, std::nullopt, std::string(b), SymbolKind::kBuiltinType};
    out(std::string(b), s);
  }
}

namespace {

std::string signature_text(std::string_view text, std::uint32_t start, std::uint32_t end) {
  // Collapses the whitespace and trims trailing `;`, spaces and `{`, so `fn f() {` gives `fn f()`;
  // an invalid range gives an empty string.
  if (end < start || end > text.size()) return "";
  std::string sig = collapse_white_space(text.substr(start, end - start));
  while (!sig.empty() && (sig.back() == ';' || sig.back() == ' ' || sig.back() == '{')) sig.pop_back();
  return sig;
}

}  // namespace

std::string declaration_signature(TSNode decl, std::string_view text) {
  if (kind(decl) == Kind::kMacroDefinition) {
    // A `macro_rules!` is shown by its name alone instead of a text range.
    return "macro_rules! " + std::string(text_of(field(decl, Field::kName), text));
  }
  return signature_text(text, range_of(decl).start, signature_end(decl));
}

}  // namespace kovix::rust_engine
