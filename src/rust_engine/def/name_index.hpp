#pragma once
// Which names a file may hold, without its syntax tree: a compact set of the hashes of every word
// of its text that could be a name (identifier bytes between non-identifier bytes, in code,
// comments, strings and macro calls alike). A search for the uses of a name reads only the files
// whose set has it; a hash that collides only costs a file read for nothing.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kovix::rust_engine {

class NameIndex {
 public:
  NameIndex() = default;
  static NameIndex of(std::string_view text);
  // False only when no word of the text is `name`. A raw identifier (`r#type`) is looked up by
  // the name after its prefix, which is how its text splits into words.
  bool may_contain(std::string_view name) const;
  std::size_t size() const { return hashes_.size(); }

 private:
  std::vector<std::uint32_t> hashes_;  // sorted, unique
};

// The byte classes the index splits words by: ASCII letters, digits, '_' and every byte of a
// multi-byte UTF-8 sequence.
inline bool name_byte(unsigned char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

}  // namespace kovix::rust_engine
