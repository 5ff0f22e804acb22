/*
 * Renders the text shown for a symbol: its signature line, its documentation, and a function's
 * full signature. Also finds the callee of a call expression and the parameter nodes its arguments
 * line up with. Source text comes from the parsed file in the semantic database, and a file
 * without a parse gives empty text, so declarations there render as empty or name-only text.
 */
#include "rust_engine/render.hpp"

namespace kovix::rust_engine {
namespace {

// Gives an empty view when the database has no parsed file for that id.
std::string_view file_text(const Semantics& sema, FileId file) {
  const ParsedFile* parsed = sema.db().file(file);
  return parsed ? std::string_view(parsed->text()) : std::string_view{};
}

}  // namespace

std::string symbol_signature(const Semantics& sema, const Symbol& symbol) {
  std::string_view text = file_text(sema, symbol.nav.file);
  switch (symbol.kind) {
    case SymbolKind::kLocal:
    case SymbolKind::kValueParam: {
      Ty ty = sema.type_of_symbol(symbol);
      // A local renders as "let x: i32" and a parameter as "x: i32". Without a known type, only
      // the name remains.
      std::string prefix = symbol.kind == SymbolKind::kLocal ? "let " : "";
      return prefix + symbol.nav.name + (ty.known() ? ": " + ty.text : "");
    }
    case SymbolKind::kSelfParam: {
      Ty ty = sema.type_of_symbol(symbol);
      return ty.known() ? "self: " + ty.text : "self";
    }
    case SymbolKind::kField: {
      TSNode decl = sema.declaration_node(symbol);
      // A named field's declaration is shown as written with blanks collapsed, such as "pub x:
      // u32". Other fields are shown as the name plus the type, such as "0: String".
      if (kind(decl) == "field_declaration") return collapse_white_space(text_of(decl, text));
      Ty ty = sema.type_of_symbol(symbol);
      return symbol.nav.name + ": " + (ty.known() ? ty.text : collapse_white_space(text_of(decl, text)));
    }
    case SymbolKind::kModule:
      return "mod " + symbol.nav.name;
    case SymbolKind::kBuiltinType:
    case SymbolKind::kLabel:
    case SymbolKind::kLifetime:
      return symbol.nav.name;
    case SymbolKind::kTypeParam:
    case SymbolKind::kConstParam: {
      TSNode decl = sema.declaration_node(symbol);
      return is_null(decl) ? symbol.nav.name : collapse_white_space(text_of(decl, text));
    }
    // Items and other declarations go through declaration_signature. Without a declaration node,
    // only the name is shown.
    default: {
      TSNode decl = sema.declaration_node(symbol);
      if (is_null(decl)) return symbol.nav.name;
      return declaration_signature(decl, text);
    }
  }
}

std::string symbol_doc(const Semantics& sema, const Symbol& symbol) {
  // Locals, parameters and builtin types never have documentation here.
  if (symbol.kind == SymbolKind::kLocal || symbol.kind == SymbolKind::kValueParam ||
      symbol.kind == SymbolKind::kBuiltinType)
    return "";
  // An item's doc comments are read from its file's text, with no syntax tree.
  if (symbol.def && symbol.def->kind == Def::Kind::kItem) {
    const Item* item = sema.db().item(symbol.def->item);
    std::string_view text = file_text(sema, symbol.def->item.file);
    if (item) {
      // An empty doc range, or one that runs past the file's current text, gives no documentation
      // rather than a read out of range.
      if (item->doc.end <= item->doc.start || item->doc.end > text.size()) return "";
      return doc_comment_text(text.substr(item->doc.start, item->doc.length()));
    }
  }
  // Symbols that are not item-tree items take their doc comments from the syntax node of their
  // declaration.
  TSNode decl = sema.declaration_node(symbol);
  if (is_null(decl)) return "";
  return doc_comment_of(decl, file_text(sema, symbol.nav.file));
}

std::optional<std::string> function_signature(const Semantics& sema, const Symbol& symbol) {
  // Only functions and methods have a signature here; any other symbol gives none.
  if (symbol.kind != SymbolKind::kFunction && symbol.kind != SymbolKind::kMethod) return std::nullopt;
  TSNode decl = sema.declaration_node(symbol);
  if (is_null(decl)) return std::nullopt;
  return declaration_signature(decl, file_text(sema, symbol.nav.file));
}

}  // namespace kovix::rust_engine

namespace kovix::rust_engine {

std::optional<Callee> resolve_callee(const Semantics& sema, const FileView& view, TSNode call) {
  TSNode function = field(call, "function");
  // `f::<T>(..)` is unwrapped to `f` before the name is looked for.
  if (kind(function) == "generic_function") function = field(function, "function");
  TSNode name{};
  bool method = false;
  // `a.f(..)` is a method call, `a::f(..)` takes the last segment, and `f(..)` takes the
  // identifier. Any other callee, such as a closure in parentheses, leaves name null and gives
  // none.
  if (kind(function) == "field_expression") {
    name = field(function, "field");
    method = true;
  } else if (kind(function) == "scoped_identifier") {
    name = field(function, "name");
  } else if (kind(function) == "identifier") {
    name = function;
  }
  // `t.0(..)` calls a tuple field, which is not resolved as a function name.
  if (is_null(name) || kind(name) == "integer_literal") return std::nullopt;
  auto symbol = sema.resolve(view, name);
  if (!symbol) return std::nullopt;
  return Callee{*symbol, method};
}

std::vector<TSNode> call_parameters(TSNode function, bool method_syntax) {
  std::vector<TSNode> out;
  for (TSNode p : named_children(field(function, "parameters"))) {
    std::string_view k = kind(p);
    // With method syntax, the receiver is not among the arguments, so self is dropped to keep
    // indexes aligned. For `fn f(&self, a: i32)`, `x.f(1)` gives [a], while `T::f(x, 1)` gives
    // [&self, a].
    if (k == "self_parameter" && method_syntax) continue;
    if (k == "parameter" || k == "self_parameter" || k == "variadic_parameter") out.push_back(p);
  }
  return out;
}

}  // namespace kovix::rust_engine
