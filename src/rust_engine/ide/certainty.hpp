#pragma once
// Whether what the engine read around a place is all the compiler would read there: the findings
// that say something is missing (a name, a method, a field) hold only where it is. Every answer is
// "read whole" or "perhaps not"; the latter silences the finding.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rust_engine/sema/infer.hpp"

namespace kovix::rust_engine::findings {

class Certainty {
 public:
  Certainty(const Db& db, const sema::Infer& infer) : db_(db), infer_(infer) {}

  // Whether a value or type name that resolves to nothing at `at` is unknown to the compiler
  // too: the body reads as the compiler reads it, no block around it imports with a glob, and the
  // module's names and the preludes are read whole.
  bool names_read(TSNode at);
  // The same for a macro's name: the textual scopes of the modules around too, and the standard
  // library's macros.
  bool macros_read(TSNode at);
  // Whether the body (function, constant or static) around `at` reads as the compiler reads it: no
  // syntax error, no macro call but the standard ones, no `cfg` inside, and no attribute on it or
  // on the items around it that a procedural macro could rewrite it with. Items in a signature are
  // judged by their item alone.
  bool body_read(TSNode at);
  // Whether a module's own names are all read: its items with their macro calls expanded, its
  // globs resolving into modules (or enums) read whole, and, outside the standard library, no
  // attribute or derive that could write more items.
  bool module_read(CrateId crate, ModuleId module);
  // Whether the compiler says no more of a name's uses than of its declaration at `at`: the name
  // of an import that failed, or of an item or local whose `cfg` decides whether it exists.
  bool quiet_name(TSNode at, std::string_view name);
  // The same for a name looked for in a module: one of its failed imports or missing module
  // files would have brought it, or a `cfg` decides whether an item or import of it exists.
  bool quiet_member(CrateId crate, ModuleId module, std::string_view name);
  // Whether a macro of that name is defined anywhere the engine reads outside the standard
  // library, or re-exported by the library's roots from a crate it does not read: the compiler
  // may reach it by a scope the engine does not follow.
  bool macro_declared(std::string_view name);

  // Whether the items a type's impls give it are all known: the crates writing them have their
  // macro calls expanded, and outside the standard library the type has no attribute or derive
  // that writes more and `name` (the item looked for) is declared nowhere in its crate.
  bool type_items_read(ItemRef adt, std::string_view name);
  // Whether a struct's, union's or variant's fields are all known: no field or owner is decided
  // by a `cfg` or written by an attribute.
  bool fields_read(ItemRef owner);
  // Whether a trait's items are all known (its crate's macro calls expanded).
  bool trait_items_read(ItemRef trait);
  // Whether every macro call among the items of a crate's modules, impls and traits was expanded.
  bool crate_expanded(CrateId crate);
  // Whether the inherent impls of a primitive type (by the key its impls are filed under: `str`,
  // `i32`, `[]`) are all read.
  bool primitive_items_read(std::string_view key);
  // Whether a crate is the standard library's.
  bool is_sysroot(CrateId crate) const;
  // Whether what a type has may differ between releases of the standard library: the type is the
  // library's, or it implements a library trait that gains methods (`Iterator`), beyond those
  // the standard derives write and the like.
  bool leans_on_library(ItemRef adt);

 private:
  bool operand_of_library_rules(TSNode call, const Symbol& macro) const;
  // The module's scopes of `names_read` and `macros_read`, without the body.
  bool module_scopes_read(TSNode at, bool macros);
  bool item_attributes_plain(ItemRef item);
  bool attributes_plain(TSNode node, std::string_view text) const;
  std::optional<sema::ModuleCtx> module_of(TSNode at) const;
  const std::vector<CrateData>& crates() const;
  // The names a module's failed imports would have brought in.
  const std::set<std::string, std::less<>>& failed_imports(CrateId crate, ModuleId module);
  // Whether the grammar read all of a file's items: no syntax error among them hides one.
  bool items_parsed(FileId file);
  // Whether every macro call among a file's items (those `cfg` keeps) was expanded.
  bool file_expanded(FileId file);
  // Whether a file declares an item or field named `name` anywhere, in function bodies too, or
  // has it in a macro's tokens.
  bool declares(FileId file, std::string_view name);
  // Whether the files of a type's declaration and inherent impls have their macro calls expanded.
  bool impls_read(const std::vector<ImplSite>* sites, std::optional<ItemRef> adt);

  const Db& db_;
  const sema::Infer& infer_;
  std::map<std::pair<CrateId, ModuleId>, bool> modules_;
  std::set<std::pair<CrateId, ModuleId>> visiting_;
  std::map<std::pair<CrateId, ModuleId>, std::set<std::string, std::less<>>> failed_;
  std::map<std::uint32_t, bool> bodies_;  // by the body's start
  std::map<std::pair<CrateId, std::string>, bool> mentions_;
  std::map<CrateId, bool> expanded_;
  std::map<FileId, bool> files_;
  std::map<FileId, bool> parsed_;
  std::map<std::string, bool, std::less<>> macros_;
};

}  // namespace kovix::rust_engine::findings
