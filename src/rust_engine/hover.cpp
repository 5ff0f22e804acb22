/*
 * Answers a hover by resolving the name token at the offset. It shows the symbol's signature in a
 * Rust code block, followed by its documentation after a rule when there is any, over the name's
 * range.
 */
#include "rust_engine/questions.hpp"
#include "rust_engine/render.hpp"
#include "rust_engine/semantics.hpp"

namespace kovix::rust_engine {

std::optional<HoverResult> hover(const Db& db, FilePosition position) {
  FileView view = view_of(db, position.file);
  TSNode name = name_token_at(view.root, position.offset);
  if (is_null(name)) return std::nullopt;
  Semantics sema(db);
  auto symbol = sema.resolve(view, name);
  if (!symbol) return std::nullopt;
  std::string markup = "```rust\n" + symbol_signature(sema, *symbol) + "\n```";
  std::string doc = symbol_doc(sema, *symbol);
  if (!doc.empty()) markup += "\n\n---\n\n" + doc;
  return HoverResult{std::move(markup), range_of(name)};
}

}  // namespace kovix::rust_engine
