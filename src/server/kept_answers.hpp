#pragma once
// What the markup answers computed from one text of a document, kept with that text: a request
// asked again of the same version is answered from here, and a new text starts with nothing kept.
// Handlers on any thread share it; an entry is made by the first request that finds none (two at
// once may both compute it, to the same answer).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/position.hpp"

namespace kovix::server {

// The whole-document answers, each kept as its JSON text.
enum class KeptAnswer : std::size_t {
  kSemanticTokens,
  kFoldingRanges,
  kDocumentSymbols,
  kDocumentColors,
  kCount,
};

class KeptAnswers {
 public:
  using Occurrences = std::optional<std::vector<lsp::Range>>;

  std::shared_ptr<const std::string> find(KeptAnswer which) const;
  void keep(KeptAnswer which, std::shared_ptr<const std::string> answer);

  // The markup occurrences of the name at a position, when that position was asked before.
  std::optional<Occurrences> occurrences_at(lsp::Position at) const;
  void keep_occurrences(lsp::Position at, Occurrences ranges);

  // Positions kept at most: a cursor that wanders over one version forgets the oldest ones.
  static constexpr std::size_t kMostPositions = 256;

 private:
  mutable std::mutex mutex_;
  std::array<std::shared_ptr<const std::string>, static_cast<std::size_t>(KeptAnswer::kCount)> answers_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, Occurrences> occurrences_;
};

}  // namespace kovix::server
