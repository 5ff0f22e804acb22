#include "rust_engine/sema/semantics.hpp"

#include <algorithm>
#include <set>

#include "rust_engine/def/expansion_store.hpp"
#include "rust_engine/sema/infer.hpp"
#include "rust_engine/syntax/macro_args.hpp"

namespace kovix::rust_engine {
namespace {

using sema::is_item_node;
using sema::kind_of_node;
using sema::Ns;

// The symbol a name token names: declarations name themselves, uses go through the layers.
class TokenResolver {
 public:
  TokenResolver(const Db& db, const FileView& view) : infer_(db, view) {}
  std::optional<Symbol> resolve(TSNode name, int depth = 0) const;

  const sema::Infer& infer() const { return infer_; }
  const sema::PathResolver& resolver() const { return infer_.resolver(); }
  const sema::AssociatedItems& assoc_items() const { return infer_.assoc_items(); }
  const sema::BodyScopes& scopes() const { return infer_.scopes(); }
  const sema::SemaContext& context() const { return infer_.context(); }
  const Db& db() const { return infer_.db(); }
  const FileView& view() const { return infer_.view(); }

 private:
  std::optional<Symbol> by_name(TSNode name, int depth) const;
  std::optional<Symbol> in_item_expansion(TSNode name, int depth) const;
  std::optional<std::optional<Symbol>> macro_argument(TSNode name, int depth) const;
  std::optional<Symbol> item_of_written_args(TSNode path, const std::string& name, int depth) const;

  sema::Infer infer_;
};

// `Box::<str>::default`: the item of the impls for the type arguments written on the qualifier,
// where impls of the type for other arguments give an item of that name too (`Default for
// Box<CStr>`).
std::optional<Symbol> TokenResolver::item_of_written_args(TSNode path, const std::string& name,
                                                          int depth) const {
  TSNode q = field(path, "path");
  if (kind_name(q) != "generic_type") return std::nullopt;
  auto qs = resolver().resolve_path(q, Ns::kTypes, depth + 1);
  if (!qs || !qs->def || !context().is_adt(*qs)) return std::nullopt;
  Ty ty = infer().lower_type(infer(), q, nullptr, depth + 1);
  if (!ty.adt || ty.args.empty()) return std::nullopt;
  return assoc_items().associated(ty, name, false);
}

// A name inside a macro call whose expansion is unknown: what it names when, in scope, it names
// one value or type.
std::optional<Symbol> TokenResolver::by_name(TSNode name, int depth) const {
  if (kind_name(name) != "identifier" || !is_null(ancestor_of_kind(name, "macro_definition")))
    return std::nullopt;
  // A field or method after a dot, a later path segment, a macro's own name: not a name in scope.
  std::string_view before = kind_name(ts_node_prev_sibling(name));
  std::string_view after = kind_name(ts_node_next_sibling(name));
  if (before == "." || before == "::" || before == "$" || after == "!") return std::nullopt;
  std::string text(text_of(name, view().text));
  std::optional<Symbol> found;
  for (Ns ns : {Ns::kValues, Ns::kTypes}) {
    auto s = resolver().resolve_single(name, text, ns, depth + 1);
    if (!s || s->kind == SymbolKind::kBuiltinType) continue;
    if (found && !same_symbol(*found, *s)) return std::nullopt;
    found = s;
  }
  if (found) found->by_name = true;
  return found;
}

// A name in the arguments of a macro call among items that the def map expanded: what it means
// where the expansion wrote it, as the compiler reads it (a type beside a function of its name is
// the type in a field's type), at the first place it names something. The expansion keeps the
// origins of its items' names alone, so the call is expanded again for the others.
std::optional<Symbol> TokenResolver::in_item_expansion(TSNode name, int depth) const {
  if (depth > 8 || !view().stored || view().expanded) return std::nullopt;
  const ItemTree* tree = db().item_tree(view().file);
  auto owner = db().owner(view().file);
  if (!tree || !owner) return std::nullopt;
  const TextRange at = range_of(name);
  std::optional<std::uint32_t> call;
  for (std::uint32_t i = 0; i < tree->items.size(); ++i) {
    const Item& item = tree->items[i];
    if (item.kind != ItemKind::kMacroCall || !item.macro_args.covers(at)) continue;
    if (!call || tree->items[*call].macro_args.covers(item.macro_args)) call = i;
  }
  const DefMap* map = call ? db().semantic().def_maps[owner->first].get() : nullptr;
  if (!map) return std::nullopt;
  const TextRange args = tree->items[*call].macro_args;
  for (const auto& file : map->expansions) {
    if (!file || !file->parsed || file->call != ItemRef{view().file, *call}) continue;
    const Item* rules_item = db().item(file->definition);
    auto rules_owner = db().owner(file->definition.file);
    if (!rules_item || !rules_owner) return std::nullopt;
    FileView rules_view = context().view_for(file->definition.file);
    if (rules_item->macro_args.end > rules_view.text.size() || args.end > view().text.size())
      return std::nullopt;
    const std::string dollar_crate =
        dollar_crate_for(*db().semantic().graph, owner->first, rules_owner->first);
    ExpansionRequest request;
    request.rules = rules_view.text.substr(rules_item->macro_args.start, rules_item->macro_args.length());
    request.args = view().text.substr(args.start, args.length());
    request.dollar_crate = dollar_crate;
    auto origins = ExpansionStore::shared().all_origins(*file, request);
    if (!origins) return std::nullopt;
    FileView written = view_of(db(), file->id);
    if (is_null(written.root)) return std::nullopt;
    for (const ExpansionOrigin& o : *origins) {
      if (o.from != ExpansionOrigin::From::kCall || args.start + o.source != at.start ||
          o.end - o.start != at.length())
        continue;
      TSNode token = name_token_at(written.root, file->prefix + o.start);
      if (is_null(token) || range_of(token).start != file->prefix + o.start) continue;
      auto s = TokenResolver(db(), written).resolve(token, depth + 1);
      if (!s) continue;
      // A declaration in the expansion that is no item's name (a local, a type parameter) lies on
      // the token it was written from, which the expansion's own origins do not tell.
      const TextRange focus = s->nav.focus_range.value_or(s->nav.full_range);
      const ExpansionOrigin* kept = file->origin_at(focus.start);
      if (s->nav.file == file->id && focus.start >= file->prefix &&
          (!kept || kept->start + file->prefix != focus.start)) {
        const std::uint32_t in = focus.start - file->prefix;
        auto from = std::upper_bound(origins->begin(), origins->end(), in,
                                     [](std::uint32_t v, const ExpansionOrigin& x) { return v < x.start; });
        if (from == origins->begin() || (from - 1)->end <= in) return std::nullopt;
        const ExpansionOrigin& d = *(from - 1);
        const bool by_call = d.from == ExpansionOrigin::From::kCall;
        // The rule's locals are the rule's own (hygiene): a name of the call never reaches them.
        if (!by_call && (s->kind == SymbolKind::kLocal || s->kind == SymbolKind::kValueParam ||
                         s->kind == SymbolKind::kLabel))
          return std::nullopt;
        const std::uint32_t start =
            (by_call ? args.start : rules_item->macro_args.start) + d.source + (in - d.start);
        const TextRange placed{start, start + std::min(focus.length(), d.end - in)};
        s->written = Symbol::Written{s->nav.file, s->nav.full_range, focus};
        s->nav.file = by_call ? view().file : file->definition.file;
        s->nav.focus_range = placed;
        s->nav.full_range = placed;
      }
      return s;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// In the arguments of a standard macro, names that are no expression's: a format argument's own
// name (`name = value`) and the bindings of a `matches!` pattern name nothing; a nested call's
// name is its macro. None when the name is none of these.
std::optional<std::optional<Symbol>> TokenResolver::macro_argument(TSNode name, int depth) const {
  const ExpandedFile& expanded = *view().expanded;
  std::string text(text_of(name, view().text));
  TSNode p = parent_of(name);
  if (kind_name(p) == "call_expression" && same_node(field(p, "function"), name) &&
      call_with_args(expanded, range_of(field(p, "arguments"))))
    return resolver().resolve_single(name, text, Ns::kMacros, depth);
  TSNode child = name;
  for (TSNode a = p; !is_null(a); child = a, a = parent_of(a)) {
    if (kind_name(a) != "arguments" && kind_name(a) != "array_expression") continue;
    const MacroCall* call = call_with_args(expanded, range_of(a));
    if (!call) continue;
    if (kind_name(child) == "assignment_expression" && same_node(field(child, "left"), name))
      return std::optional<Symbol>{};
    auto args = named_children(a);
    if (call->name == "matches" && !args.empty() && !same_node(child, args.front()) &&
        kind_name(name) == "identifier" && !scopes().is_uppercase_start(text) &&
        kind_name(p) != "scoped_identifier" &&
        !(kind_name(p) == "call_expression" && same_node(field(p, "function"), name)))
      return std::optional<Symbol>{};
    break;
  }
  return std::nullopt;
}

std::optional<Symbol> TokenResolver::resolve(TSNode name, int depth) const {
  std::string_view k = kind_name(name);
  TSNode p = parent_of(name);
  std::string_view pk = kind_name(p);
  std::string text(text_of(name, view().text));

  if (!is_null(ancestor_of_kind(name, "attribute_item")) ||
      !is_null(ancestor_of_kind(name, "inner_attribute_item")))
    return std::nullopt;
  if (!is_null(ancestor_of_kind(name, "token_tree"))) {
    if (auto s = in_item_expansion(name, depth)) return s;
    return by_name(name, depth);
  }
  if (view().expanded) {
    if (auto special = macro_argument(name, depth)) return *special;
  }

  if (pk == "lifetime") {
    TSNode pp = parent_of(p);
    if (kind_name(pp) == "type_parameters" ||
        (kind_name(pp) == "constrained_type_parameter" && same_node(field(pp, "left"), p)) ||
        kind_name(pp) == "for_lifetimes")
      return context().node_symbol(view().file, p, p, SymbolKind::kLifetime, view().text);
    return scopes().lifetime_target(p);
  }
  if (pk == "label") {
    TSNode pp = parent_of(p);
    std::string_view ppk = kind_name(pp);
    if (ppk == "break_expression" || ppk == "continue_expression") return scopes().label_target(p);
    return context().node_symbol(view().file, p, p, SymbolKind::kLabel, view().text);
  }

  // A declaration's own name.
  if (is_item_node(pk) && same_node(field(p, "name"), name)) {
    if (pk == "mod_item") {
      if (auto s = context().declaration_symbol(p, name); s && s->def) return s;
    }
    return context().declaration_symbol(p, name);
  }
  if (pk == "type_parameters" || (pk == "constrained_type_parameter" && same_node(field(p, "left"), name)) ||
      (pk == "optional_type_parameter" && same_node(field(p, "name"), name)))
    return context().node_symbol(view().file, pk == "type_parameters" ? name : p, name,
                                 SymbolKind::kTypeParam, view().text);
  if (pk == "const_parameter" && same_node(field(p, "name"), name))
    return context().node_symbol(view().file, p, name, SymbolKind::kConstParam, view().text);
  if (pk == "extern_crate_declaration") {
    auto ctx = resolver().module_at(p);
    const DefMap* map = ctx ? context().map_of(ctx->crate) : nullptr;
    if (!map) return std::nullopt;
    if (same_node(field(p, "alias"), name))
      return context().node_symbol(view().file, p, name, SymbolKind::kModule, view().text);
    auto it = map->extern_prelude.find(text);
    return it == map->extern_prelude.end() ? std::nullopt : context().def_symbol(it->second);
  }

  // Inside `use` declarations.
  if (!is_null(ancestor_of_kind(name, "use_declaration"))) {
    if (pk == "use_as_clause" && same_node(field(p, "alias"), name)) {
      auto target = resolve(field(p, "path").id ? resolver().path_last(field(p, "path")) : name, depth + 1);
      Symbol s;
      s.kind = target ? target->kind : SymbolKind::kModule;
      s.nav = NavigationTarget{view().file, range_of(name), range_of(name), text, s.kind};
      if (target) s.def = target->def;
      return s;
    }
    return resolver().resolve_in_use(name);
  }

  if (k == "field_identifier") {
    if (pk == "field_expression") {
      // A method call reaches the traits in scope here, and so do those in its receiver.
      sema::Infer at = infer();
      at.set_place(name);
      Ty ty = at.type_of_expr(field(p, "value"), depth + 1);
      // A method called with a turbofish (`input.parse::<T>()`) is the function of a generic one.
      TSNode callee = p;
      if (kind_name(parent_of(p)) == "generic_function" && same_node(field(parent_of(p), "function"), p))
        callee = parent_of(p);
      TSNode call = parent_of(callee);
      bool is_call = kind_name(call) == "call_expression" && same_node(field(call, "function"), callee);
      if (!is_call) return at.field_through_deref(ty, text, depth + 1);
      auto found = at.method(ty, text, true, depth + 1);
      return found ? std::optional<Symbol>(found->symbol) : std::nullopt;
    }
    if (pk == "field_initializer") {
      TSNode expr = ancestor_of_kind(p, "struct_expression");
      auto s = resolver().struct_of(field(expr, "name"), depth);
      if (!s) return std::nullopt;
      return assoc_items().field_of(*s, text);
    }
    if (pk == "field_pattern") {
      TSNode pat = ancestor_of_kind(p, "struct_pattern");
      auto s = resolver().struct_of(field(pat, "type"), depth);
      if (!s) return std::nullopt;
      return assoc_items().field_of(*s, text);
    }
    return std::nullopt;
  }
  if (k == "shorthand_field_identifier") return scopes().binding_symbol(name);
  if (k == "integer_literal") {
    if (pk != "field_expression" || !same_node(field(p, "field"), name)) return std::nullopt;
    return infer().field_through_deref(infer().type_of_expr(field(p, "value"), depth + 1), text, depth + 1);
  }

  if (pk == "macro_invocation" && same_node(field(p, "macro"), name))
    return resolver().resolve_single(name, text, Ns::kMacros, depth);
  if (pk == "scoped_identifier" && kind_name(parent_of(p)) == "macro_invocation" &&
      same_node(field(p, "name"), name)) {
    auto q = resolver().resolve_path(field(p, "path"), Ns::kTypes, depth + 1);
    if (!q) return std::nullopt;
    return resolver().member_of(*q, text, Ns::kMacros);
  }

  // A binding in a pattern declares itself.
  if (k == "identifier" && scopes().is_binding_position(name)) {
    // A name in a pattern is the unit struct, unit variant or constant of that name in scope (a
    // capitalised one always is), else a new binding.
    auto named = resolver().resolve_single(name, text, Ns::kValues, depth);
    if (scopes().is_uppercase_start(text)) return named;
    if (named && (named->kind == SymbolKind::kConst || named->kind == SymbolKind::kVariant ||
                  named->kind == SymbolKind::kStruct))
      return named;
    return scopes().binding_symbol(name);
  }

  if (k == "self" || k == "super" || k == "crate") {
    bool in_path = pk == "scoped_identifier" || pk == "scoped_type_identifier";
    if (k == "self" && !in_path) return scopes().self_param(name);
    if (in_path && same_node(field(p, "name"), name)) return resolver().resolve_path(p, Ns::kTypes, depth);
    return resolver().module_keyword(name, k);
  }

  // Paths.
  if ((pk == "scoped_identifier" || pk == "scoped_type_identifier") && same_node(field(p, "name"), name)) {
    if (auto s = item_of_written_args(p, text, depth)) return s;
    return resolver().resolve_path(p, resolver().namespace_of(p), depth);
  }
  if ((pk == "scoped_identifier" || pk == "scoped_type_identifier") && same_node(field(p, "path"), name))
    return resolver().resolve_path(name, Ns::kTypes, depth);
  if (pk == "generic_type" && same_node(field(p, "type"), name) &&
      (kind_name(parent_of(p)) == "scoped_identifier" || kind_name(parent_of(p)) == "scoped_type_identifier"))
    return resolver().resolve_path(name, Ns::kTypes, depth);
  if (k == "type_identifier" || k == "primitive_type") {
    auto s = resolver().resolve_path(name, Ns::kTypes, depth);
    // A generic argument that names no type is a constant (`ArrayString<CAP>`), as the compiler
    // reads it.
    if (!s && k == "type_identifier" && pk == "type_arguments")
      s = resolver().resolve_path(name, Ns::kValues, depth);
    return s;
  }
  if (k == "identifier") return resolver().resolve_path(name, resolver().namespace_of(name), depth);
  return std::nullopt;
}

}  // namespace

std::optional<Symbol> Semantics::resolve(const FileView& view, TSNode name) const {
  if (view.stored && !view.expanded && !is_null(ancestor_of_kind(name, "token_tree"))) {
    FileView reading = reading_at(view, range_of(name).start);
    if (reading.expanded) {
      TSNode same = name_token_at(reading.root, range_of(name).start);
      if (is_null(same) || range_of(same) != range_of(name)) return std::nullopt;
      return TokenResolver(db_, reading).resolve(same);
    }
  }
  return TokenResolver(db_, view).resolve(name);
}

std::optional<Symbol> Semantics::shorthand_field(const FileView& view, TSNode name) const {
  if (kind_name(name) != "identifier" || kind_name(parent_of(name)) != "shorthand_field_initializer")
    return std::nullopt;
  TSNode expr = ancestor_of_kind(name, "struct_expression");
  sema::Infer r(db_, view);
  auto s = r.resolver().struct_of(field(expr, "name"), 0);
  if (!s) return std::nullopt;
  return r.assoc_items().field_of(*s, std::string(text_of(name, view.text)));
}

std::optional<Symbol> Semantics::implemented_item(const FileView& view, TSNode name) const {
  TSNode item = parent_of(name);
  std::string_view k = kind_name(item);
  if ((k != "function_item" && k != "const_item" && k != "type_item") ||
      !same_node(field(item, "name"), name))
    return std::nullopt;
  TSNode impl = parent_of(parent_of(item));
  if (kind_name(impl) != "impl_item" || kind_name(parent_of(item)) != "declaration_list") return std::nullopt;
  TSNode trait = field(impl, "trait");
  if (kind_name(trait) == "generic_type") trait = field(trait, "type");
  if (is_null(trait)) return std::nullopt;
  sema::PathResolver r(db_, view);
  auto t = r.resolve_path(trait, Ns::kTypes, 0);
  if (!t || t->kind != SymbolKind::kTrait) return std::nullopt;
  std::string wanted(text_of(name, view.text));
  for (auto& [n, s, inherent] : r.assoc_items().trait_items(*t, false)) {
    if (n == wanted) return s;
  }
  return std::nullopt;
}

FileView Semantics::reading_at(const FileView& view, std::uint32_t offset) const {
  if (!view.stored || view.expanded) return view;
  auto expanded = db_.expanded(view.file);
  if (!expanded) return view;
  for (const MacroCall& call : expanded->calls) {
    if (call.args.start >= offset) break;
    if (offset < call.args.end) {
      std::shared_ptr<const SyntaxTree> keep(expanded, &expanded->tree);
      return FileView{view.file, expanded->tree.text(), expanded->tree.root(), true, keep, expanded};
    }
  }
  return view;
}

namespace {

// The string literal at an offset, when it is the format string of a standard macro call, with the
// call's arguments.
std::pair<TSNode, TSNode> format_string_at(const FileView& view, std::uint32_t offset) {
  TSNode n = ts_node_descendant_for_byte_range(view.root, offset, offset);
  for (int up = 0;
       up < 3 && !is_null(n) && kind_name(n) != "string_literal" && kind_name(n) != "raw_string_literal";
       ++up)
    n = parent_of(n);
  if (kind_name(n) != "string_literal" && kind_name(n) != "raw_string_literal") return {};
  TSNode args = parent_of(n);
  const MacroCall* call = call_with_args(*view.expanded, range_of(args));
  if (!call) return {};
  int index = format_string_index(call->name);
  auto kids = named_children(args);
  kids.erase(std::remove_if(
                 kids.begin(), kids.end(),
                 [](TSNode c) { return kind_name(c) == "line_comment" || kind_name(c) == "block_comment"; }),
             kids.end());
  if (index < 0 || static_cast<std::size_t>(index) >= kids.size() || !same_node(kids[index], n)) return {};
  return {n, args};
}

}  // namespace

std::optional<NameAt> Semantics::name_at(const FileView& view, std::uint32_t offset) const {
  FileView reading = reading_at(view, offset);
  if (is_null(reading.root)) return std::nullopt;
  TSNode token = name_token_at(reading.root, offset);
  if (is_null(token)) {
    // A tuple field: `self.0`.
    TSNode n = ts_node_descendant_for_byte_range(reading.root, offset, offset);
    if (kind_name(n) != "integer_literal" && offset > 0)
      n = ts_node_descendant_for_byte_range(reading.root, offset - 1, offset - 1);
    if (kind_name(n) == "integer_literal" && kind_name(parent_of(n)) == "field_expression" &&
        same_node(field(parent_of(n), "field"), n))
      token = n;
  }
  if (!is_null(token)) return NameAt{range_of(token), token, TokenResolver(db_, reading).resolve(token)};
  if (!reading.expanded) return std::nullopt;
  auto [literal, args] = format_string_at(reading, offset);
  if (is_null(literal)) return std::nullopt;
  for (const Capture& capture : format_captures(text_of(literal, reading.text), range_of(literal).start)) {
    if (!capture.range.touches(offset)) continue;
    NameAt at{capture.range, TSNode{}, std::nullopt};
    // `{name}` with a `name = value` argument names that argument.
    for (TSNode a : named_children(args)) {
      if (kind_name(a) == "assignment_expression" && text_of(field(a, "left"), reading.text) == capture.name)
        return at;
    }
    at.symbol = TokenResolver(db_, reading).resolver().resolve_single(literal, capture.name, Ns::kValues, 0);
    return at;
  }
  return std::nullopt;
}

Semantics::Semantics(const Db& db) : db_(db), bodies_(std::make_shared<sema::BodyCache>()) {}

Ty Semantics::type_of_expr(const FileView& view, TSNode expr) const {
  sema::Infer r(db_, view, bodies_);
  r.set_place(expr);
  return r.type_of_expr(expr, 0);
}

Ty Semantics::type_of_symbol(const Symbol& symbol) const {
  if (symbol.written) {
    Symbol at = symbol;
    at.nav.file = symbol.written->file;
    at.nav.full_range = symbol.written->full;
    at.nav.focus_range = symbol.written->focus;
    at.written.reset();
    return type_of_symbol(at);
  }
  return sema::Infer(db_, view_of(db_, symbol.nav.file), bodies_).type_of_symbol(symbol, 0);
}

Ty Semantics::type_of_binding(const FileView& view, TSNode name) const {
  return sema::Infer(db_, view, bodies_).type_of_binding(name, 0);
}

std::optional<Symbol> Semantics::item_symbol(ItemRef item) const {
  return sema::SemaContext(db_, view_of(db_, item.file)).item_symbol(item);
}

std::optional<Symbol> Semantics::def_symbol(const Def& def) const {
  return sema::SemaContext(db_, FileView{}).def_symbol(def);
}

TSNode Semantics::declaration_node(const Symbol& symbol) const {
  return sema::SemaContext(db_, view_of(db_, symbol.nav.file)).decl_node(symbol);
}

std::optional<std::set<ItemRef>> Semantics::traits_in_scope(const FileView& view, TSNode at) const {
  return sema::PathResolver(db_, view).traits_in_scope(at);
}

std::vector<Symbol> Semantics::members(const FileView& view, const Ty& ty, TSNode at) const {
  if (!sema::informative(ty)) return {};
  FileId file = ty.adt ? ty.adt->file : ty.local ? ty.local->nav.file : view.file;
  sema::Infer r(db_, file == view.file ? view : view_of(db_, file));
  if (!is_null(at)) {
    sema::Infer here(db_, view);
    here.set_place(at);
    r.take_place_of(here);
  }
  // Another crate's private fields and methods cannot be named here (a Vec's `buf`); the items of
  // traits and of trait impls are as public as their trait. What another crate hides from its
  // documentation (`#[doc(hidden)]` on the item, its trait or its impl) is not offered either.
  const auto asking = db_.owner(view.file);
  auto visible = [&](const Symbol& sym) {
    if (!sym.def || sym.def->kind != Def::Kind::kItem) return true;
    const Item* item = db_.item(sym.def->item);
    if (!item) return true;
    auto owner = db_.owner(sym.def->item.file);
    const bool foreign = !asking || !owner || owner->first != asking->first;
    // A method a macro call wrote among a trait's items has the trait's attributes.
    const Item* parent = item->parent < 0
                             ? nullptr
                             : db_.item(db_.trait_of_part(
                                   ItemRef{sym.def->item.file, static_cast<std::uint32_t>(item->parent)}));
    if (foreign &&
        (item->doc_hidden || (parent && parent->doc_hidden &&
                              (parent->kind == ItemKind::kTrait || parent->kind == ItemKind::kImpl))))
      return false;
    if (!asking || item->visibility == Visibility::kPublic) return true;
    if (!owner || owner->first == asking->first) return true;
    return parent && (parent->kind == ItemKind::kTrait ||
                      (parent->kind == ItemKind::kImpl && !parent->impl_trait.empty()));
  };
  // A destructor cannot be called by name (`v.drop()` does not compile).
  auto destructor = [&](const Symbol& sym) {
    if (sym.nav.name != "drop" || !sym.def || sym.def->kind != Def::Kind::kItem) return false;
    const Item* item = db_.item(sym.def->item);
    const Item* parent = item && item->parent >= 0
                             ? db_.item(ItemRef{sym.def->item.file, static_cast<std::uint32_t>(item->parent)})
                             : nullptr;
    return parent && parent->kind == ItemKind::kImpl && !parent->impl_trait.empty() &&
           parent->impl_trait.back() == "Drop";
  };
  std::vector<Symbol> out = r.assoc_items().fields_of(ty);
  std::erase_if(out, [&](const Symbol& sym) { return !visible(sym); });
  // The methods of the traits that are not in scope at the place are not reached (set_place).
  std::set<std::string> seen;
  std::vector<Symbol> of_traits;
  for (auto& [name, sym, inherent] : r.methods(ty, true, 0)) {
    if (!visible(sym) || destructor(sym)) continue;
    if (inherent) {
      if (seen.insert(name).second) out.push_back(sym);
      continue;
    }
    of_traits.push_back(sym);
  }
  for (Symbol& sym : of_traits) {
    if (seen.insert(sym.nav.name).second) out.push_back(std::move(sym));
  }
  return out;
}

std::vector<std::pair<std::string, Symbol>> Semantics::path_members(const FileView& view,
                                                                    TSNode qualifier) const {
  std::vector<std::pair<std::string, Symbol>> out;
  sema::PathResolver r(db_, view);
  std::optional<Symbol> q;
  if ((kind_name(qualifier) == "identifier" || kind_name(qualifier) == "type_identifier") &&
      text_of(qualifier, view.text) == "Self") {
    q = r.self_type(qualifier, 0);
  } else {
    q = r.resolve_path(qualifier, Ns::kTypes, 0);
  }
  if (!q) return out;
  if (!q->def) {
    // A type declared in a block: its variants, then its impls' items.
    if (!r.context().is_adt(*q) || q->nav.file != view.file) return out;
    if (q->kind == SymbolKind::kEnum) {
      for (TSNode v : named_children(field(r.context().decl_node(*q), "body"))) {
        if (kind_name(v) == "enum_variant" && r.context().node_enabled(v))
          out.emplace_back(
              std::string(text_of(field(v, "name"), view.text)),
              r.context().node_symbol(view.file, v, field(v, "name"), SymbolKind::kVariant, view.text));
      }
    }
    Ty ty;
    ty.local = q;
    std::set<std::string> seen;
    for (auto& [name, sym, inherent] : r.assoc_items().associated_items(ty, false)) {
      if (seen.insert(name).second) out.emplace_back(name, sym);
    }
    return out;
  }
  if (q->kind == SymbolKind::kModule && q->def->kind == Def::Kind::kModule) {
    const auto& maps = db_.semantic().def_maps;
    const DefMap* map = q->def->crate < maps.size() ? maps[q->def->crate].get() : nullptr;
    if (!map) return out;
    // Another crate sees only what the module makes public.
    auto asking = db_.owner(view.file);
    const bool foreign = !asking || asking->first != q->def->crate;
    for (const auto& [name, per] : map->modules[q->def->module].scope) {
      for (const auto* e : {&per.types, &per.values, &per.macros}) {
        if (*e && (!foreign || (*e)->visibility == Visibility::kPublic)) {
          if (auto s = r.context().entry_symbol(**e)) out.emplace_back(name, *s);
        }
      }
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return out;
  }
  if (q->def->kind != Def::Kind::kItem) return out;
  if (q->kind == SymbolKind::kTrait) {
    r.assoc_items().for_each_trait_item(q->def->item, [&](ItemRef ref, const Item& item) {
      if (!r.context().enabled(ref)) return;
      if (auto s = r.context().item_symbol(ref)) out.emplace_back(item.name, *s);
    });
  }
  const ItemTree* tree = db_.item_tree(q->def->item.file);
  if (tree && q->kind == SymbolKind::kEnum) {
    for (std::uint32_t i = q->def->item.index + 1; i < tree->items.size(); ++i) {
      const Item& item = tree->items[i];
      if (item.parent != static_cast<std::int32_t>(q->def->item.index) ||
          !r.context().enabled({q->def->item.file, i}))
        continue;
      if (auto s = r.context().item_symbol({q->def->item.file, i})) out.emplace_back(item.name, *s);
    }
  }
  if (r.context().is_adt(*q)) {
    std::set<std::string> seen;
    for (auto& [name, sym, inherent] : r.assoc_items().associated_items(q->def->item, false)) {
      if (seen.insert(name).second) out.emplace_back(name, sym);
    }
  }
  return out;
}

void Semantics::visible_names(const FileView& view, TSNode at,
                              const std::function<void(const std::string&, const Symbol&)>& out) const {
  sema::PathResolver r(db_, view);
  r.scopes().walk_scopes(
      at,
      [&](TSNode binding) {
        out(std::string(text_of(binding, view.text)), r.scopes().binding_symbol(binding));
        return false;
      },
      [&](TSNode block) {
        for (TSNode c : named_children(block)) {
          if (!is_item_node(kind_name(c)) || !r.context().node_enabled(c)) continue;
          TSNode n = field(c, "name");
          if (!is_null(n))
            out(std::string(text_of(n, view.text)),
                r.context().node_symbol(view.file, c, n, kind_of_node(c), view.text));
        }
        return false;
      });
  if (auto self = r.scopes().self_param(at)) out("self", *self);
  auto ctx = r.module_at(at);
  if (!ctx) return;
  const auto& maps = db_.semantic().def_maps;
  const DefMap* map = maps[ctx->crate].get();
  std::vector<std::string> names;
  for (const auto& [name, per] : map->modules[ctx->module].scope) names.push_back(name);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const PerNs& per = map->modules[ctx->module].scope.at(name);
    for (const auto* e : {&per.values, &per.types, &per.macros}) {
      if (*e) {
        if (auto s = r.context().entry_symbol(**e)) out(name, *s);
      }
    }
  }
  db_.want_library_of(ctx->crate);
  db_.want_missing(ctx->crate, ctx->module, std::nullopt);
  if (map->prelude) db_.want_missing(map->prelude->crate, map->prelude->module, std::nullopt);
  std::vector<std::string> crates;
  for (const auto& [name, def] : map->extern_prelude) crates.push_back(name);
  std::sort(crates.begin(), crates.end());
  for (const std::string& name : crates) {
    if (auto s = r.context().def_symbol(map->extern_prelude.at(name))) out(name, *s);
  }
  if (map->prelude && map->prelude->crate < maps.size() && maps[map->prelude->crate]) {
    // The prelude's names, where nothing of the module or the extern crates shadows them.
    const auto& prelude = maps[map->prelude->crate]->modules[map->prelude->module].scope;
    std::vector<std::string> implicit;
    for (const auto& [name, per] : prelude) {
      if (!map->modules[ctx->module].scope.count(name) && !map->extern_prelude.count(name))
        implicit.push_back(name);
    }
    std::sort(implicit.begin(), implicit.end());
    for (const std::string& name : implicit) {
      const PerNs& per = prelude.at(name);
      for (const auto* e : {&per.values, &per.types, &per.macros}) {
        if (*e) {
          if (auto s = r.context().entry_symbol(**e)) out(name, *s);
        }
      }
    }
  }
  for (std::string_view b : kBuiltinTypes) {
    Symbol s;
    s.kind = SymbolKind::kBuiltinType;
    s.nav = NavigationTarget{view.file, {}, std::nullopt, std::string(b), SymbolKind::kBuiltinType};
    out(std::string(b), s);
  }
}

namespace {

std::string signature_text(std::string_view text, std::uint32_t start, std::uint32_t end) {
  if (end < start || end > text.size()) return "";
  std::string sig = collapse_white_space(text.substr(start, end - start));
  while (!sig.empty() && (sig.back() == ';' || sig.back() == ' ' || sig.back() == '{')) sig.pop_back();
  return sig;
}

}  // namespace

std::string declaration_signature(TSNode decl, std::string_view text) {
  if (kind_name(decl) == "macro_definition") {
    return "macro_rules! " + std::string(text_of(field(decl, "name"), text));
  }
  return signature_text(text, range_of(decl).start, signature_end(decl));
}

std::string item_signature(const Item& item, std::string_view text) {
  if (item.kind == ItemKind::kMacroRules) return "macro_rules! " + item.name;
  return signature_text(text, item.full.start, item.signature_end);
}

}  // namespace kovix::rust_engine
