// Parses whose memory comes from a region of their thread (the workspace load's), under load: many
// loads in one process, many files parsed at once on many threads, ordinary parses and reparses on
// the same threads in between, and regions small enough that parses outgrow them, so that blocks
// come from a region, from the C library once it is full, and move between the two on realloc.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "disk_fixture.hpp"
#include "rust_engine/def/item_tree.hpp"
#include "rust_engine/project/load.hpp"
#include "rust_engine/syntax/syntax.hpp"
#include "support/parallel.hpp"
#include "support/temp_tree.hpp"

namespace kovix::rust_engine {
namespace {

// Texts of the shapes the parser meets: small files, items with docs and attributes, broken syntax
// (error recovery allocates and frees the most), and nodes of thousands of children.
std::vector<std::string> sample_texts() {
  std::vector<std::string> out;
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    std::string text;
    for (int k = 0; k <= i * 2; ++k) {
      const std::string m = n + "_" + std::to_string(k);
      text += "/// Item " + m + ".\n#[derive(Clone)]\npub struct S" + m + " { pub a: u8, b: (u16, i32) }\n" +
              "impl S" + m + " { pub fn get(&self) -> u8 { let v = vec![self.a; 3]; v[0] } }\n";
      if (i % 3 == 1)
        text += "fn broken" + m + "( { struct ; impl X for { fn }\nmod m { use a::{b, c::*; }\n";
    }
    if (i % 4 == 3) {
      text += "pub const WIDE" + n + ": [u32; 1500] = [";
      for (int k = 0; k < 1500; ++k) text += std::to_string(k) + ", ";
      text += "];\n";
    }
    out.push_back(std::move(text));
  }
  return out;
}

// What a parse gives the layers above it: the item tree's names and hash, and whether there is a tree.
std::string summary(const SyntaxTree& tree) {
  ItemTree items = build_item_tree(tree);
  std::string out = std::to_string(items.structure_hash) + (tree.has_tree() ? " tree" : " none");
  for (const Item& it : items.items) out += " " + it.name;
  return out;
}

// A region limit for one test, and the default back after it.
class RegionLimit {
 public:
  explicit RegionLimit(std::size_t bytes) { set_transient_region_limit(bytes); }
  ~RegionLimit() { set_transient_region_limit(0); }
  RegionLimit(const RegionLimit&) = delete;
  RegionLimit& operator=(const RegionLimit&) = delete;
};

TEST(TransientParse, ParallelParsesReadWhatOrdinaryParsesRead) {
  const std::vector<std::string> texts = sample_texts();
  std::vector<std::string> expected;
  for (const std::string& text : texts) expected.push_back(summary(SyntaxTree::parse(text)));
  // Limits below what most texts take and above what any does, so each path runs for some of them.
  for (std::size_t limit : {std::size_t{16} << 10, std::size_t{64} << 20}) {
    RegionLimit small(limit);
    for (int round = 0; round < 2; ++round) {
      std::vector<std::string> got(texts.size() * 2);
      parallel_for(got.size(), [&](std::size_t i) {
        const std::string& text = texts[i % texts.size()];
        if (i % 4 == 3) {
          // An ordinary parse and reparses on the same thread, between transient ones.
          SyntaxTree tree = SyntaxTree::parse(text).reparse(text + "\nfn tail() {}\n").reparse(text);
          got[i] = summary(tree);
          return;
        }
        TransientParseScope scope;
        got[i] = summary(SyntaxTree::parse(text));
      });
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], expected[i % texts.size()]) << "text " << i % texts.size() << ", limit " << limit;
      }
      if (round == 0) release_transient_parse_memory();
    }
  }
}

// tree-sitter's allocator is the whole process's: memory a transient parse handed out may be grown
// and freed by another thread meanwhile (a cursor over the tree, walked there), and is then neither
// the C library's to take back nor that thread's region's.
TEST(TransientParse, BlocksOfARegionGrowAndAreFreedOnAnotherThread) {
  std::string text = "fn f() { x";
  for (int i = 0; i < 40; ++i) text += ".g(h(";
  text += std::string(80, ')') + "; }";
  for (std::size_t limit : {std::size_t{0}, std::size_t{4} << 10}) {
    RegionLimit small(limit);
    TransientParseScope scope;
    SyntaxTree tree = SyntaxTree::parse(text);
    ASSERT_TRUE(tree.has_tree());
    // A cursor's stack starts with room for a few levels: the walk down grows it, on the other thread.
    TSTreeCursor cursor = ts_tree_cursor_new(tree.root());
    std::uint32_t depth = 0;
    std::thread([&] {
      // A parse of the other thread's own, in a scope and a region of its own, between.
      TransientParseScope other;
      EXPECT_TRUE(SyntaxTree::parse(text).has_tree());
      std::uint32_t at = 0;
      for (;;) {
        if (ts_tree_cursor_goto_first_child(&cursor)) {
          depth = std::max(depth, ++at);
          continue;
        }
        while (at > 0 && !ts_tree_cursor_goto_next_sibling(&cursor)) {
          ts_tree_cursor_goto_parent(&cursor);
          --at;
        }
        if (at == 0) break;
      }
      ts_tree_cursor_delete(&cursor);
    }).join();
    EXPECT_GT(depth, 40u) << "limit " << limit;
  }
}

TEST(TransientParseDeathTest, ATreeThatOutlivesItsScopeStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::optional<SyntaxTree> kept;
        {
          TransientParseScope scope;
          kept = SyntaxTree::parse("fn f() {}");
        }
        kept.reset();
      },
      "outlived its scope");
}

// Loads one after another, as a server reloading its workspace does, while the library is read
// behind each on threads of its own and another thread parses and drops trees all along.
TEST(TransientParse, ManyWorkspaceLoadsInOneProcess) {
  testing::TempTree tree;
  const std::vector<std::string> texts = sample_texts();
  std::string lib;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    tree.write("src/m" + std::to_string(i) + ".rs", texts[i]);
    lib += "pub mod m" + std::to_string(i) + ";\n";
  }
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", lib);
  RegionLimit small(std::size_t{32} << 10);
  LoadOptions options;
  options.use_cargo = false;
  options.library_candidates = std::vector<std::filesystem::path>{testing::CaseModules::library_fixture()};
  std::atomic<bool> stop{false};
  std::mutex handed_mutex;
  std::vector<std::shared_ptr<const SyntaxTree>> handed;  // dropped by the loading thread
  std::thread other([&] {
    for (std::size_t i = 0; !stop; ++i) {
      auto parsed = std::make_shared<const SyntaxTree>(SyntaxTree::parse(texts[i % texts.size()]));
      std::lock_guard lock(handed_mutex);
      handed.push_back(std::move(parsed));
    }
  });
  const std::string expected = summary(SyntaxTree::parse(texts[5]));
  for (int load = 0; load < 4; ++load) {
    auto loaded = testing::load_or_fail(tree.root(), options);
    ASSERT_TRUE(loaded.host);
    Analysis analysis = loaded.host->snapshot();
    auto file = analysis.vfs().file_id(tree / "src/m5.rs");
    ASSERT_TRUE(file);
    auto parsed = analysis.db().tree(*file);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(summary(*parsed), expected) << "load " << load;
    std::lock_guard lock(handed_mutex);
    handed.clear();
  }
  stop = true;
  other.join();
}

}  // namespace
}  // namespace kovix::rust_engine
