// The emitter table: which function writes each tag family and each reactive form. Adding a
// family is its own file plus its line here; a tag without an emitter compiles to a
// compile_error! naming it, at its component line.

#include <array>
#include <string_view>

#include "codegen/canvas.hpp"
#include "codegen/children.hpp"
#include "codegen/containers.hpp"
#include "codegen/dispatch.hpp"
#include "codegen/images.hpp"
#include "codegen/input.hpp"
#include "codegen/instances.hpp"
#include "codegen/lazy.hpp"
#include "codegen/paths.hpp"
#include "codegen/reactive.hpp"
#include "codegen/scroll_overlay.hpp"
#include "codegen/svg_element.hpp"
#include "codegen/text.hpp"

namespace kovix::codegen {

namespace {

struct TagEmitter {
  std::string_view tag;
  ElementEmitter emit;
};

constexpr std::array kTagEmitters = {
    TagEmitter{"col", emit_plain_container},
    TagEmitter{"row", emit_plain_container},
    TagEmitter{"grid", emit_plain_container},
    TagEmitter{"box", emit_box},
    TagEmitter{"text", emit_text},
    TagEmitter{"lazy", emit_lazy},
    TagEmitter{"input", emit_input_element},
    TagEmitter{"path", emit_path},
    TagEmitter{"canvas", emit_canvas},
    TagEmitter{"svg", emit_svg_element},
    TagEmitter{"img", emit_image},
    TagEmitter{"image", emit_image},
    TagEmitter{"build", emit_build},
    TagEmitter{"widget", emit_widget_ref},
    TagEmitter{"scroll", emit_scroll},
    TagEmitter{"overlay", emit_overlay},
    TagEmitter{"children", emit_children_outlet},
};

// Any tag that is not a built-in element: a component or built-in widget instance.
constexpr ElementEmitter kInstanceEmitter = emit_instance;

constexpr ReactiveIfEmitter kReactiveIf = emit_reactive_if;
constexpr ReactiveForEmitter kReactiveFor = emit_reactive_for;
constexpr ReactiveMatchEmitter kReactiveMatch = emit_reactive_match;

}  // namespace

ElementEmitter element_emitter(std::string_view tag) {
  for (const TagEmitter& entry : kTagEmitters) {
    if (entry.tag == tag) return entry.emit;
  }
  return nullptr;
}

ElementEmitter instance_emitter() { return kInstanceEmitter; }
ReactiveIfEmitter reactive_if_emitter() { return kReactiveIf; }
ReactiveForEmitter reactive_for_emitter() { return kReactiveFor; }
ReactiveMatchEmitter reactive_match_emitter() { return kReactiveMatch; }

}  // namespace kovix::codegen
