/*
 * Resolves associated items (functions, constants and types) and fields of a type for the semantic
 * layer. Items come from the database's item trees, where an item's children follow it and hold
 * its index in parent. A type's impl sites are read from db().semantic().impls after want_impls_of
 * asks for them. Inherent items are preferred, a trait item must be unambiguous, and a type's
 * deref target is searched when the type itself gives nothing. Types declared inside a block of
 * the current file are read from the syntax tree of view() instead of the item trees.
 */
#include "rust_engine/sema/assoc_items.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>

namespace kovix::rust_engine::sema {

// Associated items named `name` of a struct, enum or union: inherent impls first, then trait impls
// and the default items of those traits. None when the candidates are not one.
std::optional<Symbol> AssociatedItems::associated(ItemRef adt, const std::string& name,
                                                  bool methods_only) const {
  // pick gives none when candidates from different impls disagree. For `impl From<A> for S` and
  // `impl From<B> for S`, each defines `from`, so pick fails, and one_trait_item then yields the
  // one trait's declaration of `from`.
  if (auto found = pick(associated_items(adt, methods_only), name)) return found;
  const auto& impls = db().semantic().impls;
  auto it = impls.find(adt);
  return it == impls.end() ? std::nullopt : one_trait_item(it->second, name, methods_only);
}

std::optional<Symbol> AssociatedItems::one_trait_item(const std::vector<ImplSite>& sites,
                                                      const std::string& name, bool methods_only) const {
  std::optional<ItemRef> trait;
  for (const ImplSite& site : sites) {
    const ItemTree* tree = db().item_tree(site.impl.file);
    if (!tree) continue;
    bool gives = false;
    // Scans every later item for a direct child of this impl with that name, and stops on the
    // first enabled one.
    for (std::uint32_t i = site.impl.index + 1; i < tree->items.size() && !gives; ++i) {
      const Item& item = tree->items[i];
      gives = item.parent == static_cast<std::int32_t>(site.impl.index) && item.name == name &&
              context().enabled({site.impl.file, i});
    }
    if (!site.trait) {
      // An inherent impl that also defines the name means no single trait item answers, so the
      // result is none.
      if (gives) return std::nullopt;
      continue;
    }
    if (!gives) {
      // The trait's own item, when it declares one (a default), counts as given by that trait.
      for_each_trait_item(*site.trait,
                          [&](ItemRef, const Item& item) { gives = gives || item.name == name; });
      if (!gives) continue;
    }
    // Two different traits giving the same name make the result ambiguous, so it is none.
    if (trait && *trait != *site.trait) return std::nullopt;
    trait = site.trait;
  }
  if (!trait) return std::nullopt;
  // The symbol returned is the trait's own declaration, not any impl's definition, so several
  // impls of one trait collapse to one answer.
  auto symbol = context().item_symbol(*trait);
  if (!symbol) return std::nullopt;
  for (auto& [n, s, inherent] : trait_items(*symbol, methods_only)) {
    if (n == name) return s;
  }
  return std::nullopt;
}

// ty.adt must be set; impls_for and associated_items check this before calling.
std::vector<ImplSite> AssociatedItems::applicable_impls(const Ty& ty) const {
  std::vector<ImplSite> sites;
  db().want_impls_of(*ty.adt);
  const auto& impls = db().semantic().impls;
  auto it = impls.find(*ty.adt);
  if (it == impls.end()) return sites;
  for (const ImplSite& site : it->second) {
    if (impl_applies(site, ty)) sites.push_back(site);
  }
  return sites;
}

std::vector<ImplSite> AssociatedItems::impls_for(const Ty& ty) const {
  if (!ty.adt) return {};
  // A type with no arguments is matched against all impls, with no filtering by argument shape.
  if (!ty.args.empty()) return applicable_impls(ty);
  db().want_impls_of(*ty.adt);
  const auto& impls = db().semantic().impls;
  auto it = impls.find(*ty.adt);
  return it == impls.end() ? std::vector<ImplSite>{} : it->second;
}

// Candidates from inherent impls must all be the same symbol, or the result is none. Any inherent
// candidate beats trait candidates.
std::optional<Symbol> AssociatedItems::pick(const std::vector<std::tuple<std::string, Symbol, bool>>& all,
                                            const std::string& name) {
  std::optional<Symbol> inherent, other;
  int others = 0;
  for (auto& [n, s, is_inherent] : all) {
    if (n != name) continue;
    if (is_inherent) {
      if (inherent && !same_symbol(*inherent, s)) return std::nullopt;
      inherent = s;
    } else {
      // others counts changes between consecutive distinct symbols: A, A gives 1 and is accepted,
      // while A, B gives 2 and is rejected.
      if (!other || !same_symbol(*other, s)) ++others;
      other = s;
    }
  }
  if (inherent) return inherent;
  if (others == 1) return other;
  return std::nullopt;
}

std::vector<std::tuple<std::string, Symbol, bool>> AssociatedItems::associated_items(
    ItemRef adt, bool methods_only) const {
  db().want_impls_of(adt);
  const auto& impls = db().semantic().impls;
  auto it = impls.find(adt);
  if (it == impls.end()) return {};
  return items_of_impls(it->second, methods_only);
}

std::vector<std::tuple<std::string, Symbol, bool>> AssociatedItems::items_of_impls(
    const std::vector<ImplSite>& sites, bool methods_only) const {
  // An impl whose items a macro call writes is read as two impls of one header (the items written
  // around the call, and the call's): the trait's own items stand in for what neither defines.
  using Header = std::tuple<ItemRef, std::vector<std::string>, std::vector<std::string>>;
  // Impls sharing a header (same trait, self type name and self arguments) pool the names they
  // define. For example, items split by a macro call still count together.
  std::map<Header, std::set<std::string>> defined;
  // Inherent impls have no header, so no trait defaults are added for them.
  auto header_of = [&](const ImplSite& site) -> std::optional<Header> {
    const Item* impl = db().item(site.impl);
    if (!site.trait || !impl) return std::nullopt;
    return Header{*site.trait, impl->impl_self, impl->impl_self_args};
  };
  for (const ImplSite& site : sites) {
    auto header = header_of(site);
    const ItemTree* tree = db().item_tree(site.impl.file);
    if (!header || !tree) continue;
    std::set<std::string>& names = defined[*header];
    for (std::uint32_t i = site.impl.index + 1; i < tree->items.size(); ++i) {
      const Item& item = tree->items[i];
      if (item.parent == static_cast<std::int32_t>(site.impl.index) && context().enabled({site.impl.file, i}))
        names.insert(item.name);
    }
  }
  std::set<Header> done;
  std::vector<std::tuple<std::string, Symbol, bool>> out;
  for (const ImplSite& site : sites) {
    const ItemTree* tree = db().item_tree(site.impl.file);
    if (!tree) continue;
    for (std::uint32_t i = site.impl.index + 1; i < tree->items.size(); ++i) {
      const Item& item = tree->items[i];
      if (item.parent != static_cast<std::int32_t>(site.impl.index) ||
          !context().enabled({site.impl.file, i}))
        continue;
      if (methods_only && item.kind != ItemKind::kFunction) continue;
      if (auto s = context().item_symbol({site.impl.file, i}))
        out.emplace_back(item.name, *s, !site.trait && tree->items[site.impl.index].impl_trait.empty());
    }
    auto header = header_of(site);
    // A header's trait defaults are added once, after its first site's own items.
    if (!header || !done.insert(*header).second) continue;
    const std::set<std::string>& names = defined[*header];
    for_each_trait_item(*site.trait, [&](ItemRef ref, const Item& item) {
      // A default is left out when any impl of the header defines that name. For `impl Iterator
      // for S { fn next }`, `next` comes from the impl and the remaining Iterator items come from
      // the trait.
      if (names.count(item.name) || !context().enabled(ref)) return;
      if (methods_only && item.kind != ItemKind::kFunction) return;
      if (auto s = context().item_symbol(ref)) out.emplace_back(item.name, *s, false);
    });
  }
  return out;
}

void AssociatedItems::for_each_trait_item(ItemRef trait,
                                          const std::function<void(ItemRef, const Item&)>& visit) const {
  // Each of the trait's bodies is read in turn.
  for (ItemRef body : db().trait_bodies(trait)) {
    const ItemTree* tree = db().item_tree(body.file);
    if (!tree) continue;
    // Only the run of direct children right after the body is visited; the walk ends at the first
    // item of another parent.
    for (std::uint32_t i = body.index + 1;
         i < tree->items.size() && tree->items[i].parent == static_cast<std::int32_t>(body.index); ++i) {
      // Macro call items are skipped, so only declared items reach the visitor.
      if (tree->items[i].kind != ItemKind::kMacroCall) visit(ItemRef{body.file, i}, tree->items[i]);
    }
  }
}

// Returns the first enabled direct child of the given kind and name.
std::optional<Symbol> AssociatedItems::child_item(ItemRef parent, const std::string& name, ItemKind k) const {
  const ItemTree* tree = db().item_tree(parent.file);
  if (!tree) return std::nullopt;
  for (std::uint32_t i = parent.index + 1; i < tree->items.size(); ++i) {
    const Item& item = tree->items[i];
    if (item.parent == static_cast<std::int32_t>(parent.index) && item.kind == k && item.name == name &&
        context().enabled({parent.file, i}))
      return context().item_symbol({parent.file, i});
  }
  return std::nullopt;
}

std::optional<Symbol> AssociatedItems::field_of(ItemRef owner, const std::string& name) const {
  const Item* item = db().item(owner);
  // Non-tuple shapes find their field by name. Tuple shapes renumber through fields_of.
  if (!item || item->shape != Shape::kTuple) return child_item(owner, name, ItemKind::kField);
  // A tuple field's number counts the fields that are there: those a cfg leaves out are not.
  Ty ty;
  ty.adt = owner;
  for (const Symbol& f : fields_of(ty)) {
    if (f.nav.name == name) return f;
  }
  return std::nullopt;
}

namespace {

// Methods that a `Box`, `Rc` or `Arc` has itself (inherent or through the traits every such pointer
// implements), so a call of one of them is not the pointee's method. (Their `as_ptr` takes no
// `self`: `b.as_ptr()` is the pointee's.)
constexpr std::array<std::string_view, 27> kPointerMethods = {
    "clone", "clone_from", "fmt",       "eq",        "ne",      "cmp",     "partial_cmp",
    "lt",    "le",         "gt",        "ge",        "max",     "min",     "clamp",
    "hash",  "deref",      "deref_mut", "as_ref",    "as_mut",  "borrow",  "borrow_mut",
    "into",  "try_into",   "to_owned",  "to_string", "type_id", "downcast"};

}  // namespace

// A linear search over the fixed list.
bool AssociatedItems::is_pointer_method(std::string_view name) {
  return std::find(kPointerMethods.begin(), kPointerMethods.end(), name) != kPointerMethods.end();
}

// Only the type's own impl sites are searched for one naming that trait.
bool AssociatedItems::implements_trait(ItemRef adt, ItemRef trait) const {
  db().want_impls_of(adt);
  const auto& impls = db().semantic().impls;
  auto it = impls.find(adt);
  if (it == impls.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const ImplSite& site) { return site.trait && *site.trait == trait; });
}

// Matches the impl's self type argument shapes against ty's arguments position by position, up to
// the shorter list.
bool AssociatedItems::impl_applies(const ImplSite& site, const Ty& ty) const {
  // A type without arguments matches every impl.
  if (ty.args.empty()) return true;
  const ItemTree* tree = db().item_tree(site.impl.file);
  // A missing tree or impl item does not filter the impl out.
  if (!tree || site.impl.index >= tree->items.size()) return true;
  const std::vector<std::string>& shapes = tree->items[site.impl.index].impl_self_args;
  for (std::size_t i = 0; i < shapes.size() && i < ty.args.size(); ++i) {
    const std::string& shape = shapes[i];
    const Ty& arg = ty.args[i];
    // "_" accepts anything, and an argument of which nothing is known cannot rule the impl out.
    if (shape == "_" || !(arg.known() || arg.has_adt() || arg.refs > 0 || arg.tuple)) continue;
    if (shape == kForwardedParameter) {
      // A type of the project or the library with none of its impls of that trait: the impl
      // forwards to what the argument does not have (`Box<[T]>` is no ExactSizeIterator).
      if (arg.refs > 0 || !site.trait || arg.local || !arg.bounds.empty() || arg.deref) continue;
      if (arg.adt) {
        if (!implements_trait(*arg.adt, *site.trait)) return false;
        continue;
      }
      // Slices, arrays and `str`, whose impls the library writes out (those of the numbers come
      // from macros).
      const bool slice = arg.elem && (arg.text.empty() || arg.text.starts_with("["));
      if (!slice && arg.text != "str") continue;
      db().want_impls_of(std::nullopt);
      const auto& impls = db().semantic().primitive_impls;
      auto it = impls.find(slice ? "[]" : "str");
      if (it == impls.end() || std::none_of(it->second.begin(), it->second.end(), [&](const ImplSite& s) {
            return s.trait && *s.trait == *site.trait;
          }))
        return false;
      continue;
    }
    // A reference shape needs a reference argument, and a known argument's mutability must agree:
    // shape "&" against "&mut Vec<u8>" gives false.
    if (shape == "&" || shape == "&mut") {
      if (arg.refs == 0) return false;
      if (arg.known() && (shape == "&mut") != arg.text.starts_with("&mut ")) return false;
      continue;
    }
    // Past this point the shape names a non-reference type, so a reference argument cannot match.
    if (arg.refs > 0) return false;
    if (shape == "()") {
      if (!arg.tuple && arg.text != "()") return false;
      continue;
    }
    // "[]" accepts any non-reference argument.
    if (shape == "[]") continue;
    if (arg.tuple) return false;
    std::string_view name;
    if (arg.adt) {
      const Item* item = db().item(*arg.adt);
      if (!item) continue;
      name = item->name;
    } else if (arg.local) {
      name = arg.local->nav.name;
    } else {
      // For a type known only by text, the last path segment without generic arguments is used:
      // "std::vec::Vec<u8>" gives "Vec".
      name = arg.text;
      name = name.substr(0, name.find('<'));
      if (auto colons = name.rfind("::"); colons != std::string_view::npos) name = name.substr(colons + 2);
    }
    if (name != shape) return false;
  }
  return true;
}

std::optional<Symbol> AssociatedItems::associated(const Ty& ty, const std::string& name,
                                                  bool methods_only) const {
  // The type's own items are tried first, then the single trait item of its applicable impls, then
  // its deref target.
  std::optional<Symbol> found = pick(associated_items(ty, methods_only, false), name);
  if (!found && ty.adt) found = one_trait_item(applicable_impls(ty), name, methods_only);
  if (found || !ty.deref) return found;
  // A pointer's own method, such as `b.clone()` on a Box, is not looked up on the pointee, so the
  // result is none.
  if (is_pointer_method(name)) return std::nullopt;
  return associated(*ty.deref, name, methods_only);
}

std::vector<std::tuple<std::string, Symbol, bool>> AssociatedItems::associated_items(
    const Ty& ty, bool methods_only, bool through_deref) const {
  // A type with arguments sees only the items of impls whose argument shapes fit.
  if (ty.adt)
    return ty.args.empty() ? associated_items(*ty.adt, methods_only)
                           : items_of_impls(applicable_impls(ty), methods_only);
  // A type declared in a block is read from the syntax tree.
  if (ty.local) return local_associated_items(*ty.local, methods_only);
  std::vector<std::tuple<std::string, Symbol, bool>> out;
  // A type parameter sees the items of its bound traits.
  for (const Symbol& trait : ty.bounds) {
    auto items = trait_items(trait, methods_only);
    out.insert(out.end(), items.begin(), items.end());
  }
  // The deref target is used only when through_deref is set and the bounds gave nothing.
  if (ty.deref && out.empty() && through_deref) return associated_items(*ty.deref, methods_only);
  return out;
}

std::vector<std::tuple<std::string, Symbol, bool>> AssociatedItems::trait_items(const Symbol& trait,
                                                                                bool methods_only) const {
  std::vector<std::tuple<std::string, Symbol, bool>> out;
  if (trait.kind != SymbolKind::kTrait) return out;
  // A trait in the item tree is read through its bodies. A block-local trait is read from the
  // current file's syntax, and one in another file gives nothing.
  if (trait.def && trait.def->kind == Def::Kind::kItem) {
    for_each_trait_item(trait.def->item, [&](ItemRef ref, const Item& item) {
      if (!context().enabled(ref) || (methods_only && item.kind != ItemKind::kFunction)) return;
      if (auto s = context().item_symbol(ref)) out.emplace_back(item.name, *s, false);
    });
    return out;
  }
  if (trait.def || trait.nav.file != view().file) return out;
  for (TSNode c : named_children(field(context().decl_node(trait), Field::kBody))) {
    Kind k = kind(c);
    bool fn = k == Kind::kFunctionItem || k == Kind::kFunctionSignatureItem;
    // Functions are always kept. Constants and associated types are kept only when methods_only is
    // false.
    if ((!fn && (methods_only || (k != Kind::kConstItem && k != Kind::kAssociatedType))) ||
        !context().node_enabled(c))
      continue;
    TSNode name = field(c, Field::kName);
    out.emplace_back(std::string(text_of(name, view().text)),
                     context().node_symbol(view().file, c, name, kind_of_node(c), view().text), false);
  }
  return out;
}

std::optional<Symbol> AssociatedItems::field_of(const Ty& ty, const std::string& name) const {
  // The type's own fields come first. The deref chain is followed only when they give none, so
  // `Box<Point>` finds `x` on Point.
  std::optional<Symbol> own = ty.adt     ? field_of(*ty.adt, name)
                              : ty.local ? field_of(*ty.local, name)
                                         : std::nullopt;
  if (own || !ty.deref) return own;
  return field_of(*ty.deref, name);
}

std::optional<Symbol> AssociatedItems::field_of(const Symbol& owner, const std::string& name) const {
  if (owner.def && owner.def->kind == Def::Kind::kItem) return field_of(owner.def->item, name);
  // A symbol with a non-item def has no fields here.
  if (owner.def) return std::nullopt;
  for (Symbol& f : local_fields(owner)) {
    if (f.nav.name == name) return f;
  }
  return std::nullopt;
}

std::vector<Symbol> AssociatedItems::fields_of(const Ty& ty) const {
  std::vector<Symbol> out;
  if (ty.local) return local_fields(*ty.local);
  if (ty.deref) return fields_of(*ty.deref);  // a pointer's own fields are private
  if (!ty.adt) return out;
  const ItemTree* tree = db().item_tree(ty.adt->file);
  if (!tree) return out;
  const bool tuple = ty.adt->index < tree->items.size() && tree->items[ty.adt->index].shape == Shape::kTuple;
  for (std::uint32_t i = ty.adt->index + 1; i < tree->items.size(); ++i) {
    const Item& item = tree->items[i];
    if (item.parent == static_cast<std::int32_t>(ty.adt->index) && item.kind == ItemKind::kField &&
        context().enabled({ty.adt->file, i})) {
      if (auto s = context().item_symbol({ty.adt->file, i})) {
        // Tuple fields are named by their position among enabled fields: in `struct T(#[cfg(no)]
        // A, B)`, B becomes "0".
        if (tuple) s->nav.name = std::to_string(out.size());
        out.push_back(*s);
      }
    }
  }
  return out;
}

// Fields of a struct, union or variant declared in a block, read from its declaration.
std::vector<Symbol> AssociatedItems::local_fields(const Symbol& owner) const {
  std::vector<Symbol> out;
  if (owner.nav.file != view().file) return out;
  TSNode body = field(context().decl_node(owner), Field::kBody);
  if (kind(body) == Kind::kFieldDeclarationList) {
    for (TSNode f : named_children(body)) {
      if (kind(f) == Kind::kFieldDeclaration && context().node_enabled(f))
        out.push_back(
            context().node_symbol(view().file, f, field(f, Field::kName), SymbolKind::kField, view().text));
    }
  } else if (kind(body) == Kind::kOrderedFieldDeclarationList) {
    // Each child left after skipping visibility, attributes and comments counts as one positional
    // field.
    std::uint32_t index = 0;
    for (TSNode f : named_children(body)) {
      Kind k = kind(f);
      if (k == Kind::kVisibilityModifier || k == Kind::kAttributeItem || k == Kind::kLineComment ||
          k == Kind::kBlockComment)
        continue;
      Symbol s;
      s.kind = SymbolKind::kField;
      // The whole field node serves as both the full and the focus range.
      s.nav = NavigationTarget{view().file, range_of(f), range_of(f), std::to_string(index++),
                               SymbolKind::kField};
      out.push_back(std::move(s));
    }
  }
  return out;
}

std::optional<Symbol> AssociatedItems::local_variant(const Symbol& local_enum,
                                                     const std::string& name) const {
  // Only an enum declared in the current file without a def is read here.
  if (local_enum.def || local_enum.nav.file != view().file) return std::nullopt;
  for (TSNode v : named_children(field(context().decl_node(local_enum), Field::kBody))) {
    if (kind(v) == Kind::kEnumVariant && text_of(field(v, Field::kName), view().text) == name &&
        context().node_enabled(v))
      return context().node_symbol(view().file, v, field(v, Field::kName), SymbolKind::kVariant, view().text);
  }
  return std::nullopt;
}

namespace {

// Declarations in a block that a type name may stand for.
bool declares_type(TSNode block, std::string_view name, std::string_view text) {
  for (TSNode c : named_children(block)) {
    Kind k = kind(c);
    if ((k == Kind::kStructItem || k == Kind::kEnumItem || k == Kind::kUnionItem || k == Kind::kTypeItem ||
         k == Kind::kTraitItem) &&
        text_of(field(c, Field::kName), text) == name)
      return true;
  }
  return false;
}

// Nodes looked at when gathering the impls below a block: a bound on the work of one lookup.
constexpr std::size_t kMaxImplSearchNodes = 100000;

}  // namespace

// The impls of a type declared in a block: those in that block and in the blocks below it whose
// self type names it (no nearer block declaring another type of that name). Inherent impls first.
std::vector<std::tuple<std::string, Symbol, bool>> AssociatedItems::local_associated_items(
    const Symbol& adt, bool methods_only) const {
  std::vector<std::tuple<std::string, Symbol, bool>> out;
  if (adt.def || adt.nav.file != view().file) return out;
  TSNode block = parent_of(context().decl_node(adt));
  if (kind(block) != Kind::kBlock) return out;
  std::vector<TSNode> impls;
  std::vector<TSNode> stack{block};
  std::size_t seen = 0;
  // A depth-first walk. The pre-increment stops it after kMaxImplSearchNodes - 1 nodes, and impls
  // beyond that are not seen.
  while (!stack.empty() && ++seen < kMaxImplSearchNodes) {
    TSNode n = stack.back();
    stack.pop_back();
    Kind k = kind(n);
    // Impl nodes are collected without looking inside them.
    if (k == Kind::kImplItem) {
      impls.push_back(n);
      continue;
    }
    if (k == Kind::kModItem && !same_node(n, block)) continue;  // a module does not see the block's items
    auto kids = named_children(n);
    // Children are pushed in reverse so they are popped in source order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  std::vector<std::tuple<std::string, Symbol, bool>> from_traits;
  for (TSNode impl : impls) {
    TSNode type = field(impl, Field::kType);
    // `impl<T> Foo<T>` is reduced to `Foo`. Scoped paths such as `super::Foo` are not matched.
    if (kind(type) == Kind::kGenericType) type = field(type, Field::kType);
    if (kind(type) != Kind::kTypeIdentifier || text_of(type, view().text) != adt.nav.name ||
        !context().node_enabled(impl))
      continue;
    bool shadowed = false;
    // Walks the impl's ancestors up to the declaring block. Any block in between that declares a
    // type of the same name hides this type from the impl.
    for (TSNode a = parent_of(impl); !is_null(a) && !same_node(a, block); a = parent_of(a)) {
      if (kind(a) == Kind::kBlock && declares_type(a, adt.nav.name, view().text)) shadowed = true;
    }
    if (shadowed) continue;
    bool inherent = is_null(field(impl, Field::kTrait));
    for (TSNode c : named_children(field(impl, Field::kBody))) {
      Kind k = kind(c);
      bool fn = k == Kind::kFunctionItem || k == Kind::kFunctionSignatureItem;
      // Impls may contribute functions, constants and type aliases. Non-functions are dropped when
      // methods_only is set.
      if ((!fn && (methods_only || (k != Kind::kConstItem && k != Kind::kTypeItem))) ||
          !context().node_enabled(c))
        continue;
      TSNode name = field(c, Field::kName);
      Symbol s = context().node_symbol(view().file, c, name, kind_of_node(c), view().text);
      (inherent ? out : from_traits)
          .emplace_back(std::string(text_of(name, view().text)), std::move(s), inherent);
    }
  }
  // Trait impl items are appended after all inherent items.
  out.insert(out.end(), from_traits.begin(), from_traits.end());
  return out;
}

}  // namespace kovix::rust_engine::sema
