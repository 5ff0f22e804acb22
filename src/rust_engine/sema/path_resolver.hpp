#pragma once
// Name resolution: a name is looked up in the scopes of its body, then in the items of the blocks
// around it, then in generic parameters, then in the module's def map, then in the preludes
// (extern crates, exported macros, built-in types). Paths go through modules, enums, impls and
// traits; `use` trees resolve in their module.

#include <set>
#include <string>

#include "rust_engine/sema/assoc_items.hpp"

namespace kovix::rust_engine::sema {

class PathResolver {
 public:
  PathResolver(const Db& db, const FileView& view) : assoc_items_(db, view) {}

  // The layers below, reached through the one this layer holds.
  const AssociatedItems& assoc_items() const { return assoc_items_; }
  const BodyScopes& scopes() const { return assoc_items_.scopes(); }
  const SemaContext& context() const { return assoc_items_.context(); }
  const Db& db() const { return context().db(); }
  const FileView& view() const { return context().view(); }

  // The module of the def maps a node is written in; none inside function bodies' modules.
  std::optional<ModuleCtx> module_at(TSNode node) const;
  std::optional<Symbol> module_scope(const ModuleCtx& ctx, const std::string& name, Ns ns) const;
  // An item declared directly in a block, by name and namespace.
  std::optional<Symbol> block_item(TSNode block, const std::string& name, Ns ns, int depth) const;
  // A `use` inside a block: its paths resolve in the enclosing module.
  std::optional<Symbol> block_use(TSNode use, const std::string& name, Ns ns, int depth) const;
  std::optional<Symbol> generic_param(TSNode node, std::string_view name) const;
  TSNode enclosing(TSNode node, Kind k, Kind stop = Kind::kModItem) const;
  // What `Self` names at a place: the impl's self type, or the trait being declared.
  std::optional<Symbol> self_type(TSNode node, int depth) const;
  // One name at a place, in a namespace.
  std::optional<Symbol> resolve_single(TSNode node, const std::string& name, Ns ns, int depth) const;
  // macro_rules! before the use, in the enclosing blocks and the file, nearest first.
  std::optional<Symbol> textual_macro(TSNode node, const std::string& name) const;
  // `name` inside what a qualifier resolved to.
  std::optional<Symbol> member_of(const Symbol& q, const std::string& name, Ns ns) const;
  std::optional<Symbol> trait_member(const Symbol& q, const std::string& name, int depth) const;
  // A path node in a namespace: identifier, scoped path, generic type.
  std::optional<Symbol> resolve_path(TSNode path, Ns ns, int depth) const;
  // `crate`, `self` or `super` as a module.
  std::optional<Symbol> module_keyword(TSNode node, Kind k) const;
  // A name inside a `use` tree: the module, item or namespace its path reaches.
  std::optional<Symbol> resolve_in_use(TSNode name) const;
  // The struct or variant a struct expression or pattern names.
  std::optional<Symbol> struct_of(TSNode name_node, int depth) const;
  TSNode path_last(TSNode path) const;
  // The namespace a path's last segment is looked up in, from where the path stands.
  Ns namespace_of(TSNode path) const;

  // The traits a list of bounds names (`A + B<T> + for<'a> C`), resolved where they are written.
  std::vector<Symbol> trait_bounds(TSNode bounds, int depth) const;
  // Those traits and their supertraits, each once.
  std::vector<Symbol> with_supertraits(std::vector<Symbol> traits, int depth) const;
  // The bounds of a type parameter: on its declaration and in the `where` clause of its item.
  std::vector<Symbol> param_bounds(const Symbol& param, int depth) const;
  // The type `<T as Trait>` or `<T>` stands for in a path: the trait, else the type.
  std::optional<Symbol> bracketed(TSNode bracketed_type, int depth) const;

  // The traits whose methods a call at a place reaches: those of the module's scope (its own, its
  // imports and globs, `use Trait as _`), of the `use` lines of the blocks around the place, the
  // trait an impl around it implements or a trait around it declares, and the prelude's. Another
  // crate's trait that it does not make public is none of them. None where the place is in no
  // module of the def maps (a module inside a function body): no way to tell.
  std::optional<std::set<ItemRef>> traits_in_scope(TSNode at) const;

 private:
  AssociatedItems assoc_items_;
};

}  // namespace kovix::rust_engine::sema
