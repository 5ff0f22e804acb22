/*
 * Formats a component document into one fixed layout. The text is parsed first; the logic section
 * goes through rustfmt inside a wrapper function, and the style section, the view tree and the
 * previews are printed again from the parse. Each attribute is written in the first of its
 * candidate forms that is known or tested to read back as the same attribute. The print functions
 * return false when a line cannot be written faithfully. In that case, or when the result does not
 * parse back into the same file, the original text is returned unchanged. The byte-order mark and
 * the line-end style of the input are kept.
 */
#include "component/formatter.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "component/parser.hpp"
#include "component/sections.hpp"
#include "support/number.hpp"
#include "support/process.hpp"
#include "support/unicode.hpp"

namespace kovix::component {
namespace {

// unwrap_rustfmt_output recognises rustfmt's result by a first line of "fn " followed by this
// name.
constexpr std::string_view kWrapperName = "__rsx_fmt_logic_wrapper";
constexpr std::string_view kRustfmtName = "rustfmt";
// Separates the entries of PATH in find_rustfmt.
constexpr char kPathSeparator = ':';

// ---------------------------------------------------------------------------------------------
// Lines

bool holds_non_white_space(std::string_view line) { return !trim(line).empty(); }

// ---------------------------------------------------------------------------------------------
// Finding and running rustfmt

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  // An unset variable or one whose value is not valid UTF-8 both count as absent.
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Requires a regular file that the process may execute. stat follows symbolic links, so a link to
// rustfmt counts, but a directory of that name is skipped.
bool is_executable_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Returns the body of the wrapper function, or none when rustfmt's output does not have the shape
// it was given. That shape is the signature line, body lines indented by four spaces or blank, and
// a line that holds only "}". Returning none makes format_logic give up.
std::optional<std::string> unwrap_rustfmt_output(std::string_view output) {
  const std::vector<std::string_view> lines = split_lines(output);
  if (lines.empty()) return std::nullopt;
  const std::string_view first = trim_start(lines.front());
  if (!first.starts_with("fn ") || !first.substr(3).starts_with(kWrapperName)) return std::nullopt;

  std::size_t closing = lines.size();
  for (std::size_t i = lines.size(); i-- > 1;) {
    if (trim(lines[i]) == "}") {
      closing = i;
      break;
    }
  }
  if (closing == lines.size()) return std::nullopt;

  std::string body;
  for (std::size_t i = 1; i < closing; ++i) {
    std::string_view line = lines[i];
    if (line.starts_with("    ")) {
      line.remove_prefix(4);
    } else if (holds_non_white_space(line)) {
      return std::nullopt;
    }
    // Lines are joined with '\n', and the last one gets no line end. For example, "fn w() {", "
    // let a = 1;", "}" gives "let a = 1;".
    if (i > 1) body += '\n';
    body += line;
  }
  return std::string(trim_end(body));
}

// ---------------------------------------------------------------------------------------------
// Attributes in a form that reads back

std::string quoted_literal(std::string_view prefix, std::string_view text) {
  // The text is escaped by escape_quoted, which read_quoted_string undoes. A prefix of "t" marks a
  // translated literal.
  std::string out(prefix);
  out += '"';
  out += escape_quoted(text);
  out += '"';
  return out;
}

// kFlag is the name alone, kColon is name:value, kParen is name(value), kQuoted is name:"value"
// and kTranslated is name:t"value".
enum class Form { kFlag, kColon, kParen, kQuoted, kTranslated };

std::string write_form(const ViewAttribute& a, Form form) {
  switch (form) {
    case Form::kFlag:
      return a.name;
    case Form::kColon:
      return a.name + ":" + a.value;
    case Form::kParen:
      return a.name + "(" + a.value + ")";
    case Form::kQuoted:
      return a.name + ":" + quoted_literal("", a.value);
    case Form::kTranslated:
      return a.name + ":" + quoted_literal("t", a.value);
  }
  // Reached only for a value outside the listed enumerators.
  return a.name;
}

// True for a value that starts, after white space, with '|', or with "move" then optional white
// space and '|'. For example, "move |x| f(x)" is a closure.
bool is_closure(std::string_view value) {
  const std::string_view v = trim_start(value);
  if (v.starts_with('|')) return true;
  return v.starts_with("move") && trim_start(v.substr(4)).starts_with('|');
}

// The forms to try, the canonical one first.
std::vector<Form> candidate_forms(const ViewAttribute& a) {
  if (a.translated) return {Form::kTranslated};
  if (a.quoted) return {Form::kQuoted};
  // An empty value is written as a bare flag when it can be. "name:" and "name()" are fallbacks
  // for the places a flag cannot stand, such as before the tag.
  if (a.value.empty()) return {Form::kFlag, Form::kColon, Form::kParen};
  // read_element_line rejects a closure in the colon form, so these values try the parenthesized
  // form first.
  if (is_closure(a.value) || a.name.starts_with("on_") || a.name == "hover_style" ||
      a.name == "active_style") {
    return {Form::kParen, Form::kColon};
  }
  return {Form::kColon, Form::kParen};
}

// A non-empty name made only of ASCII letters, digits, '_', '-' and '.'.
bool is_plain_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Forms that read back by construction, without asking the parser: the common case.
bool known_to_read_back(const ViewAttribute& a, Form form) {
  // Any other name could hold ':', '(' or white space and change how the token splits, so only a
  // reparse can tell.
  if (!is_plain_name(a.name)) return false;
  switch (form) {
    case Form::kFlag:
      return true;
    case Form::kQuoted:
    case Form::kTranslated:
      return a.name != "transition";  // its colon form takes the rest of the line as written
    // A colon value reads back as written when it is a single token of printable ASCII. It must
    // have no white space, brackets, quote or bar that would end it, open a literal or form a
    // closure. A leading ':' would make "::", which the lexer keeps inside the name. A '#' value
    // must be a valid hex colour, or check_hex_value would reject the line.
    case Form::kColon: {
      const std::string_view v = a.value;
      if (a.name == "transition" || v.empty() || v.front() == ':') return false;
      if (v.front() == '#' && !is_hex_color(v)) return false;
      for (char c : v) {
        const bool ok =
            c > 0x20 && c < 0x7F && c != '(' && c != ')' && c != '[' && c != ']' && c != '"' && c != '|';
        if (!ok) return false;
      }
      return true;
    }
    case Form::kParen: {
      const std::string_view v = a.value;
      // The lexer trims the text between the parentheses, so an outer space would be lost. Inner
      // parentheses and quotes need the parser's literal and depth rules to judge.
      if (!v.empty() && (v.front() == ' ' || v.back() == ' ')) return false;
      for (char c : v) {
        if (c < 0x20 || c >= 0x7F || c == '(' || c == ')' || c == '"') return false;
      }
      return true;
    }
  }
  return false;
}

// Compares what the parser reads, but not source offsets, so a written attribute can equal the one
// read at another position.
bool same_attribute(const ViewAttribute& a, const ViewAttribute& b) {
  return a.name == b.name && a.value == b.value && a.quoted == b.quoted && a.translated == b.translated;
}

// Asks the parser itself: the form on an element line, before the tag when `leading`, otherwise
// after it; unless it is the last thing on the line a flag follows, which it must not swallow.
bool reads_back(const ViewAttribute& a, const std::string& form, bool leading, bool last) {
  // Builds a minimal document around the form with tag "x". For example, a non-leading, non-last
  // form gives "[view]\nx on_click(|e| go(e)) y\n". A leading form gives "[view]\non_click(...) x
  // y\n".
  std::string text = "[view]\n";
  if (leading) {
    text += form + " x y\n";
  } else {
    text += "x " + form + (last ? "\n" : " y\n");
  }
  const auto parsed = parse_component(text);
  // Anything but one element means the form split the line or turned it into another kind of node.
  if (!parsed.ok() || parsed->view.size() != 1) return false;
  const auto* e = parsed->view.front().get_if<ViewElement>();
  if (e == nullptr || e->tag != "x" || !e->classes.empty() || e->text || e->child_params ||
      !e->children.empty()) {
    return false;
  }
  // "y" is written after the form unless it is the last thing on the line, and always when the
  // form leads.
  const bool trailing = leading || !last;
  if (e->attributes.size() != (trailing ? 2u : 1u) || !same_attribute(e->attributes[0], a)) {
    return false;
  }
  if (!trailing) return true;
  const ViewAttribute& y = e->attributes[1];
  return y.name == "y" && y.value.empty() && !y.quoted;
}

std::optional<std::string> write_attribute(const ViewAttribute& a, bool leading, bool last) {
  for (Form form : candidate_forms(a)) {
    if (leading && form == Form::kFlag) continue;  // a leading plain word would become the tag
    std::string text = write_form(a, form);
    // The shortcut only covers forms after the tag. A leading form always goes through the parser,
    // because what comes before the tag is read differently.
    if (!leading && known_to_read_back(a, form)) return text;
    if (reads_back(a, text, leading, last)) return text;
  }
  // None when no form survives; print_element then writes the canonical form and reports the
  // element as not faithful.
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The view tree

void indent(std::string& out, std::size_t depth) { out.append(4 * depth, ' '); }

// Where an element line stands, for the two line kinds that depend on the line before.
struct Placement {
  bool first_below_element = false;  // a bar line here would be the element's child parameters
  bool after_open_if = false;        // an `else` line here would join the `if` before it
};

// A printed `if` chain whose last branch has no `else`: a following `else` line would join it.
bool is_open_if(const ViewNode& node) {
  // Follows else branches that hold exactly one if, which print as "else if", down to the last if
  // of the chain. The chain is open when that if has no else.
  const IfNode* n = node.get_if<IfNode>();
  if (n == nullptr) return false;
  while (n->else_children && n->else_children->size() == 1 && n->else_children->front().is<IfNode>()) {
    n = n->else_children->front().get_if<IfNode>();
  }
  return !n->else_children.has_value();
}

// A line starting this way would be read as something other than an element.
bool misreads_as_other_line(std::string_view line, Placement placement) {
  // The first word is everything up to the first space. "else" only misreads right after an open
  // if.
  const std::string_view first = line.substr(0, line.find(' '));
  static constexpr std::array<std::string_view, 4> kKeywords = {"if", "for", "match", "let"};
  for (std::string_view k : kKeywords) {
    if (first == k) return true;
  }
  if (placement.after_open_if && first == "else") return true;
  // A line with at least two bars, as the first line below an element, would be read as that
  // element's child parameters.
  if (placement.first_below_element && line.starts_with('|') && line.find('|', 1) != line.npos) {
    return true;
  }
  // A line starting with "//" would be read as a comment, and a header line would start a new
  // section.
  return line.starts_with("//") || is_header_line(line);
}

bool print_node(const ViewNode& node, std::size_t depth, Placement placement, std::string& out);

bool print_nodes(const ViewNodes& nodes, std::size_t depth, bool below_element, std::string& out) {
  bool ok = true;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // The first node below an element without child parameters and any node after an open if get
    // the placement that restricts them.
    const Placement placement{below_element && i == 0, i > 0 && is_open_if(nodes[i - 1])};
    // The result is combined after the call, so every node is still printed after a failure.
    ok = print_node(nodes[i], depth, placement, out) && ok;
  }
  return ok;
}

void join(std::string& line, std::string_view part) {
  if (!line.empty()) line += ' ';
  line += part;
}

bool print_element(const ViewElement& e, std::size_t depth, Placement placement, std::string& out) {
  bool ok = true;
  std::string text;
  if (e.text) text = quoted_literal(e.text_translated ? "t" : "", *e.text);

  // When lead_with_first is set, the first attribute is written before the tag. A failed attribute
  // clears ok and falls back to its canonical form, so the line stays complete.
  auto attributes = [&](bool lead_with_first) {
    std::vector<std::string> written;
    for (std::size_t i = 0; i < e.attributes.size(); ++i) {
      const bool leading = lead_with_first && i == 0;
      const bool last = i + 1 == e.attributes.size();
      std::optional<std::string> form = write_attribute(e.attributes[i], leading, last);
      if (!form) {
        ok = false;
        form = write_form(e.attributes[i], candidate_forms(e.attributes[i]).front());
      }
      written.push_back(std::move(*form));
    }
    return written;
  };
  auto tag_and_classes = [&](std::string& line) {
    join(line, e.tag);
    for (const std::string& c : e.classes) join(line, "@" + c);
  };

  std::string line;
  // The canonical order is tag, classes, text literal, attributes.
  tag_and_classes(line);
  if (!text.empty()) join(line, text);
  std::vector<std::string> written = attributes(false);
  for (const std::string& a : written) join(line, a);

  // A tag such as `if`, `//x` or `|p|` can only stand after something on its line.
  if (misreads_as_other_line(line, placement)) {
    line.clear();
    // With a text literal, the literal goes first. The lexer leaves the tag pending after a
    // literal, so `"Go" if` reads as an element tagged "if".
    if (!text.empty()) {
      join(line, text);
      tag_and_classes(line);
      for (const std::string& a : written) join(line, a);
    } else if (!e.attributes.empty()) {
      written = attributes(true);
      join(line, written.front());
      tag_and_classes(line);
      for (std::size_t i = 1; i < written.size(); ++i) join(line, written[i]);
    }
    // Neither order helps, either because the element has no text or attributes or because the
    // reordered line still misreads. The tag is then written anyway and the element is reported as
    // not faithful.
    if (line.empty() || misreads_as_other_line(line, placement)) {
      ok = false;
      if (line.empty()) tag_and_classes(line);
    }
  }

  indent(out, depth);
  out += line;
  out += '\n';
  // Child parameters go on their own line one level deeper, between bars.
  if (e.child_params) {
    indent(out, depth + 1);
    out += '|';
    out += *e.child_params;
    out += "|\n";
  }
  // Only without a child-parameter line is the first child the first line below the element, where
  // a bar line would misread.
  return print_nodes(e.children, depth + 1, !e.child_params, out) && ok;
}

// An absent value and a blank one both become none. Printing and comparison therefore treat them
// as the same.
std::optional<std::string> trimmed_option(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view t = trim(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// An `if` at `depth`; with `continued` its first line follows an "else " already written.
bool print_if(const IfNode& node, std::size_t depth, bool continued, std::string& out) {
  // A continued if is already on a line that holds "else ", so it gets no indent of its own.
  if (!continued) indent(out, depth);
  out += "if ";
  out += node.condition;
  out += '\n';
  bool ok = print_nodes(node.then_children, depth + 1, false, out);
  if (!node.else_children) return ok;
  const ViewNodes& branch = *node.else_children;
  indent(out, depth);
  // An else branch holding a single if prints as "else if" at the same depth and recurses down the
  // chain.
  if (branch.size() == 1 && branch.front().is<IfNode>()) {
    out += "else ";
    return print_if(*branch.front().get_if<IfNode>(), depth, true, out) && ok;
  }
  out += "else\n";
  return print_nodes(branch, depth + 1, false, out) && ok;
}

bool print_for(const ForNode& node, std::size_t depth, std::string& out) {
  indent(out, depth);
  out += "for ";
  out += node.pattern;
  out += " in ";
  out += node.iterable;
  // Blank options are left out. gap is written as "gap:" and row_height after the word "virtual".
  if (auto key = trimmed_option(node.key)) out += " key " + *key;
  if (auto gap = trimmed_option(node.gap)) out += " gap:" + *gap;
  if (auto rows = trimmed_option(node.row_height)) out += " virtual row_height:" + *rows;
  out += '\n';
  return print_nodes(node.children, depth + 1, false, out);
}

bool print_match(const MatchNode& node, std::size_t depth, std::string& out) {
  indent(out, depth);
  out += "match ";
  out += node.scrutinee;
  if (node.binding) out += " as " + *node.binding;
  if (auto key = trimmed_option(node.key)) out += " key " + *key;
  out += '\n';
  bool ok = true;
  // Arm patterns sit one level below the match and their bodies two levels below.
  for (const MatchArm& arm : node.arms) {
    indent(out, depth + 1);
    out += arm.pattern;
    out += '\n';
    ok = print_nodes(arm.children, depth + 2, false, out) && ok;
  }
  return ok;
}

bool print_node(const ViewNode& node, std::size_t depth, Placement placement, std::string& out) {
  if (const auto* e = node.get_if<ViewElement>()) return print_element(*e, depth, placement, out);
  if (const auto* n = node.get_if<IfNode>()) return print_if(*n, depth, false, out);
  if (const auto* n = node.get_if<ForNode>()) return print_for(*n, depth, out);
  if (const auto* n = node.get_if<MatchNode>()) return print_match(*n, depth, out);
  // Any node that is not an element, if, for or match is printed as its own text, as a let
  // statement or else as a comment.
  indent(out, depth);
  if (const auto* n = node.get_if<LetNode>()) {
    out += n->statement;
  } else {
    out += node.get_if<CommentNode>()->text;
  }
  out += '\n';
  // Let and comment lines have no layout choice and always print faithfully.
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sections

std::string write_number(float value) { return format_f32_display(value); }

// Colours and raw values are written as read, and numbers through format_f32_display.
std::string write_constant(const StyleConstant& c) {
  std::string out = c.name + ": ";
  if (const auto* color = std::get_if<StyleValue::Color>(&c.value.value)) {
    out += color->text;
  } else if (const auto* number = std::get_if<StyleValue::Number>(&c.value.value)) {
    out += write_number(number->value);
  } else {
    out += std::get<StyleValue::Raw>(c.value.value).text;
  }
  return out;
}

std::string write_class(const StyleClass& c) {
  // The block form cannot hold a class without a name (a bare "@" is no class), nor a key that
  // starts with "@" (its property line would open a class); those keep the inline form, whose
  // tokens never hold white space.
  const bool inline_form =
      c.name.empty() || std::any_of(c.properties.begin(), c.properties.end(),
                                    [](const KeyValue& p) { return p.first.starts_with('@'); });
  // For example, class "card" with pad 4 becomes "@card\n    pad: 4" in block form and "@card:
  // pad:4" in inline form.
  std::string out = "@" + c.name;
  if (inline_form) {
    out += ':';
    for (const auto& [key, value] : c.properties) out += " " + key + ":" + value;
    return out;
  }
  for (const auto& [key, value] : c.properties) out += "\n    " + key + ": " + value;
  return out;
}

std::string write_style(const StyleSheet& style) {
  struct Entry {
    std::size_t line;
    bool is_class;
    std::size_t index;
  };
  std::vector<Entry> entries;
  // Constants and classes are merged by source line. The stable sort keeps their interleaving and
  // puts a constant before a class on the same line.
  for (std::size_t i = 0; i < style.constants.size(); ++i)
    entries.push_back({style.constants[i].line, false, i});
  for (std::size_t i = 0; i < style.classes.size(); ++i) entries.push_back({style.classes[i].line, true, i});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.line < b.line; });

  std::string out = "[style]";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Each class has a blank line before and after it, while consecutive constants stay on
    // adjacent lines. For example, A, B, @c gives "[style]\nA: 1\nB: 2\n\n@c...".
    if (i > 0 && (entries[i].is_class || entries[i - 1].is_class)) out += '\n';
    out += '\n';
    out += entries[i].is_class ? write_class(style.classes[entries[i].index])
                               : write_constant(style.constants[entries[i].index]);
  }
  return out;
}

// Appends the body after a '\n' without its trailing line ends. An empty body leaves only the
// header, so "[view]" stays on its own.
bool write_body(const ViewNodes& nodes, std::string& out) {
  std::string body;
  const bool ok = print_nodes(nodes, 0, false, body);
  const std::string_view trimmed = trim_end(body);
  if (!trimmed.empty()) {
    out += '\n';
    out += trimmed;
  }
  return ok;
}

// The name is always quoted. A pair is written as key:value, or as the key alone when the value is
// empty.
std::string write_preview_header(const PreviewSection& p) {
  std::string out = "[preview ";
  out += quoted_literal("", p.name);
  for (const auto& [key, value] : p.attributes) {
    out += ' ';
    if (value.empty()) {
      out += key.empty() ? ":" : key;  // a lone ":" is the pair of two empty texts
    } else {
      out += key + ":" + value;
    }
  }
  out += ']';
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reading the result back: what is written must parse into the tree it was written from.

bool same_nodes(const ViewNodes& a, const ViewNodes& b);

bool same_node(const ViewNode& a, const ViewNode& b) {
  // After the kinds match, b holds the same alternative, so dereferencing its get_if holds in each
  // branch.
  if (a.value.index() != b.value.index()) return false;
  if (const auto* x = a.get_if<ViewElement>()) {
    const auto& y = *b.get_if<ViewElement>();
    // Offsets and escape positions are not compared, only what the layout can change.
    return x->tag == y.tag && x->classes == y.classes && x->text == y.text &&
           x->text_translated == y.text_translated && x->child_params == y.child_params &&
           std::equal(x->attributes.begin(), x->attributes.end(), y.attributes.begin(), y.attributes.end(),
                      same_attribute) &&
           same_nodes(x->children, y.children);
  }
  if (const auto* x = a.get_if<IfNode>()) {
    const auto& y = *b.get_if<IfNode>();
    if (x->condition != y.condition || !same_nodes(x->then_children, y.then_children)) return false;
    if (x->else_children.has_value() != y.else_children.has_value()) return false;
    return !x->else_children || same_nodes(*x->else_children, *y.else_children);
  }
  if (const auto* x = a.get_if<ForNode>()) {
    const auto& y = *b.get_if<ForNode>();
    return x->pattern == y.pattern && x->iterable == y.iterable &&
           trimmed_option(x->key) == trimmed_option(y.key) &&
           trimmed_option(x->gap) == trimmed_option(y.gap) &&
           trimmed_option(x->row_height) == trimmed_option(y.row_height) &&
           same_nodes(x->children, y.children);
  }
  if (const auto* x = a.get_if<MatchNode>()) {
    const auto& y = *b.get_if<MatchNode>();
    if (x->scrutinee != y.scrutinee || x->binding != y.binding ||
        trimmed_option(x->key) != trimmed_option(y.key) || x->arms.size() != y.arms.size()) {
      return false;
    }
    for (std::size_t i = 0; i < x->arms.size(); ++i) {
      if (x->arms[i].pattern != y.arms[i].pattern || !same_nodes(x->arms[i].children, y.arms[i].children)) {
        return false;
      }
    }
    return true;
  }
  if (const auto* x = a.get_if<LetNode>()) return x->statement == b.get_if<LetNode>()->statement;
  return a.get_if<CommentNode>()->text == b.get_if<CommentNode>()->text;
}

bool same_nodes(const ViewNodes& a, const ViewNodes& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_node);
}

// Numbers are compared so that NaN equals NaN while 0 and -0 differ. A plain == would get both
// wrong and hide a sign lost in writing.
bool same_value(const StyleValue& a, const StyleValue& b) {
  const auto* x = std::get_if<StyleValue::Number>(&a.value);
  const auto* y = std::get_if<StyleValue::Number>(&b.value);
  if (x && y) {
    return (std::isnan(x->value) && std::isnan(y->value)) ||
           (x->value == y->value && std::signbit(x->value) == std::signbit(y->value));
  }
  return a == b;
}

bool same_style(const StyleSheet& a, const StyleSheet& b) {
  auto same_constant = [](const StyleConstant& x, const StyleConstant& y) {
    return x.name == y.name && same_value(x.value, y.value);
  };
  auto same_class = [](const StyleClass& x, const StyleClass& y) {
    // Source lines are not compared, because writing changes them.
    return x.name == y.name && x.properties == y.properties;
  };
  return std::equal(a.constants.begin(), a.constants.end(), b.constants.begin(), b.constants.end(),
                    same_constant) &&
         std::equal(a.classes.begin(), a.classes.end(), b.classes.begin(), b.classes.end(), same_class);
}

// The logic is compared with the text that was written, since rustfmt may change it. Style, view
// and previews are compared with the original parse.
bool reads_back_as(std::string_view formatted, const ComponentFile& file, std::string_view logic) {
  const auto parsed = parse_component(formatted);
  if (!parsed.ok() || parsed->logic != logic || !same_style(parsed->style, file.style) ||
      !same_nodes(parsed->view, file.view) || parsed->previews.size() != file.previews.size()) {
    return false;
  }
  for (std::size_t i = 0; i < file.previews.size(); ++i) {
    const PreviewSection& x = parsed->previews[i];
    const PreviewSection& y = file.previews[i];
    if (x.name != y.name || x.attributes != y.attributes || !same_nodes(x.body, y.body)) return false;
  }
  return true;
}

}  // namespace

// Reads PATH, HOME and USERPROFILE from the running process.
ToolEnvironment ToolEnvironment::from_process() {
  return {environment_text("PATH"), environment_text("HOME"), environment_text("USERPROFILE")};
}

std::optional<std::filesystem::path> find_rustfmt(const ToolEnvironment& environment) {
  // An unset PATH is searched as an empty string, so its single empty entry is skipped.
  const std::string_view path = environment.path ? std::string_view(*environment.path) : "";
  std::size_t start = 0;
  for (;;) {
    // Entries are split on ':', and empty or relative entries are skipped. For example,
    // "/usr/bin::bin" only tries /usr/bin/rustfmt.
    const std::size_t end = std::min(path.find(kPathSeparator, start), path.size());
    const std::filesystem::path entry(path.substr(start, end - start));
    if (!entry.empty() && entry.is_absolute()) {
      std::filesystem::path candidate = entry / kRustfmtName;
      if (is_executable_file(candidate)) return candidate;
    }
    if (end == path.size()) break;
    start = end + 1;
  }

  // HOME is preferred over USERPROFILE, and the fallback is the home's .cargo/bin/rustfmt.
  const std::optional<std::string>& home = environment.home ? environment.home : environment.userprofile;
  if (home) {
    const std::filesystem::path dir(*home);
    if (dir.is_absolute()) {
      std::filesystem::path candidate = dir / ".cargo" / "bin" / kRustfmtName;
      if (is_executable_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::string> format_logic(std::string_view logic, const FormatOptions& options) {
  // An environment in the options replaces the process environment for the search.
  const ToolEnvironment environment =
      options.environment ? *options.environment : ToolEnvironment::from_process();
  const std::optional<std::filesystem::path> rustfmt = find_rustfmt(environment);
  if (!rustfmt) return std::nullopt;

  // Every line goes in four spaces deeper, so that taking four spaces off every body line gives
  // back the lines of a multi-line string literal exactly: rustfmt never re-indents those.
  std::string wrapped = "fn ";
  wrapped += kWrapperName;
  wrapped += "() {\n";
  // Each logic line, the last one included, gets four spaces. For example, "a();\nb()" becomes "fn
  // __rsx_fmt_logic_wrapper() {\n    a();\n    b()\n}\n".
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(logic.find('\n', start), logic.size());
    wrapped += "    ";
    wrapped += logic.substr(start, end - start);
    wrapped += '\n';
    if (end == logic.size()) break;
    start = end + 1;
  }
  wrapped += "}\n";

  ProcessRequest request;
  request.program = *rustfmt;
  request.arguments = {"--edition", "2024", "--emit", "stdout", "--quiet"};
  request.input = wrapped;
  request.time_limit = options.rustfmt_time_limit;
  const auto run = run_process(request);
  // A failed run, a non-zero exit or output that is not UTF-8 gives none, and format_component
  // then keeps the logic as written.
  if (!run.ok() || run->exit_code != 0 || !is_valid_utf8(run->output)) return std::nullopt;

  std::optional<std::string> body = unwrap_rustfmt_output(run->output);
  if (!body) return std::nullopt;
  // The section reads its code from the first non-blank line on, and a header line would end it.
  std::vector<std::string_view> lines = split_lines(*body);
  std::size_t first = 0;
  while (first < lines.size() && !holds_non_white_space(lines[first])) ++first;
  std::string formatted;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (is_header_line(lines[i])) return std::nullopt;
    if (i > first) formatted += '\n';
    formatted += lines[i];
  }
  return formatted;
}

// Only the first line end decides: a '\n' preceded by '\r' means "\r\n". Text with no '\n' gets
// "\n".
std::string_view line_end_of(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// Every '\n' in the text becomes the given line end. The formatter's own output holds only '\n'.
std::string with_line_ends(std::string_view text, std::string_view line_end) {
  if (line_end == "\n") return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') {
      out += line_end;
    } else {
      out += c;
    }
  }
  return out;
}

// Each byte with an entry in kStringEscapes becomes a backslash and its letter, so
// read_quoted_string reads the original bytes back.
std::string escape_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto escape = std::find_if(kStringEscapes.begin(), kStringEscapes.end(),
                                     [&](const StringEscape& e) { return e.byte == c; });
    if (escape != kStringEscapes.end()) {
      out += '\\';
      out += escape->letter;
    } else {
      out += c;
    }
  }
  return out;
}

bool print_view(const ViewNode& node, std::size_t depth, std::string& out) {
  // On its own the node may end up anywhere: assume both neighbours that change how a line reads.
  return print_node(node, depth, Placement{true, true}, out);
}

std::optional<std::string> format_component(std::string_view text) {
  // Default options search the process environment for rustfmt.
  return format_component(text, FormatOptions{});
}

std::optional<std::string> format_component(std::string_view text, const FormatOptions& options) {
  const auto parsed = parse_component(text);
  if (!parsed.ok()) return std::nullopt;
  const ComponentFile& file = *parsed;

  // A byte-order mark stays in front of the first line.
  const std::string_view mark = text.substr(0, byte_order_mark_length(text));
  // A section header seen in the source keeps its section even when the parse left it empty.
  bool seen_logic = false, seen_style = false, seen_view = false;
  for (std::string_view line : split_lines(text.substr(mark.size()))) {
    const std::optional<Header> header = header_of(line);
    seen_logic = seen_logic || header == Header::Logic;
    seen_style = seen_style || header == Header::Style;
    seen_view = seen_view || header == Header::View;
  }

  std::vector<std::string> sections;
  bool faithful = true;

  // Trailing white space of the logic is dropped. When rustfmt is unavailable or fails, the
  // trimmed logic is written unchanged.
  const std::string_view logic = trim_end(file.logic);
  std::string logic_content;
  if (seen_logic || holds_non_white_space(file.logic)) {
    if (!logic.empty()) {
      std::optional<std::string> formatted = format_logic(logic, options);
      logic_content = std::string(trim_end(formatted ? *formatted : logic));
    }
    sections.push_back(logic_content.empty() ? "[logic]" : "[logic]\n" + logic_content);
  }

  // The style section is written when its header was seen or it holds a constant or class.
  if (seen_style || !file.style.constants.empty() || !file.style.classes.empty()) {
    sections.push_back(write_style(file.style));
  }

  if (seen_view || !file.view.empty()) {
    std::string section = "[view]";
    faithful = write_body(file.view, section) && faithful;
    sections.push_back(std::move(section));
  }

  // Every preview is written, in its parsed order.
  for (const PreviewSection& preview : file.previews) {
    std::string section = write_preview_header(preview);
    faithful = write_body(preview.body, section) && faithful;
    sections.push_back(std::move(section));
  }

  // A document with no section formats to its byte-order mark alone.
  if (sections.empty()) return std::string(mark);
  std::string out;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // Sections are separated by a blank line, and the document ends with one line end.
    if (i > 0) out += "\n\n";
    out += sections[i];
  }
  out += '\n';

  // A document the layout cannot write faithfully stays as it is rather than lose anything.
  if (!faithful || !reads_back_as(out, file, logic_content)) return std::string(text);
  // The document keeps its line ends, as rustfmt's newline_style "Auto" does.
  return std::string(mark) + with_line_ends(out, line_end_of(text));
}

}  // namespace kovix::component
