// parse_component on arbitrary bytes: it must return (a tree or an error) without crashing, and
// a tree must keep the model's invariants: every line at least 1 and within the text, every
// offset within the text and on a character boundary, copied texts found again at their offsets,
// and the Rust code spans of the view within the text, each on one line, in text order.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "component/parser.hpp"
#include "support/unicode.hpp"

namespace {

using namespace kovix;
using namespace kovix::component;

struct Checker {
  std::string_view text;
  std::size_t line_count;
  bool valid_utf8;

  [[noreturn]] void fail(const char* what, std::size_t value) const {
    std::fprintf(stderr, "invariant broken: %s (%zu)\n", what, value);
    std::abort();
  }

  void line(std::size_t n) const {
    if (n < 1 || n > line_count) fail("line out of range", n);
  }

  void offset(std::size_t at) const {
    if (at > text.size()) fail("offset past the end", at);
    if (valid_utf8 && !is_char_boundary(text, at)) fail("offset inside a character", at);
  }

  // A text copied from the component stands at its offset.
  void copied(std::size_t at, std::string_view copy) const {
    offset(at);
    if (text.substr(at, copy.size()) != copy) fail("copied text not at its offset", at);
  }

  void nodes(const ViewNodes& list) const {
    for (const ViewNode& n : list) node(n);
  }

  void node(const ViewNode& n) const {
    if (const auto* e = n.get_if<ViewElement>()) {
      if (e->tag.empty()) fail("element without tag", e->line);
      line(e->line);
      offset(e->text_offset);
      for (const ViewAttribute& a : e->attributes) {
        if (a.translated && !a.quoted) fail("translated but not quoted", a.value_offset);
        if (a.quoted || a.name == "transition") {
          offset(a.value_offset);
        } else {
          copied(a.value_offset, a.value);
        }
      }
      nodes(e->children);
    } else if (const auto* i = n.get_if<IfNode>()) {
      line(i->line);
      copied(i->condition_offset, i->condition);
      nodes(i->then_children);
      if (i->else_children) nodes(*i->else_children);
    } else if (const auto* f = n.get_if<ForNode>()) {
      line(f->line);
      if (f->pattern.empty() || f->iterable.empty()) fail("for without pattern or iterable", f->line);
      nodes(f->children);
    } else if (const auto* m = n.get_if<MatchNode>()) {
      line(m->line);
      if (m->scrutinee.empty()) fail("empty scrutinee", m->line);
      if (m->arms.empty()) fail("match without arms", m->line);
      copied(m->scrutinee_offset, m->scrutinee);
      for (const MatchArm& arm : m->arms) {
        line(arm.line);
        copied(arm.pattern_offset, arm.pattern);
        nodes(arm.children);
      }
    } else if (const auto* l = n.get_if<LetNode>()) {
      copied(l->offset, l->statement);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t line_count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || i + 1 == text.size()) ++line_count;
  }
  const Checker check{text, line_count, is_valid_utf8(text)};

  auto parsed = parse_component(text);
  if (!parsed) {
    check.line(parsed.error().line);
    if (parsed.error().message.empty()) check.fail("empty error message", 0);
    return 0;
  }
  const ComponentFile& file = *parsed;
  if (file.logic.empty() != (file.logic_line == 0))
    check.fail("logic_line and logic disagree", file.logic_line);
  if (file.logic_line != 0) check.line(file.logic_line);
  for (const StyleConstant& c : file.style.constants) {
    check.line(c.line);
    if (const auto* color = std::get_if<StyleValue::Color>(&c.value.value);
        color && !is_hex_color(color->text)) {
      check.fail("bad colour constant", c.line);
    }
  }
  for (const StyleClass& c : file.style.classes) {
    check.line(c.line);
    for (const KeyValue& p : c.properties) {
      if (p.second.empty()) check.fail("empty style property value", c.line);
      if (p.second[0] == '#' && !is_hex_color(p.second)) check.fail("bad colour kept", c.line);
    }
  }
  check.nodes(file.view);
  for (const PreviewSection& p : file.previews) {
    check.line(p.line);
    check.nodes(p.body);
  }

  // The view's Rust code: in text order, each span a non-empty piece of one line.
  auto spans = view_rust_spans(text);
  if (!spans) check.fail("the Rust code of a text that parses does not parse", 0);
  std::size_t previous = 0;
  for (const TextSpan& span : *spans) {
    check.offset(span.offset);
    check.offset(span.offset + span.length);
    if (span.length == 0 || span.offset + span.length > text.size())
      check.fail("empty or long span", span.offset);
    if (text.substr(span.offset, span.length).find('\n') != std::string_view::npos) {
      check.fail("span over a line end", span.offset);
    }
    if (span.offset < previous) check.fail("span out of text order", span.offset);
    previous = span.offset;
  }
  return 0;
}
