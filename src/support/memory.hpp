#pragma once
// How the process keeps the memory it frees.

namespace kovix {

// Keeps freed memory for reuse instead of giving it back to the system at once: every change
// parses the whole document again, and on a large one each parse would otherwise map fresh
// pages and fault on every one of them. Memory freed at the top of the heap is returned above
// 64 MiB, and only allocations of 32 MiB or more get pages of their own; the arenas are as many
// as the cores the process may use (at least 2, at most 8). Call it once, before
// any thread starts; a no-op where the C library offers no such setting.
void keep_freed_memory_for_reuse();

// Gives the memory that the allocator's arenas hold free back to the system (after a burst of
// work on many threads). Safe to call from any thread, at the same time as others.
void return_freed_memory();

}  // namespace kovix
