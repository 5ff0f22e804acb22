#include "protocol/client_capabilities.hpp"

#include <initializer_list>
#include <string_view>

namespace kovix::lsp {
namespace {

// The member at the end of a path of object members, or null when one of them is missing or not
// an object.
const nlohmann::json* member_at(const nlohmann::json& value, std::initializer_list<std::string_view> path) {
  const nlohmann::json* at = &value;
  for (std::string_view name : path) {
    if (!at->is_object()) return nullptr;
    auto found = at->find(name);
    if (found == at->end()) return nullptr;
    at = &*found;
  }
  return at;
}

bool declared(const nlohmann::json& value, std::initializer_list<std::string_view> path) {
  const nlohmann::json* flag = member_at(value, path);
  return flag != nullptr && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

ClientCapabilities client_capabilities(const nlohmann::json& initialize_params) {
  ClientCapabilities out;
  out.inlay_hint_refresh =
      declared(initialize_params, {"capabilities", "workspace", "inlayHint", "refreshSupport"});
  return out;
}

}  // namespace kovix::lsp
