// Decoding cost of request parameters: 100,000 typical completion requests per iteration, from
// an already parsed JSON value (what the dispatcher hands the decoder) and from message text.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "protocol/decode.hpp"
#include "protocol/jsonrpc.hpp"
#include "protocol/records.hpp"

namespace {

constexpr int kRequests = 100'000;

// What an editor sends while the user types: a position, a trigger context and a progress token.
std::string completion_params_text(int i) {
  return R"({"textDocument":{"uri":"file:///c%3A/work/app/src/ui/card_)" + std::to_string(i % 50) +
         R"(.rsx"},"position":{"line":)" + std::to_string(i % 400) + R"(,"character":)" +
         std::to_string(i % 80) +
         R"(},"context":{"triggerKind":2,"triggerCharacter":"."},"workDoneToken":"wd-)" + std::to_string(i) +
         R"("})";
}

void BM_DecodeCompletionParams(benchmark::State& state) {
  std::vector<kovix::lsp::Json> params;
  params.reserve(kRequests);
  for (int i = 0; i < kRequests; ++i) params.push_back(kovix::lsp::Json::parse(completion_params_text(i)));
  for (auto _ : state) {
    for (const kovix::lsp::Json& p : params) {
      auto decoded = kovix::lsp::parse_params<kovix::lsp::CompletionParams>(p);
      benchmark::DoNotOptimize(decoded);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_DecodeCompletionParams)->Unit(benchmark::kMillisecond);

void BM_ParseAndDecodeCompletionParams(benchmark::State& state) {
  std::vector<std::string> texts;
  texts.reserve(kRequests);
  for (int i = 0; i < kRequests; ++i) texts.push_back(completion_params_text(i));
  for (auto _ : state) {
    for (const std::string& text : texts) {
      // The reader's body parser, with its depth and number checks, as a message goes through it.
      auto decoded =
          kovix::lsp::parse_params<kovix::lsp::CompletionParams>(*kovix::lsp::parse_json_body(text));
      benchmark::DoNotOptimize(decoded);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_ParseAndDecodeCompletionParams)->Unit(benchmark::kMillisecond);

// The failing path: the error text is built for every request.
void BM_RejectCompletionParams(benchmark::State& state) {
  const kovix::lsp::Json bad = kovix::lsp::Json::parse(
      R"({"textDocument":{"uri":"file:///c%3A/app.rsx"},"position":{"line":-1,"character":0}})");
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      auto decoded = kovix::lsp::parse_params<kovix::lsp::CompletionParams>(bad);
      benchmark::DoNotOptimize(decoded);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_RejectCompletionParams)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
