#pragma once
// The parsed form of a component file. Every record owns copies of its texts and is a plain
// value: the parser builds it once and nobody changes it afterwards.
//
// Positions: a `line` is 1-based (the text's first line is line 1; a line ends at a line feed).
// An offset is a 0-based byte offset (std::size_t) into the exact UTF-8 text that was parsed, so
// it is meaningful only next to that text; where a field names a character, the byte at the
// offset is that character's first byte.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kovix::component {

// Key and value, in text order; a bare key has an empty value.
using KeyValue = std::pair<std::string, std::string>;

struct StyleValue {
  // '#' and 3, 6 or 8 hexadecimal digits, letter case kept.
  struct Color {
    std::string text;
    friend bool operator==(const Color&, const Color&) = default;
  };
  struct Number {
    float value = 0;
    friend bool operator==(const Number&, const Number&) = default;
  };
  // Anything else, as written.
  struct Raw {
    std::string text;
    friend bool operator==(const Raw&, const Raw&) = default;
  };

  // The variant index is the value's tag: 0 Color, 1 Number, 2 Raw.
  std::variant<Color, Number, Raw> value;

  bool is_color() const { return value.index() == 0; }
  bool is_number() const { return value.index() == 1; }
  bool is_raw() const { return value.index() == 2; }
  friend bool operator==(const StyleValue&, const StyleValue&) = default;
};

struct StyleConstant {
  std::string name;  // may be empty
  StyleValue value;
  std::size_t line = 0;
  friend bool operator==(const StyleConstant&, const StyleConstant&) = default;
};

struct StyleClass {
  std::string name;  // without the '@'; empty only when written inline as `@: ...`
  // A key may be empty; a value never is, and a value starting with '#' is a hex colour.
  std::vector<KeyValue> properties;
  std::size_t line = 0;  // the line holding the '@'
  friend bool operator==(const StyleClass&, const StyleClass&) = default;
};

struct StyleSheet {
  std::vector<StyleConstant> constants;
  std::vector<StyleClass> classes;
  friend bool operator==(const StyleSheet&, const StyleSheet&) = default;
};

struct ViewNode;
using ViewNodes = std::vector<ViewNode>;

struct IfNode {
  std::string condition;
  ViewNodes then_children;
  // Absent without `else`; present and possibly empty for a plain `else`; exactly one `IfNode`
  // for an `else if`, whose line and offset are those of the `else if` line.
  std::optional<ViewNodes> else_children;
  std::size_t line = 0;
  std::size_t condition_offset = 0;  // first character of the condition
  friend bool operator==(const IfNode&, const IfNode&) = default;
};

struct ForNode {
  std::string pattern;
  std::string iterable;
  ViewNodes children;
  std::optional<std::string> key;
  std::optional<std::string> gap;         // `gap:<expr>`; may be empty
  std::optional<std::string> row_height;  // `virtual row_height:<expr>`; may be empty
  std::size_t line = 0;
  // The first character of each text; 0 for an absent one.
  std::size_t pattern_offset = 0;
  std::size_t iterable_offset = 0;
  std::size_t key_offset = 0;
  std::size_t gap_offset = 0;
  std::size_t row_height_offset = 0;
  friend bool operator==(const ForNode&, const ForNode&) = default;
};

struct MatchArm {
  std::string pattern;  // the whole arm line without surrounding white space
  ViewNodes children;
  std::size_t line = 0;
  std::size_t pattern_offset = 0;  // first non-white-space character of the arm line
  friend bool operator==(const MatchArm&, const MatchArm&) = default;
};

struct MatchNode {
  std::string scrutinee;               // never empty
  std::vector<MatchArm> arms;          // never empty
  std::optional<std::string> binding;  // the name after `as`
  std::optional<std::string> key;
  std::size_t line = 0;
  std::size_t scrutinee_offset = 0;  // first character of the scrutinee
  std::size_t key_offset = 0;        // first character of the key; 0 without one
  friend bool operator==(const MatchNode&, const MatchNode&) = default;
};

struct LetNode {
  std::string statement;   // the whole line without surrounding white space, "let" included
  std::size_t offset = 0;  // first non-white-space character of the line
  std::size_t line = 0;    // 1-based
  friend bool operator==(const LetNode&, const LetNode&) = default;
};

// A `//` line; it keeps no line and no offset.
struct CommentNode {
  std::string text;  // without surrounding white space, the leading "//" included
  friend bool operator==(const CommentNode&, const CommentNode&) = default;
};

struct ViewAttribute {
  std::string name;              // may be empty
  std::string value;             // empty for a flag attribute; the unescaped text for a quoted value
  std::size_t value_offset = 0;  // where the value starts (inside the quotes for a quoted value)
  bool quoted = false;           // "...", r"...", t"..." or tr"..."
  bool translated = false;       // t"..." or tr"..." (always quoted too)
  friend bool operator==(const ViewAttribute&, const ViewAttribute&) = default;
};

struct ViewElement {
  std::string tag;                   // never empty
  std::vector<std::string> classes;  // `@name` references without the '@'; an entry may be empty
  std::vector<ViewAttribute> attributes;
  ViewNodes children;
  // The line's string literal: escapes resolved for "..." and t"...", kept for r"..." and tr"...".
  std::optional<std::string> text;
  // The text between the two bars of a `|...|` line directly below the element, trimmed.
  std::optional<std::string> child_params;
  std::size_t line = 0;
  // With `text`: the first character inside the literal's quotes; without: the first
  // non-white-space character of the element's line.
  std::size_t text_offset = 0;
  // Where `text` is one byte shorter than the line: the index in `text` of each byte that a
  // two-byte escape stands for, ascending. A byte at index i of `text` lies in the component at
  // text_offset + i + (the number of escapes before i).
  std::vector<std::size_t> text_escapes;
  bool text_translated = false;  // written t"..." or tr"..."
  friend bool operator==(const ViewElement&, const ViewElement&) = default;
};

struct ViewNode {
  using Variant = std::variant<IfNode, ForNode, MatchNode, LetNode, CommentNode, ViewElement>;
  Variant value;

  template <typename T>
  T* get_if() {
    return std::get_if<T>(&value);
  }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  friend bool operator==(const ViewNode&, const ViewNode&) = default;
};

struct PreviewSection {
  std::string name;  // the quoted name with its escapes resolved
  std::vector<KeyValue> attributes;
  ViewNodes body;
  std::size_t line = 0;  // the header line
  friend bool operator==(const PreviewSection&, const PreviewSection&) = default;
};

struct ComponentFile {
  // The `[logic]` lines as written, joined with '\n', blank lines at both ends left out.
  std::string logic;
  std::size_t logic_line = 0;  // line of the first line of `logic`; 0 exactly when it is empty
  StyleSheet style;
  ViewNodes view;
  std::vector<PreviewSection> previews;
  friend bool operator==(const ComponentFile&, const ComponentFile&) = default;
};

// Why a component did not parse: the first problem met, never a partial tree.
struct ParseError {
  std::string message;
  std::size_t line = 0;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

}  // namespace kovix::component
