#include "rust_engine/syntax/parse_region.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

#include "rust_engine/syntax/syntax.hpp"

namespace kovix::rust_engine {
namespace {

// The memory of transient parses. A thread that opens a scope leases a region: a slot of one range
// of addresses that the process reserves once and never gives back, only the pages of a slot (at
// release_transient_parse_memory and at the thread's end). Blocks are handed out from the slot's
// start by bumping an offset; a scope's end takes the offset back to the start, so the next parse
// reuses pages already touched and no tree is freed node by node. What does not fit comes from the
// C library, and then the tree is freed as usual.
//
// tree-sitter's allocator hooks are process-wide: every parser and tree of every thread goes
// through them, and a block may be reallocated or freed in another context than the one that made
// it (on another thread, after its scope, by a parser that is in no region). So the hooks tell
// blocks apart by address alone: a block inside the reserved range is a region's, and as the range
// never goes back to the system no address in it can become the C library's; every other block is
// the C library's, whoever hands it over.
constexpr std::size_t kSlotBytes = std::size_t{1} << 30;  // address space only; pages as touched
constexpr std::size_t kSlots = 64;  // threads in a scope at once; the others parse on the C library's memory
constexpr std::uintptr_t kArenaBytes = std::uintptr_t{kSlots} * kSlotBytes;
constexpr std::size_t kRegionAlign = 16;

std::atomic<std::size_t> region_limit{kSlotBytes};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "transient parse memory: %s\n", what);
  std::abort();
}

#if defined(__SANITIZE_ADDRESS__)
#define KOVIX_REGION_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVIX_REGION_POISON 1
#endif
#endif

// Under AddressSanitizer a region's memory is unusable except for the blocks it has handed out in
// the open scope, so a block used after its scope, or past its end, fails where that happens.
#ifdef KOVIX_REGION_POISON
constexpr std::size_t kPoisonStep = std::size_t{1} << 20;  // the unused tail is marked as the region grows
void poison(const char* p, std::size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoison(const char* p, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
void poison(const char*, std::size_t) {}
void unpoison(const char*, std::size_t) {}
#endif

struct Slot {
  char* base = nullptr;
  std::size_t touched = 0;      // bytes handed out since its pages were last given back
  std::size_t poisoned_to = 0;  // the tail from here on was never handed out
  bool writable = false;
};

struct Arena {
  std::mutex mutex;
  char* base = nullptr;
  bool unusable = false;  // the range could not be reserved
  std::array<Slot, kSlots> slots;
  std::vector<Slot*> idle;  // given back; the last one's shadow and page tables are the warmest
  std::size_t fresh = 0;    // slots below this were leased before
};

// Never destroyed: threads may give their slots back after the end of main.
Arena& arena() {
  static Arena* a = new Arena;
  return *a;
}

// The reserved range's start once it is reserved; until then no block is a region's.
std::atomic<std::uintptr_t> arena_begin{0};

bool in_arena(const void* p) {
  const std::uintptr_t begin = arena_begin.load(std::memory_order_acquire);
  return begin != 0 && reinterpret_cast<std::uintptr_t>(p) - begin < kArenaBytes;
}

// The scope open on this thread. Plain data: the hooks read it at any time, also while the thread's
// other thread-locals are destroyed.
struct OpenScope {
  bool open = false;
  Slot* slot = nullptr;  // null: the scope's parses take the C library's memory
  std::size_t used = 0;
  std::size_t limit = 0;
  bool overflowed = false;  // something of this scope came from the C library
  std::uint64_t id = 0;     // unique in the process, so a tree knows the scope it was made in
};

thread_local OpenScope scope;
std::atomic<std::uint64_t> last_scope_id{0};

Slot* lease_slot() {
  Arena& a = arena();
  std::lock_guard lock(a.mutex);
  if (!a.base && !a.unusable) {
    void* p = ::mmap(nullptr, kArenaBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      a.unusable = true;
    } else {
      a.base = static_cast<char*>(p);
      for (std::size_t i = 0; i < kSlots; ++i) a.slots[i].base = a.base + i * kSlotBytes;
      a.idle.reserve(kSlots);
      arena_begin.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_release);
    }
  }
  Slot* slot = nullptr;
  if (!a.idle.empty()) {
    slot = a.idle.back();
    a.idle.pop_back();
  } else if (a.base && a.fresh < kSlots) {
    slot = &a.slots[a.fresh++];
  }
  if (slot && !slot->writable) {
    if (::mprotect(slot->base, kSlotBytes, PROT_READ | PROT_WRITE) != 0) {
      a.idle.push_back(slot);
      return nullptr;
    }
    slot->writable = true;
  }
  return slot;
}

void give_back(Slot* slot) {
  if (!slot) return;
  if (slot->touched > 0) {
    // The pages go back to the system; the addresses stay reserved.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    ::madvise(slot->base, (slot->touched + page - 1) / page * page, MADV_DONTNEED);
    slot->touched = 0;
  }
  Arena& a = arena();
  std::lock_guard lock(a.mutex);
  a.idle.push_back(slot);
}

// The slot this thread leased, kept from scope to scope; it goes back when the thread ends.
struct Lease {
  Slot* slot = nullptr;
  ~Lease() { give_back(std::exchange(slot, nullptr)); }
};

thread_local Lease lease;

// Before each block: its size, for realloc, and a check that the pointer is a block's start.
struct alignas(kRegionAlign) BlockHeader {
  std::size_t size;
  std::size_t check;
};
constexpr std::size_t kBlockCheck = 0x9e3779b97f4a7c15u;

std::size_t rounded(std::size_t n) { return (n + kRegionAlign - 1) & ~(kRegionAlign - 1); }

void* checked(void* p, std::size_t size) {
  if (!p && size > 0) {
    std::fprintf(stderr, "tree-sitter failed to allocate %zu bytes\n", size);
    std::abort();
  }
  return p;
}

// The open scope's region now holds `used` bytes.
void note_used(std::size_t used) {
  Slot& slot = *scope.slot;
  scope.used = used;
  slot.touched = std::max(slot.touched, used);
#ifdef KOVIX_REGION_POISON
  if (used > slot.poisoned_to) {
    const std::size_t to = std::min((used + kPoisonStep - 1) / kPoisonStep * kPoisonStep, kSlotBytes);
    poison(slot.base + slot.poisoned_to, to - slot.poisoned_to);
    slot.poisoned_to = to;
  }
#endif
}

void set_header(BlockHeader* header, std::size_t size) {
  unpoison(reinterpret_cast<const char*>(header), sizeof(BlockHeader) + size);
  header->size = size;
  header->check = size ^ kBlockCheck;
}

// A block of the open scope's region, or null when it does not fit.
void* take(std::size_t size) {
  if (!scope.slot) return nullptr;
  const std::size_t need = sizeof(BlockHeader) + rounded(size);
  if (size > scope.limit || need > scope.limit - scope.used) return nullptr;
  auto* header = reinterpret_cast<BlockHeader*>(scope.slot->base + scope.used);
  note_used(scope.used + need);
  set_header(header, size);
  return header + 1;
}

// The header of a region's block; a pointer into the range that no block starts at stops here.
BlockHeader* header_of(void* p) {
  auto* header = static_cast<BlockHeader*>(p) - 1;
  if (header->check != (header->size ^ kBlockCheck)) fail("a pointer into a region that starts no block");
  return header;
}

void* region_malloc(std::size_t size) {
  if (void* p = take(size)) return p;
  if (scope.open) scope.overflowed = true;
  return checked(std::malloc(size), size);
}

void* region_calloc(std::size_t count, std::size_t size) {
  if (size && count > SIZE_MAX / size) return checked(nullptr, SIZE_MAX);
  if (void* p = take(count * size)) {
    std::memset(p, 0, count * size);
    return p;
  }
  if (scope.open) scope.overflowed = true;
  return checked(std::calloc(count, size), count * size);
}

void* region_realloc(void* p, std::size_t size) {
  if (!p) return region_malloc(size);
  // The C library's block stays the C library's, in a scope or not.
  if (!in_arena(p)) return checked(std::realloc(p, size), size);
  BlockHeader* header = header_of(p);
  char* start = reinterpret_cast<char*>(header);
  Slot* slot = scope.slot;
  if (slot && start >= slot->base &&
      start + sizeof(BlockHeader) + rounded(header->size) == slot->base + scope.used) {
    // The last block of the open scope grows (or shrinks) where it is.
    const std::size_t offset = static_cast<std::size_t>(start - slot->base);
    const std::size_t need = sizeof(BlockHeader) + rounded(size);
    if (size <= scope.limit && need <= scope.limit - offset) {
      poison(start, scope.used - offset);
      note_used(offset + need);
      set_header(header, size);
      return p;
    }
  }
  // Any other block of any region, this thread's or not, open or dropped: copied to where this
  // context allocates. The old block goes with its region.
  void* q = region_malloc(size);
  std::memcpy(q, p, std::min(header->size, size));
  return q;
}

}  // namespace

void region_free(void* p) {
  if (!in_arena(p)) {
    std::free(p);
    return;
  }
#ifdef KOVIX_REGION_POISON
  // A region's blocks go with it; reading the header reports a block freed after its scope.
  [[maybe_unused]] volatile std::size_t size = header_of(p)->size;
#endif
}

// A tree goes with the region of the scope it was parsed in (`made_in`, 0 for none), unless part of
// it came from the C library.
void delete_tree(TSTree* tree, std::uint64_t made_in) {
  if (!tree) return;
  if (made_in == 0) {
    ts_tree_delete(tree);
    return;
  }
  if (!scope.open || scope.id != made_in) fail("a syntax tree of a transient parse outlived its scope");
  if (scope.overflowed) ts_tree_delete(tree);
}

namespace {

struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

}  // namespace

// Parsers are not shared between threads; each thread that parses keeps one. It keeps what it
// allocates from parse to parse (its subtree pool, its stack), so it never parses in a scope.
TSParser* thread_parser() {
  if (scope.open) fail("the thread's parser was asked for in a transient scope");
  thread_local std::unique_ptr<TSParser, ParserDeleter> parser;
  if (!parser) {
    auto language = rust_language();
    if (!language) return nullptr;
    parser.reset(ts_parser_new());
    if (!ts_parser_set_language(parser.get(), *language)) {
      parser.reset();
      return nullptr;
    }
  }
  return parser.get();
}

// A parse in the open scope, by a parser made for it and deleted before the scope ends, so that no
// block of the region outlives it.
TSTree* parse_transient(const std::string& text, const std::vector<TSRange>& included) {
  auto language = rust_language();
  if (!language || text.size() > UINT32_MAX) return nullptr;
  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  if (!parser || !ts_parser_set_language(parser.get(), *language)) return nullptr;
  if (!included.empty() && !ts_parser_set_included_ranges(parser.get(), included.data(),
                                                          static_cast<std::uint32_t>(included.size())))
    return nullptr;
  return ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
}

std::shared_ptr<TSTree> own_tree(TSTree* tree) {
  const std::uint64_t made_in = open_parse_scope_id();
  return std::shared_ptr<TSTree>(tree, [made_in](TSTree* t) { delete_tree(t, made_in); });
}
void install_parse_region_allocator() {
  ts_set_allocator(region_malloc, region_calloc, region_realloc, region_free);
}

std::uint64_t open_parse_scope_id() { return scope.open ? scope.id : 0; }

bool transient_parse_scope_open() { return scope.open; }

TransientParseScope::TransientParseScope() {
  if (scope.open) std::abort();  // scopes do not nest
  if (!lease.slot) lease.slot = lease_slot();
  scope = OpenScope{.open = true,
                    .slot = lease.slot,
                    .limit = std::min(region_limit.load(std::memory_order_relaxed), kSlotBytes),
                    .id = last_scope_id.fetch_add(1, std::memory_order_relaxed) + 1};
}

TransientParseScope::~TransientParseScope() {
  if (scope.slot) poison(scope.slot->base, scope.used);
  scope = OpenScope{};
}

void release_transient_parse_memory() {
  if (scope.open) return;
  give_back(std::exchange(lease.slot, nullptr));
}

void set_transient_region_limit(std::size_t bytes) {
  region_limit.store(bytes == 0 ? kSlotBytes : bytes, std::memory_order_relaxed);
}

}  // namespace kovix::rust_engine
