/*
 * Lists the sysroot's source files and reads the part of them that `std`'s prelude reaches. A
 * probe crate of no items is set beside the sysroot crates in a private Vfs and graph. Its def map
 * is then built round after round. Each round reads the files that the previous round's maps
 * wanted but did not have. The files read are handed back with their parsed trees.
 */
#include "rust_engine/project/library.hpp"

#include "rust_engine/project/sysroot.hpp"
#include "support/file_walk.hpp"

namespace kovix::rust_engine {
namespace {

// Rounds of following the prelude's imports: each goes one module deeper.
constexpr int kMaxPreludeRounds = 12;

}  // namespace

std::vector<std::filesystem::path> sysroot_paths(const std::filesystem::path& library) {
  std::vector<std::filesystem::path> out;
  for (const char* crate : kSysrootCrates) {
    for (auto& p : sorted_files(library / crate / "src", "rs", accept_all_dirs)) out.push_back(std::move(p));
  }
  for (const char* crate : kOptionalSysrootCrates) {
    std::error_code ec;
    // An optional crate is walked only when its root file exists in this library.
    if (!std::filesystem::is_regular_file(sysroot_crate_root(library, crate), ec)) continue;
    for (auto& p : sorted_files(library / crate / "src", "rs", accept_all_dirs)) out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::pair<std::filesystem::path, std::shared_ptr<const ParsedFile>>> read_prelude_files(
    const std::filesystem::path& library, const std::vector<std::filesystem::path>& paths,
    const std::shared_ptr<TreeCache>& trees, const Logger& log) {
  auto vfs = std::make_shared<Vfs>();
  for (const auto& p : paths) vfs->intern(p);
  // A crate of no items whose names are the prelude's alone; no file of that name is read.
  auto probe = vfs->intern(library / "prelude-probe.rs");
  CrateGraph graph;
  std::vector<std::pair<std::filesystem::path, std::shared_ptr<const ParsedFile>>> out;
  // Without an id for the probe nothing can be asked, so nothing is read.
  if (!probe) return out;
  CrateData data;
  data.name = "prelude_probe";
  data.root_file = *probe;
  data.edition = "2021";
  graph.crates.push_back(std::move(data));
  add_sysroot_crates(graph, library, *vfs);
  auto shared_graph = std::make_shared<const CrateGraph>(std::move(graph));
  // Indexed by file id: a null entry is a file not read yet. The probe is parsed from empty text,
  // so it holds no items.
  std::vector<std::shared_ptr<const ParsedFile>> files(vfs->size());
  files[*probe] = parse_file("", nullptr, nullptr, false);
  // Read as a question reads them, keeping their trees.
  LibraryFiles library_files(vfs, trees, log);
  auto latest = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<const Semantic> previous;
  // Rounds end when nothing more is wanted, when no wanted file came back, or after
  // kMaxPreludeRounds.
  for (int round = 0; round < kMaxPreludeRounds; ++round) {
    auto state = std::make_shared<DbState>();
    state->vfs = vfs;
    state->files = files;
    state->graph = shared_graph;
    state->previous = previous;
    Db db(state, latest, nullptr);
    // The probe is the only crate pushed before the sysroot crates, so its def map is the first.
    const DefMap& map = *db.semantic().def_maps.at(0);
    // This round's semantic is handed to the next round's state.
    previous = state->semantic;
    // What the probe's names fall back to, and every name of its prelude.
    db.want_library_of(0);
    if (map.prelude) db.want_missing(map.prelude->crate, map.prelude->module, std::nullopt);
    std::vector<FileId> todo;
    // Only wanted ids inside the vector that have no tree yet are read.
    for (FileId f : db.wanted()) {
      if (f < files.size() && !files[f]) todo.push_back(f);
    }
    if (todo.empty()) break;
    library_files.read(todo, std::nullopt);
    bool any = false;
    for (FileId f : todo) {
      files[f] = library_files.get(f);
      any = any || files[f];
    }
    // Every read came back empty, so another round would want the same files again.
    if (!any) break;
  }
  for (FileId f = 0; f < files.size(); ++f) {
    // The probe is left out, and each tree is moved out of `files` into the result.
    if (f != *probe && files[f]) out.emplace_back(vfs->path(f), std::move(files[f]));
  }
  return out;
}

}  // namespace kovix::rust_engine
