#include "rust_engine/def/database.hpp"

#include <xxhash.h>

#include <algorithm>
#include <set>

#include "rust_engine/def/expansion_store.hpp"
#include "rust_engine/syntax/macro_args.hpp"
#include "support/paths.hpp"

namespace kovix::rust_engine {
namespace {

bool inputs_valid(const Db& db, const DefMap& map) {
  for (const auto& [file, hash] : map.inputs) {
    // What a macro wrote is made from the files it was read from, which are inputs themselves.
    if (is_expansion_file(file)) continue;
    const ItemTree* tree = db.item_tree(file);
    if (!tree || tree->structure_hash != hash) return false;
  }
  // A library file read since: the modules and imports that found it unread see more now.
  for (FileId f : map.wants) {
    if (db.file(f)) return false;
  }
  for (const ModuleData& m : map.modules) {
    if (m.unread && db.file(*m.unread)) return false;
  }
  return true;
}

// Whether the maps a def map was computed against are its dependencies' maps of this revision: a
// question's revision may have computed a dependency again while carrying the map over, and a
// later revision that keeps that dependency would find nothing recomputed.
// `counts` leaves out the crates that the map cannot reach.
template <typename Counts>
bool built_on_these(const DefMap& map, const DefMaps& maps, Counts counts) {
  for (const auto& [crate, was] : map.built_on) {
    if (!counts(crate)) continue;
    const std::shared_ptr<const DefMap> now = crate < maps.size() ? maps[crate] : nullptr;
    if (was.lock() != now) return false;
  }
  return true;
}

// Whether the files the map looked for and did not find are still not there: then a change of
// the file set (a file added or removed elsewhere) leaves the map as it was.
bool still_missing(const Db& db, const DefMap& map) {
  for (const std::filesystem::path& path : map.missing) {
    auto id = db.vfs().file_id(path);
    if (id && db.file(*id)) return false;
  }
  return true;
}

void dependency_order(const CrateGraph& graph, CrateId crate, std::vector<std::uint8_t>& state,
                      std::vector<CrateId>& out) {
  if (state[crate]) return;  // 1: on the way (a cycle is broken here), 2: done
  state[crate] = 1;
  for (const auto& [name, dep] : graph.crates[crate].dependencies) {
    if (dep < graph.crates.size()) dependency_order(graph, dep, state, out);
  }
  state[crate] = 2;
  out.push_back(crate);
}

// With `question`, the unread library modules a path reaches are wanted by the question; with
// `reached`, they are noted there.
PathContext context_in(const Semantic& s, const Db& db, CrateId crate, ModuleId module, bool question,
                       std::set<FileId>* reached = nullptr) {
  PathContext ctx;
  ctx.module_data = [&s, &db, question, reached](CrateId c, ModuleId m) -> const ModuleData* {
    if (c >= s.def_maps.size() || !s.def_maps[c] || m >= s.def_maps[c]->modules.size()) return nullptr;
    const ModuleData& data = s.def_maps[c]->modules[m];
    if (question && data.unread) db.want(*data.unread);
    if (reached && data.unread) reached->insert(*data.unread);
    return &data;
  };
  ctx.item_tree = [&db](FileId f) { return db.item_tree(f); };
  const DefMap* map = crate < s.def_maps.size() ? s.def_maps[crate].get() : nullptr;
  ctx.parent = [map](ModuleId m) -> std::optional<ModuleId> {
    if (!map || m >= map->modules.size()) return std::nullopt;
    return map->modules[m].parent;
  };
  ctx.extern_prelude = map ? &map->extern_prelude : nullptr;
  ctx.crate = crate;
  ctx.module = module;
  if (question) {
    ctx.missed = [&db](CrateId, ModuleId, const ModuleData& data, std::string_view name) {
      for (FileId f : pending_for(data, name)) db.want(f);
    };
  } else if (reached) {
    ctx.missed = [reached](CrateId, ModuleId, const ModuleData& data, std::string_view name) {
      for (FileId f : pending_for(data, name)) reached->insert(f);
    };
  }
  return ctx;
}

// Test, bench and example targets and loose files hold no question of the server's: their macro
// calls are expanded only in a revision focused on one of their files (a question asked there).
bool expands_macros(const CrateData& data, CrateId crate, const DbState& state, const Semantic* prev) {
  if (!data.test_target) return true;
  if (!state.focus) return false;
  if (data.root_file == *state.focus) return true;
  if (!prev) return false;
  auto owner = prev->owners.find(*state.focus);
  return owner != prev->owners.end() && owner->second.first == crate;
}

// The impls of crate `c`, read from the def maps of `s` (which holds `c`'s).
std::shared_ptr<const CrateImpls> crate_impls_of(const Semantic& s, const Db& db, CrateId c) {
  auto out = std::make_shared<CrateImpls>();
  const auto& map = s.def_maps[c];
  if (!map) return out;
  std::map<ItemRef, std::set<FileId>> wants;
  for (ModuleId m = 0; m < map->modules.size(); ++m) {
    for (const ItemRef& impl : map->modules[m].impls) {
      const Item* item = db.item(impl);
      if (!item || item->impl_self.empty()) continue;
      if (!item->impl_trait.empty() && item->impl_trait.front().starts_with("<")) continue;
      std::set<FileId> reached;
      PathContext ctx = context_in(s, db, c, m, false, &reached);
      // A path's first name not in the module's scope may be the prelude's (`impl Iterator for T`).
      auto resolve = [&](const std::vector<std::string>& path) {
        auto found = resolve_module_path(ctx, path);
        if (found || !map->prelude || path.size() != 1) return found;
        return lookup_in_def(ctx, *map->prelude, path.front());
      };
      auto self = resolve(item->impl_self);
      ImplSite site{c, m, impl, std::nullopt};
      if (!item->impl_trait.empty()) {
        auto trait = resolve(item->impl_trait);
        if (trait && trait->types && trait->types->def.kind == Def::Kind::kItem)
          site.trait = trait->types->def.item;
      }
      out->reached.insert(reached.begin(), reached.end());
      if (self && self->types && self->types->def.kind == Def::Kind::kItem) {
        // A trait not read yet (`impl core::ops::Deref for Vec<T>` before `core::ops`): looking
        // for the type's impls reads what it needs.
        if (!site.trait && !item->impl_trait.empty() && !reached.empty())
          wants[self->types->def.item].insert(reached.begin(), reached.end());
        out->by_self.emplace_back(self->types->def.item, site);
      } else if (!self && item->impl_self.size() == 1) {
        const std::string& name = item->impl_self.front();
        if (name == "[]" || name == "*const" || name == "*mut" || is_builtin_type(name))
          out->primitive.emplace_back(name, site);
        else if (site.trait)
          out->blanket.push_back(site);
      }
    }
  }
  out->wants.assign(wants.begin(), wants.end());
  return out;
}

// A crate whose impls changed since `prev` merged its index among more than these many has the
// index merged again from every crate; below, `prev`'s index is copied and only the changed crates'
// sites are taken out and put in.
constexpr std::size_t kMaxPatchedCrates = 32;

// `out.impls` from `out.crate_impls`: for each self type, the sites of crate 0, then crate 1, and so
// on, each crate's in its own order.
void merge_impls_by_self(const Semantic* prev, Semantic& out) {
  out.impls_from = out.crate_impls;
  const std::size_t crates = out.crate_impls.size();
  std::vector<CrateId> changed;
  if (prev) {
    const auto& before = prev->impls_from;
    for (std::size_t c = 0; c < std::max(crates, before.size()) && changed.size() <= kMaxPatchedCrates; ++c) {
      const CrateImpls* now = c < crates ? out.crate_impls[c].get() : nullptr;
      const CrateImpls* was = c < before.size() ? before[c].get() : nullptr;
      if (now != was) changed.push_back(static_cast<CrateId>(c));
    }
  }
  if (!prev || changed.size() > kMaxPatchedCrates) {
    for (const auto& impls : out.crate_impls) {
      if (!impls) continue;
      for (const auto& [self, site] : impls->by_self) out.impls[self].push_back(site);
    }
    return;
  }
  out.impls = prev->impls;
  // The sites the changed crates have now, by self type and then in crate order (a stable sort of
  // them in crate order), and every self type whose sites change.
  std::vector<std::pair<ItemRef, ImplSite>> added;
  std::vector<ItemRef> touched;
  for (CrateId c : changed) {
    if (c < prev->impls_from.size() && prev->impls_from[c]) {
      for (const auto& [self, site] : prev->impls_from[c]->by_self) touched.push_back(self);
    }
    if (c < crates && out.crate_impls[c]) {
      for (const auto& entry : out.crate_impls[c]->by_self) {
        touched.push_back(entry.first);
        added.push_back(entry);
      }
    }
  }
  std::stable_sort(added.begin(), added.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  // Every site is noted under the crate whose impls hold it, so a vector holds its sites in crate order.
  const auto by_crate = [](const ImplSite& a, const ImplSite& b) { return a.crate < b.crate; };
  auto fresh = added.begin();
  std::vector<ImplSite> kept;
  for (const ItemRef& self : touched) {
    kept.clear();
    auto it = out.impls.find(self);
    if (it != out.impls.end()) {
      for (const ImplSite& site : it->second) {
        if (!std::binary_search(changed.begin(), changed.end(), site.crate)) kept.push_back(site);
      }
    }
    while (fresh != added.end() && fresh->first < self) ++fresh;
    auto fresh_end = fresh;
    while (fresh_end != added.end() && fresh_end->first == self) ++fresh_end;
    std::vector<ImplSite> merged;
    merged.reserve(kept.size() + static_cast<std::size_t>(fresh_end - fresh));
    auto from_kept = kept.begin();
    for (; fresh != fresh_end; ++fresh) {
      while (from_kept != kept.end() && !by_crate(fresh->second, *from_kept)) merged.push_back(*from_kept++);
      merged.push_back(fresh->second);
    }
    merged.insert(merged.end(), from_kept, kept.end());
    if (merged.empty()) {
      if (it != out.impls.end()) out.impls.erase(it);
    } else if (it != out.impls.end()) {
      it->second = std::move(merged);
    } else {
      out.impls.emplace(self, std::move(merged));
    }
  }
}

std::shared_ptr<const Semantic> compute_semantic(const Db& db, const DbState& state) {
  const Semantic* prev = state.previous.get();
  const CrateGraph& base = *state.graph;
  bool same_inputs = prev && prev->file_set_version == state.file_set_version;
  if (same_inputs && !prev->partial && prev->def_maps.size() >= base.crates.size()) {
    bool all_valid = true;
    for (const auto& map : prev->def_maps) {
      if (!map || !inputs_valid(db, *map) ||
          (!map->macros_expanded && prev->graph && map->crate < prev->graph->crates.size() &&
           expands_macros(prev->graph->crates[map->crate], map->crate, state, prev))) {
        all_valid = false;
        break;
      }
    }
    // The previous graph starts with the same crates when the graph object is the one it was built from.
    if (all_valid && prev->graph && prev->graph->crates.size() >= base.crates.size()) {
      bool same_graph = true;
      for (std::size_t i = 0; i < base.crates.size() && same_graph; ++i) {
        same_graph = prev->graph->crates[i].root_file == base.crates[i].root_file &&
                     prev->graph->crates[i].dependencies == base.crates[i].dependencies &&
                     prev->graph->crates[i].attached_modules == base.crates[i].attached_modules &&
                     prev->graph->crates[i].features == base.crates[i].features;
      }
      if (same_graph) return state.previous;
    }
  }

  auto out = std::make_shared<Semantic>();
  out->file_set_version = state.file_set_version;
  out->base_graph = state.graph;
  // The graph the def maps are computed against: the workspace's crates first, then the loose
  // files' crates as they are added.
  const CrateGraph* graph = &base;
  DefMapSources sources;
  sources.item_tree = [&db](FileId f) { return db.item_tree(f); };
  sources.file_id = [&db](const std::filesystem::path& p) -> std::optional<FileId> {
    auto id = db.vfs().file_id(p);
    if (id && db.file(*id)) return id;
    return std::nullopt;
  };
  // An expansion's items are placed as the call's: `#[path]` and `include!` read from its directory.
  sources.path = [&db](FileId f) -> const std::filesystem::path& {
    for (int hops = 0; is_expansion_file(f) && hops < 256; ++hops) {
      auto expansion = ExpansionStore::shared().find(f);
      if (!expansion) break;
      f = expansion->call.file;
    }
    return db.vfs().path(f);
  };
  sources.text = [&db](FileId f) -> std::string_view {
    const ParsedFile* file = db.file(f);
    return file ? std::string_view(file->text()) : std::string_view{};
  };
  sources.expand = [](const ExpansionRequest& request) { return ExpansionStore::shared().expand(request); };
  sources.unread = [&db](const std::filesystem::path& p) -> std::optional<FileId> {
    auto id = db.vfs().file_id(p);
    if (id && !db.file(*id)) return id;
    return std::nullopt;
  };

  sources.expands_macros = [&](CrateId c) { return expands_macros(graph->crates.at(c), c, state, prev); };

  std::vector<std::uint8_t> marks(base.crates.size(), 0);
  std::vector<CrateId> order;
  for (CrateId c = 0; c < base.crates.size(); ++c) dependency_order(base, c, marks, order);
  out->def_maps.resize(base.crates.size());
  // The crates a focused revision computes again: the focus file's and its dependencies.
  std::vector<std::uint8_t> focus;
  if (state.focus && prev) {
    auto owner = prev->owners.find(*state.focus);
    if (owner != prev->owners.end() && owner->second.first < base.crates.size()) {
      focus.assign(base.crates.size(), 0);
      std::vector<CrateId> deps;
      dependency_order(base, owner->second.first, focus, deps);
    }
  }
  std::set<CrateId> recomputed;
  std::set<CrateId> kept;  // a focused revision's crates carried over as they were, impls too
  // Whether a focused revision carries crate `c` (rooted at `root`) over from the previous one.
  auto carried_over = [&](CrateId c, FileId root) {
    return !focus.empty() && c < prev->def_maps.size() && prev->def_maps[c] && prev->graph &&
           c < prev->graph->crates.size() && prev->graph->crates[c].root_file == root;
  };
  for (CrateId c : order) {
    db.check_cancelled();
    if (!focus.empty() && !focus[c] && carried_over(c, base.crates[c].root_file)) {
      out->def_maps[c] = prev->def_maps[c];
      out->partial = true;
      kept.insert(c);
      continue;
    }
    bool reuse = prev && prev->graph && c < prev->def_maps.size() && c < prev->graph->crates.size() &&
                 prev->def_maps[c] && (same_inputs || still_missing(db, *prev->def_maps[c])) &&
                 prev->graph->crates[c].root_file == base.crates[c].root_file &&
                 prev->graph->crates[c].dependencies == base.crates[c].dependencies &&
                 prev->graph->crates[c].attached_modules == base.crates[c].attached_modules &&
                 prev->graph->crates[c].features == base.crates[c].features &&
                 inputs_valid(db, *prev->def_maps[c]) &&
                 (prev->def_maps[c]->macros_expanded || !sources.expands_macros(c));
    for (const auto& [name, dep] : base.crates[c].dependencies) reuse = reuse && !recomputed.count(dep);
    reuse = reuse && built_on_these(*prev->def_maps[c], out->def_maps, [](CrateId) { return true; });
    if (reuse) {
      out->def_maps[c] = prev->def_maps[c];
    } else if (db.file(base.crates[c].root_file)) {
      out->def_maps[c] = compute_def_map(base, c, sources, out->def_maps);
      recomputed.insert(c);
    } else if (base.crates[c].library && base.crates[c].root_file < db.vfs().size()) {
      // Read when a question reaches it, or when the fill behind the load does. Still unread, it
      // keeps its map, and so do the maps built on it.
      const auto& root = db.vfs().path(base.crates[c].root_file);
      const std::shared_ptr<const DefMap> was =
          prev && c < prev->def_maps.size() ? prev->def_maps[c] : std::shared_ptr<const DefMap>();
      if (was && was->crate == c && was->modules.size() == 1 &&
          was->modules[0].unread == base.crates[c].root_file)
        out->def_maps[c] = was;
      else
        out->def_maps[c] = unread_def_map(c, base.crates[c].root_file, parent_dir(root).value_or("/"));
    }
  }
  auto claim = [&](CrateId c) {
    if (!out->def_maps[c]) return;
    for (const auto& [file, module] : out->def_maps[c]->file_modules)
      out->owners.emplace(file, std::make_pair(c, module));
    for (const auto& [trait, parts] : out->def_maps[c]->trait_parts) out->trait_parts.emplace(trait, parts);
    for (const auto& [file, trait] : out->def_maps[c]->part_traits) out->part_traits.emplace(file, trait);
  };
  for (CrateId c = 0; c < base.crates.size(); ++c) claim(c);

  // Files no crate reaches (scratch files, tests without a manifest, examples) are crates of their
  // own that see the workspace's crates.
  std::vector<std::pair<std::string, CrateId>> workspace;
  for (CrateId c = 0; c < base.crates.size(); ++c) {
    bool taken = std::any_of(workspace.begin(), workspace.end(),
                             [&](auto& w) { return w.first == base.crates[c].name; });
    if (!taken) workspace.emplace_back(base.crates[c].name, c);
  }
  std::vector<std::vector<std::filesystem::path>> library_dirs;
  for (const CrateData& c : base.crates) {
    if (c.library) library_dirs.push_back(path_components(c.package_root));
  }
  auto in_library = [&](FileId f) {
    const std::vector<std::filesystem::path> parts = path_components(db.vfs().path(f));
    return std::any_of(library_dirs.begin(), library_dirs.end(), [&](const auto& dir) {
      return dir.size() <= parts.size() &&
             std::equal(dir.begin(), dir.end(), parts.begin(),
                        [](const auto& a, const auto& b) { return a.native() == b.native(); });
    });
  };
  std::vector<FileId> loose;
  for (FileId f = 0; f < db.file_count(); ++f) {
    // A library file no module names is left alone: it is no crate of its own.
    if (db.file(f) && !out->owners.count(f) && !in_library(f)) loose.push_back(f);
  }
  // In path order, which the previous revision worked out already when the same files were loose.
  out->loose_by_id = loose;
  if (prev && prev->loose_by_id == loose) {
    loose = prev->loose;
  } else {
    std::sort(loose.begin(), loose.end(),
              [&](FileId a, FileId b) { return db.vfs().path(a) < db.vfs().path(b); });
  }
  out->loose = loose;
  // A loose file's crate is made of its path and the workspace's crates alone: while they are the
  // previous revision's, its graph serves for as long as the same loose files get crates in the
  // same order, and a copy is made only where they part.
  const CrateGraph* following =
      prev && prev->graph && prev->base_graph == state.graph ? prev->graph.get() : nullptr;
  std::shared_ptr<CrateGraph> built;
  // The previous revision's def map of the loose file's crate, when it holds for this one: the same
  // root at the same place with the same dependencies, its inputs unchanged, and no dependency
  // computed again that a file of it names (a loose file sees every crate of the workspace, and
  // an edit of one of them should not make every scratch file's def map again).
  auto loose_reusable = [&](CrateId c, FileId f) -> std::shared_ptr<const DefMap> {
    if (!prev || !prev->graph || c >= prev->def_maps.size() || c >= prev->graph->crates.size())
      return nullptr;
    const CrateData& was = prev->graph->crates[c];
    const std::shared_ptr<const DefMap>& map = prev->def_maps[c];
    if (!map || was.root_file != f || !was.test_target || was.dependencies != graph->crates[c].dependencies)
      return nullptr;
    if (!(same_inputs || still_missing(db, *map)) || !inputs_valid(db, *map)) return nullptr;
    if (!map->macros_expanded && sources.expands_macros(c)) return nullptr;
    // Of the crates it depends on, those that a file of it names.
    auto named = [&](CrateId crate) {
      return std::any_of(was.dependencies.begin(), was.dependencies.end(), [&](const auto& dep) {
        return dep.second == crate && crate_may_name(db, *map, dep.first);
      });
    };
    if (!built_on_these(*map, out->def_maps, named)) return nullptr;
    for (const auto& [name, dep] : was.dependencies) {
      if (recomputed.count(dep) && crate_may_name(db, *map, name)) return nullptr;
    }
    return map;
  };
  for (FileId f : loose) {
    if (out->owners.count(f)) continue;
    db.check_cancelled();
    auto c = static_cast<CrateId>(out->def_maps.size());
    if (following && (c >= following->crates.size() || following->crates[c].root_file != f)) {
      built = std::make_shared<CrateGraph>();
      built->crates.assign(following->crates.begin(), following->crates.begin() + c);
      following = nullptr;
    }
    if (following) {
      graph = following;
    } else {
      if (!built) built = std::make_shared<CrateGraph>(base);
      CrateData data;
      data.name = std::string(file_stem(db.vfs().path(f).filename().string()));
      data.root_file = f;
      data.dependencies = workspace;
      data.test_target = true;
      built->crates.push_back(std::move(data));
      graph = built.get();
    }
    // A focused revision keeps the other loose files' def maps, as it keeps the other crates'.
    if (f != state.focus && carried_over(c, f)) {
      out->def_maps.push_back(prev->def_maps[c]);
      out->partial = true;
      kept.insert(c);
    } else if (auto kept_map = loose_reusable(c, f)) {
      out->def_maps.push_back(std::move(kept_map));
    } else {
      out->def_maps.push_back(compute_def_map(*graph, c, sources, out->def_maps));
    }
    claim(c);
  }
  if (following && following->crates.size() == out->def_maps.size()) {
    out->graph = prev->graph;
  } else if (following) {
    auto kept_part = std::make_shared<CrateGraph>();
    kept_part->crates.assign(following->crates.begin(), following->crates.begin() + out->def_maps.size());
    out->graph = std::move(kept_part);
  } else if (built) {
    out->graph = std::move(built);
  } else {
    out->graph = std::make_shared<CrateGraph>(base);
  }

  // The impls of a crate whose def map carried over are those found before: as they were in a
  // focused revision, otherwise while no file their paths found unread has been read since.
  out->crate_impls.resize(out->def_maps.size());
  for (CrateId c = 0; c < out->def_maps.size(); ++c) {
    if (!out->def_maps[c]) continue;
    if (prev && c < prev->crate_impls.size() && prev->crate_impls[c] && c < prev->def_maps.size() &&
        prev->def_maps[c] == out->def_maps[c]) {
      const std::set<FileId>& reached = prev->crate_impls[c]->reached;
      if (kept.count(c) ||
          std::none_of(reached.begin(), reached.end(), [&](FileId f) { return db.file(f) != nullptr; })) {
        out->crate_impls[c] = prev->crate_impls[c];
        continue;
      }
    }
    db.check_cancelled();
    out->crate_impls[c] = crate_impls_of(*out, db, c);
  }
  merge_impls_by_self(prev, *out);
  for (const auto& impls : out->crate_impls) {
    if (!impls) continue;
    for (const auto& [name, site] : impls->primitive) out->primitive_impls[name].push_back(site);
    out->blanket_impls.insert(out->blanket_impls.end(), impls->blanket.begin(), impls->blanket.end());
    for (const auto& [self, files] : impls->wants) out->impl_wants[self].insert(files.begin(), files.end());
  }
  return out;
}

// The text with every function's body left out.
std::uint64_t hash_outside_bodies(std::string_view text, const ItemTree& items) {
  std::vector<TextRange> bodies;
  for (const Item& item : items.items) {
    if (item.kind == ItemKind::kFunction && item.signature_end < item.full.end &&
        item.full.end <= text.size())
      bodies.push_back({item.signature_end, item.full.end});
  }
  std::sort(bodies.begin(), bodies.end(), [](TextRange a, TextRange b) { return a.start < b.start; });
  XXH3_state_t* state = XXH3_createState();
  XXH3_64bits_reset(state);
  std::uint32_t at = 0;
  for (const TextRange& body : bodies) {
    if (body.start < at) continue;  // inside a body already left out
    XXH3_64bits_update(state, text.data() + at, body.start - at);
    XXH3_64bits_update(state, "{}", 2);
    at = body.end;
  }
  XXH3_64bits_update(state, text.data() + at, text.size() - at);
  const std::uint64_t hash = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  return hash;
}

}  // namespace

bool crate_may_name(const Db& db, const DefMap& map, std::string_view name) {
  for (const auto& [file, module] : map.file_modules) {
    if (is_expansion_file(file)) continue;  // its call, in one of the crate's files, names the macro
    const ParsedFile* parsed = db.file(file);
    if (parsed && parsed->names().may_contain(name)) return true;
  }
  return false;
}

ParsedFile::ParsedFile(std::shared_ptr<TreeCache> cache, SyntaxTree tree, bool index_names)
    : cache_(std::move(cache)),
      text_(tree.shared_text()),
      line_index_(*text_),
      item_tree_(build_item_tree(tree)),
      interface_hash_(hash_outside_bodies(*text_, item_tree_)),
      parsed_cleanly_(tree.has_tree() && !ts_node_has_error(tree.root())),
      parsed_but_try_gaps_(parsed_cleanly_ || (tree.has_tree() && errors_are_try_gaps(tree.root(), *text_))) {
  if (index_names) names();
  tree_ = std::make_shared<const SyntaxTree>(std::move(tree));
}

const NameIndex& ParsedFile::names() const {
  std::call_once(names_once_, [this] { names_ = NameIndex::of(*text_); });
  return names_;
}

std::shared_ptr<const SyntaxTree> ParsedFile::tree() const {
  std::shared_ptr<const SyntaxTree> tree;
  {
    std::lock_guard lock(mutex_);
    if (!tree_) tree_ = std::make_shared<const SyntaxTree>(SyntaxTree::parse(*text_));
    tree = tree_;
  }
  if (cache_) cache_->used(this);
  return tree;
}

std::shared_ptr<const SyntaxTree> ParsedFile::tree_for_once() const {
  if (auto cached = cached_tree()) return cached;
  return std::make_shared<const SyntaxTree>(SyntaxTree::parse(*text_));
}

std::shared_ptr<const SyntaxTree> ParsedFile::cached_tree() const {
  std::lock_guard lock(mutex_);
  return tree_;
}

std::shared_ptr<const SyntaxTree> ParsedFile::drop_tree() const {
  std::lock_guard lock(mutex_);
  return std::move(tree_);
}

void TreeCache::used(const ParsedFile* file) {
  // Trees are taken from their files under the cache's lock, so a file cannot be destroyed (forget)
  // meanwhile; they are freed after it, so parallel parses do not wait for each other's frees.
  std::vector<std::shared_ptr<const SyntaxTree>> released;
  std::lock_guard lock(mutex_);
  if (auto it = where_.find(file); it != where_.end()) {
    bytes_ -= it->second->bytes;
    order_.erase(it->second);
  }
  order_.push_back(Entry{file, file->text().size(), Clock::now()});
  where_[file] = std::prev(order_.end());
  bytes_ += file->text().size();
  while (bytes_ > budget_ && order_.size() > 1) released.push_back(evict_oldest());
}

std::shared_ptr<const SyntaxTree> TreeCache::evict_oldest() {
  Entry oldest = order_.front();
  bytes_ -= oldest.bytes;
  where_.erase(oldest.file);
  order_.pop_front();
  return oldest.file->drop_tree();
}

void TreeCache::forget(const ParsedFile* file) {
  std::lock_guard lock(mutex_);
  if (auto it = where_.find(file); it != where_.end()) {
    bytes_ -= it->second->bytes;
    order_.erase(it->second);
    where_.erase(it);
  }
}

std::size_t TreeCache::expire(Clock::time_point before) {
  std::vector<std::shared_ptr<const SyntaxTree>> released;  // freed after the lock, as in used()
  std::size_t bytes = 0;
  std::lock_guard lock(mutex_);
  while (!order_.empty() && order_.front().used < before) {
    bytes += order_.front().bytes;
    released.push_back(evict_oldest());
  }
  return bytes;
}

void TreeCache::used(const std::shared_ptr<const ParsedFile>& file) { used(file.get()); }

std::shared_ptr<const ExpandedFile> expand_over(const SyntaxTree& tree,
                                                const std::shared_ptr<const std::string>& text,
                                                const std::optional<ExpansionCache::Entry>& earlier) {
  if (!earlier) return std::make_shared<const ExpandedFile>(expand_standard_macros(tree));
  if (earlier->text == text || *earlier->text == *text) return earlier->expanded;
  return std::make_shared<const ExpandedFile>(
      expand_standard_macros(tree, *earlier->text, *earlier->expanded));
}

std::optional<ExpansionCache::Entry> ExpansionCache::find(FileId file) {
  std::lock_guard lock(mutex_);
  for (Entry& e : entries_) {
    if (e.file != file) continue;
    e.used = Clock::now();
    return e;
  }
  return std::nullopt;
}

void ExpansionCache::put(FileId file, std::shared_ptr<const std::string> text,
                         std::shared_ptr<const ExpandedFile> expanded) {
  std::vector<Entry> released;  // freed after the lock
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->file != file) continue;
    released.push_back(std::move(*it));
    entries_.erase(it);
    break;
  }
  entries_.insert(entries_.begin(), Entry{file, std::move(text), std::move(expanded), Clock::now()});
  std::size_t bytes = 0;
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    bytes += entries_[i].text->size();
    if (i >= kMaxEntries || bytes > kMaxBytes) {
      std::move(entries_.begin() + static_cast<std::ptrdiff_t>(i), entries_.end(),
                std::back_inserter(released));
      entries_.resize(i);
      break;
    }
  }
}

std::size_t ExpansionCache::expire(Clock::time_point before) {
  std::vector<Entry> released;
  std::size_t bytes = 0;
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->used >= before) {
      ++it;
      continue;
    }
    bytes += it->text->size();
    released.push_back(std::move(*it));
    it = entries_.erase(it);
  }
  return bytes;
}

std::shared_ptr<const ParsedFile> parse_file(std::string text, const ParsedFile* previous,
                                             const std::shared_ptr<TreeCache>& cache, bool keep_tree,
                                             bool index_names) {
  if (!keep_tree && !previous) {
    TransientParseScope transient;
    auto file = std::shared_ptr<ParsedFile>(
        new ParsedFile(cache, SyntaxTree::parse(std::move(text)), index_names), [cache](ParsedFile* f) {
          if (cache) cache->forget(f);
          delete f;
        });
    file->drop_tree();  // before the scope ends, with the region its tree lies in
    return file;
  }
  std::shared_ptr<const SyntaxTree> old = previous ? previous->cached_tree() : nullptr;
  SyntaxTree tree = old ? old->reparse(std::move(text)) : SyntaxTree::parse(std::move(text));
  auto file = std::shared_ptr<ParsedFile>(
      new ParsedFile(cache, std::move(tree), previous == nullptr && index_names), [cache](ParsedFile* f) {
        if (cache) cache->forget(f);
        delete f;
      });
  if (!keep_tree) {
    file->drop_tree();
  } else if (cache) {
    cache->used(file.get());
  }
  return file;
}

std::shared_ptr<const SyntaxTree> Db::tree(FileId file) const {
  const ParsedFile* f = this->file(file);
  if (!f) return nullptr;
  std::lock_guard lock(*pin_mutex_);
  auto& slot = (*pinned_)[file];
  if (!slot) slot = once_ ? f->tree_for_once() : f->tree();
  return slot;
}

std::shared_ptr<const ExpandedFile> Db::expanded(FileId file) const {
  auto stored = tree(file);
  if (!stored) return nullptr;
  {
    std::lock_guard lock(*pin_mutex_);
    auto it = expanded_->find(file);
    if (it != expanded_->end()) return it->second;
  }
  // Read outside the lock: another question may read another file meanwhile. The reading of an
  // earlier text of the file is the start, when there is one.
  ExpansionCache& kept = *state_->expansions;
  std::shared_ptr<const std::string> text = stored->shared_text();
  std::optional<ExpansionCache::Entry> earlier = kept.find(file);
  std::shared_ptr<const ExpandedFile> made = expand_over(*stored, text, earlier);
  // A search reading many files once would push out what the files being edited keep there.
  if (!made->calls.empty() && !transient_parse_scope_open() && !once_) kept.put(file, text, made);
  std::lock_guard lock(*pin_mutex_);
  auto& slot = (*expanded_)[file];
  if (!slot) slot = std::move(made);
  return slot;
}

const ParsedFile* Db::expansion(FileId file) const {
  std::lock_guard lock(*pin_mutex_);
  auto& slot = (*macro_files_)[file];
  if (!slot) slot = ExpansionStore::shared().find(file);
  return slot ? slot->parsed.get() : nullptr;
}

std::optional<std::pair<FileId, TextRange>> Db::original_range(FileId file, TextRange range) const {
  for (int hops = 0; is_expansion_file(file); ++hops) {
    if (hops >= 256 || !this->file(file)) return std::nullopt;
    std::shared_ptr<const ExpansionFile> expansion;
    {
      std::lock_guard lock(*pin_mutex_);
      expansion = (*macro_files_)[file];
    }
    const Item* call = item(expansion->call);
    if (!call) return std::nullopt;
    // The header of an impl or a trait around what a call among its items wrote is a copy of the
    // block's own (followed by " {\n"): a name declared there (a type parameter) is the block's.
    const Item* block =
        call->parent >= 0 ? item({expansion->call.file, static_cast<std::uint32_t>(call->parent)}) : nullptr;
    if (block && (block->kind == ItemKind::kImpl || block->kind == ItemKind::kTrait) &&
        range.end + 3 <= expansion->prefix) {
      file = expansion->call.file;
      range = TextRange{block->full.start + range.start, block->full.start + range.end};
      continue;
    }
    // Other bytes around the expansion proper stand for the call's name.
    const ExpansionOrigin* origin = expansion->origin_at(range.start);
    if (!origin) {
      file = expansion->call.file;
      range = call->focus;
      continue;
    }
    const std::uint32_t length = range.length();
    const std::uint32_t at = range.start - expansion->prefix;
    const ExpansionOrigin& o = *origin;
    const Item* source = o.from == ExpansionOrigin::From::kCall ? call : item(expansion->definition);
    if (!source) return std::nullopt;
    const std::uint32_t start = source->macro_args.start + o.source + (at - o.start);
    range = TextRange{start, start + std::min(length, o.end - at)};
    file = o.from == ExpansionOrigin::From::kCall ? expansion->call.file : expansion->definition.file;
  }
  return std::make_pair(file, range);
}

std::shared_ptr<DbState> successor_of(const DbState& base) {
  auto next = std::make_shared<DbState>();
  next->vfs = base.vfs;
  next->trees = base.trees;
  next->expansions = base.expansions;
  next->files = base.files;
  next->graph = base.graph;
  next->file_set_version = base.file_set_version;
  next->interfaces_version = base.interfaces_version;
  next->revision = base.revision;
  std::lock_guard lock(base.mutex);
  next->previous = base.semantic ? base.semantic : base.previous;
  return next;
}

std::chrono::nanoseconds expected_recompute(const Db& db, const DbState& next) {
  const Semantic& s = db.semantic();
  if (!s.graph) return {};
  const CrateGraph& graph = *s.graph;
  std::unordered_map<FileId, std::size_t> added;  // the files `next` reads beyond `db`, by their bytes
  for (FileId f = 0; f < next.files.size(); ++f) {
    if (next.files[f] && !db.file(f)) added.emplace(f, next.files[f]->text().size());
  }
  if (added.empty()) return {};
  // The crates `next` computes again if their inputs changed: a focused revision's are the focus
  // file's crate and its dependencies, dependencies first.
  std::vector<std::uint8_t> marks(graph.crates.size(), 0);
  std::vector<CrateId> order;
  auto owner = next.focus ? s.owners.find(*next.focus) : s.owners.end();
  if (owner != s.owners.end() && owner->second.first < graph.crates.size()) {
    dependency_order(graph, owner->second.first, marks, order);
  } else {
    const std::size_t workspace = s.base_graph ? s.base_graph->crates.size() : graph.crates.size();
    for (CrateId c = 0; c < std::min(workspace, graph.crates.size()); ++c)
      dependency_order(graph, c, marks, order);
  }
  // For a crate with no measured computation (its root was unread): the time per byte of the others.
  std::chrono::nanoseconds measured{0};
  std::size_t measured_bytes = 0;
  for (CrateId c : order) {
    const DefMap* map = c < s.def_maps.size() ? s.def_maps[c].get() : nullptr;
    if (map && map->cost.count() > 0 && map->read_bytes > 0) {
      measured += map->cost;
      measured_bytes += map->read_bytes;
    }
  }
  const double per_byte =
      measured_bytes ? static_cast<double>(measured.count()) / static_cast<double>(measured_bytes) : 0.0;
  std::vector<std::uint8_t> again(graph.crates.size(), 0);
  double expected = 0;
  for (CrateId c : order) {
    const DefMap* map = c < s.def_maps.size() ? s.def_maps[c].get() : nullptr;
    if (!map) continue;
    std::size_t more = 0;
    auto count = [&](FileId f) {
      if (auto it = added.find(f); it != added.end()) more += it->second;
    };
    for (FileId f : map->wants) count(f);
    for (const ModuleData& m : map->modules) {
      if (m.unread) count(*m.unread);
    }
    bool built_on_again = false;
    for (const auto& [name, dep] : graph.crates[c].dependencies)
      built_on_again = built_on_again || (dep < again.size() && again[dep]);
    if (more == 0 && !built_on_again) continue;
    again[c] = 1;
    const auto cost = static_cast<double>(map->cost.count());
    if (more == 0)
      expected += cost;
    else if (map->cost.count() > 0 && map->read_bytes > 0)
      expected += cost * static_cast<double>(map->read_bytes + more) / static_cast<double>(map->read_bytes);
    else
      expected += per_byte * static_cast<double>(map->read_bytes + more);
  }
  return std::chrono::nanoseconds(static_cast<std::int64_t>(expected));
}

const Semantic& Db::semantic() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->semantic) state_->semantic = compute_semantic(*this, *state_);
  return *state_->semantic;
}

std::optional<std::pair<CrateId, ModuleId>> Db::owner(FileId file) const {
  const Semantic& s = semantic();
  for (int hops = 0; hops < 256; ++hops) {
    auto it = s.owners.find(file);
    if (it != s.owners.end()) return it->second;
    // What a macro call in an expression wrote belongs to no def map: it is read in the call's module.
    if (!is_expansion_file(file) || !this->file(file)) return std::nullopt;
    std::lock_guard lock(*pin_mutex_);
    file = (*macro_files_)[file]->call.file;
  }
  return std::nullopt;
}

std::vector<ItemRef> Db::trait_bodies(ItemRef trait) const {
  std::vector<ItemRef> out{trait};
  const Semantic& s = semantic();
  if (s.trait_parts.empty()) return out;
  if (auto it = s.trait_parts.find(trait); it != s.trait_parts.end())
    out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

ItemRef Db::trait_of_part(ItemRef item) const {
  if (!is_expansion_file(item.file) || item.index != 0) return item;
  const Semantic& s = semantic();
  auto it = s.part_traits.find(item.file);
  return it == s.part_traits.end() ? item : it->second;
}

PathContext Db::path_context(CrateId crate, ModuleId module) const {
  return context_in(semantic(), *this, crate, module, true);
}

PathContext Db::use_path_context(CrateId crate, ModuleId module) const {
  PathContext ctx = path_context(crate, module);
  const CrateGraph& graph = *semantic().graph;
  ctx.from_root = crate < graph.crates.size() && graph.crates[crate].edition == "2015";
  return ctx;
}

void Db::want(FileId file) const {
  std::lock_guard lock(wants_->mutex);
  wants_->files.insert(file);
}

void Db::want_library_of(CrateId crate) const {
  {
    std::lock_guard lock(wants_->mutex);
    if (!wants_->libraries_of.insert(crate).second) return;
  }
  const Semantic& s = semantic();
  std::vector<FileId> found;
  std::set<CrateId> seen{crate};
  std::vector<CrateId> todo{crate};
  while (!todo.empty()) {
    CrateId c = todo.back();
    todo.pop_back();
    if (c >= s.def_maps.size() || !s.def_maps[c]) continue;
    const DefMap& map = *s.def_maps[c];
    // The crate's own imports and prelude reached what they need of the library (with what the
    // modules they went through need to be complete); of the library crates, their roots.
    if (c == crate) found.insert(found.end(), map.wants.begin(), map.wants.end());
    if (!map.modules.empty() && map.modules[0].unread) found.push_back(*map.modules[0].unread);
    if (c >= s.graph->crates.size()) continue;
    for (const auto& [name, dep] : s.graph->crates[c].dependencies) {
      if (dep < s.graph->crates.size() && s.graph->crates[dep].library && seen.insert(dep).second)
        todo.push_back(dep);
    }
  }
  std::lock_guard lock(wants_->mutex);
  wants_->files.insert(found.begin(), found.end());
}

void Db::want_missing(CrateId crate, ModuleId module, std::optional<std::string_view> name) const {
  const Semantic& s = semantic();
  if (crate >= s.def_maps.size() || !s.def_maps[crate] || module >= s.def_maps[crate]->modules.size()) return;
  const ModuleData& data = s.def_maps[crate]->modules[module];
  std::lock_guard lock(wants_->mutex);
  if (data.unread) wants_->files.insert(*data.unread);
  for (FileId f : pending_for(data, name)) wants_->files.insert(f);
}

void Db::want_modules_of(CrateId crate) const {
  {
    std::lock_guard lock(wants_->mutex);
    if (!wants_->modules_of.insert(crate).second) return;
  }
  const Semantic& s = semantic();
  if (crate >= s.def_maps.size() || !s.def_maps[crate] || crate >= s.graph->crates.size() ||
      !s.graph->crates[crate].library)
    return;
  std::lock_guard lock(wants_->mutex);
  for (const ModuleData& m : s.def_maps[crate]->modules) {
    if (m.unread) wants_->files.insert(*m.unread);
  }
}

void Db::want_impls_of(std::optional<ItemRef> adt) const {
  if (adt) {
    if (auto owner = this->owner(adt->file)) want_modules_of(owner->first);
    const Semantic& s = semantic();
    if (auto it = s.impl_wants.find(*adt); it != s.impl_wants.end()) {
      std::lock_guard lock(wants_->mutex);
      wants_->files.insert(it->second.begin(), it->second.end());
    }
    return;
  }
  const Semantic& s = semantic();
  for (CrateId c = 0; c < s.graph->crates.size(); ++c) {
    if (s.graph->crates[c].sysroot) want_modules_of(c);
  }
}

std::vector<FileId> Db::wanted() const {
  std::lock_guard lock(wants_->mutex);
  return {wants_->files.begin(), wants_->files.end()};
}

}  // namespace kovix::rust_engine
