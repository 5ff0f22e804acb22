#pragma once
// Def maps: per crate, its module tree and the names in scope in each module (items, imports with
// groups, globs and renames, extern crates), computed from the item trees of the crate's files.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rust_engine/def/crate_graph.hpp"
#include "rust_engine/def/item_tree.hpp"
#include "rust_engine/syntax/text_range.hpp"

namespace kovix::rust_engine {

// The primitive types, which name resolution finds after every scope.
inline constexpr std::array<std::string_view, 17> kBuiltinTypes = {
    "bool", "char", "str", "i8",  "i16",  "i32",   "i64", "i128", "isize",
    "u8",   "u16",  "u32", "u64", "u128", "usize", "f32", "f64"};

bool is_builtin_type(std::string_view name);

using ModuleId = std::uint32_t;

// An item of a file's item tree.
struct ItemRef {
  FileId file = 0;
  std::uint32_t index = 0;
  friend bool operator==(const ItemRef&, const ItemRef&) = default;
  friend auto operator<=>(const ItemRef&, const ItemRef&) = default;
};

// What a name in a module scope stands for: a module of some crate, or an item.
struct Def {
  enum class Kind : std::uint8_t { kModule, kItem } kind = Kind::kItem;
  CrateId crate = 0;
  ModuleId module = 0;  // kModule
  ItemRef item;         // kItem
  friend bool operator==(const Def&, const Def&) = default;
};

struct ScopeEntry {
  Def def;
  Visibility visibility = Visibility::kPrivate;
  bool from_glob = false;
  // The `as name` of the import that brought the entry in, where the name is defined in this scope.
  std::optional<std::pair<ItemRef, std::uint32_t>> alias;
};

struct PerNs {
  std::optional<ScopeEntry> types, values, macros;
};

// A run of items of one file that belong to a module: the file's top level (parent -1) or the
// body of an inline module item.
struct ItemScope {
  FileId file = 0;
  std::int32_t parent = -1;
};

struct ModuleData {
  std::string name;
  std::optional<ModuleId> parent;
  std::map<std::string, ModuleId, std::less<>> children;
  std::optional<ItemRef> declaration;  // the `mod` item; none for the crate root and attached modules
  std::vector<ItemScope> sources;      // first: where the module is defined; then included files
  std::unordered_map<std::string, PerNs> scope;
  std::vector<ItemRef> impls;
  std::filesystem::path child_dir;  // where `mod x;` of this module looks for its files
  // A library module whose file exists but is not read yet (its scope is empty until it is).
  std::optional<FileId> unread;
  // The unread library files that this module's imports looked into without resolving, by the
  // name the import would bring in; under "" those its globs wait for (any name may come from
  // them): what would complete its scope. Sorted, each once.
  std::map<std::string, std::vector<FileId>, std::less<>> pending;
};

// A `mod x;` whose file does not exist.
struct UnresolvedModule {
  ItemRef declaration;
  std::vector<std::filesystem::path> candidates;
};

struct ExpansionFile;

struct DefMap {
  CrateId crate = 0;
  std::vector<ModuleData> modules;  // [0] is the crate root
  std::unordered_map<std::string, Def> extern_prelude;
  std::unordered_map<std::string, Def> macro_prelude;  // #[macro_use] extern crates
  // The module whose names every module of the crate sees last: `std::prelude::rust_2021` and the
  // like for the crate's edition (`core`'s for a `#![no_std]` crate); none without the library.
  std::optional<Def> prelude;
  std::vector<std::pair<FileId, ModuleId>> file_modules;  // the module whose items a file holds
  std::vector<UnresolvedModule> unresolved_modules;
  std::vector<std::pair<FileId, std::uint64_t>> inputs;  // the item trees read, with their hashes
  // The unread library files of the modules whose scopes resolving this crate's imports and
  // prelude looked into: what would make it more complete. Sorted, each once.
  std::vector<FileId> wants;
  // The files looked for that did not exist (module files before the one found, an include's): a
  // file that appears at one of these paths changes the map.
  std::vector<std::filesystem::path> missing;
  // The files its macro calls wrote (they live as long as a def map holds them).
  std::vector<std::shared_ptr<const ExpansionFile>> expansions;
  // What the macro calls among a trait's items write is read inside a copy of the trait's header,
  // the item 0 of its expansion, which defines no trait and adds no name: by trait, those copies in
  // the order the calls were expanded; by the file of a copy, its trait.
  std::map<ItemRef, std::vector<ItemRef>> trait_parts;
  std::unordered_map<FileId, ItemRef> part_traits;
  bool macros_expanded = false;  // computed with its macro calls expanded
  // The def maps of the crates it depends on (directly or not) that it was computed against: its
  // paths into them hold their module numbers, so it holds only beside those same maps.
  std::vector<std::pair<CrateId, std::weak_ptr<const DefMap>>> built_on;
  // How long computing it took and the text bytes of the files it read: what computing it again
  // over more of its files is expected to take.
  std::chrono::nanoseconds cost{0};
  std::size_t read_bytes = 0;
};

using DefMaps = std::vector<std::shared_ptr<const DefMap>>;
struct ExpansionRequest;

// What computing a def map reads of the database.
struct DefMapSources {
  std::function<const ItemTree*(FileId)> item_tree;                            // null for an unknown file
  std::function<std::optional<FileId>(const std::filesystem::path&)> file_id;  // files that exist
  std::function<const std::filesystem::path&(FileId)> path;
  // A library file known by path whose text is not read yet; null: none are.
  std::function<std::optional<FileId>(const std::filesystem::path&)> unread;
  std::function<std::string_view(FileId)> text;  // a file's text (empty for an unknown file)
  // Expands a macro call; null when it writes nothing. May be null: no macro is expanded.
  std::function<std::shared_ptr<const ExpansionFile>(const ExpansionRequest&)> expand;
  // Whether a crate's macro calls are expanded; null: every crate's.
  std::function<bool(CrateId)> expands_macros;
};

// The def map of a library crate whose root file is not read yet: a root module without items.
std::shared_ptr<const DefMap> unread_def_map(CrateId crate, FileId root, const std::filesystem::path& dir);

// Computes the def map of one crate; `others` holds the def maps of the crates it depends on
// (others[c] may be null for crates not computed yet or not depended on).
std::shared_ptr<const DefMap> compute_def_map(const CrateGraph& graph, CrateId crate,
                                              const DefMapSources& sources, const DefMaps& others);

// What resolving a path at module level reads: the modules of every crate, the item trees, and the
// extern crates seen from the module the path is written in.
struct PathContext {
  std::function<const ModuleData*(CrateId, ModuleId)> module_data;
  std::function<const ItemTree*(FileId)> item_tree;
  std::function<std::optional<ModuleId>(ModuleId)> parent;  // in the path's own crate
  const std::unordered_map<std::string, Def>* extern_prelude = nullptr;
  CrateId crate = 0;
  ModuleId module = 0;
  // A `use` path of a 2015-edition crate: a plain first name, or one after a leading `::`, is looked
  // up in the crate root, as that edition reads `use` lines.
  bool from_root = false;
  // Told of each name a module's scope does not hold (the library files that may hold it are
  // worth reading); may be null.
  std::function<void(CrateId, ModuleId, const ModuleData&, std::string_view)> missed;
};

// The unread files that may bring `name` into a module's scope (any name: every one of them).
std::vector<FileId> pending_for(const ModuleData& data, std::optional<std::string_view> name);

// A path as `use` reads it: `crate`, `self`, `super`, a leading `::`, a name in the module's scope (the
// crate root's with `from_root`) or an extern crate first, then modules and enums. The final segment's
// namespaces, or none.
std::optional<PerNs> resolve_module_path(const PathContext& context, const std::vector<std::string>& path);
// The names a module, or an enum's variants, hold under `name`.
std::optional<PerNs> lookup_in_def(const PathContext& context, const Def& def, const std::string& name);

// Looks a name up in a module scope of any crate.
const PerNs* scope_lookup(const DefMaps& maps, CrateId crate, ModuleId module, std::string_view name);

}  // namespace kovix::rust_engine
