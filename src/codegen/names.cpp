/*
 * Builds the numbered names the generator emits for preview functions and baked statics, and tests
 * whether a name follows any of the generated naming patterns.
 */
#include "codegen/names.hpp"

#include <algorithm>

namespace kovix::codegen {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `name` is something non-empty, then `infix`, then a decimal number.
bool numbered_after_infix(std::string_view name, std::string_view infix) {
  // For an all-digit name find_last_not_of gives npos, so `number` becomes 0. For "x" + infix +
  // "12" it is the index of the '1'. Without trailing digits it equals the size and is rejected
  // next.
  const std::size_t number = name.find_last_not_of("0123456789") + 1;
  if (number == name.size()) return false;
  name.remove_suffix(name.size() - number);
  // Strictly longer than the infix, so something must come before it.
  return name.size() > infix.size() && name.ends_with(infix);
}

// `name` is `prefix`, an underscore and a decimal number.
bool numbered_after_prefix(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  // At least one digit must follow the underscore, so the prefix plus "_" alone does not match.
  return name.size() > 1 && name.front() == '_' && std::all_of(name.begin() + 1, name.end(), is_digit);
}

}  // namespace

std::string preview_function_name(std::string_view snake, std::size_t index) {
  return std::string(snake) + std::string(kPreviewFunctionInfix) + std::to_string(index);
}

std::string baked_static_name(std::string_view prefix, std::size_t index) {
  return std::string(prefix) + "_" + std::to_string(index);
}

bool is_generated_name(std::string_view name) {
  if (name.starts_with(kGeneratedPrefix)) return true;
  // The strict length checks keep a name that is only the suffix from counting as generated.
  if (name.size() > kMovedNameSuffix.size() && name.ends_with(kMovedNameSuffix)) return true;
  if (name.size() > kPreviewEntriesSuffix.size() && name.ends_with(kPreviewEntriesSuffix)) return true;
  return numbered_after_infix(name, kPreviewFunctionInfix) ||
         numbered_after_prefix(name, kBakedImagePrefix) || numbered_after_prefix(name, kBakedSvgPrefix);
}

}  // namespace kovix::codegen
