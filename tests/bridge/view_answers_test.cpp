// Hover and definition at every identifier of a few components, asked of our engine through the
// bridge as a request asks them: each identifier of `[logic]`, of the view's Rust code and of its
// text interpolations must get a hover that names it and a definition that lands on its name.
// The components hold each form of view expression the generator rewrites: handlers that start
// with `move` or hold a `$`, interpolations that call a function on a signal, widget and
// component prop values, canvas text, a reactive `for`'s iterable and key, a `match` on a signal
// with its arms, view `let` lines. The crate's own small stand-ins for the framework's signals,
// with the tests' small standard library, keep the names resolvable without the framework (whose
// generic functions would give a loop's item its type: the loops here ask nothing of it).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "bridge/engine_asking.hpp"
#include "bridge/result_mapping.hpp"
#include "component/parser.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

constexpr std::string_view kLib =
    "pub struct Signal<T> {\n"
    "    value: T,\n"
    "}\n"
    "\n"
    "impl<T> Clone for Signal<T> {\n"
    "    fn clone(&self) -> Signal<T> {\n"
    "        loop {}\n"
    "    }\n"
    "}\n"
    "\n"
    "impl<T> Signal<T> {\n"
    "    pub fn get(&self) -> T {\n"
    "        loop {}\n"
    "    }\n"
    "    pub fn set(&self, value: T) {}\n"
    "}\n"
    "\n"
    "pub fn signal<T>(value: T) -> Signal<T> {\n"
    "    Signal { value }\n"
    "}\n"
    "\n"
    "pub struct Form {\n"
    "    pub seats: u32,\n"
    "}\n"
    "\n"
    "impl Form {\n"
    "    pub fn blank() -> Form {\n"
    "        Form { seats: 0 }\n"
    "    }\n"
    "}\n"
    "\n"
    "pub enum Step {\n"
    "    Account,\n"
    "    Done,\n"
    "}\n"
    "\n"
    "pub struct Row {\n"
    "    pub id: u32,\n"
    "    pub label: u32,\n"
    "}\n"
    "\n"
    "pub struct Rows {\n"
    "    pub first: Row,\n"
    "}\n"
    "\n"
    "impl Rows {\n"
    "    pub fn all() -> Rows {\n"
    "        loop {}\n"
    "    }\n"
    "    pub fn skip(self, count: u32) -> Rows {\n"
    "        self\n"
    "    }\n"
    "}\n"
    "\n"
    "pub fn pay_all() {}\n"
    "pub fn validate(entry: u32, form: Signal<Form>) -> bool {\n"
    "    true\n"
    "}\n"
    "pub fn step_no(step: Step) -> u32 {\n"
    "    0\n"
    "}\n"
    "pub fn fmt_time(seconds: u32) -> u32 {\n"
    "    seconds\n"
    "}\n";

// Only a prop for Checkout to give; its own identifiers are not asked about.
constexpr std::string_view kConfirm =
    "[logic]\n"
    "pub struct Props {\n"
    "    pub open: bool = false,\n"
    "}\n"
    "\n"
    "[view]\n"
    "col\n";

const std::map<std::string, std::string_view> kComponents = {
    {"Checkout.rsx",
     "[logic]\n"
     "let form = signal(Form::blank());\n"
     "let seats = signal(2);\n"
     "let show = signal(false);\n"
     "let entry = signal(0);\n"
     "\n"
     "[view]\n"
     "col\n"
     "    button label:\"Pay\" on_press(move || pay_all())\n"
     "    button label:\"Check\" on_press(|| { validate($entry.get(), $form); })\n"
     "    text_field value:$entry on_submit(|v| { validate(v, $form); })\n"
     "    stepper value:$seats\n"
     "    modal open:$show\n"
     "        text \"Sure?\"\n"
     "    Confirm open:$show.get()\n"},
    {"Wizard.rsx",
     "[logic]\n"
     "let step = signal(Step::Account);\n"
     "let position = signal(75);\n"
     "\n"
     "[view]\n"
     "col\n"
     "    text \"Step {step_no($step.get())} of 2\"\n"
     "    text \"Played {fmt_time($position)}\"\n"
     "    match $step\n"
     "        Step::Account =>\n"
     "            button label:\"Next\" on_press(|| $step.set(Step::Done))\n"
     "        Step::Done =>\n"
     "            let shown = step_no($step)\n"
     "            text \"{shown} done\"\n"},
    {"Board.rsx",
     "[logic]\n"
     "let rows = signal(Rows::all());\n"
     "let page = signal(1);\n"
     "let per_page = 20;\n"
     "let title = page.get();\n"
     "\n"
     "[view]\n"
     "col\n"
     "    for row in $rows.skip($page * per_page) key row\n"
     "        text \"{row} of {per_page}\"\n"
     "    canvas width:100 height:40\n"
     "        text \"{title} of {$page}\" x:4\n"},
};

bool is_keyword(std::string_view word) {
  static const std::set<std::string_view> kKeywords = {
      "as",    "else", "false", "fn",  "for", "if",     "impl", "in",     "let", "loop",
      "match", "move", "mut",   "pub", "ref", "return", "self", "struct", "true"};
  return kKeywords.contains(word);
}

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

struct Identifier {
  std::size_t offset = 0;
  std::string name;
};

// The identifiers of Rust code that starts at `base` in the component; the contents of string
// literals and numbers with their suffixes (`2u32`) hold none.
void add_identifiers(std::string_view code, std::size_t base, std::vector<Identifier>& out) {
  for (std::size_t i = 0; i < code.size();) {
    const char c = code[i];
    if (c == '"') {
      for (++i; i < code.size() && code[i] != '"'; ++i) i += code[i] == '\\' ? 1 : 0;
      ++i;
    } else if (c >= '0' && c <= '9') {
      while (i < code.size() && is_name_char(code[i])) ++i;
    } else if (is_name_start(c)) {
      const std::size_t start = i;
      while (i < code.size() && is_name_char(code[i])) ++i;
      const std::string_view word = code.substr(start, i - start);
      if (!is_keyword(word)) out.push_back({base + start, std::string(word)});
    } else {
      ++i;
    }
  }
}

// Every identifier of the component's [logic] section, of its view's Rust code and of the
// interpolations (`{..}`) of its view's string literals.
std::vector<Identifier> identifiers_of(std::string_view text) {
  std::vector<Identifier> out;
  const std::size_t logic = text.find("[logic]\n") + 8;
  const std::size_t view = text.find("\n[view]\n") + 1;
  add_identifiers(text.substr(logic, view - logic), logic, out);
  auto spans = component::view_rust_spans(text);
  if (!spans) {
    ADD_FAILURE() << spans.error().message;
    return out;
  }
  std::vector<bool> in_rust(text.size(), false);
  for (const component::TextSpan& span : *spans) {
    add_identifiers(text.substr(span.offset, span.length), span.offset, out);
    for (std::size_t i = span.offset; i < span.offset + span.length; ++i) in_rust[i] = true;
  }
  for (std::size_t i = view; i < text.size(); ++i) {
    if (text[i] != '"' || in_rust[i]) continue;
    const std::size_t close = text.find('"', i + 1);
    for (std::size_t open = text.find('{', i); open < close; open = text.find('{', open + 1)) {
      const std::size_t end = text.find('}', open);
      add_identifiers(text.substr(open + 1, end - open - 1), open + 1, out);
      open = end;
    }
    i = close;
  }
  return out;
}

struct Project {
  TempTree tree;
  std::map<std::string, GeneratedComponent> generated;
  EngineAsker asker;

  Project() {
    tree.write("Cargo.toml", "[package]\nname = \"app\"\nversion = \"0.1.0\"\n");
    tree.write("src/lib.rs", kLib);
    tree.write("src/Confirm.rsx", kConfirm);
    for (const auto& [file, text] : kComponents) tree.write("src/" + file, text);
    for (const auto& [file, text] : kComponents) {
      std::optional<GeneratedComponent> module = generate_component(tree / "src" / file, text, std::nullopt);
      if (!module) {
        ADD_FAILURE() << file << " does not generate";
        continue;
      }
      EXPECT_TRUE(write_generated(*module).empty());
      generated.emplace(file, std::move(*module));
    }
    // The tests' small standard library: its Clone gives the signals' clones their type.
    asker.load(tree.root(), (testing::fixture("sysroot") / "library").lexically_normal());
  }

  template <typename Question, typename Mapping>
  MappedOf<Question, Mapping> ask(const std::string& file, lsp::Position at, Question question,
                                  Mapping mapping) {
    auto module = generated.find(file);
    if (module == generated.end()) return {};
    return asker.ask(module->second, kComponents.at(file), at, question, mapping);
  }

  // The text a location covers, in one of the project's files.
  std::string text_at(const lsp::Location& location) const {
    std::optional<fs::path> path = lsp::uri_to_path(location.uri);
    if (!path) return "";
    const std::string file = path->filename().string();
    const std::string text = kComponents.contains(file) ? std::string(kComponents.at(file))
                             : file == "lib.rs"         ? std::string(kLib)
                                                        : "";
    std::optional<std::size_t> start = lsp::position_to_offset(text, location.range.start);
    std::optional<std::size_t> end = lsp::position_to_offset(text, location.range.end);
    if (!start || !end || *end < *start) return "";
    return text.substr(*start, *end - *start);
  }
};

bool names_word(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !is_name_char(text[at - 1]);
    const bool ends = at + word.size() == text.size() || !is_name_char(text[at + word.size()]);
    if (starts && ends) return true;
  }
  return false;
}

TEST(ViewAnswers, EveryIdentifierHasAHoverAndADefinitionOnItsName) {
  Project project;
  const auto as_is = [](std::optional<lsp::Hover> found, const auto&) { return found; };
  std::size_t asked = 0;
  for (const auto& [file, text] : kComponents) {
    const std::string uri = *lsp::path_to_uri(project.tree / "src" / file);
    for (const Identifier& identifier : identifiers_of(text)) {
      ++asked;
      const lsp::Position at = lsp::offset_to_position(text, identifier.offset);
      SCOPED_TRACE(file + " " + std::to_string(at.line) + ":" + std::to_string(at.character) + " `" +
                   identifier.name + "`");
      std::optional<lsp::Hover> hover = project.ask(file, at, questions::hover, as_is);
      const auto* markup = hover ? std::get_if<lsp::MarkupContent>(&hover->contents) : nullptr;
      if (markup == nullptr) {
        ADD_FAILURE() << "no hover";
      } else {
        EXPECT_TRUE(names_word(with_user_names(markup->value), identifier.name)) << markup->value;
      }
      std::optional<std::vector<lsp::Location>> targets =
          project.ask(file, at, questions::definition, MapDefinitions{uri});
      if (!targets || targets->empty()) {
        ADD_FAILURE() << "no definition";
      } else {
        EXPECT_EQ(project.text_at(targets->front()), identifier.name) << targets->front().uri;
      }
    }
  }
  // Each component is asked at each of its names: none was missed by the scan.
  EXPECT_GE(asked, 60u);
}

// The scan the test above relies on finds the names of each kind of place and no keyword.
TEST(ViewAnswers, TheScanFindsTheNamesOfEachPlace) {
  std::vector<std::string> names;
  for (const Identifier& identifier : identifiers_of(kComponents.at("Board.rsx")))
    names.push_back(identifier.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"rows",     "signal", "Rows", "all",      "page",  "signal", "per_page",
                                      "title",    "page",   "get",  "row",      "rows",  "skip",   "page",
                                      "per_page", "row",    "row",  "per_page", "title", "page"}));
}

}  // namespace
}  // namespace kovix::bridge
