// Names the compiler cannot find: values, functions and types in scope (E0425), the segments of a
// path (E0433, E0425 in a module), imports (E0432) and macros.

#include <algorithm>
#include <optional>
#include <string>

#include "rust_engine/ide/findings.hpp"
#include "rust_engine/syntax/macro_args.hpp"

namespace kovix::rust_engine::findings {
namespace {

using sema::Ns;

bool is_uppercase(std::string_view name) { return !name.empty() && name[0] >= 'A' && name[0] <= 'Z'; }

// Whether `node`, a child of `p`, stands where a value is read.
bool value_position(TSNode node, TSNode p) {
  auto is = [&](Field f) { return same_node(field(p, f), node); };
  switch (kind(p)) {
    case Kind::kLetDeclaration:
    case Kind::kLetCondition:
    case Kind::kMatchArm:
    case Kind::kFieldInitializer:
    case Kind::kConstItem:
    case Kind::kStaticItem:
    case Kind::kEnumVariant:
    case Kind::kFieldExpression:
    case Kind::kTypeCastExpression:
    case Kind::kMatchExpression:
      return is(Field::kValue);
    case Kind::kCallExpression:
      return is(Field::kFunction);
    case Kind::kClosureExpression:
      return is(Field::kBody);
    case Kind::kIfExpression:
    case Kind::kWhileExpression:
      return is(Field::kCondition);
    case Kind::kArrayType:
      return is(Field::kLength);
    case Kind::kShorthandFieldInitializer:
    case Kind::kBinaryExpression:
    case Kind::kUnaryExpression:
    case Kind::kReferenceExpression:
    case Kind::kArguments:
    case Kind::kArrayExpression:
    case Kind::kTupleExpression:
    case Kind::kReturnExpression:
    case Kind::kBreakExpression:
    case Kind::kRangeExpression:
    case Kind::kIndexExpression:
    case Kind::kParenthesizedExpression:
    case Kind::kTryExpression:
    case Kind::kAwaitExpression:
    case Kind::kCompoundAssignmentExpr:
    case Kind::kAssignmentExpression:
    case Kind::kExpressionStatement:
    case Kind::kBlock:
    case Kind::kYieldExpression:
      return true;
    default:
      return false;
  }
}

// Whether a type name, a child of `p`, stands where a type is named (not a trait, a declaration or
// a struct literal's name).
bool type_position(TSNode node, TSNode p) {
  auto is = [&](Field f) { return same_node(field(p, f), node); };
  switch (kind(p)) {
    case Kind::kGenericType:
    case Kind::kLetDeclaration:
    case Kind::kParameter:
    case Kind::kFieldDeclaration:
    case Kind::kConstItem:
    case Kind::kStaticItem:
    case Kind::kTypeItem:
    case Kind::kReferenceType:
    case Kind::kPointerType:
    case Kind::kTypeCastExpression:
    case Kind::kQualifiedType:
    case Kind::kTypeBinding:
      return is(Field::kType);
    case Kind::kFunctionItem:
    case Kind::kFunctionSignatureItem:
    case Kind::kClosureExpression:
    case Kind::kFunctionType:
      return is(Field::kReturnType);
    case Kind::kArrayType:
      return is(Field::kElement);
    case Kind::kImplItem:
      return is(Field::kType);
    case Kind::kTypeArguments:
    case Kind::kTupleType:
    case Kind::kOrderedFieldDeclarationList:
      return true;
    default:
      return false;
  }
}

// Whether an identifier in the second reading is a standard macro's own name (`format` before the
// arguments of `format!`), a format argument's name (`x = 2`), or stands in a `matches!` pattern.
bool macro_word(const FileView& view, TSNode name) {
  if (!view.expanded) return false;
  TSNode p = parent_of(name);
  if (kind(p) == Kind::kCallExpression && same_node(field(p, Field::kFunction), name) &&
      call_with_args(*view.expanded, range_of(field(p, Field::kArguments))))
    return true;
  if (kind(p) == Kind::kAssignmentExpression && same_node(field(p, Field::kLeft), name) &&
      kind(parent_of(p)) == Kind::kArguments && call_with_args(*view.expanded, range_of(parent_of(p))))
    return true;
  return false;
}

bool resolves_anywhere(FileChecks& checks, TSNode at, const std::string& name) {
  const sema::PathResolver& r = checks.infer().resolver();
  for (Ns ns : {Ns::kValues, Ns::kTypes, Ns::kMacros}) {
    if (r.resolve_single(at, name, ns, 0)) return true;
  }
  return false;
}

// A plain name read as a value or called as a function.
void check_value(FileChecks& checks, TSNode name) {
  if (macro_word(checks.view(), name)) return;
  if (checks.semantics().resolve(checks.view(), name)) return;
  const std::string text(text_of(name, checks.text()));
  if (resolves_anywhere(checks, name, text)) return;
  if (!checks.certainty().names_read(name) || checks.certainty().quiet_name(name, text)) return;
  TSNode p = parent_of(name);
  const bool called = kind(p) == Kind::kCallExpression && same_node(field(p, Field::kFunction), name);
  checks.report(
      kUnresolvedName,
      std::string("cannot find ") + (called ? "function" : "value") + " `" + text + "` in this scope",
      range_of(name));
}

// Whether an item around `at` declares a type parameter of that name, whatever form its
// declaration takes (`E: Error = value::Error`).
bool declared_parameter(TSNode at, std::string_view name, std::string_view text) {
  for (TSNode a = parent_of(at); !is_null(a); a = parent_of(a)) {
    TSNode params = field(a, Field::kTypeParameters);
    if (is_null(params)) continue;
    std::vector<TSNode> stack{params};
    while (!stack.empty()) {
      TSNode n = stack.back();
      stack.pop_back();
      if (kind(n) == Kind::kTypeIdentifier && text_of(n, text) == name) return true;
      for (TSNode c : named_children(n)) stack.push_back(c);
    }
  }
  return false;
}

void check_type(FileChecks& checks, TSNode name) {
  const std::string text(text_of(name, checks.text()));
  if (text == "Self" || text == "_" || declared_parameter(name, text, checks.text())) return;
  if (checks.semantics().resolve(checks.view(), name)) return;
  if (resolves_anywhere(checks, name, text)) return;
  if (!checks.certainty().names_read(name) || checks.certainty().quiet_name(name, text)) return;
  checks.report(kUnresolvedName, "cannot find type `" + text + "` in this scope", range_of(name));
}

// The segments of a path, outermost qualifier first, each with its node.
void path_segments_of(TSNode path, std::vector<TSNode>& out) {
  const Kind k = kind(path);
  if (k == Kind::kScopedIdentifier || k == Kind::kScopedTypeIdentifier) {
    TSNode q = field(path, Field::kPath);
    // `::name` starts from the extern crates: a null segment, which no check follows.
    if (is_null(q)) {
      out.push_back(TSNode{});
    } else {
      path_segments_of(q, out);
    }
    out.push_back(field(path, Field::kName));
    return;
  }
  if (k == Kind::kGenericType) {
    path_segments_of(field(path, Field::kType), out);
    return;
  }
  out.push_back(path);
}

// The qualifier of a path's last segment (`Vec::<u8>` of `Vec::<u8>::new`).
TSNode qualifier_of(TSNode path) {
  if (kind(path) == Kind::kGenericType) path = field(path, Field::kType);
  return field(path, Field::kPath);
}

// A path through modules: the first segment that names nothing where every name was read.
void check_path(FileChecks& checks, TSNode path, Ns last_ns) {
  std::vector<TSNode> segments;
  path_segments_of(path, segments);
  if (segments.size() < 2) return;
  for (TSNode s : segments) {
    const Kind k = kind(s);
    if (k != Kind::kIdentifier && k != Kind::kTypeIdentifier && k != Kind::kSelf && k != Kind::kSuper &&
        k != Kind::kCrate)
      return;
  }
  // Past the first segment, `super`, `self` and `crate` are errors of their own.
  for (std::size_t i = 1; i < segments.size(); ++i) {
    if (kind(segments[i]) != Kind::kIdentifier && kind(segments[i]) != Kind::kTypeIdentifier) return;
  }
  const sema::PathResolver& r = checks.infer().resolver();
  const std::string first(text_of(segments[0], checks.text()));
  // `Self::` names what the impl's type has; `u32::` a primitive's items as well as a module's.
  if (first == "Self" || is_builtin_type(first)) return;
  std::optional<Symbol> at;
  if (kind(segments[0]) == Kind::kIdentifier || kind(segments[0]) == Kind::kTypeIdentifier) {
    at = r.resolve_single(segments[0], first, Ns::kTypes, 0);
    if (!at) {
      // An unknown lowercase first segment may be a crate the project model lacks.
      if (!is_uppercase(first) || r.resolve_single(segments[0], first, Ns::kValues, 0) ||
          !checks.certainty().names_read(segments[0]) || checks.certainty().quiet_name(segments[0], first))
        return;
      checks.report(kFailedToResolve, "cannot find type `" + first + "` in this scope",
                    range_of(segments[0]));
      return;
    }
  } else {
    at = r.module_keyword(segments[0], kind(segments[0]));
  }
  std::string shown = first;
  for (std::size_t i = 1; i < segments.size() && at; ++i) {
    if ((at->kind == SymbolKind::kStruct || at->kind == SymbolKind::kEnum) && i + 1 == segments.size()) {
      check_associated(checks, path, qualifier_of(path), *at, segments[i]);
      return;
    }
    if (at->kind != SymbolKind::kModule || !at->def || at->def->kind != Def::Kind::kModule) return;
    const std::string name(text_of(segments[i], checks.text()));
    const bool last = i + 1 == segments.size();
    std::optional<Symbol> next = r.member_of(*at, name, last ? last_ns : Ns::kTypes);
    if (!next) {
      // What the standard library's modules hold turns on cfgs and macros the engine may read
      // short of the compiler: that one of them lacks a name stays unsaid.
      if (checks.certainty().is_sysroot(at->def->crate) ||
          !checks.certainty().module_read(at->def->crate, at->def->module) ||
          checks.certainty().quiet_member(at->def->crate, at->def->module, name) ||
          !checks.certainty().body_read(segments[i]))
        return;
      if (last) {
        TSNode p = parent_of(path);
        const bool called = kind(p) == Kind::kCallExpression && same_node(field(p, Field::kFunction), path);
        const char* what = last_ns == Ns::kTypes ? "type" : called ? "function" : "value";
        checks.report(kUnresolvedName,
                      std::string("cannot find ") + what + " `" + name + "` in module `" + shown + "`",
                      range_of(segments[i]));
      } else {
        const std::string_view owner = text_of(segments[i - 1], checks.text());
        checks.report(kFailedToResolve, "cannot find `" + name + "` in `" + std::string(owner) + "`",
                      range_of(segments[i]));
      }
      return;
    }
    shown += "::" + name;
    at = std::move(next);
  }
}

// Whether the path node is the outermost of its path (not the qualifier of a longer one).
bool outermost_path(TSNode path) {
  TSNode p = parent_of(path);
  const Kind pk = kind(p);
  if ((pk == Kind::kScopedIdentifier || pk == Kind::kScopedTypeIdentifier) &&
      same_node(field(p, Field::kPath), path))
    return false;
  return true;
}

// `{name}` in the format string of a standard macro.
void check_captures(FileChecks& checks, TSNode literal) {
  const FileView& view = checks.view();
  if (!view.expanded) return;
  TSNode args = parent_of(literal);
  if (kind(args) != Kind::kArguments) return;
  const MacroCall* call = call_with_args(*view.expanded, range_of(args));
  if (!call) return;
  const int index = format_string_index(call->name);
  std::vector<TSNode> values = sema::argument_values(args, view.text);
  if (index < 0 || static_cast<std::size_t>(index) >= values.size() || !same_node(values[index], literal))
    return;
  // Before the 2021 edition a lone message of `panic!` and `assert!` is no format string.
  const bool message_only = values.size() == static_cast<std::size_t>(index) + 1;
  if (message_only && call->name != "format" && call->name != "print" && call->name != "println" &&
      call->name != "eprint" && call->name != "eprintln" && call->name != "write" &&
      call->name != "writeln" && call->name != "format_args") {
    const auto& crates = checks.db().semantic().graph->crates;
    const CrateId crate = checks.infer().context().crate_of(view.file);
    if (crate >= crates.size() || crates[crate].edition < "2021") return;
  }
  for (const Capture& capture : format_captures(text_of(literal, view.text), range_of(literal).start)) {
    if (checks.infer().resolver().resolve_single(literal, capture.name, Ns::kValues, 0)) continue;
    if (resolves_anywhere(checks, literal, capture.name)) continue;
    if (!checks.certainty().names_read(literal) || checks.certainty().quiet_name(literal, capture.name))
      continue;
    checks.report(kUnresolvedName, "cannot find value `" + capture.name + "` in this scope", capture.range);
  }
}

void check_macro(FileChecks& checks, TSNode call) {
  TSNode name = field(call, Field::kMacro);
  if (kind(name) != Kind::kIdentifier) return;
  const std::string text(text_of(name, checks.text()));
  if (checks.infer().resolver().resolve_single(name, text, Ns::kMacros, 0)) return;
  if (!checks.certainty().macros_read(name) || checks.certainty().quiet_name(name, text) ||
      checks.certainty().macro_declared(text))
    return;
  checks.report(kUnresolvedMacro, "cannot find macro `" + text + "` in this scope", range_of(name));
}

// A `use` tree's leaves: each path as segments with the node to report on.
struct Leaf {
  std::vector<std::string> path;
  std::vector<TSNode> nodes;  // one per segment written in the leaf (the prefix's come from above)
  TSNode whole;
  bool glob = false;
};

void leaves_of(TSNode node, std::string_view text, std::vector<std::string> prefix, std::vector<TSNode> nodes,
               std::vector<Leaf>& out) {
  auto add_segments = [&](TSNode path) {
    std::vector<TSNode> segs;
    path_segments_of(path, segs);
    for (TSNode s : segs) {
      prefix.emplace_back(text_of(s, text));
      nodes.push_back(s);
    }
  };
  switch (kind(node)) {
    case Kind::kScopedUseList: {
      if (TSNode path = field(node, Field::kPath); !is_null(path)) add_segments(path);
      for (TSNode c : named_children(field(node, Field::kList))) leaves_of(c, text, prefix, nodes, out);
      return;
    }
    case Kind::kUseList:
      for (TSNode c : named_children(node)) leaves_of(c, text, prefix, nodes, out);
      return;
    case Kind::kUseAsClause: {
      Leaf leaf;
      add_segments(field(node, Field::kPath));
      leaf.path = prefix;
      leaf.nodes = nodes;
      leaf.whole = node;
      out.push_back(std::move(leaf));
      return;
    }
    case Kind::kUseWildcard: {
      auto kids = named_children(node);
      if (!kids.empty()) add_segments(kids.front());
      Leaf leaf{prefix, nodes, node, true};
      out.push_back(std::move(leaf));
      return;
    }
    case Kind::kSelf:
      if (!prefix.empty()) out.push_back(Leaf{prefix, nodes, node, false});
      return;
    case Kind::kIdentifier:
    case Kind::kScopedIdentifier:
    case Kind::kCrate:
    case Kind::kSuper: {
      add_segments(node);
      out.push_back(Leaf{prefix, nodes, node, false});
      return;
    }
    default:
      return;
  }
}

}  // namespace

void check_names(FileChecks& checks, TSNode node) {
  const Kind k = kind(node);
  TSNode p = parent_of(node);
  switch (k) {
    case Kind::kIdentifier:
      if (value_position(node, p)) check_value(checks, node);
      break;
    case Kind::kTypeIdentifier:
      if (type_position(node, p)) check_type(checks, node);
      break;
    case Kind::kScopedIdentifier:
      if (outermost_path(node) && value_position(node, p)) check_path(checks, node, Ns::kValues);
      break;
    case Kind::kScopedTypeIdentifier:
      if (outermost_path(node) &&
          (type_position(node, p) || (kind(p) == Kind::kGenericType && type_position(p, parent_of(p)))))
        check_path(checks, node, Ns::kTypes);
      break;
    case Kind::kStringLiteral:
    case Kind::kRawStringLiteral:
      check_captures(checks, node);
      break;
    case Kind::kMacroInvocation:
      check_macro(checks, node);
      break;
    default:
      break;
  }
}

void check_imports(FileChecks& checks, TSNode use) {
  auto ctx = checks.infer().resolver().module_at(use);
  if (!ctx) return;
  const std::string_view text = checks.text();
  std::vector<Leaf> leaves;
  leaves_of(field(use, Field::kArgument), text, {}, {}, leaves);
  PathContext pc = checks.db().use_path_context(ctx->crate, ctx->module);
  for (const Leaf& leaf : leaves) {
    if (leaf.path.empty() || leaf.path.size() != leaf.nodes.size() ||
        std::any_of(leaf.nodes.begin(), leaf.nodes.end(), [](TSNode s) { return is_null(s); }))
      continue;
    if (resolve_module_path(pc, leaf.path)) continue;
    // The longest prefix that names a module or an enum read whole: its next segment is missing.
    std::optional<PerNs> prefix;
    std::size_t failing = 0;
    for (std::size_t n = 1; n < leaf.path.size(); ++n) {
      auto found =
          resolve_module_path(pc, std::vector<std::string>(leaf.path.begin(), leaf.path.begin() + n));
      if (!found) break;
      prefix = found;
      failing = n;
    }
    if (!prefix || !prefix->types) continue;
    const Def& def = prefix->types->def;
    if (def.kind == Def::Kind::kModule) {
      if (checks.certainty().is_sysroot(def.crate) ||
          !checks.certainty().module_read(def.crate, def.module) ||
          checks.certainty().quiet_member(def.crate, def.module, leaf.path[failing]))
        continue;
    } else {
      const Item* item = checks.db().item(def.item);
      if (!item || item->kind != ItemKind::kEnum || !checks.certainty().fields_read(def.item)) continue;
    }
    if (!checks.certainty().body_read(use)) continue;
    std::string shown;
    for (std::size_t i = 0; i <= failing; ++i) shown += (i ? "::" : "") + leaf.path[i];
    // The whole leaf where it names one import; in a group, the member that fails.
    TSNode from = leaf.nodes.front();
    const bool grouped = kind(parent_of(leaf.whole)) == Kind::kUseList;
    TextRange range =
        grouped ? range_of(leaf.whole) : TextRange{range_of(from).start, range_of(leaf.whole).end};
    if (leaf.glob && !grouped) range.end = range_of(leaf.nodes.back()).end;
    const bool library = def.kind != Def::Kind::kModule && checks.certainty().leans_on_library(def.item);
    checks.report(kUnresolvedImport, "unresolved import `" + shown + "`", range, library);
  }
}

}  // namespace kovix::rust_engine::findings
