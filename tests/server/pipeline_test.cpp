#include "server/pipeline.hpp"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

#include "protocol/uri.hpp"
#include "runtime/runtime.hpp"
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

TEST(CombineDiagnostics, MovesEngineDiagnosticsOntoComponentLines) {
  const codegen::LineMap map = {std::nullopt, 4, 4, std::nullopt, 9};
  const std::string component = "[view]\ncol\ncol\ncol\ncol\ncol\ncol\ncol\ncol\nrow gap:8\n";
  auto combined =
      combine_diagnostics({engine_diagnostic(0, 0, "header"), engine_diagnostic(1, 4, "spans lines"),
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
    in.log_client = backend->client;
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
      ComponentDiagnostics answer = co_await on_document_change(f.backend, "untitled:a", text);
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

}  // namespace
}  // namespace kovix::server
