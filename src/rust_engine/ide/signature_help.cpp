/*
 * Builds signature help for the call whose argument list holds the cursor. It finds the innermost
 * enclosing argument list, resolves what the call names, and builds a one-line signature from the
 * declaration's text. That text holds either a function's or method's parameters or a tuple
 * struct's or variant's fields, and each item is recorded as a byte range within the signature
 * string. The active parameter is the number of commas before the cursor, and the doc comment is
 * attached when there is one.
 */
#include "rust_engine/ide/questions.hpp"
#include "rust_engine/ide/render.hpp"
#include "rust_engine/sema/semantics.hpp"

namespace kovix::rust_engine {
namespace {

// The innermost argument list whose parentheses hold the offset.
TSNode arguments_at(TSNode root, std::uint32_t offset) {
  if (is_null(root)) return root;
  TSNode node = ts_node_descendant_for_byte_range(root, offset, offset);
  for (TSNode n = node; !is_null(n); n = parent_of(n)) {
    if (kind(n) != Kind::kArguments || kind(parent_of(n)) != Kind::kCallExpression) continue;
    TextRange r = range_of(n);
    auto kids = children(n);
    // A list whose `)` is missing (not yet typed) has no end bound, so a cursor past its last byte
    // still counts as inside it.
    bool closed = !kids.empty() && kind(kids.back()) == Kind::kTokRParen && !ts_node_is_missing(kids.back());
    // `offset > r.start` keeps a cursor just before `(` out. For `f(a)`, whose list spans [1,4),
    // only offsets 2 and 3 are inside.
    if (offset > r.start && (!closed || offset < r.end)) return n;
  }
  return TSNode{};
}

}  // namespace

std::optional<SignatureHelp> signature_help(const Db& db, FilePosition position) {
  Semantics sema(db);
  FileView view = sema.reading_at(view_of(db, position.file), position.offset);
  TSNode args = arguments_at(view.root, position.offset);
  if (is_null(args)) return std::nullopt;
  auto callee = resolve_callee(sema, view, parent_of(args));
  // Macro invocations get no help here.
  if (!callee || callee->symbol.kind == SymbolKind::kMacro) return std::nullopt;
  const Symbol& fn = callee->symbol;
  const ParsedFile* fn_file = db.file(fn.nav.file);
  TSNode decl = sema.declaration_node(fn);
  if (!fn_file || is_null(decl)) return std::nullopt;
  std::string_view text = fn_file->text();

  SignatureHelp help;
  std::vector<std::string> params;
  if (fn.kind == SymbolKind::kFunction || fn.kind == SymbolKind::kMethod) {
    for (TSNode p : call_parameters(decl, callee->method_syntax))
      params.push_back(collapse_white_space(text_of(p, text)));
    help.signature = "fn " + fn.nav.name;
    TSNode generics = field(decl, Field::kTypeParameters);
    if (!is_null(generics)) help.signature += collapse_white_space(text_of(generics, text));
    help.signature += "(";
  } else if ((fn.kind == SymbolKind::kStruct || fn.kind == SymbolKind::kVariant) &&
             kind(field(decl, Field::kBody)) == Kind::kOrderedFieldDeclarationList) {
    for (TSNode t : named_children(field(decl, Field::kBody))) {
      const Kind tk = kind(t);
      if (tk == Kind::kVisibilityModifier || tk == Kind::kAttributeItem || tk == Kind::kLineComment ||
          tk == Kind::kBlockComment)
        continue;
      params.push_back(collapse_white_space(text_of(t, text)));
    }
    help.signature = (fn.kind == SymbolKind::kStruct ? "struct " : "") + fn.nav.name + "(";
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) help.signature += ", ";
    // Ranges index the finished signature. For `fn f(a: i32, b: u8)` the parameters span [5,11)
    // and [13,18).
    auto start = static_cast<std::uint32_t>(help.signature.size());
    help.signature += params[i];
    help.parameters.push_back(TextRange{start, static_cast<std::uint32_t>(help.signature.size())});
  }
  help.signature += ")";
  TSNode ret = field(decl, Field::kReturnType);
  if (!is_null(ret)) help.signature += " -> " + collapse_white_space(text_of(ret, text));

  std::uint32_t commas = 0;
  for (TSNode c : children(args)) {
    if (kind(c) == Kind::kTokComma && range_of(c).end <= position.offset) ++commas;
  }
  // A cursor past more commas than there are parameters (an extra argument) leaves no parameter
  // active.
  if (commas < help.parameters.size()) help.active_parameter = commas;
  std::string doc = symbol_doc(sema, fn);
  if (!doc.empty()) help.documentation = std::move(doc);
  return help;
}

}  // namespace kovix::rust_engine
