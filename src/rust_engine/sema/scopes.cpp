#include "rust_engine/sema/scopes.hpp"

namespace kovix::rust_engine::sema {

bool BodyScopes::is_uppercase_start(std::string_view s) const {
  return !s.empty() && s[0] >= 'A' && s[0] <= 'Z';
}

// Identifiers a pattern binds, in order.
void BodyScopes::bindings(TSNode pattern, std::vector<TSNode>& out) const {
  std::string_view k = kind_name(pattern);
  if (k == "identifier") {
    // Unit structs, unit variants and constants are matched, not bound; by convention they are the
    // capitalised names.
    if (!is_uppercase_start(text_of(pattern, view().text))) out.push_back(pattern);
    return;
  }
  if (k == "shorthand_field_identifier") {
    out.push_back(pattern);
    return;
  }
  if (k == "field_pattern") {
    TSNode sub = field(pattern, "pattern");
    if (!is_null(sub)) {
      bindings(sub, out);
    } else {
      TSNode name = field(pattern, "name");
      if (kind_name(name) == "shorthand_field_identifier") out.push_back(name);
    }
    return;
  }
  if (k == "tuple_struct_pattern" || k == "struct_pattern") {
    TSNode type = field(pattern, "type");
    for (TSNode c : named_children(pattern)) {
      if (!same_node(c, type)) bindings(c, out);
    }
    return;
  }
  if (k == "captured_pattern" || k == "tuple_pattern" || k == "slice_pattern" || k == "ref_pattern" ||
      k == "reference_pattern" || k == "mut_pattern" || k == "match_pattern" || k == "box_pattern") {
    for (TSNode c : named_children(pattern)) {
      if (k == "match_pattern" && same_node(c, field(pattern, "condition"))) continue;
      bindings(c, out);
    }
    return;
  }
  if (k == "or_pattern") {
    // Every alternative binds the same names; the first one declares them.
    auto kids = named_children(pattern);
    if (!kids.empty()) bindings(kids.front(), out);
    return;
  }
}

// Bindings of a let chain or let condition, in order.
void BodyScopes::condition_bindings(TSNode condition, TSNode before, std::vector<TSNode>& out) const {
  std::string_view k = kind_name(condition);
  if (k == "let_condition") {
    bindings(field(condition, "pattern"), out);
  } else if (k == "let_chain") {
    for (TSNode c : named_children(condition)) {
      if (!is_null(before) && range_of(c).start >= range_of(before).start) break;
      if (kind_name(c) == "let_condition") bindings(field(c, "pattern"), out);
    }
  }
}

Symbol BodyScopes::binding_symbol(TSNode ident) const {
  TSNode holder = parent_of(ident);
  SymbolKind k = SymbolKind::kLocal;
  for (TSNode n = holder; !is_null(n); n = parent_of(n)) {
    std::string_view nk = kind_name(n);
    if (nk == "parameter") {
      k = SymbolKind::kValueParam;
      holder = n;
      break;
    }
    if (nk == "let_declaration" || nk == "match_arm" || nk == "let_condition" || nk == "for_expression" ||
        nk == "closure_parameters") {
      holder = nk == "let_declaration" ? n : parent_of(ident);
      break;
    }
  }
  Symbol s;
  s.kind = k;
  s.nav = NavigationTarget{view().file, range_of(holder), range_of(ident),
                           std::string(text_of(ident, view().text)), k};
  return s;
}

// Calls `visit` with every local binding visible at `node`, nearest first, until it returns true.
// Items of enclosing blocks come through `visit_item`. Locals stop at the enclosing function.
bool BodyScopes::walk_scopes(TSNode node, const std::function<bool(TSNode)>& visit,
                             const std::function<bool(TSNode)>& visit_item) const {
  bool locals = true;
  std::uint32_t at = range_of(node).start;
  TSNode child = node;
  for (TSNode a = parent_of(node); !is_null(a); child = a, a = parent_of(a)) {
    std::string_view k = kind_name(a);
    std::vector<TSNode> found;
    if (k == "block" || k == "source_file" || k == "declaration_list") {
      if (locals && k == "block") {
        auto kids = named_children(a);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
          if (range_of(*it).start >= range_of(child).start) continue;
          if (kind_name(*it) == "let_declaration" && range_of(*it).end <= at && context().node_enabled(*it)) {
            std::vector<TSNode> bs;
            bindings(field(*it, "pattern"), bs);
            for (auto b = bs.rbegin(); b != bs.rend(); ++b) {
              if (visit(*b)) return true;
            }
          }
        }
      }
      if (k == "block" && visit_item(a)) return true;
      // An impl or a trait declared in a block sees the block's items (a module never does).
      if (k == "declaration_list" &&
          (kind_name(parent_of(a)) == "impl_item" || kind_name(parent_of(a)) == "trait_item")) {
        locals = false;
        continue;
      }
      if (k != "block") return false;
      continue;
    }
    if (!locals) {
      if (k == "mod_item") return false;
      continue;
    }
    if (k == "match_arm") {
      // A guard sees the arm's bindings through its match_pattern, below.
      TSNode mp = field(a, "pattern");
      if (!same_node(child, mp)) bindings(mp, found);
    } else if (k == "match_pattern") {
      TSNode cond = field(a, "condition");
      if (same_node(child, cond)) {
        for (TSNode c : named_children(a)) {
          if (!same_node(c, cond)) bindings(c, found);
        }
        condition_bindings(cond, node, found);
      }
    } else if (k == "if_expression" || k == "while_expression") {
      if (same_node(child, field(a, "consequence")) || same_node(child, field(a, "body")))
        condition_bindings(field(a, "condition"), TSNode{}, found);
    } else if (k == "let_chain") {
      condition_bindings(a, child, found);
    } else if (k == "for_expression") {
      if (same_node(child, field(a, "body"))) bindings(field(a, "pattern"), found);
    } else if (k == "closure_expression") {
      if (same_node(child, field(a, "body"))) {
        for (TSNode p : named_children(field(a, "parameters"))) {
          if (kind_name(p) == "parameter") {
            bindings(field(p, "pattern"), found);
          } else {
            bindings(p, found);
          }
        }
      }
    } else if (k == "function_item") {
      if (same_node(child, field(a, "body"))) {
        for (TSNode p : named_children(field(a, "parameters"))) {
          if (kind_name(p) == "parameter") bindings(field(p, "pattern"), found);
        }
      }
      locals = false;
    } else if (k == "mod_item" || k == "impl_item" || k == "trait_item") {
      locals = false;
    }
    for (auto b = found.rbegin(); b != found.rend(); ++b) {
      if (visit(*b)) return true;
    }
  }
  return false;
}

std::optional<Symbol> BodyScopes::label_target(TSNode label) const {
  std::string_view name = text_of(label, view().text);
  for (TSNode a = parent_of(label); !is_null(a); a = parent_of(a)) {
    std::string_view k = kind_name(a);
    if (k == "closure_expression" || k == "function_item") break;
    TSNode own = child_of_kind(a, "label");
    if (!is_null(own) && !same_node(own, label) && text_of(own, view().text) == name &&
        (k == "loop_expression" || k == "for_expression" || k == "while_expression" || k == "block")) {
      return context().node_symbol(view().file, own, own, SymbolKind::kLabel, view().text);
    }
  }
  return std::nullopt;
}

std::optional<Symbol> BodyScopes::lifetime_target(TSNode lifetime) const {
  std::string_view name = text_of(lifetime, view().text);
  if (name == "'static" || name == "'_") return std::nullopt;
  for (TSNode a = parent_of(lifetime); !is_null(a); a = parent_of(a)) {
    std::vector<TSNode> params = named_children(field(a, "type_parameters"));
    if (kind_name(a) == "for_lifetimes") params = named_children(a);
    for (TSNode p : params) {
      TSNode lt = kind_name(p) == "lifetime"                     ? p
                  : kind_name(p) == "constrained_type_parameter" ? field(p, "left")
                                                                 : TSNode{};
      if (kind_name(lt) == "lifetime" && text_of(lt, view().text) == name) {
        return context().node_symbol(view().file, lt, lt, SymbolKind::kLifetime, view().text);
      }
    }
    if (kind_name(a) == "mod_item" || kind_name(a) == "source_file") break;
  }
  return std::nullopt;
}

std::optional<Symbol> BodyScopes::self_param(TSNode node) const {
  for (TSNode a = parent_of(node); !is_null(a); a = parent_of(a)) {
    std::string_view k = kind_name(a);
    if (k == "function_item") {
      TSNode self = self_param_of(field(a, "parameters"));
      if (is_null(self)) return std::nullopt;
      TSNode name = kind_name(self) == "parameter" ? field(self, "pattern") : child_of_kind(self, "self");
      return context().node_symbol(view().file, self, name, SymbolKind::kSelfParam, view().text);
    }
    if (k == "mod_item" || k == "impl_item" || k == "trait_item") break;
  }
  return std::nullopt;
}

bool BodyScopes::is_binding_position(TSNode ident) const {
  TSNode child = ident;
  for (TSNode a = parent_of(ident); !is_null(a); child = a, a = parent_of(a)) {
    std::string_view k = kind_name(a);
    if (k == "tuple_pattern" || k == "slice_pattern" || k == "ref_pattern" || k == "reference_pattern" ||
        k == "mut_pattern" || k == "captured_pattern" || k == "or_pattern" || k == "box_pattern" ||
        k == "match_pattern") {
      if (k == "match_pattern" && same_node(field(a, "condition"), child)) return false;
      continue;
    }
    if (k == "tuple_struct_pattern" || k == "struct_pattern") {
      if (same_node(field(a, "type"), child)) return false;
      continue;
    }
    if (k == "field_pattern") return same_node(field(a, "pattern"), child);
    if (k == "let_declaration" || k == "let_condition" || k == "for_expression" || k == "parameter" ||
        k == "match_arm")
      return same_node(field(a, "pattern"), child);
    if (k == "closure_parameters") return true;
    return false;
  }
  return false;
}

}  // namespace kovix::rust_engine::sema
