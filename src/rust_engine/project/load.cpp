#include "rust_engine/project/load.hpp"

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <unordered_map>

#include "rust_engine/project/build_output.hpp"
#include "rust_engine/project/library.hpp"
#include "rust_engine/project/sysroot.hpp"
#include "support/file_walk.hpp"
#include "support/memory.hpp"
#include "support/parallel.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix::rust_engine {
namespace {

bool enter_dir(std::string_view name) { return name != "target" && name != ".git"; }

// Of a dependency outside the workspace only the library is a crate: its tests, examples and
// build script are not code the workspace can reach.
bool crate_of_target(const Package& package, const PackageTarget& target) {
  return package.workspace_member || target.kind == TargetKind::kLib;
}

// Reads files on the cores the process may use; a file that cannot be read gets no text and its
// error.
// A file above the size bound is not read: it counts as read, with no text, and says why.
struct ReadFiles {
  std::vector<std::string> texts;
  std::vector<std::string> errors;    // empty where the file was read
  std::vector<std::string> left_out;  // why the file's text was left out, where it was
};

ReadFiles read_all(const std::vector<std::filesystem::path>& paths) {
  ReadFiles out;
  out.texts.resize(paths.size());
  out.errors.resize(paths.size());
  out.left_out.resize(paths.size());
  parallel_for(paths.size(), [&](std::size_t i) {
    auto text = read_bounded_text_file(paths[i]);
    if (text) {
      out.texts[i] = std::move(*text);
    } else if (text.error().too_large) {
      out.left_out[i] = "left out " + display_path(paths[i]) + ": " + text.error().reason;
    } else {
      out.errors[i] = std::move(text.error().reason);
    }
  });
  return out;
}

// What cargo's model makes of the root: the files of the workspace, in the order they are loaded,
// and those of the library packages, read behind the load.
struct Plan {
  ProjectModel model;
  std::vector<std::string> notes;
  std::vector<std::filesystem::path> paths;
  std::vector<std::filesystem::path> library_paths;
};

Plan plan_workspace(const std::filesystem::path& root, const LoadOptions& options) {
  Plan plan;
  std::optional<ProjectModel> model;
  if (options.use_cargo) {
    if (auto cargo = find_program("cargo")) {
      std::string note;
      auto read = cargo_project_model(*cargo, root, options.cargo_time_limit, &note);
      if (!note.empty()) plan.notes.push_back(std::move(note));
      if (read) {
        model = std::move(*read);
      } else {
        plan.notes.push_back(read.error() + "; loading " + display_path(root) + " as one crate");
      }
    } else {
      plan.notes.push_back("cargo is not on PATH; loading " + display_path(root) + " as one crate");
    }
  }
  if (!model) model = fallback_project_model(root);
  // What an earlier build's scripts printed; they are never run here.
  read_build_script_cfgs(model->target_directory, model->packages, &plan.notes);

  std::set<std::filesystem::path> seen;
  auto add = [&](const std::filesystem::path& p) {
    auto n = Vfs::normalize(p);
    if (n && seen.insert(*n).second) plan.paths.push_back(*n);
  };
  // Of a library package only the sources around its library's root are known, and they are read
  // behind the load, as far as its module tree reaches.
  std::vector<std::filesystem::path> roots{root};
  std::set<std::filesystem::path> library_seen;
  for (const Package& p : model->packages) {
    if (!p.library) {
      roots.push_back(p.manifest_dir);
      continue;
    }
    for (const PackageTarget& t : p.targets) {
      if (t.kind != TargetKind::kLib) continue;
      std::vector<std::filesystem::path> below = sorted_files(t.root_file.parent_path(), "rs", enter_dir);
      below.push_back(t.root_file);
      for (const auto& file : below) {
        auto n = Vfs::normalize(file);
        if (n && library_seen.insert(*n).second) plan.library_paths.push_back(*n);
      }
    }
  }
  // A library package kept below the root (a vendored directory) is no part of the workspace: its
  // tests, examples and build script are not read at all.
  std::vector<std::filesystem::path> library_dirs;
  for (const Package& p : model->packages) {
    if (p.library && !strip_path_prefix(root, p.manifest_dir)) library_dirs.push_back(p.manifest_dir);
  }
  auto in_library = [&](const std::filesystem::path& file) {
    return std::any_of(library_dirs.begin(), library_dirs.end(),
                       [&](const auto& dir) { return strip_path_prefix(file, dir).has_value(); });
  };
  for (const auto& dir : roots) {
    for (const auto& p : sorted_files(dir, "rs", enter_dir)) {
      auto n = Vfs::normalize(p);
      if (n && !library_seen.count(*n) && !in_library(*n)) add(*n);
    }
  }
  std::error_code ec;
  for (const Package& p : model->packages) {
    if (p.library) continue;
    for (const PackageTarget& t : p.targets) {
      if (std::filesystem::is_regular_file(t.root_file, ec)) add(t.root_file);
    }
  }
  plan.model = std::move(*model);
  return plan;
}

// The standard library's sources, as rustc and the usual places tell, and their files; the
// target's cfgs, as the same rustc tells (none where the places to look were given).
struct LibrarySources {
  std::vector<std::filesystem::path> candidates;
  std::optional<std::filesystem::path> library;
  std::vector<std::filesystem::path> paths;
  std::vector<CfgSetting> target_cfgs;
};

LibrarySources find_library(const LoadOptions& options) {
  LibrarySources out;
  if (options.library_candidates) {
    out.candidates = *options.library_candidates;
  } else {
    auto rustc = find_program("rustc");
    out.candidates = library_source_candidates(rustc, options.cargo_time_limit);
    if (rustc) out.target_cfgs = host_target_cfgs(*rustc, options.cargo_time_limit);
  }
  out.library = find_library_sources(out.candidates);
  if (out.library) out.paths = sysroot_paths(*out.library);
  return out;
}

// The files below the root that a model of it most likely loads with the workspace: all of them but
// those of packages cargo put there (a vendored package's directory holds its `.cargo-checksum.json`,
// one cargo unpacked from a registry or checked out from git its `.cargo-ok`: a cargo home below the
// root).
std::vector<std::filesystem::path> files_below_root(const std::filesystem::path& root) {
  std::map<std::filesystem::path, bool> vendored;  // by directory below the root
  std::function<bool(const std::filesystem::path&)> is_vendored = [&](const std::filesystem::path& dir) {
    if (dir == root || !strip_path_prefix(dir, root)) return false;
    auto [it, fresh] = vendored.emplace(dir, false);
    if (fresh) {
      std::error_code ec;
      it->second = std::filesystem::exists(dir / ".cargo-checksum.json", ec) ||
                   std::filesystem::exists(dir / ".cargo-ok", ec) || is_vendored(dir.parent_path());
    }
    return it->second;
  };
  std::vector<std::filesystem::path> out;
  for (const auto& p : sorted_files(root, "rs", enter_dir)) {
    auto n = Vfs::normalize(p);
    if (n && !is_vendored(n->parent_path())) out.push_back(std::move(*n));
  }
  return out;
}

}  // namespace

CrateGraph build_crate_graph(const ProjectModel& model, const Vfs& vfs,
                             const std::function<bool(FileId)>& present) {
  CrateGraph graph;
  std::map<std::filesystem::path, CrateId> lib_of_package;
  std::vector<std::vector<CrateId>> crates_of_package(model.packages.size());
  for (std::size_t p = 0; p < model.packages.size(); ++p) {
    const Package& package = model.packages[p];
    for (const PackageTarget& target : package.targets) {
      auto file = vfs.file_id(target.root_file);
      if (!file || !crate_of_target(package, target)) continue;
      CrateData data;
      data.name = target.name;
      data.root_file = *file;
      data.package_root = package.manifest_dir;
      data.features = package.features;
      if (target.kind != TargetKind::kBuildScript) data.build_cfgs = package.build_cfgs;
      data.edition = target.edition;
      data.proc_macro = target.proc_macro;
      data.library = package.library;
      data.test_target = target.kind == TargetKind::kTest || target.kind == TargetKind::kBench ||
                         target.kind == TargetKind::kExample;
      graph.crates.push_back(std::move(data));
      auto id = static_cast<CrateId>(graph.crates.size() - 1);
      crates_of_package[p].push_back(id);
      if (target.kind == TargetKind::kLib) lib_of_package.emplace(package.manifest_dir, id);
    }
  }
  for (std::size_t p = 0; p < model.packages.size(); ++p) {
    const Package& package = model.packages[p];
    auto own_lib = lib_of_package.find(package.manifest_dir);
    std::size_t t = 0;
    for (const PackageTarget& target : package.targets) {
      if (!vfs.file_id(target.root_file) || !crate_of_target(package, target)) continue;
      CrateData& data = graph.crates[crates_of_package[p][t++]];
      bool is_lib = target.kind == TargetKind::kLib;
      bool is_build = target.kind == TargetKind::kBuildScript;
      if (!is_lib && !is_build && own_lib != lib_of_package.end())
        data.dependencies.emplace_back(graph.crates[own_lib->second].name, own_lib->second);
      for (const PackageDependency& dep : package.dependencies) {
        bool applies =
            is_build ? dep.kind == DependencyKind::kBuild
                     : dep.kind == DependencyKind::kNormal || (dep.kind == DependencyKind::kDev && !is_lib);
        auto lib = lib_of_package.find(dep.manifest_dir);
        if (!applies || lib == lib_of_package.end()) continue;
        std::pair<std::string, CrateId> edge(dep.name, lib->second);
        if (std::find(data.dependencies.begin(), data.dependencies.end(), edge) == data.dependencies.end())
          data.dependencies.push_back(std::move(edge));
      }
    }
    // Generated modules under the package's .kovix/build belong to its library, else its first crate.
    if (crates_of_package[p].empty()) continue;
    CrateId owner = own_lib != lib_of_package.end() ? own_lib->second : crates_of_package[p].front();
    std::filesystem::path build = package.manifest_dir / ".kovix" / "build";
    for (FileId f = 0; f < vfs.size(); ++f) {
      if ((!present || present(f)) && strip_path_prefix(vfs.path(f), build))
        graph.crates[owner].attached_modules.push_back(f);
    }
  }
  return graph;
}

CrateGraph workspace_crate_graph(const LoadedWorkspace& workspace) {
  const AnalysisHost& host = *workspace.host;
  CrateGraph graph =
      build_crate_graph(workspace.model, host.vfs(), [&host](FileId f) { return host.has_text(f); });
  if (workspace.library) add_sysroot_crates(graph, *workspace.library, host.vfs());
  for (CrateData& crate : graph.crates) crate.target_cfgs = workspace.target_cfgs;
  return graph;
}

Result<LoadedWorkspace, std::string> load_workspace(const std::filesystem::path& cargo_root,
                                                    const LoadOptions& options) {
  if (auto language = rust_language(); !language) return Err("cannot parse Rust: " + language.error());
  auto root = Vfs::normalize(cargo_root.is_absolute() ? cargo_root : std::filesystem::absolute(cargo_root));
  std::error_code ec;
  if (!root || !std::filesystem::is_directory(*root, ec)) {
    return Err("not a directory: " + display_path(cargo_root));
  }
  LoadedWorkspace out;
  out.host = std::make_unique<AnalysisHost>(options.logger, kTreeCacheBudget, options.tree_idle_time);
  if (options.progress) out.host->set_progress_logger(options.progress);
  // Cargo and rustc are asked on threads of their own while the files below the root, which the
  // workspace loads whatever cargo answers, are read and parsed; cargo's model then decides: a file
  // it leaves out is dropped, one it adds is read now.
  auto planning = std::async(std::launch::async, [&] { return plan_workspace(*root, options); });
  // The library's prelude is read with the workspace: the first questions about the library need it.
  std::vector<std::pair<std::filesystem::path, std::shared_ptr<const ParsedFile>>> prelude_files;
  auto finding = std::async(std::launch::async, [&] {
    LibrarySources found = find_library(options);
    try {
      if (found.library)
        prelude_files =
            read_prelude_files(*found.library, found.paths, out.host->library_trees(), options.logger);
    } catch (const std::exception&) {
      prelude_files.clear();  // questions read the prelude on the spot then
    }
    return found;
  });
  std::vector<std::filesystem::path> early_paths = files_below_root(*root);
  ReadFiles early = read_all(early_paths);
  std::vector<std::shared_ptr<const ParsedFile>> early_parsed =
      out.host->parse_detached(std::move(early.texts));
  Plan plan = planning.get();
  LibrarySources library = finding.get();

  out.notes = std::move(plan.notes);
  out.library = library.library;
  out.target_cfgs = std::move(library.target_cfgs);
  if (out.library) out.library_version = library_version(*out.library);
  if (!out.library) {
    std::string looked;
    for (const auto& c : library.candidates) looked += (looked.empty() ? "" : ", ") + display_path(c);
    out.notes.push_back("no standard library sources in " +
                        (looked.empty() ? std::string("no place") : looked) +
                        "; std, core and alloc stay unknown");
  }
  std::unordered_map<std::string, std::size_t> early_index;
  for (std::size_t i = 0; i < early_paths.size(); ++i) {
    if (early.errors[i].empty()) early_index.emplace(early_paths[i].native(), i);
  }
  std::vector<std::pair<std::filesystem::path, std::shared_ptr<const ParsedFile>>> files(plan.paths.size());
  std::vector<std::filesystem::path> late_paths;
  std::vector<std::size_t> late_slots;
  for (std::size_t i = 0; i < plan.paths.size(); ++i) {
    files[i].first = plan.paths[i];
    if (auto it = early_index.find(plan.paths[i].native()); it != early_index.end()) {
      files[i].second = std::move(early_parsed[it->second]);
      if (!early.left_out[it->second].empty()) out.notes.push_back(std::move(early.left_out[it->second]));
    } else {
      late_paths.push_back(plan.paths[i]);
      late_slots.push_back(i);
    }
  }
  early_parsed.clear();  // what cargo's model leaves out
  ReadFiles late = read_all(late_paths);
  std::vector<std::shared_ptr<const ParsedFile>> late_parsed =
      out.host->parse_detached(std::move(late.texts));
  std::vector<std::string> unread(plan.paths.size());
  for (std::size_t k = 0; k < late_slots.size(); ++k) {
    if (!late.left_out[k].empty()) out.notes.push_back(std::move(late.left_out[k]));
    if (late.errors[k].empty()) {
      files[late_slots[k]].second = std::move(late_parsed[k]);
    } else {
      unread[late_slots[k]] = std::move(late.errors[k]);
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!unread[i].empty())
      out.notes.push_back("cannot read " + display_path(files[i].first) + ": " + unread[i]);
  }
  out.host->set_parsed_files(std::move(files));
  std::vector<std::filesystem::path> library_paths = std::move(plan.library_paths);
  for (auto& p : library.paths) library_paths.push_back(std::move(p));
  out.host->reserve_paths(library_paths);
  out.host->set_library_files(std::move(prelude_files));
  out.model = std::move(plan.model);
  out.host->set_crate_graph(workspace_crate_graph(out));
  // Build the def maps now, so the first question does not pay for them.
  out.host->snapshot().db().semantic();
  // The parse ran on many threads whose allocator arenas still hold the freed parser stacks; give
  // that memory back rather than keep it resident for the life of the workspace.
  return_freed_memory();
  out.host->fill_library_behind(options.library_fill, options.on_the_spot_budget, options.library_read,
                                options.whole_file_budget);
  if (!options.library_behind) out.host->finish_fill();
  if (options.logger) {
    for (const std::string& note : out.notes) options.logger(note);
  }
  return out;
}

}  // namespace kovix::rust_engine
