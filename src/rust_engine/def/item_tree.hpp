#pragma once
// What one file declares, independent of every other file and of function bodies: its items with
// their names, nesting, visibility and imports. An edit inside a function body leaves a file's
// item tree (and its structure hash) unchanged, so nothing computed from item trees is redone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rust_engine/syntax/syntax.hpp"
#include "rust_engine/syntax/text_range.hpp"

namespace kovix::rust_engine {

enum class ItemKind : std::uint8_t {
  kModule,
  kUse,
  kExternCrate,
  kFunction,
  kStruct,
  kUnion,
  kEnum,
  kVariant,
  kField,
  kConst,
  kStatic,
  kTrait,
  kTypeAlias,
  kImpl,
  kMacroRules,
  kInclude,    // include!("file.rs") among the items: that file's items belong here
  kMacroCall,  // `name!(...)` among the items of a module, an impl or a trait: what it writes is theirs
};

enum class Visibility : std::uint8_t {
  kPrivate,
  kRestricted,  // pub(crate), pub(super), pub(in path): visible inside the crate at most
  kPublic,
};

enum class Shape : std::uint8_t { kRecord, kTuple, kUnit };

// One name brought in by a `use` tree, its groups flattened.
struct UseImport {
  std::vector<std::string> path;  // "crate", "self", "super" as written; a leading "::" is ""
  std::optional<std::string> alias;
  bool glob = false;
  bool is_self = false;  // `self` inside a group: the group's prefix itself
  TextRange alias_range;
  friend bool operator==(const UseImport&, const UseImport&) = default;
};

struct Item {
  ItemKind kind = ItemKind::kFunction;
  std::int32_t parent = -1;  // the enclosing module, impl, trait, enum, struct or union item; -1: the file
  std::string name;          // empty for impls, uses and includes; a tuple field's name is its index
  Visibility visibility = Visibility::kPrivate;
  TextRange full;                        // the item's node
  TextRange focus;                       // its name (the self type of an impl)
  TextRange doc;                         // its doc comments (doc_comment_range); empty when none
  std::uint32_t signature_end = 0;       // items named: where the signature ends (signature_end)
  Shape shape = Shape::kRecord;          // structs, unions and variants
  bool inline_body = false;              // modules: `mod x { ... }`
  bool has_attributes = false;           // modules: any attribute (a cfg may leave its file out)
  std::optional<std::string> path_attr;  // modules: #[path = "..."]; includes: the file named
  bool macro_export = false;             // macro_rules: #[macro_export]; extern crates, modules: #[macro_use]
  bool has_self_param = false;           // functions: a method
  bool doc_hidden = false;               // #[doc(hidden)]: not offered outside its crate
  std::vector<UseImport> imports;        // uses
  std::vector<std::string>
      impl_self;  // impls: the self type's path, generic arguments dropped; "[]" for a slice,
                  // "*const" and "*mut" for raw pointers
  std::vector<std::string> impl_trait;  // impls: the trait's path, empty for an inherent impl
  // impls: the shape each type argument of the self type asks for (`impl<T> Option<&T>`: "&"):
  // "_" any type (a parameter of the impl), "&" or "&mut" a reference, "()" a tuple, "[]" an array or
  // slice, kForwardedParameter a parameter bounded by the impl's own trait, else the type's name;
  // empty when every argument is a parameter.
  std::vector<std::string> impl_self_args;
  // impls whose self type is one of their type parameters (`impl<T: Display> ToString for T`): the
  // paths of the traits bounding that parameter, in its list and in the `where` clause; a bound
  // that is no trait path (`Fn(u8)`) is an empty path.
  bool impl_for_param = false;
  std::vector<std::vector<std::string>> impl_param_bounds;
  std::optional<std::string> extern_alias;  // extern crates: `as name`
  std::vector<std::string> cfg;             // the `#[cfg(...)]` predicates written on the item
  std::vector<std::string> macro_path;      // macro calls: the macro's path (`$crate` as written)
  // Macro calls: the token tree of the arguments; macro_rules: the rules; both with their delimiters.
  TextRange macro_args;
};

// The shape of a self type's argument that is a parameter bounded by the trait the impl implements
// (`impl<I: Iterator> Iterator for Box<I>`): the impl applies only where the argument implements it.
inline constexpr std::string_view kForwardedParameter = "_+";

struct ItemTree {
  std::vector<Item> items;
  bool no_std = false;  // `#![no_std]` at the top: a crate root sees `core`'s prelude, not `std`'s
  // Covers everything a def map reads (kinds, names, nesting, visibility, imports, attributes that
  // place modules), nothing it does not (ranges, signatures, bodies).
  std::uint64_t structure_hash = 0;
};

ItemTree build_item_tree(const SyntaxTree& tree);

// The names a `use` declaration's argument brings in, groups flattened.
std::vector<UseImport> flatten_use_tree(TSNode argument, std::string_view text);

// The path of a `scoped_identifier`-like node as segments: `a::b::C` gives {"a", "b", "C"}, a
// leading `::` gives a first segment ""; generic arguments are dropped. Empty when the node is
// not a plain path.
std::vector<std::string> path_segments(TSNode node, std::string_view text);
// Where a declaration's signature ends: before its body (a function's block, the items of a trait,
// impl, module, enum or union, a struct's or variant's named fields), else at its end.
std::uint32_t signature_end(TSNode decl);
// What the type arguments of an impl's self type ask for (`Item::impl_self_args`).
std::vector<std::string> self_argument_shapes(TSNode impl, TSNode self_type, std::string_view text);

}  // namespace kovix::rust_engine
