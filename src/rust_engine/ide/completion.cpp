/*
 * Produces completion items for a cursor position by inserting a placeholder name at the cursor,
 * reparsing the patched text with the standard macros expanded, and finding the name token that
 * the placeholder became. The token's parent node decides the source of items: members of the
 * value's type after a dot, members of the qualifier after `::` or inside a `use` list, or else
 * every name visible there followed by the keywords. ItemList collects the items and drops a
 * repeated lookup text. It stops at kMaxItems and records that anything was left out.
 */
#include <set>

#include "rust_engine/ide/questions.hpp"
#include "rust_engine/ide/render.hpp"
#include "rust_engine/sema/semantics.hpp"
#include "rust_engine/syntax/macro_args.hpp"

namespace kovix::rust_engine {
namespace {

// The name put at the cursor so the incomplete code parses as a name there.
constexpr std::string_view kPlaceholder = "kovixCompletionPlaceholder";
// A completion list never grows beyond this.
constexpr std::size_t kMaxItems = 2000;

// Offered after the visible names, so a keyword already added as a name is skipped by the
// duplicate check.
constexpr std::string_view kKeywords[] = {
    "as",     "async", "await", "break", "const",  "continue", "crate", "dyn",  "else",   "enum",
    "extern", "false", "fn",    "for",   "if",     "impl",     "in",    "let",  "loop",   "match",
    "mod",    "move",  "mut",   "pub",   "ref",    "return",   "self",  "Self", "static", "struct",
    "super",  "trait", "true",  "type",  "unsafe", "use",      "where", "while"};

// Symbol kinds not listed here all become kOtherSymbol.
CompletionKind completion_kind(SymbolKind k) {
  switch (k) {
    case SymbolKind::kModule:
      return CompletionKind::kModule;
    case SymbolKind::kStruct:
      return CompletionKind::kStruct;
    case SymbolKind::kEnum:
      return CompletionKind::kEnum;
    case SymbolKind::kVariant:
      return CompletionKind::kEnumVariant;
    case SymbolKind::kField:
      return CompletionKind::kField;
    case SymbolKind::kFunction:
      return CompletionKind::kFunction;
    case SymbolKind::kMethod:
      return CompletionKind::kMethod;
    case SymbolKind::kConst:
      return CompletionKind::kConstant;
    case SymbolKind::kStatic:
      return CompletionKind::kStatic;
    case SymbolKind::kTrait:
      return CompletionKind::kTrait;
    case SymbolKind::kTypeAlias:
      return CompletionKind::kTypeAlias;
    case SymbolKind::kMacro:
      return CompletionKind::kMacro;
    case SymbolKind::kLocal:
      return CompletionKind::kLocal;
    case SymbolKind::kSelfParam:
      return CompletionKind::kSelfParam;
    case SymbolKind::kValueParam:
      return CompletionKind::kValueParam;
    case SymbolKind::kBuiltinType:
      return CompletionKind::kBuiltinType;
    default:
      return CompletionKind::kOtherSymbol;
  }
}

// Collects one completion list, with each lookup text kept once through seen_ and a length limit
// whose overflow is reported by take.
class ItemList {
 public:
  explicit ItemList(const Semantics& sema) : sema_(sema) {}

  void add(const std::string& name, const Symbol& symbol) {
    // The cursor's own partial word merges with the placeholder into one name (`fo` becomes
    // `fokovixCompletionPlaceholder`), so it must not be offered.
    if (name.empty() || name.find(kPlaceholder) != std::string::npos) return;
    if (items_.size() >= kMaxItems) {
      full_ = true;
      return;
    }
    bool macro = symbol.kind == SymbolKind::kMacro;
    // Macros are keyed with a trailing `!`, so a function `vec` and a macro `vec` both appear, as
    // `vec` and `vec!`.
    std::string lookup = macro ? name + "!" : name;
    if (!seen_.insert(lookup).second) return;
    CompletionItem item;
    item.lookup = lookup;
    item.label = macro ? name + "!(…)" : name;
    item.kind = completion_kind(symbol.kind);
    // Values show their type as detail, callables, constants and variants show their signature,
    // and other kinds get no detail.
    if (symbol.kind == SymbolKind::kLocal || symbol.kind == SymbolKind::kValueParam ||
        symbol.kind == SymbolKind::kSelfParam || symbol.kind == SymbolKind::kField) {
      Ty ty = sema_.type_of_symbol(symbol);
      if (ty.known()) item.detail = ty.text;
    } else if (symbol.kind == SymbolKind::kFunction || symbol.kind == SymbolKind::kMethod ||
               symbol.kind == SymbolKind::kConst || symbol.kind == SymbolKind::kStatic ||
               symbol.kind == SymbolKind::kVariant) {
      item.detail = symbol_signature(sema_, symbol);
    }
    std::string doc = symbol_doc(sema_, symbol);
    if (!doc.empty()) item.documentation = std::move(doc);
    items_.push_back(std::move(item));
  }

  // A tuple's element by its index, which no declaration names.
  void tuple_field(std::size_t index, const Ty& elem) {
    std::string name = std::to_string(index);
    // Here the duplicate check runs before the limit, unlike in add, so a repeated index never
    // sets full_.
    if (!seen_.insert(name).second) return;
    if (items_.size() >= kMaxItems) {
      full_ = true;
      return;
    }
    const Ty shown = decided(elem);
    items_.push_back(CompletionItem{name, name, CompletionKind::kField,
                                    shown.known() ? std::optional<std::string>(shown.text) : std::nullopt,
                                    std::nullopt});
  }

  void keywords() {
    for (std::string_view k : kKeywords) {
      if (!seen_.insert(std::string(k)).second) continue;
      if (items_.size() >= kMaxItems) {
        full_ = true;
        // Continues rather than breaks, so every remaining keyword is still recorded in seen_
        // while full_ is set.
        continue;
      }
      items_.push_back(CompletionItem{std::string(k), std::string(k), CompletionKind::kKeyword, std::nullopt,
                                      std::nullopt});
    }
  }

  // Moves the items out, so the list is empty afterwards.
  CompletionList take() { return CompletionList{std::move(items_), full_}; }

 private:
  const Semantics& sema_;
  std::vector<CompletionItem> items_;
  bool full_ = false;  // an item was left out for the list's length
  std::set<std::string> seen_;
};

}  // namespace

CompletionList completions(const Db& db, FilePosition position) {
  const ParsedFile* parsed = db.file(position.file);
  // An offset equal to the text's size is allowed, for a cursor at the very end.
  if (!parsed || position.offset > parsed->text().size()) return {};
  const std::string& text = parsed->text();
  // For the text `s.` with offset 2 this gives `s.kovixCompletionPlaceholder`, which parses as a
  // field access.
  std::string patched = text.substr(0, position.offset);
  patched += kPlaceholder;
  patched += text.substr(position.offset);
  // The standard macros' arguments are expressions, completed as any other; the calls are kept so
  // that a `vec![..]` reads as the vector it makes, not as the array its arguments look like.
  auto expanded =
      std::make_shared<const ExpandedFile>(expand_standard_macros(SyntaxTree::parse(std::move(patched))));
  // Shares ownership of `expanded` while pointing at its tree, so the tree lives as long as any
  // copy of `keep`.
  std::shared_ptr<const SyntaxTree> keep(expanded, &expanded->tree);
  // The expanded file is attached only when there were macro calls to read through.
  FileView view{position.file,
                expanded->tree.text(),
                expanded->tree.root(),
                false,
                keep,
                expanded->calls.empty() ? nullptr : expanded};
  db.check_cancelled();

  Semantics sema(db);
  ItemList list(sema);
  // The placeholder starts at the original offset, so the token found there is the placeholder's
  // name.
  TSNode token = name_token_at(view.root, position.offset);
  if (is_null(token)) return {};
  TSNode p = parent_of(token);
  const Kind pk = kind(p);

  if (kind(token) == Kind::kFieldIdentifier && pk == Kind::kFieldExpression) {
    Ty ty = sema.type_of_expr(view, field(p, Field::kValue));
    // Where a call is being written (`s.` before `()`) only a method fits: a field is called as
    // `(s.f)()`.
    const TSNode call = parent_of(p);
    // True only when the field access is itself the called function, as in `s.|()`, and not an
    // argument.
    const bool calling = kind(call) == Kind::kCallExpression && same_node(field(call, Field::kFunction), p);
    // A tuple's elements (a reference to a tuple holds them too).
    if (ty.tuple && !calling) {
      // Elements are offered by index, so a three-element tuple gives `0`, `1` and `2` with their
      // types.
      for (std::size_t i = 0; i < ty.tuple->size(); ++i) list.tuple_field(i, (*ty.tuple)[i]);
    }
    // After a dot only what takes the value as receiver: fields and methods with `self`.
    // Associated functions without it are reached through `Type::`.
    for (const Symbol& member : sema.members(view, ty, token)) {
      if ((member.kind == SymbolKind::kField && !calling) || member.kind == SymbolKind::kMethod)
        list.add(member.nav.name, member);
    }
    return list.take();
  }
  // Completing `a::b|` offers the members of `a`, but only when the token is the path's last name.
  if ((pk == Kind::kScopedIdentifier || pk == Kind::kScopedTypeIdentifier) &&
      same_node(field(p, Field::kName), token)) {
    TSNode qualifier = field(p, Field::kPath);
    // A path with no qualifier has nothing to list, so the result is empty.
    if (is_null(qualifier)) return {};
    for (const auto& [name, symbol] : sema.path_members(view, qualifier)) list.add(name, symbol);
    return list.take();
  }
  // In `use a::{|}` the token's parent is the scoped use list itself, whose path names the module
  // to list.
  if (!is_null(ancestor_of_kind(token, Kind::kUseDeclaration)) && pk == Kind::kScopedUseList) {
    for (const auto& [name, symbol] : sema.path_members(view, field(p, Field::kPath))) list.add(name, symbol);
    return list.take();
  }
  // In `use a::{x, |}` the token sits in the use list, and its parent's path gives the module.
  if (pk == Kind::kUseList && kind(parent_of(p)) == Kind::kScopedUseList) {
    for (const auto& [name, symbol] : sema.path_members(view, field(parent_of(p), Field::kPath)))
      list.add(name, symbol);
    return list.take();
  }
  // Any other position offers every visible name, then the keywords, in that order.
  sema.visible_names(view, token,
                     [&](const std::string& name, const Symbol& symbol) { list.add(name, symbol); });
  list.keywords();
  return list.take();
}

}  // namespace kovix::rust_engine
