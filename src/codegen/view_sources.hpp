#pragma once
// Where the Rust texts of a view lie in the component. The emitters pass expression texts around
// as views into the parsed nodes (trimmed, split, rebuilt into closures); while a
// ScopedViewSources lives, a text that is a piece of one of the nodes' own strings has a known
// place in the component, so a name the generator rewrites (`$count` becomes `count.get()`) can
// still carry the marker of its bytes there.
//
// Only texts the component holds byte for byte are known: unquoted attribute values, conditions,
// iterables, keys, gaps, row heights, scrutinees, arm patterns and view `let` lines. A quoted
// value has its escapes resolved and is not.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "component/model.hpp"

namespace kovix::codegen {

// Makes the texts of `nodes` (and of everything below them) known to this thread's emitters for
// the guard's lifetime; the nodes must outlive it. Guards nest: the innermost is asked first.
class ScopedViewSources {
 public:
  explicit ScopedViewSources(const component::ViewNodes& nodes);
  // Copies of an element's own attributes (an emitter's working list), known by their offsets.
  explicit ScopedViewSources(std::span<const component::ViewAttribute> attributes);
  ~ScopedViewSources();
  ScopedViewSources(const ScopedViewSources&) = delete;
  ScopedViewSources& operator=(const ScopedViewSources&) = delete;

  struct Entry {
    const char* begin = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;  // of `begin` in the component text
  };

 private:
  std::vector<Entry> entries_;  // ascending by begin
  const ScopedViewSources* previous_;
  friend std::optional<std::size_t> view_source_offset(std::string_view text);
};

// The component offset of the text's first byte when the text is a piece of a known view text;
// none otherwise (an empty text included).
std::optional<std::size_t> view_source_offset(std::string_view text);

}  // namespace kovix::codegen
