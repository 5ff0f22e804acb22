#include <chrono>

#include "rust_engine/ide/questions.hpp"
#include "rust_engine/sema/semantics.hpp"
#include "support/memory.hpp"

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

// The uses of the target in one file, in text order.
std::vector<TextRange> uses_in_file(const Semantics& sema, FileId f, const Symbol& target,
                                    std::string_view needle, std::size_t& candidates) {
  std::vector<TextRange> ranges;
  const ParsedFile* parsed = sema.db().file(f);
  if (!parsed) return ranges;
  const std::string& text = parsed->text();
  std::optional<FileView> fv;  // parsed at the first match only
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    if (++candidates > kMaxCandidates) break;
    std::size_t end = at + needle.size();
    if ((at > 0 && name_byte(static_cast<unsigned char>(text[at - 1]))) ||
        (end < text.size() && name_byte(static_cast<unsigned char>(text[end]))))
      continue;
    if (!fv) fv = view_of(sema.db(), f);
    TextRange range{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end)};
    auto found = sema.name_at(*fv, range.start);
    if (!found || found->range != range) continue;
    // A lifetime or label is shown whole, quote included.
    const Kind around = kind(parent_of(found->token));
    if (around == Kind::kLifetime || around == Kind::kLabel) range = range_of(parent_of(found->token));
    if (f == target.nav.file && target.nav.focus_range && *target.nav.focus_range == range) continue;
    bool same = found->symbol && same_symbol(*found->symbol, target);
    if (!same && target.kind == SymbolKind::kField) {
      auto field = sema.shorthand_field(sema.reading_at(*fv, range.start), found->token);
      same = field && same_symbol(*field, target);
    }
    if (same) ranges.push_back(range);
  }
  return ranges;
}

}  // namespace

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
  std::vector<FileId> files;
  for (FileId f = 0; f < db.file_count(); ++f) {
    const ParsedFile* parsed = db.file(f);
    if (parsed && parsed->names().may_contain(needle)) files.push_back(f);
  }
  return files;
}

ReferenceSearchResult search_references(const Db& db, const Symbol& target, const std::vector<FileId>& files,
                                        const std::function<void()>& pause, std::chrono::milliseconds slice) {
  using Clock = std::chrono::steady_clock;
  ReferenceSearchResult result;
  result.declaration = target.nav;
  const std::string needle = needle_of(target);
  std::size_t candidates = 0;
  std::size_t next = 0;
  bool parsed_any = false;
  while (next < files.size() && candidates <= kMaxCandidates) {
    // Each slice reads its files with parses of its own, freed when it ends.
    Db reader = db.reading_once();
    Semantics sema(reader);
    const auto until = Clock::now() + slice;
    do {
      db.check_cancelled();
      FileId f = files[next++];
      parsed_any = parsed_any || !reader.file(f) || !reader.file(f)->cached_tree();
      std::vector<TextRange> ranges = uses_in_file(sema, f, target, needle, candidates);
      if (!ranges.empty()) result.references.emplace_back(f, std::move(ranges));
    } while (next < files.size() && candidates <= kMaxCandidates && Clock::now() < until);
    if (next < files.size() && pause) pause();
  }
  // The parses of a search over many files leave the allocator's arenas full of free pages.
  if (parsed_any && files.size() > 1) return_freed_memory();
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
