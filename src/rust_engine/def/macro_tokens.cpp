/*
 * Turns Rust text into the flat token list that declarative macros work on. lex_token_trees builds
 * a Lexer, whose run loop alternates between skip_trivia and next. Next dispatches on the first
 * byte to the delimiter, quote, literal, number, word and doc-comment routines, each of which
 * advances pos_ and appends to out_. Each opener pushes its index onto open_, and each closer
 * pairs with the top entry; the two write each other's index into partner, so a group is the range
 * between them. A doc comment becomes the tokens of a `#[doc = "..."]` attribute, whose string
 * literal lives in the stream's owned list.
 */
#include "rust_engine/def/macro_tokens.hpp"

#include <algorithm>
#include <array>

#include "support/unicode.hpp"

namespace kovix::rust_engine {
namespace {

// Bytes of 0x80 and above are taken as identifier characters: Rust identifiers may be any XID
// letters, and no ASCII punctuation is ever part of a multi-byte character.
bool ident_start(unsigned char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}
bool ident_continue(unsigned char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Longest first, so that the first operator that matches is the longest.
constexpr std::array<std::string_view, 24> kOperators = {
    "<<=", ">>=", "...", "..=", "::", "->", "=>", "==", "!=", "<=", ">=", "&&",
    "||",  "+=",  "-=",  "*=",  "/=", "%=", "^=", "&=", "|=", "<<", ">>", "..",
};
// Tried only after kOperators. A byte that is in neither list still becomes one punctuation token,
// spanning the length decode_utf8 reports.
constexpr std::string_view kSinglePunct = "+-*/%^!&|=<>@.,;:#$?~\\`";

// run moves out_ away, so a Lexer yields one stream and is built fresh for each call of
// lex_token_trees.
class Lexer {
 public:
  Lexer(std::string_view text, std::uint32_t max_depth, bool first_tree_only)
      : text_(text), max_depth_(max_depth), first_tree_only_(first_tree_only) {}

  // In first_tree_only mode an empty open_ after a token means one of two things: either the group
  // that began the text has just closed, or the first token was no opener (text `x (a)` gives
  // none).
  std::optional<TokenStream> run() {
    while (true) {
      if (!skip_trivia()) return std::nullopt;
      if (pos_ >= text_.size()) break;
      if (!next()) return std::nullopt;
      if (first_tree_only_ && open_.empty()) {
        if (out_.tokens.front().kind != TokenKind::kOpen) return std::nullopt;
        break;
      }
    }
    // Openers left unclosed at the end fail the whole text: `(a` gives none.
    if (!open_.empty()) return std::nullopt;
    return std::move(out_);
  }

 private:
  std::string_view text_;
  std::uint32_t max_depth_;
  bool first_tree_only_;
  std::size_t pos_ = 0;
  TokenStream out_;
  std::vector<std::uint32_t> open_;

  // Reads past the end as 0, so lookahead such as at(pos_ + 3) needs no bounds check. Byte 0
  // matches none of the classes tested.
  unsigned char at(std::size_t i) const {
    return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0;
  }

  // The token text is a view into text_, so the stream refers to the caller's text and is valid
  // only while that text lives.
  void push(TokenKind kind, std::size_t start, std::size_t end) {
    MacroToken token;
    token.kind = kind;
    token.text = text_.substr(start, end - start);
    token.offset = static_cast<std::uint32_t>(start);
    out_.tokens.push_back(token);
  }

  // Fails when max_depth_ groups are already open: with max_depth 1, `((` fails at the second `(`.
  // The recorded index is where the opener is about to be pushed.
  bool open(std::size_t start, std::size_t end, std::string_view comment = {}) {
    if (open_.size() >= max_depth_) return false;
    open_.push_back(static_cast<std::uint32_t>(out_.tokens.size()));
    push(TokenKind::kOpen, start, end);
    out_.tokens.back().doc_comment = comment;
    return true;
  }

  // Fails on a closer with nothing open, or on one that does not match the innermost opener, as in
  // `(]`. In `(a b)` the opener at index 0 and the closer at index 3 get each other as partner.
  bool close(std::size_t start, std::size_t end, std::string_view comment = {}) {
    if (open_.empty()) return false;
    MacroToken& opener = out_.tokens[open_.back()];
    const char want = opener.text[0] == '(' ? ')' : opener.text[0] == '[' ? ']' : '}';
    if (text_[start] != want) return false;
    const auto here = static_cast<std::uint32_t>(out_.tokens.size());
    opener.partner = here;
    push(TokenKind::kClose, start, end);
    out_.tokens.back().partner = open_.back();
    out_.tokens.back().doc_comment = comment;
    open_.pop_back();
    return true;
  }

  // Skips white space and plain comments; stops at a doc comment, which is a token. False when a
  // block comment is unterminated.
  bool skip_trivia() {
    while (pos_ < text_.size()) {
      unsigned char c = at(pos_);
      if (is_space(c)) {
        ++pos_;
        continue;
      }
      if (c == '/' && at(pos_ + 1) == '/') {
        // A doc comment is left unconsumed so that next lexes it. A plain one is skipped up to its
        // newline, which the space branch then eats.
        if (line_doc_kind() != 0) return true;
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        continue;
      }
      if (c == '/' && at(pos_ + 1) == '*') {
        if (block_doc_kind() != 0) return true;
        if (!skip_block_comment()) return false;
        continue;
      }
      return true;
    }
    return true;
  }

  // '/' for an outer line doc comment, '!' for an inner one, 0 for a plain comment (`////` is plain).
  char line_doc_kind() const {
    if (at(pos_ + 2) == '!') return '!';
    if (at(pos_ + 2) == '/' && at(pos_ + 3) != '/') return '/';
    return 0;
  }
  char block_doc_kind() const {
    if (at(pos_ + 2) == '!') return '!';
    // `/**/` is an empty plain comment and `/***` a plain one.
    if (at(pos_ + 2) == '*' && at(pos_ + 3) != '*' && at(pos_ + 3) != '/') return '*';
    return 0;
  }

  bool skip_block_comment() {
    std::size_t depth = 0;
    while (pos_ < text_.size()) {
      if (at(pos_) == '/' && at(pos_ + 1) == '*') {
        ++depth;
        pos_ += 2;
      } else if (at(pos_) == '*' && at(pos_ + 1) == '/') {
        pos_ += 2;
        if (--depth == 0) return true;
      } else {
        ++pos_;
      }
    }
    return false;
  }

  // Called only on a non-trivia byte, and consumes exactly one token. The exception is a doc
  // comment, which yields six attribute tokens, or seven when inner.
  bool next() {
    const std::size_t start = pos_;
    unsigned char c = at(pos_);
    if (c == '/' && at(pos_ + 1) == '/') return line_doc();
    if (c == '/' && at(pos_ + 1) == '*') return block_doc();
    if (c == '(' || c == '[' || c == '{') {
      ++pos_;
      return open(start, pos_);
    }
    if (c == ')' || c == ']' || c == '}') {
      ++pos_;
      return close(start, pos_);
    }
    if (c == '\'') return quote();
    // A plain string may span lines; the scan starts just past the opening quote.
    if (c == '"') return string_literal(start, pos_ + 1);
    if (is_digit(c)) return number();
    if (ident_start(c)) return word();
    std::size_t op = punct_length(text_.substr(pos_));
    if (op == 0) op = decode_utf8(text_, pos_).length;
    pos_ += op;
    push(TokenKind::kPunct, start, pos_);
    return true;
  }

  // The content is what follows the three-byte `///` or `//!`, up to the newline. A trailing '\r'
  // is dropped so that CRLF text gives the same content: `/// hi\r\n` gives " hi".
  bool line_doc() {
    const std::size_t start = pos_;
    const bool inner = line_doc_kind() == '!';
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n') ++end;
    std::size_t comment_end = end;
    if (comment_end > start && text_[comment_end - 1] == '\r') --comment_end;
    pos_ = end;
    return doc(start, comment_end, text_.substr(start + 3, comment_end - start - 3), inner);
  }

  bool block_doc() {
    const std::size_t start = pos_;
    const bool inner = block_doc_kind() == '!';
    if (!skip_block_comment()) return false;
    const std::size_t length = pos_ - start;  // `/*!*/` is the shortest: 5 bytes, nothing inside
    return doc(start, pos_, text_.substr(start + 3, length >= 5 ? length - 5 : 0), inner);
  }

  // The `#[doc = "..."]` a doc comment stands for.
  bool doc(std::size_t start, std::size_t end, std::string_view content, bool inner) {
    const std::string_view comment = text_.substr(start, end - start);
    std::string literal = "\"";
    for (char ch : content) {
      if (ch == '"' || ch == '\\') literal.push_back('\\');
      literal.push_back(ch);
    }
    literal.push_back('"');
    out_.owned.push_back(std::make_unique<std::string>(std::move(literal)));
    const std::string_view literal_text = *out_.owned.back();
    auto add = [&](TokenKind kind, std::string_view text) {
      MacroToken token;
      token.kind = kind;
      token.text = text;
      token.offset = static_cast<std::uint32_t>(start);
      token.doc_comment = comment;
      token.inner_doc = inner;
      out_.tokens.push_back(token);
    };
    add(TokenKind::kPunct, "#");
    if (inner) add(TokenKind::kPunct, "!");
    if (open_.size() >= max_depth_) return false;
    const auto opener = static_cast<std::uint32_t>(out_.tokens.size());
    add(TokenKind::kOpen, "[");
    add(TokenKind::kIdent, "doc");
    add(TokenKind::kPunct, "=");
    add(TokenKind::kLiteral, literal_text);
    add(TokenKind::kClose, "]");
    out_.tokens[opener].partner = static_cast<std::uint32_t>(out_.tokens.size() - 1);
    out_.tokens.back().partner = opener;
    return true;
  }

  // After a literal, an identifier run is its suffix (`1u8`, `"a"suffix`).
  void suffix() {
    if (ident_start(at(pos_))) {
      while (pos_ < text_.size() && ident_continue(at(pos_))) ++pos_;
    }
  }

  // `from` is just past the opening quote.
  bool string_literal(std::size_t start, std::size_t from) { return quoted(start, from, '"', false); }

  // A literal closed by `quote`, escapes skipped, from `from` on; a character literal ends with its line.
  bool quoted(std::size_t start, std::size_t from, char quote, bool one_line) {
    // A backslash skips itself and the next byte, so `\"` never closes the literal. With one_line
    // a newline ends the search. Without a closing quote the literal fails, and with it the whole
    // lex.
    std::size_t i = from;
    while (i < text_.size() && !(one_line && text_[i] == '\n')) {
      if (text_[i] == '\\') {
        i += 2;
        continue;
      }
      if (text_[i] == quote) {
        pos_ = i + 1;
        suffix();
        push(TokenKind::kLiteral, start, pos_);
        return true;
      }
      ++i;
    }
    return false;
  }

  // `from` is at the first `#` or the quote after the `r`.
  bool raw_string(std::size_t start, std::size_t from) {
    // Counts the `#`s, then needs a `"`. The literal ends only at a `"` followed by that many
    // `#`s: `r##"a"#b"##` runs past `"#` to the final `"##`.
    std::size_t hashes = 0;
    std::size_t i = from;
    while (at(i) == '#') ++hashes, ++i;
    if (at(i) != '"') return false;
    ++i;
    while (i < text_.size()) {
      if (text_[i] == '"') {
        std::size_t k = 0;
        while (k < hashes && at(i + 1 + k) == '#') ++k;
        if (k == hashes) {
          pos_ = i + 1 + hashes;
          suffix();
          push(TokenKind::kLiteral, start, pos_);
          return true;
        }
      }
      ++i;
    }
    return false;
  }

  // A character literal or a lifetime, both of which start with a quote.
  bool quote() {
    // A quote, one UTF-8 character and a quote make a character literal (`'é'` has width 2). An
    // escape goes to char_literal. Anything else must be a lifetime such as `'a` or `'r#a`.
    const std::size_t start = pos_;
    if (at(pos_ + 1) == '\\') return char_literal(start, pos_ + 1);
    if (pos_ + 1 >= text_.size()) return false;
    const std::size_t width = decode_utf8(text_, pos_ + 1).length;
    if (at(pos_ + 1 + width) == '\'') {
      pos_ += 2 + width;
      suffix();
      push(TokenKind::kLiteral, start, pos_);
      return true;
    }
    std::size_t i = pos_ + 1;
    if (at(i) == 'r' && at(i + 1) == '#' && ident_start(at(i + 2))) i += 2;
    if (!ident_start(at(i))) return false;
    while (i < text_.size() && ident_continue(at(i))) ++i;
    pos_ = i;
    push(TokenKind::kLifetime, start, pos_);
    return true;
  }

  // `from` is at the character after the opening quote.
  bool char_literal(std::size_t start, std::size_t from) { return quoted(start, from, '\'', true); }

  // With a 0x, 0o or 0b prefix every identifier byte after it is taken, so `0xffu8` is one
  // literal. A decimal number is digits and `_`, then an optional fraction and an optional
  // exponent.
  bool number() {
    const std::size_t start = pos_;
    if (at(pos_) == '0' && (at(pos_ + 1) == 'x' || at(pos_ + 1) == 'o' || at(pos_ + 1) == 'b')) {
      pos_ += 2;
      while (pos_ < text_.size() && (ident_continue(at(pos_)))) ++pos_;  // digits and the suffix
      push(TokenKind::kLiteral, start, pos_);
      return true;
    }
    auto digits = [&] {
      while (pos_ < text_.size() && (is_digit(at(pos_)) || at(pos_) == '_')) ++pos_;
    };
    digits();
    // `1.` is a float, but `1..2` is a range and `1.max(2)` a method call.
    if (at(pos_) == '.' && at(pos_ + 1) != '.' && !ident_start(at(pos_ + 1))) {
      ++pos_;
      digits();
    }
    // An exponent needs a digit right after `e`, or after a sign that follows it. Otherwise the
    // `e` is left for suffix, so `1ex` is the literal `1ex`.
    if ((at(pos_) == 'e' || at(pos_) == 'E') &&
        (is_digit(at(pos_ + 1)) ||
         ((at(pos_ + 1) == '+' || at(pos_ + 1) == '-') && is_digit(at(pos_ + 2))))) {
      pos_ += 2;
      digits();
    }
    suffix();
    push(TokenKind::kLiteral, start, pos_);
    return true;
  }

  bool word() {
    const std::size_t start = pos_;
    const unsigned char c = at(pos_);
    // Literal prefixes: b'x', b"..", br"..", r"..", r#".."#, c"..", cr"..".
    if (c == 'b' && at(pos_ + 1) == '\'') return char_literal(start, pos_ + 2);
    if ((c == 'b' || c == 'c') && at(pos_ + 1) == '"') return string_literal(start, pos_ + 2);
    if ((c == 'b' || c == 'c') && at(pos_ + 1) == 'r' && (at(pos_ + 2) == '"' || at(pos_ + 2) == '#')) {
      return raw_string(start, pos_ + 2);
    }
    // `r"`, `r#"` and `r##` begin raw strings. `r#` followed by an identifier start is a raw
    // identifier instead, and its token text keeps the `r#` prefix.
    if (c == 'r' &&
        (at(pos_ + 1) == '"' || (at(pos_ + 1) == '#' && (at(pos_ + 2) == '"' || at(pos_ + 2) == '#')))) {
      return raw_string(start, pos_ + 1);
    }
    if (c == 'r' && at(pos_ + 1) == '#' && ident_start(at(pos_ + 2))) pos_ += 2;
    while (pos_ < text_.size() && ident_continue(at(pos_))) ++pos_;
    push(TokenKind::kIdent, start, pos_);
    return true;
  }
};

}  // namespace

// Scans kOperators in order and returns the first match, so `..=` wins over `..` and `>>=` gives
// 3.
std::size_t punct_length(std::string_view text) {
  for (std::string_view op : kOperators) {
    if (text.starts_with(op)) return op.size();
  }
  if (!text.empty() && kSinglePunct.find(text[0]) != std::string_view::npos) return 1;
  return 0;
}

std::optional<TokenStream> lex_token_trees(std::string_view text, std::uint32_t max_depth,
                                           bool first_tree_only) {
  // Offsets are stored as 32 bits, so text of UINT32_MAX bytes or more is refused rather than
  // given wrapped offsets.
  if (text.size() >= UINT32_MAX) return std::nullopt;
  return Lexer(text, max_depth, first_tree_only).run();
}

// Compared byte for byte, so `Fn` and `r#fn` are not keywords.
bool is_strict_keyword(std::string_view ident) {
  static constexpr std::array<std::string_view, 38> kKeywords = {
      "as",    "async", "await", "break",  "const",  "continue", "dyn",   "else",  "enum",   "extern",
      "fn",    "for",   "if",    "impl",   "in",     "let",      "loop",  "match", "mod",    "move",
      "mut",   "pub",   "ref",   "return", "static", "struct",   "trait", "type",  "unsafe", "use",
      "where", "while", "yield", "box",    "do",     "try",      "macro", "union",
  };
  return std::find(kKeywords.begin(), kKeywords.end(), ident) != kKeywords.end();
}

}  // namespace kovix::rust_engine
