#pragma once
// Workspaces loaded from disk for the tests of the load and of the library.

#include <gtest/gtest.h>

#include <string_view>

#include "rust_engine/load.hpp"

namespace kovix::testing {

inline rust_engine::LoadedWorkspace load_or_fail(const std::filesystem::path& root,
                                                 const rust_engine::LoadOptions& options) {
  auto loaded = rust_engine::load_workspace(root, options);
  EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
  if (!loaded.ok()) return {};
  return std::move(*loaded);
}

// The offset of the first `needle` in a file as the snapshot sees it.
inline std::uint32_t offset_of(const rust_engine::Analysis& a, rust_engine::FileId file, std::string_view needle) {
  auto text = a.file_text(file);
  EXPECT_TRUE(text.has_value());
  auto at = text ? text->find(needle) : std::string::npos;
  EXPECT_NE(at, std::string::npos) << needle;
  return static_cast<std::uint32_t>(at);
}

}  // namespace kovix::testing
