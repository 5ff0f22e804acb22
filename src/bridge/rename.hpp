#pragma once
// textDocument/rename in a component, on its latest text, tried in this order: what the markup
// names (a style class or a signal, features/rename.hpp), a component used as an element (its tags
// across the project, the Rust code that names its function and props type when the engine is
// ready, and the file itself), and any other Rust name under the cursor (through the engine's
// references). A new name the renamed thing cannot carry is refused with an error that says why,
// and nothing is edited.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/engine_state.hpp"
#include "features/rename.hpp"
#include "protocol/records.hpp"
#include "protocol/rpc_error.hpp"

namespace kovix::bridge {

// What a rename asks of the server around it.
struct RenameServices {
  EngineAccess engine;  // its client also takes the log messages
  // The latest text of an open document; none when it is not open.
  std::function<asio::awaitable<std::optional<std::string>>(std::string uri)> open_text;
  // The project index's locations of the component named `tag` in the project at `root`: its tags
  // as elements, and its own file as an empty range; none when the lookup fails.
  std::function<asio::awaitable<std::optional<std::vector<lsp::Location>>>(std::filesystem::path root,
                                                                           std::string tag)>
      find_component;
};

// The rename at `at` of the component `uri` whose latest text is `text`. Null when nothing is
// renamed; an invalid-params error when the new name is refused, a request-failed error when the
// name is declared in a library.
asio::awaitable<features::Renamed> rename(const RenameServices& services, const std::string& uri,
                                          const std::string& text, lsp::Position at, std::string new_name);

// The refusal of a rename of the Rust name at `at` of a component (path and latest text) when the
// engine finds it declared in a library; none otherwise, and when the engine is not ready.
asio::awaitable<std::optional<lsp::RpcError>> library_refusal(EngineAccess engine,
                                                              const std::filesystem::path& path,
                                                              const std::string& text,
                                                              const std::optional<std::string>& theme,
                                                              lsp::Position at);

inline constexpr std::string_view kAnalyzerNotReadyMessage =
    "kovix-analyzer: analyzer not ready \xE2\x80\x94 component's Rust references were left unchanged";

// "kovix-analyzer: rename skipped — {} reference(s) couldn't be precisely located ..."
std::string rename_skipped_message(std::uint64_t unmapped);

// The refusal of a rename of `name` (as written under the cursor) declared in a library: the
// standard library or a dependency, whose files are not the user's to edit.
std::string library_rename_refusal(std::string_view name);

// "kovix-analyzer: rename left {} reference(s) outside the workspace's packages unchanged": the
// files of path dependencies outside the workspace are not edited.
std::string rename_outside_message(std::uint64_t outside);

}  // namespace kovix::bridge
