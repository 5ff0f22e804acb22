#pragma once
// What the server last saw on disk of a loaded workspace's files, for clients that send no
// watched-file events: the .rs files and components below its package directories and the
// package manifests, each with its stamp (size, modification time, inode). A check compares them
// with the disk now and names what changed, as watched-file events would.
//
// The listings come from the shared file tree cache: a check stats the files it knows and lists
// again only the directories whose stamps moved, so a check of an unchanged tree reads no
// directory. Generated modules (below .kovix), build output (target) and .git are not looked at.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "support/file_stamp.hpp"
#include "support/file_tree_cache.hpp"

namespace kovix::bridge {

struct WorkspaceFileChanges {
  std::vector<std::filesystem::path> changed;  // .rs files whose stamp moved
  std::vector<std::filesystem::path> added;    // .rs files that appeared
  std::vector<std::filesystem::path> removed;  // .rs files that went away
  // Components changed or added (false) and deleted (true), as the index takes them.
  std::vector<std::pair<std::filesystem::path, bool>> components;
  bool manifests = false;  // a Cargo.toml or Cargo.lock changed, appeared or went away
  bool empty() const {
    return changed.empty() && added.empty() && removed.empty() && components.empty() && !manifests;
  }
};

class WorkspaceFiles {
 public:
  // Compares the files below `dirs` (package directories; one inside another is walked once, with
  // the outer one) and their manifests with what the last check saw, and keeps what it sees now.
  // A directory no earlier check looked at is only taken note of. Blocking; one check at a time.
  WorkspaceFileChanges check(const std::vector<std::filesystem::path>& dirs);
  // Takes the lock files as a load left them as seen, so that the next check does not name them: the
  // load's `cargo metadata` writes Cargo.lock (where there was none, or over the old one when the
  // manifest changed) from the very resolve the load read. A lock file that went away is still named.
  void take_lock_files_of_load();

 private:
  struct Seen {
    WalkedFiles sources;
    WalkedFiles components;
  };
  std::mutex mutex_;
  std::map<std::filesystem::path, Seen> walked_;  // by walked directory
  std::map<std::filesystem::path, std::optional<FileStamp>> manifests_;
};

// The walk's directory filter: no build output, no version control, no generated modules.
bool enter_workspace_dir(std::string_view name);

// What changed between two sorted walks of one directory.
void compare_walks(const std::vector<WalkedFile>& before, const std::vector<WalkedFile>& after,
                   std::vector<std::filesystem::path>& changed, std::vector<std::filesystem::path>& added,
                   std::vector<std::filesystem::path>& removed);

// How often the files are checked at most.
inline constexpr std::chrono::milliseconds kRecheckInterval{1000};

// Lets one check start at a time and at most once per kRecheckInterval, from any thread.
class RecheckClock {
 public:
  // True when a check may start now; it is then counted as running until `finished`.
  bool start(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  void finished() { running_.store(false); }

 private:
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> last_start_{std::numeric_limits<std::int64_t>::min()};
};

}  // namespace kovix::bridge
