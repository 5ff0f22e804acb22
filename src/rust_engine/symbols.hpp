#pragma once
// The ground of the semantic layers: a question's database and file, and the symbols of what the
// def maps and item trees name (items, modules, scope entries, declaration nodes). The layers
// above add one capability each: scopes of bodies (scopes.hpp), associated items and members
// (method_lookup.hpp), paths and names (resolver.hpp), types (infer.hpp).

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "rust_engine/semantics.hpp"

namespace kovix::rust_engine::sema {

// Bounds every recursion of resolution and type inference (nested paths, chains of lets whose
// types come from each other), so no input can make a question run long.
inline constexpr int kMaxDepth = 24;

inline constexpr std::array<std::string_view, 17> kBuiltinTypes = {
    "bool", "char", "str", "i8",  "i16",  "i32",   "i64", "i128", "isize",
    "u8",   "u16",  "u32", "u64", "u128", "usize", "f32", "f64"};

bool is_builtin_type(std::string_view name);
// Declarations that have a name of their own (items, variants, fields, associated types).
bool is_item_node(std::string_view k);
SymbolKind kind_of_node(TSNode node);
SymbolKind kind_of_item(const Item& item);

enum class Ns { kTypes, kValues, kMacros };

const std::optional<ScopeEntry>& ns_slot(const PerNs& per, Ns ns);

struct ModuleCtx {
  CrateId crate = 0;
  ModuleId module = 0;
};

class SemaBase {
 public:
  SemaBase(const Db& db, const FileView& view) : db_(db), view_(view) {}

  // The question's own view for its file (which may be a patched copy), the stored parse otherwise.
  FileView view_for(FileId file) const;

  std::optional<Symbol> item_symbol(ItemRef ref) const;
  CrateId crate_of(FileId file) const;
  std::optional<Symbol> def_symbol(const Def& def) const;
  // A scope entry's symbol; an entry brought in with `as name` is the alias.
  std::optional<Symbol> entry_symbol(const ScopeEntry& entry) const;
  // Through an alias to what it names: a use tree names the original item.
  std::optional<Symbol> entry_symbol_plain(const ScopeEntry& e) const;
  Symbol node_symbol(FileId file, TSNode decl, TSNode name, SymbolKind k, std::string_view text) const;
  // The symbol of a declaration node: its item of the item tree, else (items in blocks) the node itself.
  std::optional<Symbol> declaration_symbol(TSNode decl, TSNode name) const;
  const DefMap* map_of(CrateId crate) const;

  TSNode item_node(ItemRef ref, std::string_view k) const;
  static std::string_view node_kind_of(const Item& item);
  // The declaration node of a symbol in the parse of its file.
  TSNode decl_node(const Symbol& s) const;
  bool is_adt(const Symbol& s) const;

  const Db& db() const { return db_; }
  const FileView& view() const { return view_; }

 protected:
  const Db& db_;
  FileView view_;
};

}  // namespace kovix::rust_engine::sema
