#pragma once
// The pause of the question this thread answers. The analysis sets it around each question; a long
// computation inside (a large body's inference) calls pause_point() often, and every kSlice the
// pause runs, where a question waiting for the engine may go first. The pause may throw Cancelled.
// Pause points are only where no lock is held that another question takes.

#include <chrono>
#include <functional>

namespace kovix::rust_engine {

class QuestionPause {
 public:
  static constexpr std::chrono::milliseconds kSlice{15};
  // `pause` (null: none) for this thread until the end of the scope; it must outlive it.
  explicit QuestionPause(const std::function<void()>* pause);
  ~QuestionPause();
  QuestionPause(const QuestionPause&) = delete;
  QuestionPause& operator=(const QuestionPause&) = delete;

 private:
  const std::function<void()>* outer_;
  std::chrono::steady_clock::time_point outer_next_;
};

void pause_point();

}  // namespace kovix::rust_engine
