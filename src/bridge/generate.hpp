#pragma once
// A component's generated Rust module, and its mirror in the build directory of the Cargo project.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "codegen/source_map.hpp"
#include "component/model.hpp"

namespace kovix::bridge {

struct GeneratedComponent {
  std::filesystem::path path;  // ROOT/.kovix/build/R (see generated_path)
  std::string text;            // the module
  codegen::LineMap line_map;
  std::vector<codegen::SourceSpan> spans;
  std::size_t logic_end = 0;  // where the [logic] statements end in `text` (TranspileOutput)
};

// The module of the component at `component_path` with the given text; none when the component has
// no generated path (no Cargo root, or not below ROOT/src), when its text does not parse, or when
// its name has no identifier character. The other components' interfaces come from the project
// as it is on disk (see project_interfaces); the component's own from `text`.
std::optional<GeneratedComponent> generate_component(const std::filesystem::path& component_path,
                                                     std::string_view text,
                                                     const std::optional<std::string>& theme);
// The same for a text already parsed into `parsed`.
std::optional<GeneratedComponent> generate_component(const std::filesystem::path& component_path,
                                                     const component::ComponentFile& parsed,
                                                     const std::optional<std::string>& theme);

// generate_component on the blocking pool: generating, assets baked included, holds up no other
// message. None when it yields nothing or fails.
asio::awaitable<std::optional<GeneratedComponent>> generate_on_pool(std::filesystem::path component_path,
                                                                    std::string text,
                                                                    std::optional<std::string> theme);

// The names a component's module declares: the component function and the props struct, from
// the component's flat name below ROOT/src (ui/Card.rsx: ui_card and UiCardProps).
struct ModuleNames {
  std::string function;
  std::string props_type;
};
ModuleNames module_names(const std::filesystem::path& cargo_root,
                         const std::filesystem::path& component_path);

// The struct the module declares for the component's `Props` (`PanelProps` for src/Panel.rsx);
// none when the component declares no `Props` or has no Cargo root.
std::optional<std::string> own_props_type(const std::filesystem::path& component_path,
                                          const component::ComponentFile& component);

// Why a generated file could not be written: the file's path and the cause in a few words; the
// system's own error text, when there is one, is in `detail`.
struct WriteFailure {
  std::filesystem::path path;
  std::string cause;
  std::string detail;
};

// Writes the module and its line map (extension "rs.map") into the build directory, each only
// when the bytes on disk differ. Returns the files that could not be written.
std::vector<WriteFailure> write_generated(const GeneratedComponent& generated);

// Writes base/relative, creating its directories, unless it already holds exactly these bytes.
// The bytes go into a new file of the same directory, which then replaces the old one by rename,
// so no existing inode is ever written (a hard link to a file elsewhere keeps that file as it
// was). Nothing below `base` is followed through a symbolic link: a link among the directories of
// `relative`, or at the file itself, refuses the write, as does a file that is not a regular file.
// An unreadable file counts as different. Returns the failure, or none when the file holds the
// bytes afterwards.
std::optional<WriteFailure> write_if_changed(const std::filesystem::path& base,
                                             const std::filesystem::path& relative, std::string_view bytes);

// Orders the writes of modules generated on several threads: the write of a change is skipped
// once a later change of the same module has been written, so the build directory never goes
// back to an older text. Also remembers each module's last failure, so that a failure that
// repeats on every keystroke is reported once.
class BuildWrites {
 public:
  struct Outcome {
    bool written = false;                // false when a later change got there first
    std::vector<WriteFailure> failures;  // new failures only: none that was reported before
  };
  Outcome write(const GeneratedComponent& generated, std::uint64_t change);
  // Whether a write of the module at `generated_path` was asked for before (done or not).
  bool known(const std::filesystem::path& generated_path);

 private:
  struct Record {
    std::uint64_t change = 0;
    std::vector<std::string> failures;  // "path\ncause" of the last write
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Record> modules_;  // by generated path
};

}  // namespace kovix::bridge
