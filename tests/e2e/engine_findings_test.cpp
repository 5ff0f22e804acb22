// The compiler's findings on Rust code typed into a component, through the binary: a Cargo project
// (tests/fixtures/findings_project) against the framework stand-in, with the small standard
// library. Each mistake is published on the component line and columns where it was typed, with
// the compiler's code and words and the user's names; the component as it was, which compiles,
// publishes nothing.
//
// Counter.rsx:
//    5 let count = signal(props.start);          9 let limit: u32 = 10;
//    6 let items = vec![1, 2, 3];               10 let title = "Clicks";
//    7 let label = format!("{}", count.get());  13 col gap:8 on_press(|| { reset(); })
//    8 let n = items.len();                      14     text "{label} {n} {limit}"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

constexpr char kReady[] = "kovix-analyzer: workspace ready in ";
constexpr char kLibraryRead[] = "kovix-analyzer: rust engine: library crates read behind the workspace";

bool publishes_for(const json& n, const std::string& uri) {
  return n.value("method", "") == "textDocument/publishDiagnostics" && n["params"].value("uri", "") == uri;
}

json finding(const char* code, const std::string& message, unsigned line, unsigned start, unsigned end) {
  return {{"code", code},
          {"message", message},
          {"range", range_json(line, start, line, end)},
          {"severity", 1},
          {"source", "kovix-analyzer"}};
}

class EngineFindings : public ::testing::Test {
 protected:
  // Opens Counter as it is and waits until the workspace and its library are read; false when
  // cargo is missing.
  bool open_ready() {
    if (!cargo_) return false;
    project_.tree().write("Cargo.toml",
                          "[package]\nname = \"findings_project\"\nversion = \"0.1.0\"\n"
                          "edition = \"2021\"\n\n[dependencies]\nkovix = { path = \"" +
                              fixture("kovix_standin").string() + "\" }\n\n[workspace]\n");
    session_.emplace(*cargo_);
    session_->open(counter_, original_);
    session_->wait_log(kReady);
    session_->wait_log(kLibraryRead);
    return true;
  }
  // The diagnostics published for `text` once the engine has answered for it: the second
  // publication after the change (the first carries the component's own checks alone).
  json published_for(const std::string& text) {
    session_->change(counter_, text, ++version_);
    json last;
    for (int i = 0; i < 2; ++i)
      last = session_->next_notification([this](const json& n) { return publishes_for(n, counter_); });
    return last.is_object() ? last["params"]["diagnostics"] : json();
  }
  // The component with its first `from` replaced by `to`.
  std::string with(const std::string& from, const std::string& to) const {
    std::string out = original_;
    const std::size_t at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) out.replace(at, from.size(), to);
    return out;
  }

  const std::optional<std::vector<std::string>> cargo_ = cargo_environment();
  ProjectCopy project_{"findings_project"};
  const std::string counter_ = project_.uri("src/Counter.rsx");
  const std::string original_ = project_.text("src/Counter.rsx");
  std::optional<LspSession> session_;
  int version_ = 1;
};

TEST_F(EngineFindings, EachMistakeIsPublishedWhereItWasTypedAndItsFixNothing) {
  if (!open_ready()) GTEST_SKIP() << "cargo is not on PATH";
  const struct {
    const char* what;
    const char* from;
    const char* to;
    json published;  // one finding, or the array of them
  } cases[] = {
      {"an unknown name in a [logic] macro's arguments", "count.get()", "countt.get()",
       finding("E0425", "cannot find value `countt` in this scope", 7, 26, 32)},
      {"an unknown method of a Vec", "items.len()", "items.lenn()",
       finding("E0599", "no method named `lenn` found for struct `Vec<T>` in the current scope", 8, 14, 18)},
      {"a let annotation the value does not have", "u32 = 10", "u32 = \"ten\"",
       finding("E0308", "mismatched types\nexpected `u32`, found `&str`", 9, 17, 22)},
      {"an unknown function in a view handler", "reset()", "resett()",
       finding("E0425", "cannot find function `resett` in this scope", 13, 24, 30)},
      {"an unknown function in a handler whose view builds an empty list of children",
       "reset(); })\n    text \"{label} {n} {limit}\"",
       "resett(); })\n    text \"{label} {n} {limit}\"\n    if n > 9\n        text \"many\"",
       finding("E0425", "cannot find function `resett` in this scope", 13, 24, 30)},
      {"an unknown field of the props", "props.start", "props.startt",
       finding("E0609", "no field `startt` on type `Props`", 5, 25, 31)},
      {"an unknown method of a signal the handler captures", "reset();", "count.sett(0);",
       finding("E0599", "no method named `sett` found for struct `Signal<T>` in the current scope", 13, 30,
               34)},
      {"an unknown field of the props in a text", "{limit}\"", "{props.startt}\"",
       finding("E0609", "no field `startt` on type `Props`", 14, 29, 35)},
      {"an attribute value of another type, captured by the view", "{limit}\"", "{limit}\" size:(title)",
       finding("E0308", "mismatched types\nexpected `f32`, found `&str`", 14, 37, 42)},
      {"a reactive if over a signal that holds no bool", "{limit}\"",
       "{limit}\"\n    if $count\n        text \"many\"",
       // Its key and its builder closure each take the signal's value as a bool.
       json::array({finding("E0631", "type mismatch in closure arguments", 15, 0, 13),
                    finding("E0631", "type mismatch in closure arguments", 15, 0, 13)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const json broken = published_for(with(c.from, c.to));
    EXPECT_EQ(broken, c.published.is_array() ? c.published : json::array({c.published}));
    for (const json& d : broken) {
      const std::string message = d.value("message", "");
      EXPECT_EQ(message.find("__"), std::string::npos) << message;
      EXPECT_EQ(message.find("_rsx_"), std::string::npos) << message;
    }
    EXPECT_EQ(published_for(original_), json::array());
  }
  EXPECT_EQ(session_->finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
