// Method lookup through auto-deref, impls on primitive types, blanket impls, associated types of
// visible impls, and the generic parameters of impls and methods bound from the receiver's type
// and the call's arguments.

#include <algorithm>
#include <set>

#include "rust_engine/sema/infer.hpp"

namespace kovix::rust_engine::sema {
namespace {

// Auto-deref steps taken for one lookup (`Rc<Box<String>>` to `str` takes three).
constexpr int kMaxDerefSteps = 6;
// Blanket impls looked at for one type by a lookup with no place (whose traits in scope are not
// known): a bound on its work.
constexpr std::size_t kMaxBlanketImpls = 256;

// The name a primitive type's impls are filed under: `str`, `i32`; `[]` for slices and arrays,
// `*const` and `*mut` for raw pointers.
std::string primitive_key(const Ty& ty) {
  if (ty.adt || ty.local || !ty.bounds.empty() || ty.deref || ty.refs > 0) return "";
  if (is_builtin_type(ty.text)) return ty.text;
  if (ty.text.starts_with("*const ")) return "*const";
  if (ty.text.starts_with("*mut ")) return "*mut";
  if (ty.elem && (ty.text.empty() || ty.text.starts_with("["))) return "[]";
  return "";
}

// Whether `name` is one of the type parameters `owner` (an impl, function or trait) declares.
bool declares_param(TSNode owner, std::string_view name, std::string_view text) {
  const std::vector<std::string_view> names = type_parameter_names(owner, text);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Calls `visit(left, bounds)` for every bound list of `owner`'s parameters and `where` clause.
template <typename Visit>
void each_bound_list(TSNode owner, std::string_view text, Visit visit) {
  for (TSNode p : named_children(field(owner, Field::kTypeParameters))) {
    if (kind(p) == Kind::kConstrainedTypeParameter)
      visit(text_of(field(p, Field::kLeft), text), field(p, Field::kBounds));
  }
  for (TSNode pred : named_children(child_of_kind(owner, Kind::kWhereClause))) {
    if (kind(pred) == Kind::kWherePredicate)
      visit(text_of(field(pred, Field::kLeft), text), field(pred, Field::kBounds));
  }
}

// The standard traits a primitive type implements through impls that `core` writes with macros
// (`impl_Display!`, `impl_Debug!`), which are not expanded: what blanket impls bounded by them
// (`impl<T: Display> ToString for T`) need to know.
bool primitive_implements(std::string_view key, std::string_view trait) {
  static constexpr std::string_view kEveryScalar[] = {"Debug", "Display", "PartialEq", "PartialOrd"};
  static constexpr std::string_view kSized[] = {"Clone", "Copy", "Default"};
  static constexpr std::string_view kTotal[] = {"Eq", "Ord", "Hash"};
  static constexpr std::string_view kInteger[] = {"Binary",   "Octal",   "LowerHex", "UpperHex", "LowerExp",
                                                  "UpperExp", "FromStr", "Sum",      "Product"};
  static constexpr std::string_view kFloat[] = {"LowerExp", "UpperExp", "FromStr", "Sum", "Product"};
  auto in = [&](const auto& names) {
    return std::find(std::begin(names), std::end(names), trait) != std::end(names);
  };
  if (!is_builtin_type(key)) return false;
  const bool is_float = key == "f32" || key == "f64";
  const bool is_integer = !is_float && key != "bool" && key != "char" && key != "str";
  if (in(kEveryScalar)) return true;
  if (key == "str") return in(kTotal);
  if (in(kSized)) return true;
  if (!is_float && in(kTotal)) return true;
  if (is_integer) return in(kInteger);
  if (is_float) return in(kFloat);
  return trait == "FromStr";  // bool and char
}

// The written type of each `parameter` of a function (the grammar's `self`, `&self` and `&mut self`
// are none) with the argument in its place among `arguments`, as far as both go.
std::vector<std::pair<TSNode, TSNode>> parameter_types_with_arguments(TSNode fn_node, TSNode arguments,
                                                                      std::string_view text) {
  std::vector<TSNode> params;
  for (TSNode p : named_children(field(fn_node, Field::kParameters))) {
    if (kind(p) == Kind::kParameter) params.push_back(p);
  }
  std::vector<TSNode> args = argument_values(arguments, text);
  std::vector<std::pair<TSNode, TSNode>> out;
  for (std::size_t i = 0; i < params.size() && i < args.size(); ++i)
    out.emplace_back(field(params[i], Field::kType), args[i]);
  return out;
}

bool has_name(const std::vector<std::tuple<std::string, Symbol, bool>>& items, const std::string& name) {
  for (const auto& item : items) {
    if (std::get<0>(item) == name) return true;
  }
  return false;
}

}  // namespace

const Ty* Infer::bound(std::string_view name) const {
  for (const auto& [n, ty] : substitution_) {
    if (n == name) return &ty;
  }
  return nullptr;
}

void Infer::bind(TSNode written, const Ty& ty, TSNode owner) {
  if (is_null(written) || is_null(owner) || !informative(ty)) return;
  Kind k = kind(written);
  std::string_view text = view().text;
  if (k == Kind::kTypeIdentifier) {
    std::string_view name = text_of(written, text);
    if (!declares_param(owner, name, text)) return;
    for (auto& [n, t] : substitution_) {
      if (n != name) continue;
      // A literal's open type is the parameter's other occurrences' decided one (`fold(0, |acc, x|
      // acc + x)`: the closure's result decides the accumulator).
      bool same_class = (t.open == Ty::Open::kInt && is_number(ty.text, false)) ||
                        (t.open == Ty::Open::kFloat && is_number(ty.text, true));
      if (t.refs == 0 && ty.refs == 0 && t.open != Ty::Open::kNo && !undecided(ty) && same_class) t = ty;
      // A type known in part (`fold(HashMap::new(), |acc: HashMap<u32, usize>, ..| ..)`) is completed
      // by a whole one that fits it.
      else if (!t.known() && informative(t) && ty.known() && !undecided(ty) && sema::fits(ty, t))
        t = ty;
      return;
    }
    substitution_.emplace_back(std::string(name), ty);
    return;
  }
  if (k == Kind::kGenericType) {
    std::size_t i = 0;
    for (TSNode a : named_children(field(written, Field::kTypeArguments))) {
      if (kind(a) == Kind::kLifetime) continue;
      if (i >= ty.args.size()) break;
      bind(a, ty.args[i++], owner);
    }
    return;
  }
  if (k == Kind::kReferenceType) {
    if (ty.refs > 0) bind(field(written, Field::kType), strip_ref(ty), owner);
    return;
  }
  if (k == Kind::kArrayType) {
    if (ty.elem) bind(field(written, Field::kElement), *ty.elem, owner);
    return;
  }
  if (k == Kind::kPointerType) {
    if (ty.pointee) bind(field(written, Field::kType), *ty.pointee, owner);
    return;
  }
  if (k == Kind::kTupleType) {
    auto elems = named_children(written);
    if (!ty.tuple || ty.tuple->size() != elems.size()) return;
    for (std::size_t i = 0; i < elems.size(); ++i) bind(elems[i], (*ty.tuple)[i], owner);
    return;
  }
  if (k == Kind::kFunctionType && ty.ret && is_null(field(written, Field::kTrait))) {
    // `f: fn(&S) -> Res<T>` given a function: T from what it returns.
    bind(field(written, Field::kReturnType), *ty.ret, owner);
    return;
  }
  if (k == Kind::kAbstractType && ty.ret) {
    // `impl FnOnce(T) -> U` given a closure: U is what the closure gives.
    TSNode trait = field(written, Field::kTrait);
    if (kind(trait) == Kind::kFunctionType) bind(field(trait, Field::kReturnType), *ty.ret, owner);
  }
}

void Infer::solve_fn_bounds(TSNode owner) {
  std::string_view text = view().text;
  each_bound_list(owner, text, [&](std::string_view left, TSNode bounds) {
    const Ty* f = bound(left);
    if (!f || !f->ret) return;
    Ty ret = *f->ret;
    for (TSNode b : named_children(bounds)) {
      if (kind(b) == Kind::kFunctionType) bind(field(b, Field::kReturnType), ret, owner);
    }
  });
}

const std::vector<ImplSite>* Infer::impl_sites(const Ty& ty) const {
  const Semantic& sem = db().semantic();
  if (ty.adt) {
    db().want_impls_of(ty.adt);
    auto it = sem.impls.find(*ty.adt);
    return it == sem.impls.end() ? nullptr : &it->second;
  }
  // A type not known (yet) has no impls to look for.
  std::string key = primitive_key(ty);
  if (key.empty()) return nullptr;
  db().want_impls_of(std::nullopt);
  auto it = sem.primitive_impls.find(key);
  return it == sem.primitive_impls.end() ? nullptr : &it->second;
}

std::optional<Ty> Infer::slice_iterator_item(const Ty& ty) const {
  if (!ty.adt) return std::nullopt;
  const Item* item = db().item(*ty.adt);
  if (!item || item->kind != ItemKind::kStruct || (item->name != "Iter" && item->name != "IterMut") ||
      !db().vfs().path(ty.adt->file).string().ends_with("/core/src/slice/iter.rs"))
    return std::nullopt;
  return ty.args.empty() ? Ty{} : add_ref(ty.args[0], item->name == "IterMut");
}

std::optional<Symbol> Infer::core_item(const std::vector<std::string>& path) const {
  return sysroot_item("core", path);
}

std::optional<Symbol> Infer::sysroot_item(std::string_view crate,
                                          const std::vector<std::string>& path) const {
  const auto& crates = db().semantic().graph->crates;
  for (CrateId c = 0; c < crates.size(); ++c) {
    if (crates[c].name != crate || !crates[c].sysroot) continue;
    auto found = resolve_module_path(db().path_context(c, 0), path);
    if (found && found->types && found->types->def.kind == Def::Kind::kItem)
      return context().item_symbol(found->types->def.item);
  }
  return std::nullopt;
}

Ty Infer::vec_of(Ty elem) const {
  Ty out;
  if (auto vec = sysroot_item("alloc", {"vec", "Vec"}); vec && context().is_adt(*vec))
    out.adt = adt_ty(*vec).adt;
  if (elem.known()) out.text = "Vec<" + elem.text + ">";
  out.args.push_back(elem);
  out.elem = std::make_shared<const Ty>(std::move(elem));
  return out;
}

Ty Infer::string_ty() const {
  if (auto string = sysroot_item("alloc", {"string", "String"}); string && context().is_adt(*string)) {
    Ty ty = adt_ty(*string);
    if (ty.known()) return ty;
  }
  return Ty{"String", std::nullopt, 0};
}

void Infer::set_place(TSNode at) {
  auto traits = resolver().traits_in_scope(at);
  traits_ = traits ? std::make_shared<const std::set<ItemRef>>(std::move(*traits)) : nullptr;
}

std::vector<ImplSite> Infer::in_scope(const std::vector<ImplSite>& sites) const {
  if (!traits_) return sites;
  std::vector<ImplSite> out;
  for (const ImplSite& site : sites) {
    const Item* impl = db().item(site.impl);
    if (!impl) continue;
    if (site.trait ? traits_->count(*site.trait) > 0 : impl->impl_trait.empty()) out.push_back(site);
  }
  return out;
}

std::vector<std::tuple<std::string, Symbol, bool>> Infer::step_items(const Ty& ty, bool methods_only) const {
  auto expanded_iterator = [&] {
    for (const ImplSite& site : assoc_items().impls_for(ty)) {
      const Item* trait = site.trait ? db().item(*site.trait) : nullptr;
      if (trait && trait->name == "Iterator") return true;
    }
    return false;
  };
  if (slice_iterator_item(ty) && !expanded_iterator()) {
    // The slice iterators' Iterator impls are written by a macro: where it was not expanded, the
    // trait's items stand in.
    auto out = traits_ ? assoc_items().items_of_impls(in_scope(assoc_items().impls_for(ty)), methods_only)
                       : assoc_items().associated_items(ty, methods_only, false);
    auto iterator = core_item({"iter", "Iterator"});
    if (iterator && (!traits_ || (iterator->def && traits_->count(iterator->def->item)))) {
      auto items = assoc_items().trait_items(*iterator, methods_only);
      out.insert(out.end(), items.begin(), items.end());
    }
    return out;
  }
  if (ty.adt && traits_)
    return assoc_items().items_of_impls(in_scope(assoc_items().impls_for(ty)), methods_only);
  if (ty.adt || ty.local || !ty.bounds.empty())
    return assoc_items().associated_items(ty, methods_only, false);
  const auto* sites = impl_sites(ty);
  return sites ? assoc_items().items_of_impls(in_scope(*sites), methods_only)
               : std::vector<std::tuple<std::string, Symbol, bool>>{};
}

bool Infer::implements(const Ty& ty, ItemRef trait) const {
  const Item* t = db().item(trait);
  if (!t) return false;
  const bool std_trait = is_std_crate(context().crate_of(trait.file));
  if (t->name == "Sized" && std_trait) return primitive_key(ty) != "[]" && ty.text != "str";
  if (std_trait && primitive_implements(primitive_key(ty), t->name)) return true;
  for (const Symbol& b : ty.bounds) {
    if (b.def && b.def->kind == Def::Kind::kItem && b.def->item == trait) return true;
  }
  const auto* sites = impl_sites(ty);
  if (!sites) return false;
  for (const ImplSite& site : *sites) {
    if (site.trait && *site.trait == trait) return true;
  }
  return false;
}

std::optional<std::vector<ItemRef>> Infer::blanket_bounds(const ImplSite& site) const {
  // From the item tree: working this out for every blanket impl of the library must not parse the
  // files they are in.
  const Item* item = db().item(site.impl);
  if (!item || !item->impl_for_param || !context().enabled(site.impl)) return std::nullopt;
  const Semantic& sem = db().semantic();
  const DefMap* map = site.crate < sem.def_maps.size() ? sem.def_maps[site.crate].get() : nullptr;
  if (!map) return std::nullopt;
  PathContext ctx = db().path_context(site.crate, site.module);
  std::vector<ItemRef> traits;
  for (const std::vector<std::string>& path : item->impl_param_bounds) {
    if (path.empty()) return std::nullopt;
    auto found = resolve_module_path(ctx, path);
    // A bound's first name not in the module's scope may be the prelude's (`T: Display`, `T: Sized`).
    if (!found && map->prelude && path.size() == 1) found = lookup_in_def(ctx, *map->prelude, path.front());
    if (!found || !found->types || found->types->def.kind != Def::Kind::kItem) return std::nullopt;
    const Item* trait = db().item(found->types->def.item);
    if (!trait || trait->kind != ItemKind::kTrait) return std::nullopt;
    traits.push_back(found->types->def.item);
  }
  return traits;
}

std::optional<std::vector<ItemRef>> Infer::blanket_site_bounds(std::size_t i) const {
  const Semantic& sem = db().semantic();
  BlanketBounds& cache = *sem.blanket_bounds;
  // Reading a bound resolves paths, which never asks for methods; should it ever, the lookup made
  // while a bound is worked out goes without blanket impls rather than waiting on itself.
  static thread_local const BlanketBounds* computing = nullptr;
  if (computing == &cache) return std::nullopt;
  std::lock_guard lock(cache.mutex);
  if (cache.by_site.size() != sem.blanket_impls.size())
    cache.by_site.assign(sem.blanket_impls.size(), std::nullopt);
  auto& slot = cache.by_site[i];
  if (!slot) {
    computing = &cache;
    try {
      slot = blanket_bounds(sem.blanket_impls[i]);
    } catch (...) {
      computing = nullptr;
      throw;
    }
    computing = nullptr;
  }
  return *slot;
}

std::vector<std::tuple<std::string, Symbol, bool>> Infer::blanket_items(const Ty& ty, bool methods_only,
                                                                        int depth) const {
  std::vector<std::tuple<std::string, Symbol, bool>> out;
  // A type parameter meets a blanket impl's bounds through its own; its call names the trait's
  // item, which no one impl's body is for every such type.
  const bool parameter = !ty.has_adt() && ty.param && !ty.bounds.empty() && ty.refs == 0;
  if (depth > kMaxDepth || (!ty.has_adt() && primitive_key(ty).empty() && !parameter)) return out;
  std::vector<ItemRef> seen;  // the traits whose items a parameter took
  const auto& sites = db().semantic().blanket_impls;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    // At a place only the blanket impls of the traits in scope count, however many the project's
    // crates add; elsewhere a bound on the work.
    if (!traits_ && i >= kMaxBlanketImpls) break;
    if (traits_ && (!sites[i].trait || !traits_->count(*sites[i].trait))) continue;
    auto traits = blanket_site_bounds(i);
    if (!traits) continue;
    // Every bound on the parameter must name a trait the type visibly implements.
    bool met = true;
    for (const ItemRef& trait : *traits) {
      if (!implements(ty, trait)) {
        met = false;
        break;
      }
    }
    if (!met) continue;
    if (parameter) {
      auto trait = sites[i].trait ? context().item_symbol(*sites[i].trait) : std::nullopt;
      if (!trait || std::find(seen.begin(), seen.end(), *sites[i].trait) != seen.end()) continue;
      seen.push_back(*sites[i].trait);
      auto items = assoc_items().trait_items(*trait, methods_only);
      out.insert(out.end(), items.begin(), items.end());
      continue;
    }
    auto items = assoc_items().items_of_impls({sites[i]}, methods_only);
    out.insert(out.end(), items.begin(), items.end());
  }
  return out;
}

std::optional<Ty> Infer::deref_step(const Ty& ty, int depth) const {
  if (depth > kMaxDepth) return std::nullopt;
  if (ty.refs > 0) return strip_ref(ty);
  if (ty.deref) return *ty.deref;
  if (!ty.adt) return std::nullopt;
  Ty target = assoc_type(ty, "Deref", "Target", depth + 1);
  if (informative(target)) return target;
  return std::nullopt;
}

std::optional<Infer::Found> Infer::method(const Ty& recv, const std::string& name, bool methods_only,
                                          int depth) const {
  // A method call reaches only functions with a receiver: an associated function of the same name
  // (`ConvertVec::to_vec(s: &[Self], ..)` beside `<[T]>::to_vec(&self)`) is no candidate.
  auto receivers_only = [&](std::vector<std::tuple<std::string, Symbol, bool>> items) {
    if (!methods_only) return items;
    std::erase_if(items, [&](const auto& item) {
      if (std::get<0>(item) != name) return false;
      const Symbol& s = std::get<1>(item);
      TSNode decl = for_file(s.nav.file).context().decl_node(s);
      Kind k = kind(decl);
      return (k == Kind::kFunctionItem || k == Kind::kFunctionSignatureItem) &&
             is_null(self_param_of(field(decl, Field::kParameters)));
    });
    return items;
  };
  Ty cur = recv;
  for (int step = 0; step < kMaxDerefSteps && depth <= kMaxDepth; ++step) {
    while (cur.refs > 0) cur = strip_ref(cur);
    auto items = receivers_only(step_items(cur, methods_only));
    if (auto s = assoc_items().pick(items, name)) return Found{*s, cur};
    if (has_name(items, name)) return std::nullopt;  // more than one candidate
    auto blanket = receivers_only(blanket_items(cur, methods_only, depth + 1));
    if (auto s = assoc_items().pick(blanket, name)) return Found{*s, cur};
    if (has_name(blanket, name)) return std::nullopt;
    auto next = deref_step(cur, depth + 1);
    if (!next || assoc_items().is_pointer_method(name)) return std::nullopt;
    cur = *next;
  }
  return std::nullopt;
}

std::vector<std::tuple<std::string, Symbol, bool>> Infer::methods(const Ty& recv, bool methods_only,
                                                                  int depth, bool callable_only) const {
  std::vector<std::tuple<std::string, Symbol, bool>> out;
  Ty cur = recv;
  std::optional<Ty> before;
  for (int step = 0; step < kMaxDerefSteps && depth <= kMaxDepth; ++step) {
    while (cur.refs > 0) cur = strip_ref(cur);
    auto items = step_items(cur, methods_only);
    auto blanket = blanket_items(cur, methods_only, depth + 1);
    for (auto* part : {&items, &blanket}) {
      for (auto& item : *part) {
        if (!callable_only || callable_on(std::get<1>(item), cur, before ? &*before : nullptr, depth + 1))
          out.push_back(std::move(item));
      }
    }
    auto next = deref_step(cur, depth + 1);
    if (!next) break;
    before = cur;
    cur = *next;
  }
  return out;
}

bool Infer::lacks(const Ty& ty, ItemRef trait) const {
  if (ty.refs > 0 || undecided(ty) || ty.local) return false;
  const bool parameter = ty.param && !ty.adt;
  if (!ty.adt && !parameter && primitive_key(ty).empty()) return false;
  // Auto traits (whose `auto` the library's text loses) and `Destruct` (the bound of the library's
  // const fns) hold for types no impl names.
  static constexpr std::string_view kImplicit[] = {"Send",          "Sync",   "Unpin",   "UnwindSafe",
                                                   "RefUnwindSafe", "Freeze", "Destruct"};
  const Item* t = db().item(trait);
  if (!t || std::find(std::begin(kImplicit), std::end(kImplicit), t->name) != std::end(kImplicit))
    return false;
  if (implements(ty, trait)) return false;
  // An impl of a trait of that name whose path does not resolve (a derive inside the library's own
  // crates) may be this one.
  if (const auto* sites = impl_sites(ty)) {
    for (const ImplSite& site : *sites) {
      const Item* impl = site.trait ? nullptr : db().item(site.impl);
      if (impl && !impl->impl_trait.empty() && impl->impl_trait.back() == t->name) return false;
    }
  }
  for (const ImplSite& site : db().semantic().blanket_impls) {
    if (site.trait && *site.trait == trait) return false;
  }
  return true;
}

bool Infer::fits(TSNode written, const Ty& ty, TSNode owner, int depth) {
  if (is_null(written) || depth > kMaxDepth || undecided(ty)) return true;
  std::string_view text = view().text;
  const Kind k = kind(written);
  // Whether the value's type is certainly not the one written: a type of a known shape.
  const bool shaped = ty.adt || ty.local || ty.param || ty.elem || ty.tuple || ty.refs > 0 ||
                      (ty.known() && is_builtin_type(ty.text));
  if (k == Kind::kTypeIdentifier && declares_param(owner, text_of(written, text), text)) {
    if (const Ty* earlier = bound(text_of(written, text))) {
      // A parameter written twice (`Either<T, T>`) stands for one type.
      return !earlier->known() || !ty.known() || undecided(*earlier) || earlier->text == ty.text;
    }
    bind(written, ty, owner);
    return true;
  }
  if (k == Kind::kPrimitiveType)
    return !shaped || (ty.refs == 0 && !ty.has_adt() && ty.text == text_of(written, text));
  if (k == Kind::kArrayType) {
    if (!shaped) return true;
    if (!ty.elem || ty.refs > 0 || ty.has_adt() || ty.tuple) return false;
    // An array's impl (`[T; N]`) is no slice's; a slice's is an array's too, which unsizes to it.
    if (!is_null(field(written, Field::kLength)) && ty.known() && ty.text.find(';') == std::string::npos)
      return false;
    return fits(field(written, Field::kElement), *ty.elem, owner, depth + 1);
  }
  if (k == Kind::kGenericType && ty.adt) {
    std::size_t i = 0;
    for (TSNode a : named_children(field(written, Field::kTypeArguments))) {
      if (kind(a) == Kind::kLifetime || kind(a) == Kind::kTypeBinding) continue;
      if (i >= ty.args.size()) break;
      if (!fits(a, ty.args[i++], owner, depth + 1)) return false;
    }
  }
  return true;
}

bool Infer::callable_on(const Symbol& method, const Ty& self, const Ty* before, int depth) const {
  if (depth > kMaxDepth) return true;
  Infer at = for_file(method.nav.file);
  TSNode fn = at.context().decl_node(method);
  if (kind(fn) != Kind::kFunctionItem && kind(fn) != Kind::kFunctionSignatureItem) return true;
  const std::string_view text = at.view().text;
  TSNode owner = ancestor_of_kind(fn, Kind::kImplItem);
  if (is_null(owner)) owner = ancestor_of_kind(fn, Kind::kTraitItem);
  // The library's unstable items are not there for code that compiles on a stable compiler.
  if (has_attribute(fn, text, "unstable") || (!is_null(owner) && has_attribute(owner, text, "unstable")))
    return false;
  // A receiver written as a pointer to Self is reached only from that pointer.
  TSNode receiver = self_param_of(field(fn, Field::kParameters));
  if (kind(receiver) == Kind::kParameter && kind(field(receiver, Field::kType)) == Kind::kGenericType) {
    const std::string_view pointer =
        text_of(at.path_last_type(field(field(receiver, Field::kType), Field::kType)), text);
    if (pointer == "Box" || pointer == "Rc" || pointer == "Arc") {
      const Item* from = before && before->adt ? db().item(*before->adt) : nullptr;
      if (!from || from->name != pointer) return false;
    }
  }
  at.generics_unknown_ = true;
  if (kind(owner) == Kind::kImplItem && !at.fits(field(owner, Field::kType), self, owner, depth + 1))
    return false;
  // `Self: Iterator<Item = &'a T>` gives the method's own T from the value's associated type.
  each_bound_list(fn, text, [&](std::string_view left, TSNode bounds) {
    if (left != "Self") return;
    for (TSNode b : named_children(bounds)) {
      if (kind(b) != Kind::kGenericType) continue;
      const std::string_view trait = text_of(at.path_last_type(field(b, Field::kType)), text);
      for (TSNode a : named_children(field(b, Field::kTypeArguments))) {
        if (kind(a) != Kind::kTypeBinding) continue;
        Ty assoc = assoc_type(self, trait, text_of(field(a, Field::kName), text), depth + 1);
        if (informative(assoc)) at.bind(field(a, Field::kType), assoc, fn);
      }
    }
  });
  // The bounds on the parameters bound so: each trait they name must be one the type may have.
  bool holds = true;
  auto check = [&](TSNode item) {
    each_bound_list(item, text, [&](std::string_view left, TSNode bounds) {
      const Ty* ty = holds ? at.bound(left) : nullptr;
      if (!ty || !informative(*ty)) return;
      for (const Symbol& trait : at.resolver().trait_bounds(bounds, depth + 1)) {
        if (trait.def && trait.def->kind == Def::Kind::kItem && lacks(*ty, trait.def->item)) holds = false;
      }
    });
  };
  if (kind(owner) == Kind::kImplItem) check(owner);
  check(fn);
  return holds;
}

std::optional<Symbol> Infer::field_through_deref(const Ty& recv, const std::string& name, int depth,
                                                 Ty* owner) const {
  Ty cur = recv;
  for (int step = 0; step < kMaxDerefSteps && depth <= kMaxDepth; ++step) {
    while (cur.refs > 0) cur = strip_ref(cur);
    if (auto f = assoc_items().field_of(cur, name)) {
      if (owner) *owner = cur;
      return f;
    }
    auto next = deref_step(cur, depth + 1);
    if (!next) break;
    cur = *next;
  }
  return std::nullopt;
}

Ty Infer::assoc_type(const Ty& self, std::string_view trait, std::string_view name, int depth,
                     const std::vector<Ty>* trait_args) const {
  if (depth > kMaxDepth || self.refs > 0) return {};
  if (!self.has_adt() && !self.bounds.empty()) {
    // A type parameter whose bound binds the associated type (`I: Iterator<Item = T>`): that type,
    // as its owner writes it.
    if (self.param && self.param->kind == SymbolKind::kTypeParam) {
      Infer at = for_file(self.param->nav.file);
      TSNode pdecl = at.context().decl_node(*self.param);
      TSNode owner = parent_of(ancestor_of_kind(pdecl, Kind::kTypeParameters));
      std::string_view text = at.view().text;
      TSNode written{};
      int found = 0;
      each_bound_list(owner, text, [&](std::string_view left, TSNode bounds) {
        if (left != self.param->nav.name) return;
        for (TSNode b : named_children(bounds)) {
          if (kind(b) != Kind::kGenericType) continue;
          if (!trait.empty() && text_of(at.path_last_type(field(b, Field::kType)), text) != trait) continue;
          for (TSNode a : named_children(field(b, Field::kTypeArguments))) {
            if (kind(a) != Kind::kTypeBinding || text_of(field(a, Field::kName), text) != name) continue;
            written = field(a, Field::kType);
            ++found;
          }
        }
      });
      if (found == 1) {
        Infer own = at.unbound();
        own.generics_unknown_ = false;
        Ty ty = own.lower_type(written, nullptr, depth + 1);
        if (informative(ty)) return ty;
      }
    }
    // A type known by its traits: the associated type's own bounds (`type Bound: Bound;`).
    for (const Symbol& t : self.bounds) {
      if (!t.def || t.def->kind != Def::Kind::kItem || (!trait.empty() && t.nav.name != trait)) continue;
      auto assoc = assoc_items().child_item(t.def->item, std::string(name), ItemKind::kTypeAlias);
      if (!assoc) continue;
      Infer at = for_file(assoc->nav.file);
      TSNode decl = at.context().decl_node(*assoc);
      if (kind(decl) != Kind::kAssociatedType || !is_null(field(decl, Field::kType))) return {};
      auto bounds = at.resolver().trait_bounds(field(decl, Field::kBounds), depth + 1);
      return bounds.empty() ? Ty{} : at.bounded(at.resolver().with_supertraits(std::move(bounds), depth + 1));
    }
    return {};
  }
  if (self.local) {
    // A type declared in a block: the trait impls of the blocks that see it.
    Infer in_block = for_file(self.local->nav.file);
    for (const auto& [item_name, s, inherent] : in_block.assoc_items().associated_items(self, false, false)) {
      if (inherent || item_name != name) continue;
      Infer at = in_block.for_file(s.nav.file);
      TSNode alias = at.context().decl_node(s);
      TSNode impl = ancestor_of_kind(alias, Kind::kImplItem);
      TSNode written = field(impl, Field::kTrait);
      if (kind(written) == Kind::kGenericType) written = field(written, Field::kType);
      if (kind(alias) != Kind::kTypeItem ||
          (!trait.empty() && text_of(at.path_last_type(written), at.view().text) != trait))
        continue;
      at.generics_unknown_ = true;
      at.bind(field(impl, Field::kType), self, impl);
      Ty ty = at.lower_type(field(alias, Field::kType), &self, depth + 1);
      if (informative(ty)) return ty;
    }
    return {};
  }
  static const std::vector<ImplSite> kNone;
  const auto* sites = impl_sites(self);
  for (const ImplSite& site : sites ? *sites : kNone) {
    const Item* t = site.trait ? db().item(*site.trait) : nullptr;
    if (!t || (!trait.empty() && t->name != trait)) continue;
    const ItemTree* tree = db().item_tree(site.impl.file);
    if (!tree) continue;
    for (std::uint32_t i = site.impl.index + 1; i < tree->items.size(); ++i) {
      const Item& item = tree->items[i];
      if (item.parent != static_cast<std::int32_t>(site.impl.index) || item.kind != ItemKind::kTypeAlias ||
          item.name != name || !context().enabled({site.impl.file, i}))
        continue;
      Infer at = for_file(site.impl.file);
      at.generics_unknown_ = true;
      TSNode impl = at.context().item_node(site.impl, Kind::kImplItem);
      at.bind(field(impl, Field::kType), self, impl);
      // An impl for another instance of the type (`impl Add for Wrapping<u8>` asked of
      // `Wrapping<T>`) is none of this type's.
      if (self.known()) {
        Ty written = at.lower_type(field(impl, Field::kType), nullptr, depth + 1);
        if (written.known() && written.text != self.text) break;
      }
      if (trait_args && !at.matches_trait_args(impl, *trait_args, self, depth + 1)) break;
      at.solve_fn_bounds(impl);
      at.solve_assoc_bounds(impl, depth + 1);
      TSNode alias = at.context().item_node({site.impl.file, i}, context().node_kind_of(item));
      Ty ty = at.lower_type(field(alias, Field::kType), &self, depth + 1);
      if (informative(ty)) return ty;
    }
  }
  if (name == "Item" && (trait.empty() || trait == "Iterator")) {
    if (auto item = slice_iterator_item(self)) return *item;
  }
  // `impl<I: Iterator> IntoIterator for I`: an iterator is its own, with its items (no other impl
  // of IntoIterator can exist for an iterator).
  if ((trait == "IntoIterator" && name == "Item") ||
      ((trait.empty() || trait == "IntoIterator") && name == "IntoIter")) {
    Ty item = assoc_type(self, "Iterator", "Item", depth + 1);
    if (informative(item)) return name == "Item" ? item : self;
  }
  return {};
}

bool fits(const Ty& full, const Ty& written) {
  if (written.known()) return full.text == written.text;
  if (!informative(written)) return true;  // a hole
  if (full.refs != written.refs) return false;
  if (written.tuple) {
    if (!full.tuple || full.tuple->size() != written.tuple->size()) return false;
    for (std::size_t i = 0; i < written.tuple->size(); ++i) {
      if (!fits((*full.tuple)[i], (*written.tuple)[i])) return false;
    }
    return true;
  }
  if (written.elem && !written.has_adt())
    return full.elem && !full.has_adt() && fits(*full.elem, *written.elem);
  if (!written.adt || full.adt != written.adt) return false;
  for (std::size_t i = 0; i < written.args.size(); ++i) {
    if (i >= full.args.size() || !fits(full.args[i], written.args[i])) return false;
  }
  return true;
}

Ty Infer::completed_through_impls(const Ty& target, ItemRef trait, const Ty& arg, int depth) const {
  if (target.known()) return target;
  if (depth > kMaxDepth || !target.adt || target.refs != 0 || !arg.known() || undecided(arg)) return {};
  const auto* sites = impl_sites(target);
  if (!sites) return {};
  std::optional<Ty> found;
  for (const ImplSite& site : *sites) {
    if (!site.trait || *site.trait != trait || !context().enabled(site.impl)) continue;
    Infer at = for_file(site.impl.file);
    at.generics_unknown_ = true;
    TSNode impl = at.context().item_node(site.impl, Kind::kImplItem);
    TSNode written_trait = field(impl, Field::kTrait);
    if (kind(written_trait) != Kind::kGenericType) continue;
    TSNode written_arg{};
    for (TSNode a : named_children(field(written_trait, Field::kTypeArguments))) {
      if (kind(a) != Kind::kLifetime && kind(a) != Kind::kTypeBinding) {
        written_arg = a;
        break;
      }
    }
    if (is_null(written_arg)) continue;
    TSNode self_written = field(impl, Field::kType);
    // The argument first: what it gives is whole, where the target's parts may be holes.
    at.bind(written_arg, arg, impl);
    at.bind(self_written, target, impl);
    // `impl<A, E, V: FromIterator<A>> FromIterator<Result<A, E>> for Result<V, E>`: V is completed
    // by its own impls, from what the argument gave A.
    std::vector<std::pair<std::string, Ty>> nested;
    each_bound_list(impl, at.view().text, [&](std::string_view left, TSNode bounds) {
      const Ty* partial = at.bound(left);
      if (!partial || partial->known()) return;
      for (TSNode b : named_children(bounds)) {
        if (kind(b) != Kind::kGenericType) continue;
        auto t = at.resolver().resolve_path(field(b, Field::kType), Ns::kTypes, depth + 1);
        if (!t || !t->def || t->def->kind != Def::Kind::kItem || t->def->item != trait) continue;
        auto args = named_children(field(b, Field::kTypeArguments));
        if (args.size() != 1) continue;
        Ty inner =
            completed_through_impls(*partial, trait, at.lower_type(args[0], nullptr, depth + 1), depth + 1);
        if (inner.known()) nested.emplace_back(std::string(left), std::move(inner));
      }
    });
    for (auto& [name, ty] : nested) {
      for (auto& [n, t] : at.substitution_) {
        if (n == name) t = ty;
      }
    }
    Ty mine = at.lower_type(written_arg, nullptr, depth + 1);
    if (!mine.known() || mine.text != arg.text) continue;
    Ty made = at.lower_type(self_written, nullptr, depth + 1);
    if (!made.known() && made.adt == target.adt) {
      // A parameter the target leaves unwritten takes its default (`S` of `HashMap<_, _>`).
      bool holes = false;
      for (std::size_t i = 0; i < made.args.size(); ++i)
        holes = holes || (!made.args[i].known() && i < target.args.size());
      if (!holes) made = with_type_args(made, made.args);
    }
    if (!made.known() || undecided(made) || !sema::fits(made, target)) continue;
    if (found && found->text != made.text) return {};
    found = std::move(made);
  }
  return found ? *found : Ty{};
}

Ty Infer::completed_param(TSNode fn_node, std::string_view name, const Ty& partial, const Ty& self_ty,
                          int depth) const {
  std::optional<Ty> out;
  each_bound_list(fn_node, view().text, [&](std::string_view left, TSNode bounds) {
    if (left != name) return;
    for (TSNode b : named_children(bounds)) {
      if (kind(b) != Kind::kGenericType || out) continue;
      auto t = resolver().resolve_path(field(b, Field::kType), Ns::kTypes, depth + 1);
      if (!t || t->kind != SymbolKind::kTrait || !t->def || t->def->kind != Def::Kind::kItem) continue;
      auto args = named_children(field(b, Field::kTypeArguments));
      if (args.size() != 1 || kind(args[0]) == Kind::kTypeBinding) continue;
      Ty full =
          completed_through_impls(partial, t->def->item, lower_type(args[0], &self_ty, depth + 1), depth + 1);
      if (full.known()) out = std::move(full);
    }
  });
  return out ? *out : Ty{};
}

bool Infer::matches_trait_args(TSNode impl, const std::vector<Ty>& trait_args, const Ty& self, int depth) {
  TSNode written = field(impl, Field::kTrait);
  if (kind(written) != Kind::kGenericType) return trait_args.empty();
  std::vector<TSNode> args;
  for (TSNode a : named_children(field(written, Field::kTypeArguments))) {
    if (kind(a) != Kind::kLifetime && kind(a) != Kind::kTypeBinding) args.push_back(a);
  }
  for (std::size_t i = 0; i < args.size() && i < trait_args.size(); ++i) bind(args[i], trait_args[i], impl);
  for (std::size_t i = 0; i < args.size() && i < trait_args.size(); ++i) {
    Ty mine = lower_type(args[i], &self, depth + 1);
    if (!mine.known() || !trait_args[i].known()) return false;
    if (mine.text != trait_args[i].text) return false;
  }
  return true;
}

void Infer::bind_trait_args(TSNode trait, const Symbol& param, int depth) {
  const std::vector<std::string_view> names = type_parameter_names(trait, view().text);
  if (names.empty() || depth > kMaxDepth) return;
  Infer at = for_file(param.nav.file);
  std::string_view text = at.view().text;
  TSNode decl = at.context().decl_node(param);
  TSNode owner = parent_of(ancestor_of_kind(decl, Kind::kTypeParameters));
  TSNode trait_name = field(trait, Field::kName);
  each_bound_list(owner, text, [&](std::string_view left, TSNode bounds) {
    if (left != param.nav.name) return;
    for (TSNode b : named_children(bounds)) {
      if (kind(b) != Kind::kGenericType) continue;
      auto s = at.resolver().resolve_path(field(b, Field::kType), Ns::kTypes, depth + 1);
      if (!s || s->kind != SymbolKind::kTrait || s->nav.file != view().file || !s->nav.focus_range ||
          *s->nav.focus_range != range_of(trait_name))
        continue;
      std::size_t i = 0;
      for (TSNode a : named_children(field(b, Field::kTypeArguments))) {
        if (kind(a) == Kind::kLifetime || kind(a) == Kind::kTypeBinding) continue;
        if (i >= names.size()) break;
        std::string name(names[i++]);
        if (!bound(name)) substitution_.emplace_back(name, at.lower_type(a, nullptr, depth + 1));
      }
    }
  });
}

void Infer::solve_assoc_bounds(TSNode owner, int depth) {
  std::string_view text = view().text;
  std::vector<std::pair<TSNode, Ty>> found;
  each_bound_list(owner, text, [&](std::string_view left, TSNode bounds) {
    const Ty* param = bound(left);
    if (!param || !informative(*param)) return;
    for (TSNode b : named_children(bounds)) {
      if (kind(b) != Kind::kGenericType) continue;
      std::string_view trait = text_of(path_last_type(field(b, Field::kType)), text);
      for (TSNode a : named_children(field(b, Field::kTypeArguments))) {
        if (kind(a) != Kind::kTypeBinding) continue;
        Ty ty = assoc_type(*param, trait, text_of(field(a, Field::kName), text), depth + 1);
        if (informative(ty)) found.emplace_back(field(a, Field::kType), std::move(ty));
      }
    }
  });
  for (auto& [written, ty] : found) bind(written, ty, owner);
}

Ty Infer::call_return_type(const Found& callee, TSNode arguments, int depth, TSNode turbofish) const {
  if (depth > kMaxDepth) return {};
  Infer at = for_file(callee.symbol.nav.file);
  at.generics_unknown_ = true;
  TSNode node = at.context().decl_node(callee.symbol);
  if (is_null(node)) return {};
  TSNode ret = field(node, Field::kReturnType);
  if (is_null(ret)) return Ty{"()", std::nullopt, 0};
  TSNode impl = ancestor_of_kind(node, Kind::kImplItem);
  if (!is_null(impl)) at.bind(field(impl, Field::kType), callee.self, impl);
  TSNode trait = ancestor_of_kind(node, Kind::kTraitItem);
  if (!is_null(trait) && callee.self.param) at.bind_trait_args(trait, *callee.self.param, depth + 1);
  // The written type arguments give the callee's own type parameters, in order (where no const
  // parameter stands among them); one with `_` in it is completed through the bounds' impls.
  TSNode own = field(node, Field::kTypeParameters);
  std::vector<std::pair<std::string_view, Ty>> partial;
  if (!is_null(turbofish) && is_null(child_of_kind(own, Kind::kConstParameter))) {
    std::vector<TSNode> written;
    for (TSNode a : named_children(turbofish)) {
      if (kind(a) != Kind::kLifetime && kind(a) != Kind::kLineComment && kind(a) != Kind::kBlockComment)
        written.push_back(a);
    }
    const std::vector<std::string_view> names = type_parameter_names(node, at.view().text);
    for (std::size_t i = 0; i < names.size() && i < written.size(); ++i) {
      Ty ty = lower_type(written[i], nullptr, depth + 1);
      if (ty.known())
        at.substitution_.emplace_back(std::string(names[i]), std::move(ty));
      else if (informative(ty))
        partial.emplace_back(names[i], std::move(ty));
    }
  } else if (expected_ && !is_null(arguments) && expected_->range == range_of(parent_of(arguments)) &&
             kind(ret) == Kind::kTypeIdentifier) {
    // `let v: Vec<_> = it.collect()`: the written type stands for the parameter returned.
    const std::vector<std::string_view> names = type_parameter_names(node, at.view().text);
    std::string_view r = text_of(ret, at.view().text);
    if (std::find(names.begin(), names.end(), r) != names.end()) partial.emplace_back(r, expected_->ty);
  }
  // The method's own type parameters, from the arguments in their places.
  if (!is_null(arguments) && !is_null(field(node, Field::kTypeParameters))) {
    for (auto [type, arg] : parameter_types_with_arguments(node, arguments, view().text)) {
      Kind k = kind(type);
      // `dest: &mut T` given `&mut x`: T is x's type.
      if (k == Kind::kReferenceType && kind(field(type, Field::kType)) == Kind::kTypeIdentifier) {
        Ty value = type_of_expr(arg, depth + 1);
        if (value.refs > 0) at.bind(field(type, Field::kType), strip_ref(value), node);
        continue;
      }
      // `data: *mut T` given a `*mut u16`: T is u16 (a reference given there coerces, and tells
      // nothing here).
      if (k == Kind::kPointerType && kind(field(type, Field::kType)) == Kind::kTypeIdentifier) {
        at.bind(type, type_of_expr(arg, depth + 1), node);
        continue;
      }
      if (k != Kind::kTypeIdentifier && k != Kind::kAbstractType && k != Kind::kFunctionType) continue;
      at.bind(type, type_of_expr(arg, depth + 1), node);
    }
    at.solve_fn_bounds(node);
  }
  bool associated_fn = is_null(child_of_kind(field(node, Field::kParameters), Kind::kSelfParameter));
  if (!is_null(impl) && !is_null(arguments) && !associated_fn && callee.self.has_adt() &&
      !callee.self.known()) {
    // A method whose receiver leaves an impl's parameter open (`u.arbitrary().unwrap_or(false)`):
    // an argument written as that parameter gives it, where no coercion could have made it.
    for (auto [type, arg] : parameter_types_with_arguments(node, arguments, view().text)) {
      if (kind(type) != Kind::kTypeIdentifier || at.bound(text_of(type, at.view().text))) continue;
      Ty value = type_of_expr(arg, depth + 1);
      if (value.known() && !undecided(value) && coercion_free(value)) at.bind(type, value, impl);
    }
  }
  Ty self = callee.self;
  if (!is_null(impl) && kind(field(impl, Field::kType)) == Kind::kArrayType &&
      is_null(field(field(impl, Field::kType), Field::kLength)) && self.elem && self.text.starts_with("[") &&
      self.text.find(';') != std::string::npos) {
    // An array's method of `impl<T> [T]`: `Self` is the slice it unsizes to.
    Ty slice;
    if (self.elem->known()) slice.text = "[" + self.elem->text + "]";
    slice.elem = self.elem;
    self = std::move(slice);
  }
  if (!is_null(impl) && !is_null(arguments) && self.has_adt() && !self.known() && associated_fn) {
    // `Type::new(seq)` of a generic type written without its arguments: the impl's parameters
    // from the arguments in their places, which make `Self`. (A method's receiver, whose type
    // arguments this reading may have missed, could have made an argument coerce.) An open
    // literal's type is no argument's yet.
    for (auto [type, arg] : parameter_types_with_arguments(node, arguments, view().text)) {
      bool by_ref = kind(type) == Kind::kReferenceType;
      if (by_ref) type = field(type, Field::kType);
      if (kind(type) != Kind::kTypeIdentifier) continue;
      Ty value = type_of_expr(arg, depth + 1);
      if (by_ref) value = value.refs > 0 ? strip_ref(value) : Ty{};
      if (!undecided(value)) at.bind(type, value, impl);
    }
    Ty written = at.lower_type(field(impl, Field::kType), nullptr, depth + 1);
    if (written.has_adt() && written.adt == self.adt && written.local.has_value() == self.local.has_value())
      self = std::move(written);
  }
  if (!is_null(impl)) at.solve_fn_bounds(impl);
  for (const auto& [name, ty] : partial) {
    if (at.bound(name)) continue;
    Ty full = at.completed_param(node, name, ty, self, depth + 1);
    if (full.known()) at.substitution_.emplace_back(std::string(name), std::move(full));
  }
  return at.lower_type(ret, &self, depth + 1);
}

}  // namespace kovix::rust_engine::sema
