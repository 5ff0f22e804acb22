#pragma once
// The words the semantic layers and the questions share: kinds of symbols and places to go to, a
// file as a question reads it, what a name stands for, a name at an offset, and light types.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rust_engine/def/database.hpp"

namespace kovix::rust_engine {

enum class SymbolKind : std::uint8_t {
  kModule,
  kStruct,
  kUnion,
  kEnum,
  kVariant,
  kField,
  kFunction,
  kMethod,
  kConst,
  kStatic,
  kTrait,
  kTypeAlias,
  kMacro,
  kLocal,
  kSelfParam,
  kValueParam,
  kLabel,
  kLifetime,
  kTypeParam,
  kConstParam,
  kBuiltinType,
  kSelfType,
};

// A place to go to: the whole declaration and, where it has one, its name.
struct NavigationTarget {
  FileId file = 0;
  TextRange full_range;
  std::optional<TextRange> focus_range;
  std::string name;
  SymbolKind kind = SymbolKind::kLocal;
  friend bool operator==(const NavigationTarget&, const NavigationTarget&) = default;
};

struct ExpandedFile;

// A file's text with a tree of it: the stored parse, or a patched copy (completion parses the
// text with a placeholder name at the cursor).
struct FileView {
  FileId file = 0;
  std::string_view text;
  TSNode root{};
  bool stored = true;                      // the stored parse, whose item tree ranges match
  std::shared_ptr<const SyntaxTree> keep;  // holds the tree the nodes point into
  // Set on the reading with the standard macros' arguments as expressions (macro_args.hpp), whose
  // offsets are the stored parse's.
  std::shared_ptr<const ExpandedFile> expanded = nullptr;
};

FileView view_of(const Db& db, FileId file);

// What a name stands for and where it is declared.
struct Symbol {
  SymbolKind kind = SymbolKind::kLocal;
  NavigationTarget nav;
  std::optional<Def> def;  // items and modules of the def maps
  // Found by its name alone, inside a macro call that is not expanded: good for references and
  // renames, a guess for anything that needs its type.
  bool by_name = false;
  // Reached through `use x as y`: `nav` is the alias `y` (what references and renames follow),
  // `def` the item `x` (where its definition is).
  bool alias = false;
  // A declaration that is no item in what a macro call among items wrote (a local, a parameter),
  // `nav` being placed on the call's token it came from: where it stands in the expansion, which
  // its type is read from.
  struct Written {
    FileId file = 0;
    TextRange full, focus;
  };
  std::optional<Written> written;
};

// A name at an offset: a name token, or a name a format string captures (`{name}`, no token).
struct NameAt {
  TextRange range;
  TSNode token{};
  std::optional<Symbol> symbol;
};

// One symbol, whichever way it was reached: same file and same declaration.
bool same_symbol(const Symbol& a, const Symbol& b);

// A light type: the text to show (empty when not fully known) and the struct, enum or union whose
// fields and methods apply, through any references: an item of the def maps, or one declared in a
// block (which no item tree holds). A type known only by its traits (a type parameter, `impl
// Trait`, `dyn Trait`, `Self` in a trait) has those traits and their supertraits as bounds.
struct Ty {
  std::string text;
  std::optional<ItemRef> adt;
  int refs = 0;
  std::optional<Symbol> local = std::nullopt;
  std::vector<Symbol> bounds = {};
  // What the type holds where it is known: the items of an array, slice, `Vec` or range; the
  // elements of a tuple; the value a `Box`, `Rc` or `Arc` points to (fields and methods are looked
  // up there after the pointer's own).
  std::shared_ptr<const Ty> elem = nullptr;
  std::shared_ptr<const std::vector<Ty>> tuple = nullptr;
  std::shared_ptr<const Ty> deref = nullptr;
  // The type arguments written or found for `adt` (`Option<u8>`: u8), in order; empty when none is
  // known. Each may itself be unknown.
  std::vector<Ty> args = {};
  // A closure's return type where its body's type is known (a closure has no type to name).
  std::shared_ptr<const Ty> ret = nullptr;
  // A raw pointer's pointee (`*const T`: T).
  std::shared_ptr<const Ty> pointee = nullptr;
  // An integer or float literal's type that no use has decided yet: `text` is its fallback (`i32`,
  // `f64`), which holds only when nothing else constrains the value.
  // Where the type is a type parameter inside its own item: the parameter, whose bounds' trait
  // arguments (`T: AsRef<[u8]>`) its trait methods' signatures take.
  std::optional<Symbol> param = std::nullopt;
  enum class Open : std::uint8_t { kNo, kInt, kFloat };
  Open open = Open::kNo;
  bool known() const { return !text.empty(); }
  bool has_adt() const { return adt || local; }
  bool has_members() const { return adt || local || !bounds.empty() || deref; }
};

// Whether a literal's type somewhere in the type waits for a use to decide it.
bool undecided(const Ty& ty);
// The type with every literal's type that is still open taken at its fallback.
Ty decided(Ty ty);

}  // namespace kovix::rust_engine
