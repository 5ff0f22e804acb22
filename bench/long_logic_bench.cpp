// A component whose [logic] is thousands of lines long (`let vI = I;`, I counting up), through the
// real server binary, with a small component open beside it:
// - the first hover inside the long [logic] after it opened (goal at 16,000 lines: under 1 s), and
//   the same hover again;
// - meanwhile, an engine hover inside the small component's [logic], sent again and again until the
//   long one is answered: its time from request to answer (goal: under 100 ms at the worst);
// - the long component's inlay hints, and the server's resident memory before the long component
//   opened and after its answers (goal: grown by less than 64 MiB);
// - a run of edits of one of its lines, each followed by a hover there: the time of those hovers
//   and the resident every tenth edit, which must level off.
// The library read behind the load is awaited before anything is timed. Build the binary without
// sanitizers for figures and pin it: taskset -c 6,7 long_logic_bench.
//
//   long_logic_bench [LINES,LINES,...] [EDITS] [TIMEOUT_S]   (default 4000,16000; 50 edits; 120 s)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lsp_server.hpp"
#include "registry_copies.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kovix::bench;

constexpr const char* kReady = "workspace ready";
constexpr const char* kLibraryRead = "library crates read behind the workspace";

const std::string kSmall =
    "[logic]\nlet item = 7u8;\nlet shown = item.count_ones();\n\n[view]\ncol gap:4\n    text \"{shown}\"\n";

// `lines` lets, the one at `edited` holding `value` instead of its index.
std::string long_text(int lines, int edited, int value) {
  std::string text = "[logic]\n";
  text.reserve(static_cast<std::size_t>(lines) * 20 + 64);
  for (int i = 0; i < lines; ++i) {
    text += "let v" + std::to_string(i) + " = " + std::to_string(i == edited ? value : i) + ";\n";
  }
  text += "\n[view]\ncol gap:4\n    text \"{v0}\"\n";
  return text;
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Requests numbered apart from the server helper's own.
int next_id = 1'000'000;

int send_request(Server& server, const std::string& method, const json& params) {
  const int id = ++next_id;
  server.send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  return id;
}

bool is_response(const std::string& body, int id) {
  return body.starts_with("{\"id\":" + std::to_string(id) + ",");
}

// Waits for the response to `id`; none within `timeout_ms`.
std::optional<std::string> response(Server& server, int id, int timeout_ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    std::optional<std::string> body = server.receive_body_within(static_cast<int>(left));
    if (!body) return std::nullopt;
    if (is_response(*body, id)) return body;
  }
}

// Sends a small request now and then until the long component's library fill has been taken in.
bool wait_for_library(Server& server, const json& probe) {
  const auto until = Clock::now() + std::chrono::minutes(3);
  while (!server.logged(kLibraryRead)) {
    if (Clock::now() > until) return false;
    server.call("textDocument/hover", probe);
    const auto next = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < next) server.receive_publish_within(100);
  }
  return true;
}

std::string figure(std::optional<double> ms) {
  if (!ms) return "no answer";
  char out[32];
  std::snprintf(out, sizeof out, "%.1f ms", *ms);
  return out;
}

void run(int lines, int edits, int timeout_s) {
  const fs::path root = scratch_dir("kovix-long-logic-bench");
  fs::remove_all(root);
  write(root / "Cargo.toml", "[package]\nname = \"long_logic\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  write(root / "kovix.toml", "[kovix]\n");
  write(root / "src/lib.rs", "pub mod ui;\n");
  const std::string small_uri = "file://" + (root / "src/ui/Small.rsx").string();
  const std::string long_uri = "file://" + (root / "src/ui/Long.rsx").string();
  const int probed = lines / 2;
  const std::string text = long_text(lines, -1, 0);
  write(root / "src/ui/Small.rsx", kSmall);
  write(root / "src/ui/Long.rsx", text);

  Server server;
  server.send(did_open(small_uri, kSmall));
  if (!server.wait_for_log(kReady, 180'000)) {
    std::printf("%d lines: the workspace did not get ready\n", lines);
    return;
  }
  const json small_hover = at_text(small_uri, kSmall, "shown =", 1);
  if (!wait_for_library(server, small_hover)) std::printf("(the library fill was not seen to end)\n");
  std::vector<double> alone;
  for (int i = 0; i < 30; ++i) {
    const auto start = Clock::now();
    server.call("textDocument/hover", small_hover);
    alone.push_back(elapsed_ms(start));
  }
  const double resident_before = server.resident_mib();

  server.send(did_open(long_uri, text));
  const json long_hover = at(long_uri, static_cast<unsigned>(probed + 1), 5);
  const int first = send_request(server, "textDocument/hover", long_hover);
  const auto sent = Clock::now();
  std::optional<double> first_ms;
  bool first_null = false;
  std::vector<double> meanwhile;
  // The small component's hover, again and again, until the long one is answered.
  while (!first_ms && elapsed_ms(sent) < timeout_s * 1000.0) {
    const int probe = send_request(server, "textDocument/hover", small_hover);
    const auto start = Clock::now();
    for (;;) {
      std::optional<std::string> body = server.receive_body_within(timeout_s * 1000);
      if (!body) break;
      if (is_response(*body, first)) {
        first_ms = elapsed_ms(sent);
        first_null = body->find("\"result\":null") != std::string::npos;
        continue;
      }
      if (is_response(*body, probe)) {
        meanwhile.push_back(elapsed_ms(start));
        break;
      }
    }
  }
  std::optional<double> again_ms;
  {
    const auto start = Clock::now();
    if (response(server, send_request(server, "textDocument/hover", long_hover), timeout_s * 1000))
      again_ms = elapsed_ms(start);
  }
  std::optional<double> hints_ms;
  std::size_t hint_count = 0;
  {
    const auto start = Clock::now();
    const json params = {
        {"textDocument", {{"uri", long_uri}}},
        {"range",
         {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", lines + 1}, {"character", 0}}}}}};
    if (auto body =
            response(server, send_request(server, "textDocument/inlayHint", params), timeout_s * 1000)) {
      hints_ms = elapsed_ms(start);
      json answer = json::parse(*body);
      if (answer["result"].is_array()) hint_count = answer["result"].size();
    }
  }
  const double resident_after = server.resident_mib();

  std::vector<double> edit_hovers;
  std::vector<double> residents;
  for (int i = 0; i < edits; ++i) {
    server.send(did_change(long_uri, i + 2, long_text(lines, probed, 100'000 + i)));
    const auto start = Clock::now();
    if (response(server, send_request(server, "textDocument/hover", long_hover), timeout_s * 1000))
      edit_hovers.push_back(elapsed_ms(start));
    if ((i + 1) % 10 == 0) residents.push_back(server.resident_mib());
  }

  std::printf("[logic] of %d lines (%.0f KiB), hover at line %d\n", lines,
              static_cast<double>(text.size()) / 1024, probed + 1);
  std::printf("  %-50s %s%s\n", "first hover (goal at 16,000 lines: < 1 s)", figure(first_ms).c_str(),
              first_null ? " (null)" : "");
  std::printf("  %-50s %s\n", "the same hover again", figure(again_ms).c_str());
  if (!meanwhile.empty()) {
    std::printf("  %-50s p50 %.1f ms, max %.1f ms (%zu; alone p50 %.1f ms)\n",
                "other component's hover meanwhile (goal: max < 100)", percentile(meanwhile, 0.5),
                percentile(meanwhile, 1.0), meanwhile.size(), percentile(alone, 0.5));
  }
  std::printf("  %-50s %s, %zu hints\n", "inlay hints", figure(hints_ms).c_str(), hint_count);
  std::printf("  %-50s %.0f MiB -> %.0f MiB (+%.0f; goal < 64)\n", "resident before the open -> after",
              resident_before, resident_after, resident_after - resident_before);
  if (!edit_hovers.empty()) {
    std::printf("  %-50s p50 %.1f ms, max %.1f ms (%zu of %d answered)\n", "hover after each edit",
                percentile(edit_hovers, 0.5), percentile(edit_hovers, 1.0), edit_hovers.size(), edits);
  }
  if (!residents.empty()) {
    std::ostringstream line;
    for (double r : residents) line << " " << static_cast<long>(r);
    std::printf("  %-50s%s MiB\n", "resident every tenth edit", line.str().c_str());
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {4000, 16000};
  if (argc > 1) {
    sizes.clear();
    std::stringstream list(argv[1]);
    for (std::string item; std::getline(list, item, ',');)
      sizes.push_back(std::max(1, std::atoi(item.c_str())));
  }
  const int edits = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;
  const int timeout_s = argc > 3 ? std::max(1, std::atoi(argv[3])) : 120;
  for (int lines : sizes) run(lines, edits, timeout_s);
  return 0;
}
