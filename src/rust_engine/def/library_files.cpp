#include "rust_engine/def/library_files.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "rust_engine/syntax/library_text.hpp"
#include "support/parallel.hpp"
#include "support/paths.hpp"

namespace kovix::rust_engine {
namespace {

// A file no crate of the graph has as its root: the workspace's crates are left out of the fill.
constexpr FileId kNoFile = ~FileId{0};

// Rounds of module discovery; the library's module trees are a handful of levels deep.
constexpr int kMaxRounds = 32;

// About how long a file of `bytes` takes to parse (a library file of 100 KB, mostly documentation,
// some 20 ms on one core here).
std::chrono::microseconds parse_time(std::size_t bytes) { return std::chrono::microseconds(bytes / 5); }

// The revision `workspace` with the library `files` read, and its semantic: the library crates'
// def maps and impls taken from `library` (the fill's last round), the workspace's crates computed
// again where what they read of the library was not read when they were made.
// None when the workspace's semantic was never computed, or the host stopped the fill meanwhile.
std::shared_ptr<const DbState> with_workspace(
    const std::shared_ptr<const DbState>& workspace, const Semantic& library,
    const std::vector<std::shared_ptr<const ParsedFile>>& files, std::uint64_t file_set_version,
    const std::shared_ptr<const std::atomic<std::uint64_t>>& latest) {
  std::shared_ptr<const Semantic> before;
  {
    std::lock_guard lock(workspace->mutex);
    before = workspace->semantic;
  }
  if (!before) return nullptr;
  auto merged = std::make_shared<Semantic>();
  merged->graph = before->graph;
  merged->def_maps = before->def_maps;
  merged->crate_impls = before->crate_impls;
  merged->crate_impls.resize(merged->def_maps.size());
  merged->partial = true;
  for (CrateId c = 0; c < merged->def_maps.size() && c < library.def_maps.size(); ++c) {
    if (c >= merged->graph->crates.size() || !merged->graph->crates[c].library) continue;
    merged->def_maps[c] = library.def_maps[c];
    merged->crate_impls[c] = c < library.crate_impls.size() ? library.crate_impls[c] : nullptr;
  }
  auto whole = std::make_shared<DbState>();
  whole->vfs = workspace->vfs;
  whole->trees = workspace->trees;
  whole->expansions = workspace->expansions;
  whole->files = workspace->files;
  whole->files.resize(std::max(whole->files.size(), files.size()));
  for (FileId f = 0; f < files.size(); ++f) {
    if (!whole->files[f]) whole->files[f] = files[f];
  }
  whole->graph = workspace->graph;
  whole->file_set_version = file_set_version;
  whole->previous = std::move(merged);
  try {
    Db(whole, latest, nullptr).semantic();
  } catch (const Cancelled&) {
    return nullptr;
  }
  return whole;
}

}  // namespace

LibraryFiles::LibraryFiles(std::shared_ptr<const Vfs> vfs, std::shared_ptr<TreeCache> trees, Logger log)
    : vfs_(std::move(vfs)),
      trees_(std::move(trees)),
      log_(std::move(log)),
      state_(vfs_->size(), State::kUnread),
      files_(vfs_->size()) {}

void LibraryFiles::adopt(FileId file, std::shared_ptr<const ParsedFile> parsed) {
  std::lock_guard lock(mutex_);
  if (file >= state_.size() || !parsed) return;
  state_[file] = State::kRead;
  files_[file] = std::move(parsed);
}

void LibraryFiles::read(const std::vector<FileId>& files,
                        std::optional<std::chrono::steady_clock::time_point> deadline,
                        const std::atomic<bool>* stop, bool yields) {
  auto over = [&] { return (stop && *stop) || (deadline && std::chrono::steady_clock::now() >= *deadline); };
  // Each file is claimed just before it is read, so a reader that yields holds no file it does
  // not read, and nobody waits for it.
  // The fill's parses are transient: each thread's region gives its pages back once it is done.
  parallel_for(
      files.size(),
      [&](std::size_t i) {
        if (yields) wait_for_questions(stop);
        if (over()) return;
        const FileId f = files[i];
        {
          std::lock_guard lock(mutex_);
          if (f >= state_.size() || state_[f] != State::kUnread) return;
          state_[f] = State::kReading;
        }
        std::shared_ptr<const ParsedFile> parsed;
        bool later = false;
        if (auto text = read_bounded_text_file(vfs_->path(f))) {
          // A file whose parse would run well past the deadline waits for a later reader.
          later = deadline && std::chrono::steady_clock::now() + parse_time(text->size()) > *deadline;
          // A question keeps the trees of what it reads: its answer looks into them next. The fill
          // keeps none; a question parses the few files it looks into, which then stay cached.
          // Nobody edits a library file here (an open one is the editor's text), so it is read with
          // the unstable syntax the grammar cannot take blanked.
          if (!later) parsed = parse_file(library_text_for_parse(std::move(*text)), nullptr, trees_, !yields);
        } else if (text.error().too_large) {
          // Read as an empty module, once: its parse alone would take longer than a whole library.
          parsed = parse_file("", nullptr, nullptr, false);
          if (log_) log_("left out " + display_path(vfs_->path(f)) + ": " + text.error().reason);
        }
        {
          std::lock_guard lock(mutex_);
          // A file left for later (past the deadline) is anyone's to read again.
          state_[f] = later || (!parsed && over()) ? State::kUnread : State::kRead;
          files_[f] = std::move(parsed);
        }
        changed_.notify_all();
      },
      yields ? std::function<void()>(release_transient_parse_memory) : std::function<void()>());
  std::unique_lock lock(mutex_);
  for (FileId f : files) {
    if (f >= state_.size()) continue;
    auto done = [&] { return state_[f] != State::kReading; };
    // A file another reader is still parsing is left to it past the deadline.
    if (!deadline) {
      changed_.wait(lock, done);
    } else if (!changed_.wait_until(lock, *deadline, done)) {
      break;
    }
  }
}

LibraryFiles::Urgent::Urgent(LibraryFiles& files) : files_(files) {
  std::lock_guard lock(files_.mutex_);
  ++files_.urgent_;
}

LibraryFiles::Urgent::~Urgent() {
  {
    std::lock_guard lock(files_.mutex_);
    --files_.urgent_;
  }
  files_.changed_.notify_all();
}

void LibraryFiles::wait_for_questions(const std::atomic<bool>* stop) {
  std::unique_lock lock(mutex_);
  while (urgent_ > 0 && !(stop && *stop)) changed_.wait_for(lock, std::chrono::milliseconds(10));
}

std::shared_ptr<const ParsedFile> LibraryFiles::get(FileId file) const {
  std::lock_guard lock(mutex_);
  return file < files_.size() ? files_[file] : nullptr;
}

bool LibraryFiles::any_unread(const std::vector<FileId>& files) const {
  std::lock_guard lock(mutex_);
  return std::any_of(files.begin(), files.end(),
                     [&](FileId f) { return f < state_.size() && state_[f] != State::kRead; });
}

FilledFiles read_library_files(const LibraryInputs& in, const std::atomic<bool>& stop) {
  const auto started = std::chrono::steady_clock::now();
  FilledFiles out;
  out.base_file_set_version = in.file_set_version;
  auto graph = std::make_shared<CrateGraph>(*in.graph);
  std::vector<FileId> todo;
  for (CrateData& c : graph->crates) {
    if (c.library) {
      todo.push_back(c.root_file);
    } else {
      c.root_file = kNoFile;
    }
  }
  std::shared_ptr<const std::atomic<std::uint64_t>> latest =
      in.latest ? in.latest : std::make_shared<std::atomic<std::uint64_t>>(0);
  const Vfs& vfs = *in.files->vfs();
  std::vector<std::shared_ptr<const ParsedFile>> files(vfs.size());
  std::set<FileId> asked;
  std::size_t bytes = 0, count = 0;
  std::shared_ptr<const Semantic> semantic;
  // Versions of the file set that no host revision uses.
  std::uint64_t version = in.file_set_version + (std::uint64_t{1} << 40);
  for (int round = 0; round < kMaxRounds && !todo.empty() && !stop; ++round) {
    in.files->read(todo, std::nullopt, &stop, true);
    // With the files questions read on the spot meanwhile.
    for (FileId f = 0; f < files.size(); ++f) {
      if (files[f]) continue;
      files[f] = in.files->get(f);
      if (!files[f]) continue;
      bytes += files[f]->text().size();
      ++count;
    }
    in.files->wait_for_questions(&stop);
    auto state = std::make_shared<DbState>();
    state->vfs = in.files->vfs();
    state->files = files;
    state->graph = graph;
    state->file_set_version = ++version;
    state->previous = semantic;  // the crates whose files this round did not reach carry over
    try {
      Db(state, latest, nullptr).semantic();
    } catch (const Cancelled&) {
      break;  // the host stopped the fill
    }
    semantic = state->semantic;
    todo.clear();
    for (const auto& map : semantic->def_maps) {
      if (!map || !graph->crates.at(map->crate).library) continue;
      for (const UnresolvedModule& missing : map->unresolved_modules) {
        // The first candidate that exists, as the def map would take it.
        for (const auto& candidate : missing.candidates) {
          auto id = vfs.file_id(candidate);
          if (!id || files[*id]) continue;
          std::error_code ec;
          if (!std::filesystem::is_regular_file(candidate, ec)) continue;
          if (asked.insert(*id).second) todo.push_back(*id);
          break;
        }
      }
    }
  }
  if (in.workspace && semantic && !stop) {
    in.files->wait_for_questions(&stop);
    out.whole = with_workspace(in.workspace, *semantic, files, ++version, latest);
  }
  for (FileId f = 0; f < files.size(); ++f) {
    if (files[f]) out.files.emplace_back(f, std::move(files[f]));
  }
  if (semantic) {
    auto whole = std::make_shared<Semantic>(*semantic);
    whole->partial = true;
    out.semantic = std::move(whole);
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
  out.note = "rust engine: library crates read behind the workspace: " + std::to_string(count) + " files (" +
             std::to_string(bytes / 1024) + " KiB) in " + std::to_string(ms) + " ms";
  return out;
}

}  // namespace kovix::rust_engine
