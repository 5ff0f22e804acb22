#include "rust_engine/ide/questions.hpp"
#include "rust_engine/sema/semantics.hpp"

namespace kovix::rust_engine {
namespace {

// Text matches of the name looked at before the search gives up (a name in every line of a
// large project); the answer then holds what was found so far.
constexpr std::size_t kMaxCandidates = 200000;

bool ident_byte(unsigned char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

bool local_to_file(SymbolKind k) {
  return k == SymbolKind::kLocal || k == SymbolKind::kValueParam || k == SymbolKind::kSelfParam ||
         k == SymbolKind::kLabel || k == SymbolKind::kLifetime || k == SymbolKind::kTypeParam ||
         k == SymbolKind::kConstParam;
}

}  // namespace

std::optional<std::vector<ReferenceSearchResult>> find_all_references(const Db& db, FilePosition position) {
  FileView view = view_of(db, position.file);
  Semantics sema(db);
  auto at = sema.name_at(view, position.offset);
  if (!at) return std::nullopt;
  auto& target = at->symbol;
  if (!target || target->kind == SymbolKind::kBuiltinType) return std::nullopt;
  std::string needle = target->nav.name;
  // Lifetimes and labels are named with their quote; the name tokens inside them are not.
  if (!needle.empty() && needle.front() == '\'') needle.erase(0, 1);
  if (needle.empty()) return std::nullopt;

  ReferenceSearchResult result;
  result.declaration = target->nav;
  std::vector<FileId> files;
  if (local_to_file(target->kind)) {
    files.push_back(target->nav.file);
  } else {
    for (FileId f = 0; f < db.file_count(); ++f) files.push_back(f);
  }
  std::size_t candidates = 0;
  for (FileId f : files) {
    db.check_cancelled();
    const ParsedFile* parsed = db.file(f);
    if (!parsed) continue;
    const std::string& text = parsed->text();
    FileView fv = view_of(db, f);
    std::vector<TextRange> ranges;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
      if (++candidates > kMaxCandidates) break;
      std::size_t end = at + needle.size();
      if ((at > 0 && ident_byte(static_cast<unsigned char>(text[at - 1]))) ||
          (end < text.size() && ident_byte(static_cast<unsigned char>(text[end]))))
        continue;
      TextRange range{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end)};
      auto found = sema.name_at(fv, range.start);
      if (!found || found->range != range) continue;
      // A lifetime or label is shown whole, quote included.
      std::string_view around = kind(parent_of(found->token));
      if (around == "lifetime" || around == "label") range = range_of(parent_of(found->token));
      if (f == target->nav.file && target->nav.focus_range && *target->nav.focus_range == range) continue;
      bool same = found->symbol && same_symbol(*found->symbol, *target);
      if (!same && target->kind == SymbolKind::kField) {
        auto f = sema.shorthand_field(sema.reading_at(fv, range.start), found->token);
        same = f && same_symbol(*f, *target);
      }
      if (same) ranges.push_back(range);
    }
    if (!ranges.empty()) result.references.emplace_back(f, std::move(ranges));
  }
  return std::vector<ReferenceSearchResult>{std::move(result)};
}

}  // namespace kovix::rust_engine
