#include "codegen/signals.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "codegen/source_map.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text_scan.hpp"
#include "codegen/view_sources.hpp"
#include "component/naming.hpp"
#include "component/vocabulary.hpp"
#include "support/rust_text.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewAttribute;
using component::ViewElement;
using component::ViewNode;
using component::ViewNodes;

constexpr std::string_view kTranslation = "kovix::i18n::translate(&crate::__rsx_i18n::CATALOG, {}, &[])";
constexpr std::string_view kCloneLet = "let {} = {}.clone(); ";
constexpr std::string_view kCloneLine = "{}    let {} = {}.clone();\n";
constexpr std::string_view kSignalUpdate = "{} ${}.update(|__v| *__v {} {})";
constexpr std::string_view kStatementUpdate = "${}.update(|__v| *__v {} {})";
constexpr std::string_view kCompileErrorLine = "{}compile_error!({});";
constexpr std::string_view kRead = ".get()";

// The end of the signal reference starting at `pos`, or `pos` when none starts there.
std::size_t signal_reference_end(std::string_view text, std::size_t pos) {
  if (pos + 1 >= text.size() || text[pos] != '$') return pos;
  const char first = text[pos + 1];
  if (!is_ascii_letter(first) && first != '_') return pos;
  std::size_t end = pos + 2;
  while (end < text.size() && is_ident_byte(text[end])) ++end;
  return end;
}

void add_unique(std::vector<std::string>& list, std::string_view name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

bool is_update_operator(std::string_view op) {
  return op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == "%=";
}

// "$name op value" as a signal update, for a body already free of ';'.
std::optional<std::string> update_call(std::string_view head, std::string_view body) {
  if (!body.starts_with('$')) return std::nullopt;
  std::size_t end = 1;
  while (end < body.size() && is_ident_byte(body[end])) ++end;
  if (end == 1) return std::nullopt;
  std::string_view name = body.substr(1, end - 1);
  std::string_view rest = trim_start(body.substr(end));
  if (rest.size() < 2 || !is_update_operator(rest.substr(0, 2))) return std::nullopt;
  std::string_view op = rest.substr(0, 2);
  std::string_view value = trim(rest.substr(2));
  if (value.empty()) return std::nullopt;
  return fill(kSignalUpdate, {head, name, op, value});
}

// The end of the value of an update statement that starts at `pos`: the first ';' of its own
// nesting level, or the bracket that closes the block around it, or the end of the text.
std::size_t statement_value_end(std::string_view text, std::size_t pos) {
  std::size_t depth = 0;
  while (pos < text.size()) {
    if (std::size_t after = support::skip_literal_or_comment(text, pos); after != pos) {
      pos = after;
      continue;
    }
    const char c = text[pos];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) return pos;
      --depth;
    } else if (c == ';' && depth == 0) {
      return pos;
    }
    ++pos;
  }
  return pos;
}

// Every statement "$name op value" of a block body as a signal update, nested blocks included:
// a statement starts at the beginning of `text` and after each '{', ';' and '}'. A signal is a
// handle, so the compound assignment itself would not compile.
std::string rewrite_update_statements(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool statement_start = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (statement_start) {
      const std::size_t start = text.size() - trim_start(text.substr(pos)).size();
      out.append(text, pos, start - pos);
      pos = start;
      statement_start = false;
      const std::size_t name_end = signal_reference_end(text, pos);
      if (name_end == pos) continue;
      const std::size_t op = text.size() - trim_start(text.substr(name_end)).size();
      if (op + 2 > text.size() || !is_update_operator(text.substr(op, 2))) continue;
      const std::size_t value_end = statement_value_end(text, op + 2);
      const std::string_view tail = text.substr(op + 2, value_end - op - 2);
      const std::string_view value = trim(tail);
      if (value.empty()) continue;
      // White space before the ';' or '}' stays where it was.
      const std::size_t trailing = tail.size() - trim_end(tail).size();
      append_fill(out, kStatementUpdate,
                  {text.substr(pos + 1, name_end - pos - 1), text.substr(op, 2), value});
      out.append(text, value_end - trailing, trailing);
      pos = value_end;
      continue;
    }
    if (std::size_t after = support::skip_literal_or_comment(text, pos); after != pos) {
      out.append(text, pos, after - pos);
      pos = after;
      continue;
    }
    const char c = text[pos];
    out += c;
    ++pos;
    statement_start = c == '{' || c == ';' || c == '}';
  }
  return out;
}

// The texts go to any list that takes a std::string: copies, or views into the nodes.
template <typename Texts>
void node_texts(const ViewNode& node, Texts& out);

template <typename Texts>
void nodes_texts(const ViewNodes& nodes, Texts& out) {
  for (const ViewNode& node : nodes) node_texts(node, out);
}

template <typename Texts>
void element_texts(const ViewElement& element, Texts& out) {
  if (element.text) out.push_back(*element.text);
  if (element.child_params) out.push_back(*element.child_params);
  for (const ViewAttribute& attribute : element.attributes) out.push_back(attribute.value);
  nodes_texts(element.children, out);
}

template <typename Texts>
void node_texts(const ViewNode& node, Texts& out) {
  if (const auto* element = node.get_if<ViewElement>()) {
    element_texts(*element, out);
  } else if (const auto* if_node = node.get_if<component::IfNode>()) {
    out.push_back(if_node->condition);
    nodes_texts(if_node->then_children, out);
    if (if_node->else_children) nodes_texts(*if_node->else_children, out);
  } else if (const auto* for_node = node.get_if<component::ForNode>()) {
    out.push_back(for_node->iterable);
    if (for_node->key) out.push_back(*for_node->key);
    if (for_node->gap) out.push_back(*for_node->gap);
    nodes_texts(for_node->children, out);
  } else if (const auto* match_node = node.get_if<component::MatchNode>()) {
    out.push_back(match_node->scrutinee);
    if (match_node->key) out.push_back(*match_node->key);
    for (const component::MatchArm& arm : match_node->arms) nodes_texts(arm.children, out);
  } else if (const auto* let_node = node.get_if<component::LetNode>()) {
    out.push_back(let_node->statement);
  }
}

void append_color_values(const ViewElement& element, std::vector<std::string>& out) {
  for (const ViewAttribute& attribute : element.attributes) {
    if (component::is_color_property(attribute.name)) out.push_back(attribute.value);
  }
  for (const ViewNode& child : element.children) {
    if (const auto* child_element = child.get_if<ViewElement>()) append_color_values(*child_element, out);
  }
}

// Rust's notion of a printable character, close enough for comments: everything but controls,
// format characters, surrogates, private use, unassigned code points and separators other than
// the space.
bool is_printable(char32_t c) {
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// The escapes a Rust string literal needs for its own syntax.
std::optional<std::string_view> rust_escape(char32_t c) {
  switch (c) {
    case U'\t':
      return "\\t";
    case U'\n':
      return "\\n";
    case U'\r':
      return "\\r";
    case U'"':
      return "\\\"";
    case U'\\':
      return "\\\\";
    default:
      return std::nullopt;
  }
}

}  // namespace

namespace {

// A signal reference of a text: where its "$" stands and where its name ends.
struct Reference {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view name(std::string_view text) const { return text.substr(begin + 1, end - begin - 1); }
};

std::vector<Reference> references_of(std::string_view text) {
  std::vector<Reference> out;
  for (std::size_t pos = text.find('$'); pos != std::string_view::npos; pos = text.find('$', pos)) {
    const std::size_t end = signal_reference_end(text, pos);
    if (end == pos) {
      ++pos;
      continue;
    }
    out.push_back(Reference{pos, end});
    pos = end;
  }
  return out;
}

// Where a piece of the text stands in the component, when known: a piece written as it is
// carries the marker of its bytes there, so that every name in it, not the signals' alone,
// reaches the engine.
struct MarkedPiece {
  std::size_t begin = 0;  // in the text
  std::size_t length = 0;
  std::size_t source = 0;  // in the component
};

// Writes the text with each reference rewritten; `name_sources[i]` is where the name of reference
// i stands in the component, and `pieces` (in text order, outside the references) are the plain
// pieces whose place is known.
std::string write_rewritten(std::string_view text, bool reads, const std::vector<Reference>& references,
                            const std::vector<std::optional<std::size_t>>& name_sources,
                            const std::vector<MarkedPiece>& pieces) {
  std::string out;
  out.reserve(text.size() + references.size() * 32 + pieces.size() * 24);
  std::size_t next_piece = 0;
  // The plain text [from, to): each known piece in it marked.
  const auto plain = [&](std::size_t from, std::size_t to) {
    while (next_piece < pieces.size() && pieces[next_piece].begin < to) {
      const MarkedPiece& piece = pieces[next_piece++];
      if (piece.length == 0 || piece.begin < from) continue;
      out.append(text, from, piece.begin - from);
      out += expr_marker(piece.source, piece.length);
      out.append(text, piece.begin, piece.length);
      from = piece.begin + piece.length;
    }
    out.append(text, from, to - from);
  };
  std::size_t pos = 0;
  for (std::size_t i = 0; i < references.size(); ++i) {
    const Reference& reference = references[i];
    plain(pos, reference.begin);
    if (name_sources[i]) out += expr_marker(*name_sources[i], reference.end - reference.begin - 1);
    out += reference.name(text);
    // `$count.get()` is read as written: the `.get()` that follows is the read.
    if (reads && !text.substr(reference.end).starts_with(kRead)) out += kRead;
    pos = reference.end;
  }
  plain(pos, text.size());
  return out;
}

}  // namespace

std::string rewrite_signal_reads(std::string_view text, bool reads,
                                 std::optional<std::size_t> source_offset) {
  if (!source_offset) return rewrite_signal_reads(text, reads, text);
  const std::vector<Reference> references = references_of(text);
  std::vector<std::optional<std::size_t>> name_sources;
  std::vector<MarkedPiece> pieces;
  std::size_t pos = 0;
  for (const Reference& reference : references) {
    name_sources.emplace_back(*source_offset + reference.begin + 1);
    pieces.push_back(MarkedPiece{pos, reference.begin - pos, *source_offset + pos});
    pos = reference.end;
  }
  // A text without a reference is left as it is: its caller marks it as a whole.
  if (!references.empty()) pieces.push_back(MarkedPiece{pos, text.size() - pos, *source_offset + pos});
  return write_rewritten(text, reads, references, name_sources, pieces);
}

std::string rewrite_signal_reads(std::string_view text, bool reads, std::string_view origin) {
  const std::vector<Reference> references = references_of(text);
  if (references.empty()) return std::string(text);
  const std::optional<std::size_t> base = view_source_offset(origin);
  std::vector<std::optional<std::size_t>> name_sources(references.size());
  std::vector<MarkedPiece> pieces;
  if (base) {
    // The text's references are the origin's in order, as long as the names agree; so are the
    // plain pieces between two agreeing references, except where the text holds code of its own
    // (a handler's closure around its value, `.update(..)` for an assignment): the bytes each
    // piece shares with the origin's next to an agreeing reference are the user's.
    const std::vector<Reference> originals = references_of(origin);
    std::size_t agreed = 0;
    while (agreed < references.size() && agreed < originals.size() &&
           references[agreed].name(text) == originals[agreed].name(origin)) {
      name_sources[agreed] = *base + originals[agreed].begin + 1;
      ++agreed;
    }
    for (std::size_t i = 0; i <= agreed && agreed > 0; ++i) {
      const std::size_t text_begin = i == 0 ? 0 : references[i - 1].end;
      const std::size_t text_end = i < references.size() ? references[i].begin : text.size();
      const std::size_t origin_begin = i == 0 ? 0 : originals[i - 1].end;
      const std::size_t origin_end = i < originals.size() ? originals[i].begin : origin.size();
      const std::string_view piece = text.substr(text_begin, text_end - text_begin);
      const std::string_view original = origin.substr(origin_begin, origin_end - origin_begin);
      if (i > 0 && i < agreed && piece == original) {
        pieces.push_back(MarkedPiece{text_begin, piece.size(), *base + origin_begin});
        continue;
      }
      // The bytes both share right after the reference before the piece, and those they share
      // right before the reference after it (when that one agrees too).
      std::size_t head = 0;
      if (i > 0) {
        while (head < piece.size() && head < original.size() && piece[head] == original[head]) ++head;
        pieces.push_back(MarkedPiece{text_begin, head, *base + origin_begin});
      }
      if (i < agreed) {
        std::size_t tail = 0;
        while (head + tail < piece.size() && head + tail < original.size() &&
               piece[piece.size() - 1 - tail] == original[original.size() - 1 - tail])
          ++tail;
        pieces.push_back(MarkedPiece{text_end - tail, tail, *base + origin_end - tail});
      }
    }
  }
  return write_rewritten(text, reads, references, name_sources, pieces);
}

std::string marked_view_text(std::string_view text) {
  const std::optional<std::size_t> offset = view_source_offset(text);
  return offset ? expr_marker(*offset, text.size()) + std::string(text) : std::string(text);
}

TextWords::TextWords(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) component::add_whole_words(text, words_);
  // A closure's texts hold a few dozen words: a scan beats sorting them.
  sorted_ = words_.size() > kScannedWords;
  if (sorted_) {
    std::sort(words_.begin(), words_.end());
    words_.erase(std::unique(words_.begin(), words_.end()), words_.end());
  }
}

bool TextWords::contains(std::string_view word) const {
  if (sorted_) return std::binary_search(words_.begin(), words_.end(), word);
  return std::find(words_.begin(), words_.end(), word) != words_.end();
}

std::vector<std::string> captured_names(const std::vector<std::string>& texts,
                                        const std::vector<std::string>& scope_names, const TextWords* words) {
  std::vector<std::string> names;
  for (const std::string& text : texts) {
    for (std::size_t pos = text.find('$'); pos != std::string::npos; pos = text.find('$', pos)) {
      const std::size_t end = signal_reference_end(text, pos);
      if (end == pos) {
        ++pos;
        continue;
      }
      add_unique(names, std::string_view(text).substr(pos + 1, end - pos - 1));
      pos = end;
    }
  }
  if (scope_names.empty()) return names;
  // The whole words of the texts, read once: a name made of word bytes is mentioned exactly when
  // it is one of them, as contains_word would find it.
  std::optional<TextWords> own;
  if (words == nullptr) words = &own.emplace(texts);
  for (const std::string& scope_name : scope_names) {
    const bool plain = scope_name.empty() || component::is_rust_identifier(scope_name);
    const bool mentioned = plain ? words->contains(scope_name)
                                 : std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
                                     return component::contains_word(text, scope_name);
                                   });
    if (mentioned) add_unique(names, scope_name);
  }
  return names;
}

std::string wrap_signal_clones(const std::vector<std::string>& texts, std::string_view closure) {
  return wrap_clones(captured_names(texts, {}), closure);
}

std::string wrap_clones(const std::vector<std::string>& names, std::string_view closure) {
  if (names.empty()) return std::string(closure);
  std::string out = "{ ";
  for (const std::string& name : names) append_fill(out, kCloneLet, {name, name});
  out += closure;
  out += " }";
  return out;
}

std::string into_clone_block(const std::vector<std::string>& names, std::string&& body,
                             std::string_view indent) {
  if (names.empty()) return std::move(body);
  return clone_block(names, std::string_view(body), indent);
}

std::string clone_block(const std::vector<std::string>& names, std::string_view body,
                        std::string_view indent) {
  if (names.empty()) return std::string(body);
  std::string out;
  out.reserve(body.size() + 2 * indent.size() + 3 + names.size() * (indent.size() + 32));
  out += indent;
  out += "{\n";
  for (const std::string& name : names) append_fill(out, kCloneLine, {indent, name, name});
  out += body;
  out += '\n';
  out += indent;
  out += '}';
  return out;
}

std::string handler_closure_code(std::string_view value) {
  const std::string_view trimmed = trim(value);
  const std::string working =
      trimmed.starts_with('|') ? std::string(trimmed) : "|| { " + std::string(trimmed) + " }";
  const std::size_t bar = working.find('|', 1);
  if (bar == std::string::npos) return working;
  const std::string_view head = std::string_view(working).substr(0, bar + 1);
  std::string_view body = trim(std::string_view(working).substr(bar + 1));
  if (body.empty()) return working;
  if (body.size() > 1 && body.starts_with('{') && body.ends_with('}')) {
    body = trim(body.substr(1, body.size() - 2));
    if (body.ends_with(';')) body.remove_suffix(1);
    body = trim(body);
  }
  if (!body.empty() && body.find(';') == std::string_view::npos) {
    if (std::optional<std::string> update = update_call(head, body)) return *update;
  }
  // Several statements (or one inside nested braces): each update among them is rewritten where
  // it stands.
  return std::string(head) + rewrite_update_statements(std::string_view(working).substr(head.size()));
}

std::vector<std::string> pattern_identifiers(std::string_view pattern) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    if (!is_ident_byte(pattern[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < pattern.size() && is_ident_byte(pattern[end])) ++end;
    std::string_view run = pattern.substr(pos, end - pos);
    if (!is_ascii_digit(run[0]) && run != "_") names.emplace_back(run);
    pos = end;
  }
  return names;
}

void subtree_texts(const ViewNodes& nodes, std::vector<std::string>& out) { nodes_texts(nodes, out); }

std::string rust_string_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (std::optional<std::string_view> escape = rust_escape(static_cast<unsigned char>(c))) {
      out += *escape;
    } else if (c == '\0') {
      out += "\\0";  // the compiler takes it as written, but not every Rust parser does
    } else {
      out += c;
    }
  }
  return out;
}

std::string translation_call(std::string_view key) { return fill(kTranslation, {rust_string_literal(key)}); }

std::vector<std::string> names_used_more_than_once(const component::ViewNodes& nodes,
                                                   const std::vector<std::string>& names) {
  struct Uses {
    std::size_t texts = 0;                            // the texts that name it
    std::size_t last = static_cast<std::size_t>(-1);  // the last of them
  };
  std::unordered_map<std::string_view, Uses> uses;
  for (const std::string& name : names) uses.emplace(name, Uses{});
  std::vector<std::string_view> texts;
  nodes_texts(nodes, texts);
  // One pass over each text's words: linear in the view, however many names there are.
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    words.clear();
    component::add_whole_words(texts[i], words);
    for (std::string_view word : words) {
      auto found = uses.find(word);
      if (found == uses.end() || found->second.last == i) continue;
      found->second.last = i;
      ++found->second.texts;
    }
  }
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (uses[name].texts >= 2) out.push_back(name);
  }
  return out;
}

std::string rust_string_literal(std::string_view text) { return '"' + rust_string_escape(text) + '"'; }

std::string rust_debug_string(std::string_view text) {
  std::string out = "\"";
  for (auto [c, offset, length] : Utf8Chars(text)) {
    if (std::optional<std::string_view> escape = rust_escape(c)) {
      out += *escape;
    } else if (c == U'\0') {
      out += "\\0";
    } else if (is_printable(c)) {
      out.append(text, offset, length);
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
      out += hex;
    }
  }
  out += '"';
  return out;
}

std::string compile_error_line(std::string_view indent, std::string_view message) {
  return fill(kCompileErrorLine, {indent, rust_string_literal(message)});
}

void write_setup_lines(std::string& out, std::string_view indent, const std::vector<std::string>& errors,
                       const std::vector<std::string>& setup) {
  for (const std::string& message : errors) {
    out += compile_error_line(indent, message);
    out += '\n';
  }
  for (const std::string& line : setup) {
    out += indent;
    out += line;
    out += '\n';
  }
}

std::vector<std::string> collect_color_values(const ViewElement& element) {
  std::vector<std::string> out;
  append_color_values(element, out);
  return out;
}

std::optional<std::string> next_color_attribute_value(std::vector<ViewAttribute>::const_iterator& it,
                                                      std::vector<ViewAttribute>::const_iterator end) {
  while (it != end) {
    const ViewAttribute& attribute = *it++;
    if (component::is_color_property(attribute.name)) return attribute.value;
  }
  return std::nullopt;
}

std::vector<ViewAttribute> parse_style_tokens(std::string_view text) {
  std::vector<ViewAttribute> out;
  for (std::string_view word : split_white_space(text)) {
    std::size_t colon = word.find(':');
    if (colon == std::string_view::npos) continue;
    ViewAttribute attribute;
    attribute.name = std::string(word.substr(0, colon));
    attribute.value = std::string(word.substr(colon + 1));
    out.push_back(std::move(attribute));
  }
  return out;
}

std::string object_fit_code(const std::vector<ViewAttribute>& attributes) {
  for (const ViewAttribute& attribute : attributes) {
    if (attribute.name != "fit") continue;
    std::string_view value = trim(attribute.value);
    if (equals_ignore_ascii_case(value, "fill")) return "move || ObjectFit::Fill";
    if (equals_ignore_ascii_case(value, "cover")) return "move || ObjectFit::Cover";
    break;
  }
  return "move || ObjectFit::Contain";
}

std::string rect_style_code(const std::optional<std::string>& fill_paint,
                            const std::optional<std::string>& fill_color,
                            const std::optional<std::string>& stroke_color, float stroke_width,
                            const std::optional<std::string>& shadow, std::string_view radius) {
  if (!fill_paint && !stroke_color && !shadow) {
    if (!fill_color) return "RectStyle::default()";
    return fill("RectStyle::default().with_fill({}).with_radius({})", {*fill_color, radius});
  }
  std::string fill_code = fill_paint   ? fill("Some({})", {*fill_paint})
                          : fill_color ? fill("Some(Paint::Solid({}))", {*fill_color})
                                       : std::string("None");
  std::string stroke_code =
      stroke_color ? fill("Some(Stroke::new({}, {}))", {*stroke_color, f32_literal(stroke_width)})
                   : std::string("None");
  return fill(
      "RectStyle { fill: {}, stroke: {}, shadow: {}, radius: {} }",
      {fill_code, stroke_code, shadow ? std::string_view(*shadow) : std::string_view("None"), radius});
}

std::string gradient_stops_code(std::string_view from, std::string_view to,
                                const std::optional<std::string>& mid, float mid_position) {
  if (!mid) return fill("&[(0.0, {}), (1.0, {})]", {from, to});
  return fill("&[(0.0, {}), ({}, {}), (1.0, {})]", {from, f32_literal(mid_position), *mid, to});
}

}  // namespace kovix::codegen
