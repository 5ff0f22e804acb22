#pragma once
// The scopes of one body: the bindings of patterns (let, match arms, if/while let, for, closure and
// function parameters), nearest first, the blocks whose items are in scope on the way out, `self`,
// labels and lifetimes.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rust_engine/sema/context.hpp"

namespace kovix::rust_engine::sema {

// The named children of a block, a file or a declaration list, read once per tree: what each
// `let` among them binds, what each item declares and each `macro_rules!` defines, by name, in
// text order, so that looking a name up at a place is a search among the few statements that
// bind it rather than a walk over every statement before it. Their `cfg`s are read at the lookup.
struct BlockIndex {
  std::vector<TSNode> statements;     // the named children, in order
  std::vector<std::uint32_t> starts;  // their starts
  struct Binding {
    std::uint32_t statement;  // the `let`'s index in `statements`
    TSNode ident;
  };
  // The bindings of the `let`s, in text order (within a pattern, in its order), and by name.
  std::vector<Binding> lets;
  std::unordered_map<std::string, std::vector<Binding>> lets_by_name;
  // The items but modules by their `name` field, the `use` declarations, the macro definitions by
  // name: indexes into `statements`, in order.
  std::unordered_map<std::string, std::vector<std::uint32_t>> items_by_name;
  std::vector<std::uint32_t> uses;
  std::unordered_map<std::string, std::vector<std::uint32_t>> macros_by_name;

  // How many statements start before `offset`.
  std::uint32_t before(std::uint32_t offset) const;
};

class BodyScopes {
 public:
  BodyScopes(const Db& db, const FileView& view) : context_(db, view) {}

  // The layers below, reached through the one this layer holds.
  const SemaContext& context() const { return context_; }
  const Db& db() const { return context().db(); }
  const FileView& view() const { return context().view(); }

  // By convention the capitalised names in patterns are unit structs, variants and constants.
  bool is_uppercase_start(std::string_view s) const;
  // Identifiers a pattern binds, in order.
  void bindings(TSNode pattern, std::vector<TSNode>& out) const;
  // Bindings of a let chain or let condition, in order; in a chain, those before `before`.
  void condition_bindings(TSNode condition, TSNode before, std::vector<TSNode>& out) const;
  // The local or parameter a binding identifier declares.
  Symbol binding_symbol(TSNode ident) const;
  // Calls `visit` with every local binding visible at `node`, nearest first, until it returns true;
  // with `name`, only those spelled so. Items of enclosing blocks come through `visit_item`.
  // Locals stop at the enclosing function.
  bool walk_scopes(TSNode node, const std::function<bool(TSNode)>& visit,
                   const std::function<bool(TSNode)>& visit_item,
                   std::optional<std::string_view> name = std::nullopt) const;
  // The index of a block's, a file's or a declaration list's statements, kept with the tree.
  std::shared_ptr<const BlockIndex> block_index(TSNode list) const;
  // Whether an identifier in a pattern binds a name (rather than naming a constant or variant).
  bool is_binding_position(TSNode ident) const;
  std::optional<Symbol> label_target(TSNode label) const;
  std::optional<Symbol> lifetime_target(TSNode lifetime) const;
  // The `self` parameter of the enclosing function.
  std::optional<Symbol> self_param(TSNode node) const;

 private:
  SemaContext context_;
};

}  // namespace kovix::rust_engine::sema
