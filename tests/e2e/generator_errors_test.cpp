// The generator's own errors seen from a client: the compile_error! lines of a component's
// module are published as errors on the component lines they came from, on open and after every
// change, with or without the engine, after the markup diagnostics of the same change.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

using Found = std::vector<std::pair<int, std::string>>;

bool is_publish_for(const json& n, const std::string& uri) {
  return n.value("method", "") == "textDocument/publishDiagnostics" && n["params"].value("uri", "") == uri;
}

// Line and message of each error diagnostic, in order, with the message cut before its first ": ".
Found errors_of(const json& publish) {
  Found out;
  if (!publish.is_object()) return out;
  for (const json& d : publish["params"]["diagnostics"]) {
    if (d.value("severity", 0) != 1) continue;
    const std::string message = d["message"];
    out.emplace_back(d["range"]["start"]["line"].get<int>(), message.substr(0, message.find(": ")));
  }
  return out;
}

const std::string kUnknownAttribute = "`bogus` is not an attribute of `text`";
const std::string kNoViewport = "a `virtual` loop needs an enclosing `scroll`";
const std::string kPlainKey = "`for \u2026 key` has no effect here";
const std::string kBadSurface = "[preview] surface";

TEST(GeneratorErrors, PublishedOnTheirLinesOnOpenAndAfterEveryChange) {
  ProjectCopy p("pipeline_project");
  const std::string uri = p.uri("src/app.rsx");
  const std::string text =
      "[logic]\n"
      "let rows = signal(vec![1, 2]);\n"
      "[view]\n"
      "col\n"
      "    text \"a\" bogus:1\n"
      "    for row in $rows key row virtual row_height:20\n"
      "        text \"r\"\n"
      "    for x in items key x\n"
      "        text \"x\"\n"
      "[preview \"small\" surface:wide]\n"
      "col\n";
  const Found all = {{4, kUnknownAttribute}, {5, kNoViewport}, {7, kPlainKey}, {9, kBadSurface}};
  LspSession session;
  session.open(uri, text);
  // First the markup's own findings (none here), then the same list with the generator's errors.
  json first = session.next_notification([&](const json& n) { return is_publish_for(n, uri); });
  EXPECT_EQ(errors_of(first), Found{});
  json second = session.next_notification([&](const json& n) { return is_publish_for(n, uri); });
  EXPECT_EQ(errors_of(second), all) << second.dump();
  // A diagnostic's range ends where its line ends.
  EXPECT_EQ(second["params"]["diagnostics"][0]["range"]["end"], (json{{"character", 20}, {"line", 4}}));

  // The error moves with its line; the others go once mended.
  session.change(uri, "[view]\ncol\n\n    text \"a\" bogus:1\n");
  EXPECT_EQ(errors_of(session.next_notification([&](const json& n) { return is_publish_for(n, uri); })),
            Found{});
  json moved = session.next_notification([&](const json& n) { return is_publish_for(n, uri); });
  EXPECT_EQ(errors_of(moved), (Found{{3, kUnknownAttribute}})) << moved.dump();

  // Every later list of the same text (the engine's, once it answers) holds each error once.
  session.change(uri, "[view]\ncol\n    text \"b\" bogus:1\n", 3);
  json third = session.next_notification([&](const json& n) {
    return is_publish_for(n, uri) && errors_of(n) == Found{{2, kUnknownAttribute}};
  });
  EXPECT_TRUE(third.is_object());
  EXPECT_EQ(session.finish(), 0);
  for (const json& later : session.notifications()) {
    if (!is_publish_for(later, uri) || errors_of(later).empty()) continue;
    const Found found = errors_of(later);
    EXPECT_TRUE(found == (Found{{2, kUnknownAttribute}}) || found == (Found{{3, kUnknownAttribute}}) ||
                found == all)
        << later.dump();
  }
}

// A component outside any Cargo project has no module and so no generator errors: its markup
// findings are all that is published.
TEST(GeneratorErrors, NoneWithoutAModule) {
  TempTree tree;
  const std::string uri = file_uri(tree / "app.rsx");
  Transcript t = run_transcript(frame(did_open(uri, "[view]\ncol\n    text \"a\" bogus:1\n")) + end_marker());
  EXPECT_EQ(t.exit_code, 0);
  int publishes = 0;
  for (const Received& m : t.messages) {
    if (!is_publish_for(m.value, uri)) continue;
    ++publishes;
    EXPECT_EQ(errors_of(m.value), Found{});
  }
  EXPECT_EQ(publishes, 1);
}

}  // namespace
}  // namespace kovix::testing
