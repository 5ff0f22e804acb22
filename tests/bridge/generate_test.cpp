#include "bridge/generate.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/paths.hpp"
#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;

TEST(LineMapJson, FileForm) {
  EXPECT_EQ(codegen::line_map_json({}), "[]");
  EXPECT_EQ(codegen::line_map_json({std::nullopt, std::nullopt, 7, std::nullopt}), "[null,null,7,null]");
  EXPECT_EQ(codegen::line_map_json({std::nullopt, 0, 4294967295u}), "[null,0,4294967295]");
}

TEST(WriteIfChanged, WritesOnlyNewBytes) {
  testing::TempTree tree;
  fs::path path = tree / ".kovix/build/ui/card.rs";
  write_if_changed(path, "mod a;");
  EXPECT_EQ(read_text_file(path).value(), "mod a;");
  auto first = fs::last_write_time(path);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_if_changed(path, "mod a;");
  EXPECT_EQ(fs::last_write_time(path), first);
  write_if_changed(path, "mod b;");
  EXPECT_EQ(read_text_file(path).value(), "mod b;");
}

TEST(WriteIfChanged, ErrorsAreIgnored) {
  testing::TempTree tree;
  tree.write("blocker", "a file where a directory should be");
  write_if_changed(tree / "blocker/x.rs", "text");
  EXPECT_FALSE(fs::exists(tree / "blocker/x.rs"));
}

TEST(SyncGenerated, WritesNothingWithoutAModule) {
  testing::TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"p\"\n");
  fs::path component = tree.write("src/card.rsx", "[view]\ncol\n");
  EXPECT_FALSE(generate_component(component, "[view]\ncol\n", std::nullopt));
  sync_generated(component, "[view]\ncol\n", std::nullopt);
  EXPECT_FALSE(fs::exists(tree / ".kovix"));
}

}  // namespace
}  // namespace kovix::bridge
