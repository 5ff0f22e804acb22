// Members the compiler cannot find: methods (E0599), fields (E0609), and the fields of a struct
// literal (E0560 for one it does not have, E0063 for those it leaves out); fields the place cannot
// see (E0451 in a literal, E0616 where read).

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "rust_engine/ide/findings.hpp"

namespace kovix::rust_engine::findings {
namespace {

// Whether a type's values deref to another's: its type says so, or it has a `Deref` impl.
bool derefs_further(FileChecks& checks, const Ty& ty) {
  // The type's own deref target is taken first; otherwise the engine looks for a `Deref` impl. The
  // lookup needs `ty.adt` set, which every caller checks first.
  if (ty.deref != nullptr) return true;
  auto impls = checks.db().semantic().impls.find(*ty.adt);
  if (impls == checks.db().semantic().impls.end()) return false;
  return std::any_of(impls->second.begin(), impls->second.end(), [&](const ImplSite& site) {
    const Item* impl = checks.db().item(site.impl);
    // An impl counts when the last segment of its trait path is `Deref`; the rest of the path is
    // not compared.
    return impl && !impl->impl_trait.empty() && impl->impl_trait.back() == "Deref";
  });
}

// The module an item of the def map is declared in: its file's, then the inline modules around it.
std::optional<sema::ModuleCtx> module_of_item(FileChecks& checks, ItemRef ref) {
  // `owner` gives the crate (first) and the module (second) of the file the item is written in.
  auto owner = checks.db().owner(ref.file);
  const ItemTree* tree = checks.db().item_tree(ref.file);
  if (!owner || !tree || ref.index >= tree->items.size()) return std::nullopt;
  std::vector<std::string> names;
  // Walks up the item's parents and keeps the inline modules, innermost first: `mod a { mod b {
  // struct S } }` gives [b, a].
  for (std::int32_t p = tree->items[ref.index].parent; p >= 0; p = tree->items[p].parent) {
    if (tree->items[p].kind == ItemKind::kModule) names.push_back(tree->items[p].name);
  }
  const auto& maps = checks.db().semantic().def_maps;
  const DefMap* map = owner->first < maps.size() ? maps[owner->first].get() : nullptr;
  if (!map) return std::nullopt;
  ModuleId m = owner->second;
  // The names are read in reverse to descend from the file's module, first into `a`, then into
  // `b`.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    auto child = map->modules[m].children.find(*it);
    // A module the def map doesn't list gives no answer rather than a wrong module.
    if (child == map->modules[m].children.end()) return std::nullopt;
    m = child->second;
  }
  return sema::ModuleCtx{owner->first, m};
}

// Whether a struct's field is certainly out of sight at `at`: private (or restricted, seen from
// another crate) where `at` is neither in the struct's module nor below it. The standard
// library's fields change between releases and stay unsaid.
bool field_hidden(FileChecks& checks, ItemRef owner, const Item& field, TSNode at) {
  if (field.visibility == Visibility::kPublic) return false;
  auto here = checks.infer().resolver().module_at(at);
  auto home = module_of_item(checks, owner);
  // When either module is unknown, or the struct belongs to the standard library's sysroot, the
  // field is never called hidden.
  if (!here || !home || checks.certainty().is_sysroot(home->crate)) return false;
  // Across crates, any field that is not public is out of sight, restricted ones included.
  if (here->crate != home->crate) return true;
  // A restricted field used within its own crate is left unsaid.
  if (field.visibility != Visibility::kPrivate) return false;
  const auto& maps = checks.db().semantic().def_maps;
  const DefMap* map = here->crate < maps.size() ? maps[here->crate].get() : nullptr;
  if (!map) return false;
  // Climbs from the using module to the crate root; meeting the struct's module (the using module
  // included) means `at` lies in or below it. For a private field of `a`, `a::b` sees it and `c`
  // does not.
  for (std::optional<ModuleId> m = here->module; m; m = map->modules[*m].parent) {
    if (*m == home->module) return false;
  }
  return true;
}

// A struct's path as the compiler shows it: its crate's name when another crate's, then the modules
// from the crate root down.
std::string item_path(FileChecks& checks, ItemRef ref, const std::string& name) {
  auto home = module_of_item(checks, ref);
  if (!home) return name;
  const auto& maps = checks.db().semantic().def_maps;
  const DefMap* map = home->crate < maps.size() ? maps[home->crate].get() : nullptr;
  if (!map) return name;
  std::string out = name;
  // The loop stops before the root module, which has no parent, so the root's name never appears:
  // `S` in `a::b` reads `a::b::S`.
  for (std::optional<ModuleId> m = home->module; m && map->modules[*m].parent; m = map->modules[*m].parent)
    out = map->modules[*m].name + "::" + out;
  const CrateId here = checks.infer().context().crate_of(checks.view().file);
  const auto& crates = checks.db().semantic().graph->crates;
  // A struct of another crate gets that crate's name in front, as in `dep::a::S`.
  if (home->crate != here && home->crate < crates.size()) out = crates[home->crate].name + "::" + out;
  return out;
}

// The field item of a struct named `name`.
const Item* field_named(FileChecks& checks, ItemRef owner, std::string_view name) {
  const ItemTree* tree = checks.db().item_tree(owner.file);
  if (!tree) return nullptr;
  // A struct's fields follow it in the item tree, so the scan starts just past the owner and
  // matches by parent index and name.
  for (std::uint32_t i = owner.index + 1; i < tree->items.size(); ++i) {
    const Item& f = tree->items[i];
    if (f.parent == static_cast<std::int32_t>(owner.index) && f.kind == ItemKind::kField && f.name == name)
      return &f;
  }
  return nullptr;
}

// The twelve integer types an integer literal may take while its type is undecided.
constexpr std::array<std::string_view, 12> kIntegers = {"i8", "i16", "i32", "i64", "i128", "isize",
                                                        "u8", "u16", "u32", "u64", "u128", "usize"};

bool is_integer(std::string_view t) {
  return std::find(kIntegers.begin(), kIntegers.end(), t) != kIntegers.end();
}

// A method every type of a primitive family has: the engine's reading of that family's impls is
// whole only where it finds it.
std::optional<std::string_view> known_method(std::string_view type) {
  // Each family has one canary method. If inference cannot find `checked_add` on `i32`, the
  // engine's reading of the integer impls is not whole and nothing is reported.
  if (is_integer(type)) return "checked_add";
  if (type == "f32" || type == "f64") return "is_nan";
  if (type == "bool") return "then";
  if (type == "char") return "is_alphabetic";
  if (type == "str" || type.starts_with("[")) return "len";
  return std::nullopt;
}

// Items are compared by their first element, the name; the symbol and the flag are not looked at.
bool has_item_named(const std::vector<std::tuple<std::string, Symbol, bool>>& items, std::string_view name) {
  return std::any_of(items.begin(), items.end(), [&](const auto& item) { return std::get<0>(item) == name; });
}

// How the compiler's messages name a type's kind before it (`struct`, `enum`, `reference`, ...)
// and the type itself: a struct or enum of the library with parameters by its declaration's
// (`Option<T>`), unless a parameter has a default (`Vec<i32>`).
std::pair<std::string, std::string> shown_type(FileChecks& checks, const Ty& ty) {
  // The text is taken first, so a type not fully known gives an empty second element, which
  // callers use to stay silent.
  const std::string text = compiler_text(ty);
  // An undecided literal reads as `type`, as in `type {integer}`.
  if (ty.open != Ty::Open::kNo) return {"type", text};
  if (ty.refs > 0) return {"reference", text};
  if (ty.tuple) return {"tuple", text};
  // A `[..]` type with `;` is an array; one without `;` is a slice.
  if (text.starts_with("[")) return {text.find(';') != std::string::npos ? "array" : "slice", text};
  if (text.starts_with("*")) return {"raw pointer", text};
  if (!ty.adt) return {"type", text};
  const Item* item = checks.db().item(*ty.adt);
  if (!item) return {"type", text};
  const std::string word = item->kind == ItemKind::kEnum    ? "enum"
                           : item->kind == ItemKind::kUnion ? "union"
                                                            : "struct";
  // For `Option<i32>` declared as `enum Option<T>`, the loop below builds `Option<T>`.
  TSNode decl = checks.infer().context().item_node(*ty.adt, sema::SemaContext::node_kind_of(*item));
  TSNode params = field(decl, Field::kTypeParameters);
  if (is_null(params)) return {word, text};
  std::string generic = item->name + "<";
  bool any = false;
  const std::string_view decl_text = checks.infer().context().view_for(ty.adt->file).text;
  for (TSNode p : named_children(params)) {
    const Kind k = kind(p);
    if (k == Kind::kOptionalTypeParameter) return {word, text};  // a default: shown as it is
    // A bounded parameter `T: Clone` takes its name from the left side, and a const parameter from
    // its name field.
    TSNode name = k == Kind::kConstrainedTypeParameter ? field(p, Field::kLeft)
                  : k == Kind::kConstParameter         ? field(p, Field::kName)
                                                       : p;
    // Lifetimes are left out; if every parameter is a lifetime, `any` stays false and the written
    // text is used instead.
    if (kind(name) == Kind::kLifetime || k == Kind::kLifetime) continue;
    generic += (any ? ", " : "") + std::string(text_of(name, decl_text));
    any = true;
  }
  return {word, any ? generic + ">" : text};
}

}  // namespace

// Whether the compiler sees no more of a receiver's methods named `name` than the engine: every
// trait in scope at `at` is read and declares no item of that name, and along the receiver's
// auto-deref steps every type's impls are read.
bool methods_read(FileChecks& checks, const sema::Infer& infer, const Ty& recv, std::string_view name,
                  TSNode at, bool& library) {
  const sema::PathResolver& r = infer.resolver();
  // With no known set of traits in scope, nothing can be certain.
  auto traits = r.traits_in_scope(at);
  if (!traits) return false;
  for (ItemRef trait : *traits) {
    if (!checks.certainty().trait_items_read(trait)) return false;
    auto symbol = infer.context().item_symbol(trait);
    if (!symbol) return false;
    // A trait in scope that declares the name could supply the method, so a finding would be a
    // guess.
    if (has_item_named(infer.assoc_items().trait_items(*symbol, false), name)) return false;
  }
  Ty cur = recv;
  // At most eight deref steps are followed; a longer chain gives false.
  for (int step = 0; step < 8; ++step) {
    // Bounds, type parameters and local types can supply methods the engine does not list.
    if (!cur.bounds.empty() || cur.param || cur.local) return false;
    if (cur.open == Ty::Open::kInt || cur.open == Ty::Open::kFloat) {
      library = true;
      // Any integer (float) type may be the literal's: none of them has it.
      const bool ints = cur.open == Ty::Open::kInt;
      // For `1.foo()`, each of the twelve integer types must have its canary method found and no
      // method named `foo`.
      for (std::string_view t : ints ? std::vector<std::string_view>(kIntegers.begin(), kIntegers.end())
                                     : std::vector<std::string_view>{"f32", "f64"}) {
        Ty one{std::string(t), std::nullopt, 0};
        // `known_method` always returns a value for these integer and float names.
        if (!infer.method(one, std::string(*known_method(t)), true, 0)) return false;
        if (has_item_named(infer.methods(one, false, 0), name)) return false;
      }
      for (std::string_view t : ints ? std::vector<std::string_view>(kIntegers.begin(), kIntegers.end())
                                     : std::vector<std::string_view>{"f32", "f64"}) {
        if (!checks.certainty().primitive_items_read(t)) return false;
      }
      return true;
    }
    if (!cur.known()) return false;
    // A reference is stripped at the cost of a step, so `&&T` takes two steps to reach `T`.
    if (cur.refs > 0) {
      cur = sema::strip_ref(cur);
      continue;
    }
    if (cur.adt) {
      // The type's own impls must be read for this name. `library` stays set once any step leans
      // on the standard library.
      if (!checks.certainty().type_items_read(*cur.adt, name)) return false;
      library = library || checks.certainty().leans_on_library(*cur.adt);
      const bool derefs = derefs_further(checks, cur);
      // A type that derefs no further ends the chain with every step read.
      if (!derefs) return true;
      auto next = infer.deref_step(cur, 0);
      if (!next || !next->known()) return false;
      cur = *next;
      continue;
    }
    // A primitive, a slice, an array or a tuple: the standard library's impls.
    library = true;
    // A tuple has no canary to check and is taken as read.
    if (cur.tuple) return true;
    std::string_view base = cur.text;
    // Raw pointers, function types, trait objects, `impl` types, `!` and `_` give false.
    if (base.starts_with("*") || base.starts_with("fn") || base.starts_with("dyn") ||
        base.starts_with("impl") || base == "!" || base == "_")
      return false;
    // Every slice and array shares the certainty recorded under `[]`.
    if (!checks.certainty().primitive_items_read(base.starts_with("[") ? std::string_view("[]") : base))
      return false;
    std::optional<std::string_view> canary = known_method(base);
    if (!canary || !infer.method(cur, std::string(*canary), true, 0)) return false;
    return true;
  }
  return false;
}

namespace {

void check_method(FileChecks& checks, TSNode call) {
  TSNode function = field(call, Field::kFunction);
  // A turbofish call `x.f::<T>()` is unwrapped to its `x.f` part.
  if (kind(function) == Kind::kGenericFunction) function = field(function, Field::kFunction);
  // Only method-call syntax is checked here; path calls such as `Type::f()` go through
  // check_associated.
  if (kind(function) != Kind::kFieldExpression) return;
  TSNode name = field(function, Field::kField);
  if (kind(name) != Kind::kFieldIdentifier) return;
  const std::string text(text_of(name, checks.text()));
  // Inference placed at the call sees the traits in scope there, which decide which trait methods
  // apply.
  sema::Infer infer = checks.infer_at(call);
  const Ty recv = infer.type_of_expr(field(function, Field::kValue), 0);
  // An unknown receiver is skipped, except an undecided numeric literal, so `1.foo()` is still
  // checked.
  if (!recv.known() && recv.open == Ty::Open::kNo) return;
  if (infer.method(recv, text, true, 0)) return;
  // A method of that name exists even though it does not apply here; that is a different error, so
  // nothing is reported.
  if (has_item_named(infer.methods(recv, false, 0), text)) return;
  bool library = false;
  // The call's body and every place the method could come from must be read before the engine
  // claims absence.
  if (!checks.certainty().body_read(call) || !methods_read(checks, infer, recv, text, call, library)) return;
  const auto [what, shown] = shown_type(checks, recv);
  // Gives, for example, "no method named `foo` found for struct `Point` in the current scope", or
  // `type {integer}` for a literal.
  if (shown.empty()) return;
  checks.report(kNoMethod,
                "no method named `" + text + "` found for " + what + " `" + shown + "` in the current scope",
                range_of(name), library);
}

// `value.field` where the struct has the field but the place cannot see it. Only a struct read
// through references: a type that derefs further may lend a visible field of that name.
void check_field_privacy(FileChecks& checks, const sema::Infer& infer, const Ty& recv, TSNode expr,
                         TSNode name, const std::string& text) {
  Ty cur = recv;
  while (cur.refs > 0) cur = sema::strip_ref(cur);
  if (!cur.known() || !cur.adt || cur.param || cur.local || !cur.bounds.empty()) return;
  const Item* item = checks.db().item(*cur.adt);
  // Only structs with named fields qualify; a tuple struct's fields are numbers and are handled
  // elsewhere.
  if (!item || item->kind != ItemKind::kStruct || item->shape != Shape::kRecord) return;
  const Item* f = field_named(checks, *cur.adt, text);
  if (!f || !field_hidden(checks, *cur.adt, *f, expr)) return;
  // Every field of the struct must be read, or a visible field of the same name could not be ruled
  // out.
  if (!checks.certainty().fields_read(*cur.adt) || derefs_further(checks, cur)) return;
  // A method of that name is what the compiler offers instead.
  if (has_item_named(infer.methods(recv, false, 0), text)) return;
  if (!checks.certainty().body_read(expr)) return;
  checks.report(kPrivateFieldRead,
                "field `" + text + "` of struct `" + item_path(checks, *cur.adt, item->name) + "` is private",
                range_of(name));
}

void check_field(FileChecks& checks, TSNode expr) {
  TSNode p = parent_of(expr);
  // `a.b(..)` is a method call that check_method handles, so the callee's field expression is
  // skipped.
  if (kind(p) == Kind::kCallExpression && same_node(field(p, Field::kFunction), expr)) return;
  // `a.b::<T>` only appears as the callee of a method call.
  if (kind(p) == Kind::kGenericFunction) return;
  TSNode name = field(expr, Field::kField);
  const std::string text(text_of(name, checks.text()));
  sema::Infer infer = checks.infer_at(expr);
  const Ty recv = infer.type_of_expr(field(expr, Field::kValue), 0);
  if (!recv.known()) return;
  // A tuple index such as `t.2` on `(i32, i32)`: 2 is not below the size 2, so the message is "no
  // field `2` on type `(i32, i32)`".
  if (kind(name) == Kind::kIntegerLiteral) {
    Ty t = recv;
    while (t.refs > 0) t = sema::strip_ref(t);
    // A tuple struct has `adt` set and is not judged here.
    if (!t.tuple || t.adt) return;
    const std::size_t index = std::strtoul(text.c_str(), nullptr, 10);
    if (index < t.tuple->size() || !checks.certainty().body_read(expr)) return;
    checks.report(kNoField, "no field `" + text + "` on type `" + compiler_text(recv) + "`", range_of(name));
    return;
  }
  if (kind(name) != Kind::kFieldIdentifier) return;
  // The field exists through some deref step, so only whether it can be seen is checked.
  if (infer.field_through_deref(recv, text, 0)) {
    check_field_privacy(checks, infer, recv, expr, name, text);
    return;
  }
  // A method of that name is taken as a value (another error).
  if (has_item_named(infer.methods(recv, false, 0), text)) return;
  // Each step must be a struct or enum whose fields are all read, then what it derefs to.
  Ty cur = recv;
  bool library = false;
  // Follows the receiver through references and derefs for up to eight steps; any step the engine
  // cannot fully read ends the check silently.
  for (int step = 0;; ++step) {
    if (step >= 8 || !cur.known() || !cur.bounds.empty() || cur.param || cur.local) return;
    if (cur.refs > 0) {
      cur = sema::strip_ref(cur);
      continue;
    }
    // Each ADT on the way must have all its fields read and its items read for this name, since
    // either could supply the name.
    if (!cur.adt || !checks.certainty().fields_read(*cur.adt) ||
        !checks.certainty().type_items_read(*cur.adt, text))
      return;
    library = library || checks.certainty().leans_on_library(*cur.adt);
    const bool derefs = derefs_further(checks, cur);
    // The chain ends at a type that derefs no further; only then is the field certainly absent.
    if (!derefs) break;
    auto next = infer.deref_step(cur, 0);
    if (!next) return;
    cur = *next;
  }
  // Reports on the receiver as written, references included, as in `&Point`.
  if (!checks.certainty().body_read(expr)) return;
  const std::string shown = compiler_text(recv);
  if (shown.empty()) return;
  checks.report(kNoField, "no field `" + text + "` on type `" + shown + "`", range_of(name), library);
}

// The names a struct literal gives, with their nodes; whether it has a `..base`.
struct Given {
  // Each given field name with its name node, in written order; duplicates are kept.
  std::vector<std::pair<std::string, TSNode>> fields;
  bool base = false;
};

Given given_fields(TSNode body, std::string_view text) {
  Given out;
  for (TSNode c : named_children(body)) {
    switch (kind(c)) {
      case Kind::kFieldInitializer: {
        TSNode name = field(c, Field::kField);
        out.fields.emplace_back(std::string(text_of(name, text)), name);
        break;
      }
      case Kind::kShorthandFieldInitializer: {
        // `Point { x }` names its field with its only child; with no child the node is null.
        TSNode name = named_children(c).empty() ? TSNode{} : named_children(c).front();
        out.fields.emplace_back(std::string(text_of(name, text)), name);
        break;
      }
      case Kind::kBaseFieldInitializer:
        out.base = true;
        break;
      default:
        break;
    }
  }
  return out;
}

// One missing field gives "missing field `a` in initializer of `S`". Up to three are listed with
// "and": "fields `a`, `b` and `c`". Five give "fields `a`, `b`, `c` and 2 other fields".
std::string missing_message(const std::vector<std::string>& missing, const std::string& owner) {
  auto quoted = [](const std::string& s) { return "`" + s + "`"; };
  std::string list;
  if (missing.size() == 1) {
    list = "field " + quoted(missing[0]);
  } else if (missing.size() <= 3) {
    list = "fields ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
      if (i > 0) list += i + 1 == missing.size() ? " and " : ", ";
      list += quoted(missing[i]);
    }
  } else {
    const std::size_t others = missing.size() - 3;
    list = "fields " + quoted(missing[0]) + ", " + quoted(missing[1]) + ", " + quoted(missing[2]) + " and " +
           std::to_string(others) + " other field" + (others == 1 ? "" : "s");
  }
  return "missing " + list + " in initializer of `" + owner + "`";
}

void check_struct_literal(FileChecks& checks, TSNode expr) {
  TSNode name = field(expr, Field::kName);
  TSNode body = field(expr, Field::kBody);
  if (is_null(name) || is_null(body)) return;
  const sema::PathResolver& r = checks.infer().resolver();
  auto owner = r.struct_of(name, 0);
  // Needs a struct or variant resolved to its definition; a resolution with `by_name` set is
  // skipped.
  if (!owner || !owner->def || owner->by_name) return;
  const ItemRef ref = owner->def->item;
  const Item* item = checks.db().item(ref);
  // Unions and tuple or unit shapes are skipped; only literals with named fields are checked.
  if (!item || item->kind == ItemKind::kUnion || item->shape != Shape::kRecord) return;
  if (!checks.certainty().fields_read(ref)) return;
  const ItemTree* tree = checks.db().item_tree(ref.file);
  const CrateId here = checks.infer().context().crate_of(checks.view().file);
  const bool foreign = checks.infer().context().crate_of(ref.file) != here;
  std::vector<std::string> declared;
  std::vector<std::string> hidden;
  // Collects the declared fields in declaration order, which is also the order of the missing
  // list.
  for (std::uint32_t i = ref.index + 1; i < tree->items.size(); ++i) {
    const Item& f = tree->items[i];
    if (f.parent != static_cast<std::int32_t>(ref.index) || f.kind != ItemKind::kField) continue;
    // The fields of an enum variant take no visibility of their own, so only a struct's fields are
    // tested.
    if (item->kind != ItemKind::kVariant && f.visibility != Visibility::kPublic) {
      if (field_hidden(checks, ref, f, expr)) {
        hidden.push_back(f.name);
      } else if (foreign) {
        // A non-public field of another crate that is still not called hidden (sysroot or unknown
        // module) leaves the outcome unknown, so the whole literal is skipped.
        return;
      }
    }
    declared.push_back(f.name);
  }
  if (foreign) {
    FileView v = checks.infer().context().view_for(ref.file);
    TSNode decl = checks.infer().context().item_node(ref, sema::SemaContext::node_kind_of(*item));
    // A variant's node sits two levels below its enum (variant, variant list, enum), so the
    // attribute is read from the enum.
    if (item->kind == ItemKind::kVariant) decl = parent_of(parent_of(decl));
    // A `#[non_exhaustive]` type of another crate is not checked here, since the compiler would
    // report a different error.
    if (is_null(decl) || has_attribute(decl, v.text, "non_exhaustive")) return;
  }
  if (!checks.certainty().body_read(expr)) return;
  std::string owner_name = item->name;
  // A variant is named with its enum, as in `Shape::Circle`.
  if (item->kind == ItemKind::kVariant && item->parent >= 0)
    owner_name = tree->items[item->parent].name + "::" + item->name;
  const Given given = given_fields(body, checks.text());
  // Fields out of sight: each one named is reported, and what the literal lacks is left unsaid.
  if (!hidden.empty()) {
    for (const auto& [field_name, node] : given.fields) {
      if (std::find(hidden.begin(), hidden.end(), field_name) == hidden.end()) continue;
      checks.report(
          kPrivateField,
          "field `" + field_name + "` of struct `" + item_path(checks, ref, owner_name) + "` is private",
          range_of(node));
    }
    return;
  }
  // Each name the type does not declare gets its own E0560.
  bool unknown = false;
  for (const auto& [field_name, node] : given.fields) {
    if (std::find(declared.begin(), declared.end(), field_name) != declared.end()) continue;
    unknown = true;
    checks.report(kNoSuchField,
                  std::string(item->kind == ItemKind::kVariant ? "variant" : "struct") + " `" + owner_name +
                      "` has no field named `" + field_name + "`",
                  range_of(node), checks.certainty().leans_on_library(ref));
  }
  // A `..base` fills the remaining fields, and after an unknown name the missing list would
  // disagree with the compiler, so in both cases it is not reported.
  if (given.base || unknown) return;
  std::vector<std::string> missing;
  for (const std::string& f : declared) {
    const bool set =
        std::any_of(given.fields.begin(), given.fields.end(), [&](const auto& g) { return g.first == f; });
    if (!set) missing.push_back(f);
  }
  if (missing.empty()) return;
  // For `a::b::S { .. }` the finding sits on `S` alone.
  TSNode shown = kind(name) == Kind::kScopedTypeIdentifier ? field(name, Field::kName) : name;
  checks.report(kMissingFields, missing_message(missing, owner_name), range_of(shown),
                checks.certainty().leans_on_library(ref));
}

}  // namespace

void check_associated(FileChecks& checks, TSNode path, TSNode qualifier, const Symbol& owner, TSNode name) {
  // Only a struct or enum found through its item definition qualifies; a resolution with `by_name`
  // set is skipped.
  if (!owner.def || owner.def->kind != Def::Kind::kItem || owner.by_name) return;
  const ItemRef adt = owner.def->item;
  const Item* item = checks.db().item(adt);
  if (!item || (item->kind != ItemKind::kStruct && item->kind != ItemKind::kEnum)) return;
  const std::string text(text_of(name, checks.text()));
  sema::Infer infer = checks.infer_at(path);
  // A member in any namespace (value, type or macro) means the name resolves, so nothing is
  // reported.
  for (sema::Ns ns : {sema::Ns::kValues, sema::Ns::kTypes, sema::Ns::kMacros}) {
    if (infer.resolver().member_of(owner, text, ns)) return;
  }
  // A written generic qualifier such as `Vec::<u8>` is lowered so its arguments show; otherwise
  // the type comes from the symbol.
  Ty ty =
      kind(qualifier) == Kind::kGenericType ? infer.lower_type(qualifier, nullptr, 0) : infer.adt_ty(owner);
  // shown_type needs `adt` to name the type's kind and its declared parameters.
  if (!ty.adt) ty.adt = adt;
  if (!checks.certainty().fields_read(adt) || !checks.certainty().type_items_read(adt, text)) return;
  auto traits = infer.resolver().traits_in_scope(path);
  if (!traits) return;
  // Each trait in scope must be read and must not declare the name, since a trait's associated
  // function could supply it.
  for (ItemRef trait : *traits) {
    auto symbol = infer.context().item_symbol(trait);
    if (!checks.certainty().trait_items_read(trait) || !symbol ||
        has_item_named(infer.assoc_items().trait_items(*symbol, false), text))
      return;
  }
  if (!checks.certainty().body_read(path)) return;
  auto [what, shown] = shown_type(checks, ty);
  // When the type is not fully known, the message falls back to the item's bare name.
  if (shown.empty()) shown = item->name;
  TSNode p = parent_of(path);
  // A called path such as `Point::make()` gives "no function or associated item named `make` found
  // for struct `Point` in the current scope".
  const bool called = kind(p) == Kind::kCallExpression && same_node(field(p, Field::kFunction), path);
  const std::string kind_words = item->kind == ItemKind::kEnum ? "variant or associated item"
                                 : called                      ? "function or associated item"
                                                               : "associated item";
  checks.report(kNoMethod,
                "no " + kind_words + " named `" + text + "` found for " + what + " `" + shown +
                    "` in the current scope",
                range_of(name), checks.certainty().leans_on_library(adt));
}

// The walk calls this for every node; only method calls, field accesses and struct literals are
// checked, and every other kind is ignored.
void check_members(FileChecks& checks, TSNode node) {
  switch (kind(node)) {
    case Kind::kCallExpression:
      check_method(checks, node);
      break;
    case Kind::kFieldExpression:
      check_field(checks, node);
      break;
    case Kind::kStructExpression:
      check_struct_literal(checks, node);
      break;
    default:
      break;
  }
}

}  // namespace kovix::rust_engine::findings
