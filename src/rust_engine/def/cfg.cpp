#include "rust_engine/def/cfg.hpp"

#include <algorithm>
#include <optional>

namespace kovix::rust_engine {
namespace {

// A small recursive-descent reader of `all(..)`, `any(..)`, `not(..)`, `name` and `name = "value"`.
class Reader {
 public:
  Reader(std::string_view text, const CfgOptions& options) : text_(text), options_(options) {}

  std::optional<bool> whole() {
    auto value = predicate(0);
    skip();
    if (!value || at_ < text_.size()) return std::nullopt;
    return value;
  }

 private:
  static constexpr int kMaxNesting = 32;

  void skip() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r'))
      ++at_;
  }
  bool eat(char c) {
    skip();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  std::string_view ident() {
    skip();
    std::size_t start = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
      ++at_;
    return text_.substr(start, at_ - start);
  }
  std::optional<std::string_view> string() {
    skip();
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    std::size_t start = ++at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') return std::nullopt;
      ++at_;
    }
    if (at_ >= text_.size()) return std::nullopt;
    return text_.substr(start, at_++ - start);
  }
  std::optional<std::vector<bool>> list(int depth) {
    if (!eat('(')) return std::nullopt;
    std::vector<bool> out;
    if (eat(')')) return out;
    while (true) {
      auto v = predicate(depth + 1);
      if (!v) return std::nullopt;
      out.push_back(*v);
      if (eat(')')) return out;
      if (!eat(',')) return std::nullopt;
      if (eat(')')) return out;
    }
  }
  std::optional<bool> predicate(int depth) {
    if (depth > kMaxNesting) return std::nullopt;
    std::string_view name = ident();
    if (name.empty()) return std::nullopt;
    if (name == "all" || name == "any" || name == "not") {
      std::size_t save = at_;
      skip();
      if (at_ < text_.size() && text_[at_] == '(') {
        auto items = list(depth);
        if (!items) return std::nullopt;
        if (name == "all") return std::all_of(items->begin(), items->end(), [](bool b) { return b; });
        if (name == "any") return std::any_of(items->begin(), items->end(), [](bool b) { return b; });
        if (items->size() != 1) return std::nullopt;
        return !(*items)[0];
      }
      at_ = save;
    }
    if (eat('=')) {
      auto value = string();
      if (!value) return std::nullopt;
      return options_.has(name, *value);
    }
    return options_.has(name);
  }

  std::string_view text_;
  const CfgOptions& options_;
  std::size_t at_ = 0;
};

const char* host_os() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "macos";
#elif defined(__FreeBSD__)
  return "freebsd";
#elif defined(_WIN32)
  return "windows";
#else
  return "unknown";
#endif
}

const char* host_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv)
  return "riscv64";
#else
  return "unknown";
#endif
}

}  // namespace

std::vector<CfgSetting> parse_target_cfgs(std::string_view printed) {
  std::vector<CfgSetting> out;
  while (!printed.empty()) {
    std::size_t end = printed.find('\n');
    std::string_view line = printed.substr(0, end);
    printed = end == std::string_view::npos ? std::string_view{} : printed.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      out.push_back(CfgSetting{std::string(line), std::nullopt});
      continue;
    }
    std::string_view value = line.substr(eq + 1);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};  // not rustc's
    out.push_back(
        CfgSetting{std::string(line.substr(0, eq)), std::string(value.substr(1, value.size() - 2))});
  }
  return out;
}

bool CfgOptions::has(std::string_view atom) const {
  return std::binary_search(atoms.begin(), atoms.end(), atom);
}

bool CfgOptions::has(std::string_view key, std::string_view value) const {
  return std::binary_search(values.begin(), values.end(),
                            std::pair<std::string_view, std::string_view>(key, value),
                            [](const auto& a, const auto& b) {
                              return std::pair<std::string_view, std::string_view>(a.first, a.second) <
                                     std::pair<std::string_view, std::string_view>(b.first, b.second);
                            });
}

CfgOptions cfg_options(const CrateData& crate) {
  CfgOptions o;
  if (!crate.target_cfgs.empty()) {
    o.atoms = {"panic_unwind"};
    for (const CfgSetting& c : crate.target_cfgs) {
      if (c.value)
        o.values.emplace_back(c.name, *c.value);
      else
        o.atoms.push_back(c.name);
    }
    // The compiler builds the standard library with cfgs that a stable rustc does not print:
    // loads and stores of atomics exist at every width that has atomic operations (the atomic
    // types of `core` are declared under them).
    for (const CfgSetting& c : crate.target_cfgs) {
      if (c.name != "target_has_atomic" || !c.value) continue;
      const bool printed =
          std::any_of(crate.target_cfgs.begin(), crate.target_cfgs.end(), [&](const CfgSetting& d) {
            return d.name == "target_has_atomic_load_store" && d.value == c.value;
          });
      if (!printed) o.values.emplace_back("target_has_atomic_load_store", *c.value);
    }
  } else {
    std::string os = host_os();
    bool windows = os == "windows";
    o.atoms = {"debug_assertions", "panic_unwind"};
    o.atoms.push_back(windows ? "windows" : "unix");
    o.values = {{"target_os", os},
                {"target_family", windows ? "windows" : "unix"},
                {"target_arch", host_arch()},
                {"target_pointer_width", std::to_string(sizeof(void*) * 8)},
                {"target_endian", "little"},
                {"target_env", os == "linux" ? "gnu" : ""},
                {"target_vendor", os == "macos" ? "apple" : "unknown"},
                {"panic", "unwind"}};
    o.atoms.push_back("target_thread_local");
    for (const char* width : {"8", "16", "32", "64", "ptr"}) {
      for (const char* key :
           {"target_has_atomic", "target_has_atomic_load_store", "target_has_atomic_equal_alignment"})
        o.values.emplace_back(key, width);
    }
  }
  if (crate.features.empty()) {
    o.values.emplace_back("feature", "default");
  } else {
    for (const std::string& f : crate.features) o.values.emplace_back("feature", f);
  }
  for (const CfgSetting& c : crate.build_cfgs) {
    if (c.value) {
      o.values.emplace_back(c.name, *c.value);
    } else {
      o.atoms.push_back(c.name);
    }
  }
  std::sort(o.atoms.begin(), o.atoms.end());
  std::sort(o.values.begin(), o.values.end());
  return o;
}

namespace {

// Whether the text right before `start` may end an attribute or a comment: only then are the
// attributes before a node read from the tree, which takes a walk of all its siblings (a block of
// thousands of statements asks for each one's).
bool may_follow_trivia(std::string_view text, std::size_t start) {
  std::size_t end = std::min(start, text.size());
  while (end > 0 &&
         (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
    --end;
  if (end == 0) return false;
  if (text[end - 1] == ']' || text[end - 1] == '/') return true;  // `#[..]`, `*/`
  const std::size_t newline = text.rfind('\n', end - 1);
  const std::size_t line = newline == std::string_view::npos ? 0 : newline + 1;
  return text.substr(line, end - line).find("//") != std::string_view::npos;
}

}  // namespace

std::vector<std::string> cfg_predicates(TSNode node, std::string_view text) {
  if (!may_follow_trivia(text, ts_node_start_byte(node))) return {};
  return cfg_predicates(attributes_of(node), text);
}

std::vector<std::string> cfg_predicates(const SyntaxTree& tree, TSNode node, std::string_view text) {
  if (!may_follow_trivia(text, ts_node_start_byte(node))) return {};
  return cfg_predicates(attributes_of(tree, node), text);
}

std::vector<std::string> cfg_predicates(const std::vector<TSNode>& trivia, std::string_view text) {
  std::vector<std::string> out;
  for (TSNode item : trivia) {
    if (kind(item) != Kind::kAttributeItem) continue;
    TSNode attr = child_of_kind(item, Kind::kAttribute);
    auto parts = named_children(attr);
    if (parts.empty() || text_of(parts.front(), text) != "cfg") continue;
    std::string_view args = text_of(field(attr, Field::kArguments), text);
    if (args.size() >= 2 && args.front() == '(' && args.back() == ')')
      out.emplace_back(args.substr(1, args.size() - 2));
  }
  return out;
}

bool cfg_holds(std::string_view predicate, const CfgOptions& options) {
  return Reader(predicate, options).whole().value_or(true);
}

bool cfg_all_hold(const std::vector<std::string>& predicates, const CfgOptions& options) {
  return std::all_of(predicates.begin(), predicates.end(),
                     [&](const std::string& p) { return cfg_holds(p, options); });
}

}  // namespace kovix::rust_engine
