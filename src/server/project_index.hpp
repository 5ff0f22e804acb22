#pragma once
// The project component index: one entry per component file under a root, with its style classes
// and the element references of its view, for references, definitions and workspace symbols.
//
// The server holds at most one `Project`. It is scanned from disk on the first question for a
// root, scanned again when a question names another root, and kept current by the change pipeline
// and by watched-file events. All project work runs on the blocking pool under the project lock,
// and no other lock is taken while that lock is held.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "protocol/position.hpp"
#include "protocol/records.hpp"
#include "runtime/poisonable_mutex.hpp"
#include "runtime/runtime.hpp"
#include "support/file_walk.hpp"

namespace kovix::server {

struct ComponentIndex {
  std::string name;                                            // the file stem
  std::vector<std::pair<std::string, std::uint32_t>> classes;  // [style] classes with 0-based lines
  std::vector<std::pair<std::string, lsp::Range>> references;  // element tags of view lines, in line order
  std::optional<std::string> file_name;                        // present when valid UTF-8
  std::string uri;
};

// Paths compare component by component, so the hash must too.
struct PathHash {
  std::size_t operator()(const std::filesystem::path& path) const {
    return std::filesystem::hash_value(path);
  }
};

// Where the index reports a component file it leaves out for its size.
using ProjectLog = std::function<void(std::string_view)>;

struct Project {
  std::filesystem::path root;
  std::unordered_map<std::filesystem::path, ComponentIndex, PathHash> components;

  // Every .rsx file below the root, no directory skipped; unreadable or non-UTF-8 files are left
  // out, and so are files above the size bound (kMaxSourceFileBytes), each with one line to `log`.
  static Project scan(const std::filesystem::path& root, const ProjectLog& log = {});
  // Indexes the file again from disk; a file that cannot be read, or is above the size bound,
  // loses its entry.
  void refresh_file(const std::filesystem::path& path);
  void remove_file(const std::filesystem::path& path);
  // The definition (line 0, character 0) of each component of that name and every element
  // reference to it; files in no particular order, within a file the definition first.
  std::vector<lsp::Location> find_component(std::string_view name) const;
  // Components (kind Module) and style classes (kind Class, named "@" + class) whose Unicode
  // lower-cased names contain the lower-cased query; every one for an empty query.
  std::vector<lsp::SymbolInformation> workspace_symbols(std::string_view query) const;
  // The indexed files at any depth below `dir` whose every directory below `dir` the filter accepts
  // (it is asked only about names that are valid UTF-8, as the file walk asks), sorted by path:
  // what a filtered walk of `dir` lists, as far as the index holds it.
  std::vector<std::filesystem::path> files_below(const std::filesystem::path& dir,
                                                 const DirFilter& filter) const;
};

// The entry of a component file; none when the path gives no URI or no UTF-8 file stem. A text
// that does not parse still gets an entry, with references and without classes.
std::optional<ComponentIndex> index_component_file(const std::filesystem::path& path, std::string_view text);

// Unicode full lower-casing (the final-sigma rule included), as Rust's `to_lowercase`.
std::string unicode_lower(std::string_view text);

using ProjectHandle = std::shared_ptr<runtime::PoisonableMutex<std::optional<Project>>>;

// The two questions to the index.
struct FindComponent {
  std::string name;
};
struct WorkspaceSymbols {
  std::string query;
};
// The component files below the root, as element-name completion lists them: build output
// (`target`) and hidden directories left out.
struct ComponentFiles {};

// Blocking: under the project lock, scans `root` first when no project is held or the one held is
// for another root, then answers. None when the project lock is poisoned. `log` gets the scan's
// lines.
std::optional<std::vector<lsp::Location>> project_task(const ProjectHandle& project,
                                                       const std::filesystem::path& root,
                                                       const FindComponent& question,
                                                       const ProjectLog& log = {});
std::optional<std::vector<lsp::SymbolInformation>> project_task(const ProjectHandle& project,
                                                                const std::filesystem::path& root,
                                                                const WorkspaceSymbols& question,
                                                                const ProjectLog& log = {});
// A project held for the root or for a directory above it answers without a scan.
std::optional<std::vector<std::filesystem::path>> project_task(const ProjectHandle& project,
                                                               const std::filesystem::path& root,
                                                               const ComponentFiles& question,
                                                               const ProjectLog& log = {});

// Runs `project_task` on the blocking pool and awaits it; none when the task fails.
template <typename Question>
auto with_project(ProjectHandle project, std::filesystem::path root, Question question, ProjectLog log = {})
    -> asio::awaitable<decltype(project_task(project, root, question))> {
  using Answer = decltype(project_task(project, root, question));
  try {
    co_return co_await runtime::run_blocking(
        [project = std::move(project), root = std::move(root), question = std::move(question),
         log = std::move(log)]() -> Answer { return project_task(project, root, question, log); });
  } catch (const std::exception&) {
    co_return Answer{};
  }
}

// A watched-file event of a component file.
struct ComponentFileEvent {
  std::filesystem::path path;
  bool deleted = false;
  friend bool operator==(const ComponentFileEvent&, const ComponentFileEvent&) = default;
};

// Blocking, not awaited: applies the events in order to the project held (a deletion removes the
// entry, anything else reads the file again); without a project the events are dropped.
void file_events_task(ProjectHandle project, std::vector<ComponentFileEvent> events);

// Blocking, not awaited: indexes the text that just parsed into the project held, if any. The path
// need not lie below the project's root.
void project_cache_task(ProjectHandle project, std::filesystem::path path, std::string text);

}  // namespace kovix::server
