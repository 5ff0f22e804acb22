/*
 * Builds the module map of one crate. It starts at the crate's root file and walks item trees,
 * creating modules, defining items in the types, values and macros namespaces, and expanding
 * `macro_rules!` calls. A `Collector` holds all the working state, and its `run` must be called
 * once. `run` first fills the extern prelude, then populates the root and attached modules, each
 * `mod` declaration recursing through `declare_module`, `claim_file` and `populate`. It then
 * resolves imports to a fixed point, finds the prelude and expands the deferred macro calls,
 * re-resolving imports after each round. `resolve_module_path` and `lookup_in_def` walk paths
 * through a `PathContext`, whose callbacks let the collector record unread files that might still
 * supply a missing name.
 */
#include "rust_engine/def/def_map.hpp"

#include <algorithm>
#include <set>

#include "rust_engine/def/cfg.hpp"
#include "rust_engine/def/database.hpp"
#include "rust_engine/def/expansion_store.hpp"
#include "rust_engine/syntax/vfs.hpp"
#include "support/paths.hpp"

namespace kovix::rust_engine {

// A linear, exact and case-sensitive search of `kBuiltinTypes`.
bool is_builtin_type(std::string_view name) {
  return std::find(kBuiltinTypes.begin(), kBuiltinTypes.end(), name) != kBuiltinTypes.end();
}

namespace {

// Calls `visit` with each file of a module's pending files (by the name an import would bring in;
// "" for its globs) that may bring in `name`, or any name.
template <typename ByName, typename Visit>
void each_pending(const ByName& by_name, std::optional<std::string_view> name, Visit visit) {
  // The key "" holds glob files, and those are visited for any name. For example, with name "Foo"
  // and keys {"": {3}, "Foo": {5}, "Bar": {7}}, files 3 and 5 are visited. With no name, all three
  // are visited.
  for (const auto& [key, files] : by_name) {
    if (name && !key.empty() && key != *name) continue;
    for (FileId f : files) visit(f);
  }
}

// Rounds of import resolution before giving up on a fixed point (glob cycles settle in a few).
constexpr int kMaxImportRounds = 64;
// Macro calls inside what macro calls wrote, at most this deep; rounds of expanding the calls that
// name their macro by a path (each may bring in names the next needs); bytes a crate's expansions
// may write in all.
constexpr std::size_t kMaxExpansionDepth = 64;
// Once an expansion round expands nothing, the loop stops before this limit.
constexpr int kMaxExpansionRounds = 16;
// 64 << 20 bytes is 64 MiB, summed over every expansion of the crate.
constexpr std::size_t kMaxExpansionBytes = 64u << 20;

// When `Vfs::normalize` yields nothing, the plain, unnormalized join is returned instead, so a
// path is always produced.
std::filesystem::path lexical_join(const std::filesystem::path& dir, std::string_view relative) {
  auto joined = Vfs::normalize(dir / std::filesystem::path(std::string(relative)));
  return joined ? *joined : dir / std::string(relative);
}

// Only the final component is compared. So "src/a/mod.rs" matches, while "mod.rs.bak" and
// "xmod.rs" do not.
bool is_mod_rs(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  return name == "mod.rs";
}

// Selects one of a `PerNs`'s three slots through `slot`.
enum class Ns { kTypes, kValues, kMacros };

// Returns a reference so callers can assign into the scope map in place. Any value other than
// `kTypes` or `kValues` maps to the macros slot.
std::optional<ScopeEntry>& slot(PerNs& per, Ns ns) {
  switch (ns) {
    case Ns::kTypes:
      return per.types;
    case Ns::kValues:
      return per.values;
    default:
      return per.macros;
  }
}

// Each `compute_def_map` call builds a fresh collector, and its state lives only for that one
// `run`.
class Collector {
 public:
  // Macro expansion is on only when `sources.expand` is set and there is either no per-crate
  // filter or a filter that accepts this crate. `started_` is taken here so that `cost` covers the
  // whole computation.
  Collector(const CrateGraph& graph, CrateId crate, const DefMapSources& sources, const DefMaps& others)
      : graph_(graph),
        crate_(crate),
        sources_(sources),
        others_(others),
        cfg_(cfg_options(graph.crates.at(crate))),
        expands_(sources.expand && (!sources.expands_macros || sources.expands_macros(crate))),
        started_(std::chrono::steady_clock::now()) {
    map_ = std::make_shared<DefMap>();
    map_->crate = crate;
    map_->macros_expanded = expands_;
  }

  // The order matters. Imports resolve before the prelude is found, since the prelude is looked up
  // through module scopes. Deferred expansion comes after that, because `macro_named` falls back
  // on the macro prelude.
  std::shared_ptr<const DefMap> run() {
    const CrateData& data = graph_.crates.at(crate_);
    const ItemTree* root_tree = sources_.item_tree(data.root_file);
    const bool no_std = root_tree && root_tree->no_std;
    for (const auto& [name, dep] : data.dependencies) {
      // A dependency whose map is out of range or not computed is skipped. It then appears in
      // neither `crates_` nor the extern prelude, so `extern crate` cannot reach it.
      if (dep >= others_.size() || !others_[dep]) continue;
      Def def{Def::Kind::kModule, dep, 0, {}};
      crates_.emplace(name, def);
      // Outside the library, `alloc` takes an `extern crate`, and so do `std` in a no_std crate and
      // `proc_macro` in a crate that is not a proc-macro library.
      const CrateData& target = graph_.crates.at(dep);
      // For example, a non-sysroot crate depending on the sysroot crate "alloc" hides it. It stays
      // in `crates_`, so an `extern crate alloc` still finds it.
      bool hidden =
          !data.sysroot && target.sysroot &&
          (name == "alloc" || (name == "std" && no_std) || (name == "proc_macro" && !data.proc_macro));
      if (!hidden) map_->extern_prelude[name] = def;
    }
    ModuleData root;
    // The root module's own files live beside the root file. "/" is used when the path has no
    // parent.
    root.child_dir = parent_dir(sources_.path(data.root_file)).value_or(std::filesystem::path("/"));
    map_->modules.push_back(std::move(root));
    // The root file is claimed first, so its items populate module 0 before any attached file.
    claim_file(0, data.root_file);
    // Attached files not yet claimed through a `mod` declaration become child modules of the root,
    // named by their file stem.
    for (FileId attached : data.attached_modules) {
      if (claimed_.count(attached)) continue;
      std::string name(file_stem(sources_.path(attached).filename().string()));
      ModuleId id = new_module(name, 0, std::nullopt);
      // Child modules of an attached file are looked for in a directory named after it, beside the
      // file.
      map_->modules[id].child_dir = parent_dir(sources_.path(attached)).value_or("/") / name;
      // An existing root name is never overwritten, although the module is still created and
      // populated.
      if (!map_->modules[0].scope.count(name)) {
        define(0, name, Ns::kTypes,
               ScopeEntry{Def{Def::Kind::kModule, crate_, id, {}}, Visibility::kPrivate, false, {}});
      }
      claim_file(id, attached);
    }
    resolve_imports();
    find_prelude(data, no_std);
    expand_deferred();
    // The files collected per import become `ModuleData::pending`, turned from sets into vectors.
    for (auto& [module, by_name] : pending_files_) {
      for (auto& [name, files] : by_name)
        map_->modules[module].pending[name].assign(files.begin(), files.end());
    }
    map_->wants.assign(wants_.begin(), wants_.end());
    // A depth-first walk over the transitive dependencies, visiting each crate once. For example,
    // if A depends on B and C and B depends on C, then C is added once. A crate without a computed
    // map is recorded with a null map.
    std::vector<CrateId> deps;
    for (const auto& [name, dep] : data.dependencies) deps.push_back(dep);
    std::set<CrateId> seen;
    while (!deps.empty()) {
      const CrateId dep = deps.back();
      deps.pop_back();
      // Guards both an out-of-range id and a crate already seen.
      if (dep >= graph_.crates.size() || !seen.insert(dep).second) continue;
      map_->built_on.emplace_back(dep, dep < others_.size() ? others_[dep] : nullptr);
      for (const auto& [name, next] : graph_.crates[dep].dependencies) deps.push_back(next);
    }
    // Only real source files count toward `read_bytes`; expansion files are left out.
    for (const auto& [file, hash] : map_->inputs) {
      if (!is_expansion_file(file)) map_->read_bytes += sources_.text(file).size();
    }
    map_->cost = std::chrono::steady_clock::now() - started_;
    return map_;
  }

 private:
  // The new id is the module's index before the push. `emplace` keeps an existing child of the
  // same name, so a duplicate `mod` name still gets a module but no entry in `children`.
  ModuleId new_module(std::string name, ModuleId parent, std::optional<ItemRef> declaration) {
    ModuleData data;
    data.name = name;
    data.parent = parent;
    data.declaration = declaration;
    auto id = static_cast<ModuleId>(map_->modules.size());
    map_->modules.push_back(std::move(data));
    map_->modules[parent].children.emplace(std::move(name), id);
    return id;
  }

  // Each file's structure hash enters `inputs` only on its first read, through the `read_` set.
  const ItemTree* tree_of(FileId file) {
    const ItemTree* tree = sources_.item_tree(file);
    if (tree && read_.insert(file).second) map_->inputs.emplace_back(file, tree->structure_hash);
    return tree;
  }

  // A file is read into at most one module. A later `mod` or attached path naming an already
  // claimed file adds nothing.
  void claim_file(ModuleId module, FileId file) {
    if (!claimed_.insert(file).second) return;
    map_->file_modules.emplace_back(file, module);
    map_->modules[module].sources.push_back(ItemScope{file, -1});
    populate(module, ItemScope{file, -1});
  }

  // An empty name is rejected. Otherwise the first definition wins, except that a non-glob entry
  // replaces a glob one. For example, if a glob brings `Foo` and then `struct Foo` appears, the
  // struct replaces it, and a second glob `Foo` is ignored. The return value tells whether the
  // slot changed, which drives the import fixed point.
  bool define(ModuleId module, const std::string& name, Ns ns, ScopeEntry entry) {
    if (name.empty()) return false;
    std::optional<ScopeEntry>& s = slot(map_->modules[module].scope[name], ns);
    if (!s) {
      s = std::move(entry);
      return true;
    }
    if (s->from_glob && !entry.from_glob) {
      s = std::move(entry);
      return true;
    }
    return false;
  }

  // Reads the items whose parent equals `source.parent`: -1 for a file's top level, or the index
  // of an inline module.
  void populate(ModuleId module, ItemScope source) {
    const ItemTree* tree = tree_of(source.file);
    if (!tree) return;
    for (std::uint32_t i = 0; i < tree->items.size(); ++i) {
      const Item& item = tree->items[i];
      if (item.parent != source.parent) continue;
      // An item whose cfg is off is not there for the compiler, nor for anything that names it.
      if (!item.cfg.empty() && !cfg_all_hold(item.cfg, cfg_)) continue;
      ItemRef ref{source.file, i};
      // By default an entry is non-glob, carries the item's own visibility and has no alias.
      ScopeEntry entry{Def{Def::Kind::kItem, crate_, 0, ref}, item.visibility, false, {}};
      switch (item.kind) {
        case ItemKind::kModule:
          declare_module(module, source, ref, item);
          break;
        case ItemKind::kUse:
          // Each import of a `use` is queued on its own and resolved only in `resolve_imports`,
          // once every module has been populated.
          for (std::uint32_t k = 0; k < item.imports.size(); ++k) pending_.push_back({module, ref, k});
          break;
        case ItemKind::kExternCrate:
          extern_crate(module, item);
          break;
        case ItemKind::kFunction:
        case ItemKind::kConst:
        case ItemKind::kStatic:
          define(module, item.name, Ns::kValues, entry);
          break;
        case ItemKind::kStruct:
          define(module, item.name, Ns::kTypes, entry);
          // Tuple and unit structs also occupy the values namespace, since they act as
          // constructors. Record structs occupy only the types namespace.
          if (item.shape != Shape::kRecord) define(module, item.name, Ns::kValues, entry);
          break;
        case ItemKind::kUnion:
        case ItemKind::kEnum:
        case ItemKind::kTypeAlias:
          define(module, item.name, Ns::kTypes, entry);
          break;
        case ItemKind::kTrait:
          define(module, item.name, Ns::kTypes, entry);
          calls_among(module, ref);
          break;
        case ItemKind::kMacroRules:
          // Pushed in source order, so `macro_call`'s reverse search finds the latest earlier
          // definition of a name.
          textual_.emplace_back(item.name, ref);
          // An exported macro is public at the crate root, where another crate's glob sees it,
          // whichever module defines it.
          if (item.macro_export) {
            ScopeEntry exported = entry;
            exported.visibility = Visibility::kPublic;
            define(0, item.name, Ns::kMacros, exported);
          }
          // An exported macro at the root is defined once, as public. An exported macro elsewhere
          // is defined at the root and again in its own module.
          if (!item.macro_export || module != 0) define(module, item.name, Ns::kMacros, entry);
          break;
        case ItemKind::kImpl:
          map_->modules[module].impls.push_back(ref);
          // The calls among its items write the impl's items, read as an impl of their own.
          calls_among(module, ref);
          break;
        case ItemKind::kMacroCall:
          macro_call(module, ref, std::nullopt);
          break;
        // The included path is taken relative to the including file's directory. Its items join
        // the same module, and the file is claimed only once.
        case ItemKind::kInclude: {
          auto dir = parent_dir(sources_.path(source.file));
          if (!dir || !item.path_attr) break;
          std::filesystem::path included = lexical_join(*dir, *item.path_attr);
          if (auto file = sources_.file_id(included)) {
            if (claimed_.insert(*file).second) {
              map_->file_modules.emplace_back(*file, module);
              map_->modules[module].sources.push_back(ItemScope{*file, -1});
              populate(module, ItemScope{*file, -1});
            }
          } else {
            // A path that names no known file is recorded in `missing`.
            map_->missing.push_back(std::move(included));
          }
          break;
        }
        default:
          break;
      }
    }
  }

  // The textual scope is cut back after the module unless the module item's `macro_export` flag is
  // set, which is the flag standing for `#[macro_use]` here.
  void declare_module(ModuleId parent, ItemScope source, ItemRef ref, const Item& item) {
    // The macros a module defines are in scope after it only under `#[macro_use]`.
    const std::size_t textual = textual_.size();
    declare_module_in(parent, source, ref, item);
    if (!item.macro_export && textual_.size() > textual) textual_.resize(textual);
  }

  // The module's name goes into the parent's types namespace. An inline body is populated from the
  // same file under the item's index. Otherwise, without a path attribute, `name.rs` and then
  // `name/mod.rs` are tried. For example, with a parent dir /src and only /src/foo/mod.rs present,
  // /src/foo.rs goes into `missing` and the child dir becomes /src/foo.
  void declare_module_in(ModuleId parent, ItemScope source, ItemRef ref, const Item& item) {
    ModuleId id = new_module(item.name, parent, ref);
    define(parent, item.name, Ns::kTypes,
           ScopeEntry{Def{Def::Kind::kModule, crate_, id, {}}, item.visibility, false, {}});
    const std::filesystem::path parent_dir_path = map_->modules[parent].child_dir;
    if (item.inline_body) {
      map_->modules[id].child_dir = parent_dir_path / item.name;
      map_->modules[id].sources.push_back(ItemScope{ref.file, static_cast<std::int32_t>(ref.index)});
      populate(id, ItemScope{ref.file, static_cast<std::int32_t>(ref.index)});
      return;
    }
    std::vector<std::filesystem::path> candidates;
    if (item.path_attr) {
      // At a file's top level the path is relative to that file's directory; inside inline modules,
      // to the directory those modules stand for.
      std::filesystem::path base =
          source.parent < 0 ? parent_dir(sources_.path(source.file)).value_or("/") : parent_dir_path;
      candidates.push_back(lexical_join(base, *item.path_attr));
    } else {
      candidates.push_back(parent_dir_path / (item.name + ".rs"));
      candidates.push_back(parent_dir_path / item.name / "mod.rs");
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      auto file = sources_.file_id(candidates[i]);
      if (!file) {
        map_->missing.push_back(candidates[i]);
        continue;
      }
      const std::filesystem::path& path = sources_.path(*file);
      // With a path attribute or a `mod.rs`, the module's children sit beside its file. A `foo.rs`
      // instead looks in the directory `foo`.
      bool dir_like = item.path_attr || is_mod_rs(path);
      map_->modules[id].child_dir = dir_like ? parent_dir(path).value_or("/") : parent_dir_path / item.name;
      claim_file(id, *file);
      return;
    }
    // With no file found, the module stays empty and its children would be looked for under
    // `parent/name`.
    map_->modules[id].child_dir = parent_dir_path / item.name;
    // Only library crates with an `unread` callback remember the first unread candidate.
    // `module_data` later notes that file as wanted whenever the module is consulted.
    if (sources_.unread && graph_.crates.at(crate_).library) {
      for (const auto& candidate : candidates) {
        if (auto file = sources_.unread(candidate)) {
          map_->modules[id].unread = file;
          break;
        }
      }
    }
    map_->unresolved_modules.push_back(UnresolvedModule{ref, std::move(candidates)});
  }

  // Returns null when the tree is missing or the index is out of range. It also records the file
  // as an input through `tree_of`.
  const Item* item_of(ItemRef ref) {
    const ItemTree* tree = tree_of(ref.file);
    return tree && ref.index < tree->items.size() ? &tree->items[ref.index] : nullptr;
  }

  // The macro calls among the items of an impl or a trait (`owner`), whose cfg holds.
  void calls_among(ModuleId module, ItemRef owner) {
    const ItemTree* tree = tree_of(owner.file);
    if (!tree) return;
    // The scan stops at the first item whose parent is not the owner, so it expects the owner's
    // direct children to follow it immediately.
    for (std::uint32_t j = owner.index + 1;
         j < tree->items.size() && tree->items[j].parent == static_cast<std::int32_t>(owner.index); ++j) {
      const Item& inner = tree->items[j];
      if (inner.kind != ItemKind::kMacroCall || (!inner.cfg.empty() && !cfg_all_hold(inner.cfg, cfg_)))
        continue;
      macro_call(module, ItemRef{owner.file, j}, owner);
    }
  }

  // A macro call among a module's items (or an impl's or a trait's, `owner`): a macro in textual
  // scope is expanded now, in order with the items around; one named otherwise waits until imports
  // are resolved.
  void macro_call(ModuleId module, ItemRef call, std::optional<ItemRef> owner) {
    // Nothing happens when expansion is off or nesting has reached `kMaxExpansionDepth`. A
    // single-segment name is searched newest first, so when `m` is defined twice, `m!()` expands
    // the later definition.
    const Item* item = item_of(call);
    if (!item || !expands_ || depth_ >= kMaxExpansionDepth) return;
    if (item->macro_path.size() == 1) {
      const std::string& name = item->macro_path.front();
      for (auto it = textual_.rbegin(); it != textual_.rend(); ++it) {
        if (it->first == name) {
          expand_call(module, call, owner, it->second, crate_);
          return;
        }
      }
    }
    // A snapshot of the textual scope and depth is kept, so the later expansion sees what this
    // point saw.
    deferred_.push_back(Deferred{module, call, owner, textual_, depth_});
  }

  // The macro a call names by a path or by a name in scope: the module's names (imports among
  // them), then the `#[macro_use]` crates' and the prelude's.
  std::optional<Def> macro_named(ModuleId module, const std::vector<std::string>& path) {
    if (path.size() == 1) {
      // A `macro_rules!` is named by a path only where it is imported, or exported from its crate.
      const auto& scope = map_->modules[module].scope;
      if (auto it = scope.find(path.front()); it != scope.end() && it->second.macros) {
        const Def& def = it->second.macros->def;
        const Item* item = def.kind == Def::Kind::kItem ? item_of(def.item) : nullptr;
        if (imported_macros_.count({module, path.front()}) || (item && item->macro_export)) return def;
      }
      if (auto it = map_->macro_prelude.find(path.front()); it != map_->macro_prelude.end())
        return it->second;
      return std::nullopt;
    }
    auto found = resolve_module_path(context(module), path);
    if (!found || !found->macros) return std::nullopt;
    return found->macros->def;
  }

  // Each round takes every deferred call. Calls whose macro cannot be found, or is not an item,
  // wait for the next round. Calls that expand restore their own snapshot first. After a
  // productive round, imports are re-resolved, since expansions may add `use` items and names the
  // waiting calls need.
  void expand_deferred() {
    for (int round = 0; round < kMaxExpansionRounds && !deferred_.empty(); ++round) {
      std::vector<Deferred> calls = std::move(deferred_);
      deferred_.clear();
      std::vector<Deferred> waiting;
      bool any = false;
      for (Deferred& d : calls) {
        const Item* item = item_of(d.call);
        std::optional<Def> def = item ? macro_named(d.module, item->macro_path) : std::nullopt;
        if (!def || def->kind != Def::Kind::kItem) {
          waiting.push_back(std::move(d));
          continue;
        }
        textual_ = std::move(d.textual);
        depth_ = d.depth;
        any |= expand_call(d.module, d.call, d.owner, def->item, def->crate);
      }
      // Resets the state so that no later read sees a leftover snapshot.
      textual_.clear();
      depth_ = 0;
      // A round that expanded nothing queued no new calls, and the waiting ones cannot change, so
      // the loop ends.
      if (!any) break;
      deferred_.insert(deferred_.end(), std::make_move_iterator(waiting.begin()),
                       std::make_move_iterator(waiting.end()));
      resolve_imports();
    }
    // Calls still unresolved after the last round are dropped.
    deferred_.clear();
  }

  bool expand_call(ModuleId module, ItemRef call, std::optional<ItemRef> block, ItemRef definition,
                   CrateId owner) {
    const Item* def = item_of(definition);
    const Item* item = item_of(call);
    // Requires a `macro_rules!` definition with a non-empty rule body. Both byte ranges must also
    // lie within their files' text.
    if (!def || !item || def->kind != ItemKind::kMacroRules || def->macro_args.length() == 0) return false;
    std::string_view def_text = sources_.text(definition.file);
    std::string_view call_text = sources_.text(call.file);
    if (def->macro_args.end > def_text.size() || item->macro_args.end > call_text.size()) return false;
    ExpansionRequest request;
    request.rules = def_text.substr(def->macro_args.start, def->macro_args.length());
    request.definition = definition;
    request.args = call_text.substr(item->macro_args.start, item->macro_args.length());
    request.call = call;
    // `$crate` is rendered for the crate that defines the macro, as seen from this crate.
    const std::string crate = dollar_crate_for(graph_, crate_, owner);
    request.dollar_crate = crate;
    std::string header;
    const Item* around = block ? item_of(*block) : nullptr;
    // For a call inside an impl or trait, the owner's text from its start up to the signature end
    // becomes the header, and the expansion is parsed inside it. An empty or out-of-range span
    // refuses the call.
    if (block) {
      std::string_view block_text = sources_.text(block->file);
      if (!around || around->signature_end <= around->full.start || around->signature_end > block_text.size())
        return false;
      header = std::string(block_text.substr(around->full.start, around->signature_end - around->full.start));
      request.header = header;
    }
    auto file = sources_.expand(request);
    // The same expansion file is never read twice.
    if (!file || !claimed_.insert(file->id).second) return false;
    expanded_bytes_ += file->parsed ? file->parsed->text().size() : 0;
    // The counter never decreases, so once the total passes the limit every later expansion in the
    // crate is refused.
    if (expanded_bytes_ > kMaxExpansionBytes) return false;
    // What a trait's calls write becomes a part of the trait, not items of the module.
    if (around && around->kind == ItemKind::kTrait) return trait_part(module, *block, file);
    map_->expansions.push_back(file);
    map_->file_modules.emplace_back(file->id, module);
    map_->modules[module].sources.push_back(ItemScope{file->id, -1});
    ++depth_;
    populate(module, ItemScope{file->id, -1});
    --depth_;
    return true;
  }

  // What a call among a trait's items wrote, read inside a copy of the trait's header: the copy is
  // no item of the module, its items are the trait's (the trait of the copy a nested call is in).
  bool trait_part(ModuleId module, ItemRef block, const std::shared_ptr<const ExpansionFile>& file) {
    if (!file->parsed) return false;
    const ItemTree& tree = file->parsed->item_tree();
    if (tree.items.empty() || tree.items[0].kind != ItemKind::kTrait || tree.items[0].parent != -1)
      return false;
    ItemRef trait = block;
    if (auto it = map_->part_traits.find(block.file); it != map_->part_traits.end() && block.index == 0)
      trait = it->second;
    const ItemRef part{file->id, 0};
    map_->expansions.push_back(file);
    map_->file_modules.emplace_back(file->id, module);
    map_->trait_parts[trait].push_back(part);
    map_->part_traits.emplace(file->id, trait);
    ++depth_;
    calls_among(module, part);
    --depth_;
    return true;
  }

  // The edition's prelude module of `std` (of `core` for a no_std crate), or of the crate itself
  // when it is that library crate; each crate also sees that crate's exported macros.
  void find_prelude(const CrateData& data, bool no_std) {
    const bool core_prelude = no_std || (data.sysroot && data.name != "std" && data.name != "proc_macro");
    const std::string owner = core_prelude ? "core" : "std";
    std::optional<Def> base;
    if (data.sysroot && data.name == owner) {
      base = Def{Def::Kind::kModule, crate_, 0, {}};
    } else if (auto it = crates_.find(owner); it != crates_.end()) {
      base = it->second;
    }
    if (!base) return;
    // Lookups here go through the root's context, so a missed name notes pending files as any
    // other lookup would.
    PathContext ctx = context(0);
    auto prelude = lookup_in_def(ctx, *base, "prelude");
    if (!prelude || !prelude->types || prelude->types->def.kind != Def::Kind::kModule) return;
    // The edition module is tried first, then `v1`. For example, edition "2021" tries "rust_2021".
    for (const std::string& name : {"rust_" + data.edition, std::string("v1")}) {
      auto edition = lookup_in_def(ctx, prelude->types->def, name);
      if (edition && edition->types && edition->types->def.kind == Def::Kind::kModule) {
        map_->prelude = edition->types->def;
        break;
      }
    }
    // The crate's own exported macros are already in its root scope, so only another crate's are
    // copied.
    if (base->crate == crate_) return;
    // `others_[base->crate]` is non-null here, because `crates_` holds only dependencies whose
    // maps exist.
    for (const auto& [mname, per] : others_[base->crate]->modules[0].scope) {
      if (per.macros) map_->macro_prelude.emplace(mname, per.macros->def);
    }
  }

  void extern_crate(ModuleId module, const Item& item) {
    std::optional<Def> target;
    // `self` names the own root. Otherwise the name is looked up among the dependencies, hidden
    // ones included, and then in the extern prelude.
    if (item.name == "self") {
      target = Def{Def::Kind::kModule, crate_, 0, {}};
    } else if (auto it = crates_.find(item.name); it != crates_.end()) {
      target = it->second;
    } else if (auto it = map_->extern_prelude.find(item.name); it != map_->extern_prelude.end()) {
      target = it->second;
    }
    if (!target) return;
    std::string name = item.extern_alias.value_or(item.name);
    if (name == "_") return;
    define(module, name, Ns::kTypes, ScopeEntry{*target, item.visibility, false, {}});
    // An `extern crate` of the crate root puts its name in the extern prelude, for every module.
    if (module == 0) map_->extern_prelude.emplace(name, *target);
    // With the item's `macro_export` flag set, the other crate's root macros join the macro
    // prelude, and the first macro of a name wins.
    if (item.macro_export && target->crate != crate_ && target->crate < others_.size() &&
        others_[target->crate]) {
      for (const auto& [mname, per] : others_[target->crate]->modules[0].scope) {
        if (per.macros) map_->macro_prelude.emplace(mname, per.macros->def);
      }
    }
  }

  // Returns null for an out-of-range crate or module, or for a missing map. Consulting a module
  // that is still unread notes its file as wanted.
  const ModuleData* module_data(CrateId crate, ModuleId module) {
    const ModuleData* data = nullptr;
    if (crate == crate_) {
      data = module < map_->modules.size() ? &map_->modules[module] : nullptr;
    } else if (crate < others_.size() && others_[crate] && module < others_[crate]->modules.size()) {
      data = &others_[crate]->modules[module];
    }
    if (data && data->unread) note(*data->unread);
    return data;
  }

  // `wants_` gathers files for the whole crate. `collecting_` gathers them for the import being
  // resolved.
  void note(FileId f) {
    wants_.insert(f);
    if (collecting_) collecting_->insert(f);
  }

  // What may still bring `name` (or, with none, any name) into a module's scope.
  void note_pending(CrateId crate, ModuleId module, const ModuleData& data,
                    std::optional<std::string_view> name) {
    if (crate != crate_) {
      for (FileId f : pending_for(data, name)) note(f);
      return;
    }
    auto it = pending_files_.find(module);
    if (it != pending_files_.end()) each_pending(it->second, name, [this](FileId f) { note(f); });
  }

  // Walks the parent chain until a module has no parent.
  bool is_ancestor_or_self(ModuleId ancestor, ModuleId module) const {
    for (std::optional<ModuleId> m = module; m; m = map_->modules[*m].parent) {
      if (*m == ancestor) return true;
    }
    return false;
  }

  // Public entries are always visible. Other crates' non-public entries never are. Within this
  // crate, a restricted entry is treated as visible, and a private one only from its owner or a
  // descendant. For example, a private item of module 3 is visible to module 5 whose parent is 3.
  bool visible_from(const ScopeEntry& entry, CrateId owner_crate, ModuleId owner, ModuleId importer) const {
    if (entry.visibility == Visibility::kPublic) return true;
    if (owner_crate != crate_) return false;
    if (entry.visibility == Visibility::kRestricted) return true;
    return is_ancestor_or_self(owner, importer);
  }

  // The callbacks capture `this`, so the context must not outlive the collector.
  PathContext context(ModuleId module) {
    PathContext ctx;
    ctx.module_data = [this](CrateId c, ModuleId m) { return module_data(c, m); };
    ctx.item_tree = sources_.item_tree;
    ctx.extern_prelude = &map_->extern_prelude;
    ctx.crate = crate_;
    ctx.module = module;
    ctx.parent = [this](ModuleId m) { return map_->modules[m].parent; };
    ctx.missed = [this](CrateId c, ModuleId m, const ModuleData& data, std::string_view name) {
      note_pending(c, m, data, name);
    };
    return ctx;
  }

  // The same for the paths of the module's `use` lines.
  PathContext use_context(ModuleId module) {
    PathContext ctx = context(module);
    // In a 2015 crate, `use` paths start at the crate root.
    ctx.from_root = graph_.crates[crate_].edition == "2015";
    return ctx;
  }

  // For a module target, each entry visible to the importer is copied with the glob flag, the
  // importer's visibility and no alias. For an enum, its variants enter both namespaces as glob
  // entries. The return value tells whether anything changed.
  bool apply_glob(ModuleId module, const Def& target, Visibility visibility) {
    bool changed = false;
    if (target.kind == Def::Kind::kModule) {
      const ModuleData* data = module_data(target.crate, target.module);
      if (!data) return false;
      // A glob takes every name, so any pending file of the target may add to what it brings in.
      note_pending(target.crate, target.module, *data, std::nullopt);
      // Copy: a glob of the module into itself would otherwise grow the map being walked.
      std::vector<std::pair<std::string, PerNs>> names(data->scope.begin(), data->scope.end());
      for (auto& [name, per] : names) {
        for (Ns ns : {Ns::kTypes, Ns::kValues, Ns::kMacros}) {
          const std::optional<ScopeEntry>& e = slot(per, ns);
          if (!e || !visible_from(*e, target.crate, target.module, module)) continue;
          ScopeEntry copy = *e;
          copy.from_glob = true;
          copy.visibility = visibility;
          copy.alias.reset();
          changed |= define(module, name, ns, std::move(copy));
        }
      }
      return changed;
    }
    const ItemTree* tree = sources_.item_tree(target.item.file);
    if (!tree || target.item.index >= tree->items.size() ||
        tree->items[target.item.index].kind != ItemKind::kEnum)
      return false;
    for (std::uint32_t i = target.item.index + 1; i < tree->items.size(); ++i) {
      const Item& v = tree->items[i];
      if (v.parent != static_cast<std::int32_t>(target.item.index) || v.kind != ItemKind::kVariant) continue;
      ScopeEntry e{
          Def{Def::Kind::kItem, target.crate, 0, ItemRef{target.item.file, i}}, visibility, true, {}};
      changed |= define(module, v.name, Ns::kValues, e);
      changed |= define(module, v.name, Ns::kTypes, e);
    }
    return changed;
  }

  struct Pending {
    ModuleId module;
    ItemRef use;
    std::uint32_t index;
  };

  // Every queued import is re-resolved in each round, until a round changes nothing or 64 rounds
  // pass. An unresolved import records the unread files it reached under its name; a glob records
  // them under "", since it never sets `key`.
  void resolve_imports() {
    for (int round = 0; round < kMaxImportRounds; ++round) {
      bool changed = false;
      for (const Pending& p : pending_) {
        // The unread files an import reaches complete its module once read, unless it resolved.
        std::set<FileId> reached;
        collecting_ = &reached;
        bool resolved = false;
        std::string key;
        changed |= resolve_import(p, resolved, key);
        collecting_ = nullptr;
        if (!resolved && !reached.empty())
          pending_files_[p.module][key].insert(reached.begin(), reached.end());
      }
      if (!changed) break;
    }
  }

  // Whether the import brought in a name; `resolved` tells whether it is complete (a glob never is
  // while what it takes from is incomplete).
  bool resolve_import(const Pending& p, bool& resolved, std::string& key) {
    // No null check is made here, because `pending_` holds only imports of items that `populate`
    // read from a tree.
    const ItemTree* tree = sources_.item_tree(p.use.file);
    const Item& use = tree->items[p.use.index];
    const UseImport& imp = use.imports[p.index];
    if (imp.glob) {
      auto target = resolve_module_path(use_context(p.module), imp.path);
      return target && target->types && apply_glob(p.module, target->types->def, use.visibility);
    }
    resolved = true;
    // For example, `use a::b as c` brings in "c", and `use a::b` brings in "b".
    std::string name = imp.alias ? *imp.alias : imp.path.back();
    key = name;
    // `as _` names nothing; a bare `self`, `super` or `crate` brings in no name either.
    if (name == "_" || name.empty()) return false;
    if (!imp.alias && (name == "self" || name == "super" || name == "crate")) return false;
    const std::vector<std::string>& path = imp.path;
    auto found = resolve_module_path(use_context(p.module), path);
    if (!found) {
      resolved = false;
      return false;
    }
    // `self` in a use list keeps only the module, in the types namespace.
    if (imp.is_self) {
      found->values.reset();
      found->macros.reset();
    }
    bool changed = false;
    for (Ns ns : {Ns::kTypes, Ns::kValues, Ns::kMacros}) {
      std::optional<ScopeEntry>& e = slot(*found, ns);
      if (!e) continue;
      // The entry is re-exported with the `use` item's visibility as a non-glob entry. An aliased
      // import also records which `use` and which import produced it.
      ScopeEntry entry{e->def, use.visibility, false, {}};
      if (imp.alias) entry.alias = std::make_pair(p.use, p.index);
      if (ns == Ns::kMacros && define(p.module, name, ns, entry)) {
        // Recording the macro lets `macro_named` accept a single-name call of a macro brought in
        // by `use`.
        imported_macros_.emplace(p.module, name);
        changed = true;
        continue;
      }
      changed |= define(p.module, name, ns, std::move(entry));
    }
    return changed;
  }

  const CrateGraph& graph_;
  CrateId crate_;
  const DefMapSources& sources_;
  const DefMaps& others_;
  CfgOptions cfg_;
  std::shared_ptr<DefMap> map_;
  std::unordered_map<std::string, Def> crates_;  // every dependency by its name, hidden ones too
  // Files read into some module, each at most once.
  std::set<FileId> claimed_;
  // Files whose hash is already in `inputs`.
  std::set<FileId> read_;
  // Unread files any lookup reached; these become `DefMap::wants`.
  std::set<FileId> wants_;
  // Never shrinks, since every round re-resolves all imports.
  std::vector<Pending> pending_;
  std::map<ModuleId, std::map<std::string, std::set<FileId>>> pending_files_;  // becomes ModuleData::pending
  std::set<FileId>* collecting_ = nullptr;  // the unread files the current import reaches
  // The `macro_rules!` in textual scope where the collector reads: those defined before, in this
  // module and the ones around it, and in `#[macro_use]` modules declared before.
  std::vector<std::pair<std::string, ItemRef>> textual_;
  // A call waiting for imports, with the textual scope and depth it had when met.
  struct Deferred {
    ModuleId module;
    ItemRef call;
    std::optional<ItemRef> owner;  // the impl or trait among whose items the call is
    std::vector<std::pair<std::string, ItemRef>> textual;
    std::size_t depth;
  };
  std::vector<Deferred> deferred_;
  std::set<std::pair<ModuleId, std::string>> imported_macros_;  // the macros a `use` brought in
  bool expands_;           // whether macro calls are expanded in this crate
  std::size_t depth_ = 0;  // expansions around the items being read
  // Total size of expansion text read so far, checked against `kMaxExpansionBytes`.
  std::size_t expanded_bytes_ = 0;
  // When the computation began.
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

// In a module, a miss calls `missed` so that files which might supply the name get noted. In an
// enum, a variant found by name fills both the types and values slots as public. Any other item
// yields nothing.
std::optional<PerNs> lookup_in_def(const PathContext& ctx, const Def& def, const std::string& name) {
  if (def.kind == Def::Kind::kModule) {
    const ModuleData* data = ctx.module_data(def.crate, def.module);
    if (!data) return std::nullopt;
    auto it = data->scope.find(name);
    if (it == data->scope.end()) {
      if (ctx.missed) ctx.missed(def.crate, def.module, *data, name);
      return std::nullopt;
    }
    return it->second;
  }
  const ItemTree* tree = ctx.item_tree(def.item.file);
  if (!tree || def.item.index >= tree->items.size()) return std::nullopt;
  if (tree->items[def.item.index].kind != ItemKind::kEnum) return std::nullopt;
  for (std::uint32_t i = def.item.index + 1; i < tree->items.size(); ++i) {
    const Item& v = tree->items[i];
    if (v.parent != static_cast<std::int32_t>(def.item.index) || v.kind != ItemKind::kVariant) continue;
    if (v.name != name) continue;
    ScopeEntry e{
        Def{Def::Kind::kItem, def.crate, 0, ItemRef{def.item.file, i}}, Visibility::kPublic, false, {}};
    PerNs per;
    per.values = e;
    per.types = e;
    return per;
  }
  return std::nullopt;
}

// For example, from module 5 with parent 2 and grandparent 0, `super::super::x` looks up `x` in
// module 0. Middle segments must resolve in the types namespace, and only the last is returned
// with all its slots.
std::optional<PerNs> resolve_module_path(const PathContext& ctx, const std::vector<std::string>& path) {
  if (path.empty()) return std::nullopt;
  std::size_t i = 0;
  std::optional<Def> current;
  const std::string& first = path[0];
  auto prelude = [&](const std::string& name) -> std::optional<Def> {
    if (!ctx.extern_prelude) return std::nullopt;
    auto it = ctx.extern_prelude->find(name);
    if (it == ctx.extern_prelude->end()) return std::nullopt;
    return it->second;
  };
  if (first == "crate") {
    current = Def{Def::Kind::kModule, ctx.crate, 0, {}};
    i = 1;
  } else if (first == "self" || first == "super") {
    ModuleId m = ctx.module;
    // `self::super` also works: after `self`, any following `super` segments climb further.
    i = first == "self" ? 1 : 0;
    for (; i < path.size() && path[i] == "super"; ++i) {
      auto parent = ctx.parent(m);
      if (!parent) return std::nullopt;
      m = *parent;
    }
    current = Def{Def::Kind::kModule, ctx.crate, m, {}};
  } else if (first.empty() && !ctx.from_root) {
    if (path.size() < 2) return std::nullopt;
    current = prelude(path[1]);
    if (!current) return std::nullopt;
    i = 2;
  } else {
    // The first segment: a name of the module's own scope (the root's, for a 2015 `use` line or
    // `::name` there), else an extern crate.
    i = first.empty() ? 1 : 0;
    if (i == path.size()) return std::nullopt;
    const ModuleId scope = ctx.from_root ? 0 : ctx.module;
    const std::string& name = path[i];
    auto found = lookup_in_def(ctx, Def{Def::Kind::kModule, ctx.crate, scope, {}}, name);
    // A single-segment path returns everything found under the name, not only its type.
    if (found && path.size() == i + 1) return found;
    if (found && found->types) {
      current = found->types->def;
    } else {
      current = prelude(name);
      if (!current) return std::nullopt;
    }
    ++i;
  }
  // A path consumed entirely by its prefix, such as `crate` or `super`, yields just a public types
  // entry for that module.
  if (i == path.size()) {
    PerNs per;
    per.types = ScopeEntry{*current, Visibility::kPublic, false, {}};
    return per;
  }
  for (; i + 1 < path.size(); ++i) {
    auto found = lookup_in_def(ctx, *current, path[i]);
    if (!found || !found->types) return std::nullopt;
    current = found->types->def;
  }
  return lookup_in_def(ctx, *current, path.back());
}

std::shared_ptr<const DefMap> unread_def_map(CrateId crate, FileId root, const std::filesystem::path& dir) {
  auto map = std::make_shared<DefMap>();
  map->crate = crate;
  map->macros_expanded = true;  // nothing read, nothing to expand
  ModuleData data;
  data.child_dir = dir;
  data.unread = root;
  map->modules.push_back(std::move(data));
  return map;
}

std::shared_ptr<const DefMap> compute_def_map(const CrateGraph& graph, CrateId crate,
                                              const DefMapSources& sources, const DefMaps& others) {
  return Collector(graph, crate, sources, others).run();
}

// Lists the files that may still bring in `name`, or any name when none is given, glob files
// included.
std::vector<FileId> pending_for(const ModuleData& data, std::optional<std::string_view> name) {
  std::vector<FileId> out;
  each_pending(data.pending, name, [&out](FileId f) { out.push_back(f); });
  return out;
}

// Returns null for an out-of-range crate or module, a missing map or an unknown name. The pointer
// stays valid while that crate's map lives.
const PerNs* scope_lookup(const DefMaps& maps, CrateId crate, ModuleId module, std::string_view name) {
  if (crate >= maps.size() || !maps[crate] || module >= maps[crate]->modules.size()) return nullptr;
  const auto& scope = maps[crate]->modules[module].scope;
  auto it = scope.find(std::string(name));
  return it == scope.end() ? nullptr : &it->second;
}

}  // namespace kovix::rust_engine
