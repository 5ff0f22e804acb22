/*
 * Answers a hover request by resolving the name under the cursor to a symbol, then building
 * markdown with its signature in a Rust code block and, when it has one, its documentation below a
 * rule.
 */
#include "rust_engine/ide/questions.hpp"
#include "rust_engine/ide/render.hpp"
#include "rust_engine/sema/semantics.hpp"

namespace kovix::rust_engine {

std::optional<HoverResult> hover(const Db& db, FilePosition position) {
  FileView view = view_of(db, position.file);
  Semantics sema(db);
  auto at = sema.name_at(view, position.offset);
  if (!at || !at->symbol) return std::nullopt;
  const Symbol* symbol = &*at->symbol;
  std::string markup = "```rust\n" + symbol_signature(sema, *symbol) + "\n```";
  std::string doc = symbol_doc(sema, *symbol);
  if (!doc.empty()) markup += "\n\n---\n\n" + doc;
  return HoverResult{std::move(markup), at->range};
}

}  // namespace kovix::rust_engine
