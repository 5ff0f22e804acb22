/*
 * Implements the state the view emitters share: NodeCode accessors, the mapping from children
 * modes to child targets, name lookups, the choice of what a generated `move` closure clones, the
 * child-target guard and generated variable names. closure_clones takes signals and scope names
 * from captured_names, then adds outer locals, screening each word by a first-byte bitset and a
 * length mask before any hash lookup. set_outer_locals fills those filters and must run before
 * closure_clones can find outer locals, and set_logic_names keeps the lookup index in step with
 * logic_names. fresh_var_name draws numbers from per-kind counters in the context, so names are
 * unique within one context.
 */
#include "codegen/context.hpp"

#include <algorithm>
#include <optional>

#include "codegen/names.hpp"
#include "codegen/signals.hpp"
#include "component/naming.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

// Indexed by ShortName::name and by name_counters, so the order here fixes which counter each kind
// uses; index 11 is the fallback for every unlisted kind.
constexpr std::string_view kShortKinds[kShortKindNames] = {
    "col", "row", "sbox", "img", "svg", "text", "lazy", "path", "input", "canvas", "overlay", "node",
};
// A kind missing from kShortNames, such as "button", is numbered under "node": __node_0, then
// __node_1.
constexpr std::size_t kOtherKind = 11;  // "node"

struct ShortName {
  std::string_view kind;
  std::size_t name;  // into kShortKinds
};
// Several spellings share one name and one counter: a `col` and then a `column` get __col_0 and
// __col_1, and `box` is numbered as "sbox".
constexpr ShortName kShortNames[] = {
    {"col", 0},  {"column", 0}, {"row", 1},  {"box", 2},   {"img", 3},    {"image", 3},    {"svg", 4},
    {"text", 5}, {"lazy", 6},   {"path", 7}, {"input", 8}, {"canvas", 9}, {"overlay", 10},
};

// expr() returns a reference for Statements too, so the empty string must outlive every caller; a
// namespace-scope constant does.
const std::string kNoExpr;

}  // namespace

// Any alternative other than Item or Slot is Statements, so std::get cannot throw here.
std::string& NodeCode::statement_part() {
  if (auto* item = std::get_if<Item>(&value)) return item->setup;
  if (auto* slot = std::get_if<Slot>(&value)) return slot->setup;
  return std::get<Statements>(value).code;
}

// Shares the variant dispatch with the mutable overload; the returned reference is bound back to
// const.
const std::string& NodeCode::statement_part() const { return const_cast<NodeCode*>(this)->statement_part(); }

const std::string& NodeCode::expr() const {
  if (const auto* item = std::get_if<Item>(&value)) return item->expr;
  if (const auto* slot = std::get_if<Slot>(&value)) return slot->expr;
  return kNoExpr;
}

// ChildrenMode::None yields no target, so a ScopedTarget built from it pushes nothing.
std::optional<ChildTarget> target_of(ChildrenMode mode) {
  switch (mode) {
    case ChildrenMode::Children:
      return ChildTarget{std::string(kChildrenVar), false};
    case ChildrenMode::Slots:
      return ChildTarget{std::string(kSlotListVar), true};
    case ChildrenMode::None:
      break;
  }
  return std::nullopt;
}

CodegenContext::CodegenContext(const std::vector<component::StyleClass>& classes,
                               const std::vector<component::StyleConstant>& constants,
                               std::optional<std::string> theme,
                               std::optional<std::filesystem::path> assets_dir,
                               const InterfaceMap& interfaces)
    : theme(std::move(theme)),
      assets_dir(std::move(assets_dir)),
      style_classes(classes),
      style_constants(constants),
      interfaces(interfaces) {}

const ChildTarget* CodegenContext::innermost_target() const {
  return child_targets.empty() ? nullptr : &child_targets.back();
}

// Rebuilding the index from the new list makes its size equal the list's size whenever the names
// are distinct, which is the test is_local_name applies before using the index.
void CodegenContext::set_logic_names(std::vector<std::string> names) {
  logic_names = std::move(names);
  logic_name_index.clear();
  logic_name_index.insert(logic_names.begin(), logic_names.end());
}

bool CodegenContext::is_local_name(std::string_view name) const {
  const auto named = [name](const std::string& local) { return local == name; };
  // The index stands for logic_names while it holds one entry per name (a list without repeats,
  // as logic_let_names gives, set through set_logic_names).
  const bool indexed = !logic_name_index.empty() && logic_name_index.size() == logic_names.size();
  // A list with a repeated name gives an index smaller than the list, so the linear scan is used;
  // e.g. {"a","a"} yields an index of size 1, not 2.
  const bool logic =
      indexed ? logic_name_index.contains(name) : std::any_of(logic_names.begin(), logic_names.end(), named);
  return logic || std::any_of(scope_names.begin(), scope_names.end(), named);
}

// If `count` is a [logic] `let`, the value " count " yields no constants, so the value is read as
// that local and not as a constant.
std::span<const component::StyleConstant> CodegenContext::constants_for(std::string_view value) const {
  if (is_local_name(trim(value))) return {};
  return style_constants;
}

std::vector<std::string> CodegenContext::closure_clones(const std::vector<std::string>& texts) const {
  // With no scope names and no outer locals, captured_names alone gives the result and the word
  // walk is skipped.
  if (scope_names.empty() && outer_local_index.empty()) return captured_names(texts, scope_names);
  // Without scope names the words need no lookup of their own: they are walked as they come,
  // repeats and all, unsorted.
  std::optional<TextWords> words;
  std::vector<std::string_view> plain_words;
  if (!scope_names.empty()) {
    words.emplace(texts);
  } else {
    for (const std::string& text : texts) component::add_whole_words(text, plain_words);
  }
  std::vector<std::string> names = captured_names(texts, scope_names, words ? &*words : nullptr);
  if (outer_local_index.empty()) return names;
  // A closure built in a loop or a reactive builder is created many times, so every outer local it
  // mentions is cloned; otherwise only the shared ones are.
  const bool repeated = closure_depth > 0 || loop_depth > 0;
  // By the words of the closure, not by the locals, which may be many; in declaration order.
  std::vector<std::size_t> mentioned;
  for (std::string_view word : words ? words->words() : plain_words) {
    // With locals "props" and "count", only 'p' and 'c' and the length-5 bit are set, so "title"
    // is skipped without hashing; an empty word is not filtered and simply finds nothing.
    if (!word.empty() &&
        (!outer_local_first_bytes.test(static_cast<unsigned char>(word.front())) ||
         (outer_local_lengths & (std::uint64_t{1} << std::min<std::size_t>(word.size(), 63))) == 0))
      continue;
    auto found = outer_local_index.find(word);
    if (found == outer_local_index.end()) continue;
    if (repeated || shared_locals.contains(found->first)) mentioned.push_back(found->second);
  }
  // Sorting the indices and dropping repeats gives each mentioned local once, in declaration
  // order, however often and in whatever order the words mention it.
  std::sort(mentioned.begin(), mentioned.end());
  mentioned.erase(std::unique(mentioned.begin(), mentioned.end()), mentioned.end());
  for (std::size_t index : mentioned) {
    const std::string& name = outer_locals[index];
    // cloned_outer_locals is mutable so that this const method can record the clone for the module
    // assembler.
    cloned_outer_locals.insert(name);
    // A name captured_names already returned is not appended twice.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

void CodegenContext::set_outer_locals(std::vector<std::string> locals,
                                      const std::vector<std::string>& shared) {
  outer_locals = std::move(locals);
  outer_local_index.clear();
  shared_locals.clear();
  outer_local_first_bytes.reset();
  outer_local_lengths = 0;
  // Lengths of 63 or more all set bit 63, matching the capped test in closure_clones.
  for (std::size_t i = 0; i < outer_locals.size(); ++i) {
    const std::string& local = outer_locals[i];
    outer_local_index.emplace(local, i);
    if (!local.empty()) outer_local_first_bytes.set(static_cast<unsigned char>(local.front()));
    outer_local_lengths |= std::uint64_t{1} << std::min<std::size_t>(local.size(), 63);
  }
  shared_locals.insert(shared.begin(), shared.end());
}

std::string CodegenContext::wrap_closure(const std::vector<std::string>& texts,
                                         std::string_view closure) const {
  return wrap_clones(closure_clones(texts), closure);
}

// pushed_ tells the destructor whether to pop, so a guard without a target leaves the stack
// untouched.
ScopedTarget::ScopedTarget(CodegenContext& context, std::optional<ChildTarget> target)
    : context_(context), pushed_(target.has_value()) {
  if (target) context_.child_targets.push_back(std::move(*target));
}

ScopedTarget::~ScopedTarget() {
  if (pushed_) context_.child_targets.pop_back();
}

std::string indent_text(std::size_t depth) { return std::string(depth * 4, ' '); }

// The last matching entry wins and unmatched kinds keep kOtherKind; the counter is read and then
// incremented, so the first name of each kind ends in 0.
std::string fresh_var_name(CodegenContext& context, std::string_view kind) {
  std::size_t short_name = kOtherKind;
  for (const ShortName& entry : kShortNames) {
    if (entry.kind == kind) short_name = entry.name;
  }
  std::string name(kGeneratedPrefix);
  name += kShortKinds[short_name];
  name += '_';
  name += std::to_string(context.name_counters[short_name]++);
  return name;
}

}  // namespace kovix::codegen
