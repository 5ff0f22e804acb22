#include "rust_engine/syntax/macro_args.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

namespace kovix::rust_engine {
namespace {

struct MacroInfo {
  std::string_view name;
  int format_index;
};

constexpr std::array<MacroInfo, 21> kExpressionMacros = {{
    {"format", 0},
    {"format_args", 0},
    {"print", 0},
    {"println", 0},
    {"eprint", 0},
    {"eprintln", 0},
    {"panic", 0},
    {"todo", 0},
    {"unreachable", 0},
    {"unimplemented", 0},
    {"write", 1},
    {"writeln", 1},
    {"assert", 1},
    {"debug_assert", 1},
    {"assert_eq", 2},
    {"assert_ne", 2},
    {"debug_assert_eq", 2},
    {"debug_assert_ne", 2},
    {"vec", -1},
    {"matches", -1},
    {"dbg", -1},
}};

const MacroInfo* info_of(std::string_view name) {
  for (const MacroInfo& m : kExpressionMacros) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// Each round blanks the calls the current tree shows; calls nested in another call's arguments
// appear only once those arguments are read as expressions, so a few rounds read them all.
constexpr int kMaxRounds = 4;

bool ident_start(unsigned char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}
bool ident_char(unsigned char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

// For each name (sorted ranges that do not overlap), the macro call whose path ends in exactly that
// name, or a null node. One walk visits only the nodes around the names, and knows each node's
// parents without asking the tree (which would walk down from the root again).
std::vector<TSNode> calls_named_at(TSNode root, const std::vector<TextRange>& names) {
  std::vector<TSNode> out(names.size());
  if (names.empty() || is_null(root)) return out;
  std::vector<TSNode> path;  // the ancestors of the cursor's node
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  std::size_t k = 0;
  // Moves to the next node after the current one's subtree; false at the end of the tree.
  auto next = [&] {
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) return false;
      path.pop_back();
    }
    return true;
  };
  while (k < names.size()) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    const TextRange r = range_of(node);
    const TextRange want = names[k];
    if (r.end <= want.start) {
      if (!next()) break;
    } else if (r.start > want.start || r.end < want.end) {
      ++k;  // no node holds the name alone
    } else if (r == want && kind(node) == Kind::kIdentifier) {
      TSNode n = node;
      std::size_t up = path.size();
      if (up > 0 && kind(path[up - 1]) == Kind::kScopedIdentifier &&
          same_node(field(path[up - 1], Field::kName), n)) {
        n = path[up - 1];
        --up;
      }
      if (up > 0 && kind(path[up - 1]) == Kind::kMacroInvocation &&
          same_node(field(path[up - 1], Field::kMacro), n))
        out[k] = path[up - 1];
      ++k;
      if (!next()) break;
    } else if (ts_tree_cursor_goto_first_child(&cursor)) {
      path.push_back(node);
    } else {
      ++k;
    }
  }
  ts_tree_cursor_delete(&cursor);
  return out;
}

// Blanks the `!` of every standard macro call that starts inside one of `within` (the name itself
// for `vec![...]`, which reads as an array), and turns braces around arguments into parentheses.
// The calls are found by their `NAME!` in the text and confirmed in the tree, so that only they
// are visited. The bytes it changed go to `changed`; the arguments of the calls it rewrote to
// `rewritten`, where the next round looks for the calls nested in them.
bool rewrite_calls(TSNode root, std::string& text, const std::vector<TextRange>& within,
                   std::vector<MacroCall>& calls, std::vector<TextRange>& changed,
                   std::vector<TextRange>& rewritten) {
  changed.clear();
  rewritten.clear();
  std::vector<TextRange> names;
  for (const TextRange& range : within) {
    for (std::size_t bang = text.find('!', range.start); bang < range.end; bang = text.find('!', bang + 1)) {
      std::size_t name_end = bang;
      while (name_end > range.start && (text[name_end - 1] == ' ' || text[name_end - 1] == '\t' ||
                                        text[name_end - 1] == '\n' || text[name_end - 1] == '\r'))
        --name_end;
      std::size_t name_start = name_end;
      while (name_start > range.start && ident_char(static_cast<unsigned char>(text[name_start - 1])))
        --name_start;
      if (name_start < name_end && info_of(std::string_view(text).substr(name_start, name_end - name_start)))
        names.push_back(
            TextRange{static_cast<std::uint32_t>(name_start), static_cast<std::uint32_t>(name_end)});
    }
  }
  // Runs of changed bytes, none holding a line break.
  auto set = [&](std::uint32_t i, char c) {
    text[i] = c;
    if (!changed.empty() && changed.back().end == i) {
      ++changed.back().end;
    } else {
      changed.push_back(TextRange{i, i + 1});
    }
  };
  const std::vector<TSNode> found = calls_named_at(root, names);
  std::uint32_t done = 0;  // the end of the last call rewritten: the calls inside wait for a round
  for (std::size_t k = 0; k < names.size(); ++k) {
    TSNode n = found[k];
    if (is_null(n) || names[k].start < done) continue;
    TSNode args = child_of_kind(n, Kind::kTokenTree);
    TextRange a = range_of(args);
    if (is_null(args) || a.end <= a.start + 1 || a.end > text.size()) continue;
    std::string name = text.substr(names[k].start, names[k].end - names[k].start);
    const std::uint32_t from = names[k].end;
    if (text[a.start] == '[') {
      for (std::uint32_t i = range_of(n).start; i < from; ++i) {
        if (text[i] != '\n' && text[i] != ' ') set(i, ' ');
      }
    }
    for (std::uint32_t i = from; i < a.start; ++i) {
      if (text[i] == '!') set(i, ' ');
    }
    if (text[a.start] == '{') {
      set(a.start, '(');
      set(a.end - 1, ')');
    }
    calls.push_back(MacroCall{std::move(name), a, TextRange{range_of(n).start, a.end}});
    rewritten.push_back(a);
    done = a.end;
  }
  return !changed.empty();
}

}  // namespace

int format_string_index(std::string_view name) {
  const MacroInfo* m = info_of(name);
  return m ? m->format_index : -1;
}

namespace {

void sort_calls(std::vector<MacroCall>& calls) {
  std::sort(calls.begin(), calls.end(),
            [](const MacroCall& a, const MacroCall& b) { return a.args.start < b.args.start; });
}

// Reads the calls found inside `within` and those nested in them, round after round, each round
// over the last one's tree; `text` is `current`'s text.
void expand_within(SyntaxTree& current, std::string text, std::vector<TextRange> within,
                   std::vector<MacroCall>& calls) {
  std::vector<TextRange> changed;
  std::vector<TextRange> rewritten;
  for (int round = 0; round < kMaxRounds && current.has_tree(); ++round) {
    if (!rewrite_calls(current.root(), text, within, calls, changed, rewritten)) break;
    within.swap(rewritten);
    // Only the calls' nodes are read again; the rest of the tree is the last round's.
    std::sort(changed.begin(), changed.end(),
              [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
    current = current.rewritten(text, changed);
  }
}

bool touches(TextRange r, std::uint32_t from, std::uint32_t to) { return r.start <= to && r.end >= from; }

bool same_call(const MacroCall& a, const MacroCall& b, std::int64_t shift) {
  return a.name == b.name && a.args.start + shift == b.args.start && a.args.end + shift == b.args.end &&
         a.call.start + shift == b.call.start && a.call.end + shift == b.call.end;
}

}  // namespace

ExpandedFile expand_standard_macros(const SyntaxTree& tree) {
  ExpandedFile out{tree, {}};
  if (!tree.has_tree()) return out;
  expand_within(out.tree, tree.text(), {TextRange{0, static_cast<std::uint32_t>(tree.text().size())}},
                out.calls);
  sort_calls(out.calls);
  return out;
}

namespace {

// The outer calls found inside `within` (sorted ranges that do not overlap), in order.
std::vector<MacroCall> outer_calls_within(const SyntaxTree& tree, const std::vector<TextRange>& within) {
  std::vector<MacroCall> calls;
  std::string scratch = tree.text();
  std::vector<TextRange> changed, rewritten;
  rewrite_calls(tree.root(), scratch, within, calls, changed, rewritten);
  return calls;
}

void merge_ranges(std::vector<TextRange>& ranges) {
  std::sort(ranges.begin(), ranges.end(), [](TextRange a, TextRange b) { return a.start < b.start; });
  std::vector<TextRange> merged;
  for (TextRange r : ranges) {
    if (!merged.empty() && r.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, r.end);
    } else {
      merged.push_back(r);
    }
  }
  ranges = std::move(merged);
}

// The outer calls of a reparsed tree from those of the tree before it. Away from the edit and the
// ranges whose syntax changed, the nodes are the old tree's and the text is the same, so the calls
// there are the old ones moved; the rest is looked at again, from the start of each line and of a
// name that may end on it (`println\n!(...)`), and widened by every old call it touches. None when
// a call found again reaches over a kept one: the whole tree is then read.
std::optional<std::vector<MacroCall>> outer_calls_after(const SyntaxTree& tree,
                                                        const std::vector<MacroCall>& before,
                                                        const SyntaxTree::Change& change) {
  const std::string& text = tree.text();
  const auto size = static_cast<std::uint32_t>(text.size());
  const std::int64_t shift = static_cast<std::int64_t>(change.new_end) - change.old_end;
  auto moved = [shift](std::uint32_t at) { return static_cast<std::uint32_t>(at + shift); };
  std::vector<TextRange> again = change.changed;
  again.push_back({change.start, change.new_end});
  std::vector<MacroCall> kept;
  kept.reserve(before.size());
  for (const MacroCall& c : before) {
    if (c.call.end <= change.start) {
      kept.push_back(c);
    } else if (c.call.start >= change.old_end) {
      MacroCall m = c;
      for (TextRange* r : {&m.args, &m.call}) *r = {moved(r->start), moved(r->end)};
      kept.push_back(std::move(m));
    } else {
      again.push_back({std::min(c.call.start, change.start),
                       c.call.end > change.old_end ? moved(c.call.end) : change.new_end});
    }
  }
  for (TextRange& r : again) {
    r.end = std::min(r.end, size);
    r.start = std::min(r.start, r.end);
    while (r.start > 0 && (ident_char(static_cast<unsigned char>(text[r.start - 1])) ||
                           std::string_view(" \t\r\n").find(text[r.start - 1]) != std::string_view::npos))
      --r.start;
    const std::size_t line = r.start == 0 ? std::string::npos : text.rfind('\n', r.start - 1);
    r.start = line == std::string::npos ? 0 : static_cast<std::uint32_t>(line + 1);
    const std::size_t end = text.find('\n', r.end);
    r.end = end == std::string::npos ? size : static_cast<std::uint32_t>(end);
  }
  // A kept call that touches what is looked at again is looked at again with it.
  for (bool grew = true; grew;) {
    grew = false;
    merge_ranges(again);
    std::erase_if(kept, [&](const MacroCall& c) {
      const bool touched = std::any_of(again.begin(), again.end(), [&](TextRange r) {
        return c.call.start <= r.end && c.call.end >= r.start;
      });
      if (touched) {
        again.push_back(c.call);
        grew = true;
      }
      return touched;
    });
  }
  std::vector<MacroCall> found = outer_calls_within(tree, again);
  for (const MacroCall& c : found) {
    const bool over_kept = std::any_of(kept.begin(), kept.end(), [&](const MacroCall& k) {
      return k.call.start < c.call.end && c.call.start < k.call.end;
    });
    if (over_kept) return std::nullopt;
  }
  std::vector<MacroCall> out;
  out.reserve(kept.size() + found.size());
  std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
             std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()),
             std::back_inserter(out),
             [](const MacroCall& a, const MacroCall& b) { return a.call.start < b.call.start; });
  return out;
}

// The outer calls of the trees read lately, by tree id: a change of a large file looks for calls
// only near the edit.
class OuterCallMemo {
 public:
  std::shared_ptr<const std::vector<MacroCall>> find(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.id == id) return e.calls;
    }
    return nullptr;
  }
  void put(std::uint64_t id, std::shared_ptr<const std::vector<MacroCall>> calls) {
    std::vector<Entry> released;  // freed after the lock
    std::lock_guard lock(mutex_);
    entries_.insert(entries_.begin(), Entry{id, std::move(calls)});
    if (entries_.size() > kMaxEntries) {
      std::move(entries_.begin() + kMaxEntries, entries_.end(), std::back_inserter(released));
      entries_.resize(kMaxEntries);
    }
  }

 private:
  static constexpr std::size_t kMaxEntries = 8;
  struct Entry {
    std::uint64_t id = 0;
    std::shared_ptr<const std::vector<MacroCall>> calls;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;  // the latest first
};

}  // namespace

std::vector<MacroCall> outer_calls(const SyntaxTree& tree) {
  if (!tree.has_tree()) return {};
  static OuterCallMemo memo;
  if (auto known = memo.find(tree.id())) return *known;
  std::optional<std::vector<MacroCall>> calls;
  if (const SyntaxTree::Change* change = tree.change()) {
    if (auto before = memo.find(change->from)) calls = outer_calls_after(tree, *before, *change);
  }
  if (!calls)
    calls = outer_calls_within(tree, {TextRange{0, static_cast<std::uint32_t>(tree.text().size())}});
  auto shared = std::make_shared<const std::vector<MacroCall>>(std::move(*calls));
  memo.put(tree.id(), shared);
  return *shared;
}

ExpandedFile expand_standard_macros(const SyntaxTree& tree, std::string_view previous_text,
                                    const ExpandedFile& previous) {
  const std::string& text = tree.text();
  if (!tree.has_tree() || !previous.tree.has_tree() || previous.calls.empty() ||
      transient_parse_scope_open() || previous.tree.text().size() != previous_text.size() ||
      text.size() > UINT32_MAX)
    return expand_standard_macros(tree);
  // The change, as one range: [from, old_to) of the previous text became [from, new_to).
  const std::size_t prefix = common_prefix(text, previous_text);
  const std::size_t suffix =
      common_suffix(text, previous_text, std::min(text.size(), previous_text.size()) - prefix);
  const auto from = static_cast<std::uint32_t>(prefix);
  const auto old_to = static_cast<std::uint32_t>(previous_text.size() - suffix);
  const auto new_to = static_cast<std::uint32_t>(text.size() - suffix);
  const std::int64_t shift = static_cast<std::int64_t>(new_to) - static_cast<std::int64_t>(old_to);

  // The calls of the first round in the new text, against those of the previous one: away from
  // the change they must be the same calls, or the change reached further (a quote or a comment
  // opened) and the whole text is read again.
  const std::vector<MacroCall> first = outer_calls(tree);
  // Where the reading is made afresh: the change and every call that touches it, before or after.
  std::uint32_t start = from;
  std::uint32_t end = new_to;
  for (const MacroCall& c : first) {
    if (touches(c.call, from, new_to)) {
      start = std::min(start, c.call.start);
      end = std::max(end, c.call.end);
    }
  }
  std::vector<const MacroCall*> previous_first;
  std::uint32_t outer_end = 0;
  for (const MacroCall& c : previous.calls) {
    if (c.call.start < outer_end) continue;  // nested in the last outer call
    outer_end = c.call.end;
    if (touches(c.call, from, old_to)) {
      start = std::min(start, c.call.start < from ? c.call.start : from);
      end = std::max<std::uint32_t>(
          end, c.call.end > old_to ? static_cast<std::uint32_t>(c.call.end + shift) : new_to);
    } else {
      previous_first.push_back(&c);
    }
  }
  std::size_t matched = 0;
  for (const MacroCall& c : first) {
    if (touches(c.call, from, new_to)) continue;
    const MacroCall* p = matched < previous_first.size() ? previous_first[matched] : nullptr;
    if (!p || !same_call(*p, c, p->call.start >= old_to ? shift : 0)) return expand_standard_macros(tree);
    ++matched;
  }
  if (matched != previous_first.size()) return expand_standard_macros(tree);
  // The reading widened by the touching calls may take in calls that touch the wider range.
  for (const MacroCall& c : first) {
    if (touches(c.call, start, end) && !touches(c.call, from, new_to)) return expand_standard_macros(tree);
  }
  const auto old_end = static_cast<std::uint32_t>(end - shift);

  // The previous reading, with the fresh range spliced in unread, then read as the first round would.
  const std::string& before = previous.tree.text();
  std::string spliced;
  spliced.reserve(text.size());
  spliced.append(before, 0, start);
  spliced.append(text, start, end - start);
  spliced.append(before, old_end, std::string::npos);
  ExpandedFile out{previous.tree.reparse(spliced), {}};
  for (const MacroCall& c : previous.calls) {
    if (c.call.end <= start) {
      out.calls.push_back(c);
    } else if (c.call.start >= old_end) {
      MacroCall moved = c;
      for (TextRange* r : {&moved.args, &moved.call}) {
        r->start = static_cast<std::uint32_t>(r->start + shift);
        r->end = static_cast<std::uint32_t>(r->end + shift);
      }
      out.calls.push_back(std::move(moved));
    }
  }
  expand_within(out.tree, std::move(spliced), {TextRange{start, end}}, out.calls);
  sort_calls(out.calls);
  return out;
}

const MacroCall* call_with_args(const ExpandedFile& file, TextRange args) {
  auto it = std::lower_bound(file.calls.begin(), file.calls.end(), args.start,
                             [](const MacroCall& c, std::uint32_t start) { return c.args.start < start; });
  if (it == file.calls.end() || it->args != args) return nullptr;
  return &*it;
}

std::vector<Capture> format_captures(std::string_view lit, std::uint32_t literal_start) {
  std::vector<Capture> out;
  std::size_t open = lit.find('"');
  std::size_t close = lit.rfind('"');
  if (open == std::string_view::npos || close <= open) return out;
  bool raw = lit.front() == 'r';
  auto ident_at = [&](std::size_t i) {
    std::size_t j = i;
    if (j < close && ident_start(static_cast<unsigned char>(lit[j]))) {
      while (j < close && ident_char(static_cast<unsigned char>(lit[j]))) ++j;
    }
    return j;
  };
  auto add = [&](std::size_t from, std::size_t to) {
    out.push_back(Capture{TextRange{literal_start + static_cast<std::uint32_t>(from),
                                    literal_start + static_cast<std::uint32_t>(to)},
                          std::string(lit.substr(from, to - from))});
  };
  for (std::size_t i = open + 1; i < close; ++i) {
    char c = lit[i];
    if (c == '\\' && !raw) {
      ++i;
      continue;
    }
    if (c != '{') continue;
    if (i + 1 < close && lit[i + 1] == '{') {
      ++i;
      continue;
    }
    std::size_t end = lit.find('}', i);
    if (end == std::string_view::npos || end > close) break;
    std::size_t name_end = ident_at(i + 1);
    if (name_end > i + 1 && (lit[name_end] == '}' || lit[name_end] == ':') && lit.substr(i + 1, 2) != "r#")
      add(i + 1, name_end);
    // A width or precision taken from a name: `{:>width$}`, `{:.prec$}`.
    std::size_t colon = lit.find(':', i);
    for (std::size_t j = colon; colon < end && j < end; ++j) {
      if (!ident_start(static_cast<unsigned char>(lit[j]))) continue;
      std::size_t k = ident_at(j);
      if (k < end && lit[k] == '$' && (j == 0 || !ident_char(static_cast<unsigned char>(lit[j - 1]))))
        add(j, k);
      j = k;
    }
    i = end;
  }
  return out;
}

}  // namespace kovix::rust_engine
