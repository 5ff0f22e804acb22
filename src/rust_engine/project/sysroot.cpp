#include "rust_engine/project/sysroot.hpp"

#include <algorithm>
#include <cstdlib>

#include "support/process.hpp"

namespace kovix::rust_engine {

std::vector<std::filesystem::path> library_source_candidates(
    const std::optional<std::filesystem::path>& rustc, std::chrono::milliseconds time_limit) {
  std::vector<std::filesystem::path> out;
  if (const char* env = std::getenv("RUST_SRC_PATH"); env && *env) out.emplace_back(env);
  if (rustc) {
    ProcessRequest request;
    request.program = *rustc;
    request.arguments = {"--print", "sysroot"};
    request.time_limit = time_limit;
    auto run = run_process(request);
    if (run && run->exit_code == 0) {
      std::string sysroot = run->output;
      while (!sysroot.empty() && (sysroot.back() == '\n' || sysroot.back() == '\r')) sysroot.pop_back();
      if (!sysroot.empty()) out.push_back(std::filesystem::path(sysroot) / "lib/rustlib/src/rust/library");
    }
  }
  out.emplace_back(kDebianLibrarySources);
  return out;
}

std::filesystem::path sysroot_crate_root(const std::filesystem::path& library, std::string_view crate) {
  return library / std::string(crate) / "src" / "lib.rs";
}

std::optional<std::filesystem::path> find_library_sources(
    const std::vector<std::filesystem::path>& candidates) {
  for (const auto& dir : candidates) {
    bool complete = true;
    for (const char* crate : kSysrootCrates) {
      std::error_code ec;
      complete = complete && std::filesystem::is_regular_file(sysroot_crate_root(dir, crate), ec);
    }
    if (complete) return dir;
  }
  return std::nullopt;
}

void add_sysroot_crates(CrateGraph& graph, const std::filesystem::path& library, const Vfs& vfs) {
  const auto first = static_cast<CrateId>(graph.crates.size());
  std::vector<std::pair<std::string, CrateId>> added;
  for (const char* name : kSysrootCrates) {
    auto root = vfs.file_id(sysroot_crate_root(library, name));
    if (!root) return;
    CrateData data;
    data.name = name;
    data.root_file = *root;
    data.package_root = library / name;
    data.library = true;
    data.sysroot = true;
    data.dependencies = added;
    added.emplace_back(name, static_cast<CrateId>(first + added.size()));
    graph.crates.push_back(std::move(data));
  }
  for (CrateId c = 0; c < first; ++c) {
    auto& deps = graph.crates[c].dependencies;
    for (const auto& edge : added) {
      bool named =
          std::any_of(deps.begin(), deps.end(), [&](const auto& d) { return d.first == edge.first; });
      if (!named) deps.push_back(edge);
    }
  }
}

}  // namespace kovix::rust_engine
