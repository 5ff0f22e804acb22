/*
 * Infers Rust types from a tree-sitter syntax tree for one file view. type_of_expr dispatches on
 * the node kind: literals, operators, paths, field accesses, `?`, indexing and calls. lower_type
 * turns written type syntax into a Ty. Struct, enum and union types come from db_ items, or from
 * local_adt_ty for ones declared in a block. Every recursive path passes a depth checked against
 * kMaxDepth. for_file gives an Infer over another file so names resolve where they were written.
 * substitution_ maps an impl's type parameter names to concrete arguments; substitute_impl_params
 * fills it on a copy just before return_type lowers a signature.
 */
#include "rust_engine/infer.hpp"

namespace kovix::rust_engine::sema {

// A struct, enum or union as a type: its name shows only when it has no type parameters to infer.
Ty Infer::adt_ty(const Symbol& s) const {
  Ty ty;
  // A symbol without a def is looked for among this view's block-level declarations instead.
  if (!s.def) return local_adt_ty(s);
  if (s.def->kind != Def::Kind::kItem) return ty;
  ItemRef ref = s.def->item;
  // A variant is typed as its enum. The item's parent is an index in the same file and is negative
  // when absent, so `{file, 7}` with parent 3 becomes `{file, 3}`.
  if (s.kind == SymbolKind::kVariant) {
    const Item* v = db_.item(ref);
    if (!v || v->parent < 0) return ty;
    ref = ItemRef{ref.file, static_cast<std::uint32_t>(v->parent)};
  }
  const Item* item = db_.item(ref);
  if (!item ||
      (item->kind != ItemKind::kStruct && item->kind != ItemKind::kEnum && item->kind != ItemKind::kUnion))
    return ty;
  ty.adt = ref;
  TSNode node = item_node(ref, node_kind_of(*item));
  // Only non-lifetime parameters count as generic. `struct S<'a>` keeps its name as text, while
  // `struct V<T>` leaves the text empty but still sets adt.
  bool generic = false;
  for (TSNode p : named_children(field(node, "type_parameters"))) {
    if (kind(p) != "lifetime") generic = true;
  }
  if (!generic) ty.text = item->name;
  return ty;
}

// A struct, enum or union declared in a block; a variant stands for its enum.
Ty Infer::local_adt_ty(const Symbol& s) const {
  Ty ty;
  // Block declarations exist only in this view's tree, so a symbol from another file gives an
  // empty type.
  if (s.nav.file != view_.file) return ty;
  TSNode node = decl_node(s);
  if (s.kind == SymbolKind::kVariant) node = ancestor_of_kind(node, "enum_item");
  std::string_view k = kind(node);
  if (k != "struct_item" && k != "enum_item" && k != "union_item") return ty;
  TSNode name = field(node, "name");
  // local identifies the block-level declaration, playing the role adt plays for items.
  ty.local = node_symbol(view_.file, node, name, kind_of_node(node), view_.text);
  bool generic = false;
  for (TSNode p : named_children(field(node, "type_parameters"))) {
    if (kind(p) != "lifetime") generic = true;
  }
  if (!generic) ty.text = std::string(text_of(name, view_.text));
  return ty;
}

// A type described only by traits, with no text and no adt, used for type parameters and for
// `Self` inside a trait.
Ty Infer::bounded(std::vector<Symbol> traits) const {
  Ty ty;
  ty.bounds = std::move(traits);
  return ty;
}

// A written type, resolved where it is written; `self_ty` stands for `Self` when given.
Ty Infer::lower_type(const Infer& at, TSNode type, const Ty* self_ty, int depth) const {
  // Paths resolve through `at` and text is read from at's view, so `at` must be the Infer of the
  // file holding `type`.
  if (depth > kMaxDepth) return {};
  std::string_view k = kind(type);
  std::string_view text = at.view_.text;
  if (k == "primitive_type") return Ty{std::string(text_of(type, text)), std::nullopt, 0};
  if (k == "unit_type") return Ty{"()", std::nullopt, 0};
  if (k == "never_type") return Ty{"!", std::nullopt, 0};
  // An explicit self_ty wins. Otherwise the enclosing impl or trait decides, and in a trait `Self`
  // becomes the trait plus its supertraits.
  if (k == "type_identifier" && text_of(type, text) == "Self") {
    if (self_ty) return *self_ty;
    auto s = at.self_type(type, depth);
    if (s && s->kind == SymbolKind::kTrait) return at.bounded(at.with_supertraits({*s}, depth));
    return s && at.is_adt(*s) ? at.adt_ty(*s) : Ty{};
  }
  if (k == "type_identifier" || k == "scoped_type_identifier") {
    if (k == "type_identifier") {
      // A plain name found in substitution_ is replaced before resolution, so `T` returns `i32`
      // while lowering a method of `Option<i32>`.
      for (const auto& [name, arg] : at.substitution_) {
        if (name == text_of(type, text)) return arg;
      }
    }
    auto s = at.resolve_path(type, Ns::kTypes, depth + 1);
    // A type parameter is described by its declared bounds and their supertraits.
    if (s && s->kind == SymbolKind::kTypeParam)
      return at.bounded(at.with_supertraits(at.param_bounds(*s, depth), depth));
    if (s && s->kind == SymbolKind::kTrait) return {};
    if (s && at.is_adt(*s)) {
      Ty ty = at.adt_ty(*s);
      if (!ty.known() && ty.adt) {
        // A generic type written without arguments (inside its own impl) is not fully known.
        return ty;
      }
      return ty;
    }
    // Builtins take the symbol's name. Anything unresolved keeps its written text with white space
    // collapsed.
    if (s && s->kind == SymbolKind::kBuiltinType) return Ty{s->nav.name, std::nullopt, 0};
    return Ty{collapse_white_space(text_of(type, text)), std::nullopt, 0};
  }
  if (k == "generic_type") {
    TSNode base_node = field(type, "type");
    Ty base;
    // A generic type parameter or trait as the base makes the whole type unknown.
    auto s = at.resolve_path(base_node, Ns::kTypes, depth + 1);
    if (s && (s->kind == SymbolKind::kTypeParam || s->kind == SymbolKind::kTrait)) return {};
    std::string base_text(text_of(base_node, text));
    if (s && at.is_adt(*s)) {
      Ty plain = at.adt_ty(*s);
      base.adt = plain.adt;
      base.local = plain.local;
      // The declared name replaces the written path, so `std::vec::Vec<u8>` and `Vec<u8>` both
      // read `Vec<u8>`.
      base_text = s->nav.name;
    }
    std::string args;
    bool known = true;
    for (TSNode a : named_children(field(type, "type_arguments"))) {
      // Lifetimes are skipped, which keeps args aligned with the positions substitute_impl_params
      // pairs them with.
      if (kind(a) == "lifetime") continue;
      Ty arg = lower_type(at, a, self_ty, depth + 1);
      if (!arg.known()) known = false;
      if (!args.empty()) args += ", ";
      args += arg.text;
      base.args.push_back(std::move(arg));
    }
    // Text is built only when every argument is known. `Vec<T>` with T unknown keeps adt and args
    // but has no text.
    if (known) base.text = base_text + (args.empty() ? "" : "<" + args + ">");
    return base;
  }
  if (k == "reference_type") {
    Ty inner = lower_type(at, field(type, "type"), self_ty, depth + 1);
    bool mut = !is_null(child_of_kind(type, "mutable_specifier"));
    // A reference keeps the inner adt and args and adds one to refs; mutability shows only in the
    // text.
    Ty out = inner;
    out.refs = inner.refs + 1;
    out.text = inner.known() ? std::string(mut ? "&mut " : "&") + inner.text : "";
    return out;
  }
  if (k == "tuple_type") {
    std::string parts;
    for (TSNode c : named_children(type)) {
      Ty t = lower_type(at, c, self_ty, depth + 1);
      // A tuple is known only when each element is; an empty one reads `()`.
      if (!t.known()) return {};
      if (!parts.empty()) parts += ", ";
      parts += t.text;
    }
    return Ty{"(" + parts + ")", std::nullopt, 0};
  }
  if (k == "array_type") {
    Ty elem = lower_type(at, field(type, "element"), self_ty, depth + 1);
    if (!elem.known()) return {};
    TSNode len = field(type, "length");
    // A missing length means a slice. A length is kept as written, as in `[u8; 4]`.
    return Ty{
        is_null(len) ? "[" + elem.text + "]" : "[" + elem.text + "; " + std::string(text_of(len, text)) + "]",
        std::nullopt, 0};
  }
  if (k == "pointer_type") {
    Ty inner = lower_type(at, field(type, "type"), self_ty, depth + 1);
    if (!inner.known()) return {};
    bool mut = !is_null(child_of_kind(type, "mutable_specifier"));
    return Ty{std::string(mut ? "*mut " : "*const ") + inner.text, std::nullopt, 0};
  }
  if (k == "abstract_type" || k == "dynamic_type" || k == "function_type") {
    std::string t = collapse_white_space(text_of(type, text));
    // Any text containing `Self`, even inside a longer name, gives an unknown type.
    if (t.find("Self") != std::string::npos) return {};
    Ty out{t, std::nullopt, 0};
    // impl and dyn types also carry their traits with supertraits; function types carry text only.
    if (k != "function_type") out.bounds = at.with_supertraits(at.trait_bounds(type, depth), depth);
    return out;
  }
  return {};
}

Infer Infer::for_file(FileId file) const {
  // The same file gives a copy of this Infer, including its current substitution_.
  if (file == view_.file) return *this;
  return Infer(db_, view_of(db_, file));
}

Ty Infer::declared_type(const Symbol& s, TSNode type_node, const Ty* self_ty, int depth) const {
  if (is_null(type_node)) return {};
  // The definition's file is preferred; symbols without a def fall back to their navigation file.
  Infer at = for_file(s.def ? s.def->item.file : s.nav.file);
  return lower_type(at, type_node, self_ty, depth + 1);
}

// The type a function returns, with `Self` standing for `self_ty` when given.
Ty Infer::return_type(const Symbol& fn, const Ty* self_ty, int depth) const {
  TSNode node = decl_node(fn);
  if (is_null(node)) return {};
  TSNode ret = field(node, "return_type");
  // A function without a written return type returns unit.
  if (is_null(ret)) return Ty{"()", std::nullopt, 0};
  // Type parameters of the function itself cannot be known at the call.
  Infer at = for_file(fn.nav.file);
  Ty self_in_impl;
  // Without self_ty, the enclosing impl's type stands for Self, but only when it has an adt; a
  // block-local type only sets local and gives no Self.
  if (!self_ty) {
    auto s = at.self_type(node, depth);
    if (s && at.is_adt(*s)) self_in_impl = at.adt_ty(*s);
    if (self_in_impl.adt) self_ty = &self_in_impl;
  }
  // The substitution lands on the copy `at`, so this Infer's own substitution_ is untouched.
  if (self_ty) at.substitute_impl_params(node, *self_ty);
  return lower_type(at, ret, self_ty, depth + 1);
}

void Infer::substitute_impl_params(TSNode fn_node, const Ty& self_ty) {
  // Cleared first so an earlier call's mapping never carries over; a self type without arguments
  // maps nothing.
  substitution_.clear();
  if (self_ty.args.empty()) return;
  TSNode impl = ancestor_of_kind(fn_node, "impl_item");
  TSNode written = field(impl, "type");
  if (is_null(impl) || kind(written) != "generic_type") return;
  // `impl<T> Option<T>`: the impl's parameters in the places of the type's arguments.
  std::size_t i = 0;
  // Pairs the impl's written arguments with self_ty.args by position: `impl<T> Option<T>` with
  // `Option<String>` maps T to String. Only plain names with known arguments are mapped, so
  // `impl<T> W<Vec<T>>` maps nothing.
  for (TSNode a : named_children(field(written, "type_arguments"))) {
    if (kind(a) == "lifetime") continue;
    if (i >= self_ty.args.size()) break;
    const Ty& arg = self_ty.args[i++];
    if (kind(a) == "type_identifier" && arg.known()) substitution_.emplace_back(std::string(text_of(a, view_.text)), arg);
  }
}

Ty Infer::item_type_of(const Ty& container, bool question_mark) const {
  // Only an owned ADT qualifies; a reference such as `&Vec<u8>` gives an unknown type.
  if (!container.adt || container.refs != 0) return {};
  const Item* item = db_.item(*container.adt);
  if (!item) return {};
  const std::string& name = item->name;
  std::size_t index = 0;
  // Types are matched by item name only. With `?`, Option and Result yield argument 0. Indexing
  // Vec or VecDeque yields argument 0, and HashMap or BTreeMap yields argument 1, the value. A
  // missing argument is unknown.
  if (question_mark) {
    if (name != "Option" && name != "Result") return {};
  } else if (name == "HashMap" || name == "BTreeMap") {
    index = 1;
  } else if (name != "Vec" && name != "VecDeque") {
    return {};
  }
  return index < container.args.size() ? container.args[index] : Ty{};
}

Ty Infer::type_of_binding(TSNode ident, int depth) const {
  if (depth > kMaxDepth) return {};
  TSNode p = parent_of(ident);
  // Only an identifier directly under a let or parameter, possibly inside `mut`, is handled; names
  // nested in tuple or struct patterns give unknown.
  if (kind(p) == "mut_pattern") p = parent_of(p);
  std::string_view pk = kind(p);
  if (pk == "let_declaration") {
    TSNode type = field(p, "type");
    // A written type wins over the initializer; a let with an else branch gives unknown.
    if (!is_null(type)) return lower_type(*this, type, nullptr, depth + 1);
    TSNode value = field(p, "value");
    if (!is_null(value) && is_null(field(p, "alternative"))) return type_of_expr(value, depth + 1);
    return {};
  }
  if (pk == "parameter") return lower_type(*this, field(p, "type"), nullptr, depth + 1);
  return {};
}

Ty Infer::type_of_symbol(const Symbol& s, int depth) const {
  if (depth > kMaxDepth) return {};
  switch (s.kind) {
    case SymbolKind::kLocal:
    case SymbolKind::kValueParam: {
      // Locals and parameters are found again in their file's tree through focus_range, which must
      // cover the identifier.
      if (!s.nav.focus_range) return {};
      Infer at = for_file(s.nav.file);
      TSNode ident = named_node_at(at.view_.root, *s.nav.focus_range);
      if (kind(ident) != "identifier") return {};
      return at.type_of_binding(ident, depth + 1);
    }
    case SymbolKind::kSelfParam: {
      Infer at = for_file(s.nav.file);
      TSNode self = named_node_at(at.view_.root, s.nav.full_range);
      if (kind(self) != "self_parameter") self = ancestor_of_kind(self, "self_parameter");
      auto st = at.self_type(self, depth);
      Ty ty;
      if (st && st->kind == SymbolKind::kTrait)
        ty = at.bounded(at.with_supertraits({*st}, depth));
      else if (st && at.is_adt(*st))
        ty = at.adt_ty(*st);
      else
        return {};
      std::string_view t = text_of(self, at.view_.text);
      // `&self` or `&mut self` adds one reference, and `mut` anywhere in the text selects `&mut `.
      if (t.starts_with("&")) {
        ty.refs = 1;
        bool mut = t.find("mut") != std::string_view::npos;
        if (ty.known()) ty.text = std::string(mut ? "&mut " : "&") + ty.text;
      }
      return ty;
    }
    case SymbolKind::kConst:
    case SymbolKind::kStatic: {
      TSNode node = decl_node(s);
      return declared_type(s, field(node, "type"), nullptr, depth);
    }
    case SymbolKind::kField: {
      TSNode node = decl_node(s);
      // A named field's declaration holds its type; otherwise the declaration node is itself the
      // type, as for tuple fields.
      TSNode type = kind(node) == "field_declaration" ? field(node, "type") : node;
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
  // Checked in order by suffix, so `255u8` gives u8 and `1_000` gives the empty string.
  static constexpr std::array<std::string_view, 14> int_suffixes = {
      "i8", "i16", "i32", "i64", "i128", "isize", "u8", "u16", "u32", "u64", "u128", "usize", "f32", "f64"};
  // For 0x, 0b and 0o literals only integer suffixes count, since in `0xff32` the trailing `f32`
  // are hex digits.
  if (lit.starts_with("0x") || lit.starts_with("0b") || lit.starts_with("0o")) {
    for (std::string_view s : int_suffixes) {
      if (!s.starts_with("f") && lit.ends_with(s)) return std::string(s);
    }
    return "";
  }
  for (std::string_view s : int_suffixes) {
    if (lit.ends_with(s) && (is_float || true)) return std::string(s);
  }
  return "";
}

Ty Infer::type_of_expr(TSNode expr, int depth) const {
  if (depth > kMaxDepth || is_null(expr)) return {};
  // Polled once for every expression visited.
  db_.check_cancelled();
  std::string_view k = kind(expr);
  std::string_view text = text_of(expr, view_.text);
  if (k == "integer_literal") {
    std::string suffix = literal_suffix(text, false);
    // An unsuffixed integer is i32 and an unsuffixed float is f64.
    return Ty{suffix.empty() ? "i32" : suffix, std::nullopt, 0};
  }
  if (k == "float_literal") {
    std::string suffix = literal_suffix(text, true);
    return Ty{suffix.empty() ? "f64" : suffix, std::nullopt, 0};
  }
  if (k == "string_literal" || k == "raw_string_literal") {
    // Byte and C strings give unknown; other strings are `&str` with one reference.
    if (text.starts_with("b") || text.starts_with("c")) return {};
    return Ty{"&str", std::nullopt, 1};
  }
  if (k == "char_literal")
    return text.starts_with("b") ? Ty{"u8", std::nullopt, 0} : Ty{"char", std::nullopt, 0};
  if (k == "boolean_literal") return Ty{"bool", std::nullopt, 0};
  if (k == "parenthesized_expression") {
    auto kids = named_children(expr);
    return kids.size() == 1 ? type_of_expr(kids[0], depth + 1) : Ty{};
  }
  if (k == "type_cast_expression") return lower_type(*this, field(expr, "type"), nullptr, depth + 1);
  if (k == "reference_expression") {
    Ty inner = type_of_expr(field(expr, "value"), depth + 1);
    bool mut = !is_null(child_of_kind(expr, "mutable_specifier"));
    Ty out = inner;
    out.refs = inner.refs + 1;
    out.text = inner.known() ? std::string(mut ? "&mut " : "&") + inner.text : "";
    return out;
  }
  if (k == "unary_expression") {
    // The first child is the operator token and the last named child is the operand.
    TSNode op = ts_node_child(expr, 0);
    std::string_view o = text_of(op, view_.text);
    auto kids = named_children(expr);
    if (kids.empty()) return {};
    Ty inner = type_of_expr(kids.back(), depth + 1);
    if (o == "*") {
      // Dereferencing a non-reference, such as a Box, is unknown. Otherwise one level is removed,
      // so `&mut T` gives `T`.
      if (inner.refs == 0) return {};
      Ty out = inner;
      out.refs -= 1;
      if (inner.text.starts_with("&mut "))
        out.text = inner.text.substr(5);
      else if (inner.text.starts_with("&"))
        out.text = inner.text.substr(1);
      else
        out.text.clear();
      return out;
    }
    if (o == "!" && inner.text == "bool") return inner;
    // Negation keeps only types whose text starts with i or f, such as i64, isize or f32.
    if (o == "-" && !inner.text.empty() && (inner.text[0] == 'i' || inner.text[0] == 'f')) return inner;
    return {};
  }
  if (k == "binary_expression") {
    std::string_view op = text_of(field(expr, "operator"), view_.text);
    // Comparisons and logical operators are bool whatever the operands are.
    if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=" || op == "&&" ||
        op == "||")
      return Ty{"bool", std::nullopt, 0};
    Ty l = type_of_expr(field(expr, "left"), depth + 1);
    Ty r = type_of_expr(field(expr, "right"), depth + 1);
    // Arithmetic needs identical builtin texts. `1u8 + 2u8` gives u8, but `1 + x` with `x: u8` is
    // unknown because the literal is i32.
    if (l.known() && l.text == r.text && !l.adt && is_builtin_type(l.text) && l.text != "bool" &&
        l.text != "char" && l.text != "str")
      return l;
    return {};
  }
  if (k == "struct_expression") {
    TSNode name = field(expr, "name");
    // `Self { .. }` takes the enclosing impl's type.
    if (kind(name) == "type_identifier" && text_of(name, view_.text) == "Self") {
      auto s = self_type(expr, depth);
      return s && is_adt(*s) ? adt_ty(*s) : Ty{};
    }
    auto s = struct_of(name, depth);
    if (!s) return {};
    Ty ty = adt_ty(*s);
    return ty;
  }
  if (k == "identifier" || k == "scoped_identifier" || k == "self") {
    std::optional<Symbol> s;
    if (k == "self")
      s = self_param(expr);
    else if (k == "identifier")
      s = resolve_single(expr, std::string(text), Ns::kValues, depth + 1);
    else
      s = resolve_path(expr, Ns::kValues, depth + 1);
    if (!s) return {};
    if (s->kind == SymbolKind::kStruct || s->kind == SymbolKind::kVariant) {
      // A unit struct or variant as a value; a tuple one names its constructor, a function.
      TSNode decl = decl_node(*s);
      TSNode body = field(decl, "body");
      if (!is_null(body)) return {};
      return adt_ty(*s);
    }
    if (s->kind == SymbolKind::kFunction || s->kind == SymbolKind::kMethod) return {};
    return type_of_symbol(*s, depth + 1);
  }
  if (k == "field_expression") {
    TSNode f = field(expr, "field");
    // Only named fields are handled, so a tuple access such as `t.0` is unknown.
    if (kind(f) != "field_identifier") return {};
    Ty recv = type_of_expr(field(expr, "value"), depth + 1);
    auto fs = field_of(recv, std::string(text_of(f, view_.text)));
    if (!fs) return {};
    return type_of_symbol(*fs, depth + 1);
  }
  if (k == "try_expression") {
    auto kids = named_children(expr);
    return kids.empty() ? Ty{} : item_type_of(type_of_expr(kids.front(), depth + 1), true);
  }
  if (k == "index_expression") {
    auto kids = named_children(expr);
    // A range index such as `v[1..]` is unknown.
    if (kids.size() != 2 || kind(kids[1]) == "range_expression") return {};
    return item_type_of(type_of_expr(kids[0], depth + 1), false);
  }
  if (k == "call_expression") {
    TSNode function = field(expr, "function");
    if (kind(function) == "generic_function") function = field(function, "function");
    if (kind(function) == "field_expression") {
      Ty recv = type_of_expr(field(function, "value"), depth + 1);
      auto m = associated(recv, std::string(text_of(field(function, "field"), view_.text)), true);
      if (!m) return {};
      // Every leading `&` is stripped for Self while args are kept: a receiver `&mut Vec<u8>`
      // makes Self `Vec<u8>`, so the impl's parameters still substitute.
      Ty self = recv;
      self.refs = 0;
      if (recv.refs && recv.known()) {
        std::string t = recv.text;
        while (t.starts_with("&")) t = t.starts_with("&mut ") ? t.substr(5) : t.substr(1);
        self.text = t;
      }
      return return_type(*m, &self, depth + 1);
    }
    std::optional<Symbol> s = resolve_path(function, Ns::kValues, depth + 1);
    if (!s) return {};
    // Calling a struct or variant by path, as a tuple constructor, yields its own type.
    if (s->kind == SymbolKind::kStruct || s->kind == SymbolKind::kVariant) return adt_ty(*s);
    if (s->kind != SymbolKind::kFunction && s->kind != SymbolKind::kMethod) return {};
    // `Type::new()`: `Self` is the qualifier's type.
    if (kind(function) == "scoped_identifier") {
      TSNode q = field(function, "path");
      std::optional<Symbol> qs;
      if (kind(q) == "identifier" && text_of(q, view_.text) == "Self")
        qs = self_type(q, depth);
      else
        qs = resolve_path(q, Ns::kTypes, depth + 1);
      if (qs && is_adt(*qs)) {
        Ty self = adt_ty(*qs);
        // A qualifier with type arguments, such as `W::<u8>::new()`, is lowered in full so its
        // arguments reach substitute_impl_params.
        if (kind(q) == "generic_type") self = lower_type(*this, q, nullptr, depth + 1);
        return return_type(*s, &self, depth + 1);
      }
    }
    // Without a usable qualifier, return_type falls back to the function's enclosing impl.
    return return_type(*s, nullptr, depth + 1);
  }
  return {};
}

}  // namespace kovix::rust_engine::sema
