#include "server/run.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "runtime/runtime.hpp"
#include "server/serve.hpp"
#include "support/memory.hpp"

namespace kovix::server {

namespace {
// How long the pools' running jobs get to end after the session: together with the grace of
// serve, the process ends within a second of its input.
constexpr std::chrono::milliseconds kShutdownGrace{400};
}  // namespace

int run() {
  // A client that goes away must end the writer with an error, not the process with a signal.
  std::signal(SIGPIPE, SIG_IGN);
  keep_freed_memory_for_reuse();
  std::unique_ptr<runtime::Runtime> rt;
  try {
    rt = std::make_unique<runtime::Runtime>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed to build the kovix-analyzer runtime: %s\n", e.what());
    std::abort();
  }
  try {
    rt->block_on(serve());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovix-analyzer: fatal: %s\n", e.what());
    std::abort();
  }
  // Everything for the client is written. Work still running on the pools (a workspace load, a
  // bake, an engine freeing its library) has nobody left to report to; the process ends without
  // it rather than wait seconds for it.
  if (!rt->shutdown_until(std::chrono::steady_clock::now() + kShutdownGrace)) {
    std::fflush(stderr);
    std::_Exit(0);
  }
  rt.reset();
  return 0;
}

}  // namespace kovix::server
