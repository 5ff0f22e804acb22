/*
 * Turns a multi-file fixture text into a RustFixture. parse_rust_fixture splits the text into
 * lines. Each "//- " header starts a new File, whose path, crate, edition, deps and features come
 * from the header's words, and every other line goes to the raw text of the latest file, with text
 * before any header going to an implicit /src/lib.rs. After all lines are read, strip_marks
 * removes the $0 cursor and the «» marks from each raw text. It records them as byte offsets into
 * the stripped text, in the order the marks open.
 */
#include "support/rust_fixture.hpp"

#include <gtest/gtest.h>

namespace kovix::testing {
namespace {

// Both marks take more than one byte in UTF-8, so they are matched by length rather than as single
// chars.
constexpr std::string_view kOpen = "«";
constexpr std::string_view kClose = "»";

void strip_marks(RustFixture& fx, std::size_t index, std::string_view raw) {
  std::string& out = fx.files[index].text;
  // This holds the start offsets of marks still open, so nested pairs close innermost first.
  std::vector<std::uint32_t> open;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw.substr(i, 2) == "$0") {
      EXPECT_FALSE(fx.cursor.has_value()) << "a fixture has one cursor";
      // Offsets count bytes of the stripped output, so a mark removed earlier never shifts a later
      // position.
      auto at = static_cast<std::uint32_t>(out.size());
      fx.cursor = RustFixture::Mark{index, at, at};
      i += 2;
    } else if (raw.substr(i, kOpen.size()) == kOpen) {
      open.push_back(static_cast<std::uint32_t>(out.size()));
      fx.marks.push_back(RustFixture::Mark{index, 0, 0});
      fx.marks.back().start = open.back();
      // UINT32_MAX flags the mark as open until its » is met.
      fx.marks.back().end = UINT32_MAX;
      i += kOpen.size();
    } else if (raw.substr(i, kClose.size()) == kClose) {
      EXPECT_FALSE(open.empty()) << "» without «";
      // An unmatched » stops this file's scan, and the rest of its text is dropped.
      if (open.empty()) return;
      std::uint32_t start = open.back();
      open.pop_back();
      // The search runs from the newest mark. In "««" both marks share a start, so the later one
      // closes first.
      for (auto it = fx.marks.rbegin(); it != fx.marks.rend(); ++it) {
        if (it->file == index && it->start == start && it->end == UINT32_MAX) {
          it->end = static_cast<std::uint32_t>(out.size());
          break;
        }
      }
      i += kClose.size();
    } else {
      out += raw[i++];
    }
  }
  EXPECT_TRUE(open.empty()) << "« without »";
}

}  // namespace

RustFixture parse_rust_fixture(std::string_view text) {
  RustFixture fx;
  std::vector<std::string> raws;
  std::size_t pos = 0;
  bool any_header = false;
  // A text ending in a newline yields one last empty line. Nothing follows it, so it appends
  // nothing.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (line.starts_with("//- ")) {
      any_header = true;
      RustFixture::File file;
      std::string_view rest = line.substr(4);
      std::size_t at = 0;
      bool first = true;
      // Words are split on single spaces. The first word is the path, and words with an unknown
      // prefix are ignored.
      while (at < rest.size()) {
        std::size_t sp = rest.find(' ', at);
        std::string_view word =
            rest.substr(at, sp == std::string_view::npos ? std::string_view::npos : sp - at);
        if (first) {
          file.path = std::string(word);
          first = false;
        } else if (word.starts_with("crate:")) {
          file.crate = std::string(word.substr(6));
        } else if (word.starts_with("edition:")) {
          file.edition = std::string(word.substr(8));
        } else if (word.starts_with("deps:") || word.starts_with("features:")) {
          // An empty list such as "deps:" yields one empty name, since the split always emits the
          // text before the first comma.
          bool deps = word.starts_with("deps:");
          std::string_view list = word.substr(deps ? 5 : 9);
          auto& out = deps ? file.deps : file.features;
          std::size_t s = 0;
          while (s <= list.size()) {
            std::size_t comma = list.find(',', s);
            out.emplace_back(
                list.substr(s, comma == std::string_view::npos ? std::string_view::npos : comma - s));
            if (comma == std::string_view::npos) break;
            s = comma + 1;
          }
        }
        if (sp == std::string_view::npos) break;
        at = sp + 1;
      }
      fx.files.push_back(std::move(file));
      raws.emplace_back();
    } else {
      // The default /src/lib.rs is created only before the first header. After that, lines go to
      // the newest header's file.
      if (!any_header) {
        if (fx.files.empty()) {
          fx.files.push_back(RustFixture::File{"/src/lib.rs", "", std::nullopt, {}, {}, std::nullopt});
          raws.emplace_back();
        }
      }
      raws.back() += line;
      if (end != std::string_view::npos) raws.back() += '\n';
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  // Marks are stripped only after every line is read, so each file's offsets refer to its whole
  // text.
  for (std::size_t i = 0; i < fx.files.size(); ++i) strip_marks(fx, i, raws[i]);
  return fx;
}

}  // namespace kovix::testing
