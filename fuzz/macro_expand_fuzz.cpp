// `macro_rules!` expansion on any definition and call: the input is the definition's rules, a NUL
// byte, then the call's token tree. Any expansion is fine, none too; a crash, a sanitizer report, a
// hang past the step bound, or an origin that points outside the texts is not.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "rust_engine/def/macro_expand.hpp"

namespace {

using namespace kovix::rust_engine;

[[noreturn]] void fail(std::string_view rules, std::string_view call, const char* what) {
  std::fprintf(stderr, "=== rules\n%.*s\n=== call\n%.*s\n=== %s\n", static_cast<int>(rules.size()),
               rules.data(), static_cast<int>(call.size()), call.data(), what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  std::string_view rules = input.substr(0, split);
  std::string_view call = input.substr(split + 1);
  auto parsed = MacroRules::parse(rules, 0);
  if (!parsed) return 0;
  ExpandLimits limits;
  limits.max_output_bytes = 64 * 1024;
  limits.max_steps = 100'000;
  auto expansion = parsed->expand(call, 0, "crate", limits);
  if (!expansion) return 0;
  if (expansion->text.size() > limits.max_output_bytes) fail(rules, call, "an expansion past the size bound");
  std::uint32_t last = 0;
  for (const ExpansionOrigin& o : expansion->origins) {
    if (o.start < last || o.start > o.end || o.end > expansion->text.size())
      fail(rules, call, "an origin outside the expansion, or out of order");
    last = o.start;
    const std::size_t source_size = o.from == ExpansionOrigin::From::kCall ? call.size() : rules.size();
    if (o.source + (o.end - o.start) > source_size) fail(rules, call, "an origin outside its source");
  }
  return 0;
}
