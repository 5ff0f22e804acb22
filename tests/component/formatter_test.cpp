/*
 * Tests for the component formatter. format_component turns a sectioned document into one fixed
 * layout, and its logic section may go through rustfmt. The file also covers line_end_of,
 * with_line_ends, print_view and find_rustfmt. Most tests use WithoutRustfmt, whose PATH and HOME
 * name an empty directory, so logic text is only trimmed. FakeRustfmt puts a shell script alone on
 * PATH to check the arguments rustfmt gets, how logic is wrapped, and how each kind of failure is
 * handled. RealRustfmt runs only when find_rustfmt locates a real rustfmt in the process
 * environment, and skips otherwise.
 */
#include "component/formatter.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "component/parser.hpp"
#include "support/temp_tree.hpp"

namespace kovix::component {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A shell script at `relative`, executable unless told otherwise.
fs::path write_script(const testing::TempTree& tree, const fs::path& relative, const std::string& body,
                      bool executable = true) {
  // tree.write returns the full path of the new file. The "#!/bin/sh" line lets the file run
  // directly as a program.
  const fs::path file = tree.write(relative, "#!/bin/sh\n" + body);
  ::chmod(file.c_str(), executable ? 0755 : 0644);
  return file;
}

// PATH and HOME at empty directories: no rustfmt can be found.
struct WithoutRustfmt {
  testing::TempTree empty;
  FormatOptions options() const {
    FormatOptions o;
    // PATH and HOME both name the empty temporary root and the third field is unset, so
    // find_rustfmt has no directory that could hold a rustfmt.
    o.environment = ToolEnvironment{empty.root().string(), empty.root().string(), std::nullopt};
    return o;
  }
};

// A stand-in rustfmt: a script placed alone on PATH.
struct FakeRustfmt {
  testing::TempTree dir;
  explicit FakeRustfmt(const std::string& script) { write_script(dir, "bin/rustfmt", script); }
  // The limit defaults to kRustfmtTimeLimit, and the timeout test passes a much shorter one.
  FormatOptions options(std::chrono::milliseconds limit = kRustfmtTimeLimit) const {
    FormatOptions o;
    // The script's bin directory is the only PATH entry. HOME is the tree root, which has no
    // .cargo/bin, so the search can only find the script.
    o.environment = ToolEnvironment{(dir.root() / "bin").string(), dir.root().string(), std::nullopt};
    o.rustfmt_time_limit = limit;
    return o;
  }
};

// Returns default FormatOptions only when find_rustfmt succeeds on the process environment; an
// empty result means the caller skips the test.
std::optional<FormatOptions> real_rustfmt() {
  if (!find_rustfmt(ToolEnvironment::from_process())) return std::nullopt;
  return FormatOptions{};
}

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// Each case formats to its expectation, and formatting that again changes nothing.
void check_cases(const std::vector<Case>& cases, const FormatOptions& options) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> once = format_component(c.input, options);
    // ASSERT_TRUE returns from check_cases itself, so a parse failure in one case also skips every
    // later case in the list.
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(*once, c.expected);
    // Comparing the two optionals means that a nullopt on the second pass also counts as a
    // failure.
    EXPECT_EQ(format_component(*once, options), once) << "not idempotent";
    // A document kept as it is would keep the extra blank line too.
    EXPECT_EQ(format_component(c.input + "\n", options), c.expected) << "layout not written";
  }
}

TEST(FormatComponent, ParseErrorGivesNothingAndEmptyTextGivesEmptyText) {
  WithoutRustfmt none;
  // Text before any section header, and a string left unterminated inside a view, are parse
  // errors, so the result is nullopt.
  EXPECT_EQ(format_component("stray\n[logic]\n", none.options()), std::nullopt);
  EXPECT_EQ(format_component("[view]\ncol \"open\n", none.options()), std::nullopt);
  // Empty or blank-only text is not an error: it formats to an empty string rather than nullopt.
  EXPECT_EQ(format_component("", none.options()), std::string());
  EXPECT_EQ(format_component("\n  \n", none.options()), std::string());
}

// Sections come out in the order logic, style, view, with one blank line between them. Style
// numbers are shortened, for example "16.50" becomes "16.5", "1e3" becomes "1000" and "+5" becomes
// "5", while "-0" and "0.0000001" stay as written.
TEST(FormatComponent, SectionsAndStyle) {
  WithoutRustfmt none;
  check_cases(
      {
          {"sections in the fixed order", "[view]\ncol\n[style]\ngap: 4\n",
           "[style]\ngap: 4\n\n[view]\ncol\n"},
          {"logic header with only blank lines, empty headers kept", "[logic]\n\n   \n[style]\n[view]\n",
           "[logic]\n\n[style]\n\n[view]\n"},
          {"logic kept as written without rustfmt, trailing white space dropped",
           "[logic]\n\nlet  x=1;  \n    fn f( ) {}\t\n\n[view]\ncol\n",
           "[logic]\nlet  x=1;  \n    fn f( ) {}\n\n[view]\ncol\n"},
          {"inline class in block form, blank lines around classes only",
           "[style]\na: 1\nb: 2\n@card: padding:8 radius:4\nc: #FFF\n",
           "[style]\na: 1\nb: 2\n\n@card\n    padding: 8\n    radius: 4\n\nc: #FFF\n"},
          {"block class and entries in line order",
           "[style]\n@box\n  pad : 4 8\n\n  color:#abc\nfont:   Inter Bold\n",
           "[style]\n@box\n    pad: 4 8\n    color: #abc\n\nfont: Inter Bold\n"},
          {"numbers in their shortest form",
           "[style]\na: 16.50\nb: 1e3\nc: 0.0000001\nd: -0\ne: +5\nf: NAN\n",
           "[style]\na: 16.5\nb: 1000\nc: 0.0000001\nd: -0\ne: 5\nf: NaN\n"},
          {"constant names with colon pairs and an empty name", "[style]\na::b: c\n: x\n",
           "[style]\na::b: c\n: x\n"},
          {"an inline class without a name stays inline", "[style]\n@: pad:1 gap:2\n@:\n",
           "[style]\n@: pad:1 gap:2\n\n@:\n"},
          {"an inline key starting with @ stays inline", "[style]\n@card: @x:1\n", "[style]\n@card: @x:1\n"},
          {"an inline class without properties", "[style]\n@card:\n", "[style]\n@card\n"},
          {"previews with attributes and escaped names",
           "[view]\ncol\n[preview \"A \\\"q\\\" \\\\ b\"  surface:360x240 animate :]\n  text \"x\"\n"
           "[preview \"Empty\"]\n",
           "[view]\ncol\n\n[preview \"A \\\"q\\\" \\\\ b\" surface:360x240 animate :]\ntext \"x\"\n\n"
           "[preview \"Empty\"]\n"},
      },
      none.options());
}

// View lines are reindented to four spaces per nesting level. The text literal moves right after
// the tag and its classes. Raw strings are rewritten as escaped strings, and each attribute is
// written with a colon or with parentheses depending on its value.
TEST(FormatComponent, ViewLayout) {
  WithoutRustfmt none;
  check_cases(
      {
          {"blank lines go, comments follow their list, indentation becomes four spaces",
           "[view]\ncol\n\n  // first\n  row\n\n  row\n  \t\n// end\nbox\n\tx\n\t\ty\n",
           "[view]\ncol\n    // first\n    row\n    row\n// end\nbox\n    x\n        y\n"},
          {"text literal right after tag and classes", "[view]\ntext size:14 @a \"Hi\" bold\n",
           "[view]\ntext @a \"Hi\" size:14 bold\n"},
          {"attribute notations",
           "[view]\nbutton label:\"x\" path:r\"a\\b\" on_press(count += 1) width(100) "
           "on_release:submit wide hover_style(hot) f(|e| go(e)) g:move|x| h(move |y| z)\n",
           "[view]\nbutton label:\"x\" path:\"a\\\\b\" on_press(count += 1) width:100 "
           "on_release(submit) wide hover_style(hot) f(|e| go(e)) g(move|x|) h(move |y| z)\n"},
          {"escapes in text literals", "[view]\ntext \"tab\\tquote\\\"nl\\n\"\ntext r\"raw\\q\"\n",
           "[view]\ntext \"tab\\tquote\\\"nl\\n\"\ntext \"raw\\\\q\"\n"},
          {"translated text and attribute keep their form",
           "[view]\ntext t\"home.title\"\ninput placeholder:tr\"a\\n\" hint:t\"b\\\"c\"\n",
           "[view]\ntext t\"home.title\"\ninput placeholder:t\"a\\\\n\" hint:t\"b\\\"c\"\n"},
          {"else-if chain, nested if under else, empty else",
           "[view]\nif $a\n  text \"a\"\nelse\n  if $b\n    text \"b\"\n  else\nif c\n"
           "    x\nelse if d\n    y\n",
           "[view]\nif $a\n    text \"a\"\nelse if $b\n    text \"b\"\nelse\nif c\n    x\nelse if d\n"
           "    y\n"},
          {"for options in a fixed order, an empty gap dropped",
           "[view]\nfor row in rows key row.id gap:8 virtual row_height:32\n  row\n"
           "for (i, r) in xs gap:\n  x\nfor y in ys virtual row_height:\n",
           "[view]\nfor row in rows key row.id gap:8 virtual row_height:32\n    row\n"
           "for (i, r) in xs\n    x\nfor y in ys\n"},
          {"match with binding, key and arms",
           "[view]\nmatch state as s key s.id\n  Some(x) =>\n     text \"x\"\n      // note\n"
           "   None =>\n",
           "[view]\nmatch state as s key s.id\n    Some(x) =>\n        text \"x\"\n"
           "            // note\n    None =>\n"},
          {"let lines and child parameters", "[view]\nscroll\n  |  viewport |\n  let total = a + b\n  col\n",
           "[view]\nscroll\n    |viewport|\n    let total = a + b\n    col\n"},
      },
      none.options());
}

// Each expected line must parse back to the same node. For example, a value with white space
// outside brackets keeps its parentheses, while "q(a\"b\"c)" can safely become "q:a\"b\"c".
TEST(FormatComponent, ValuesWrittenInAFormThatReadsBack) {
  WithoutRustfmt none;
  check_cases(
      {
          {"white space outside brackets needs parentheses", "[view]\nbox pad(4 8) m:(1, 2)\n",
           "[view]\nbox pad(4 8) m:(1, 2)\n"},
          {"a value starting with a colon", "[view]\nbox f(:x)\n", "[view]\nbox f(:x)\n"},
          {"no hex colour", "[view]\nbox c(#zz)\n", "[view]\nbox c(#zz)\n"},
          {"a quote or bar in a value", "[view]\nbox q(a\"b\"c) r(x|y) s(r\"x\") t(t\"y\")\n",
           "[view]\nbox q:a\"b\"c r:x|y s(r\"x\") t(t\"y\")\n"},
          {"transition with a colon, not last", "[view]\ncol transition(fade a:b) pad:4\n",
           "[view]\ncol transition(fade a:b) pad:4\n"},
          {"transition to the end of the line", "[view]\ncol transition:  opacity 200ms ease\n",
           "[view]\ncol transition:opacity 200ms ease\n"},
          {"a value with an unmatched closing bracket, last on its line", "[view]\nbox a:) b c\n",
           "[view]\nbox a:) b c\n"},
          {"empty values", "[view]\nbox a: : @x: transition:\n", "[view]\nbox a : @x: transition\n"},
          {"a tag that is a keyword or a comment", "[view]\n\"hi\" if\n\"c\" //x\npad:4 let\n",
           "[view]\n\"hi\" if\n\"c\" //x\npad:4 let\n"},
          {"a tag like else after an if", "[view]\nif a\n    b\n\"t\" else\n",
           "[view]\nif a\n    b\n\"t\" else\n"},
          {"a tag like child parameters", "[view]\ncol\n    \"x\" |a|\n", "[view]\ncol\n    \"x\" |a|\n"},
          {"a line that would read as a preview header", "[view]\n[preview x] \"t\"\n",
           "[view]\n\"t\" [preview x]\n"},
      },
      none.options());
}

// Whether a line starting with else or a bar reads as a keyword or as a tag depends on the line
// above. So the printer puts such a tag first on its line only where it cannot be misread, as
// "else \"t\"" after a closed if shows.
TEST(FormatComponent, LineKindsThatDependOnTheLineBefore) {
  WithoutRustfmt none;
  check_cases(
      {
          {"else as a tag is first on its line unless an open if precedes",
           "[view]\ncol\nelse\nif a\n    b\nelse\n\"t\" else\nif c\nelse if d\n\"u\" else\n",
           "[view]\ncol\nelse\nif a\n    b\nelse\nelse \"t\"\nif c\nelse if d\n\"u\" else\n"},
          {"a bar tag is first on its line unless it would be child parameters",
           "[view]\n|q|\ncol\n    \"x\" |a|\n    \"y\" |b|\nrow\n    |p|\n    \"z\" |c|\n",
           "[view]\n|q|\ncol\n    \"x\" |a|\n    |b| \"y\"\nrow\n    |p|\n    |c| \"z\"\n"},
      },
      none.options());
}

TEST(FormatComponent, KeepsTheLineEndsOfTheDocument) {
  WithoutRustfmt none;
  // The first line end decides, as rustfmt's newline_style "Auto" does.
  check_cases(
      {
          {"CRLF", "[logic]\r\nlet a = 1;\r\n[view]\r\ncol\r\n  row\r\n",
           "[logic]\r\nlet a = 1;\r\n\r\n[view]\r\ncol\r\n    row\r\n"},
          {"CRLF first, then LF", "[view]\r\ncol\n  row\n", "[view]\r\ncol\r\n    row\r\n"},
          {"LF first, then CRLF", "[view]\ncol\r\n  row\r\n", "[view]\ncol\n    row\n"},
          {"CRLF with a byte-order mark", "\xEF\xBB\xBF[view]\r\ncol\r\n", "\xEF\xBB\xBF[view]\r\ncol\r\n"},
      },
      none.options());
}

// Only the first line end counts. A lone "\r" is not a line end, and text with no line end gets
// "\n".
TEST(LineEnds, TheFirstLineEndDecides) {
  EXPECT_EQ(line_end_of("a\r\nb\n"), "\r\n");
  EXPECT_EQ(line_end_of("a\nb\r\n"), "\n");
  EXPECT_EQ(line_end_of("\r\n"), "\r\n");
  EXPECT_EQ(line_end_of("\n"), "\n");
  EXPECT_EQ(line_end_of("a\rb"), "\n");
  EXPECT_EQ(line_end_of(""), "\n");
  // with_line_ends replaces each "\n" and adds no line end where the text has none.
  EXPECT_EQ(with_line_ends("a\nb\n\n", "\r\n"), "a\r\nb\r\n\r\n");
  EXPECT_EQ(with_line_ends("a\nb", "\n"), "a\nb");
}

TEST(FormatComponent, AByteOrderMarkStaysInFront) {
  WithoutRustfmt none;
  const std::string bom = "\xEF\xBB\xBF";
  // The byte-order mark is kept in front of the formatted text.
  EXPECT_EQ(format_component(bom + "[logic]\n[view]\ncol\n  row\n", none.options()),
            bom + "[logic]\n\n[view]\ncol\n    row\n");
  // The mark survives even when the rest of the document formats to nothing.
  EXPECT_EQ(format_component(bom + "\n", none.options()), bom);
}

TEST(FormatComponent, ALongElseIfChainStaysOneLineABranch) {
  WithoutRustfmt none;
  // Builds an if followed by exactly kMaxElseIfBranches else-if branches, so the chain at its
  // limit must still print one line per branch with no added nesting.
  std::string input = "[view]\nif a\n  text \"0\"\n";
  std::string expected = "[view]\nif a\n    text \"0\"\n";
  for (std::size_t i = 1; i <= kMaxElseIfBranches; ++i) {
    input += "else if b\n  text \"" + std::to_string(i) + "\"\n";
    expected += "else if b\n    text \"" + std::to_string(i) + "\"\n";
  }
  EXPECT_EQ(format_component(input, none.options()), expected);
}

TEST(PrintView, ReportsANodeWithoutAFaithfulLine) {
  // On its own a node may land anywhere, so a bar or else tag never leads its line.
  ViewElement bare_keyword;
  bare_keyword.tag = "if";
  std::string out;
  // An element whose only content is the tag "if" would read back as an if keyword, so print_view
  // returns false.
  EXPECT_FALSE(print_view(ViewNode{bare_keyword}, 1, out));

  ViewElement led;
  led.tag = "else";
  led.text = "t";
  ViewElement child;
  child.tag = "|a|";
  child.attributes.push_back({"pad", "4", 0, false, false});
  led.children.push_back(ViewNode{child});
  out.clear();
  // At level 1 the node is indented four spaces and its child eight. The "else" tag follows the
  // text literal, and the "|a|" tag follows the attribute, so neither line can be read as a
  // keyword or as child parameters.
  EXPECT_TRUE(print_view(ViewNode{led}, 1, out));
  EXPECT_EQ(out, "    \"t\" else\n        pad:4 |a|\n");
}

TEST(FormatComponent, RealRustfmt) {
  const std::optional<FormatOptions> options = real_rustfmt();
  // Needs a real rustfmt, so the test is skipped when none is found.
  if (!options) GTEST_SKIP() << "no rustfmt on PATH or in ~/.cargo/bin";
  // In the multi-line string cases, only code outside the literal is reformatted; the lines inside
  // the literal keep their own indentation.
  check_cases(
      {
          {"logic formatted as a function body",
           "[logic]\nuse std::fmt;\nfn   f( a:i32 )->i32{a+1}\nlet   x=f(1) ;\n[view]\n  col\n",
           "[logic]\nuse std::fmt;\nfn f(a: i32) -> i32 {\n    a + 1\n}\nlet x = f(1);\n\n[view]\ncol\n"},
          {"a multi-line string literal keeps every line",
           "[logic]\nlet s = \"first\n    indented\n\n        deeper\nlast\";\nlet   y = 2;\n",
           "[logic]\nlet s = \"first\n    indented\n\n        deeper\nlast\";\nlet y = 2;\n"},
          {"indented literal lines only", "[logic]\nlet   t = \"a\n    b\";\n",
           "[logic]\nlet t = \"a\n    b\";\n"},
          {"code that is no function body stays as written", "[logic]\nfn (  {\n[view]\ncol\n",
           "[logic]\nfn (  {\n\n[view]\ncol\n"},
      },
      *options);
}

TEST(FormatComponent, RustfmtGetsTheWrappedLogicWithItsArguments) {
  testing::TempTree seen;
  const fs::path input = seen / "input";
  // Exits non-zero on any other arguments; otherwise renames `before` so that its run shows.
  FakeRustfmt fake(
      "[ \"$*\" = \"--edition 2024 --emit stdout --quiet\" ] || exit 1\n"
      "tee '" +
      input.string() + "' | sed 's/before/after/'\n");
  // The blank line and the "  more" line inside logic must come back unchanged apart from the
  // rename.
  const auto out = format_component("[logic]\nlet before = 1;\n\n  more\n[view]\n", fake.options());
  EXPECT_EQ(out, "[logic]\nlet after = 1;\n\n  more\n\n[view]\n");
  std::ifstream in(input, std::ios::binary);
  std::stringstream wrapped;
  wrapped << in.rdbuf();
  // Each logic line, blank ones included, goes to rustfmt indented four more spaces inside a
  // function named __rsx_fmt_logic_wrapper, and the output is unwrapped by removing that indent
  // again.
  EXPECT_EQ(wrapped.str(), "fn __rsx_fmt_logic_wrapper() {\n    let before = 1;\n    \n      more\n}\n");

  // A logic section of blank lines does not start rustfmt at all.
  fs::remove(input);
  // The copy is deleted first, so its absence afterwards shows that blank-only logic never started
  // the script.
  EXPECT_EQ(format_component("[logic]\n\n  \n[view]\n", fake.options()), "[logic]\n\n[view]\n");
  EXPECT_FALSE(fs::exists(input));
}

TEST(FormatComponent, RustfmtFailuresKeepTheLogic) {
  const std::string text = "[logic]\nlet  x=1;\n[style]\n@a: b:1\n";
  // In every failure the logic stays as written, while the style section is still formatted, so
  // one failed tool run does not stop the rest of the document.
  const std::string kept = "[logic]\nlet  x=1;\n\n[style]\n@a\n    b: 1\n";
  struct Failure {
    const char* name;
    std::string script;
  };
  const std::vector<Failure> failures = {
      {"non-zero exit", "cat >/dev/null\nexit 1\n"},
      {"no wrapper", "cat >/dev/null\necho 'let x = 1;'\n"},
      {"no output", "cat >/dev/null\n"},
      {"no closing line", "cat >/dev/null\nprintf 'fn __rsx_fmt_logic_wrapper() {\\n    a\\n'\n"},
      {"body line at the margin",
       "cat >/dev/null\nprintf 'fn __rsx_fmt_logic_wrapper() {\\nlet x = 1;\\n}\\n'\n"},
      {"not UTF-8", "cat >/dev/null\nprintf 'fn __rsx_fmt_logic_wrapper() {\\n    \\377\\n}\\n'\n"},
      {"a header line in the output",
       "cat >/dev/null\nprintf 'fn __rsx_fmt_logic_wrapper() {\\n    [view]\\n}\\n'\n"},
      {"stops reading its input", "exit 0\n"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    FakeRustfmt fake(f.script);
    EXPECT_EQ(format_component(text, fake.options()), kept);
  }
}

TEST(FormatComponent, RustfmtOverItsTimeLimitIsKilledAndTheLogicKept) {
  // exec makes sleep replace the shell, so the process that the time limit kills is the sleep
  // itself.
  FakeRustfmt fake("exec sleep 30\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(format_component("[logic]\nlet  x=1;\n", fake.options(300ms)), "[logic]\nlet  x=1;\n");
  // With a 300 ms limit the call must return long before the 30 s sleep ends.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  errno = 0;
  // waitpid failing with ECHILD shows that the killed process was reaped and no child of this test
  // process remains. This depends on nothing else in the process having started children that are
  // still alive.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(FindRustfmt, PathEntriesInOrderThenHome) {
  testing::TempTree t;
  const std::string a = (t / "a").string(), b = (t / "b").string(), c = (t / "c").string();
  fs::create_directories(a);
  const fs::path in_b = write_script(t, "b/rustfmt", "");
  write_script(t, "c/rustfmt", "");
  // Directory a has no rustfmt, so the search moves on, and b's copy wins over c's because b comes
  // earlier on PATH.
  EXPECT_EQ(find_rustfmt({a + ":" + b + ":" + c, std::nullopt, std::nullopt}), in_b);

  const fs::path in_home = write_script(t, "home/.cargo/bin/rustfmt", "");
  const fs::path in_profile = write_script(t, "profile/.cargo/bin/rustfmt", "");
  const std::string home = (t / "home").string(), profile = (t / "profile").string();
  // When PATH holds no rustfmt, HOME's .cargo/bin is tried next.
  EXPECT_EQ(find_rustfmt({a, home, profile}), in_home);
  // The third field, a profile directory, is searched only when HOME is unset.
  EXPECT_EQ(find_rustfmt({std::nullopt, std::nullopt, profile}), in_profile);
  // A usable HOME without rustfmt does not send the search on to USERPROFILE.
  EXPECT_EQ(find_rustfmt({a, a, profile}), std::nullopt);
  EXPECT_EQ(find_rustfmt({std::nullopt, std::nullopt, std::nullopt}), std::nullopt);
}

TEST(FindRustfmt, OnlyAbsoluteEntriesAndExecutableRegularFiles) {
  testing::TempTree t;
  t.mkdir("dir/rustfmt");                       // a directory named like the program
  write_script(t, "plain/rustfmt", "", false);  // not executable
  const fs::path good = write_script(t, "good/rustfmt", "");
  t.symlink(good, "link/rustfmt");
  const std::string dir = (t / "dir").string(), plain = (t / "plain").string();

  // A directory named rustfmt and a non-executable file are both passed over.
  EXPECT_EQ(find_rustfmt({dir + ":" + plain, std::nullopt, std::nullopt}), std::nullopt);
  // The empty entry between "::" is skipped, and the symlink is returned under its own path, not
  // the path it points to.
  EXPECT_EQ(find_rustfmt({dir + "::" + (t / "link").string(), std::nullopt, std::nullopt}),
            t / "link/rustfmt");

  // Relative and empty entries, and a relative home, would run a program from the working
  // directory; each of these names an executable there.
  write_script(t, "good/home/.cargo/bin/rustfmt", "");
  // The working directory is restored before any expectation is checked, so it is already back
  // when results are reported.
  const fs::path cwd = fs::current_path();
  fs::current_path(t / "good");
  // Each relative or empty PATH entry, and the relative HOME "home", would reach a script from
  // inside good. All of them must be ignored.
  const auto from_relative = find_rustfmt({".::../good:" + plain, "home", std::nullopt});
  const auto from_profile = find_rustfmt({"", std::nullopt, "home"});
  fs::current_path(cwd);
  EXPECT_EQ(from_profile, std::nullopt);
  EXPECT_EQ(from_relative, std::nullopt);
}

}  // namespace
}  // namespace kovix::component
