#pragma once
// Routing a request's position into the Rust engine. A position on a [view] line goes through the
// component's source spans to a byte offset of its generated module, one on a [logic] line through
// the line map to a generated line. The module is generated afresh for every question, after the
// documents lock has been released: every argument is the request's own copy.

#include <asio/awaitable.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bridge/engine_queries.hpp"
#include "bridge/references_query.hpp"
#include "protocol/position.hpp"
#include "server/backend.hpp"

namespace kovix::server {

using bridge::CompletionQuery;
using bridge::DefinitionQuery;
using bridge::HoverQuery;
using bridge::SignatureHelpQuery;
using bridge::with_engine;

// The engine's answer where only the engine can answer: none without a path, and none off
// [view] and [logic] lines. Instantiated for definition, completion, signature help and hover.
template <typename Query>
asio::awaitable<std::optional<typename Query::Answer>> engine_query(std::shared_ptr<Backend> backend,
                                                                    std::optional<std::filesystem::path> path,
                                                                    std::string text,
                                                                    std::optional<std::string> theme,
                                                                    lsp::Position position);

// The engine references of the Rust name at the position, in component coordinates.
asio::awaitable<std::optional<bridge::MappedLocations>> references_query(
    std::shared_ptr<Backend> backend, std::string uri, std::filesystem::path path, std::string text,
    std::optional<std::string> theme, lsp::Position position,
    bridge::ReferencesFor purpose = bridge::ReferencesFor::kReferences);

}  // namespace kovix::server
