#pragma once
// The questions, one file each, as plain functions of a snapshot's database. They may throw
// Cancelled at checkpoints; Analysis turns that and every other fault into an answer.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rust_engine/def/database.hpp"
#include "rust_engine/ide/answers.hpp"

namespace kovix::rust_engine {

std::optional<std::vector<NavigationTarget>> goto_definition(const Db& db, FilePosition position);
std::optional<std::vector<ReferenceSearchResult>> find_all_references(
    const Db& db, FilePosition position, ReferenceScope scope = ReferenceScope::kWorkspace);
// The steps of find_all_references. What the name at the position stands for (none for a builtin
// type or no name).
std::optional<Symbol> reference_target(const Db& db, FilePosition position);
// The files that may use it: those whose name index holds its name, of the crates that can name
// the crate declaring it, in file id order.
std::vector<FileId> reference_candidates(const Db& db, const Symbol& target, FilePosition position,
                                         ReferenceScope scope);
// How long a search resolves candidates between two pauses, where a question waiting for the
// engine may go first.
inline constexpr std::chrono::milliseconds kSearchSlice{15};
// What searches read of the files, kept for the searches after them (see search_references).
class KeptSearches;
std::shared_ptr<KeptSearches> make_kept_searches();
// Its uses in those files, each file read with a parse freed after it, on the cores there are;
// `pause` (may be null) is called between slices of the search, each about `slice` long and at
// least one file a thread (a slice of 0: one file, on one thread), and may throw Cancelled. With `kept`, a
// file whose text, the semantic and the files' interfaces are as they were for an earlier search of the same
// name is not read again, and what is read is kept.
ReferenceSearchResult search_references(const Db& db, const Symbol& target, const std::vector<FileId>& files,
                                        const std::function<void()>& pause,
                                        std::chrono::milliseconds slice = kSearchSlice,
                                        KeptSearches* kept = nullptr);
// A declaration already named `new_name` that a rename of the name at the position would change
// the meaning of: for a local or parameter, a binding a renamed use would now reach or one whose
// uses the renamed binding would take over; for a field, another field of its struct. None when
// the rename keeps every name's meaning, as far as the engine sees.
std::optional<NavigationTarget> rename_conflict(const Db& db, FilePosition position,
                                                std::string_view new_name);
CompletionList completions(const Db& db, FilePosition position);
std::optional<SignatureHelp> signature_help(const Db& db, FilePosition position);
std::optional<HoverResult> hover(const Db& db, FilePosition position);
std::vector<InlayHint> inlay_hints(const Db& db, FileId file);
std::vector<Diagnostic> diagnostics(const Db& db, FileId file);

// The syntax errors of a text read as a file of its own, as `diagnostics` finds them (in file 0),
// without any database: for a piece of code that is not in the workspace.
std::vector<Diagnostic> syntax_diagnostics(std::string text);

}  // namespace kovix::rust_engine
