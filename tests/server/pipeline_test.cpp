#include "server/pipeline.hpp"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

#include "bridge/diagnostic_mapping.hpp"
#include "protocol/uri.hpp"
#include "runtime/runtime.hpp"
#include "server/dispatcher.hpp"
#include "support/temp_tree.hpp"

namespace kovix::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

lsp::Diagnostic engine_diagnostic(std::uint32_t start_line, std::uint32_t end_line, std::string message) {
  lsp::Diagnostic d;
  d.range = {{start_line, 3}, {end_line, 9}};
  d.severity = lsp::DiagnosticSeverity::Warning;
  d.code = lsp::NumberOrString(std::string("unused_variables"));
  d.source = std::string(bridge::kEngineLabel);
  d.message = std::move(message);
  return d;
}

lsp::Diagnostic component_diagnostic(std::uint32_t line, std::string message) {
  lsp::Diagnostic d;
  d.range = {{line, 0}, {line, component::kWholeLineEnd}};
  d.severity = lsp::DiagnosticSeverity::Error;
  d.message = std::move(message);
  return d;
}

TEST(PlaceEngineDiagnostics, MovesEngineDiagnosticsOntoComponentLines) {
  const codegen::LineMap map = {std::nullopt, 4, 4, std::nullopt, 9};
  const std::string component = "[view]\ncol\ncol\ncol\ncol\ncol\ncol\ncol\ncol\nrow gap:8\n";
  auto combined = bridge::place_engine_diagnostics(
      {engine_diagnostic(0, 0, "header"), engine_diagnostic(1, 4, "spans lines"),
       engine_diagnostic(3, 3, "made-up line"), engine_diagnostic(4, 4, "last"),
       engine_diagnostic(5, 5, "beyond the map")},
      "", map, {}, component);
  ASSERT_EQ(combined.size(), 5u);
  lsp::Diagnostic moved = engine_diagnostic(1, 4, "spans lines");
  moved.range = {{4, 0}, {4, 3}};
  EXPECT_EQ(combined[1], moved);
  // Nothing is dropped: a line without component line goes to the nearest one above in its
  // section, or to the section's header.
  const std::vector<std::pair<std::string, lsp::Range>> placed = {
      {"header", {{0, 0}, {0, 6}}}, {"spans lines", {{4, 0}, {4, 3}}},    {"made-up line", {{4, 0}, {4, 3}}},
      {"last", {{9, 0}, {9, 9}}},   {"beyond the map", {{9, 0}, {9, 9}}},
  };
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(combined[i].message, placed[i].first);
    EXPECT_EQ(combined[i].range, placed[i].second) << placed[i].first;
  }
}

// Findings move with the lines an edit moves and go where it touched: the cases name the edit
// between the two texts; the findings sit on the lines of the first.
TEST(CarryAcrossEdit, FindingsFollowTheirLinesAndLeaveTheEditedOnes) {
  const std::string before = "a\nb\nc\nd\n";
  struct Case {
    const char* name;
    std::string after;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lines;  // start and end line of each kept, in order
  };
  const std::vector<Case> cases = {
      {"unchanged", before, {{0, 0}, {1, 2}, {2, 2}, {3, 3}}},
      {"a line inserted above the first", "x\na\nb\nc\nd\n", {{1, 1}, {2, 3}, {3, 3}, {4, 4}}},
      {"two lines inserted between b and c", "a\nb\nx\ny\nc\nd\n", {{0, 0}, {4, 4}, {5, 5}}},
      {"line b removed", "a\nc\nd\n", {{0, 0}, {1, 1}, {2, 2}}},
      {"line c edited", "a\nb\nC\nd\n", {{0, 0}, {3, 3}}},
      {"line d split in two", "a\nb\nc\nd1\nd2\n", {{0, 0}, {1, 2}, {2, 2}}},
      {"a line added at the end", "a\nb\nc\nd\ne\n", {{0, 0}, {1, 2}, {2, 2}, {3, 3}}},
      {"everything replaced", "x\n", {}},
  };
  // One on line 0, one over lines 1 and 2, one on 2, one on 3.
  std::vector<lsp::Diagnostic> findings = {engine_diagnostic(0, 0, "on a"), engine_diagnostic(1, 2, "b to c"),
                                           engine_diagnostic(2, 2, "on c"), engine_diagnostic(3, 3, "on d")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
    for (const lsp::Diagnostic& d : carry_across_edit(findings, before, c.after)) {
      kept.emplace_back(d.range.start.line, d.range.end.line);
      // Only the lines move.
      EXPECT_EQ(d.range.start.character, 3u);
      EXPECT_EQ(d.range.end.character, 9u);
    }
    EXPECT_EQ(kept, c.lines);
  }
}

// An engine that knows one module and reports one warning on its second line.
class OneWarningHost : public bridge::EngineHost {
 public:
  std::optional<bridge::EngineFileId> file_id(const fs::path& path) const override {
    return path == "/p/.kovix/build/app.rs" ? std::optional<bridge::EngineFileId>(7) : std::nullopt;
  }
  void set_file_text(bridge::EngineFileId, std::string) override {}
  std::vector<lsp::Diagnostic> file_diagnostics(bridge::EngineFileId) override {
    return {engine_diagnostic(1, 1, "unused variable")};
  }
};

constexpr const char* kUri = "file:///p/src/app.rsx";
constexpr const char* kText = "[view]\ncol\n";

struct Fixture {
  lsp::OutgoingChannel channel = lsp::make_outgoing_channel();
  std::shared_ptr<Backend> backend = Backend::create(channel.client);

  Fixture() {
    (*backend->engine->lock())->workspaces["/p"] =
        bridge::EngineState::Loaded{std::make_unique<OneWarningHost>()};
  }

  PublishDiagnosticsInput input(std::uint64_t change_number) {
    PublishDiagnosticsInput in;
    in.uri = kUri;
    in.snapshot = std::make_shared<const std::string>(kText);
    in.component_diagnostics = std::make_shared<const lsp::DiagnosticsText>(
        lsp::diagnostics_text({component_diagnostic(1, "finding")}));
    in.change_number = change_number;
    in.generated_path = "/p/.kovix/build/app.rs";
    in.generated_text = "mod app;\nlet x = 1;\n";
    in.line_map = {std::nullopt, 1};
    in.client = backend->client;
    in.documents = backend->documents;
    in.engine = backend->engine;
    in.change_counter = backend->change_counter;
    in.reload_marker = backend->reload_marker;
    return in;
  }

  // Runs the task to its end, after `before` has changed the store, and gives what it sent.
  std::vector<json> run(PublishDiagnosticsInput in, const std::function<void(Documents&)>& before) {
    runtime::Runtime rt;
    rt.block_on([&]() -> asio::awaitable<void> {
      {
        auto documents = co_await backend->documents->write();
        before(*documents);
      }
      co_await publish_diagnostics_task(std::move(in));
    }());
    std::vector<json> sent;
    while (auto message = channel.receiver.try_receive()) sent.push_back(json::parse(message->text));
    return sent;
  }
};

TEST(PublishDiagnosticsTask, PublishesTheCombinedListForTheSameText) {
  Fixture f;
  f.backend->change_counter->store(3);
  auto sent = f.run(f.input(3), [](Documents& d) { update_document(d, kUri, kText); });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(sent[0]["params"]["uri"], kUri);
  const json& list = sent[0]["params"]["diagnostics"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["message"], "finding");
  EXPECT_EQ(list[1]["message"], "unused variable");
  EXPECT_EQ(list[1]["range"],
            json::parse(R"({"start":{"line":1,"character":0},"end":{"line":1,"character":3}})"));
  EXPECT_EQ(list[1]["code"], "unused_variables");
  EXPECT_EQ(list[1]["severity"], 2);
  EXPECT_EQ(list[1]["source"], "kovix-analyzer");
}

TEST(PublishDiagnosticsTask, PublishesNothingForStaleResults) {
  struct Case {
    const char* name;
    std::uint64_t counter;
    std::function<void(Documents&)> before;
  };
  const Case cases[] = {
      {"the text changed since", 3,
       [](Documents& d) {
         update_document(d, kUri, kText);
         update_document(d, kUri, "[view]\nrow\n");
       }},
      {"the latest text does not parse", 3,
       [](Documents& d) {
         update_document(d, kUri, kText);
         update_document(d, kUri, "[View]\n");
       }},
      {"the document was closed", 3,
       [](Documents& d) {
         update_document(d, kUri, kText);
         close_document(d, kUri);
       }},
      {"the document was never open", 3, [](Documents&) {}},
      {"another change was counted", 4, [](Documents& d) { update_document(d, kUri, kText); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.backend->change_counter->store(c.counter);
    EXPECT_TRUE(f.run(f.input(3), c.before).empty());
  }
}

TEST(PublishDiagnosticsTask, NothingWithoutALoadedEngine) {
  Fixture f;
  **f.backend->engine->lock() = bridge::EngineState{};
  auto sent = f.run(f.input(0), [](Documents& d) { update_document(d, kUri, kText); });
  EXPECT_TRUE(sent.empty());
}

TEST(OnDocumentChange, CountsEveryChangeAndAnswersWithoutAPath) {
  Fixture f;
  std::vector<std::vector<lsp::Diagnostic>> answers;
  runtime::Runtime rt;
  rt.block_on([&]() -> asio::awaitable<void> {
    // "untitled:" URIs give no file path: the checks run without project settings.
    for (const char* text :
         {"[View]\n", "[view]\ncol @card\n", "[style]\n@card: pad:1\n[view]\ncol @card\n"}) {
      ComponentDiagnostics answer = (co_await on_document_change(f.backend, "untitled:a", text)).diagnostics;
      std::vector<lsp::Diagnostic> read;
      lsp::Decoder decoder;
      EXPECT_TRUE(from_json(json::parse("[" + answer->elements() + "]"), read, decoder));
      EXPECT_EQ(read.size(), answer->count());
      answers.push_back(std::move(read));
    }
  }());
  EXPECT_EQ(f.backend->change_counter->load(), 3u);
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_EQ(answers[0].size(), 1u);
  EXPECT_EQ(answers[0][0].message, "content before [logic]: add a [logic] section header");
  // A whole line ends at the line's length, which every client draws.
  EXPECT_EQ(answers[0][0].range, (lsp::Range{{0, 0}, {0, 6}}));
  ASSERT_EQ(answers[1].size(), 1u);
  EXPECT_EQ(answers[1][0].message, "Style class `@card` is not defined in [style]");
  EXPECT_EQ(answers[1][0].severity, lsp::DiagnosticSeverity::Warning);
  EXPECT_TRUE(answers[2].empty());
  EXPECT_FALSE(f.channel.receiver.try_receive());
}

// A burst of changes costs one generation: a change whose text has been replaced before its
// generation starts is not generated, even when the latest text holds the same bytes (that
// change generates for itself). Each generation of this component publishes its generator error.
TEST(OnDocumentChange, GeneratesOnlyTheLatestOfABurst) {
  testing::TempTree project;
  project.write("Cargo.toml", "[package]\nname = \"burst\"\nversion = \"0.1.0\"\n");
  const std::string uri = lsp::path_to_uri(project.write("src/app.rsx")).value();
  const std::string with_error = "[view]\ncol\n    text \"a\" bogus:1\n";
  const std::string other = "[view]\ncol\n    text \"b\" bogus:1\n";
  Fixture f;
  // A workspace that is there already, so that nothing is loaded.
  (*f.backend->engine->lock())->workspaces[project.root()] =
      bridge::EngineState::Loaded{std::make_unique<OneWarningHost>()};
  runtime::Runtime rt;
  rt.block_on([&]() -> asio::awaitable<void> {
    {
      // Generations wait for this turn, so all three changes are stored before the first starts.
      auto held = co_await f.backend->generation->write();
      for (const std::string& text : {with_error, other, with_error})
        co_await on_document_change(f.backend, uri, text);
      // The generations start and queue behind this turn.
      for (int i = 0; i < 3; ++i)
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
    // The generations queue in change order: this turn comes after all of them.
    auto turn = co_await f.backend->generation->write();
  }());
  std::vector<json> published;
  while (auto message = f.channel.receiver.try_receive()) published.push_back(json::parse(message->text));
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["params"]["uri"], uri);
  ASSERT_EQ(published[0]["params"]["diagnostics"].size(), 1u);
  EXPECT_EQ(published[0]["params"]["diagnostics"][0]["range"]["start"]["line"], 2);
}

// An engine that knows one module and reports an error where the module calls `broken()`, on
// whichever line the text it was last given holds that call.
class BrokenCallHost : public bridge::EngineHost {
 public:
  explicit BrokenCallHost(fs::path module) : module_(std::move(module)) {}
  std::optional<bridge::EngineFileId> file_id(const fs::path& path) const override {
    return path == module_ ? std::optional<bridge::EngineFileId>(1) : std::nullopt;
  }
  void set_file_text(bridge::EngineFileId, std::string text) override { text_ = std::move(text); }
  std::vector<lsp::Diagnostic> file_diagnostics(bridge::EngineFileId) override {
    const std::size_t at = text_.find("broken()");
    if (at == std::string::npos) return {};
    const std::size_t line_start = text_.rfind('\n', at) + 1;
    const auto line = static_cast<std::uint32_t>(std::count(text_.begin(), text_.begin() + at, '\n'));
    const auto character = static_cast<std::uint32_t>(at - line_start);
    lsp::Diagnostic d;
    d.range = {{line, character}, {line, character + 6}};
    d.severity = lsp::DiagnosticSeverity::Error;
    d.code = lsp::NumberOrString(std::string("E0425"));
    d.source = std::string(bridge::kEngineLabel);
    d.message = kBrokenMessage;
    return {d};
  }
  static constexpr const char* kBrokenMessage = "cannot find function `broken` in this scope";

 private:
  fs::path module_;
  std::string text_;
};

// The next diagnostics publication the client gets (other messages are passed over).
asio::awaitable<json> next_publication(lsp::OutgoingChannel& channel) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (int waits = 0; waits < 2000; ++waits) {
    while (auto message = channel.receiver.try_receive()) {
      json sent = json::parse(message->text);
      if (sent.value("method", "") == "textDocument/publishDiagnostics") co_return sent;
    }
    timer.expires_after(std::chrono::milliseconds(5));
    co_await timer.async_wait(asio::use_awaitable);
  }
  ADD_FAILURE() << "no publication came";
  co_return json();
}

// The start lines of the published diagnostics that carry `message`.
std::vector<unsigned> lines_with(const json& publication, std::string_view message) {
  std::vector<unsigned> lines;
  if (!publication.is_object()) return lines;
  for (const json& d : publication["params"]["diagnostics"]) {
    if (d.value("message", "") == message) lines.push_back(d["range"]["start"]["line"].get<unsigned>());
  }
  return lines;
}

// An error the engine found in [logic] stays on through a change, on the line it moved to: the
// change's first publication already holds it there, and the engine's own for the new text
// replaces it rather than adding a second.
TEST(DidChange, TheFirstPublicationKeepsTheEnginesFindingsWhereTheirLinesWent) {
  testing::TempTree project;
  project.write("Cargo.toml", "[package]\nname = \"keep\"\nversion = \"0.1.0\"\n");
  const std::string uri = lsp::path_to_uri(project.write("src/app.rsx")).value();
  Fixture f;
  (*f.backend->engine->lock())->workspaces[project.root()] =
      bridge::EngineState::Loaded{std::make_unique<BrokenCallHost>(project / ".kovix/build/app.rs")};
  const std::string opened = "[logic]\nlet x = broken();\n\n[view]\ncol\n";
  const std::string inserted = "[logic]\nlet y = 1;\nlet x = broken();\n\n[view]\ncol\n";
  const std::string on_its_line = "[logic]\nlet y = 1;\nlet x = broken(); \n\n[view]\ncol\n";
  const std::string_view message = BrokenCallHost::kBrokenMessage;
  std::vector<json> published;
  runtime::Runtime rt;
  rt.block_on([&]() -> asio::awaitable<void> {
    co_await handle_notification(
        f.backend, "textDocument/didOpen",
        {{"textDocument", {{"uri", uri}, {"languageId", "rsx"}, {"version", 1}, {"text", opened}}}});
    published.push_back(co_await next_publication(f.channel));  // the component's
    published.push_back(co_await next_publication(f.channel));  // with the engine's
    for (const std::string* text : {&inserted, &on_its_line}) {
      co_await handle_notification(
          f.backend, "textDocument/didChange",
          {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", {{{"text", *text}}}}});
      published.push_back(co_await next_publication(f.channel));
      published.push_back(co_await next_publication(f.channel));
    }
  }());
  ASSERT_EQ(published.size(), 6u);
  EXPECT_EQ(lines_with(published[0], message), std::vector<unsigned>{});
  EXPECT_EQ(lines_with(published[1], message), std::vector<unsigned>{1});
  // A line inserted above: the finding moves down with its line at once.
  EXPECT_EQ(lines_with(published[2], message), std::vector<unsigned>{2});
  EXPECT_EQ(lines_with(published[3], message), std::vector<unsigned>{2});
  // An edit of its own line: gone until the engine has looked at the new line.
  EXPECT_EQ(lines_with(published[4], message), std::vector<unsigned>{});
  EXPECT_EQ(lines_with(published[5], message), std::vector<unsigned>{2});
}

}  // namespace
}  // namespace kovix::server
