#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

extern char** environ;

namespace kovix {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A pipe whose ends are close-on-exec, so that a child started by another thread at the same
// time never holds them (it would keep our child's input open and its output from ending).
// Ends are moved above the standard descriptors: posix_spawn's dup2 of a descriptor onto itself
// would leave close-on-exec set.
bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int& fd : fds) {
    if (fd <= STDERR_FILENO) {
      const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      ::close(fd);
      fd = moved;
    }
  }
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return read_end.open() && write_end.open();
}

bool set_non_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Blocks SIGPIPE on the calling thread while the child's input is written. A write to a pipe the
// child has closed then fails with EPIPE, and the SIGPIPE it raises stays pending for this thread;
// it is taken off again before the old mask comes back, so it is never delivered.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  ~SigpipeBlock() {
    if (!was_pending_) {
      sigset_t pending;
      sigemptyset(&pending);
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec zero{};
        while (sigtimedwait(&set_, nullptr, &zero) < 0 && errno == EINTR) {
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t set_;
  sigset_t old_;
  bool was_pending_ = false;
};

// The started child. Unless it has been reaped, the destructor kills it and waits for it.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  // The wait status once the child has ended; nothing while it still runs or on an error.
  std::optional<int> try_wait(bool& failed) {
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        return status;
      }
      if (r == 0) return std::nullopt;
      if (errno == EINTR) continue;
      // ECHILD: somebody else reaped it; there is nothing left to wait for.
      reaped_ = true;
      failed = true;
      return std::nullopt;
    }
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

// Standard error goes to `stderr_fd` when it is open, else to /dev/null.
std::optional<pid_t> spawn(const ProcessRequest& request, int stdin_fd, int stdout_fd, int stderr_fd) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::nullopt;
  }

  bool ok = posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO) == 0 &&
            (stderr_fd >= 0
                 ? posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO) == 0
                 : posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0);
  if (ok && !request.working_directory.empty())
    ok = posix_spawn_file_actions_addchdir_np(&actions, request.working_directory.c_str()) == 0;

  // The child starts with no signal blocked and SIGPIPE at its default, whatever this thread has.
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ok = ok && posix_spawnattr_setsigmask(&attr, &empty) == 0 &&
       posix_spawnattr_setsigdefault(&attr, &defaults) == 0 &&
       posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;

  std::optional<pid_t> result;
  if (ok) {
    std::vector<char*> argv;
    std::string program = request.program.string();
    std::vector<std::string> arguments = request.arguments;
    argv.push_back(program.data());
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ) == 0) result = pid;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

// Up to `limit` bytes from the start of a file.
void read_start(int fd, std::size_t limit, std::string& out) {
  out.resize(limit);
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t r = ::pread(fd, out.data() + got, limit - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
}

int poll_timeout_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

Result<ProcessOutput, ProcessFailure> run_process(const ProcessRequest& request) {
  const Clock::time_point deadline = Clock::now() + request.time_limit;

  Fd child_stdin, to_child, from_child, child_stdout;
  if (request.program.empty() || !make_pipe(child_stdin, to_child) || !make_pipe(from_child, child_stdout)) {
    return Err(ProcessFailure::kSpawn);
  }

  // Standard error goes to a file in memory, read once the child has ended: a pipe would need its
  // own share of the polling below, and what is kept of it is small.
  Fd error_file;
  if (request.error_limit > 0) {
    error_file.reset(::memfd_create("stderr", MFD_CLOEXEC));
    if (!error_file.open()) return Err(ProcessFailure::kSpawn);
  }

  SigpipeBlock sigpipe_block;
  const std::optional<pid_t> pid = spawn(request, child_stdin.get(), child_stdout.get(), error_file.get());
  if (!pid) return Err(ProcessFailure::kSpawn);
  Child child(*pid);
  child_stdin.reset();
  child_stdout.reset();
  if (!set_non_blocking(to_child.get()) || !set_non_blocking(from_child.get())) {
    return Err(ProcessFailure::kSpawn);
  }

  ProcessOutput result;
  std::size_t written = 0;
  if (request.input.empty()) to_child.reset();
  constexpr std::size_t kChunk = 64 * 1024;
  char buffer[kChunk];

  // Input and output move together, so a child that writes a lot before it has read all its
  // input never blocks on a full pipe while we block on the other one.
  while (to_child.open() || from_child.open()) {
    if (Clock::now() >= deadline) return Err(ProcessFailure::kTimeout);
    pollfd fds[2];
    nfds_t count = 0;
    int input_slot = -1, output_slot = -1;
    if (to_child.open()) {
      input_slot = static_cast<int>(count);
      fds[count++] = {to_child.get(), POLLOUT, 0};
    }
    if (from_child.open()) {
      output_slot = static_cast<int>(count);
      fds[count++] = {from_child.get(), POLLIN, 0};
    }
    const int ready = ::poll(fds, count, poll_timeout_ms(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Err(ProcessFailure::kRead);
    }
    if (ready == 0) continue;

    if (input_slot >= 0 && fds[input_slot].revents != 0) {
      const std::size_t n = std::min(kChunk, request.input.size() - written);
      const ssize_t w = ::write(to_child.get(), request.input.data() + written, n);
      if (w < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          return Err(ProcessFailure::kWrite);
        }
      } else {
        written += static_cast<std::size_t>(w);
        if (written == request.input.size()) to_child.reset();
      }
    }
    if (output_slot >= 0 && fds[output_slot].revents != 0) {
      const ssize_t r = ::read(from_child.get(), buffer, kChunk);
      if (r < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          return Err(ProcessFailure::kRead);
        }
      } else if (r == 0) {
        from_child.reset();
      } else {
        if (result.output.size() + static_cast<std::size_t>(r) > request.output_limit) {
          return Err(ProcessFailure::kRead);
        }
        result.output.append(buffer, static_cast<std::size_t>(r));
      }
    }
  }

  // Its output has ended; wait for the exit itself, still within the time limit.
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    bool failed = false;
    const std::optional<int> status = child.try_wait(failed);
    if (failed) return Err(ProcessFailure::kRead);
    if (status) {
      if (WIFEXITED(*status)) {
        result.exit_code = WEXITSTATUS(*status);
        if (error_file.open()) read_start(error_file.get(), request.error_limit, result.error_output);
        return result;
      }
      return Err(ProcessFailure::kSignaled);
    }
    if (Clock::now() >= deadline) return Err(ProcessFailure::kTimeout);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(10'000));
  }
}

}  // namespace kovix
