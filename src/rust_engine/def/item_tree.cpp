/*
 * Builds an item tree from a parsed Rust syntax tree. A Builder walks each container's named
 * children together with the attributes and comments before them. It appends one Item per item,
 * field, variant, derived trait, use, include or macro call to a flat vector, and each Item points
 * to its parent by index (-1 at the file root). Because a parent is added before its body is
 * walked, a parent's index is always lower than its children's. The free helpers turn paths, use
 * trees, impl self types and signatures into the strings and offsets items keep. build_item_tree
 * then folds the items' structural fields, but not their ranges or docs, into structure_hash.
 */
#include "rust_engine/def/item_tree.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "rust_engine/def/cfg.hpp"

namespace kovix::rust_engine {
namespace {

// A byte-wise hash: each byte is xored into the state, and the state is then multiplied by a fixed
// constant.
class Hasher {
 public:
  void add(std::string_view s) {
    for (unsigned char c : s) mix(c);
    // The 0xff byte after each string keeps neighbours apart: without it, "ab" then "c" would mix
    // the same bytes as "a" then "bc".
    mix(0xff);
  }
  void add(std::uint64_t v) {
    // Always eight bytes, low byte first, so counts and packed flags take a fixed width whatever
    // their value.
    for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(v >> (8 * i)));
  }
  std::uint64_t value() const { return h_; }

 private:
  void mix(unsigned char c) {
    h_ ^= c;
    h_ *= 0x100000001b3ULL;
  }
  std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

// Without a modifier the item is private, and exactly `pub` is public. A modifier that mentions
// `self` but neither `super` nor `crate` (`pub(self)`) is treated as private. Everything else
// (`pub(crate)`, `pub(super)`, `pub(in a::b)`) is restricted.
Visibility visibility_of(TSNode item, std::string_view text) {
  TSNode vis = child_of_kind(item, Kind::kVisibilityModifier);
  if (is_null(vis)) return Visibility::kPrivate;
  std::string_view t = text_of(vis, text);
  if (t == "pub") return Visibility::kPublic;
  if (t.find("self") != std::string_view::npos && t.find("super") == std::string_view::npos &&
      t.find("crate") == std::string_view::npos)
    return Visibility::kPrivate;
  return Visibility::kRestricted;
}

// Only literals whose text starts and ends with a double quote and holds no backslash give a
// value, returned without its quotes: `"a/b.rs"` gives a/b.rs. A literal with an escape gives
// nullopt rather than an unescaped string.
std::optional<std::string> string_literal_value(TSNode literal, std::string_view text) {
  if (kind(literal) != Kind::kStringLiteral) return std::nullopt;
  std::string_view t = text_of(literal, text);
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return std::nullopt;
  std::string_view inner = t.substr(1, t.size() - 2);
  if (inner.find('\\') != std::string_view::npos) return std::nullopt;
  return std::string(inner);
}

// `#[doc(hidden)]`, alone or among other doc arguments (`#[doc(hidden, alias = "x")]`).
bool doc_hidden(const std::vector<TSNode>& trivia, std::string_view text) {
  // Only attributes whose first named part is `doc` are read, and `hidden` must be a bare
  // identifier among their arguments; a string reading hidden does not count.
  for (TSNode attr_item : trivia) {
    if (kind(attr_item) != Kind::kAttributeItem) continue;
    TSNode attr = child_of_kind(attr_item, Kind::kAttribute);
    auto parts = named_children(attr);
    if (parts.empty() || text_of(parts.front(), text) != "doc") continue;
    for (TSNode t : named_children(field(attr, Field::kArguments))) {
      if (kind(t) == Kind::kIdentifier && text_of(t, text) == "hidden") return true;
    }
  }
  return false;
}

// The first `#[path = ...]` whose value reads as a plain literal wins; one whose value does not
// read is passed over and later attributes are tried.
std::optional<std::string> path_attribute(const std::vector<TSNode>& trivia, std::string_view text) {
  for (TSNode attr_item : trivia) {
    if (kind(attr_item) != Kind::kAttributeItem) continue;
    TSNode attr = child_of_kind(attr_item, Kind::kAttribute);
    auto parts = named_children(attr);
    if (parts.empty() || text_of(parts.front(), text) != "path") continue;
    if (auto value = string_literal_value(field(attr, Field::kValue), text)) return value;
  }
  return std::nullopt;
}

// Walks a use tree depth-first, appending one UseImport per leaf. `prefix` is taken by value, so
// each branch extends its own copy. Example: `a::{b as c, d::*, self}` gives [a,b] with alias c,
// [a,d] as a glob, and [a] marked is_self.
void flatten_use(TSNode node, std::vector<std::string> prefix, std::string_view text_,
                 std::vector<UseImport>& out) {
  Kind k = kind(node);
  if (k == Kind::kUseList) {
    // Every member of a list starts from the same prefix.
    for (TSNode child : named_children(node)) flatten_use(child, prefix, text_, out);
  } else if (k == Kind::kScopedUseList) {
    TSNode path = field(node, Field::kPath);
    if (!is_null(path)) {
      auto segs = path_segments(path, text_);
      // A path that does not read as segments drops the whole subtree under it.
      if (segs.empty()) return;
      prefix.insert(prefix.end(), segs.begin(), segs.end());
    } else if (text_of(node, text_).starts_with("::")) {
      // `::{a, b}`: an empty first segment marks a path from the root, as path_segments writes
      // `::a`.
      prefix.emplace_back();
    }
    flatten_use(field(node, Field::kList), prefix, text_, out);
  } else if (k == Kind::kUseAsClause) {
    auto segs = path_segments(field(node, Field::kPath), text_);
    // An `as` clause whose path does not read adds nothing.
    if (segs.empty()) return;
    UseImport imp;
    imp.path = prefix;
    imp.path.insert(imp.path.end(), segs.begin(), segs.end());
    TSNode alias = field(node, Field::kAlias);
    // The alias text is stored as written, `_` included.
    imp.alias = std::string(text_of(alias, text_));
    imp.alias_range = range_of(alias);
    out.push_back(std::move(imp));
  } else if (k == Kind::kUseWildcard) {
    UseImport imp;
    imp.path = prefix;
    auto kids = named_children(node);
    // The wildcard's named child is the path before `*`; a bare `*` inside a list (`a::{*}`) has
    // none and globs the prefix itself.
    if (!kids.empty()) {
      auto segs = path_segments(kids.front(), text_);
      imp.path.insert(imp.path.end(), segs.begin(), segs.end());
    }
    imp.glob = true;
    out.push_back(std::move(imp));
  } else if (k == Kind::kSelf && !prefix.empty()) {
    UseImport imp;
    imp.path = prefix;
    imp.is_self = true;
    out.push_back(std::move(imp));
  } else {
    // A plain path leaf, such as the `b` of `a::{b}`, is joined to the prefix as a non-glob
    // import.
    auto segs = path_segments(node, text_);
    if (segs.empty()) return;
    UseImport imp;
    imp.path = prefix;
    imp.path.insert(imp.path.end(), segs.begin(), segs.end());
    out.push_back(std::move(imp));
  }
}

// Appends items to tree_.items in document order; an item's index is its position in that vector.
class Builder {
 public:
  Builder(std::string_view text, ItemTree& tree) : text_(text), tree_(tree) {}

  // `parent` is the index of the enclosing item (-1 at the file root). `in_trait_or_impl` marks
  // associated items, whose default visibility differs.
  void collect(TSNode container, std::int32_t parent, bool in_trait_or_impl) {
    for_each_named_child_with_trivia(container, [&](TSNode child, const std::vector<TSNode>& trivia) {
      item(child, trivia, parent, in_trait_or_impl);
    });
  }

 private:
  // Callers keep indices, not references, into tree_.items, because push_back may reallocate the
  // vector.
  std::int32_t add(Item item) {
    tree_.items.push_back(std::move(item));
    return static_cast<std::int32_t>(tree_.items.size() - 1);
  }

  // `trivia`: the attributes and comments right before the node.
  Item named(TSNode node, const std::vector<TSNode>& trivia, ItemKind k, std::int32_t parent,
             bool public_by_default) {
    // Fills the fields common to all named items; the caller adds the fields specific to each
    // kind.
    Item it;
    if (!trivia.empty()) it.doc = doc_comment_range(trivia, text_);
    it.kind = k;
    it.parent = parent;
    TSNode name = field(node, Field::kName);
    it.name = std::string(text_of(name, text_));
    it.focus = range_of(name);
    it.full = range_of(node);
    it.signature_end = signature_end(node);
    // Trait items, enum variants and variant fields pass true. Everything else takes its
    // visibility from its own modifier.
    it.visibility = public_by_default ? Visibility::kPublic : visibility_of(node, text_);
    it.cfg = cfg_predicates(trivia, text_);
    it.doc_hidden = doc_hidden(trivia, text_);
    return it;
  }

  // `#[derive(Clone, fmt::Debug)]` on a type: an impl of each trait for it, with no items of its
  // own (the trait's are the type's), after the type's own items. What a derive generates is not
  // read; that the type implements the trait is what method lookup and `Type::default()` need.
  void derives(const std::vector<TSNode>& trivia, std::int32_t parent, const Item& adt) {
    for (TSNode t : trivia) {
      if (kind(t) != Kind::kAttributeItem) continue;
      TSNode attr = child_of_kind(t, Kind::kAttribute);
      auto parts = named_children(attr);
      if (parts.empty() || text_of(parts.front(), text_) != "derive") continue;
      TSNode args = field(attr, Field::kArguments);
      std::string_view list = text_of(args, text_);
      // Only a parenthesised list is read.
      if (list.size() < 2 || list.front() != '(' || list.back() != ')') continue;
      const std::uint32_t base = range_of(args).start;
      std::size_t at = 1;
      // Splits the text between the parentheses at commas and trims each piece. For `(Clone,
      // fmt::Debug)`, Clone sits at offsets 1..6 and fmt::Debug at 8..18 of the list. A trailing
      // comma ends the loop, and an empty middle piece is skipped.
      while (at < list.size() - 1) {
        std::size_t end = list.find(',', at);
        // The last piece runs up to, but not through, the closing parenthesis.
        if (end == std::string_view::npos || end > list.size() - 1) end = list.size() - 1;
        std::size_t first = at, last = end;
        while (first < last && std::isspace(static_cast<unsigned char>(list[first]))) ++first;
        while (last > first && std::isspace(static_cast<unsigned char>(list[last - 1]))) --last;
        at = end + 1;
        std::vector<std::string> path;
        std::string_view written = list.substr(first, last - first);
        bool valid = !written.empty();
        // Splits the piece at `::`. Every segment must consist of letters, digits or underscores,
        // and may be empty only as the first segment of `::a`. So `::core::fmt::Debug` gives ["",
        // core, fmt, Debug], while `Clone<T>` or `a::` is rejected.
        for (std::size_t s = 0; valid && s <= written.size();) {
          std::size_t sep = written.find("::", s);
          std::string_view segment =
              written.substr(s, sep == std::string_view::npos ? std::string_view::npos : sep - s);
          // A leading `::` is an empty first segment, as paths write it.
          valid =
              std::all_of(segment.begin(), segment.end(),
                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }) &&
              (!segment.empty() || (s == 0 && sep == 0));
          path.emplace_back(segment);
          if (sep == std::string_view::npos) break;
          s = sep + 2;
        }
        // A piece that is not a plain path adds no impl.
        if (!valid || path.back().empty()) continue;
        Item impl;
        impl.kind = ItemKind::kImpl;
        impl.parent = parent;
        // The impl shares the type's cfg, so it is switched off together with the type.
        impl.cfg = adt.cfg;
        impl.full = range_of(t);
        // The focus is the trait's text inside the attribute: the argument list's start plus the
        // trimmed piece's bounds.
        impl.focus =
            TextRange{base + static_cast<std::uint32_t>(first), base + static_cast<std::uint32_t>(last)};
        // The self type is the type's bare name, without its generic parameters.
        impl.impl_self = {adt.name};
        impl.impl_trait = std::move(path);
        add(std::move(impl));
      }
    }
  }

  // Records the body's shape on the stored owner and adds one field item per field, each with
  // `owner` as its parent.
  void fields(TSNode body, std::int32_t owner, Item& owner_item, bool public_by_default) {
    Kind k = kind(body);
    // Braced fields `{ a: T }` keep their own names and modifiers, or are public when
    // `public_by_default` is set.
    if (k == Kind::kFieldDeclarationList) {
      owner_item.shape = Shape::kRecord;
      tree_.items[owner].shape = Shape::kRecord;
      for_each_named_child_with_trivia(body, [&](TSNode f, const std::vector<TSNode>& trivia) {
        if (kind(f) == Kind::kFieldDeclaration)
          add(named(f, trivia, ItemKind::kField, owner, public_by_default));
      });
    } else if (k == Kind::kOrderedFieldDeclarationList) {
      tree_.items[owner].shape = Shape::kTuple;
      // Tuple fields are named by position: "0", "1", and so on.
      std::uint32_t index = 0;
      // Each tuple field is a type, possibly after a visibility and attributes: those written
      // before the visibility (`#[cfg(x)] pub u32`) are the field's too.
      TSNode before{};
      // The trivia before a visibility modifier, kept for the type that follows it.
      std::vector<TSNode> held;
      for_each_named_child_with_trivia(body, [&](TSNode type, const std::vector<TSNode>& trivia) {
        TSNode previous = std::exchange(before, type);
        Kind kk = kind(type);
        // A visibility modifier is not a field; the field it belongs to is the next type.
        if (kk == Kind::kVisibilityModifier) {
          held = trivia;
          return;
        }
        // Comments and attributes between fields are skipped here and reach the next type as its
        // trivia.
        if (is_trivia(kk)) return;
        std::vector<TSNode> attributes = std::move(held);
        // A moved-from vector is left in a valid but unspecified state, so it is cleared before
        // the next field uses it.
        held.clear();
        attributes.insert(attributes.end(), trivia.begin(), trivia.end());
        Item f;
        f.kind = ItemKind::kField;
        f.parent = owner;
        f.name = std::to_string(index++);
        f.focus = range_of(type);
        f.full = range_of(type);
        f.cfg = cfg_predicates(attributes, text_);
        // The field's full range then starts at its modifier. Plain `pub` is public, and any
        // `pub(...)` is restricted here, `pub(self)` included.
        if (kind(previous) == Kind::kVisibilityModifier) {
          f.full.start = range_of(previous).start;
          std::string_view vt = text_of(previous, text_);
          f.visibility = vt == "pub" ? Visibility::kPublic : Visibility::kRestricted;
        } else {
          f.visibility = public_by_default ? Visibility::kPublic : Visibility::kPrivate;
        }
        add(std::move(f));
      });
    } else {
      // No body, or one of another kind, gives a unit shape and no fields.
      tree_.items[owner].shape = Shape::kUnit;
    }
  }

  // Dispatches on the node's kind; kinds not listed add nothing. `assoc` is true inside trait and
  // impl bodies.
  void item(TSNode node, const std::vector<TSNode>& trivia, std::int32_t parent, bool assoc) {
    Kind k = kind(node);
    switch (k) {
      case Kind::kFunctionItem:
      case Kind::kFunctionSignatureItem: {
        // Only a trait's functions are public by default; an impl's methods use their own
        // modifier.
        Item it = named(node, trivia, ItemKind::kFunction, parent,
                        assoc && parent >= 0 && tree_.items[parent].kind == ItemKind::kTrait);
        it.has_self_param = !is_null(self_param_of(field(node, Field::kParameters)));
        add(std::move(it));
        break;
      }
      case Kind::kStructItem:
      case Kind::kUnionItem: {
        Item it =
            named(node, trivia, k == Kind::kStructItem ? ItemKind::kStruct : ItemKind::kUnion, parent, false);
        // The struct is added before its fields so that they can take its index. Derived impls
        // come after the fields and are siblings of the struct, with the same parent.
        std::int32_t index = add(it);
        fields(field(node, Field::kBody), index, it, false);
        derives(trivia, parent, it);
        break;
      }
      case Kind::kEnumItem: {
        Item it = named(node, trivia, ItemKind::kEnum, parent, false);
        std::int32_t index = add(it);
        for_each_named_child_with_trivia(
            field(node, Field::kBody), [&](TSNode v, const std::vector<TSNode>& variant_trivia) {
              if (kind(v) != Kind::kEnumVariant) return;
              // Variants are children of the enum and are always public, as are the fields of each
              // variant.
              Item vi = named(v, variant_trivia, ItemKind::kVariant, index, true);
              // Unit unless fields() finds a body; fields() writes the stored variant by index.
              vi.shape = Shape::kUnit;
              std::int32_t vindex = add(vi);
              fields(field(v, Field::kBody), vindex, vi, true);
            });
        derives(trivia, parent, it);
        break;
      }
      case Kind::kConstItem: {
        // Constants are public by default in any trait or impl body, not only in a trait's.
        add(named(node, trivia, ItemKind::kConst, parent, assoc));
        break;
      }
      case Kind::kStaticItem: {
        add(named(node, trivia, ItemKind::kStatic, parent, false));
        break;
      }
      case Kind::kTypeItem:
      case Kind::kAssociatedType: {
        // Only an associated type inside a trait or impl body is public by default; a plain `type`
        // alias uses its modifier.
        add(named(node, trivia, ItemKind::kTypeAlias, parent, assoc && k == Kind::kAssociatedType));
        break;
      }
      case Kind::kTraitItem: {
        std::int32_t index = add(named(node, trivia, ItemKind::kTrait, parent, false));
        // The trait's items become its children, marked as associated.
        collect(field(node, Field::kBody), index, true);
        break;
      }
      case Kind::kImplItem: {
        // An impl has no name; its focus is its self type.
        Item it;
        it.kind = ItemKind::kImpl;
        it.parent = parent;
        it.cfg = cfg_predicates(trivia, text_);
        it.doc_hidden = doc_hidden(trivia, text_);
        it.full = range_of(node);
        it.signature_end = signature_end(node);
        TSNode type = field(node, Field::kType);
        it.focus = range_of(type);
        it.impl_self = path_segments(type, text_);
        // `impl<T> [T]`: the slice as one segment no path can name.
        if (kind(type) == Kind::kArrayType && is_null(field(type, Field::kLength))) it.impl_self = {"[]"};
        // `impl<T: ?Sized> *const T`: raw pointers of pointees of any type.
        if (kind(type) == Kind::kPointerType && kind(field(type, Field::kType)) == Kind::kTypeIdentifier)
          it.impl_self = {is_null(child_of_kind(type, Kind::kMutableSpecifier)) ? "*const" : "*mut"};
        it.impl_self_args = self_argument_shapes(node, type, text_);
        // For `impl<T> Tr for T` the self type is a single identifier. impl_for_param is set when
        // that identifier is one of the impl's type parameters. The parameter's bounds are then
        // gathered from `<T: A + B>` and from where clauses, dropping lifetimes and `?Sized` and
        // keeping a generic bound such as `Into<U>` by its path.
        if (kind(type) == Kind::kTypeIdentifier) {
          std::string_view param = text_of(type, text_);
          auto params = type_parameter_names(node, text_);
          it.impl_for_param = std::find(params.begin(), params.end(), param) != params.end();
          auto bounds_of = [&](TSNode left, TSNode bounds) {
            if (!it.impl_for_param || text_of(left, text_) != param) return;
            for (TSNode b : named_children(bounds)) {
              Kind bk = kind(b);
              if (bk == Kind::kLifetime || bk == Kind::kRemovedTraitBound) continue;
              it.impl_param_bounds.push_back(
                  path_segments(bk == Kind::kGenericType ? field(b, Field::kType) : b, text_));
            }
          };
          for (TSNode p : named_children(field(node, Field::kTypeParameters))) {
            if (kind(p) == Kind::kConstrainedTypeParameter)
              bounds_of(field(p, Field::kLeft), field(p, Field::kBounds));
          }
          for (TSNode pred : named_children(child_of_kind(node, Kind::kWhereClause))) {
            if (kind(pred) == Kind::kWherePredicate)
              bounds_of(field(pred, Field::kLeft), field(pred, Field::kBounds));
          }
        }
        TSNode trait = field(node, Field::kTrait);
        if (!is_null(trait)) {
          it.impl_trait = path_segments(trait, text_);
          // A trait path that does not read still marks the impl as a trait impl.
          if (it.impl_trait.empty()) it.impl_trait.push_back("<unknown>");
        }
        // A cheap text check before the impl's second child (index 1) is compared with `!`; on a
        // match, the trait path becomes a single marker segment.
        if (text_of(node, text_).find('!') != std::string_view::npos) {
          // `impl !Trait for T`: a negative impl adds no items; keep it out of method lookup.
          TSNode first = ts_node_child(node, 1);
          if (text_of(first, text_) == "!") it.impl_trait.assign(1, "<negative>");
        }
        std::int32_t index = add(std::move(it));
        collect(field(node, Field::kBody), index, true);
        break;
      }
      case Kind::kModItem: {
        Item it = named(node, trivia, ItemKind::kModule, parent, false);
        // True for `mod m { ... }` and false for `mod m;`.
        it.inline_body = !is_null(field(node, Field::kBody));
        it.has_attributes = std::any_of(trivia.begin(), trivia.end(),
                                        [](TSNode t) { return kind(t) == Kind::kAttributeItem; });
        it.path_attr = path_attribute(trivia, text_);
        // For modules, macro_export records `#[macro_use]`.
        it.macro_export = has_attribute(trivia, text_, "macro_use");
        std::int32_t index = add(std::move(it));
        // Only an inline module's items are walked here, with the module as their parent.
        if (!is_null(field(node, Field::kBody))) collect(field(node, Field::kBody), index, false);
        break;
      }
      case Kind::kUseDeclaration: {
        Item it;
        it.kind = ItemKind::kUse;
        it.parent = parent;
        it.cfg = cfg_predicates(trivia, text_);
        it.full = range_of(node);
        it.visibility = visibility_of(node, text_);
        it.imports = flatten_use_tree(field(node, Field::kArgument), text_);
        add(std::move(it));
        break;
      }
      case Kind::kExternCrateDeclaration: {
        Item it = named(node, trivia, ItemKind::kExternCrate, parent, false);
        // `extern crate self as x;` has no name field, so it is named "self" and its focus is the
        // `self` keyword.
        TSNode self = child_of_kind(node, Kind::kSelf);
        if (it.name.empty() && !is_null(self)) it.name = "self";
        if (is_null(field(node, Field::kName))) {
          it.focus = range_of(self);
          it.name = "self";
        }
        TSNode alias = field(node, Field::kAlias);
        if (!is_null(alias)) {
          it.extern_alias = std::string(text_of(alias, text_));
          // When an alias is present, the focus moves to it.
          it.focus = range_of(alias);
        }
        it.macro_export = has_attribute(trivia, text_, "macro_use");
        add(std::move(it));
        break;
      }
      case Kind::kMacroDefinition: {
        Item it = named(node, trivia, ItemKind::kMacroRules, parent, false);
        it.macro_export = has_attribute(trivia, text_, "macro_export");
        // The rules: from the delimiter after the name through the last closing one.
        TSNode name = field(node, Field::kName);
        // The rules' range runs from the first opening delimiter after the name through the last
        // closing delimiter among the node's children. For `macro_rules! m { ... }` that is the
        // outer braces.
        std::vector<TSNode> parts = children(node);
        for (TSNode c : parts) {
          Kind t = kind(c);
          if (ts_node_start_byte(c) < ts_node_end_byte(name)) continue;
          if (t == Kind::kTokLBrace || t == Kind::kTokLParen || t == Kind::kTokLBracket) {
            it.macro_args.start = range_of(c).start;
            break;
          }
        }
        for (auto c = parts.rbegin(); c != parts.rend(); ++c) {
          Kind t = kind(*c);
          if (t == Kind::kTokRBrace || t == Kind::kTokRParen || t == Kind::kTokRBracket) {
            it.macro_args.end = range_of(*c).end;
            break;
          }
        }
        // If the delimiters are not found in this order, the range is left empty.
        if (it.macro_args.end < it.macro_args.start) it.macro_args = {};
        add(std::move(it));
        break;
      }
      case Kind::kMacroInvocation: {
        std::vector<std::string> path = path_segments(field(node, Field::kMacro), text_);
        TSNode args = child_of_kind(node, Kind::kTokenTree);
        // A call without a readable path or without a token tree adds nothing.
        if (path.empty() || is_null(args)) return;
        // An item-position `include!("f.rs")` becomes an include item holding the path. A path
        // that does not read as a plain literal drops the call entirely.
        if (path.size() == 1 && path.front() == "include") {
          auto value = string_literal_value(child_of_kind(args, Kind::kStringLiteral), text_);
          if (!value) return;
          Item it;
          it.kind = ItemKind::kInclude;
          it.parent = parent;
          it.cfg = cfg_predicates(trivia, text_);
          it.full = range_of(node);
          it.path_attr = std::move(value);
          add(std::move(it));
          return;
        }
        Item it;
        it.kind = ItemKind::kMacroCall;
        it.parent = parent;
        it.cfg = cfg_predicates(trivia, text_);
        it.full = range_of(node);
        it.focus = range_of(field(node, Field::kMacro));
        it.macro_path = std::move(path);
        // The arguments' range is the whole token tree, with its delimiters.
        it.macro_args = range_of(args);
        add(std::move(it));
        break;
      }
      case Kind::kExpressionStatement: {
        // `m!(...);` among items may read as a statement.
        TSNode inner = ts_node_named_child(node, 0);
        // The statement's trivia is handed on, so the call keeps its attributes.
        if (kind(inner) == Kind::kMacroInvocation) item(inner, trivia, parent, assoc);
        break;
      }
      case Kind::kForeignModItem: {
        // The items of an `extern` block are added at the block's own level, with the same parent,
        // and are not marked as associated.
        collect(field(node, Field::kBody), parent, false);
        break;
      }
      case Kind::kDeclarationList: {
        // A nested declaration list is walked in place, keeping the same parent and `assoc`.
        collect(node, parent, assoc);
        break;
      }
      default:
        break;
    }
  }

  std::string_view text_;
  ItemTree& tree_;
};

}  // namespace

// For an impl on a generic type, gives one shape per non-lifetime type argument. A shape is "_"
// (any), "&" or "&mut", "()" for a tuple or unit, "[]" for an array, a primitive's text, the last
// path segment of a named type, or kForwardedParameter. `impl<T> Tr for Foo<T, u8>` gives ["_",
// "u8"]. If every shape is "_", as in `impl<T> Foo<T>`, the result is empty.
std::vector<std::string> self_argument_shapes(TSNode impl, TSNode self_type, std::string_view text) {
  if (kind(self_type) != Kind::kGenericType) return {};
  std::vector<std::string_view> params = type_parameter_names(impl, text);
  // A const parameter (`impl<const N: usize> A<N>`) takes any value as a type parameter any type.
  for (TSNode p : named_children(field(impl, Field::kTypeParameters))) {
    // A const parameter counts as a parameter, so `A<N>` gives "_" for N.
    if (kind(p) == Kind::kConstParameter) params.push_back(text_of(field(p, Field::kName), text));
  }
  // The parameters bounded by the impl's own trait (`impl<I: Iterator> Iterator for Box<I>`).
  std::vector<std::string_view> forwarded;
  const std::vector<std::string> trait = path_segments(field(impl, Field::kTrait), text);
  auto bounds_of = [&](TSNode left, TSNode bounds) {
    // An inherent impl forwards no parameters.
    if (trait.empty() || kind(left) != Kind::kTypeIdentifier) return;
    for (TSNode b : named_children(bounds)) {
      auto path = path_segments(kind(b) == Kind::kGenericType ? field(b, Field::kType) : b, text);
      // Only the last segments are compared, so `I: std::iter::Iterator` matches an impl of
      // `Iterator`.
      if (!path.empty() && path.back() == trait.back()) forwarded.push_back(text_of(left, text));
    }
  };
  for (TSNode p : named_children(field(impl, Field::kTypeParameters))) {
    if (kind(p) == Kind::kConstrainedTypeParameter)
      bounds_of(field(p, Field::kLeft), field(p, Field::kBounds));
  }
  for (TSNode pred : named_children(child_of_kind(impl, Kind::kWhereClause))) {
    if (kind(pred) == Kind::kWherePredicate)
      bounds_of(field(pred, Field::kLeft), field(pred, Field::kBounds));
  }
  std::vector<std::string> out;
  bool any = false;
  for (TSNode a : named_children(field(self_type, Field::kTypeArguments))) {
    Kind k = kind(a);
    if (k == Kind::kLifetime) continue;
    std::string shape = "_";
    if (k == Kind::kReferenceType) {
      shape = is_null(child_of_kind(a, Kind::kMutableSpecifier)) ? "&" : "&mut";
    } else if (k == Kind::kTupleType || k == Kind::kUnitType) {
      shape = "()";
    } else if (k == Kind::kArrayType) {
      shape = "[]";
    } else if (k == Kind::kPrimitiveType) {
      shape = std::string(text_of(a, text));
    } else if (k == Kind::kTypeIdentifier || k == Kind::kScopedTypeIdentifier || k == Kind::kGenericType) {
      auto segments = path_segments(a, text);
      bool param = k == Kind::kTypeIdentifier &&
                   std::find(params.begin(), params.end(), text_of(a, text)) != params.end();
      if (!param && !segments.empty()) shape = segments.back();
      if (param && std::find(forwarded.begin(), forwarded.end(), text_of(a, text)) != forwarded.end())
        shape = std::string(kForwardedParameter);
    }
    any = any || shape != "_";
    out.push_back(std::move(shape));
  }
  // All "_" asks nothing of the arguments, so the empty list stands for that.
  if (!any) out.clear();
  return out;
}

// The offset where a declaration's signature stops: the start of its block body, or the end of the
// whole declaration when there is no body. Tuple and unit structs and variants (`struct S(u8);`)
// also end at the declaration's end. build_item_tree uses it to slice an impl's or a trait's
// header.
std::uint32_t signature_end(TSNode decl) {
  TSNode body = field(decl, Field::kBody);
  if (is_null(body)) return range_of(decl).end;
  switch (kind(decl)) {
    case Kind::kFunctionItem:
    case Kind::kTraitItem:
    case Kind::kImplItem:
    case Kind::kModItem:
    case Kind::kEnumItem:
    case Kind::kUnionItem:
      return range_of(body).start;
    case Kind::kStructItem:
    case Kind::kEnumVariant:
      return kind(body) == Kind::kFieldDeclarationList ? range_of(body).start : range_of(decl).end;
    default:
      return range_of(decl).end;
  }
}

// One string per segment. A leading `::` becomes an empty first segment, and generic arguments are
// dropped. `::std::fmt::Debug` gives ["", std, fmt, Debug]. Any part that does not read makes the
// whole result empty.
std::vector<std::string> path_segments(TSNode node, std::string_view text) {
  switch (kind(node)) {
    case Kind::kIdentifier:
    case Kind::kTypeIdentifier:
    case Kind::kCrate:
    case Kind::kSelf:
    case Kind::kSuper:
    case Kind::kMetavariable:
    case Kind::kPrimitiveType:
      return {std::string(text_of(node, text))};
    case Kind::kScopedIdentifier:
    case Kind::kScopedTypeIdentifier: {
      std::vector<std::string> out;
      TSNode path = field(node, Field::kPath);
      if (!is_null(path)) {
        out = path_segments(path, text);
        if (out.empty()) return {};
      } else if (text_of(node, text).starts_with("::")) {
        out.emplace_back();
      }
      TSNode name = field(node, Field::kName);
      if (is_null(name)) return {};
      out.emplace_back(text_of(name, text));
      return out;
    }
    case Kind::kGenericType:
    case Kind::kGenericTypeWithTurbofish:
      return path_segments(field(node, Field::kType), text);
    default:
      return {};
  }
}

std::vector<UseImport> flatten_use_tree(TSNode argument, std::string_view text) {
  std::vector<UseImport> out;
  flatten_use(argument, {}, text, out);
  return out;
}

// Walks the root with parent -1, then sets no_std and the structure hash.
ItemTree build_item_tree(const SyntaxTree& tree) {
  ItemTree out;
  Builder builder(tree.text(), out);
  builder.collect(tree.root(), -1, false);
  out.items.shrink_to_fit();
  for (TSNode c : named_children(tree.root())) {
    if (kind(c) != Kind::kInnerAttributeItem) continue;
    TSNode attr = child_of_kind(c, Kind::kAttribute);
    // Only an inner attribute whose whole text is `no_std` counts.
    if (text_of(attr, tree.text()) == "no_std") out.no_std = true;
  }
  // Item ranges and doc comments are never added, so moving items or editing bodies and comments
  // leaves the hash unchanged, while names, kinds, parents, flags, cfgs, imports, impl paths and
  // macro texts change it.
  Hasher h;
  h.add(std::uint64_t{out.no_std});
  for (const Item& it : out.items) {
    h.add(static_cast<std::uint64_t>(it.kind));
    // Adding one maps the root's parent -1 to 0 before the unsigned cast.
    h.add(static_cast<std::uint64_t>(it.parent + 1));
    h.add(it.name);
    h.add(static_cast<std::uint64_t>(it.visibility) | (static_cast<std::uint64_t>(it.shape) << 8) |
          (std::uint64_t{it.inline_body} << 16) | (std::uint64_t{it.has_attributes} << 17) |
          (std::uint64_t{it.macro_export} << 18) | (std::uint64_t{it.has_self_param} << 19));
    // An absent value hashes as the one-byte string "\x01", so it differs from a present empty
    // one.
    h.add(it.path_attr.value_or("\x01"));
    h.add(it.extern_alias.value_or("\x01"));
    for (const std::string& c : it.cfg) h.add(c);
    // The count after a list marks where the list ends, so a string cannot slide from one list
    // into the next field unnoticed.
    h.add(static_cast<std::uint64_t>(it.cfg.size()));
    for (const UseImport& imp : it.imports) {
      for (const std::string& s : imp.path) h.add(s);
      h.add(imp.alias.value_or("\x01"));
      h.add(static_cast<std::uint64_t>(imp.glob) | (static_cast<std::uint64_t>(imp.is_self) << 1));
    }
    h.add(static_cast<std::uint64_t>(it.imports.size()));
    for (const std::string& s : it.impl_self) h.add(s);
    // A separator between impl_self and impl_trait, so a segment cannot move from one list to the
    // other without changing the hash.
    h.add(std::string_view("\x02"));
    for (const std::string& s : it.impl_trait) h.add(s);
    // What a blanket impl asks of its parameter decides which types it applies to.
    for (const auto& bound : it.impl_param_bounds) {
      for (const std::string& s : bound) h.add(s);
      h.add(std::string_view("\x03"));
    }
    h.add(static_cast<std::uint64_t>(it.impl_for_param));
    // What a macro call writes depends on its arguments and on the rules it is matched against.
    for (const std::string& s : it.macro_path) h.add(s);
    if (it.kind == ItemKind::kMacroCall || it.kind == ItemKind::kMacroRules)
      h.add(std::string_view(tree.text()).substr(it.macro_args.start, it.macro_args.length()));
    // A call among an impl's or a trait's items is expanded inside a copy of its header.
    if (it.kind == ItemKind::kMacroCall && it.parent >= 0) {
      const Item& block = out.items[it.parent];
      // The header is added only when signature_end lies past the block's start and within the
      // text.
      if ((block.kind == ItemKind::kImpl || block.kind == ItemKind::kTrait) &&
          block.signature_end > block.full.start && block.signature_end <= tree.text().size())
        h.add(std::string_view(tree.text()).substr(block.full.start, block.signature_end - block.full.start));
    }
  }
  // An equal hash means equal structure for everything hashed above.
  out.structure_hash = h.value();
  return out;
}

}  // namespace kovix::rust_engine
