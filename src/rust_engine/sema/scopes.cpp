/*
 * Looks names up inside one body. bindings collects the identifiers a pattern introduces.
 * block_index reads a block's statements once into per-name tables kept with the syntax tree.
 * walk_scopes climbs from a node through its ancestors and offers, nearest first, the lets before
 * it, the bindings of match arms, conditions, for loops, closures and function parameters, and,
 * through a second callback, the items of each enclosing block. Once it passes a function, module,
 * impl or trait, only block items are offered, and the first file or module-level list ends the
 * walk. label_target, lifetime_target and self_param each climb the parents on their own.
 */
#include "rust_engine/sema/scopes.hpp"

#include <algorithm>
#include <iterator>

#include "rust_engine/def/question_pause.hpp"

namespace kovix::rust_engine::sema {

// Only ASCII A to Z count: an empty name, or one that starts with an underscore or a non-ASCII
// capital, is treated as lower-case and so as a binding.
bool BodyScopes::is_uppercase_start(std::string_view s) const {
  return !s.empty() && s[0] >= 'A' && s[0] <= 'Z';
}

// Identifiers a pattern binds, in order.
void BodyScopes::bindings(TSNode pattern, std::vector<TSNode>& out) const {
  // Recurses into subpatterns and appends in source order; any pattern kind not listed below adds
  // nothing.
  const Kind k = kind(pattern);
  switch (k) {
    case Kind::kIdentifier:
      // Unit structs, unit variants and constants are matched, not bound; by convention they are
      // the capitalised names.
      if (!is_uppercase_start(text_of(pattern, view().text))) out.push_back(pattern);
      return;
    case Kind::kShorthandFieldIdentifier:
      out.push_back(pattern);
      return;
    case Kind::kFieldPattern: {
      // `Point { x: px }` binds `px` through its pattern; `Point { x }` has no pattern, so the
      // shorthand name itself is the binding.
      TSNode sub = field(pattern, Field::kPattern);
      if (!is_null(sub)) {
        bindings(sub, out);
      } else {
        TSNode name = field(pattern, Field::kName);
        if (kind(name) == Kind::kShorthandFieldIdentifier) out.push_back(name);
      }
      return;
    }
    case Kind::kTupleStructPattern:
    case Kind::kStructPattern: {
      // The type path (`Some` in `Some(v)`) is skipped so that a variant's or struct's name is
      // never taken as a binding.
      TSNode type = field(pattern, Field::kType);
      for (TSNode c : named_children(pattern)) {
        if (!same_node(c, type)) bindings(c, out);
      }
      return;
    }
    case Kind::kCapturedPattern:
    case Kind::kTuplePattern:
    case Kind::kSlicePattern:
    case Kind::kRefPattern:
    case Kind::kReferencePattern:
    case Kind::kMutPattern:
    case Kind::kMatchPattern:
      for (TSNode c : named_children(pattern)) {
        // A match arm's guard is not a pattern, so its names are skipped here; walk_scopes adds
        // the guard's own let bindings when the lookup starts inside the guard.
        if (k == Kind::kMatchPattern && same_node(c, field(pattern, Field::kCondition))) continue;
        bindings(c, out);
      }
      return;
    case Kind::kOrPattern: {
      // Every alternative binds the same names; the first one declares them.
      auto kids = named_children(pattern);
      if (!kids.empty()) bindings(kids.front(), out);
      return;
    }
    default:
      return;
  }
}

// Bindings of a let chain or let condition, in order.
void BodyScopes::condition_bindings(TSNode condition, TSNode before, std::vector<TSNode>& out) const {
  // With a null `before`, every let of a chain is taken. Otherwise only the conditions that start
  // before `before` count: walk_scopes passes the chain's child that holds the node, so in `let
  // Some(a) = x && let Some(b) = a` the second condition sees `a` but not `b`.
  Kind k = kind(condition);
  if (k == Kind::kLetCondition) {
    bindings(field(condition, Field::kPattern), out);
  } else if (k == Kind::kLetChain) {
    for (TSNode c : named_children(condition)) {
      if (!is_null(before) && range_of(c).start >= range_of(before).start) break;
      if (kind(c) == Kind::kLetCondition) bindings(field(c, Field::kPattern), out);
    }
  }
}

Symbol BodyScopes::binding_symbol(TSNode ident) const {
  // Climbs to the first declaring construct. Inside a parameter the symbol is a value parameter
  // that spans the whole parameter. A let spans the whole statement. Arms, let conditions, for
  // loops and closure parameters span only the identifier's immediate parent, and so does a
  // binding with none of these above it.
  TSNode holder = context().parent(ident);
  SymbolKind k = SymbolKind::kLocal;
  for (TSNode n = holder; !is_null(n); n = context().parent(n)) {
    Kind nk = kind(n);
    if (nk == Kind::kParameter) {
      k = SymbolKind::kValueParam;
      holder = n;
      break;
    }
    if (nk == Kind::kLetDeclaration || nk == Kind::kMatchArm || nk == Kind::kLetCondition ||
        nk == Kind::kForExpression || nk == Kind::kClosureParameters) {
      holder = nk == Kind::kLetDeclaration ? n : context().parent(ident);
      break;
    }
  }
  Symbol s;
  s.kind = k;
  s.nav = NavigationTarget{view().file, range_of(holder), range_of(ident),
                           std::string(text_of(ident, view().text)), k};
  return s;
}

std::uint32_t BlockIndex::before(std::uint32_t offset) const {
  // lower_bound over the ascending starts gives the count of statements that start strictly before
  // offset; for example starts {10, 40, 90} and offset 40 give 1.
  return static_cast<std::uint32_t>(std::lower_bound(starts.begin(), starts.end(), offset) - starts.begin());
}

std::shared_ptr<const BlockIndex> BodyScopes::block_index(TSNode list) const {
  // Builds the index in one pass over the named children; statement indexes are recorded as
  // positions in `statements`.
  auto make = [&] {
    auto index = std::make_shared<BlockIndex>();
    index->statements = named_children(list);
    index->starts.reserve(index->statements.size());
    std::vector<TSNode> bs;
    for (std::uint32_t i = 0; i < index->statements.size(); ++i) {
      // A body of thousands of statements: the questions waiting for the engine may go first.
      pause_point();
      TSNode c = index->statements[i];
      index->starts.push_back(range_of(c).start);
      const Kind k = kind(c);
      if (k == Kind::kLetDeclaration) {
        // `bs` is reused for every let and cleared first, so each let's bindings are recorded with
        // its own statement index.
        bs.clear();
        bindings(field(c, Field::kPattern), bs);
        for (TSNode b : bs) {
          index->lets.push_back({i, b});
          index->lets_by_name[std::string(text_of(b, view().text))].push_back({i, b});
        }
      } else if (k == Kind::kUseDeclaration) {
        index->uses.push_back(i);
      } else if (is_item_node(k) && k != Kind::kModItem) {
        index->items_by_name[std::string(text_of(field(c, Field::kName), view().text))].push_back(i);
      }
      // This check stands apart from the chain above, so a `macro_rules!` goes into macros_by_name
      // whatever that chain did with it.
      if (k == Kind::kMacroDefinition)
        index->macros_by_name[std::string(text_of(field(c, Field::kName), view().text))].push_back(i);
    }
    return std::shared_ptr<const BlockIndex>(std::move(index));
  };
  // Kept with the tree the node belongs to; a node of another tree (none the view holds) is read
  // afresh.
  const SyntaxTree* tree = view().keep.get();
  // With no tree in the view, or a null list, there is nothing to memoize on, so a fresh index is
  // built on every call.
  if (!tree || is_null(list)) return make();
  return tree->memo<BlockIndex>(list, make);
}

// Calls `visit` with every local binding visible at `node`, nearest first, until it returns true;
// with `name`, only those spelled so. Items of enclosing blocks come through `visit_item`. Locals
// stop at the enclosing function.
bool BodyScopes::walk_scopes(TSNode node, const std::function<bool(TSNode)>& visit,
                             const std::function<bool(TSNode)>& visit_item,
                             std::optional<std::string_view> name) const {
  // `locals` turns false once the walk leaves a function item, module, impl or trait; after that
  // only the items of enclosing blocks are offered.
  bool locals = true;
  std::uint32_t at = range_of(node).start;
  TSNode child = node;
  // `child` is always the ancestor just below `a`, so each scope can tell which of its parts holds
  // the node (a body rather than a pattern, guard or condition).
  for (TSNode a = context().parent(node); !is_null(a); child = a, a = context().parent(a)) {
    Kind k = kind(a);
    std::vector<TSNode> found;
    if (k == Kind::kBlock || k == Kind::kSourceFile || k == Kind::kDeclarationList) {
      if (locals && k == Kind::kBlock) {
        // The bindings of the `let`s before the statement that holds `node`, nearest first.
        auto index = block_index(a);
        const std::vector<BlockIndex::Binding>* lets = &index->lets;
        if (name) {
          auto it = index->lets_by_name.find(std::string(*name));
          lets = it == index->lets_by_name.end() ? nullptr : &it->second;
        }
        if (lets) {
          // `count` is the index of the statement that holds the node. Lets are sorted by
          // statement, so lower_bound finds the first binding at that statement or later, and
          // walking backwards gives the nearest first. Example: node in statement 3, lets at
          // statements 0, 2, 2 and 5: end stops at the one of 5, then the two of 2 are visited in
          // reverse, then the one of 0.
          const std::uint32_t count = index->before(range_of(child).start);
          auto end =
              std::lower_bound(lets->begin(), lets->end(), count,
                               [](const BlockIndex::Binding& b, std::uint32_t n) { return b.statement < n; });
          for (auto b = std::make_reverse_iterator(end); b != lets->rend(); ++b) {
            TSNode let = index->statements[b->statement];
            // A let turned off by its cfg is dropped here at lookup time, as the index keeps every
            // let.
            if (range_of(let).end <= at && context().node_enabled(let) && visit(b->ident)) return true;
          }
        }
      }
      // A block's items are offered after its lets, so a local shadows an item of the same name in
      // the same block.
      if (k == Kind::kBlock && visit_item(a)) return true;
      // An impl or a trait declared in a block sees the block's items (a module never does).
      if (k == Kind::kDeclarationList &&
          (kind(context().parent(a)) == Kind::kImplItem || kind(context().parent(a)) == Kind::kTraitItem)) {
        // Past an impl's or trait's list the enclosing block's items stay visible, but its lets do
        // not.
        locals = false;
        continue;
      }
      // A source file or a module's declaration list ends the walk; module-level names are not
      // this walk's.
      if (k != Kind::kBlock) return false;
      continue;
    }
    if (!locals) {
      // Without locals, only the block items of enclosing blocks still matter, and a module bounds
      // those too.
      if (k == Kind::kModItem) return false;
      continue;
    }
    if (k == Kind::kMatchArm) {
      // A guard sees the arm's bindings through its match_pattern, below.
      TSNode mp = field(a, Field::kPattern);
      // When the node is inside the arm's own pattern, `child` is that pattern and nothing is
      // bound here.
      if (!same_node(child, mp)) bindings(mp, found);
    } else if (k == Kind::kMatchPattern) {
      TSNode cond = field(a, Field::kCondition);
      // Only the guard sees the pattern's bindings, together with the let bindings of the guard
      // that come before the node.
      if (same_node(child, cond)) {
        for (TSNode c : named_children(a)) {
          if (!same_node(c, cond)) bindings(c, found);
        }
        condition_bindings(cond, node, found);
      }
    } else if (k == Kind::kIfExpression || k == Kind::kWhileExpression) {
      // A condition's bindings reach only the consequence or loop body, never the condition itself
      // or an else branch.
      if (same_node(child, field(a, Field::kConsequence)) || same_node(child, field(a, Field::kBody)))
        condition_bindings(field(a, Field::kCondition), TSNode{}, found);
    } else if (k == Kind::kLetChain) {
      condition_bindings(a, child, found);
    } else if (k == Kind::kForExpression) {
      if (same_node(child, field(a, Field::kBody))) bindings(field(a, Field::kPattern), found);
    } else if (k == Kind::kClosureExpression) {
      if (same_node(child, field(a, Field::kBody))) {
        for (TSNode p : named_children(field(a, Field::kParameters))) {
          if (kind(p) == Kind::kParameter) {
            bindings(field(p, Field::kPattern), found);
          } else {
            bindings(p, found);
          }
        }
      }
    } else if (k == Kind::kFunctionItem) {
      if (same_node(child, field(a, Field::kBody))) {
        for (TSNode p : named_children(field(a, Field::kParameters))) {
          if (kind(p) == Kind::kParameter) bindings(field(p, Field::kPattern), found);
        }
      }
      // A closure leaves `locals` on, so its body also sees the outer bindings; a function item
      // sees its parameters and then ends the locals.
      locals = false;
    } else if (k == Kind::kModItem || k == Kind::kImplItem || k == Kind::kTraitItem) {
      locals = false;
    }
    // `found` is in text order; walking it backwards offers the later binding of a pattern first,
    // keeping nearest first.
    for (auto b = found.rbegin(); b != found.rend(); ++b) {
      if (name && text_of(*b, view().text) != *name) continue;
      if (visit(*b)) return true;
    }
  }
  return false;
}

std::optional<Symbol> BodyScopes::label_target(TSNode label) const {
  // Searches outward for a loop, for, while or block that carries a label spelled the same,
  // skipping the label itself; closures and function items bound the search.
  std::string_view name = text_of(label, view().text);
  for (TSNode a = context().parent(label); !is_null(a); a = context().parent(a)) {
    Kind k = kind(a);
    if (k == Kind::kClosureExpression || k == Kind::kFunctionItem) break;
    TSNode own = child_of_kind(a, Kind::kLabel);
    if (!is_null(own) && !same_node(own, label) && text_of(own, view().text) == name &&
        (k == Kind::kLoopExpression || k == Kind::kForExpression || k == Kind::kWhileExpression ||
         k == Kind::kBlock)) {
      return context().node_symbol(view().file, own, own, SymbolKind::kLabel, view().text);
    }
  }
  return std::nullopt;
}

std::optional<Symbol> BodyScopes::lifetime_target(TSNode lifetime) const {
  std::string_view name = text_of(lifetime, view().text);
  // `'static` and `'_` are declared nowhere, so they resolve to nothing.
  if (name == "'static" || name == "'_") return std::nullopt;
  for (TSNode a = context().parent(lifetime); !is_null(a); a = context().parent(a)) {
    // A node's type parameters and a `for<...>` binder both declare lifetimes; for a constrained
    // parameter (`'a: 'b`) only the left side declares.
    std::vector<TSNode> params = named_children(field(a, Field::kTypeParameters));
    if (kind(a) == Kind::kForLifetimes) params = named_children(a);
    for (TSNode p : params) {
      TSNode lt = kind(p) == Kind::kLifetime                   ? p
                  : kind(p) == Kind::kConstrainedTypeParameter ? field(p, Field::kLeft)
                                                               : TSNode{};
      if (kind(lt) == Kind::kLifetime && text_of(lt, view().text) == name) {
        return context().node_symbol(view().file, lt, lt, SymbolKind::kLifetime, view().text);
      }
    }
    // The search does not go past the enclosing module or the file.
    if (kind(a) == Kind::kModItem || kind(a) == Kind::kSourceFile) break;
  }
  return std::nullopt;
}

std::optional<Symbol> BodyScopes::self_param(TSNode node) const {
  for (TSNode a = context().parent(node); !is_null(a); a = context().parent(a)) {
    Kind k = kind(a);
    if (k == Kind::kFunctionItem) {
      // Only the nearest function counts: if it has no self parameter the answer is none, even
      // when an outer function has one. A module, impl or trait ends the search first.
      TSNode self = self_param_of(field(a, Field::kParameters));
      if (is_null(self)) return std::nullopt;
      TSNode name =
          kind(self) == Kind::kParameter ? field(self, Field::kPattern) : child_of_kind(self, Kind::kSelf);
      return context().node_symbol(view().file, self, name, SymbolKind::kSelfParam, view().text);
    }
    if (k == Kind::kModItem || k == Kind::kImplItem || k == Kind::kTraitItem) break;
  }
  return std::nullopt;
}

bool BodyScopes::is_binding_position(TSNode ident) const {
  // Climbs through the pattern kinds that only wrap subpatterns. It answers true only when the
  // identifier is in the pattern field of a declaring construct, or anywhere in closure
  // parameters. It answers false in a guard, in a struct pattern's type path, or outside any
  // pattern.
  TSNode child = ident;
  for (TSNode a = context().parent(ident); !is_null(a); child = a, a = context().parent(a)) {
    switch (kind(a)) {
      case Kind::kMatchPattern:
        if (same_node(field(a, Field::kCondition), child)) return false;
        continue;
      case Kind::kTuplePattern:
      case Kind::kSlicePattern:
      case Kind::kRefPattern:
      case Kind::kReferencePattern:
      case Kind::kMutPattern:
      case Kind::kCapturedPattern:
      case Kind::kOrPattern:
        continue;
      case Kind::kTupleStructPattern:
      case Kind::kStructPattern:
        if (same_node(field(a, Field::kType), child)) return false;
        continue;
      case Kind::kFieldPattern:
      case Kind::kLetDeclaration:
      case Kind::kLetCondition:
      case Kind::kForExpression:
      case Kind::kParameter:
      case Kind::kMatchArm:
        // For `let x = y`, `x` is in the pattern field and gives true; `y` is the value and gives
        // false.
        return same_node(field(a, Field::kPattern), child);
      case Kind::kClosureParameters:
        return true;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace kovix::rust_engine::sema
