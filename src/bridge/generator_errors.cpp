#include "bridge/generator_errors.hpp"

#include <algorithm>
#include <utility>

#include "protocol/text.hpp"
#include "support/unicode.hpp"

namespace kovix::bridge {

namespace {

constexpr std::string_view kCompileError = "compile_error!(";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The component line of module line `line`, looking upwards past lines the map gives none for.
std::uint32_t component_line_of(const codegen::LineMap& line_map, std::size_t line) {
  for (std::size_t at = std::min(line + 1, line_map.size()); at > 0; --at) {
    if (line_map[at - 1]) return *line_map[at - 1];
  }
  return 0;
}

}  // namespace

std::optional<DecodedLiteral> decode_rust_string_literal(std::string_view literal) {
  if (literal.empty() || literal.front() != '"') return std::nullopt;
  DecodedLiteral out;
  std::size_t i = 1;
  while (i < literal.size()) {
    const char c = literal[i];
    if (c == '"') {
      out.length = i + 1;
      return out;
    }
    if (c != '\\') {
      out.value += c;
      ++i;
      continue;
    }
    if (i + 1 >= literal.size()) return std::nullopt;
    const char e = literal[i + 1];
    i += 2;
    switch (e) {
      case 'n': out.value += '\n'; break;
      case 't': out.value += '\t'; break;
      case 'r': out.value += '\r'; break;
      case '0': out.value += '\0'; break;
      case '"': out.value += '"'; break;
      case '\'': out.value += '\''; break;
      case '\\': out.value += '\\'; break;
      case 'x': {
        if (i + 2 > literal.size()) return std::nullopt;
        const int high = hex_value(literal[i]);
        const int low = hex_value(literal[i + 1]);
        if (high < 0 || high > 7 || low < 0) return std::nullopt;
        out.value += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      case 'u': {
        if (i >= literal.size() || literal[i] != '{') return std::nullopt;
        char32_t code = 0;
        std::size_t digits = 0;
        ++i;
        while (i < literal.size() && literal[i] != '}') {
          if (literal[i] == '_') {
            ++i;
            continue;
          }
          const int v = hex_value(literal[i]);
          if (v < 0 || ++digits > 6) return std::nullopt;
          code = code * 16 + static_cast<char32_t>(v);
          ++i;
        }
        if (i >= literal.size() || digits == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
          return std::nullopt;
        ++i;
        append_utf8(out.value, code);
        break;
      }
      case '\n': {
        // A line continuation: the line feed and the white space after it are no part of the value.
        while (i < literal.size() && (literal[i] == ' ' || literal[i] == '\t' || literal[i] == '\n' ||
                                      literal[i] == '\r'))
          ++i;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::vector<lsp::Diagnostic> generator_diagnostics(std::string_view module, const codegen::LineMap& line_map,
                                                   std::string_view component_text) {
  std::vector<lsp::Diagnostic> out;
  std::size_t line = 0;
  std::size_t line_start = 0;
  std::size_t counted_to = 0;
  for (std::size_t at = module.find(kCompileError); at != std::string_view::npos;
       at = module.find(kCompileError, at + 1)) {
    // Lines are counted on from the previous find, so the whole scan is one pass.
    for (; counted_to < at; ++counted_to) {
      if (module[counted_to] == '\n') {
        ++line;
        line_start = counted_to + 1;
      }
    }
    if (module.substr(line_start, at - line_start).find("//") != std::string_view::npos) continue;
    std::size_t literal = at + kCompileError.size();
    while (literal < module.size() && (module[literal] == ' ' || module[literal] == '\t')) ++literal;
    std::optional<DecodedLiteral> message = decode_rust_string_literal(module.substr(literal));
    if (!message) continue;
    const std::uint32_t component_line = component_line_of(line_map, line);
    const std::string_view text = lsp::line_text(component_text, component_line).value_or("");
    lsp::Diagnostic diagnostic;
    diagnostic.range = lsp::line_range(component_line, text, 0, text.size());
    diagnostic.severity = lsp::DiagnosticSeverity::Error;
    diagnostic.message = std::move(message->value);
    // Several calls with one message on one component line (an element emitted in two places) are
    // one error to the user.
    if (std::ranges::find(out, diagnostic) != out.end()) continue;
    out.push_back(std::move(diagnostic));
  }
  return out;
}

std::vector<lsp::Diagnostic> merge_generator_errors(std::vector<lsp::Diagnostic> component_diagnostics,
                                                    const std::vector<lsp::Diagnostic>& generator_errors,
                                                    std::vector<lsp::Diagnostic> engine_diagnostics) {
  std::vector<lsp::Diagnostic> out = std::move(component_diagnostics);
  out.insert(out.end(), generator_errors.begin(), generator_errors.end());
  for (lsp::Diagnostic& diagnostic : engine_diagnostics) {
    const bool repeat = std::ranges::any_of(generator_errors, [&](const lsp::Diagnostic& own) {
      return own.range.start.line == diagnostic.range.start.line && own.message == diagnostic.message;
    });
    if (!repeat) out.push_back(std::move(diagnostic));
  }
  return out;
}

}  // namespace kovix::bridge
