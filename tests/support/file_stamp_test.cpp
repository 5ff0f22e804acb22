#include "support/file_stamp.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_tree.hpp"

namespace kovix {
namespace {

namespace fs = std::filesystem;

// Sets both times of the file to `seconds` after the epoch.
void set_mtime(const fs::path& path, long seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FileStamp, SeesSizeInodeAndTimeChangesThatKeepTheSecond) {
  testing::TempTree tree;
  fs::path file = tree.write("a.txt", "one");
  set_mtime(file, 1'000'000);
  auto before = file_stamp(file);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->is_directory);
  EXPECT_EQ(before->size, 3u);

  // Same size, same modification second, replaced by a rename: the inode tells.
  fs::path other = tree.write("b.txt", "two");
  set_mtime(other, 1'000'000);
  fs::rename(other, file);
  auto replaced = file_stamp(file);
  ASSERT_TRUE(replaced);
  EXPECT_NE(*before, *replaced);

  // An append that keeps the modification time: the size tells.
  tree.write("a.txt", "three");
  set_mtime(file, 1'000'000);
  auto grown = file_stamp(file);
  ASSERT_TRUE(grown);
  EXPECT_NE(grown->size, replaced->size);
}

TEST(FileStamp, MissingPathHasNone) {
  testing::TempTree tree;
  EXPECT_FALSE(file_stamp(tree / "missing"));
  auto dir = file_stamp(tree.root());
  ASSERT_TRUE(dir);
  EXPECT_TRUE(dir->is_directory);
}

TEST(FileStamp, AFreshWriteIsNotSettled) {
  testing::TempTree tree;
  fs::path file = tree.write("a.txt", "x");
  auto fresh = file_stamp(file);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(stamp_is_settled(*fresh));
  // Old modification time, but the status change (the utimensat itself) is recent.
  set_mtime(file, 1'000'000);
  auto touched = file_stamp(file);
  ASSERT_TRUE(touched);
  EXPECT_FALSE(stamp_is_settled(*touched));
  FileStamp old = *touched;
  old.ctime_ns = old.mtime_ns;
  EXPECT_TRUE(stamp_is_settled(old));
}

}  // namespace
}  // namespace kovix
