/*
 * Tests engine_task, which puts a question to the loaded workspace that knows a generated module,
 * along with the helpers that turn component positions into places in that module. Engine holds
 * the engine state, the reload marker and a client. Its load stores a fake host as the Loaded
 * workspace of a root, and its ask wraps a module path, a generated text and a ModulePlace into an
 * EngineTaskInput. Each question functor forwards to the QueryHost it holds, which records the
 * offsets it is asked. The tests check when an answer comes at all, when a reload is marked, how a
 * held engine lock delays, warms, pauses or drops questions, and how view offsets and logic lines
 * are forwarded.
 */
#include "bridge/engine_queries.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/result_mapping.hpp"
#include "runtime/runtime.hpp"
#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;

// Lies under /p, the root Engine::load uses by default, so a host loaded there is the workspace of
// this module's own Cargo root.
const fs::path kModule = "/p/.kovix/build/card.rs";

// A loaded engine that knows a fixed set of paths, records what it is asked, and answers hovers
// and references from tables keyed by offset (the test's questions ask it; its snapshot is empty).
class QueryHost : public EngineHost, public EngineQueries {
 public:
  explicit QueryHost(std::vector<fs::path> known) : known_(std::move(known)) {}
  // A path's id is its index in the list it was built with, so the second known path is id 1. A
  // path not in the list gives nullopt, which is how a test makes a module unknown.
  std::optional<EngineFileId> file_id(const fs::path& path) const override {
    for (std::size_t i = 0; i < known_.size(); ++i) {
      if (known_[i] == path) return static_cast<EngineFileId>(i);
    }
    return std::nullopt;
  }
  // Keeps the text by id so a test can see what the task handed the engine, for example texts[0]
  // after a hover at kModule.
  void set_file_text(EngineFileId file, std::string text) override { texts[file] = std::move(text); }
  std::vector<lsp::Diagnostic> file_diagnostics(EngineFileId) override { return {}; }

  rust_engine::Analysis snapshot() override { return analysis.snapshot(); }

  // Records the offset before the lookup, so an offset with no table entry still shows as asked;
  // such an offset answers nullopt.
  std::optional<std::vector<EngineLocation>> references(std::uint32_t offset) {
    asked.push_back(offset);
    auto it = reference_answers.find(offset);
    if (it == reference_answers.end()) return std::nullopt;
    return it->second;
  }
  // The delay is read once, before hovers_started is raised, so another thread sees a hover under
  // way while this one sleeps, possibly holding the engine lock. The offset is recorded only after
  // the sleep, and the answer names it: offset 3 gives "at 3".
  std::optional<lsp::Hover> hover(std::uint32_t offset) {
    const std::chrono::milliseconds delay = hover_delay;
    ++hovers_started;
    std::this_thread::sleep_for(delay);
    asked.push_back(offset);
    return lsp::Hover{lsp::MarkupContent{lsp::MarkupKind::Markdown, "at " + std::to_string(offset)}, {}};
  }
  std::vector<EngineInlayHint> inlay_hints() { return {{"i32", 1, 3, 9, false, false}}; }

  // Any path under /dep/ counts as outside the workspace, so the references test can mark one
  // location of two.
  bool in_workspace(const fs::path& path) const override { return !path.native().starts_with("/dep/"); }
  bool has_cold_revision() const override { return cold; }
  // Clears the cold flag and counts each call, so a test can tell whether a warming ran and how
  // many times.
  void warm() override {
    cold = false;
    ++warmed;
  }

  std::map<EngineFileId, std::string> texts;
  std::vector<std::uint32_t> asked;
  std::map<std::uint32_t, std::vector<EngineLocation>> reference_answers;
  std::chrono::milliseconds hover_delay{0};
  // The counters and flags are atomic because the test thread reads them while the task's thread,
  // or the background pool, writes them.
  std::atomic<int> hovers_started{0};
  std::atomic<bool> cold{false};  // what has_cold_revision tells
  std::atomic<int> warmed{0};
  rust_engine::AnalysisHost analysis;

 private:
  std::vector<fs::path> known_;
};

// An engine that knows files but answers no queries.
class PlainHost : public EngineHost {
 public:
  // Every path is id 0 here, so every module is known and the task reaches the host, which still
  // has no queries to answer with.
  std::optional<EngineFileId> file_id(const fs::path&) const override { return 0; }
  void set_file_text(EngineFileId, std::string) override {}
  std::vector<lsp::Diagnostic> file_diagnostics(EngineFileId) override { return {}; }
};

// The questions of the tests, put to the QueryHost that answers them; none is asked of a host
// without queries.
struct Hover {
  QueryHost* host = nullptr;
  // The host pointer is null by default. Tests that pass Hover{} rely on engine_task answering
  // before it runs the question.
  std::optional<lsp::Hover> operator()(const rust_engine::Analysis&, rust_engine::FilePosition at) const {
    return host->hover(at.offset);
  }
};
struct References {
  QueryHost* host = nullptr;
  std::optional<std::vector<EngineLocation>> operator()(const rust_engine::Analysis&,
                                                        rust_engine::FilePosition at) const {
    return host->references(at.offset);
  }
};
struct Completions {
  std::vector<lsp::CompletionItem> operator()(const rust_engine::Analysis&, rust_engine::FilePosition) const {
    return {};
  }
};
struct InlayHints {
  QueryHost* host = nullptr;
  std::vector<EngineInlayHint> operator()(const rust_engine::Analysis&, rust_engine::FilePosition) const {
    return host->inlay_hints();
  }
};

// The answer as the engine gave it.
struct AsIs {
  // Lets ask default its mapping: an answer with has_value, such as an optional hover, passes
  // through unchanged. Any other answer is wrapped in an optional, so a vector of hints becomes an
  // optional vector.
  template <typename Answer>
  auto operator()(Answer answer, const auto&) const {
    if constexpr (requires { answer.has_value(); }) {
      return answer;
    } else {
      return std::optional<Answer>(std::move(answer));
    }
  }
};

struct Engine {
  EngineHandle engine = std::make_shared<runtime::PoisonableMutex<EngineState>>();
  ReloadMarkerHandle marker = std::make_shared<runtime::PoisonableMutex<ReloadMarker>>();
  lsp::OutgoingChannel channel = lsp::make_outgoing_channel();
  // A copy of the channel's client, so messages the task sends can be read back from
  // channel.receiver.
  lsp::Client client = channel.client;

  // Returns the raw host before ownership moves into the engine state. The pointer stays usable as
  // long as that workspace keeps the host.
  template <typename Host>
  Host* load(std::unique_ptr<Host> host, const fs::path& root = "/p") {
    Host* raw = host.get();
    (*engine->lock())->workspaces[root] = EngineState::Loaded{std::move(host)};
    return raw;
  }
  // True once something has set the reload marker.
  bool marked() { return (*marker->lock())->has_value(); }
  // engine_task about the module at `path` with the generated text, its answer as given.
  template <typename Question, typename Mapping = AsIs>
  auto ask(Question question, ModulePlace place, std::string text, const fs::path& path = kModule,
           Mapping mapping = {}) {
    // The source text is empty and the place is passed in as given, so no component mapping is
    // involved; only the module path and generated text reach the engine.
    EngineTaskInput input{
        GeneratedComponent{path, std::move(text), {}, {}, 0}, "", {client, engine, marker}, place};
    return engine_task(std::move(input), question, mapping);
  }
};

TEST(EngineTask, AnswersNothingUnlessLoaded) {
  // State 0 leaves /p absent, 1 makes it Loading and 2 Failed. In none of them is anything
  // answered or a reload marked.
  for (int state = 0; state < 3; ++state) {
    Engine e;
    if (state == 1) (*e.engine->lock())->workspaces["/p"] = EngineState::Loading{};
    if (state == 2) (*e.engine->lock())->workspaces["/p"] = EngineState::Failed{};
    EXPECT_EQ(e.ask(Hover{}, ViewOffset{3}, "fn a() {}"), std::nullopt) << state;
    EXPECT_FALSE(e.marked()) << state;
  }
}

TEST(EngineTask, AnUnknownModuleMarksAReload) {
  testing::TempTree tree;
  Engine e;
  // The host knows only src/other.rs, while the module exists on disk under the same root. That
  // makes the module unknown to a loaded workspace: a reload is marked and no question is asked.
  QueryHost* host =
      e.load(std::make_unique<QueryHost>(std::vector<fs::path>{tree / "src/other.rs"}), tree.root());
  const fs::path module = tree.write(".kovix/build/card.rs", "fn a() {}");
  EXPECT_EQ(e.ask(Hover{host}, ViewOffset{3}, "fn a() {}", module), std::nullopt);
  EXPECT_TRUE(e.marked());
  EXPECT_TRUE(host->asked.empty());
}

// A module is asked about only in the workspace of its own Cargo root: a workspace loaded at
// another root neither answers for it nor reloads for it (its own root's load does).
TEST(EngineTask, AModuleOfAnotherCargoRootIsNotAskedInTheLoadedWorkspace) {
  testing::TempTree tree;
  Engine e;
  const fs::path module = tree.write(".kovix/build/card.rs", "fn a() {}");
  // Loaded at /p, while the module lies under the temporary tree's root, so this workspace is not
  // the module's own.
  QueryHost* other = e.load(std::make_unique<QueryHost>(std::vector<fs::path>{module}));
  EXPECT_EQ(e.ask(Hover{other}, ViewOffset{3}, "fn a() {}", module), std::nullopt);
  EXPECT_FALSE(e.marked());
  EXPECT_TRUE(other->asked.empty());

  QueryHost* own = e.load(std::make_unique<QueryHost>(std::vector<fs::path>{module}), tree.root());
  EXPECT_TRUE(e.ask(Hover{own}, ViewOffset{3}, "fn a() {}", module));
  EXPECT_EQ(own->asked, std::vector<std::uint32_t>{3});
  EXPECT_TRUE(other->asked.empty());
}

TEST(EngineTask, HandsTheGeneratedTextToTheEngineAndAsksAtTheOffset) {
  Engine e;
  QueryHost* host = e.load(std::make_unique<QueryHost>(std::vector<fs::path>{kModule}));
  auto hover = e.ask(Hover{host}, ViewOffset{3}, "fn a() {}");
  ASSERT_TRUE(hover);
  EXPECT_EQ(hover->contents, lsp::HoverContents(lsp::MarkupContent{lsp::MarkupKind::Markdown, "at 3"}));
  EXPECT_EQ(host->texts[0], "fn a() {}");
  EXPECT_FALSE(e.marked());
}

TEST(EngineTaskOnALogicLine, ThePositionBecomesAnOffsetOfTheGeneratedText) {
  struct Case {
    const char* name;
    std::uint32_t line;
    std::uint32_t character;
    std::optional<std::uint32_t> asked;
  };
  const std::string text = "line zero\n    let x = 1;\n";
  const std::vector<Case> cases = {
      {"inside the line", 1, 8, 18},
      {"beyond the end of its line: the end, before the line feed", 1, 400, 24},
      {"a line past the text", 2, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    QueryHost* host = e.load(std::make_unique<QueryHost>(std::vector<fs::path>{kModule}));
    auto hover = e.ask(Hover{host}, LogicPosition{c.line, c.character}, text);
    EXPECT_EQ(hover.has_value(), c.asked.has_value());
    EXPECT_EQ(host->asked, c.asked ? std::vector<std::uint32_t>{*c.asked} : std::vector<std::uint32_t>{});
  }
}

TEST(EngineTask, AnEngineWithoutQueriesGivesTheEmptyAnswers) {
  Engine e;
  e.load(std::make_unique<PlainHost>());
  // A host without queries answers each question with its empty value: an empty vector for
  // completions and hints, nullopt for a hover.
  EXPECT_EQ(e.ask(Completions{}, ViewOffset{0}, "x"), std::vector<lsp::CompletionItem>{});
  EXPECT_EQ(e.ask(Hover{}, ViewOffset{0}, "x"), std::nullopt);
  EXPECT_EQ(e.ask(InlayHints{}, WholeModule{}, "x"), std::vector<EngineInlayHint>{});
}

TEST(EngineTaskAboutTheModule, AnswersTheWholeModulesHints) {
  Engine e;
  // Before any load there is no answer at all, unlike the empty vector a loaded host without
  // queries gives.
  EXPECT_EQ(e.ask(InlayHints{}, WholeModule{}, "x"), std::nullopt);
  QueryHost* host = e.load(std::make_unique<QueryHost>(std::vector<fs::path>{kModule}));
  EXPECT_EQ(e.ask(InlayHints{host}, WholeModule{}, "x"),
            (std::vector<EngineInlayHint>{{"i32", 1, 3, 9, false, false}}));
}

TEST(ReferencesAtTwo, AsksAtOneOrTwoOffsets) {
  const EngineLocation a{"/p/src/main.rs", {{1, 2}, {1, 6}}, 10, 14};
  const EngineLocation b{"/p/src/lib.rs", {{3, 0}, {3, 4}}, 30, 34};
  Engine e;
  QueryHost* host = e.load(std::make_unique<QueryHost>(std::vector<fs::path>{kModule}));
  host->reference_answers[20] = {a, b};

  // With no second offset, the second list is empty. Only offset 20 is looked up, which holds both
  // locations.
  auto only_first = e.ask(ReferencesAtTwo{References{host}, 20, std::nullopt}, WholeModule{}, "text", kModule,
                          MarkInWorkspace{});
  ASSERT_TRUE(only_first);
  EXPECT_EQ(only_first->first, (std::vector<EngineLocation>{a, b}));
  EXPECT_TRUE(only_first->second.empty());

  // Nothing found at the first offset is an empty list, not a missing answer.
  auto both =
      e.ask(ReferencesAtTwo{References{host}, 5, 20}, WholeModule{}, "text", kModule, MarkInWorkspace{});
  // Offset 5 has no table entry, so the host answers nullopt there; it arrives as an empty first
  // list beside the second offset's answer.
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->first.empty());
  EXPECT_EQ(both->second, (std::vector<EngineLocation>{a, b}));
}

TEST(ReferencesAtTwo, MarksTheLocationsOutsideTheWorkspace) {
  const EngineLocation own{"/p/src/main.rs", {{1, 2}, {1, 6}}, 10, 14};
  const EngineLocation dependency{"/dep/src/lib.rs", {{3, 0}, {3, 4}}, 30, 34};
  Engine e;
  QueryHost* host = e.load(std::make_unique<QueryHost>(std::vector<fs::path>{kModule}));
  host->reference_answers[20] = {own, dependency};
  auto found = e.ask(ReferencesAtTwo{References{host}, 20, std::nullopt}, WholeModule{}, "text", kModule,
                     MarkInWorkspace{});
  ASSERT_TRUE(found);
  ASSERT_EQ(found->first.size(), 2u);
  // The own location lies under /p and the dependency under /dep/, which QueryHost::in_workspace
  // reports as outside.
  EXPECT_TRUE(found->first[0].in_workspace);
  EXPECT_FALSE(found->first[1].in_workspace);
}

// A question that leaves the engine a revision to compute has it computed behind its answer, on the
// background pool, unless another question waits for the engine by then and computes it itself.
TEST(EngineTask, ARevisionAQuestionLeftColdIsWarmedWhenNobodyWaits) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    bool cold;
    bool waiting;  // another question waits for the engine state lock when the first ends
    int warmed;
  };
  const Case cases[] = {
      {"nothing to compute", false, false, 0},
      {"a cold revision, nobody waiting", true, false, 1},
      {"a cold revision, a question waiting", true, true, 0},
  };
  for (const Case& c : cases) {
    // A fresh runtime per case provides the background pool a warming runs on.
    runtime::Runtime runtime;
    Engine e;
    QueryHost* host = e.load(std::make_unique<QueryHost>(std::vector<fs::path>{kModule}));
    host->cold = c.cold;
    std::optional<std::thread> waiter;
    if (c.waiting) {
      // A 200 ms hover keeps the first question inside the engine long enough for the waiter to
      // start and queue on the lock.
      host->hover_delay = 200ms;
      std::thread asking([&] { e.ask(Hover{host}, ViewOffset{1}, "fn a() {}"); });
      while (host->hovers_started == 0) std::this_thread::sleep_for(1ms);
      // The next question, behind the first: its snapshot takes the cold revision in.
      waiter.emplace([&] {
        // The waiter clears the cold flag with the lock held, as the next question's snapshot
        // would take the revision in.
        auto held = e.engine->lock();
        host->cold = false;
      });
      while (e.engine->waiting() == 0) std::this_thread::sleep_for(1ms);
      asking.join();
    } else {
      EXPECT_TRUE(e.ask(Hover{host}, ViewOffset{1}, "fn a() {}")) << c.name;
    }
    // A warming runs on the pool after the answer, so the test waits up to 2 s for it to reach the
    // expected count.
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (host->warmed < c.warmed && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
    if (waiter) waiter->join();
    std::this_thread::sleep_for(100ms);  // a warming that should not come has had its time
    EXPECT_EQ(host->warmed, c.warmed) << c.name;
  }
}

TEST(EngineTask, AQueryHoldingTheLockDelaysTheNextAndLeavesEnsureWorkspaceAlone) {
  using namespace std::chrono_literals;
  runtime::Runtime runtime;
  Engine e;
  QueryHost* host = e.load(std::make_unique<QueryHost>(std::vector<fs::path>{kModule}));
  host->hover_delay = 1500ms;  // the second query waits well over 1000 ms even on a slow machine
  (*e.engine->lock())->loader = [](const fs::path&,
                                   EngineLog) -> Result<std::unique_ptr<EngineHost>, LoadError> {
    ADD_FAILURE() << "no load may start while a query holds the lock";
    return Err(LoadError{});
  };
  **e.marker->lock() = std::chrono::steady_clock::now() - 10s;  // a reload is due

  std::thread first([&] { e.ask(Hover{host}, ViewOffset{1}, "fn a() {}"); });
  while (host->hovers_started == 0) std::this_thread::sleep_for(1ms);
  const auto before = std::chrono::steady_clock::now();
  // Called while the first hover sleeps inside the engine; it must return at once and leave the
  // due marker set.
  ensure_workspace(e.client, e.engine, *e.marker, "/p", kModule);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms) << "ensure_workspace never waits for the lock";
  EXPECT_TRUE(e.marked()) << "the due marker waits for the next ensure_workspace";

  // The second hover does not sleep but waits for the lock about 1.5 s. Its log therefore shows a
  // lock wait of four or more digits, while the first query's log shows an engine time of four or
  // more digits.
  host->hover_delay = 0ms;
  auto second = e.ask(Hover{host}, LogicPosition{0, 2}, "fn a() {}");
  first.join();
  EXPECT_TRUE(second);
  std::vector<std::string> logs;
  // Only the two slow-query messages are expected on the channel, in the order the questions
  // ended.
  while (auto message = e.channel.receiver.try_receive())
    logs.push_back(nlohmann::json::parse(message->text)["params"]["message"]);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(std::regex_match(logs[0],
                               std::regex("kovix-analyzer: slow \\[view\\] query \xE2\x80\x94 lock [0-9]+ms, "
                                          "kovix-analyzer [0-9]{4,}ms")))
      << logs[0];
  EXPECT_TRUE(std::regex_match(logs[1], std::regex("kovix-analyzer: slow \\[logic\\] query \xE2\x80\x94 lock "
                                                   "[0-9]{4,}ms, kovix-analyzer [0-9]+ms")))
      << logs[1];
}

// A question that reaches its checkpoints (as a long search does between slices) until `go_on`
// says stop, or for a few seconds at most; counts them.
struct Pausing {
  std::atomic<bool>* go_on = nullptr;
  std::atomic<int>* checkpoints = nullptr;
  // Loops through pauses, each one a checkpoint where a waiting task may take the engine, until
  // go_on is cleared or 5 s pass. It then answers 1.
  std::optional<int> operator()(const rust_engine::Analysis& analysis, rust_engine::FilePosition) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (*go_on && std::chrono::steady_clock::now() < until) {
      analysis.pause();
      ++*checkpoints;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
  }
};

TEST(EngineTaskPauses, AWaitingQuestionGoesFirstAndTheLongOneGoesOn) {
  Engine e;
  QueryHost* host = e.load(std::make_unique<QueryHost>(std::vector<fs::path>{kModule}));
  std::atomic<bool> go_on{true};
  std::atomic<int> checkpoints{0};
  std::optional<int> long_answer;
  std::thread first([&] { long_answer = e.ask(Pausing{&go_on, &checkpoints}, ViewOffset{0}, "fn a() {}"); });
  while (checkpoints == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Runs while the first still holds the question open: it went first at a checkpoint.
  auto hovered = e.ask(Hover{host}, ViewOffset{3}, "fn a() {}");
  // Checkpoints seen by the time the hover returned. Two more show that the long question resumed
  // after yielding.
  const int seen_at_hover = checkpoints;
  // The checkpoint it paused at may count only now; a second one shows it went round again.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (checkpoints < seen_at_hover + 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int seen_after = checkpoints;
  go_on = false;
  first.join();
  EXPECT_TRUE(hovered);
  EXPECT_EQ(long_answer, 1) << "the long question answers after it let the other one go";
  EXPECT_GE(seen_after, seen_at_hover + 2) << "the long question went on after the hover";
}

TEST(EngineTaskPauses, AWorkspaceDroppedDuringAPauseDropsTheAnswer) {
  Engine e;
  e.load(std::make_unique<QueryHost>(std::vector<fs::path>{kModule}));
  std::atomic<bool> go_on{true};
  std::atomic<int> checkpoints{0};
  // Starts at 7 so the test can see ask overwrite it with nullopt rather than leave it alone.
  std::optional<int> long_answer = 7;
  std::thread first([&] { long_answer = e.ask(Pausing{&go_on, &checkpoints}, ViewOffset{0}, "fn a() {}"); });
  while (checkpoints == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  (*e.engine->lock())->workspaces["/p"] = EngineState::NotLoaded{};  // a reload took it away
  // Joined while go_on is still true, so the task must end without it: either the pause leaves the
  // question once the workspace is gone, or the question's 5 s limit runs out.
  first.join();
  go_on = false;
  EXPECT_EQ(long_answer, std::nullopt);
  // Dropping the answer must not leave the engine mutex poisoned.
  EXPECT_FALSE(e.engine->is_poisoned());
}

TEST(SlowQueryMessage, OnlyAboveOneSecond) {
  // A message comes only when one of the two times is above 1000 ms; exactly 1000 ms gives none.
  EXPECT_EQ(slow_query_message("[view]", 1000, 10), std::nullopt);
  EXPECT_EQ(slow_query_message("[logic]", 0, 1000), std::nullopt);
  EXPECT_EQ(slow_query_message("[view]", 1001, 10),
            "kovix-analyzer: slow [view] query \xE2\x80\x94 lock 1001ms, kovix-analyzer 10ms");
  EXPECT_EQ(slow_query_message("[logic]", 3, 2500),
            "kovix-analyzer: slow [logic] query \xE2\x80\x94 lock 3ms, kovix-analyzer 2500ms");
}

TEST(Forwarding, ViewOffsetsThroughTheFirstSpanThatHoldsThem) {
  // The cases read each span as view offset, length and generated offset. Offset 51 lies past the
  // first span's 40..50, so it maps through the second: 300 + (51 − 45) = 306. Offset 66 lies past
  // the second span's end at 65 and before 70, so it has no match.
  const std::vector<codegen::SourceSpan> spans = {{40, 10, 120}, {45, 20, 300}, {70, 0, 500}};
  struct Case {
    const char* name;
    std::uint32_t offset;
    std::optional<std::uint32_t> generated;
  };
  const std::vector<Case> cases = {
      {"start of a span", 40, 120},
      {"inside", 43, 123},
      {"end, included", 50, 130},
      {"both spans hold it: the first wins", 47, 127},
      {"only the second holds it", 51, 306},
      {"an empty span holds its offset", 70, 500},
      {"before every span", 39, std::nullopt},
      {"between spans", 66, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(forward_view_offset(spans, c.offset), c.generated) << c.name;
  }
}

TEST(Forwarding, LogicLinesThroughTheFirstMatchingLineMapEntry) {
  const codegen::LineMap map = {std::nullopt, 3, 4, 3, std::nullopt};
  EXPECT_EQ(forward_logic_line(map, 3), 1u);
  EXPECT_EQ(forward_logic_line(map, 4), 2u);
  EXPECT_EQ(forward_logic_line(map, 0), std::nullopt);
}

TEST(Forwarding, TheLogicColumnMovesFourRightAndSaturates) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(forward_logic_character(0), 4u);
  // Adds 4 but never wraps: max − 4 reaches max exactly, and anything above it stays at max.
  EXPECT_EQ(forward_logic_character(kMax - 4), kMax);
  EXPECT_EQ(forward_logic_character(kMax - 3), kMax);
  EXPECT_EQ(forward_logic_character(kMax), kMax);
}

}  // namespace
}  // namespace kovix::bridge
