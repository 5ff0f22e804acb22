#include "codegen/context.hpp"

#include <algorithm>

#include "codegen/names.hpp"
#include "codegen/signals.hpp"
#include "component/naming.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

struct ShortName {
  std::string_view kind;
  std::string_view name;
};
constexpr ShortName kShortNames[] = {
    {"col", "col"},     {"column", "col"},    {"row", "row"},         {"box", "sbox"},  {"img", "img"},
    {"image", "img"},   {"svg", "svg"},       {"text", "text"},       {"lazy", "lazy"}, {"path", "path"},
    {"input", "input"}, {"canvas", "canvas"}, {"overlay", "overlay"},
};
constexpr std::string_view kOtherKind = "node";

const std::string kNoExpr;

}  // namespace

std::string& NodeCode::statement_part() {
  if (auto* item = std::get_if<Item>(&value)) return item->setup;
  if (auto* slot = std::get_if<Slot>(&value)) return slot->setup;
  return std::get<Statements>(value).code;
}

const std::string& NodeCode::statement_part() const { return const_cast<NodeCode*>(this)->statement_part(); }

const std::string& NodeCode::expr() const {
  if (const auto* item = std::get_if<Item>(&value)) return item->expr;
  if (const auto* slot = std::get_if<Slot>(&value)) return slot->expr;
  return kNoExpr;
}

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

bool CodegenContext::is_local_name(std::string_view name) const {
  const auto named = [name](const std::string& local) { return local == name; };
  return std::any_of(logic_names.begin(), logic_names.end(), named) ||
         std::any_of(scope_names.begin(), scope_names.end(), named);
}

std::span<const component::StyleConstant> CodegenContext::constants_for(std::string_view value) const {
  if (is_local_name(trim(value))) return {};
  return style_constants;
}

std::vector<std::string> CodegenContext::closure_clones(const std::vector<std::string>& texts) const {
  if (scope_names.empty() && outer_local_index.empty()) return captured_names(texts, scope_names);
  const TextWords words(texts);
  std::vector<std::string> names = captured_names(texts, scope_names, &words);
  if (outer_local_index.empty()) return names;
  const bool repeated = closure_depth > 0 || loop_depth > 0;
  // By the words of the closure, not by the locals, which may be many; in declaration order.
  std::vector<std::size_t> mentioned;
  for (std::string_view word : words.words()) {
    auto found = outer_local_index.find(word);
    if (found == outer_local_index.end()) continue;
    if (repeated || shared_locals.contains(found->first)) mentioned.push_back(found->second);
  }
  std::sort(mentioned.begin(), mentioned.end());
  mentioned.erase(std::unique(mentioned.begin(), mentioned.end()), mentioned.end());
  for (std::size_t index : mentioned) {
    const std::string& name = outer_locals[index];
    cloned_outer_locals.insert(name);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

void CodegenContext::set_outer_locals(std::vector<std::string> locals,
                                      const std::vector<std::string>& shared) {
  outer_locals = std::move(locals);
  outer_local_index.clear();
  shared_locals.clear();
  for (std::size_t i = 0; i < outer_locals.size(); ++i) outer_local_index.emplace(outer_locals[i], i);
  shared_locals.insert(shared.begin(), shared.end());
}

std::string CodegenContext::wrap_closure(const std::vector<std::string>& texts,
                                         std::string_view closure) const {
  return wrap_clones(closure_clones(texts), closure);
}

ScopedTarget::ScopedTarget(CodegenContext& context, std::optional<ChildTarget> target)
    : context_(context), pushed_(target.has_value()) {
  if (target) context_.child_targets.push_back(std::move(*target));
}

ScopedTarget::~ScopedTarget() {
  if (pushed_) context_.child_targets.pop_back();
}

std::string indent_text(std::size_t depth) { return std::string(depth * 4, ' '); }

std::string fresh_var_name(CodegenContext& context, std::string_view kind) {
  std::string_view short_name = kOtherKind;
  for (const ShortName& entry : kShortNames) {
    if (entry.kind == kind) short_name = entry.name;
  }
  auto counter = context.name_counters.find(short_name);
  if (counter == context.name_counters.end()) counter = context.name_counters.emplace(short_name, 0).first;
  std::string name(kGeneratedPrefix);
  name += short_name;
  name += '_';
  name += std::to_string(counter->second++);
  return name;
}

}  // namespace kovix::codegen
