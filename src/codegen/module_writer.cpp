#include "codegen/module_writer.hpp"

#include <algorithm>

namespace kovix::codegen {

void ModuleWriter::write(std::string_view text, std::optional<std::uint32_t> line) {
  text_ += text;
  const auto line_ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  line_map_.insert(line_map_.end(), line_ends, line);
}

}  // namespace kovix::codegen
