/*
 * Builds and queries NameIndex. `of` splits the text into runs of name bytes, hashes each run to
 * 32 bits and keeps the hashes sorted and unique. may_contain hashes a name and binary-searches
 * those hashes.
 */
#include "rust_engine/def/name_index.hpp"

#include <xxhash.h>

#include <algorithm>

namespace kovix::rust_engine {
namespace {

// Keeps the low 32 bits of XXH3. Both building and lookup must hash through this function for
// their hashes to match.
std::uint32_t word_hash(std::string_view word) {
  return static_cast<std::uint32_t>(XXH3_64bits(word.data(), word.size()));
}

}  // namespace

NameIndex NameIndex::of(std::string_view text) {
  NameIndex index;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!name_byte(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && name_byte(static_cast<unsigned char>(text[end]))) ++end;
    index.hashes_.push_back(word_hash(text.substr(i, end - i)));
    i = end;
  }
  std::sort(index.hashes_.begin(), index.hashes_.end());
  index.hashes_.erase(std::unique(index.hashes_.begin(), index.hashes_.end()), index.hashes_.end());
  index.hashes_.shrink_to_fit();
  return index;
}

bool NameIndex::may_contain(std::string_view name) const {
  if (name.starts_with("r#")) name.remove_prefix(2);
  if (name.empty()) return false;
  return std::binary_search(hashes_.begin(), hashes_.end(), word_hash(name));
}

}  // namespace kovix::rust_engine
