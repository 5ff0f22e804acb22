#pragma once
// The one Rust analysis engine of the server: its state behind the engine state lock, the reload
// marker, and the operations that start, reload and feed it.
//
// Lock order: the engine state lock before the reload marker lock whenever both are held; the
// reload marker lock may also be taken alone. The engine state lock is only ever tried from the
// event loop (`ensure_workspace`); everything that waits for it runs on the blocking pool.

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/workspace_files.hpp"
#include "protocol/outgoing.hpp"
#include "protocol/records.hpp"
#include "runtime/poisonable_mutex.hpp"
#include "support/result.hpp"

namespace kovix::bridge {

// The engine's identifier of a file of its virtual file system.
using EngineFileId = std::uint32_t;

// A module's new text parsed without the engine state lock: made ready with the lock held
// (EngineHost::prepare_text), run with it let go, taken in once it is held again.
class TextParse {
 public:
  virtual ~TextParse() = default;
  // Needs neither the lock nor the host that made it ready.
  virtual void run() = 0;
};

// A module text being parsed with the engine state lock let go (lock_for_module).
struct TextInFlight;

// A loaded Cargo workspace: the engine's analysis host with the virtual file system that maps
// paths to file ids. Dropping it releases the engine and everything it loaded.
class EngineHost {
 public:
  virtual ~EngineHost() = default;
  // The id of a path the engine knows (after the engine's own path normalisation), or none.
  virtual std::optional<EngineFileId> file_id(const std::filesystem::path& path) const = 0;
  // One change to the analysis host: the file's text becomes `text`.
  virtual void set_file_text(EngineFileId file, std::string text) = 0;
  // The engine's full diagnostics of the file, syntax errors included, as protocol diagnostics in
  // the file's own lines and UTF-16 columns; empty when the computation was cancelled.
  virtual std::vector<lsp::Diagnostic> file_diagnostics(EngineFileId file) = 0;
  // The same, calling `pause` now and then, where the engine may be let go to waiting tasks and
  // taken again; none when the computation was cancelled, by a change or by `pause` throwing
  // Cancelled (after which the host may be gone: nothing of it is read).
  virtual std::optional<std::vector<lsp::Diagnostic>> diagnostics_pausing(EngineFileId file,
                                                                          std::function<void()> pause) {
    (void)pause;
    return file_diagnostics(file);
  }
  // The parse that taking `text` as the module's at `path` needs, to be run without the lock;
  // null when the host holds that text already or parses only as it takes a text.
  virtual std::unique_ptr<TextParse> prepare_text(const std::filesystem::path& path, std::string text) const {
    (void)path;
    (void)text;
    return nullptr;
  }
  // Takes in a text parsed so: the file's text becomes it, as set_file_text, or as add_file for a
  // module new to the host. None when the host cannot take it (the caller takes the text itself).
  virtual std::optional<EngineFileId> take_parsed_text(const std::filesystem::path& path,
                                                       std::unique_ptr<TextParse> parse) {
    (void)path;
    (void)parse;
    return std::nullopt;
  }
  // Whether the file belongs to a package of the loaded workspace itself, rather than to a path
  // dependency outside it (whose files a rename leaves alone).
  virtual bool in_workspace(const std::filesystem::path&) const { return true; }

  // A file that joined the workspace since the load (a component's module generated for the first
  // time, a .rs file added to a package), with its text: taken in as a change of the module trees
  // it belongs to, nothing else read again. None when the host cannot take files in: a reload then
  // reads them.
  virtual std::optional<EngineFileId> add_file(const std::filesystem::path&, std::string) {
    return std::nullopt;
  }
  // A file gone from disk leaves the module trees it was in; false when the host holds no text of it.
  virtual bool remove_file(const std::filesystem::path&) { return false; }
  // The directories whose .rs files the workspace takes in, and whose Cargo.toml and Cargo.lock
  // it was loaded from; empty when the host does not tell (the Cargo root alone is looked at).
  virtual std::vector<std::filesystem::path> package_dirs() const { return {}; }
  // Whether a .rs file at this path, were it there, would be one of the workspace's own.
  virtual bool takes_file(const std::filesystem::path&) const { return false; }
};

// Why a workspace load failed: what was being done, then each cause, outermost first.
struct LoadError {
  std::vector<std::string> chain;
};
// The chain as one line, "what: cause: deeper cause".
std::string describe(const LoadError& error);

// Receives the lines the engine logs, during its load and afterwards; called from any thread. It
// holds no Client that would keep the server's writer from ending. Called as a function it takes
// the notes (what the load could not do as asked, faults inside questions), which go to standard
// error; `progress` takes what the load read and how (the standard library and its version, the
// library crates read behind the load), which goes to the client's log and never to standard
// error, where clients show it as an error.
class EngineLog {
 public:
  using Line = std::function<void(std::string_view)>;
  EngineLog() = default;
  EngineLog(std::nullptr_t) {}  // NOLINT: logs nothing
  // Notes only; progress lines are dropped.
  template <typename F>
    requires(std::invocable<F&, std::string_view> && !std::same_as<std::decay_t<F>, EngineLog>)
  EngineLog(F notes) : notes_(std::move(notes)) {}  // NOLINT: as the callable it wraps
  // `library_read`: told when the library's files read behind the load are all read (from the
  // reading thread), after which the engine's answers may say more than those it gave without.
  EngineLog(Line notes, Line progress, std::function<void()> library_read = nullptr)
      : notes_(std::move(notes)), progress_(std::move(progress)), library_read_(std::move(library_read)) {}
  void operator()(std::string_view text) const {
    if (notes_) notes_(text);
  }
  void progress(std::string_view text) const {
    if (progress_) progress_(text);
  }
  void library_read() const {
    if (library_read_) library_read_();
  }

 private:
  Line notes_;
  Line progress_;
  std::function<void()> library_read_;
};
// Loads the Cargo workspace at a root into a new engine. Long-running: called on the blocking pool
// without any lock held.
using WorkspaceLoader = std::function<Result<std::unique_ptr<EngineHost>, LoadError>(
    const std::filesystem::path& root, EngineLog log)>;
// The loader of our Rust engine.
WorkspaceLoader rust_workspace_loader();

// What the engine holds: one workspace per Cargo root, each loaded on the first need of a
// component under that root and asked only about that root's generated modules. A Cargo root
// that no component asked for has no entry, which reads as NotLoaded.
struct EngineState {
  // Without a workspace, or with one a due reload threw out: that one still answers until the
  // next load of its root has stored the new one.
  struct NotLoaded {
    std::unique_ptr<EngineHost> previous;
  };
  // A workspace load runs on the blocking pool.
  struct Loading {
    std::unique_ptr<EngineHost> previous;
  };
  struct Loaded {
    std::unique_ptr<EngineHost> host;
    // What was seen on disk of the workspace's files, first looked at before the load read them.
    std::shared_ptr<WorkspaceFiles> files = std::make_shared<WorkspaceFiles>();
  };
  struct Failed {};  // the last load failed; left only through a reload
  using Workspace = std::variant<NotLoaded, Loading, Loaded, Failed>;

  // Keyed by the Cargo root as `find_cargo_root` gives it for the component that asked.
  std::map<std::filesystem::path, Workspace> workspaces;
  // What a load started from this state runs; replaced by tests with an engine of their own.
  WorkspaceLoader loader = rust_workspace_loader();
  // Called on the blocking thread of a load, after its workspace was stored as Loaded, with the
  // Cargo root, and again from the engine's thread once it has read the library behind the load;
  // it must not take the engine state lock itself.
  std::function<void(const std::filesystem::path& cargo_root)> on_ready;
  // Called on a blocking thread, without the engine state lock, once Rust files changed on disk were
  // taken into an answering workspace (read again, added or removed); it must not take that lock.
  std::function<void()> on_sources_changed;
  // Generated modules that asked for a reload because the engine did not know them, each with the
  // modification time the file had then. Kept across reloads, so that a module the engine never
  // takes in asks again only once it is written anew.
  std::map<std::filesystem::path, std::int64_t> unknown_modules;
  // The module texts being parsed with the lock let go, by module path: a task about the same text
  // waits for that parse to be taken in rather than parse the text again.
  std::map<std::filesystem::path, std::shared_ptr<TextInFlight>> parses_in_flight;

  // The workspace of a Cargo root (NotLoaded when it has none).
  const Workspace& at(const std::filesystem::path& cargo_root) const;
  template <typename S>
  bool is(const std::filesystem::path& cargo_root) const {
    return std::holds_alternative<S>(at(cargo_root));
  }
  // The engine that answers for a Cargo root: the loaded one, or while a reload runs the one it
  // replaces; nullptr otherwise.
  EngineHost* host(const std::filesystem::path& cargo_root) const;
  // The engine loaded at the Cargo root of a generated module (the directory above its
  // .kovix/build), or nullptr.
  EngineHost* host_of_module(const std::filesystem::path& generated_path) const;
};

// When a workspace reload was first asked for since the marker was last cleared.
using ReloadMarker = std::optional<std::chrono::steady_clock::time_point>;

using EngineHandle = std::shared_ptr<runtime::PoisonableMutex<EngineState>>;
using ReloadMarkerHandle = std::shared_ptr<runtime::PoisonableMutex<ReloadMarker>>;

// The shared handles an engine question needs.
struct EngineAccess {
  lsp::Client client;  // for the slow-query report
  EngineHandle engine;
  ReloadMarkerHandle reload_marker;
};

// How old a reload marker must be before `ensure_workspace` acts on it.
inline constexpr std::chrono::milliseconds kReloadDelay{500};
// Lock waits or engine times above this are reported.
inline constexpr std::chrono::milliseconds kSlowEngineReport{1000};
// Names the engine in diagnostics' source and in the slow-diagnostics report.
inline constexpr std::string_view kEngineLabel = "kovix-analyzer";

// Sets the marker to now when it is unset; a marker already set keeps its instant. A poisoned
// marker lock does nothing.
void mark_reload_needed(runtime::PoisonableMutex<ReloadMarker>& marker);

// Makes sure the workspace of `cargo_root` is loaded or loading, and performs a reload that is due.
// Never waits for the engine state lock: when another holder has it, nothing happens. With that
// workspace Loaded or Failed and a marker at least kReloadDelay old, the marker is cleared, every
// Failed workspace is dropped and every Loaded one becomes NotLoaded, still answering until its
// root's next load has stored the new one (a marker does not say which root it is for; the others
// load again when next asked); from NotLoaded a load at `cargo_root` is started, with `warm_up` (a
// generated module) computed once after it. Loading is left alone. Runs on the event loop of the
// current runtime.
// When the engine is busy, a load from NotLoaded is started on the blocking pool once it is free.
void ensure_workspace(const lsp::Client& client, const EngineHandle& engine,
                      runtime::PoisonableMutex<ReloadMarker>& reload_marker,
                      const std::filesystem::path& cargo_root, std::optional<std::filesystem::path> warm_up);

// Starts `load_workspace_task` on the blocking pool without waiting for it. False when the pool
// takes no more work (the server is stopping), so the state stays NotLoaded.
bool start_workspace_load(const lsp::Client& client, const EngineHandle& engine, WorkspaceLoader loader,
                          const std::filesystem::path& cargo_root,
                          std::optional<std::filesystem::path> warm_up);

// Blocking: logs the start, runs the loader without any lock held, computes the warm-up module's
// diagnostics once, logs the outcome, and stores Loaded or Failed as the workspace of its root (a
// poisoned lock drops the result), then calls `on_ready` after a load that succeeded. A loader
// that throws counts as a failed load, so the state never stays Loading.
void load_workspace_task(lsp::Client client, EngineHandle engine, WorkspaceLoader loader,
                         std::filesystem::path cargo_root, std::optional<std::filesystem::path> warm_up);

// "kovix-analyzer: loading workspace at {}…", "kovix-analyzer: workspace ready in {}ms (+{}ms warm)"
// and "kovix-analyzer: workspace load failed: {}".
std::string loading_message(const std::filesystem::path& cargo_root);
std::string ready_message(std::uint64_t load_ms, std::uint64_t warm_ms);
// "kovix-analyzer: {line}", a progress line of the engine sent as a log message (type 4).
std::string progress_message(std::string_view line);
// "kovix-analyzer: workspace load: {note}", a warning for each thing the load could not do as
// asked (cargo failed or printed no metadata, a file skipped), naming the path and the cause.
std::string load_note_message(std::string_view note);
std::string load_failed_message(const LoadError& error);

// Whether a watched-file event that a Cargo.lock changed is this server's own doing: a load of the
// workspace in its directory runs (the load's cargo writes the lock from the resolve it reads), or
// the lock is as the last load there left it. Such an event calls for no reload. A lock that another
// program rewrites while a load runs is taken as that load's too.
bool is_own_lock_write(const std::filesystem::path& lock_file);

// The file id of an absolute, valid UTF-8 path in the loaded engine, or none.
std::optional<EngineFileId> engine_file_id(const EngineHost& host, const std::filesystem::path& path);

// The host loaded at the module's Cargo root when it knows the module; nothing when that root's
// workspace is not loaded. A module it does not know is added to it with `text`, when given, as a
// change of its crate's module tree. When the host cannot add it, a reload is marked, but only for a module
// on disk (a load takes in what is there) and only once per modification time of it, so that a module the
// engine cannot take in does not reload the workspace every half second. The caller holds the state lock.
EngineHost* loaded_host_knowing(EngineState& state, const std::filesystem::path& generated_path,
                                runtime::PoisonableMutex<ReloadMarker>& reload_marker,
                                std::optional<std::string_view> text = std::nullopt);

// Module texts of this size or more are parsed with the engine state lock let go.
inline constexpr std::size_t kParseApartBytes = 32 * 1024;

// Takes the engine state lock, for a question or the diagnostics about the module at
// `generated_path` with `text`. When the module's host would parse a new text of kParseApartBytes
// or more, the parse is made with the lock let go and taken in once the lock is held again, so that
// a large component's parse keeps no other task waiting; a task that comes meanwhile with the same
// text waits, without the lock, until that parse is taken in. None when the lock is poisoned.
// `lock_ms`: the time spent waiting for the lock, the parse left out.
std::optional<runtime::PoisonableMutex<EngineState>::Guard> lock_for_module(
    runtime::PoisonableMutex<EngineState>& engine, const std::filesystem::path& generated_path,
    std::string_view text, std::uint64_t& lock_ms);

// Whole milliseconds since `start` on the steady clock, for the slow-query reports.
std::uint64_t whole_ms_since(std::chrono::steady_clock::time_point start);

// Re-reads one file from disk into the engine; false when the engine does not know the path or the
// file cannot be read as UTF-8.
bool engine_refresh_file(EngineHost& host, const std::filesystem::path& path);

// A blocking task, started and not awaited: re-reads the files, in list order, into every loaded
// workspace; at the first file that no loaded workspace can refresh it marks a reload and stops.
// Like file_set_task, it hands its files over to a task of the same engine that already waits for
// the engine state lock, if there is one, and ends at once: that one applies them after its own,
// in the order they came.
void refresh_files_task(EngineHandle engine, ReloadMarkerHandle reload_marker,
                        std::vector<std::filesystem::path> paths);

// A blocking task, started and not awaited, for files that appeared (`added`) or went away
// (`removed`): every workspace that answers takes them in or lets them go as a change of its
// module trees. A file the workspace holds already is read again; one it should take and cannot
// marks a reload.
void file_set_task(EngineHandle engine, ReloadMarkerHandle reload_marker,
                   std::vector<std::filesystem::path> added, std::vector<std::filesystem::path> removed);

// What a check of the loaded workspaces' files found that the engine does not act on itself.
struct RecheckOutcome {
  std::vector<std::pair<std::filesystem::path, bool>> components;  // for the component index: deleted
  bool reload = false;                                             // a manifest changed; a reload was marked
};

// Blocking: compares the files of every loaded workspace with the disk, without the engine state
// lock, and acts on what changed as watched-file events would: a manifest marks a reload and
// nothing else is done; otherwise each changed .rs file is read again into the engine, and each
// one that appeared or went away joins or leaves the module trees (one the host cannot take in
// marks a reload).
RecheckOutcome recheck_files_task(EngineHandle engine, ReloadMarkerHandle reload_marker);

struct DiagnosticsTaskInput {
  std::filesystem::path generated_path;
  std::string generated_text;
  std::shared_ptr<std::atomic<std::uint64_t>> change_counter;
  std::uint64_t change_number = 0;
  EngineHandle engine;
  ReloadMarkerHandle reload_marker;
  lsp::Client client;  // for the slow-diagnostics report
  // How long a question waiting for the engine may take it before the diagnostics are computed,
  // and at each pause while they are; the hand-over ends as soon as the question has the lock.
  std::chrono::milliseconds hand_over{5};
};

// A blocking task, awaited: the engine's diagnostics of the generated module, in the module's
// coordinates. None at once when another change has been counted since `change_number`; none when
// the state lock is poisoned or the module's workspace is not Loaded; none, and a reload marked, when the
// engine does not know the module.
std::optional<std::vector<lsp::Diagnostic>> diagnostics_task(DiagnosticsTaskInput input);

// "kovix-analyzer: slow diagnostics — lock {}ms, kovix-analyzer {}ms".
std::string slow_diagnostics_message(std::uint64_t lock_ms, std::uint64_t engine_ms);

}  // namespace kovix::bridge
