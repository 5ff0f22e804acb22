#pragma once
// What a type has: its fields, and the associated items its impls (inherent first, then trait
// impls with the traits' default items) give it. A type declared in a block has the impls written
// in that block and the blocks below it.

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "rust_engine/sema/scopes.hpp"

namespace kovix::rust_engine::sema {

class AssociatedItems {
 public:
  AssociatedItems(const Db& db, const FileView& view) : scopes_(db, view) {}

  // The layers below, reached through the one this layer holds.
  const BodyScopes& scopes() const { return scopes_; }
  const SemaContext& context() const { return scopes_.context(); }
  const Db& db() const { return context().db(); }
  const FileView& view() const { return context().view(); }

  // Associated items named `name` of a struct, enum or union: inherent impls first, then trait impls
  // and the default items of those traits. None when the candidates are not one.
  std::optional<Symbol> associated(ItemRef adt, const std::string& name, bool methods_only) const;
  // Every associated item of the type as (name, symbol, from an inherent impl).
  std::vector<std::tuple<std::string, Symbol, bool>> associated_items(ItemRef adt, bool methods_only) const;
  std::optional<Symbol> child_item(ItemRef parent, const std::string& name, ItemKind k) const;
  std::optional<Symbol> field_of(ItemRef owner, const std::string& name) const;

  // The same for a type of either kind: of the def maps or declared in a block.
  std::optional<Symbol> associated(const Ty& ty, const std::string& name, bool methods_only) const;
  // With `through_deref`, a pointer without items of its own gives its pointee's.
  std::vector<std::tuple<std::string, Symbol, bool>> associated_items(const Ty& ty, bool methods_only,
                                                                      bool through_deref = true) const;
  std::optional<Symbol> field_of(const Ty& ty, const std::string& name) const;
  // A struct's, union's or variant's field by name (a tuple field by its index), in declaration order.
  std::optional<Symbol> field_of(const Symbol& owner, const std::string& name) const;
  std::vector<Symbol> fields_of(const Ty& ty) const;
  // The items a trait declares (those its macro calls wrote among them), as (name, symbol, false).
  std::vector<std::tuple<std::string, Symbol, bool>> trait_items(const Symbol& trait,
                                                                 bool methods_only) const;
  // Each item of a trait of the def maps, its macro calls' among them (the calls themselves left out),
  // whatever its cfg.
  void for_each_trait_item(ItemRef trait, const std::function<void(ItemRef, const Item&)>& visit) const;
  // A variant of an enum declared in a block.
  std::optional<Symbol> local_variant(const Symbol& local_enum, const std::string& name) const;

  // The impls of the type's struct, enum or union that apply to it (every one when no argument is
  // known).
  std::vector<ImplSite> impls_for(const Ty& ty) const;

  // Whether an impl of the type's struct, enum or union is one for the type's arguments
  // (`impl<T> Option<&T>` is not `Option<u8>`'s); an argument not known fits any shape.
  bool impl_applies(const ImplSite& site, const Ty& ty) const;
  // Whether one of the impls of a struct, enum or union implements the trait.
  bool implements_trait(ItemRef adt, ItemRef trait) const;

  // Methods a `Box`, `Rc` or `Arc` has itself, so that a call of one is not its pointee's.
  static bool is_pointer_method(std::string_view name);
  // The items of impl blocks (each trait impl with its trait's default items).
  std::vector<std::tuple<std::string, Symbol, bool>> items_of_impls(const std::vector<ImplSite>& sites,
                                                                    bool methods_only) const;

  static std::optional<Symbol> pick(const std::vector<std::tuple<std::string, Symbol, bool>>& all,
                                    const std::string& name);

 private:
  // When the impls giving `name` are all impls of one trait (`String::from` through the several
  // `From<_> for String`), that trait's declaration of it; none when an inherent impl gives it too.
  std::optional<Symbol> one_trait_item(const std::vector<ImplSite>& sites, const std::string& name,
                                       bool methods_only) const;
  // The impls of the type's struct, enum or union that apply to it.
  std::vector<ImplSite> applicable_impls(const Ty& ty) const;
  std::vector<Symbol> local_fields(const Symbol& owner) const;
  std::vector<std::tuple<std::string, Symbol, bool>> local_associated_items(const Symbol& adt,
                                                                            bool methods_only) const;

  BodyScopes scopes_;
};

}  // namespace kovix::rust_engine::sema
