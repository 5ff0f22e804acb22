#include "rust_engine/ide/certainty.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_set>

#include "rust_engine/def/expansion_store.hpp"
#include "rust_engine/sema/context.hpp"
#include "rust_engine/syntax/macro_args.hpp"
#include "support/paths.hpp"

namespace kovix::rust_engine::findings {
namespace {

// The attributes the compiler itself reads (and the tools' own, which it ignores): none of them
// writes items or rewrites the one it stands on, as a procedural macro's attribute may.
constexpr std::array<std::string_view, 66> kBuiltinAttributes = {
    "allow",
    "automatically_derived",
    "bench",
    "cfg",
    "cfg_attr",
    "clippy",
    "cold",
    "collapse_debuginfo",
    "coverage",
    "crate_name",
    "crate_type",
    "debugger_visualizer",
    "deny",
    "deprecated",
    "derive",
    "diagnostic",
    "doc",
    "expect",
    "export_name",
    "feature",
    "forbid",
    "global_allocator",
    "ignore",
    "inline",
    "instruction_set",
    "link",
    "link_name",
    "link_ordinal",
    "link_section",
    "macro_export",
    "macro_use",
    "must_use",
    "naked",
    "no_builtins",
    "no_implicit_prelude",
    "no_link",
    "no_main",
    "no_mangle",
    "no_std",
    "non_exhaustive",
    "optimize",
    "panic_handler",
    "path",
    "proc_macro",
    "proc_macro_attribute",
    "proc_macro_derive",
    "recursion_limit",
    "register_tool",
    "repr",
    "rustfmt",
    "rustdoc",
    "should_panic",
    "target_feature",
    "test",
    "track_caller",
    "type_length_limit",
    "unsafe",
    "used",
    "warn",
    "windows_subsystem",
    "miri",
    "stable",
    "unstable",
    "rustc_const_stable",
    "rustc_const_unstable",
    "rustc_diagnostic_item",
};

// The derives whose code the compiler writes itself: they add trait impls and nothing else.
constexpr std::array<std::string_view, 9> kStandardDerives = {
    "Clone", "Copy", "Debug", "Default", "Eq", "Hash", "PartialEq", "Ord", "PartialOrd"};

// Traits outside the derives whose methods stay as they are between releases.
constexpr std::array<std::string_view, 8> kSteadyTraits = {"Display", "Drop",  "From",     "Into",
                                                           "TryFrom", "Deref", "DerefMut", "AsRef"};

// The macros that may stand in a body without hiding anything from the reading: those read as
// expressions (macro_args), and those that take literals and write literals.
constexpr std::array<std::string_view, 12> kPlainMacros = {
    "compile_error", "include_str", "include_bytes", "concat", "env", "option_env",
    "stringify",     "line",        "column",        "file",   "cfg", "module_path"};

bool contains(auto& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The last segment of a path node's text (`std::fmt::Debug`: `Debug`).
std::string_view last_segment(std::string_view path) {
  const std::size_t at = path.rfind("::");
  return at == std::string_view::npos ? path : path.substr(at + 2);
}

// Whether a node is a body's owner: what the compiler type-checks as one body.
bool is_body_owner(Kind k) {
  return k == Kind::kFunctionItem || k == Kind::kConstItem || k == Kind::kStaticItem;
}

// The calls each def map expanded, by the map (def maps are shared by the revisions they stay valid
// in, so this is worked out once per map).
class ExpandedCalls {
 public:
  bool expanded(const std::shared_ptr<const DefMap>& map, ItemRef call) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(known_.begin(), known_.end(), [&](const Known& k) { return k.map.lock() == map; });
    if (it == known_.end()) {
      if (known_.size() >= 64) known_.erase(known_.begin());
      Known k{map, {}};
      for (const auto& file : map->expansions) {
        if (file) k.calls.insert(file->call);
      }
      known_.push_back(std::move(k));
      it = known_.end() - 1;
    }
    return it->calls.count(call) > 0;
  }

 private:
  struct Known {
    std::weak_ptr<const DefMap> map;
    std::set<ItemRef> calls;
  };
  std::mutex mutex_;
  std::vector<Known> known_;
};

ExpandedCalls& expanded_calls() {
  static ExpandedCalls calls;
  return calls;
}

// The keys of a `cfg` whose value the engine takes as the compiler has it for a `cargo check` of
// the host: the target's, the profile's, the features and the build scripts' (cfg_options), and
// those set only for other builds (tests, documentation, the interpreter) or other library builds.
// Not among them: the atomics' alignment and the thread-local storage, which the compiler sets for
// the library it builds but a stable rustc does not print, and the engine cannot tell.
constexpr std::array<std::string_view, 24> kKnownCfgKeys = {"unix",
                                                            "windows",
                                                            "debug_assertions",
                                                            "test",
                                                            "doc",
                                                            "doctest",
                                                            "docsrs",
                                                            "miri",
                                                            "target_os",
                                                            "target_family",
                                                            "target_arch",
                                                            "target_pointer_width",
                                                            "target_endian",
                                                            "target_env",
                                                            "target_vendor",
                                                            "panic",
                                                            "feature",
                                                            "target_has_atomic",
                                                            "target_has_atomic_load_store",
                                                            "bootstrap",
                                                            "no_global_oom_handling",
                                                            "no_fp_fmt_parse",
                                                            "no_rc",
                                                            "no_sync"};

// Whether every key a `cfg` names is one the engine decides as the compiler does.
bool cfg_decided(const std::vector<std::string>& predicates, const CrateData& crate) {
  auto known = [&](std::string_view key) {
    if (key == "all" || key == "any" || key == "not" || contains(kKnownCfgKeys, key)) return true;
    return std::any_of(crate.build_cfgs.begin(), crate.build_cfgs.end(),
                       [&](const CfgSetting& c) { return c.name == key; });
  };
  for (const std::string& p : predicates) {
    std::size_t i = 0;
    while (i < p.size()) {
      const char c = p[i];
      if (c == '"') {
        const std::size_t close = p.find('"', i + 1);
        if (close == std::string::npos) return false;
        i = close + 1;
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        std::size_t j = i;
        while (j < p.size() && (std::isalnum(static_cast<unsigned char>(p[j])) || p[j] == '_')) ++j;
        if (!known(std::string_view(p).substr(i, j - i))) return false;
        i = j;
      } else {
        ++i;
      }
    }
  }
  return true;
}

// An error among a file's items that hides none: the head of a `macro` item (`pub macro
// PartialEq($item:item) { ... }`), which the grammar does not read, its name as an identifier.
bool macro_head(TSNode error) {
  for (TSNode c : named_children(error)) {
    const Kind k = kind(c);
    if (k != Kind::kVisibilityModifier && k != Kind::kIdentifier && k != Kind::kAttributeItem &&
        k != Kind::kLineComment && k != Kind::kBlockComment)
      return false;
  }
  return true;
}

// Whether an item the `cfg` leaves out could have written names the engine does not know of.
bool writes_unknown_names(const Item& item) {
  if (item.kind == ItemKind::kMacroCall || item.kind == ItemKind::kInclude) return true;
  return item.kind == ItemKind::kUse &&
         std::any_of(item.imports.begin(), item.imports.end(), [](const UseImport& imp) { return imp.glob; });
}

}  // namespace

const std::vector<CrateData>& Certainty::crates() const { return db_.semantic().graph->crates; }

bool Certainty::is_sysroot(CrateId crate) const {
  const auto& crates = db_.semantic().graph->crates;
  return crate < crates.size() && crates[crate].sysroot;
}

bool Certainty::attributes_plain(TSNode node, std::string_view text) const {
  for (TSNode item : attributes_of(node)) {
    TSNode attr = child_of_kind(item, Kind::kAttribute);
    auto parts = named_children(attr);
    if (parts.empty()) return false;
    std::string_view path = text_of(parts.front(), text);
    const std::size_t sep = path.find("::");
    const std::string_view first = sep == std::string_view::npos ? path : path.substr(0, sep);
    if (!contains(kBuiltinAttributes, first) && !first.starts_with("rustc_")) return false;
    if (path != "derive") continue;
    std::string_view list = text_of(field(attr, Field::kArguments), text);
    if (list.size() < 2) return false;
    list = list.substr(1, list.size() - 2);
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      std::string_view one = list.substr(0, comma);
      while (!one.empty() && std::isspace(static_cast<unsigned char>(one.front()))) one.remove_prefix(1);
      while (!one.empty() && std::isspace(static_cast<unsigned char>(one.back()))) one.remove_suffix(1);
      if (!one.empty() && !contains(kStandardDerives, last_segment(one))) return false;
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  return true;
}

bool Certainty::item_attributes_plain(ItemRef ref) {
  const Item* item = db_.item(ref);
  if (!item) return false;
  std::shared_ptr<const SyntaxTree> tree = db_.tree(ref.file);
  if (!tree || !tree->has_tree()) return false;
  TSNode node = named_node_at(tree->root(), item->full);
  if (is_null(node)) return false;
  return attributes_plain(node, tree->text());
}

std::optional<sema::ModuleCtx> Certainty::module_of(TSNode at) const {
  return infer_.resolver().module_at(at);
}

const std::set<std::string, std::less<>>& Certainty::failed_imports(CrateId crate, ModuleId module) {
  auto key = std::make_pair(crate, module);
  if (auto it = failed_.find(key); it != failed_.end()) return it->second;
  std::set<std::string, std::less<>>& out = failed_[key];
  const DefMap* map = crate < db_.semantic().def_maps.size() ? db_.semantic().def_maps[crate].get() : nullptr;
  if (!map || module >= map->modules.size()) return out;
  PathContext pc = db_.use_path_context(crate, module);
  std::set<ItemRef> unresolved;
  for (const UnresolvedModule& m : map->unresolved_modules) unresolved.insert(m.declaration);
  for (const ItemScope& source : map->modules[module].sources) {
    const ItemTree* tree = db_.item_tree(source.file);
    if (!tree) continue;
    // The names of the `macro` items the grammar does not read.
    std::shared_ptr<const SyntaxTree> syntax = db_.tree(source.file);
    if (syntax && syntax->has_tree() && ts_node_has_error(syntax->root())) {
      TSNode list = syntax->root();
      if (source.parent >= 0 && static_cast<std::size_t>(source.parent) < tree->items.size())
        list = field(named_node_at(list, tree->items[source.parent].full), Field::kBody);
      for (TSNode c : named_children(list)) {
        if (kind(c) != Kind::kError) continue;
        for (TSNode n : named_children(c)) {
          if (kind(n) == Kind::kIdentifier) out.insert(std::string(text_of(n, syntax->text())));
        }
      }
    }
    for (std::uint32_t i = 0; i < tree->items.size(); ++i) {
      const Item& item = tree->items[i];
      if (item.parent != source.parent) continue;
      // A `mod x;` whose file is missing is an error of its own.
      if (item.kind == ItemKind::kModule && unresolved.count(ItemRef{source.file, i})) out.insert(item.name);
      if (item.kind == ItemKind::kExternCrate &&
          !map->extern_prelude.count(item.extern_alias.value_or(item.name)))
        out.insert(item.extern_alias.value_or(item.name));
      if (item.kind != ItemKind::kUse) continue;
      for (const UseImport& imp : item.imports) {
        if (imp.glob || imp.path.empty()) continue;
        if (!resolve_module_path(pc, imp.path)) out.insert(imp.alias.value_or(imp.path.back()));
      }
    }
  }
  return out;
}

bool Certainty::module_read(CrateId crate, ModuleId module) {
  const auto key = std::make_pair(crate, module);
  if (auto it = modules_.find(key); it != modules_.end()) return it->second;
  // A glob cycle (`use super::*` both ways) adds nothing that its members do not hold.
  if (visiting_.count(key)) return true;
  const auto& maps = db_.semantic().def_maps;
  const std::shared_ptr<const DefMap>& map = crate < maps.size() ? maps[crate] : nullptr;
  if (!map || module >= map->modules.size() || !map->macros_expanded) return modules_[key] = false;
  const ModuleData& data = map->modules[module];
  if (data.unread || !data.pending.empty()) return modules_[key] = false;
  // A `mod x;` whose file is missing has a finding of its own; what it would hold is unknown.
  if (data.sources.empty() && data.declaration) return modules_[key] = false;
  visiting_.insert(key);
  struct Leave {
    std::set<std::pair<CrateId, ModuleId>>& set;
    std::pair<CrateId, ModuleId> key;
    ~Leave() { set.erase(key); }
  } leave{visiting_, key};
  const bool library = is_sysroot(crate);
  sema::SemaContext context(db_, infer_.view());
  PathContext pc = db_.use_path_context(crate, module);
  bool read = true;
  for (const ItemScope& source : data.sources) {
    const ItemTree* tree = db_.item_tree(source.file);
    if (!tree || !items_parsed(source.file)) {
      read = false;
      break;
    }
    for (std::uint32_t i = 0; i < tree->items.size() && read; ++i) {
      const Item& item = tree->items[i];
      if (item.parent != source.parent) continue;
      const ItemRef ref{source.file, i};
      if (!context.enabled(ref)) {
        read = !writes_unknown_names(item) || cfg_decided(item.cfg, crates()[crate]);
        continue;
      }
      switch (item.kind) {
        case ItemKind::kMacroCall: {
          const std::string_view name =
              item.macro_path.empty() ? std::string_view() : std::string_view(item.macro_path.back());
          if (name != "compile_error" && !expanded_calls().expanded(map, ref)) read = false;
          break;
        }
        case ItemKind::kInclude: {
          // The included file's items are the module's when the file was found. The standard
          // library includes only its documentation's modules.
          if (library) break;
          auto dir = parent_dir(db_.vfs().path(source.file));
          auto included = dir && item.path_attr ? Vfs::normalize(*dir / *item.path_attr) : std::nullopt;
          auto id = included ? db_.vfs().file_id(*included) : std::nullopt;
          read = id && std::any_of(data.sources.begin(), data.sources.end(),
                                   [&](const ItemScope& s) { return s.file == *id; });
          break;
        }
        case ItemKind::kUse:
          for (const UseImport& imp : item.imports) {
            if (!imp.glob) continue;
            auto target = resolve_module_path(pc, imp.path);
            if (!target || !target->types) {
              read = false;
              break;
            }
            const Def& def = target->types->def;
            if (def.kind == Def::Kind::kModule && !module_read(def.crate, def.module)) {
              read = false;
              break;
            }
          }
          break;
        default:
          break;
      }
      if (read && !library && item.kind != ItemKind::kUse && !is_expansion_file(source.file) &&
          !item_attributes_plain(ref))
        read = false;
    }
    if (!read) break;
  }
  return modules_[key] = read;
}

// Whether a macro call is an operand (an argument, a value, an operand of an operator) of
// another crate's `macro_rules!` (not the standard library's): what it writes is one expression, whose items
// and bindings stay inside it, and only its value, which the reading leaves unknown, reaches the code around.
bool Certainty::operand_of_library_rules(TSNode call, const Symbol& macro) const {
  if (!macro.def || macro.def->kind != Def::Kind::kItem || macro.by_name) return false;
  const Item* item = db_.item(macro.def->item);
  if (!item || item->kind != ItemKind::kMacroRules) return false;
  const auto& crates = db_.semantic().graph->crates;
  const CrateId crate = macro.def->crate;
  if (crate >= crates.size() || crates[crate].sysroot ||
      crate == sema::SemaContext(db_, infer_.view()).crate_of(infer_.view().file))
    return false;
  TSNode p = parent_of(call);
  switch (kind(p)) {
    case Kind::kLetDeclaration:
      return same_node(field(p, Field::kValue), call);
    case Kind::kArguments:
    case Kind::kBinaryExpression:
    case Kind::kFieldInitializer:
    case Kind::kArrayExpression:
    case Kind::kTupleExpression:
    case Kind::kReferenceExpression:
    case Kind::kParenthesizedExpression:
    case Kind::kTryExpression:
      return true;
    default:
      return false;
  }
}

bool Certainty::body_read(TSNode at) {
  const std::string_view text = infer_.view().text;
  TSNode owner{};
  TSNode top{};
  for (TSNode a = parent_of(at); !is_null(a); a = parent_of(a)) {
    const Kind k = kind(a);
    if (k == Kind::kMacroDefinition || k == Kind::kAttributeItem || k == Kind::kInnerAttributeItem)
      return false;
    if (!sema::is_grammar_item(k) && k != Kind::kEnumVariant && k != Kind::kFieldDeclaration) continue;
    if (!attributes_plain(a, text)) return false;
    if (is_body_owner(k) && is_null(owner)) owner = a;
    if (is_null(top) && k != Kind::kModItem && k != Kind::kImplItem && k != Kind::kTraitItem &&
        k != Kind::kForeignModItem)
      top = a;
    if (k == Kind::kImplItem || k == Kind::kTraitItem) top = a;
  }
  // The outermost function around a closure or a nested function is the one body.
  for (TSNode a = owner; !is_null(a); a = parent_of(a)) {
    if (is_body_owner(kind(a))) owner = a;
    if (kind(a) == Kind::kModItem || kind(a) == Kind::kImplItem || kind(a) == Kind::kTraitItem) break;
  }
  TSNode judged = is_null(owner) ? top : owner;
  if (is_null(judged)) return true;
  const std::uint32_t start = range_of(judged).start;
  if (auto it = bodies_.find(start); it != bodies_.end()) return it->second;
  bool& read = bodies_[start];
  // The stored parse tells the code's own syntax errors (the second reading may stumble on a pattern
  // in `matches!`, which the compiler reads).
  std::shared_ptr<const SyntaxTree> stored = db_.tree(infer_.view().file);
  TSNode same = stored && stored->has_tree() ? node_with_range(stored->root(), range_of(judged), kind(judged))
                                             : TSNode{};
  if (is_null(same) || ts_node_has_error(same)) return read = false;
  std::vector<TSNode> stack{judged};
  while (!stack.empty()) {
    TSNode n = stack.back();
    stack.pop_back();
    const Kind k = kind(n);
    if (k == Kind::kMacroInvocation) {
      TSNode path = field(n, Field::kMacro);
      std::string_view name = last_segment(text_of(path, text));
      if (contains(kPlainMacros, name)) continue;
      // A macro the compiler cannot find either writes nothing: its call is an error of its own
      // and hides nothing else.
      if (kind(path) != Kind::kIdentifier || !module_scopes_read(n, true)) return read = false;
      auto found = infer_.resolver().resolve_single(path, std::string(name), sema::Ns::kMacros, 0);
      if (found && !operand_of_library_rules(n, *found)) return read = false;
      continue;
    }
    if (k == Kind::kModItem || k == Kind::kMacroDefinition || k == Kind::kExternCrateDeclaration)
      return read = false;
    if (k == Kind::kAttributeItem && text_of(n, text).find("cfg") != std::string_view::npos)
      return read = false;
    if (k == Kind::kUseWildcard && !same_node(n, judged)) return read = false;
    for (TSNode c : named_children(n)) stack.push_back(c);
  }
  return read = true;
}

bool Certainty::module_scopes_read(TSNode at, bool macros) {
  auto ctx = module_of(at);
  if (!ctx) return false;
  const auto& maps = db_.semantic().def_maps;
  const DefMap* map = ctx->crate < maps.size() ? maps[ctx->crate].get() : nullptr;
  if (!map || !map->prelude) return false;
  if (!module_read(ctx->crate, ctx->module) || !module_read(map->prelude->crate, map->prelude->module))
    return false;
  if (!macros) return true;
  for (std::optional<ModuleId> m = map->modules[ctx->module].parent; m; m = map->modules[*m].parent) {
    if (!module_read(ctx->crate, *m)) return false;
  }
  // The crate's `#[macro_use]` crates all load, and the standard library's macros are reached.
  const std::set<std::string, std::less<>>& failed = failed_imports(ctx->crate, 0);
  const ItemTree* root = db_.item_tree(db_.semantic().graph->crates[ctx->crate].root_file);
  if (root) {
    for (const Item& item : root->items) {
      if (item.kind == ItemKind::kExternCrate && item.macro_export &&
          failed.count(item.extern_alias.value_or(item.name)))
        return false;
    }
  }
  return map->macro_prelude.count("println") > 0 || map->macro_prelude.count("panic") > 0;
}

bool Certainty::names_read(TSNode at) { return body_read(at) && module_scopes_read(at, false); }

bool Certainty::macros_read(TSNode at) { return body_read(at) && module_scopes_read(at, true); }

bool Certainty::quiet_member(CrateId crate, ModuleId module, std::string_view name) {
  if (failed_imports(crate, module).count(name)) return true;
  const DefMap* map = crate < db_.semantic().def_maps.size() ? db_.semantic().def_maps[crate].get() : nullptr;
  if (!map || module >= map->modules.size()) return true;
  for (const ItemScope& source : map->modules[module].sources) {
    const ItemTree* tree = db_.item_tree(source.file);
    if (!tree) return true;
    for (const Item& item : tree->items) {
      if (item.parent == source.parent && item.name == name && !item.cfg.empty()) return true;
      if (item.parent == source.parent && item.kind == ItemKind::kUse && !item.cfg.empty()) {
        for (const UseImport& imp : item.imports) {
          if (!imp.glob && !imp.path.empty() && imp.alias.value_or(imp.path.back()) == name) return true;
        }
      }
    }
  }
  return false;
}

bool Certainty::quiet_name(TSNode at, std::string_view name) {
  auto ctx = module_of(at);
  if (!ctx) return true;
  if (quiet_member(ctx->crate, ctx->module, name)) return true;
  // A local or an item of a block whose `cfg` is off, or a name a pattern binds that the engine
  // takes for a constant (a capitalised binding).
  const std::string_view text = infer_.view().text;
  TSNode body{};
  for (TSNode a = parent_of(at); !is_null(a); a = parent_of(a)) {
    if (is_body_owner(kind(a))) body = a;
  }
  if (is_null(body)) return false;
  std::vector<TSNode> stack{body};
  while (!stack.empty()) {
    TSNode n = stack.back();
    stack.pop_back();
    if (kind(n) == Kind::kIdentifier && text_of(n, text) == name && !same_node(n, at) &&
        infer_.scopes().is_binding_position(n))
      return true;
    for (TSNode c : named_children(n)) stack.push_back(c);
  }
  return false;
}

bool Certainty::items_parsed(FileId file) {
  if (auto it = parsed_.find(file); it != parsed_.end()) return it->second;
  bool& out = parsed_[file];
  std::shared_ptr<const SyntaxTree> tree = db_.tree(file);
  if (!tree || !tree->has_tree()) return out = false;
  std::vector<TSNode> stack{tree->root()};
  while (!stack.empty()) {
    TSNode n = stack.back();
    stack.pop_back();
    const bool list = kind(n) == Kind::kSourceFile || kind(n) == Kind::kDeclarationList;
    for (TSNode c : named_children(n)) {
      if (list && kind(c) == Kind::kError && !macro_head(c)) return out = false;
      if (ts_node_has_error(c)) stack.push_back(c);
    }
  }
  return out = true;
}

bool Certainty::file_expanded(FileId file) {
  if (auto it = files_.find(file); it != files_.end()) return it->second;
  bool& out = files_[file];
  if (!items_parsed(file)) return out = false;
  auto owner = db_.owner(file);
  const auto& maps = db_.semantic().def_maps;
  const ItemTree* tree = db_.item_tree(file);
  if (!owner || owner->first >= maps.size() || !maps[owner->first] || !tree) return out = false;
  const std::shared_ptr<const DefMap>& map = maps[owner->first];
  if (!map->macros_expanded) return out = false;
  sema::SemaContext context(db_, infer_.view());
  std::vector<bool> enabled(tree->items.size(), false);
  for (std::uint32_t i = 0; i < tree->items.size(); ++i) {
    const Item& item = tree->items[i];
    const ItemRef ref{file, i};
    // What a `cfg` leaves out (an impl for another pointer width) is not compiled.
    if (item.parent >= 0 && !enabled[item.parent]) continue;
    if (!context.enabled(ref)) {
      if (writes_unknown_names(item) && !cfg_decided(item.cfg, crates()[owner->first])) return out = false;
      continue;
    }
    enabled[i] = true;
    if (item.kind != ItemKind::kMacroCall) continue;
    const std::string_view name =
        item.macro_path.empty() ? std::string_view() : std::string_view(item.macro_path.back());
    if (name != "compile_error" && !expanded_calls().expanded(map, ref)) return out = false;
  }
  return out = true;
}

bool Certainty::impls_read(const std::vector<ImplSite>* sites, std::optional<ItemRef> adt) {
  std::set<FileId> files;
  if (adt) files.insert(adt->file);
  if (sites) {
    for (const ImplSite& site : *sites) {
      const Item* impl = db_.item(site.impl);
      if (impl && impl->impl_trait.empty()) files.insert(site.impl.file);
    }
  }
  for (FileId f : files) {
    if (!file_expanded(f)) return false;
  }
  return true;
}

bool Certainty::crate_expanded(CrateId crate) {
  if (auto it = expanded_.find(crate); it != expanded_.end()) return it->second;
  bool& out = expanded_[crate];
  const auto& maps = db_.semantic().def_maps;
  const std::shared_ptr<const DefMap>& map = crate < maps.size() ? maps[crate] : nullptr;
  if (!map || !map->macros_expanded) return out = false;
  sema::SemaContext context(db_, infer_.view());
  for (const ModuleData& data : map->modules) {
    if (data.unread) return out = false;
    for (const ItemScope& source : data.sources) {
      const ItemTree* tree = db_.item_tree(source.file);
      if (!tree || !items_parsed(source.file)) return out = false;
      // The items of the module's run: those below `source.parent` in the file's nesting, impls and
      // traits included, not those of inline modules (each is a module of its own).
      std::vector<bool> inside(tree->items.size(), false);
      for (std::uint32_t i = 0; i < tree->items.size(); ++i) {
        const Item& item = tree->items[i];
        const bool direct = item.parent == source.parent;
        const bool nested = item.parent >= 0 && static_cast<std::size_t>(item.parent) < i &&
                            inside[item.parent] && tree->items[item.parent].kind != ItemKind::kModule;
        const ItemRef ref{source.file, i};
        // What a `cfg` leaves out (an impl for another pointer width) is not compiled.
        if (!direct && !nested) continue;
        if (!context.enabled(ref)) {
          if (writes_unknown_names(item) && !cfg_decided(item.cfg, crates()[crate])) return out = false;
          continue;
        }
        inside[i] = true;
        if (item.kind != ItemKind::kMacroCall) continue;
        const std::string_view name =
            item.macro_path.empty() ? std::string_view() : std::string_view(item.macro_path.back());
        if (name == "compile_error") continue;
        if (!expanded_calls().expanded(map, ref)) return out = false;
      }
    }
  }
  return out = true;
}

bool Certainty::type_items_read(ItemRef adt, std::string_view name) {
  const CrateId crate = infer_.context().crate_of(adt.file);
  const auto impls = db_.semantic().impls.find(adt);
  // The standard library's macros write items and impls each where they are used: the files of
  // the type and of its inherent impls are what could hold its items.
  if (is_sysroot(crate) ? !impls_read(impls == db_.semantic().impls.end() ? nullptr : &impls->second, adt)
                        : !crate_expanded(crate))
    return false;
  if (auto wants = db_.semantic().impl_wants.find(adt); wants != db_.semantic().impl_wants.end()) {
    for (FileId f : wants->second) {
      if (!db_.file(f)) return false;
    }
  }
  if (is_sysroot(crate)) return true;
  if (!item_attributes_plain(adt)) return false;
  // An impl in a function's body (`const _: () = { impl S { ... } };`) is one the engine does not
  // list: the name must be written nowhere in the crate.
  const auto key = std::make_pair(crate, std::string(name));
  if (auto it = mentions_.find(key); it != mentions_.end()) return !it->second;
  bool declared = false;
  for (const auto& [file, owner] : db_.semantic().owners) {
    if (owner.first != crate) continue;
    const ParsedFile* parsed = db_.file(file);
    if (!parsed) return false;
    if (parsed->names().may_contain(name) && declares(file, name)) {
      declared = true;
      break;
    }
  }
  mentions_[key] = declared;
  return !declared;
}

bool Certainty::macro_declared(std::string_view name) {
  if (auto it = macros_.find(name); it != macros_.end()) return it->second;
  bool& out = macros_[std::string(name)];
  // The standard library's crate roots re-export macros of crates the engine does not read.
  for (CrateId c = 0; c < crates().size(); ++c) {
    if (is_sysroot(c) && failed_imports(c, 0).count(name)) return out = true;
  }
  for (const auto& [file, owner] : db_.semantic().owners) {
    if (is_sysroot(owner.first)) continue;
    const ParsedFile* parsed = db_.file(file);
    if (!parsed) return out = true;
    if (!parsed->names().may_contain(name)) continue;
    std::shared_ptr<const SyntaxTree> tree = db_.tree(file);
    if (!tree || !tree->has_tree()) return out = true;
    std::vector<TSNode> stack{tree->root()};
    while (!stack.empty()) {
      TSNode n = stack.back();
      stack.pop_back();
      if (kind(n) == Kind::kMacroDefinition) {
        if (text_of(field(n, Field::kName), tree->text()) == name) return out = true;
        continue;
      }
      // A macro's tokens may define one.
      if (kind(n) == Kind::kTokenTree) {
        if (text_of(n, tree->text()).find(name) != std::string_view::npos) return out = true;
        continue;
      }
      for (TSNode c : named_children(n)) stack.push_back(c);
    }
  }
  return out = false;
}

bool Certainty::declares(FileId file, std::string_view name) {
  // Read with the standard macros' arguments as the expressions they are: `format!("{}", u.nmae)`
  // uses the name and declares nothing.
  std::shared_ptr<const ExpandedFile> expanded = db_.expanded(file);
  if (!expanded || !expanded->tree.has_tree()) return true;
  const SyntaxTree* tree = &expanded->tree;
  const std::string_view text = tree->text();
  std::vector<TSNode> stack{tree->root()};
  while (!stack.empty()) {
    TSNode n = stack.back();
    stack.pop_back();
    switch (kind(n)) {
      case Kind::kFunctionItem:
      case Kind::kFunctionSignatureItem:
      case Kind::kConstItem:
      case Kind::kStaticItem:
      case Kind::kFieldDeclaration:
      case Kind::kTypeItem:
      case Kind::kEnumVariant:
        if (text_of(field(n, Field::kName), text) == name) return true;
        break;
      // Tokens of a macro's rules or call may write the declaration.
      case Kind::kMacroDefinition:
      case Kind::kTokenTree:
        if (text_of(n, text).find(name) != std::string_view::npos) return true;
        continue;
      default:
        break;
    }
    for (TSNode c : named_children(n)) stack.push_back(c);
  }
  return false;
}

bool Certainty::fields_read(ItemRef owner) {
  const ItemTree* tree = db_.item_tree(owner.file);
  if (!tree || owner.index >= tree->items.size()) return false;
  const Item& item = tree->items[owner.index];
  if (!item.cfg.empty()) return false;
  for (std::uint32_t i = owner.index + 1; i < tree->items.size(); ++i) {
    const Item& f = tree->items[i];
    if (f.parent == static_cast<std::int32_t>(owner.index) &&
        (f.kind == ItemKind::kField || f.kind == ItemKind::kVariant) && !f.cfg.empty())
      return false;
  }
  const CrateId crate = infer_.context().crate_of(owner.file);
  if (is_sysroot(crate)) return true;
  ItemRef decl = owner;
  if (item.kind == ItemKind::kVariant && item.parent >= 0)
    decl = ItemRef{owner.file, static_cast<std::uint32_t>(item.parent)};
  return item_attributes_plain(decl);
}

bool Certainty::trait_items_read(ItemRef trait) {
  const CrateId crate = infer_.context().crate_of(trait.file);
  if (!is_sysroot(crate)) return crate_expanded(crate);
  // The trait's own calls, among its items: each copy of its header is read already.
  return file_expanded(trait.file);
}

bool Certainty::leans_on_library(ItemRef adt) {
  const CrateId crate = infer_.context().crate_of(adt.file);
  if (is_sysroot(crate)) return true;
  const Item* item = db_.item(adt);
  if (item && item->kind == ItemKind::kVariant && item->parent >= 0)
    adt = ItemRef{adt.file, static_cast<std::uint32_t>(item->parent)};
  auto impls = db_.semantic().impls.find(adt);
  if (impls == db_.semantic().impls.end()) return false;
  for (const ImplSite& site : impls->second) {
    const Item* impl = db_.item(site.impl);
    if (!impl || impl->impl_trait.empty()) continue;
    // A trait that does not resolve may be the library's.
    if (site.trait && !is_sysroot(infer_.context().crate_of(site.trait->file))) continue;
    const std::string& trait = impl->impl_trait.back();
    if (!contains(kStandardDerives, trait) && !contains(kSteadyTraits, trait)) return true;
  }
  return false;
}

bool Certainty::primitive_items_read(std::string_view key) {
  const auto& impls = db_.semantic().primitive_impls;
  auto it = impls.find(std::string(key));
  return impls_read(it == impls.end() ? nullptr : &it->second, std::nullopt);
}

}  // namespace kovix::rust_engine::findings
