#pragma once
// The semantics layer (sema/): each layer a value the next holds, context -> body scopes ->
// associated items -> path resolver -> inference (with method resolution), and this facade over
// them, which the questions use.
//
// Name resolution and light types at a place of a file: local scopes and patterns, items in
// blocks, module scopes from the def maps, paths through modules, enums, impls and traits, fields
// and methods of a receiver whose type is known. Every lookup is bounded; where a name cannot be
// resolved with certainty the answer is none.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rust_engine/sema/vocabulary.hpp"

namespace kovix::rust_engine {

namespace sema {
struct BodyCache;
class BodyTypes;
}  // namespace sema

class Semantics {
 public:
  explicit Semantics(const Db& db);

  // The symbol a name token (identifier, type or field identifier, self/super/crate) names.
  std::optional<Symbol> resolve(const FileView& view, TSNode name) const;
  // The reading of the file that sees the code at `offset` as the compiler does: inside the
  // arguments of a standard macro, the view with those arguments read as expressions.
  FileView reading_at(const FileView& view, std::uint32_t offset) const;
  // For the name in a field init or pattern shorthand (`P { x }`), the field it initialises or
  // matches.
  std::optional<Symbol> shorthand_field(const FileView& view, TSNode name) const;
  // For the name of an item in a trait impl, the trait's declaration of that item.
  std::optional<Symbol> implemented_item(const FileView& view, TSNode name) const;
  // The name at an offset, in that reading, and what it names.
  std::optional<NameAt> name_at(const FileView& view, std::uint32_t offset) const;

  // Types of expressions, of locals and parameters, and of a declared type node.
  Ty type_of_expr(const FileView& view, TSNode expr) const;
  Ty type_of_symbol(const Symbol& symbol) const;
  // The type of a binding introduced by a pattern (the name of a `let`, a parameter, an arm's binding).
  Ty type_of_binding(const FileView& view, TSNode name) const;

  // Fields (record and tuple) and methods of a type's struct, enum or union: the fields, the
  // inherent methods, then the trait methods. Given a place, only the methods of the traits in scope
  // there; never another crate's private items or those it hides with `#[doc(hidden)]`, nor a
  // method whose call on the type cannot compile (Infer::callable_on).
  std::vector<Symbol> members(const FileView& view, const Ty& ty, TSNode at = {}) const;
  // The items of a path qualifier (`a::b::` before the cursor): module items, variants, associated items.
  std::vector<std::pair<std::string, Symbol>> path_members(const FileView& view, TSNode qualifier) const;
  // Every name visible at a place: locals first (nearest first), then items of blocks and modules.
  void visible_names(const FileView& view, TSNode at,
                     const std::function<void(const std::string&, const Symbol&)>& out) const;

  // Symbols of the def maps' items and modules.
  std::optional<Symbol> item_symbol(ItemRef item) const;
  std::optional<Symbol> def_symbol(const Def& def) const;
  // The declaration node of a symbol in the stored parse of its file (null for a module file).
  TSNode declaration_node(const Symbol& symbol) const;

  // The traits a method call at a place can reach (PathResolver::traits_in_scope).
  std::optional<std::set<ItemRef>> traits_in_scope(const FileView& view, TSNode at) const;

  const Db& db() const { return db_; }

 private:
  const Db& db_;
  // What inference worked out for bodies during this question, shared by every question asked here.
  std::shared_ptr<sema::BodyCache> bodies_;
  // The types of bodies this revision's questions worked out (body_types.hpp).
  std::shared_ptr<sema::BodyTypes> tables_;
};

// The signature of a declaration as hover and completion show it: its text up to the body, white
// space folded.
std::string declaration_signature(TSNode declaration, std::string_view text);

}  // namespace kovix::rust_engine
