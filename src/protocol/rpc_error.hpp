#pragma once
// JSON-RPC error objects: written as {"code", "message"} and never with "data".

#include <cstdint>
#include <string>
#include <string_view>

namespace kovix::lsp {

struct RpcError {
  std::int64_t code = 0;
  std::string message;
  friend bool operator==(const RpcError&, const RpcError&) = default;
};

inline constexpr std::int64_t kInvalidParams = -32602;
inline constexpr std::int64_t kMethodNotFound = -32601;
// LSP's RequestFailed: the request was valid, but the server cannot do what it asks.
inline constexpr std::int64_t kRequestFailed = -32803;

inline RpcError invalid_params_error(std::string message) { return {kInvalidParams, std::move(message)}; }
inline RpcError request_failed_error(std::string message) { return {kRequestFailed, std::move(message)}; }
inline RpcError method_not_found_error(std::string_view method) {
  return {kMethodNotFound, "method not found: " + std::string(method)};
}

}  // namespace kovix::lsp
