#include "bridge/engine_state.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "bridge/generated_paths.hpp"
#include "runtime/runtime.hpp"
#include "rust_engine/def/database.hpp"
#include "support/file_stamp.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// True when the marker is set and at least kReloadDelay old; a marker in the future counts as
// 0 ms old. A due marker is cleared.
bool take_due_marker(runtime::PoisonableMutex<ReloadMarker>& reload_marker) {
  auto marker = reload_marker.lock();
  if (!marker.ok() || !marker.value()->has_value()) return false;
  auto age = Clock::now() - **marker.value();
  if (age < kReloadDelay) return false;
  marker.value()->reset();
  return true;
}

// The engine's own log lines (what its load could not do as asked, faults inside questions) go to
// standard error, which clients show beside the log messages. A Client kept inside a loaded engine
// would stop the server's writer from ever ending.
void engine_log_line(std::string_view text) {
  std::fprintf(stderr, "kovix-analyzer: %.*s\n", static_cast<int>(text.size()), text.data());
}

// The lines the engine logs while a load runs (what it could not do as asked: cargo failed or
// printed no metadata, a file was skipped), kept for the client; later lines only go to standard
// error. Shared with the logger the loaded engine keeps, which therefore holds no Client.
class LoadNotes {
 public:
  void add(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (open_) notes_.emplace_back(text);
  }
  std::vector<std::string> close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    return std::move(notes_);
  }

 private:
  std::mutex mutex_;
  bool open_ = true;
  std::vector<std::string> notes_;
};

// The outcome of a load up to the point where it is stored.
struct LoadOutcome {
  std::unique_ptr<EngineHost> host;  // null: failed
  std::optional<LoadError> error;
  std::uint64_t load_ms = 0;
  std::uint64_t warm_ms = 0;
};

LoadOutcome run_load(const lsp::Client& client, const WorkspaceLoader& loader, const fs::path& root,
                     const std::optional<fs::path>& warm_up, std::function<void(const fs::path&)> on_ready) {
  const Clock::time_point t0 = Clock::now();
  auto notes = std::make_shared<LoadNotes>();
  auto loaded = loader(root, EngineLog(
                                 [notes](std::string_view text) {
                                   engine_log_line(text);
                                   notes->add(text);
                                 },
                                 [client = client.weak()](std::string_view text) {
                                   if (std::optional<lsp::Client> open = client.lock())
                                     lsp::log_message(*open, lsp::kMessageLog, progress_message(text));
                                 },
                                 // The findings held back for want of the library can be made now.
                                 [on_ready = std::move(on_ready), root] {
                                   if (on_ready) on_ready(root);
                                 }));
  const std::uint64_t load_ms = whole_ms_since(t0);
  for (const std::string& note : notes->close()) {
    lsp::log_message(client, lsp::kMessageWarning, load_note_message(note));
  }
  if (!loaded.ok()) return {nullptr, std::move(loaded).error()};
  std::unique_ptr<EngineHost> host = std::move(loaded).value();
  if (!host) return {nullptr, LoadError{{"the engine gave no workspace for " + display_path(root)}}};

  const Clock::time_point t1 = Clock::now();
  std::uint64_t warm_ms = 0;
  if (warm_up) {
    // Computed once here, before any question can see the engine, so the first one is quick.
    if (std::optional<EngineFileId> file = engine_file_id(*host, *warm_up)) host->file_diagnostics(*file);
    warm_ms = whole_ms_since(t1);
  }
  return {std::move(host), std::nullopt, load_ms, warm_ms};
}

const EngineState::Workspace kNoWorkspace = EngineState::NotLoaded{};

// The Cargo.lock files of the workspaces loaded or loading: how many loads of each run now, and its
// stamp as the last load that ended left it.
class LoadedLockFiles {
 public:
  static LoadedLockFiles& shared() {
    static auto* files = new LoadedLockFiles;  // loads may end after main
    return *files;
  }
  // Counts a load of the workspace at `cargo_root` as running for as long as it lives.
  class Loading {
   public:
    explicit Loading(const fs::path& cargo_root) : lock_(cargo_root / "Cargo.lock") {
      std::lock_guard guard(shared().mutex_);
      ++shared().files_[lock_].loads;
    }
    ~Loading() { ended(false); }
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;
    // The load is over; after one that succeeded, the lock as it is now is the workspace's.
    void ended(bool succeeded) {
      if (std::exchange(ended_, true)) return;
      std::optional<FileStamp> stamp = succeeded ? file_stamp(lock_) : std::nullopt;
      std::lock_guard guard(shared().mutex_);
      Entry& entry = shared().files_[lock_];
      --entry.loads;
      entry.left = stamp;
    }

   private:
    fs::path lock_;
    bool ended_ = false;
  };
  bool own(const fs::path& lock) {
    std::optional<FileStamp> now = file_stamp(lock);
    std::lock_guard guard(mutex_);
    auto found = files_.find(lock);
    if (found == files_.end()) return false;
    return found->second.loads > 0 || (now && found->second.left == now);
  }

 private:
  struct Entry {
    int loads = 0;
    std::optional<FileStamp> left;
  };
  std::mutex mutex_;
  std::map<fs::path, Entry> files_;
};

// Long enough for a waiting thread to wake and take the lock, short enough that diagnostics do not
// stall when the waiter was woken for nothing.

bool settled(const EngineState::Workspace& workspace) {
  return std::holds_alternative<EngineState::Loaded>(workspace) ||
         std::holds_alternative<EngineState::Failed>(workspace);
}

}  // namespace

const EngineState::Workspace& EngineState::at(const fs::path& cargo_root) const {
  auto found = workspaces.find(cargo_root);
  return found == workspaces.end() ? kNoWorkspace : found->second;
}

EngineHost* EngineState::host(const fs::path& cargo_root) const {
  const Workspace& workspace = at(cargo_root);
  if (const auto* loaded = std::get_if<Loaded>(&workspace)) return loaded->host.get();
  if (const auto* loading = std::get_if<Loading>(&workspace)) return loading->previous.get();
  if (const auto* idle = std::get_if<NotLoaded>(&workspace)) return idle->previous.get();
  return nullptr;
}

EngineHost* EngineState::host_of_module(const fs::path& generated_path) const {
  auto split = split_build_path(generated_path);
  return split ? host(split->first) : nullptr;
}

std::string describe(const LoadError& error) {
  std::string out;
  for (const std::string& cause : error.chain) {
    if (!out.empty()) out += ": ";
    out += cause;
  }
  return out;
}

std::string loading_message(const fs::path& cargo_root) {
  return "kovix-analyzer: loading workspace at " + display_path(cargo_root) + "\xE2\x80\xA6";
}

std::string ready_message(std::uint64_t load_ms, std::uint64_t warm_ms) {
  return "kovix-analyzer: workspace ready in " + std::to_string(load_ms) + "ms (+" + std::to_string(warm_ms) +
         "ms warm)";
}

std::string progress_message(std::string_view line) { return "kovix-analyzer: " + std::string(line); }

std::string load_note_message(std::string_view note) {
  return "kovix-analyzer: workspace load: " + std::string(note);
}

std::string load_failed_message(const LoadError& error) {
  return "kovix-analyzer: workspace load failed: " + describe(error);
}

void mark_reload_needed(runtime::PoisonableMutex<ReloadMarker>& marker) {
  auto guard = marker.lock();
  if (guard.ok() && !guard.value()->has_value()) **guard = Clock::now();
}

namespace {

// From NotLoaded, a load at `cargo_root` is started.
void start_if_not_loaded(EngineState& state, const lsp::Client& client, const EngineHandle& engine,
                         const fs::path& cargo_root, std::optional<fs::path> warm_up) {
  if (state.is<EngineState::NotLoaded>(cargo_root) &&
      start_workspace_load(client, engine, state.loader, cargo_root, std::move(warm_up))) {
    // The load takes this lock to store its result, so it cannot overtake this assignment.
    std::unique_ptr<EngineHost> previous;
    if (auto found = state.workspaces.find(cargo_root); found != state.workspaces.end())
      previous = std::move(std::get<EngineState::NotLoaded>(found->second).previous);
    state.workspaces[cargo_root] = EngineState::Loading{std::move(previous)};
  }
}

}  // namespace

void ensure_workspace(const lsp::Client& client, const EngineHandle& engine,
                      runtime::PoisonableMutex<ReloadMarker>& reload_marker, const fs::path& cargo_root,
                      std::optional<fs::path> warm_up) {
  auto guard = engine->try_lock();
  if (!guard.ok()) {
    // The engine is busy (a fill taken in, a long question) and the caller does not wait for it.
    // A reload that is due waits for the next call, but a workspace never loaded must not be
    // forgotten, or a project opened at that moment would get no engine until its next change.
    runtime::spawn_blocking([client, engine, root = cargo_root, warm_up = std::move(warm_up)]() mutable {
      auto later = engine->lock();
      if (later.ok()) start_if_not_loaded(**later, client, engine, root, std::move(warm_up));
    });
    return;
  }
  EngineState& state = **guard;
  if (settled(state.at(cargo_root)) && take_due_marker(reload_marker)) {
    // A loaded engine answers on until the load that replaces it is stored; a workspace still
    // loading is left to finish.
    std::erase_if(state.workspaces, [](const auto& entry) {
      return std::holds_alternative<EngineState::Failed>(entry.second);
    });
    for (auto& [root, workspace] : state.workspaces) {
      if (auto* loaded = std::get_if<EngineState::Loaded>(&workspace))
        workspace = EngineState::NotLoaded{std::move(loaded->host)};
    }
  }
  start_if_not_loaded(state, client, engine, cargo_root, std::move(warm_up));
}

bool start_workspace_load(const lsp::Client& client, const EngineHandle& engine, WorkspaceLoader loader,
                          const fs::path& cargo_root, std::optional<fs::path> warm_up) {
  return runtime::spawn_blocking([client, engine, loader = std::move(loader), root = cargo_root,
                                  warm_up = std::move(warm_up)]() mutable {
    load_workspace_task(std::move(client), std::move(engine), std::move(loader), std::move(root),
                        std::move(warm_up));
  });
}

void load_workspace_task(lsp::Client client, EngineHandle engine, WorkspaceLoader loader, fs::path cargo_root,
                         std::optional<fs::path> warm_up) {
  lsp::log_message(client, lsp::kMessageInfo, loading_message(cargo_root));
  // Seen before the load reads anything, so that an edit made while it reads is found by the
  // first check after it.
  auto files = std::make_shared<WorkspaceFiles>();
  files->check({cargo_root});
  LoadedLockFiles::Loading lock_file(cargo_root);
  std::function<void(const fs::path&)> ready_again;
  {
    auto guard = engine->lock();
    if (guard.ok()) ready_again = (*guard)->on_ready;
  }
  LoadOutcome outcome;
  try {
    outcome = run_load(client, loader, cargo_root, warm_up, std::move(ready_again));
  } catch (const std::exception& e) {
    outcome = {nullptr, LoadError{{"the load of " + display_path(cargo_root) + " stopped", e.what()}}};
  } catch (...) {
    outcome = {nullptr, LoadError{{"the load of " + display_path(cargo_root) + " stopped"}}};
  }
  if (outcome.error) lsp::log_message(client, lsp::kMessageError, load_failed_message(*outcome.error));
  // The Cargo.lock the load's cargo wrote would otherwise look like an edit at the first check, or
  // in the editor's watched-file events, and reload the workspace it was read for.
  if (outcome.host) files->take_lock_files_of_load();
  lock_file.ended(outcome.host != nullptr);

  std::function<void(const fs::path&)> on_ready;
  std::unique_ptr<EngineHost> replaced;  // freed after the lock is let go
  bool stored = false;
  {
    auto guard = engine->lock();
    if (!guard.ok()) return;  // the host, if any, is dropped with the outcome
    EngineState& state = **guard;
    if (auto found = state.workspaces.find(cargo_root); found != state.workspaces.end()) {
      if (auto* loading = std::get_if<EngineState::Loading>(&found->second))
        replaced = std::move(loading->previous);
    }
    if (outcome.host) {
      state.workspaces[cargo_root] = EngineState::Loaded{std::move(outcome.host), std::move(files)};
      on_ready = state.on_ready;
      stored = true;
    } else {
      state.workspaces[cargo_root] = EngineState::Failed{};
    }
  }
  // Said once the host answers: a client that asks as soon as it reads this gets answers.
  if (!stored) return;
  lsp::log_message(client, lsp::kMessageInfo, ready_message(outcome.load_ms, outcome.warm_ms));
  if (!on_ready) return;
  try {
    on_ready(cargo_root);
  } catch (const std::exception& e) {
    engine_log_line(std::string("after the load of ") + display_path(cargo_root) + ": " + e.what());
  }
}

bool is_own_lock_write(const fs::path& lock_file) { return LoadedLockFiles::shared().own(lock_file); }

std::optional<EngineFileId> engine_file_id(const EngineHost& host, const fs::path& path) {
  if (!is_valid_utf8(path.native()) || !path.is_absolute()) return std::nullopt;
  return host.file_id(path);
}

bool engine_refresh_file(EngineHost& host, const fs::path& path) {
  auto id = engine_file_id(host, path);
  if (!id) return false;
  auto text = read_bounded_text_file(path);
  if (!text.ok() && !text.error().too_large) return false;
  if (!text.ok()) {
    // Known to the engine all the same, as an empty module, as the load would have left it.
    engine_log_line("left out " + display_path(path) + ": " + text.error().reason);
    host.set_file_text(*id, std::string());
    return true;
  }
  host.set_file_text(*id, std::move(text).value());
  return true;
}

namespace {

// Takes a file that is on disk into the host: read again when the host holds it, added to its
// module trees when it is one of the workspace's own. False when it should be but cannot be.
bool take_in_file(EngineHost& host, const fs::path& path) {
  if (engine_file_id(host, path)) return engine_refresh_file(host, path);
  if (!host.takes_file(path)) return true;
  auto text = read_text_file(path);
  if (!text.ok()) return true;  // not yet readable: its next stamp is looked at again
  return host.add_file(path, std::move(text).value()).has_value();
}

// A change of the engine's files that waits for the engine state lock.
struct FileChange {
  enum class Kind : std::uint8_t { kRefresh, kAdd, kRemove };
  Kind kind;
  fs::path path;
};

// The file changes waiting for one engine's lock. The first task to queue some waits for the lock
// and, once it has it, takes every change queued until then; a task that queues its changes while
// another waits hands them over and ends. So a burst of watched-file events behind a long question
// keeps one blocking thread waiting rather than one per event (each with memory of its own in the
// allocator), and is applied in one holding of the lock.
struct WaitingChanges {
  std::mutex mutex;
  std::vector<FileChange> changes;
  bool waiter = false;
};

// The waiting changes of an engine, made on first use and gone with the engine.
std::shared_ptr<WaitingChanges> waiting_changes(const EngineHandle& engine) {
  static std::mutex mutex;
  static auto& by_engine =
      *new std::map<std::weak_ptr<void>, std::shared_ptr<WaitingChanges>, std::owner_less<>>();
  std::lock_guard lock(mutex);
  std::erase_if(by_engine, [](const auto& entry) { return entry.first.expired(); });
  auto& slot = by_engine[std::weak_ptr<void>(engine)];
  if (!slot) slot = std::make_shared<WaitingChanges>();
  return slot;
}

// Applies the changes in order to every workspace that answers. A file no workspace can read
// again, or one a workspace should take in and cannot, marks a reload, and the rest is left to it.
// Whether a workspace answers that the changes reached.
bool apply_file_changes(EngineState& state, runtime::PoisonableMutex<ReloadMarker>& reload_marker,
                        const std::vector<FileChange>& changes) {
  std::vector<EngineHost*> hosts;
  for (const auto& [root, workspace] : state.workspaces) {
    if (EngineHost* host = state.host(root)) hosts.push_back(host);
  }
  if (hosts.empty() || changes.empty()) return false;
  for (const FileChange& change : changes) {
    bool refused = false;
    switch (change.kind) {
      case FileChange::Kind::kRefresh: {
        bool refreshed = false;
        for (EngineHost* host : hosts) refreshed = engine_refresh_file(*host, change.path) || refreshed;
        refused = !refreshed;
        break;
      }
      case FileChange::Kind::kRemove:
        for (EngineHost* host : hosts) host->remove_file(change.path);
        break;
      case FileChange::Kind::kAdd:
        for (EngineHost* host : hosts) refused = refused || !take_in_file(*host, change.path);
        break;
    }
    if (refused) {
      mark_reload_needed(reload_marker);
      break;
    }
  }
  return true;
}

void queue_file_changes(const EngineHandle& engine, ReloadMarkerHandle reload_marker,
                        std::vector<FileChange> changes) {
  std::shared_ptr<WaitingChanges> waiting = waiting_changes(engine);
  {
    std::lock_guard lock(waiting->mutex);
    for (FileChange& change : changes) {
      // A file read again twice in a row is read once: the disk is read when the changes apply.
      auto last = std::find_if(waiting->changes.rbegin(), waiting->changes.rend(),
                               [&](const FileChange& queued) { return queued.path == change.path; });
      if (change.kind == FileChange::Kind::kRefresh && last != waiting->changes.rend() &&
          last->kind == FileChange::Kind::kRefresh)
        continue;
      waiting->changes.push_back(std::move(change));
    }
    if (waiting->waiter) return;
    waiting->waiter = true;
  }
  auto guard = engine->lock();
  std::vector<FileChange> taken;
  {
    std::lock_guard lock(waiting->mutex);
    taken.swap(waiting->changes);
    waiting->waiter = false;
  }
  if (!guard.ok()) return;
  std::function<void()> changed;
  {
    auto held = std::move(guard).value();
    if (!apply_file_changes(*held, *reload_marker, taken)) return;
    changed = held->on_sources_changed;
  }
  if (changed) changed();
}

}  // namespace

void refresh_files_task(EngineHandle engine, ReloadMarkerHandle reload_marker, std::vector<fs::path> paths) {
  std::vector<FileChange> changes;
  for (fs::path& path : paths) changes.push_back({FileChange::Kind::kRefresh, std::move(path)});
  queue_file_changes(engine, std::move(reload_marker), std::move(changes));
}

void file_set_task(EngineHandle engine, ReloadMarkerHandle reload_marker, std::vector<fs::path> added,
                   std::vector<fs::path> removed) {
  std::vector<FileChange> changes;
  for (fs::path& path : removed) changes.push_back({FileChange::Kind::kRemove, std::move(path)});
  for (fs::path& path : added) changes.push_back({FileChange::Kind::kAdd, std::move(path)});
  queue_file_changes(engine, std::move(reload_marker), std::move(changes));
}

RecheckOutcome recheck_files_task(EngineHandle engine, ReloadMarkerHandle reload_marker) {
  struct Looked {
    fs::path root;
    std::shared_ptr<WorkspaceFiles> files;
    std::vector<fs::path> dirs;
    WorkspaceFileChanges changes;
  };
  std::vector<Looked> looked;
  {
    auto guard = engine->lock();
    if (!guard.ok()) return {};
    for (const auto& [root, workspace] : guard.value()->workspaces) {
      const auto* loaded = std::get_if<EngineState::Loaded>(&workspace);
      if (loaded == nullptr || !loaded->files) continue;
      std::vector<fs::path> dirs = loaded->host->package_dirs();
      if (std::find(dirs.begin(), dirs.end(), root) == dirs.end()) dirs.insert(dirs.begin(), root);
      looked.push_back({root, loaded->files, std::move(dirs), {}});
    }
  }
  // The disk is read without the engine: questions go on meanwhile.
  RecheckOutcome out;
  bool sources = false;
  for (Looked& workspace : looked) {
    workspace.changes = workspace.files->check(workspace.dirs);
    for (auto& component : workspace.changes.components) out.components.push_back(std::move(component));
    out.reload = out.reload || workspace.changes.manifests;
    sources = sources || !workspace.changes.changed.empty() || !workspace.changes.added.empty() ||
              !workspace.changes.removed.empty();
  }
  if (out.reload) {
    mark_reload_needed(*reload_marker);
    return out;
  }
  if (!sources) return out;
  std::function<void()> changed;
  // Told once the lock is let go: the answers changed with the files taken in (and change again
  // after the reload that a refused one marks).
  struct Tell {
    std::function<void()>& changed;
    ~Tell() {
      if (changed) changed();
    }
  } tell{changed};
  auto guard = engine->lock();
  if (!guard.ok()) return out;
  for (const Looked& workspace : looked) {
    auto found = guard.value()->workspaces.find(workspace.root);
    if (found == guard.value()->workspaces.end()) continue;
    auto* loaded = std::get_if<EngineState::Loaded>(&found->second);
    // Reloaded meanwhile: the new load read the disk itself.
    if (loaded == nullptr || loaded->files != workspace.files) continue;
    EngineHost& host = *loaded->host;
    if (!workspace.changes.removed.empty() || !workspace.changes.added.empty() ||
        !workspace.changes.changed.empty())
      changed = guard.value()->on_sources_changed;
    for (const fs::path& path : workspace.changes.removed) host.remove_file(path);
    for (const auto* paths : {&workspace.changes.added, &workspace.changes.changed}) {
      for (const fs::path& path : *paths) {
        if (!take_in_file(host, path)) {
          mark_reload_needed(*reload_marker);
          return out;
        }
      }
    }
  }
  return out;
}

std::string slow_diagnostics_message(std::uint64_t lock_ms, std::uint64_t engine_ms) {
  return "kovix-analyzer: slow diagnostics \xE2\x80\x94 lock " + std::to_string(lock_ms) + "ms, " +
         std::string(kEngineLabel) + " " + std::to_string(engine_ms) + "ms";
}

std::uint64_t whole_ms_since(Clock::time_point start) {
  auto elapsed = Clock::now() - start;
  if (elapsed < Clock::duration::zero()) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

EngineHost* loaded_host_knowing(EngineState& state, const fs::path& generated_path,
                                runtime::PoisonableMutex<ReloadMarker>& reload_marker,
                                std::optional<std::string_view> text) {
  EngineHost* host = state.host_of_module(generated_path);
  if (host == nullptr) return nullptr;
  if (engine_file_id(*host, generated_path)) return host;
  // A component's module the workspace has not seen yet joins its crate's module tree.
  if (text && is_valid_utf8(generated_path.native()) && generated_path.is_absolute() &&
      host->add_file(generated_path, std::string(*text)))
    return host;
  std::optional<FileStamp> stamp = file_stamp(generated_path);
  if (!stamp || stamp->is_directory) return nullptr;
  auto [known, added] = state.unknown_modules.try_emplace(generated_path, stamp->mtime_ns);
  if (added || known->second != stamp->mtime_ns) {
    known->second = stamp->mtime_ns;
    mark_reload_needed(reload_marker);
  }
  return nullptr;
}

struct TextInFlight {
  explicit TextInFlight(std::string_view text) : text(text) {}
  const std::string text;
  // Counted down once, when the text is taken in or given up: those waiting for it go on.
  std::latch settled{1};
};

std::optional<runtime::PoisonableMutex<EngineState>::Guard> lock_for_module(
    runtime::PoisonableMutex<EngineState>& engine, const fs::path& generated_path, std::string_view text,
    std::uint64_t& lock_ms) {
  using Guard = runtime::PoisonableMutex<EngineState>::Guard;
  Clock::time_point t0 = Clock::now();
  auto locked = engine.lock();
  lock_ms = whole_ms_since(t0);
  if (!locked.ok()) return std::nullopt;
  std::optional<Guard> guard(std::move(locked).value());
  if (text.size() < kParseApartBytes || !is_valid_utf8(generated_path.native()) ||
      !generated_path.is_absolute())
    return guard;
  // Takes the lock again after it was let go.
  auto relock = [&]() -> std::optional<Guard> {
    const Clock::time_point t1 = Clock::now();
    auto again = engine.lock();
    lock_ms += whole_ms_since(t1);
    if (!again.ok()) return std::nullopt;
    return std::optional<Guard>(std::move(again).value());
  };
  EngineHost* host = (**guard).host_of_module(generated_path);
  if (host == nullptr) return guard;
  auto& flights = (**guard).parses_in_flight;
  if (auto found = flights.find(generated_path); found != flights.end()) {
    if (found->second->settled.try_wait()) {
      flights.erase(found);  // given up without being taken in
    } else if (found->second->text == text) {
      std::shared_ptr<TextInFlight> flight = found->second;
      guard.reset();
      flight->settled.wait();
      return relock();
    }
  }
  std::unique_ptr<TextParse> parse = host->prepare_text(generated_path, std::string(text));
  if (!parse) return guard;
  auto flight = std::make_shared<TextInFlight>(text);
  flights[generated_path] = flight;
  // Settled however this ends; when the text is taken in, only after, with the lock held.
  struct Settle {
    std::shared_ptr<TextInFlight> flight;
    ~Settle() { flight->settled.count_down(); }
  } settle{flight};
  guard.reset();
  parse->run();
  std::optional<Guard> again = relock();
  if (!again) return std::nullopt;
  guard.emplace(std::move(*again));
  EngineState& state = **guard;
  if (auto found = state.parses_in_flight.find(generated_path);
      found != state.parses_in_flight.end() && found->second == flight)
    state.parses_in_flight.erase(found);
  // A reload meanwhile may have put another host there, which then takes the text as usual.
  if (state.host_of_module(generated_path) == host) host->take_parsed_text(generated_path, std::move(parse));
  return guard;
}

std::optional<std::vector<lsp::Diagnostic>> diagnostics_task(DiagnosticsTaskInput input) {
  if (input.change_counter->load() != input.change_number) return std::nullopt;
  using Guard = runtime::PoisonableMutex<EngineState>::Guard;
  std::optional<Guard> guard;
  EngineHost* host = nullptr;
  std::optional<EngineFileId> file;
  std::uint64_t lock_ms = 0;
  // Takes the lock and finds the module's host and file; false when the task has nothing to do.
  auto hold = [&](std::uint64_t& waited) {
    guard.reset();
    auto locked = lock_for_module(*input.engine, input.generated_path, input.generated_text, waited);
    if (!locked) return false;
    guard.emplace(std::move(*locked));
    host = loaded_host_knowing(**guard, input.generated_path, *input.reload_marker, input.generated_text);
    if (host == nullptr) return false;
    file = engine_file_id(*host, input.generated_path);
    return file.has_value();
  };
  if (!hold(lock_ms)) return std::nullopt;
  Clock::time_point t1 = Clock::now();
  host->set_file_text(*file, input.generated_text);
  // Time spent letting questions go first, which is not the engine's.
  Clock::duration handed{};
  // Lets the waiting tasks take the engine, then takes it again; false when there is no going on:
  // the lock is poisoned, the module's host is gone or another one, or a newer change was counted
  // (whose own task computes the diagnostics).
  auto hand_over = [&] {
    const Clock::time_point from = Clock::now();
    guard.reset();
    const Clock::time_point until = from + input.hand_over;
    while (input.engine->waiting() > 0 && Clock::now() < until) std::this_thread::yield();
    auto locked = input.engine->lock();
    const bool ok = locked.ok();
    if (ok) guard.emplace(std::move(locked).value());
    handed += Clock::now() - from;
    return ok && (**guard).host_of_module(input.generated_path) == host &&
           input.change_counter->load() == input.change_number;
  };
  if (input.engine->waiting() > 0) {
    // A question waiting for the engine (a hover right after the keystroke) is answered on the new
    // text before the diagnostics are computed: they go out a little later, the answer sooner.
    const Clock::time_point from = Clock::now();
    guard.reset();
    const Clock::time_point until = from + input.hand_over;
    while (input.engine->waiting() > 0 && Clock::now() < until) std::this_thread::yield();
    std::uint64_t waited = 0;
    const bool held = hold(waited);
    handed += Clock::now() - from;
    if (!held || input.change_counter->load() != input.change_number) return std::nullopt;
    // The same text again is no change; a question about an older text may have set that one.
    host->set_file_text(*file, input.generated_text);
  }
  // A large module's diagnostics take a while: at their pauses the tasks waiting for the engine go
  // first. When the text changed meanwhile (a question about another text of the module) the
  // computation is cancelled and starts again, and the last try holds the engine throughout.
  constexpr int kPausedTries = 2;
  bool lost = false;
  const std::function<void()> pause = [&] {
    if (input.engine->waiting() == 0) return;
    if (!hand_over()) {
      lost = true;
      throw rust_engine::Cancelled{};
    }
  };
  std::optional<std::vector<lsp::Diagnostic>> diagnostics;
  for (int tries = 0; !diagnostics; ++tries) {
    if (tries == kPausedTries) {
      diagnostics = host->file_diagnostics(*file);
      break;
    }
    diagnostics = host->diagnostics_pausing(*file, pause);
    if (lost) return std::nullopt;
    if (!diagnostics) host->set_file_text(*file, input.generated_text);
  }
  detail::warm_when_idle(input.engine, *host);
  std::uint64_t engine_ms = whole_ms_since(t1);
  const auto handed_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(handed).count());
  engine_ms = engine_ms > handed_ms ? engine_ms - handed_ms : 0;
  const auto limit = static_cast<std::uint64_t>(kSlowEngineReport.count());
  if (lock_ms > limit || engine_ms > limit) {
    lsp::log_message(input.client, lsp::kMessageInfo, slow_diagnostics_message(lock_ms, engine_ms));
  }
  return diagnostics;
}

}  // namespace kovix::bridge
