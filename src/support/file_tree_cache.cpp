#include "support/file_tree_cache.hpp"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kDirectoryMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_ONLYDIR;
// A file is watched itself too: a write through another hard link, or the link count changing,
// sends no event to its directory.
constexpr std::uint32_t kFileMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kEntrySetEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// Past this many names with events in one directory, the directory as a whole counts as changed.
constexpr std::size_t kMaxNamedEvents = 1024;

// File systems whose inotify events cover every change: local disks and memory. On network and
// user-space file systems a change made elsewhere sends no event.
bool reports_every_change(const std::string& dir) {
  struct statfs info {};
  if (::statfs(dir.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
    case 0x794C7630:  // overlayfs
    case 0xCA451A4E:  // bcachefs
      return true;
    default:
      return false;
  }
}

std::string child_path(const std::string& dir, const std::string& name) {
  return (fs::path(dir) / name).native();
}

bool same_identity(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

struct FileTreeCache::Child {
  enum class Kind : std::uint8_t { Directory, File, Link, Unknown };
  std::string name;
  Kind kind = Kind::Unknown;
  std::optional<FileStamp> stamp;  // the last one taken
  std::uint64_t checked = 0;       // the walk that took or confirmed it; 0: never
  int wd = -1;                     // a file's own watch
};

struct FileTreeCache::Listing {
  FileStamp stamp;  // of the directory, taken before it was listed
  bool settled = false;
  std::uint64_t checked = 0;  // the walk that last confirmed `stamp`
  int wd = -1;                // its watch, or -1
  std::vector<Child> children;
};

struct FileTreeCache::Watch {
  std::size_t refs = 0;
  bool alive = true;
  bool reliable = false;
  std::uint64_t self_event = 0;  // the directory itself or its set of entries changed
  std::uint64_t all_event = 0;   // anything in it may have changed
  std::unordered_map<std::string, std::uint64_t> name_events;
};

FileTreeCache::FileTreeCache(bool watch) {
  if (watch) inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FileTreeCache::~FileTreeCache() {
  if (inotify_ >= 0) ::close(inotify_);
}

FileTreeCache& FileTreeCache::shared() {
  static FileTreeCache cache;
  return cache;
}

// Walks are numbered; an event is recorded with the number of the walk that read it, before that
// walk took any stamp. A stamp taken or confirmed by walk N therefore still holds while no event
// numbered above N concerns it.
std::uint64_t FileTreeCache::begin_walk() {
  ++epoch_;
  drain_events();
  return epoch_;
}

void FileTreeCache::drain_events() {
  if (inotify_ < 0) return;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    if (n <= 0) return;  // nothing more for now (or a read error: nothing to learn)
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        overflow_epoch_ = epoch_;
        last_event_epoch_ = epoch_;
        continue;
      }
      auto it = watches_.find(event->wd);
      if (it == watches_.end()) continue;
      last_event_epoch_ = epoch_;
      Watch& watch = *it->second;
      if (event->mask & IN_IGNORED) {
        watch.alive = false;
        continue;
      }
      if (event->len > 0) {
        if (watch.name_events.size() >= kMaxNamedEvents) {
          watch.name_events.clear();
          watch.all_event = epoch_;
        }
        watch.name_events[std::string(event->name)] = epoch_;
        if (event->mask & kEntrySetEvents) watch.self_event = epoch_;
      } else {
        watch.self_event = epoch_;
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) watch.alive = false;
      }
    }
  }
}

// The watch of `path`, with one reference for the caller, which hands it on or releases it.
int FileTreeCache::add_watch(const std::string& path, bool directory) {
  if (inotify_ < 0) return -1;
  const int wd = ::inotify_add_watch(inotify_, path.c_str(), directory ? kDirectoryMask : kFileMask);
  if (wd < 0) return -1;  // not a directory any more, or out of watches
  std::unique_ptr<Watch>& watch = watches_[wd];
  if (!watch) {
    watch = std::make_unique<Watch>();
    watch->reliable = reports_every_change(path);
  } else if (!watch->alive) {
    // The number of a watch that ended, given again: what was confirmed under it is not to be trusted.
    const std::size_t refs = watch->refs;
    watch = std::make_unique<Watch>();
    watch->refs = refs;
    watch->reliable = reports_every_change(path);
    watch->all_event = epoch_;
  }
  ++watch->refs;
  return wd;
}

void FileTreeCache::release_watch(int wd) {
  if (wd < 0) return;
  auto it = watches_.find(wd);
  if (it == watches_.end()) return;
  if (it->second->refs > 0) --it->second->refs;
  if (it->second->refs == 0) {
    ::inotify_rm_watch(inotify_, wd);
    watches_.erase(it);
  }
}

void FileTreeCache::release_watches(Listing& listing) {
  release_watch(listing.wd);
  listing.wd = -1;
  for (Child& child : listing.children) {
    release_watch(child.wd);
    child.wd = -1;
  }
}

// Drops the listing of `dir` and of every directory below it.
void FileTreeCache::forget(const std::string& dir) {
  const std::string below = dir.ends_with('/') ? dir : dir + "/";
  auto drop = [this](std::map<std::string, std::shared_ptr<Listing>>::iterator it) {
    release_watches(*it->second);
    ++version_;
    return listings_.erase(it);
  };
  if (auto it = listings_.find(dir); it != listings_.end()) drop(it);
  for (auto it = listings_.lower_bound(below); it != listings_.end() && it->first.starts_with(below);)
    it = drop(it);
}

bool FileTreeCache::name_quiet(int wd, const std::string& name, std::uint64_t since) const {
  if (wd < 0 || since == 0 || overflow_epoch_ > since) return false;
  auto it = watches_.find(wd);
  if (it == watches_.end() || !it->second->alive || !it->second->reliable) return false;
  const Watch& watch = *it->second;
  if (watch.all_event > since) return false;
  auto event = watch.name_events.find(name);
  return event == watch.name_events.end() || event->second <= since;
}

bool FileTreeCache::watched(int wd) const {
  if (wd < 0) return false;
  auto it = watches_.find(wd);
  return it != watches_.end() && it->second->alive && it->second->reliable;
}

bool FileTreeCache::self_quiet(int wd, std::uint64_t since) const {
  if (wd < 0 || since == 0 || overflow_epoch_ > since) return false;
  auto it = watches_.find(wd);
  if (it == watches_.end() || !it->second->alive || !it->second->reliable) return false;
  return it->second->self_event <= since && it->second->all_event <= since;
}

namespace {

// The entries of `dir` as listing gives them, links not followed; false when it cannot be listed.
template <typename Child>
bool list_directory(const std::string& dir, std::vector<Child>& children) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    Child child;
    child.name = it->path().filename().native();
    std::error_code status_ec;
    const fs::file_status status = it->symlink_status(status_ec);
    if (status_ec) {
      child.kind = Child::Kind::Unknown;
    } else if (fs::is_symlink(status)) {
      child.kind = Child::Kind::Link;
    } else if (fs::is_directory(status)) {
      child.kind = Child::Kind::Directory;
    } else {
      child.kind = Child::Kind::File;
    }
    children.push_back(std::move(child));
    // A listing that fails midway ends that directory, as the uncached walk does.
  }
  return true;
}

}  // namespace

// The listing of `dir` as it is now, listed again when its stamp changed; none when it cannot be
// listed. `parent` and `name` say where the walk met it; the walk's start and links are stat'ed
// every time, since what leads to them may have changed without an event in a watched directory.
std::shared_ptr<FileTreeCache::Listing> FileTreeCache::current_listing(
    std::unique_lock<std::mutex>& lock, const std::string& dir, const Listing* parent,
    const std::string& name, bool always_stat, std::uint64_t epoch) {
  if (auto it = listings_.find(dir); it != listings_.end() && !always_stat && parent != nullptr) {
    const Listing& known = *it->second;
    if (known.settled && self_quiet(known.wd, known.checked) && name_quiet(parent->wd, name, known.checked)) {
      return it->second;
    }
  }
  // The watch first: whatever happens from here on is reported.
  const int wd = add_watch(dir, true);
  lock.unlock();
  std::optional<FileStamp> stamp = file_stamp(dir);
  lock.lock();
  auto known = [&]() -> std::shared_ptr<Listing> {
    auto it = listings_.find(dir);
    return it == listings_.end() ? nullptr : it->second;
  };
  std::shared_ptr<Listing> old = known();
  if (!stamp || !stamp->is_directory) {
    release_watch(wd);
    if (old) forget(dir);
    return nullptr;
  }
  // What was confirmed under a watch holds only while that same watch has been there throughout.
  const bool continuous = old && old->wd == wd && same_identity(old->stamp, *stamp);
  if (continuous && old->settled && old->stamp == *stamp) {
    release_watch(wd);
    old->checked = epoch;
    return old;
  }

  lock.unlock();
  std::vector<Child> children;
  const bool listed = list_directory(dir, children);
  lock.lock();
  if (known() != old) {
    // Another walk replaced the listing meanwhile; start over from what it found.
    release_watch(wd);
    return current_listing(lock, dir, nullptr, name, true, epoch);
  }
  if (!listed) {
    release_watch(wd);
    if (old) forget(dir);
    return nullptr;
  }
  auto fresh = std::make_shared<Listing>();
  fresh->stamp = *stamp;
  fresh->settled = stamp_is_settled(*stamp);
  fresh->checked = epoch;
  fresh->wd = wd;
  fresh->children = std::move(children);
  if (old && !continuous) {
    forget(dir);  // nothing known below this path can be trusted any more
  } else if (old) {
    // What is still there as the same kind keeps its stamp and its watch; directories that went
    // are dropped.
    std::unordered_map<std::string_view, Child*> before;
    for (Child& child : old->children) before.emplace(child.name, &child);
    for (Child& child : fresh->children) {
      auto it = before.find(child.name);
      if (it == before.end() || it->second->kind != child.kind) continue;
      child.stamp = it->second->stamp;
      child.checked = it->second->checked;
      child.wd = std::exchange(it->second->wd, -1);
      before.erase(it);
    }
    for (const auto& [gone, child] : before) {
      if (child->kind == Child::Kind::Directory || child->kind == Child::Kind::Link) {
        forget(child_path(dir, std::string(gone)));
      }
    }
    old->wd = -1;  // handed to `fresh` with the same number: its reference is fresh's now
    release_watch(wd);
    release_watches(*old);
  }
  listings_[dir] = fresh;
  ++version_;
  return fresh;
}

// The stamp of child `index` of `listing` as of this walk.
std::optional<FileStamp> FileTreeCache::current_stamp(std::unique_lock<std::mutex>& lock, Listing& listing,
                                                      const std::string& dir, std::size_t index,
                                                      std::uint64_t epoch) {
  Child& child = listing.children[index];
  // A link's target can change without an event in any watched directory.
  const bool file = child.kind == Child::Kind::File;
  if (file && child.stamp && self_quiet(child.wd, child.checked) &&
      name_quiet(listing.wd, child.name, child.checked)) {
    return child.stamp;
  }
  const std::string path = child_path(dir, child.name);
  const int wd = file ? add_watch(path, false) : -1;
  lock.unlock();
  std::optional<FileStamp> stamp = file_stamp(path);
  lock.lock();
  auto it = listings_.find(dir);
  if (it == listings_.end() || it->second.get() != &listing) {
    release_watch(wd);  // the listing was replaced meanwhile: what it holds is nobody's any more
    return stamp;
  }
  if (stamp != child.stamp) ++version_;
  child.stamp = stamp;
  child.checked = epoch;
  if (wd == child.wd) {
    release_watch(wd);
  } else {
    release_watch(child.wd);
    child.wd = wd;
  }
  return stamp;
}

void FileTreeCache::walk(std::unique_lock<std::mutex>& lock, const std::string& root,
                         std::string_view extension, bool (*filter)(std::string_view), std::uint64_t epoch,
                         std::vector<WalkedFile>* found, bool* all_watched) {
  struct Frame {
    std::string dir;
    std::shared_ptr<Listing> listing;
    std::size_t next = 0;
  };
  std::shared_ptr<Listing> start = current_listing(lock, root, nullptr, {}, true, epoch);
  *all_watched = start && start->settled && watched(start->wd);
  if (!start) return;
  std::vector<Frame> stack;
  stack.push_back({root, std::move(start)});
  while (!stack.empty()) {
    const std::size_t top = stack.size() - 1;
    if (stack[top].next >= stack[top].listing->children.size()) {
      stack.pop_back();
      continue;
    }
    const std::size_t index = stack[top].next++;
    std::shared_ptr<Listing> listing = stack[top].listing;
    const std::string& dir = stack[top].dir;
    const Child& child = listing->children[index];
    const std::string name = child.name;

    bool is_directory = child.kind == Child::Kind::Directory;
    std::optional<FileStamp> stamp;
    bool stamped = false;
    if (child.kind == Child::Kind::Link) {
      stamp = current_stamp(lock, *listing, dir, index, epoch);
      stamped = true;
      is_directory = stamp && stamp->is_directory;
      *all_watched = false;
    }
    if (is_directory) {
      if (is_valid_utf8(name) && !filter(name)) continue;
      std::string below = child_path(dir, name);
      std::shared_ptr<Listing> sub =
          current_listing(lock, below, listing.get(), name, child.kind == Child::Kind::Link, epoch);
      if (!sub) continue;
      // A directory already open on the way down (a link back to an ancestor) is not entered again.
      const bool cycle = std::any_of(stack.begin(), stack.end(), [&sub](const Frame& frame) {
        return same_identity(frame.listing->stamp, sub->stamp);
      });
      if (cycle) continue;
      *all_watched = *all_watched && sub->settled && watched(sub->wd);
      stack.push_back({std::move(below), std::move(sub)});
      continue;
    }
    std::optional<std::string_view> ext = file_extension(name);
    if (!ext || *ext != extension || !is_valid_utf8(*ext)) continue;
    if (!stamped) stamp = current_stamp(lock, *listing, stack[top].dir, index, epoch);
    *all_watched = *all_watched && child.kind == Child::Kind::File && watched(child.wd);
    if (found != nullptr) found->push_back({fs::path(stack[top].dir) / name, std::move(stamp)});
  }
}

WalkedFiles FileTreeCache::sorted_files(const fs::path& dir, std::string_view extension,
                                        bool (*filter)(std::string_view)) {
  std::unique_lock lock(mutex_);
  const std::uint64_t epoch = begin_walk();
  const std::string& root = dir.native();
  Memo& memo = memos_[{root, std::string(extension), filter}];
  if (memo.files && memo.version == version_ && memo.all_watched && last_event_epoch_ <= memo.epoch) {
    // Everything the list was made from is watched and nothing has happened to any of it since it
    // was last confirmed: only the start, which no watch covers, is stat'ed again.
    auto it = listings_.find(root);
    std::shared_ptr<Listing> start = it == listings_.end() ? nullptr : it->second;
    if (start) {
      lock.unlock();
      std::optional<FileStamp> stamp = file_stamp(dir);
      lock.lock();
      it = listings_.find(root);
      if (stamp && *stamp == start->stamp && it != listings_.end() && it->second == start &&
          memo.version == version_ && last_event_epoch_ <= memo.epoch) {
        return memo.files;
      }
    }
  }
  bool all_watched = false;
  if (memo.files && memo.version == version_) {
    // Nothing known has changed since the list was made: confirm the tree, and hand it out again
    // when the walk changed nothing either.
    walk(lock, root, extension, filter, epoch, nullptr, &all_watched);
    if (memo.version == version_) {
      memo.epoch = epoch;
      memo.all_watched = all_watched;
      return memo.files;
    }
  }
  std::vector<WalkedFile> found;
  walk(lock, root, extension, filter, epoch, &found, &all_watched);
  std::sort(found.begin(), found.end(),
            [](const WalkedFile& a, const WalkedFile& b) { return a.path < b.path; });
  if (!memo.files || *memo.files != found) {
    memo.files = std::make_shared<const std::vector<WalkedFile>>(std::move(found));
  }
  memo.version = version_;
  memo.epoch = epoch;
  memo.all_watched = all_watched;
  return memo.files;
}

std::vector<ListedEntry> FileTreeCache::entries(const fs::path& dir, std::string_view extension) {
  std::unique_lock lock(mutex_);
  const std::uint64_t epoch = begin_walk();
  std::shared_ptr<Listing> listing = current_listing(lock, dir.native(), nullptr, {}, true, epoch);
  std::vector<ListedEntry> out;
  if (!listing) return out;
  for (std::size_t index = 0; index < listing->children.size(); ++index) {
    const Child& child = listing->children[index];
    ListedEntry entry{child.name, child.kind == Child::Kind::Directory, std::nullopt};
    std::optional<FileStamp> stamp;
    bool stamped = false;
    if (child.kind == Child::Kind::Link) {
      stamp = current_stamp(lock, *listing, dir.native(), index, epoch);
      stamped = true;
      entry.is_directory = stamp && stamp->is_directory;
    }
    if (!entry.is_directory) {
      std::optional<std::string_view> ext = file_extension(entry.name);
      if (!ext || *ext != extension || !is_valid_utf8(*ext)) continue;
      entry.stamp = stamped ? stamp : current_stamp(lock, *listing, dir.native(), index, epoch);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace kovix
