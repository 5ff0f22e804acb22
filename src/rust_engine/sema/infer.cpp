// The types of expressions, by kind (type_of_expr), and of the items, fields and symbols they
// name.

#include "rust_engine/sema/infer.hpp"

#include <algorithm>
#include <array>

#include "rust_engine/def/expansion_store.hpp"
#include "rust_engine/def/question_pause.hpp"
#include "rust_engine/syntax/macro_args.hpp"

namespace kovix::rust_engine::sema {

namespace {

// Whether an item declares type or const parameters (lifetimes, bounded or not, aside).
bool has_type_params(TSNode item, std::string_view text) {
  // An item counts as generic if it has a named type parameter or a `const` parameter in its
  // parameter list. A null parameter field gives neither.
  return !type_parameter_names(item, text).empty() ||
         !is_null(child_of_kind(field(item, Field::kTypeParameters), Kind::kConstParameter));
}

}  // namespace

// A struct, enum or union as a type: its name shows only when it has no type parameters to infer.
Ty Infer::adt_ty(const Symbol& s) const {
  Ty ty;
  // A symbol without a def, such as a type declared in a block, goes through local_adt_ty. A def
  // that is not an item gives an empty, unknown type.
  if (!s.def) return local_adt_ty(s);
  if (s.def->kind != Def::Kind::kItem) return ty;
  ItemRef ref = s.def->item;
  // A variant's type is its enum's. The item tree records the enum as the variant's parent index,
  // which is negative when there is none.
  if (s.kind == SymbolKind::kVariant) {
    const Item* v = db().item(ref);
    if (!v || v->parent < 0) return ty;
    ref = ItemRef{ref.file, static_cast<std::uint32_t>(v->parent)};
  }
  const Item* item = db().item(ref);
  if (!item ||
      (item->kind != ItemKind::kStruct && item->kind != ItemKind::kEnum && item->kind != ItemKind::kUnion))
    return ty;
  // The ADT reference is set even when the name is withheld, so members and methods can still be
  // looked up on a generic type whose arguments are not yet known.
  ty.adt = ref;
  TSNode node = context().item_node(ref, context().node_kind_of(*item));
  // A generic type keeps empty text, because a bare `Option` would read as known. constructed_ty,
  // with_field_values and struct_expr_type fill in text such as `Option<u8>` when its arguments
  // are inferred.
  if (!has_type_params(node, context().view_for(ref.file).text)) ty.text = item->name;
  return ty;
}

// Infers a tuple struct's or tuple variant's generic arguments from a call such as `Some(3u8)`.
// Each argument's type is bound against the written type of the field in the same position.
Ty Infer::constructed_ty(const Symbol& s, TSNode arguments, int depth) const {
  Ty ty = adt_ty(s);
  // Only a generic ADT named by an item needs this. A known type, such as a non-generic struct, is
  // returned as adt_ty gave it.
  if (!ty.adt || ty.known() || !s.def || s.def->kind != Def::Kind::kItem) return ty;
  const Item* owner = db().item(*ty.adt);
  const Item* ctor = db().item(s.def->item);
  if (!owner || !ctor) return ty;
  FileView v = context().view_for(ty.adt->file);
  // The owner (struct or enum) holds the type parameters and the ctor (struct or variant) holds
  // the positional fields, so both nodes are found by their ranges in the owner's file.
  TSNode owner_node = node_with_range(v.root, owner->full, context().node_kind_of(*owner));
  TSNode ctor_node = node_with_range(v.root, ctor->full, context().node_kind_of(*ctor));
  TSNode fields = field(ctor_node, Field::kBody);
  // Only a positional field list such as `(A, B)` matches values to fields by index. A braced or
  // unit declaration leaves the generic type unknown.
  if (is_null(owner_node) || kind(fields) != Kind::kOrderedFieldDeclarationList) return ty;
  const std::vector<std::string_view> params = type_parameter_names(owner_node, v.text);
  if (params.empty()) return ty;
  std::vector<TSNode> field_types;
  // Comments, attributes and visibility modifiers are named children of the field list but are not
  // fields. Skipping them keeps field i aligned with argument i, so `(pub A, #[x] B)` gives two
  // fields.
  for (TSNode c : named_children(fields)) {
    Kind k = kind(c);
    if (k != Kind::kLineComment && k != Kind::kBlockComment && k != Kind::kAttributeItem &&
        k != Kind::kVisibilityModifier)
      field_types.push_back(c);
  }
  std::vector<TSNode> values = argument_values(arguments, view().text);
  // When the counts differ, the type stays unknown rather than binding fields to the wrong values.
  if (values.size() != field_types.size()) return ty;
  std::vector<std::pair<TSNode, Ty>> given;
  for (std::size_t i = 0; i < field_types.size(); ++i)
    given.emplace_back(field_types[i], type_of_expr(values[i], depth + 1));
  return with_field_values(ty, owner_node, given);
}

// Binds each written field type against a value's type in the ADT's own file, then builds the
// arguments from the type parameters in declaration order. For `struct P<A, B>` with A bound to u8
// and B unbound, args becomes {u8, unknown}: the text stays empty, but args keep what was found.
Ty Infer::with_field_values(Ty ty, TSNode owner_node, const std::vector<std::pair<TSNode, Ty>>& given) const {
  const Item* owner = ty.adt ? db().item(*ty.adt) : nullptr;
  if (!owner) return ty;
  Infer at = for_file(ty.adt->file);
  // As in return_type, the declaration's own type parameters are treated as unknown while fields
  // are bound.
  at.generics_unknown_ = true;
  // The fields' written types take the values' types in their places (`Option<A>` given an
  // `Option<u8>`, `&'a mut T` given a `&mut u16`); a parameter keeps the first type it takes.
  for (const auto& [type, value] : given) {
    // A reference-typed field given a value that is not a reference is skipped, so its shape
    // cannot bind a parameter from a mismatched type.
    if (kind(type) == Kind::kReferenceType && value.refs == 0) continue;
    at.bind(type, value, owner_node);
  }
  const std::vector<std::string_view> params = type_parameter_names(owner_node, at.view().text);
  std::vector<Ty> args(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    // at.bound gives the type a parameter took in bind, or null. An unbound parameter stays a
    // default, unknown Ty.
    if (const Ty* b = at.bound(params[i])) args[i] = *b;
  }
  std::string text = owner->name + "<";
  bool known = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    known = known && args[i].known();
    text += (i ? ", " : "") + args[i].text;
  }
  // The name shows only when every argument is known: u8 and i32 give `Pair<u8, i32>`, while one
  // unknown argument leaves the text empty.
  if (known) ty.text = text + ">";
  ty.args = std::move(args);
  return ty;
}

// A struct, enum or union declared in a block; a variant stands for its enum.
Ty Infer::local_adt_ty(const Symbol& s) const {
  Ty ty;
  // Only declarations in the question's own file are read, because the node is looked up in this
  // view's tree. Elsewhere the type is unknown.
  if (s.nav.file != view().file) return ty;
  TSNode node = context().decl_node(s);
  if (s.kind == SymbolKind::kVariant) node = ancestor_of_kind(node, Kind::kEnumItem);
  Kind k = kind(node);
  if (k != Kind::kStructItem && k != Kind::kEnumItem && k != Kind::kUnionItem) return ty;
  TSNode name = field(node, Field::kName);
  // A block-local type has no item-tree entry, so its symbol is built from the node itself. It is
  // kept in ty.local, where an item type would use ty.adt.
  ty.local = context().node_symbol(view().file, node, name, kind_of_node(node), view().text);
  if (!has_type_params(node, view().text)) ty.text = std::string(text_of(name, view().text));
  return ty;
}

Ty Infer::tuple_of(std::vector<Ty> elems) {
  Ty out;
  std::string parts;
  bool known = true;
  // The elements are kept even when the text is withheld, so `.0` on a tuple with an unknown
  // member can still read the other elements.
  for (const Ty& t : elems) {
    if (!t.known()) known = false;
    if (!parts.empty()) parts += ", ";
    parts += t.text;
  }
  // A one-element tuple keeps Rust's trailing comma: {u8} gives `(u8,)`, {u8, bool} gives `(u8,
  // bool)`, and no elements give `()`.
  if (known) out.text = "(" + parts + (elems.size() == 1 ? ",)" : ")");
  out.tuple = std::make_shared<const std::vector<Ty>>(std::move(elems));
  return out;
}

bool Infer::is_std_crate(CrateId crate) const {
  const auto& crates = db().semantic().graph->crates;
  // A crate id beyond the crate graph counts as none of the standard crates.
  if (crate >= crates.size()) return false;
  const std::string& name = crates[crate].name;
  return name == "std" || name == "core" || name == "alloc";
}

// Takes the last segment of a path, for example `Add` from `ops::Add`, so trait and macro names
// can be compared with how they are written. Any other node is returned unchanged.
TSNode Infer::path_last_type(TSNode path) const {
  if (kind(path) == Kind::kScopedTypeIdentifier || kind(path) == Kind::kScopedIdentifier)
    return field(path, Field::kName);
  return path;
}

Ty Infer::bounded(std::vector<Symbol> traits) const {
  Ty ty;
  ty.bounds = std::move(traits);
  return ty;
}

Infer Infer::for_file(FileId file) const {
  // For the same file, the result is a copy of this Infer, with its substitution and flags. For
  // another file, a new Infer shares cache_. Either way, a caller that sets generics_unknown_ on
  // the result changes only that instance.
  if (file == view().file) return *this;
  return Infer(db(), view_of(db(), file), cache_);
}

// The type a function returns, with `Self` standing for `self_ty` when given.
Ty Infer::return_type(const Symbol& fn, const Ty* self_ty, int depth) const {
  TSNode node = context().decl_node(fn);
  // A function without a declaration node gives unknown. One without a written return type returns
  // unit.
  if (is_null(node)) return {};
  TSNode ret = field(node, Field::kReturnType);
  if (is_null(ret)) return Ty{"()", std::nullopt, 0};
  // Type parameters of the function itself cannot be known at the call.
  Infer at = for_file(fn.nav.file);
  at.generics_unknown_ = true;
  Ty self_in_impl;
  // With no Self given, a method inside an impl of a struct or enum uses that type, so `fn new()
  // -> Self` in `impl Foo` reads as Foo.
  if (!self_ty) {
    auto s = at.resolver().self_type(node, depth);
    if (s && at.context().is_adt(*s)) self_in_impl = at.adt_ty(*s);
    if (self_in_impl.adt) self_ty = &self_in_impl;
  }
  // Binding the impl's parameters against self_ty lets `fn get(&self) -> T` in `impl<T>
  // Wrapper<T>` return u8 when self_ty is `Wrapper<u8>`.
  if (self_ty) at.substitute_impl_params(node, *self_ty);
  return at.lower_type(ret, self_ty, depth + 1);
}

void Infer::substitute_impl_params(TSNode fn_node, const Ty& self_ty) {
  // Clearing first means a reused Infer carries no bindings from another impl.
  substitution_.clear();
  // `impl<T> Option<T>`: the impl's parameters in the places of the type's arguments.
  TSNode impl = ancestor_of_kind(fn_node, Kind::kImplItem);
  if (!is_null(impl)) bind(field(impl, Field::kType), self_ty, impl);
}

// Takes the element type from a container's type arguments by position. With question_mark, this
// is the success type of Option or Result (argument 0). Otherwise it is a Vec's or VecDeque's item
// (argument 0) or a map's value (argument 1). References and other types give unknown.
Ty Infer::item_type_of(const Ty& container, bool question_mark) const {
  if (!container.adt || container.refs != 0) return {};
  const Item* item = db().item(*container.adt);
  if (!item) return {};
  const std::string& name = item->name;
  std::size_t index = 0;
  if (question_mark) {
    if (name != "Option" && name != "Result") return {};
  } else if (name == "HashMap" || name == "BTreeMap") {
    index = 1;
  } else if (name != "Vec" && name != "VecDeque") {
    return {};
  }
  // Arguments that were never inferred may be missing. An index past them gives unknown, for
  // example the value of a `HashMap` read with only one argument.
  return index < container.args.size() ? container.args[index] : Ty{};
}

Ty strip_ref(Ty ty) {
  // Removes one reference level: `&mut &u8` becomes `&u8`, and `&u8` becomes `u8`. A type with no
  // references gives unknown. A reference whose text is not spelled with `&` keeps its structure
  // but loses its text.
  if (ty.refs == 0) return {};
  ty.refs -= 1;
  if (ty.text.starts_with("&mut "))
    ty.text = ty.text.substr(5);
  else if (ty.text.starts_with("&"))
    ty.text = ty.text.substr(1);
  else
    ty.text.clear();
  return ty;
}

Ty add_ref(Ty ty, bool mut) {
  ty.refs += 1;
  // The text is prefixed only when it is known. An unknown pointee stays unknown, though refs
  // still counts the added level.
  if (ty.known()) ty.text = std::string(mut ? "&mut " : "&") + ty.text;
  return ty;
}

std::vector<TSNode> argument_values(TSNode arguments, std::string_view text) {
  std::vector<TSNode> out;
  // Comments, attributes and the nodes that is_try_gap reports are skipped, so element i of the
  // result is the i-th argument.
  for (TSNode c : named_children(arguments)) {
    Kind k = kind(c);
    if (k != Kind::kLineComment && k != Kind::kBlockComment && k != Kind::kAttributeItem &&
        !is_try_gap(c, text))
      out.push_back(c);
  }
  return out;
}

// A type is informative when any of its text, members, element, tuple or return type is known. A
// default Ty is not.
bool informative(const Ty& ty) { return ty.known() || ty.has_members() || ty.elem || ty.tuple || ty.ret; }

Ty Infer::impl_self_ty(TSNode at_node, const Symbol& adt, int depth) const {
  TSNode impl = ancestor_of_kind(at_node, Kind::kImplItem);
  // Inside an impl, the written impl type is lowered, so `impl Foo<u8>` gives Foo<u8> with its
  // argument. Outside an impl, or when that gives no ADT, the plain ADT type is used.
  if (!is_null(impl)) {
    Ty ty = lower_type(field(impl, Field::kType), nullptr, depth + 1);
    if (ty.adt || ty.local) return ty;
  }
  return adt_ty(adt);
}

Ty Infer::field_type(const Symbol& f, const Ty& owner, int depth) const {
  if (depth > kMaxDepth) return {};
  // The field's written type is read in its declaring file, with the declaring type's parameters
  // mapped to the owner's arguments by position.
  Infer at = for_file(f.def ? f.def->item.file : f.nav.file);
  at.generics_unknown_ = true;
  TSNode node = at.context().decl_node(f);
  // A tuple field's node is its type itself. A named field holds its type in its type field.
  TSNode type = kind(node) == Kind::kFieldDeclaration ? field(node, Field::kType) : node;
  if (is_null(type)) return {};
  // The type's parameters stand for the owner's arguments in their places.
  TSNode adt = node;
  // Climbs to the declaring struct, union or enum. For an enum variant's field this reaches the
  // enum, whose parameters apply.
  while (!is_null(adt) && kind(adt) != Kind::kStructItem && kind(adt) != Kind::kUnionItem &&
         kind(adt) != Kind::kEnumItem)
    adt = parent_of(adt);
  std::size_t i = 0;
  for (TSNode p : named_children(field(adt, Field::kTypeParameters))) {
    Kind k = kind(p);
    // Lifetimes and const parameters are skipped, so i counts type parameters only, in the order
    // of the owner's type arguments.
    if (k == Kind::kLifetime || k == Kind::kConstParameter) continue;
    TSNode name = k == Kind::kConstrainedTypeParameter ? field(p, Field::kLeft)
                  : k == Kind::kOptionalTypeParameter  ? field(p, Field::kName)
                                                       : p;
    // Only informative arguments are substituted; an unknown one leaves its parameter unknown. For
    // example, with `struct W<'a, T> { v: &'a T }` and owner W<u8>, T maps to u8 and the field
    // reads as `&u8`.
    if (i < owner.args.size() && informative(owner.args[i]))
      at.substitution_.emplace_back(std::string(text_of(name, at.view().text)), owner.args[i]);
    ++i;
  }
  return at.lower_type(type, nullptr, depth + 1);
}

Ty Infer::local_type(const Infer& at, TSNode ident, int depth) const {
  // Bindings read inside one another afresh, at most: past it they read on from the use's depth.
  constexpr std::size_t kMaxFresh = 8;
  // Memoises a binding's type in the shared BodyCache when the read is plain. reading_locals is a
  // stack of bindings currently being read. A binding met again while it is on the stack, or a
  // stack already kMaxFresh deep, is read on at the use's depth, and locals_cut is counted.
  BodyCache& cache = *cache_;
  // The key holds the text buffer's address, the file and the binding's start byte, so a patched
  // view of a file is keyed apart from the stored parse.
  const BodyCache::Key key{at.view().text.data(), at.view().file, ts_node_start_byte(ident)};
  // A reader with substitutions, decided literals, an expected type or unknown generics gives
  // answers that depend on that context, so it bypasses the memo.
  const bool plain = at.substitution_.empty() && !at.literals_ && !at.expected_ && !at.generics_unknown_;
  if (!plain) return at.type_of_binding(ident, depth + 1);
  if (cache.reading_locals.size() >= kMaxFresh ||
      std::find(cache.reading_locals.begin(), cache.reading_locals.end(), key) !=
          cache.reading_locals.end()) {
    ++cache.locals_cut;
    return at.type_of_binding(ident, depth + 1);
  }
  // Memo entries are also keyed by the trait set traits_, since that set changes which methods
  // resolve.
  const std::pair<BodyCache::Key, std::shared_ptr<const std::set<ItemRef>>> memo_key{key, at.traits_};
  if (auto it = cache.read_locals.find(memo_key); it != cache.read_locals.end()) return it->second;
  const std::size_t cut_before = cache.locals_cut;
  cache.reading_locals.push_back(key);
  // Leave pops the key on every exit from the function, so the stack stays balanced.
  struct Leave {
    BodyCache& cache;
    ~Leave() { cache.reading_locals.pop_back(); }
  } leave{cache};
  // A fresh Infer reads the binding from depth 0, carrying over only traits_. The stored value
  // therefore does not depend on the caller's depth or substitution.
  Infer fresh(db(), at.view(), cache_);
  fresh.traits_ = at.traits_;
  Ty ty = fresh.type_of_binding(ident, 0);
  // What a cut-short read gave, or one that led back to a binding whose uses are still being
  // solved, holds for this question only.
  if (cache.locals_cut == cut_before && cache.provisional >= cache.active.size())
    cache.read_locals.emplace(memo_key, ty);
  return ty;
}

Ty Infer::type_of_symbol(const Symbol& s, int depth) const {
  if (depth > kMaxDepth) return {};
  switch (s.kind) {
    case SymbolKind::kLocal:
    case SymbolKind::kValueParam: {
      // Locals and parameters are found by their name's focus range in their file's tree. A node
      // there that is not an identifier gives unknown.
      if (!s.nav.focus_range) return {};
      Infer at = for_file(s.nav.file);
      TSNode ident = named_node_at(at.view().root, *s.nav.focus_range);
      if (kind(ident) != Kind::kIdentifier && kind(ident) != Kind::kShorthandFieldIdentifier) return {};
      return local_type(at, ident, depth);
    }
    case SymbolKind::kSelfParam: {
      Infer at = for_file(s.nav.file);
      TSNode self = named_node_at(at.view().root, s.nav.full_range);
      // A node that is not itself a self parameter is taken up to its enclosing self_parameter.
      if (!is_self_param(self)) self = ancestor_of_kind(self, Kind::kSelfParameter);
      auto st = at.resolver().self_type(self, depth);
      Ty ty;
      // In a trait, Self is known only by the trait and its supertraits, and is shown as `Self`.
      if (st && st->kind == SymbolKind::kTrait) {
        ty = at.bounded(at.resolver().with_supertraits({*st}, depth));
        ty.text = "Self";
      } else if (st && at.context().is_adt(*st)) {
        ty = at.impl_self_ty(self, *st, depth);
      } else {
        // An impl for one of its type parameters (`impl<T: Visitor> Expected for T`) or for a
        // reference to one (`impl<A: ?Sized + Tr> Tr for &mut A`): the parameter known by its bounds.
        TSNode impl = ancestor_of_kind(self, Kind::kImplItem);
        TSNode written = field(impl, Field::kType);
        while (kind(written) == Kind::kReferenceType) written = field(written, Field::kType);
        // Only a plain type name, after any reference layers are removed, can be the impl's type
        // parameter. Anything else gives unknown.
        if (kind(written) != Kind::kTypeIdentifier) return {};
        auto param = at.resolver().resolve_path(written, Ns::kTypes, depth + 1);
        if (!param || param->kind != SymbolKind::kTypeParam) return {};
        ty = at.lower_type(field(impl, Field::kType), nullptr, depth + 1);
        if (!informative(ty)) return {};
      }
      // `self: Box<Self>`, `self: &Self`: the written type, with `Self` for the impl's type.
      if (kind(self) == Kind::kParameter) return at.lower_type(field(self, Field::kType), &ty, depth + 1);
      std::string_view t = text_of(self, at.view().text);
      // For `&self` or `&mut self`, when the impl's own type is already a reference (`impl .. for
      // &mut A`), one more level is added. Otherwise the type becomes a single reference, so
      // `&self` in `impl Foo` gives `&Foo`.
      if (t.starts_with("&") && ty.refs > 0) {
        ty = add_ref(std::move(ty), t.find("mut") != std::string_view::npos);
      } else if (t.starts_with("&")) {
        ty.refs = 1;
        bool mut = t.find("mut") != std::string_view::npos;
        if (ty.known()) ty.text = std::string(mut ? "&mut " : "&") + ty.text;
      }
      return ty;
    }
    case SymbolKind::kConst:
    case SymbolKind::kStatic: {
      TSNode node = context().decl_node(s);
      // Constants and statics have their written type read through declared_type.
      return declared_type(s, field(node, Field::kType), nullptr, depth);
    }
    case SymbolKind::kField: {
      TSNode node = context().decl_node(s);
      // Fields are read like constants: a tuple field's node is its type, and a named field's type
      // is its type field.
      TSNode type = kind(node) == Kind::kFieldDeclaration ? field(node, Field::kType) : node;
      return declared_type(s, type, nullptr, depth);
    }
    case SymbolKind::kStruct:
    case SymbolKind::kVariant:
    case SymbolKind::kUnion:
    case SymbolKind::kEnum:
      return adt_ty(s);
    default:
      return {};
  }
}

std::string Infer::literal_suffix(std::string_view lit, bool is_float) {
  static constexpr std::array<std::string_view, 14> int_suffixes = {
      "i8", "i16", "i32", "i64", "i128", "isize", "u8", "u16", "u32", "u64", "u128", "usize", "f32", "f64"};
  // Hex, binary and octal literals match only integer suffixes, since `f` is a hex digit: `0xff32`
  // gets no suffix, while `0xffu8` gives u8.
  if (lit.starts_with("0x") || lit.starts_with("0b") || lit.starts_with("0o")) {
    for (std::string_view s : int_suffixes) {
      if (!s.starts_with("f") && lit.ends_with(s)) return std::string(s);
    }
    return "";
  }
  // Decimal literals take any listed suffix, so `1f32` and `2.5f64` are floats by suffix and
  // `1u64` is an integer.
  for (std::string_view s : int_suffixes) {
    if (lit.ends_with(s) && (is_float || true)) return std::string(s);
  }
  return "";
}

Ty Infer::literal_type(TSNode expr, Kind k) const {
  std::string_view text = text_of(expr, view().text);
  if (k == Kind::kIntegerLiteral || k == Kind::kFloatLiteral) {
    bool is_float = k == Kind::kFloatLiteral;
    std::string suffix = literal_suffix(text, is_float);
    if (!suffix.empty()) return Ty{suffix, std::nullopt, 0};
    // Without a suffix, a literal takes the type that literals_ decided for a range covering it,
    // if one is recorded.
    if (literals_ && literals_->range.covers(range_of(expr))) {
      const std::string& decided_ty = is_float ? literals_->float_ty : literals_->int_ty;
      if (!decided_ty.empty()) return Ty{decided_ty, std::nullopt, 0};
    }
    // Otherwise the literal gets Rust's defaults, i32 or f64, marked open so that unify_branches
    // and binary operators let a decided type replace them.
    Ty ty{is_float ? "f64" : "i32", std::nullopt, 0};
    ty.open = is_float ? Ty::Open::kFloat : Ty::Open::kInt;
    return ty;
  }
  if (k == Kind::kStringLiteral || k == Kind::kRawStringLiteral) {
    // Byte and C string literals are left unknown. Plain and raw strings are `&str`, with one
    // reference level.
    if (text.starts_with("b") || text.starts_with("c")) return {};
    return Ty{"&str", std::nullopt, 1};
  }
  if (k == Kind::kCharLiteral)
    return text.starts_with("b") ? Ty{"u8", std::nullopt, 0} : Ty{"char", std::nullopt, 0};
  if (k == Kind::kBooleanLiteral) return Ty{"bool", std::nullopt, 0};
  return {};
}

Ty Infer::operator_type(TSNode expr, Kind k, int depth) const {
  if (k == Kind::kParenthesizedExpression) {
    auto kids = named_children(expr);
    // A parenthesized expression with exactly one named child has that child's type. Otherwise it
    // is unknown.
    return kids.size() == 1 ? type_of_expr(kids[0], depth + 1) : Ty{};
  }
  // A cast has its target type as written.
  if (k == Kind::kTypeCastExpression) return lower_type(field(expr, Field::kType), nullptr, depth + 1);
  if (k == Kind::kReferenceExpression) {
    Ty inner = type_of_expr(field(expr, Field::kValue), depth + 1);
    bool mut = !is_null(child_of_kind(expr, Kind::kMutableSpecifier));
    Ty out = inner;
    out.refs = inner.refs + 1;
    // The value's structure (adt, args, elements) is kept with one more reference level. The text
    // gains `&` or `&mut ` only when it is known.
    out.text = inner.known() ? std::string(mut ? "&mut " : "&") + inner.text : "";
    return out;
  }
  if (k == Kind::kUnaryExpression) {
    TSNode op = ts_node_child(expr, 0);
    std::string_view o = text_of(op, view().text);
    auto kids = named_children(expr);
    if (kids.empty()) return {};
    Ty inner = type_of_expr(kids.back(), depth + 1);
    // A `!` that is_try_call recognises is typed as a `try!` call by try_call_type, not as logical
    // not.
    if (o == "!" && is_try_call(expr, view().text)) return try_call_type(expr, depth);
    // A dereference tries, in order: removing one reference level, a raw pointer's pointee, a
    // known deref target, then the Target of the type's Deref impl.
    if (o == "*") {
      if (inner.refs > 0) return strip_ref(inner);
      if (inner.pointee) return *inner.pointee;
      if (inner.deref) return *inner.deref;
      return informative(inner) ? assoc_type(inner, "Deref", "Target", depth + 1) : Ty{};
    }
    // `!` on bool or an integer, and `-` on a float or signed integer, keep the operand's type.
    // `-` on u32 falls through to the Neg trait, as do all other operands.
    if (o == "!" && (inner.text == "bool" || is_number(inner.text, false))) return inner;
    if (o == "-" && (is_number(inner.text, true) || is_number(inner.text, false)) &&
        !inner.text.starts_with("u"))
      return inner;
    if (o == "!" || o == "-") return unary_output(expr, inner, o == "!" ? "Not" : "Neg", depth);
    return {};
  }
  if (k == Kind::kAssignmentExpression || k == Kind::kCompoundAssignmentExpr)
    return Ty{"()", std::nullopt, 0};
  if (k == Kind::kBinaryExpression) {
    std::string_view op = text_of(field(expr, Field::kOperator), view().text);
    // Comparisons and logical operators are always bool, without typing their operands.
    if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=" || op == "&&" ||
        op == "||")
      return Ty{"bool", std::nullopt, 0};
    Ty l = type_of_expr(field(expr, Field::kLeft), depth + 1);
    Ty r = type_of_expr(field(expr, Field::kRight), depth + 1);
    // A shift has its left operand's type, whatever its amount's.
    if ((op == "<<" || op == ">>") && is_number(l.text, false) && is_number(r.text, false)) return l;
    // For two numbers of one class, an open literal takes the other side's type (`x + 1` with x:
    // u64 gives u64). Equal types give that type. Two different decided types, such as u8 and u16,
    // give unknown.
    for (bool is_float : {false, true}) {
      if (!is_number(l.text, is_float) || !is_number(r.text, is_float)) continue;
      // A literal's open type takes the other operand's.
      if (l.open != Ty::Open::kNo) return r;
      if (r.open != Ty::Open::kNo || l.text == r.text) return l;
      return {};
    }
    // `&`, `|` and `^` on two bools give bool. Other operands go through the operator's trait
    // below.
    if ((op == "&" || op == "|" || op == "^") && l.text == "bool" && r.text == "bool") return l;
    // Other types through the operator's trait: `Output` of its impl for the left operand's type.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> traits = {{{"+", "Add"},
                                                                                              {"-", "Sub"},
                                                                                              {"*", "Mul"},
                                                                                              {"/", "Div"},
                                                                                              {"%", "Rem"},
                                                                                              {"&", "BitAnd"},
                                                                                              {"|", "BitOr"},
                                                                                              {"^", "BitXor"},
                                                                                              {"<<", "Shl"},
                                                                                              {">>", "Shr"}}};
    // An operator found in the table asks unary_output for that trait's Output for the left
    // operand's type.
    for (const auto& [sym, trait] : traits) {
      if (sym == op) return unary_output(expr, l, trait, depth);
    }
    return {};
  }
  if (k == Kind::kTryExpression) {
    auto kids = named_children(expr);
    if (kids.empty()) return {};
    Ty inner = type_of_expr(kids.front(), depth + 1);
    // `?` on Option<T> or Result<T, E> gives T. A type that item_type_of does not know, but that
    // is informative, is read through the Try trait's Output.
    Ty item = item_type_of(inner, true);
    return informative(item) || !informative(inner) ? item : assoc_type(inner, "Try", "Output", depth + 1);
  }
  if (k == Kind::kAwaitExpression) {
    auto kids = named_children(expr);
    Ty inner = kids.empty() ? Ty{} : type_of_expr(kids.front(), depth + 1);
    // `.await` gives the Output of the Future impl for the awaited value's type, when that type is
    // informative.
    return informative(inner) ? assoc_type(inner, "Future", "Output", depth + 1) : Ty{};
  }
  return {};
}

Ty Infer::try_call_type(TSNode expr, int depth) const {
  // Reads through macros get only half the depth budget, as in expansion_of, so nested expansions
  // stop sooner.
  if (depth > kMaxDepth / 2) return {};
  TSNode name = ts_node_prev_sibling(expr);
  TSNode args = named_children(expr).back();
  // The name before the `!` is resolved as a macro named `try`. One defined outside the standard
  // crates is expanded, and its body is typed.
  auto found = resolver().resolve_single(name, "try", Ns::kMacros, depth + 1);
  if (found && found->def && found->def->kind == Def::Kind::kItem && !is_std_crate(found->def->crate)) {
    if (auto expansion = expansion_by(found, args, false)) return expansion_type(expansion, depth);
    return {};
  }
  // The standard library's `try!`: a `Result`'s `Ok` value, its error returned.
  Ty inner = type_of_expr(args, depth + 1);
  const Item* item = inner.adt ? db().item(*inner.adt) : nullptr;
  // For the standard `try!`, only a Result argument gives a value: its Ok type, through
  // item_type_of.
  return item && item->name == "Result" ? item_type_of(inner, true) : Ty{};
}

// `Output` of the operator trait's impl for a type that is no primitive: as a bound of the items
// around `at` writes it (`where Wrapping<T>: Add<Output = Wrapping<T>>`), which is what the compiler
// takes there, else of a visible impl.
Ty Infer::unary_output(TSNode at, const Ty& operand, std::string_view trait, int depth) const {
  if (!operand.has_adt()) return {};
  if (operand.known()) {
    // Walks outward through enclosing functions, impls and traits, reading each where clause. It
    // looks for a predicate whose lowered left side has the operand's text and a bound naming the
    // trait with an `Output = ..` binding. The first known Output wins. Only a known operand can
    // match by text.
    for (TSNode owner = parent_of(at); !is_null(owner); owner = parent_of(owner)) {
      Kind k = kind(owner);
      if (k != Kind::kFunctionItem && k != Kind::kImplItem && k != Kind::kTraitItem) continue;
      for (TSNode pred : named_children(child_of_kind(owner, Kind::kWhereClause))) {
        if (kind(pred) != Kind::kWherePredicate ||
            lower_type(field(pred, Field::kLeft), nullptr, depth + 1).text != operand.text)
          continue;
        for (TSNode b : named_children(field(pred, Field::kBounds))) {
          if (kind(b) != Kind::kGenericType ||
              text_of(path_last_type(field(b, Field::kType)), view().text) != trait)
            continue;
          for (TSNode a : named_children(field(b, Field::kTypeArguments))) {
            if (kind(a) != Kind::kTypeBinding || text_of(field(a, Field::kName), view().text) != "Output")
              continue;
            Ty out = lower_type(field(a, Field::kType), nullptr, depth + 1);
            if (out.known()) return out;
          }
        }
      }
    }
  }
  // Without such a bound, Output is read from the operand's impl of the trait.
  return assoc_type(operand, trait, "Output", depth + 1);
}

bool Infer::is_number(std::string_view t, bool is_float) {
  // Only integer primitive names match, or f32 and f64 when is_float is set. Any other text,
  // including empty text, does not.
  if (is_float) return t == "f32" || t == "f64";
  static constexpr std::array<std::string_view, 12> names = {"i8", "i16", "i32", "i64", "i128", "isize",
                                                             "u8", "u16", "u32", "u64", "u128", "usize"};
  return std::find(names.begin(), names.end(), t) != names.end();
}

namespace {

// The `break`s that leave `loop`: not those of loops and closures inside it, nor labelled ones
// aimed elsewhere.
void loop_breaks(TSNode node, std::string_view label, std::string_view text, std::vector<TSNode>& out) {
  // Collects the breaks in node's subtree that belong to the loop labelled `label`, which is empty
  // when the loop is unlabelled. Closures and nested items are skipped entirely.
  for (TSNode c : named_children(node)) {
    Kind k = kind(c);
    if (k == Kind::kClosureExpression || is_grammar_item(k)) continue;
    if (k == Kind::kBreakExpression) {
      TSNode l = child_of_kind(c, Kind::kLabel);
      // An unlabelled break, or one carrying this loop's label, leaves this loop. A break labelled
      // for another loop does not.
      if (is_null(l) || text_of(l, text) == label) out.push_back(c);
      continue;
    }
    if (k == Kind::kLoopExpression || k == Kind::kWhileExpression || k == Kind::kForExpression) {
      // Only a break labelled with ours leaves ours from inside another loop.
      if (label.empty()) continue;
      std::vector<TSNode> inner;
      loop_breaks(c, label, text, inner);
      for (TSNode b : inner) {
        if (!is_null(child_of_kind(b, Kind::kLabel))) out.push_back(b);
      }
      continue;
    }
    loop_breaks(c, label, text, out);
  }
}

}  // namespace

std::optional<Ty> Infer::unify_branches(const Ty& a, const Ty& b) {
  // Equal texts prefer the decided side: if only a is undecided, b is returned, and otherwise a.
  if (a.text == b.text) return undecided(a) && !undecided(b) ? b : a;
  bool same_class = (is_number(a.text, false) && is_number(b.text, false)) ||
                    (is_number(a.text, true) && is_number(b.text, true));
  // Two numbers of one class with different texts agree only when one is an open literal: an open
  // i32 and u8 give u8, while u8 and u16 give nullopt.
  if (same_class) {
    // An open literal's type takes a decided one's.
    if (a.open != Ty::Open::kNo && b.open == Ty::Open::kNo) return b;
    if (b.open != Ty::Open::kNo && a.open == Ty::Open::kNo) return a;
    return std::nullopt;
  }
  // Tuples element by element (`if c { (0, n) } else { (n, 0) }`).
  if (a.tuple && b.tuple && a.tuple->size() == b.tuple->size() && a.refs == 0 && b.refs == 0) {
    std::vector<Ty> elems;
    for (std::size_t i = 0; i < a.tuple->size(); ++i) {
      auto e = unify_branches((*a.tuple)[i], (*b.tuple)[i]);
      if (!e) return std::nullopt;
      elems.push_back(std::move(*e));
    }
    return tuple_of(std::move(elems));
  }
  return std::nullopt;
}

Ty Infer::branch_type(TSNode expr, Kind k, int depth) const {
  // `return`, `break` and `continue` diverge, with type `!`. `while` and `for` are unit.
  if (k == Kind::kReturnExpression || k == Kind::kBreakExpression || k == Kind::kContinueExpression)
    return Ty{"!", std::nullopt, 0};
  if (k == Kind::kWhileExpression || k == Kind::kForExpression) return Ty{"()", std::nullopt, 0};
  std::vector<Ty> values;
  if (k == Kind::kIfExpression) {
    TSNode alternative = field(expr, Field::kAlternative);
    // An `if` without `else` is unit. With one, both the consequence and the else's block or
    // chained `if` are typed.
    if (is_null(alternative)) return Ty{"()", std::nullopt, 0};
    values.push_back(type_of_expr(field(expr, Field::kConsequence), depth + 1));
    auto kids = named_children(alternative);
    values.push_back(kids.empty() ? Ty{} : type_of_expr(kids.front(), depth + 1));
  } else if (k == Kind::kMatchExpression) {
    for (TSNode arm : named_children(field(expr, Field::kBody))) {
      if (kind(arm) == Kind::kMatchArm) values.push_back(type_of_expr(field(arm, Field::kValue), depth + 1));
    }
  } else if (k == Kind::kLoopExpression) {
    TSNode label = child_of_kind(expr, Kind::kLabel);
    std::vector<TSNode> breaks;
    loop_breaks(field(expr, Field::kBody), is_null(label) ? "" : text_of(label, view().text), view().text,
                breaks);
    // Each break of the loop gives its value, or unit when it has none. A `loop` with no breaks
    // leaves values empty and so types as `!`.
    for (TSNode b : breaks) {
      TSNode value{};
      for (TSNode c : named_children(b)) {
        // A break's value is its last child that is not a label.
        if (kind(c) != Kind::kLabel) value = c;
      }
      values.push_back(is_null(value) ? Ty{"()", std::nullopt, 0} : type_of_expr(value, depth + 1));
    }
  }
  // A single branch that does not diverge gives its value, whatever it knows of it (the bounds of
  // an associated type: `match r { Ok(v) => v, Err(e) => return Err(e) }`).
  const auto diverges = [](const Ty& v) { return v.text == "!"; };
  // Exactly one branch remains when the number of `!` values plus one equals the total. This needs
  // at least two values.
  if (values.size() > 1 &&
      std::count_if(values.begin(), values.end(), diverges) + 1 == static_cast<std::ptrdiff_t>(values.size()))
    return *std::find_if_not(values.begin(), values.end(), diverges);
  // The branches that have a value must agree; an open literal's type takes a decided one's. A
  // branch of a type no other coerces to gives the whole its type, whatever the others' (which
  // must have it too).
  std::optional<Ty> out;
  bool unknown = false;
  // Diverging branches are skipped and unknown ones set the flag. Known ones are joined in order,
  // and any conflict makes the whole unknown.
  for (Ty& v : values) {
    if (v.text == "!") continue;
    if (!v.known()) {
      unknown = true;
      continue;
    }
    if (!out) {
      out = std::move(v);
      continue;
    }
    auto joined = unify_branches(*out, v);
    if (!joined) return {};
    out = std::move(*joined);
  }
  // With some branch unknown, the joined known type stands only if coercion_free accepts it. When
  // every branch diverges, the result is `!`.
  if (unknown) return out && coercion_free(*out) ? *out : Ty{};
  return out ? *out : Ty{"!", std::nullopt, 0};
}

Ty Infer::collection_type(TSNode expr, Kind k, int depth) const {
  if (k == Kind::kTupleExpression) {
    std::vector<Ty> elems;
    // Each element is typed in turn. tuple_of shows the text only when all elements are known.
    for (TSNode c : named_children(expr)) elems.push_back(type_of_expr(c, depth + 1));
    return tuple_of(std::move(elems));
  }
  if (k == Kind::kArrayExpression) {
    auto kids = named_children(expr);
    TSNode length = field(expr, Field::kLength);
    Ty elem = kids.empty() ? Ty{} : type_of_expr(kids.front(), depth + 1);
    Ty out;
    // An array expression in this view that came from a `vec!` call is matched to that call by
    // range.
    const MacroCall* call = view().expanded ? call_with_args(*view().expanded, range_of(expr)) : nullptr;
    if (call && call->name == "vec") {
      // A vector of unknown items is no slice: without its items' type it is the library's `Vec`
      // (whose later uses may tell its items), or unknown.
      if (elem.known()) return vec_of(std::move(elem));
      Ty vec = vec_of(Ty{});
      // vec_of with an unknown element gives an ADT only when the library's Vec is found.
      // Otherwise the result is a fully unknown type.
      return vec.adt ? vec : out;
    }
    if (elem.known()) {
      // The length is the element count for `[a, b, c]`, or the written length as length_text
      // reads it for `[x; N]`. So `[1u8, 2, 3]` gives `[u8; 3]`.
      auto n = is_null(length) ? std::optional(std::to_string(kids.size())) : length_text(length, depth + 1);
      if (n) out.text = "[" + elem.text + "; " + *n + "]";
    }
    // The element is kept even when unknown, so indexing and slicing still have an element to
    // read.
    out.elem = std::make_shared<const Ty>(std::move(elem));
    return out;
  }
  if (k == Kind::kRangeExpression) {
    // A literal bound takes the other bound's type.
    Ty elem;
    // Named children before the `..` or `..=` token are the start, and those after it are the end.
    // The unnamed token marks the switch and whether the range is inclusive.
    bool start = false, end = false, inclusive = false, after_op = false;
    for (TSNode c : children(expr)) {
      if (!ts_node_is_named(c)) {
        after_op = true;
        inclusive = kind(c) == Kind::kTokDotDotEq;
        continue;
      }
      (after_op ? end : start) = true;
      Ty t = type_of_expr(c, depth + 1);
      // The first known bound decides, but a later non-literal replaces a literal. So `0..n` with
      // n: usize gives usize, while `n..0` keeps usize.
      if (t.known() && (kind(c) != Kind::kIntegerLiteral || !elem.known())) elem = t;
    }
    Ty out;
    if (!elem.known()) return out;
    // `a..b` is Range, `a..=b` is RangeInclusive, `a..` is RangeFrom, `..b` is RangeTo and `..=b`
    // is RangeToInclusive. A bare `..` has no known bound and returns earlier as unknown.
    std::string name = start && end ? (inclusive ? "RangeInclusive" : "Range")
                       : start      ? "RangeFrom"
                                    : (inclusive ? "RangeToInclusive" : "RangeTo");
    // The library's type where it is loaded, so that its impls give the iterator's methods.
    if (auto range = core_item({"ops", name}); range && context().is_adt(*range))
      out = with_type_args(adt_ty(*range), {elem});
    // The text is set afterwards, so it reads `Range<usize>` whether or not the library's item was
    // found.
    out.text = name + "<" + elem.text + ">";
    out.elem = std::make_shared<const Ty>(std::move(elem));
    return out;
  }
  if (k == Kind::kIndexExpression) {
    auto kids = named_children(expr);
    if (kids.size() != 2) return {};
    Ty base = type_of_expr(kids[0], depth + 1);
    while (base.refs > 0) base = strip_ref(base);
    // The library's `Box`, `Rc` and `Arc` have no `Index` of their own: their pointee is indexed.
    for (int step = 0; step < 4 && base.adt; ++step) {
      const Item* pointer = db().item(*base.adt);
      if (!pointer || (pointer->name != "Box" && pointer->name != "Rc" && pointer->name != "Arc") ||
          !is_std_crate(context().crate_of(base.adt->file)))
        break;
      auto next = deref_step(base, depth + 1);
      if (!next) break;
      base = std::move(*next);
      while (base.refs > 0) base = strip_ref(base);
    }
    if (kind(kids[1]) == Kind::kRangeExpression) return sliced(base);
    // A range given as a value (`xs[span.range.clone()]`) slices too.
    Ty index = type_of_expr(kids[1], depth + 1);
    const Item* index_item = index.adt && index.refs == 0 ? db().item(*index.adt) : nullptr;
    if (index_item && index_item->name.starts_with("Range") &&
        is_std_crate(context().crate_of(index.adt->file)))
      return sliced(base);
    // The order is: a known container's item (Vec, VecDeque, or a map's value), then an array's or
    // slice's element, then the Output of the Index impl for other ADTs.
    Ty item = item_type_of(base, false);
    if (item.known() || item.has_members()) return item;
    if (base.elem) return *base.elem;
    return base.has_adt() ? assoc_type(base, "Index", "Output", depth + 1) : Ty{};
  }
  return {};
}

// What indexing with a range gives: a string's part is a `str`, an array's, a slice's or a vector's
// a slice; other types' `Index` impls are not read.
Ty Infer::sliced(const Ty& base) const {
  // Any string base gives `str`, so `s[1..]` on a String is a str.
  if (base.text == "str" || base.text == "String") return Ty{"str", std::nullopt, 0};
  const Item* item = base.adt ? db().item(*base.adt) : nullptr;
  // Without the library a `Vec` is known by its name, as lowering reads it.
  bool slice = base.elem && (item ? item->name == "Vec"
                                  : !base.local && (base.text.empty() || base.text.starts_with("[") ||
                                                    base.text.starts_with("Vec<")));
  if (!slice) return {};
  Ty out;
  // `[u8; 4]` sliced gives `[u8]`. An unknown element still gives a slice with an element but no
  // text.
  if (base.elem->known()) out.text = "[" + base.elem->text + "]";
  out.elem = base.elem;
  return out;
}

Ty Infer::macro_value_type(TSNode expr, int depth) const {
  // Only the stored parse of a file, not a patched or expanded view, reads macro values. Other
  // views give unknown.
  if (!view().stored || view().expanded) return {};
  // The standard macros' values, read from their arguments.
  auto expanded = db().expanded(view().file);
  TSNode args = child_of_kind(expr, Kind::kTokenTree);
  const MacroCall* call = expanded ? call_with_args(*expanded, range_of(args)) : nullptr;
  // A call that is not among the file's recorded standard expansions is typed from its macro_rules
  // expansion.
  if (!call) return expanded_macro_type(expr, depth);
  if (call->name == "format") return string_ty();
  if (call->name != "vec") return {};
  // This aliasing shared_ptr shares ownership of the expansion while pointing at its tree, so the
  // view keeps the whole expansion alive.
  std::shared_ptr<const SyntaxTree> keep(expanded, &expanded->tree);
  // The `vec!` arguments are typed as an array expression in the expanded tree, with this reader's
  // decided literals carried over. There collection_type sees view().expanded and builds a Vec.
  Infer reading(db(),
                FileView{view().file, expanded->tree.text(), expanded->tree.root(), true, keep, expanded},
                cache_);
  reading.literals_ = literals_;
  TSNode array = node_with_range(expanded->tree.root(), range_of(args), Kind::kArrayExpression);
  return is_null(array) ? Ty{} : reading.type_of_expr(array, depth + 1);
}

std::shared_ptr<const ExpansionFile> Infer::expansion_of(TSNode call, bool as_type, int depth) const {
  if (depth > kMaxDepth / 2) return nullptr;
  TSNode mac = field(call, Field::kMacro);
  TSNode args = child_of_kind(call, Kind::kTokenTree);
  if (is_null(args)) return nullptr;
  std::optional<Symbol> found;
  // A bare macro name is resolved in the macro namespace. For a path `a::b!`, its prefix is
  // resolved as a type path and the last name is looked up among that prefix's macros.
  if (kind(mac) == Kind::kIdentifier) {
    found = resolver().resolve_single(mac, std::string(text_of(mac, view().text)), Ns::kMacros, depth + 1);
  } else if (kind(mac) == Kind::kScopedIdentifier) {
    auto q = resolver().resolve_path(field(mac, Field::kPath), Ns::kTypes, depth + 1);
    if (q)
      found =
          resolver().member_of(*q, std::string(text_of(field(mac, Field::kName), view().text)), Ns::kMacros);
  }
  return expansion_by(found, args, as_type);
}

std::shared_ptr<const ExpansionFile> Infer::expansion_by(const std::optional<Symbol>& found, TSNode args,
                                                         bool as_type) const {
  // Only a macro_rules item whose recorded rules are non-empty and lie inside its file's text is
  // expanded. Anything else gives null.
  if (!found || !found->def || found->def->kind != Def::Kind::kItem) return nullptr;
  const ItemRef definition = found->def->item;
  const Item* rules = db().item(definition);
  const ParsedFile* def_file = db().file(definition.file);
  if (!rules || rules->kind != ItemKind::kMacroRules || !def_file || rules->macro_args.length() == 0 ||
      rules->macro_args.end > def_file->text().size())
    return nullptr;
  // `$crate` is spelled for the crate of the call's file, relative to the macro's crate.
  const std::string dollar_crate =
      dollar_crate_for(*db().semantic().graph, context().crate_of(view().file), found->def->crate);
  ExpansionRequest request;
  request.rules =
      std::string_view(def_file->text()).substr(rules->macro_args.start, rules->macro_args.length());
  request.definition = definition;
  request.args = text_of(args, view().text);
  // The call is keyed by this file and the start of its argument token tree, with kExpressionCall
  // or-ed in. Masking the flag off gives back the start, as macro_assigned_type and caller_name
  // do.
  request.call = ItemRef{view().file, kExpressionCall | range_of(args).start};
  request.dollar_crate = dollar_crate;
  // As a type, the expansion is wrapped for type position. Otherwise it is wrapped as a body,
  // which expansion_type reads as a function's body.
  request.wrap = as_type ? ExpansionRequest::Wrap::kType : ExpansionRequest::Wrap::kBody;
  auto expansion = ExpansionStore::shared().expand(request);
  // An expansion whose file the database does not hold is dropped, because later reads go through
  // the database.
  if (!expansion || !db().file(expansion->id)) return nullptr;
  return expansion;
}

Ty Infer::macro_assigned_type(TSNode call, TSNode use, int depth) const {
  auto expansion = expansion_of(call, false, depth);
  if (!expansion) return {};
  Infer at = for_file(expansion->id);
  // The start of the call's arguments in the caller's file, recovered from the call key.
  const std::uint32_t args = expansion->call.index & ~kExpressionCall;
  // The first assignment whose left side is the call's token at `use`.
  std::vector<TSNode> todo{at.view().root};
  // The walk is depth-first in source order, since children are pushed in reverse. It is capped at
  // 100,000 nodes.
  for (std::size_t steps = 0; !todo.empty() && steps < 100'000; ++steps) {
    TSNode n = todo.back();
    todo.pop_back();
    if (kind(n) == Kind::kAssignmentExpression) {
      TSNode left = field(n, Field::kLeft);
      const ExpansionOrigin* o =
          kind(left) == Kind::kIdentifier ? expansion->origin_at(range_of(left).start) : nullptr;
      // An assignment matches when its left identifier was copied from the call's tokens and
      // starts where that token lands after the prefix. The token's place in the caller (arguments
      // start plus the origin's source offset) must also be use's start.
      if (o && o->from == ExpansionOrigin::From::kCall &&
          o->start + expansion->prefix == range_of(left).start && args + o->source == range_of(use).start)
        return at.type_of_expr(field(n, Field::kRight), depth + 1);
    }
    auto kids = named_children(n);
    todo.insert(todo.end(), kids.rbegin(), kids.rend());
  }
  return {};
}

Ty Infer::expanded_macro_type(TSNode expr, int depth) const {
  return expansion_type(expansion_of(expr, false, depth), depth);
}

Ty Infer::expansion_type(const std::shared_ptr<const ExpansionFile>& expansion, int depth) const {
  if (!expansion) return {};
  // A body-wrapped expansion is a file whose first item is a function. That body's type, read in
  // the expansion's file, is the value's type.
  Infer at = for_file(expansion->id);
  auto items = named_children(at.view().root);
  if (items.empty() || kind(items.front()) != Kind::kFunctionItem) return {};
  return at.type_of_expr(field(items.front(), Field::kBody), depth + 1);
}

Ty Infer::body_type(TSNode expr, Kind k, int depth) const {
  if (k == Kind::kClosureExpression) {
    Ty out;
    Ty body = type_of_expr(field(expr, Field::kBody), depth + 1);
    // A closure is known only by its body's type, held in ret. Its own text stays empty, so it
    // never reads as known, which call_type relies on.
    if (informative(body)) out.ret = std::make_shared<const Ty>(std::move(body));
    return out;
  }
  if (k == Kind::kUnsafeBlock) return type_of_expr(child_of_kind(expr, Kind::kBlock), depth + 1);
  if (k == Kind::kBlock) {
    // The tail expression's type.
    auto kids = named_children(expr);
    // Trailing comments are dropped before the tail is found, and an empty block is unit.
    while (!kids.empty() &&
           (kind(kids.back()) == Kind::kLineComment || kind(kids.back()) == Kind::kBlockComment))
      kids.pop_back();
    if (kids.empty()) return Ty{"()", std::nullopt, 0};
    Kind last = kind(kids.back());
    // A trailing `if` or `match` is parsed as an expression statement, so its text's final `;`
    // separates a tail from a statement. For example, `{ f(); }` is unit.
    if (last == Kind::kExpressionStatement) {
      auto stmt = named_children(kids.back());
      if (stmt.empty()) return {};
      Ty value = type_of_expr(stmt.front(), depth + 1);
      // Without its `;` the statement is the block's value (`{ if c { 1 } else { 2 } }`).
      if (!text_of(kids.back(), view().text).ends_with(";")) return value;
      // A block that ends by leaving (`return x;`, `panic!(..);`) has no value of its own.
      return value.text == "!" ? value : Ty{"()", std::nullopt, 0};
    }
    // A block ending with a lone `;`, a `let` or an item has no tail to read. It returns unknown,
    // not unit.
    if (last == Kind::kEmptyStatement || last == Kind::kLetDeclaration || is_grammar_item(last)) return {};
    return type_of_expr(kids.back(), depth + 1);
  }
  return {};
}

Ty Infer::struct_expr_type(TSNode expr, int depth) const {
  TSNode name = field(expr, Field::kName);
  // `Self { .. }` takes the self type of the enclosing impl.
  if (kind(name) == Kind::kTypeIdentifier && text_of(name, view().text) == "Self") {
    auto s = resolver().self_type(expr, depth);
    return s && context().is_adt(*s) ? adt_ty(*s) : Ty{};
  }
  auto s = resolver().struct_of(name, depth);
  if (!s) return {};
  Ty ty = adt_ty(*s);
  // A non-generic struct is finished here. A generic one still needs its arguments.
  if (ty.known()) return ty;
  // A generic struct updated from another value (`S { x, ..base }`) has that value's type.
  TSNode base = child_of_kind(field(expr, Field::kBody), Kind::kBaseFieldInitializer);
  auto kids = named_children(base);
  if (kids.empty()) {
    // Its type parameters from the fields' values.
    if (!ty.adt) return ty;
    const Item* owner = db().item(*ty.adt);
    TSNode owner_node = owner ? context().item_node(*ty.adt, context().node_kind_of(*owner)) : TSNode{};
    if (is_null(owner_node)) return ty;
    std::vector<std::pair<TSNode, Ty>> given;
    for (TSNode init : named_children(field(expr, Field::kBody))) {
      Kind k = kind(init);
      if (k != Kind::kFieldInitializer && k != Kind::kShorthandFieldInitializer) continue;
      // A shorthand `x` names both the field and the local whose value fills it.
      TSNode fname = k == Kind::kFieldInitializer ? field(init, Field::kField) : named_children(init).front();
      TSNode value = k == Kind::kFieldInitializer ? field(init, Field::kValue) : fname;
      auto f = assoc_items().field_of(*s, std::string(text_of(fname, view().text)));
      if (!f) continue;
      TSNode decl = context().decl_node(*f);
      // Only fields whose declaration node is a field declaration in the struct's own file are
      // bound.
      if (kind(decl) != Kind::kFieldDeclaration || f->nav.file != ty.adt->file) continue;
      given.emplace_back(field(decl, Field::kType), type_of_expr(value, depth + 1));
    }
    return with_field_values(ty, owner_node, given);
  }
  Ty from = type_of_expr(kids.front(), depth + 1);
  // With `..base`, the base's type is used when it is the same ADT by value, so its generic
  // arguments carry over. Otherwise the generic type stays unknown.
  return ty.adt && from.adt && *ty.adt == *from.adt && from.refs == 0 ? from : ty;
}

namespace {

// A name of a macro call's expansion (read as a function's body) that the call gave: the same name
// at the call, in the call's file, where it means what it means there (a local of the caller's,
// say); none otherwise. The caller's tree is pinned by `db`.
std::optional<std::pair<FileId, TSNode>> caller_name(const Db& db, FileId file, TSNode name,
                                                     std::string_view text) {
  // Only names inside the expansion of an expression call map back to a caller.
  if (!is_expansion_file(file)) return std::nullopt;
  auto expansion = ExpansionStore::shared().find(file);
  if (!expansion || !(expansion->call.index & kExpressionCall)) return std::nullopt;
  const ExpansionOrigin* o = expansion->origin_at(range_of(name).start);
  if (!o || o->start + expansion->prefix != range_of(name).start || o->from != ExpansionOrigin::From::kCall)
    return std::nullopt;
  // The call's argument start (its key with kExpressionCall masked off) plus the name's offset
  // within the arguments gives the name's place in the caller's file.
  const std::uint32_t offset = (expansion->call.index & ~kExpressionCall) + o->source;
  auto tree = db.tree(expansion->call.file);
  if (!tree) return std::nullopt;
  TSNode found = name_token_at(tree->root(), offset);
  // The token found there must start exactly at that offset and have the same text. Otherwise the
  // name is not taken as the call's.
  if (range_of(found).start != offset || text_of(found, tree->text()) != text_of(name, text))
    return std::nullopt;
  return std::make_pair(expansion->call.file, found);
}

}  // namespace

Ty Infer::path_value_type(TSNode expr, Kind k, int depth) const {
  std::string_view text = text_of(expr, view().text);
  if (k == Kind::kIdentifier || k == Kind::kSelf) {
    // A name copied from a macro call's arguments is typed where it was written, so `m!(x)` reads
    // the caller's local x.
    if (auto at_call = caller_name(db(), view().file, expr, view().text))
      return for_file(at_call->first).path_value_type(at_call->second, kind(at_call->second), depth + 1);
  }
  if (k == Kind::kIdentifier || k == Kind::kScopedIdentifier || k == Kind::kSelf) {
    std::optional<Symbol> s;
    // `self` is found through scopes, a single name in the value namespace, and a longer path
    // through the resolver.
    if (k == Kind::kSelf)
      s = scopes().self_param(expr);
    else if (k == Kind::kIdentifier)
      s = resolver().resolve_single(expr, std::string(text), Ns::kValues, depth + 1);
    else
      s = resolver().resolve_path(expr, Ns::kValues, depth + 1);
    if (!s) return {};
    if (s->kind == SymbolKind::kStruct || s->kind == SymbolKind::kVariant) {
      // A unit struct or variant as a value; a tuple one names its constructor, a function.
      TSNode decl = context().decl_node(*s);
      TSNode body = field(decl, Field::kBody);
      // A struct or variant with a body is braced or a tuple, so as a plain value it is not a unit
      // value and gives unknown.
      if (!is_null(body)) return {};
      return adt_ty(*s);
    }
    if (s->kind == SymbolKind::kFunction || s->kind == SymbolKind::kMethod) {
      // A function named as a value (passed where a closure is expected) is known by what it
      // returns, as a closure is; its item type has no name to show. Only a free function that is
      // not generic: a generic one's result needs its arguments.
      Infer at = for_file(s->nav.file);
      TSNode decl = at.context().decl_node(*s);
      // A generic function, a function inside a trait, or a declaration that is not a function
      // item (such as a bare signature) gives unknown.
      if (kind(decl) != Kind::kFunctionItem || !is_null(field(decl, Field::kTypeParameters)) ||
          !is_null(ancestor_of_kind(decl, Kind::kTraitItem)))
        return {};
      // An associated function of an impl without parameters (`Path::parse_mod_style`), taking
      // no `self`, returns the same whoever names it; `Self` is the impl's type.
      TSNode impl = ancestor_of_kind(decl, Kind::kImplItem);
      Ty self_ty;
      if (!is_null(impl)) {
        // In an impl, only an impl without type parameters and a function taking no self qualify,
        // and the impl's type must be known. Outside an impl, only a free function qualifies.
        if (!is_null(field(impl, Field::kTypeParameters)) ||
            !is_null(child_of_kind(field(decl, Field::kParameters), Kind::kSelfParameter)))
          return {};
        self_ty = at.lower_type(field(impl, Field::kType), nullptr, depth + 1);
        if (!self_ty.known()) return {};
      } else if (s->kind != SymbolKind::kFunction) {
        return {};
      }
      Ty ret = return_type(*s, is_null(impl) ? nullptr : &self_ty, depth + 1);
      Ty out;
      // Like a closure, the value has empty text and keeps its return type in ret.
      if (informative(ret)) out.ret = std::make_shared<const Ty>(std::move(ret));
      return out;
    }
    return type_of_symbol(*s, depth + 1);
  }
  return {};
}

Ty Infer::field_expr_type(TSNode expr, int depth) const {
  TSNode f = field(expr, Field::kField);
  if (kind(f) != Kind::kFieldIdentifier && kind(f) != Kind::kIntegerLiteral) return {};
  Ty recv = type_of_expr(field(expr, Field::kValue), depth + 1);
  // `t.0` reads a tuple's element by index through any references, and an index past the end is
  // unknown. A non-tuple with an integer field goes on to the field lookup below.
  if (kind(f) == Kind::kIntegerLiteral) {
    Ty t = recv;
    while (t.refs > 0) t = strip_ref(t);
    std::size_t i = std::strtoul(std::string(text_of(f, view().text)).c_str(), nullptr, 10);
    if (t.tuple) return i < t.tuple->size() ? (*t.tuple)[i] : Ty{};
  }
  Ty owner;
  // field_through_deref finds the field, possibly through Deref, and sets owner to the type that
  // declares it. field_type then substitutes that type's arguments.
  auto fs = field_through_deref(recv, std::string(text_of(f, view().text)), depth + 1, &owner);
  if (!fs) return {};
  return field_type(*fs, owner, depth + 1);
}

Ty Infer::reference_clone(const Ty& recv, std::string_view name, TSNode arguments, int depth) const {
  if (name != "clone" || recv.refs == 0 || !named_children(arguments).empty()) return {};
  Ty pointee = recv;
  while (pointee.refs > 0) pointee = strip_ref(pointee);
  const bool slice =
      pointee.elem && pointee.text.starts_with("[") && pointee.text.find(';') == std::string::npos;
  // Only `str` and unsized slices (an element, `[` text and no `;`) qualify. ADTs, locals, type
  // parameters and bounded types do not.
  if (pointee.adt || pointee.local || pointee.param || !pointee.bounds.empty() ||
      (pointee.text != "str" && !slice))
    return {};
  // No method of that name at all, not two that the lookup could not choose between.
  const auto candidates = methods(recv, true, depth + 1);
  if (std::any_of(candidates.begin(), candidates.end(),
                  [&](const auto& c) { return std::get<0>(c) == name; }))
    return {};
  // `str` and slices are not `Clone`: the prelude's `Clone for &T` copies the reference, one
  // reference inside the receiver's.
  return recv.refs > 1 ? strip_ref(recv) : recv;
}

Ty Infer::call_type(TSNode expr, int depth) const {
  TSNode function = field(expr, Field::kFunction);
  // In an expansion view, a call recorded as a standard macro's is a String for `format` and
  // unknown otherwise.
  if (view().expanded && call_with_args(*view().expanded, range_of(field(expr, Field::kArguments)))) {
    const MacroCall* call = call_with_args(*view().expanded, range_of(field(expr, Field::kArguments)));
    return call->name == "format" ? Ty{"String", std::nullopt, 0} : Ty{};
  }
  TSNode turbofish{};
  // A turbofish `f::<T>(..)` keeps its type arguments for call_return_type, and the function path
  // is read on without them.
  if (kind(function) == Kind::kGenericFunction) {
    turbofish = field(function, Field::kTypeArguments);
    function = field(function, Field::kFunction);
  }
  if (kind(function) == Kind::kFieldExpression) {
    Ty recv = type_of_expr(field(function, Field::kValue), depth + 1);
    const std::string name(text_of(field(function, Field::kField), view().text));
    // The method is resolved on the receiver's type. Without a match, only `.clone()` on a `&str`
    // or slice reference is typed.
    auto m = method(recv, name, true, depth + 1);
    if (!m) return reference_clone(recv, name, field(expr, Field::kArguments), depth + 1);
    return call_return_type(*m, field(expr, Field::kArguments), depth + 1, turbofish);
  }
  std::optional<Symbol> s = resolver().resolve_path(function, Ns::kValues, depth + 1);
  if (!s) return {};
  if (s->kind == SymbolKind::kStruct || s->kind == SymbolKind::kVariant)
    return constructed_ty(*s, field(expr, Field::kArguments), depth + 1);
  if (s->kind == SymbolKind::kLocal || s->kind == SymbolKind::kValueParam) {
    // A local closure (or a function named as a value) called: what it returns.
    Ty callee = type_of_symbol(*s, depth + 1);
    // A callee whose text is known is not a closure or function value, so calling it gives
    // unknown.
    return callee.ret && !callee.known() && callee.refs == 0 ? *callee.ret : Ty{};
  }
  if (s->kind != SymbolKind::kFunction && s->kind != SymbolKind::kMethod) return {};
  // `<Vec<u8> as Arbitrary>::arbitrary(u)`: `Self` is the written type, where it is known.
  if (kind(function) == Kind::kScopedIdentifier &&
      kind(field(function, Field::kPath)) == Kind::kBracketedType) {
    TSNode q = child_of_kind(field(function, Field::kPath), Kind::kQualifiedType);
    Infer at = for_file(s->nav.file);
    TSNode decl = at.context().decl_node(*s);
    // Only where the return type rests on `Self` alone: no type parameters of the function, its
    // trait or impl, and no associated type that another impl of the trait could give.
    TSNode owner = ancestor_of_kind(decl, Kind::kTraitItem);
    if (is_null(owner)) owner = ancestor_of_kind(decl, Kind::kImplItem);
    const std::string_view decl_text = at.view().text;
    // This is refused when the function, its trait or its impl has type parameters, when the trait
    // is written with generic arguments, or when the return type mentions `Self::`.
    if (is_null(q) || !is_null(field(decl, Field::kTypeParameters)) ||
        !type_parameter_names(owner, decl_text).empty() ||
        kind(field(q, Field::kAlias)) == Kind::kGenericType ||
        text_of(field(decl, Field::kReturnType), decl_text).find("Self::") != std::string_view::npos)
      return {};
    Ty self = lower_type(field(q, Field::kType), nullptr, depth + 1);
    if (!self.known()) return {};
    return return_type(*s, &self, depth + 1);
  }
  // `Type::new()`: `Self` is the qualifier's type.
  if (kind(function) == Kind::kScopedIdentifier) {
    TSNode q = field(function, Field::kPath);
    std::optional<Symbol> qs;
    // A `Self` qualifier resolves through self_type. Any other qualifier is resolved as a type
    // path.
    if (kind(q) == Kind::kIdentifier && text_of(q, view().text) == "Self")
      qs = resolver().self_type(q, depth);
    else
      qs = resolver().resolve_path(q, Ns::kTypes, depth + 1);
    if (qs && context().is_adt(*qs)) {
      // `Self::make()` in an impl: Self is the impl's type, its arguments the impl's parameters.
      Ty self = adt_ty(*qs);
      TSNode impl = kind(q) == Kind::kIdentifier ? ancestor_of_kind(q, Kind::kImplItem) : TSNode{};
      // When the impl's written type is known and names the same ADT, as in `impl Foo<u8>`, that
      // type is Self.
      if (!is_null(impl) && !generics_unknown_ && !self.known()) {
        Ty own = lower_type(field(impl, Field::kType), nullptr, depth + 1);
        if (own.known() && own.adt && own.adt == self.adt) return return_type(*s, &own, depth + 1);
      }
      // A qualifier written with arguments, such as `Wrapper::<u8>::make`, has those arguments
      // lowered into Self.
      if (kind(q) == Kind::kGenericType) self = lower_type(q, nullptr, depth + 1);
      // A generic type written without its arguments takes them from the call's.
      if (!self.known() && kind(q) != Kind::kGenericType &&
          !is_null(ancestor_of_kind(context().decl_node(*s), Kind::kImplItem)))
        return call_return_type(Found{*s, self}, field(expr, Field::kArguments), depth + 1, turbofish);
      return return_type(*s, &self, depth + 1);
    }
    // `Self::default()` in a trait, `T::new()`: Self is the type known by its bounds.
    if (qs && (qs->kind == SymbolKind::kTrait || qs->kind == SymbolKind::kTypeParam)) {
      // A trait's Self or a type parameter T stands for a type known only by its bounds and their
      // supertraits. With no bounds, the return type is not read here.
      Ty self = bounded(resolver().with_supertraits(
          qs->kind == SymbolKind::kTrait ? std::vector<Symbol>{*qs} : resolver().param_bounds(*qs, depth),
          depth));
      // `Trait::f()` names no type: the one implementing it is left to inference.
      bool in_trait = kind(q) == Kind::kIdentifier && text_of(q, view().text) == "Self";
      if (qs->kind == SymbolKind::kTrait && in_trait) self.text = "Self";
      if (qs->kind == SymbolKind::kTypeParam) {
        self.text = qs->nav.name;
        self.param = *qs;
      }
      if (!self.bounds.empty()) return return_type(*s, &self, depth + 1);
    }
  }
  // A generic free function (`mem::replace(&mut x, y)`): its type parameters from the arguments.
  TSNode decl = context().decl_node(*s);
  // A free generic function has its type parameters inferred from its arguments by
  // call_return_type. Any other function reads its declared return type.
  if (!is_null(field(decl, Field::kTypeParameters)) && is_null(ancestor_of_kind(decl, Kind::kImplItem)) &&
      is_null(ancestor_of_kind(decl, Kind::kTraitItem)))
    return call_return_type(Found{*s, Ty{}}, field(expr, Field::kArguments), depth + 1, turbofish);
  return return_type(*s, nullptr, depth + 1);
}

Ty Infer::type_of_expr(TSNode expr, int depth) const {
  // Depth past kMaxDepth, or a null node, gives unknown. Each nested read adds one to depth.
  if (depth > kMaxDepth || is_null(expr)) return {};
  // Every expression read checks for cancellation and calls pause_point.
  db().check_cancelled();
  pause_point();
  const Kind k = kind(expr);
  switch (k) {
    case Kind::kIntegerLiteral:
    case Kind::kFloatLiteral:
    case Kind::kStringLiteral:
    case Kind::kRawStringLiteral:
    case Kind::kCharLiteral:
    case Kind::kBooleanLiteral:
      return literal_type(expr, k);
    case Kind::kParenthesizedExpression:
    case Kind::kTypeCastExpression:
    case Kind::kReferenceExpression:
    case Kind::kUnaryExpression:
    case Kind::kBinaryExpression:
    case Kind::kTryExpression:
    case Kind::kAssignmentExpression:
    case Kind::kCompoundAssignmentExpr:
    case Kind::kAwaitExpression:
      return operator_type(expr, k, depth);
    case Kind::kIfExpression:
    case Kind::kMatchExpression:
    case Kind::kLoopExpression:
    case Kind::kWhileExpression:
    case Kind::kForExpression:
    case Kind::kReturnExpression:
    case Kind::kBreakExpression:
    case Kind::kContinueExpression:
      return branch_type(expr, k, depth);
    case Kind::kTupleExpression:
    case Kind::kArrayExpression:
    case Kind::kRangeExpression:
    case Kind::kIndexExpression:
      return collection_type(expr, k, depth);
    case Kind::kMacroInvocation: {
      std::string_view name = text_of(path_last_type(field(expr, Field::kMacro)), view().text);
      // These standard macros never return, so they are typed as `!`, which branch_type then skips
      // as diverging.
      if (name == "panic" || name == "todo" || name == "unreachable" || name == "unimplemented")
        return Ty{"!", std::nullopt, 0};
      return macro_value_type(expr, depth);
    }
    case Kind::kClosureExpression:
    case Kind::kUnsafeBlock:
    case Kind::kBlock:
      return body_type(expr, k, depth);
    case Kind::kStructExpression:
      return struct_expr_type(expr, depth);
    case Kind::kIdentifier:
    case Kind::kScopedIdentifier:
    case Kind::kSelf:
      return path_value_type(expr, k, depth);
    case Kind::kFieldExpression:
      return field_expr_type(expr, depth);
    case Kind::kCallExpression:
      return call_type(expr, depth);
    default:
      return {};
  }
}

}  // namespace kovix::rust_engine::sema
