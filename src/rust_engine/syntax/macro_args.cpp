#include "rust_engine/syntax/macro_args.hpp"

#include <algorithm>
#include <array>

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

// Blanks the `!` of every standard macro call below `root` (the name itself for `vec![...]`, which
// reads as an array), and turns braces around arguments into parentheses.
bool rewrite_calls(TSNode root, std::string& text, std::vector<MacroCall>& calls) {
  bool changed = false;
  std::vector<TSNode> stack{root};
  while (!stack.empty()) {
    TSNode n = stack.back();
    stack.pop_back();
    if (kind(n) == "macro_invocation") {
      TSNode path = field(n, "macro");
      TSNode last = kind(path) == "scoped_identifier" ? field(path, "name") : path;
      // A copy: the name's bytes are blanked below.
      std::string name(text_of(last, text));
      TSNode args = child_of_kind(n, "token_tree");
      TextRange a = range_of(args);
      if (info_of(name) && !is_null(args) && a.end > a.start + 1 && a.end <= text.size()) {
        std::uint32_t from = range_of(last).end;
        for (std::uint32_t i = from; i < a.start; ++i) {
          if (text[i] == '!') text[i] = ' ';
        }
        if (text[a.start] == '[') {
          for (std::uint32_t i = range_of(n).start; i < from; ++i) {
            if (text[i] != '\n') text[i] = ' ';
          }
        } else if (text[a.start] == '{') {
          text[a.start] = '(';
          text[a.end - 1] = ')';
        }
        calls.push_back(MacroCall{std::move(name), a, TextRange{range_of(n).start, a.end}});
        changed = true;
        continue;
      }
    }
    auto kids = named_children(n);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return changed;
}

}  // namespace

bool is_expression_macro(std::string_view name) { return info_of(name) != nullptr; }

int format_string_index(std::string_view name) {
  const MacroInfo* m = info_of(name);
  return m ? m->format_index : -1;
}

ExpandedFile expand_standard_macros(const SyntaxTree& tree) {
  ExpandedFile out{tree, {}};
  if (!tree.has_tree()) return out;
  std::string text = tree.text();
  TSNode root = tree.root();
  SyntaxTree current = tree;
  for (int round = 0; round < kMaxRounds; ++round) {
    if (!rewrite_calls(root, text, out.calls)) break;
    current = SyntaxTree::parse(text);
    root = current.root();
  }
  out.tree = current;
  std::sort(out.calls.begin(), out.calls.end(),
            [](const MacroCall& a, const MacroCall& b) { return a.args.start < b.args.start; });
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
