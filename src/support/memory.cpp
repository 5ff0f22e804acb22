#include "support/memory.hpp"

#include <algorithm>
#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#include "support/parallel.hpp"

#if defined(__GLIBC__)
#include <malloc.h>

#include <mutex>
#endif

namespace kovix {

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
  constexpr int kMiB = 1024 * 1024;
  ::mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
  ::mallopt(M_TRIM_THRESHOLD, 64 * kMiB);
  // The C library gives a thread that finds the arenas busy one more, up to eight a core, and
  // never frees one: with the blocking pool's threads coming and going, free space scattered over
  // dozens of arenas kept the resident at twice the heap. A thread keeps the arena it first
  // allocated from; with an arena a core, the idle threads took some, and the threads that parse
  // on every core at once (a search's readers) often shared one, waiting on each other's lock at
  // every allocation: two a core keep them apart.
  ::mallopt(M_ARENA_MAX, static_cast<int>(2 * std::clamp<std::size_t>(usable_cores(), 2, 8)));
#endif
}

void return_freed_memory() {
#if defined(__GLIBC__)
  // The C library sets its allocator up on the first call that needs it (under AddressSanitizer,
  // which replaces malloc, this is that first call) and marks the calling thread as a user of its
  // main arena; two threads doing that at once both count as the one user, and the second to exit
  // aborts the process. Calls are made one at a time.
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  ::malloc_trim(0);
#endif
}

}  // namespace kovix
