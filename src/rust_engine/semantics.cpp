/*
 * Resolves names to symbols and works out light types for a file, through one Resolver built per
 * question over a file view and the database. resolve() classifies a name token by its parent
 * node: lifetimes, labels, a declaration's own name, use trees, fields, macros, bindings and paths
 * each take their own route. Paths fall to resolve_single, which tries local scopes and block
 * items (walk_scopes), then generic parameters, textual macros, the def map's module scope and
 * finally the builtin types. Types come from type_of_expr and lower_type, which call back into
 * resolution for paths, and one depth counter bounds every recursion. The Semantics methods at the
 * end each build a fresh Resolver and call into it.
 */
#include "rust_engine/semantics.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace kovix::rust_engine {
namespace {

// Bounds every recursion of resolution and type inference (nested paths, chains of lets whose
// types come from each other), so no input can make a question run long.
constexpr int kMaxDepth = 24;

// The primitive type names that a lone type name falls back to once every scope has missed, and
// the builtins that visible_names lists last.
constexpr std::array<std::string_view, 17> kBuiltinTypes = {"bool", "char", "str",   "i8",    "i16", "i32",
                                                           "i64",  "i128", "isize", "u8",    "u16", "u32",
                                                           "u64",  "u128", "usize", "f32",   "f64"};

bool is_builtin_type(std::string_view name) {
  return std::find(kBuiltinTypes.begin(), kBuiltinTypes.end(), name) != kBuiltinTypes.end();
}

// Kinds of declaration nodes whose `name` field is their name. resolve uses this to spot a
// declaration's own name, and block_item and visible_names use it to find the items declared in a
// block.
bool is_item_node(std::string_view k) {
  return k == "function_item" || k == "function_signature_item" || k == "struct_item" || k == "union_item" ||
         k == "enum_item" || k == "enum_variant" || k == "const_item" || k == "static_item" || k == "type_item" ||
         k == "trait_item" || k == "mod_item" || k == "macro_definition" || k == "associated_type" ||
         k == "field_declaration";
}

// Symbol kind of a syntax node, for declarations no item tree holds. A function is a method only
// when its parameter list has a `self` parameter, so an associated `fn new()` is a function. Any
// other node kind counts as a local.
SymbolKind kind_of_node(TSNode node) {
  std::string_view k = kind(node);
  if (k == "function_item" || k == "function_signature_item") {
    TSNode params = field(node, "parameters");
    bool method = !is_null(child_of_kind(params, "self_parameter"));
    return method ? SymbolKind::kMethod : SymbolKind::kFunction;
  }
  if (k == "struct_item") return SymbolKind::kStruct;
  if (k == "union_item") return SymbolKind::kUnion;
  if (k == "enum_item") return SymbolKind::kEnum;
  if (k == "enum_variant") return SymbolKind::kVariant;
  if (k == "field_declaration") return SymbolKind::kField;
  if (k == "const_item") return SymbolKind::kConst;
  if (k == "static_item") return SymbolKind::kStatic;
  if (k == "type_item" || k == "associated_type") return SymbolKind::kTypeAlias;
  if (k == "trait_item") return SymbolKind::kTrait;
  if (k == "mod_item") return SymbolKind::kModule;
  if (k == "macro_definition") return SymbolKind::kMacro;
  return SymbolKind::kLocal;
}

// The same mapping from the item tree's kinds; an unlisted kind, such as an impl, falls to
// kModule.
SymbolKind kind_of_item(const Item& item) {
  switch (item.kind) {
    case ItemKind::kModule:
      return SymbolKind::kModule;
    case ItemKind::kFunction:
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
      return SymbolKind::kModule;
  }
}

// The three namespaces a name is looked up in; one name can stand for different things in each, as
// a unit struct is both a type and a value.
enum class Ns { kTypes, kValues, kMacros };

// The entry for one namespace of a scope slot, empty when the name has nothing there.
const std::optional<ScopeEntry>& ns_slot(const PerNs& per, Ns ns) {
  return ns == Ns::kTypes ? per.types : ns == Ns::kValues ? per.values : per.macros;
}

// A module of the def maps: its crate and its index in that crate's map.
struct ModuleCtx {
  CrateId crate = 0;
  ModuleId module = 0;
};

// Does all resolution and typing for one question against one file view. It holds a reference to
// the database and a copy of the view. Nodes passed to it must come from that view's tree;
// declarations in other files are reached through for_file or view_for, which open those files'
// stored parses.
class Resolver {
 public:
  Resolver(const Db& db, const FileView& view) : db_(db), view_(view) {}

  // Its own file reuses this view, so a patched copy such as completion's placeholder parse stays
  // in use; any other file is read from its stored parse.
  FileView view_for(FileId file) const {
    if (file == view_.file) return view_;
    return view_of(db_, file);
  }

  // ---- symbols -------------------------------------------------------------------------------

  std::optional<Symbol> item_symbol(ItemRef ref) const {
    // A reference the database cannot find gives none.
    const Item* item = db_.item(ref);
    if (!item) return std::nullopt;
    // A `mod` item becomes the def map's module symbol, so that both routes to the module reach
    // the same module def. The search scans every module of the crate that owns the file for the
    // one this item declares.
    if (item->kind == ItemKind::kModule) {
      // The def map's module of this declaration, when there is one.
      if (auto owner = db_.owner(ref.file)) {
        const auto& maps = db_.semantic().def_maps;
        const DefMap* map = maps[owner->first].get();
        for (ModuleId m = 0; map && m < map->modules.size(); ++m) {
          if (map->modules[m].declaration == ref) return def_symbol(Def{Def::Kind::kModule, owner->first, m, {}});
        }
      }
    }
    // Any other item, or a `mod` that no module of the map claims, becomes an item symbol whose
    // def records the crate owning the file (0 when no crate owns it) and module 0.
    Symbol s;
    s.kind = kind_of_item(*item);
    s.nav = NavigationTarget{ref.file, item->full, item->focus, item->name, s.kind};
    s.def = Def{Def::Kind::kItem, crate_of(ref.file), 0, ref};
    return s;
  }

  CrateId crate_of(FileId file) const {
    auto owner = db_.owner(file);
    return owner ? owner->first : 0;
  }

  // A def map entry as a symbol: items go through item_symbol, and modules are placed at their
  // declaration or at their file.
  std::optional<Symbol> def_symbol(const Def& def) const {
    if (def.kind == Def::Kind::kItem) return item_symbol(def.item);
    const auto& maps = db_.semantic().def_maps;
    // An out-of-range crate or module index, or a crate with no map, gives none rather than
    // reading past the maps.
    if (def.crate >= maps.size() || !maps[def.crate] || def.module >= maps[def.crate]->modules.size())
      return std::nullopt;
    const ModuleData& data = maps[def.crate]->modules[def.module];
    Symbol s;
    s.kind = SymbolKind::kModule;
    s.def = def;
    // A module with a declaration whose first source has a parent that is set (not negative) is
    // placed at its `mod` item's ranges and name.
    if (data.declaration && data.sources.size() && data.sources.front().parent >= 0) {
      const Item* item = db_.item(*data.declaration);
      if (!item) return std::nullopt;
      s.nav = NavigationTarget{data.declaration->file, item->full, item->focus, item->name, SymbolKind::kModule};
      return s;
    }
    // A module with no sources can be placed only at its declaration; without one it has no
    // symbol.
    if (data.sources.empty()) {
      if (!data.declaration) return std::nullopt;
      const Item* item = db_.item(*data.declaration);
      if (!item) return std::nullopt;
      s.nav = NavigationTarget{data.declaration->file, item->full, item->focus, item->name, SymbolKind::kModule};
      return s;
    }
    // Otherwise the module is its first source file as a whole. The full range spans the text
    // (empty if the file is not parsed), there is no focus range, and the root module (index 0)
    // takes the crate's name.
    FileId file = data.sources.front().file;
    const ParsedFile* parsed = db_.file(file);
    std::string name = def.module == 0 ? db_.semantic().graph->crates[def.crate].name : data.name;
    s.nav = NavigationTarget{file, TextRange{0, parsed ? static_cast<std::uint32_t>(parsed->text().size()) : 0},
                             std::nullopt, name, SymbolKind::kModule};
    return s;
  }

  // For an entry brought in by `use x as y`, the symbol is placed on the alias `y` in the use item
  // and keeps the def of `x`; any other entry is just its def.
  std::optional<Symbol> entry_symbol(const ScopeEntry& entry) const {
    if (entry.alias) {
      const Item* use = db_.item(entry.alias->first);
      // An alias index past the use item's imports falls through to the plain def.
      if (use && entry.alias->second < use->imports.size()) {
        const UseImport& imp = use->imports[entry.alias->second];
        auto target = def_symbol(entry.def);
        Symbol s;
        // The kind comes from the target; a target that cannot be made a symbol leaves the alias
        // as a module.
        s.kind = target ? target->kind : SymbolKind::kModule;
        s.nav = NavigationTarget{entry.alias->first.file, imp.alias_range, imp.alias_range, imp.alias.value_or(""),
                                 s.kind};
        s.def = entry.def;
        return s;
      }
    }
    return def_symbol(entry.def);
  }

  // A symbol built straight from syntax nodes, with no def: the declaration's range, the name's
  // range, and the name's text as this view reads it.
  Symbol node_symbol(FileId file, TSNode decl, TSNode name, SymbolKind k, std::string_view text) const {
    Symbol s;
    s.kind = k;
    s.nav = NavigationTarget{file, range_of(decl), range_of(name), std::string(text_of(name, text)), k};
    return s;
  }

  // The symbol of a declaration node: its item of the item tree, else (items in blocks) the node itself.
  std::optional<Symbol> declaration_symbol(TSNode decl, TSNode name) const {
    // Only the stored parse has ranges that match the item tree, so a patched view skips the item
    // tree. The item is found by a linear scan for one with the same focus range and the same full
    // range.
    if (const ItemTree* tree = db_.item_tree(view_.file); tree && view_.stored) {
      TextRange focus = range_of(name);
      for (std::uint32_t i = 0; i < tree->items.size(); ++i) {
        if (tree->items[i].focus == focus && tree->items[i].full == range_of(decl)) return item_symbol({view_.file, i});
      }
    }
    // Items in blocks, and anything in a patched view, get a plain node symbol with no def.
    return node_symbol(view_.file, decl, name, kind_of_node(decl), view_.text);
  }

  // ---- module context ------------------------------------------------------------------------

  std::optional<ModuleCtx> module_at(TSNode node) const {
    // Collects the names of the enclosing `mod` items, innermost first, then walks them down from
    // the module that owns the file. A file that no crate owns has none.
    auto owner = db_.owner(view_.file);
    if (!owner) return std::nullopt;
    std::vector<std::string> names;
    for (TSNode n = parent_of(node); !is_null(n); n = parent_of(n)) {
      std::string_view k = kind(n);
      // Modules inside function bodies are not in the def map.
      if (k == "block" && !names.empty()) return std::nullopt;
      if (k == "mod_item") names.emplace_back(text_of(field(n, "name"), view_.text));
    }
    // The crate taken from the file's owner must have a map, since it is indexed directly here.
    const DefMap* map = db_.semantic().def_maps[owner->first].get();
    ModuleId m = owner->second;
    // The names were gathered innermost first, so they are applied in reverse. For `mod a { mod b
    // { x } }` in the root file, `a` is looked up among the root's children, then `b` among `a`'s;
    // a missing child gives none.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      auto child = map->modules[m].children.find(*it);
      if (child == map->modules[m].children.end()) return std::nullopt;
      m = child->second;
    }
    return ModuleCtx{owner->first, m};
  }

  // None for a crate index past the maps; the entry itself may also be null.
  const DefMap* map_of(CrateId crate) const {
    const auto& maps = db_.semantic().def_maps;
    return crate < maps.size() ? maps[crate].get() : nullptr;
  }

  // The module's own entries come first. After them, a type falls back to the extern prelude
  // (crate names), and a macro to the ancestors' macros and then the macro prelude; a value has no
  // fallback.
  std::optional<Symbol> module_scope(const ModuleCtx& ctx, const std::string& name, Ns ns) const {
    const PerNs* per = scope_lookup(db_.semantic().def_maps, ctx.crate, ctx.module, name);
    if (per) {
      if (const auto& e = ns_slot(*per, ns)) return entry_symbol(*e);
    }
    const DefMap* map = map_of(ctx.crate);
    if (!map) return std::nullopt;
    if (ns == Ns::kTypes) {
      auto it = map->extern_prelude.find(name);
      if (it != map->extern_prelude.end()) return def_symbol(it->second);
    }
    if (ns == Ns::kMacros) {
      // Textual scope reaches into child modules: look in the ancestors, then the crate root's
      // exported macros and the macros of #[macro_use] extern crates.
      for (std::optional<ModuleId> m = map->modules[ctx.module].parent; m; m = map->modules[*m].parent) {
        // Climbs the parent links to the root; the module's own scope was already checked above.
        const PerNs* up = scope_lookup(db_.semantic().def_maps, ctx.crate, *m, name);
        if (up && up->macros) return entry_symbol(*up->macros);
      }
      auto it = map->macro_prelude.find(name);
      if (it != map->macro_prelude.end()) return def_symbol(it->second);
    }
    return std::nullopt;
  }

  // ---- scopes inside bodies ------------------------------------------------------------------

  bool is_uppercase_start(std::string_view s) const { return !s.empty() && s[0] >= 'A' && s[0] <= 'Z'; }

  // Identifiers a pattern binds, in order.
  void bindings(TSNode pattern, std::vector<TSNode>& out) const {
    // Walks a pattern and appends each identifier it binds, left to right. Kinds not listed here,
    // such as literals, wildcards and ranges, bind nothing.
    std::string_view k = kind(pattern);
    if (k == "identifier") {
      // Unit structs, unit variants and constants are matched, not bound; by convention they are the
      // capitalised names.
      if (!is_uppercase_start(text_of(pattern, view_.text))) out.push_back(pattern);
      return;
    }
    // `P { x }` binds `x` through its shorthand name.
    if (k == "shorthand_field_identifier") {
      out.push_back(pattern);
      return;
    }
    // `x: pat` binds what the sub-pattern binds, not the field name; with no sub-pattern, only a
    // shorthand name binds.
    if (k == "field_pattern") {
      TSNode sub = field(pattern, "pattern");
      if (!is_null(sub)) {
        bindings(sub, out);
      } else {
        TSNode name = field(pattern, "name");
        if (kind(name) == "shorthand_field_identifier") out.push_back(name);
      }
      return;
    }
    // The path naming the struct or variant is skipped, so `Some(v)` binds only `v`.
    if (k == "tuple_struct_pattern" || k == "struct_pattern") {
      TSNode type = field(pattern, "type");
      for (TSNode c : named_children(pattern)) {
        if (!same_node(c, type)) bindings(c, out);
      }
      return;
    }
    if (k == "captured_pattern" || k == "tuple_pattern" || k == "slice_pattern" || k == "ref_pattern" ||
        k == "reference_pattern" || k == "mut_pattern" || k == "match_pattern" || k == "box_pattern") {
      for (TSNode c : named_children(pattern)) {
        // A match arm's guard is not part of the pattern, so names in it are not bindings of this
        // pattern.
        if (k == "match_pattern" && same_node(c, field(pattern, "condition"))) continue;
        bindings(c, out);
      }
      return;
    }
    if (k == "or_pattern") {
      // Every alternative binds the same names; the first one declares them.
      auto kids = named_children(pattern);
      if (!kids.empty()) bindings(kids.front(), out);
      return;
    }
  }

  // Bindings of a let chain or let condition, in order.
  void condition_bindings(TSNode condition, TSNode before, std::vector<TSNode>& out) const {
    // A plain `let` condition binds its pattern. A chain binds the patterns of its `let` parts,
    // stopping at the first part that starts at or after `before`, so each part sees only the
    // bindings of earlier parts. A null `before` takes the whole chain.
    std::string_view k = kind(condition);
    if (k == "let_condition") {
      bindings(field(condition, "pattern"), out);
    } else if (k == "let_chain") {
      for (TSNode c : named_children(condition)) {
        if (!is_null(before) && range_of(c).start >= range_of(before).start) break;
        if (kind(c) == "let_condition") bindings(field(c, "pattern"), out);
      }
    }
  }

  // A parameter's binding becomes a value parameter placed on the whole parameter, and a `let`
  // binding is placed on the whole `let`. In match arms, let conditions, `for` loops and closure
  // parameters, and when no holder is found at all, the full range is the identifier's parent
  // node.
  Symbol binding_symbol(TSNode ident) const {
    TSNode holder = parent_of(ident);
    SymbolKind k = SymbolKind::kLocal;
    for (TSNode n = holder; !is_null(n); n = parent_of(n)) {
      std::string_view nk = kind(n);
      if (nk == "parameter") {
        k = SymbolKind::kValueParam;
        holder = n;
        break;
      }
      if (nk == "let_declaration" || nk == "match_arm" || nk == "let_condition" || nk == "for_expression" ||
          nk == "closure_parameters") {
        holder = nk == "let_declaration" ? n : parent_of(ident);
        break;
      }
    }
    Symbol s;
    s.kind = k;
    s.nav = NavigationTarget{view_.file, range_of(holder), range_of(ident), std::string(text_of(ident, view_.text)), k};
    return s;
  }

  // Calls `visit` with every local binding visible at `node`, nearest first, until it returns true.
  // Items of enclosing blocks come through `visit_item`. Locals stop at the enclosing function.
  template <typename Visit, typename VisitItem>
  bool walk_scopes(TSNode node, Visit&& visit, VisitItem&& visit_item) const {
    // `locals` turns false on leaving the enclosing function, impl, trait or module; above that
    // point only block items and module boundaries matter.
    bool locals = true;
    // A `let` counts only when it ends at or before the node's start, so a name is not in scope
    // inside its own initialiser: in `let x = x + 1;` the right-hand `x` looks further out.
    std::uint32_t at = range_of(node).start;
    TSNode child = node;
    // `child` is always the ancestor one step below `a`. It decides which part of a construct the
    // node sits in, such as a match arm's body or its pattern, or a loop's body or its condition.
    for (TSNode a = parent_of(node); !is_null(a); child = a, a = parent_of(a)) {
      std::string_view k = kind(a);
      std::vector<TSNode> found;
      // Blocks, the file and item lists are scope levels. A block's `let`s are scanned backwards
      // from the statement holding the node, so later lets shadow earlier ones, and then its items
      // are tried. Reaching the file or an item list ends the walk with nothing found.
      if (k == "block" || k == "source_file" || k == "declaration_list") {
        if (locals && k == "block") {
          auto kids = named_children(a);
          for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            // Statements at or after the one holding the node are not yet in scope.
            if (range_of(*it).start >= range_of(child).start) continue;
            if (kind(*it) == "let_declaration" && range_of(*it).end <= at) {
              std::vector<TSNode> bs;
              bindings(field(*it, "pattern"), bs);
              // Reversed so that the nearest-first order also holds inside one pattern.
              for (auto b = bs.rbegin(); b != bs.rend(); ++b) {
                if (visit(*b)) return true;
              }
            }
          }
        }
        if (k == "block" && visit_item(a)) return true;
        // The file and item lists have no enclosing scope for locals or block items; module-level
        // names come from the def map instead.
        if (k != "block") return false;
        continue;
      }
      // Once outside the function, only a `mod` stops the walk, since blocks further out (a
      // function declared inside a block) can still hold items it sees.
      if (!locals) {
        if (k == "mod_item") return false;
        continue;
      }
      // A match arm's pattern bindings are visible from the body, and from the guard when the node
      // lies in the guard's range; a node inside the pattern itself sees none of them.
      if (k == "match_arm") {
        if (!same_node(child, field(a, "pattern")) || kind(child) == "match_pattern") {
          TSNode mp = field(a, "pattern");
          bool in_guard = same_node(child, mp) && !is_null(field(mp, "condition")) &&
                          range_of(field(mp, "condition")).covers(range_of(node));
          if (!same_node(child, mp) || in_guard) bindings(mp, found);
        }
      } else if (k == "match_pattern") {
        TSNode cond = field(a, "condition");
        if (same_node(child, cond)) {
          for (TSNode c : named_children(a)) {
            if (!same_node(c, cond)) bindings(c, found);
          }
          condition_bindings(cond, node, found);
        }
      } else if (k == "if_expression" || k == "while_expression") {
        if (same_node(child, field(a, "consequence")) || same_node(child, field(a, "body")))
          condition_bindings(field(a, "condition"), TSNode{}, found);
      } else if (k == "let_chain") {
        condition_bindings(a, child, found);
      } else if (k == "for_expression") {
        // A `for` pattern is in scope only in the loop body, not in the iterated expression.
        if (same_node(child, field(a, "body"))) bindings(field(a, "pattern"), found);
      } else if (k == "closure_expression") {
        // Closure parameters are either typed (`|x: u8|`, a parameter node) or bare patterns.
        if (same_node(child, field(a, "body"))) {
          for (TSNode p : named_children(field(a, "parameters"))) {
            if (kind(p) == "parameter") {
              bindings(field(p, "pattern"), found);
            } else {
              bindings(p, found);
            }
          }
        }
      } else if (k == "function_item") {
        if (same_node(child, field(a, "body"))) {
          for (TSNode p : named_children(field(a, "parameters"))) {
            if (kind(p) == "parameter") bindings(field(p, "pattern"), found);
          }
        }
        locals = false;
      } else if (k == "mod_item" || k == "impl_item" || k == "trait_item") {
        locals = false;
      }
      // The bindings found at this level are offered nearest first, like the lets above.
      for (auto b = found.rbegin(); b != found.rend(); ++b) {
        if (visit(*b)) return true;
      }
    }
    return false;
  }

  // An item declared directly in a block, by name and namespace.
  std::optional<Symbol> block_item(TSNode block, const std::string& name, Ns ns, int depth) const {
    // Scans the block's direct children in order: a `use` is tried for the name, an item
    // declaration matches by name and namespace, and `mod` items are left out.
    for (TSNode c : named_children(block)) {
      std::string_view k = kind(c);
      if (k == "use_declaration") {
        if (auto s = block_use(c, name, ns, depth)) return s;
        continue;
      }
      if (!is_item_node(k) || k == "mod_item") continue;
      TSNode n = field(c, "name");
      if (text_of(n, view_.text) != name) continue;
      SymbolKind sk = kind_of_node(c);
      // Types are structs, enums, unions, traits and aliases. Values are functions, consts,
      // statics, and structs without a braced field list, that is, unit or tuple structs whose
      // name also serves as a constant or constructor, as in `struct P(u8);`.
      bool type_like = sk == SymbolKind::kStruct || sk == SymbolKind::kEnum || sk == SymbolKind::kUnion ||
                       sk == SymbolKind::kTrait || sk == SymbolKind::kTypeAlias;
      bool value_like = sk == SymbolKind::kFunction || sk == SymbolKind::kConst || sk == SymbolKind::kStatic ||
                        (sk == SymbolKind::kStruct && kind(field(c, "body")) != "field_declaration_list");
      if ((ns == Ns::kTypes && type_like) || (ns == Ns::kValues && value_like) ||
          (ns == Ns::kMacros && sk == SymbolKind::kMacro))
        return node_symbol(view_.file, c, n, sk, view_.text);
    }
    return std::nullopt;
  }

  // A `use` inside a block: its paths resolve in the enclosing module.
  std::optional<Symbol> block_use(TSNode use, const std::string& name, Ns ns, int depth) const {
    // The paths of a `use` in a block are resolved in the module around the block; with no def map
    // module there, the `use` yields nothing.
    auto ctx = module_at(use);
    if (!ctx) return std::nullopt;
    for (const UseImport& imp : flatten_use_tree(field(use, "argument"), view_.text)) {
      if (imp.path.empty()) continue;
      PathContext pc = db_.path_context(ctx->crate, ctx->module);
      // A glob import looks the name up inside whatever the path names in the type namespace; a
      // path with no type entry is skipped.
      if (imp.glob) {
        auto target = resolve_module_path(pc, imp.path);
        if (!target || !target->types) continue;
        auto per = lookup_in_def(pc, target->types->def, name);
        if (per && ns_slot(*per, ns)) return entry_symbol(*ns_slot(*per, ns));
        continue;
      }
      // A non-glob import binds its alias if it has one, else its last segment, so `use a::b as c`
      // matches only `c`.
      std::string bound = imp.alias ? *imp.alias : imp.path.back();
      if (bound != name) continue;
      auto per = resolve_module_path(pc, imp.path);
      if (per && ns_slot(*per, ns)) {
        // Through an alias, the symbol is placed on the alias in this file while its def stays the
        // imported entry's.
        if (imp.alias) {
          auto target = entry_symbol(*ns_slot(*per, ns));
          Symbol s;
          s.kind = target ? target->kind : SymbolKind::kModule;
          s.nav = NavigationTarget{view_.file, imp.alias_range, imp.alias_range, *imp.alias, s.kind};
          s.def = ns_slot(*per, ns)->def;
          return s;
        }
        return entry_symbol(*ns_slot(*per, ns));
      }
    }
    (void)depth;
    return std::nullopt;
  }

  // ---- generic parameters, Self, labels, lifetimes --------------------------------------------

  std::optional<Symbol> generic_param(TSNode node, std::string_view name) const {
    // Walks outward through every ancestor's `type_parameters` until the enclosing module or the
    // file, so a method sees both its own parameters and its impl's. The nearest declaring
    // ancestor wins.
    for (TSNode a = parent_of(node); !is_null(a); a = parent_of(a)) {
      TSNode params = field(a, "type_parameters");
      for (TSNode p : named_children(params)) {
        std::string_view k = kind(p);
        TSNode n{};
        // A parameter's name is the node itself (`T`), the left side of a bound (`T: Clone`), or
        // the `name` of a defaulted or const parameter.
        if (k == "type_identifier") n = p;
        else if (k == "constrained_type_parameter") n = field(p, "left");
        else if (k == "optional_type_parameter") n = field(p, "name");
        else if (k == "const_parameter") n = field(p, "name");
        if (kind(n) == "type_identifier" || kind(n) == "identifier") {
          if (text_of(n, view_.text) == name) {
            SymbolKind sk = k == "const_parameter" ? SymbolKind::kConstParam : SymbolKind::kTypeParam;
            return node_symbol(view_.file, p, n, sk, view_.text);
          }
        }
      }
      if (kind(a) == "mod_item" || kind(a) == "source_file") break;
    }
    return std::nullopt;
  }

  // The nearest ancestor of kind `k`, stopping at `stop` (a `mod` by default) so that nothing
  // outside the current module is found.
  TSNode enclosing(TSNode node, std::string_view k, std::string_view stop = "mod_item") const {
    for (TSNode a = parent_of(node); !is_null(a); a = parent_of(a)) {
      if (kind(a) == k) return a;
      if (kind(a) == stop) break;
    }
    return TSNode{};
  }

  // What `Self` names at a place: the impl's self type, or the trait being declared.
  std::optional<Symbol> self_type(TSNode node, int depth) const {
    // When a trait lies inside the nearest impl, or there is no impl, `Self` is that trait.
    // Otherwise it is the impl's self type, and `impl<T> Foo<T>` strips the generic arguments and
    // resolves `Foo`.
    TSNode impl = enclosing(node, "impl_item");
    TSNode trait = enclosing(node, "trait_item");
    if (!is_null(trait) && (is_null(impl) || range_of(impl).covers(range_of(trait))))
      return declaration_symbol(trait, field(trait, "name"));
    if (is_null(impl)) return std::nullopt;
    TSNode type = field(impl, "type");
    if (kind(type) == "generic_type") type = field(type, "type");
    // A `Self` written inside the impl's own self type gives none.
    if (range_of(type).covers(range_of(node))) return std::nullopt;
    return resolve_path(type, Ns::kTypes, depth + 1);
  }

  // The nearest enclosing loop or block labelled with the same name as a `break 'a` or `continue
  // 'a`, never looking past a closure or function.
  std::optional<Symbol> label_target(TSNode label) const {
    std::string_view name = text_of(label, view_.text);
    for (TSNode a = parent_of(label); !is_null(a); a = parent_of(a)) {
      std::string_view k = kind(a);
      if (k == "closure_expression" || k == "function_item") break;
      // The label found must not be the use itself, and only loops and blocks declare labels.
      TSNode own = child_of_kind(a, "label");
      if (!is_null(own) && !same_node(own, label) && text_of(own, view_.text) == name &&
          (k == "loop_expression" || k == "for_expression" || k == "while_expression" || k == "block")) {
        return node_symbol(view_.file, own, own, SymbolKind::kLabel, view_.text);
      }
    }
    return std::nullopt;
  }

  // The nearest `<'a>` parameter list or `for<'a>` binder that declares the lifetime; `'static`
  // and `'_` name nothing.
  std::optional<Symbol> lifetime_target(TSNode lifetime) const {
    std::string_view name = text_of(lifetime, view_.text);
    if (name == "'static" || name == "'_") return std::nullopt;
    for (TSNode a = parent_of(lifetime); !is_null(a); a = parent_of(a)) {
      std::vector<TSNode> params = named_children(field(a, "type_parameters"));
      // A `for<'a>` binder lists its lifetimes as direct children rather than under
      // `type_parameters`.
      if (kind(a) == "for_lifetimes") params = named_children(a);
      for (TSNode p : params) {
        // `'a: 'b` declares only the left lifetime.
        TSNode lt = kind(p) == "lifetime" ? p : kind(p) == "constrained_type_parameter" ? field(p, "left") : TSNode{};
        if (kind(lt) == "lifetime" && text_of(lt, view_.text) == name) {
          return node_symbol(view_.file, lt, lt, SymbolKind::kLifetime, view_.text);
        }
      }
      if (kind(a) == "mod_item" || kind(a) == "source_file") break;
    }
    return std::nullopt;
  }

  // ---- single names and paths -----------------------------------------------------------------

  std::optional<Symbol> self_param(TSNode node) const {
    // `self` is the self parameter of the nearest enclosing function. A function without one gives
    // none, and so does meeting an impl, trait or module before any function.
    for (TSNode a = parent_of(node); !is_null(a); a = parent_of(a)) {
      std::string_view k = kind(a);
      if (k == "function_item") {
        TSNode self = child_of_kind(field(a, "parameters"), "self_parameter");
        if (is_null(self)) return std::nullopt;
        // Placed on the whole parameter, such as `&mut self`, with its focus on the `self` token.
        return node_symbol(view_.file, self, child_of_kind(self, "self"), SymbolKind::kSelfParam, view_.text);
      }
      if (k == "mod_item" || k == "impl_item" || k == "trait_item") break;
    }
    return std::nullopt;
  }

  // Tries in order: `self`/`Self`, locals and block items nearest first, generic parameters,
  // textual macros, the module's scope, and the builtin types. The first hit wins, so a struct
  // named `u8` in scope hides the builtin.
  std::optional<Symbol> resolve_single(TSNode node, const std::string& name, Ns ns, int depth) const {
    if (depth > kMaxDepth) return std::nullopt;
    if (ns == Ns::kValues && name == "self") return self_param(node);
    if (ns == Ns::kTypes && name == "Self") return self_type(node, depth);
    std::optional<Symbol> found;
    walk_scopes(
        node,
        [&](TSNode binding) {
          // Locals are values only; a binding that does not match lets the walk go on.
          if (ns != Ns::kValues || text_of(binding, view_.text) != name) return false;
          found = binding_symbol(binding);
          return true;
        },
        [&](TSNode block) {
          found = block_item(block, name, ns, depth);
          return found.has_value();
        });
    if (found) return found;
    if (ns == Ns::kTypes || ns == Ns::kValues) {
      // A generic parameter counts only in its own namespace: type parameters as types, const
      // parameters as values.
      if (auto g = generic_param(node, name)) {
        if ((ns == Ns::kTypes) == (g->kind == SymbolKind::kTypeParam)) return g;
      }
    }
    if (ns == Ns::kMacros) {
      if (auto m = textual_macro(node, name)) return m;
    }
    // After every enclosing scope comes the def map module around the node. A node inside a module
    // declared in a body has none and goes on to the builtins.
    if (auto ctx = module_at(node)) {
      if (auto s = module_scope(*ctx, name, ns)) return s;
    }
    // Builtin types come last, so any declared name with the same spelling wins; they have an
    // empty range and no def.
    if (ns == Ns::kTypes && is_builtin_type(name)) {
      Symbol s;
      s.kind = SymbolKind::kBuiltinType;
      s.nav = NavigationTarget{view_.file, {}, std::nullopt, name, SymbolKind::kBuiltinType};
      return s;
    }
    return std::nullopt;
  }

  // macro_rules! before the use, in the enclosing blocks and the file, nearest first.
  std::optional<Symbol> textual_macro(TSNode node, const std::string& name) const {
    // `macro_rules!` is scoped by text: only a definition ending before the use counts. Each
    // enclosing block, item list and the file is searched backwards from the use, nearest first.
    std::uint32_t at = range_of(node).start;
    for (TSNode a = parent_of(node); !is_null(a); a = parent_of(a)) {
      std::string_view k = kind(a);
      if (k != "block" && k != "source_file" && k != "declaration_list") continue;
      auto kids = named_children(a);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if (kind(*it) != "macro_definition" || range_of(*it).end > at) continue;
        TSNode n = field(*it, "name");
        if (text_of(n, view_.text) == name) return declaration_symbol(*it, n);
      }
    }
    return std::nullopt;
  }

  bool is_adt(const Symbol& s) const {
    return s.kind == SymbolKind::kStruct || s.kind == SymbolKind::kEnum || s.kind == SymbolKind::kUnion;
  }

  // Associated items named `name` of a struct, enum or union: inherent impls first, then trait impls
  // and the default items of those traits. None when the candidates are not one.
  std::optional<Symbol> associated(ItemRef adt, const std::string& name, bool methods_only) const {
    // Returns the inherent item when every inherent candidate is the same symbol; two different
    // inherent ones give none. Otherwise a trait item is returned only when exactly one distinct
    // candidate is counted, so if two traits both give `fmt`, the answer is none.
    auto all = associated_items(adt, methods_only);
    std::optional<Symbol> inherent, other;
    int others = 0;
    for (auto& [n, s, is_inherent] : all) {
      if (n != name) continue;
      if (is_inherent) {
        if (inherent && !same_symbol(*inherent, s)) return std::nullopt;
        inherent = s;
      } else {
        // Counts distinct trait candidates; consecutive repeats of one symbol count once.
        if (!other || !same_symbol(*other, s)) ++others;
        other = s;
      }
    }
    if (inherent) return inherent;
    if (others == 1) return other;
    return std::nullopt;
  }

  // Every associated item of a struct, enum or union, with its name and whether it is inherent,
  // from each impl the database records for it. The items an impl defines come first. The trait's
  // own items follow only where the impl did not define one of that name, which brings in default
  // methods.
  std::vector<std::tuple<std::string, Symbol, bool>> associated_items(ItemRef adt, bool methods_only) const {
    std::vector<std::tuple<std::string, Symbol, bool>> out;
    const auto& impls = db_.semantic().impls;
    auto it = impls.find(adt);
    if (it == impls.end()) return out;
    for (const ImplSite& site : it->second) {
      const ItemTree* tree = db_.item_tree(site.impl.file);
      if (!tree) continue;
      std::set<std::string> defined;
      // An impl's items follow it in the item tree and are found by their parent index; the scan
      // runs to the end of the tree.
      for (std::uint32_t i = site.impl.index + 1; i < tree->items.size(); ++i) {
        const Item& item = tree->items[i];
        if (item.parent != static_cast<std::int32_t>(site.impl.index)) continue;
        if (methods_only && item.kind != ItemKind::kFunction) continue;
        defined.insert(item.name);
        // An item is inherent when the site records no trait and the impl item names no trait.
        if (auto s = item_symbol({site.impl.file, i})) out.emplace_back(item.name, *s, !site.trait && tree->items[site.impl.index].impl_trait.empty());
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

  // The first direct child of `parent` with that kind and name, found by the same parent-index
  // scan.
  std::optional<Symbol> child_item(ItemRef parent, const std::string& name, ItemKind k) const {
    const ItemTree* tree = db_.item_tree(parent.file);
    if (!tree) return std::nullopt;
    for (std::uint32_t i = parent.index + 1; i < tree->items.size(); ++i) {
      const Item& item = tree->items[i];
      if (item.parent == static_cast<std::int32_t>(parent.index) && item.kind == k && item.name == name)
        return item_symbol({parent.file, i});
    }
    return std::nullopt;
  }

  // `name` inside what a qualifier resolved to.
  std::optional<Symbol> member_of(const Symbol& q, const std::string& name, Ns ns) const {
    // Resolves the last segment of `q::name`. A module looks in its def map scope, an enum first
    // in its variants, a struct, enum or union in its associated items, and a trait in its own
    // items. Qualifiers without a def, such as locals and generic parameters, give none.
    if (!q.def) return std::nullopt;
    if (q.kind == SymbolKind::kModule && q.def->kind == Def::Kind::kModule) {
      PathContext pc = db_.path_context(q.def->crate, q.def->module);
      auto per = lookup_in_def(pc, *q.def, name);
      if (!per) return std::nullopt;
      if (const auto& e = ns_slot(*per, ns)) return entry_symbol(*e);
      // A name used in another namespace than asked (a unit struct as a type) still names one thing.
      for (Ns other : {Ns::kTypes, Ns::kValues, Ns::kMacros}) {
        if (const auto& e = ns_slot(*per, other)) return entry_symbol(*e);
      }
      return std::nullopt;
    }
    if (q.def->kind != Def::Kind::kItem) return std::nullopt;
    // A variant wins over an associated item of the same name.
    if (q.kind == SymbolKind::kEnum) {
      if (auto v = child_item(q.def->item, name, ItemKind::kVariant)) return v;
    }
    if (is_adt(q)) return associated(q.def->item, name, false);
    if (q.kind == SymbolKind::kTrait) {
      // A trait member of any kind matches, as methods, consts and associated types share one
      // scan.
      const ItemTree* tree = db_.item_tree(q.def->item.file);
      if (!tree) return std::nullopt;
      for (std::uint32_t i = q.def->item.index + 1; i < tree->items.size(); ++i) {
        const Item& item = tree->items[i];
        if (item.parent == static_cast<std::int32_t>(q.def->item.index) && item.name == name)
          return item_symbol({q.def->item.file, i});
      }
    }
    return std::nullopt;
  }

  // A path node in a namespace: identifier, scoped path, generic type.
  std::optional<Symbol> resolve_path(TSNode path, Ns ns, int depth) const {
    // Each nested call adds one to the depth, so a long chain of qualifiers or of scopes that
    // refer to each other stops at kMaxDepth with none.
    if (depth > kMaxDepth) return std::nullopt;
    std::string_view k = kind(path);
    // Generic arguments play no part in what a path names: `Vec<u8>` resolves as `Vec`.
    if (k == "generic_type" || k == "generic_type_with_turbofish") return resolve_path(field(path, "type"), ns, depth + 1);
    if (k == "identifier" || k == "type_identifier" || k == "primitive_type") {
      return resolve_single(path, std::string(text_of(path, view_.text)), ns, depth + 1);
    }
    if (k == "self" || k == "super" || k == "crate") {
      // A lone `self` in value position is the self parameter; as a type or qualifier it is the
      // current module.
      if (k == "self" && ns == Ns::kValues) return self_param(path);
      return module_keyword(path, k);
    }
    if (k == "scoped_identifier" || k == "scoped_type_identifier") {
      TSNode q = field(path, "path");
      TSNode name = field(path, "name");
      std::string name_text(text_of(name, view_.text));
      if (is_null(q)) {
        // `::name`: an extern crate.
        auto ctx = module_at(path);
        const DefMap* map = ctx ? map_of(ctx->crate) : nullptr;
        if (!map) return std::nullopt;
        auto it = map->extern_prelude.find(name_text);
        return it == map->extern_prelude.end() ? std::nullopt : def_symbol(it->second);
      }
      // `a::super` names the parent of the module that `a` names.
      if (kind(name) == "super") {
        auto qs = resolve_path(q, Ns::kTypes, depth + 1);
        if (!qs || !qs->def || qs->def->kind != Def::Kind::kModule) return std::nullopt;
        const DefMap* map = map_of(qs->def->crate);
        auto parent = map->modules[qs->def->module].parent;
        if (!parent) return std::nullopt;
        return def_symbol(Def{Def::Kind::kModule, qs->def->crate, *parent, {}});
      }
      // Each qualifier is resolved in the type namespace, where modules, types and traits live,
      // and only the last segment uses `ns`. For `a::b::c`, `a::b` resolves first, then `c` is
      // looked up in it.
      auto qs = resolve_path(q, Ns::kTypes, depth + 1);
      if (!qs) return std::nullopt;
      return member_of(*qs, name_text, ns);
    }
    return std::nullopt;
  }

  // `crate` is the crate root (module 0), `self` the module around the node, and `super` its
  // parent; at the root, `super` gives none.
  std::optional<Symbol> module_keyword(TSNode node, std::string_view k) const {
    auto ctx = module_at(node);
    if (!ctx) return std::nullopt;
    const DefMap* map = map_of(ctx->crate);
    if (k == "crate") return def_symbol(Def{Def::Kind::kModule, ctx->crate, 0, {}});
    if (k == "self") return def_symbol(Def{Def::Kind::kModule, ctx->crate, ctx->module, {}});
    auto parent = map->modules[ctx->module].parent;
    if (!parent) return std::nullopt;
    return def_symbol(Def{Def::Kind::kModule, ctx->crate, *parent, {}});
  }

  // ---- use trees ------------------------------------------------------------------------------

  // The segments from the use tree's root to `name`, and whether `name` ends the import.
  std::optional<Symbol> resolve_in_use(TSNode name) const {
    // `segs` gathers the path up to the name and `last` tells whether the name ends an import;
    // `top` is the node from which the enclosing lists are climbed.
    TSNode use = ancestor_of_kind(name, "use_declaration");
    std::vector<std::string> segs;
    TSNode p = parent_of(name);
    bool last = true;
    TSNode top = name;
    // The name ends a scoped path, so the whole path is taken and the climb goes on from the path
    // node.
    if ((kind(p) == "scoped_identifier") && same_node(field(p, "name"), name)) {
      segs = path_segments(p, view_.text);
      top = p;
    } else if (kind(p) == "scoped_identifier" || kind(p) == "scoped_use_list" || kind(p) == "use_wildcard") {
      segs = path_segments(name, view_.text);
      last = false;
    } else {
      segs = path_segments(name, view_.text);
    }
    // `self` inside a list names the list's prefix, which the loop below adds.
    if (kind(name) == "self" && kind(p) == "use_list") segs.clear();
    // Below the node: is it the path part of a larger path, a list prefix or a wildcard?
    for (TSNode n = top, a = parent_of(top); !is_null(a) && !same_node(a, use); n = a, a = parent_of(a)) {
      std::string_view k = kind(a);
      if (k == "scoped_identifier" && same_node(field(a, "path"), n)) last = false;
      if (k == "scoped_use_list" && same_node(field(a, "path"), n)) last = false;
      if (k == "use_wildcard") last = false;
      // Each enclosing `{...}` list puts its owner's prefix in front: in `use a::{b::{c}}`, naming
      // `c` gives `a`, `b`, `c`.
      if (k == "use_list") {
        TSNode list_owner = parent_of(a);
        if (kind(list_owner) == "scoped_use_list") {
          auto prefix = path_segments(field(list_owner, "path"), view_.text);
          segs.insert(segs.begin(), prefix.begin(), prefix.end());
        }
      }
    }
    if (segs.empty()) return std::nullopt;
    auto ctx = module_at(use);
    if (!ctx) return std::nullopt;
    PathContext pc = db_.path_context(ctx->crate, ctx->module);
    // Resolved in the module that holds the `use`, as the import itself is.
    auto per = resolve_module_path(pc, segs);
    if (!per) return std::nullopt;
    // A prefix names a module or type, so only its type entry counts.
    if (!last) {
      if (per->types) return entry_symbol_plain(*per->types);
      return std::nullopt;
    }
    // A final segment takes the first namespace that has an entry: types, then values, then
    // macros.
    for (Ns ns : {Ns::kTypes, Ns::kValues, Ns::kMacros}) {
      if (const auto& e = ns_slot(*per, ns)) return entry_symbol_plain(*e);
    }
    return std::nullopt;
  }

  // Through an alias to what it names: a use tree names the original item.
  std::optional<Symbol> entry_symbol_plain(const ScopeEntry& e) const { return def_symbol(e.def); }

  // ---- fields and methods ---------------------------------------------------------------------

  std::optional<Symbol> field_of(ItemRef owner, const std::string& name) const {
    return child_item(owner, name, ItemKind::kField);
  }

  // The struct or variant a struct expression or pattern names.
  std::optional<Symbol> struct_of(TSNode name_node, int depth) const {
    // A tuple struct or variant may be found only among values, so values are tried after types.
    // Other kinds, and symbols without an item def, give none.
    auto s = resolve_path(name_node, Ns::kTypes, depth + 1);
    if (!s) s = resolve_path(name_node, Ns::kValues, depth + 1);
    if (!s || !s->def || s->def->kind != Def::Kind::kItem) return std::nullopt;
    if (s->kind != SymbolKind::kStruct && s->kind != SymbolKind::kVariant && s->kind != SymbolKind::kUnion)
      return std::nullopt;
    return s;
  }

  // ---- entry ----------------------------------------------------------------------------------

  std::optional<Symbol> resolve(TSNode name, int depth = 0) const {
    // Picks a route by the kind of the name token and of its parent. More specific positions come
    // first, since a declaration's own name must be caught before it is taken for a path.
    std::string_view k = kind(name);
    TSNode p = parent_of(name);
    std::string_view pk = kind(p);
    std::string text(text_of(name, view_.text));

    // Names inside unexpanded token trees and inside attributes give none.
    if (!is_null(ancestor_of_kind(name, "token_tree")) || !is_null(ancestor_of_kind(name, "attribute_item")) ||
        !is_null(ancestor_of_kind(name, "inner_attribute_item")))
      return std::nullopt;

    // A lifetime in a parameter list, on the left side of a bound or in a `for<>` binder declares
    // itself; anywhere else it is a use, looked up by lifetime_target.
    if (pk == "lifetime") {
      TSNode pp = parent_of(p);
      if (kind(pp) == "type_parameters" || (kind(pp) == "constrained_type_parameter" && same_node(field(pp, "left"), p)) ||
          kind(pp) == "for_lifetimes")
        return node_symbol(view_.file, p, p, SymbolKind::kLifetime, view_.text);
      return lifetime_target(p);
    }
    // A label on `break` or `continue` is a use; a label on a loop or block declares itself.
    if (pk == "label") {
      TSNode pp = parent_of(p);
      std::string_view ppk = kind(pp);
      if (ppk == "break_expression" || ppk == "continue_expression") return label_target(p);
      return node_symbol(view_.file, p, p, SymbolKind::kLabel, view_.text);
    }

    // A declaration's own name.
    if (is_item_node(pk) && same_node(field(p, "name"), name)) {
      if (pk == "mod_item") {
        if (auto s = declaration_symbol(p, name); s && s->def) return s;
      }
      return declaration_symbol(p, name);
    }
    // A type parameter's declaring name: a bare `T` in `<T>` is placed on itself, a bounded or
    // defaulted one on the whole parameter.
    if (pk == "type_parameters" || (pk == "constrained_type_parameter" && same_node(field(p, "left"), name)) ||
        (pk == "optional_type_parameter" && same_node(field(p, "name"), name)))
      return node_symbol(view_.file, pk == "type_parameters" ? name : p, name, SymbolKind::kTypeParam, view_.text);
    if (pk == "const_parameter" && same_node(field(p, "name"), name))
      return node_symbol(view_.file, p, name, SymbolKind::kConstParam, view_.text);
    // In `extern crate x as y`, `y` declares itself as a module, while `x` is looked up in the
    // crate's extern prelude.
    if (pk == "extern_crate_declaration") {
      auto ctx = module_at(p);
      const DefMap* map = ctx ? map_of(ctx->crate) : nullptr;
      if (!map) return std::nullopt;
      if (same_node(field(p, "alias"), name)) return node_symbol(view_.file, p, name, SymbolKind::kModule, view_.text);
      auto it = map->extern_prelude.find(text);
      return it == map->extern_prelude.end() ? std::nullopt : def_symbol(it->second);
    }

    // Inside `use` declarations.
    if (!is_null(ancestor_of_kind(name, "use_declaration"))) {
      // The alias in `use a::b as c` takes its kind and def from what `b` resolves to, and is
      // placed on `c`.
      if (pk == "use_as_clause" && same_node(field(p, "alias"), name)) {
        auto target = resolve(field(p, "path").id ? path_last(field(p, "path")) : name, depth + 1);
        Symbol s;
        s.kind = target ? target->kind : SymbolKind::kModule;
        s.nav = NavigationTarget{view_.file, range_of(name), range_of(name), text, s.kind};
        if (target) s.def = target->def;
        return s;
      }
      return resolve_in_use(name);
    }

    // Field names appear after a value (`v.f` or `v.m()`), in a struct expression's initialiser,
    // or in a struct pattern.
    if (k == "field_identifier") {
      if (pk == "field_expression") {
        // The receiver's type must have a known struct, enum or union; `v.f` then finds a field,
        // and `v.m()` finds a method through associated.
        Ty ty = type_of_expr(field(p, "value"), depth + 1);
        if (!ty.adt) return std::nullopt;
        TSNode call = parent_of(p);
        // Only `v.m(...)`, with the field expression as the called function, is a method call;
        // `(v.f)()` and a plain `v.f` look for a field.
        bool is_call = kind(call) == "call_expression" && same_node(field(call, "function"), p);
        if (!is_call) {
          if (auto f = field_of(*ty.adt, text)) return f;
          return std::nullopt;
        }
        return associated(*ty.adt, text, true);
      }
      if (pk == "field_initializer") {
        TSNode expr = ancestor_of_kind(p, "struct_expression");
        // The struct or variant that the expression names, as in `P { x: 1 }` or `E::V { x: 1 }`,
        // owns the field.
        auto s = struct_of(field(expr, "name"), depth);
        if (!s) return std::nullopt;
        return field_of(s->def->item, text);
      }
      if (pk == "field_pattern") {
        TSNode pat = ancestor_of_kind(p, "struct_pattern");
        auto s = struct_of(field(pat, "type"), depth);
        if (!s) return std::nullopt;
        return field_of(s->def->item, text);
      }
      return std::nullopt;
    }
    // A shorthand `P { x }` resolves here to the binding side of the name.
    if (k == "shorthand_field_identifier") return binding_symbol(name);

    // A macro's name in `m!(...)`: the nearest textual `macro_rules!` comes first, then module
    // scopes.
    if (pk == "macro_invocation" && same_node(field(p, "macro"), name)) return resolve_single(name, text, Ns::kMacros, depth);
    // In `a::m!(...)`, the qualifier resolves as a type-namespace path and `m` is looked up among
    // its macros.
    if (pk == "scoped_identifier" && kind(parent_of(p)) == "macro_invocation" && same_node(field(p, "name"), name)) {
      auto q = resolve_path(field(p, "path"), Ns::kTypes, depth + 1);
      if (!q) return std::nullopt;
      return member_of(*q, text, Ns::kMacros);
    }

    // A binding in a pattern declares itself.
    if (k == "identifier" && is_binding_position(name)) {
      if (!is_uppercase_start(text)) return binding_symbol(name);
      // A capitalised name in a pattern is a unit struct, unit variant or constant.
      return resolve_single(name, text, Ns::kValues, depth);
    }

    // `self` alone is the self parameter, and a path ending in it resolves as a path. Otherwise
    // (`self` as the first segment of `self::x`, `crate`, `super`) it is a module keyword.
    if (k == "self" || k == "super" || k == "crate") {
      bool in_path = pk == "scoped_identifier" || pk == "scoped_type_identifier";
      if (k == "self" && !in_path) return self_param(name);
      if (in_path && same_node(field(p, "name"), name)) return resolve_path(p, Ns::kTypes, depth);
      return module_keyword(name, k);
    }

    // Paths.
    if ((pk == "scoped_identifier" || pk == "scoped_type_identifier") && same_node(field(p, "name"), name))
      return resolve_path(p, namespace_of(p), depth);
    // A path's first segment is a qualifier and is looked up as a type.
    if ((pk == "scoped_identifier" || pk == "scoped_type_identifier") && same_node(field(p, "path"), name))
      return resolve_path(name, Ns::kTypes, depth);
    // A generic type used as a qualifier, as in `Foo<T>::bar`, is also looked up as a type.
    if (pk == "generic_type" && same_node(field(p, "type"), name) &&
        (kind(parent_of(p)) == "scoped_identifier" || kind(parent_of(p)) == "scoped_type_identifier"))
      return resolve_path(name, Ns::kTypes, depth);
    // Any other type name resolves as a type, and a plain identifier in the namespace its position
    // asks for.
    if (k == "type_identifier" || k == "primitive_type") return resolve_path(name, Ns::kTypes, depth);
    if (k == "identifier") return resolve_path(name, namespace_of(name), depth);
    return std::nullopt;
  }

  // The last segment of a scoped path, or the node itself.
  TSNode path_last(TSNode path) const {
    if (kind(path) == "scoped_identifier") return field(path, "name");
    return path;
  }

  // Climbs through pattern kinds that only nest other patterns. The identifier binds when it
  // reaches the pattern of a `let`, a let condition, a `for`, a parameter or a field pattern, or
  // closure parameters. A struct path, a guard, or any other parent makes it a use.
  bool is_binding_position(TSNode ident) const {
    TSNode child = ident;
    for (TSNode a = parent_of(ident); !is_null(a); child = a, a = parent_of(a)) {
      std::string_view k = kind(a);
      if (k == "tuple_pattern" || k == "slice_pattern" || k == "ref_pattern" || k == "reference_pattern" ||
          k == "mut_pattern" || k == "captured_pattern" || k == "or_pattern" || k == "box_pattern" ||
          k == "match_pattern") {
        if (k == "match_pattern" && same_node(field(a, "condition"), child)) return false;
        continue;
      }
      if (k == "tuple_struct_pattern" || k == "struct_pattern") {
        if (same_node(field(a, "type"), child)) return false;
        continue;
      }
      if (k == "field_pattern") return same_node(field(a, "pattern"), child);
      if (k == "let_declaration" || k == "let_condition" || k == "for_expression" || k == "parameter")
        return same_node(field(a, "pattern"), child);
      if (k == "closure_parameters") return true;
      return false;
    }
    return false;
  }

  // The namespace a path's last segment is looked up in, from where the path stands.
  Ns namespace_of(TSNode path) const {
    // Positions that want a type are a scoped type path, the name of a struct expression or
    // pattern, a generic type, a bound, an impl header and a type argument. Everything else is a
    // value, such as `f` in `f()` or `x` in `x + 1`.
    TSNode p = parent_of(path);
    std::string_view pk = kind(p);
    if (kind(path) == "scoped_type_identifier") return Ns::kTypes;
    if (pk == "struct_expression" || pk == "struct_pattern") return Ns::kTypes;
    if (pk == "generic_type" || pk == "generic_type_with_turbofish") {
      // `Vec::<T>::new` is a qualifier; `HashMap<K, V>` a type.
      std::string_view ppk = kind(parent_of(p));
      if (ppk == "scoped_identifier" || ppk == "scoped_type_identifier") return Ns::kTypes;
      return kind(p) == "generic_type" ? Ns::kTypes : Ns::kValues;
    }
    if (pk == "trait_bounds" || pk == "impl_item" || pk == "type_arguments") return Ns::kTypes;
    return Ns::kValues;
  }

  // ---- types ----------------------------------------------------------------------------------

  TSNode item_node(ItemRef ref, std::string_view k) const {
    // The node of kind `k` that covers exactly the item's full range in its file's view.
    const Item* item = db_.item(ref);
    if (!item) return TSNode{};
    FileView v = view_for(ref.file);
    return node_with_range(v.root, item->full, k);
  }

  // The node kind for each item kind; functions, type aliases and fields also have a second
  // spelling, which decl_node tries.
  static std::string_view node_kind_of(const Item& item) {
    switch (item.kind) {
      case ItemKind::kStruct:
        return "struct_item";
      case ItemKind::kUnion:
        return "union_item";
      case ItemKind::kEnum:
        return "enum_item";
      case ItemKind::kVariant:
        return "enum_variant";
      case ItemKind::kFunction:
        return "function_item";
      case ItemKind::kConst:
        return "const_item";
      case ItemKind::kStatic:
        return "static_item";
      case ItemKind::kTypeAlias:
        return "type_item";
      case ItemKind::kTrait:
        return "trait_item";
      case ItemKind::kImpl:
        return "impl_item";
      case ItemKind::kModule:
        return "mod_item";
      case ItemKind::kMacroRules:
        return "macro_definition";
      case ItemKind::kField:
        return "field_declaration";
      default:
        return "";
    }
  }

  // Items are found by range and kind, trying `function_signature_item` for a bodiless function,
  // `associated_type` for an associated type, and any named node of the range for a tuple field.
  // Other symbols climb from the name's node to the ancestor that covers the full range; a module
  // without a focus range, such as a whole file, has none.
  TSNode decl_node(const Symbol& s) const {
    if (s.def && s.def->kind == Def::Kind::kItem) {
      const Item* item = db_.item(s.def->item);
      if (!item) return TSNode{};
      FileView v = view_for(s.def->item.file);
      if (item->kind == ItemKind::kFunction) {
        TSNode n = node_with_range(v.root, item->full, "function_item");
        return is_null(n) ? node_with_range(v.root, item->full, "function_signature_item") : n;
      }
      if (item->kind == ItemKind::kTypeAlias) {
        TSNode n = node_with_range(v.root, item->full, "type_item");
        return is_null(n) ? node_with_range(v.root, item->full, "associated_type") : n;
      }
      if (item->kind == ItemKind::kField) {
        TSNode n = node_with_range(v.root, item->full, "field_declaration");
        return is_null(n) ? named_node_at(v.root, item->full) : n;
      }
      return node_with_range(v.root, item->full, node_kind_of(*item));
    }
    if (s.def && s.def->kind == Def::Kind::kModule) {
      if (!s.nav.focus_range) return TSNode{};
    }
    FileView v = view_for(s.nav.file);
    if (!s.nav.focus_range) return TSNode{};
    TSNode name = named_node_at(v.root, *s.nav.focus_range);
    // Falls back to the name node when no ancestor spans exactly the full range.
    for (TSNode n = name; !is_null(n); n = parent_of(n)) {
      if (range_of(n) == s.nav.full_range) return n;
    }
    return name;
  }

  // A struct, enum or union as a type: its name shows only when it has no type parameters to infer.
  Ty adt_ty(const Symbol& s) const {
    // A variant's type is its enum's, found as the variant's parent item. `struct P<T>` gets no
    // text because `T` is unknown here, but it keeps `adt` so its members can still be found;
    // lifetime parameters alone keep the name.
    Ty ty;
    if (!s.def || s.def->kind != Def::Kind::kItem) return ty;
    ItemRef ref = s.def->item;
    if (s.kind == SymbolKind::kVariant) {
      const Item* v = db_.item(ref);
      if (!v || v->parent < 0) return ty;
      ref = ItemRef{ref.file, static_cast<std::uint32_t>(v->parent)};
    }
    const Item* item = db_.item(ref);
    if (!item || (item->kind != ItemKind::kStruct && item->kind != ItemKind::kEnum && item->kind != ItemKind::kUnion))
      return ty;
    ty.adt = ref;
    TSNode node = item_node(ref, node_kind_of(*item));
    bool generic = false;
    for (TSNode p : named_children(field(node, "type_parameters"))) {
      if (kind(p) != "lifetime") generic = true;
    }
    if (!generic) ty.text = item->name;
    return ty;
  }

  // A written type, resolved where it is written; `self_ty` stands for `Self` when given.
  Ty lower_type(const Resolver& at, TSNode type, const Ty* self_ty, int depth) const {
    // Lowered in the file where the type is written (`at`), which may differ from this resolver's
    // file; a return type, for one, is read in the function's file.
    if (depth > kMaxDepth) return {};
    std::string_view k = kind(type);
    std::string_view text = at.view_.text;
    if (k == "primitive_type") return Ty{std::string(text_of(type, text)), std::nullopt, 0};
    if (k == "unit_type") return Ty{"()", std::nullopt, 0};
    if (k == "never_type") return Ty{"!", std::nullopt, 0};
    // `Self` is the given type when there is one; otherwise it is the impl's self type, which is
    // known only for a struct, enum or union.
    if (k == "type_identifier" && text_of(type, text) == "Self") {
      if (self_ty) return *self_ty;
      auto s = at.self_type(type, depth);
      return s && at.is_adt(*s) ? adt_ty(*s) : Ty{};
    }
    if (k == "type_identifier" || k == "scoped_type_identifier") {
      auto s = at.resolve_path(type, Ns::kTypes, depth + 1);
      // A type parameter or a trait used as a type is not known here.
      if (s && (s->kind == SymbolKind::kTypeParam || s->kind == SymbolKind::kTrait)) return {};
      if (s && at.is_adt(*s)) {
        Ty ty = adt_ty(*s);
        if (!ty.known() && ty.adt) {
          // A generic type written without arguments (inside its own impl) is not fully known.
          return ty;
        }
        return ty;
      }
      if (s && s->kind == SymbolKind::kBuiltinType) return Ty{s->nav.name, std::nullopt, 0};
      // Unresolved names and aliases show as written, with white space folded.
      return Ty{collapse_white_space(text_of(type, text)), std::nullopt, 0};
    }
    // `Foo<A, B>` keeps `Foo`'s adt and shows its declared name with the arguments; one unknown
    // argument leaves the text empty. Lifetime arguments are dropped, so `Cow<'a, str>` shows
    // `Cow<str>`.
    if (k == "generic_type") {
      TSNode base_node = field(type, "type");
      Ty base;
      auto s = at.resolve_path(base_node, Ns::kTypes, depth + 1);
      if (s && (s->kind == SymbolKind::kTypeParam || s->kind == SymbolKind::kTrait)) return {};
      std::string base_text(text_of(base_node, text));
      if (s && at.is_adt(*s)) {
        base.adt = s->def->kind == Def::Kind::kItem ? std::optional<ItemRef>(s->def->item) : std::nullopt;
        base_text = s->nav.name;
      }
      std::string args;
      bool known = true;
      for (TSNode a : named_children(field(type, "type_arguments"))) {
        if (kind(a) == "lifetime") continue;
        Ty arg = lower_type(at, a, self_ty, depth + 1);
        if (!arg.known()) known = false;
        if (!args.empty()) args += ", ";
        args += arg.text;
      }
      if (known) base.text = base_text + (args.empty() ? "" : "<" + args + ">");
      return base;
    }
    // A reference adds one to `refs` and keeps the inner adt, so `&&Foo` still finds Foo's
    // members.
    if (k == "reference_type") {
      Ty inner = lower_type(at, field(type, "type"), self_ty, depth + 1);
      bool mut = !is_null(child_of_kind(type, "mutable_specifier"));
      Ty out = inner;
      out.refs = inner.refs + 1;
      out.text = inner.known() ? std::string(mut ? "&mut " : "&") + inner.text : "";
      return out;
    }
    // A tuple is known only when every element is, so `(u8, T)` gives nothing.
    if (k == "tuple_type") {
      std::string parts;
      for (TSNode c : named_children(type)) {
        Ty t = lower_type(at, c, self_ty, depth + 1);
        if (!t.known()) return {};
        if (!parts.empty()) parts += ", ";
        parts += t.text;
      }
      return Ty{"(" + parts + ")", std::nullopt, 0};
    }
    // `[T; N]` shows N as written; a slice `[T]` has no length.
    if (k == "array_type") {
      Ty elem = lower_type(at, field(type, "element"), self_ty, depth + 1);
      if (!elem.known()) return {};
      TSNode len = field(type, "length");
      return Ty{is_null(len) ? "[" + elem.text + "]" : "[" + elem.text + "; " + std::string(text_of(len, text)) + "]",
                std::nullopt, 0};
    }
    if (k == "pointer_type") {
      Ty inner = lower_type(at, field(type, "type"), self_ty, depth + 1);
      if (!inner.known()) return {};
      bool mut = !is_null(child_of_kind(type, "mutable_specifier"));
      return Ty{std::string(mut ? "*mut " : "*const ") + inner.text, std::nullopt, 0};
    }
    // `impl Trait`, `dyn Trait` and fn pointer types show their written text, unless it mentions
    // `Self`, which would need the impl to read.
    if (k == "abstract_type" || k == "dynamic_type" || k == "function_type") {
      std::string t = collapse_white_space(text_of(type, text));
      if (t.find("Self") != std::string::npos) return {};
      return Ty{t, std::nullopt, 0};
    }
    return {};
  }

  // A resolver over another file's stored parse, or this one for its own file, so that its view is
  // kept.
  Resolver for_file(FileId file) const {
    if (file == view_.file) return *this;
    return Resolver(db_, view_of(db_, file));
  }

  // A declared type is lowered in the declaring file: the item's file for items, otherwise the
  // file the symbol is placed in.
  Ty declared_type(const Symbol& s, TSNode type_node, const Ty* self_ty, int depth) const {
    if (is_null(type_node)) return {};
    Resolver at = for_file(s.def ? s.def->item.file : s.nav.file);
    return lower_type(at, type_node, self_ty, depth + 1);
  }

  // The type a function returns, with `Self` standing for `self_ty` when given.
  Ty return_type(const Symbol& fn, const Ty* self_ty, int depth) const {
    TSNode node = decl_node(fn);
    if (is_null(node)) return {};
    TSNode ret = field(node, "return_type");
    // No `->` means the unit type.
    if (is_null(ret)) return Ty{"()", std::nullopt, 0};
    // Type parameters of the function itself cannot be known at the call.
    Resolver at = for_file(fn.nav.file);
    Ty self_in_impl;
    // Without a given self type, `Self` in the signature is the impl's struct, enum or union
    // around the function, used only when it is one of those.
    if (!self_ty) {
      auto s = at.self_type(node, depth);
      if (s && at.is_adt(*s)) self_in_impl = adt_ty(*s);
      if (self_in_impl.adt) self_ty = &self_in_impl;
    }
    return lower_type(at, ret, self_ty, depth + 1);
  }

  // Reads the written type first, otherwise the initialiser's type. Only a simple name is handled:
  // `let (a, b) = ...` gives nothing, because the binding's parent is not the `let`.
  Ty type_of_binding(TSNode ident, int depth) const {
    if (depth > kMaxDepth) return {};
    TSNode p = parent_of(ident);
    // In `let mut x`, the binding sits in a mut_pattern under the `let`.
    if (kind(p) == "mut_pattern") p = parent_of(p);
    std::string_view pk = kind(p);
    if (pk == "let_declaration") {
      TSNode type = field(p, "type");
      if (!is_null(type)) return lower_type(*this, type, nullptr, depth + 1);
      TSNode value = field(p, "value");
      // A `let ... else` gives nothing, since a refutable pattern's binding is not the whole
      // value.
      if (!is_null(value) && is_null(field(p, "alternative"))) return type_of_expr(value, depth + 1);
      return {};
    }
    if (pk == "parameter") return lower_type(*this, field(p, "type"), nullptr, depth + 1);
    return {};
  }

  // Locals and parameters find their identifier in their file and type the binding. Constants,
  // statics and fields read their declared type. Structs, enums, unions and variants are their own
  // adt type, and anything else, such as functions, modules and traits, has none.
  Ty type_of_symbol(const Symbol& s, int depth) const {
    if (depth > kMaxDepth) return {};
    switch (s.kind) {
      case SymbolKind::kLocal:
      case SymbolKind::kValueParam: {
        if (!s.nav.focus_range) return {};
        Resolver at = for_file(s.nav.file);
        TSNode ident = named_node_at(at.view_.root, *s.nav.focus_range);
        if (kind(ident) != "identifier") return {};
        return at.type_of_binding(ident, depth + 1);
      }
      // `self` has the impl's struct, enum or union as its type. Written as `&self` or `&mut
      // self`, it is one reference to it; a written form that does not start with `&` counts as
      // the value itself.
      case SymbolKind::kSelfParam: {
        Resolver at = for_file(s.nav.file);
        TSNode self = named_node_at(at.view_.root, s.nav.full_range);
        if (kind(self) != "self_parameter") self = ancestor_of_kind(self, "self_parameter");
        auto st = at.self_type(self, depth);
        if (!st || !at.is_adt(*st)) return {};
        Ty ty = adt_ty(*st);
        std::string_view t = text_of(self, at.view_.text);
        if (t.starts_with("&")) {
          ty.refs = 1;
          bool mut = t.find("mut") != std::string_view::npos;
          if (ty.known()) ty.text = std::string(mut ? "&mut " : "&") + ty.text;
        }
        return ty;
      }
      case SymbolKind::kConst:
      case SymbolKind::kStatic: {
        TSNode node = decl_node(s);
        return declared_type(s, field(node, "type"), nullptr, depth);
      }
      case SymbolKind::kField: {
        TSNode node = decl_node(s);
        // A tuple field's declaration node may be the type itself.
        TSNode type = kind(node) == "field_declaration" ? field(node, "type") : node;
        return declared_type(s, type, nullptr, depth);
      }
      case SymbolKind::kStruct:
      case SymbolKind::kVariant:
      case SymbolKind::kUnion:
      case SymbolKind::kEnum:
        return adt_ty(s);
      default:
        return {};
    }
  }

  // The type suffix a numeric literal ends with, or empty. Hex, binary and octal literals take
  // only integer suffixes, because their digits can end in letters, so `0x1f32` is not read as an
  // `f32`.
  static std::string literal_suffix(std::string_view lit, bool is_float) {
    static constexpr std::array<std::string_view, 14> int_suffixes = {"i8", "i16", "i32", "i64", "i128", "isize", "u8",
                                                                   "u16", "u32", "u64", "u128", "usize", "f32", "f64"};
    if (lit.starts_with("0x") || lit.starts_with("0b") || lit.starts_with("0o")) {
      for (std::string_view s : int_suffixes) {
        if (!s.starts_with("f") && lit.ends_with(s)) return std::string(s);
      }
      return "";
    }
    for (std::string_view s : int_suffixes) {
      if (lit.ends_with(s) && (is_float || true)) return std::string(s);
    }
    return "";
  }

  // Types an expression by its syntax kind. Any kind not handled, and any step that cannot be
  // known, gives an empty type rather than a guess.
  Ty type_of_expr(TSNode expr, int depth) const {
    if (depth > kMaxDepth || is_null(expr)) return {};
    db_.check_cancelled();
    std::string_view k = kind(expr);
    std::string_view text = text_of(expr, view_.text);
    // An unsuffixed integer is `i32` and an unsuffixed float `f64`: `1u8` gives `u8`, while `1`
    // gives `i32`.
    if (k == "integer_literal") {
      std::string suffix = literal_suffix(text, false);
      return Ty{suffix.empty() ? "i32" : suffix, std::nullopt, 0};
    }
    if (k == "float_literal") {
      std::string suffix = literal_suffix(text, true);
      return Ty{suffix.empty() ? "f64" : suffix, std::nullopt, 0};
    }
    if (k == "string_literal" || k == "raw_string_literal") {
      // Byte and C strings get no type; `"a"` and `r"a"` are `&str` with one reference.
      if (text.starts_with("b") || text.starts_with("c")) return {};
      return Ty{"&str", std::nullopt, 1};
    }
    // `b'a'` is a `u8`.
    if (k == "char_literal") return text.starts_with("b") ? Ty{"u8", std::nullopt, 0} : Ty{"char", std::nullopt, 0};
    if (k == "boolean_literal") return Ty{"bool", std::nullopt, 0};
    if (k == "parenthesized_expression") {
      auto kids = named_children(expr);
      return kids.size() == 1 ? type_of_expr(kids[0], depth + 1) : Ty{};
    }
    if (k == "type_cast_expression") return lower_type(*this, field(expr, "type"), nullptr, depth + 1);
    if (k == "reference_expression") {
      Ty inner = type_of_expr(field(expr, "value"), depth + 1);
      bool mut = !is_null(child_of_kind(expr, "mutable_specifier"));
      Ty out = inner;
      out.refs = inner.refs + 1;
      out.text = inner.known() ? std::string(mut ? "&mut " : "&") + inner.text : "";
      return out;
    }
    // Deref peels one reference from a known reference type: `*x` with `x: &mut Foo` gives `Foo`
    // and keeps its adt, while a non-reference gives nothing. `!` keeps `bool`, and `-` keeps a
    // type whose text begins with `i` or `f`.
    if (k == "unary_expression") {
      TSNode op = ts_node_child(expr, 0);
      std::string_view o = text_of(op, view_.text);
      auto kids = named_children(expr);
      if (kids.empty()) return {};
      Ty inner = type_of_expr(kids.back(), depth + 1);
      if (o == "*") {
        if (inner.refs == 0) return {};
        Ty out = inner;
        out.refs -= 1;
        if (inner.text.starts_with("&mut ")) out.text = inner.text.substr(5);
        else if (inner.text.starts_with("&")) out.text = inner.text.substr(1);
        else out.text.clear();
        return out;
      }
      if (o == "!" && inner.text == "bool") return inner;
      if (o == "-" && !inner.text.empty() && (inner.text[0] == 'i' || inner.text[0] == 'f')) return inner;
      return {};
    }
    if (k == "binary_expression") {
      std::string_view op = text_of(field(expr, "operator"), view_.text);
      // Comparisons and logic are always `bool`. Arithmetic keeps its operands' type only when
      // both sides are the same numeric builtin: `1 + 2` gives `i32`, while `1 + 2u8` gives
      // nothing, since the fallback `i32` differs from `u8`.
      if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=" || op == "&&" || op == "||")
        return Ty{"bool", std::nullopt, 0};
      Ty l = type_of_expr(field(expr, "left"), depth + 1);
      Ty r = type_of_expr(field(expr, "right"), depth + 1);
      if (l.known() && l.text == r.text && !l.adt && is_builtin_type(l.text) && l.text != "bool" && l.text != "char" &&
          l.text != "str")
        return l;
      return {};
    }
    if (k == "struct_expression") {
      TSNode name = field(expr, "name");
      // `Self { .. }` has the impl's type.
      if (kind(name) == "type_identifier" && text_of(name, view_.text) == "Self") {
        auto s = self_type(expr, depth);
        return s && is_adt(*s) ? adt_ty(*s) : Ty{};
      }
      auto s = struct_of(name, depth);
      if (!s) return {};
      Ty ty = adt_ty(*s);
      return ty;
    }
    // A path used as a value: locals and constants give their type, a unit struct or variant gives
    // its adt, and a function or method names no type here.
    if (k == "identifier" || k == "scoped_identifier" || k == "self") {
      std::optional<Symbol> s;
      if (k == "self") s = self_param(expr);
      else if (k == "identifier") s = resolve_single(expr, std::string(text), Ns::kValues, depth + 1);
      else s = resolve_path(expr, Ns::kValues, depth + 1);
      if (!s) return {};
      if (s->kind == SymbolKind::kStruct || s->kind == SymbolKind::kVariant) {
        // A unit struct or variant as a value; a tuple one names its constructor, a function.
        TSNode decl = decl_node(*s);
        // A tuple or braced struct has a `body`; only a unit one, which has none, is a value of
        // its type.
        TSNode body = field(decl, "body");
        if (!is_null(body)) return {};
        return adt_ty(*s);
      }
      if (s->kind == SymbolKind::kFunction || s->kind == SymbolKind::kMethod) return {};
      return type_of_symbol(*s, depth + 1);
    }
    if (k == "field_expression") {
      TSNode f = field(expr, "field");
      if (kind(f) != "field_identifier") return {};
      Ty recv = type_of_expr(field(expr, "value"), depth + 1);
      if (!recv.adt) return {};
      auto fs = field_of(*recv.adt, std::string(text_of(f, view_.text)));
      if (!fs) return {};
      return type_of_symbol(*fs, depth + 1);
    }
    // For `v.m()`, the type is the method's return type with `Self` taken as the receiver's type,
    // references stripped. For example, `x.get()` with `x: &Foo` and `fn get(&self) -> Self` gives
    // `Foo`.
    if (k == "call_expression") {
      TSNode function = field(expr, "function");
      // Turbofish arguments on the callee are ignored: `f::<u8>()` is typed as `f()`.
      if (kind(function) == "generic_function") function = field(function, "function");
      if (kind(function) == "field_expression") {
        Ty recv = type_of_expr(field(function, "value"), depth + 1);
        if (!recv.adt) return {};
        auto m = associated(*recv.adt, std::string(text_of(field(function, "field"), view_.text)), true);
        if (!m) return {};
        Ty self = recv;
        self.refs = 0;
        if (recv.refs && recv.known()) {
          std::string t = recv.text;
          while (t.starts_with("&")) t = t.starts_with("&mut ") ? t.substr(5) : t.substr(1);
          self.text = t;
        }
        return return_type(*m, &self, depth + 1);
      }
      std::optional<Symbol> s = resolve_path(function, Ns::kValues, depth + 1);
      if (!s) return {};
      // A tuple struct or variant called as a constructor is a value of its type.
      if (s->kind == SymbolKind::kStruct || s->kind == SymbolKind::kVariant) return adt_ty(*s);
      if (s->kind != SymbolKind::kFunction && s->kind != SymbolKind::kMethod) return {};
      // `Type::new()`: `Self` is the qualifier's type.
      if (kind(function) == "scoped_identifier") {
        TSNode q = field(function, "path");
        std::optional<Symbol> qs;
        if (kind(q) == "identifier" && text_of(q, view_.text) == "Self") qs = self_type(q, depth);
        else qs = resolve_path(q, Ns::kTypes, depth + 1);
        // Only a struct, enum or union qualifier stands for `Self`; a generic qualifier is lowered
        // in full so that `Self` keeps its type arguments.
        if (qs && is_adt(*qs)) {
          Ty self = adt_ty(*qs);
          if (kind(q) == "generic_type") self = lower_type(*this, q, nullptr, depth + 1);
          return return_type(*s, &self, depth + 1);
        }
      }
      // A free function, or one reached through a qualifier that is no struct, enum or union,
      // takes `Self` from its own impl if it has one.
      return return_type(*s, nullptr, depth + 1);
    }
    return {};
  }

  const Db& db_;
  // Held by value, so a resolver returned by for_file keeps its own view.
  FileView view_;
};

}  // namespace

FileView view_of(const Db& db, FileId file) {
  const ParsedFile* parsed = db.file(file);
  if (!parsed) return FileView{file, {}, TSNode{}, true, nullptr};
  auto tree = db.tree(file);
  return FileView{file, parsed->text(), tree->root(), true, tree};
}

bool same_symbol(const Symbol& a, const Symbol& b) {
  if (a.def && b.def && a.def->kind == Def::Kind::kModule && b.def->kind == Def::Kind::kModule)
    return a.def->crate == b.def->crate && a.def->module == b.def->module;
  if (a.nav.file != b.nav.file) return false;
  if (a.nav.focus_range && b.nav.focus_range) return *a.nav.focus_range == *b.nav.focus_range;
  return a.nav.full_range == b.nav.full_range && a.nav.name == b.nav.name;
}

// Each entry point builds a fresh Resolver over the given view and starts at depth 0; nothing is
// kept between calls.
std::optional<Symbol> Semantics::resolve(const FileView& view, TSNode name) const {
  return Resolver(db_, view).resolve(name);
}

Ty Semantics::type_of_expr(const FileView& view, TSNode expr) const { return Resolver(db_, view).type_of_expr(expr, 0); }

// Read in the symbol's own file, from its stored parse.
Ty Semantics::type_of_symbol(const Symbol& symbol) const {
  return Resolver(db_, view_of(db_, symbol.nav.file)).type_of_symbol(symbol, 0);
}

std::optional<Symbol> Semantics::item_symbol(ItemRef item) const {
  return Resolver(db_, view_of(db_, item.file)).item_symbol(item);
}

std::optional<Symbol> Semantics::def_symbol(const Def& def) const {
  // Resolving a def reads only the database, so an empty view serves.
  return Resolver(db_, FileView{}).def_symbol(def);
}

TSNode Semantics::declaration_node(const Symbol& symbol) const {
  return Resolver(db_, view_of(db_, symbol.nav.file)).decl_node(symbol);
}

// A type with no struct, enum or union gives nothing. Otherwise come its fields in item tree
// order, then each method name once, as the first candidate associated_items yields for that name.
std::vector<Symbol> Semantics::members(const Ty& ty) const {
  std::vector<Symbol> out;
  if (!ty.adt) return out;
  Resolver r(db_, view_of(db_, ty.adt->file));
  const ItemTree* tree = db_.item_tree(ty.adt->file);
  if (tree) {
    for (std::uint32_t i = ty.adt->index + 1; i < tree->items.size(); ++i) {
      const Item& item = tree->items[i];
      if (item.parent == static_cast<std::int32_t>(ty.adt->index) && item.kind == ItemKind::kField) {
        if (auto s = r.item_symbol({ty.adt->file, i})) out.push_back(*s);
      }
    }
  }
  std::set<std::string> seen;
  for (auto& [name, sym, inherent] : r.associated_items(*ty.adt, true)) {
    if (seen.insert(name).second) out.push_back(sym);
  }
  return out;
}

// For completion after `a::b::`, `Self` is the impl's type; anything else resolves as a type path.
// A module lists every scope entry in all three namespaces. An enum or trait lists its direct
// items, and a struct, enum or union then adds its associated items, each name once.
std::vector<std::pair<std::string, Symbol>> Semantics::path_members(const FileView& view, TSNode qualifier) const {
  std::vector<std::pair<std::string, Symbol>> out;
  Resolver r(db_, view);
  std::optional<Symbol> q;
  if ((kind(qualifier) == "identifier" || kind(qualifier) == "type_identifier") &&
      text_of(qualifier, view.text) == "Self") {
    q = r.self_type(qualifier, 0);
  } else {
    q = r.resolve_path(qualifier, Ns::kTypes, 0);
  }
  if (!q || !q->def) return out;
  if (q->kind == SymbolKind::kModule && q->def->kind == Def::Kind::kModule) {
    const auto& maps = db_.semantic().def_maps;
    const DefMap* map = q->def->crate < maps.size() ? maps[q->def->crate].get() : nullptr;
    if (!map) return out;
    for (const auto& [name, per] : map->modules[q->def->module].scope) {
      for (const auto* e : {&per.types, &per.values, &per.macros}) {
        if (*e) {
          if (auto s = r.entry_symbol(**e)) out.emplace_back(name, *s);
        }
      }
    }
    // Sorted by name only; a name present in several namespaces appears once per namespace.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return out;
  }
  if (q->def->kind != Def::Kind::kItem) return out;
  const ItemTree* tree = db_.item_tree(q->def->item.file);
  if (tree && (q->kind == SymbolKind::kEnum || q->kind == SymbolKind::kTrait)) {
    for (std::uint32_t i = q->def->item.index + 1; i < tree->items.size(); ++i) {
      const Item& item = tree->items[i];
      if (item.parent != static_cast<std::int32_t>(q->def->item.index)) continue;
      if (auto s = r.item_symbol({q->def->item.file, i})) out.emplace_back(item.name, *s);
    }
  }
  if (r.is_adt(*q)) {
    std::set<std::string> seen;
    for (auto& [name, sym, inherent] : r.associated_items(q->def->item, false)) {
      if (seen.insert(name).second) out.emplace_back(name, sym);
    }
  }
  return out;
}

// Names come in this order: locals and block items nearest first, `self`, the module scope sorted
// by name (values, types, then macros per name), extern crates sorted, then the builtin types.
// Shadowed names are not removed, so one name may come several times.
void Semantics::visible_names(const FileView& view, TSNode at,
                              const std::function<void(const std::string&, const Symbol&)>& out) const {
  Resolver r(db_, view);
  r.walk_scopes(
      at,
      [&](TSNode binding) {
        out(std::string(text_of(binding, view.text)), r.binding_symbol(binding));
        // Returning false keeps the walk going through every scope.
        return false;
      },
      [&](TSNode block) {
        for (TSNode c : named_children(block)) {
          if (!is_item_node(kind(c))) continue;
          TSNode n = field(c, "name");
          // Block items here include every item node, modules too, and have no def.
          if (!is_null(n)) out(std::string(text_of(n, view.text)), r.node_symbol(view.file, c, n, kind_of_node(c), view.text));
        }
        return false;
      });
  if (auto self = r.self_param(at)) out("self", *self);
  auto ctx = r.module_at(at);
  if (!ctx) return;
  const auto& maps = db_.semantic().def_maps;
  // module_at only returns a module it found in this crate's map, so the map is present.
  const DefMap* map = maps[ctx->crate].get();
  std::vector<std::string> names;
  for (const auto& [name, per] : map->modules[ctx->module].scope) names.push_back(name);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const PerNs& per = map->modules[ctx->module].scope.at(name);
    for (const auto* e : {&per.values, &per.types, &per.macros}) {
      if (*e) {
        if (auto s = r.entry_symbol(**e)) out(name, *s);
      }
    }
  }
  std::vector<std::string> crates;
  for (const auto& [name, def] : map->extern_prelude) crates.push_back(name);
  std::sort(crates.begin(), crates.end());
  for (const std::string& name : crates) {
    if (auto s = r.def_symbol(map->extern_prelude.at(name))) out(name, *s);
  }
  for (std::string_view b : kBuiltinTypes) {
    Symbol s;
    s.kind = SymbolKind::kBuiltinType;
    s.nav = NavigationTarget{view.file, {}, std::nullopt, std::string(b), SymbolKind::kBuiltinType};
    out(std::string(b), s);
  }
}

// Cuts the text at the body for items that have one (functions, traits, impls, modules, enums,
// unions, braced structs and braced variants). It then folds white space and drops trailing `;`,
// spaces and `{`, so `pub fn f(x: u8) -> u8 { .. }` gives `pub fn f(x: u8) -> u8`. A
// `macro_rules!` shows only its name.
std::string declaration_signature(TSNode decl, std::string_view text) {
  std::string_view k = kind(decl);
  TextRange r = range_of(decl);
  TSNode body = field(decl, "body");
  std::uint32_t end = r.end;
  if (k == "function_item" || k == "trait_item" || k == "impl_item" || k == "mod_item" || k == "enum_item" ||
      k == "union_item" || (k == "struct_item" && kind(body) == "field_declaration_list")) {
    if (!is_null(body)) end = range_of(body).start;
  }
  if (k == "macro_definition") {
    return "macro_rules! " + std::string(text_of(field(decl, "name"), text));
  }
  if (k == "enum_variant" && kind(body) == "field_declaration_list") end = range_of(body).start;
  std::string sig = collapse_white_space(text.substr(r.start, end - r.start));
  while (!sig.empty() && (sig.back() == ';' || sig.back() == ' ' || sig.back() == '{')) sig.pop_back();
  return sig;
}

}  // namespace kovix::rust_engine
