#pragma once
// The ground of the semantic layers: a question's database and file, and the symbols of what the
// def maps and item trees name (items, modules, scope entries, declaration nodes). Each layer
// above holds the one below it as a value and adds one capability: scopes of bodies (scopes.hpp),
// associated items and members (assoc_items.hpp), paths and names (path_resolver.hpp), types
// (infer.hpp).

#include <optional>
#include <string>
#include <string_view>

#include "rust_engine/sema/vocabulary.hpp"

namespace kovix::rust_engine::sema {

// Bounds every recursion of resolution and type inference (nested paths, chains of lets whose
// types come from each other), so no input can make a question run long.
inline constexpr int kMaxDepth = 24;

// Declarations that have a name of their own (items, variants, fields, associated types).
bool is_item_node(Kind k);
// The kinds the grammar spells `..._item`: functions, types, traits, impls, modules, constants,
// statics and foreign blocks, and the attributes (`use`, `extern crate` and `macro_rules!` are not).
bool is_grammar_item(Kind k);
SymbolKind kind_of_node(TSNode node);
SymbolKind kind_of_item(const Item& item);

enum class Ns { kTypes, kValues, kMacros };

const std::optional<ScopeEntry>& ns_slot(const PerNs& per, Ns ns);

struct ModuleCtx {
  CrateId crate = 0;
  ModuleId module = 0;
};

class SemaContext {
 public:
  SemaContext(const Db& db, const FileView& view) : db_(db), view_(view) {}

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

  TSNode item_node(ItemRef ref, Kind k) const;
  static Kind node_kind_of(const Item& item);
  // The declaration node of a symbol in the parse of its file.
  TSNode decl_node(const Symbol& s) const;
  bool is_adt(const Symbol& s) const;
  // Whether an item's cfg, or the cfg written on a node of the question's file, holds for its crate.
  bool enabled(ItemRef ref) const;
  bool node_enabled(TSNode node) const;
  // A node's parent, kept with the view's tree.
  TSNode parent(TSNode node) const { return view_.keep ? view_.keep->parent(node) : parent_of(node); }

  const Db& db() const { return db_; }
  const FileView& view() const { return view_; }

 private:
  const Db& db_;
  FileView view_;
};

}  // namespace kovix::rust_engine::sema
