#include "bridge/engine_state.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An engine that knows a fixed set of paths and records what it is given.
class FakeHost : public EngineHost {
 public:
  explicit FakeHost(std::vector<fs::path> known, std::chrono::milliseconds delay = 0ms)
      : known_(std::move(known)), delay_(delay) {}
  std::optional<EngineFileId> file_id(const fs::path& path) const override {
    for (std::size_t i = 0; i < known_.size(); ++i) {
      if (known_[i] == path) return static_cast<EngineFileId>(i);
    }
    return std::nullopt;
  }
  void set_file_text(EngineFileId file, std::string text) override { texts[file] = std::move(text); }
  std::vector<lsp::Diagnostic> file_diagnostics(EngineFileId file) override {
    std::this_thread::sleep_for(delay_);
    lsp::Diagnostic d;
    d.message = "about " + texts[file];
    return {d};
  }
  std::map<EngineFileId, std::string> texts;

 private:
  std::vector<fs::path> known_;
  std::chrono::milliseconds delay_;
};

struct Handles {
  EngineHandle engine = std::make_shared<runtime::PoisonableMutex<EngineState>>();
  ReloadMarkerHandle marker = std::make_shared<runtime::PoisonableMutex<ReloadMarker>>();

  FakeHost* load(std::unique_ptr<FakeHost> host) {
    FakeHost* raw = host.get();
    (*engine->lock())->state = EngineState::Loaded{std::move(host)};
    return raw;
  }
  void set_state(EngineState state) { **engine->lock() = std::move(state); }
  void set_marker(ReloadMarker value) { **marker->lock() = value; }
  ReloadMarker marker_value() { return **marker->lock(); }
  std::size_t state_index() { return (*engine->lock())->state.index(); }
  void ensure() { ensure_workspace(lsp::Client(), engine, *marker, "/p", fs::path("/p/.kovix/build/a.rs")); }
};

constexpr std::size_t kNotLoaded = 0, kLoading = 1, kLoaded = 2, kFailed = 3;

TEST(MarkReloadNeeded, KeepsTheFirstInstant) {
  runtime::PoisonableMutex<ReloadMarker> marker;
  Clock::time_point before = Clock::now();
  mark_reload_needed(marker);
  Clock::time_point first = **marker.lock().value();
  EXPECT_GE(first, before);
  std::this_thread::sleep_for(2ms);
  mark_reload_needed(marker);
  EXPECT_EQ(**marker.lock().value(), first);
}

TEST(EnsureWorkspace, ReloadRules) {
  struct Case {
    const char* name;
    std::size_t state;
    std::optional<std::chrono::milliseconds> marker_age;  // negative: in the future
    std::size_t state_after;
    bool marker_kept;
  };
  // No workspace load starts until the engine exists: NotLoaded stays NotLoaded.
  const Case cases[] = {
      {"not loaded without marker", kNotLoaded, std::nullopt, kNotLoaded, false},
      {"not loaded keeps an old marker", kNotLoaded, 900ms, kNotLoaded, true},
      {"loading is left alone", kLoading, 900ms, kLoading, true},
      {"failed with a young marker", kFailed, 300ms, kFailed, true},
      {"failed without marker", kFailed, std::nullopt, kFailed, false},
      {"failed with a due marker", kFailed, 600ms, kNotLoaded, false},
      {"loaded with a due marker", kLoaded, 600ms, kNotLoaded, false},
      {"loaded with a young marker", kLoaded, 100ms, kLoaded, true},
      {"a marker in the future is 0 ms old", kLoaded, -5000ms, kLoaded, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handles h;
    if (c.state == kLoading) h.set_state({EngineState::Loading{}});
    if (c.state == kFailed) h.set_state({EngineState::Failed{}});
    if (c.state == kLoaded) h.load(std::make_unique<FakeHost>(std::vector<fs::path>{}));
    ReloadMarker marker;
    if (c.marker_age) marker = Clock::now() - *c.marker_age;
    h.set_marker(marker);
    h.ensure();
    EXPECT_EQ(h.state_index(), c.state_after);
    EXPECT_EQ(h.marker_value(), c.marker_kept ? marker : std::nullopt);
  }
}

TEST(EnsureWorkspace, DoesNothingWhileTheEngineIsBusy) {
  Handles h;
  h.set_state({EngineState::Failed{}});
  ReloadMarker old = Clock::now() - 10s;
  h.set_marker(old);
  {
    auto held = h.engine->lock();
    h.ensure();
  }
  EXPECT_EQ(h.state_index(), kFailed);
  EXPECT_EQ(h.marker_value(), old);
}

TEST(RefreshFiles, StopsAtTheFirstFileThatCannotBeRefreshed) {
  testing::TempTree tree;
  fs::path a = tree.write("a.rs", "fn a() {}");
  fs::path unknown = tree.write("b.rs", "fn b() {}");
  fs::path c = tree.write("c.rs", "fn c() {}");
  Handles h;
  FakeHost* host = h.load(std::make_unique<FakeHost>(std::vector<fs::path>{a, c}));
  refresh_files_task(h.engine, h.marker, {a, unknown, c});
  EXPECT_EQ(host->texts, (std::map<EngineFileId, std::string>{{0, "fn a() {}"}}));
  EXPECT_TRUE(h.marker_value().has_value());
}

TEST(RefreshFiles, UnreadableFilesAndOtherStates) {
  testing::TempTree tree;
  fs::path missing = tree / "gone.rs";
  Handles h;
  h.load(std::make_unique<FakeHost>(std::vector<fs::path>{missing}));
  refresh_files_task(h.engine, h.marker, {missing});
  EXPECT_TRUE(h.marker_value().has_value());

  Handles idle;
  refresh_files_task(idle.engine, idle.marker, {missing});
  EXPECT_FALSE(idle.marker_value().has_value());
}

TEST(EngineFileId, OnlyAbsoluteUtf8Paths) {
  FakeHost host({"relative.rs", "/p/\xFF.rs", "/p/a.rs"});
  EXPECT_FALSE(engine_file_id(host, "relative.rs"));
  EXPECT_FALSE(engine_file_id(host, "/p/\xFF.rs"));
  EXPECT_EQ(engine_file_id(host, "/p/a.rs"), 2u);
}

DiagnosticsTaskInput input(Handles& h, std::uint64_t change_number, std::uint64_t counter,
                           lsp::Client client = {}) {
  return {"/p/.kovix/build/a.rs", "module text", std::make_shared<std::atomic<std::uint64_t>>(counter),
          change_number,          h.engine,      h.marker,
          std::move(client)};
}

TEST(DiagnosticsTask, Answers) {
  Handles h;
  FakeHost* host = h.load(std::make_unique<FakeHost>(std::vector<fs::path>{"/p/.kovix/build/a.rs"}));
  auto answer = diagnostics_task(input(h, 4, 4));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->size(), 1u);
  EXPECT_EQ((*answer)[0].message, "about module text");
  EXPECT_EQ(host->texts[0], "module text");
}

TEST(DiagnosticsTask, NoAnswer) {
  {
    SCOPED_TRACE("another change was counted: no engine work");
    Handles h;
    FakeHost* host = h.load(std::make_unique<FakeHost>(std::vector<fs::path>{"/p/.kovix/build/a.rs"}));
    EXPECT_FALSE(diagnostics_task(input(h, 4, 5)));
    EXPECT_TRUE(host->texts.empty());
  }
  for (std::size_t state : {kNotLoaded, kLoading, kFailed}) {
    SCOPED_TRACE(state);
    Handles h;
    if (state == kLoading) h.set_state({EngineState::Loading{}});
    if (state == kFailed) h.set_state({EngineState::Failed{}});
    EXPECT_FALSE(diagnostics_task(input(h, 1, 1)));
    EXPECT_FALSE(h.marker_value().has_value());
  }
  {
    SCOPED_TRACE("a module the engine does not know marks a reload");
    Handles h;
    h.load(std::make_unique<FakeHost>(std::vector<fs::path>{"/p/.kovix/build/other.rs"}));
    EXPECT_FALSE(diagnostics_task(input(h, 1, 1)));
    EXPECT_TRUE(h.marker_value().has_value());
  }
}

TEST(DiagnosticsTask, ReportsASlowEngine) {
  EXPECT_EQ(slow_diagnostics_message(1001, 3),
            "kovix-analyzer: slow diagnostics \xE2\x80\x94 lock 1001ms, rust-analyzer 3ms");
  auto channel = lsp::make_outgoing_channel();
  Handles h;
  h.load(std::make_unique<FakeHost>(std::vector<fs::path>{"/p/.kovix/build/a.rs"}, 1050ms));
  ASSERT_TRUE(diagnostics_task(input(h, 1, 1, channel.client)));
  auto received = channel.receiver.try_receive();
  ASSERT_TRUE(received);
  const nlohmann::json message = nlohmann::json::parse(received->text);
  EXPECT_EQ(message["method"], "window/logMessage");
  EXPECT_EQ(message["params"]["type"], 3);
  std::string text = message["params"]["message"];
  EXPECT_EQ(text.rfind("kovix-analyzer: slow diagnostics \xE2\x80\x94 lock 0ms, rust-analyzer 10", 0), 0u)
      << text;
}

TEST(DiagnosticsTask, FastEngineSendsNothing) {
  auto channel = lsp::make_outgoing_channel();
  Handles h;
  h.load(std::make_unique<FakeHost>(std::vector<fs::path>{"/p/.kovix/build/a.rs"}));
  ASSERT_TRUE(diagnostics_task(input(h, 1, 1, channel.client)));
  EXPECT_FALSE(channel.receiver.try_receive());
}

}  // namespace
}  // namespace kovix::bridge
