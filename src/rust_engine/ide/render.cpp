#include "rust_engine/ide/render.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace kovix::rust_engine {
namespace {

std::string_view file_text(const Semantics& sema, FileId file) {
  const ParsedFile* parsed = sema.db().file(file);
  return parsed ? std::string_view(parsed->text()) : std::string_view{};
}

bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The end of the string, character or comment that starts at `i`, or `i` when none starts there
// (a lifetime's quote starts none). Raw strings count the hashes that close them.
std::size_t literal_end(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  if (s.substr(i).starts_with("//")) {
    std::size_t end = s.find('\n', i);
    return end == std::string_view::npos ? n : end;
  }
  if (s.substr(i).starts_with("/*")) {
    std::size_t end = s.find("*/", i + 2);
    return end == std::string_view::npos ? n : end + 2;
  }
  const bool word_start = i == 0 || !is_ident_char(s[i - 1]);
  std::size_t j = i;
  if (word_start && j < n && s[j] == 'b') ++j;
  if (word_start && j < n && s[j] == 'r') {
    std::size_t k = j + 1, hashes = 0;
    while (k < n && s[k] == '#') ++k, ++hashes;
    if (k < n && s[k] == '"') {
      std::string close = "\"" + std::string(hashes, '#');
      std::size_t end = s.find(close, k + 1);
      return end == std::string_view::npos ? n : end + close.size();
    }
    return i;
  }
  if (j < n && s[j] == '"' && (j == i || word_start)) {
    for (std::size_t k = j + 1; k < n; ++k) {
      if (s[k] == '\\') {
        ++k;
      } else if (s[k] == '"') {
        return k + 1;
      }
    }
    return n;
  }
  if (j < n && s[j] == '\'' && (j == i || word_start)) {
    if (j + 1 < n && s[j + 1] == '\\') {
      std::size_t end = s.find('\'', j + 2);
      return end == std::string_view::npos ? n : end + 1;
    }
    // One character, of however many bytes, then the closing quote; otherwise a lifetime.
    std::size_t k = j + 1;
    if (k < n) {
      auto lead = static_cast<unsigned char>(s[k]);
      k += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    if (k < n && s[k] == '\'') return k + 1;
  }
  return i;
}

// The end of the attribute (`#[...]`, `#![...]`) that starts at `i`, or `i` when none does.
std::size_t attribute_end_at(std::string_view s, std::size_t i) {
  if (s[i] != '#' || (i > 0 && s[i - 1] == 'r')) return i;
  std::size_t j = s.find_first_not_of(" \t\r\n", i + 1);
  if (j != std::string_view::npos && s[j] == '!') j = s.find_first_not_of(" \t\r\n", j + 1);
  if (j == std::string_view::npos || s[j] != '[') return i;
  int depth = 0;
  while (j < s.size()) {
    std::size_t lit = literal_end(s, j);
    if (lit != j) {
      j = lit;
      continue;
    }
    char c = s[j++];
    if (c == '[' || c == '(' || c == '{') ++depth;
    if ((c == ']' || c == ')' || c == '}') && --depth == 0) return j;
  }
  return s.size();
}

// The source text without its attributes: each becomes one blank, which folds away with the rest.
std::string without_attributes(std::string_view source) {
  std::string out;
  out.reserve(source.size());
  std::size_t i = 0;
  while (i < source.size()) {
    std::size_t lit = literal_end(source, i);
    if (lit != i) {
      out += source.substr(i, lit - i);
      i = lit;
      continue;
    }
    std::size_t attr = attribute_end_at(source, i);
    if (attr != i) {
      out += ' ';
      i = attr;
      continue;
    }
    out += source[i++];
  }
  return out;
}

// Where the word (a keyword) first stands in the text, outside literals; npos when nowhere.
std::size_t find_word(std::string_view text, std::string_view word) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t lit = literal_end(text, i);
    if (lit != i) {
      i = lit;
      continue;
    }
    if (text.substr(i).starts_with(word) && (i == 0 || (!is_ident_char(text[i - 1]) && text[i - 1] != '#')) &&
        (i + word.size() == text.size() || !is_ident_char(text[i + word.size()])))
      return i;
    ++i;
  }
  return std::string_view::npos;
}

// A folded signature's where clause as a reader wants it: without its trailing comma, and, on a
// function, gone when all it says is `Self: Sized`, which trait methods state only so the trait
// stays usable as `dyn Trait` (on a trait the same clause makes it a supertrait, and stays).
std::string tidy_where_clause(std::string sig) {
  std::size_t at = find_word(sig, "where");
  if (at == std::string::npos) return sig;
  while (!sig.empty() && (sig.back() == ',' || sig.back() == ' ')) sig.pop_back();
  std::string_view predicates = std::string_view(sig).substr(std::min(sig.size(), at + 5));
  predicates.remove_prefix(std::min(predicates.size(), predicates.find_first_not_of(' ')));
  const bool function = find_word(std::string_view(sig).substr(0, at), "fn") != std::string_view::npos;
  if ((predicates == "Self: Sized" && function) || predicates.empty()) {
    sig.erase(at);
    while (!sig.empty() && sig.back() == ' ') sig.pop_back();
  }
  return sig;
}

}  // namespace

std::string shown_signature(std::string_view source) {
  std::string sig = collapse_white_space(without_attributes(source));
  while (!sig.empty() && (sig.back() == ';' || sig.back() == ' ' || sig.back() == '{')) sig.pop_back();
  return tidy_where_clause(std::move(sig));
}

namespace {

// The signature of an item from its declaration's text, up to where its body starts.
std::string item_shown_signature(const Item& item, std::string_view text) {
  if (item.kind == ItemKind::kMacroRules) return "macro_rules! " + item.name;
  if (item.signature_end < item.full.start || item.signature_end > text.size()) return "";
  return shown_signature(text.substr(item.full.start, item.signature_end - item.full.start));
}

std::string declaration_shown_signature(TSNode decl, std::string_view text) {
  if (kind(decl) == Kind::kMacroDefinition) return declaration_signature(decl, text);
  TextRange range{range_of(decl).start, signature_end(decl)};
  if (range.end < range.start || range.end > text.size()) return "";
  return shown_signature(text.substr(range.start, range.length()));
}

}  // namespace

std::string symbol_signature(const Semantics& sema, const Symbol& symbol) {
  std::string_view text = file_text(sema, symbol.nav.file);
  switch (symbol.kind) {
    case SymbolKind::kLocal:
    case SymbolKind::kValueParam: {
      Ty ty = sema.type_of_symbol(symbol);
      std::string prefix = symbol.kind == SymbolKind::kLocal ? "let " : "";
      return prefix + symbol.nav.name + (ty.known() && !undecided(ty) ? ": " + ty.text : "");
    }
    case SymbolKind::kSelfParam: {
      Ty ty = sema.type_of_symbol(symbol);
      return ty.known() ? "self: " + ty.text : "self";
    }
    case SymbolKind::kField: {
      TSNode decl = sema.declaration_node(symbol);
      if (kind(decl) == Kind::kFieldDeclaration) return shown_signature(text_of(decl, text));
      Ty ty = sema.type_of_symbol(symbol);
      return symbol.nav.name + ": " + (ty.known() ? ty.text : collapse_white_space(text_of(decl, text)));
    }
    case SymbolKind::kModule:
      return "mod " + symbol.nav.name;
    case SymbolKind::kBuiltinType:
    case SymbolKind::kLabel:
    case SymbolKind::kLifetime:
      return symbol.nav.name;
    case SymbolKind::kTypeParam:
    case SymbolKind::kConstParam: {
      TSNode decl = sema.declaration_node(symbol);
      return is_null(decl) ? symbol.nav.name : shown_signature(text_of(decl, text));
    }
    default: {
      // An item's signature is read from its file's text, with no syntax tree.
      if (symbol.def && symbol.def->kind == Def::Kind::kItem && symbol.def->item.file == symbol.nav.file) {
        if (const Item* item = sema.db().item(symbol.def->item)) return item_shown_signature(*item, text);
      }
      TSNode decl = sema.declaration_node(symbol);
      if (is_null(decl)) return symbol.nav.name;
      return declaration_shown_signature(decl, text);
    }
  }
}

namespace {

// Whether a code block's info string names a Rust example as documentation writes them: no
// language at all, or only the attributes examples take (`ignore`, `no_run`, `edition2021`, ...).
bool is_rust_example(std::string_view info) {
  std::size_t i = 0;
  while (i < info.size()) {
    std::size_t end = info.find_first_of(", \t", i);
    if (end == std::string_view::npos) end = info.size();
    std::string_view word = info.substr(i, end - i);
    const bool known = word.empty() || word == "rust" || word == "ignore" || word == "should_panic" ||
                       word == "no_run" || word == "compile_fail" || word == "test_harness" ||
                       word == "standalone_crate" || word.starts_with("edition") ||
                       (word.size() > 1 && word[0] == 'E' &&
                        word.find_first_not_of("0123456789", 1) == std::string_view::npos);
    if (!known) return false;
    i = end + 1;
  }
  return true;
}

}  // namespace

namespace {

// A link label as references match it: ASCII case and runs of white space do not count.
std::string link_label_key(std::string_view label) {
  std::string key;
  bool space = false;
  for (char c : label) {
    if (c == ' ' || c == '\t') {
      space = !key.empty();
      continue;
    }
    if (space) key += ' ';
    space = false;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// Where the bracketed label starting at `open` closes (the `]`), or npos; a label holds no
// unescaped brackets.
std::size_t label_close(std::string_view line, std::size_t open) {
  for (std::size_t i = open + 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '[') {
      return std::string_view::npos;
    } else if (line[i] == ']') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The label of a link reference definition line (`[label]: destination "title"`), none for any
// other line. Footnotes (`[^1]: ...`) are text the reader sees, not definitions.
std::optional<std::string> link_definition_label(std::string_view trimmed) {
  if (!trimmed.starts_with('[') || trimmed.starts_with("[^")) return std::nullopt;
  std::size_t close = label_close(trimmed, 0);
  if (close == std::string_view::npos || close == 1 || close + 1 >= trimmed.size() ||
      trimmed[close + 1] != ':')
    return std::nullopt;
  if (trimmed.find_first_not_of(" \t", close + 2) == std::string_view::npos) return std::nullopt;
  std::string key = link_label_key(trimmed.substr(1, close - 1));
  if (key.empty()) return std::nullopt;
  return key;
}

// A prose line with the links whose definitions were dropped shown as their text: `[text][label]`,
// `[label][]` and `[label]` become `text` and `label`. Inline links, images, code spans and
// brackets that name no dropped definition stay as written.
std::string unlink_references(std::string_view line, const std::set<std::string>& labels) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      out += line.substr(i, 2);
      i += 2;
      continue;
    }
    if (c == '`') {
      std::size_t run = line.find_first_not_of('`', i) == std::string_view::npos
                            ? line.size() - i
                            : line.find_first_not_of('`', i) - i;
      std::size_t close = line.find(line.substr(i, run), i + run);
      std::size_t stop = close == std::string_view::npos ? i + run : close + run;
      out += line.substr(i, stop - i);
      i = stop;
      continue;
    }
    std::size_t close = c == '[' ? label_close(line, i) : std::string_view::npos;
    if (close != std::string_view::npos && i > 0 && line[i - 1] == '!') {
      // An image, with the reference or the target after its text: kept whole.
      std::size_t stop = close + 1;
      if (stop < line.size() && line[stop] == '[') {
        std::size_t second = label_close(line, stop);
        if (second != std::string_view::npos) stop = second + 1;
      }
      out += line.substr(i, stop - i);
      i = stop;
      continue;
    }
    if (close == std::string_view::npos) {
      out += c;
      ++i;
      continue;
    }
    std::string_view text = line.substr(i + 1, close - i - 1);
    std::size_t after = close + 1;
    std::string_view label = text;
    if (after < line.size() && line[after] == '[') {
      std::size_t second = label_close(line, after);
      if (second != std::string_view::npos) {
        if (second > after + 1) label = line.substr(after + 1, second - after - 1);
        after = second + 1;
      }
    } else if (after < line.size() && (line[after] == '(' || line[after] == ':')) {
      after = std::string_view::npos;
    }
    if (after != std::string_view::npos && labels.count(link_label_key(label))) {
      out += text;
      i = after;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string doc_markdown(std::string_view doc) {
  struct Line {
    std::string text;
    bool prose;
  };
  std::vector<Line> lines;
  // Link reference definitions are where rustdoc learns a link's target; a hover shows neither
  // the raw lines nor dangling brackets for them.
  std::set<std::string> labels;
  bool in_code = false, rust = false, after_definition = false;
  std::size_t start = 0;
  while (start <= doc.size()) {
    std::size_t end = doc.find('\n', start);
    if (end == std::string_view::npos) end = doc.size();
    std::string_view line = doc.substr(start, end - start);
    std::string_view trimmed = line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
    bool keep = true, prose = false;
    std::string replaced;
    if (trimmed.starts_with("```")) {
      if (!in_code) {
        in_code = true;
        rust = is_rust_example(trimmed.substr(3));
        if (rust) replaced = std::string(line.substr(0, line.size() - trimmed.size())) + "```rust";
      } else {
        in_code = false;
      }
    } else if (in_code && rust) {
      // Lines an example hides (`# use std::io;`, a lone `#`); `##` shows one `#`.
      if (trimmed == "#" || trimmed.starts_with("# ")) keep = false;
      if (trimmed.starts_with("##")) {
        replaced = std::string(line);
        replaced.erase(line.size() - trimmed.size(), 1);
      }
    } else if (!in_code) {
      prose = true;
      if (auto label = link_definition_label(trimmed)) {
        labels.insert(std::move(*label));
        keep = false;
        after_definition = true;
      } else if (trimmed.empty() && after_definition &&
                 (lines.empty() || (lines.back().prose && lines.back().text.empty()))) {
        // The blank lines that set dropped definitions apart go with them.
        keep = false;
      } else {
        after_definition = false;
      }
    }
    if (keep) lines.push_back(Line{replaced.empty() ? std::string(line) : std::move(replaced), prose});
    if (end == doc.size()) break;
    start = end + 1;
  }
  while (after_definition && !lines.empty() && lines.back().prose && lines.back().text.empty())
    lines.pop_back();
  std::string out;
  out.reserve(doc.size() + 16);
  for (const Line& line : lines) {
    if (!out.empty()) out += '\n';
    out += line.prose && !labels.empty() ? unlink_references(line.text, labels) : line.text;
  }
  return out;
}

std::string symbol_doc(const Semantics& sema, const Symbol& symbol) {
  if (symbol.kind == SymbolKind::kLocal || symbol.kind == SymbolKind::kValueParam ||
      symbol.kind == SymbolKind::kBuiltinType)
    return "";
  // An item's doc comments are read from its file's text, with no syntax tree.
  if (symbol.def && symbol.def->kind == Def::Kind::kItem) {
    const Item* item = sema.db().item(symbol.def->item);
    std::string_view text = file_text(sema, symbol.def->item.file);
    if (item) {
      if (item->doc.end <= item->doc.start || item->doc.end > text.size()) return "";
      return doc_markdown(doc_comment_text(text.substr(item->doc.start, item->doc.length())));
    }
  }
  TSNode decl = sema.declaration_node(symbol);
  if (is_null(decl)) return "";
  return doc_markdown(doc_comment_of(decl, file_text(sema, symbol.nav.file)));
}

}  // namespace kovix::rust_engine

namespace kovix::rust_engine {

std::optional<Callee> resolve_callee(const Semantics& sema, const FileView& view, TSNode call) {
  TSNode function = field(call, Field::kFunction);
  if (kind(function) == Kind::kGenericFunction) function = field(function, Field::kFunction);
  TSNode name{};
  bool method = false;
  switch (kind(function)) {
    case Kind::kFieldExpression:
      name = field(function, Field::kField);
      method = true;
      break;
    case Kind::kScopedIdentifier:
      name = field(function, Field::kName);
      break;
    case Kind::kIdentifier:
      name = function;
      break;
    default:
      break;
  }
  if (is_null(name) || kind(name) == Kind::kIntegerLiteral) return std::nullopt;
  auto symbol = sema.resolve(view, name);
  if (!symbol) return std::nullopt;
  return Callee{*symbol, method};
}

}  // namespace kovix::rust_engine
