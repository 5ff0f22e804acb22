#pragma once
// Light types: of literals and operators, of written types, of locals and parameters from their
// annotations and initialisers, of fields and of calls from the callee's declared return type.
// A type that cannot be known with certainty stays unknown. Written types are lowered in
// lower_type.cpp, bindings read through their patterns in infer_patterns.cpp, expressions in
// infer.cpp; uses and method lookup as noted below.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "rust_engine/sema/path_resolver.hpp"

namespace kovix::rust_engine::sema {

// A reference's pointee (unknown for a type that is no reference), and a reference to a type.
Ty strip_ref(Ty ty);
Ty add_ref(Ty ty, bool mut);
// The values of an argument list, without comments, attributes and the error the grammar makes of
// `try!`'s name.
std::vector<TSNode> argument_values(TSNode arguments, std::string_view text);
// Whether no value of another type coerces to one of this known type (the never type aside): no
// reference or pointer, no trait object or function pointer, no smart pointer that unsizes.
bool coercion_free(const Ty& ty);
// Whether a type tells anything: a name, members, items, elements or a closure's return type.
bool informative(const Ty& ty);
// Whether a known type is one a written type with `_` in it allows: the same type where the
// written one is known, the same struct, enum or union with fitting arguments where it is partly.
bool fits(const Ty& full, const Ty& written);

// The types of bindings that their later uses decided, each worked out once per question: by
// the text of the reading, the file and the binding's offset.
struct BodyCache {
  using Key = std::tuple<const char*, FileId, std::uint32_t>;
  std::map<Key, Ty> solved;
  std::vector<Key> active;  // being solved, outermost first
  // The outermost place in `active` whose binding a use led back to: what the bindings inside it
  // were solved as holds only while it is being solved, so they are not kept.
  std::size_t provisional = SIZE_MAX;

  // The identifiers of a block's statements that may use a local, by name and in order, each with
  // its statement's index; and the statements' indexes by their start. Made once per block, so
  // that the uses of each of its bindings are not looked for in every later statement again.
  struct BlockUses {
    std::unordered_map<std::string_view, std::vector<std::pair<std::size_t, TSNode>>> by_name;
    std::unordered_map<std::uint32_t, std::size_t> statement_at;
  };
  using BlockKey = std::pair<const char*, std::uint32_t>;  // the reading's text, the block's start
  std::map<BlockKey, std::shared_ptr<const BlockUses>> blocks;

  // The locals whose bindings are being read afresh for a use elsewhere (Infer::local_type),
  // outermost first, and how often such a read was cut short (a local met again while being read,
  // or too many read inside one another): what was read then is not kept for later questions.
  std::vector<Key> reading_locals;
  std::size_t locals_cut = 0;
  // The types read so, by the set of traits the reading saw (its place's; null: every trait),
  // which is held here so that no other set takes its address.
  std::map<std::pair<Key, std::shared_ptr<const std::set<ItemRef>>>, Ty> read_locals;

  // The binding's type, solved once by `solve`; `on_cycle` for a use that leads back to the
  // binding while it is being solved. A binding solved from another's `on_cycle` is solved again
  // when asked outside that one, so that one binding has one type whichever question asks first.
  template <typename Solve>
  Ty solve_once(const Key& key, const Ty& on_cycle, Solve&& solve) {
    if (auto at = std::find(active.begin(), active.end(), key); at != active.end()) {
      provisional = std::min(provisional, static_cast<std::size_t>(at - active.begin()));
      return on_cycle;
    }
    if (auto it = solved.find(key); it != solved.end()) return it->second;
    const std::size_t mine = active.size();
    active.push_back(key);
    struct Leave {
      BodyCache& cache;
      std::size_t mine;
      ~Leave() {
        cache.active.resize(mine);
        if (cache.provisional >= mine) cache.provisional = SIZE_MAX;
      }
    } leave{*this, mine};
    Ty out = solve();
    if (provisional >= mine) solved.emplace(key, out);
    return out;
  }
};

class Infer {
 public:
  Infer(const Db& db, const FileView& view, std::shared_ptr<BodyCache> cache = nullptr)
      : resolver_(db, view), cache_(cache ? std::move(cache) : std::make_shared<BodyCache>()) {}

  // The layers below, reached through the one this layer holds.
  const PathResolver& resolver() const { return resolver_; }
  const AssociatedItems& assoc_items() const { return resolver_.assoc_items(); }
  const BodyScopes& scopes() const { return resolver_.scopes(); }
  const SemaContext& context() const { return resolver_.context(); }
  const Db& db() const { return context().db(); }
  const FileView& view() const { return context().view(); }

  // A struct, enum or union as a type: its name shows only when it has no type parameters to infer.
  Ty adt_ty(const Symbol& s) const;
  // The value a tuple struct's or variant's constructor makes from `arguments`: the type parameters
  // that its fields are written as take the arguments' types (`Some(1u8)`: `Option<u8>`).
  Ty constructed_ty(const Symbol& s, TSNode arguments, int depth) const;
  // A generic struct's or variant's type (`ty`, declared by `owner_node`) with the type parameters
  // that its fields' written types take from the values given them.
  Ty with_field_values(Ty ty, TSNode owner_node, const std::vector<std::pair<TSNode, Ty>>& given) const;
  Ty local_adt_ty(const Symbol& s) const;
  // A type known by its traits only.
  Ty bounded(std::vector<Symbol> traits) const;
  static Ty tuple_of(std::vector<Ty> elems);
  bool is_std_crate(CrateId crate) const;
  TSNode path_last_type(TSNode path) const;
  // `args`: the type arguments written after a generic alias's name (`io::Result<usize>`).
  Ty alias_target(const Symbol& alias, bool generics_unknown, int depth,
                  const std::vector<Ty>* args = nullptr) const;
  // A written type, resolved in this reading's file, where it is written; `self_ty` stands for `Self`
  // when given.
  Ty lower_type(TSNode type, const Ty* self_ty, int depth) const;
  // The value of an array length: integer literals, the constants they name and their
  // arithmetic; none where that takes more (a const parameter, a `const fn`).
  std::optional<std::uint64_t> length_value(TSNode expr, int depth) const;
  // A length as the compiler prints it in a type: its value, or a const parameter's name; none
  // where neither is known.
  std::optional<std::string> length_text(TSNode expr, int depth) const;
  // The same layers over another file.
  Infer for_file(FileId file) const;
  Ty declared_type(const Symbol& s, TSNode type_node, const Ty* self_ty, int depth) const;
  // The type a function returns, with `Self` standing for `self_ty` when given.
  Ty return_type(const Symbol& fn, const Ty* self_ty, int depth) const;
  Ty type_of_binding(TSNode ident, int depth) const;
  // The type a binding's pattern gives it from what it matches (its annotation, its value, the
  // scrutinee, the callee of its closure), through the patterns around it.
  Ty matched_binding_type(TSNode ident, int depth) const;
  Ty item_type(TSNode iterable, int depth) const;
  // The items a `for` loop takes from a reference to `pointee` (a struct, enum or union) through
  // the `impl IntoIterator for &T` (`&mut T` when `mut`) of its crate; none when no impl, or more
  // than one, says.
  Ty reference_item(const Ty& pointee, bool mut, int depth) const;
  Ty closure_param_type(TSNode param, int depth) const;
  Ty called_closure_param_type(TSNode let, std::size_t index, int depth) const;
  Ty type_of_symbol(const Symbol& s, int depth) const;
  // A local's or parameter's type at a use: its binding's, read once per question from depth 0
  // with the traits this reading sees, so that a chain of bindings each taking the one before does
  // not run out of depth; read on from the use's depth where this reading carries what the
  // binding's own would not (bound parameters, decided literals, an expected type). A read that
  // leads back to a binding whose uses are still being solved is not kept.
  Ty local_type(const Infer& at, TSNode ident, int depth) const;
  static std::string literal_suffix(std::string_view lit, bool is_float);
  Ty type_of_expr(TSNode expr, int depth) const;

  // Method lookups see only the traits in scope at `at` from now on: a method of a type's trait impl
  // or of a blanket impl needs its trait there (the traits bounding a type need no import). Without
  // a place, every trait counts.
  void set_place(TSNode at);
  // The traits another reading's place sees (set_place of a reading of another file).
  void take_place_of(const Infer& other) { traits_ = other.traits_; }

  // Method and associated item lookup with auto-deref (method_resolution.cpp): the receiver, then what it
  // derefs to (references, pointers, visible `Deref` impls); at each step the type's own impls, its
  // impls as a primitive type and the blanket impls whose bounds it visibly meets. `self` is the
  // type at the step where the item was found.
  struct Found {
    Symbol symbol;
    Ty self;
  };
  std::optional<Found> method(const Ty& recv, const std::string& name, bool methods_only, int depth) const;
  // Every associated item reachable so, nearest step first, as (name, symbol, from an inherent impl).
  // With `callable_only`, only the methods a call on the receiver can compile (callable_on).
  std::vector<std::tuple<std::string, Symbol, bool>> methods(const Ty& recv, bool methods_only, int depth,
                                                             bool callable_only = false) const;
  // Whether a call of `method`, found at the auto-deref step of type `self` (`before` the step
  // before it, if any), can compile as far as the known types tell: its impl's self type fits
  // `self` (`impl [u8]` no `[String]`, `impl<T> Either<T, T>` no `Either<u8, String>`), its receiver
  // is reached (`self: Box<Self>` through a `Box`), the where clauses and bounds on the parameters
  // that `self` decides hold where a type certainly lacks the trait, and it is no unstable library
  // item. Anything not known counts as fitting.
  bool callable_on(const Symbol& method, const Ty& self, const Ty* before, int depth) const;
  // A field of the receiver or of what it derefs to; `owner` is the type at the step where found.
  std::optional<Symbol> field_through_deref(const Ty& recv, const std::string& name, int depth,
                                            Ty* owner = nullptr) const;
  // A field's type, the owner's type arguments in the places of its type's parameters.
  Ty field_type(const Symbol& field, const Ty& owner, int depth) const;
  // `self`'s type in an impl: the impl's written self type, its type parameters known by their bounds.
  Ty impl_self_ty(TSNode at, const Symbol& adt, int depth) const;
  // One auto-deref step: a reference's or pointer's pointee, or the target of a visible `Deref` impl.
  std::optional<Ty> deref_step(const Ty& ty, int depth) const;
  // An associated type of a type from a visible impl of a trait named `trait` (any trait when
  // empty): `Item` of `Map<I, F>` from `impl<B, I: Iterator, F> Iterator for Map<I, F>`.
  // `trait_args`: the trait's type arguments where known (`SliceIndex<[u8]>`), which the impl's
  // must match and which give the impl's parameters written there.
  Ty assoc_type(const Ty& self, std::string_view trait, std::string_view name, int depth,
                const std::vector<Ty>* trait_args = nullptr) const;
  // The type a method call gives: the callee's return type with the impl's parameters from the
  // receiver and the method's own from the arguments.
  // `turbofish`: the type arguments written on the call (`sum::<f64>()`), which give the callee's
  // own type parameters in order.
  Ty call_return_type(const Found& callee, TSNode arguments, int depth, TSNode turbofish = {}) const;
  // A written type with `_` in it (`Vec<_>`, `Result<Vec<_>, _>`) completed through the one impl of
  // `trait` for it whose trait argument is `arg` (`FromIterator<String>` gives `Vec<String>`; an
  // impl whose parameter is bounded by the trait again, `V: FromIterator<A>`, completes V so);
  // none when no impl, or more than one, completes it.
  Ty completed_through_impls(const Ty& target, ItemRef trait, const Ty& arg, int depth) const;

  // What the program asks a value to be at its place (sema/expected_types.cpp): the type a call's
  // callee declares for its argument `arg` (unknown when that cannot be told, or is a type
  // parameter or `impl Trait`), and the declared return type of the function around `at` (none
  // inside a closure or an async block).
  Ty expected_argument(TSNode arguments, TSNode arg, int depth) const;
  std::optional<Ty> expected_return(TSNode at, int depth) const;
  // Whether the type a call gives rests on its callee's own type parameters (`mem::replace`): the
  // compiler may take them from what the call's place asks rather than from the arguments.
  bool result_inferred(TSNode call, int depth) const;

  // The `Fn`, `FnMut` or `FnOnce` bound that a closure given as an argument must meet
  // (sema/closure_bounds.cpp): the callee's parameter is `impl Fn(A, B)`, or a type parameter of
  // its own or of its impl that one such bound names and no other parameter or self type does.
  // The argument types are those the call decides (the receiver's type, the other arguments, the
  // return types of the other closures given), each unknown where they do not tell it.
  struct ClosureBound {
    std::vector<Ty> params;
    // Whether each argument type is written with the callee's type parameters, `Self` or their
    // associated types, which the call decides; a literal's integer there may be any of them.
    std::vector<bool> decided_by_call;
    // The bound's written argument types name a lifetime (`Fn(&'a str)`).
    bool named_lifetimes = false;
  };
  std::optional<ClosureBound> closure_bound(TSNode closure, int depth) const;

 private:
  // Lowering a declaration's types for a use elsewhere (a field's type, a callee's return type): the
  // declaring item's type parameters stand for types not known here.
  bool generics_unknown_ = false;
  // The type parameters of an impl whose self type's arguments are known, by name: a written type
  // naming one of them lowers to its argument.
  std::vector<std::pair<std::string, Ty>> substitution_;
  // The substitution of the impl around `fn_node` for a self type with known arguments.
  void substitute_impl_params(TSNode fn_node, const Ty& self_ty);
  // Binds the type parameters of `owner` (an impl or function) that `written` names to the parts of
  // `ty` in their places; a parameter bound once keeps its first binding.
  void bind(TSNode written, const Ty& ty, TSNode owner);
  // Parameters of `owner` named only as the return type of an `Fn` bound of a bound parameter
  // (`F: FnMut(T) -> B` with F a closure) take the closure's return type.
  void solve_fn_bounds(TSNode owner);
  // Parameters of `owner` named in an associated type's binding on a bound parameter
  // (`I: Iterator<Item = &'a T>` with I known) take that associated type's parts.
  void solve_assoc_bounds(TSNode owner, int depth);
  // The parameters of `trait` (declaring the method called) from the arguments that a bound of
  // the type parameter `param` writes for it (`T: AsRef<[u8]>`: the trait's T is `[u8]`).
  void bind_trait_args(TSNode trait, const Symbol& param, int depth);
  // Binds the parameters of `impl` that its trait's written arguments name to `trait_args`; whether
  // the impl's trait arguments are then those (each known).
  bool matches_trait_args(TSNode impl, const std::vector<Ty>& trait_args, const Ty& self, int depth);
  const Ty* bound(std::string_view name) const;
  // The callee's own type parameter `name` (of `fn_node`), given as a type with `_` in it, completed
  // through the impls of the traits its bounds name with their written arguments (`B:
  // FromIterator<Self::Item>`); `self_ty` stands for `Self` there.
  Ty completed_param(TSNode fn_node, std::string_view name, const Ty& partial, const Ty& self_ty,
                     int depth) const;
  // This reading without the type parameters it has bound: how a written type's associated types
  // and aliases are read in their own declarations, whose parameters are none of these.
  Infer unbound() const;
  // The types of expressions by kind, one family each (type_of_expr dispatches).
  // A literal's type: integers and floats fall back to `i32` and `f64` without a suffix.
  Ty literal_type(TSNode expr, Kind k) const;
  // Parentheses, casts, references, `?` and the unary and binary operators.
  Ty operator_type(TSNode expr, Kind k, int depth) const;
  Ty unary_output(TSNode at, const Ty& operand, std::string_view trait, int depth) const;
  static bool is_number(std::string_view t, bool is_float);
  // `if`/`else`, `match` and `loop` by the values of their branches (those that leave, `!`, aside);
  // the loops without a value; `return`, `break` and `continue` as `!`.
  Ty branch_type(TSNode expr, Kind k, int depth) const;
  // The one type two branches' values have: equal types, an open literal's and a decided number
  // type of its kind, tuples of such element by element; none when they differ otherwise.
  static std::optional<Ty> unify_branches(const Ty& a, const Ty& b);
  // Tuples, arrays (and `vec!`'s, read as arrays), ranges and indexing.
  Ty collection_type(TSNode expr, Kind k, int depth) const;
  Ty sliced(const Ty& base) const;
  // The standard macros' values, read from their arguments (in the stored parse only).
  Ty macro_value_type(TSNode expr, int depth) const;
  // The value of a `macro_rules!` call in an expression: its expansion's, read as a function's body
  // in the call's module (the caller's locals are not in scope there, as the macro's are not).
  Ty expanded_macro_type(TSNode expr, int depth) const;
  // The type of what a macro call in an expression assigns to the caller's local it names at
  // `use` (`parenthesized!(content in input)` writes `content = ...`); none when it assigns none.
  Ty macro_assigned_type(TSNode call, TSNode use, int depth) const;
  // The expansion of a `macro_rules!` call in an expression (read as a function's body) or in a type
  // (read as a type alias's); null when it names no such macro or writes nothing.
  std::shared_ptr<const ExpansionFile> expansion_of(TSNode call, bool as_type, int depth) const;
  // The expansion of a call of the macro `found` with the token tree (or parenthesised expression)
  // `args`.
  std::shared_ptr<const ExpansionFile> expansion_by(const std::optional<Symbol>& found, TSNode args,
                                                    bool as_type) const;
  // The value of an expansion read as a function's body.
  Ty expansion_type(const std::shared_ptr<const ExpansionFile>& expansion, int depth) const;
  // `try!(e)` of 2015-edition code, which the grammar reads as `try` (an error) before `!(e)`: the
  // value of the `try` macro in scope there, or of the standard library's (a `Result`'s `Ok` value).
  Ty try_call_type(TSNode expr, int depth) const;
  // Blocks by their tail expression; a closure by its body, as its return type.
  Ty body_type(TSNode expr, Kind k, int depth) const;
  // A struct expression: the struct or variant it names.
  Ty struct_expr_type(TSNode expr, int depth) const;
  // A path or `self` as a value: a local's, a constant's or a unit struct's type.
  Ty path_value_type(TSNode expr, Kind k, int depth) const;
  // A field of the receiver or of what it derefs to, or an element of a tuple.
  Ty field_expr_type(TSNode expr, int depth) const;
  // A call: of a method, a constructor, an associated or a free function.
  Ty call_type(TSNode expr, int depth) const;
  // `.clone()` of a reference to `str` or a slice, which no method lookup of the pointee finds.
  Ty reference_clone(const Ty& recv, std::string_view name, TSNode arguments, int depth) const;
  // The traits a place sees (set_place); null: every trait.
  std::shared_ptr<const std::set<ItemRef>> traits_;
  // The impls among `sites` whose items a method call here can use: inherent ones and those of the
  // traits in scope.
  std::vector<ImplSite> in_scope(const std::vector<ImplSite>& sites) const;
  // The traits bounding the parameter of the i-th blanket impl, worked out on first use.
  std::optional<std::vector<ItemRef>> blanket_site_bounds(std::size_t i) const;
  // The items of one auto-deref step, without blanket impls.
  std::vector<std::tuple<std::string, Symbol, bool>> step_items(const Ty& ty, bool methods_only) const;
  // The items of the blanket impls whose bounds the type visibly meets.
  std::vector<std::tuple<std::string, Symbol, bool>> blanket_items(const Ty& ty, bool methods_only,
                                                                   int depth) const;
  // The traits a blanket impl's parameter must implement; nothing when the impl never applies.
  std::optional<std::vector<ItemRef>> blanket_bounds(const ImplSite& site) const;
  // Whether a visible impl of `trait` for the type exists (no blanket impls, no solving).
  bool implements(const Ty& ty, ItemRef trait) const;
  // Whether the type certainly does not implement `trait`: a struct, enum, union, primitive or
  // type parameter with no impl or bound giving it, where no blanket impl of the trait could.
  bool lacks(const Ty& ty, ItemRef trait) const;
  // Whether `ty` can be the written type `written` of `owner` (an impl or function), binding the
  // parameters of `owner` it names; false only where the two certainly differ.
  bool fits(TSNode written, const Ty& ty, TSNode owner, int depth);
  // The impls written for the type: of its struct, enum or union, or of its primitive type.
  const std::vector<ImplSite>* impl_sites(const Ty& ty) const;
  // For the standard library's slice iterators, whose Iterator impls a macro writes: their item.
  std::optional<Ty> slice_iterator_item(const Ty& ty) const;
  // An item of `core` by its path from the crate's root.
  std::optional<Symbol> core_item(const std::vector<std::string>& path) const;
  // An item of one of the standard library's crates (`core`, `alloc`, `std`) by its path there.
  std::optional<Symbol> sysroot_item(std::string_view crate, const std::vector<std::string>& path) const;
  // The types the standard macros give: `vec![..]` a `Vec` of its items, `format!(..)` a `String`.
  // Without the library loaded only their text is known.
  Ty vec_of(Ty elem) const;
  Ty string_ty() const;
  // The first type argument of `Option`/`Result` after `?`, or of a `Vec`'s indexing; the value's
  // type for a map.
  Ty item_type_of(const Ty& container, bool question_mark) const;

  // A binding of a `let` whose initialiser leaves its type open (a literal, a generic
  // constructor, `collect()`, `into()`, `parse()`, `Default::default()`, no initialiser): the type
  // its later uses in the block decide (infer_uses.cpp). `let` may also be a `for` loop whose items
  // are of a literal's open type, decided by the uses in its body.
  Ty solve_let(TSNode let, TSNode ident, Ty init, int depth) const;
  Ty solve_from_uses(TSNode let, TSNode ident, const Ty& init, int depth) const;
  // The identifiers spelled `name` that may use a local in the statements after `stmt` in its
  // block, in order (from the block's index in the cache).
  void uses_after(TSNode stmt, std::string_view name, std::vector<TSNode>& out) const;
  // The type that the uses of a binding in `scope` ask for exactly, where they agree and no
  // coercion could reach it (see solve_from_uses); none otherwise.
  Ty exact_from_uses(TSNode ident, const std::vector<TSNode>& scope, int depth) const;
  // Whether an initialiser's open literal type comes from a local whose type is open too.
  bool open_through_local(TSNode expr, int depth) const;
  // What one use of a binding tells about its type: nothing when not understood; a type (perhaps
  // partly known) or none when understood.
  struct UseFact {
    bool understood = false;
    Ty ty;
    bool through_ref = false;  // the use took a reference first, where a coercion may apply
    // The type is the one the place asks for (an argument's, a field's, a returned value's), which
    // a value of a type no coercion reaches has exactly.
    bool expected = false;
  };
  UseFact use_fact(TSNode use, const Ty& current, int depth) const;
  // The type asked of a use after it took `refs` references: what they point to.
  static UseFact through_refs(Ty ty, int refs);
  // The binding as a method's receiver: the type arguments the method's arguments give.
  UseFact receiver_fact(TSNode call, const Ty& current, int depth) const;
  // The arguments of a method called on what the binding's method returned (`m.entry(k).or_insert(v)`)
  // that stand for the binding's type's arguments: `places` are the impl's parameters by their
  // place among its self type's arguments, named in `decl_text`, the text of the first method's `decl`.
  void chained_fact(TSNode call, TSNode decl, std::string_view decl_text,
                    const std::vector<std::pair<std::string_view, std::size_t>>& places, UseFact& fact,
                    int depth) const;
  // A generic value (`current`, its type's arguments open) given for a callee's own type parameter
  // `V` whose associated type the callee's return type holds (`-> Result<V::Value, E>`): what the
  // call's place asks there, through the one impl of V's trait for the value's type, gives the
  // type's arguments.
  UseFact projection_fact(TSNode arguments, TSNode arg, const Ty& current, int depth) const;
  // The call an argument is given to: its place among the arguments and its callee (a method's
  // with the receiver's Self type). None when `arg` is not one of the call's arguments, when a
  // method call's method is not found, or, unless `with_turbofish`, when the callee is written
  // with a turbofish.
  struct ArgumentCall {
    TSNode call{};
    std::size_t index = 0;
    bool method_syntax = false;
    std::optional<Symbol> callee;
    Ty self;
  };
  std::optional<ArgumentCall> argument_call(TSNode arguments, TSNode arg, bool with_turbofish,
                                            int depth) const;
  // The type the callee's parameter asks of an argument; false when that cannot be told. A
  // parameter of the callee's type parameter leaves `out` empty, and sets `narrowing_bound` when
  // that parameter's bounds may hold for some number types and not others, and `slice_index` when
  // it is bounded by `SliceIndex` (which of the integers only `usize` implements).
  bool parameter_type(TSNode arguments, TSNode arg, Ty& out, int depth, bool* narrowing_bound = nullptr,
                      bool* slice_index = nullptr) const;
  // The type asked of a constructor's value (`value`, a call or struct expression making `ctor`)
  // where it is that generic type, whose arguments give its fields' types; none otherwise.
  Ty expected_owner(TSNode value, const Symbol& ctor, int depth) const;
  // The binding as a match's scrutinee, its type's arguments open: the variants' fields that the
  // arms' bindings take, by what their uses ask exactly (`Some(tag) => Ok(Tagged { tag })`).
  UseFact scrutinee_fact(TSNode match, const Ty& current, int depth) const;
  // The type a closure given as an argument must return: its Fn bound's return type, or the
  // callee's own type parameter standing there as what the call's place asks of it.
  std::optional<Ty> closure_return_expected(TSNode closure, int depth) const;
  // The declared return type of the function whose body holds `at` (none inside a closure).
  std::optional<Ty> enclosing_return_type(TSNode at, int depth) const;
  // A struct, enum or union type with these type arguments, its text and items as lowering gives.
  Ty with_type_args(Ty base, std::vector<Ty> args) const;

  // Unsuffixed literals inside `range` take these types (when not empty): the ones later uses decided.
  struct LiteralTypes {
    TextRange range;
    std::string int_ty, float_ty;
  };
  std::optional<LiteralTypes> literals_;
  // The type asked of the value at `range` where a written type with `_` in it asks it (`let v:
  // Vec<_> = ..`): a call whose callee returns its own type parameter takes it as that parameter's
  // turbofish.
  struct Expected {
    TextRange range;
    Ty ty;
  };
  std::optional<Expected> expected_;

  PathResolver resolver_;
  std::shared_ptr<BodyCache> cache_;
};

}  // namespace kovix::rust_engine::sema
