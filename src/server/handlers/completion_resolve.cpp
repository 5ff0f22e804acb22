#include "server/handlers/completion_resolve.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "server/handlers/answer.hpp"

namespace kovix::server {

namespace {

// A member holding a non-negative integer as read from the wire; 1.0, -1 and "1" do not count.
std::optional<std::uint64_t> unsigned_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

}  // namespace

asio::awaitable<HandlerResult> handle_completion_resolve(std::shared_ptr<Backend> backend,
                                                         lsp::CompletionItem item) {
  co_return answer_json(resolve_completion_item(*backend, std::move(item)));
}

lsp::CompletionItem resolve_completion_item(Backend& backend, lsp::CompletionItem item) {
  if (!item.data) return item;
  if (item.data->is_object() && !item.documentation) {
    std::optional<std::uint64_t> generation = unsigned_member(*item.data, "g");
    std::optional<std::uint64_t> index = unsigned_member(*item.data, "i");
    if (generation && index) {
      std::optional<nlohmann::json> documentation;
      if (auto cache = backend.completion_cache->lock(); cache.ok()) {
        const CompletionCache& c = *cache.value();
        if (*generation == c.generation && *index < c.entries.size() && c.entries[*index]) {
          documentation = *c.entries[*index];
        }
      }
      if (documentation) {
        lsp::Decoder decoder;
        lsp::Documentation value;
        if (lsp::from_json(*documentation, value, decoder)) item.documentation = std::move(value);
      }
    }
  }
  item.data.reset();
  return item;
}

}  // namespace kovix::server
