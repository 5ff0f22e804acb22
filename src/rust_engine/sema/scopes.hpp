#pragma once
// The scopes of one body: the bindings of patterns (let, match arms, if/while let, for, closure and
// function parameters), nearest first, the blocks whose items are in scope on the way out, `self`,
// labels and lifetimes.

#include <functional>
#include <vector>

#include "rust_engine/sema/context.hpp"

namespace kovix::rust_engine::sema {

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
  // Calls `visit` with every local binding visible at `node`, nearest first, until it returns true.
  // Items of enclosing blocks come through `visit_item`. Locals stop at the enclosing function.
  bool walk_scopes(TSNode node, const std::function<bool(TSNode)>& visit,
                   const std::function<bool(TSNode)>& visit_item) const;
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
