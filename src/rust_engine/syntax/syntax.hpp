#pragma once
// The syntax layer (syntax/): files and their paths, ranges, line indexes, syntax trees and the
// standard macros' arguments read as expressions. It knows nothing of crates or names.
//
// Rust syntax trees: tree-sitter with the Rust grammar, reparsed incrementally on every change,
// and the small helpers the engine's layers use to read nodes.

#include <tree_sitter/api.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "rust_engine/syntax/kinds.hpp"
#include "rust_engine/syntax/text_range.hpp"
#include "support/result.hpp"

namespace kovix::rust_engine {

// The Rust grammar, checked once against the runtime: its ABI version must lie in the range the
// linked tree-sitter accepts and a parser must take it. The error says which check failed.
Result<const TSLanguage*, std::string> rust_language();

// How deep a text may nest before it is left unparsed. Every layer above the syntax walks trees
// recursively, and the parser library itself does not take nesting tens of thousands deep, so a
// text past either limit gets no tree at all. Generated modules and hand-written code stay far below.
inline constexpr std::uint32_t kMaxBracketNesting = 1024;  // open (, [ and { outside literals and comments
inline constexpr std::uint32_t kMaxTreeDepth = 4096;       // nodes from the root to the deepest leaf

// The offset of the first bracket that opens more than kMaxBracketNesting levels deep, skipping
// string, character and raw string literals and comments; none when the text stays within.
std::optional<std::uint32_t> bracket_nesting_passed(std::string_view text);

// The visible heights of a reparsed tree's large nodes (syntax.cpp).
struct KeptHeight;

// While a scope lives on a thread, that thread's parses take their memory from a region of its own,
// handed out in order and taken back whole when the scope ends: for parses whose trees are dropped
// before that (a workspace load keeps only what it read from them), which then cost no freeing
// node by node and touch the same pages again. Scopes do not nest; a tree of the scope must not
// outlive it (the process stops when one does), and no reparse runs inside.
class TransientParseScope {
 public:
  TransientParseScope();
  ~TransientParseScope();
  TransientParseScope(const TransientParseScope&) = delete;
  TransientParseScope& operator=(const TransientParseScope&) = delete;
};

// The lengths of the longest common prefix of two texts, and of their longest common suffix (at
// most `limit` bytes): where one text's edit into the other begins and ends.
std::size_t common_prefix(std::string_view a, std::string_view b);
std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit);

// Whether a transient scope is open on this thread.
bool transient_parse_scope_open();

// Gives the pages of this thread's region back to the system (the region is kept between scopes);
// a thread's exit does so too.
void release_transient_parse_memory();

// How many bytes a scope may take from its region before the rest of its parses' memory comes from
// the C library; at most the region's reserved 1 GiB, which 0 restores. For scopes opened after the
// call: tests of the overflow set a small one.
void set_transient_region_limit(std::size_t bytes);

// One parse of a text. Copies share the tree; the tree is never mutated after construction.
class SyntaxTree {
 public:
  SyntaxTree() = default;
  // A text that cannot be parsed (no usable grammar), or that nests past the limits above, gives a
  // tree whose root is null.
  static SyntaxTree parse(std::string text);
  // The tree of a text that a tree within the limits was parsed from with some of its bracketed
  // parts blanked (delimiters and offsets kept): it nests no deeper, so its nesting is not checked.
  // The parser skips `blanked`, the ranges inside the delimiters (sorted, not overlapping), rather
  // than read their spaces: the tree is the same, at the same offsets.
  static SyntaxTree parse_blanked(std::string text, const std::vector<TextRange>& blanked = {});
  // The tree of `new_text`, reusing this tree for the unchanged prefix and suffix. The depth limit
  // is then checked only below the nodes the parse made: a reparsed tree keeps the heights of its
  // large nodes for the next one.
  SyntaxTree reparse(std::string new_text) const;
  // The tree of `new_text`, which holds this tree's text with the bytes of `changed` replaced by as
  // many others, none of them a bracket or a line break (sorted ranges that do not overlap): only
  // the nodes around them are parsed again.
  SyntaxTree rewritten(std::string new_text, const std::vector<TextRange>& changed) const;

  // How a reparsed tree differs from the tree it was made from: the edit, in bytes, and the ranges
  // of the new text whose syntax differs (ts_tree_get_changed_ranges). Outside both, every node is
  // the old tree's, moved by the edit's change of length.
  struct Change {
    std::uint64_t from = 0;  // the id of the tree before
    std::uint32_t start = 0, old_end = 0, new_end = 0;
    std::vector<TextRange> changed;
  };
  // One for each parse, shared by copies: two trees with the same id have the same text and nodes.
  std::uint64_t id() const { return id_; }
  // After a reparse of one edit; null otherwise.
  const Change* change() const { return change_.get(); }

  const std::string& text() const { return *text_; }
  std::shared_ptr<const std::string> shared_text() const { return text_; }
  TSNode root() const;
  bool has_tree() const { return tree_ != nullptr; }
  // Where the text passed a nesting limit, when that is why there is no tree.
  std::optional<std::uint32_t> too_deep_at() const { return too_deep_at_; }

  // The parent of a node (parent_of, which walks down from the root), each worked out once and
  // kept with the tree; a node of another tree is asked of the library.
  TSNode parent(TSNode node) const;

  // A value worked out from one of this tree's nodes and the text alone, one per type and node,
  // made by `make` on first use and kept as long as the tree, shared by its copies (and by threads:
  // `make` may run twice when two ask at once, the first value made is kept). A node of another
  // tree gets a value made afresh, not kept.
  template <typename T, typename Make>
  std::shared_ptr<const T> memo(TSNode node, Make&& make) const {
    if (!tree_ || node.tree != tree_.get()) return make();
    if (auto found = find_memo(typeid(T), node.id)) return std::static_pointer_cast<const T>(found);
    std::shared_ptr<const T> made = make();
    return std::static_pointer_cast<const T>(keep_memo(typeid(T), node.id, std::move(made)));
  }

 private:
  std::shared_ptr<TSTree> tree_;
  std::shared_ptr<const KeptHeight> heights_;  // of the root; only after a reparse
  std::optional<std::uint32_t> too_deep_at_;
  std::shared_ptr<const std::string> text_ = std::make_shared<const std::string>();
  std::uint64_t id_ = 0;
  std::shared_ptr<const Change> change_;
  struct Memo;
  std::shared_ptr<Memo> memo_ = new_memo();

  static std::shared_ptr<Memo> new_memo();
  std::shared_ptr<const void> find_memo(std::type_index type, const void* node) const;
  std::shared_ptr<const void> keep_memo(std::type_index type, const void* node,
                                        std::shared_ptr<const void> value) const;

  static SyntaxTree parse(std::string text, bool walk_depth, const std::vector<TextRange>& skipped = {});
  // Parses `new_text` over a copy of this tree with `edits` applied.
  SyntaxTree parse_edited(std::string new_text, const std::vector<TSInputEdit>& edits) const;
  // This tree with `edit` applied and nothing parsed, when the edit lies inside one token that a
  // parse would read as the same kind of token (see syntax.cpp); `new_text` is then taken.
  std::optional<SyntaxTree> edited_within_token(std::string& new_text, const TSInputEdit& edit) const;
};

// Node helpers. All accept a null node and then answer empty values.
inline bool is_null(TSNode node) { return ts_node_is_null(node); }
inline Kind kind(TSNode node) { return is_null(node) ? Kind::kNone : kind_of_symbol(ts_node_symbol(node)); }
// The grammar's spelling of a node's kind, for messages.
inline std::string_view kind_name(TSNode node) {
  return is_null(node) ? std::string_view{} : ts_node_type(node);
}
inline TextRange range_of(TSNode node) {
  if (is_null(node)) return {};
  return {ts_node_start_byte(node), ts_node_end_byte(node)};
}
inline std::string_view text_of(TSNode node, std::string_view text) {
  if (is_null(node)) return {};
  std::uint32_t start = ts_node_start_byte(node), end = ts_node_end_byte(node);
  if (end > text.size() || start > end) return {};
  return text.substr(start, end - start);
}
inline TSNode field(TSNode node, Field name) {
  return is_null(node) ? node : ts_node_child_by_field_id(node, field_id(name));
}
TSNode parent_of(TSNode node);
std::vector<TSNode> named_children(TSNode node);
// The names of the type parameters an item declares (`<T: Clone, 'a, U = u8, const N: usize>`:
// `T` and `U`), in order.
std::vector<std::string_view> type_parameter_names(TSNode owner, std::string_view text);
std::vector<TSNode> children(TSNode node);
// The first named child of one of the kinds, or null.
TSNode child_of_kind(TSNode node, Kind kind);
// The nearest ancestor (or the node itself) of the kind, or null.
TSNode ancestor_of_kind(TSNode node, Kind kind);
// The smallest named node that holds the byte range.
TSNode named_node_at(TSNode root, TextRange range);
// The node of the exact range and kind (an item found again from its stored range), or null.
TSNode node_with_range(TSNode root, TextRange range, Kind kind);
bool same_node(TSNode a, TSNode b);
// `try!(e)` of 2015-edition code, which the grammar reads as an error (the later keyword `try`)
// before `!(e)`: whether `error` is that error, and whether `unary` is the `!(e)` after it.
bool is_try_gap(TSNode error, std::string_view text);
bool is_try_call(TSNode unary, std::string_view text);
// Whether every syntax error in the tree below `root` is such a `try` (none missing, none other):
// errors that stay inside their expression. True for a tree without errors.
bool errors_are_try_gaps(TSNode root, std::string_view text);

// Names as the grammar spells them: identifiers, type and field identifiers, and the path keywords.
bool is_name_token(Kind kind);
// The name token under or just before a cursor (a cursor at the end of a name still names it).
TSNode name_token_at(TSNode root, std::uint32_t offset);

// The doc comment text of an item node: the `///` and `/** */` comments just before it, in order,
// markers and one leading blank stripped, lines joined with '\n'.
std::string doc_comment_of(TSNode item, std::string_view text);
// Attributes and comments, which may stand between items and what they annotate.
bool is_trivia(Kind kind);
// Of the attributes and comments right before an item (in order), the span of its doc comments:
// from the first one's start to the last one's end, attributes between them; empty when none.
TextRange doc_comment_range(const std::vector<TSNode>& trivia, std::string_view text);
// The doc comment text of such a span, as doc_comment_of gives it.
std::string doc_comment_text(std::string_view span);
// Whether an attribute named `name` (`#[name]`, `#[name = ...]`, `#[name(...)]`) stands before the item.
bool has_attribute(TSNode item, std::string_view text, std::string_view name);
// A function's receiver: `self`, `&self`, `&mut self`, or `self` with its type written out
// (`self: Box<Self>`, a plain parameter to the grammar).
bool is_self_param(TSNode param);
// The receiver among a function's parameters, or a null node.
TSNode self_param_of(TSNode parameters);
// The parameter nodes of a function declaration that a call's arguments fill, in order: the
// receiver among them unless the call is in method syntax.
std::vector<TSNode> call_parameters(TSNode function, bool method_syntax);
// The same among attributes and comments (the comments count for nothing).
bool has_attribute(const std::vector<TSNode>& trivia, std::string_view text, std::string_view name);
// The attribute items directly before the item.
std::vector<TSNode> attributes_of(TSNode item);
// The same, the siblings read once per parent and kept with `tree`, the tree the item is a node of.
std::vector<TSNode> attributes_of(const SyntaxTree& tree, TSNode item);

// Calls `visit(child, trivia)` for every named child of `node` in order, with the attributes and
// comments right before that child, in one walk of the children (asking for each child's previous
// siblings would walk them again, and find the parent from the root).
template <typename Visit>
void for_each_named_child_with_trivia(TSNode node, Visit&& visit) {
  if (is_null(node)) return;
  std::vector<TSNode> trivia;
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      TSNode child = ts_tree_cursor_current_node(&cursor);
      if (!ts_node_is_named(child)) continue;
      visit(child, static_cast<const std::vector<TSNode>&>(trivia));
      if (is_trivia(kind(child))) {
        trivia.push_back(child);
      } else {
        trivia.clear();
      }
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
}

// Source text with runs of white space folded to one blank and comments dropped, for signatures.
std::string collapse_white_space(std::string_view text);

}  // namespace kovix::rust_engine
