#include "bridge/engine_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/runtime.hpp"
#include "rust_engine/def/database.hpp"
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
  ~FakeHost() override {
    if (dropped) *dropped = true;
  }
  std::optional<EngineFileId> file_id(const fs::path& path) const override {
    for (std::size_t i = 0; i < known_.size(); ++i) {
      if (known_[i] == path) return static_cast<EngineFileId>(i);
    }
    return std::nullopt;
  }
  void set_file_text(EngineFileId file, std::string text) override {
    texts[file] = std::move(text);
    if (auto then = std::exchange(after_text, nullptr)) then();
  }
  std::optional<EngineFileId> add_file(const fs::path& path, std::string text) override {
    if (!takes_files) return std::nullopt;
    known_.push_back(path);
    const auto id = static_cast<EngineFileId>(known_.size() - 1);
    texts[id] = std::move(text);
    return id;
  }
  bool remove_file(const fs::path& path) override {
    removed.push_back(path);
    return file_id(path).has_value();
  }
  bool takes_file(const fs::path& path) const override { return path.extension() == ".rs"; }
  std::vector<lsp::Diagnostic> file_diagnostics(EngineFileId file) override {
    std::this_thread::sleep_for(delay_);
    ++diagnostics_asked;
    lsp::Diagnostic d;
    d.message = "about " + texts[file];
    return {d};
  }
  std::optional<std::vector<lsp::Diagnostic>> diagnostics_pausing(EngineFileId file,
                                                                  std::function<void()> pause) override {
    const std::string before = texts[file];
    if (auto run = std::exchange(while_diagnosing, nullptr)) {
      try {
        run(pause);
      } catch (const rust_engine::Cancelled&) {
        return std::nullopt;
      }
    }
    if (texts[file] != before) return std::nullopt;  // as the engine's cancellation by a change
    return file_diagnostics(file);
  }
  class Parse : public TextParse {
   public:
    Parse(std::string text, std::function<void()> on_run)
        : text(std::move(text)), on_run(std::move(on_run)) {}
    void run() override {
      if (on_run) on_run();
      ran = true;
    }
    std::string text;
    std::function<void()> on_run;
    bool ran = false;
  };
  std::unique_ptr<TextParse> prepare_text(const fs::path& path, std::string text) const override {
    if (!parses_apart) return nullptr;
    if (auto id = file_id(path); id && texts.count(*id) && texts.at(*id) == text) return nullptr;
    return std::make_unique<Parse>(std::move(text), on_parse);
  }
  std::optional<EngineFileId> take_parsed_text(const fs::path& path,
                                               std::unique_ptr<TextParse> parse) override {
    auto* made = dynamic_cast<Parse*>(parse.get());
    if (!made || !made->ran) return std::nullopt;
    ++parses_taken;
    std::optional<EngineFileId> id = file_id(path);
    if (!id) {
      known_.push_back(path);
      id = static_cast<EngineFileId>(known_.size() - 1);
    }
    texts[*id] = std::move(made->text);
    return id;
  }
  std::map<EngineFileId, std::string> texts;
  bool parses_apart = false;       // prepare_text makes parses, which take_parsed_text takes in
  std::function<void()> on_parse;  // run by each parse made
  int parses_taken = 0;
  // Run once by the next diagnostics_pausing with its pause, before the diagnostics.
  std::function<void(const std::function<void()>&)> while_diagnosing;
  std::function<void()> after_text;  // run once, after the next new text is taken
  int diagnostics_asked = 0;
  std::shared_ptr<bool> dropped;  // set when the host is destroyed
  bool takes_files = false;       // add_file takes every file in
  std::vector<fs::path> removed;

 private:
  std::vector<fs::path> known_;
  std::chrono::milliseconds delay_;
};

using LoadResult = Result<std::unique_ptr<EngineHost>, LoadError>;

// Stands in for the workspace load: each load waits at a gate the test opens, records its root, and
// gives what `outcome` makes of it.
struct FakeLoads {
  std::mutex mutex;
  std::condition_variable opened;
  bool gate_open = true;
  std::vector<fs::path> roots;
  std::function<LoadResult(const fs::path&, const EngineLog&)> outcome = [](const fs::path&,
                                                                            const EngineLog&) {
    return LoadResult(std::unique_ptr<EngineHost>(std::make_unique<FakeHost>(std::vector<fs::path>{})));
  };

  WorkspaceLoader loader(const std::shared_ptr<FakeLoads>& self) {
    return [self](const fs::path& root, EngineLog log) {
      std::unique_lock lock(self->mutex);
      self->roots.push_back(root);
      self->opened.wait(lock, [&] { return self->gate_open; });
      auto make = self->outcome;
      lock.unlock();
      return make(root, log);
    };
  }
  void set_gate(bool open) {
    std::lock_guard lock(mutex);
    gate_open = open;
    opened.notify_all();
  }
  std::size_t load_count() {
    std::lock_guard lock(mutex);
    return roots.size();
  }
};

constexpr std::size_t kNotLoaded = 0, kLoading = 1, kLoaded = 2, kFailed = 3;

struct Handles {
  runtime::Runtime runtime;  // first: destroyed last, after the loads it runs have ended
  EngineHandle engine = std::make_shared<runtime::PoisonableMutex<EngineState>>();
  ReloadMarkerHandle marker = std::make_shared<runtime::PoisonableMutex<ReloadMarker>>();
  std::shared_ptr<FakeLoads> loads = std::make_shared<FakeLoads>();
  lsp::OutgoingChannel channel = lsp::make_outgoing_channel();

  Handles() { (*engine->lock())->loader = loads->loader(loads); }
  ~Handles() { loads->set_gate(true); }

  FakeHost* load(std::unique_ptr<FakeHost> host, const fs::path& root = "/p") {
    FakeHost* raw = host.get();
    (*engine->lock())->workspaces[root] = EngineState::Loaded{std::move(host)};
    return raw;
  }
  template <typename S>
  void set_state(S state, const fs::path& root = "/p") {
    (*engine->lock())->workspaces[root] = std::move(state);
  }
  void set_marker(ReloadMarker value) { **marker->lock() = value; }
  ReloadMarker marker_value() { return **marker->lock(); }
  std::size_t state_index(const fs::path& root = "/p") { return (*engine->lock())->at(root).index(); }
  void ensure(const fs::path& root = "/p",
              std::optional<fs::path> warm_up = fs::path("/p/.kovix/build/a.rs")) {
    ensure_workspace(channel.client, engine, *marker, root, std::move(warm_up));
  }
  // Waits until the root's state is `index`; false when it is not within a few seconds.
  bool wait_state(std::size_t index, const fs::path& root = "/p") {
    for (auto end = Clock::now() + 5s; Clock::now() < end; std::this_thread::sleep_for(2ms)) {
      if (state_index(root) == index) return true;
    }
    return false;
  }
  // The log messages sent so far, as (type, text).
  std::vector<std::pair<int, std::string>> logs() {
    std::vector<std::pair<int, std::string>> out;
    while (auto sent = channel.receiver.try_receive()) {
      const nlohmann::json message = nlohmann::json::parse(sent->text);
      if (message["method"] == "window/logMessage")
        out.emplace_back(message["params"]["type"], message["params"]["message"]);
    }
    return out;
  }
};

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
  // Loads wait at a closed gate, so a load started here is still Loading when looked at.
  const Case cases[] = {
      {"not loaded without marker starts a load", kNotLoaded, std::nullopt, kLoading, false},
      {"not loaded keeps an old marker", kNotLoaded, 900ms, kLoading, true},
      {"loading is left alone", kLoading, 900ms, kLoading, true},
      {"failed with a young marker", kFailed, 300ms, kFailed, true},
      {"failed without marker", kFailed, std::nullopt, kFailed, false},
      {"failed with a due marker reloads", kFailed, 600ms, kLoading, false},
      {"loaded with a due marker reloads", kLoaded, 600ms, kLoading, false},
      {"loaded with a marker of exactly 500 ms reloads", kLoaded, 500ms, kLoading, false},
      {"loaded with a marker under 500 ms", kLoaded, 400ms, kLoaded, true},
      {"loaded with a young marker", kLoaded, 100ms, kLoaded, true},
      {"a marker in the future is 0 ms old", kLoaded, -5000ms, kLoaded, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handles h;
    h.loads->set_gate(false);
    if (c.state == kLoading) h.set_state(EngineState::Loading{});
    if (c.state == kFailed) h.set_state(EngineState::Failed{});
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
  h.set_state(EngineState::Failed{});
  ReloadMarker old = Clock::now() - 10s;
  h.set_marker(old);
  {
    auto held = h.engine->lock();
    h.ensure();
  }
  EXPECT_EQ(h.state_index(), kFailed);
  EXPECT_EQ(h.marker_value(), old);
}

// A workspace asked for while the engine is busy is not forgotten: its load starts once the
// engine is free, without the caller waiting for it.
TEST(EnsureWorkspace, AWorkspaceAskedForWhileTheEngineIsBusyLoadsOnceItIsFree) {
  Handles h;
  {
    auto held = h.engine->lock();
    h.ensure("/q", std::nullopt);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ((*held)->at("/q").index(), kNotLoaded);
  }
  EXPECT_TRUE(h.wait_state(kLoaded, "/q") || h.state_index("/q") == kLoading) << h.state_index("/q");
}

TEST(EnsureWorkspace, EachCargoRootHasAWorkspaceOfItsOwn) {
  std::vector<fs::path> ready;  // before the handles: a load still running at the end calls the hook
  std::mutex ready_mutex;
  Handles h;
  (*h.engine->lock())->on_ready = [&](const fs::path& root) {
    std::lock_guard lock(ready_mutex);
    ready.push_back(root);
  };
  h.loads->outcome = [](const fs::path& root, const EngineLog&) {
    return LoadResult(std::unique_ptr<EngineHost>(
        std::make_unique<FakeHost>(std::vector<fs::path>{root / ".kovix/build/a.rs"})));
  };
  h.ensure("/p", std::nullopt);
  ASSERT_TRUE(h.wait_state(kLoaded, "/p"));
  h.ensure("/q", std::nullopt);  // another root loads beside the first instead of waiting for a reload
  ASSERT_TRUE(h.wait_state(kLoaded, "/q"));
  EXPECT_EQ(h.state_index("/p"), kLoaded);
  EXPECT_EQ(h.loads->roots, (std::vector<fs::path>{"/p", "/q"}));
  {
    auto guard = h.engine->lock();
    EngineHost* p = (*guard)->host_of_module("/p/.kovix/build/a.rs");
    EngineHost* q = (*guard)->host_of_module("/q/.kovix/build/a.rs");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_NE(p, q);
    EXPECT_EQ((*guard)->host_of_module("/r/.kovix/build/a.rs"), nullptr);
    EXPECT_EQ((*guard)->host_of_module("/p/src/a.rs"), nullptr);
  }
  {
    std::lock_guard lock(ready_mutex);
    EXPECT_EQ(ready, (std::vector<fs::path>{"/p", "/q"}));
  }

  // A due marker names no root: every settled workspace goes, one still loading stays, and only
  // the asking root loads again at once.
  h.loads->set_gate(false);
  h.set_state(EngineState::Loading{}, "/r");
  h.set_marker(Clock::now() - 1s);
  h.ensure("/q", std::nullopt);
  EXPECT_EQ(h.state_index("/q"), kLoading);
  EXPECT_EQ(h.state_index("/p"), kNotLoaded);
  EXPECT_EQ(h.state_index("/r"), kLoading);
  EXPECT_FALSE(h.marker_value().has_value());
}

TEST(LoadWorkspaceTask, AFailedLoadIsNotAnnouncedAsReady) {
  std::atomic<int> ready{0};
  Handles h;
  (*h.engine->lock())->on_ready = [&](const fs::path&) { ++ready; };
  h.loads->outcome = [](const fs::path&, const EngineLog&) { return LoadResult(Err(LoadError{{"no"}})); };
  h.ensure("/p", std::nullopt);
  ASSERT_TRUE(h.wait_state(kFailed));
  EXPECT_EQ(ready.load(), 0);
}

// The Cargo.lock a load's cargo writes is the load's: its watched-file event calls for no reload,
// during the load or after it, until the lock changes again. A failed load leaves no lock of its own.
TEST(OwnLockWrite, WhileALoadRunsAndAsItLeftTheLock) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failed load" : "a load");
    testing::TempTree tree;
    const fs::path lock = tree.write("Cargo.lock", "version = 3\n");
    Handles h;
    if (fails)
      h.loads->outcome = [](const fs::path&, const EngineLog&) { return LoadResult(Err(LoadError{})); };
    EXPECT_FALSE(is_own_lock_write(lock)) << "before any load";
    h.loads->set_gate(false);
    h.ensure(tree.root(), std::nullopt);
    for (auto end = Clock::now() + 5s; h.loads->load_count() == 0 && Clock::now() < end;)
      std::this_thread::sleep_for(1ms);
    tree.write("Cargo.lock", "version = 3\n# as the load's cargo resolved\n");
    EXPECT_TRUE(is_own_lock_write(lock)) << "while it loads";
    h.loads->set_gate(true);
    ASSERT_TRUE(h.wait_state(fails ? kFailed : kLoaded, tree.root()));
    EXPECT_EQ(is_own_lock_write(lock), !fails) << "after it";
    tree.write("Cargo.lock", "version = 3\n# after cargo update\n");
    EXPECT_FALSE(is_own_lock_write(lock)) << "changed since";
  }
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

TEST(RefreshFiles, EveryLoadedWorkspaceThatKnowsTheFileTakesIt) {
  testing::TempTree tree;
  fs::path shared = tree.write("shared.rs", "fn s() {}");
  fs::path own = tree.write("own.rs", "fn o() {}");
  Handles h;
  FakeHost* p = h.load(std::make_unique<FakeHost>(std::vector<fs::path>{shared}), "/p");
  FakeHost* q = h.load(std::make_unique<FakeHost>(std::vector<fs::path>{own, shared}), "/q");
  refresh_files_task(h.engine, h.marker, {shared, own});
  EXPECT_EQ(p->texts, (std::map<EngineFileId, std::string>{{0, "fn s() {}"}}));
  EXPECT_EQ(q->texts, (std::map<EngineFileId, std::string>{{0, "fn o() {}"}, {1, "fn s() {}"}}));
  EXPECT_FALSE(h.marker_value().has_value());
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

// The answers change once changed Rust files are in an answering workspace: the server is told once
// per task that took some in, after the engine state lock is let go; with no workspace, never.
TEST(RefreshFiles, OnceTheFilesAreTakenInTheServerIsToldWithoutTheLock) {
  testing::TempTree tree;
  fs::path a = tree.write("a.rs", "fn a() {}");
  fs::path b = tree.write("b.rs", "fn b() {}");
  const struct {
    const char* name;
    bool loaded;
    int told;
  } kCases[] = {{"a loaded workspace", true, 1}, {"no workspace", false, 0}};
  for (const auto& c : kCases) {
    Handles h;
    if (c.loaded) h.load(std::make_unique<FakeHost>(std::vector<fs::path>{a, b}));
    int told = 0;
    bool lock_free = true;
    (*h.engine->lock())->on_sources_changed = [&] {
      ++told;
      lock_free = lock_free && h.engine->try_lock().ok();
    };
    refresh_files_task(h.engine, h.marker, {a, b});
    EXPECT_EQ(told, c.told) << c.name;
    EXPECT_TRUE(lock_free) << c.name;
  }
}

// Tasks started while a question holds the engine keep one thread waiting for it: the others hand
// their files over and end, and the one that waits applies them all in the order they came.
TEST(RefreshFiles, TasksBehindAHeldEngineWaitOnOneThread) {
  testing::TempTree tree;
  std::vector<fs::path> paths;
  for (int i = 0; i < 12; ++i) paths.push_back(tree.write("f" + std::to_string(i) + ".rs", "fn f() {}"));
  const fs::path fresh = tree.write("src/fresh.rs", "fn fresh() {}");
  Handles h;
  auto owned = std::make_unique<FakeHost>(paths);
  owned->takes_files = true;
  FakeHost* host = h.load(std::move(owned));
  std::atomic<int> ended{0};
  std::vector<std::thread> tasks;
  {
    auto held = h.engine->lock();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      tasks.emplace_back([&, i] {
        refresh_files_task(h.engine, h.marker, {paths[i]});
        ++ended;
      });
    }
    tasks.emplace_back([&] {
      file_set_task(h.engine, h.marker, {fresh}, {paths[0]});
      ++ended;
    });
    const auto until = Clock::now() + 10s;
    while (ended.load() < static_cast<int>(tasks.size()) - 1 && Clock::now() < until)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ended.load(), static_cast<int>(tasks.size()) - 1)
        << "all but one ended while the engine was held";
    EXPECT_EQ(h.engine->waiting(), 1);
  }
  for (auto& task : tasks) task.join();
  EXPECT_EQ(host->texts.size(), paths.size() + 1);
  EXPECT_EQ(host->texts[static_cast<EngineFileId>(paths.size())], "fn fresh() {}");
  EXPECT_EQ(host->removed, (std::vector<fs::path>{paths[0]}));
  EXPECT_FALSE(h.marker_value().has_value());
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
    if (state == kLoading) h.set_state(EngineState::Loading{});
    if (state == kFailed) h.set_state(EngineState::Failed{});
    EXPECT_FALSE(diagnostics_task(input(h, 1, 1)));
    EXPECT_FALSE(h.marker_value().has_value());
  }
  {
    SCOPED_TRACE("a module the engine does not know marks a reload");
    testing::TempTree tree;
    const fs::path module = tree.write(".kovix/build/a.rs", "pub fn a() {}\n");
    Handles h;
    h.load(std::make_unique<FakeHost>(std::vector<fs::path>{tree / ".kovix/build/other.rs"}), tree.root());
    DiagnosticsTaskInput task = input(h, 1, 1);
    task.generated_path = module;
    EXPECT_FALSE(diagnostics_task(std::move(task)));
    EXPECT_TRUE(h.marker_value().has_value());
  }
}

// A task that comes for the engine while the diagnostics task holds it with the new text goes
// first; the diagnostics are still those of the task's text, and none when it counted a change.
TEST(DiagnosticsTask, AWaitingTaskGoesBeforeTheDiagnostics) {
  for (const bool counts_a_change : {false, true}) {
    SCOPED_TRACE(counts_a_change ? "the waiter counts a later change" : "a question about an older text");
    Handles h;
    FakeHost* host = h.load(std::make_unique<FakeHost>(std::vector<fs::path>{"/p/.kovix/build/a.rs"}));
    DiagnosticsTaskInput task = input(h, 1, 1);
    // Long enough that a loaded machine cannot run out the hand-over before the waiter is scheduled;
    // it ends as soon as the waiter has the lock.
    task.hand_over = std::chrono::seconds(30);
    const auto counter = task.change_counter;
    std::vector<std::string> order;  // written with the engine lock held
    std::thread waiter;
    host->after_text = [&] {
      order.push_back("text");
      waiter = std::thread([&] {
        auto guard = h.engine->lock();
        order.push_back("waiter");
        host->texts[0] = "an older text";
        if (counts_a_change) counter->fetch_add(1);
      });
      while (h.engine->waiting() == 0) std::this_thread::yield();
    };
    auto answer = diagnostics_task(std::move(task));
    waiter.join();
    if (counts_a_change) {
      EXPECT_FALSE(answer);
      EXPECT_EQ(host->diagnostics_asked, 0);
      EXPECT_EQ(order, (std::vector<std::string>{"text", "waiter"}));
      continue;
    }
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ((*answer)[0].message, "about module text");
    EXPECT_EQ(order, (std::vector<std::string>{"text", "waiter"}));
    EXPECT_EQ(host->diagnostics_asked, 1);
  }
}

// A large module text is parsed with the engine state lock let go, then taken in; a small one, or
// one the host holds already, is taken with the lock held as before.
TEST(DiagnosticsTask, ALargeModuleTextIsParsedWithTheEngineLetGo) {
  const std::string large(kParseApartBytes, 'x');
  struct Case {
    const char* name;
    std::string text;
    bool held_already;
    bool new_module;
    bool reload_meanwhile;  // another host replaces the module's while the text is parsed
    int parses_run;
    int parses_taken;
  };
  const std::vector<Case> cases = {
      {"a small text", "module text", false, false, false, 0, 0},
      {"a large text", large, false, false, false, 1, 1},
      {"a large text the host holds already", large, true, false, false, 0, 0},
      {"a large text of a module new to the host", large, false, true, false, 1, 1},
      {"a reload while it is parsed", large, false, false, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handles h;
    const fs::path module = "/p/.kovix/build/a.rs";
    auto made =
        std::make_unique<FakeHost>(c.new_module ? std::vector<fs::path>{} : std::vector<fs::path>{module});
    made->parses_apart = true;
    FakeHost* host = h.load(std::move(made));
    if (c.held_already) host->texts[0] = c.text;
    int parses_run = 0;
    bool lock_free = true;
    std::unique_ptr<FakeHost> replaced;  // kept alive to see it is left alone
    FakeHost* replacement = nullptr;
    host->on_parse = [&] {
      ++parses_run;
      auto guard = h.engine->try_lock();
      lock_free = lock_free && guard.ok();
      if (!guard.ok() || !c.reload_meanwhile) return;
      auto next = std::make_unique<FakeHost>(std::vector<fs::path>{module});
      replacement = next.get();
      auto& slot = std::get<EngineState::Loaded>((*guard)->workspaces.at("/p")).host;
      replaced.reset(static_cast<FakeHost*>(slot.release()));
      slot = std::move(next);
    };
    DiagnosticsTaskInput task = input(h, 1, 1);
    task.generated_text = c.text;
    auto answer = diagnostics_task(std::move(task));
    EXPECT_EQ(parses_run, c.parses_run);
    EXPECT_TRUE(lock_free) << "the parse ran with the engine held";
    EXPECT_EQ(host->parses_taken, c.parses_taken);
    FakeHost* answering = c.reload_meanwhile ? replacement : host;
    ASSERT_NE(answering, nullptr);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ((*answer)[0].message, "about " + c.text);
    EXPECT_EQ(answering->texts[*answering->file_id(module)], c.text);
    if (c.reload_meanwhile) EXPECT_EQ(replaced->diagnostics_asked, 0);
  }
}

// A task that comes with the text another task is parsing waits for that parse to be taken in
// instead of parsing the text again; both answer about it.
TEST(DiagnosticsTask, ATextBeingParsedIsParsedOnce) {
  Handles h;
  const fs::path module = "/p/.kovix/build/a.rs";
  const std::string large(kParseApartBytes, 'y');
  auto made = std::make_unique<FakeHost>(std::vector<fs::path>{module});
  made->parses_apart = true;
  FakeHost* host = h.load(std::move(made));
  int parses_run = 0;
  std::optional<std::vector<lsp::Diagnostic>> second_answer;
  std::thread second;
  host->on_parse = [&] {
    if (++parses_run > 1) return;
    second = std::thread([&] {
      DiagnosticsTaskInput task = input(h, 1, 1);
      task.generated_text = large;
      second_answer = diagnostics_task(std::move(task));
    });
    // Until the second task waits for this parse: it then holds what stands for it too, beside
    // the map and this task.
    for (;;) {
      {
        auto guard = h.engine->try_lock();
        if (!guard.ok()) continue;
        auto flight = (*guard)->parses_in_flight.find(module);
        if (flight == (*guard)->parses_in_flight.end()) {
          ADD_FAILURE() << "the parse is not listed";
          break;
        }
        if (flight->second.use_count() > 3) break;
      }
      std::this_thread::yield();
    }
  };
  DiagnosticsTaskInput task = input(h, 1, 1);
  task.generated_text = large;
  auto first_answer = diagnostics_task(std::move(task));
  second.join();
  EXPECT_EQ(parses_run, 1);
  EXPECT_EQ(host->parses_taken, 1);
  for (const auto* answer : {&first_answer, &second_answer}) {
    ASSERT_TRUE(*answer);
    ASSERT_EQ((*answer)->size(), 1u);
    EXPECT_EQ((**answer)[0].message, "about " + large);
  }
  EXPECT_TRUE((*h.engine->lock())->parses_in_flight.empty());
}

// While the diagnostics are computed, a task waiting for the engine takes it at their pauses. What
// it does there decides how they go on: a later change or another workspace ends them with no
// answer; a question that set another text of the module has them computed again on the task's.
TEST(DiagnosticsTask, AtTheirPausesWaitingTasksGoFirst) {
  struct Case {
    const char* name;
    // Run by the waiter with the engine held.
    std::function<void(EngineState&, FakeHost&, std::atomic<std::uint64_t>&)> waiter;
    bool answered;
    int diagnostics_asked;
  };
  std::vector<std::unique_ptr<EngineHost>> replaced;
  const std::vector<Case> cases = {
      {"a question in between", [](EngineState&, FakeHost&, std::atomic<std::uint64_t>&) {}, true, 1},
      {"a later change counted in between",
       [](EngineState&, FakeHost&, std::atomic<std::uint64_t>& counter) { counter.fetch_add(1); }, false, 0},
      {"a question about another text in between",
       [](EngineState&, FakeHost& host, std::atomic<std::uint64_t>&) { host.texts[0] = "an older text"; },
       true, 1},
      {"a reload in between",
       [&replaced](EngineState& state, FakeHost&, std::atomic<std::uint64_t>&) {
         auto& slot = std::get<EngineState::Loaded>(state.workspaces.at("/p")).host;
         replaced.push_back(std::move(slot));
         slot = std::make_unique<FakeHost>(std::vector<fs::path>{"/p/.kovix/build/a.rs"});
       },
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handles h;
    FakeHost* host = h.load(std::make_unique<FakeHost>(std::vector<fs::path>{"/p/.kovix/build/a.rs"}));
    DiagnosticsTaskInput task = input(h, 1, 1);
    task.hand_over = std::chrono::seconds(30);  // ends as soon as the waiter has the lock
    const auto counter = task.change_counter;
    std::vector<std::string> order;
    std::thread waiter;
    host->while_diagnosing = [&](const std::function<void()>& pause) {
      waiter = std::thread([&] {
        auto guard = h.engine->lock();
        order.push_back("waiter");
        c.waiter(**guard, *host, *counter);
      });
      while (h.engine->waiting() == 0) std::this_thread::yield();
      pause();
      order.push_back("after the pause");
    };
    auto answer = diagnostics_task(std::move(task));
    waiter.join();
    EXPECT_EQ(order.front(), "waiter");
    EXPECT_EQ(host->diagnostics_asked, c.diagnostics_asked);
    ASSERT_EQ(answer.has_value(), c.answered);
    if (!answer) continue;
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ((*answer)[0].message, "about module text");
  }
}

TEST(DiagnosticsTask, ReportsASlowEngine) {
  EXPECT_EQ(slow_diagnostics_message(1001, 3),
            "kovix-analyzer: slow diagnostics \xE2\x80\x94 lock 1001ms, kovix-analyzer 3ms");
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
  // The lock is free but taking it may cost a few milliseconds on a busy machine.
  EXPECT_THAT(text,
              ::testing::MatchesRegex("kovix-analyzer: slow diagnostics \xE2\x80\x94 lock [0-9]{1,2}ms, "
                                      "kovix-analyzer 1[0-9]{3}ms"));
}

TEST(DiagnosticsTask, FastEngineSendsNothing) {
  auto channel = lsp::make_outgoing_channel();
  Handles h;
  h.load(std::make_unique<FakeHost>(std::vector<fs::path>{"/p/.kovix/build/a.rs"}));
  ASSERT_TRUE(diagnostics_task(input(h, 1, 1, channel.client)));
  EXPECT_FALSE(channel.receiver.try_receive());
}

const std::regex kReady("kovix-analyzer: workspace ready in [0-9]+ms \\(\\+[0-9]+ms warm\\)");

TEST(LoadWorkspaceTask, OneLoadAnnouncedThenReadyWithTheWarmUpComputedOnce) {
  Handles h;
  const fs::path warm = "/p/.kovix/build/a.rs";
  auto host = std::make_shared<FakeHost*>(nullptr);
  h.loads->outcome = [host, warm](const fs::path&, const EngineLog&) {
    auto made = std::make_unique<FakeHost>(std::vector<fs::path>{warm});
    *host = made.get();
    return LoadResult(std::unique_ptr<EngineHost>(std::move(made)));
  };
  h.loads->set_gate(false);
  h.ensure("/p", warm);
  h.ensure("/p", warm);  // a second open while loading starts nothing
  EXPECT_EQ(h.state_index(), kLoading);
  h.loads->set_gate(true);
  ASSERT_TRUE(h.wait_state(kLoaded));
  EXPECT_EQ(h.loads->load_count(), 1u);
  EXPECT_EQ((*host)->diagnostics_asked, 1);
  auto logs = h.logs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0], (std::pair<int, std::string>{3, "kovix-analyzer: loading workspace at /p\xE2\x80\xA6"}));
  EXPECT_EQ(logs[1].first, 3);
  EXPECT_TRUE(std::regex_match(logs[1].second, kReady)) << logs[1].second;
}

// A client asks as soon as it reads that the workspace is ready: the message goes out only once
// the host is stored and answers.
TEST(LoadWorkspaceTask, ReadyIsSaidOnlyOnceTheHostAnswers) {
  Handles h;
  h.loads->set_gate(false);
  h.ensure("/p", std::nullopt);
  std::vector<std::pair<int, std::string>> logs;
  {
    auto held = h.engine->lock();  // the load cannot store its host meanwhile
    h.loads->set_gate(true);
    std::this_thread::sleep_for(100ms);  // time for the load to end and wait for the lock
    logs = h.logs();
    for (const auto& [type, text] : logs) EXPECT_FALSE(std::regex_match(text, kReady)) << text;
  }
  bool ready = false;
  for (auto end = Clock::now() + 5s; !ready && Clock::now() < end; std::this_thread::sleep_for(2ms)) {
    for (const auto& [type, text] : h.logs()) {
      if (std::regex_match(text, kReady)) {
        ready = true;
        EXPECT_EQ(h.state_index(), kLoaded);
      }
    }
  }
  EXPECT_TRUE(ready);
}

TEST(LoadWorkspaceTask, WithoutAWarmUpPathTheWarmTimeIsZero) {
  Handles h;
  h.ensure("/p", std::nullopt);
  ASSERT_TRUE(h.wait_state(kLoaded));
  auto logs = h.logs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(logs[1].second.ends_with("ms (+0ms warm)")) << logs[1].second;
}

// What the load itself logs (what it could not do as asked) also reaches the client, as a
// warning; what the loaded engine logs later only goes to standard error.
TEST(LoadWorkspaceTask, TheEnginesOwnLinesGoToStandardErrorAndTheLoadsNotesToTheClient) {
  Handles h;
  auto kept = std::make_shared<EngineLog>();
  h.loads->outcome = [kept](const fs::path&, const EngineLog& log) {
    log("cargo is not on PATH; loading /p as one crate");
    *kept = log;  // as an engine keeps its logger
    return LoadResult(std::unique_ptr<EngineHost>(std::make_unique<FakeHost>(std::vector<fs::path>{})));
  };
  ::testing::internal::CaptureStderr();
  h.ensure("/p", std::nullopt);
  ASSERT_TRUE(h.wait_state(kLoaded));
  (*kept)("hover failed");
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors,
            "kovix-analyzer: cargo is not on PATH; loading /p as one crate\nkovix-analyzer: hover failed\n");
  auto logs = h.logs();
  ASSERT_EQ(logs.size(), 3u) << "loading, the load's note and ready";
  EXPECT_EQ(logs[1].second, "kovix-analyzer: workspace load: cargo is not on PATH; loading /p as one crate");
  EXPECT_EQ(logs[1].first, static_cast<int>(lsp::kMessageWarning));
}

// Progress lines, during the load and from the loaded engine later, reach the client's log as
// type 4 and never standard error, where clients show them as errors.
TEST(LoadWorkspaceTask, ProgressLinesGoToTheClientsLogAndNotToStandardError) {
  Handles h;
  auto kept = std::make_shared<EngineLog>();
  h.loads->outcome = [kept](const fs::path&, const EngineLog& log) {
    log.progress("rust engine: standard library 1.63.0 from /lib");
    *kept = log;
    return LoadResult(std::unique_ptr<EngineHost>(std::make_unique<FakeHost>(std::vector<fs::path>{})));
  };
  ::testing::internal::CaptureStderr();
  h.ensure("/p", std::nullopt);
  ASSERT_TRUE(h.wait_state(kLoaded));
  kept->progress("rust engine: library crates read behind the workspace: 3 files");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto logs = h.logs();
  ASSERT_EQ(logs.size(), 4u) << "loading, the library, ready, the fill";
  EXPECT_EQ(logs[1], (std::pair<int, std::string>{
                         4, "kovix-analyzer: rust engine: standard library 1.63.0 from /lib"}));
  EXPECT_EQ(logs[2].first, 3);
  EXPECT_EQ(logs[3],
            (std::pair<int, std::string>{4,
                                         "kovix-analyzer: rust engine: library crates read behind the "
                                         "workspace: 3 files"}));
  // The kept logger does not hold the client: once the session's own is gone, lines are dropped.
  h.channel.client = lsp::Client();
  kept->progress("rust engine: later");
  EXPECT_EQ(h.logs().size(), 0u);
}

TEST(LoadWorkspaceTask, AFailedLoadLogsItsCausesAndIsRetriedOnlyThroughTheMarker) {
  Handles h;
  h.loads->outcome = [](const fs::path& root, const EngineLog&) {
    return LoadResult(Err(LoadError{{"cannot load the Cargo workspace at " + root.string(),
                                     "cannot parse Cargo.toml", "expected '=' at line 1, column 9"}}));
  };
  h.ensure("/p");
  ASSERT_TRUE(h.wait_state(kFailed));
  auto logs = h.logs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1],
            (std::pair<int, std::string>{1,
                                         "kovix-analyzer: workspace load failed: cannot load the Cargo "
                                         "workspace at /p: cannot parse Cargo.toml: expected '=' at "
                                         "line 1, column 9"}));
  // Another component of the same root asking does not retry.
  h.ensure("/p");
  EXPECT_EQ(h.state_index(), kFailed);
  EXPECT_EQ(h.loads->load_count(), 1u);
  // A watched Cargo.toml event marks a reload; the next ask 500 ms later loads again.
  h.loads->outcome = FakeLoads().outcome;
  mark_reload_needed(*h.marker);
  h.ensure("/p");
  EXPECT_EQ(h.loads->load_count(), 1u);
  std::this_thread::sleep_for(520ms);
  h.ensure("/p");
  ASSERT_TRUE(h.wait_state(kLoaded));
  EXPECT_EQ(h.loads->roots, (std::vector<fs::path>{"/p", "/p"}));
  EXPECT_FALSE(h.marker_value().has_value());
}

TEST(LoadWorkspaceTask, ALoaderThatThrowsFailsTheLoadInsteadOfLeavingItLoading) {
  struct Case {
    const char* name;
    std::function<LoadResult(const fs::path&, const EngineLog&)> outcome;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"an exception",
       [](const fs::path&, const EngineLog&) -> LoadResult {
         throw std::runtime_error("out of file handles");
       },
       "kovix-analyzer: workspace load failed: the load of /p stopped: out of file handles"},
      {"something that is no exception", [](const fs::path&, const EngineLog&) -> LoadResult { throw 42; },
       "kovix-analyzer: workspace load failed: the load of /p stopped"},
      {"no engine",
       [](const fs::path&, const EngineLog&) { return LoadResult(std::unique_ptr<EngineHost>()); },
       "kovix-analyzer: workspace load failed: the engine gave no workspace for /p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handles h;
    h.loads->outcome = c.outcome;
    h.ensure("/p");
    ASSERT_TRUE(h.wait_state(kFailed));
    auto logs = h.logs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1], (std::pair<int, std::string>{1, c.message}));
  }
}

TEST(LoadWorkspaceTask, TheResultIsStoredEvenAfterTheStateWasClearedAndDroppedOnAPoisonedLock) {
  {
    Handles h;
    h.loads->set_gate(false);
    h.ensure("/p", std::nullopt);
    h.set_state(EngineState::NotLoaded{});  // the read loop ended
    h.loads->set_gate(true);
    EXPECT_TRUE(h.wait_state(kLoaded));
  }
  {
    Handles h;
    auto dropped = std::make_shared<bool>(false);
    h.loads->outcome = [dropped](const fs::path&, const EngineLog&) {
      auto host = std::make_unique<FakeHost>(std::vector<fs::path>{});
      host->dropped = dropped;
      return LoadResult(std::unique_ptr<EngineHost>(std::move(host)));
    };
    h.loads->set_gate(false);
    h.ensure("/p", std::nullopt);
    try {
      auto guard = h.engine->lock();
      throw std::runtime_error("a fault while holding the lock");
    } catch (const std::runtime_error&) {
    }
    h.loads->set_gate(true);
    for (auto end = Clock::now() + 5s; !*dropped && Clock::now() < end;) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(*dropped);
    EXPECT_TRUE(h.engine->is_poisoned());
  }
}

TEST(UnknownModules, AReloadIsMarkedOnlyForAModuleOnDiskAndOncePerWriteOfIt) {
  testing::TempTree tree;
  const fs::path module = tree / ".kovix/build/card.rs";
  Handles h;
  h.load(std::make_unique<FakeHost>(std::vector<fs::path>{tree / "src/lib.rs"}), tree.root());
  auto ask = [&] {
    auto guard = h.engine->lock();
    return loaded_host_knowing(**guard, module, *h.marker);
  };
  auto marked = [&] {
    const bool was = h.marker_value().has_value();
    h.set_marker(std::nullopt);
    return was;
  };

  EXPECT_EQ(ask(), nullptr);
  EXPECT_FALSE(marked()) << "no file: a load would not find it either";

  tree.write(".kovix/build/card.rs", "pub fn card() {}\n");
  fs::last_write_time(module, fs::file_time_type::clock::now() - 1h);
  EXPECT_EQ(ask(), nullptr);
  EXPECT_TRUE(marked());
  EXPECT_EQ(ask(), nullptr);
  EXPECT_FALSE(marked()) << "the same write asks once";

  // A reload that still does not take the module in: no loop of reloads.
  h.set_marker(Clock::now() - 1s);
  h.ensure(tree.root(), std::nullopt);
  ASSERT_TRUE(h.wait_state(kLoaded, tree.root()));
  EXPECT_EQ(ask(), nullptr);
  EXPECT_FALSE(marked());

  // Written anew: one more reload.
  fs::last_write_time(module, fs::file_time_type::clock::now());
  EXPECT_EQ(ask(), nullptr);
  EXPECT_TRUE(marked());
}

TEST(UnknownModules, AModuleTheHostTakesInJoinsItWithoutAReload) {
  testing::TempTree tree;
  const fs::path module = tree.write(".kovix/build/panel.rs", "pub fn panel() {}\n");
  Handles h;
  auto host = std::make_unique<FakeHost>(std::vector<fs::path>{tree / "src/lib.rs"});
  host->takes_files = true;
  FakeHost* raw = h.load(std::move(host), tree.root());
  {
    auto guard = h.engine->lock();
    EXPECT_EQ(loaded_host_knowing(**guard, module, *h.marker, "pub fn panel() { 1; }\n"), raw);
    EXPECT_EQ(loaded_host_knowing(**guard, module, *h.marker), raw) << "known from now on";
  }
  EXPECT_EQ(raw->texts, (std::map<EngineFileId, std::string>{{1, "pub fn panel() { 1; }\n"}}));
  EXPECT_FALSE(h.marker_value().has_value());
}

TEST(EnsureWorkspace, TheWorkspaceAReloadReplacesAnswersUntilTheNewOneIsStored) {
  Handles h;
  const fs::path p_module = "/p/.kovix/build/a.rs", q_module = "/q/.kovix/build/a.rs";
  auto old_host = std::make_unique<FakeHost>(std::vector<fs::path>{p_module});
  auto old_dropped = std::make_shared<bool>(false);
  old_host->dropped = old_dropped;
  FakeHost* old_p = h.load(std::move(old_host), "/p");
  FakeHost* old_q = h.load(std::make_unique<FakeHost>(std::vector<fs::path>{q_module}), "/q");
  h.loads->outcome = [&](const fs::path& root, const EngineLog&) {
    return LoadResult(std::unique_ptr<EngineHost>(
        std::make_unique<FakeHost>(std::vector<fs::path>{root / ".kovix/build/a.rs"})));
  };
  h.loads->set_gate(false);
  h.set_marker(Clock::now() - 1s);
  h.ensure("/p", std::nullopt);
  ASSERT_EQ(h.state_index("/p"), kLoading);
  EXPECT_EQ(h.state_index("/q"), kNotLoaded);
  {
    auto guard = h.engine->lock();
    EXPECT_EQ(loaded_host_knowing(**guard, p_module, *h.marker), old_p);
    EXPECT_EQ(loaded_host_knowing(**guard, q_module, *h.marker), old_q) << "until /q is asked for again";
  }
  h.ensure("/p", std::nullopt);  // loading: left alone
  h.loads->set_gate(true);
  ASSERT_TRUE(h.wait_state(kLoaded, "/p"));
  EXPECT_EQ(h.loads->load_count(), 1u);
  {
    auto guard = h.engine->lock();
    EngineHost* fresh = loaded_host_knowing(**guard, p_module, *h.marker);
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old_p);
  }
  // The replaced host is freed once the load task has let the lock go, just after it stored the
  // new one: it may still be on its way out when the new state shows.
  for (auto end = Clock::now() + 5s; !*old_dropped && Clock::now() < end;) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(*old_dropped);
}

TEST(FileSetTask, FilesJoinAndLeaveEveryAnsweringWorkspace) {
  testing::TempTree tree;
  const fs::path known = tree.write("src/known.rs", "fn known() {}");
  const fs::path fresh = tree.write("src/fresh.rs", "fn fresh() {}");
  const fs::path other = tree.write("assets/notes.txt", "");
  struct Case {
    const char* name;
    bool takes_files;
    std::vector<fs::path> added, removed;
    std::map<EngineFileId, std::string> texts;
    bool reload;
  };
  const Case cases[] = {
      {"a new file joins", true, {fresh}, {}, {{1, "fn fresh() {}"}}, false},
      {"a known file is read again", false, {known}, {}, {{0, "fn known() {}"}}, false},
      {"a file the host does not take is left alone", false, {other}, {}, {}, false},
      {"one the host should take and cannot reloads", false, {fresh}, {}, {}, true},
      {"a file gone is let go", false, {}, {known}, {}, false},
  };
  for (const Case& c : cases) {
    Handles h;
    auto host = std::make_unique<FakeHost>(std::vector<fs::path>{known});
    host->takes_files = c.takes_files;
    FakeHost* raw = h.load(std::move(host), tree.root());
    file_set_task(h.engine, h.marker, c.added, c.removed);
    EXPECT_EQ(raw->texts, c.texts) << c.name;
    EXPECT_EQ(raw->removed, c.removed) << c.name;
    EXPECT_EQ(h.marker_value().has_value(), c.reload) << c.name;
  }
}

// What a check of the disk finds is acted on as watched-file events would be.
TEST(RecheckFiles, ChangedAddedAndRemovedSourcesComponentsAndManifests) {
  testing::TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  const fs::path lib = tree.write("src/lib.rs", "mod a;\n");
  const fs::path gone = tree.write("src/gone.rs", "");
  Handles h;
  auto host = std::make_unique<FakeHost>(std::vector<fs::path>{lib, gone});
  host->takes_files = true;
  FakeHost* raw = h.load(std::move(host), tree.root());
  EXPECT_TRUE(recheck_files_task(h.engine, h.marker).components.empty()) << "the first look";

  tree.write("src/lib.rs", "mod a;\nmod b;\n");
  const fs::path added = tree.write("src/b.rs", "fn b() {}\n");
  fs::remove(gone);
  tree.write("src/Card.rsx", "[view]\ncol\n");
  RecheckOutcome outcome = recheck_files_task(h.engine, h.marker);
  EXPECT_FALSE(outcome.reload);
  EXPECT_EQ(outcome.components, (std::vector<std::pair<fs::path, bool>>{{tree / "src/Card.rsx", false}}));
  EXPECT_EQ(raw->texts, (std::map<EngineFileId, std::string>{{0, "mod a;\nmod b;\n"}, {2, "fn b() {}\n"}}));
  EXPECT_EQ(raw->removed, (std::vector<fs::path>{gone}));
  EXPECT_FALSE(h.marker_value().has_value());

  tree.write("Cargo.toml", "[package]\nname = \"apps\"\n");
  tree.write("src/lib.rs", "mod a;\n");
  outcome = recheck_files_task(h.engine, h.marker);
  EXPECT_TRUE(outcome.reload);
  EXPECT_TRUE(h.marker_value().has_value());
  EXPECT_EQ(raw->texts.at(0), "mod a;\nmod b;\n") << "a reload reads the sources itself";
}

}  // namespace
}  // namespace kovix::bridge
