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

// The rename at `at` of the component `uri` whose latest text is `text`. Null where nothing is
// renamed (no name of any kind under the cursor); an invalid-params error when the new name is
// refused, and a request-failed error, saying why, for a Rust name that cannot be renamed (see
// rust_rename_target) or whose new name would change what a name means.
asio::awaitable<features::Renamed> rename(const RenameServices& services, const std::string& uri,
                                          const std::string& text, lsp::Position at, std::string new_name);

// Why a Rust name cannot be renamed, as the request-failed error both prepare-rename and rename
// answer.
struct RustRenameRefusal {
  lsp::RpcError error;
  // The engine could not be asked (no Cargo project, a workspace not loaded yet, a component that
  // does not generate): prepare-rename accepts the name, and the rename says why it cannot go on.
  bool engine_unavailable = false;
};

// The Rust name at `at` of a component as a rename edits it, before any new name is known: every
// reference, placed in this component, another component or a Rust file of the workspace, each
// exactly on the text the engine found. A refusal when any reference or use of the name cannot be
// placed so, or when it is declared in a library. None off the [logic] and [view] Rust lines.
using RustRenameTarget = Result<std::vector<lsp::Location>, RustRenameRefusal>;
asio::awaitable<std::optional<RustRenameTarget>> rust_rename_target(const RenameServices& services,
                                                                    const std::string& uri,
                                                                    const std::string& text,
                                                                    lsp::Position at);

// The refusal of a rename of the Rust name at `at` of a component (path and latest text) when the
// engine finds it declared in a library; none otherwise, and when the engine is not ready.
asio::awaitable<std::optional<lsp::RpcError>> library_refusal(EngineAccess engine,
                                                              const std::filesystem::path& path,
                                                              const std::string& text,
                                                              const std::optional<std::string>& theme,
                                                              lsp::Position at);

inline constexpr std::string_view kAnalyzerNotReadyMessage =
    "kovix-analyzer: analyzer not ready \xE2\x80\x94 component's Rust references were left unchanged";

// Why a rename of `name` (as written under the cursor) cannot be made, each as a sentence the
// editor shows.
namespace rename_refusals {
// Declared in the standard library or a dependency, whose files are not the user's to edit.
std::string in_library(std::string_view name);
// `count` references lie in generated code that no component shows as it is written.
std::string unplaced(std::string_view name, std::uint64_t count);
// `count` references lie in path dependencies outside the workspace's packages.
std::string outside_workspace(std::string_view name, std::uint64_t count);
// `count` uses in the component's Rust code (inside a macro call, say) are not among the
// engine's references.
std::string missed_uses(std::string_view name, std::uint64_t count);
// `count` components give the component's prop of that name by name.
std::string props_given(std::string_view name, std::uint64_t count);
// The name under the cursor is markup (an attribute, a tag), not a name of the Rust code.
std::string not_rust(std::string_view name);
// The engine knows no declaration of the name.
std::string undeclared(std::string_view name);
// No engine to ask: not in a Cargo project, or the component does not generate.
std::string no_engine(std::string_view name);
// The workspace is still loading.
std::string not_ready(std::string_view name);
// The new name would change what a name means: it is declared already where the renamed one is
// used, or used where the renamed one would shadow it.
std::string already_declared(std::string_view new_name);
}  // namespace rename_refusals

// "kovix-analyzer: rename left {} reference(s) outside the workspace's packages unchanged": the
// files of path dependencies outside the workspace are not edited.
std::string rename_outside_message(std::uint64_t outside);

}  // namespace kovix::bridge
