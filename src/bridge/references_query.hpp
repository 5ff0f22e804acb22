#pragma once
// The references of a Rust name under a component position, from the engine, in component
// coordinates. Works on copies: the caller holds no lock across the wait.

#include <asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <string>

#include "bridge/engine_state.hpp"
#include "bridge/result_mapping.hpp"
#include "protocol/outgoing.hpp"
#include "protocol/position.hpp"

namespace kovix::bridge {

// The shared handles an engine question needs.
struct EngineAccess {
  lsp::Client client;
  EngineHandle engine;
  ReloadMarkerHandle reload_marker;
};

// What the references are for. A rename takes only the locations of the workspace's own packages
// (counting the others) and places a location in the component only where the component shows the
// very text the engine found.
enum class ReferencesFor { kReferences, kRename };

// None for a position outside the Rust code of [logic] and [view] (no generated module, no span
// or line-map entry, no Cargo root) and whenever the engine gives no answer. The component is
// generated again after the engine answered, and the answer mapped through that generation.
asio::awaitable<std::optional<MappedLocations>> references_query(EngineAccess engine, std::string uri,
                                                                 std::filesystem::path path, std::string text,
                                                                 std::optional<std::string> theme,
                                                                 lsp::Position position,
                                                                 ReferencesFor purpose = ReferencesFor::kReferences);

}  // namespace kovix::bridge
