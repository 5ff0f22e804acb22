#pragma once
// A fresh temporary directory for tests that write files or make links; removed with everything in
// it when the object goes away. Paths given to the helpers are relative to the directory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace kovix::testing {

class TempTree {
 public:
  TempTree() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    root_ =
        std::filesystem::temp_directory_path() / ("kovix-test-" + std::to_string(::getpid()) + "-" +
                                                  std::to_string(counter++) + "-" + std::to_string(random()));
    std::filesystem::create_directories(root_);
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return root_ / relative; }

  // Writes a file, creating its parent directories.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content = "") const {
    std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path mkdir(const std::filesystem::path& relative) const {
    std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path);
    return path;
  }

  // A symbolic link at `relative` whose target is written as given.
  std::filesystem::path symlink(const std::filesystem::path& target,
                                const std::filesystem::path& relative) const {
    std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_symlink(target, path);
    return path;
  }

 private:
  std::filesystem::path root_;
};

// The directory of a fixture tree below tests/fixtures (found through KOVIX_FIXTURES).
inline std::filesystem::path fixture(std::string_view name) {
  const char* root = std::getenv("KOVIX_FIXTURES");
  if (root == nullptr) {
    ADD_FAILURE() << "KOVIX_FIXTURES is not set";
    return std::filesystem::path(name);
  }
  return std::filesystem::path(root) / name;
}

}  // namespace kovix::testing
