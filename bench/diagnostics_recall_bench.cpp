// How many of the compiler's errors the editor shows, on screens with one mistake each.
//
//   diagnostics_recall_bench [--screens DIR] [--work DIR]
//
// Each screen of diagnostics_recall/screens (a component as users write it, with one mistake) goes
// into a copy of diagnostics_recall/project, a Cargo project against the framework stand-in
// (tests/fixtures/kovix_standin) whose lib.rs declares the generated modules of its components.
// The modules are generated and mirrored into .kovix/build as the server does it, `cargo check`
// type-checks each copy, and every compiler error in the screen's module (the borrow checker's
// aside) goes through the line map to its component line. Then the server binary (KOVIX_BINARY,
// else the one built beside this benchmark) opens the project's other component, which loads the
// workspace, and once the workspace is ready and the standard library read behind its load (the
// engine holds back what it cannot be sure of until then; at most a minute) the screen; its last
// publication for the screen is
// compared with the compiler:
// - recall: the compiler errors that have an error diagnostic on their component line, of all the
//   compiler errors that have a component line (those on a line the generator made up with no
//   component line are counted apart);
// - false: the error diagnostics on a line where the compiler reports none.
// It also counts the errors found whose line holds a diagnostic with the compiler's own code.
// Prints a line per screen with what each side found, then both figures. `--work DIR` keeps the
// copies (and the stand-in's build) there; by default a fresh temporary directory is used.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/generate.hpp"
#include "bridge/generator_errors.hpp"
#include "component/parser.hpp"
#include "component/project_settings.hpp"
#include "lsp_server.hpp"
#include "rust_engine/project/project_model.hpp"
#include "support/paths.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using kovix::bench::json;

// The borrow checker's errors: no engine reports them, and the recall leaves them out.
const std::set<std::string> kBorrowCheckCodes = {"E0373", "E0381", "E0382", "E0384", "E0499", "E0502",
                                                 "E0503", "E0505", "E0506", "E0507", "E0515", "E0521",
                                                 "E0594", "E0596", "E0597", "E0712", "E0713", "E0716"};

struct Error {
  std::optional<std::uint32_t> line;  // 0-based component line
  std::string code;
  std::string message;
};

struct Screen {
  std::string name;  // the component's file stem
  fs::path project;
  fs::path component;
  std::string text;
  std::optional<kovix::bridge::GeneratedComponent> generated;
  std::vector<Error> compiler;         // in the screen's module
  std::vector<std::string> elsewhere;  // compiler errors in the project's other files
  std::vector<Error> published;        // error diagnostics
  std::string failure;                 // why the screen could not be measured
};

std::string read(const fs::path& path) {
  auto text = kovix::read_text_file(path);
  if (!text.ok()) throw std::runtime_error("cannot read " + path.string());
  return std::move(text.value());
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path.string());
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The module of a component as the server generates it, mirrored into the build directory.
std::optional<kovix::bridge::GeneratedComponent> generate(const fs::path& component,
                                                          const std::string& text) {
  auto parsed = kovix::component::parse_component(text);
  if (!parsed.ok()) return std::nullopt;
  const auto settings = kovix::component::load_project_settings(component);
  auto generated =
      kovix::bridge::generate_component(component, parsed.value(), settings ? settings->theme : std::nullopt);
  if (generated) kovix::bridge::write_generated(*generated);
  return generated;
}

// A copy of the project with the screen in its src/, the modules of its components generated and
// declared in lib.rs.
void prepare(Screen& screen, const fs::path& template_dir, const fs::path& standin) {
  fs::remove_all(screen.project);
  fs::copy(template_dir, screen.project, fs::copy_options::recursive);
  std::string package = "recall-" + screen.name;
  std::transform(package.begin(), package.end(), package.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  write(screen.project / "Cargo.toml", "[package]\nname = \"" + package +
                                           "\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n"
                                           "[dependencies]\nkovix = { path = \"" +
                                           standin.string() + "\" }\n\n[workspace]\n");
  write(screen.component, screen.text);
  std::string lib = read(screen.project / "src/lib.rs");
  std::vector<fs::path> components;
  for (const auto& entry : fs::recursive_directory_iterator(screen.project / "src")) {
    if (entry.path().extension() == ".rsx" && entry.path() != screen.component)
      components.push_back(entry.path());
  }
  std::sort(components.begin(), components.end());
  // The screen last: it may name the others, whose interfaces the generator reads from disk.
  components.push_back(screen.component);
  for (const fs::path& component : components) {
    auto generated = generate(component, component == screen.component ? screen.text : read(component));
    if (!generated) continue;
    const fs::path module = fs::relative(generated->path, screen.project / "src");
    const std::string name = kovix::bridge::module_names(screen.project, component).function;
    lib += "#[path = \"" + module.string() + "\"]\npub mod " + name + ";\npub use " + name + "::*;\n";
    if (component == screen.component) screen.generated = std::move(generated);
  }
  write(screen.project / "src/lib.rs", lib);
}

void check(Screen& screen, const fs::path& cargo, const fs::path& target) {
  kovix::ProcessRequest request;
  request.program = cargo;
  request.arguments = {"check",        "--offline",    "--quiet", "--message-format=json",
                       "--target-dir", target.string()};
  request.working_directory = screen.project;
  request.time_limit = std::chrono::seconds(600);
  request.error_limit = 1 << 16;
  auto run = kovix::run_process(request);
  if (!run.ok()) {
    screen.failure = "cargo did not run to its end";
    return;
  }
  const fs::path module =
      screen.generated ? fs::relative(screen.generated->path, screen.project) : fs::path("(no module)");
  std::stringstream lines{run.value().output};
  for (std::string line; std::getline(lines, line);) {
    const json record = json::parse(line, nullptr, false);
    if (!record.is_object() || record.value("reason", "") != "compiler-message") continue;
    const json& message = record["message"];
    if (message.value("level", "") != "error") continue;
    Error error;
    error.message = message.value("message", "");
    if (message.contains("code") && message["code"].is_object())
      error.code = message["code"].value("code", "");
    if (kBorrowCheckCodes.contains(error.code)) continue;
    for (const json& primary : message["spans"]) {
      if (!primary.value("is_primary", false)) continue;
      // An error inside a macro of the stand-in is placed at the macro's call.
      const json* span = &primary;
      while (fs::path(span->value("file_name", "")).is_absolute() && span->contains("expansion") &&
             (*span)["expansion"].is_object()) {
        span = &(*span)["expansion"]["span"];
      }
      const fs::path file = fs::path(span->value("file_name", "")).lexically_normal();
      const std::size_t at = span->value("line_start", std::size_t{0});
      if (file != module) {
        screen.elsewhere.push_back(file.string() + ":" + std::to_string(at) + ": " + error.message);
      } else {
        const auto& map = screen.generated->line_map;
        if (at >= 1 && at <= map.size() && map[at - 1]) error.line = *map[at - 1];
        screen.compiler.push_back(error);
      }
      break;
    }
  }
  if (run.value().exit_code != 0 && screen.compiler.empty() && screen.elsewhere.empty())
    screen.failure = "cargo failed without a compiler error: " + run.value().error_output.substr(0, 300);
}

std::string uri_of(const fs::path& path) { return "file://" + path.string(); }

// The screen's publications through the server, once its project's workspace is ready and its
// library read: the last of them is the one with the engine's findings.
void publish(Screen& screen, const fs::path& loader) {
  kovix::bench::Server server;
  server.send(kovix::bench::did_open(uri_of(loader), read(loader)));
  bool ready = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < until) {
    std::optional<std::string> body = server.receive_body_within(ready ? 1'000 : 30'000);
    if (!body) {
      if (!ready) throw std::runtime_error("the server did not answer");
      continue;
    }
    const json message = json::parse(*body);
    if (message.value("method", "") != "window/logMessage") continue;
    const std::string text = message["params"].value("message", "");
    if (text.find("workspace load failed") != std::string::npos) {
      screen.failure = text;
      return;
    }
    if (text.find("workspace ready") != std::string::npos) ready = true;
    if (ready && text.find("library crates read behind the workspace") != std::string::npos) break;
  }
  if (!ready) {
    screen.failure = "the workspace was not ready within a minute";
    return;
  }
  // The component diagnostics come first, then the generator's errors when the module holds any,
  // then the list with the engine's; a text that does not parse gets its parse error alone.
  std::size_t expected = 1;
  if (screen.generated) {
    expected =
        kovix::bridge::generator_diagnostics(screen.generated->text, screen.generated->line_map, screen.text)
                .empty()
            ? 2
            : 3;
  }
  const std::string uri = uri_of(screen.component);
  server.send(kovix::bench::did_open(uri, screen.text));
  json last;
  for (std::size_t seen = 0; seen < expected;) {
    std::optional<std::string> body = server.receive_publish_within(60'000);
    if (!body) {
      screen.failure = "the server published " + std::to_string(seen) + " of " + std::to_string(expected) +
                       " lists within a minute";
      return;
    }
    json published = json::parse(*body);
    if (published["params"].value("uri", "") != uri) continue;
    last = std::move(published);
    ++seen;
  }
  for (const json& d : last["params"]["diagnostics"]) {
    if (d.value("severity", 1) != 1) continue;
    Error error;
    error.line = d["range"]["start"].value("line", 0u);
    error.code =
        d.contains("code") ? (d["code"].is_string() ? d["code"].get<std::string>() : d["code"].dump()) : "";
    error.message = d.value("message", "");
    screen.published.push_back(std::move(error));
  }
}

bool on_line(const std::vector<Error>& errors, std::uint32_t line) {
  return std::any_of(errors.begin(), errors.end(), [&](const Error& e) { return e.line == line; });
}

// Whether a diagnostic on the error's line carries the compiler's code too (an error without a code,
// such as a syntax error's, has none to carry).
bool with_code(const std::vector<Error>& published, const Error& error) {
  return !error.code.empty() && std::any_of(published.begin(), published.end(), [&](const Error& p) {
    return p.line == error.line && p.code == error.code;
  });
}

std::string shown(const Error& e) {
  std::string out = e.line ? "line " + std::to_string(*e.line + 1) : std::string("no component line");
  if (!e.code.empty()) out += " " + e.code;
  return out + " " + e.message;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path bench_dir = KOVIX_BENCH_DIR;
  fs::path screens_dir = bench_dir / "diagnostics_recall/screens";
  fs::path work;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--screens") {
      screens_dir = fs::absolute(argv[i + 1]);
    } else if (arg == "--work") {
      work = fs::absolute(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: diagnostics_recall_bench [--screens DIR] [--work DIR]\n");
      return 2;
    }
  }
  const bool temporary = work.empty();
  if (temporary) {
    std::string pattern = (fs::temp_directory_path() / "kovix-recall-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    work = pattern;
  }
  const std::optional<fs::path> cargo = kovix::rust_engine::find_program("cargo");
  if (!cargo) {
    std::fprintf(stderr, "diagnostics_recall_bench: no cargo on PATH\n");
    return 1;
  }
  const fs::path template_dir = bench_dir / "diagnostics_recall/project";
  const fs::path standin = (bench_dir / "../tests/fixtures/kovix_standin").lexically_normal();

  std::vector<Screen> screens;
  for (const auto& entry : fs::directory_iterator(screens_dir)) {
    if (entry.path().extension() != ".rsx") continue;
    Screen screen;
    screen.name = entry.path().stem().string();
    screen.project = work / screen.name;
    screen.component = screen.project / "src" / entry.path().filename();
    screen.text = read(entry.path());
    screens.push_back(std::move(screen));
  }
  std::sort(screens.begin(), screens.end(), [](const Screen& a, const Screen& b) { return a.name < b.name; });
  std::fprintf(stderr, "diagnostics_recall_bench: %zu screens, checking them with cargo in %s\n",
               screens.size(), work.c_str());
  for (Screen& screen : screens) {
    prepare(screen, template_dir, standin);
    check(screen, *cargo, work / "target");
  }
  // The caches kept by file stamps trust a stamp only once it is two seconds old.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  for (Screen& screen : screens) {
    if (!screen.failure.empty()) continue;
    try {
      publish(screen, screen.project / "src/PlanPicker.rsx");
    } catch (const std::exception& e) {
      screen.failure = e.what();
    }
  }

  std::size_t all = 0, found = 0, coded = 0, unplaced = 0, false_errors = 0, elsewhere = 0;
  std::printf("%-36s %6s %6s %6s\n", "screen", "errors", "found", "false");
  for (const Screen& screen : screens) {
    if (!screen.failure.empty()) {
      std::printf("%-36s not measured: %s\n", screen.name.c_str(), screen.failure.c_str());
      continue;
    }
    std::size_t errors = 0, hits = 0, wrong = 0;
    for (const Error& e : screen.compiler) {
      if (!e.line) {
        ++unplaced;
        continue;
      }
      ++errors;
      if (on_line(screen.published, *e.line)) ++hits;
      if (with_code(screen.published, e)) ++coded;
    }
    for (const Error& p : screen.published) {
      if (!on_line(screen.compiler, *p.line)) ++wrong;
    }
    all += errors;
    found += hits;
    false_errors += wrong;
    elsewhere += screen.elsewhere.size();
    std::printf("%-36s %6zu %6zu %6zu\n", screen.name.c_str(), errors, hits, wrong);
    for (const Error& e : screen.compiler) {
      const bool hit = e.line && on_line(screen.published, *e.line);
      std::printf("    rustc     %s%s\n", shown(e).c_str(),
                  hit      ? ""
                  : e.line ? "  (missed)"
                           : "  (not counted)");
    }
    for (const std::string& e : screen.elsewhere) std::printf("    rustc     elsewhere: %s\n", e.c_str());
    for (const Error& p : screen.published) {
      std::printf("    published %s%s\n", shown(p).c_str(),
                  on_line(screen.compiler, *p.line) ? "" : "  (false)");
    }
  }
  std::printf(
      "\nrecall: %zu of %zu compiler errors found on their component line (%.1f%%), %zu of them with the "
      "compiler's code; %zu on no component line, not counted; %zu outside the screens' modules\n",
      found, all, all ? 100.0 * static_cast<double>(found) / static_cast<double>(all) : 0.0, coded, unplaced,
      elsewhere);
  std::printf("false: %zu error diagnostics on lines where the compiler reports none\n", false_errors);
  if (temporary) fs::remove_all(work);
  return 0;
}
