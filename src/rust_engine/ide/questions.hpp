#pragma once
// The questions, one file each, as plain functions of a snapshot's database. They may throw
// Cancelled at checkpoints; Analysis turns that and every other fault into an answer.

#include <optional>
#include <vector>

#include "rust_engine/def/database.hpp"
#include "rust_engine/ide/answers.hpp"

namespace kovix::rust_engine {

std::optional<std::vector<NavigationTarget>> goto_definition(const Db& db, FilePosition position);
std::optional<std::vector<ReferenceSearchResult>> find_all_references(const Db& db, FilePosition position);
CompletionList completions(const Db& db, FilePosition position);
std::optional<SignatureHelp> signature_help(const Db& db, FilePosition position);
std::optional<HoverResult> hover(const Db& db, FilePosition position);
std::vector<InlayHint> inlay_hints(const Db& db, FileId file);
std::vector<Diagnostic> diagnostics(const Db& db, FileId file);

}  // namespace kovix::rust_engine
