#pragma once
// The standard library's sources, found as Rust tools find them: `RUST_SRC_PATH` when set, then
// `lib/rustlib/src/rust/library` below the sysroot that `rustc --print sysroot` names, then where
// Debian's rust-src package installs them.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rust_engine/def/crate_graph.hpp"
#include "rust_engine/syntax/vfs.hpp"

namespace kovix::rust_engine {

// The crates of the standard library the engine loads, in dependency order: each depends on the
// ones before it.
inline constexpr const char* kSysrootCrates[] = {"core", "alloc", "std"};

// The library's crates loaded after those when their sources are there: `proc_macro`, which a
// crate sees through `extern crate proc_macro;` (a proc-macro crate without it too).
inline constexpr const char* kOptionalSysrootCrates[] = {"proc_macro"};

// Where Debian's rust-src package puts the library sources.
inline constexpr const char* kDebianLibrarySources = "/usr/lib/rustlib/src/rust/library";

// The directories to look in, in order; `rustc` is the program asked for its sysroot (none: not
// asked).
std::vector<std::filesystem::path> library_source_candidates(
    const std::optional<std::filesystem::path>& rustc, std::chrono::milliseconds time_limit);

// The first candidate holding `<crate>/src/lib.rs` for every crate of kSysrootCrates.
std::optional<std::filesystem::path> find_library_sources(
    const std::vector<std::filesystem::path>& candidates);

// The Rust version a library directory's sources carry, as their own files tell: the `version`
// file of a source tree (`rust/version`), the first entry of its `RELEASES.md`, the channel
// manifest of the rustup toolchain they belong to, the toolchain directory's name when it starts
// with a version, then `core/Cargo.toml` (whose version is a placeholder in the sources of a
// release). The version as written there ("1.63.0", "1.97.0-nightly (e50aa6fba 2026-05-19)");
// none when nothing tells.
std::optional<std::string> library_version(const std::filesystem::path& library);

// What `rustc --version` prints ("rustc 1.95.0 (59807616e 2026-04-14)"), trimmed; none when it
// does not run or exits with an error.
std::optional<std::string> rustc_version(const std::filesystem::path& rustc,
                                         std::chrono::milliseconds time_limit);

// The cfgs `rustc --print cfg` gives for this machine's target; empty when it does not run, exits
// with an error or prints something else.
std::vector<CfgSetting> host_target_cfgs(const std::filesystem::path& rustc,
                                         std::chrono::milliseconds time_limit);

// Whether a library version and a rustc's version name different releases: their first words
// after "rustc " ("1.63.0" against "1.95.0") differ.
bool versions_differ(std::string_view library, std::string_view rustc);

// The root file of a sysroot crate below a library directory.
std::filesystem::path sysroot_crate_root(const std::filesystem::path& library, std::string_view crate);

// Adds `core`, `alloc` and `std` from a library directory whose paths the vfs holds, and makes
// them dependencies of every other crate.
void add_sysroot_crates(CrateGraph& graph, const std::filesystem::path& library, const Vfs& vfs);

}  // namespace kovix::rust_engine
