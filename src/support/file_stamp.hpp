#pragma once
// What a cached reading of a file or directory is keyed by, so that a cache can tell, from one stat,
// whether its copy still equals what a fresh read would give.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kovix {

// Identity and metadata of a file or directory as stat(2) reports them (links followed).
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // modification time, nanoseconds since the epoch
  std::int64_t ctime_ns = 0;  // status change time: moves on every write and rename too
  bool is_directory = false;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// None when the path cannot be stat'ed (missing, no access, too long).
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// File systems keep modification times at a coarse granularity on some mounts, so two writes in
// quick succession can leave the same stamp. A copy read while the file was this fresh is not to
// be trusted later: re-read it.
inline constexpr std::int64_t kUnsettledWindowNs = 2'000'000'000;

// True when the stamp's modification and status-change times are at least kUnsettledWindowNs
// older than the wall clock now, so an equal stamp later means equal contents.
bool stamp_is_settled(const FileStamp& stamp);

}  // namespace kovix
