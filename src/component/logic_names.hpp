#pragma once
// The names `[logic]` binds for the view: the generator declares them in the component function,
// and the checks take a view value that names one for the author's Rust.

#include <string>
#include <string_view>
#include <vector>

namespace kovix::component {

// Rust's `char::is_alphanumeric`: the Alphabetic property or a numeric general category.
bool is_unicode_alphanumeric(char32_t c);

// The names the top-level `let` statements of `[logic]` bind (its least indented lines), patterns
// such as `let (a, mut b) = ...` included, first occurrence first.
std::vector<std::string> logic_let_names(std::string_view logic);

}  // namespace kovix::component
