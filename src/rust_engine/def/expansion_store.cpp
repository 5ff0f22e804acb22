#include "rust_engine/def/expansion_store.hpp"

#include <xxhash.h>

#include <algorithm>

#include "rust_engine/def/database.hpp"

namespace kovix::rust_engine {
namespace {

// Syntax trees of expansions that questions read (a hover on a method a macro wrote), kept apart
// from the files' so that reading one evicts no tree of the workspace.
constexpr std::size_t kExpansionTreeBudget = 250'000;
// Made expansions are looked through for dead ones after this many more.
constexpr std::size_t kSweepEvery = 4096;
constexpr std::size_t kMaxFailed = 100'000;
// Of the rules' texts: what they are read into takes some ten times as much.
constexpr std::size_t kRulesBudget = 100'000;
// Expansions of calls in expressions and types kept for later questions.
constexpr std::size_t kRecentCount = 512;
constexpr std::size_t kRecentBytes = 1'000'000;
// Expansions whose whole origins are kept for the questions after the one that asked.
constexpr std::size_t kAllOriginsCount = 32;

class KeyHasher {
 public:
  KeyHasher() { XXH3_64bits_reset(state_); }
  ~KeyHasher() { XXH3_freeState(state_); }
  KeyHasher(const KeyHasher&) = delete;
  KeyHasher& operator=(const KeyHasher&) = delete;
  void add(std::string_view s) {
    std::uint64_t n = s.size();
    XXH3_64bits_update(state_, &n, sizeof n);
    XXH3_64bits_update(state_, s.data(), s.size());
  }
  void add(std::uint64_t v) { XXH3_64bits_update(state_, &v, sizeof v); }
  std::uint64_t value() const { return XXH3_64bits_digest(state_); }

 private:
  XXH3_state_t* state_ = XXH3_createState();
};

}  // namespace

const ExpansionOrigin* ExpansionFile::origin_at(std::uint32_t offset) const {
  if (offset < prefix) return nullptr;
  const std::uint32_t at = offset - prefix;
  auto it = std::upper_bound(origins.begin(), origins.end(), at,
                             [](std::uint32_t value, const ExpansionOrigin& o) { return value < o.start; });
  if (it == origins.begin() || (it - 1)->end <= at) return nullptr;
  return &*(it - 1);
}

std::string dollar_crate_for(const CrateGraph& graph, CrateId here, CrateId owner) {
  if (owner == here) return "crate";
  if (here < graph.crates.size()) {
    for (const auto& [name, dep] : graph.crates[here].dependencies) {
      if (dep == owner) return "::" + name;
    }
  }
  return owner < graph.crates.size() ? "::" + graph.crates[owner].name : "$crate";
}

ExpansionStore& ExpansionStore::shared() {
  static ExpansionStore store;
  return store;
}

std::shared_ptr<const ExpansionStore::Rules> ExpansionStore::rules_for(std::string_view text,
                                                                       std::uint64_t hash) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = rules_at_.find(hash); it != rules_at_.end()) {
      rules_.splice(rules_.begin(), rules_, it->second);
      return it->second->second;
    }
  }
  auto made = std::make_shared<Rules>();
  made->rules = MacroRules::parse(text, 0);
  made->bytes = text.size();
  std::lock_guard lock(mutex_);
  if (auto it = rules_at_.find(hash); it != rules_at_.end()) return it->second->second;
  rules_.emplace_front(hash, made);
  rules_at_[hash] = rules_.begin();
  rules_bytes_ += made->bytes;
  while (rules_bytes_ > kRulesBudget && rules_.size() > 1) {
    rules_bytes_ -= rules_.back().second->bytes;
    rules_at_.erase(rules_.back().first);
    rules_.pop_back();
  }
  return made;
}

std::shared_ptr<const ExpansionFile> ExpansionStore::expand(const ExpansionRequest& request) {
  KeyHasher rules_key;
  rules_key.add(request.rules);
  const std::uint64_t rules_hash = rules_key.value();
  KeyHasher key;
  key.add(rules_hash);
  key.add(request.args);
  key.add(request.dollar_crate);
  key.add(request.header);
  key.add(static_cast<std::uint64_t>(request.wrap));
  // Each call site has an expansion of its own: the module it is read in is the call's.
  key.add((std::uint64_t{request.call.file} << 32) | request.call.index);
  const std::uint64_t hash = key.value();
  {
    std::lock_guard lock(mutex_);
    if (auto it = by_key_.find(hash); it != by_key_.end()) {
      if (auto alive = it->second.lock()) return alive;
    }
    if (failed_.count(hash)) return nullptr;
  }
  auto rules = rules_for(request.rules, rules_hash);
  std::optional<MacroExpansion> expansion;
  if (rules->rules) expansion = rules->rules->expand(request.args, 0, request.dollar_crate);
  if (!expansion) {
    std::lock_guard lock(mutex_);
    if (failed_.size() >= kMaxFailed) failed_.clear();
    failed_.emplace(hash, true);
    return nullptr;
  }
  static const auto trees = std::make_shared<TreeCache>(kExpansionTreeBudget);
  auto file = std::make_shared<ExpansionFile>();
  file->call = request.call;
  file->definition = request.definition;

  std::string text;
  using Wrap = ExpansionRequest::Wrap;
  if (request.wrap != Wrap::kItems || !request.header.empty()) {
    const std::string_view head = request.wrap == Wrap::kBody   ? std::string_view("fn __expansion() {\n")
                                  : request.wrap == Wrap::kType ? std::string_view("type __Expansion = ")
                                                                : std::string_view{};
    text.reserve(request.header.size() + head.size() + expansion->text.size() + 4);
    if (request.wrap == Wrap::kItems) text.append(request.header).append(" {\n");
    text.append(head);
    file->prefix = static_cast<std::uint32_t>(text.size());
    text.append(expansion->text).append(request.wrap == Wrap::kType ? ";\n" : "\n}\n");
  } else {
    text = std::move(expansion->text);
  }
  text.shrink_to_fit();
  // No search reads an expansion's names: they are found at the call.
  file->parsed = parse_file(std::move(text), nullptr, trees, false, false);
  // Targets in an expansion are the names of its items, or lie in what the macro calls it makes
  // expand to: the origins of other tokens are not kept.
  std::vector<std::uint32_t> names;
  std::vector<TextRange> calls;
  for (const Item& item : file->parsed->item_tree().items) {
    if (item.focus.start >= file->prefix) names.push_back(item.focus.start - file->prefix);
    if (item.kind == ItemKind::kMacroCall && item.macro_args.start >= file->prefix)
      calls.push_back({item.macro_args.start - file->prefix, item.macro_args.end - file->prefix});
  }
  std::sort(names.begin(), names.end());
  for (const ExpansionOrigin& o : expansion->origins) {
    // In a body the names the call gave are read where the call is: every origin is kept.
    bool keep = request.wrap == ExpansionRequest::Wrap::kBody ||
                std::any_of(calls.begin(), calls.end(), [&](TextRange r) { return r.contains(o.start); });
    if (keep || std::binary_search(names.begin(), names.end(), o.start)) file->origins.push_back(o);
  }
  file->origins.shrink_to_fit();
  std::lock_guard lock(mutex_);
  // Another thread may have made the same expansion meanwhile: one of them is kept.
  if (auto it = by_key_.find(hash); it != by_key_.end()) {
    if (auto alive = it->second.lock()) return alive;
  }
  file->id = next_++;
  std::shared_ptr<const ExpansionFile> out = file;
  by_key_[hash] = out;
  by_id_[out->id] = out;
  if (request.wrap != ExpansionRequest::Wrap::kItems) {
    recent_.push_front(out);
    recent_bytes_ += out->parsed->text().size();
    while (recent_.size() > 1 && (recent_.size() > kRecentCount || recent_bytes_ > kRecentBytes)) {
      recent_bytes_ -= recent_.back()->parsed->text().size();
      recent_.pop_back();
    }
  }
  if (++since_sweep_ >= kSweepEvery) sweep();
  return out;
}

std::shared_ptr<const std::vector<ExpansionOrigin>> ExpansionStore::all_origins(
    const ExpansionFile& file, const ExpansionRequest& request) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = all_origins_.begin(); it != all_origins_.end(); ++it) {
      if (it->first != file.id) continue;
      all_origins_.splice(all_origins_.begin(), all_origins_, it);
      return it->second;
    }
  }
  KeyHasher rules_key;
  rules_key.add(request.rules);
  auto rules = rules_for(request.rules, rules_key.value());
  if (!rules->rules || !file.parsed) return nullptr;
  std::optional<MacroExpansion> again = rules->rules->expand(request.args, 0, request.dollar_crate);
  const std::string_view text = file.parsed->text();
  if (!again || text.size() < file.prefix || text.substr(file.prefix, again->text.size()) != again->text)
    return nullptr;
  auto origins = std::make_shared<const std::vector<ExpansionOrigin>>(std::move(again->origins));
  std::lock_guard lock(mutex_);
  all_origins_.emplace_front(file.id, origins);
  if (all_origins_.size() > kAllOriginsCount) all_origins_.pop_back();
  return origins;
}

std::shared_ptr<const ExpansionFile> ExpansionStore::find(FileId id) {
  std::lock_guard lock(mutex_);
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second.lock();
}

void ExpansionStore::sweep() {
  since_sweep_ = 0;
  std::erase_if(by_key_, [](const auto& entry) { return entry.second.expired(); });
  std::erase_if(by_id_, [](const auto& entry) { return entry.second.expired(); });
}

}  // namespace kovix::rust_engine
