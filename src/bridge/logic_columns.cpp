/*
 * Lines up one `[logic]` line of a component with a generated line and carries columns between
 * them. Both lines are cut into tokens, and each token pair scores by exact text or by an
 * identifier renamed with a prefix or suffix. The best-scoring ordered pairing (a
 * longest-common-subsequence table, or a greedy pass when the table would be too large) gives
 * ColumnPiece byte ranges in the order of both lines. move_column carries a byte column through
 * those pieces in either direction. The LSP-facing functions turn UTF-16 characters into bytes,
 * align the lines, move the column and turn the result back into UTF-16.
 */
#include "bridge/logic_columns.hpp"

#include <algorithm>
#include <cstddef>

#include "protocol/text.hpp"
#include "support/rust_text.hpp"

namespace kovix::bridge {

namespace {

// A token's byte start and length within its line; `identifier` marks a run of word bytes, and
// only such tokens can match through a rename.
struct Token {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  bool identifier = false;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Bytes at or above 0x80 count as word bytes, so a UTF-8 encoded name stays one token.
bool is_word_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// Identifiers and numbers, literals and comments whole, any other byte alone.
std::vector<Token> tokens_of(std::string_view line) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (is_blank(c)) {
      ++i;
      continue;
    }
    // A result equal to `i` is taken to mean that no literal or comment starts here.
    std::size_t end = support::skip_literal_or_comment(line, i);
    bool identifier = false;
    if (end == i) {
      // Any other byte is a token of its own, so `a+=b` gives the four tokens a, +, = and b.
      end = i + 1;
      if (is_word_byte(c)) {
        while (end < line.size() && is_word_byte(line[end])) ++end;
        identifier = true;
      }
    }
    out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end - i), identifier});
    i = end;
  }
  return out;
}

// 2 for the same text, 1 for an identifier the generator renamed around the user's, 0 for none.
int match_score(std::string_view component_line, const Token& a, std::string_view generated_line,
                const Token& b) {
  const std::string_view x = component_line.substr(a.start, a.length);
  const std::string_view y = generated_line.substr(b.start, b.length);
  if (x == y) return 2;
  // A rename counts only between two identifiers, with the generated one strictly longer and
  // holding the component's at one end: `count` against `count_rsx_mv` scores 1, while `count`
  // against `count` already scored 2 above.
  if (a.identifier && b.identifier && y.size() > x.size() && (y.starts_with(x) || y.ends_with(x))) return 1;
  return 0;
}

ColumnPiece piece_of(std::string_view generated_line, std::string_view component_line, const Token& a,
                     const Token& b) {
  const std::string_view x = component_line.substr(a.start, a.length);
  const std::string_view y = generated_line.substr(b.start, b.length);
  // A name renamed with a prefix lines up with the user's part at its end.
  if (y.size() > x.size() && !y.starts_with(x) && y.ends_with(x)) {
    const auto prefix = static_cast<std::uint32_t>(y.size() - x.size());
    return {a.start, a.length, b.start + prefix, a.length};
  }
  return {a.start, a.length, b.start, b.length};
}

// Beyond this many token pairs the lines are matched greedily rather than by the longest common
// subsequence.
constexpr std::size_t kMaxTablePairs = 1 << 18;

std::uint32_t utf16_to_byte(std::string_view line, std::uint32_t character) {
  // A character past the line's end, which has no offset, becomes the line's length.
  return static_cast<std::uint32_t>(lsp::position_to_offset(line, 0, character).value_or(line.size()));
}

std::uint32_t byte_to_utf16(std::string_view line, std::uint32_t column) {
  return lsp::offset_to_position(line, column).character;
}

// The test is inclusive at both ends, so a cursor just after a token still touches it.
bool touches_piece(const std::vector<ColumnPiece>& pieces, std::uint32_t column) {
  return std::any_of(pieces.begin(), pieces.end(), [column](const ColumnPiece& p) {
    return p.component <= column && column <= p.component + p.component_length;
  });
}

}  // namespace

std::vector<ColumnPiece> align_logic_line(std::string_view component_line, std::string_view generated_line) {
  // An empty line, or one of only spaces and tabs, yields no pieces.
  const std::size_t blanks = component_line.find_first_not_of(" \t");
  if (blanks == std::string_view::npos) return {};
  const std::string_view core = component_line.substr(blanks);
  // Most lines are copied whole behind other indentation or an attribute.
  if (generated_line.ends_with(core)) {
    return {ColumnPiece{static_cast<std::uint32_t>(blanks), static_cast<std::uint32_t>(core.size()),
                        static_cast<std::uint32_t>(generated_line.size() - core.size()),
                        static_cast<std::uint32_t>(core.size())}};
  }
  const std::vector<Token> a = tokens_of(component_line);
  const std::vector<Token> b = tokens_of(generated_line);
  std::vector<ColumnPiece> out;
  // Each component token takes the first exact match at or after the previous match, so order is
  // kept. Renamed identifiers are not matched here.
  if (a.size() * b.size() > kMaxTablePairs) {
    std::size_t j = 0;
    for (const Token& t : a) {
      for (std::size_t k = j; k < b.size(); ++k) {
        if (match_score(component_line, t, generated_line, b[k]) == 2) {
          out.push_back(piece_of(generated_line, component_line, t, b[k]));
          j = k + 1;
          break;
        }
      }
    }
    return out;
  }
  // best[i][j]: the best score lining up a[i..] with b[j..].
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // Row n and column m stay 0: nothing lines up with an empty rest.
  std::vector<int> best((n + 1) * (m + 1), 0);
  auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      // Either token is skipped, or the two are paired when they score; an exact pair weighs twice
      // a renamed one.
      int score = std::max(best[at(i + 1, j)], best[at(i, j + 1)]);
      if (int s = match_score(component_line, a[i], generated_line, b[j]))
        score = std::max(score, s + best[at(i + 1, j + 1)]);
      best[at(i, j)] = score;
    }
  }
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n && j < m) {
    const int s = match_score(component_line, a[i], generated_line, b[j]);
    // The walk takes a pair only when it attains the table's optimum. Otherwise it moves along the
    // side that keeps the larger score and skips the component token on a tie, so pieces come out
    // increasing on both lines.
    if (s > 0 && best[at(i, j)] == s + best[at(i + 1, j + 1)]) {
      out.push_back(piece_of(generated_line, component_line, a[i], b[j]));
      ++i;
      ++j;
    } else if (best[at(i + 1, j)] >= best[at(i, j + 1)]) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

namespace {

// The column moved from one side of the pieces to the other; `from` and `to` pick the sides. A
// column where one piece ends and the next begins belongs to the next piece, or to the one that
// ends there when it is the end of a range.
template <typename From, typename To>
std::uint32_t move_column(const std::vector<ColumnPiece>& pieces, std::uint32_t column, bool range_end,
                          From from, To to) {
  // As a range end, a piece holds (start, start+length]; otherwise it holds [start, start+length).
  auto inside = [&](const ColumnPiece& piece, bool as_end) {
    const auto [start, length] = from(piece);
    return as_end ? start < column && column <= start + length : start <= column && column < start + length;
  };
  // The range_end convention is tried first and the other one second. With pieces [0,3) and [3,5),
  // column 3 goes to the second piece, or to the first as a range end. Column 5 finds the second
  // piece only in the fallback pass.
  for (bool as_end : {range_end, !range_end}) {
    for (const ColumnPiece& piece : pieces) {
      if (!inside(piece, as_end)) continue;
      const auto [start, length] = from(piece);
      const auto [target, target_length] = to(piece);
      // The offset into the piece is cut to the target's length: offset 8 of `count_rsx_mv`, moved
      // to `count`, lands at offset 5.
      return target + std::min(column - start, target_length);
    }
  }
  // The pieces are in order, so the last one ending at or before the column is the nearest one
  // before it.
  const ColumnPiece* before = nullptr;
  for (const ColumnPiece& piece : pieces) {
    const auto [start, length] = from(piece);
    if (start + length <= column) before = &piece;
  }
  if (before != nullptr) {
    const auto [start, length] = from(*before);
    const auto [target, target_length] = to(*before);
    // The distance past the piece's end is kept: a piece ending at 10 whose copy ends at 14 sends
    // column 12 to 16.
    std::uint32_t moved = target + target_length + (column - start - length);
    // Not beyond the next piece: a column among inserted text stays between its neighbours.
    if (before + 1 != pieces.data() + pieces.size()) moved = std::min(moved, to(*(before + 1)).first);
    return moved;
  }
  if (!pieces.empty()) {
    const auto [start, length] = from(pieces.front());
    const std::uint32_t target = to(pieces.front()).first;
    // Before the first piece the column moves back by its distance to that piece, never below 0:
    // target 8, start 4 and column 1 give 5.
    return target - std::min(target, start - column);
  }
  return column;
}

std::pair<std::uint32_t, std::uint32_t> component_side(const ColumnPiece& p) {
  return {p.component, p.component_length};
}
std::pair<std::uint32_t, std::uint32_t> generated_side(const ColumnPiece& p) {
  return {p.generated, p.generated_length};
}

}  // namespace

std::uint32_t component_to_generated_column(const std::vector<ColumnPiece>& pieces, std::uint32_t column,
                                            bool range_end) {
  return move_column(pieces, column, range_end, component_side, generated_side);
}

std::uint32_t generated_to_component_column(const std::vector<ColumnPiece>& pieces, std::uint32_t column,
                                            bool range_end) {
  return move_column(pieces, column, range_end, generated_side, component_side);
}

std::optional<lsp::Position> forward_logic_position(const codegen::LineMap& line_map,
                                                    std::string_view generated_text,
                                                    std::string_view component_text, lsp::Position position) {
  // A missing component line reads as empty and then aligns to no pieces.
  const std::string_view component_line = lsp::line_text(component_text, position.line).value_or("");
  const std::uint32_t column = utf16_to_byte(component_line, position.character);
  // The first candidate, unless a later one holds the token and lines up with more of the line.
  std::optional<lsp::Position> chosen;
  std::size_t chosen_bytes = 0;
  bool chosen_touches = false;
  // Each line_map index is a generated line, and its value the component line it came from.
  for (std::size_t g = 0; g < line_map.size(); ++g) {
    if (line_map[g] != position.line) continue;
    const auto generated = static_cast<std::uint32_t>(g);
    const std::optional<std::string_view> generated_line = lsp::line_text(generated_text, g);
    if (!generated_line) {
      // Past the text: the query itself answers nothing there.
      if (!chosen) chosen = lsp::Position{generated, position.character};
      continue;
    }
    const std::vector<ColumnPiece> pieces = align_logic_line(component_line, *generated_line);
    std::size_t bytes = 0;
    for (const ColumnPiece& piece : pieces) bytes += piece.component_length;
    const bool touches = touches_piece(pieces, column);
    // A later line replaces the chosen one only if it touches the cursor's token and either the
    // chosen one does not or it aligns more component bytes. On a tie the earlier line stays.
    if (chosen && !(touches && (!chosen_touches || bytes > chosen_bytes))) continue;
    chosen = lsp::Position{generated,
                           byte_to_utf16(*generated_line, component_to_generated_column(pieces, column))};
    chosen_bytes = bytes;
    chosen_touches = touches;
  }
  return chosen;
}

std::optional<std::uint32_t> logic_character_to_component(std::string_view generated_text,
                                                          std::uint32_t generated_line,
                                                          std::string_view component_text,
                                                          std::uint32_t component_line,
                                                          std::uint32_t character) {
  const std::optional<std::string_view> generated = lsp::line_text(generated_text, generated_line);
  if (!generated) return std::nullopt;
  const std::string_view component = lsp::line_text(component_text, component_line).value_or("");
  const std::vector<ColumnPiece> pieces = align_logic_line(component, *generated);
  std::uint32_t column = generated_to_component_column(pieces, utf16_to_byte(*generated, character));
  // The result is cut to the component line's length, since the moved column can run past it.
  column = std::min<std::uint32_t>(column, static_cast<std::uint32_t>(component.size()));
  return byte_to_utf16(component, column);
}

std::optional<lsp::Range> logic_range_to_component(std::string_view generated_text,
                                                   std::uint32_t generated_line,
                                                   std::string_view component_text,
                                                   std::uint32_t component_line, const lsp::Range& range,
                                                   bool later_end_is_line_end) {
  const std::optional<std::string_view> generated = lsp::line_text(generated_text, generated_line);
  if (!generated) return std::nullopt;
  const std::string_view component = lsp::line_text(component_text, component_line).value_or("");
  const std::vector<ColumnPiece> pieces = align_logic_line(component, *generated);
  const auto size = static_cast<std::uint32_t>(component.size());
  const std::uint32_t start_byte = utf16_to_byte(*generated, range.start.character);
  // With the flag set, an end on another line is this line's end; otherwise the end character is
  // read on this line.
  const std::uint32_t end_byte = range.end.line == generated_line || !later_end_is_line_end
                                     ? utf16_to_byte(*generated, range.end.character)
                                     : static_cast<std::uint32_t>(generated->size());
  const std::uint32_t start = std::min(generated_to_component_column(pieces, start_byte), size);
  // The end never falls before the start, and as a range end it stays with a token that ends at a
  // piece boundary.
  const std::uint32_t end =
      std::max(start, std::min(generated_to_component_column(pieces, end_byte, true), size));
  return lsp::Range{{component_line, byte_to_utf16(component, start)},
                    {component_line, byte_to_utf16(component, end)}};
}

}  // namespace kovix::bridge
