#pragma once
// The questions layer (ide/): one file per question over the semantics facade, the rendering of
// what they show, and the analysis host and snapshots that ask them.
//
// The engine's entry points: an analysis host that takes changes, and read-only snapshots that
// answer questions. A change makes every older snapshot's running question end as cancelled; no
// question throws: a fault inside becomes an empty answer and a log line.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rust_engine/def/crate_graph.hpp"
#include "rust_engine/def/database.hpp"
#include "rust_engine/ide/answers.hpp"
#include "rust_engine/syntax/line_index.hpp"
#include "rust_engine/syntax/vfs.hpp"
#include "support/result.hpp"

namespace kovix::rust_engine {

// The error of a question that a newer change cut short (the same type its checkpoints throw).
template <typename T>
using Cancellable = Result<T, Cancelled>;

class Analysis;
class LibraryFiles;
class KeptSearches;

// How long a question may spend reading library files it reaches before they are read behind the
// load; past it, it answers with what is read.
inline constexpr std::chrono::milliseconds kOnTheSpotBudget{40};
// The same for a question about a whole file (its inlay hints). Its first answer alone takes longer
// than kOnTheSpotBudget, and nobody types while waiting for it: it reads what it reaches, as the
// questions about one place do, with time to read it all, so that its answer right after the load
// is the one it gives once the library is read behind the load.
inline constexpr std::chrono::milliseconds kWholeFileBudget{10000};
// How long an unused syntax tree stays cached: trees take some 30 times their text (those of a
// large component's generated module some 20 MB).
inline constexpr std::chrono::milliseconds kTreeIdleTime{30000};

// What the questions of the snapshots share to read library files on the spot, and the revision
// with those files that the host takes in at its next change or snapshot.
struct OnTheSpot {
  std::shared_ptr<LibraryFiles> files;
  std::chrono::milliseconds budget = kOnTheSpotBudget;
  std::chrono::milliseconds whole_file_budget = kWholeFileBudget;
  std::mutex mutex;
  std::shared_ptr<const DbState> offered;  // guarded by `mutex`
};

// A file's new text parsed apart from the host: made ready by AnalysisHost::prepare_text while the
// host is in hand (cheap), parsed by parse() on any thread while others use the host, and taken in
// by AnalysisHost::set_prepared_text. A large file's parse, and its reading with the standard
// macros' arguments as expressions (which its diagnostics read), then keep nobody waiting.
class PreparedText {
 public:
  // Parses the text, incrementally over the tree the file had when prepared if that is still
  // cached, and reads its standard macros' calls. Needs nothing of the host; a second call does
  // nothing.
  void parse();

 private:
  friend class AnalysisHost;
  std::string text_;
  std::shared_ptr<const ParsedFile> previous_;
  std::shared_ptr<TreeCache> trees_;  // the host's: a parse for another host is not taken as made
  std::shared_ptr<ExpansionCache> expansions_;
  std::optional<ExpansionCache::Entry> earlier_;  // the file's kept reading of an earlier text
  std::shared_ptr<const ParsedFile> parsed_;
  std::shared_ptr<const std::string> parsed_text_;
  std::shared_ptr<const ExpandedFile> expanded_;  // null: no standard macro is called
};

class AnalysisHost {
 public:
  // `logger` receives the engine's log lines (faults inside questions); null drops them.
  // `tree_budget`: text bytes whose syntax trees stay cached between questions; a tree nobody used
  // for `tree_idle` is let go too (zero: never), and parsed again by the next question or change
  // (a whole parse, where a change would reparse a cached tree incrementally).
  explicit AnalysisHost(Logger logger = nullptr, std::size_t tree_budget = kTreeCacheBudget,
                        std::chrono::milliseconds tree_idle = kTreeIdleTime);
  // Stops a fill that is still running (it ends within one file's parse).
  ~AnalysisHost();
  // Where the progress lines go (what the fill read, and in how long) instead of `logger`. Set
  // before the fill starts.
  void set_progress_logger(Logger progress) { progress_ = std::move(progress); }
  AnalysisHost(const AnalysisHost&) = delete;
  AnalysisHost& operator=(const AnalysisHost&) = delete;

  // Paths known before their texts (files read behind the load): they have ids from now on.
  void reserve_paths(const std::vector<std::filesystem::path>& paths);
  // Reads the files of the library crates on a thread of its own (with `start_fill`; otherwise
  // only questions read them). Until they are taken in, a question reads the library files it
  // reaches on the spot, within `budget` (`whole_file_budget` for a question about a whole file),
  // and answers without those it did not get to, or whose crates' def maps would take it past the
  // budget to compute again.
  // `read`, when given, is called on the fill's thread once the fill has read them all.
  void fill_library_behind(bool start_fill = true, std::chrono::milliseconds budget = kOnTheSpotBudget,
                           std::function<void()> read = nullptr,
                           std::chrono::milliseconds whole_file_budget = kWholeFileBudget);
  // Waits for the fill to end and takes its files in.
  void finish_fill();

  // The file's text becomes `text` (the file is added when the path is new); its tree is
  // reparsed incrementally. None for a path the file system cannot name (relative, not UTF-8).
  std::optional<FileId> set_file_text(const std::filesystem::path& path, std::string text);
  // By id, the text the file holds already makes no new revision.
  void set_file_text(FileId file, std::string text);
  // The parse of the file's new text, to be made without the host; none when the file holds that
  // text already or the path cannot be named.
  std::optional<PreparedText> prepare_text(const std::filesystem::path& path, std::string text) const;
  // The same as set_file_text(path, text) with the parse made apart (made here when it was not).
  std::optional<FileId> set_prepared_text(const std::filesystem::path& path, PreparedText prepared);
  // Several files at once, as one change (a workspace load parses them in parallel).
  void set_files(std::vector<std::pair<std::filesystem::path, std::string>> files);
  // Parses texts for set_parsed_files, off the host's revisions (another thread may do so while the
  // host waits), in parallel. None of their syntax trees stays cached: the questions that read a file
  // parse it again.
  std::vector<std::shared_ptr<const ParsedFile>> parse_detached(std::vector<std::string> texts) const;
  // Files parsed already, as one change; null entries are left out.
  void set_parsed_files(
      std::vector<std::pair<std::filesystem::path, std::shared_ptr<const ParsedFile>>> files);
  // Library files read before the fill (read_prelude_files): the fill and the questions take them
  // as read. Their trees belong in library_trees().
  void set_library_files(
      std::vector<std::pair<std::filesystem::path, std::shared_ptr<const ParsedFile>>> files);
  const std::shared_ptr<TreeCache>& library_trees() const { return library_trees_; }
  void set_crate_graph(CrateGraph graph);
  // The same graph with some crates' data changed (a module attached), each crate under its id:
  // what was computed for the crates whose data and files did not change carries over.
  void update_crate_graph(CrateGraph graph);
  const CrateGraph& crate_graph() const { return *state_->graph; }
  // Whether the latest revision holds a text of the file (it may be known by path only).
  bool has_text(FileId file) const { return file < state_->files.size() && state_->files[file]; }
  // The file leaves the revision (gone from disk): it keeps its id and has no text.
  void remove_file(FileId file);

  const Vfs& vfs() const { return *state_->vfs; }
  // A snapshot of the latest revision; takes in the files of a fill that has ended.
  Analysis snapshot();
  // Whether a question read library files on the spot into a revision the host has not taken in:
  // the next snapshot takes it in and the question on it computes its def maps and impls first.
  bool has_cold_revision() const;
  // Takes such a revision in and computes what it is made of, off the questions' way, so that the
  // next question finds it ready.
  void warm();

 private:
  struct Fill;
  struct Janitor;
  // Takes in a revision a question extended with library files it read on the spot.
  void take_offered();
  std::shared_ptr<DbState> next_state();
  // The ids of the paths in `next`'s file system, adding those it lacks (or holds without text).
  std::vector<std::optional<FileId>> intern_paths(
      DbState& next, const std::vector<const std::filesystem::path*>& paths) const;
  // `state` becomes the latest revision; with `cancels`, the questions running on older ones end as
  // cancelled.
  void publish(std::shared_ptr<DbState> state, bool cancels = true);
  // Takes in the files of an ended fill (all of them when `wait`).
  void take_fill(bool wait);

  Logger logger_;
  Logger progress_;
  std::shared_ptr<const DbState> state_;
  std::shared_ptr<std::atomic<std::uint64_t>> latest_;
  std::unique_ptr<Fill> fill_;
  std::shared_ptr<OnTheSpot> spot_;
  // The library's syntax trees, kept apart so that reading the library evicts no workspace tree.
  std::shared_ptr<TreeCache> library_trees_ = std::make_shared<TreeCache>(kLibraryTreeBudget);
  std::vector<FileId> library_read_;        // set_library_files'
  std::shared_ptr<KeptSearches> searches_;  // what searches for references read, for the next ones
  std::unique_ptr<Janitor> janitor_;        // lets idle trees go
};

class Analysis {
 public:
  const Vfs& vfs() const { return db_.vfs(); }
  // The file's text and line index as this snapshot sees them; none for an unknown file.
  std::optional<std::string> file_text(FileId file) const;
  std::optional<LineIndex> line_index(FileId file) const;

  Cancellable<std::optional<std::vector<NavigationTarget>>> goto_definition(FilePosition position) const;
  // A search over many files pauses now and then (see set_pause) and checks for a newer change.
  Cancellable<std::optional<std::vector<ReferenceSearchResult>>> find_all_references(
      FilePosition position, ReferenceScope scope = ReferenceScope::kWorkspace) const;
  // What find_all_references would search the uses of: the declaration of the name at the
  // position, without the search.
  Cancellable<std::optional<NavigationTarget>> reference_target(FilePosition position) const;
  // A declaration already named `new_name` whose meaning, or that of the renamed name, a rename at
  // the position would change (see the question's own comment).
  Cancellable<std::optional<NavigationTarget>> rename_conflict(FilePosition position,
                                                               std::string_view new_name) const;
  Cancellable<std::vector<CompletionItem>> completions(FilePosition position) const;
  // The same, told incomplete when the library files it reached were not all read in time.
  Cancellable<CompletionList> completion_list(FilePosition position) const;
  Cancellable<std::optional<SignatureHelp>> signature_help(FilePosition position) const;
  Cancellable<std::optional<HoverResult>> hover(FilePosition position) const;
  Cancellable<std::vector<InlayHint>> inlay_hints(FileId file) const;
  Cancellable<std::vector<Diagnostic>> diagnostics(FileId file) const;

  const Db& db() const { return db_; }

  // Called between slices of a long search, where its owner may let other users of the engine go
  // first; it may throw Cancelled to end the search.
  void set_pause(std::function<void()> pause) { pause_ = std::move(pause); }
  // A long question's checkpoint: runs the pause, when one is set.
  void pause() const {
    if (pause_) pause_();
  }

 private:
  friend class AnalysisHost;
  Analysis(Db db, std::shared_ptr<OnTheSpot> spot, std::shared_ptr<KeptSearches> searches)
      : db_(std::move(db)), spot_(std::move(spot)), searches_(std::move(searches)) {}
  // What a question reads of the library it reaches on the spot: nothing, what the budget of a
  // question about one place allows, or what the budget of a question about a whole file allows.
  enum class Reading : std::uint8_t { kNone, kPlace, kWholeFile };
  // `compute` answers over a Db; unless `reading` is kNone, the library files the question wants
  // are read on the spot and it is asked again.
  template <typename T, typename F>
  // `focus`: the file the question is about; the library read on the spot is taken in for its
  // crate first, the others when the next question comes.
  // `stopped_short`, when given, is set when the answer went without library files it wanted
  // because the budget ran out.
  Cancellable<T> guarded(const char* question, F&& compute, Reading reading = Reading::kPlace,
                         std::optional<FileId> focus = std::nullopt, bool* stopped_short = nullptr) const;

  Db db_;
  std::shared_ptr<OnTheSpot> spot_;
  std::shared_ptr<KeptSearches> searches_;
  std::function<void()> pause_;
};

}  // namespace kovix::rust_engine
