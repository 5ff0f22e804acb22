#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "rust_engine/ide/questions.hpp"
#include "rust_engine/sema/semantics.hpp"
#include "rust_engine/syntax/parent_memo.hpp"
#include "support/memory.hpp"
#include "support/parallel.hpp"
#include "support/rust_text.hpp"

namespace kovix::rust_engine {
namespace {

// Text matches of the name looked at before the search gives up (a name in every line of a
// large project); the answer then holds what was found so far.
constexpr std::size_t kMaxCandidates = 200000;

bool local_to_file(SymbolKind k) {
  return k == SymbolKind::kLocal || k == SymbolKind::kValueParam || k == SymbolKind::kSelfParam ||
         k == SymbolKind::kLabel || k == SymbolKind::kLifetime || k == SymbolKind::kTypeParam ||
         k == SymbolKind::kConstParam;
}

// The name as its uses are written in the text: lifetimes and labels are named with their quote,
// which the name tokens inside them are not.
std::string needle_of(const Symbol& target) {
  std::string needle = target.nav.name;
  if (!needle.empty() && needle.front() == '\'') needle.erase(0, 1);
  return needle;
}

// Whether a name token is a field shorthand (`S { x }` in an expression or a pattern).
bool is_shorthand(TSNode token) {
  const Kind around = kind(parent_of(token));
  return (kind(token) == Kind::kIdentifier && around == Kind::kShorthandFieldInitializer) ||
         (kind(token) == Kind::kShorthandFieldIdentifier && around == Kind::kFieldPattern);
}

bool is_adt(SymbolKind k) {
  return k == SymbolKind::kStruct || k == SymbolKind::kEnum || k == SymbolKind::kUnion;
}

// Whether two symbols are the same for every target they may be compared with (same_symbol reads
// the place and, for modules, the module).
bool same_for_every_target(const Symbol& a, const Symbol& b) {
  if (!(a.nav == b.nav) || a.def.has_value() != b.def.has_value()) return false;
  if (!a.def) return true;
  const bool modules = a.def->kind == Def::Kind::kModule;
  if (modules != (b.def->kind == Def::Kind::kModule)) return false;
  return !modules || (a.def->crate == b.def->crate && a.def->module == b.def->module);
}

constexpr std::uint32_t kNone = ~std::uint32_t{0};

// Every occurrence of a name in one file that names something, with what it names: what a search
// for any symbol of that name needs of the file. Symbols are indices into the table they come with.
struct Occurrence {
  TextRange range;               // as shown: a lifetime or label with its quote
  std::uint32_t symbol = kNone;  // what the name resolves to
  std::uint32_t field = kNone;   // for a field shorthand, the field it names
  bool shorthand = false;        // a field shorthand (`S { x }`), in an expression or a pattern
  bool self_type = false;        // `Self`, where the file also names a struct, enum or union
};

struct SymbolTable {
  std::vector<Symbol> symbols;
  std::uint32_t add(const Symbol& symbol) {
    for (std::uint32_t i = 0; i < symbols.size(); ++i) {
      if (same_for_every_target(symbols[i], symbol)) return i;
    }
    symbols.push_back(symbol);
    return static_cast<std::uint32_t>(symbols.size() - 1);
  }
};

struct FileOccurrences {
  std::vector<Occurrence> occurrences;  // in text order
  SymbolTable table;
  bool complete = true;  // false when the search gave up on the text matches before its end
};

struct BlankedText {
  std::string text;
  std::vector<TextRange> blanked;  // what was left empty, inside the delimiters; sorted, apart
};

// The text with the bodies of the functions, and the arguments of the macro calls among the items,
// that hold neither `needle` nor a `Self` that may name it left empty, delimiters and line breaks
// kept, at the same offsets, and its comments too; none when there is nothing to leave empty.
// `Self` names a type by that name only in an impl whose self type is written with the name.
std::optional<BlankedText> with_other_bodies_empty(const std::string& text, const ItemTree& items,
                                                   std::string_view needle) {
  std::optional<BlankedText> out;
  auto self_may_name = [&](const Item& item) {
    if (item.parent < 0 || static_cast<std::size_t>(item.parent) >= items.items.size()) return false;
    const Item& owner = items.items[static_cast<std::size_t>(item.parent)];
    if (owner.kind != ItemKind::kImpl || owner.focus.end > text.size()) return false;
    return std::string_view(text).substr(owner.focus.start, owner.focus.length()).find(needle) !=
           std::string_view::npos;
  };
  auto delimiters = [&](std::uint32_t open, std::uint32_t close) {
    return open < close && close < text.size() &&
           ((text[open] == '{' && text[close] == '}') || (text[open] == '(' && text[close] == ')') ||
            (text[open] == '[' && text[close] == ']'));
  };
  for (const Item& item : items.items) {
    std::uint32_t open = 0, close = 0;
    if (item.kind == ItemKind::kFunction && item.full.end > 0) {
      open = item.signature_end;
      close = item.full.end - 1;
      if (open >= text.size() || text[open] != '{') continue;
    } else if (item.kind == ItemKind::kMacroCall && item.macro_args.end > 0) {
      // What the call writes is read from the file's own text, not from this one.
      open = item.macro_args.start;
      close = item.macro_args.end - 1;
    } else {
      continue;
    }
    if (!delimiters(open, close)) continue;
    const std::string_view body = std::string_view(text).substr(open + 1, close - open - 1);
    if (body.find(needle) != std::string_view::npos ||
        (body.find("Self") != std::string_view::npos && self_may_name(item)))
      continue;
    if (!out) out = BlankedText{text, {}};
    for (std::uint32_t i = open + 1; i < close; ++i) {
      if (out->text[i] != '\n') out->text[i] = ' ';
    }
    out->blanked.push_back(TextRange{open + 1, close});
  }
  // Comments name nothing: they are left empty too, but for a space where each began that keeps
  // what is on either side apart.
  for (std::size_t i = 0; i < text.size();) {
    const support::RustTextSpan span = support::rust_text_at(text, i);
    if (span.kind == support::RustTextKind::kNone) {
      ++i;
      continue;
    }
    if (span.kind == support::RustTextKind::kComment && span.closed && span.end > i + 1) {
      if (!out) out = BlankedText{text, {}};
      for (std::size_t j = i; j < span.end; ++j) {
        if (out->text[j] != '\n') out->text[j] = ' ';
      }
      out->blanked.push_back(
          TextRange{static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(span.end)});
    }
    i = span.end;
  }
  if (out) {
    // An item inside a body left empty was left empty with it; parts with only white space between
    // them are skipped as one (the parser looks for its place among them from the first, token
    // after token).
    std::vector<TextRange>& ranges = out->blanked;
    std::sort(ranges.begin(), ranges.end(), [](TextRange a, TextRange b) { return a.start < b.start; });
    auto blank_between = [&](std::uint32_t from, std::uint32_t to) {
      for (std::uint32_t i = from; i < to; ++i) {
        const char c = out->text[i];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return false;
      }
      return true;
    };
    std::size_t kept = 0;
    for (const TextRange& range : ranges) {
      if (kept > 0 &&
          (range.start <= ranges[kept - 1].end || blank_between(ranges[kept - 1].end, range.start))) {
        ranges[kept - 1].end = std::max(ranges[kept - 1].end, range.end);
      } else {
        ranges[kept++] = range;
      }
    }
    ranges.resize(kept);
  }
  return out;
}

// The file as a search for `needle` reads it. One that is not parsed yet is parsed without the
// bodies of functions that do not hold the name: what a body declares only that body can name, and
// other code reads a function by its signature, so every use of the name reads as in the whole
// file; nor with its comments, which every reading of a tree passes over. The parser skips what is
// left empty. A file whose parse found errors is parsed whole, as they may reach across bodies;
// but the grammar's errors at 2015-edition `try!(e)` stay inside their expression, and a body that
// keeps one reads as in the whole file.
FileView search_view(const Db& db, FileId f, std::string_view needle) {
  const ParsedFile* parsed = db.file(f);
  if (parsed && parsed->parsed_but_try_gaps() && !parsed->cached_tree()) {
    if (auto text = with_other_bodies_empty(parsed->text(), parsed->item_tree(), needle)) {
      auto tree =
          std::make_shared<const SyntaxTree>(SyntaxTree::parse_blanked(std::move(text->text), text->blanked));
      if (tree->has_tree() && errors_are_try_gaps(tree->root(), tree->text()))
        db.read_with(f, std::move(tree));
    }
  }
  return view_of(db, f);
}

// Reads the occurrences of `needle` in one file, and when one of them names a struct, enum or
// union, those of `Self` (which names the type inside its impls).
FileOccurrences occurrences_in_file(const Semantics& sema, FileId f, std::string_view needle,
                                    std::atomic<std::size_t>& candidates) {
  FileOccurrences out;
  const ParsedFile* parsed = sema.db().file(f);
  if (!parsed) return out;
  const std::string& text = parsed->text();
  std::optional<FileView> fv;         // parsed at the first match only
  std::optional<ParentMemo> parents;  // each name's walk up its tree, for all of them
  auto scan = [&](std::string_view word, bool self_type) {
    std::size_t lexed = 0;  // the text before this is known to be outside comments and literals
    // Whether the match at `at`..`end` lies where it names nothing: in a comment, or in a string
    // literal other than as a format string's capture (`{name}`, `{name:?}`, `{:>name$}`). A file
    // whose matches all do is not parsed.
    auto names_nothing = [&](std::size_t at, std::size_t end) {
      while (lexed < at) {
        const support::RustTextSpan span = support::rust_text_at(text, lexed);
        if (span.kind == support::RustTextKind::kNone) {
          ++lexed;
        } else if (span.end > at) {  // `lexed` stays at its start
          if (span.kind == support::RustTextKind::kComment) return true;
          if (span.kind != support::RustTextKind::kString && span.kind != support::RustTextKind::kRawString)
            return false;
          return text[at - 1] != '{' && (end >= text.size() || text[end] != '$');
        } else {
          lexed = span.end;
        }
      }
      return false;
    };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      if (++candidates > kMaxCandidates) {
        out.complete = false;
        break;
      }
      std::size_t end = at + word.size();
      if ((at > 0 && name_byte(static_cast<unsigned char>(text[at - 1]))) ||
          (end < text.size() && name_byte(static_cast<unsigned char>(text[end]))))
        continue;
      if (names_nothing(at, end)) continue;
      if (!fv) {
        fv = search_view(sema.db(), f, needle);
        parents.emplace(fv->root);
      }
      TextRange range{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end)};
      auto found = sema.name_at(*fv, range.start);
      if (!found || found->range != range) continue;
      Occurrence occurrence;
      occurrence.self_type = self_type;
      // A lifetime or label is shown whole, quote included.
      const Kind around = kind(parent_of(found->token));
      occurrence.range =
          around == Kind::kLifetime || around == Kind::kLabel ? range_of(parent_of(found->token)) : range;
      if (found->symbol) occurrence.symbol = out.table.add(*found->symbol);
      if (!self_type && !is_null(found->token) && is_shorthand(found->token)) {
        occurrence.shorthand = true;
        if (auto field = sema.shorthand_field(sema.reading_at(*fv, range.start), found->token))
          occurrence.field = out.table.add(*field);
      }
      if (occurrence.symbol != kNone || occurrence.field != kNone) out.occurrences.push_back(occurrence);
    }
  };
  scan(needle, false);
  const bool names_a_type = std::any_of(
      out.occurrences.begin(), out.occurrences.end(),
      [&](const Occurrence& o) { return o.symbol != kNone && is_adt(out.table.symbols[o.symbol].kind); });
  if (names_a_type && needle != "Self" && out.complete) {
    const std::size_t names = out.occurrences.size();
    scan("Self", true);
    std::inplace_merge(out.occurrences.begin(), out.occurrences.begin() + static_cast<std::ptrdiff_t>(names),
                       out.occurrences.end(), [](const Occurrence& a, const Occurrence& b) {
                         return a.range.start < b.range.start;
                       });
  }
  return out;
}

struct FileUses {
  std::vector<TextRange> ranges;  // in text order
  std::vector<std::pair<TextRange, UseForm>> forms;
};

// The uses of the target among a file's occurrences, in text order, with how each is written:
// its name, and for a struct, enum or union `Self`, in a file that also names it.
FileUses uses_of(const FileOccurrences& in, FileId f, const Symbol& target) {
  FileUses uses;
  bool named = false;
  for (const Occurrence& o : in.occurrences) {
    if (f == target.nav.file && target.nav.focus_range && *target.nav.focus_range == o.range) continue;
    bool same = o.symbol != kNone && same_symbol(in.table.symbols[o.symbol], target);
    UseForm form = o.self_type ? UseForm::kSelfType : UseForm::kName;
    if (same && o.shorthand)
      form = target.kind == SymbolKind::kField ? UseForm::kShorthandField : UseForm::kShorthandLocal;
    if (!same && target.kind == SymbolKind::kField && o.field != kNone) {
      same = same_symbol(in.table.symbols[o.field], target);
      form = UseForm::kShorthandField;
    }
    if (!same || (o.self_type && !is_adt(target.kind))) continue;
    named = named || !o.self_type;
    uses.ranges.push_back(o.range);
    if (form != UseForm::kName) uses.forms.emplace_back(o.range, form);
  }
  if (!named) return {};
  return uses;
}

// How the target's own declaration is written: a binding that a pattern's field shorthand declares
// is also the field's use.
UseForm declaration_form(const Semantics& sema, const Symbol& target) {
  if (target.kind != SymbolKind::kLocal || !target.nav.focus_range) return UseForm::kName;
  FileView view = view_of(sema.db(), target.nav.file);
  if (is_null(view.root)) return UseForm::kName;
  TSNode token = name_token_at(view.root, target.nav.focus_range->start);
  return !is_null(token) && range_of(token) == *target.nav.focus_range && is_shorthand(token)
             ? UseForm::kShorthandLocal
             : UseForm::kName;
}

// The crates whose code may name what crate `home` declares: `home`, and every crate with a
// dependency that may (through its own dependencies) whose extern name a file of the crate holds.
std::vector<bool> crates_naming(const Db& db, CrateId home) {
  const Semantic& s = db.semantic();
  const std::size_t n = s.graph->crates.size();
  enum : std::uint8_t { kUnknown, kVisiting, kYes, kNo };
  std::vector<std::uint8_t> state(n, kUnknown);
  std::function<bool(CrateId)> names = [&](CrateId c) -> bool {
    if (c >= n) return false;
    if (c == home) return true;
    if (state[c] != kUnknown) return state[c] == kYes;  // a cycle is broken here
    state[c] = kVisiting;
    bool yes = false;
    const DefMap* map = c < s.def_maps.size() ? s.def_maps[c].get() : nullptr;
    for (const auto& [name, dep] : s.graph->crates[c].dependencies) {
      if (map && names(dep) && crate_may_name(db, *map, name)) {
        yes = true;
        break;
      }
    }
    state[c] = yes ? kYes : kNo;
    return yes;
  };
  std::vector<bool> out(n);
  for (CrateId c = 0; c < n; ++c) out[c] = names(c);
  return out;
}

}  // namespace

// The occurrences earlier searches read, for the latest names searched: a file whose text, the
// semantic and every file's interface are as they were when it was read is not read again. What
// it holds stays within a budget, the names searched longest ago going first.
class KeptSearches {
 public:
  struct Key {
    std::uint64_t semantic = 0;
    std::uint64_t interfaces = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  // The file's occurrences of `needle`, when kept for the file as `db` has it.
  std::shared_ptr<const FileOccurrences> find(const std::string& needle, Key key, const Db& db, FileId f) {
    std::lock_guard lock(mutex_);
    Entry* entry = entry_for(needle, key, false);
    if (!entry) return nullptr;
    auto found = entry->files.find(f);
    if (found == entry->files.end()) return nullptr;
    if (found->second.file.lock() != current(db, f)) return nullptr;
    return found->second.occurrences;
  }
  void keep(const std::string& needle, Key key, const Db& db, FileId f,
            std::shared_ptr<const FileOccurrences> occurrences) {
    if (!occurrences->complete) return;
    std::shared_ptr<const ParsedFile> file = current(db, f);
    if (!file) return;
    const std::size_t bytes = bytes_of(*occurrences);
    std::lock_guard lock(mutex_);
    Entry* entry = entry_for(needle, key, true);
    // The latest name's files are kept first: the others go for them, oldest first.
    while (bytes_ + bytes > kBudget && entries_.size() > 1) drop(std::prev(entries_.end()));
    if (bytes_ + bytes > kBudget) return;
    auto [slot, added] = entry->files.try_emplace(f);
    if (!added) {
      entry->bytes -= bytes_of(*slot->second.occurrences);
      bytes_ -= bytes_of(*slot->second.occurrences);
    }
    slot->second = Kept{file, std::move(occurrences)};
    entry->bytes += bytes;
    bytes_ += bytes;
  }

 private:
  // About what a name in every line of a large project takes; such a name is read again by each
  // search rather than kept.
  static constexpr std::size_t kBudget = 24u << 20;
  static constexpr std::size_t kMaxEntries = 8;
  struct Kept {
    std::weak_ptr<const ParsedFile> file;
    std::shared_ptr<const FileOccurrences> occurrences;
  };
  struct Entry {
    std::string needle;
    Key key;
    std::unordered_map<FileId, Kept> files;
    std::size_t bytes = 0;
  };

  static std::size_t bytes_of(const FileOccurrences& o) {
    return sizeof(FileOccurrences) + 64 + o.occurrences.size() * sizeof(Occurrence) +
           o.table.symbols.size() * (sizeof(Symbol) + 64);
  }
  static std::shared_ptr<const ParsedFile> current(const Db& db, FileId f) {
    const auto& files = db.state()->files;
    return f < files.size() ? files[f] : nullptr;
  }
  void drop(std::list<Entry>::iterator it) {
    bytes_ -= it->bytes;
    entries_.erase(it);
  }
  void clear(Entry& entry) {
    bytes_ -= entry.bytes;
    entry.bytes = 0;
    entry.files.clear();
  }
  // The needle's entry, moved to the front; one of another key is emptied first, and with `make`
  // a missing one is made (the oldest going).
  Entry* entry_for(const std::string& needle, Key key, bool make) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.needle == needle; });
    if (it == entries_.end()) {
      if (!make) return nullptr;
      entries_.push_front(Entry{needle, key, {}, 0});
      if (entries_.size() > kMaxEntries) drop(std::prev(entries_.end()));
      return &entries_.front();
    }
    entries_.splice(entries_.begin(), entries_, it);
    Entry& entry = entries_.front();
    if (!(entry.key == key)) {
      entry.key = key;
      clear(entry);
    }
    return &entry;
  }

  std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  std::size_t bytes_ = 0;     // of every entry
};

std::shared_ptr<KeptSearches> make_kept_searches() { return std::make_shared<KeptSearches>(); }

std::optional<Symbol> reference_target(const Db& db, FilePosition position) {
  FileView view = view_of(db, position.file);
  Semantics sema(db);
  auto at = sema.name_at(view, position.offset);
  if (!at || !at->symbol || at->symbol->kind == SymbolKind::kBuiltinType) return std::nullopt;
  if (needle_of(*at->symbol).empty()) return std::nullopt;
  return at->symbol;
}

std::vector<FileId> reference_candidates(const Db& db, const Symbol& target, FilePosition position,
                                         ReferenceScope scope) {
  if (local_to_file(target.kind)) return {target.nav.file};
  if (scope == ReferenceScope::kFile) return {position.file};
  const std::string needle = needle_of(target);
  // Only code that can name the target's crate can use it: not the standard library's files for a
  // workspace item, nor a crate that names none of the dependencies leading to it. What the
  // standard library declares, every crate's prelude may bring in.
  std::optional<std::vector<bool>> naming;
  if (auto home = db.owner(target.nav.file)) {
    const CrateGraph& graph = *db.semantic().graph;
    if (home->first < graph.crates.size() && !graph.crates[home->first].sysroot)
      naming = crates_naming(db, home->first);
  }
  std::vector<FileId> files;
  for (FileId f = 0; f < db.file_count(); ++f) {
    const ParsedFile* parsed = db.file(f);
    if (!parsed || !parsed->names().may_contain(needle)) continue;
    if (naming) {
      auto owner = db.owner(f);
      if (!owner || owner->first >= naming->size() || !(*naming)[owner->first]) continue;
    }
    files.push_back(f);
  }
  return files;
}

ReferenceSearchResult search_references(const Db& db, const Symbol& target, const std::vector<FileId>& files,
                                        const std::function<void()>& pause, std::chrono::milliseconds slice,
                                        KeptSearches* kept) {
  using Clock = std::chrono::steady_clock;
  ReferenceSearchResult result;
  result.declaration = target.nav;
  if (target.nav.focus_range) {
    if (UseForm form = declaration_form(Semantics(db), target); form != UseForm::kName)
      result.forms.emplace_back(target.nav.file, *target.nav.focus_range, form);
  }
  const std::string needle = needle_of(target);
  const KeptSearches::Key key{db.semantic().id, db.state()->interfaces_version};
  std::vector<FileUses> found(files.size());
  std::vector<std::size_t> unread;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto earlier = kept ? kept->find(needle, key, db, files[i]) : nullptr;
    if (earlier) {
      found[i] = uses_of(*earlier, files[i], target);
    } else {
      unread.push_back(i);
    }
  }
  std::atomic<std::size_t> candidates{0};
  bool parsed_any = false;
  // The files not kept are read a batch at a time on the cores there are, each batch with parses
  // of its own, freed when it ends; between batches the owner may let others use the engine.
  // A slice of zero asks for a pause after every file.
  const std::size_t threads =
      slice.count() == 0 ? 1 : std::max<std::size_t>(1, std::min(usable_cores(), unread.size()));
  std::size_t batch = threads;
  Clock::duration reading{0};  // the time of the batches so far
  for (std::size_t next = 0; next < unread.size() && candidates <= kMaxCandidates;) {
    db.check_cancelled();
    const std::size_t count = std::min(batch, unread.size() - next);
    struct Reader {
      explicit Reader(const Db& base) : db(base.reading_once()), sema(db) {}
      Db db;
      Semantics sema;
    };
    for (std::size_t k = 0; k < count; ++k) {
      const ParsedFile* file = db.file(files[unread[next + k]]);
      parsed_any = parsed_any || !file || !file->cached_tree();
    }
    // Each thread reads with a reader of its own and frees it, with the parses it made, once it has
    // no file left: the memory goes back to the allocator's arena it came from, on every core at once.
    std::mutex readers_mutex;
    std::vector<std::pair<std::thread::id, std::unique_ptr<Reader>>> readers;
    auto own_reader = [&]() -> Reader& {
      const std::thread::id me = std::this_thread::get_id();
      {
        std::lock_guard lock(readers_mutex);
        for (auto& [thread, reader] : readers) {
          if (thread == me) return *reader;
        }
      }
      auto made = std::make_unique<Reader>(db);
      Reader& reader = *made;
      std::lock_guard lock(readers_mutex);
      readers.emplace_back(me, std::move(made));
      return reader;
    };
    auto free_own_reader = [&] {
      std::unique_ptr<Reader> mine;
      {
        std::lock_guard lock(readers_mutex);
        for (auto& [thread, reader] : readers) {
          if (thread == std::this_thread::get_id()) mine = std::move(reader);
        }
      }
    };
    const auto started = Clock::now();
    parallel_for(
        count,
        [&](std::size_t k) {
          Reader& reader = own_reader();
          db.check_cancelled();
          const std::size_t i = unread[next + k];
          auto occurrences = std::make_shared<const FileOccurrences>(
              occurrences_in_file(reader.sema, files[i], needle, candidates));
          found[i] = uses_of(*occurrences, files[i], target);
          if (kept) kept->keep(needle, key, db, files[i], std::move(occurrences));
        },
        free_own_reader);
    next += count;
    // As many files a batch as take about a slice, judged by every batch so far: after a batch of
    // files that needed no parse, one judged by it alone took a hundred files, and the memory of
    // their parses all at once.
    reading += Clock::now() - started;
    const double per_file = std::chrono::duration<double>(reading).count() / static_cast<double>(next);
    if (per_file > 0 && slice.count() > 0) {
      const double fit = std::chrono::duration<double>(slice).count() / per_file;
      batch = std::clamp<std::size_t>(static_cast<std::size_t>(fit), threads, 64 * threads);
    }
    if (next < unread.size() && pause) pause();
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (auto& [range, form] : found[i].forms) result.forms.emplace_back(files[i], range, form);
    if (!found[i].ranges.empty()) result.references.emplace_back(files[i], std::move(found[i].ranges));
  }
  // The parses of a search over many files leave the allocator's arenas full of free pages.
  if (parsed_any && unread.size() > 1) return_freed_memory();
  return result;
}

std::optional<std::vector<ReferenceSearchResult>> find_all_references(const Db& db, FilePosition position,
                                                                      ReferenceScope scope) {
  std::optional<Symbol> target = reference_target(db, position);
  if (!target) return std::nullopt;
  return std::vector<ReferenceSearchResult>{
      search_references(db, *target, reference_candidates(db, *target, position, scope), nullptr)};
}

}  // namespace kovix::rust_engine
