#include "rust_engine/ide/analysis.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "rust_engine/def/library_files.hpp"
#include "rust_engine/def/question_pause.hpp"
#include "rust_engine/ide/questions.hpp"
#include "rust_engine/syntax/macro_args.hpp"
#include "support/memory.hpp"
#include "support/parallel.hpp"

namespace kovix::rust_engine {
namespace {

// Parses texts in parallel, largest first, so that no core is left waiting for one long file at
// the end.
std::vector<std::shared_ptr<const ParsedFile>> parse_in_parallel(
    std::vector<std::string>& texts, const std::vector<const ParsedFile*>& previous,
    const std::shared_ptr<TreeCache>& cache, bool keep_trees) {
  std::vector<std::size_t> order(texts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return texts[a].size() > texts[b].size(); });
  std::vector<std::shared_ptr<const ParsedFile>> out(texts.size());
  // Each thread's region of transient parses gives its pages back once the thread has no file left.
  parallel_for(
      order.size(),
      [&](std::size_t k) {
        std::size_t i = order[k];
        out[i] = parse_file(std::move(texts[i]), previous.empty() ? nullptr : previous[i], cache, keep_trees);
      },
      keep_trees ? std::function<void()>() : std::function<void()>(release_transient_parse_memory));
  return out;
}

}  // namespace

struct AnalysisHost::Fill {
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  // What the fill's computations take as the latest revision: moved on past theirs to stop them.
  std::shared_ptr<std::atomic<std::uint64_t>> latest = std::make_shared<std::atomic<std::uint64_t>>(0);
  FilledFiles result;
  std::thread thread;

  void cut_short() {
    stop = true;
    latest->store(1);
  }
};

// A thread that wakes now and then to let go of the trees nobody used for a while.
struct AnalysisHost::Janitor {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;

  Janitor(std::vector<std::shared_ptr<TreeCache>> caches, std::shared_ptr<ExpansionCache> expansions,
          std::chrono::milliseconds idle) {
    thread = std::thread([this, caches = std::move(caches), expansions = std::move(expansions), idle] {
      std::unique_lock lock(mutex);
      while (!wake.wait_for(lock, idle / 2, [this] { return stop; })) {
        lock.unlock();
        const auto before = TreeCache::Clock::now() - idle;
        std::size_t freed = 0;
        for (const auto& cache : caches) freed += cache->expire(before);
        freed += expansions->expire(before);
        if (freed > 0) return_freed_memory();
        lock.lock();
      }
    });
  }
  ~Janitor() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
    thread.join();
  }
};

AnalysisHost::AnalysisHost(Logger logger, std::size_t tree_budget, std::chrono::milliseconds tree_idle)
    : logger_(std::move(logger)),
      latest_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      searches_(make_kept_searches()) {
  auto state = std::make_shared<DbState>();
  state->trees = std::make_shared<TreeCache>(tree_budget);
  if (tree_idle.count() > 0)
    janitor_ =
        std::make_unique<Janitor>(std::vector{state->trees, library_trees_}, state->expansions, tree_idle);
  state_ = std::move(state);
}

AnalysisHost::~AnalysisHost() {
  janitor_.reset();
  if (!fill_) return;
  fill_->cut_short();
  if (fill_->thread.joinable()) fill_->thread.join();
}

void AnalysisHost::reserve_paths(const std::vector<std::filesystem::path>& paths) {
  auto next = next_state();
  auto vfs = std::make_shared<Vfs>(*next->vfs);
  for (const auto& p : paths) vfs->intern(p);
  next->vfs = std::move(vfs);
  next->files.resize(next->vfs->size());
  publish(std::move(next));
}

void AnalysisHost::fill_library_behind(bool start_fill, std::chrono::milliseconds budget,
                                       std::function<void()> read,
                                       std::chrono::milliseconds whole_file_budget) {
  take_fill(true);
  bool any = false;
  for (const CrateData& c : state_->graph->crates) any = any || c.library;
  if (!any) return;
  spot_ = std::make_shared<OnTheSpot>();
  spot_->files = std::make_shared<LibraryFiles>(state_->vfs, library_trees_, logger_);
  for (FileId f : library_read_) {
    if (f < state_->files.size()) spot_->files->adopt(f, state_->files[f]);
  }
  spot_->budget = budget;
  spot_->whole_file_budget = whole_file_budget;
  if (!start_fill) return;
  fill_ = std::make_unique<Fill>();
  Fill* fill = fill_.get();
  LibraryInputs inputs{spot_->files, state_->graph, state_->file_set_version, state_, fill->latest};
  fill->thread = std::thread([fill, inputs = std::move(inputs), read = std::move(read)] {
    try {
      fill->result = read_library_files(inputs, fill->stop);
    } catch (const std::exception& e) {
      fill->result = FilledFiles{};
      fill->result.note = std::string("rust engine: reading the library crates failed: ") + e.what();
      fill->result.failed = true;
    }
    const bool whole = !fill->stop && !fill->result.failed;
    fill->done = true;
    if (!whole || !read) return;
    try {
      read();
    } catch (...) {
      // What the caller does next is its own business; the fill's files stay to be taken in.
    }
  });
}

void AnalysisHost::finish_fill() { take_fill(true); }

void AnalysisHost::take_fill(bool wait) {
  if (!fill_ || (!wait && !fill_->done)) return;
  if (fill_->thread.joinable()) fill_->thread.join();
  FilledFiles filled = std::move(fill_->result);
  bool complete = !fill_->stop;
  fill_.reset();
  auto next = next_state();
  for (auto& [id, file] : filled.files) {
    if (id < next->files.size() && !next->files[id]) next->files[id] = std::move(file);
  }
  ++next->interfaces_version;
  std::shared_ptr<const Semantic> whole;
  if (filled.whole) {
    std::lock_guard lock(filled.whole->mutex);
    whole = filled.whole->semantic;
  }
  if (whole && next->graph == filled.whole->graph && next->vfs == filled.whole->vfs &&
      next->files == filled.whole->files) {
    // The revision the fill computed, nothing changed since: its semantic is this one's.
    next->file_set_version = whole->file_set_version;
    next->semantic = std::move(whole);
  } else if (whole) {
    // Edits came meanwhile: what they did not touch carries over, crate by crate.
    next->file_set_version = std::max(next->file_set_version, whole->file_set_version) + 1;
    next->previous = std::move(whole);
  } else if (filled.semantic && next->file_set_version == filled.base_file_set_version) {
    // Nothing came or went meanwhile: the library's def maps carry over.
    next->file_set_version = filled.semantic->file_set_version;
    next->previous = filled.semantic;
  } else {
    next->file_set_version =
        std::max(next->file_set_version, filled.semantic ? filled.semantic->file_set_version : 0) + 1;
  }
  // A question running meanwhile answers as it would have a moment earlier: with less of the library,
  // never wrongly, so it goes on (a long one, a file's inlay hints, is not lost to the fill).
  publish(std::move(next), false);
  // The fill reads every file the library's module trees reach: nothing is left for questions.
  if (complete) spot_.reset();
  const Logger& log = filled.failed || !progress_ ? logger_ : progress_;
  if (log && !filled.note.empty()) log(filled.note);
}

void AnalysisHost::take_offered() {
  if (!spot_) return;
  std::shared_ptr<const DbState> offered;
  {
    std::lock_guard lock(spot_->mutex);
    offered = std::move(spot_->offered);
  }
  // Extended from this very revision: the same inputs with more of the library read.
  if (offered && offered->revision == state_->revision && offered->graph == state_->graph &&
      offered->vfs == state_->vfs)
    state_ = std::move(offered);
}

std::shared_ptr<DbState> AnalysisHost::next_state() {
  take_offered();
  auto next = successor_of(*state_);
  ++next->revision;
  return next;
}

void AnalysisHost::publish(std::shared_ptr<DbState> state, bool cancels) {
  if (cancels) latest_->store(state->revision);
  state_ = std::move(state);
}

std::optional<FileId> AnalysisHost::set_file_text(const std::filesystem::path& path, std::string text) {
  std::vector<std::pair<std::filesystem::path, std::string>> one;
  one.emplace_back(path, std::move(text));
  if (!Vfs::normalize(path)) return std::nullopt;
  set_files(std::move(one));
  return state_->vfs->file_id(path);
}

void AnalysisHost::set_file_text(FileId file, std::string text) {
  if (file >= state_->files.size()) return;
  // The same text again (a question about a module that did not change) is no change: it must not
  // cancel the questions running on the snapshots before it.
  if (state_->files[file] && state_->files[file]->text() == text) return;
  auto next = next_state();
  // A file known by path only comes into the file set.
  if (!state_->files[file]) ++next->file_set_version;
  next->files[file] = parse_file(std::move(text), state_->files[file].get(), next->trees);
  if (!state_->files[file] || state_->files[file]->interface_hash() != next->files[file]->interface_hash())
    ++next->interfaces_version;
  publish(std::move(next));
}

void PreparedText::parse() {
  if (parsed_) return;
  parsed_ = parse_file(std::move(text_), previous_.get(), trees_);
  previous_.reset();
  std::shared_ptr<const SyntaxTree> tree = parsed_->tree();
  if (!tree || !expansions_) return;
  // Read as Db::expanded reads it, which then finds it kept.
  parsed_text_ = tree->shared_text();
  std::shared_ptr<const ExpandedFile> made = expand_over(*tree, parsed_text_, earlier_);
  earlier_.reset();
  if (!made->calls.empty()) expanded_ = std::move(made);
}

std::optional<PreparedText> AnalysisHost::prepare_text(const std::filesystem::path& path,
                                                       std::string text) const {
  if (!Vfs::normalize(path)) return std::nullopt;
  PreparedText prepared;
  if (std::optional<FileId> id = state_->vfs->file_id(path); id && *id < state_->files.size()) {
    prepared.previous_ = state_->files[*id];
    if (prepared.previous_ && prepared.previous_->text() == text) return std::nullopt;
    if (state_->expansions) prepared.earlier_ = state_->expansions->find(*id);
  }
  prepared.text_ = std::move(text);
  prepared.trees_ = state_->trees;
  prepared.expansions_ = state_->expansions;
  return prepared;
}

std::optional<FileId> AnalysisHost::set_prepared_text(const std::filesystem::path& path,
                                                      PreparedText prepared) {
  if (prepared.trees_ != state_->trees) {
    // Prepared for another host: its tree would be kept in the wrong cache.
    if (!prepared.parsed_) return set_file_text(path, std::move(prepared.text_));
    return set_file_text(path, prepared.parsed_->text());
  }
  prepared.parse();
  if (!Vfs::normalize(path)) return std::nullopt;
  std::shared_ptr<const ParsedFile>& parsed = prepared.parsed_;
  const std::optional<FileId> known = state_->vfs->file_id(path);
  const ParsedFile* before = known && *known < state_->files.size() ? state_->files[*known].get() : nullptr;
  if (before && before->text() == parsed->text()) return known;
  auto next = next_state();
  const std::filesystem::path* one = &path;
  std::optional<FileId> id = intern_paths(*next, {one}).front();
  if (!id) return std::nullopt;
  if (!before || before->interface_hash() != parsed->interface_hash()) ++next->interfaces_version;
  if (prepared.expanded_ && prepared.expansions_ == state_->expansions)
    state_->expansions->put(*id, std::move(prepared.parsed_text_), std::move(prepared.expanded_));
  next->files[*id] = std::move(parsed);
  publish(std::move(next));
  return id;
}

std::vector<std::optional<FileId>> AnalysisHost::intern_paths(
    DbState& next, const std::vector<const std::filesystem::path*>& paths) const {
  std::shared_ptr<Vfs> vfs;
  std::vector<std::optional<FileId>> ids;
  ids.reserve(paths.size());
  for (const std::filesystem::path* path : paths) {
    std::optional<FileId> id = next.vfs->file_id(*path);
    if (!id || *id >= next.files.size() || !next.files[*id]) {
      if (!vfs) vfs = std::make_shared<Vfs>(*next.vfs);
      id = vfs->intern(*path);
      if (id) ++next.file_set_version;
    }
    ids.push_back(id);
  }
  if (vfs) next.vfs = vfs;
  next.files.resize(next.vfs->size());
  return ids;
}

void AnalysisHost::set_files(std::vector<std::pair<std::filesystem::path, std::string>> files) {
  auto next = next_state();
  std::vector<const std::filesystem::path*> paths;
  for (const auto& f : files) paths.push_back(&f.first);
  std::vector<std::optional<FileId>> found = intern_paths(*next, paths);
  std::vector<FileId> ids;
  std::vector<std::string> texts;
  std::vector<const ParsedFile*> previous;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!found[i]) continue;
    ids.push_back(*found[i]);
    texts.push_back(std::move(files[i].second));
    previous.push_back(*found[i] < state_->files.size() ? state_->files[*found[i]].get() : nullptr);
  }
  auto parsed = parse_in_parallel(texts, previous, next->trees, true);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!previous[i] || previous[i]->interface_hash() != parsed[i]->interface_hash())
      ++next->interfaces_version;
    next->files[ids[i]] = std::move(parsed[i]);
  }
  publish(std::move(next));
}

std::vector<std::shared_ptr<const ParsedFile>> AnalysisHost::parse_detached(
    std::vector<std::string> texts) const {
  return parse_in_parallel(texts, {}, state_->trees, false);
}

void AnalysisHost::set_parsed_files(
    std::vector<std::pair<std::filesystem::path, std::shared_ptr<const ParsedFile>>> files) {
  std::erase_if(files, [](const auto& f) { return !f.second; });
  auto next = next_state();
  std::vector<const std::filesystem::path*> paths;
  for (const auto& f : files) paths.push_back(&f.first);
  std::vector<std::optional<FileId>> ids = intern_paths(*next, paths);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (ids[i]) next->files[*ids[i]] = std::move(files[i].second);
  }
  ++next->interfaces_version;
  publish(std::move(next));
}

void AnalysisHost::set_library_files(
    std::vector<std::pair<std::filesystem::path, std::shared_ptr<const ParsedFile>>> files) {
  for (const auto& [path, file] : files) {
    if (!file) continue;
    if (auto id = state_->vfs->file_id(path)) library_read_.push_back(*id);
  }
  set_parsed_files(std::move(files));
}

void AnalysisHost::set_crate_graph(CrateGraph graph) {
  auto next = next_state();
  next->graph = std::make_shared<const CrateGraph>(std::move(graph));
  next->previous.reset();
  ++next->interfaces_version;
  publish(std::move(next));
}

void AnalysisHost::update_crate_graph(CrateGraph graph) {
  auto next = next_state();
  next->graph = std::make_shared<const CrateGraph>(std::move(graph));
  ++next->interfaces_version;
  publish(std::move(next));
}

void AnalysisHost::remove_file(FileId file) {
  if (file >= state_->files.size() || !state_->files[file]) return;
  auto next = next_state();
  next->files[file] = nullptr;
  ++next->file_set_version;
  ++next->interfaces_version;
  publish(std::move(next));
}

Analysis AnalysisHost::snapshot() {
  take_offered();
  take_fill(false);
  return Analysis(Db(state_, latest_, logger_), spot_, searches_);
}

bool AnalysisHost::has_cold_revision() const {
  if (!spot_) return false;
  std::lock_guard lock(spot_->mutex);
  return spot_->offered != nullptr;
}

void AnalysisHost::warm() {
  if (!has_cold_revision()) return;
  Analysis analysis = snapshot();
  try {
    (void)analysis.db().semantic();
  } catch (const Cancelled&) {
    // A change came meanwhile: its own question computes it.
  } catch (const std::exception& e) {
    analysis.db().log(std::string("rust engine: computing a revision failed: ") + e.what());
  }
}

std::optional<std::string> Analysis::file_text(FileId file) const {
  const ParsedFile* f = db_.file(file);
  if (!f) return std::nullopt;
  return f->text();
}

std::optional<LineIndex> Analysis::line_index(FileId file) const {
  const ParsedFile* f = db_.file(file);
  if (!f) return std::nullopt;
  return f->line_index();
}

namespace {

// Rounds of reading what a question wants and asking it again: a round's files can want more
// (a module's file declares modules of its own), and a few rounds reach a path's end.
constexpr int kMaxSpotRounds = 16;

// The revision with the library files now read among `wanted`; null when none is new.
std::shared_ptr<const DbState> with_library_files(const DbState& base, const LibraryFiles& library,
                                                  const std::vector<FileId>& wanted,
                                                  std::optional<FileId> focus) {
  std::shared_ptr<DbState> next;
  for (FileId f : wanted) {
    if (f >= base.files.size() || base.files[f]) continue;
    auto file = library.get(f);
    if (!file) continue;
    if (!next) {
      // The file set is the same: each def map tells by itself whether a file it found unread is read now.
      next = successor_of(base);
      next->focus = focus;
    }
    next->files[f] = std::move(file);
  }
  return next;
}

// For a question in a crate whose macro calls are expanded only on demand (a test target's), the
// revision focused on its file, which expands them; null when they are expanded already.
std::shared_ptr<const DbState> expanded_for(const Db& db, std::optional<FileId> focus) {
  if (!focus) return nullptr;
  auto owner = db.owner(*focus);
  if (!owner) return nullptr;
  const auto& maps = db.semantic().def_maps;
  if (owner->first >= maps.size() || !maps[owner->first] || maps[owner->first]->macros_expanded)
    return nullptr;
  auto next = successor_of(*db.state());
  next->focus = focus;
  return next;
}

// The revision a question ended with, for the questions after it: the files it read, with every
// def map checked again (a focused revision left some as they were).
std::shared_ptr<const DbState> unfocused(const std::shared_ptr<const DbState>& state) {
  if (!state->focus) return state;
  return successor_of(*state);
}

}  // namespace

template <typename T, typename F>
Cancellable<T> Analysis::guarded(const char* question, F&& compute, Reading reading,
                                 std::optional<FileId> focus, bool* stopped_short) const {
  try {
    db_.check_cancelled();
    // A long question (a large body's inference) lets waiting ones go first at its pause points.
    QuestionPause paused(&pause_);
    Db start = db_;
    if (auto expanded = expanded_for(db_, focus)) start = db_.over(std::move(expanded));
    if (reading == Reading::kNone || !spot_) return compute(start);
    const std::chrono::milliseconds budget =
        reading == Reading::kWholeFile ? spot_->whole_file_budget : spot_->budget;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    // The fill behind the load yields the cores while a question reads what it needs.
    std::optional<LibraryFiles::Urgent> urgent;
    Db db = start.over(start.state());
    using Clock = std::chrono::steady_clock;
    // A round's reading leaves the time its answer takes, so that the answer too comes within
    // the budget: as long as the longest answer so far over def maps already computed, and a
    // quarter of the budget at least; computing the def maps again is reckoned apart, from what
    // the round's files complete.
    Clock::duration answering = budget / 4;
    auto answer_over = [&](const Db& over) {
      (void)over.semantic();
      const auto started = Clock::now();
      T out = compute(over);
      answering = std::max<Clock::duration>(answering, Clock::now() - started);
      return out;
    };
    T answer = answer_over(db);
    // Whether the answer went without library files it wanted for want of time (or of rounds).
    bool short_of_time = true;
    for (int round = 0; round < kMaxSpotRounds; ++round) {
      std::vector<FileId> wanted = db.wanted();
      const auto read_until = deadline - answering;
      if (wanted.empty()) short_of_time = false;
      if (wanted.empty() || Clock::now() >= read_until) break;
      if (!urgent) urgent.emplace(*spot_->files);
      spot_->files->read(wanted, read_until);
      // Past the budget the files read stay for the next question, which takes them in first.
      if (Clock::now() >= read_until) break;
      // A long read lets the questions waiting for the engine go first before the answer again.
      pause_point();
      auto next = with_library_files(*db.state(), *spot_->files, wanted, focus);
      if (!next) {
        // What it wants cannot be read, or was left for a later reader: its parse would have run
        // past the deadline.
        short_of_time = spot_->files->any_unread(wanted);
        break;
      }
      // Files that complete a crate whose def map is dear (the core library's) would take the
      // round past the budget: they wait for the next question, or for the fill to take them in.
      if (Clock::now() + expected_recompute(db, *next) + answering > deadline) break;
      db = db.over(std::move(next));
      answer = answer_over(db);
    }
    if (short_of_time && db.wanted().empty()) short_of_time = false;
    if (stopped_short) *stopped_short = short_of_time;
    if (db.state() != db_.state()) {
      std::lock_guard lock(spot_->mutex);
      spot_->offered = unfocused(db.state());
    }
    return answer;
  } catch (const Cancelled&) {
    return Err(Cancelled{});
  } catch (const std::exception& e) {
    db_.log(std::string("rust engine: ") + question + " failed: " + e.what());
  } catch (...) {
    db_.log(std::string("rust engine: ") + question + " failed");
  }
  return T{};
}

namespace {

// A target inside what a macro wrote, placed where its text came from: the call's tokens, or the
// rule's. None when the expansion is gone.
std::optional<NavigationTarget> placed(const Db& db, NavigationTarget target) {
  if (!is_expansion_file(target.file)) return target;
  auto where = db.original_range(target.file, target.focus_range.value_or(target.full_range));
  if (!where) return std::nullopt;
  target.file = where->first;
  target.full_range = where->second;
  target.focus_range = where->second;
  return target;
}

}  // namespace

Cancellable<std::optional<std::vector<NavigationTarget>>> Analysis::goto_definition(
    FilePosition position) const {
  return guarded<std::optional<std::vector<NavigationTarget>>>(
      "definition",
      [&](const Db& db) {
        auto targets = rust_engine::goto_definition(db, position);
        if (!targets) return targets;
        std::vector<NavigationTarget> out;
        for (NavigationTarget& t : *targets) {
          if (auto p = placed(db, std::move(t))) out.push_back(std::move(*p));
        }
        return std::optional(std::move(out));
      },
      Reading::kPlace, position.file);
}

namespace {

// The symbol a search is for, and the revision it was found in: with the library files read on the
// spot to resolve it, which the search then reads in.
struct FoundTarget {
  std::optional<Symbol> symbol;
  std::shared_ptr<const DbState> state;
};

}  // namespace

Cancellable<std::optional<std::vector<ReferenceSearchResult>>> Analysis::find_all_references(
    FilePosition position, ReferenceScope scope) const {
  using Answer = std::optional<std::vector<ReferenceSearchResult>>;
  // Only the target is resolved in rounds that read the library; the search itself, which may
  // read every file once, runs once.
  auto target = guarded<FoundTarget>("references", [&](const Db& db) {
    return FoundTarget{rust_engine::reference_target(db, position), db.state()};
  });
  if (!target.ok()) return Err(Cancelled{});
  const FoundTarget& found = target.value();
  if (!found.symbol || !found.state) return Answer{};
  return guarded<Answer>(
      "references",
      [&](const Db&) -> Answer {
        Db db = db_.over(found.state);
        std::vector<FileId> files = reference_candidates(db, *found.symbol, position, scope);
        ReferenceSearchResult result =
            search_references(db, *found.symbol, files, pause_, kSearchSlice, searches_.get());
        if (result.declaration) result.declaration = placed(db, *result.declaration);
        return std::vector<ReferenceSearchResult>{std::move(result)};
      },
      Reading::kNone);
}

Cancellable<std::optional<NavigationTarget>> Analysis::reference_target(FilePosition position) const {
  return guarded<std::optional<NavigationTarget>>(
      "references", [&](const Db& db) -> std::optional<NavigationTarget> {
        std::optional<Symbol> symbol = rust_engine::reference_target(db, position);
        if (!symbol) return std::nullopt;
        return placed(db, symbol->nav);
      });
}

Cancellable<std::optional<NavigationTarget>> Analysis::rename_conflict(FilePosition position,
                                                                       std::string_view new_name) const {
  return guarded<std::optional<NavigationTarget>>(
      "rename", [&](const Db& db) -> std::optional<NavigationTarget> {
        std::optional<NavigationTarget> found = rust_engine::rename_conflict(db, position, new_name);
        if (!found) return std::nullopt;
        return placed(db, *found);
      });
}

Cancellable<std::vector<CompletionItem>> Analysis::completions(FilePosition position) const {
  auto list = completion_list(position);
  if (!list.ok()) return Err(Cancelled{});
  return std::move(list.value().items);
}

Cancellable<CompletionList> Analysis::completion_list(FilePosition position) const {
  bool stopped_short = false;
  auto list = guarded<CompletionList>(
      "completion", [&](const Db& db) { return rust_engine::completions(db, position); }, Reading::kPlace,
      position.file, &stopped_short);
  if (list.ok() && stopped_short) list.value().incomplete = true;
  return list;
}

Cancellable<std::optional<SignatureHelp>> Analysis::signature_help(FilePosition position) const {
  return guarded<std::optional<SignatureHelp>>(
      "signature help", [&](const Db& db) { return rust_engine::signature_help(db, position); },
      Reading::kPlace, position.file);
}

Cancellable<std::optional<HoverResult>> Analysis::hover(FilePosition position) const {
  return guarded<std::optional<HoverResult>>(
      "hover", [&](const Db& db) { return rust_engine::hover(db, position); }, Reading::kPlace,
      position.file);
}

Cancellable<std::vector<InlayHint>> Analysis::inlay_hints(FileId file) const {
  return guarded<std::vector<InlayHint>>(
      "inlay hints", [&](const Db& db) { return rust_engine::inlay_hints(db, file); }, Reading::kWholeFile,
      file);
}

Cancellable<std::vector<Diagnostic>> Analysis::diagnostics(FileId file) const {
  return guarded<std::vector<Diagnostic>>(
      "diagnostics", [&](const Db& db) { return rust_engine::diagnostics(db, file); }, Reading::kPlace, file);
}

}  // namespace kovix::rust_engine
