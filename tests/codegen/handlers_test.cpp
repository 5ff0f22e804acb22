#include "codegen/handlers.hpp"

#include <gtest/gtest.h>

#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;

// The setter of the first attribute of the one-element view "col <attribute>"; "[view]\ncol " is 11
// bytes, so a colon value starts at 11 plus its name and colon, a bracketed value one byte later.
std::string setter(std::string_view attribute, std::string_view name) {
  ParsedComponent parsed(testing::view_text("col " + std::string(attribute)));
  return setter_call(parsed.element().attributes, name, name);
}

TEST(SetterCall, ClosuresOptionalHandlersAndSignals) {
  const struct {
    std::string_view attribute;
    std::string_view name;
    std::string_view setter;
  } cases[] = {
      {"on_press(|| save())", "on_press", ".on_press(move /*@RSX@EXPR:20:9@*/|| save())"},
      {"on_press(|e| go(e.x))", "on_press", ".on_press(move /*@RSX@EXPR:20:11@*/|e| go(e.x))"},
      {"on_press:maybe_handler", "on_press", ".maybe_on_press(/*@RSX@EXPR:20:13@*/maybe_handler)"},
      {"on_key:key_handler", "on_key", ".maybe_on_key(/*@RSX@EXPR:18:11@*/key_handler)"},
      // A handler that uses a signal is a closure, whether or not it is written as one.
      {"on_press($count += 1)", "on_press",
       ".on_press({ let count = count.clone(); move || count.update(|__v| *__v += 1) })"},
      {"on_press($sel.set(i))", "on_press", ".on_press({ let sel = sel.clone(); move || { sel.set(i) } })"},
      {"on_press(|e| $x -= e.delta)", "on_press",
       ".on_press({ let x = x.clone(); move |e| x.update(|__v| *__v -= e.delta) })"},
      {"on_press($a += 1; $b += 1)", "on_press",
       ".on_press({ let a = a.clone(); let b = b.clone(); move || { a.update(|__v| *__v += 1); "
       "b.update(|__v| *__v += 1) } })"},
      {"on_press(|| { $a.set(true); $n += 1; })", "on_press",
       ".on_press({ let a = a.clone(); let n = n.clone(); move || { a.set(true); n.update(|__v| *__v += 1); "
       "} })"},
      // A closure already written with `move` is not wrapped in a second closure.
      {"on_press(move || save())", "on_press", ".on_press(/*@RSX@EXPR:20:14@*/move || save())"},
      {"on_press(move|e| go(e))", "on_press", ".on_press(/*@RSX@EXPR:20:13@*/move|e| go(e))"},
      {"on_press(move || $n *= 2)", "on_press",
       ".on_press({ let n = n.clone(); move || n.update(|__v| *__v *= 2) })"},
      {"on_press(move |e| $sel.set(e.index))", "on_press",
       ".on_press({ let sel = sel.clone(); move |e| sel.set(e.index) })"},
      // "moved" is a name, not the `move` keyword.
      {"on_press:moved", "on_press", ".maybe_on_press(/*@RSX@EXPR:20:5@*/moved)"},
      {"on_focus:a on_focus:b", "on_focus", ".maybe_on_focus(/*@RSX@EXPR:20:1@*/a)"},
      {"pad:1", "on_press", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(setter(c.attribute, c.name), c.setter) << c.attribute;
}

TEST(MoveClosureCode, WithoutMarkers) {
  EXPECT_EQ(move_closure_code("|t| submit(t)"), "move |t| submit(t)");
  EXPECT_EQ(move_closure_code("save()"), "move || { save() }");
  EXPECT_EQ(move_closure_code(" move |t| submit(t) "), "move |t| submit(t)");
  EXPECT_EQ(move_closure_code("$sent += 1"),
            "{ let sent = sent.clone(); move || sent.update(|__v| *__v += 1) }");
  EXPECT_TRUE(is_closure_value("  move  |x| x"));
  EXPECT_FALSE(is_closure_value("movex || y"));
}

}  // namespace
}  // namespace kovix::codegen
