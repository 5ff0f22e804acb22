#pragma once
// What other components need to instantiate a component, read from its text without generating
// it: the fields of its `Props` struct and their kinds, and whether it takes slot children. Also
// the `Props` field parser that the module assembly uses for default values.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "component/model.hpp"
#include "component/vocabulary.hpp"

namespace kovix::codegen {

using component::ComponentInterface;

// Interfaces of the project's components and of the built-in widgets, by the name a tag uses.
using InterfaceMap = std::unordered_map<std::string, ComponentInterface>;

// One parsed `Props` field.
struct PropField {
  std::string name;
  std::string ty;                            // trimmed
  std::optional<std::string> default_value;  // the text after the default "=", trimmed; may be empty
  bool is_option = false;                    // `ty` starts with "Option<" or "Option <"
  friend bool operator==(const PropField&, const PropField&) = default;
};

// The interface of a component text; the empty interface when the text does not parse.
ComponentInterface component_interface(std::string_view text);
// The interface of a component already parsed.
ComponentInterface component_interface(const component::ComponentFile& file);

// The interface with the names that the module generated for the component named `name` (its
// flat name) declares: the function other components call and its Props struct.
ComponentInterface with_module_names(ComponentInterface interface, std::string_view name);

// One field text ("pub count: i32 = 7"); none when it has no "name:" head with an identifier-like
// name.
std::optional<PropField> parse_prop_field(std::string_view text);

// What a closure field type returns, by its last path segment: "String" for
// "Box<dyn Fn() -> String>", "Color" for "Rc<dyn Fn() -> kovix::Color>"; empty for a type that is
// no closure without parameters.
std::string closure_return_type(std::string_view ty);

// The text between a struct's braces cut at its top-level commas; the last piece is always kept
// and no piece is trimmed.
std::vector<std::string> split_prop_fields(std::string_view body);

// Where the `Props` struct is declared in a [logic] text: the line index and byte column of the first
// "struct Props" that stands as code (not inside a string or character literal or a line comment)
// with "struct" and "Props" as whole words.
struct PropsStructAt {
  std::size_t line = 0;
  std::size_t column = 0;
};
std::optional<PropsStructAt> find_props_struct(const std::vector<std::string_view>& logic_lines);

// Whether the nodes hold an element `children`, looking through elements and every branch.
bool view_has_children(const component::ViewNodes& nodes);

}  // namespace kovix::codegen
