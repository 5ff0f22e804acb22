// Whether a keystroke's cost depends on the size of the project around the component: through the
// server binary over pipes, the time from sending a didChange of a 200-line component to reading
// its publishDiagnostics, and the time of a hover, in a project of 10 Rust files and in one of
// 1,000 Rust files (8 MB) with 10,000 locale keys, side by side. Both projects name a theme struct,
// so every change and every hover reads the project settings: the theme scan over the Rust files
// and the locale catalogue. Then a hover on a tag sent right after each keystroke, at a fast
// typist's pace (a change every 40 ms), timed from its request to its answer (goal: p90 < 1 ms in
// the 1,000-file project). Build the binary without sanitizers for figures.
//
//   project_size_bench [samples]   (default 300 per figure)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lsp_server.hpp"
#include "support/file_stamp.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kovix::bench;

// A project directory that is removed when the object goes away.
struct GeneratedProject {
  fs::path root;
  std::uintmax_t rust_bytes = 0;
  int rust_files = 0;
  int locale_keys = 0;

  GeneratedProject(const std::string& name, int files, int keys_per_locale) {
    root = fs::temp_directory_path() / ("kovix-size-bench-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "src/ui");
    fs::create_directories(root / "locales");
    write("Cargo.toml", "[package]\nname = \"bench\"\nversion = \"0.1.0\"\n");
    write("kovix.toml", "[kovix]\ntheme = \"Theme\"\n");
    std::string theme = "pub struct Theme {\n";
    for (const char* field : {"primary", "secondary", "surface", "text", "muted", "accent"})
      theme += "    pub " + std::string(field) + ": Color,\n";
    theme += "    pub radius: f32,\n}\n";
    write("src/theme.rs", theme);
    rust_files = 1;
    rust_bytes = theme.size();
    // About 8 KB of ordinary Rust per file, 25 files per directory.
    for (int i = 1; i < files; ++i) {
      std::string text = "use crate::theme::Theme;\n\n";
      for (int f = 0; text.size() < 8000; ++f) {
        text += "pub fn handler_" + std::to_string(i) + "_" + std::to_string(f) +
                "(state: &mut State, value: u32) -> u32 {\n    let doubled = value * 2;\n"
                "    state.total += doubled;\n    doubled + " +
                std::to_string(f) + "\n}\n\n";
      }
      write("src/module_" + std::to_string(i / 25) + "/file_" + std::to_string(i) + ".rs", text);
      rust_bytes += text.size();
      ++rust_files;
    }
    // Two locales with keys of their own, so the catalogue holds both sets.
    for (const char* locale : {"en", "de"}) {
      std::string text;
      for (int k = 0; k < keys_per_locale; ++k) {
        if (k % 100 == 0) text += "[" + std::string(locale) + "_section_" + std::to_string(k / 100) + "]\n";
        text += "key_" + std::to_string(k) + " = \"Text number " + std::to_string(k) + " of {name}\"\n";
      }
      write("locales/" + std::string(locale) + ".toml", text);
      locale_keys += keys_per_locale;
    }
  }
  ~GeneratedProject() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << text;
  }
  std::string uri(const std::string& relative) const { return "file://" + (root / relative).string(); }
};

// A component of 200 lines that uses the theme, style classes and translation keys; `marker` goes
// into one text literal so that every change has a new text.
std::string component_text(int marker) {
  std::string text = "[logic]\n";
  for (int i = 0; i < 20; ++i)
    text += "let value_" + std::to_string(i) + " = signal(" + std::to_string(i) + ");\n";
  text += "[style]\n";
  for (int i = 0; i < 10; ++i) text += "color_" + std::to_string(i) + ": #12ab3f\n";
  for (int i = 0; i < 10; ++i) text += "@class_" + std::to_string(i) + "\n    pad: 4\n    color: color_1\n";
  text += "[view]\ncol @class_0 gap:4\n    text \"change " + std::to_string(marker) + "\"\n";
  const std::string block =
      "    row @class_1 pad:8\n"
      "        text \"Value: {$value_0}\" color:theme.primary\n"
      "        text t\"en_section_0.key_1\"\n"
      "    if $value_0 > 10\n"
      "        text \"big\" color:primary\n"
      "    for item in items key item.id\n"
      "        box fill:theme.surface stroke:color_9\n";
  while (std::count(text.begin(), text.end(), '\n') + 7 <= 200) text += block;
  while (std::count(text.begin(), text.end(), '\n') < 200) text += "    text \"tail\"\n";
  return text;
}

struct Figures {
  double change_p50 = 0, change_p90 = 0, tag_hover_p50 = 0, tag_hover_p90 = 0, theme_hover_p50 = 0,
         theme_hover_p90 = 0, typing_hover_p50 = 0, typing_hover_p90 = 0;
};

Figures measure(const GeneratedProject& project, int samples) {
  Server server;
  const std::string uri = project.uri("src/ui/card.rsx");
  server.send(did_open(uri, component_text(0)));
  server.receive_publish();
  // What a long-open project looks like: every file older than the unsettled window, so that the
  // server's first readings are trusted afterwards.
  std::this_thread::sleep_for(std::chrono::nanoseconds(kovix::kUnsettledWindowNs) +
                              std::chrono::milliseconds(200));
  const std::vector<std::string> texts = {component_text(1), component_text(2)};
  int version = 1;
  for (int i = 0; i < 20; ++i) {
    ++version;
    server.send(did_change(uri, version, texts[static_cast<std::size_t>(version % 2)]));
    server.receive_publish();
  }

  std::vector<double> change, tag_hover, theme_hover;
  for (int i = 0; i < samples; ++i) {
    ++version;
    json message = did_change(uri, version, texts[static_cast<std::size_t>(version % 2)]);
    auto start = Clock::now();
    server.send(message);
    server.receive_publish();
    change.push_back(elapsed_ms(start));
  }
  const json on_tag = at_text(uri, texts[0], "col @class_0", 1);
  const json on_theme_colour = at_text(uri, texts[0], "color:primary", 8);
  for (int i = 0; i < samples; ++i) {
    auto start = Clock::now();
    std::string answer = server.call("textDocument/hover", on_tag);
    tag_hover.push_back(elapsed_ms(start));
    if (i == 0 && json::parse(answer)["result"].is_null())
      std::fprintf(stderr, "warning: no hover on the tag\n");
    start = Clock::now();
    answer = server.call("textDocument/hover", on_theme_colour);
    theme_hover.push_back(elapsed_ms(start));
    if (i == 0 && json::parse(answer)["result"].is_null())
      std::fprintf(stderr, "warning: no hover on the theme field\n");
  }
  std::vector<double> typing_hover;
  for (int i = 0; i < samples; ++i) {
    ++version;
    server.send(did_change(uri, version, texts[static_cast<std::size_t>(version % 2)]));
    const auto start = Clock::now();
    server.call("textDocument/hover", on_tag);
    typing_hover.push_back(elapsed_ms(start));
    std::this_thread::sleep_for(std::chrono::milliseconds(40) - (Clock::now() - start));
  }
  return {percentile(change, 0.5),       percentile(change, 0.9),      percentile(tag_hover, 0.5),
          percentile(tag_hover, 0.9),    percentile(theme_hover, 0.5), percentile(theme_hover, 0.9),
          percentile(typing_hover, 0.5), percentile(typing_hover, 0.9)};
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  GeneratedProject small("small", 10, 5);
  GeneratedProject large("large", 1000, 5000);
  std::printf("projects: %d Rust files (%.1f MB), %d locale keys | %d Rust files (%.1f MB), %d locale keys\n",
              small.rust_files, static_cast<double>(small.rust_bytes) / 1e6, small.locale_keys,
              large.rust_files, static_cast<double>(large.rust_bytes) / 1e6, large.locale_keys);
  const Figures s = measure(small, samples);
  const Figures l = measure(large, samples);
  struct Row {
    const char* name;
    double Figures::*figure;
    const char* goal;
  };
  const Row rows[] = {
      {"didChange -> publishDiagnostics p50", &Figures::change_p50, "< 3"},
      {"didChange -> publishDiagnostics p90", &Figures::change_p90, ""},
      {"hover on an element tag p50", &Figures::tag_hover_p50, "< 1"},
      {"hover on an element tag p90", &Figures::tag_hover_p90, ""},
      {"hover on a theme field p50", &Figures::theme_hover_p50, "< 1"},
      {"hover on a theme field p90", &Figures::theme_hover_p90, ""},
      {"hover on a tag right after a keystroke p50", &Figures::typing_hover_p50, ""},
      {"hover on a tag right after a keystroke p90", &Figures::typing_hover_p90, "< 1"},
  };
  std::printf("%-44s %12s %12s %8s\n", "ms, over the binary", "10 files", "1,000 files", "goal");
  for (const Row& row : rows)
    std::printf("%-44s %12.3f %12.3f %8s\n", row.name, s.*row.figure, l.*row.figure, row.goal);
  return 0;
}
