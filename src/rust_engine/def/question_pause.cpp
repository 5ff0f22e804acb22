#include "rust_engine/def/question_pause.hpp"

#include <cstdint>

namespace kovix::rust_engine {
namespace {

thread_local const std::function<void()>* current = nullptr;
thread_local std::chrono::steady_clock::time_point next_pause{};
thread_local std::uint32_t calls = 0;

}  // namespace

QuestionPause::QuestionPause(const std::function<void()>* pause) : outer_(current), outer_next_(next_pause) {
  current = pause && *pause ? pause : nullptr;
  next_pause = std::chrono::steady_clock::now() + kSlice;
}

QuestionPause::~QuestionPause() {
  current = outer_;
  next_pause = outer_next_;
}

void pause_point() {
  // The clock is read once in 64 calls: a pause point sits in the inference's innermost step.
  if (!current || ++calls % 64 != 0) return;
  if (std::chrono::steady_clock::now() < next_pause) return;
  (*current)();
  next_pause = std::chrono::steady_clock::now() + QuestionPause::kSlice;
}

}  // namespace kovix::rust_engine
