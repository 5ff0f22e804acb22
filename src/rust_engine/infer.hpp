#pragma once
// Light types: of literals and operators, of written types, of locals and parameters from their
// annotations and initialisers, of fields and of calls from the callee's declared return type.
// A type that cannot be known with certainty stays unknown.

#include <string>

#include "rust_engine/resolver.hpp"

namespace kovix::rust_engine::sema {

class Infer : public Resolver {
 public:
  using Resolver::Resolver;

  // A struct, enum or union as a type: its name shows only when it has no type parameters to infer.
  Ty adt_ty(const Symbol& s) const;
  Ty local_adt_ty(const Symbol& s) const;
  // A type known by its traits only.
  Ty bounded(std::vector<Symbol> traits) const;
  // A written type, resolved where it is written (`at`); `self_ty` stands for `Self` when given.
  Ty lower_type(const Infer& at, TSNode type, const Ty* self_ty, int depth) const;
  // The same layers over another file.
  Infer for_file(FileId file) const;
  Ty declared_type(const Symbol& s, TSNode type_node, const Ty* self_ty, int depth) const;
  // The type a function returns, with `Self` standing for `self_ty` when given.
  Ty return_type(const Symbol& fn, const Ty* self_ty, int depth) const;
  Ty type_of_binding(TSNode ident, int depth) const;
  Ty type_of_symbol(const Symbol& s, int depth) const;
  static std::string literal_suffix(std::string_view lit, bool is_float);
  Ty type_of_expr(TSNode expr, int depth) const;

 private:
  // The type parameters of an impl whose self type's arguments are known, by name: a written type
  // naming one of them lowers to its argument.
  std::vector<std::pair<std::string, Ty>> substitution_;
  // The substitution of the impl around `fn_node` for a self type with known arguments.
  void substitute_impl_params(TSNode fn_node, const Ty& self_ty);
  // The first type argument of `Option`/`Result` after `?`, or of a `Vec`'s indexing; the value's
  // type for a map.
  Ty item_type_of(const Ty& container, bool question_mark) const;
};

}  // namespace kovix::rust_engine::sema
