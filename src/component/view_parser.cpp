// The indentation-based view tree of `[view]` and the preview bodies: comments, `if`/`else`,
// `for`, `match`, `let` and elements with their child parameters and children.

#include <algorithm>
#include <string>

#include "component/parser.hpp"
#include "component/source_lines.hpp"

namespace kovix::component::detail {

namespace {

constexpr std::string_view kForUsage =
    "expected `for <pattern> in <expr> [key <expr>] [gap:<expr>] [virtual row_height:<expr>]`, "
    "got `for ";
constexpr std::string_view kMatchUsage = "expected `match <expr> [as <name>] [key <expr>]`, got `match ";
constexpr std::string_view kMatchNeedsArm = "a `match` needs at least one arm";
constexpr std::string_view kIfNeedsCondition = "`if` needs a condition: write `if <condition>`";

std::string too_deep_message() {
  return "view is nested too deeply: at most " + std::to_string(kMaxViewDepth) + " levels";
}

std::string long_chain_message() {
  return "`else if` chain is too long: at most " + std::to_string(kMaxElseIfBranches) +
         " branches, the chains around it included";
}

using Words = std::vector<std::string_view>;

// Whether every bracket of a Rust text is closed by its own kind, strings and character literals
// aside. The generator copies a pattern into the module as it is: one left open there breaks the
// module far from this line.
bool brackets_close(std::string_view text) {
  std::string open;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      if (i >= text.size()) return false;
    } else if (c == '\'') {
      // 'a' or '\n'; otherwise a lifetime, which holds no bracket.
      const std::size_t close = i + 1 < text.size() && text[i + 1] == '\\' ? text.find('\'', i + 2) : i + 2;
      if (close < text.size() && text[close] == '\'') i = close;
    } else if (c == '(' || c == '[' || c == '{') {
      open.push_back(c);
    } else if (c == ')' || c == ']' || c == '}') {
      const char opener = c == ')' ? '(' : c == ']' ? '[' : '{';
      if (open.empty() || open.back() != opener) return false;
      open.pop_back();
    }
  }
  return open.empty();
}

// The original text from the first to the last of words[begin, end), white space kept.
std::string join_span(const Words& words, std::size_t begin, std::size_t end) {
  return std::string(span_of(words[begin], words[end - 1]));
}

// Index of the first word equal to `word`, or npos.
std::size_t find_word(const Words& words, std::size_t begin, std::size_t end, std::string_view word) {
  for (std::size_t i = begin; i < end; ++i) {
    if (words[i] == word) return i;
  }
  return std::string_view::npos;
}

// The value after "name:" when the word's separator has exactly `name` before it.
std::optional<std::string_view> option_value(std::string_view word, std::string_view name) {
  const auto sep = find_separator(word);
  if (!sep || word.substr(0, *sep) != name) return std::nullopt;
  return word.substr(*sep + 1);
}

// Reads nodes from the cursor. `depth` counts the node lists open around the one being read
// (the top level is 1), so that pathological nesting ends in an error, not a stack overflow.
// An `else if` branch is stored one level below the branch before it but is no nesting of the
// view; `chain_links_` counts the branches open around the line being read, so that the tree's
// own depth stays bounded too.
class ViewReader {
 public:
  ViewReader(LineCursor& cursor, std::vector<TextSpan>* rust_spans) : c_(cursor), rust_(rust_spans) {}

  std::optional<ParseError> block(std::size_t base, std::size_t depth, ViewNodes& out) {
    while (true) {
      c_.skip_blank(LineKind::View);
      const SourceLine* line = c_.peek();
      if (!line || line->kind != LineKind::View || line->indent != base) return std::nullopt;
      if (auto e = node(depth, out)) return e;
    }
  }

 private:
  // The children of a line indented by `parent`: the block set by the first deeper line.
  std::optional<ParseError> children(std::size_t parent, std::size_t depth, ViewNodes& out) {
    c_.skip_blank(LineKind::View);
    const SourceLine* line = c_.peek();
    if (!line || line->kind != LineKind::View || line->indent <= parent) return std::nullopt;
    if (depth > kMaxViewDepth) return error_at(*line, too_deep_message());
    return block(line->indent, depth, out);
  }

  std::optional<ParseError> node(std::size_t depth, ViewNodes& out) {
    const SourceLine& line = c_.lines[c_.position];
    const std::string_view t = line.trimmed;
    if (t.size() >= 2 && t[0] == '/' && t[1] == '/') {
      ++c_.position;
      out.push_back(ViewNode{CommentNode{std::string(t)}});
      return std::nullopt;
    }
    if (first_word_is(t, "if")) {
      IfNode n;
      if (auto e = parse_if(depth, n)) return e;
      out.push_back(ViewNode{std::move(n)});
      return std::nullopt;
    }
    if (first_word_is(t, "for")) return parse_for(depth, out);
    if (first_word_is(t, "match")) return parse_match(depth, out);
    if (first_word_is(t, "let")) {
      ++c_.position;
      rust(line, t);
      out.push_back(ViewNode{LetNode{std::string(t), line.offset, line.line}});
      return std::nullopt;
    }
    return parse_element(depth, out);
  }

  // The cursor stands on an `if` line. Its `else if` branches are read in this loop, each one
  // the only node of the else branch before it, the `else if` line rewritten to start at "if".
  std::optional<ParseError> parse_if(std::size_t depth, IfNode& head) {
    const std::size_t links_before = chain_links_;
    IfNode* n = &head;
    std::optional<ParseError> error;
    while (true) {
      const SourceLine& line = c_.lines[c_.position++];
      const std::string_view condition = trim_start(line.trimmed.substr(2));
      if (condition.empty()) {
        error = error_at(line, std::string(kIfNeedsCondition));
        break;
      }
      n->condition = std::string(condition);
      n->condition_offset = line.offset + (line.trimmed.size() - condition.size());
      n->line = line.line;
      rust(line, condition);
      const std::size_t indent = line.indent;
      if ((error = children(indent, depth + 1, n->then_children))) break;

      c_.skip_blank(LineKind::View);
      if (c_.at_end()) break;
      SourceLine& next = c_.lines[c_.position];
      if (next.kind != LineKind::View || next.indent != indent || !first_word_is(next.trimmed, "else")) {
        break;
      }
      const std::string_view rest = trim_start(next.trimmed.substr(4));
      if (first_word_is(rest, "if")) {
        if (++chain_links_ > kMaxElseIfBranches) {
          error = error_at(next, long_chain_message());
          break;
        }
        next.offset += next.trimmed.size() - rest.size();
        next.trimmed = rest;
        n->else_children.emplace();
        n->else_children->push_back(ViewNode{IfNode{}});
        n = n->else_children->back().get_if<IfNode>();
        continue;
      }
      if (!rest.empty()) {
        std::string m = "unexpected `";
        m += rest;
        m += "` after `else`: write `else if <condition>` or `else` alone";
        error = error_at(next, std::move(m));
        break;
      }
      ++c_.position;
      n->else_children.emplace();
      error = children(indent, depth + 1, *n->else_children);
      break;
    }
    chain_links_ = links_before;
    return error;
  }

  std::optional<ParseError> parse_for(std::size_t depth, ViewNodes& out) {
    const SourceLine& line = c_.lines[c_.position];
    const std::string_view header = trim(line.trimmed.substr(3));
    auto malformed = [&] {
      std::string m(kForUsage);
      m += header;
      m += '`';
      return std::optional<ParseError>(error_at(line, std::move(m)));
    };

    const Words words = split_white_space(header);
    const std::size_t in = find_word(words, 0, words.size(), "in");
    if (in == std::string_view::npos || in == 0 || in + 1 == words.size()) return malformed();

    ForNode n;
    n.line = line.line;
    n.pattern = join_span(words, 0, in);
    if (!brackets_close(n.pattern)) return malformed();
    n.pattern_offset = offset_of(line, words[0]);
    const std::size_t first = in + 1;  // the rest: words[first, end)
    std::size_t end = words.size();

    const std::size_t virt = find_word(words, first, end, "virtual");
    if (virt != std::string_view::npos && virt != first) {
      if (virt + 1 >= end) return malformed();
      const auto height = option_value(words[virt + 1], "row_height");
      if (!height) return malformed();
      if (virt + 2 < end) {
        std::string m = "unexpected `";
        m += span_of(words[virt + 2], words[end - 1]);
        m += "` after `virtual ";
        m += words[virt + 1];
        m += "`: write `virtual row_height:<expr>` last on the `for` line";
        return error_at(line, std::move(m));
      }
      n.row_height = std::string(*height);
      n.row_height_offset = offset_of(line, *height);
      end = virt;
    }

    if (end - first >= 2) {
      if (const auto gap = option_value(words[end - 1], "gap")) {
        n.gap = std::string(*gap);
        n.gap_offset = offset_of(line, *gap);
        --end;
      }
    }

    const std::size_t key = find_word(words, first, end, "key");
    const bool keyed = key != std::string_view::npos && key != first && key + 1 != end;
    n.iterable = join_span(words, first, keyed ? key : end);
    n.iterable_offset = offset_of(line, words[first]);
    if (keyed) {
      n.key = join_span(words, key + 1, end);
      n.key_offset = offset_of(line, words[key + 1]);
    }

    if (rust_) {
      rust(line, span_of(words[0], words[in - 1]));
      rust(line, span_of(words[first], words[(keyed ? key : end) - 1]));
      if (keyed) rust(line, span_of(words[key + 1], words[end - 1]));
      if (n.gap) rust(line, option_value(words[end], "gap").value_or(""));
      if (n.row_height) rust(line, option_value(words[virt + 1], "row_height").value_or(""));
    }

    ++c_.position;
    if (auto e = children(line.indent, depth + 1, n.children)) return e;
    out.push_back(ViewNode{std::move(n)});
    return std::nullopt;
  }

  std::optional<ParseError> parse_match(std::size_t depth, ViewNodes& out) {
    const SourceLine& line = c_.lines[c_.position];
    const std::string_view header = trim_start(line.trimmed.substr(5));
    const Words words = split_white_space(header);
    if (words.empty()) {
      std::string m(kMatchUsage);
      m += header;
      m += '`';
      return error_at(line, std::move(m));
    }

    MatchNode n;
    n.line = line.line;
    n.scrutinee_offset = line.offset + (line.trimmed.size() - header.size());
    std::size_t end = words.size();
    const std::size_t key = find_word(words, 0, end, "key");
    if (key != std::string_view::npos && key != 0 && key + 1 != end) {
      n.key = join_span(words, key + 1, end);
      n.key_offset = offset_of(line, words[key + 1]);
      end = key;
    }
    const std::size_t as = find_word(words, 0, end, "as");
    const bool bound = as != std::string_view::npos && as != 0 && as + 2 == end;
    n.scrutinee = join_span(words, 0, bound ? as : end);
    if (bound) n.binding = std::string(words[end - 1]);
    if (rust_) {
      rust(line, span_of(words[0], words[(bound ? as : end) - 1]));
      if (bound) rust(line, words[end - 1]);
      if (n.key) rust(line, span_of(words[end + 1], words.back()));
    }

    ++c_.position;
    while (true) {
      c_.skip_blank(LineKind::View);
      const SourceLine* arm_line = c_.peek();
      if (!arm_line || arm_line->kind != LineKind::View || arm_line->indent <= line.indent) break;
      if (depth + 1 > kMaxViewDepth) return error_at(*arm_line, too_deep_message());
      MatchArm arm;
      arm.pattern = std::string(arm_line->trimmed);
      arm.line = arm_line->line;
      arm.pattern_offset = arm_line->offset;
      rust(*arm_line, arm_line->trimmed);
      const std::size_t arm_indent = arm_line->indent;
      ++c_.position;
      if (auto e = children(arm_indent, depth + 2, arm.children)) return e;
      n.arms.push_back(std::move(arm));
    }
    if (n.arms.empty()) return error_at(line, std::string(kMatchNeedsArm));
    out.push_back(ViewNode{std::move(n)});
    return std::nullopt;
  }

  std::optional<ParseError> parse_element(std::size_t depth, ViewNodes& out) {
    const SourceLine& line = c_.lines[c_.position++];
    ViewElement element;
    if (auto e = read_element_line(line, element)) return e;
    element.line = line.line;
    if (rust_) {
      const std::size_t first = rust_->size();
      // Quoted values are text, and a transition is written in a language of its own.
      for (const ViewAttribute& attribute : element.attributes) {
        if (attribute.quoted || attribute.value.empty() || attribute.name == "transition") continue;
        rust_->push_back(TextSpan{attribute.value_offset, attribute.value.size()});
      }
      // The literal of `build` (an expression) and of `widget` (a name) is Rust, not text.
      if ((element.tag == "build" || element.tag == "widget") && element.text && !element.text_translated)
        rust(line, literal_code(line, element.text_offset));
      std::sort(rust_->begin() + static_cast<std::ptrdiff_t>(first), rust_->end(),
                [](const TextSpan& a, const TextSpan& b) { return a.offset < b.offset; });
    }

    c_.skip_blank(LineKind::View);
    if (const SourceLine* next = c_.peek();
        next && next->kind == LineKind::View && next->indent > line.indent && next->trimmed[0] == '|') {
      const std::size_t close = next->trimmed.find('|', 1);
      if (close != std::string_view::npos) {
        const std::string_view params = trim(next->trimmed.substr(1, close - 1));
        const std::string_view rest = trim(next->trimmed.substr(close + 1));
        if (!rest.empty()) {
          std::string m = "unexpected `";
          m += rest;
          m += "` after `|";
          m += params;
          m += "|`: child parameters stand alone on their line";
          return error_at(*next, std::move(m));
        }
        element.child_params = std::string(params);
        ++c_.position;
      }
    }
    if (auto e = children(line.indent, depth + 1, element.children)) return e;
    out.push_back(ViewNode{std::move(element)});
    return std::nullopt;
  }

  // The content of the string literal whose content starts at `content` (an offset in the
  // component text) on the line, as written between its quotes, white space trimmed.
  static std::string_view literal_code(const SourceLine& line, std::size_t content) {
    if (content <= line.offset || content - line.offset > line.trimmed.size()) return {};
    const std::size_t quote = content - line.offset - 1;
    const std::string_view text = line.trimmed;
    const bool raw = quote >= 1 && text[quote - 1] == 'r' &&
                     (quote == 1 || text[quote - 2] == ' ' || text[quote - 2] == '\t');
    const std::optional<QuotedString> literal =
        raw ? read_attribute_string(text, quote - 1) : read_quoted_string(text, quote);
    if (!literal || literal->end == 0) return {};
    return trim(text.substr(literal->content, literal->end - 1 - literal->content));
  }

  // Records `piece`, a part of the line's trimmed text, as Rust code of the view.
  // Where a piece of the line's trimmed text starts in the component.
  static std::size_t offset_of(const SourceLine& line, std::string_view piece) {
    return line.offset + static_cast<std::size_t>(piece.data() - line.trimmed.data());
  }

  void rust(const SourceLine& line, std::string_view piece) {
    if (rust_ == nullptr || piece.empty()) return;
    rust_->push_back(TextSpan{offset_of(line, piece), piece.size()});
  }

  LineCursor& c_;
  std::vector<TextSpan>* rust_;
  std::size_t chain_links_ = 0;
};

}  // namespace

std::optional<ParseError> parse_view_block(LineCursor& cursor, std::size_t base_indent, ViewNodes& out,
                                           std::vector<TextSpan>* rust_spans) {
  return ViewReader(cursor, rust_spans).block(base_indent, 1, out);
}

}  // namespace kovix::component::detail
