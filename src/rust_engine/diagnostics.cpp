/*
 * Reports a file's errors: syntax errors found by walking its tree-sitter parse tree, then `mod
 * x;` declarations whose module file could not be found. The walk descends only into subtrees
 * flagged as holding an error, and stops adding once the cap is reached. Cancellation is checked
 * between the two passes. Module errors come from the def map of the crate that owns the file.
 * They are reported only when neither the declaration nor any enclosing module's declaration
 * carries attributes.
 */
#include <tree_sitter/api.h>

#include "rust_engine/questions.hpp"
#include "rust_engine/semantics.hpp"

namespace kovix::rust_engine {
namespace {

constexpr std::string_view kSyntaxError = "syntax-error";
constexpr std::string_view kUnresolvedModule = "unresolved-module";
// A file full of garbage stops reporting after this many syntax errors.
constexpr std::size_t kMaxSyntaxErrors = 500;

// Collapses white space and cuts at 40 bytes, stepping back past UTF-8 continuation bytes so no
// character is split. If byte 40 is the second byte of a two-byte character, the cut lands at 39
// and an ellipsis follows.
std::string shown(std::string_view text) {
  std::string out = collapse_white_space(text);
  if (out.size() > 40) {
    std::size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out = out.substr(0, cut) + "…";
  }
  return out;
}

void syntax_errors(TSNode node, FileId file, std::string_view text, std::vector<Diagnostic>& out) {
  if (out.size() >= kMaxSyntaxErrors) return;
  // A missing node is a zero-width token the parser inserted to recover, so the error is an empty
  // range at its start.
  if (ts_node_is_missing(node)) {
    TextRange at = range_of(node);
    out.push_back(Diagnostic{file, std::string(kSyntaxError),
                             "Syntax Error: expected `" + std::string(ts_node_type(node)) + "`", {at.start, at.start},
                             Severity::kError});
    return;
  }
  if (kind(node) == "ERROR") {
    TextRange at = range_of(node);
    std::string_view what = text_of(node, text);
    std::string message = what.empty() ? "Syntax Error: unexpected end of input"
                                       : "Syntax Error: unexpected `" + shown(what) + "`";
    out.push_back(Diagnostic{file, std::string(kSyntaxError), std::move(message), at, Severity::kError});
    return;
  }
  // Subtrees with no error below them are skipped, so a clean file costs one check at the root.
  if (!ts_node_has_error(node)) return;
  for (TSNode child : children(node)) syntax_errors(child, file, text, out);
}

}  // namespace

std::vector<Diagnostic> diagnostics(const Db& db, FileId file) {
  std::vector<Diagnostic> out;
  const ParsedFile* parsed = db.file(file);
  if (!parsed) return out;
  syntax_errors(parsed->tree.root(), file, parsed->text(), out);
  db.check_cancelled();

  // A `mod x;` without a file, when nothing (no cfg, no path attribute, on it or on any module
  // around it) could make the compiler skip or find it elsewhere.
  const Semantic& semantic = db.semantic();
  auto owner = db.owner(file);
  // A file with no owning crate, or an owner index past the crate graph, gets only its syntax
  // errors.
  if (!owner || owner->first >= db.state()->graph->crates.size()) return out;
  const DefMap& map = *semantic.def_maps[owner->first];
  for (const UnresolvedModule& missing : map.unresolved_modules) {
    if (missing.declaration.file != file) continue;
    const Item* item = db.item(missing.declaration);
    if (!item || item->has_attributes) continue;
    bool certain = true;
    // For each module made by this declaration, every enclosing module's declaration is checked
    // for attributes.
    for (ModuleId m = 0; m < map.modules.size(); ++m) {
      if (map.modules[m].declaration != missing.declaration) continue;
      for (std::optional<ModuleId> up = map.modules[m].parent; up; up = map.modules[*up].parent) {
        const auto& decl = map.modules[*up].declaration;
        const Item* d = decl ? db.item(*decl) : nullptr;
        if (d && d->has_attributes) certain = false;
      }
    }
    if (!certain) continue;
    std::string names;
    for (const auto& candidate : missing.candidates) {
      auto rel = candidate.filename().string();
      // A `mod.rs` candidate keeps its directory, so the message reads, for example, `foo.rs, or
      // foo/mod.rs`.
      if (rel == "mod.rs") rel = candidate.parent_path().filename().string() + "/mod.rs";
      names += names.empty() ? rel : ", or " + rel;
    }
    out.push_back(Diagnostic{file, std::string(kUnresolvedModule),
                             "unresolved module, can't find module file: " + names, item->focus, Severity::kError});
  }
  return out;
}

}  // namespace kovix::rust_engine
