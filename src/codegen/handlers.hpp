#pragma once
// Event handler values as builder setters: a closure value becomes ".on_x(move ...)", any other
// value an optional handler expression, ".maybe_on_x(...)".

#include <string>
#include <string_view>
#include <vector>

#include "component/model.hpp"

namespace kovix::codegen {

struct CodegenContext;

// Whether the value, after leading white space, is a closure: "|..." or "move" then "|".
bool is_closure_value(std::string_view value);

// The closure of a handler value, its signals cloned: "$count += 1" gives
// "{ let count = count.clone(); move || count.update(|__v| *__v += 1) }". A value already written
// as "move |...| ..." is kept as the closure rather than wrapped in a second one.
std::string closure_value_code(const component::ViewAttribute& attribute);

// The handler value as a `move` closure with its signals cloned, as closure_value_code makes it but
// without a source marker.
std::string move_closure_code(std::string_view value);

// The setter call for the first attribute of that name, or "" without one. Closures, and values
// that use a signal (a handler such as "$count += 1"), go through closure_value_code; any other
// value is passed as an optional handler.
std::string setter_call(const std::vector<component::ViewAttribute>& attributes, std::string_view name,
                        std::string_view setter);

// The same inside a function body: the closure also clones the locals it captures that the
// function uses again (CodegenContext::closure_clones).
std::string closure_value_code(const CodegenContext& context, const component::ViewAttribute& attribute);
std::string move_closure_code(const CodegenContext& context, std::string_view value);
std::string setter_call(const CodegenContext& context,
                        const std::vector<component::ViewAttribute>& attributes, std::string_view name,
                        std::string_view setter);

}  // namespace kovix::codegen
