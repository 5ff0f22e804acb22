#pragma once
// textDocument/rename in a component, on the latest text, tried in this order: a style class or a
// [logic] signal or memo (edits in this document only), a component used as an element (its tags
// across the project, the Rust code that names its function and props type when the engine is
// ready, and the file itself), and any other Rust name under the cursor (through the engine's
// references). A new name the renamed thing cannot carry is refused with an error response that
// says why (rename_names.hpp), and nothing is edited.

#include <asio/awaitable.hpp>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/records.hpp"
#include "protocol/rpc_error.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// Null when nothing is renamed; an invalid-params error when the new name is refused, a
// request-failed error when the name is declared in a library.
asio::awaitable<HandlerResult> handle_rename(std::shared_ptr<Backend> backend, lsp::RenameParams params);

// A component name that makes a valid file stem and Rust identifier: ASCII letters, digits and
// '_', not beginning with a digit.
bool is_valid_component_name(std::string_view name);

// One text-document edit (version null) per document of the map, each with plain text edits.
std::vector<lsp::TextDocumentEdit> rename_document_edits(
    const std::map<std::string, std::vector<lsp::TextEdit>>& edits);

inline constexpr std::string_view kAnalyzerNotReadyMessage =
    "kovix-analyzer: analyzer not ready \xE2\x80\x94 component's Rust references were left unchanged";

// "kovix-analyzer: rename skipped — {} reference(s) couldn't be precisely located ..."
std::string rename_skipped_message(std::uint64_t unmapped);

// The refusal of a rename of the Rust name at `at` of a component (path and latest text) when the
// engine finds it declared in a library; none otherwise, and when the engine is not ready.
asio::awaitable<std::optional<lsp::RpcError>> library_refusal(std::shared_ptr<Backend> backend,
                                                              const std::filesystem::path& path,
                                                              const std::string& text,
                                                              const std::optional<std::string>& theme,
                                                              lsp::Position at);

// The refusal of a rename of `name` (as written under the cursor) declared in a library: the
// standard library or a dependency, whose files are not the user's to edit.
std::string library_rename_refusal(std::string_view name);

// "kovix-analyzer: rename left {} reference(s) outside the workspace's packages unchanged": the
// files of path dependencies outside the workspace are not edited.
std::string rename_outside_message(std::uint64_t outside);

}  // namespace kovix::server
