/*
 * Wraps a loaded Rust workspace so the bridge can feed it module texts and ask it questions,
 * turning each engine answer into protocol values. RustEngineHost passes texts on to the
 * workspace's host and rebuilds the crate graph when a generated module joins or leaves. Queries
 * take an Analysis snapshot, and the functions in `questions` convert its results through
 * engine_position and engine_location while that snapshot is alive; a cancelled answer gives an
 * empty result. load_rust_workspace checks that the manifest parses before the engine loads, and
 * rustc_on_path caches the compiler version that the library's sources are compared against.
 */
#include "bridge/rust_host.hpp"

#include <algorithm>
#include <utility>

#include "bridge/generated_paths.hpp"
#include "component/toml_file.hpp"
#include "rust_engine/project/sysroot.hpp"
#include "rust_engine/syntax/vfs.hpp"
#include "support/paths.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;
using rust_engine::Analysis;
using rust_engine::CompletionKind;
using rust_engine::FileId;
using rust_engine::FilePosition;
using rust_engine::LineIndex;

namespace {

// The parsed file of a snapshot, or null for an id it has no text of.
const rust_engine::ParsedFile* parsed(const Analysis& analysis, FileId file) {
  return analysis.db().file(file);
}

// Both ends go through the file's own line index and text, so the range comes out in lines and
// UTF-16 characters of that file.
lsp::Range engine_range(const rust_engine::ParsedFile& file, rust_engine::TextRange range) {
  return {engine_position(file.line_index(), file.text(), range.start),
          engine_position(file.line_index(), file.text(), range.end)};
}

lsp::MarkupContent markdown(std::string text) { return {lsp::MarkupKind::Markdown, std::move(text)}; }

}  // namespace

lsp::Position engine_position(const LineIndex& index, std::string_view text, std::uint32_t offset) {
  const rust_engine::LineUtf16 at = index.to_utf16(text, offset);
  return {at.line, at.character};
}

std::optional<EngineLocation> engine_location(const Analysis& analysis, FileId file, std::uint32_t start,
                                              std::uint32_t end) {
  const rust_engine::ParsedFile* f = parsed(analysis, file);
  // The id is checked against the vfs size before path() reads it, and the snapshot must hold
  // parsed text so that the range can be converted.
  if (f == nullptr || file >= analysis.vfs().size()) return std::nullopt;
  const fs::path& path = analysis.vfs().path(file);
  // Relative paths are refused so that every location names its file by an absolute path.
  if (!path.is_absolute()) return std::nullopt;
  // The byte offsets are kept next to the converted range; callers that want no offsets clear
  // them.
  return EngineLocation{path, engine_range(*f, {start, end}), start, end};
}

std::vector<lsp::Diagnostic> engine_diagnostics_to_lsp(std::vector<rust_engine::Diagnostic> diagnostics,
                                                       FileId file, const LineIndex& index,
                                                       std::string_view text, bool library_current) {
  std::vector<lsp::Diagnostic> out;
  out.reserve(diagnostics.size());
  for (rust_engine::Diagnostic& found : diagnostics) {
    // Diagnostics of other files are dropped because their ranges would be converted with this
    // file's index. Those marking an item missing from the standard library are kept only when the
    // library is current.
    if (found.file != file || (found.library_lacks && !library_current)) continue;
    lsp::Diagnostic d;
    switch (found.severity) {
      case rust_engine::Severity::kError:
        d.severity = lsp::DiagnosticSeverity::Error;
        break;
      case rust_engine::Severity::kWarning:
        d.severity = lsp::DiagnosticSeverity::Warning;
        break;
      case rust_engine::Severity::kWeakWarning:
        // Weak warnings go out as hints.
        d.severity = lsp::DiagnosticSeverity::Hint;
        break;
      // Any other severity drops the diagnostic rather than mapping it.
      default:
        continue;
    }
    d.range = {engine_position(index, text, found.range.start),
               engine_position(index, text, found.range.end)};
    // The engine's code name is passed on as a string code.
    d.code = lsp::NumberOrString(std::move(found.code));
    d.source = std::string(kEngineLabel);
    d.message = std::move(found.message);
    out.push_back(std::move(d));
  }
  return out;
}

// kOtherSymbol leaves the switch and becomes Text, as would any value not listed.
lsp::CompletionItemKind completion_item_kind(CompletionKind kind) {
  using K = lsp::CompletionItemKind;
  switch (kind) {
    case CompletionKind::kConstant:
    case CompletionKind::kStatic:
      return K::Constant;
    case CompletionKind::kEnum:
      return K::Enum;
    case CompletionKind::kEnumVariant:
      return K::EnumMember;
    case CompletionKind::kStruct:
      return K::Struct;
    case CompletionKind::kField:
      return K::Field;
    case CompletionKind::kFunction:
    case CompletionKind::kMacro:
      return K::Function;
    case CompletionKind::kMethod:
      return K::Method;
    case CompletionKind::kLocal:
    case CompletionKind::kSelfParam:
    case CompletionKind::kValueParam:
    case CompletionKind::kBinding:
      return K::Variable;
    case CompletionKind::kModule:
      return K::Module;
    case CompletionKind::kTrait:
      return K::Interface;
    case CompletionKind::kTypeAlias:
    case CompletionKind::kBuiltinType:
      return K::Class;
    case CompletionKind::kInferredType:
    case CompletionKind::kExpression:
      return K::Value;
    case CompletionKind::kKeyword:
      return K::Keyword;
    case CompletionKind::kSnippet:
      return K::Snippet;
    case CompletionKind::kUnresolvedReference:
      return K::Reference;
    case CompletionKind::kOtherSymbol:
      break;
  }
  return K::Text;
}

// Only the lookup text, kind, detail and documentation are carried over; every other field of the
// engine's item is discarded.
lsp::CompletionItem to_completion_item(rust_engine::CompletionItem item) {
  lsp::CompletionItem out;
  out.label = std::move(item.lookup);
  out.kind = completion_item_kind(item.kind);
  out.detail = std::move(item.detail);
  if (item.documentation) out.documentation = lsp::Documentation(markdown(std::move(*item.documentation)));
  return out;
}

lsp::SignatureHelp to_signature_help(const rust_engine::SignatureHelp& help) {
  lsp::SignatureInformation signature;
  signature.label = help.signature;
  std::vector<lsp::ParameterInformation> parameters;
  parameters.reserve(help.parameters.size());
  for (const rust_engine::TextRange& range : help.parameters) {
    // Parameter ranges are clamped into the signature so substr never starts past its end: with a
    // 10-byte signature, {8, 15} gives start 8 and end 10, a 2-byte label, and {12, 14} gives
    // start 10 and end 10, an empty label.
    const std::size_t start = std::min<std::size_t>(range.start, help.signature.size());
    const std::size_t end = std::clamp<std::size_t>(range.end, start, help.signature.size());
    parameters.push_back({lsp::ParameterLabel(help.signature.substr(start, end - start)), std::nullopt});
  }
  signature.parameters = std::move(parameters);
  signature.active_parameter = help.active_parameter;
  lsp::SignatureHelp out;
  out.signatures.push_back(std::move(signature));
  // There is exactly one signature, so the active one is index 0.
  out.active_signature = 0;
  out.active_parameter = help.active_parameter;
  return out;
}

std::optional<lsp::Hover> to_hover(const std::optional<rust_engine::HoverResult>& hover) {
  // No hover for a missing result or one with empty markup.
  if (!hover || hover->markup.empty()) return std::nullopt;
  return lsp::Hover{lsp::HoverContents(markdown(hover->markup)), std::nullopt};
}

std::vector<EngineInlayHint> to_inlay_hints(const std::vector<rust_engine::InlayHint>& hints,
                                            const LineIndex& index, std::string_view text) {
  std::vector<EngineInlayHint> out;
  for (const rust_engine::InlayHint& hint : hints) {
    std::string label;
    // The label parts are joined in order, and a hint whose parts join to nothing is skipped.
    for (const rust_engine::InlayLabelPart& part : hint.label) label += part.text;
    if (label.empty()) continue;
    const lsp::Position at =
        engine_position(index, text, hint.placed_after ? hint.range.end : hint.range.start);
    EngineInlayHint converted;
    converted.label = std::move(label);
    // Type hints get 1 and every other kind gets 2, the protocol's Type and Parameter hint kinds.
    converted.kind = hint.kind == rust_engine::InlayKind::kType ? 1u : 2u;
    converted.line = at.line;
    converted.character = at.character;
    converted.padding_left = hint.pad_left;
    converted.padding_right = hint.pad_right;
    out.push_back(std::move(converted));
  }
  return out;
}

RustEngineHost::RustEngineHost(rust_engine::LoadedWorkspace workspace) : workspace_(std::move(workspace)) {}

std::optional<EngineFileId> RustEngineHost::file_id(const fs::path& path) const {
  return workspace_.host->vfs().file_id(path);
}

void RustEngineHost::set_file_text(EngineFileId file, std::string text) {
  const auto id = static_cast<FileId>(file);
  // The host knows this id but holds no text for it, so the file goes in again by path through
  // add_file. That path runs the generated-module check, which a plain text update would skip.
  if (!workspace_.host->has_text(id) && id < workspace_.host->vfs().size()) {
    // Gone from the module trees earlier: it joins them again.
    const fs::path path = workspace_.host->vfs().path(id);
    add_file(path, std::move(text));
    return;
  }
  workspace_.host->set_file_text(id, std::move(text));
}

// The host returns an id, or none when it refuses the path. A generated module rebuilds the crate
// graph so that its package's crate attaches it.
std::optional<EngineFileId> RustEngineHost::add_file(const fs::path& path, std::string text) {
  std::optional<FileId> id = workspace_.host->set_file_text(path, std::move(text));
  if (!id) return std::nullopt;
  if (is_generated_rs(path)) attach_generated_modules();
  return *id;
}

bool RustEngineHost::remove_file(const fs::path& path) {
  std::optional<FileId> id = workspace_.host->vfs().file_id(path);
  // Only a file the host currently holds text for is removed; an unknown path or a file without
  // text gives false and changes nothing.
  if (!id || !workspace_.host->has_text(*id)) return false;
  workspace_.host->remove_file(*id);
  if (is_generated_rs(path)) attach_generated_modules();
  return true;
}

void RustEngineHost::attach_generated_modules() {
  // The crate graph is rebuilt from the whole workspace rather than patched, so it reflects
  // whatever generated modules exist now.
  workspace_.host->update_crate_graph(rust_engine::workspace_crate_graph(workspace_));
}

std::vector<fs::path> RustEngineHost::package_dirs() const {
  // The root comes first, then each non-library package's manifest directory that is not already
  // listed. A single package whose directory is the root yields one entry.
  std::vector<fs::path> out{workspace_.model.root};
  for (const rust_engine::Package& package : workspace_.model.packages) {
    if (!package.library && std::find(out.begin(), out.end(), package.manifest_dir) == out.end())
      out.push_back(package.manifest_dir);
  }
  return out;
}

bool RustEngineHost::takes_file(const fs::path& path) const {
  // As the load walks: the root and the non-library packages' directories, past build output and
  // .git, and nothing inside a library package (a vendored one below the root).
  std::optional<fs::path> normal = rust_engine::Vfs::normalize(path);
  // Paths that do not normalize, and files other than .rs, are refused.
  if (!normal || normal->extension() != ".rs") return false;
  for (const rust_engine::Package& package : workspace_.model.packages) {
    // Library packages are checked first, so a vendored library below the root is refused even
    // though the root would accept it.
    if (package.library && strip_path_prefix(*normal, package.manifest_dir)) return false;
  }
  for (const fs::path& dir : package_dirs()) {
    std::optional<fs::path> below = strip_path_prefix(*normal, dir);
    // Only the part below the directory is checked: with root /w, /w/target/debug/x.rs holds a
    // "target" component and is refused, while /w/src/x.rs is taken.
    if (below && std::none_of(below->begin(), below->end(),
                              [](const fs::path& part) { return part == "target" || part == ".git"; }))
      return true;
  }
  return false;
}

namespace {

// Carries a prepared text so that its parse can run apart from the host; take_parsed_text later
// moves the result into the host.
class RustTextParse final : public TextParse {
 public:
  explicit RustTextParse(rust_engine::PreparedText prepared) : prepared(std::move(prepared)) {}
  void run() override { prepared.parse(); }
  rust_engine::PreparedText prepared;
};

}  // namespace

std::unique_ptr<TextParse> RustEngineHost::prepare_text(const fs::path& path, std::string text) const {
  std::optional<rust_engine::PreparedText> prepared = workspace_.host->prepare_text(path, std::move(text));
  // Null when the host will not prepare text for this path.
  if (!prepared) return nullptr;
  return std::make_unique<RustTextParse>(std::move(*prepared));
}

std::optional<EngineFileId> RustEngineHost::take_parsed_text(const fs::path& path,
                                                             std::unique_ptr<TextParse> parse) {
  // Only parses made by this host are accepted; any other TextParse gives none.
  auto* ours = dynamic_cast<RustTextParse*>(parse.get());
  if (ours == nullptr) return std::nullopt;
  const std::optional<FileId> known = workspace_.host->vfs().file_id(path);
  // A module new to the host, or gone from its module trees earlier, joins them.
  const bool joins = !known || !workspace_.host->has_text(*known);
  std::optional<FileId> id = workspace_.host->set_prepared_text(path, std::move(ours->prepared));
  if (!id) return std::nullopt;
  // The crate graph is rebuilt only when a generated module newly joins; replacing the text of one
  // already present leaves the graph as it is.
  if (joins && is_generated_rs(path)) attach_generated_modules();
  return *id;
}

std::vector<lsp::Diagnostic> RustEngineHost::file_diagnostics(EngineFileId file) {
  // Runs without a pause, and a cancelled run gives an empty list rather than none.
  return diagnostics_pausing(file, nullptr).value_or(std::vector<lsp::Diagnostic>{});
}

std::optional<std::vector<lsp::Diagnostic>> RustEngineHost::diagnostics_pausing(EngineFileId file,
                                                                                std::function<void()> pause) {
  Analysis analysis = workspace_.host->snapshot();
  // The pause goes into the snapshot, so the engine calls it while the diagnostics are computed.
  analysis.set_pause(std::move(pause));
  auto found = analysis.diagnostics(file);
  // Cancelled: a pause may have let the host go, so nothing of it is read.
  if (!found.ok()) return std::nullopt;
  const rust_engine::ParsedFile* f = parsed(analysis, file);
  // A file without parsed text has no diagnostics.
  if (f == nullptr) return std::vector<lsp::Diagnostic>{};
  // Sources of another release than the compiler's may lack what the compiler's library has.
  const std::optional<std::string>& rustc = rustc_on_path();
  // The library counts as current unless both versions are known and differ, so an unknown version
  // never hides diagnostics.
  const bool current = !workspace_.library_version || !rustc ||
                       !rust_engine::versions_differ(*workspace_.library_version, *rustc);
  return engine_diagnostics_to_lsp(std::move(found).value(), file, f->line_index(), f->text(), current);
}

bool RustEngineHost::in_workspace(const fs::path& path) const {
  // The package whose directory holds the file most closely decides, so a path dependency kept
  // inside a member's directory still counts as outside.
  const rust_engine::Package* owner = nullptr;
  // Holds the component count of the deepest manifest directory found so far that contains the
  // path.
  std::size_t depth = 0;
  std::optional<fs::path> normal = rust_engine::Vfs::normalize(path);
  if (!normal) return false;
  for (const rust_engine::Package& package : workspace_.model.packages) {
    if (!strip_path_prefix(*normal, package.manifest_dir)) continue;
    const std::size_t components = path_components(package.manifest_dir).size();
    // The deepest containing package wins. For member /w/app and path dependency /w/app/dep, the
    // file /w/app/dep/src/lib.rs matches both, and dep has more components, so the answer is
    // false.
    if (owner == nullptr || components > depth) {
      owner = &package;
      depth = components;
    }
  }
  // A path inside no package is outside the workspace.
  return owner != nullptr && owner->workspace_member;
}

Analysis RustEngineHost::snapshot() { return workspace_.host->snapshot(); }

bool RustEngineHost::has_cold_revision() const { return workspace_.host->has_cold_revision(); }

void RustEngineHost::warm() { workspace_.host->warm(); }

namespace questions {

// None when the query is cancelled or finds nothing. The focus range is preferred over the full
// range, and targets without an absolute path are dropped.
std::optional<std::vector<EngineLocation>> definition(const Analysis& analysis, FilePosition at) {
  auto found = analysis.goto_definition(at);
  if (!found.ok() || !found.value()) return std::nullopt;
  std::vector<EngineLocation> out;
  for (const rust_engine::NavigationTarget& target : *found.value()) {
    const rust_engine::TextRange range = target.focus_range.value_or(target.full_range);
    std::optional<EngineLocation> location = engine_location(analysis, target.file, range.start, range.end);
    if (!location) continue;
    // Definitions carry no offsets.
    location->start_offset = 0;
    location->end_offset = 0;
    out.push_back(std::move(*location));
  }
  return out;
}

namespace {

// For each result the declaration comes first, then every reference grouped by file. Each location
// is tagged with the form the result gives its range, and ones without an absolute path are
// skipped.
std::optional<std::vector<EngineLocation>> references_within(const Analysis& analysis, FilePosition at,
                                                             rust_engine::ReferenceScope scope) {
  auto found = analysis.find_all_references(at, scope);
  if (!found.ok() || !found.value()) return std::nullopt;
  std::vector<EngineLocation> out;
  for (const rust_engine::ReferenceSearchResult& result : *found.value()) {
    if (result.declaration) {
      const rust_engine::TextRange range =
          result.declaration->focus_range.value_or(result.declaration->full_range);
      if (auto location = engine_location(analysis, result.declaration->file, range.start, range.end)) {
        location->form = result.form_of(result.declaration->file, range);
        out.push_back(std::move(*location));
      }
    }
    for (const auto& [in_file, ranges] : result.references) {
      for (const rust_engine::TextRange& range : ranges) {
        if (auto location = engine_location(analysis, in_file, range.start, range.end)) {
          location->form = result.form_of(in_file, range);
          out.push_back(std::move(*location));
        }
      }
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<EngineLocation>> references(const Analysis& analysis, FilePosition at) {
  // Searches the whole workspace.
  return references_within(analysis, at, rust_engine::ReferenceScope::kWorkspace);
}

std::optional<std::vector<EngineLocation>> references_in_file(const Analysis& analysis, FilePosition at) {
  // Searches only the file of `at`; a declaration elsewhere still comes back.
  return references_within(analysis, at, rust_engine::ReferenceScope::kFile);
}

// Gives the target's focus range, or its full range, without running the reference search; none
// when cancelled or when nothing is found.
std::optional<EngineLocation> reference_declaration(const Analysis& analysis, FilePosition at) {
  auto found = analysis.reference_target(at);
  if (!found.ok() || !found.value()) return std::nullopt;
  const rust_engine::NavigationTarget& target = *found.value();
  const rust_engine::TextRange range = target.focus_range.value_or(target.full_range);
  return engine_location(analysis, target.file, range.start, range.end);
}

std::optional<EngineLocation> rename_conflict(const Analysis& analysis, FilePosition at,
                                              std::string_view new_name) {
  // None when cancelled, when no conflict exists, or when the conflicting declaration has no
  // absolute path.
  auto found = analysis.rename_conflict(at, new_name);
  if (!found.ok() || !found.value()) return std::nullopt;
  const rust_engine::NavigationTarget& target = *found.value();
  const rust_engine::TextRange range = target.focus_range.value_or(target.full_range);
  return engine_location(analysis, target.file, range.start, range.end);
}

std::vector<lsp::CompletionItem> completions(const Analysis& analysis, FilePosition at) {
  // The incomplete flag is discarded.
  return completion_list(analysis, at).items;
}

EngineCompletions completion_list(const Analysis& analysis, FilePosition at) {
  auto found = analysis.completion_list(at);
  // A cancelled query gives no items, with incomplete left false.
  if (!found.ok()) return {};
  EngineCompletions out;
  out.incomplete = found.value().incomplete;
  out.items.reserve(found.value().items.size());
  for (rust_engine::CompletionItem& item : found.value().items)
    out.items.push_back(to_completion_item(std::move(item)));
  return out;
}

std::optional<lsp::SignatureHelp> signature_help(const Analysis& analysis, FilePosition at) {
  auto found = analysis.signature_help(at);
  if (!found.ok() || !found.value()) return std::nullopt;
  return to_signature_help(*found.value());
}

std::optional<lsp::Hover> hover(const Analysis& analysis, FilePosition at) {
  auto found = analysis.hover(at);
  if (!found.ok()) return std::nullopt;
  return to_hover(found.value());
}

std::vector<EngineInlayHint> inlay_hints(const Analysis& analysis, FilePosition at) {
  auto found = analysis.inlay_hints(at.file);
  const rust_engine::ParsedFile* f = parsed(analysis, at.file);
  // The hints need the parsed file to convert their offsets, so a missing file gives no hints,
  // just as a cancelled query does.
  if (!found.ok() || f == nullptr) return {};
  return to_inlay_hints(found.value(), f->line_index(), f->text());
}

}  // namespace questions

Result<std::unique_ptr<EngineHost>, LoadError> load_rust_workspace(const fs::path& cargo_root,
                                                                   EngineLog log) {
  // Every load error starts with this line naming the root.
  const std::string what = "cannot load the Cargo workspace at " + display_path(cargo_root);
  // Cargo reads the manifest first and stops on one it cannot parse; so does the load, whether or
  // not cargo is installed.
  const fs::path manifest = cargo_root / "Cargo.toml";
  auto toml = component::read_toml_file(manifest);
  if (!toml.ok()) {
    // The error says whether the manifest could not be read or could not be parsed, followed by
    // the reason.
    const bool read = toml.error().stage == component::TomlFileError::Stage::Read;
    return Err(LoadError{
        {what, (read ? "cannot read " : "cannot parse ") + display_path(manifest), toml.error().reason}});
  }
  rust_engine::LoadOptions options;
  // Each callback captures the log by value, so it stays usable for as long as the engine keeps
  // the options.
  options.logger = [log](std::string_view text) { log(text); };
  options.progress = [log](std::string_view text) { log.progress(text); };
  options.library_read = [log] { log.library_read(); };
  auto loaded = rust_engine::load_workspace(cargo_root, options);
  if (!loaded.ok()) return Err(LoadError{{what, std::move(loaded).error()}});
  // The library line is logged only when the load read a standard library.
  if (loaded.value().library)
    log.progress(library_message(*loaded.value().library, loaded.value().library_version, rustc_on_path()));
  return std::unique_ptr<EngineHost>(std::make_unique<RustEngineHost>(std::move(loaded).value()));
}

// Every call of this loader loads afresh through load_rust_workspace.
WorkspaceLoader rust_workspace_loader() { return load_rust_workspace; }

std::string library_message(const fs::path& library, const std::optional<std::string>& version,
                            const std::optional<std::string>& rustc) {
  std::string out = "rust engine: standard library ";
  // Without a version the line says "of no known version", and no comparison with rustc is made.
  out += version ? *version : std::string("of no known version");
  out += " from " + display_path(library);
  // The release note is added only when both versions are known and differ.
  if (version && rustc && rust_engine::versions_differ(*version, *rustc))
    out += ", a different release from the " + *rustc + " on PATH";
  return out;
}

const std::optional<std::string>& rustc_on_path() {
  // Asked once: the toolchain on PATH does not change under a running server, and a reload
  // should not wait for another rustc.
  static const std::optional<std::string> version = []() -> std::optional<std::string> {
    std::optional<fs::path> rustc = rust_engine::find_program("rustc");
    if (!rustc) return std::nullopt;
    return rust_engine::rustc_version(*rustc, std::chrono::seconds(10));
  }();
  return version;
}

}  // namespace kovix::bridge
