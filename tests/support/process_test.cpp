#include "support/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kovix {
namespace {

using namespace std::chrono_literals;

// Standard tools of every POSIX system; the runner itself never goes through a shell, the
// shell here only plays a child with a given behaviour.
const std::filesystem::path kCat = "/bin/cat";
const std::filesystem::path kSh = "/bin/sh";

ProcessRequest request(std::filesystem::path program, std::vector<std::string> arguments,
                       std::string_view input = {}) {
  ProcessRequest r;
  r.program = std::move(program);
  r.arguments = std::move(arguments);
  r.input = input;
  return r;
}

// No child of this test process is left running or unreaped.
void expect_no_children() {
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(RunProcess, CopiesInputToOutputAndReportsTheExitCode) {
  auto result = run_process(request(kCat, {}, "line one\nline two\n"));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->exit_code, 0);
  EXPECT_EQ(result->output, "line one\nline two\n");

  auto failing = run_process(request(kSh, {"-c", "cat >/dev/null; exit 3"}, "x"));
  ASSERT_TRUE(failing.ok());
  EXPECT_EQ(failing->exit_code, 3);
  expect_no_children();
}

TEST(RunProcess, EmptyInputClosesStandardInputAtOnce) {
  auto result = run_process(request(kCat, {}));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->output, "");
}

TEST(RunProcess, ArgumentsReachTheProgramVerbatim) {
  // With a shell in between, $HOME would expand and 'a b' would split.
  auto result = run_process(request(kSh, {"-c", "printf '%s|' \"$@\"", "sh", "$HOME", "a b", ";x"}));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->output, "$HOME|a b|;x|");
}

TEST(RunProcess, LargeInputAndOutputDoNotDeadlock) {
  // Far more than a pipe holds in both directions at once.
  std::string input;
  for (int i = 0; input.size() < (8u << 20); ++i) input += "row " + std::to_string(i) + "\n";
  auto result = run_process(request(kCat, {}, input));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->output.size(), input.size());
  EXPECT_TRUE(result->output == input);
}

TEST(RunProcess, StandardErrorIsDiscarded) {
  auto result = run_process(request(kSh, {"-c", "echo noise >&2; readlink /proc/self/fd/2"}));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->output, "/dev/null\n");
}

TEST(RunProcess, RunsInTheWorkingDirectoryAskedFor) {
  auto r = request("/bin/pwd", {});
  r.working_directory = "/usr";
  auto result = run_process(r);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->output, "/usr\n");
  r.working_directory = "/nonexistent/kovix-no-such-dir";
  auto missing = run_process(r);
  EXPECT_TRUE(!missing.ok() || missing->exit_code != 0);
  expect_no_children();
}

TEST(RunProcess, StandardErrorIsKeptUpToItsLimitWhenAskedFor) {
  auto r = request(kSh, {"-c", "echo out; printf 'first line\\nsecond line\\n' >&2; exit 101"});
  r.error_limit = 14;
  auto result = run_process(r);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->exit_code, 101);
  EXPECT_EQ(result->output, "out\n");
  EXPECT_EQ(result->error_output, "first line\nsec");

  r.error_limit = 1 << 16;
  auto whole = run_process(r);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole->error_output, "first line\nsecond line\n");
  expect_no_children();
}

TEST(RunProcess, MissingProgramFailsToSpawn) {
  auto result = run_process(request("/nonexistent/kovix-no-such-program", {}, "x"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), ProcessFailure::kSpawn);

  auto empty = run_process(request("", {}));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), ProcessFailure::kSpawn);
  expect_no_children();
}

TEST(RunProcess, ChildThatStopsReadingIsAWriteFailureNotASignal) {
  // The child exits without reading; writing the rest raises SIGPIPE, which must not reach us.
  const std::string input(16u << 20, 'x');
  auto result = run_process(request(kSh, {"-c", "exit 0"}, input));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), ProcessFailure::kWrite);
  expect_no_children();
}

TEST(RunProcess, TimeLimitKillsAndReapsTheChild) {
  ProcessRequest r = request(kSh, {"-c", "sleep 30"});
  r.time_limit = 200ms;
  const auto start = std::chrono::steady_clock::now();
  auto result = run_process(r);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), ProcessFailure::kTimeout);
  EXPECT_LT(took, 10s);
  expect_no_children();

  // Closing its output does not end the wait for the exit.
  ProcessRequest closed = request(kSh, {"-c", "exec >&-; sleep 30"});
  closed.time_limit = 200ms;
  auto second = run_process(closed);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), ProcessFailure::kTimeout);
  expect_no_children();
}

TEST(RunProcess, ChildInheritsNoPipeEndOfOurs) {
  // With its own input's write end open, a child would never see the end of its input.
  // Descriptors this test process already had open without close-on-exec are the host's.
  std::set<int> inheritable;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) inheritable.insert(fd);
  }
  auto result = run_process(request("/bin/ls", {"/proc/self/fd"}));
  ASSERT_TRUE(result.ok());
  std::set<int> extra;
  std::istringstream lines(result->output);
  for (std::string line; std::getline(lines, line);) {
    const int fd = std::stoi(line);
    if (fd > 2 && !inheritable.contains(fd)) extra.insert(fd);
  }
  // Only the descriptor ls opens itself to list the directory.
  EXPECT_LE(extra.size(), 1u) << result->output;
}

TEST(RunProcess, ChildKilledByASignal) {
  auto result = run_process(request(kSh, {"-c", "kill -9 $$"}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), ProcessFailure::kSignaled);
}

TEST(RunProcess, OutputOverTheLimitFails) {
  const std::string input(100'000, 'y');
  ProcessRequest r = request(kCat, {}, input);
  r.output_limit = 1000;
  auto result = run_process(r);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), ProcessFailure::kRead);
  expect_no_children();
}

TEST(RunProcess, ConcurrentRunsKeepTheirPipesApart) {
  constexpr int kThreads = 8;
  std::vector<std::string> inputs;
  for (int i = 0; i < kThreads; ++i) inputs.push_back(std::string(512 * 1024, static_cast<char>('a' + i)));
  std::vector<int> ok(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ProcessRequest r = request(kCat, {}, inputs[i]);
      r.time_limit = 20s;
      auto result = run_process(r);
      ok[i] = result.ok() && result->exit_code == 0 && result->output == inputs[i];
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_TRUE(ok[i]) << "run " << i;
  expect_no_children();
}

}  // namespace
}  // namespace kovix
