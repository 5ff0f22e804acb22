#pragma once
// Work spread over the cores this process may run on.

#include <cstddef>
#include <functional>

namespace kovix {

// The cores the process may run on (its CPU affinity, which `taskset` and container limits set),
// not the machine's core count; at least 1.
std::size_t usable_cores();

// Calls `work(i)` for every i below `count`, on up to usable_cores() threads (the calling one
// among them), each taking the next index as it finishes one. Returns when all are done; the first
// exception a call throws is rethrown here once the others have stopped (no index is started after
// it). The helpers are a fixed set of threads kept for the life of the process and shared by every
// caller, so that no call starts threads of its own (each thread the allocator sees keeps memory of
// its own); a call made on one of them runs on it alone. `after`, when given, runs on each thread
// that took part, once it has no index left (to let go of what the thread keeps between calls).
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work,
                  const std::function<void()>& after = nullptr);

}  // namespace kovix
