#include "bridge/diagnostic_mapping.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "bridge/logic_columns.hpp"
#include "bridge/result_mapping.hpp"
#include "component/sections.hpp"
#include "protocol/text.hpp"
#include "rust_engine/ide/questions.hpp"
#include "support/rust_text.hpp"

namespace kovix::bridge {

namespace {

using component::Section;

// The lines of both texts, found once for all the diagnostics of a publication.
struct Texts {
  Texts(std::string_view generated_text, std::string_view component_text)
      : generated(generated_text), component(component_text) {}
  lsp::PositionIndex generated;
  lsp::PositionIndex component;
};

// The whole of component line `line`: its UTF-16 length, never past it.
lsp::Range whole_line(const lsp::PositionIndex& component, std::uint32_t line) {
  const std::string_view text = component.line(line).value_or("");
  return lsp::line_range(line, text, 0, text.size());
}

std::optional<lsp::Range> through_span(const lsp::Range& range, Texts& texts,
                                       const std::vector<codegen::SourceSpan>& spans) {
  const std::optional<std::size_t> start = texts.generated.offset(range.start);
  if (!start) return std::nullopt;
  const std::size_t end = std::max(*start, texts.generated.offset(range.end).value_or(*start));
  for (const codegen::SourceSpan& span : spans) {
    const std::size_t span_end = std::size_t{span.generated_offset} + span.length;
    if (*start < span.generated_offset || *start > span_end) continue;
    const std::size_t from = span.source_offset + (*start - span.generated_offset);
    const std::size_t to = span.source_offset + (std::min(end, span_end) - span.generated_offset);
    return lsp::Range{texts.component.position(from), texts.component.position(to)};
  }
  return std::nullopt;
}

// A view expression that names a signal is written with the "$" left out and, where the signal is
// read, ".get()" after the name; only the name has a span. The code on either side of the name
// is copied as it is: a generated offset in it, on the name's line, is the component offset that
// the bytes both texts share from the span's edge lead to.
std::optional<std::size_t> beside_signal_name(std::size_t at, std::string_view generated_text,
                                              const std::vector<codegen::SourceSpan>& spans,
                                              std::string_view component_text) {
  constexpr std::string_view kRead = ".get()";
  for (const codegen::SourceSpan& span : spans) {
    const std::size_t source = span.source_offset;
    if (source == 0 || source > component_text.size() || component_text[source - 1] != '$') continue;
    if (at > span.generated_offset) {
      std::size_t c = source + span.length;
      std::size_t g = std::size_t{span.generated_offset} + span.length;
      if (generated_text.substr(g).starts_with(kRead) && !component_text.substr(c).starts_with(kRead))
        g += kRead.size();
      while (g < at && c < component_text.size() && g < generated_text.size() &&
             component_text[c] == generated_text[g] && component_text[c] != '\n') {
        ++c;
        ++g;
      }
      if (g == at) return c;
    } else {
      std::size_t c = source - 1;  // the "$"
      std::size_t g = span.generated_offset;
      while (g > at && c > 0 && component_text[c - 1] == generated_text[g - 1] &&
             generated_text[g - 1] != '\n') {
        --c;
        --g;
      }
      if (g == at) return c;
    }
  }
  return std::nullopt;
}

std::optional<lsp::Range> beside_signal(const lsp::Range& range, Texts& texts,
                                        const std::vector<codegen::SourceSpan>& spans) {
  const std::string_view generated_text = texts.generated.text();
  const std::string_view component_text = texts.component.text();
  const std::optional<std::size_t> start = texts.generated.offset(range.start);
  if (!start) return std::nullopt;
  const std::optional<std::size_t> from = beside_signal_name(*start, generated_text, spans, component_text);
  if (!from) return std::nullopt;
  std::size_t to = *from;
  if (const std::optional<std::size_t> end = texts.generated.offset(range.end)) {
    to = std::max(to, beside_signal_name(*end, generated_text, spans, component_text).value_or(*from));
  }
  return lsp::Range{texts.component.position(*from), texts.component.position(to)};
}

class Placer {
 public:
  Placer(std::string_view generated_text, const codegen::LineMap& line_map,
         const std::vector<codegen::SourceSpan>& spans, std::string_view component_text)
      : texts_(generated_text, component_text),
        line_map_(line_map),
        spans_(spans),
        sections_(component::line_sections(component_text)) {}

  lsp::Range place(const lsp::Range& range) const {
    if (std::optional<lsp::Range> exact = through_span(range, texts_, spans_)) return *exact;
    if (std::optional<lsp::Range> copied = beside_signal(range, texts_, spans_)) return *copied;
    const std::uint32_t g = range.start.line;
    if (g < line_map_.size() && line_map_[g]) {
      const std::uint32_t line = *line_map_[g];
      if (section_of(line) == Section::Logic) {
        if (const std::optional<std::string_view> generated = texts_.generated.line(g)) {
          if (auto columns = logic_line_range_to_component(
                  *generated, g, texts_.component.line(line).value_or(""), line, range, true))
            return *columns;
        }
      }
      return whole_line(texts_.component, line);
    }
    return whole_line(texts_.component, line_for_unmapped(g));
  }

  // The offset of a generated position, the text's end when there is none.
  std::size_t generated_offset(lsp::Position p) const {
    return texts_.generated.offset(p).value_or(texts_.generated.text().size());
  }

  // Whether generated line `g` is written from a line of [logic].
  bool on_logic_line(std::uint32_t g) const {
    return g < line_map_.size() && line_map_[g] && section_of(*line_map_[g]) == Section::Logic;
  }

 private:
  Section section_of(std::uint32_t line) const {
    return line < sections_.size() ? sections_[line]
                                   : component::section_at_line(texts_.component.text(), line);
  }

  std::uint32_t line_for_unmapped(std::uint32_t g) const {
    std::optional<std::uint32_t> above;
    for (std::uint32_t i = std::min<std::size_t>(g, line_map_.size()); i-- > 0;) {
      if (line_map_[i]) {
        above = *line_map_[i];
        break;
      }
    }
    std::optional<std::uint32_t> below;
    for (std::size_t i = std::size_t{g} + 1; i < line_map_.size(); ++i) {
      if (line_map_[i]) {
        below = *line_map_[i];
        break;
      }
    }
    if (!below) return above.value_or(0);
    const Section section = section_of(*below);
    if (above && section_of(*above) == section) return *above;
    // The header of the section the line below lies in.
    for (std::uint32_t line = *below;; --line) {
      if (component::is_section_header(texts_.component.line(line).value_or("")) || line == 0) return line;
    }
  }

  // Converting offsets to positions moves the indexes' place, not what they answer.
  mutable Texts texts_;
  const codegen::LineMap& line_map_;
  const std::vector<codegen::SourceSpan>& spans_;
  std::vector<Section> sections_;
};

constexpr std::string_view kSyntaxErrorCode = "syntax-error";
constexpr std::string_view kSyntaxErrorPrefix = "Syntax Error: ";

std::string_view code_of(const lsp::Diagnostic& diagnostic) {
  if (!diagnostic.code) return {};
  const auto* code = std::get_if<std::string>(
      &static_cast<const std::variant<std::int32_t, std::string>&>(*diagnostic.code));
  return code != nullptr ? std::string_view(*code) : std::string_view();
}

// A finding of the compiler's checks (names, members, calls, types), by its code: an error code,
// or an unknown macro's, which the compiler gives none.
bool is_compiler_finding(const lsp::Diagnostic& diagnostic) {
  const std::string_view code = code_of(diagnostic);
  return (code.size() == 5 && code.starts_with("E0")) || code == "unresolved-macro-call";
}

// The props struct the module's component function takes (`pub fn card(props: CardProps, ...)`).
std::string_view props_type_of(std::string_view generated_text) {
  constexpr std::string_view kParameter = "(props: ";
  const std::size_t at = generated_text.find(kParameter);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + kParameter.size();
  std::size_t end = start;
  while (end < generated_text.size() &&
         (std::isalnum(static_cast<unsigned char>(generated_text[end])) || generated_text[end] == '_'))
    ++end;
  return generated_text.substr(start, end - start);
}

// A value the user names that the generated code does not hold, and what to write in its place.
struct MissingValueHint {
  std::string_view name;
  std::string_view hint;
};
constexpr MissingValueHint kMissingValueHints[] = {
    {"theme",
     "the theme's values are read with `use_theme::<Theme>()`, as in `use_theme::<Theme>().primary`"},
};

// The compiler's findings in the user's words: on a line the generator made up with none of the
// user's code, a finding is about the generator's code and goes, and so does one whose message
// still names something the generator made for itself (`__` names); the rest name the user's
// things (`Props`, `count`) and add what to write where the compiler's words alone puzzle.
std::vector<lsp::Diagnostic> user_findings(std::vector<lsp::Diagnostic> diagnostics,
                                           std::string_view generated_text,
                                           const codegen::LineMap& line_map) {
  const std::string_view props_type = props_type_of(generated_text);
  std::vector<lsp::Diagnostic> out;
  out.reserve(diagnostics.size());
  for (lsp::Diagnostic& diagnostic : diagnostics) {
    if (is_compiler_finding(diagnostic)) {
      const std::uint32_t g = diagnostic.range.start.line;
      if (g >= line_map.size() || !line_map[g]) continue;
      diagnostic.message = with_user_names(diagnostic.message, props_type);
      if (diagnostic.message.find("__") != std::string::npos) continue;
      for (const MissingValueHint& h : kMissingValueHints) {
        if (diagnostic.message == "cannot find value `" + std::string(h.name) + "` in this scope")
          diagnostic.message += "\n" + std::string(h.hint);
      }
    }
    out.push_back(std::move(diagnostic));
  }
  return out;
}

bool is_syntax_error(const lsp::Diagnostic& diagnostic) { return code_of(diagnostic) == kSyntaxErrorCode; }

// A message that shows the code it stumbled on, which past the user's code is the generator's.
bool quotes_code(std::string_view message) { return message.starts_with("Syntax Error: unexpected"); }

// The bytes of a line up to the end of its code: without a `//` comment (outside literals) and the
// blanks before it and at the end.
std::size_t code_length(std::string_view line) {
  std::size_t end = line.size();
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t skipped = support::skip_literal_or_comment(line, i);
    if (skipped == i) {
      ++i;
    } else if (line.substr(i).starts_with("//")) {
      end = i;
      break;
    } else {
      i = skipped;
    }
  }
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
  return end;
}

// The [logic] section's lines of a component, header excluded, joined by line feeds.
std::string logic_section_text(std::string_view component_text, const std::vector<Section>& sections) {
  std::string out;
  std::uint32_t line = 0;
  for (std::string_view text : component::split_lines(component_text)) {
    if (line < sections.size() && sections[line] == Section::Logic && !component::is_section_header(text)) {
      out += text;
      out += '\n';
    }
    ++line;
  }
  return out;
}

// A [logic] that does not parse on its own: where the user's code ends, in the module and in the
// component, and what to say about a fault found past that end.
struct LogicFault {
  std::size_t code_end = 0;  // generated offset
  lsp::Position position;    // component position of the same place
  std::string message;       // for an error found past the end
  bool open = false;         // the message names what is left open
};

std::optional<LogicFault> logic_fault(std::string_view generated_text, std::size_t logic_end,
                                      const codegen::LineMap& line_map, std::string_view component_text) {
  logic_end = std::min(logic_end, generated_text.size());
  std::string probe(generated_text.substr(0, logic_end));
  probe += "\n}\n";  // the component function, closed where the view's code would begin
  if (rust_engine::syntax_diagnostics(std::move(probe)).empty()) return std::nullopt;

  const std::vector<Section> sections = component::line_sections(component_text);
  std::optional<LogicFault> fault;
  std::size_t line_start = 0;
  for (std::uint32_t g = 0; line_start < logic_end; ++g) {
    std::size_t line_end = generated_text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = generated_text.size();
    if (g < line_map.size() && line_map[g] && *line_map[g] < sections.size() &&
        sections[*line_map[g]] == Section::Logic) {
      const std::uint32_t line = *line_map[g];
      const std::string_view text = lsp::line_text(component_text, line).value_or("");
      const std::size_t length = code_length(text);
      const std::string_view generated_line = generated_text.substr(line_start, line_end - line_start);
      if (length > 0) {
        LogicFault found;
        found.code_end = line_start + code_length(generated_line);
        found.position = lsp::line_range(line, text, length, 0).start;
        found.message =
            text.substr(0, length).ends_with('.') ? "expected a field name" : "expected an expression";
        fault = std::move(found);
      }
    }
    line_start = line_end + 1;
  }
  if (!fault) return std::nullopt;
  if (std::optional<std::string> open = left_open(logic_section_text(component_text, sections))) {
    fault->message = std::move(*open);
    fault->open = true;
  }
  fault->message.insert(0, kSyntaxErrorPrefix);
  return fault;
}

std::vector<lsp::Diagnostic> place_logic_fault(std::vector<lsp::Diagnostic> diagnostics, const Placer& placer,
                                               const LogicFault& fault) {
  const auto offset = [&](lsp::Position p) { return placer.generated_offset(p); };
  // Inside the user's code: before its end, on a line written from [logic]. An error that starts
  // in the generator's code before it (the component function's head, when a brace of [logic]
  // is left open) is found no nearer to the fault than one past the end.
  const auto inside = [&](const lsp::Diagnostic& d) {
    return is_syntax_error(d) && offset(d.range.start) < fault.code_end &&
           placer.on_logic_line(d.range.start.line);
  };
  const bool inside_reported = std::ranges::any_of(diagnostics, inside);
  bool past_reported = false;
  std::vector<lsp::Diagnostic> out;
  for (lsp::Diagnostic& diagnostic : diagnostics) {
    if (!is_syntax_error(diagnostic)) {
      diagnostic.range = placer.place(diagnostic.range);
      out.push_back(std::move(diagnostic));
      continue;
    }
    if (inside(diagnostic)) {
      const bool reaches_past = offset(diagnostic.range.end) > fault.code_end;
      diagnostic.range = placer.place(diagnostic.range);
      if (reaches_past) {
        if (!(fault.position < diagnostic.range.start)) diagnostic.range.end = fault.position;
        if (quotes_code(diagnostic.message)) diagnostic.message = fault.message;
      }
      out.push_back(std::move(diagnostic));
      continue;
    }
    // Past the user's code: the fault itself the first time, a follow-on of it after that.
    if (inside_reported || past_reported) continue;
    past_reported = true;
    diagnostic.range = {fault.position, fault.position};
    if (fault.open || quotes_code(diagnostic.message)) diagnostic.message = fault.message;
    out.push_back(std::move(diagnostic));
  }
  return out;
}

char opener_of(char closer) { return closer == ')' ? '(' : closer == ']' ? '[' : '{'; }

}  // namespace

std::optional<std::string> left_open(std::string_view code) {
  std::vector<char> open;
  std::size_t i = 0;
  while (i < code.size()) {
    if (const support::RustTextSpan skipped = support::rust_text_at(code, i); skipped.end != i) {
      if (!skipped.closed) {
        if (skipped.kind == support::RustTextKind::kComment) return "unterminated block comment";
        if (skipped.kind == support::RustTextKind::kRawString) return "unterminated raw string";
        return "unterminated double quote string";
      }
      i = skipped.end;
      continue;
    }
    const char c = code[i];
    if (c == '(' || c == '[' || c == '{') {
      open.push_back(c);
    } else if ((c == ')' || c == ']' || c == '}') && !open.empty() && open.back() == opener_of(c)) {
      open.pop_back();
    }
    ++i;
  }
  if (open.empty()) return std::nullopt;
  return std::string("unclosed delimiter `") + open.back() + "`";
}

std::vector<lsp::Diagnostic> place_engine_diagnostics(std::vector<lsp::Diagnostic> diagnostics,
                                                      std::string_view generated_text,
                                                      const codegen::LineMap& line_map,
                                                      const std::vector<codegen::SourceSpan>& spans,
                                                      std::string_view component_text,
                                                      std::optional<std::size_t> logic_end) {
  diagnostics = user_findings(std::move(diagnostics), generated_text, line_map);
  const Placer placer(generated_text, line_map, spans, component_text);
  // The code a syntax error quotes is shown with the names the user wrote (`count`, not the
  // closure's clone `count_rsx_mv`).
  for (lsp::Diagnostic& diagnostic : diagnostics) {
    if (is_syntax_error(diagnostic) && quotes_code(diagnostic.message))
      diagnostic.message = with_user_names(diagnostic.message);
  }
  const bool any_syntax_error = std::ranges::any_of(diagnostics, is_syntax_error);
  if (logic_end && any_syntax_error) {
    if (std::optional<LogicFault> fault = logic_fault(generated_text, *logic_end, line_map, component_text))
      return place_logic_fault(std::move(diagnostics), placer, *fault);
  }
  for (lsp::Diagnostic& diagnostic : diagnostics) diagnostic.range = placer.place(diagnostic.range);
  return diagnostics;
}

}  // namespace kovix::bridge
