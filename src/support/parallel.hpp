#pragma once
// Work spread over the cores this process may run on.

#include <cstddef>
#include <functional>

namespace kovix {

// The cores the process may run on (its CPU affinity, which `taskset` and container limits set),
// not the machine's core count; at least 1.
std::size_t usable_cores();

// Calls `work(i)` for every i below `count`, on up to usable_cores() threads (the calling one
// among them), each taking the next index as it finishes one. Returns when all are done.
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace kovix
