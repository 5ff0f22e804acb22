#include "codegen/module_writer.hpp"

#include <cstring>

namespace kovix::codegen {

void ModuleWriter::write(std::string_view text, std::optional<std::uint32_t> line) {
  text_ += text;
  // memchr skips the long runs without a line end (a baked asset is megabytes on one line) at
  // memory speed, where counting byte by byte does not.
  std::size_t line_ends = 0;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    ++line_ends;
  }
  line_map_.insert(line_map_.end(), line_ends, line);
}

}  // namespace kovix::codegen
