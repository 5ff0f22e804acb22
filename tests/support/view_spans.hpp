#pragma once
// Two readers of the view's Rust code must agree: renames of signals in the view (occurrences)
// read the component with component::view_rust_spans, engine answers reach the view through the
// generator's source spans. Every generated span must lie inside a view_rust_spans range, or
// inside a quoted literal of its line (a text's `{...}` interpolations, which renames leave
// alone). Header-only: include it from tests that link kovix_component.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/parser.hpp"

namespace kovix::testing {

// Whether the bytes [offset, offset + length) of the text lie inside one double-quoted literal of
// their line: "...", t"..." (backslash escapes), r"...", r#"..."#, tr"..." (none).
inline bool inside_quoted_literal(std::string_view text, std::size_t offset, std::size_t length) {
  const std::size_t before = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  std::size_t pos = before == std::string_view::npos ? 0 : before + 1;
  std::optional<std::size_t> opened;  // where the open literal's content starts
  std::optional<std::size_t> raw_hashes;
  for (; pos < offset + length && pos < text.size() && text[pos] != '\n'; ++pos) {
    const char c = text[pos];
    if (!opened) {
      if (c != '"') continue;
      opened = pos + 1;
      std::size_t hashes = 0;
      while (hashes < pos && text[pos - 1 - hashes] == '#') ++hashes;
      raw_hashes.reset();
      if (hashes < pos && text[pos - 1 - hashes] == 'r') raw_hashes = hashes;
    } else if (c == '\\' && !raw_hashes) {
      ++pos;
    } else if (c == '"') {
      const std::size_t hashes = raw_hashes.value_or(0);
      if (text.substr(pos + 1, hashes) != std::string(hashes, '#')) continue;
      if (pos >= offset) return false;  // closes inside the span
      opened.reset();
      pos += hashes;
    }
  }
  return opened && *opened <= offset;
}

// The texts of the spans (of the component text) that lie neither inside a view_rust_spans range
// nor inside a quoted literal; a failure when the text does not parse.
inline std::vector<std::string> spans_outside_view_rust(const std::string& text,
                                                        const std::vector<component::TextSpan>& spans) {
  auto rust = component::view_rust_spans(text);
  if (!rust.ok()) {
    ADD_FAILURE() << "line " << rust.error().line << ": " << rust.error().message;
    return {};
  }
  std::vector<std::string> outside;
  for (const component::TextSpan& span : spans) {
    const bool in_rust = std::any_of(rust->begin(), rust->end(), [&](const component::TextSpan& r) {
      return r.offset <= span.offset && span.offset + span.length <= r.offset + r.length;
    });
    if (in_rust || inside_quoted_literal(text, span.offset, span.length)) continue;
    outside.push_back(text.substr(span.offset, span.length));
  }
  return outside;
}

}  // namespace kovix::testing
