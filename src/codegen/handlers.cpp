/*
 * Turns handler attribute values into Rust closures and builder setter calls. Every public entry
 * funnels into handler_closure. It either keeps a written "move" closure or wraps the value in a
 * new one, rewrites signal reads, may prefix a source marker, and finally wraps the closure in
 * clones of the names it captures. Overloads without a context compute those clones from the text
 * alone, while those with one ask the context. setter_call finds the first attribute of a name and
 * chooses between a direct setter and a "maybe_" setter.
 */
#include "codegen/handlers.hpp"

#include "codegen/context.hpp"
#include "codegen/signals.hpp"
#include "codegen/source_map.hpp"
#include "codegen/text_scan.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

constexpr std::string_view kMove = "move";
constexpr std::string_view kSetter = ".{}({})";
constexpr std::string_view kMaybeSetter = ".maybe_{}({}{})";

// The closure after "move" when the value is written "move |...| ...".
std::optional<std::string_view> after_move(std::string_view trimmed) {
  if (!trimmed.starts_with(kMove)) return std::nullopt;
  std::string_view rest = trim_start(trimmed.substr(kMove.size()));
  if (!rest.starts_with('|')) return std::nullopt;
  return rest;
}

bool has_signal_sign(std::string_view value) { return value.find('$') != std::string_view::npos; }

// The marker of the value's trimmed text, which the generated code copies unchanged.
std::string trimmed_value_marker(const component::ViewAttribute& attribute) {
  const std::string_view value = attribute.value;
  const std::string_view trimmed = trim(value);
  // Leading white space is counted so the marker covers only the trimmed text: value "  |e| go()"
  // at offset 10 gives a marker at 12 spanning 8 bytes.
  const std::size_t leading = value.size() - trim_start(value).size();
  return expr_marker(attribute.value_offset + leading, trimmed.size());
}

// The closure of a handler value; with `marked`, a closure written without a signal carries the
// marker of its text.
std::string handler_closure(std::string_view raw, const component::ViewAttribute* marked,
                            const CodegenContext* context) {
  const std::string_view trimmed = trim(raw);
  const bool signals = has_signal_sign(raw);
  std::string closure;
  if (std::optional<std::string_view> moved = after_move(trimmed)) {
    // Already a `move` closure: kept as the closure, not wrapped in one that returns it.
    if (signals) {
      closure = "move " + rewrite_signal_reads(handler_closure_code(*moved), false, *moved);
    } else {
      // With no signals to rewrite, the text is kept exactly as written, so the marker can cover
      // it.
      if (marked) closure = trimmed_value_marker(*marked);
      closure += trimmed;
    }
  } else {
    closure = "move ";
    // Only a bare "|...|" closure without signals gets the marker; every other value is passed
    // through handler_closure_code and signal rewriting first.
    if (marked && !signals && trimmed.starts_with('|')) closure += trimmed_value_marker(*marked);
    closure += rewrite_signal_reads(handler_closure_code(raw), false, raw);
  }
  // Clones are computed from the raw text: with a context, from the locals the function uses
  // again; without one, from the names the text captures.
  const std::vector<std::string> texts = {std::string(raw)};
  return wrap_clones(context ? context->closure_clones(texts) : captured_names(texts, {}), closure);
}

std::string setter_call(const CodegenContext* context,
                        const std::vector<component::ViewAttribute>& attributes, std::string_view name,
                        std::string_view setter) {
  for (const component::ViewAttribute& attribute : attributes) {
    if (attribute.name != name) continue;
    // A '$' sends even a non-closure value down the closure path, since a signal update such as
    // "$count += 1" has to run inside a closure.
    if (is_closure_value(attribute.value) || has_signal_sign(attribute.value))
      return fill(kSetter, {setter, handler_closure(attribute.value, &attribute, context)});
    // Example: setter "on_click" with value " handler " gives ".maybe_on_click(" then the marker
    // then "handler)".
    return fill(kMaybeSetter, {setter, trimmed_value_marker(attribute), trim(attribute.value)});
  }
  // Without an attribute of that name the result is empty, so callers can append it
  // unconditionally.
  return {};
}

}  // namespace

bool is_closure_value(std::string_view value) {
  const std::string_view v = trim_start(value);
  return v.starts_with('|') || after_move(v).has_value();
}

// Passes the attribute for its marker but no context, so clones come only from the names the text
// captures.
std::string closure_value_code(const component::ViewAttribute& attribute) {
  return handler_closure(attribute.value, &attribute, nullptr);
}

std::string move_closure_code(std::string_view value) { return handler_closure(value, nullptr, nullptr); }

std::string setter_call(const std::vector<component::ViewAttribute>& attributes, std::string_view name,
                        std::string_view setter) {
  return setter_call(nullptr, attributes, name, setter);
}

std::string closure_value_code(const CodegenContext& context, const component::ViewAttribute& attribute) {
  return handler_closure(attribute.value, &attribute, &context);
}

std::string move_closure_code(const CodegenContext& context, std::string_view value) {
  return handler_closure(value, nullptr, &context);
}

std::string setter_call(const CodegenContext& context,
                        const std::vector<component::ViewAttribute>& attributes, std::string_view name,
                        std::string_view setter) {
  return setter_call(&context, attributes, name, setter);
}

}  // namespace kovix::codegen
