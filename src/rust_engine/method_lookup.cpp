/*
 * Answers what a struct, enum or union has by walking item trees. associated_items takes every
 * impl the semantic impls table records for the type, lists the items whose parent is that impl,
 * then adds the trait's items the impl does not define itself. associated picks one of those by
 * name. child_item and field_of find a direct child of one kind by name.
 */
#include "rust_engine/method_lookup.hpp"

#include <set>

namespace kovix::rust_engine::sema {

// Associated items named `name` of a struct, enum or union: inherent impls first, then trait impls
// and the default items of those traits. None when the candidates are not one.
std::optional<Symbol> MethodLookup::associated(ItemRef adt, const std::string& name,
                                               bool methods_only) const {
  auto all = associated_items(adt, methods_only);
  std::optional<Symbol> inherent, other;
  int others = 0;
  // A trait candidate is counted each time its symbol differs from the last one seen, so the same
  // symbol twice in a row counts once: trait items A, A give A, while A, B give none.
  for (auto& [n, s, is_inherent] : all) {
    if (n != name) continue;
    if (is_inherent) {
      // Two different inherent items of this name give none, whatever trait items exist.
      if (inherent && !same_symbol(*inherent, s)) return std::nullopt;
      inherent = s;
    } else {
      if (!other || !same_symbol(*other, s)) ++others;
      other = s;
    }
  }
  // An inherent item hides every trait item of the same name.
  if (inherent) return inherent;
  if (others == 1) return other;
  return std::nullopt;
}

std::vector<std::tuple<std::string, Symbol, bool>> MethodLookup::associated_items(ItemRef adt,
                                                                                  bool methods_only) const {
  std::vector<std::tuple<std::string, Symbol, bool>> out;
  const auto& impls = db_.semantic().impls;
  auto it = impls.find(adt);
  if (it == impls.end()) return out;
  for (const ImplSite& site : it->second) {
    const ItemTree* tree = db_.item_tree(site.impl.file);
    if (!tree) continue;
    // Names this impl defines, so a trait's default item it overrides is not listed a second time.
    std::set<std::string> defined;
    // Children are found by scanning the items after the impl for those whose parent is the impl's
    // index.
    for (std::uint32_t i = site.impl.index + 1; i < tree->items.size(); ++i) {
      const Item& item = tree->items[i];
      if (item.parent != static_cast<std::int32_t>(site.impl.index)) continue;
      if (methods_only && item.kind != ItemKind::kFunction) continue;
      defined.insert(item.name);
      // An item counts as inherent only when the impl has no resolved trait and no written trait,
      // so an impl of a trait that did not resolve is neither inherent nor given the trait's
      // defaults.
      if (auto s = item_symbol({site.impl.file, i}))
        out.emplace_back(item.name, *s, !site.trait && tree->items[site.impl.index].impl_trait.empty());
    }
    if (!site.trait) continue;
    const ItemTree* ttree = db_.item_tree(site.trait->file);
    if (!ttree) continue;
    for (std::uint32_t i = site.trait->index + 1; i < ttree->items.size(); ++i) {
      const Item& item = ttree->items[i];
      if (item.parent != static_cast<std::int32_t>(site.trait->index) || defined.count(item.name)) continue;
      if (methods_only && item.kind != ItemKind::kFunction) continue;
      if (auto s = item_symbol({site.trait->file, i})) out.emplace_back(item.name, *s, false);
    }
  }
  return out;
}

std::optional<Symbol> MethodLookup::child_item(ItemRef parent, const std::string& name, ItemKind k) const {
  const ItemTree* tree = db_.item_tree(parent.file);
  if (!tree) return std::nullopt;
  // The first child matching kind and name decides: if it has no symbol the result is none, with
  // no further search.
  for (std::uint32_t i = parent.index + 1; i < tree->items.size(); ++i) {
    const Item& item = tree->items[i];
    if (item.parent == static_cast<std::int32_t>(parent.index) && item.kind == k && item.name == name)
      return item_symbol({parent.file, i});
  }
  return std::nullopt;
}

std::optional<Symbol> MethodLookup::field_of(ItemRef owner, const std::string& name) const {
  return child_item(owner, name, ItemKind::kField);
}

}  // namespace kovix::rust_engine::sema
