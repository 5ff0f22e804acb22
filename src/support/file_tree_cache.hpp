#pragma once
// The listings of a project's directories and the stamps of its files, kept between walks so that a
// walk of an unchanged tree reads no directory and, where the file system reports changes, stats
// no file.
//
// Every directory is listed again only when its own stamp changed, or when it was listed while its
// stamp was not yet settled. Each directory met and each file stamped is watched (inotify): where
// nothing happened to a directory or a file since its stamp was taken, the stamp still holds and is
// not taken again. Where the file system gives no reliable events (network and user-space file
// systems), for links and for the directory a walk starts in, the stamp is taken afresh on every
// walk. A walk therefore lists exactly what walk_files would list at that moment.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "support/file_stamp.hpp"

namespace kovix {

// A file found by a walk, with its stamp as of that walk (none when it cannot be stat'ed, as a
// dangling link). A reading of the file taken when it had this stamp, while the stamp was settled,
// is still what a fresh read would give.
struct WalkedFile {
  std::filesystem::path path;
  std::optional<FileStamp> stamp;
  friend bool operator==(const WalkedFile&, const WalkedFile&) = default;
};

// Shared and immutable: a walk of an unchanged tree hands out the same list again, so a caller can
// tell by the pointer that nothing changed.
using WalkedFiles = std::shared_ptr<const std::vector<WalkedFile>>;

// One entry directly in a directory: a subdirectory (links followed) or a file with the extension
// asked for.
struct ListedEntry {
  std::string name;
  bool is_directory = false;
  std::optional<FileStamp> stamp;  // files only
  friend bool operator==(const ListedEntry&, const ListedEntry&) = default;
};

class FileTreeCache {
 public:
  // `watch` false takes every stamp afresh on every walk (no inotify).
  explicit FileTreeCache(bool watch = true);
  ~FileTreeCache();
  FileTreeCache(const FileTreeCache&) = delete;
  FileTreeCache& operator=(const FileTreeCache&) = delete;

  // What sorted_files(dir, extension, filter) would list now, each file with its stamp.
  WalkedFiles sorted_files(const std::filesystem::path& dir, std::string_view extension,
                           bool (*filter)(std::string_view name));

  // The subdirectories and the files with `extension` directly in `dir`, in listing order; empty
  // when it cannot be listed.
  std::vector<ListedEntry> entries(const std::filesystem::path& dir, std::string_view extension);

  // The one cache of the process, shared by every thread.
  static FileTreeCache& shared();

 private:
  struct Child;
  struct Listing;
  struct Watch;

  // The mutex is held throughout, except around each stat and listing, which run without it.
  std::uint64_t begin_walk();
  void drain_events();
  int add_watch(const std::string& path, bool directory);
  void release_watch(int wd);
  void release_watches(Listing& listing);
  void forget(const std::string& dir);
  bool name_quiet(int wd, const std::string& name, std::uint64_t since) const;
  bool self_quiet(int wd, std::uint64_t since) const;
  std::shared_ptr<Listing> current_listing(std::unique_lock<std::mutex>& lock, const std::string& dir,
                                           const Listing* parent, const std::string& name, bool always_stat,
                                           std::uint64_t epoch);
  std::optional<FileStamp> current_stamp(std::unique_lock<std::mutex>& lock, Listing& listing,
                                         const std::string& dir, std::size_t index, std::uint64_t epoch);
  void walk(std::unique_lock<std::mutex>& lock, const std::string& root, std::string_view extension,
            bool (*filter)(std::string_view), std::uint64_t epoch, std::vector<WalkedFile>* found,
            bool* all_watched);
  bool watched(int wd) const;

  std::mutex mutex_;
  int inotify_ = -1;
  std::uint64_t epoch_ = 0;
  std::uint64_t overflow_epoch_ = 0;
  std::uint64_t last_event_epoch_ = 0;  // the last walk that read an event of any watch
  std::uint64_t version_ = 0;           // moves on every change of a listing or a stamp
  // By directory path, in path order. Shared, so that a walk keeps what it is reading while another
  // replaces it.
  std::map<std::string, std::shared_ptr<Listing>> listings_;
  std::unordered_map<int, std::unique_ptr<Watch>> watches_;
  struct Memo {
    WalkedFiles files;
    std::uint64_t version = 0;  // version_ when made or confirmed
    std::uint64_t epoch = 0;    // the walk that made or confirmed it
    bool all_watched = false;   // everything below the start was confirmed under reliable watches
  };
  std::map<std::tuple<std::string, std::string, bool (*)(std::string_view)>, Memo> memos_;
};

}  // namespace kovix
