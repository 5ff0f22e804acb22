/*
 * Finds where in the component a piece of view text came from by comparing addresses. Each
 * ScopedViewSources collects the non-empty strings of the nodes or attributes it is given, with
 * their component offsets, sorts them by address and makes itself the head of a thread-local
 * chain; its destructor restores the previous head, so guards must end in reverse order of
 * creation. view_source_offset searches each guard's entries, innermost first, for one whose bytes
 * contain the text.
 */
#include "codegen/view_sources.hpp"

#include <algorithm>
#include <cstdint>

namespace kovix::codegen {

namespace {

using Entry = ScopedViewSources::Entry;

// Head of this thread's chain of guards; guards on other threads never see it.
thread_local const ScopedViewSources* active_sources = nullptr;

// Pointers into different strings are compared as integers, giving the sort and the search one
// order.
std::uintptr_t address(const char* p) { return reinterpret_cast<std::uintptr_t>(p); }

void add(std::vector<Entry>& out, const std::string& text, std::size_t offset) {
  // An empty string holds no text that could be looked up, so it gets no entry.
  if (!text.empty()) out.push_back(Entry{text.data(), text.size(), offset});
}

void add(std::vector<Entry>& out, const std::optional<std::string>& text, std::size_t offset) {
  if (text) add(out, *text, offset);
}

void collect(const component::ViewNodes& nodes, std::vector<Entry>& out);

void collect(std::span<const component::ViewAttribute> attributes, std::vector<Entry>& out) {
  for (const component::ViewAttribute& attribute : attributes) {
    if (!attribute.quoted) add(out, attribute.value, attribute.value_offset);
  }
}

void collect(const component::ViewNode& node, std::vector<Entry>& out) {
  // Node kinds not tested here add nothing.
  if (const auto* element = node.get_if<component::ViewElement>()) {
    collect(element->attributes, out);
    collect(element->children, out);
  } else if (const auto* if_node = node.get_if<component::IfNode>()) {
    add(out, if_node->condition, if_node->condition_offset);
    collect(if_node->then_children, out);
    if (if_node->else_children) collect(*if_node->else_children, out);
  } else if (const auto* for_node = node.get_if<component::ForNode>()) {
    add(out, for_node->pattern, for_node->pattern_offset);
    add(out, for_node->iterable, for_node->iterable_offset);
    add(out, for_node->key, for_node->key_offset);
    add(out, for_node->gap, for_node->gap_offset);
    add(out, for_node->row_height, for_node->row_height_offset);
    collect(for_node->children, out);
  } else if (const auto* match_node = node.get_if<component::MatchNode>()) {
    add(out, match_node->scrutinee, match_node->scrutinee_offset);
    add(out, match_node->key, match_node->key_offset);
    for (const component::MatchArm& arm : match_node->arms) {
      add(out, arm.pattern, arm.pattern_offset);
      collect(arm.children, out);
    }
  } else if (const auto* let_node = node.get_if<component::LetNode>()) {
    add(out, let_node->statement, let_node->offset);
  }
}

void collect(const component::ViewNodes& nodes, std::vector<Entry>& out) {
  for (const component::ViewNode& node : nodes) collect(node, out);
}

// The upper_bound in view_source_offset depends on this order.
void sort_by_address(std::vector<Entry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return address(a.begin) < address(b.begin); });
}

}  // namespace

// The previous head is saved before this guard becomes the head.
ScopedViewSources::ScopedViewSources(const component::ViewNodes& nodes) : previous_(active_sources) {
  collect(nodes, entries_);
  sort_by_address(entries_);
  active_sources = this;
}

ScopedViewSources::ScopedViewSources(std::span<const component::ViewAttribute> attributes)
    : previous_(active_sources) {
  collect(attributes, entries_);
  sort_by_address(entries_);
  active_sources = this;
}

ScopedViewSources::~ScopedViewSources() { active_sources = previous_; }

std::optional<std::size_t> view_source_offset(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::uintptr_t start = address(text.data());
  for (const ScopedViewSources* sources = active_sources; sources != nullptr; sources = sources->previous_) {
    const std::vector<Entry>& entries = sources->entries_;
    // The last entry that begins at or before the text: the only one that can hold it, since the
    // strings of distinct nodes never overlap.
    auto it = std::upper_bound(entries.begin(), entries.end(), start,
                               [](std::uintptr_t p, const Entry& e) { return p < address(e.begin); });
    // No entry of this guard begins at or before the text; an outer guard may still hold it.
    if (it == entries.begin()) continue;
    --it;
    const std::uintptr_t begin = address(it->begin);
    // Example: an entry at address B with size 10 and offset 120, and a text at B+3 of size 4,
    // which ends at B+7 within B+10, so 123 is returned. A text running past B+10 falls through to
    // the next guard.
    if (start + text.size() <= begin + it->size) return it->offset + static_cast<std::size_t>(start - begin);
  }
  return std::nullopt;
}

}  // namespace kovix::codegen
