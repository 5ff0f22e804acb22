#pragma once
// Our Rust engine behind the bridge's engine interfaces: a loaded workspace that takes the
// generated modules' texts and answers questions in protocol values. Every answer is converted
// while the snapshot that computed it is alive; positions leave as 0-based lines and UTF-16
// characters of the engine's own files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "bridge/engine_state.hpp"
#include "protocol/records.hpp"
#include "rust_engine/ide/analysis.hpp"
#include "rust_engine/project/load.hpp"

namespace kovix::bridge {

class RustEngineHost final : public EngineHost, public EngineQueries {
 public:
  explicit RustEngineHost(rust_engine::LoadedWorkspace workspace);

  std::optional<EngineFileId> file_id(const std::filesystem::path& path) const override;
  void set_file_text(EngineFileId file, std::string text) override;
  std::vector<lsp::Diagnostic> file_diagnostics(EngineFileId file) override;
  std::optional<std::vector<lsp::Diagnostic>> diagnostics_pausing(EngineFileId file,
                                                                  std::function<void()> pause) override;
  std::unique_ptr<TextParse> prepare_text(const std::filesystem::path& path, std::string text) const override;
  std::optional<EngineFileId> take_parsed_text(const std::filesystem::path& path,
                                               std::unique_ptr<TextParse> parse) override;
  bool in_workspace(const std::filesystem::path& path) const override;
  std::optional<EngineFileId> add_file(const std::filesystem::path& path, std::string text) override;
  bool remove_file(const std::filesystem::path& path) override;
  std::vector<std::filesystem::path> package_dirs() const override;
  bool takes_file(const std::filesystem::path& path) const override;

  rust_engine::Analysis snapshot() override;
  bool has_cold_revision() const override;
  void warm() override;

 private:
  // A generated module came or went: its package's crate attaches the modules there are now.
  void attach_generated_modules();

  rust_engine::LoadedWorkspace workspace_;
};

// Loads with cargo's project model when cargo is there (the root alone as one crate otherwise, or
// when cargo cannot read a manifest that still parses); a manifest that is missing or is not TOML
// fails the load.
Result<std::unique_ptr<EngineHost>, LoadError> load_rust_workspace(const std::filesystem::path& cargo_root,
                                                                   EngineLog log);

// The progress line naming the standard library a load read: its directory and the version its
// sources carry, and whether that release differs from the one of the rustc on PATH (its
// `rustc --version`).
std::string library_message(const std::filesystem::path& library, const std::optional<std::string>& version,
                            const std::optional<std::string>& rustc);
// What `rustc --version` prints for the rustc on PATH, or none; runs rustc on the first call
// only, which must not be on the event loop (a workspace load asks, on the blocking pool).
const std::optional<std::string>& rustc_on_path();

// A completion answer in protocol items; `incomplete` when asking again may give more (the engine
// did not read in time all the library its answer reached).
struct EngineCompletions {
  std::vector<lsp::CompletionItem> items;
  bool incomplete = false;
};

// The questions a request asks of a snapshot, their answers converted to plain values while it is
// alive; a question the engine cut short gives the empty answer. References and definitions name
// places by absolute path; a definition carries no byte offsets, and every reference counts as in
// the workspace (see EngineHost::in_workspace for who decides).
namespace questions {
using rust_engine::Analysis;
using rust_engine::FilePosition;
std::optional<std::vector<EngineLocation>> definition(const Analysis& analysis, FilePosition at);
// The declaration first when there is one, then every reference.
std::optional<std::vector<EngineLocation>> references(const Analysis& analysis, FilePosition at);
// The same found in the file of `at` alone (with the declaration wherever it is), for highlights.
std::optional<std::vector<EngineLocation>> references_in_file(const Analysis& analysis, FilePosition at);
// Where the name whose references would be searched is declared, without the search.
std::optional<EngineLocation> reference_declaration(const Analysis& analysis, FilePosition at);
// Where a declaration already named `new_name` stands whose meaning, or that of the name at `at`,
// a rename of that name to `new_name` would change; none when the rename keeps every meaning.
std::optional<EngineLocation> rename_conflict(const Analysis& analysis, FilePosition at,
                                              std::string_view new_name);
std::vector<lsp::CompletionItem> completions(const Analysis& analysis, FilePosition at);
EngineCompletions completion_list(const Analysis& analysis, FilePosition at);
std::optional<lsp::SignatureHelp> signature_help(const Analysis& analysis, FilePosition at);
std::optional<lsp::Hover> hover(const Analysis& analysis, FilePosition at);
// The hints of the whole file of `at`.
std::vector<EngineInlayHint> inlay_hints(const Analysis& analysis, FilePosition at);
}  // namespace questions

// The conversions of the engine's answers, each a function of the answer and the file it is in.

// A byte offset of a file as line and UTF-16 character; an offset outside the text gives (0, 0).
lsp::Position engine_position(const rust_engine::LineIndex& index, std::string_view text,
                              std::uint32_t offset);

// The place of a range of a file the snapshot knows by an absolute path, or none.
std::optional<EngineLocation> engine_location(const rust_engine::Analysis& analysis, rust_engine::FileId file,
                                              std::uint32_t start, std::uint32_t end);

// The module's own diagnostics with the severities 1 (error), 2 (warning) and 4 (weak warning), the
// engine's code name and kEngineLabel as source; those located in other files are left out, and so
// are those saying the standard library lacks an item unless `library_current` (the library's
// sources the engine read are of the compiler's release: a later one may have the item).
std::vector<lsp::Diagnostic> engine_diagnostics_to_lsp(std::vector<rust_engine::Diagnostic> diagnostics,
                                                       rust_engine::FileId file,
                                                       const rust_engine::LineIndex& index,
                                                       std::string_view text, bool library_current = true);

lsp::CompletionItemKind completion_item_kind(rust_engine::CompletionKind kind);
// The lookup text as label, the kind, the detail and the documentation as Markdown; nothing else.
lsp::CompletionItem to_completion_item(rust_engine::CompletionItem item);
// One signature whose parameters are labelled by their text cut from the signature, with the
// active parameter both in it and at the top; the callee's documentation is not passed on.
lsp::SignatureHelp to_signature_help(const rust_engine::SignatureHelp& help);
// Markdown without a range; none for an empty text.
std::optional<lsp::Hover> to_hover(const std::optional<rust_engine::HoverResult>& hover);
// Positioned at the start of the hint's range when placed before it, at its end when after; the
// label parts joined; hints with an empty label left out.
std::vector<EngineInlayHint> to_inlay_hints(const std::vector<rust_engine::InlayHint>& hints,
                                            const rust_engine::LineIndex& index, std::string_view text);

}  // namespace kovix::bridge
