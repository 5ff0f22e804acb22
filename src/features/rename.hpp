#pragma once
// The markup's side of a rename: the new names each kind of renamed thing can carry, the renames
// the component text alone answers (a style class or a signal, in this document), the tag of a
// component to rename, and the range prepare-rename selects. Rust names are the engine's
// (bridge/rename.hpp).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/records.hpp"
#include "protocol/rpc_error.hpp"
#include "support/result.hpp"

namespace kovix::features {

enum class RenamedName {
  kStyleClass,    // written after '@' in [style] and [view]
  kSignal,        // declared by `let` in [logic], referenced as `$name` in [view]
  kComponent,     // an element tag, the file stem and the generated function and props type
  kRustName,      // any other Rust name the engine renames: an identifier or a raw identifier
  kRustLifetime,  // a lifetime or a label, written with its quote
};

// Why `name` cannot be the new name of that kind, as a sentence the user can act on; none when it
// can. An edit that writes anything else (white space, a keyword, an empty string) breaks the
// component or the Rust code around it. The name is quoted in the sentence with its control
// characters escaped and its length cut.
std::optional<std::string> rename_refusal(RenamedName kind, std::string_view name);

// The refusal as the request's error (invalid params); none when the name can be carried.
std::optional<lsp::RpcError> refused(RenamedName kind, std::string_view name);

// The refusal of a rename to `name` where the new name would change what a name means.
std::string name_in_use_refusal(std::string_view name);

// The refusal of a style class rename to `name` (without its '@') where the component already
// declares or uses a class of that name.
std::string class_exists_refusal(std::string_view name);

// A strict or reserved keyword of any Rust edition up to 2024: `fn`, `self`, `async`, `gen`, ...
// Weak keywords (`union`, `macro_rules`, `raw`, `safe`) are identifiers and do not count.
bool is_rust_keyword(std::string_view word);

// A component name that makes a valid file stem and Rust identifier: ASCII letters, digits and
// '_', not beginning with a digit.
bool is_valid_component_name(std::string_view name);

// A rename's answer: a workspace edit, none when nothing is renamed, or the refusal of a new name
// that the renamed thing cannot carry.
using Renamed = Result<std::optional<lsp::WorkspaceEdit>, lsp::RpcError>;
inline Renamed nothing_renamed() { return Renamed(std::optional<lsp::WorkspaceEdit>()); }

// Text edits by document URI.
using EditMap = std::map<std::string, std::vector<lsp::TextEdit>>;

// One text-document edit (version null) per document of the map, each with plain text edits.
std::vector<lsp::TextDocumentEdit> rename_document_edits(const EditMap& edits);

// A component used as an element, to be renamed across the project: its tag as written.
struct ComponentTag {
  std::string tag;
};

// The rename at `at` of what the markup names, tried in this order: a style class, then a signal
// or memo declared in [logic] (the edits of this document, none when it has no occurrence), then a
// component used as an element (its tag). A new name the thing cannot carry is refused, and so is
// a class or signal name the component has already. None when the position holds none of them.
std::optional<std::variant<Renamed, ComponentTag>> rename_in_markup(const std::string& uri,
                                                                    std::string_view text, lsp::Position at,
                                                                    std::string_view new_name);

// Whether the position holds a name rename_in_markup renames.
bool is_markup_name_at(std::string_view text, lsp::Position at);

// The range prepare-rename answers for a text: the markup name's range, else on a [logic] or
// [view] line the identifier touching the cursor.
std::optional<lsp::Range> prepare_rename_range(std::string_view text, lsp::Position at);

}  // namespace kovix::features
