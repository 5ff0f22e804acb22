#pragma once
// What a type has: its fields, and the associated items its impls (inherent first, then trait
// impls with the traits' default items) give it.

#include <string>
#include <tuple>
#include <vector>

#include "rust_engine/scopes.hpp"

namespace kovix::rust_engine::sema {

class MethodLookup : public BodyScopes {
 public:
  using BodyScopes::BodyScopes;

  // Associated items named `name` of a struct, enum or union: inherent impls first, then trait impls
  // and the default items of those traits. None when the candidates are not one.
  std::optional<Symbol> associated(ItemRef adt, const std::string& name, bool methods_only) const;
  // Every associated item of the type as (name, symbol, from an inherent impl).
  std::vector<std::tuple<std::string, Symbol, bool>> associated_items(ItemRef adt, bool methods_only) const;
  std::optional<Symbol> child_item(ItemRef parent, const std::string& name, ItemKind k) const;
  std::optional<Symbol> field_of(ItemRef owner, const std::string& name) const;
};

}  // namespace kovix::rust_engine::sema
