#pragma once
// What the server reads of the capabilities a client declares in `initialize`. Clients send large
// capability objects of many shapes, so this reads only the members it knows, leniently: a member
// that is missing, or of another type than the protocol gives it, reads as not supported.

#include <nlohmann/json.hpp>

namespace kovix::lsp {

struct ClientCapabilities {
  bool inlay_hint_refresh = false;  // workspace.inlayHint.refreshSupport
};

// From the params of `initialize` (any value; null or not an object: nothing supported).
ClientCapabilities client_capabilities(const nlohmann::json& initialize_params);

}  // namespace kovix::lsp
