#pragma once
// The one piece of shared server state. Every field is a separately shared handle with its own
// lock, so a task takes along only the handles it needs.
//
// Lock order: the documents lock is outermost and held alone, never across an await of anything
// but itself; the engine state lock comes before the reload marker lock; the project and
// completion cache locks are taken alone.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "protocol/outgoing.hpp"
#include "runtime/async_rwlock.hpp"
#include "runtime/poisonable_mutex.hpp"
#include "server/seams.hpp"

namespace kovix::server {

struct Backend {
  lsp::Client client;
  std::shared_ptr<runtime::AsyncRwLock<Documents>> documents;
  std::shared_ptr<runtime::PoisonableMutex<EngineState>> engine;
  std::shared_ptr<runtime::PoisonableMutex<std::optional<Project>>> project;
  std::shared_ptr<runtime::PoisonableMutex<CompletionCache>> completion_cache;
  std::shared_ptr<std::atomic<std::uint64_t>> change_counter;
  std::shared_ptr<runtime::PoisonableMutex<ReloadMarker>> reload_marker;

  // Backend::new: every field but the client at its start value.
  static std::shared_ptr<Backend> create(lsp::Client client);
};

}  // namespace kovix::server
