// Written types as `Ty`: paths, references, tuples, arrays and function pointers, associated types
// of known types, aliases, the types `macro_rules!` macros write, and the array lengths they hold.

#include <algorithm>

#include "rust_engine/def/expansion_store.hpp"
#include "rust_engine/sema/infer.hpp"

namespace kovix::rust_engine::sema {

// What a type alias stands for, lowered where it is declared; a generic alias only with the
// arguments it is written with (its parameters' defaults for those left out). The type shows as
// what the alias stands for, as the compiler names it (`io::Result<usize>` is `Result<usize, Error>`).
Ty Infer::alias_target(const Symbol& alias, bool generics_unknown, int depth,
                       const std::vector<Ty>* args) const {
  if (depth > kMaxDepth) return {};
  Infer at = for_file(alias.nav.file);
  at.generics_unknown_ = generics_unknown;
  TSNode decl = at.context().decl_node(alias);
  if (kind(decl) != Kind::kTypeItem) return {};
  TSNode params = field(decl, Field::kTypeParameters);
  if (!is_null(params)) {
    // Written without arguments (`ParseStream` for `ParseStream<'a>`): its lifetimes are elided,
    // its type parameters take their defaults or stay unknown.
    static const std::vector<Ty> kNone;
    if (!args) args = &kNone;
    at.substitution_.clear();
    std::size_t i = 0;
    for (TSNode p : named_children(params)) {
      Kind k = kind(p);
      if (k == Kind::kLifetime) continue;
      TSNode param = k == Kind::kTypeIdentifier             ? p
                     : k == Kind::kConstrainedTypeParameter ? field(p, Field::kLeft)
                     : k == Kind::kOptionalTypeParameter    ? field(p, Field::kName)
                                                            : TSNode{};
      if (is_null(param) || kind(param) != Kind::kTypeIdentifier) return {};  // a const parameter
      Ty arg;
      if (i < args->size()) {
        arg = (*args)[i++];
      } else if (k == Kind::kOptionalTypeParameter) {
        arg = at.lower_type(field(p, Field::kDefaultType), nullptr, depth + 1);
      }
      at.substitution_.emplace_back(std::string(text_of(param, at.view().text)), std::move(arg));
    }
  }
  return at.lower_type(field(decl, Field::kType), nullptr, depth + 1);
}

namespace {

// An integer literal's value (`4_096`, `0x10usize`); none past 64 bits or for a float.
std::optional<std::uint64_t> integer_value(std::string_view lit) {
  int base = 10;
  if (lit.size() > 2 && lit[0] == '0' && (lit[1] == 'x' || lit[1] == 'o' || lit[1] == 'b')) {
    base = lit[1] == 'x' ? 16 : lit[1] == 'o' ? 8 : 2;
    lit.remove_prefix(2);
  }
  std::uint64_t value = 0;
  bool any = false;
  for (char c : lit) {
    if (c == '_') continue;
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0 || d >= base) {
      // A type suffix ends the digits; `e` and `.` make a float, which is no length.
      if (base == 10 && (c == 'e' || c == 'E' || c == '.')) return std::nullopt;
      break;
    }
    if (__builtin_mul_overflow(value, static_cast<std::uint64_t>(base), &value) ||
        __builtin_add_overflow(value, static_cast<std::uint64_t>(d), &value))
      return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> Infer::length_text(TSNode expr, int depth) const {
  if (auto value = length_value(expr, depth)) return std::to_string(*value);
  if (kind(expr) != Kind::kIdentifier) return std::nullopt;
  auto s = resolver().resolve_path(expr, Ns::kValues, depth + 1);
  if (s && s->kind == SymbolKind::kConstParam) return s->nav.name;
  return std::nullopt;
}

std::optional<std::uint64_t> Infer::length_value(TSNode expr, int depth) const {
  if (depth > kMaxDepth) return std::nullopt;
  Kind k = kind(expr);
  if (k == Kind::kIntegerLiteral) return integer_value(text_of(expr, view().text));
  if (k == Kind::kParenthesizedExpression || k == Kind::kBlock) {
    auto kids = named_children(expr);
    return kids.size() == 1 ? length_value(kids[0], depth + 1) : std::nullopt;
  }
  if (k == Kind::kTypeCastExpression) return length_value(field(expr, Field::kValue), depth + 1);
  if (k == Kind::kBinaryExpression) {
    auto a = length_value(field(expr, Field::kLeft), depth + 1);
    auto b = a ? length_value(field(expr, Field::kRight), depth + 1) : std::nullopt;
    if (!b) return std::nullopt;
    std::string_view op = text_of(field(expr, Field::kOperator), view().text);
    std::uint64_t r = 0;
    if (op == "+") return __builtin_add_overflow(*a, *b, &r) ? std::nullopt : std::optional(r);
    if (op == "-") return __builtin_sub_overflow(*a, *b, &r) ? std::nullopt : std::optional(r);
    if (op == "*") return __builtin_mul_overflow(*a, *b, &r) ? std::nullopt : std::optional(r);
    if (op == "/") return *b ? std::optional(*a / *b) : std::nullopt;
    if (op == "%") return *b ? std::optional(*a % *b) : std::nullopt;
    if (op == "<<") return *b < 64 && (*a >> (63 - *b)) <= 1 ? std::optional(*a << *b) : std::nullopt;
    if (op == ">>") return *b < 64 ? std::optional(*a >> *b) : std::nullopt;
    if (op == "|") return *a | *b;
    if (op == "&") return *a & *b;
    if (op == "^") return *a ^ *b;
    return std::nullopt;
  }
  if (k != Kind::kIdentifier && k != Kind::kScopedIdentifier) return std::nullopt;
  auto s = resolver().resolve_path(expr, Ns::kValues, depth + 1);
  if (!s || s->kind != SymbolKind::kConst) return std::nullopt;
  Infer at = for_file(s->nav.file);
  TSNode decl = at.context().decl_node(*s);
  if (kind(decl) != Kind::kConstItem) return std::nullopt;
  return at.length_value(field(decl, Field::kValue), depth + 1);
}

Infer Infer::unbound() const {
  Infer out = *this;
  out.substitution_.clear();
  return out;
}

// A written type, resolved where it is written; `self_ty` stands for `Self` when given.
Ty Infer::lower_type(TSNode type, const Ty* self_ty, int depth) const {
  if (depth > kMaxDepth) return {};
  Kind k = kind(type);
  std::string_view text = view().text;
  if (k == Kind::kMacroInvocation) {
    // `Token![#]`: the type a `macro_rules!` macro writes.
    auto expansion = expansion_of(type, true, depth);
    if (!expansion) return {};
    Infer inner = for_file(expansion->id);
    auto items = named_children(inner.view().root);
    if (items.empty() || kind(items.front()) != Kind::kTypeItem) return {};
    return inner.lower_type(field(items.front(), Field::kType), self_ty, depth + 1);
  }
  if (k == Kind::kPrimitiveType) return Ty{std::string(text_of(type, text)), std::nullopt, 0};
  if (k == Kind::kUnitType) return Ty{"()", std::nullopt, 0};
  if (k == Kind::kNeverType) return Ty{"!", std::nullopt, 0};
  if (k == Kind::kTypeIdentifier && text_of(type, text) == "Self") {
    if (self_ty) return *self_ty;
    auto s = resolver().self_type(type, depth);
    if (s && s->kind == SymbolKind::kTrait) {
      // In a trait `Self` is a type of its own, known by the trait, as a type parameter is.
      Ty self = bounded(resolver().with_supertraits({*s}, depth));
      if (!generics_unknown_) self.text = "Self";
      return self;
    }
    if (!s || !context().is_adt(*s)) return {};
    Ty adt = adt_ty(*s);
    // A generic type's `Self` is the impl's self type as written there (`SmallVec<A>`).
    TSNode impl = ancestor_of_kind(type, Kind::kImplItem);
    if (!adt.known() && !generics_unknown_ && !is_null(impl)) {
      Ty written = lower_type(field(impl, Field::kType), nullptr, depth + 1);
      if (written.known() && written.adt == adt.adt && written.local.has_value() == adt.local.has_value())
        return written;
    }
    return adt;
  }
  if (k == Kind::kScopedTypeIdentifier) {
    // `Self::Item`, `I::Item`, `<I as Iterator>::Item`: an associated type of a known type.
    TSNode path = field(type, Field::kPath);
    std::string_view name = text_of(field(type, Field::kName), text);
    std::optional<Ty> base;
    std::string trait;
    std::optional<std::vector<Ty>> trait_args;
    if (kind(path) == Kind::kTypeIdentifier || kind(path) == Kind::kIdentifier) {
      std::string_view p = text_of(path, text);
      // In a trait impl `Self::Value` is the impl's own `type Value = ..;`.
      TSNode impl = p == "Self" ? ancestor_of_kind(type, Kind::kImplItem) : TSNode{};
      if (!is_null(impl) && !is_null(field(impl, Field::kTrait))) {
        for (TSNode c : named_children(field(impl, Field::kBody))) {
          if (kind(c) == Kind::kTypeItem && text_of(field(c, Field::kName), text) == name &&
              context().node_enabled(c))
            return lower_type(field(c, Field::kType), self_ty, depth + 1);
        }
      }
      if (p == "Self" && self_ty) {
        base = *self_ty;
      } else if (const Ty* b = bound(p)) {
        base = *b;
        // The associated type is that of the parameter's bound declaring it (`I::Output` with
        // `I: SliceIndex<[T]>`), not of whatever trait the bound type implements.
        auto s = resolver().resolve_path(path, Ns::kTypes, depth + 1);
        if (s && s->kind == SymbolKind::kTypeParam) {
          // An impl's parameter may be bounded by the `where` clause of the method whose signature
          // this is (`fn as_deref(&self) -> Option<&T::Target> where T: Deref`).
          TSNode pdecl = context().decl_node(*s);
          TSNode owner = parent_of(ancestor_of_kind(pdecl, Kind::kTypeParameters));
          std::vector<TSNode> method_lists;
          TSNode method = ancestor_of_kind(type, Kind::kFunctionItem);
          if (is_null(method)) method = ancestor_of_kind(type, Kind::kFunctionSignatureItem);
          if (!is_null(method) && !same_node(method, owner)) {
            for (TSNode pred : named_children(child_of_kind(method, Kind::kWhereClause))) {
              if (text_of(field(pred, Field::kLeft), text) == p)
                method_lists.push_back(field(pred, Field::kBounds));
            }
          }
          std::vector<Symbol> bounds = resolver().param_bounds(*s, depth);
          for (TSNode list : method_lists) {
            auto more = resolver().trait_bounds(list, depth);
            bounds.insert(bounds.end(), more.begin(), more.end());
          }
          std::optional<std::string> declaring;
          for (const Symbol& t : resolver().with_supertraits(std::move(bounds), depth)) {
            if (t.def && t.def->kind == Def::Kind::kItem &&
                assoc_items().child_item(t.def->item, std::string(name), ItemKind::kTypeAlias)) {
              declaring = t.nav.name;
              break;
            }
          }
          if (!declaring) return {};
          trait = *declaring;
          // The bound's type arguments (`SliceIndex<Self>`), which choose among the impls.
          std::vector<TSNode> lists = method_lists;
          if (kind(pdecl) == Kind::kConstrainedTypeParameter) lists.push_back(field(pdecl, Field::kBounds));
          for (TSNode pred : named_children(child_of_kind(owner, Kind::kWhereClause))) {
            if (text_of(field(pred, Field::kLeft), text) == p) lists.push_back(field(pred, Field::kBounds));
          }
          for (TSNode list : lists) {
            for (TSNode b : named_children(list)) {
              if (kind(b) != Kind::kGenericType ||
                  text_of(path_last_type(field(b, Field::kType)), text) != trait)
                continue;
              std::vector<Ty> args;
              for (TSNode a : named_children(field(b, Field::kTypeArguments))) {
                if (kind(a) != Kind::kLifetime && kind(a) != Kind::kTypeBinding)
                  args.push_back(lower_type(a, self_ty, depth + 1));
              }
              bool all_known = std::all_of(args.begin(), args.end(), [](const Ty& t) { return t.known(); });
              if (!args.empty() && all_known) trait_args = std::move(args);
            }
          }
        }
      } else if (p == "Self") {
        // `Self` in a trait: known by that trait.
        auto st = resolver().self_type(path, depth);
        base =
            st && st->kind == SymbolKind::kTrait ? bounded(resolver().with_supertraits({*st}, depth)) : Ty{};
      } else if (auto s = resolver().resolve_path(path, Ns::kTypes, depth + 1);
                 s && s->kind == SymbolKind::kTypeParam) {
        base = generics_unknown_
                   ? Ty{}
                   : bounded(resolver().with_supertraits(resolver().param_bounds(*s, depth), depth));
      }
    } else if (kind(path) == Kind::kBracketedType) {
      TSNode q = child_of_kind(path, Kind::kQualifiedType);
      if (!is_null(q)) {
        base = lower_type(field(q, Field::kType), self_ty, depth + 1);
        trait = std::string(text_of(path_last_type(field(q, Field::kAlias)), text));
        if (kind(field(q, Field::kAlias)) == Kind::kGenericType)
          trait = std::string(text_of(path_last_type(field(field(q, Field::kAlias), Field::kType)), text));
      }
    }
    if (base)
      return informative(*base)
                 ? unbound().assoc_type(*base, trait, name, depth + 1, trait_args ? &*trait_args : nullptr)
                 : Ty{};
  }
  if (k == Kind::kTypeIdentifier || k == Kind::kScopedTypeIdentifier) {
    if (text_of(type, text) == "_") return {};  // left to inference, which these rules do not do here
    if (k == Kind::kTypeIdentifier) {
      for (const auto& [name, arg] : substitution_) {
        if (name == text_of(type, text)) return arg;
      }
    }
    auto s = resolver().resolve_path(type, Ns::kTypes, depth + 1);
    if (s && s->kind == SymbolKind::kTypeParam) {
      if (generics_unknown_) return {};
      // Inside its own item a type parameter is a type of its own, known by its name and bounds.
      Ty param = bounded(resolver().with_supertraits(resolver().param_bounds(*s, depth), depth));
      param.text = s->nav.name;
      param.param = *s;
      return param;
    }
    if (s && s->kind == SymbolKind::kTrait) return {};
    if (s && s->kind == SymbolKind::kTypeAlias) return unbound().alias_target(*s, generics_unknown_, depth);
    if (s && context().is_adt(*s)) {
      Ty ty = adt_ty(*s);
      if (!ty.known() && ty.adt) {
        // A generic type written without arguments (inside its own impl) is not fully known.
        return ty;
      }
      return ty;
    }
    if (s && s->kind == SymbolKind::kBuiltinType) return Ty{s->nav.name, std::nullopt, 0};
    return Ty{collapse_white_space(text_of(type, text)), std::nullopt, 0};
  }
  if (k == Kind::kGenericType) {
    TSNode base_node = field(type, Field::kType);
    Ty base;
    auto s = resolver().resolve_path(base_node, Ns::kTypes, depth + 1);
    if (s && (s->kind == SymbolKind::kTypeParam || s->kind == SymbolKind::kTrait)) return {};
    if (s && s->kind == SymbolKind::kTypeAlias) {
      std::vector<Ty> alias_args;
      for (TSNode a : named_children(field(type, Field::kTypeArguments))) {
        if (kind(a) != Kind::kLifetime) alias_args.push_back(lower_type(a, self_ty, depth + 1));
      }
      return unbound().alias_target(*s, generics_unknown_, depth, &alias_args);
    }
    std::string base_text(text_of(base_node, text));
    if (s && context().is_adt(*s)) {
      Ty plain = adt_ty(*s);
      base.adt = plain.adt;
      base.local = plain.local;
      base_text = s->nav.name;
    }
    std::string args;
    bool known = true;
    for (TSNode a : named_children(field(type, Field::kTypeArguments))) {
      if (kind(a) == Kind::kLifetime) continue;
      Ty arg = lower_type(a, self_ty, depth + 1);
      if (!arg.known()) known = false;
      if (!args.empty()) args += ", ";
      args += arg.text;
      base.args.push_back(std::move(arg));
    }
    if (known) base.text = base_text + (args.empty() ? "" : "<" + args + ">");
    // The standard library's pointers and vectors, by name where it is not loaded.
    bool from_std = !s || !s->def || s->def->kind != Def::Kind::kItem || is_std_crate(s->def->crate);
    std::string_view last = text_of(path_last_type(base_node), text);
    if (from_std && base.args.size() == 1) {
      if (last == "Box" || last == "Rc" || last == "Arc")
        base.deref = std::make_shared<const Ty>(base.args[0]);
      if (last == "Vec" || last == "VecDeque") base.elem = std::make_shared<const Ty>(base.args[0]);
    }
    return base;
  }
  if (k == Kind::kReferenceType) {
    Ty inner = lower_type(field(type, Field::kType), self_ty, depth + 1);
    bool mut = !is_null(child_of_kind(type, Kind::kMutableSpecifier));
    Ty out = inner;
    out.refs = inner.refs + 1;
    out.text = inner.known() ? std::string(mut ? "&mut " : "&") + inner.text : "";
    return out;
  }
  if (k == Kind::kTupleType && named_children(type).size() == 1 &&
      !collapse_white_space(text_of(type, text)).ends_with(",)")) {
    // `(dyn Trait + 'a)`: a type in parentheses, no tuple.
    return lower_type(named_children(type).front(), self_ty, depth + 1);
  }
  if (k == Kind::kBoundedType) {
    // `dyn Trait + 'a`, `impl Trait + 'a`: the trait object or opaque type, the lifetimes aside.
    TSNode only{};
    for (TSNode c : named_children(type)) {
      Kind ck = kind(c);
      if (ck == Kind::kLifetime) continue;
      if ((ck != Kind::kDynamicType && ck != Kind::kAbstractType) || !is_null(only)) return {};
      only = c;
    }
    return is_null(only) ? Ty{} : lower_type(only, self_ty, depth + 1);
  }
  if (k == Kind::kTupleType) {
    std::vector<Ty> elems;
    for (TSNode c : named_children(type)) elems.push_back(lower_type(c, self_ty, depth + 1));
    return tuple_of(std::move(elems));
  }
  if (k == Kind::kArrayType) {
    Ty elem = lower_type(field(type, Field::kElement), self_ty, depth + 1);
    TSNode len = field(type, Field::kLength);
    Ty out;
    if (elem.known()) {
      auto length = is_null(len) ? std::nullopt : length_text(len, depth + 1);
      if (is_null(len))
        out.text = "[" + elem.text + "]";
      else if (length)
        out.text = "[" + elem.text + "; " + *length + "]";
    }
    out.elem = std::make_shared<const Ty>(std::move(elem));
    return out;
  }
  if (k == Kind::kPointerType) {
    Ty inner = lower_type(field(type, Field::kType), self_ty, depth + 1);
    if (!inner.known()) return {};
    bool mut = !is_null(child_of_kind(type, Kind::kMutableSpecifier));
    Ty out{std::string(mut ? "*mut " : "*const ") + inner.text, std::nullopt, 0};
    out.pointee = std::make_shared<const Ty>(std::move(inner));
    return out;
  }
  if (k == Kind::kAbstractType || k == Kind::kDynamicType || k == Kind::kFunctionType) {
    std::string t = collapse_white_space(text_of(type, text));
    if (t.find("Self") != std::string::npos) return {};
    Ty out{t, std::nullopt, 0};
    if (k != Kind::kFunctionType)
      out.bounds = resolver().with_supertraits(resolver().trait_bounds(type, depth), depth);
    return out;
  }
  return {};
}

Ty Infer::declared_type(const Symbol& s, TSNode type_node, const Ty* self_ty, int depth) const {
  if (is_null(type_node)) return {};
  Infer at = for_file(s.def ? s.def->item.file : s.nav.file);
  at.generics_unknown_ = true;
  return at.lower_type(type_node, self_ty, depth + 1);
}

}  // namespace kovix::rust_engine::sema
