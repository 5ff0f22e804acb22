/*
 * Turns a macro expansion's token list back into Rust source text, recording one ExpansionOrigin
 * for each token or doc comment written. `print` walks the tokens once. A `#[doc = ...]` run is
 * written back as its comment. Any other token gets a Role from `role_of`, a space when
 * `space_between` asks for one, and then `after` tracks nesting and line breaks. `role_of` reads
 * `prev_`, `pprev_` and the nesting stack, and it must run before they move on to the current
 * token.
 */
#include "rust_engine/def/macro_print.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace kovix::rust_engine {
namespace {

// Bytes at or above 0x80 count as identifier characters, so every byte of a multi-byte UTF-8
// character is kept joined to a neighbouring identifier.
bool ident_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == '_' || u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The printer's reading of a written token, for the spacing around the next one.
enum class Role : std::uint8_t {
  kPlain,
  kUnary,           // `&x`, `-1`, `!done`, `*p`
  kBang,            // the `!` of a macro call
  kAttrBang,        // the `!` of `#![...]`
  kGenericOpen,     // `Vec<`
  kGenericClose,    // `>` of generics
  kClosureOpen,     // the `|` before a closure's parameters
  kClosureClose,    // the `|` after them
  kPrefixQuestion,  // `?Sized`
  kPostfix,         // the `?` operator
};

class Printer {
 public:
  explicit Printer(const std::vector<OutToken>& tokens) : tokens_(tokens) {}

  MacroExpansion print() {
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      // `taken` counts the tokens of the whole attribute, and the loop's `++i` supplies the last
      // step past its `]`.
      if (std::size_t taken = doc_comment(i)) {
        i += taken - 1;
        continue;
      }
      const OutToken& token = tokens_[i];
      const OutToken* next = i + 1 < tokens_.size() ? &tokens_[i + 1] : nullptr;
      const Role role = role_of(token);
      // Nothing is written before the first token or at the start of a line.
      if (prev_ && !line_start_ && space_between(*prev_, prev_role_, token, role)) text_.push_back(' ');
      // This is worked out before `after` runs, because `after` pushes the `[` level with this
      // flag, and it needs `prev_` to still name the token before the `[`.
      const bool attribute = token.kind == TokenKind::kOpen && token.text == "[" && prev_ &&
                             (is_punct(*prev_, "#") || prev_role_ == Role::kAttrBang);
      write(token);
      // After the shift, `pprev_` is the token before the current one, which `after` checks for
      // `::` to mark a use tree's `{` as tight.
      pprev_ = prev_;
      prev_ = &token;
      prev_role_ = role;
      after(token, next, attribute);
    }
    while (!text_.empty() && (text_.back() == ' ' || text_.back() == '\n')) text_.pop_back();
    // A final `//` comment gets its newline back, so that text appended after the expansion is not
    // swallowed by it.
    if (ends_in_line_comment_) text_.push_back('\n');
    MacroExpansion expansion;
    expansion.text = std::move(text_);
    expansion.origins = std::move(origins_);
    return expansion;
  }

 private:
  const std::vector<OutToken>& tokens_;
  std::string text_;
  std::vector<ExpansionOrigin> origins_;
  const OutToken* prev_ = nullptr;
  const OutToken* pprev_ = nullptr;
  Role prev_role_ = Role::kPlain;
  bool line_start_ = true;
  bool ends_in_line_comment_ = false;
  bool in_closure_params_ = false;
  // One open delimiter, with `angles` counting the generic `<` still open inside it, so that `;`
  // or a close only resets its own level.
  struct Level {
    char delimiter;
    bool attribute;
    bool tight;  // a use tree's `{a, b}`, written without inner spaces
    int angles;
  };
  // An outer level is never popped, so `levels_.back()` is always valid and a size of 1 means top
  // level.
  std::vector<Level> levels_{{'\0', false, false, 0}};

  void write(const OutToken& token) {
    const auto start = static_cast<std::uint32_t>(text_.size());
    text_.append(token.text);
    // Each origin covers exactly the token's bytes. Spaces and newlines belong to no origin, and
    // starts rise because text is only appended.
    origins_.push_back({start, static_cast<std::uint32_t>(text_.size()), token.from, token.source});
    line_start_ = false;
    ends_in_line_comment_ = false;
  }

  void newline() {
    while (!text_.empty() && text_.back() == ' ') text_.pop_back();
    // The check keeps repeated calls from leaving blank lines.
    if (!text_.empty() && text_.back() != '\n') text_.push_back('\n');
    line_start_ = true;
  }

  // A `#[doc = "..."]` that came whole from one doc comment is written back as the comment, on a line
  // of its own; the number of tokens it took, or 0.
  std::size_t doc_comment(std::size_t i) {
    const OutToken& hash = tokens_[i];
    if (hash.kind != TokenKind::kPunct || hash.text != "#") return 0;
    std::size_t j = i + 1;
    const bool inner = j < tokens_.size() && tokens_[j].text == "!" && tokens_[j].kind == TokenKind::kPunct;
    if (inner) ++j;
    if (j + 4 >= tokens_.size() || tokens_[j].text != "[" || tokens_[j + 4].text != "]") return 0;
    const OutToken& doc = tokens_[j + 1];
    const std::string_view comment = doc.doc_comment;
    if (comment.empty() || doc.text != "doc" || doc.inner_doc != inner) return 0;
    if (tokens_[j + 2].doc_comment.data() != comment.data() ||
        tokens_[j + 3].doc_comment.data() != comment.data()) {
      return 0;
    }
    newline();
    const auto start = static_cast<std::uint32_t>(text_.size());
    text_.append(comment);
    origins_.push_back({start, static_cast<std::uint32_t>(text_.size()), doc.from, doc.source});
    text_.push_back('\n');
    line_start_ = true;
    // Only a `//` comment needs its newline kept at the end of the text. A block comment closes
    // itself.
    ends_in_line_comment_ = comment.starts_with("//");
    // What follows a doc comment reads as if after a complete attribute.
    prev_ = &tokens_[j + 4];
    pprev_ = nullptr;
    prev_role_ = Role::kPlain;
    return j + 5 - i;
  }

  static bool is_punct(const OutToken& t, std::string_view s) {
    return t.kind == TokenKind::kPunct && t.text == s;
  }
  static bool is_path_ident(const OutToken& t) {
    return t.kind == TokenKind::kIdent && !is_strict_keyword(t.text);
  }

  // Whether a written token ends an operand, so that an operator after it is binary.
  bool ends_operand(const OutToken* t, Role role) const {
    // Keyword identifiers such as `return` do not end an operand, so the `-` in `return -x` is
    // read as unary.
    if (!t) return false;
    switch (t->kind) {
      case TokenKind::kIdent:
        return !is_strict_keyword(t->text);
      case TokenKind::kLiteral:
      case TokenKind::kLifetime:
      case TokenKind::kClose:
        return true;
      case TokenKind::kOpen:
        return false;
      case TokenKind::kPunct:
        return role == Role::kGenericClose || role == Role::kPostfix || role == Role::kClosureClose;
    }
    return false;
  }

  // Besides classifying the token, this changes the current level's `angles` and
  // `in_closure_params_`, so it must be called exactly once per token, in order.
  Role role_of(const OutToken& t) {
    if (t.kind != TokenKind::kPunct) return Role::kPlain;
    const bool operand_before = ends_operand(prev_, prev_role_);
    const std::string_view s = t.text;
    Level& level = levels_.back();
    if (s == "!") {
      if (prev_ && is_punct(*prev_, "#")) return Role::kAttrBang;
      if (prev_ && is_path_ident(*prev_)) return Role::kBang;
      return Role::kUnary;
    }
    // `@` after no operand is an internal rule's marker (`@inner`), written to its name like a prefix.
    if (s == "&" || s == "&&" || s == "*" || s == "-" || s == "@")
      return operand_before ? Role::kPlain : Role::kUnary;
    if (s == "?") return operand_before ? Role::kPostfix : Role::kPrefixQuestion;
    if (s == "<") {
      // A `<` with no operand before it (`<T as Tr>`) or after `::` (turbofish) is generic. After
      // an identifier it is generic only when that identifier is capitalised (`Vec<`) or follows a
      // declaring keyword (`fn f<`), so `a < b` stays a comparison.
      bool generic = !operand_before || (prev_ && is_punct(*prev_, "::"));
      if (!generic && prev_ && prev_->kind == TokenKind::kIdent) {
        const char first = prev_->text.empty() ? 'a' : prev_->text[0];
        static constexpr std::array<std::string_view, 6> kDeclares = {"fn",    "struct", "enum",
                                                                      "union", "trait",  "type"};
        generic = (first >= 'A' && first <= 'Z') ||
                  (pprev_ && pprev_->kind == TokenKind::kIdent &&
                   std::find(kDeclares.begin(), kDeclares.end(), pprev_->text) != kDeclares.end());
      }
      if (generic) {
        ++level.angles;
        return Role::kGenericOpen;
      }
      return Role::kPlain;
    }
    if (s == ">" && level.angles > 0) {
      --level.angles;
      return Role::kGenericClose;
    }
    // `Vec<Vec<u8>>` comes as one `>>` token, which closes two generics only when two are open.
    // Otherwise it stays a shift.
    if (s == ">>" && level.angles > 1) {
      level.angles -= 2;
      return Role::kGenericClose;
    }
    if (s == "|") {
      if (in_closure_params_) {
        in_closure_params_ = false;
        return Role::kClosureClose;
      }
      // A `|` opens closure parameters after nothing, `(`, `,`, `=`, `=>`, `move` or `return`, and
      // the next single `|` closes them. A bitwise or elsewhere stays plain.
      const bool opens =
          !prev_ || prev_->text == "(" || is_punct(*prev_, ",") || is_punct(*prev_, "=") ||
          is_punct(*prev_, "=>") ||
          (prev_->kind == TokenKind::kIdent && (prev_->text == "move" || prev_->text == "return"));
      if (opens) {
        in_closure_params_ = true;
        return Role::kClosureOpen;
      }
    }
    if (s == ";") level.angles = 0;  // a misread comparison must not swallow the spacing of what follows
    return Role::kPlain;
  }

  // Whether writing `b` right after `a` would make the lexer read other tokens.
  static bool would_join(const OutToken& a, const OutToken& b) {
    if (a.text.empty() || b.text.empty()) return false;
    const char last = a.text.back(), first = b.text.front();
    if (ident_char(last) && (ident_char(first) || first == '\'' || first == '"' || first == '#')) return true;
    if (a.kind == TokenKind::kPunct && (b.kind == TokenKind::kPunct || !ident_char(first))) {
      std::string joined(a.text);
      joined.append(b.text.substr(0, 3));
      if (punct_length(joined) > a.text.size()) return true;
      if (joined.starts_with("//") || joined.starts_with("/*") || (last == '<' && first == '-')) return true;
      if (a.text.find('/') != std::string_view::npos && (first == '/' || first == '*')) return true;
    }
    if (a.kind == TokenKind::kLiteral && last == '.' && first == '.') return true;
    if (last == '\'' && first == '\'') return true;
    return false;
  }

  bool space_between(const OutToken& a, Role ra, const OutToken& b, Role rb) const {
    const bool space = wants_space(a, ra, b, rb);
    // `would_join` overrides the style choice, so a space required for correct lexing is kept even
    // where the style omits it.
    return space || would_join(a, b);
  }

  // The first rule that matches decides, so order matters. For example, the rule for `(` after a
  // keyword comes after the unary rule and only applies if none before matched.
  bool wants_space(const OutToken& a, Role ra, const OutToken& b, Role rb) const {
    const std::string_view at = a.text, bt = b.text;
    if (b.kind == TokenKind::kPunct && (bt == "," || bt == ";" || bt == "." || bt == ":")) return false;
    if (rb == Role::kPostfix) return false;
    if (b.kind == TokenKind::kClose && bt != "}") return false;
    if (b.kind == TokenKind::kClose && a.kind == TokenKind::kOpen) return false;
    // Only a `{` that is not tight is followed by a space, which gives `{ a }` but `(a)` and `use
    // x::{a, b}`.
    if (a.kind == TokenKind::kOpen && (at != "{" || levels_.back().tight)) return false;
    if (bt == "}" && b.kind == TokenKind::kClose && levels_.back().tight) return false;
    if (is_punct(a, "::") || is_punct(a, ".")) return false;
    if (is_punct(b, "::"))
      return !(a.kind == TokenKind::kIdent && (!is_strict_keyword(at))) && ra != Role::kGenericClose;
    if (is_punct(a, "#") && (bt == "[" || is_punct(b, "!"))) return false;
    if (ra == Role::kAttrBang && bt == "[") return false;
    if (rb == Role::kBang) return false;
    if (ra == Role::kBang && b.kind == TokenKind::kOpen) return bt == "{";
    if (is_punct(a, "$")) return false;
    // A unary operator sticks to its operand but keeps a space before more punctuation.
    if (ra == Role::kUnary) return b.kind == TokenKind::kPunct;
    if (ra == Role::kPrefixQuestion || ra == Role::kGenericOpen || ra == Role::kClosureOpen) return false;
    if (rb == Role::kGenericOpen && (a.kind == TokenKind::kIdent || is_punct(a, "::"))) return false;
    if (rb == Role::kGenericClose || rb == Role::kClosureClose) return false;
    // Calls (`f(`), `fn(` and `pub(` are written without a space, while other keywords such as `if
    // (` keep it.
    if (bt == "(" && b.kind == TokenKind::kOpen &&
        ((a.kind == TokenKind::kIdent && (!is_strict_keyword(at) || at == "fn" || at == "pub")) ||
         ra == Role::kGenericClose)) {
      return false;
    }
    // Indexing follows a path identifier or a closed `)`/`]` without a space. A `}` followed by
    // `[` is spaced.
    if (bt == "[" && b.kind == TokenKind::kOpen &&
        (is_path_ident(a) || (a.kind == TokenKind::kClose && at != "}"))) {
      return false;
    }
    // Ranges are tight on the side of an operand, as in `a..b`, `..=5` and `x()..`.
    const bool a_range = is_punct(a, "..") || is_punct(a, "..=");
    const bool b_range = is_punct(b, "..") || is_punct(b, "..=");
    if (a_range && (b.kind == TokenKind::kIdent || b.kind == TokenKind::kLiteral || bt == "(")) return false;
    if (b_range &&
        (is_path_ident(a) || a.kind == TokenKind::kLiteral || (a.kind == TokenKind::kClose && at != "}"))) {
      return false;
    }
    return true;
  }

  // Line breaks and the nesting the spacing depends on.
  void after(const OutToken& token, const OutToken* next, bool attribute) {
    if (token.kind == TokenKind::kOpen) {
      // A `{` right after `::` is a use tree's group, written as `{a, b}`.
      const bool tight = token.text == "{" && pprev_ && is_punct(*pprev_, "::");
      levels_.push_back({token.text[0], attribute, tight, 0});
      return;
    }
    if (token.kind == TokenKind::kClose) {
      const Level closed = levels_.back();
      // The outer level stays even when there are more closes than opens.
      if (levels_.size() > 1) levels_.pop_back();
      // Line breaks are only made for delimiters closing back to top level.
      if (levels_.size() != 1) return;
      if (closed.attribute) {
        newline();
        return;
      }
      if (token.text == "}") {
        // A top-level `}` ends its line unless `;`, `,`, `.`, `?`, a close or `else` continues the
        // expression.
        const bool continues =
            next && ((next->kind == TokenKind::kPunct &&
                      (next->text == ";" || next->text == "," || next->text == "." || next->text == "?")) ||
                     next->kind == TokenKind::kClose || next->text == "else");
        if (!continues) newline();
      }
      return;
    }
    if (levels_.size() == 1 && is_punct(token, ";")) newline();
  }
};

}  // namespace

// The printer keeps references and pointers into `tokens`, and `rule` is left at its default.
MacroExpansion print_expansion(const std::vector<OutToken>& tokens) { return Printer(tokens).print(); }

}  // namespace kovix::rust_engine
