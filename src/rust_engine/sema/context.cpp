/*
 * Turns item-tree items, def-map modules, scope entries and syntax nodes into Symbols, and maps
 * Symbols back to their declaration nodes, for the file view the SemaContext holds. Item symbols
 * carry a kItem Def pointing at the item; def-map modules carry a kModule Def whose target is
 * their `mod` declaration or the whole text of their first source file. Files other than the held
 * view's are read through view_of. The cfg checks test an item's or a node's predicates against
 * the options of the crate owning its file.
 */
#include "rust_engine/sema/context.hpp"

#include <algorithm>

#include "rust_engine/def/cfg.hpp"

namespace kovix::rust_engine::sema {

// Declaration kinds a symbol can point at; impl blocks, use items and foreign modules are not
// among them.
bool is_item_node(Kind k) {
  switch (k) {
    case Kind::kFunctionItem:
    case Kind::kFunctionSignatureItem:
    case Kind::kStructItem:
    case Kind::kUnionItem:
    case Kind::kEnumItem:
    case Kind::kEnumVariant:
    case Kind::kConstItem:
    case Kind::kStaticItem:
    case Kind::kTypeItem:
    case Kind::kTraitItem:
    case Kind::kModItem:
    case Kind::kMacroDefinition:
    case Kind::kAssociatedType:
    case Kind::kFieldDeclaration:
      return true;
    default:
      return false;
  }
}

// Items in the grammar's sense: unlike is_item_node this includes impls, foreign modules and
// attribute items, and leaves out variants, fields, associated types and macro definitions.
bool is_grammar_item(Kind k) {
  switch (k) {
    case Kind::kAttributeItem:
    case Kind::kConstItem:
    case Kind::kEnumItem:
    case Kind::kForeignModItem:
    case Kind::kFunctionItem:
    case Kind::kFunctionSignatureItem:
    case Kind::kImplItem:
    case Kind::kInnerAttributeItem:
    case Kind::kModItem:
    case Kind::kStaticItem:
    case Kind::kStructItem:
    case Kind::kTraitItem:
    case Kind::kTypeItem:
    case Kind::kUnionItem:
      return true;
    default:
      return false;
  }
}

SymbolKind kind_of_node(TSNode node) {
  switch (kind(node)) {
    case Kind::kFunctionItem:
    case Kind::kFunctionSignatureItem:
      // A self parameter makes it a method: `fn len(&self)` is kMethod, `fn new()` is kFunction.
      return is_null(self_param_of(field(node, Field::kParameters))) ? SymbolKind::kFunction
                                                                     : SymbolKind::kMethod;
    case Kind::kStructItem:
      return SymbolKind::kStruct;
    case Kind::kUnionItem:
      return SymbolKind::kUnion;
    case Kind::kEnumItem:
      return SymbolKind::kEnum;
    case Kind::kEnumVariant:
      return SymbolKind::kVariant;
    case Kind::kFieldDeclaration:
      return SymbolKind::kField;
    case Kind::kConstItem:
      return SymbolKind::kConst;
    case Kind::kStaticItem:
      return SymbolKind::kStatic;
    case Kind::kTypeItem:
    case Kind::kAssociatedType:
      return SymbolKind::kTypeAlias;
    case Kind::kTraitItem:
      return SymbolKind::kTrait;
    case Kind::kModItem:
      return SymbolKind::kModule;
    case Kind::kMacroDefinition:
      return SymbolKind::kMacro;
    default:
      // Any kind not listed counts as a local.
      return SymbolKind::kLocal;
  }
}

SymbolKind kind_of_item(const Item& item) {
  switch (item.kind) {
    case ItemKind::kModule:
      return SymbolKind::kModule;
    case ItemKind::kFunction:
      // The item tree records the self parameter, so this agrees with kind_of_node for the same
      // function.
      return item.has_self_param ? SymbolKind::kMethod : SymbolKind::kFunction;
    case ItemKind::kStruct:
      return SymbolKind::kStruct;
    case ItemKind::kUnion:
      return SymbolKind::kUnion;
    case ItemKind::kEnum:
      return SymbolKind::kEnum;
    case ItemKind::kVariant:
      return SymbolKind::kVariant;
    case ItemKind::kField:
      return SymbolKind::kField;
    case ItemKind::kConst:
      return SymbolKind::kConst;
    case ItemKind::kStatic:
      return SymbolKind::kStatic;
    case ItemKind::kTrait:
      return SymbolKind::kTrait;
    case ItemKind::kTypeAlias:
      return SymbolKind::kTypeAlias;
    case ItemKind::kMacroRules:
      return SymbolKind::kMacro;
    default:
      // An impl, and any kind not listed, maps to kModule.
      return SymbolKind::kModule;
  }
}

const std::optional<ScopeEntry>& ns_slot(const PerNs& per, Ns ns) {
  // Any namespace other than types and values reads the macros slot.
  return ns == Ns::kTypes ? per.types : ns == Ns::kValues ? per.values : per.macros;
}

FileView SemaContext::view_for(FileId file) const {
  // The held view is returned as it is, keeping its own reading of the file; other files get
  // view_of's.
  if (file == view_.file) return view_;
  return view_of(db_, file);
}

std::optional<Symbol> SemaContext::item_symbol(ItemRef ref) const {
  const Item* item = db_.item(ref);
  if (!item) return std::nullopt;
  // A copy of a trait's header around what a macro call wrote stands for the trait (its `Self`).
  if (item->kind == ItemKind::kTrait && is_expansion_file(ref.file)) {
    // The symbol is then the one of the item trait_of_part gives; when it gives this ref back, the
    // copy itself stands.
    if (ItemRef trait = db_.trait_of_part(ref); trait != ref) return item_symbol(trait);
  }
  if (item->kind == ItemKind::kModule) {
    // The def map's module of this declaration, when there is one.
    if (auto owner = db_.owner(ref.file)) {
      const auto& maps = db_.semantic().def_maps;
      const DefMap* map = maps[owner->first].get();
      // A linear scan of the owning crate's modules for one declared by this item; when none is,
      // the item falls through to a plain module symbol below.
      for (ModuleId m = 0; map && m < map->modules.size(); ++m) {
        if (map->modules[m].declaration == ref)
          return def_symbol(Def{Def::Kind::kModule, owner->first, m, {}});
      }
    }
  }
  Symbol s;
  s.kind = kind_of_item(*item);
  s.nav = NavigationTarget{ref.file, item->full, item->focus, item->name, s.kind};
  // Item defs leave the module index at 0; the crate is the file's owner, or 0 when the file has
  // none.
  s.def = Def{Def::Kind::kItem, crate_of(ref.file), 0, ref};
  return s;
}

CrateId SemaContext::crate_of(FileId file) const {
  auto owner = db_.owner(file);
  return owner ? owner->first : 0;
}

std::optional<Symbol> SemaContext::def_symbol(const Def& def) const {
  if (def.kind == Def::Kind::kItem) return item_symbol(def.item);
  const auto& maps = db_.semantic().def_maps;
  // A crate or module index out of range, or a missing map, gives none.
  if (def.crate >= maps.size() || !maps[def.crate] || def.module >= maps[def.crate]->modules.size())
    return std::nullopt;
  const ModuleData& data = maps[def.crate]->modules[def.module];
  Symbol s;
  s.kind = SymbolKind::kModule;
  s.def = def;
  // When the first source has a parent index of 0 or more, the module navigates to its declaring
  // item; a declaration whose item is gone gives none.
  if (data.declaration && data.sources.size() && data.sources.front().parent >= 0) {
    const Item* item = db_.item(*data.declaration);
    if (!item) return std::nullopt;
    s.nav =
        NavigationTarget{data.declaration->file, item->full, item->focus, item->name, SymbolKind::kModule};
    return s;
  }
  // A module without sources has only its declaration to point at, and none without one.
  if (data.sources.empty()) {
    if (!data.declaration) return std::nullopt;
    const Item* item = db_.item(*data.declaration);
    if (!item) return std::nullopt;
    s.nav =
        NavigationTarget{data.declaration->file, item->full, item->focus, item->name, SymbolKind::kModule};
    return s;
  }
  FileId file = data.sources.front().file;
  const ParsedFile* parsed = db_.file(file);
  // Module 0 is the crate root and takes the crate's name from the graph; any other takes its own
  // name.
  std::string name = def.module == 0 ? db_.semantic().graph->crates[def.crate].name : data.name;
  // The target spans the whole first source file, an empty range at 0 when that file is not
  // parsed.
  s.nav = NavigationTarget{file, TextRange{0, parsed ? static_cast<std::uint32_t>(parsed->text().size()) : 0},
                           std::nullopt, name, SymbolKind::kModule};
  return s;
}

std::optional<Symbol> SemaContext::entry_symbol(const ScopeEntry& entry) const {
  // An alias points at the alias text of its use item, with the target's kind (kModule when the
  // def gives no symbol) and the target's def; an import index out of range falls back to the
  // def's symbol.
  if (entry.alias) {
    const Item* use = db_.item(entry.alias->first);
    if (use && entry.alias->second < use->imports.size()) {
      const UseImport& imp = use->imports[entry.alias->second];
      auto target = def_symbol(entry.def);
      Symbol s;
      s.kind = target ? target->kind : SymbolKind::kModule;
      s.nav = NavigationTarget{entry.alias->first.file, imp.alias_range, imp.alias_range,
                               imp.alias.value_or(""), s.kind};
      s.def = entry.def;
      s.alias = true;
      return s;
    }
  }
  return def_symbol(entry.def);
}

Symbol SemaContext::node_symbol(FileId file, TSNode decl, TSNode name, SymbolKind k,
                                std::string_view text) const {
  Symbol s;
  s.kind = k;
  // A symbol built from nodes has no def, only its ranges and the name's text.
  s.nav = NavigationTarget{file, range_of(decl), range_of(name), std::string(text_of(name, text)), k};
  return s;
}

// The symbol of a declaration node: its item of the item tree, else (items in blocks) the node itself.
std::optional<Symbol> SemaContext::declaration_symbol(TSNode decl, TSNode name) const {
  // Only the stored reading's offsets agree with the item tree, and both the focus and full ranges
  // must match; any other view, or no match, gives a symbol built from the nodes with no def.
  if (const ItemTree* tree = db_.item_tree(view_.file); tree && view_.stored) {
    TextRange focus = range_of(name);
    for (std::uint32_t i = 0; i < tree->items.size(); ++i) {
      if (tree->items[i].focus == focus && tree->items[i].full == range_of(decl))
        return item_symbol({view_.file, i});
    }
  }
  return node_symbol(view_.file, decl, name, kind_of_node(decl), view_.text);
}

const DefMap* SemaContext::map_of(CrateId crate) const {
  const auto& maps = db_.semantic().def_maps;
  // A crate id past the maps gives null, as does an empty slot.
  return crate < maps.size() ? maps[crate].get() : nullptr;
}

// Through an alias to what it names: a use tree names the original item.
std::optional<Symbol> SemaContext::entry_symbol_plain(const ScopeEntry& e) const { return def_symbol(e.def); }

TSNode SemaContext::item_node(ItemRef ref, Kind k) const {
  const Item* item = db_.item(ref);
  if (!item) return TSNode{};
  FileView v = view_for(ref.file);
  // The node of kind k in the item's file whose range is the item's full range; null when the item
  // is gone or no such node exists.
  return node_with_range(v.root, item->full, k);
}

Kind SemaContext::node_kind_of(const Item& item) {
  switch (item.kind) {
    case ItemKind::kStruct:
      return Kind::kStructItem;
    case ItemKind::kUnion:
      return Kind::kUnionItem;
    case ItemKind::kEnum:
      return Kind::kEnumItem;
    case ItemKind::kVariant:
      return Kind::kEnumVariant;
    case ItemKind::kFunction:
      return Kind::kFunctionItem;
    case ItemKind::kConst:
      return Kind::kConstItem;
    case ItemKind::kStatic:
      return Kind::kStaticItem;
    case ItemKind::kTypeAlias:
      return Kind::kTypeItem;
    case ItemKind::kTrait:
      return Kind::kTraitItem;
    case ItemKind::kImpl:
      return Kind::kImplItem;
    case ItemKind::kModule:
      return Kind::kModItem;
    case ItemKind::kMacroRules:
      return Kind::kMacroDefinition;
    case ItemKind::kField:
      return Kind::kFieldDeclaration;
    default:
      return Kind::kNone;
  }
}

TSNode SemaContext::decl_node(const Symbol& s) const {
  if (s.def && s.def->kind == Def::Kind::kItem) {
    const Item* item = db_.item(s.def->item);
    if (!item) return TSNode{};
    FileView v = view_for(s.def->item.file);
    // A function is looked up as an item with a body first, then as a signature without one.
    if (item->kind == ItemKind::kFunction) {
      TSNode n = node_with_range(v.root, item->full, Kind::kFunctionItem);
      return is_null(n) ? node_with_range(v.root, item->full, Kind::kFunctionSignatureItem) : n;
    }
    if (item->kind == ItemKind::kTypeAlias) {
      // A type alias is tried as a `type` item, then as an associated type.
      TSNode n = node_with_range(v.root, item->full, Kind::kTypeItem);
      return is_null(n) ? node_with_range(v.root, item->full, Kind::kAssociatedType) : n;
    }
    if (item->kind == ItemKind::kField) {
      // A tuple field is its type, its focus (its full range starts at a visibility before it).
      TSNode n = node_with_range(v.root, item->full, Kind::kFieldDeclaration);
      return is_null(n) ? named_node_at(v.root, item->focus) : n;
    }
    // Other kinds use node_kind_of; kinds it maps to kNone find no node of that kind.
    return node_with_range(v.root, item->full, node_kind_of(*item));
  }
  if (s.def && s.def->kind == Def::Kind::kModule) {
    if (!s.nav.focus_range) return TSNode{};
  }
  FileView v = view_for(s.nav.file);
  // Without a def or for a module def, the symbol needs a focus range; none gives null.
  if (!s.nav.focus_range) return TSNode{};
  TSNode name = named_node_at(v.root, *s.nav.focus_range);
  // Climbs from the node at the focus range to the ancestor covering the full range; when none
  // does, the name node is the answer.
  for (TSNode n = name; !is_null(n); n = parent_of(n)) {
    if (range_of(n) == s.nav.full_range) return n;
  }
  return name;
}

bool SemaContext::is_adt(const Symbol& s) const {
  // Only structs, enums and unions count; aliases and traits do not.
  return s.kind == SymbolKind::kStruct || s.kind == SymbolKind::kEnum || s.kind == SymbolKind::kUnion;
}

bool SemaContext::enabled(ItemRef ref) const {
  const Item* item = db_.item(ref);
  // An item with no cfg predicates, or one no longer found, counts as enabled, and so does one
  // whose crate is outside the graph.
  if (!item || item->cfg.empty()) return true;
  const auto& crates = db_.semantic().graph->crates;
  CrateId crate = crate_of(ref.file);
  if (crate >= crates.size()) return true;
  return cfg_all_hold(item->cfg, cfg_options(crates[crate]));
}

bool SemaContext::node_enabled(TSNode node) const {
  // With view_.keep the predicates are read through it, otherwise straight from the node and the
  // view's text; the options are those of the crate owning the view's file.
  auto predicates =
      view_.keep ? cfg_predicates(*view_.keep, node, view_.text) : cfg_predicates(node, view_.text);
  if (predicates.empty()) return true;
  const auto& crates = db_.semantic().graph->crates;
  CrateId crate = crate_of(view_.file);
  if (crate >= crates.size()) return true;
  return cfg_all_hold(predicates, cfg_options(crates[crate]));
}

}  // namespace kovix::rust_engine::sema
