/*
 * Builds and queries the index of component files under a root. `index_component_file` turns one
 * text into an entry: its stem and file name, the style classes of a successful parse, and the
 * element words that start [view] lines. `Project::scan` walks a root and indexes each readable
 * .rsx file, while `refresh_file` and `remove_file` update single entries. Each `project_task`
 * overload goes through `on_project`, which locks the shared handle, rescans when the held project
 * does not cover the asked root, and answers while still holding the lock. `file_events_task` and
 * `project_cache_task` only update a project that is already held and never create one.
 */
#include "server/project_index.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>

#include "component/parser.hpp"
#include "component/vocabulary.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "support/file_walk.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

namespace {

// A word counts only when every character is an identifier character, it is not one of the four
// control-flow keywords, and it is not a built-in tag: "Card" passes, "if" and "my-card" do not.
bool is_reference_word(std::string_view word) {
  if (!std::ranges::all_of(word, features::is_identifier_char)) return false;
  if (word == "if" || word == "else" || word == "for" || word == "let") return false;
  return !component::is_builtin_tag(word);
}

// The first word of every [view] line (preview blocks after [view] included) that names an element
// other than a built-in tag or a control-flow keyword. The "[view]" header itself is no word.
std::vector<std::pair<std::string, lsp::Range>> scan_references(std::string_view text) {
  std::vector<std::pair<std::string, lsp::Range>> out;
  const std::vector<std::string_view> lines = features::split_lines(text);
  // Indexing `sections[number]` assumes `line_sections` gives one entry for each line that
  // `split_lines` gives.
  const std::vector<features::Section> sections = features::line_sections(text);
  for (std::uint32_t number = 0; number < lines.size(); ++number) {
    if (sections[number] != features::Section::View) continue;
    // `first_word` yields the word and its byte offset in the line, and `line_range` turns that
    // offset and length into the range on line `number`.
    if (auto word = lsp::first_word(lines[number]); word && is_reference_word(word->text)) {
      out.emplace_back(std::string(word->text),
                       lsp::line_range(number, lines[number], word->offset, word->text.size()));
    }
  }
  return out;
}

// Only A–Z change and bytes of 0x80 and above are left as they are, so this lower-cases correctly
// only pure ASCII text, which is the only text `unicode_lower` passes to it.
void ascii_lower(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

lsp::SymbolInformation symbol(std::string name, lsp::SymbolKind kind, const ComponentIndex& entry,
                              std::uint32_t line) {
  lsp::SymbolInformation out;
  out.name = std::move(name);
  out.kind = kind;
  out.location = {entry.uri, {{line, 0}, {line, 0}}};
  out.container_name = entry.file_name;
  return out;
}

// Whether a project held for `held` can answer for `root`: it must be scanned for `root` itself,
// or, where the answer only needs the files below `root`, for `root` or a directory above it.
enum class Covers { kSameRoot, kRootOrAbove };

// `Answer` is named explicitly because the callers' lambdas return it by value, and it is wrapped
// in an optional so that a poisoned lock can give none.
template <typename Answer, typename Op>
std::optional<Answer> on_project(const ProjectHandle& handle, const fs::path& root, const ProjectLog& log,
                                 Op op, Covers covers = Covers::kSameRoot) {
  auto guard = handle->lock();
  if (!guard.ok()) return std::nullopt;
  std::optional<Project>& project = **guard;
  // With kRootOrAbove, a project held for /ws answers for /ws/app because stripping /ws leaves
  // "app". A project held for /ws/app does not answer for /ws, and neither case counts under
  // kSameRoot.
  const bool usable =
      project && (covers == Covers::kSameRoot ? project->root == root
                                              : strip_path_prefix(root, project->root).has_value());
  // A rescan replaces the held project, so the entries added by the change pipeline and by file
  // events for the previous root are lost.
  if (!usable) project = Project::scan(root, log);
  return op(*project);
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  std::string ascii(text);
  bool only_ascii = true;
  // Fast path: when every byte is below 0x80, plain ASCII lower-casing gives the full Unicode
  // result.
  for (char c : text) only_ascii = only_ascii && static_cast<unsigned char>(c) < 0x80;
  if (only_ascii) {
    ascii_lower(ascii);
    return ascii;
  }
  // The root locale: no language-specific rules, the final-sigma context rule applies.
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t wide_length = 0;
  // This sizing call has no buffer, so U_BUFFER_OVERFLOW_ERROR is the expected outcome and only
  // other errors give up. Every failure path returns the input unchanged, not lower-cased.
  u_strFromUTF8(nullptr, 0, &wide_length, text.data(), static_cast<std::int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return ascii;
  std::u16string wide(static_cast<std::size_t>(wide_length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), wide_length, nullptr, text.data(), static_cast<std::int32_t>(text.size()),
                &status);
  if (U_FAILURE(status)) return ascii;
  // Full lower-casing can lengthen the text, so three times the length plus one leaves room. If
  // that is still too small, u_strToLower fails and the input comes back unchanged. The empty
  // locale selects the root rules.
  std::u16string lower(wide.size() * 3 + 1, u'\0');
  status = U_ZERO_ERROR;
  std::int32_t lower_length = u_strToLower(lower.data(), static_cast<std::int32_t>(lower.size()), wide.data(),
                                           wide_length, "", &status);
  if (U_FAILURE(status)) return ascii;
  // One UTF-16 unit becomes at most three UTF-8 bytes, and a surrogate pair (two units) becomes
  // four, so this buffer cannot be too small.
  std::string out(static_cast<std::size_t>(lower_length) * 3 + 1, '\0');
  std::int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &out_length, lower.data(), lower_length,
              &status);
  if (U_FAILURE(status)) return ascii;
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

std::optional<ComponentIndex> index_component_file(const fs::path& path, std::string_view text) {
  auto uri = lsp::path_to_uri(path);
  if (!uri) return std::nullopt;
  const std::string name = path.filename().native();
  // An empty name, ".", or ".." has no stem to index.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string_view stem = file_stem(name);
  // A stem that is not valid UTF-8 gives no entry. A file name that is not valid UTF-8 only leaves
  // `file_name` empty.
  if (!is_valid_utf8(stem)) return std::nullopt;

  ComponentIndex entry;
  entry.name = std::string(stem);
  if (is_valid_utf8(name)) entry.file_name = name;
  entry.uri = std::move(*uri);
  if (auto parsed = component::parse_component(text); parsed.ok()) {
    for (const component::StyleClass& style_class : parsed->style.classes) {
      std::uint32_t line = style_class.line == 0 ? 0 : static_cast<std::uint32_t>(style_class.line - 1);
      entry.classes.emplace_back(style_class.name, line);
    }
  }
  // References come from the raw text, so a text that fails to parse still records them.
  entry.references = scan_references(text);
  return entry;
}

Project Project::scan(const fs::path& root, const ProjectLog& log) {
  Project project;
  project.root = root;
  std::vector<fs::path> files;
  // No directory is skipped here. Filtering out `target` and hidden directories happens later, in
  // `files_below`.
  walk_files(root, "rsx", accept_all_dirs, files);
  for (fs::path& file : files) {
    auto text = read_bounded_text_file(file);
    if (!text.ok()) {
      // Files that cannot be read are skipped silently. Only a file over the size bound is logged,
      // and only when a log was given.
      if (text.error().too_large && log)
        log("kovix-analyzer: the component index leaves out " + display_path(file) + ": " +
            text.error().reason);
      continue;
    }
    if (auto entry = index_component_file(file, text.value())) {
      project.components.insert_or_assign(std::move(file), std::move(*entry));
    }
  }
  return project;
}

// When the file reads but `index_component_file` gives no entry, any previous entry for the path
// stays.
void Project::refresh_file(const fs::path& path) {
  auto text = read_bounded_text_file(path);
  if (!text.ok()) {
    remove_file(path);
    return;
  }
  if (auto entry = index_component_file(path, text.value()))
    components.insert_or_assign(path, std::move(*entry));
}

void Project::remove_file(const fs::path& path) { components.erase(path); }

std::vector<lsp::Location> Project::find_component(std::string_view name) const {
  std::vector<lsp::Location> out;
  for (const auto& [path, entry] : components) {
    // A file named after the component gets its definition at 0:0 before its own references are
    // added. Files come in the unordered map's iteration order.
    if (entry.name == name) out.push_back({entry.uri, {{0, 0}, {0, 0}}});
    for (const auto& [tag, range] : entry.references) {
      if (tag == name) out.push_back({entry.uri, range});
    }
  }
  return out;
}

std::vector<lsp::SymbolInformation> Project::workspace_symbols(std::string_view query) const {
  // The query is lower-cased once, and each candidate name is lower-cased on every comparison.
  const std::string needle = unicode_lower(query);
  auto matches = [&](std::string_view name) {
    return needle.empty() || unicode_lower(name).find(needle) != std::string::npos;
  };
  std::vector<lsp::SymbolInformation> out;
  for (const auto& [path, entry] : components) {
    if (matches(entry.name)) out.push_back(symbol(entry.name, lsp::SymbolKind::Module, entry, 0));
    for (const auto& [class_name, line] : entry.classes) {
      if (matches(class_name)) out.push_back(symbol("@" + class_name, lsp::SymbolKind::Class, entry, line));
    }
  }
  return out;
}

std::vector<fs::path> Project::files_below(const fs::path& dir, const DirFilter& filter) const {
  std::vector<fs::path> out;
  for (const auto& [path, entry] : components) {
    std::optional<fs::path> relative = strip_path_prefix(path, dir);
    if (!relative) continue;
    // Every component of the relative path except the last is a directory below `dir`. For
    // /ws/target/a.rsx with `dir` /ws, the names are [target, a.rsx], and a filter that rejects
    // "target" drops the file.
    const std::vector<fs::path> names = path_components(*relative);
    if (names.empty()) continue;
    const bool entered = std::all_of(names.begin(), names.end() - 1, [&](const fs::path& name) {
      return !is_valid_utf8(name.native()) || filter(name.native());
    });
    if (entered) out.push_back(path);
  }
  // The sort makes the order stable, because the map has no order.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::vector<lsp::Location>> project_task(const ProjectHandle& project, const fs::path& root,
                                                       const FindComponent& question, const ProjectLog& log) {
  return on_project<std::vector<lsp::Location>>(
      project, root, log, [&](const Project& p) { return p.find_component(question.name); });
}

std::optional<std::vector<lsp::SymbolInformation>> project_task(const ProjectHandle& project,
                                                                const fs::path& root,
                                                                const WorkspaceSymbols& question,
                                                                const ProjectLog& log) {
  return on_project<std::vector<lsp::SymbolInformation>>(
      project, root, log, [&](const Project& p) { return p.workspace_symbols(question.query); });
}

std::optional<std::vector<fs::path>> project_task(const ProjectHandle& project, const fs::path& root,
                                                  const ComponentFiles&, const ProjectLog& log) {
  return on_project<std::vector<fs::path>>(
      project, root, log, [&](const Project& p) { return p.files_below(root, skip_target_and_dot_dirs); },
      Covers::kRootOrAbove);
}

void file_events_task(ProjectHandle project, std::vector<ComponentFileEvent> events) {
  auto guard = project->lock();
  // A poisoned lock, or no project held yet, drops the events, so events never cause a scan.
  if (!guard.ok() || !guard.value()->has_value()) return;
  // The guard holds the optional that holds the `Project`, so each dereference peels one of these
  // layers.
  Project& held = ***guard;
  // Order matters: a deletion followed by a creation of the same path ends with the file read
  // again.
  for (const ComponentFileEvent& event : events) {
    if (event.deleted) {
      held.remove_file(event.path);
    } else {
      held.refresh_file(event.path);
    }
  }
}

void project_cache_task(ProjectHandle project, fs::path path, std::string text) {
  auto guard = project->lock();
  if (!guard.ok() || !guard.value()->has_value()) return;
  // The entry comes from the in-memory text, not from disk, and is stored even when the path lies
  // outside the held root.
  if (auto entry = index_component_file(path, text)) {
    (**guard)->components.insert_or_assign(std::move(path), std::move(*entry));
  }
}

}  // namespace kovix::server
