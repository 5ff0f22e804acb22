#include "server/kept_answers.hpp"

namespace kovix::server {

std::shared_ptr<const std::string> KeptAnswers::find(KeptAnswer which) const {
  std::lock_guard lock(mutex_);
  return answers_[static_cast<std::size_t>(which)];
}

void KeptAnswers::keep(KeptAnswer which, std::shared_ptr<const std::string> answer) {
  std::lock_guard lock(mutex_);
  answers_[static_cast<std::size_t>(which)] = std::move(answer);
}

std::optional<KeptAnswers::Occurrences> KeptAnswers::occurrences_at(lsp::Position at) const {
  std::lock_guard lock(mutex_);
  auto it = occurrences_.find({at.line, at.character});
  if (it == occurrences_.end()) return std::nullopt;
  return it->second;
}

void KeptAnswers::keep_occurrences(lsp::Position at, Occurrences ranges) {
  std::lock_guard lock(mutex_);
  if (occurrences_.size() >= kMostPositions) occurrences_.clear();
  occurrences_.insert_or_assign({at.line, at.character}, std::move(ranges));
}

}  // namespace kovix::server
