#pragma once
// The types inference worked out for the bodies of one revision, kept for every question asked of
// it (hover, inlay hints, completion, signature help, diagnostics): a binding's or an expression's
// type is worked out the first time a question asks it and read from the table after. The table
// belongs to the revision (its DbState): a change of any text, of the crate graph or of the library
// files read makes a new revision, whose questions start a table of their own, and the old one goes
// with its revision.

#include <compare>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "rust_engine/sema/vocabulary.hpp"

namespace kovix::rust_engine::sema {

class BodyTypes {
 public:
  // A node of one reading of a file (the stored parse, or the one with the standard macros'
  // arguments read as expressions, which keeps its offsets), asked as a binding or as an
  // expression at its place (the traits in scope there).
  struct Key {
    FileId file = 0;
    bool macro_args = false;
    std::uint32_t start = 0, end = 0;
    std::uint16_t kind = 0;
    bool placed = false;
    auto operator<=>(const Key&) const = default;
  };
  // A type and the library files its working out wanted unread (a question that reads the table
  // wants them too, so that it reads them on the spot as the one that worked it out did).
  struct Entry {
    Ty ty;
    std::vector<FileId> wants;
  };
  // The most entries a revision keeps (some 400 bytes each); past it, types are worked out again
  // for each question.
  static constexpr std::size_t kMaxEntries = 1 << 16;

  std::optional<Entry> find(const Key& key) const;
  void keep(const Key& key, Entry entry);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
};

// The table of the revision `db` reads.
std::shared_ptr<BodyTypes> body_types(const Db& db);
BodyTypes::Key body_key(const FileView& view, TSNode node, bool placed);

// The type of `node` from the table, or worked out by `compute` and kept.
template <typename Compute>
Ty kept_type(const Db& db, BodyTypes& table, const BodyTypes::Key& key, Compute&& compute) {
  if (auto found = table.find(key)) {
    for (FileId f : found->wants) db.want(f);
    return std::move(found->ty);
  }
  Ty ty = compute();
  table.keep(key, BodyTypes::Entry{ty, db.wanted()});
  return ty;
}

}  // namespace kovix::rust_engine::sema
