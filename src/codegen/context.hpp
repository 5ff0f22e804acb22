#pragma once
// What the view emitters share while they write one function body, and what each of them returns.
//
// Emitter contract: an emitter is a function of the context and one node. It returns a NodeCode
// whose statement part is complete lines with their own indentation, joined by "\n", without a
// trailing "\n" (the consumer writes one). Every raise of `depth`, every pushed child target and
// every change of `scope_names` or `viewport` is undone before the emitter returns (ScopedDepth,
// ScopedTarget, ScopedNames); only a view `let` line adds to `scope_names`, for the siblings after
// it. Generated locals begin with two underscores; each element is built in its own block bound to
// a name from fresh_var_name.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "codegen/asset_source.hpp"
#include "codegen/interface.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// What emitting one view node yields.
struct NodeCode {
  // One layout item: `expr` names the built item (as a rule a generated variable such as __col_0),
  // `setup` declares it.
  struct Item {
    std::string expr;
    std::string setup;
  };
  // Statements only: let lines, comments, plain control flow that pushes into the current child
  // target, the `children` outlet, lines that are only a compile_error!.
  struct Statements {
    std::string code;
  };
  // A reactive fragment whose `expr` is already a ChildSlot; only inside a slots target.
  struct Slot {
    std::string expr;
    std::string setup;
  };

  std::variant<Item, Statements, Slot> value;

  bool is_item() const { return std::holds_alternative<Item>(value); }
  bool is_statements() const { return std::holds_alternative<Statements>(value); }
  bool is_slot() const { return std::holds_alternative<Slot>(value); }
  // The `setup` of an Item or Slot, the `code` of Statements.
  std::string& statement_part();
  const std::string& statement_part() const;
  // The `expr` of an Item or Slot; empty for Statements.
  const std::string& expr() const;
};

// How the results of a list of siblings are collected.
enum class ChildrenMode {
  None,      // a static children![...] list of the item expressions
  Children,  // pushed one by one into `__children`
  Slots,     // pushed into `__slot_list`, a Vec<ChildSlot>, beside reactive fragments
};

// The generated locals that collect children. `__slots` is the component function's own `Slots`
// parameter, which a `children` outlet takes from anywhere in the view: no local may hide it, so
// the slot list (and the slots a component instance is given) have names of their own.
inline constexpr std::string_view kChildrenVar = "__children";
inline constexpr std::string_view kSlotListVar = "__slot_list";
inline constexpr std::string_view kSlotsParameter = "__slots";

// The short kind names fresh_var_name numbers separately.
inline constexpr std::size_t kShortKindNames = 12;

// One entry of the context's stack of child hosts.
struct ChildTarget {
  std::string name;  // kChildrenVar or kSlotListVar
  bool slots = false;
  friend bool operator==(const ChildTarget&, const ChildTarget&) = default;
};

// The target of a mode that has one: (__children, not slots) or (__slot_list, slots).
std::optional<ChildTarget> target_of(ChildrenMode mode);

struct CodegenContext {
  CodegenContext(const std::vector<component::StyleClass>& classes,
                 const std::vector<component::StyleConstant>& constants, std::optional<std::string> theme,
                 std::optional<std::filesystem::path> assets_dir, const InterfaceMap& interfaces);

  std::vector<std::string> logic_names;  // top-level `let` names of [logic]; empty in previews
  // Names bound by the view itself where the current node sees them: the patterns of the
  // enclosing `for` loops and the earlier view `let` lines of the enclosing sibling lists.
  std::vector<std::string> scope_names;
  std::vector<ChildTarget> child_targets;  // innermost last
  std::optional<std::string> theme;        // the theme struct name
  std::optional<std::filesystem::path> assets_dir;
  std::optional<std::string> viewport;  // the enclosing scroll viewport variable
  const std::vector<component::StyleClass>& style_classes;
  const std::vector<component::StyleConstant>& style_constants;
  std::array<std::size_t, kShortKindNames> name_counters{};  // by short kind name (fresh_var_name)
  std::size_t depth = 1;                                     // indentation level; a function body is level 1
  std::size_t transition_count = 0;
  std::size_t baked_asset_count = 0;
  // The module's baked asset text, shared by its functions.
  BakedTextBudget baked_text;
  const InterfaceMap& interfaces;
  std::size_t closure_depth = 0;  // reactive builder closures around the current node
  std::size_t loop_depth = 0;     // plain `for` loops around the current node
  // The function's locals from outside the view: the [logic] `let` names and `props`. A generated
  // `move` closure that names one clones it first when the view names it in more than one place
  // (`shared_locals`) or when the closure is built again and again (in a loop or a reactive
  // builder); a name used once moves into its one closure.
  void set_outer_locals(std::vector<std::string> locals, const std::vector<std::string>& shared);
  std::vector<std::string> outer_locals;
  // Hashed by their text, so that a word of a closure is looked up without a copy.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>
      outer_local_index;  // into outer_locals
  std::unordered_set<std::string, NameHash, std::equal_to<>> shared_locals;
  // Sets logic_names and the index is_local_name looks them up by; a list assigned directly is
  // scanned instead.
  void set_logic_names(std::vector<std::string> names);
  std::unordered_set<std::string, NameHash, std::equal_to<>> logic_name_index;
  // A word can name an outer local only if its first byte and its length (capped at 63) are
  // those of one: most words of a closure are turned away by these before they are hashed.
  std::bitset<256> outer_local_first_bytes;
  std::uint64_t outer_local_lengths = 0;
  // The outer locals that some closure clones, recorded as the clones are chosen. The module
  // assembler shares a cloned `props` through an `Rc`, so that each clone is a handle, whatever
  // the types of its fields.
  mutable std::unordered_set<std::string, NameHash, std::equal_to<>> cloned_outer_locals;
  // Whether `__slots` is shared through an `Rc<RefCell<Slots>>`: set when a `children` outlet
  // sits in a builder the framework may call again, which takes from the slots on each call.
  bool shared_slots = false;
  // Set by the module assembler: a baked asset's text (megabytes for a photo) is kept here rather
  // than copied through every enclosing element's code, and the static's setup holds
  // baked_marker(i) for baked_texts[i] until the body is written.
  bool defer_baked_texts = false;
  std::vector<std::shared_ptr<const std::string>> baked_texts;

  // The innermost child target, or none.
  const ChildTarget* innermost_target() const;
  // Whether the name is a local of the function at the current node: a top-level `let` of
  // [logic] or a scope name. A bare local name is not taken for a theme field.
  bool is_local_name(std::string_view name) const;
  // The style constants a style value may name: none when the trimmed value is a local, which is
  // what the value then stands for.
  std::span<const component::StyleConstant> constants_for(std::string_view value) const;
  // What a `move` closure built from these texts clones before it captures: their signals, the
  // scope names they mention, then the outer locals they mention that must stay usable.
  std::vector<std::string> closure_clones(const std::vector<std::string>& texts) const;
  // The closure in a block that makes those clones first; the closure unchanged without any.
  std::string wrap_closure(const std::vector<std::string>& texts, std::string_view closure) const;
};

// Raises the context's depth for the lifetime of the guard.
class ScopedDepth {
 public:
  ScopedDepth(CodegenContext& context, std::size_t levels) : context_(context), levels_(levels) {
    context_.depth += levels_;
  }
  ~ScopedDepth() { context_.depth -= levels_; }
  ScopedDepth(const ScopedDepth&) = delete;
  ScopedDepth& operator=(const ScopedDepth&) = delete;

 private:
  CodegenContext& context_;
  std::size_t levels_;
};

// Pushes a child target (none for a mode without one) for the lifetime of the guard.
class ScopedTarget {
 public:
  ScopedTarget(CodegenContext& context, std::optional<ChildTarget> target);
  ScopedTarget(CodegenContext& context, ChildrenMode mode) : ScopedTarget(context, target_of(mode)) {}
  ~ScopedTarget();
  ScopedTarget(const ScopedTarget&) = delete;
  ScopedTarget& operator=(const ScopedTarget&) = delete;

 private:
  CodegenContext& context_;
  bool pushed_;
};

// Keeps the names bound inside one list of siblings (by its view `let` lines) to that list: the
// context's scope names are cut back to their length at construction when the guard goes.
class ScopedNames {
 public:
  explicit ScopedNames(CodegenContext& context) : context_(context), size_(context.scope_names.size()) {}
  ~ScopedNames() { context_.scope_names.resize(size_); }
  ScopedNames(const ScopedNames&) = delete;
  ScopedNames& operator=(const ScopedNames&) = delete;

 private:
  CodegenContext& context_;
  std::size_t size_;
};

// Four spaces per level.
std::string indent_text(std::size_t depth);

// "__<short>_<n>": the kind's short name (col, row, sbox, img, svg, text, lazy, path, input,
// canvas, overlay, or node for any other kind) and its next number in this context.
std::string fresh_var_name(CodegenContext& context, std::string_view kind);

}  // namespace kovix::codegen
