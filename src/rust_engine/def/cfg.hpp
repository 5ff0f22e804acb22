#pragma once
// Conditional compilation: the `cfg` predicates written on items and statements, and whether they
// hold for a crate built for this machine's target (what `rustc --print cfg` prints, or `unix`,
// `target_os`, `target_pointer_width`, `target_arch`, `debug_assertions` on, `test` off where rustc
// was not asked) with the crate's enabled features.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rust_engine/def/crate_graph.hpp"
#include "rust_engine/syntax/syntax.hpp"

namespace kovix::rust_engine {

struct CfgOptions {
  std::vector<std::string> atoms;  // sorted: `unix`, `debug_assertions`
  std::vector<std::pair<std::string, std::string>>
      values;  // sorted: (`target_os`, `linux`), (`feature`, ...)
  bool has(std::string_view atom) const;
  bool has(std::string_view key, std::string_view value) const;
};

// The lines `rustc --print cfg` prints (`unix`, `target_feature="sse2"`) as settings; none when the
// text is not such lines.
std::vector<CfgSetting> parse_target_cfgs(std::string_view printed);

// The options of a crate: the host target (as rustc gave it, else as the engine reads the
// machine), its features (`default` alone when none are known) and
// the cfgs its package's build script printed.
CfgOptions cfg_options(const CrateData& crate);

// The predicates of the `#[cfg(...)]` attributes before a node, each as written inside the
// parentheses; all of them must hold. Empty when the node has none.
std::vector<std::string> cfg_predicates(TSNode node, std::string_view text);
// The same, the node's siblings kept with `tree`, the tree it is a node of.
std::vector<std::string> cfg_predicates(const SyntaxTree& tree, TSNode node, std::string_view text);
// The same read from the attributes and comments before the node.
std::vector<std::string> cfg_predicates(const std::vector<TSNode>& trivia, std::string_view text);

// Whether a predicate holds. A predicate that does not parse counts as holding, so that nothing is
// hidden on a guess.
bool cfg_holds(std::string_view predicate, const CfgOptions& options);
bool cfg_all_hold(const std::vector<std::string>& predicates, const CfgOptions& options);

}  // namespace kovix::rust_engine
