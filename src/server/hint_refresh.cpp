#include "server/hint_refresh.hpp"

namespace kovix::server {

void InlayHintRefresh::answers_changed(const lsp::Client& client) {
  if (!supported_.load() || !asked_.exchange(false)) return;
  lsp::send_request(client, next_id_.fetch_add(1), kInlayHintRefreshMethod);
}

}  // namespace kovix::server
