/*
 * Keeps, for each loaded package directory, the sorted .rs and .rsx listings and the Cargo.toml
 * and Cargo.lock stamps seen by the last check, and reports how the disk differs from them now.
 * `check` takes each outermost directory's listings from the shared file tree cache and merges old
 * against new with `compare_walks`. It then stamps both manifests of every listed directory. All
 * of this state sits behind one mutex. `take_lock_files_of_load` refreshes the stored lock stamps
 * after a load, and `RecheckClock` decides, with atomics alone, when a check may start.
 */
#include "bridge/workspace_files.hpp"

#include <algorithm>

#include "support/paths.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;

bool enter_workspace_dir(std::string_view name) {
  // Names are compared exactly, so every other directory is entered, hidden ones included.
  return name != "target" && name != ".git" && name != ".kovix";
}

void compare_walks(const std::vector<WalkedFile>& before, const std::vector<WalkedFile>& after,
                   std::vector<fs::path>& changed, std::vector<fs::path>& added,
                   std::vector<fs::path>& removed) {
  // A merge of two lists sorted by path. A path only in `before` is removed, one only in `after`
  // is added, and one in both is changed when its stamp differs. Before [a, b] and after [b*, c]
  // give removed a, changed b, added c. Unsorted input would misreport.
  auto old_file = before.begin();
  auto new_file = after.begin();
  while (old_file != before.end() || new_file != after.end()) {
    if (new_file == after.end() || (old_file != before.end() && old_file->path < new_file->path)) {
      removed.push_back(old_file->path);
      ++old_file;
    } else if (old_file == before.end() || new_file->path < old_file->path) {
      added.push_back(new_file->path);
      ++new_file;
    } else {
      if (old_file->stamp != new_file->stamp) changed.push_back(new_file->path);
      ++old_file;
      ++new_file;
    }
  }
}

WorkspaceFileChanges WorkspaceFiles::check(const std::vector<fs::path>& dirs) {
  std::lock_guard lock(mutex_);
  WorkspaceFileChanges out;
  FileTreeCache& tree = FileTreeCache::shared();
  for (const fs::path& dir : dirs) {
    // A directory that has another listed directory as its prefix is not walked, since the outer
    // walk already lists its files. Its manifests are still stamped below.
    const bool inside_another = std::any_of(dirs.begin(), dirs.end(), [&dir](const fs::path& other) {
      return other != dir && strip_path_prefix(dir, other).has_value();
    });
    if (!inside_another) {
      Seen now{tree.sorted_files(dir, "rs", enter_workspace_dir),
               tree.sorted_files(dir, "rsx", enter_workspace_dir)};
      // The first look at a directory only records the listings and reports nothing.
      auto [seen, first] = walked_.try_emplace(dir, now);
      if (!first) {
        // The cache hands out the same list again for a tree in which nothing changed.
        if (seen->second.sources != now.sources)
          compare_walks(*seen->second.sources, *now.sources, out.changed, out.added, out.removed);
        if (seen->second.components != now.components) {
          std::vector<fs::path> changed, added, removed;
          compare_walks(*seen->second.components, *now.components, changed, added, removed);
          // Changed and added components both go out as false, and removed ones as true.
          for (auto& path : changed) out.components.emplace_back(std::move(path), false);
          for (auto& path : added) out.components.emplace_back(std::move(path), false);
          for (auto& path : removed) out.components.emplace_back(std::move(path), true);
        }
        seen->second = std::move(now);
      }
    }
    for (const char* name : {"Cargo.toml", "Cargo.lock"}) {
      const fs::path manifest = dir / name;
      // A missing manifest stamps as nullopt. A first sighting, even of nothing, is recorded
      // silently, and any later move between nothing, a stamp and another stamp sets `manifests`.
      std::optional<FileStamp> stamp = file_stamp(manifest);
      auto [seen, first] = manifests_.try_emplace(manifest, stamp);
      if (!first && seen->second != stamp) {
        out.manifests = true;
        seen->second = stamp;
      }
    }
  }
  return out;
}

void WorkspaceFiles::take_lock_files_of_load() {
  std::lock_guard lock(mutex_);
  for (auto& [path, stamp] : manifests_) {
    if (path.filename() != "Cargo.lock") continue;
    // Only lock files that exist now are refreshed. A vanished one keeps its old stamp, so the
    // next check still reports it.
    if (std::optional<FileStamp> now = file_stamp(path)) stamp = now;
  }
}

bool RecheckClock::start(std::chrono::steady_clock::time_point now) {
  const std::int64_t at = now.time_since_epoch().count();
  const std::int64_t interval =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(kRecheckInterval).count();
  std::int64_t last = last_start_.load();
  // The minimum value marks "never started". With a 1000 ms interval, a start at tick 0 followed
  // by a call 400 ms later returns false.
  if (last != std::numeric_limits<std::int64_t>::min() && at - last < interval) return false;
  bool idle = false;
  // Only the caller that flips `running_` from false to true proceeds. While a check runs, every
  // other caller gets false, and the start time is stored only by the winner.
  if (!running_.compare_exchange_strong(idle, true)) return false;
  last_start_.store(at);
  return true;
}

}  // namespace kovix::bridge
