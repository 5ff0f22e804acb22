#pragma once
// Inlay hints are asked for by the client, and the engine's answers can change with no document
// changing: a workspace stored after its load or a reload, the library read behind the load, Rust
// files changed on disk. A client that declared `workspace.inlayHint.refreshSupport` is then asked
// to request its hints again (`workspace/inlayHint/refresh`). The request goes out only when the
// client asked for hints since the last one: a client that has not asked since will get the new
// answers when it does, so a burst of changes brings one request, and a client that never asks
// for hints is never asked to refresh them.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "protocol/outgoing.hpp"

namespace kovix::server {

inline constexpr std::string_view kInlayHintRefreshMethod = "workspace/inlayHint/refresh";

// Safe to use from any thread.
class InlayHintRefresh {
 public:
  // What the client declared in `initialize`; off until then.
  void set_supported(bool supported) { supported_.store(supported); }
  // An inlay hint request came in; called before its answer is computed, so that a change made
  // while it is computed still asks again.
  void asked() { asked_.store(true); }
  // The engine's answers may have changed: the client is asked to refresh when it supports that and
  // asked for hints since the last time.
  void answers_changed(const lsp::Client& client);

 private:
  std::atomic<bool> supported_{false};
  std::atomic<bool> asked_{false};
  std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace kovix::server
