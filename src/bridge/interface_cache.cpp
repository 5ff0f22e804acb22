#include "bridge/interface_cache.hpp"

#include <algorithm>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>
#include <vector>

#include "component/naming.hpp"
#include "support/file_stamp.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;
using codegen::InterfaceMap;
using component::ComponentInterface;

namespace {

constexpr std::string_view kComponentExtension = "rsx";
// Projects whose caches are kept; the least recently asked one goes first.
constexpr std::size_t kMaxProjects = 8;

struct ListedEntry {
  std::string name;
  bool is_link = false;       // its kind is looked up again on every walk
  bool is_directory = false;  // for entries that are not links
};

struct Listing {
  FileStamp stamp;
  bool trusted = false;  // the stamp was settled when the listing was read
  std::vector<ListedEntry> entries;
};

struct FileInterface {
  FileStamp stamp;
  bool trusted = false;
  ComponentInterface interface;
};

struct ProjectCache {
  fs::path root;
  std::map<fs::path, Listing> listings;
  std::map<fs::path, FileInterface> files;
  // The last answer and what it was built from: the files in path order with their interfaces.
  // Answers for a component's own lookups are kept apart, as they are built from fewer files.
  struct Answer {
    std::vector<std::pair<fs::path, ComponentInterface>> files;
    std::shared_ptr<const InterfaceMap> map;
  };
  Answer last_all;
  Answer last_wanted;
};

std::optional<Listing> list_directory(const fs::path& dir, const FileStamp& stamp) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  Listing listing;
  listing.stamp = stamp;
  listing.trusted = stamp_is_settled(stamp);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    ListedEntry entry;
    entry.name = it->path().filename().native();
    std::error_code kind_ec;
    entry.is_link = it->is_symlink(kind_ec);
    if (!entry.is_link) entry.is_directory = it->is_directory(kind_ec);
    listing.entries.push_back(std::move(entry));
  }
  return listing;
}

bool is_component_file(std::string_view name) {
  std::optional<std::string_view> extension = file_extension(name);
  return extension && *extension == kComponentExtension;
}

// The component files below `dir`, as the project file walk finds them (links followed, a
// directory already open on the way down not entered again), from cached listings where their
// stamps allow. `open` holds the identities of the directories on the current path.
void walk(ProjectCache& cache, std::map<fs::path, Listing>& seen, const fs::path& dir,
          std::vector<std::pair<std::uint64_t, std::uint64_t>>& open, std::vector<fs::path>& out) {
  std::optional<FileStamp> stamp = file_stamp(dir);
  if (!stamp) return;
  const std::pair identity{stamp->device, stamp->inode};
  if (std::find(open.begin(), open.end(), identity) != open.end()) return;

  const Listing* listing = nullptr;
  auto cached = cache.listings.find(dir);
  if (cached != cache.listings.end() && cached->second.trusted && cached->second.stamp == *stamp) {
    listing = &seen.insert(cache.listings.extract(cached)).position->second;
  } else {
    std::optional<Listing> fresh = list_directory(dir, *stamp);
    if (!fresh) return;
    listing = &seen.insert_or_assign(dir, std::move(*fresh)).first->second;
  }

  open.push_back(identity);
  for (const ListedEntry& entry : listing->entries) {
    const fs::path path = dir / entry.name;
    bool is_directory = entry.is_directory;
    if (entry.is_link) {
      std::error_code ec;
      is_directory = fs::is_directory(fs::status(path, ec));
    }
    if (is_directory) {
      walk(cache, seen, path, open, out);
    } else if (is_component_file(entry.name)) {
      out.push_back(path);
    }
  }
  open.pop_back();
}

const ComponentInterface& empty_text_interface() {
  static const ComponentInterface interface = codegen::component_interface(std::string_view());
  return interface;
}

// The interface of a component file on disk, from the cache while its stamp allows. The entry
// lands in `seen`; one without a stamp (the file vanished) in `unstamped`.
const ComponentInterface& disk_interface(ProjectCache& cache, std::map<fs::path, FileInterface>& seen,
                                         std::deque<ComponentInterface>& unstamped, const fs::path& path) {
  std::optional<FileStamp> stamp = file_stamp(path);
  if (stamp) {
    auto cached = cache.files.find(path);
    if (cached != cache.files.end() && cached->second.trusted && cached->second.stamp == *stamp) {
      return seen.insert(cache.files.extract(cached)).position->second.interface;
    }
  }
  // Stamped before the read: a write after the stat changes the stamp the next call sees.
  // A component above the size bound declares nothing to the others, as an unreadable one.
  auto text = read_bounded_text_file(path);
  ComponentInterface interface =
      text.ok() ? codegen::component_interface(text.value()) : empty_text_interface();
  if (!stamp) return unstamped.emplace_back(std::move(interface));
  return seen.insert_or_assign(path, FileInterface{*stamp, stamp_is_settled(*stamp), std::move(interface)})
      .first->second.interface;
}

std::shared_ptr<const InterfaceMap> build_map(
    const fs::path& src, const std::vector<std::pair<fs::path, ComponentInterface>>& files) {
  auto map = std::make_shared<InterfaceMap>();
  for (auto& [name, interface] : component::builtin_widgets()) map->insert_or_assign(name, interface);
  for (const auto& [path, interface] : files) {
    const std::string flat_name = component::path_to_flat_name(path, src);
    // Under either name, an instance calls what the component's own module declares.
    const ComponentInterface named = codegen::with_module_names(interface, flat_name);
    map->insert_or_assign(component::to_snake_case(flat_name), named);
    const std::string file_name = path.filename().native();
    const std::string_view stem = file_stem(file_name);
    if (is_valid_utf8(stem)) {
      map->try_emplace(component::to_snake_case(stem), named);
      // The file's own name as a tag spells it (Badge for Badge.rsx), where no other entry has that
      // spelling: a built-in widget that took the snake-case name keeps it, and the tag written as the
      // file is named still finds the component, as go to definition does.
      map->try_emplace(std::string(stem), named);
    }
  }
  return map;
}

std::mutex cache_mutex;
std::list<ProjectCache> projects;  // most recently asked first

ProjectCache& project_cache(const fs::path& root) {
  auto it =
      std::find_if(projects.begin(), projects.end(), [&](const ProjectCache& p) { return p.root == root; });
  if (it != projects.end()) {
    projects.splice(projects.begin(), projects, it);
  } else {
    projects.emplace_front();
    projects.front().root = root;
    if (projects.size() > kMaxProjects) projects.pop_back();
  }
  return projects.front();
}

}  // namespace

namespace {

// Whether one of the entries `path` makes in the map (see build_map) is named in `wanted`.
bool makes_entry_of(const fs::path& src, const fs::path& path, const std::set<std::string>& wanted) {
  if (wanted.contains(component::to_snake_case(component::path_to_flat_name(path, src)))) return true;
  const std::string file_name = path.filename().native();
  const std::string_view stem = file_stem(file_name);
  return is_valid_utf8(stem) &&
         (wanted.contains(std::string(stem)) || wanted.contains(component::to_snake_case(stem)));
}

// The map, or with `wanted` one whose entries of those names are the map's: the component files
// that make none of them are neither stat'ed nor read (their cached entries stay as they were).
std::shared_ptr<const InterfaceMap> interfaces_of(const fs::path& cargo_root, const fs::path& component_path,
                                                  const component::ComponentFile& component,
                                                  const std::set<std::string>* wanted) {
  const fs::path src = cargo_root / "src";
  std::lock_guard lock(cache_mutex);
  ProjectCache& cache = project_cache(cargo_root);

  std::vector<fs::path> paths;
  std::map<fs::path, Listing> seen_listings;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> open;
  walk(cache, seen_listings, src, open, paths);
  std::sort(paths.begin(), paths.end());

  // Entries of files and directories that are gone are dropped with the old maps.
  std::map<fs::path, FileInterface> seen_files;
  std::deque<ComponentInterface> unstamped;
  std::optional<ComponentInterface> own;
  std::vector<const ComponentInterface*> interfaces;
  interfaces.reserve(paths.size());
  const std::vector<fs::path> own_components = path_components(component_path);
  const fs::path own_name = component_path.filename();
  if (wanted) {
    std::erase_if(paths, [&](const fs::path& path) {
      if (makes_entry_of(src, path, *wanted)) return false;
      if (auto cached = cache.files.find(path); cached != cache.files.end())
        seen_files.insert(cache.files.extract(cached));
      return true;
    });
  }
  for (const fs::path& path : paths) {
    if (path.filename() == own_name && path_components(path) == own_components) {
      if (!own) own = codegen::component_interface(component);
      interfaces.push_back(&*own);
    } else {
      interfaces.push_back(&disk_interface(cache, seen_files, unstamped, path));
    }
  }
  cache.listings = std::move(seen_listings);
  cache.files = std::move(seen_files);

  // The map is a function of the files and their interfaces: the last one stands while they agree.
  ProjectCache::Answer& last = wanted ? cache.last_wanted : cache.last_all;
  bool unchanged = last.map && last.files.size() == paths.size();
  for (std::size_t i = 0; unchanged && i < paths.size(); ++i) {
    unchanged = last.files[i].first == paths[i] && last.files[i].second == *interfaces[i];
  }
  if (!unchanged) {
    last.files.clear();
    for (std::size_t i = 0; i < paths.size(); ++i) last.files.emplace_back(paths[i], *interfaces[i]);
    last.map = build_map(src, last.files);
  }
  return last.map;
}

void add_tags(const component::ViewNodes& nodes, std::set<std::string>& out);

void add_tags(const component::ViewNode& node, std::set<std::string>& out) {
  // Every kind of node is named, so that a new one does not compile until it is handled here.
  std::visit(
      [&out](const auto& n) {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, component::ViewElement>) {
          // A tag seen before has its snake-case spelling in the set already.
          if (out.insert(n.tag).second) out.insert(component::to_snake_case(n.tag));
          add_tags(n.children, out);
        } else if constexpr (std::is_same_v<N, component::IfNode>) {
          add_tags(n.then_children, out);
          if (n.else_children) add_tags(*n.else_children, out);
        } else if constexpr (std::is_same_v<N, component::ForNode>) {
          add_tags(n.children, out);
        } else if constexpr (std::is_same_v<N, component::MatchNode>) {
          for (const component::MatchArm& arm : n.arms) add_tags(arm.children, out);
        } else {
          static_assert(std::is_same_v<N, component::LetNode> || std::is_same_v<N, component::CommentNode>);
        }
      },
      node.value);
}

void add_tags(const component::ViewNodes& nodes, std::set<std::string>& out) {
  for (const component::ViewNode& node : nodes) add_tags(node, out);
}

}  // namespace

std::shared_ptr<const InterfaceMap> project_interfaces(const fs::path& cargo_root,
                                                       const fs::path& component_path,
                                                       const component::ComponentFile& component) {
  return interfaces_of(cargo_root, component_path, component, nullptr);
}

std::set<std::string> interface_lookups(const component::ComponentFile& component) {
  std::set<std::string> out;
  add_tags(component.view, out);
  for (const component::PreviewSection& preview : component.previews) add_tags(preview.body, out);
  return out;
}

std::shared_ptr<const InterfaceMap> project_interfaces_for(const fs::path& cargo_root,
                                                           const fs::path& component_path,
                                                           const component::ComponentFile& component) {
  const std::set<std::string> wanted = interface_lookups(component);
  return interfaces_of(cargo_root, component_path, component, &wanted);
}

}  // namespace kovix::bridge
