#pragma once
// Naming rules that turn the free names of component files (file stems, style constant names)
// into Rust identifiers, a Rust identifier test, a whole-word search in Rust text that ignores
// literals and comments, and the scan of `[logic]` for signal and memo declarations.
// Letters and digits are ASCII only throughout; every function is pure.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::component {

// Separators are space, tab, '-', '.' and '_'; a run of them becomes one '_', other
// non-alphanumeric characters are dropped, letters are lower-cased, and a leading digit gets
// a '_' in front. No '_' is inserted at case changes: "MyCard" gives "mycard".
std::string to_snake_case(std::string_view text);

// Words split as by to_snake_case; the first letter of each word is upper-cased, every other
// letter keeps its case. A leading digit gets a '_' in front: "3d_view" gives "_3dView".
std::string to_pascal_case(std::string_view text);

// The prefix, unchanged, followed by the upper-cased snake case of the name:
// ("COLOR_", "primary-dark") gives "COLOR_PRIMARY_DARK".
std::string prefixed_const_name(std::string_view prefix, std::string_view name);

// ASCII identifier: a letter or '_' then letters, digits or '_'. Keywords and "_" pass.
bool is_rust_identifier(std::string_view text);

// Whether `word` occurs in `text` as a whole word (bounded by bytes other than ASCII
// letters, digits and '_'), outside literals and comments (support::skip_literal_or_comment).
bool contains_word(std::string_view text, std::string_view word);

// Every whole word of `text` that contains_word would find, views into `text`, appended to `words`
// in text order, repeats included.
void add_whole_words(std::string_view text, std::vector<std::string_view>& words);

// One `let name = signal(...)` or `let name = memo(...)` declaration.
struct LogicSignal {
  std::string name;
  std::size_t line = 0;  // 0-based, within the scanned text
  bool is_memo = false;

  bool operator==(const LogicSignal&) const = default;
};

// The signal and memo declarations of a `[logic]` text, in line order; one per line at most.
std::vector<LogicSignal> logic_signals(std::string_view logic);

// The path relative to `base` (the whole path when it does not lie under it), without its
// last extension, its components joined with '_': base/ui/card.rsx gives "ui_card".
// Components that are not valid UTF-8 are converted with replacement characters.
std::string path_to_flat_name(const std::filesystem::path& path, const std::filesystem::path& base);

}  // namespace kovix::component
