// What the generated `move` closures capture, through the whole generator: the closures of a
// view are kept and run again and again, so each one borrows what it formats, clones what the
// function uses again after it, and captures nothing a literal text only shows.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "codegen/transpile.hpp"
#include "component/parser.hpp"
#include "component/vocabulary.hpp"

namespace kovix::codegen {
namespace {

std::string module_of(std::string_view text) {
  InterfaceMap interfaces;
  for (auto& [name, interface] : component::builtin_widgets()) interfaces[name] = interface;
  auto parsed = component::parse_component(text);
  EXPECT_TRUE(parsed.ok()) << text;
  if (!parsed.ok()) return {};
  auto out =
      transpile_component(TranspileInput{parsed.value(), "demo", std::nullopt, std::nullopt, interfaces});
  EXPECT_TRUE(out.ok());
  return out.ok() ? out.value().code : std::string();
}

constexpr std::string_view kLabelProps = "pub struct Props {\n    pub label: String,\n}\n";

TEST(Captures, GeneratedClosures) {
  const struct {
    std::string_view name;
    std::string_view logic;
    std::string_view view;
    std::vector<std::string_view> present;  // generated lines (trimmed) or pieces of them
    std::vector<std::string_view> absent;
  } cases[] = {
      // Formatting borrows.
      {"an interpolated field is borrowed",
       kLabelProps,
       "text \"{props.label}\"\n",
       {"move || format!(\"{}\", &(props.label)),"},
       {"{ props.label }", "let props = props.clone();"}},
      {"an interpolated signal read is borrowed",
       "let n = signal(1);\n",
       "text \"{$n + 1}\"\n",
       {"let n = n.clone();", "move || format!(\"{}\", &(n.get() + 1)),"},
       {}},
      // A `$word` of the shown text is text.
      {"a `$word` outside an interpolation",
       "let count = signal(0);\n",
       "text \"Pay $count now\"\n",
       {"|| \"Pay $count now\".to_string(),"},
       {"count.clone()"}},
      {"a `$word` beside an interpolation",
       "let total = 1;\n",
       "text \"$price {total}\"\n",
       {"move || format!(\"$price {}\", total),"},
       {"price.clone()", "total.clone()"}},
      {"a `$word` in a quoted text prop",
       "let done = signal(false);\n",
       "checkbox label:\"Owe $done\"\n",
       {"label: Box::new(move || \"Owe $done\".to_string())"},
       {"done.clone()"}},
      // The function's locals that the view names again are cloned by every closure that
      // captures them; one named once moves into its closure.
      {"a handler clones a [logic] local used again",
       "let count = signal(0);\n",
       "col\n    button label:\"+\" on_press(|| count.update(|n| *n += 1))\n    text \"{$count}\"\n",
       {"on_press: Box::new({ let count = count.clone(); move || count.update(|n| *n += 1) })"},
       {}},
      {"a container handler clones a [logic] local used again",
       "let open = signal(false);\n",
       "col on_press(|| open.set(true))\n    text \"{$open}\"\n",
       {".on_press({ let open = open.clone(); move || open.set(true) })"},
       {}},
      {"a local named once moves",
       "let step = 1;\n",
       "text \"{step}\"\n",
       {"move || format!(\"{}\", step),"},
       {"step.clone()"}},
      {"a local used by two texts is cloned",
       "let step = 1;\n",
       "col\n    text \"{step}\"\n    text \"{step}\"\n",
       {"let step = step.clone();"},
       {}},
      {"props used twice are cloned",
       kLabelProps,
       "col\n    text \"{props.label}\"\n    text \"{props.label}\"\n",
       {"let props = props.clone();"},
       {}},
      {"a local captured inside a plain loop is cloned",
       "let step = 1;\n",
       "col\n    for i in 0..3\n        text \"{step}\"\n",
       {"let step = step.clone();"},
       {}},
      // A text prop given a loop's binding returns a clone of it, from a clone of its own.
      {"a text prop given a `for` binding",
       "let todos = signal(vec![String::new()]);\n",
       "col\n    for todo in $todos key todo.clone()\n        checkbox label:todo\n",
       {"label: Box::new({ let todo = todo.clone(); move || todo.clone() })"},
       {"move || todo)"}},
      // [logic] that takes a field out of the props leaves no whole struct to share: the fields
      // the view names are shared instead.
      {"[logic] takes a callback out of the props",
       "pub struct Props {\n    pub title: String,\n    pub note: String,\n    pub on_go: Box<dyn Fn()>,\n}\n"
       "let go = props.on_go;\n",
       "col\n    text \"{props.title}\"\n    text \"{props.title}: {props.note}\"\n"
       "    button label:\"Go\" on_press(move || go())\n",
       {"struct __ViewProps {", "title: String,", "note: String,",
        "let props = ::std::rc::Rc::new(__ViewProps {", "title: props.title,", "note: props.note,"},
       {"::std::rc::Rc::new(props);", "on_go: props.on_go"}},
      {"[logic] that takes nothing out shares the props whole",
       kLabelProps,
       "col\n    text \"{props.label}\"\n    text \"{props.label}\"\n",
       {"let props = ::std::rc::Rc::new(props);"},
       {"__ViewProps"}},
      {"a method of the props keeps them whole",
       "pub struct Props {\n    pub label: String,\n}\nlet label = props.label.clone();\n",
       "col\n    text \"{props.shout()}\"\n    text \"{props.label}\"\n",
       {"let props = ::std::rc::Rc::new(props);"},
       {"__ViewProps"}},
      // Every clone an element's closures need is taken before its first closure moves.
      {"a text's colour clones what its content moves",
       "let lanes = signal(vec![(String::new(), 1usize)]);\n",
       "col\n    for lane in $lanes key lane.0.clone()\n"
       "        text \"{lane.0.len()}/{lane.1}\" color:(if lane.1 > 2 { Color::RED } else { Color::BLACK "
       "})\n",
       {"let __text_style = { let lane = lane.clone(); move || TextStyle::new(",
        "move || format!(\"{}/{}\", &(lane.0.len()), &(lane.1)),", "__text_style,"},
       {}},
      {"a colour that shares nothing with the content stays in place",
       "let tint = signal(Color::RED);\n",
       "text \"Hi\" color:$tint\n",
       {"{ let tint = tint.clone(); move || TextStyle::new(14.0, tint.get()) },"},
       {"__text_style"}},
      // Bindings by reference are owned again before the view's closures capture them.
      {"an `if let` over a borrowed option",
       "pub struct Props {\n    pub subtitle: Option<String>,\n}\n",
       "col\n    if let Some(sub) = &props.subtitle\n        text \"{sub}\"\n        text \"{sub.len()}\"\n",
       {"let sub = sub.to_owned();", "let sub = sub.clone();"},
       {}},
      {"the arms of a plain match",
       "pub struct Props {\n    pub state: Result<u8, String>,\n}\n",
       "col\n    match &props.state\n        Ok(n) if *n > 3 =>\n            text \"{n}\"\n        "
       "Err(reason) =>\n"
       "            text \"{reason}\"\n            text \"{reason.len()}\"\n",
       {"let n = n.to_owned();", "let reason = reason.to_owned();", "let reason = reason.clone();"},
       {"let Ok = ", "let Err = "}},
      {"a plain `if` binds nothing",
       "let shown = true;\n",
       "col\n    if shown\n        text \"Shown\"\n",
       {},
       {"to_owned()"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string module =
        module_of("[logic]\n" + std::string(c.logic) + "\n[view]\n" + std::string(c.view));
    for (std::string_view piece : c.present)
      EXPECT_NE(module.find(piece), std::string::npos) << piece << "\n" << module;
    for (std::string_view piece : c.absent)
      EXPECT_EQ(module.find(piece), std::string::npos) << piece << "\n" << module;
  }
}

}  // namespace
}  // namespace kovix::codegen
