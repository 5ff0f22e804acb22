/*
 * Turns a component into its generated Rust module and writes that module and its line map below
 * the Cargo root's .kovix/build directory. generate_component finds the Cargo root, the module's
 * path below it and the project's interfaces, then transpiles; generate_on_pool runs the same on
 * the blocking pool. write_if_changed walks the relative path one directory at a time through
 * descriptors opened without following links, leaves a file that already holds the bytes
 * untouched, and otherwise writes a temporary file beside it and renames it into place.
 * BuildWrites keeps, under its mutex and per module path, the last change number written and the
 * failures last reported.
 */
#include "bridge/generate.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>

#include "bridge/generated_paths.hpp"
#include "bridge/interface_cache.hpp"
#include "codegen/interface.hpp"
#include "codegen/text_scan.hpp"
#include "codegen/transpile.hpp"
#include "component/naming.hpp"
#include "component/parser.hpp"
#include "component/project_config.hpp"
#include "runtime/runtime.hpp"
#include "support/paths.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Swapping rather than overwriting hands the descriptor held before to `other`, which closes it
  // when it is destroyed; this is how a walk steps down into the next directory and how the output
  // is closed before the rename.
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Whether the regular file open at `fd` holds exactly these bytes.
bool holds(int fd, std::string_view bytes) {
  struct stat st {};
  // Checking the size first rejects a file of another length, or one that is not regular, without
  // reading it: a 10-byte file compared with 12 bytes returns false at once.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) != bytes.size()) {
    return false;
  }
  std::string content(bytes.size(), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A read of zero before every byte has arrived means the file shrank after fstat, so it cannot
    // match.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  char extra;
  // One more read must find end of file, so a file that grew after fstat does not count as equal.
  return ::read(fd, &extra, 1) == 0 && content == bytes;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A short write only advances the view; a zero result counts as failure so the loop cannot
    // spin forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<GeneratedComponent> generate_component(const fs::path& component_path, std::string_view text,
                                                     const std::optional<std::string>& theme) {
  auto parsed = component::parse_component(text);
  if (!parsed) return std::nullopt;
  return generate_component(component_path, parsed.value(), theme);
}

std::optional<GeneratedComponent> generate_component(const fs::path& component_path,
                                                     const component::ComponentFile& parsed,
                                                     const std::optional<std::string>& theme) {
  std::optional<fs::path> root = find_cargo_root(component_path);
  // None when the component lies under no Cargo root or its generated path cannot be placed below
  // that root.
  if (!root) return std::nullopt;
  std::optional<fs::path> module_path = generated_path_below(*root, component_path);
  if (!module_path) return std::nullopt;
  std::shared_ptr<const codegen::InterfaceMap> interfaces =
      project_interfaces_for(*root, component_path, parsed);
  // The flat name is taken relative to the root's src directory.
  const codegen::TranspileInput input{parsed, component::path_to_flat_name(component_path, *root / "src"),
                                      theme, component::assets_dir(*root), *interfaces};
  auto output = codegen::transpile_component(input);
  if (!output) return std::nullopt;
  return GeneratedComponent{std::move(*module_path), std::move(output.value().code),
                            std::move(output.value().line_map), std::move(output.value().spans),
                            output.value().logic_end};
}

asio::awaitable<std::optional<GeneratedComponent>> generate_on_pool(fs::path component_path, std::string text,
                                                                    std::optional<std::string> theme) {
  // An exception from the pool or from generation ends as none rather than reaching the caller.
  try {
    co_return co_await runtime::run_blocking(
        [path = std::move(component_path), text = std::move(text), theme = std::move(theme)] {
          return generate_component(path, text, theme);
        });
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

ModuleNames module_names(const fs::path& cargo_root, const fs::path& component_path) {
  const std::string name = component::path_to_flat_name(component_path, cargo_root / "src");
  return {codegen::component_function_name(name), codegen::props_type_name(name)};
}

std::optional<std::string> own_props_type(const fs::path& component_path,
                                          const component::ComponentFile& component) {
  // Only a component whose logic declares a props struct has a props type of its own.
  if (!codegen::find_props_struct(codegen::split_code_lines(component.logic))) return std::nullopt;
  const std::optional<fs::path> root = find_cargo_root(component_path);
  if (!root) return std::nullopt;
  return module_names(*root, component_path).props_type;
}

std::vector<WriteFailure> write_generated(const GeneratedComponent& generated) {
  // The directory above the build directory is the Cargo root; nothing below it is followed
  // through a link.
  std::vector<WriteFailure> failures;
  std::optional<std::pair<fs::path, fs::path>> split = split_build_path(generated.path);
  // A path outside a build directory writes nothing and reports no failure.
  if (!split) return failures;
  const fs::path module = fs::path(".kovix") / "build" / split->second;
  if (auto failure = write_if_changed(split->first, module, generated.text)) {
    failures.push_back(std::move(*failure));
  }
  fs::path map = module;
  // "x.rs" becomes "x.rs.map", because only the final ".rs" extension is replaced.
  map.replace_extension("rs.map");
  if (auto failure = write_if_changed(split->first, map, codegen::line_map_json(generated.line_map))) {
    failures.push_back(std::move(*failure));
  }
  return failures;
}

std::optional<WriteFailure> write_if_changed(const fs::path& base, const fs::path& relative,
                                             std::string_view bytes) {
  const fs::path target = base / relative;
  auto failed = [&target](std::string cause, int error = 0) {
    return WriteFailure{target, std::move(cause), error != 0 ? std::strerror(error) : std::string()};
  };
  std::vector<fs::path> components = path_components(relative);
  // Empty, absolute, "." or ".." paths are refused, so the target cannot land outside `base`.
  if (components.empty() || relative.is_absolute()) return failed("not a path below the Cargo root");
  for (const fs::path& component : components) {
    if (component == "." || component == "..") return failed("not a path below the Cargo root");
  }
  Fd dir(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return failed("the Cargo root cannot be opened", errno);
  fs::path reached = base;
  // Every component but the last is a directory: it is created when missing (EEXIST is accepted),
  // then opened with O_NOFOLLOW, so a symbolic link there fails instead of being followed;
  // `reached` names the failing path.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const char* name = components[i].c_str();
    reached /= components[i];
    if (::mkdirat(dir.get(), name, 0777) != 0 && errno != EEXIST) {
      return WriteFailure{reached, "the directory cannot be created", std::strerror(errno)};
    }
    Fd next(::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      const int error = errno;
      struct stat st {};
      const bool link = ::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      return WriteFailure{reached, link ? "a symbolic link is in the way" : "not a directory",
                          std::strerror(error)};
    }
    dir = std::move(next);
  }
  const std::string name = components.back().native();
  struct stat st {};
  // The last name is examined without following links; a link or a non-regular file is refused.
  // When the file cannot be opened or differs, control falls through to a fresh write.
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return failed("the file is a symbolic link");
    if (!S_ISREG(st.st_mode)) return failed("not a regular file");
    // O_NONBLOCK: something swapped in after the check (a FIFO) must not stall the open.
    Fd existing(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (existing && holds(existing.get(), bytes)) return std::nullopt;
  } else if (errno != ENOENT) {
    return failed("the file cannot be examined", errno);
  }
  // The process id together with a counter shared by all threads keeps temporary names apart, and
  // O_EXCL refuses any name that exists already.
  static std::atomic<std::uint64_t> serial{0};
  const std::string temporary = temporary_write_name(name, static_cast<std::uint64_t>(::getpid()), ++serial);
  Fd out(::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out) return failed("the file cannot be created", errno);
  if (!write_all(out.get(), bytes)) {
    const int error = errno;
    ::unlinkat(dir.get(), temporary.c_str(), 0);
    return failed("the file cannot be written", error);
  }
  // The temporary file is closed before it is renamed over the target.
  out = Fd();
  if (::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(dir.get(), temporary.c_str(), 0);
    // EISDIR means a directory holds the target's name.
    return failed(error == EISDIR ? "not a regular file" : "the file cannot be replaced", error);
  }
  return std::nullopt;
}

bool BuildWrites::known(const fs::path& generated_path) {
  std::lock_guard lock(mutex_);
  return modules_.count(generated_path.native()) != 0;
}

BuildWrites::Outcome BuildWrites::write(const GeneratedComponent& generated, std::uint64_t change) {
  std::lock_guard lock(mutex_);
  Outcome outcome;
  Record& record = modules_[generated.path.native()];
  // Change numbers must rise: with record.change at 7, a write for change 7 or lower returns with
  // written false and touches no file.
  if (change <= record.change) return outcome;
  record.change = change;
  outcome.written = true;
  std::vector<std::string> now;
  for (WriteFailure& failure : write_generated(generated)) {
    // A failure's key joins its path and cause; duplicates within one write are skipped, and only
    // keys absent from the last write are reported.
    std::string key = failure.path.native() + "\n" + failure.cause;
    if (std::ranges::find(now, key) != now.end()) continue;
    if (std::ranges::find(record.failures, key) == record.failures.end()) {
      outcome.failures.push_back(std::move(failure));
    }
    now.push_back(std::move(key));
  }
  // Replacing the list means a failure that cleared and later comes back is reported again.
  record.failures = std::move(now);
  return outcome;
}

}  // namespace kovix::bridge
