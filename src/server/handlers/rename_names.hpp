#pragma once
// Whether a rename's new name is one the renamed thing can carry. An edit that writes anything
// else (white space, a keyword, an empty string) breaks the component or the Rust code around it,
// so the request is refused with the reason instead.

#include <optional>
#include <string>
#include <string_view>

namespace kovix::server {

enum class RenamedName {
  kStyleClass,    // written after '@' in [style] and [view]
  kSignal,        // declared by `let` in [logic], referenced as `$name` in [view]
  kComponent,     // an element tag, the file stem and the generated function and props type
  kRustName,      // any other Rust name the engine renames: an identifier or a raw identifier
  kRustLifetime,  // a lifetime or a label, written with its quote
};

// Why `name` cannot be the new name of that kind, as a sentence the user can act on; none when it
// can. The name is quoted in the sentence with its control characters escaped and its length cut.
std::optional<std::string> rename_refusal(RenamedName kind, std::string_view name);

// A strict or reserved keyword of any Rust edition up to 2024: `fn`, `self`, `async`, `gen`, ...
// Weak keywords (`union`, `macro_rules`, `raw`, `safe`) are identifiers and do not count.
bool is_rust_keyword(std::string_view word);

}  // namespace kovix::server
