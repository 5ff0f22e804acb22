#include "rust_engine/syntax/syntax.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rust_engine/syntax/parent_memo.hpp"
#include "rust_engine/syntax/parse_region.hpp"
#include "support/rust_text.hpp"

extern "C" const TSLanguage* tree_sitter_rust(void);

namespace kovix::rust_engine {
namespace {

TSPoint point_at(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t last_line_end = before.rfind('\n');
  const std::size_t line_start = last_line_end == std::string_view::npos ? 0 : last_line_end + 1;
  return TSPoint{static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n')),
                 static_cast<std::uint32_t>(offset - line_start)};
}

// The point `to` bytes into `text`, from the point of `from`.
TSPoint point_after(TSPoint at, std::string_view text, std::size_t from, std::size_t to) {
  const std::string_view part = text.substr(from, to - from);
  const std::size_t last_line_end = part.rfind('\n');
  if (last_line_end == std::string_view::npos)
    return TSPoint{at.row, at.column + static_cast<std::uint32_t>(to - from)};
  return TSPoint{at.row + static_cast<std::uint32_t>(std::count(part.begin(), part.end(), '\n')),
                 static_cast<std::uint32_t>(part.size() - last_line_end - 1)};
}

// The words the grammar spells out (keywords, primitive types, `macro_rules` of `macro_rules!`,
// fragment specifiers, `_`): a name typed into one of them may no longer be a name.
const std::unordered_set<std::string_view>& grammar_words() {
  static const std::unordered_set<std::string_view> words = {
#include "rust_grammar_words.inc"
  };
  return words;
}

bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::optional<std::uint32_t> deeper_than(TSTree* tree, std::uint32_t limit) {
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
  std::optional<std::uint32_t> found;
  std::uint32_t depth = 0;
  while (!found) {
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      if (++depth > limit) found = ts_node_start_byte(ts_tree_cursor_current_node(&cursor));
      continue;
    }
    bool moved = false;
    while (!(moved = ts_tree_cursor_goto_next_sibling(&cursor))) {
      if (!ts_tree_cursor_goto_parent(&cursor)) break;
      --depth;
    }
    if (!moved) break;
  }
  ts_tree_cursor_delete(&cursor);
  return found;
}

// Below this many bytes a node's height is not kept: walking it again costs less than keeping it.
constexpr std::uint32_t kKeptHeightBytes = 512;

}  // namespace

// A node's identity and its height in visible levels (what a cursor steps through), with the kept
// records of its children. A node that a reparse took over from the old tree unchanged sits at the
// same identity (TSNode::id, the slot that holds it inside its parent, which the old tree keeps
// alive and unchanged meanwhile) and has the same height, so its children need not be walked.
struct KeptHeight {
  const void* id = nullptr;
  std::uint32_t length = 0;
  TSSymbol symbol = 0;
  std::uint32_t height = 0;
  std::vector<std::shared_ptr<const KeptHeight>> below;
};

namespace {

using KeptHeights = std::unordered_map<const void*, const std::shared_ptr<const KeptHeight>*>;

KeptHeights index_heights(const std::shared_ptr<const KeptHeight>& root) {
  KeptHeights out;
  std::vector<const std::shared_ptr<const KeptHeight>*> pending{&root};
  while (!pending.empty()) {
    const std::shared_ptr<const KeptHeight>* next = pending.back();
    pending.pop_back();
    out.emplace((*next)->id, next);
    for (const auto& child : (*next)->below) pending.push_back(&child);
  }
  return out;
}

std::uint32_t byte_length(TSNode node) { return ts_node_end_byte(node) - ts_node_start_byte(node); }

struct DepthWalk {
  std::optional<std::uint32_t> too_deep_at;   // the first node, in document order, deeper than the limit
  std::shared_ptr<const KeptHeight> heights;  // of the root, when the walk got to the end
};

// The depth check of `deeper_than`, walking only the nodes that `old` does not know; keeps the
// heights of the tree's large nodes. None when a node taken over unchanged now lies too deep: the
// caller then walks the whole tree for the exact place.
std::optional<DepthWalk> walk_depths(TSTree* tree, std::uint32_t limit, const KeptHeights& old) {
  struct Frame {
    TSNode node;
    std::uint32_t height = 0;
    std::vector<std::shared_ptr<const KeptHeight>> below;
  };
  TSNode root = ts_tree_root_node(tree);
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  std::vector<Frame> path;
  path.push_back({root, 0, {}});
  DepthWalk out;
  // The frame on top has seen all its children: its height and kept record go to its parent.
  auto close = [&] {
    Frame done = std::move(path.back());
    path.pop_back();
    std::shared_ptr<const KeptHeight> kept;
    const std::uint32_t length = byte_length(done.node);
    if (path.empty() || length >= kKeptHeightBytes) {
      kept = std::make_shared<const KeptHeight>(
          KeptHeight{done.node.id, length, ts_node_symbol(done.node), done.height, std::move(done.below)});
    }
    if (path.empty()) {
      out.heights = std::move(kept);
      return;
    }
    Frame& parent = path.back();
    parent.height = std::max(parent.height, done.height + 1);
    if (kept) parent.below.push_back(std::move(kept));
  };
  bool fell_back = false;
  if (!ts_tree_cursor_goto_first_child(&cursor)) {
    close();
  } else {
    // The cursor is on a child of the top frame that has not been looked at.
    while (!path.empty()) {
      TSNode node = ts_tree_cursor_current_node(&cursor);
      const auto depth = static_cast<std::uint32_t>(path.size());
      if (depth > limit) {
        out.too_deep_at = ts_node_start_byte(node);
        break;
      }
      const std::uint32_t length = byte_length(node);
      const std::shared_ptr<const KeptHeight>* kept = nullptr;
      if (length >= kKeptHeightBytes) {
        auto it = old.find(node.id);
        if (it != old.end() && (*it->second)->length == length &&
            (*it->second)->symbol == ts_node_symbol(node))
          kept = it->second;
      }
      if (kept != nullptr) {
        if (depth + (*kept)->height > limit) {
          fell_back = true;
          break;
        }
        Frame& parent = path.back();
        parent.height = std::max(parent.height, (*kept)->height + 1);
        parent.below.push_back(*kept);
      } else if (ts_tree_cursor_goto_first_child(&cursor)) {
        path.push_back({node, 0, {}});
        continue;
      } else {
        path.back().height = std::max<std::uint32_t>(path.back().height, 1);
      }
      // On to the next node not looked at, closing the frames whose children are all seen.
      while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
        ts_tree_cursor_goto_parent(&cursor);
        close();
        if (path.empty()) break;
      }
    }
  }
  ts_tree_cursor_delete(&cursor);
  if (fell_back) return std::nullopt;
  if (out.too_deep_at) out.heights.reset();
  return out;
}

// The kept heights of a tree for the tree that an edit made of it without a parse: the same
// nodes with the same heights, but the nodes the edit copied (those around it) hold their children
// in new slots, so those children's records are made again; the rest are shared. None when the
// copied nodes lie deeper than a record chain is followed here.
std::shared_ptr<const KeptHeight> moved_heights(const std::shared_ptr<const KeptHeight>& kept,
                                                TSNode old_node, TSNode new_node, std::uint32_t depth = 0) {
  constexpr std::uint32_t kMaxFollowed = 256;
  if (old_node.id == new_node.id && byte_length(old_node) == byte_length(new_node)) return kept;
  if (depth > kMaxFollowed) return nullptr;
  auto out = std::make_shared<KeptHeight>(
      KeptHeight{new_node.id, byte_length(new_node), kept->symbol, kept->height, {}});
  out->below.reserve(kept->below.size());
  if (!kept->below.empty()) {
    TSTreeCursor old_cursor = ts_tree_cursor_new(old_node);
    TSTreeCursor new_cursor = ts_tree_cursor_new(new_node);
    std::size_t next = 0;
    bool more = ts_tree_cursor_goto_first_child(&old_cursor) && ts_tree_cursor_goto_first_child(&new_cursor);
    while (more && next < kept->below.size()) {
      TSNode child = ts_tree_cursor_current_node(&old_cursor);
      if (child.id == kept->below[next]->id) {
        auto moved =
            moved_heights(kept->below[next], child, ts_tree_cursor_current_node(&new_cursor), depth + 1);
        if (!moved) {
          out.reset();
          break;
        }
        out->below.push_back(std::move(moved));
        ++next;
      }
      more = ts_tree_cursor_goto_next_sibling(&old_cursor) && ts_tree_cursor_goto_next_sibling(&new_cursor);
    }
    ts_tree_cursor_delete(&old_cursor);
    ts_tree_cursor_delete(&new_cursor);
    if (out && next != kept->below.size()) out.reset();  // the two trees differ: keep nothing
  }
  return out;
}

TSTree* parse_with(TSTree* old_tree, const std::string& text) {
  TSParser* parser = thread_parser();
  if (!parser || text.size() > UINT32_MAX) return nullptr;
  return ts_parser_parse_string(parser, old_tree, text.data(), static_cast<std::uint32_t>(text.size()));
}

// A parse of the `included` ranges of the text alone by the thread's parser, which then reads whole
// texts again.
TSTree* parse_included(const std::string& text, const std::vector<TSRange>& included) {
  TSParser* parser = thread_parser();
  if (!parser || text.size() > UINT32_MAX) return nullptr;
  if (!ts_parser_set_included_ranges(parser, included.data(), static_cast<std::uint32_t>(included.size())))
    return nullptr;
  TSTree* tree =
      ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
  ts_parser_set_included_ranges(parser, nullptr, 0);
  return tree;
}

// The parts of `text` outside `skipped` (sorted ranges that do not overlap), with their points, the
// last one open to the end as a whole text's is; none when `skipped` is empty or out of order.
std::vector<TSRange> included_outside(std::string_view text, const std::vector<TextRange>& skipped) {
  std::vector<TSRange> out;
  std::uint32_t from = 0;
  TSPoint from_point{0, 0};
  for (const TextRange& range : skipped) {
    if (range.start < from || range.end < range.start || range.end > text.size()) return {};
    if (range.start == range.end) continue;
    const TSPoint start = point_after(from_point, text, from, range.start);
    if (range.start > from) out.push_back(TSRange{from_point, start, from, range.start});
    from_point = point_after(start, text, range.start, range.end);
    from = range.end;
  }
  if (out.empty() && from == 0) return {};
  out.push_back(TSRange{from_point, TSPoint{UINT32_MAX, UINT32_MAX}, from, UINT32_MAX});
  return out;
}

}  // namespace

Result<const TSLanguage*, std::string> rust_language() {
  static const Result<const TSLanguage*, std::string> checked =
      []() -> Result<const TSLanguage*, std::string> {
    const TSLanguage* language = tree_sitter_rust();
    std::uint32_t version = ts_language_version(language);
    if (version < TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION || version > TREE_SITTER_LANGUAGE_VERSION) {
      return Err("the Rust grammar has ABI version " + std::to_string(version) +
                 ", but the tree-sitter library loads " +
                 std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) + " to " +
                 std::to_string(TREE_SITTER_LANGUAGE_VERSION));
    }
    install_parse_region_allocator();
    TSParser* parser = ts_parser_new();
    bool taken = ts_parser_set_language(parser, language);
    ts_parser_delete(parser);
    if (!taken) return Err(std::string("the tree-sitter parser refused the Rust grammar"));
    return language;
  }();
  return checked;
}

namespace {

// The bytes at which bracket_nesting_passed has something to do: brackets, and the first bytes of
// comments and of string, character and raw string literals.
constexpr auto kNestingByte = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("()[]{}/\"'rbc")) table[c] = true;
  return table;
}();

}  // namespace

std::optional<std::uint32_t> bracket_nesting_passed(std::string_view text) {
  std::uint32_t depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Most bytes neither open a literal or comment nor are brackets.
    if (!kNestingByte[static_cast<unsigned char>(text[i])]) {
      ++i;
      continue;
    }
    if (std::size_t end = support::skip_literal_or_comment(text, i); end != i) {
      i = end;
      continue;
    }
    const char c = text[i];
    if (c == '(' || c == '[' || c == '{') {
      if (++depth > kMaxBracketNesting)
        return static_cast<std::uint32_t>(std::min<std::size_t>(i, UINT32_MAX));
    } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    ++i;
  }
  return std::nullopt;
}

namespace {

std::uint64_t next_tree_id() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

SyntaxTree SyntaxTree::parse(std::string text) { return parse(std::move(text), true); }

SyntaxTree SyntaxTree::parse_blanked(std::string text, const std::vector<TextRange>& blanked) {
  return parse(std::move(text), false, blanked);
}

SyntaxTree SyntaxTree::parse(std::string text, bool walk_depth, const std::vector<TextRange>& skipped) {
  SyntaxTree tree;
  tree.id_ = next_tree_id();
  // A blanked text nests no deeper than the text it was made from.
  if (walk_depth) tree.too_deep_at_ = bracket_nesting_passed(text);
  if (!tree.too_deep_at_) {
    // The thread's parser keeps its allocations from parse to parse: a transient parse has a parser
    // of its own.
    const std::vector<TSRange> included = included_outside(text, skipped);
    TSTree* parsed = transient_parse_scope_open() ? parse_transient(text, included)
                     : included.empty()           ? parse_with(nullptr, text)
                                                  : parse_included(text, included);
    if (parsed && walk_depth) tree.too_deep_at_ = deeper_than(parsed, kMaxTreeDepth);
    if (tree.too_deep_at_) {
      delete_tree(parsed, open_parse_scope_id());
    } else {
      tree.tree_ = own_tree(parsed);
    }
  }
  tree.text_ = std::make_shared<const std::string>(std::move(text));
  return tree;
}

SyntaxTree SyntaxTree::reparse(std::string new_text) const {
  if (!tree_ || new_text.size() > UINT32_MAX) return parse(std::move(new_text));
  const std::string& old_text = *text_;
  const std::size_t prefix = common_prefix(old_text, new_text);
  const std::size_t suffix =
      common_suffix(old_text, new_text, std::min(old_text.size(), new_text.size()) - prefix);
  if (prefix == old_text.size() && prefix == new_text.size()) {
    SyntaxTree same = *this;
    return same;
  }
  TSInputEdit edit;
  edit.start_byte = static_cast<std::uint32_t>(prefix);
  edit.old_end_byte = static_cast<std::uint32_t>(old_text.size() - suffix);
  edit.new_end_byte = static_cast<std::uint32_t>(new_text.size() - suffix);
  // The prefix is common: both ends are counted on from the start's point.
  edit.start_point = point_at(old_text, edit.start_byte);
  edit.old_end_point = point_after(edit.start_point, old_text, edit.start_byte, edit.old_end_byte);
  edit.new_end_point = point_after(edit.start_point, new_text, edit.start_byte, edit.new_end_byte);
  if (!transient_parse_scope_open()) {
    if (auto kept = edited_within_token(new_text, edit)) return std::move(*kept);
  }
  if (bracket_nesting_passed(new_text)) return parse(std::move(new_text));
  if (transient_parse_scope_open())
    std::abort();  // a reparse keeps its tree: it has no place in a transient scope
  return parse_edited(std::move(new_text), {edit});
}

// Most keystrokes change one token without changing what it is: a letter of a name, a digit of a
// number, a character inside a string. The tree is then the old one with its ranges moved, which
// is what a parse would give, without the parse: the grammar's statement nodes that follow a name
// cannot be taken over by an incremental parse, so that one costs microseconds per statement of
// the block that holds the edit. Anything that may read differently (a keyword formed, a quote or
// a backslash typed, a token merged with its neighbour, a tree with errors) is parsed as usual.
std::optional<SyntaxTree> SyntaxTree::edited_within_token(std::string& new_text,
                                                          const TSInputEdit& edit) const {
  const std::uint32_t s = edit.start_byte, old_end = edit.old_end_byte, new_end = edit.new_end_byte;
  const std::string& old_text = *text_;
  if (s == 0 || !tree_) return std::nullopt;
  TSNode root = ts_tree_root_node(tree_.get());
  if (ts_node_has_error(root)) return std::nullopt;
  TSNode leaf = ts_node_descendant_for_byte_range(root, s - 1, std::max(old_end, s));
  if (ts_node_is_null(leaf) || ts_node_child_count(leaf) != 0) return std::nullopt;
  const std::uint32_t leaf_start = ts_node_start_byte(leaf), leaf_end = ts_node_end_byte(leaf);
  if (leaf_start >= s || old_end > leaf_end || leaf_end > old_text.size()) return std::nullopt;
  const std::int64_t delta = static_cast<std::int64_t>(new_end) - old_end;
  const auto new_leaf_end = static_cast<std::uint32_t>(leaf_end + delta);
  const std::string_view token = std::string_view(new_text).substr(leaf_start, new_leaf_end - leaf_start);
  const char before = leaf_start > 0 ? old_text[leaf_start - 1] : ' ';
  const char after = new_leaf_end < new_text.size() ? new_text[new_leaf_end] : ' ';
  const std::string_view old_token = std::string_view(old_text).substr(leaf_start, leaf_end - leaf_start);
  auto ascii_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  auto all = [](std::string_view t, auto pred) { return std::all_of(t.begin(), t.end(), pred); };
  // The neighbours a token must not run into: names and numbers, quotes (`b'x'`, `r"x"`), `r#`.
  auto apart = [&](char c) { return !is_ident_char(c) && c != '\'' && c != '"' && c != '#'; };
  bool same_kind = false;
  switch (kind(leaf)) {
    case Kind::kIdentifier:
    case Kind::kTypeIdentifier:
    case Kind::kFieldIdentifier:
    case Kind::kShorthandFieldIdentifier:
      same_kind = all(old_token, ascii_word) && all(token, ascii_word) &&
                  !(token[0] >= '0' && token[0] <= '9') && apart(before) && apart(after) &&
                  !grammar_words().contains(token);
      break;
    case Kind::kIntegerLiteral: {
      auto decimal = [&](std::string_view t) {
        return !t.empty() && t[0] >= '0' && t[0] <= '9' &&
               all(t, [](char c) { return (c >= '0' && c <= '9') || c == '_'; });
      };
      same_kind = decimal(old_token) && decimal(token) && apart(before) && before != '.' && apart(after) &&
                  after != '.';
      break;
    }
    case Kind::kStringContent: {
      // The content runs to the next quote or backslash; a line break is content too.
      const std::string_view typed = std::string_view(new_text).substr(s, new_end - s);
      same_kind = kind(ts_node_parent(leaf)) == Kind::kStringLiteral &&
                  typed.find_first_of(std::string_view("\"\\\r\0", 4)) == std::string_view::npos;
      break;
    }
    default:
      break;
  }
  if (!same_kind) return std::nullopt;

  TSTree* edited = ts_tree_copy(tree_.get());
  ts_tree_edit(edited, &edit);
  TSNode moved = ts_node_descendant_for_byte_range(ts_tree_root_node(edited), s - 1, std::max(new_end, s));
  if (ts_node_symbol(moved) != ts_node_symbol(leaf) || ts_node_start_byte(moved) != leaf_start ||
      ts_node_end_byte(moved) != new_leaf_end) {
    ts_tree_delete(edited);
    return std::nullopt;
  }
  SyntaxTree tree;
  tree.id_ = next_tree_id();
  if (heights_) tree.heights_ = moved_heights(heights_, root, ts_tree_root_node(edited));
  tree.tree_ = own_tree(edited);
  auto change = std::make_shared<Change>();
  change->from = id_;
  change->start = s;
  change->old_end = old_end;
  change->new_end = new_end;
  change->changed.push_back({leaf_start, new_leaf_end});
  tree.change_ = std::move(change);
  tree.text_ = std::make_shared<const std::string>(std::move(new_text));
  return tree;
}

SyntaxTree SyntaxTree::rewritten(std::string new_text, const std::vector<TextRange>& changed) const {
  // A transient scope parses only whole texts (see reparse).
  if (!tree_ || transient_parse_scope_open() || new_text.size() != text_->size())
    return parse(std::move(new_text));
  if (changed.empty()) {
    SyntaxTree same = *this;
    same.text_ = std::make_shared<const std::string>(std::move(new_text));
    return same;
  }
  // Same lengths and no line breaks in the changes: one point serves for start and both ends, and
  // one pass over the text finds them all.
  std::vector<TSInputEdit> edits;
  edits.reserve(changed.size());
  const std::string& text = *text_;
  TSPoint at{0, 0};
  std::size_t scanned = 0;
  std::size_t line_start = 0;
  for (const TextRange& range : changed) {
    const std::size_t start = std::min<std::size_t>(range.start, text.size());
    for (; scanned < start; ++scanned) {
      if (text[scanned] == '\n') {
        ++at.row;
        line_start = scanned + 1;
      }
    }
    at.column = static_cast<std::uint32_t>(start - line_start);
    TSPoint end{at.row, at.column + (range.end - range.start)};
    edits.push_back(TSInputEdit{range.start, range.end, range.end, at, end, end});
  }
  return parse_edited(std::move(new_text), edits);
}

SyntaxTree SyntaxTree::parse_edited(std::string new_text, const std::vector<TSInputEdit>& edits) const {
  // The stored tree is shared with older snapshots: edit a copy.
  TSTree* edited = ts_tree_copy(tree_.get());
  for (const TSInputEdit& edit : edits) ts_tree_edit(edited, &edit);
  SyntaxTree tree;
  tree.id_ = next_tree_id();
  TSTree* parsed = parse_with(edited, new_text);
  if (parsed && edits.size() == 1) {
    auto change = std::make_shared<Change>();
    change->from = id_;
    change->start = edits[0].start_byte;
    change->old_end = edits[0].old_end_byte;
    change->new_end = edits[0].new_end_byte;
    std::uint32_t count = 0;
    TSRange* ranges = ts_tree_get_changed_ranges(edited, parsed, &count);
    for (std::uint32_t i = 0; i < count; ++i)
      change->changed.push_back({ranges[i].start_byte, ranges[i].end_byte});
    region_free(ranges);  // allocated through ts_set_allocator's functions
    tree.change_ = std::move(change);
  }
  ts_tree_delete(edited);
  if (parsed) {
    // This tree, and with it every node the parse took over, stays alive until the walk is done.
    std::optional<DepthWalk> walk =
        walk_depths(parsed, kMaxTreeDepth, heights_ ? index_heights(heights_) : KeptHeights{});
    if (walk) {
      tree.too_deep_at_ = walk->too_deep_at;
      tree.heights_ = std::move(walk->heights);
    } else {
      tree.too_deep_at_ = deeper_than(parsed, kMaxTreeDepth);
    }
  }
  if (tree.too_deep_at_) {
    ts_tree_delete(parsed);
    tree.heights_.reset();
    tree.change_.reset();
  } else {
    tree.tree_ = own_tree(parsed);
  }
  tree.text_ = std::make_shared<const std::string>(std::move(new_text));
  return tree;
}

namespace {

// The node's parent, found by one walk down from `root`, which records the parent of every
// ancestor it passes (and the node's) in `parents`, by node id.
TSNode parent_by_descent(TSNode root, TSNode node, std::unordered_map<const void*, TSNode>& parents) {
  if (node.id == root.id) return TSNode{};
  // ts_node_parent's walk, by a cursor over the visible nodes: at each level into the first child
  // that ends at or after the node, stopping at the node or at a child that starts after it. As
  // siblings do not overlap, a node of some bytes can only lie in the first child that ends after
  // its start, which the cursor's own search finds without making a node of each child before it;
  // an empty node may lie at the end of one child or at the start of the next.
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  const std::uint32_t start = ts_node_start_byte(node), end = ts_node_end_byte(node);
  TSNode above = root;
  bool found = false;
  while (!found && start < end && ts_tree_cursor_goto_first_child_for_byte(&cursor, start) >= 0) {
    TSNode child = ts_tree_cursor_current_node(&cursor);
    // The library's search also stops at a child that ends right at the offset.
    while (ts_node_end_byte(child) <= start && ts_tree_cursor_goto_next_sibling(&cursor))
      child = ts_tree_cursor_current_node(&cursor);
    if (child.id == node.id) {
      found = true;
    } else if (ts_node_start_byte(child) > start || ts_node_end_byte(child) < end) {
      break;
    } else {
      parents.try_emplace(child.id, above);
      above = child;
    }
  }
  while (!found && start == end && ts_tree_cursor_goto_first_child(&cursor)) {
    bool down = false;
    do {
      TSNode child = ts_tree_cursor_current_node(&cursor);
      if (child.id == node.id) {
        found = true;
        break;
      }
      if (ts_node_start_byte(child) > start) break;
      if (ts_node_end_byte(child) >= end) {
        parents.try_emplace(child.id, above);
        above = child;
        down = true;
        break;
      }
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
    if (!down) break;
  }
  ts_tree_cursor_delete(&cursor);
  if (!found) return ts_node_parent(node);
  parents.try_emplace(node.id, above);
  return above;
}

}  // namespace

struct SyntaxTree::Memo {
  std::mutex mutex;
  // By the node's id, its place in the tree.
  std::map<std::pair<std::type_index, const void*>, std::shared_ptr<const void>> values;
  std::unordered_map<const void*, TSNode> parents;
};

TSNode SyntaxTree::parent(TSNode node) const {
  if (is_null(node) || !tree_ || node.tree != tree_.get()) return parent_of(node);
  {
    std::lock_guard lock(memo_->mutex);
    auto it = memo_->parents.find(node.id);
    if (it != memo_->parents.end()) return it->second;
  }
  // One walk down to the node learns the parents of all its ancestors too.
  std::unordered_map<const void*, TSNode> learnt;
  TSNode up = parent_by_descent(root(), node, learnt);
  std::lock_guard lock(memo_->mutex);
  memo_->parents.insert(learnt.begin(), learnt.end());
  return up;
}

std::shared_ptr<SyntaxTree::Memo> SyntaxTree::new_memo() { return std::make_shared<Memo>(); }

std::shared_ptr<const void> SyntaxTree::find_memo(std::type_index type, const void* node) const {
  std::lock_guard lock(memo_->mutex);
  auto it = memo_->values.find({type, node});
  return it == memo_->values.end() ? nullptr : it->second;
}

std::shared_ptr<const void> SyntaxTree::keep_memo(std::type_index type, const void* node,
                                                  std::shared_ptr<const void> value) const {
  std::lock_guard lock(memo_->mutex);
  return memo_->values.try_emplace({type, node}, std::move(value)).first->second;
}

TSNode SyntaxTree::root() const {
  if (!tree_) return TSNode{};
  return ts_tree_root_node(tree_.get());
}

namespace {
thread_local ParentMemo* open_parent_memo = nullptr;
}  // namespace

ParentMemo::ParentMemo(TSNode root) : root_(root), outer_(open_parent_memo) { open_parent_memo = this; }

ParentMemo::~ParentMemo() { open_parent_memo = outer_; }

TSNode ParentMemo::parent(TSNode node) {
  if (auto known = parents_.find(node.id); known != parents_.end()) return known->second;
  return parent_by_descent(root_, node, parents_);
}

TSNode parent_of(TSNode node) {
  if (is_null(node)) return node;
  if (open_parent_memo && open_parent_memo->tree() == node.tree) return open_parent_memo->parent(node);
  return ts_node_parent(node);
}

namespace {

// One walk of a cursor over the children: asking for child i by index walks from the first child
// each time, which makes a large node's children quadratic.
std::vector<TSNode> children_of(TSNode node, bool named_only) {
  std::vector<TSNode> out;
  if (is_null(node)) return out;
  out.reserve(named_only ? ts_node_named_child_count(node) : ts_node_child_count(node));
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      TSNode child = ts_tree_cursor_current_node(&cursor);
      if (!named_only || ts_node_is_named(child)) out.push_back(child);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
  return out;
}

}  // namespace

std::vector<TSNode> named_children(TSNode node) { return children_of(node, true); }

std::vector<TSNode> children(TSNode node) { return children_of(node, false); }

TSNode child_of_kind(TSNode node, Kind k) {
  for (TSNode child : named_children(node)) {
    if (kind(child) == k) return child;
  }
  return TSNode{};
}

TSNode ancestor_of_kind(TSNode node, Kind k) {
  for (TSNode n = node; !is_null(n); n = parent_of(n)) {
    if (kind(n) == k) return n;
  }
  return TSNode{};
}

TSNode named_node_at(TSNode root, TextRange range) {
  if (is_null(root)) return root;
  return ts_node_named_descendant_for_byte_range(root, range.start, range.end);
}

TSNode node_with_range(TSNode root, TextRange range, Kind k) {
  TSNode node = named_node_at(root, range);
  while (!is_null(node) && range_of(node) == range) {
    if (kind(node) == k) return node;
    node = ts_node_parent(node);
  }
  // The smallest node may be a parent of the same range; look below it too.
  node = named_node_at(root, range);
  for (int depth = 0; depth < 4 && !is_null(node); ++depth) {
    TSNode found{};
    for (TSNode child : named_children(node)) {
      if (range_of(child) == range) {
        if (kind(child) == k) return child;
        found = child;
      }
    }
    node = found;
  }
  return TSNode{};
}

bool same_node(TSNode a, TSNode b) {
  if (is_null(a) || is_null(b)) return is_null(a) && is_null(b);
  return ts_node_eq(a, b);
}

bool is_try_gap(TSNode error, std::string_view text) {
  if (is_null(error) || kind(error) != Kind::kError || text_of(error, text) != "try") return false;
  std::uint32_t end = range_of(error).end;
  return end < text.size() && text[end] == '!';
}

bool is_try_call(TSNode unary, std::string_view text) {
  if (kind(unary) != Kind::kUnaryExpression) return false;
  auto kids = named_children(unary);
  TSNode before = ts_node_prev_sibling(unary);
  return kids.size() == 1 && kind(kids[0]) == Kind::kParenthesizedExpression && is_try_gap(before, text) &&
         range_of(before).end == range_of(unary).start;
}

bool errors_are_try_gaps(TSNode root, std::string_view text) {
  if (is_null(root)) return false;
  // Only the nodes that hold an error are entered.
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  bool only_gaps = true;
  bool enter = true;
  while (only_gaps) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    const bool has_error = ts_node_has_error(node);
    if (has_error && ts_node_is_missing(node)) {
      only_gaps = false;
    } else if (has_error && kind(node) == Kind::kError) {
      only_gaps = is_try_gap(node, text);
    } else if (has_error && enter && ts_tree_cursor_goto_first_child(&cursor)) {
      continue;
    }
    enter = true;
    if (ts_tree_cursor_goto_next_sibling(&cursor)) continue;
    if (!ts_tree_cursor_goto_parent(&cursor)) break;
    enter = false;  // its children are done
  }
  ts_tree_cursor_delete(&cursor);
  return only_gaps;
}

bool is_name_token(Kind k) {
  switch (k) {
    case Kind::kIdentifier:
    case Kind::kTypeIdentifier:
    case Kind::kFieldIdentifier:
    case Kind::kShorthandFieldIdentifier:
    case Kind::kPrimitiveType:
    case Kind::kSelf:
    case Kind::kSuper:
    case Kind::kCrate:
      return true;
    default:
      return false;
  }
}

TSNode name_token_at(TSNode root, std::uint32_t offset) {
  if (is_null(root)) return root;
  auto at = [&](std::uint32_t o) {
    TSNode n = ts_node_descendant_for_byte_range(root, o, o);
    return is_name_token(kind(n)) && range_of(n).touches(offset) ? n : TSNode{};
  };
  TSNode node = at(offset);
  if (is_null(node) && offset > 0) node = at(offset - 1);
  return node;
}

namespace {

// The attributes and comments right before an item, in order: one walk of the parent's children,
// where asking for each previous sibling would walk them again (and find the parent from the root).
std::vector<TSNode> leading_trivia(TSNode item) {
  std::vector<TSNode> out;
  for (TSNode sibling : named_children(parent_of(item))) {
    if (same_node(sibling, item)) return out;
    if (is_trivia(kind(sibling))) {
      out.push_back(sibling);
    } else {
      out.clear();
    }
  }
  return {};
}

}  // namespace

std::vector<TSNode> attributes_of(TSNode item) {
  std::vector<TSNode> out;
  for (TSNode n : leading_trivia(item)) {
    if (kind(n) == Kind::kAttributeItem) out.push_back(n);
  }
  return out;
}

namespace {

// A node's named children and their starts, for finding one child's place by a binary search.
struct SiblingList {
  std::vector<TSNode> children;
  std::vector<std::uint32_t> starts;
};

}  // namespace

std::vector<TSNode> attributes_of(const SyntaxTree& tree, TSNode item) {
  TSNode parent = parent_of(item);
  if (is_null(parent) || tree.root().tree != item.tree) return attributes_of(item);
  auto list = tree.memo<SiblingList>(parent, [&] {
    auto made = std::make_shared<SiblingList>();
    made->children = named_children(parent);
    for (TSNode c : made->children) made->starts.push_back(range_of(c).start);
    return std::shared_ptr<const SiblingList>(std::move(made));
  });
  const std::uint32_t start = range_of(item).start;
  std::size_t i = std::lower_bound(list->starts.begin(), list->starts.end(), start) - list->starts.begin();
  while (i < list->children.size() && list->starts[i] == start && !same_node(list->children[i], item)) ++i;
  if (i == list->children.size() || !same_node(list->children[i], item)) return {};
  std::size_t first = i;
  while (first > 0 && is_trivia(kind(list->children[first - 1]))) --first;
  std::vector<TSNode> out;
  for (std::size_t j = first; j < i; ++j) {
    if (kind(list->children[j]) == Kind::kAttributeItem) out.push_back(list->children[j]);
  }
  return out;
}

bool has_attribute(TSNode item, std::string_view text, std::string_view name) {
  return has_attribute(attributes_of(item), text, name);
}

bool has_attribute(const std::vector<TSNode>& trivia, std::string_view text, std::string_view name) {
  for (TSNode attr_item : trivia) {
    if (kind(attr_item) != Kind::kAttributeItem) continue;
    TSNode attr = child_of_kind(attr_item, Kind::kAttribute);
    TSNode path = named_children(attr).empty() ? TSNode{} : named_children(attr).front();
    if (text_of(path, text) == name) return true;
  }
  return false;
}

bool is_trivia(Kind k) {
  return k == Kind::kAttributeItem || k == Kind::kLineComment || k == Kind::kBlockComment;
}

TextRange doc_comment_range(const std::vector<TSNode>& trivia, std::string_view text) {
  TextRange out;
  for (auto it = trivia.rbegin(); it != trivia.rend(); ++it) {
    Kind k = kind(*it);
    if (k == Kind::kAttributeItem) continue;
    std::string_view comment = text_of(*it, text);
    bool doc = k == Kind::kLineComment
                   ? comment.starts_with("///") && !comment.starts_with("////")
                   : comment.starts_with("/**") && !comment.starts_with("/***") && comment.size() >= 5;
    // An ordinary comment among the doc lines (`// FIXME ...`) is no part of the documentation and
    // does not end it.
    if (!doc) continue;
    TextRange r = range_of(*it);
    if (out.end == 0) out.end = r.end;
    out.start = r.start;
  }
  return out;
}

namespace {

// One `///` line or `/** */` block, markers and one leading blank stripped.
void append_doc_comment(std::string_view comment, std::vector<std::string>& lines) {
  if (comment.starts_with("///")) {
    comment.remove_prefix(3);
    while (!comment.empty() && (comment.back() == '\n' || comment.back() == '\r')) comment.remove_suffix(1);
    if (comment.starts_with(' ')) comment.remove_prefix(1);
    lines.emplace_back(comment);
    return;
  }
  comment = comment.substr(3, comment.size() - 5);
  std::vector<std::string> block;
  std::size_t start = 0;
  while (start <= comment.size()) {
    std::size_t end = comment.find('\n', start);
    std::string_view line =
        comment.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t lead = line.find_first_not_of(" \t");
    line = lead == std::string_view::npos ? std::string_view{} : line.substr(lead);
    if (line.starts_with("* "))
      line.remove_prefix(2);
    else if (line == "*")
      line = {};
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    block.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  while (!block.empty() && block.front().empty()) block.erase(block.begin());
  while (!block.empty() && block.back().empty()) block.pop_back();
  lines.insert(lines.end(), block.begin(), block.end());
}

// The end of the attribute `#[...]` that starts at `i`: its brackets balanced, strings skipped.
std::size_t attribute_end(std::string_view s, std::size_t i) {
  int depth = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\') ++i;
      }
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      return i + 1;
    }
  }
  return s.size();
}

}  // namespace

std::string doc_comment_text(std::string_view span) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < span.size()) {
    char c = span[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (span.substr(i).starts_with("//")) {
      std::size_t end = span.find('\n', i);
      if (end == std::string_view::npos) end = span.size();
      std::string_view line = span.substr(i, end - i);
      if (line.starts_with("///") && !line.starts_with("////")) append_doc_comment(line, lines);
      i = end;
    } else if (span.substr(i).starts_with("/*")) {
      std::size_t end = span.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      std::string_view block = span.substr(i, end + 2 - i);
      if (block.starts_with("/**") && !block.starts_with("/***") && block.size() >= 5)
        append_doc_comment(block, lines);
      i = end + 2;
    } else if (c == '#') {
      i = attribute_end(span, i);
    } else {
      break;
    }
  }
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k) out += '\n';
    out += lines[k];
  }
  return out;
}

std::string doc_comment_of(TSNode item, std::string_view text) {
  TextRange span = doc_comment_range(leading_trivia(item), text);
  if (span.end <= span.start || span.end > text.size()) return "";
  return doc_comment_text(text.substr(span.start, span.length()));
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool space = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      space = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    if (space && !out.empty()) {
      char prev = out.back();
      // No blank inside brackets or before punctuation that hugs its left neighbour.
      if (prev != '(' && prev != '[' && prev != '<' && c != ')' && c != ']' && c != ',' && c != '>' &&
          c != ';')
        out += ' ';
    }
    space = false;
    out += c;
  }
  return out;
}

std::vector<std::string_view> type_parameter_names(TSNode owner, std::string_view text) {
  std::vector<std::string_view> out;
  for (TSNode p : named_children(field(owner, Field::kTypeParameters))) {
    Kind k = kind(p);
    TSNode name = k == Kind::kTypeIdentifier             ? p
                  : k == Kind::kConstrainedTypeParameter ? field(p, Field::kLeft)
                  : k == Kind::kOptionalTypeParameter    ? field(p, Field::kName)
                                                         : TSNode{};
    if (!is_null(name) && kind(name) == Kind::kTypeIdentifier) out.push_back(text_of(name, text));
  }
  return out;
}

bool is_self_param(TSNode param) {
  Kind k = kind(param);
  return k == Kind::kSelfParameter ||
         (k == Kind::kParameter && kind(field(param, Field::kPattern)) == Kind::kSelf);
}

std::vector<TSNode> call_parameters(TSNode function, bool method_syntax) {
  std::vector<TSNode> out;
  for (TSNode p : named_children(field(function, Field::kParameters))) {
    Kind k = kind(p);
    if (is_self_param(p) && method_syntax) continue;
    if (k == Kind::kParameter || k == Kind::kSelfParameter || k == Kind::kVariadicParameter) out.push_back(p);
  }
  return out;
}

TSNode self_param_of(TSNode parameters) {
  for (TSNode p : named_children(parameters)) {
    if (is_self_param(p)) return p;
  }
  return {};
}

std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t limit = std::min(a.size(), b.size());
  constexpr std::size_t kBlock = 4096;
  std::size_t i = 0;
  while (i + kBlock <= limit && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
  constexpr std::size_t kBlock = 4096;
  std::size_t n = 0;
  while (n + kBlock <= limit &&
         std::memcmp(a.data() + a.size() - n - kBlock, b.data() + b.size() - n - kBlock, kBlock) == 0)
    n += kBlock;
  while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

}  // namespace kovix::rust_engine
