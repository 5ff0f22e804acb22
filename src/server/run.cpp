#include "server/run.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "runtime/runtime.hpp"
#include "server/serve.hpp"
#include "support/memory.hpp"

namespace kovix::server {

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
  rt.reset();
  return 0;
}

}  // namespace kovix::server
