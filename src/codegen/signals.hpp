#pragma once
// The `$` signal syntax of view expressions and the small text operations every element emitter
// shares: quoting, compile errors, clone blocks for `move` closures, handler closures, and the
// scans of attribute lists and view subtrees. All pure; none fails.
//
// A signal reference is "$" followed by an ASCII letter or '_' and then ASCII letters, digits and
// '_'. The scan is textual: a reference inside a string literal of the expression counts too.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/model.hpp"

namespace kovix::codegen {

// Each signal reference becomes its name, followed by ".get()" when `reads` is set and the text
// does not read it itself (`$count.get()` stays one read). With the offset where the text starts
// in the component, each name carries the marker of its bytes there (the name after the "$"), and
// so does each piece of the text between the references, which is copied as it is; without one,
// so does a text whose place the view sources know (view_sources.hpp). A text without a
// reference is copied unmarked: its caller marks it whole.
std::string rewrite_signal_reads(std::string_view text, bool reads,
                                 std::optional<std::size_t> source_offset = std::nullopt);
// The same for a text built from `origin`, a view text (such as a handler's closure made from
// its value): the references of the text are those of the origin in the same order, and each
// carries the marker of its counterpart there, as long as the names agree; so do the pieces
// between two of them that are the origin's, and of any other piece (code of the generator's
// around the origin's: a closure, `.update(..)` for an assignment) the bytes it shares with the
// origin's next to an agreeing reference.
std::string rewrite_signal_reads(std::string_view text, bool reads, std::string_view origin);

// A view text (a signal's name after its "$", say) preceded by the marker of its bytes when the
// view sources know where it stands; the text alone otherwise.
std::string marked_view_text(std::string_view text);

// The whole words of some texts (component::add_whole_words).
class TextWords {
 public:
  explicit TextWords(const std::vector<std::string>& texts);
  bool contains(std::string_view word) const;
  // Each word at least once: in text order with repeats, or sorted without them when there are many.
  const std::vector<std::string_view>& words() const { return words_; }

 private:
  static constexpr std::size_t kScannedWords = 48;
  std::vector<std::string_view> words_;  // views into the texts
  bool sorted_ = false;
};

// What a `move` closure built from these texts must clone: the signals they reference (first
// appearance across all texts), then the scope names any of them mentions as a whole word.
// `words`, when given, are the TextWords of the same texts.
std::vector<std::string> captured_names(const std::vector<std::string>& texts,
                                        const std::vector<std::string>& scope_names,
                                        const TextWords* words = nullptr);

// "{ let a = a.clone(); <closure> }" for the signals of the texts; the closure unchanged without any.
std::string wrap_signal_clones(const std::vector<std::string>& texts, std::string_view closure);

// "{ let a = a.clone(); <closure> }" for the given names; the closure unchanged without any.
std::string wrap_clones(const std::vector<std::string>& names, std::string_view closure);

// The body inside an indented block that clones the names first; the body unchanged without names.
std::string clone_block(const std::vector<std::string>& names, std::string_view body,
                        std::string_view indent);
// The same, handing the body back without a copy when there is nothing to clone.
std::string into_clone_block(const std::vector<std::string>& names, std::string&& body,
                             std::string_view indent);

// The closure text of a handler value: "$x += 1" gives "|| $x.update(|__v| *__v += 1)", "save()"
// gives "|| { save() }", and in a block every statement "$x op= v" becomes such an update:
// "$a.set(true); $n += 1" gives "|| { $a.set(true); $n.update(|__v| *__v += 1) }". The `$` stays;
// callers rewrite the result without reads.
std::string handler_closure_code(std::string_view value);

// The identifiers a pattern binds, in order, duplicates kept: "(i, item)" gives i, item.
std::vector<std::string> pattern_identifiers(std::string_view pattern);

// Appends every expression text of the nodes, depth first (see the definition for what counts).
void subtree_texts(const component::ViewNodes& nodes, std::vector<std::string>& out);

// The names, in their order, that occur as whole words in more than one expression text of the
// nodes (each text becomes at most one closure).
std::vector<std::string> names_used_more_than_once(const component::ViewNodes& nodes,
                                                   const std::vector<std::string>& names);

// The text as a Rust string literal: quotes added; tab, line feed, carriage return, double quote
// and backslash escaped; every other character copied.
std::string rust_string_literal(std::string_view text);

// The call that looks a translation key up in the generated catalogue.
std::string translation_call(std::string_view key);

// The text escaped as inside a Rust string literal, without the quotes.
std::string rust_string_escape(std::string_view text);

// The text as Rust's `{:?}` prints a string: in double quotes, with \t \r \n \\ \" and \u{...}
// escapes for characters that are not printable.
std::string rust_debug_string(std::string_view text);

// Appends "{indent}compile_error!(...);" per message, then "{indent}{line}" per setup line, each
// with a line end.
void write_setup_lines(std::string& out, std::string_view indent, const std::vector<std::string>& errors,
                       const std::vector<std::string>& setup);

// "{indent}compile_error!(<quoted message>);" without a line end.
std::string compile_error_line(std::string_view indent, std::string_view message);

// The colour attribute values of the element and of its element children, recursively, as written.
std::vector<std::string> collect_color_values(const component::ViewElement& element);

// The value of the next attribute from `it` on whose name is a colour property; `it` moves past it.
std::optional<std::string> next_color_attribute_value(
    std::vector<component::ViewAttribute>::const_iterator& it,
    std::vector<component::ViewAttribute>::const_iterator end);

// The `name:value` words of a style text as attributes; words without ':' are skipped.
std::vector<component::ViewAttribute> parse_style_tokens(std::string_view text);

// "move || ObjectFit::Fill" / "...::Cover" from the first `fit` attribute, else "...::Contain".
std::string object_fit_code(const std::vector<component::ViewAttribute>& attributes);

// A `RectStyle` value of the given paint parts (expression texts) and radius.
std::string rect_style_code(const std::optional<std::string>& fill_paint,
                            const std::optional<std::string>& fill_color,
                            const std::optional<std::string>& stroke_color, float stroke_width,
                            const std::optional<std::string>& shadow, std::string_view radius);

// "&[(0.0, from), (pos, mid), (1.0, to)]", without the middle stop when there is no middle colour.
std::string gradient_stops_code(std::string_view from, std::string_view to,
                                const std::optional<std::string>& mid, float mid_position);

}  // namespace kovix::codegen
