#pragma once
// The definitions layer (def/): the crate graph and cfg, item trees per file, def maps per crate,
// and the database that caches them by revision. It reads syntax only.
//
// One revision of the engine's inputs (file texts, the crate graph, the file set) and what is
// computed from them, each layer cached by the version of its input:
//   text -> syntax tree, line index and item tree (per file, on every change of that file);
//   item trees -> def maps (per crate, only when the structure hash of an item tree it read changed,
//   a file it read went away, a file appeared where it looked for one, its crate's data changed, or
//   a dependency's def map did) -> the impl index.
// Bodies and scopes are read from the syntax tree of the one function a question looks at.

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rust_engine/def/crate_graph.hpp"
#include "rust_engine/def/def_map.hpp"
#include "rust_engine/def/item_tree.hpp"
#include "rust_engine/def/name_index.hpp"
#include "rust_engine/syntax/line_index.hpp"
#include "rust_engine/syntax/syntax.hpp"
#include "rust_engine/syntax/vfs.hpp"

namespace kovix::rust_engine {

// Thrown at the checkpoints of a question when a newer change has been applied; the question's
// entry point turns it into a cancelled answer.
struct Cancelled {};

class TreeCache;
struct ExpandedFile;
struct ExpansionFile;

// A file's text and what is kept of it for the life of its version: the line index, the item
// tree and the index of the names it may hold. Its syntax tree is kept only while recently used (trees take
// some 40 times the text's size): `tree()` parses again after the cache let it go.
class ParsedFile {
 public:
  // `index_names`: the name index is built now; otherwise by the first search that asks for it (an
  // edited file, which a keystroke need not index).
  ParsedFile(std::shared_ptr<TreeCache> cache, SyntaxTree tree, bool index_names = true);
  const std::string& text() const { return *text_; }
  const LineIndex& line_index() const { return line_index_; }
  const ItemTree& item_tree() const { return item_tree_; }
  const NameIndex& names() const;
  // A hash of the text outside function bodies: what other files' bodies may read of this one (its
  // signatures, types, constants). An edit inside a body leaves it as it was.
  std::uint64_t interface_hash() const { return interface_hash_; }
  // Whether its parse found no syntax error.
  bool parsed_cleanly() const { return parsed_cleanly_; }
  // Whether it did, or found only the grammar's errors at 2015-edition `try!(e)`
  // (errors_are_try_gaps), which stay inside their expression.
  bool parsed_but_try_gaps() const { return parsed_but_try_gaps_; }
  std::shared_ptr<const SyntaxTree> tree() const;
  // The cached tree, or a parse of the text for the caller alone: neither kept nor cached.
  std::shared_ptr<const SyntaxTree> tree_for_once() const;
  // The tree when it is still cached, for an incremental reparse; null otherwise.
  std::shared_ptr<const SyntaxTree> cached_tree() const;
  // Lets the cached tree go; the caller frees it.
  std::shared_ptr<const SyntaxTree> drop_tree() const;

 private:
  std::shared_ptr<TreeCache> cache_;
  std::shared_ptr<const std::string> text_;
  LineIndex line_index_;
  ItemTree item_tree_;
  std::uint64_t interface_hash_ = 0;
  bool parsed_cleanly_ = false;
  bool parsed_but_try_gaps_ = false;
  mutable std::once_flag names_once_;
  mutable NameIndex names_;
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const SyntaxTree> tree_;
};

// Which syntax trees stay in memory: the most recently used, up to a budget of their texts' bytes,
// and none that nobody used for a while (expire).
class TreeCache {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TreeCache(std::size_t budget_bytes) : budget_(budget_bytes) {}
  void used(const std::shared_ptr<const ParsedFile>& file);
  void used(const ParsedFile* file);
  // A file going away: it must not be evicted later.
  void forget(const ParsedFile* file);
  // Lets go of the trees last used before `before`; returns the bytes of their texts.
  std::size_t expire(Clock::time_point before);

 private:
  struct Entry {
    const ParsedFile* file;
    std::size_t bytes;
    Clock::time_point used;
  };
  // Lets the least recently used tree go (under the lock); the caller frees it after.
  std::shared_ptr<const SyntaxTree> evict_oldest();
  std::mutex mutex_;
  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::list<Entry> order_;  // least recently used first
  std::unordered_map<const ParsedFile*, std::list<Entry>::iterator> where_;
};

// The last files read with the standard macros' arguments as expressions, with the texts they were
// read from, kept across revisions so that a change re-reads only the calls it touched: a few files,
// of a bounded size in all, and none that nobody asked for a while.
class ExpansionCache {
 public:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    FileId file = 0;
    std::shared_ptr<const std::string> text;  // the file's own text
    std::shared_ptr<const ExpandedFile> expanded;
    Clock::time_point used;
  };

  // The file's latest entry, if any.
  std::optional<Entry> find(FileId file);
  void put(FileId file, std::shared_ptr<const std::string> text,
           std::shared_ptr<const ExpandedFile> expanded);
  // Lets go of the entries last used before `before`; returns the bytes of their texts.
  std::size_t expire(Clock::time_point before);

 private:
  static constexpr std::size_t kMaxEntries = 4;
  static constexpr std::size_t kMaxBytes = 2'000'000;  // beyond the most recent entry
  std::mutex mutex_;
  std::vector<Entry> entries_;  // most recent first
};

// The standard macros' reading of `tree`, whose text is `text`, from the kept reading of an earlier
// text of the file when there is one: that reading itself for the same text, else only what the
// edit touched read again.
std::shared_ptr<const ExpandedFile> expand_over(const SyntaxTree& tree,
                                                const std::shared_ptr<const std::string>& text,
                                                const std::optional<ExpansionCache::Entry>& earlier);

// Text bytes whose trees stay cached: about 100 MB of trees.
inline constexpr std::size_t kTreeCacheBudget = 2'500'000;
// The same for the library's files, kept apart so that reading them evicts no workspace tree.
inline constexpr std::size_t kLibraryTreeBudget = 1'000'000;

// `keep_tree` false lets the syntax tree go as soon as the item tree is built: the next question
// on the file parses it again (a workspace load, whose trees would only crowd memory).
// `index_names` false leaves the name index to the first search that asks for it.
std::shared_ptr<const ParsedFile> parse_file(std::string text, const ParsedFile* previous,
                                             const std::shared_ptr<TreeCache>& cache, bool keep_tree = true,
                                             bool index_names = true);

// An impl block and where it is written.
struct ImplSite {
  CrateId crate = 0;
  ModuleId module = 0;
  ItemRef impl;
  std::optional<ItemRef> trait;  // the trait it implements, when it resolves
};

// For each blanket impl of a revision, the traits its type parameter must implement (nothing when
// the impl never applies: switched off by cfg, or a bound that names no trait). Each is worked out
// by the first method lookup that needs it (none: not yet); a copy of the revision shares them, as
// it shares the impls.
struct BlanketBounds {
  std::mutex mutex;
  std::vector<std::optional<std::optional<std::vector<ItemRef>>>> by_site;
};

// The impls written in one crate, with what resolving their paths found unread: a revision that
// keeps the crate's def map keeps them while none of those files has been read since.
struct CrateImpls {
  std::vector<std::pair<ItemRef, ImplSite>> by_self;
  std::vector<std::pair<std::string, ImplSite>> primitive;
  std::vector<ImplSite> blanket;
  std::vector<std::pair<ItemRef, std::set<FileId>>> wants;  // as Semantic::impl_wants
  std::set<FileId> reached;                                 // every unread file their paths went through
};

// Everything computed from the item trees of one revision.
struct Semantic {
  // Tells semantics apart for as long as the process runs (a revision that changed no def map
  // shares its predecessor's).
  std::uint64_t id = next_id();
  std::shared_ptr<const CrateGraph> graph;       // the workspace's crates, then one per file no crate holds
  std::shared_ptr<const CrateGraph> base_graph;  // the workspace's crates alone, as the revision gave them
  // The files no crate holds, by id and in path order (the order of their crates).
  std::vector<FileId> loose_by_id, loose;
  DefMaps def_maps;
  std::unordered_map<FileId, std::pair<CrateId, ModuleId>> owners;  // the module a file's items belong to
  // The copies of traits' headers that hold what macro calls among their items wrote, of every def
  // map (DefMap::trait_parts, part_traits).
  std::map<ItemRef, std::vector<ItemRef>> trait_parts;
  std::unordered_map<FileId, ItemRef> part_traits;
  std::map<ItemRef, std::vector<ImplSite>> impls;  // by self type
  // The unread library files that the traits of a type's impls lead to (by self type).
  std::map<ItemRef, std::set<FileId>> impl_wants;
  // Impls on primitive types, by the type's name (`str`, `char`, `i32`; `[]` for slices).
  std::map<std::string, std::vector<ImplSite>> primitive_impls;
  // Impls whose self type is one plain name that no module path reaches: candidates for blanket
  // impls (`impl<T: Display> ToString for T`), checked where they are used.
  std::vector<ImplSite> blanket_impls;
  // What the four above are made of, by crate.
  std::vector<std::shared_ptr<const CrateImpls>> crate_impls;
  // The crates' impls that `impls` was merged from (none: it was not), which the next revision's
  // merge starts from.
  std::vector<std::shared_ptr<const CrateImpls>> impls_from;
  std::shared_ptr<BlanketBounds> blanket_bounds = std::make_shared<BlanketBounds>();
  std::uint64_t file_set_version = 0;
  // Computed over part of the files (the library's, read behind the load): reused crate by crate,
  // never whole.
  bool partial = false;

  static std::uint64_t next_id() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
  }
};

struct DbState {
  std::shared_ptr<const Vfs> vfs = std::make_shared<Vfs>();
  std::shared_ptr<TreeCache> trees = std::make_shared<TreeCache>(kTreeCacheBudget);
  std::shared_ptr<ExpansionCache> expansions = std::make_shared<ExpansionCache>();
  std::vector<std::shared_ptr<const ParsedFile>> files;  // by file id; null: no text
  std::shared_ptr<const CrateGraph> graph = std::make_shared<CrateGraph>();
  std::uint64_t file_set_version = 0;
  // Moves on with every change that may change what a body reads of another file (interface_hash):
  // with the semantic, what an answer about one file's text depends on besides that text.
  std::uint64_t interfaces_version = 0;
  std::uint64_t revision = 0;
  std::shared_ptr<const Semantic> previous;  // of an earlier revision, to reuse what is still valid
  // A question's revision (one that read library files on the spot) computes again only the def
  // maps of this file's crate and of the crates it depends on; the others carry over from
  // `previous` as they were, and the semantic is partial.
  std::optional<FileId> focus;

  mutable std::mutex mutex;
  mutable std::shared_ptr<const Semantic> semantic;
};

// A revision with `base`'s inputs (the same revision number, no focus) that reuses what `base`
// computed wherever it is still valid.
std::shared_ptr<DbState> successor_of(const DbState& base);

using Logger = std::function<void(std::string_view)>;
class Db;

// Whether a file of the crate's def map may name `name` (its name index holds it). A crate none of
// whose files does cannot reach the dependency of that extern name: its paths, globs, `extern
// crate` lines and macro calls all go through the name.
bool crate_may_name(const Db& db, const DefMap& map, std::string_view name);

// What computing the def maps of `next`, a revision of `db`'s inputs with more library files
// read, is expected to take beyond `db`'s own: each crate whose map found one of those files unread
// takes its last computation's time scaled by the bytes it will read, and each crate built on it
// that `next` computes again takes its last time.
std::chrono::nanoseconds expected_recompute(const Db& db, const DbState& next);

// A read-only view of one revision, for the layers and the questions.
class Db {
 public:
  Db(std::shared_ptr<const DbState> state, std::shared_ptr<const std::atomic<std::uint64_t>> latest,
     Logger logger)
      : state_(std::move(state)), latest_(std::move(latest)), logger_(std::move(logger)) {}

  const Vfs& vfs() const { return *state_->vfs; }
  const ParsedFile* file(FileId file) const {
    if (file < state_->files.size()) return state_->files[file].get();
    return is_expansion_file(file) ? expansion(file) : nullptr;
  }
  std::size_t file_count() const { return state_->files.size(); }
  const Semantic& semantic() const;
  std::optional<std::pair<CrateId, ModuleId>> owner(FileId file) const;
  const ItemTree* item_tree(FileId file) const {
    const ParsedFile* f = this->file(file);
    return f ? &f->item_tree() : nullptr;
  }
  // The file's syntax tree, kept alive as long as this snapshot (nodes handed out stay valid
  // whatever the tree cache lets go); null for an unknown file.
  std::shared_ptr<const SyntaxTree> tree(FileId file) const;
  // The file read with the standard macros' arguments as expressions (macro_args.hpp), kept as long
  // as this snapshot; null for an unknown file.
  std::shared_ptr<const ExpandedFile> expanded(FileId file) const;
  const Item* item(ItemRef ref) const {
    const ItemTree* tree = item_tree(ref.file);
    return tree && ref.index < tree->items.size() ? &tree->items[ref.index] : nullptr;
  }
  // Where a trait's items are: the trait itself, then the copies of its header that hold what the
  // macro calls among its items wrote. Every listing of a trait's items walks them all.
  std::vector<ItemRef> trait_bodies(ItemRef trait) const;
  // The trait whose items a copy of its header holds; any other item is its own.
  ItemRef trait_of_part(ItemRef item) const;
  PathContext path_context(CrateId crate, ModuleId module) const;
  // The same for the paths of `use` lines (read from the crate root in a 2015-edition crate).
  PathContext use_path_context(CrateId crate, ModuleId module) const;

  // Throws Cancelled when a change came after this revision (the host's revisions that only take in
  // the library read behind the load cancel nothing).
  void check_cancelled() const {
    if (latest_->load(std::memory_order_relaxed) > state_->revision) throw Cancelled{};
  }
  void log(std::string_view message) const {
    if (logger_) logger_(message);
  }

  // What a question reached of the library that is not read yet: the files that would answer it
  // more fully (analysis.hpp reads them on the spot and asks again).
  void want(FileId file) const;
  // The library a crate's names fall back to (extern crates, preludes): the unread files its def
  // map wanted, and the unread roots of the library crates it depends on.
  void want_library_of(CrateId crate) const;
  // What may bring `name` (with none, any name) into a module's scope that it does not hold yet.
  void want_missing(CrateId crate, ModuleId module, std::optional<std::string_view> name) const;
  // Every unread module file of a library crate: an impl of its types may be in any of them.
  void want_modules_of(CrateId crate) const;
  // Where the impls of a type or of a primitive type (none) may be: its crate's modules, or the
  // standard library's.
  void want_impls_of(std::optional<ItemRef> adt) const;
  std::vector<FileId> wanted() const;
  const std::shared_ptr<const DbState>& state() const { return state_; }
  // The same view of another revision (with nothing pinned or wanted yet).
  Db over(std::shared_ptr<const DbState> state) const { return Db(std::move(state), latest_, logger_); }
  // A range of a macro expansion's file followed back to the text it came from (the call's tokens
  // or the rule's); other ranges as they are; none when the expansion is gone.
  std::optional<std::pair<FileId, TextRange>> original_range(FileId file, TextRange range) const;
  // The same revision with nothing pinned, whose trees of files not cached are parsed for it alone
  // and freed with it: a search that reads many files once keeps none of them.
  Db reading_once() const {
    Db db = over(state_);
    db.once_ = true;
    return db;
  }
  // Makes `tree`, a parse of the file's text, the tree this view reads the file with, unless it
  // has one already: a search that reads only part of a file (references.cpp).
  void read_with(FileId file, std::shared_ptr<const SyntaxTree> tree) const {
    std::lock_guard lock(*pin_mutex_);
    auto& slot = (*pinned_)[file];
    if (!slot) slot = std::move(tree);
  }

 private:
  std::shared_ptr<const DbState> state_;
  std::shared_ptr<const std::atomic<std::uint64_t>> latest_;
  Logger logger_;
  bool once_ = false;  // reading_once
  // The file of a macro expansion, held for as long as this view (def maps hold them too).
  const ParsedFile* expansion(FileId file) const;
  std::shared_ptr<std::map<FileId, std::shared_ptr<const ExpansionFile>>> macro_files_ =
      std::make_shared<std::map<FileId, std::shared_ptr<const ExpansionFile>>>();
  std::shared_ptr<std::mutex> pin_mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::map<FileId, std::shared_ptr<const SyntaxTree>>> pinned_ =
      std::make_shared<std::map<FileId, std::shared_ptr<const SyntaxTree>>>();
  std::shared_ptr<std::map<FileId, std::shared_ptr<const ExpandedFile>>> expanded_ =
      std::make_shared<std::map<FileId, std::shared_ptr<const ExpandedFile>>>();
  struct Wants {
    std::mutex mutex;
    std::set<FileId> files;
    std::set<CrateId> libraries_of, modules_of;  // asked already
  };
  std::shared_ptr<Wants> wants_ = std::make_shared<Wants>();
};

}  // namespace kovix::rust_engine
