#include "server/watched_files.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "bridge/generated_paths.hpp"
#include "protocol/uri.hpp"
#include "runtime/runtime.hpp"
#include "server/backend.hpp"

namespace kovix::server {

namespace {

// The path's components as Rust's Path::components gives its normal ones: "" and "." pieces
// vanish; ".." is kept.
std::vector<std::string_view> components(const std::string& path) {
  std::vector<std::string_view> out;
  std::string_view rest(path);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty() && part != ".") out.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

// No file name when the path ends in "..".
std::optional<std::string_view> file_name(const std::vector<std::string_view>& parts) {
  if (parts.empty() || parts.back() == "..") return std::nullopt;
  return parts.back();
}

// The text after the last "."; none without a ".", when the only "." comes first, or for "..".
std::optional<std::string_view> extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

WatchedFilesPlan plan_watched_files(const std::vector<lsp::FileEvent>& changes) {
  WatchedFilesPlan plan;
  for (const auto& change : changes) {
    auto path = lsp::uri_to_path(change.uri);
    if (!path) continue;
    if (bridge::is_generated_rs(*path)) continue;
    std::string text = path->native();
    auto parts = components(text);
    bool under_target = false;
    for (auto part : parts) under_target = under_target || part == "target";
    if (under_target) continue;
    auto name = file_name(parts);
    auto ext = name ? extension(*name) : std::nullopt;
    if (ext == "rsx") {
      plan.component_events.push_back({*path, change.type == lsp::FileChangeType::Deleted});
      continue;
    }
    if (name == "Cargo.toml") {
      plan.reload = true;
      continue;
    }
    if (change.type != lsp::FileChangeType::Changed || name == "Cargo.lock") {
      plan.reload = true;
      continue;
    }
    if (ext == "rs") plan.refresh.push_back(*path);
  }
  return plan;
}

void handle_watched_files(const std::shared_ptr<Backend>& backend,
                          const lsp::DidChangeWatchedFilesParams& params) {
  WatchedFilesPlan plan = plan_watched_files(params.changes);
  if (!plan.component_events.empty()) {
    runtime::spawn_blocking(
        [project = backend->project, events = std::move(plan.component_events)]() mutable {
          file_events_task(std::move(project), std::move(events));
        });
  }
  if (plan.reload) {
    mark_reload_needed(*backend->reload_marker);
    lsp::log_message(backend->client, lsp::kMessageInfo, kReloadQueuedMessage);
  } else if (!plan.refresh.empty()) {
    runtime::spawn_blocking([engine = backend->engine, marker = backend->reload_marker,
                             paths = std::move(plan.refresh)]() mutable {
      refresh_files_task(std::move(engine), std::move(marker), std::move(paths));
    });
  }
}

}  // namespace kovix::server
