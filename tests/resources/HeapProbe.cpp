// See HeapProbe.h.
#include "HeapProbe.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEPH_HEAP_PROBE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEPH_HEAP_PROBE_ASAN 1
#endif

namespace {

// These atomics have constant initial values, so they are ready even for allocations made before
// the program's constructors run.
std::atomic<bool> g_on{false};
std::atomic<std::int64_t> g_held{0};
std::atomic<std::int64_t> g_peak{0};
std::atomic<std::size_t> g_largest{0};

// Raises g_largest to n without a lock. A failed exchange reloads seen, so the loop ends once this
// thread stores n or another has stored something at least as large.
void Requested(std::size_t n) {
  if (!g_on.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
  }
}

// fetch_add returns the old total, so adding delta again gives the total this call produced: 100
// held plus 50 offers 150 as a peak. The count is signed because freeing a block from before Start
// subtracts bytes that were never added.
void Held(std::int64_t delta) {
  if (!g_on.load(std::memory_order_relaxed)) return;
  const std::int64_t now = g_held.fetch_add(delta) + delta;
  std::int64_t seen = g_peak.load(std::memory_order_relaxed);
  while (now > seen && !g_peak.compare_exchange_weak(seen, now)) {
  }
}

}  // namespace

#ifdef ZEPH_HEAP_PROBE_ASAN

// The sanitizer's allocator interface (sanitizer/allocator_interface.h, which not every
// compiler installs).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);

namespace {
void OnMalloc(const volatile void*, std::size_t size) {
  Requested(size);
  Held(static_cast<std::int64_t>(size));
}
void OnFree(const volatile void* p) {
  if (p) Held(-static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
}
// Initialising this constant is what installs the hooks.
const int g_hooks = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace

#else  // the C library's allocator, wrapped

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
  Requested(n);
  void* p = __libc_malloc(n);
  // Counts the usable size, which can exceed n, because free can only ask for that figure and both
  // sides must match.
  if (p) Held(static_cast<std::int64_t>(malloc_usable_size(p)));
  return p;
}
void* calloc(std::size_t count, std::size_t size) {
  // A product that would wrap is recorded as SIZE_MAX: 2^63 items of 4 bytes would otherwise count
  // as 0. Testing size first avoids dividing by zero.
  Requested(size && count > SIZE_MAX / size ? SIZE_MAX : count * size);
  void* p = __libc_calloc(count, size);
  if (p) Held(static_cast<std::int64_t>(malloc_usable_size(p)));
  return p;
}
void* realloc(void* old, std::size_t n) {
  Requested(n);
  // Read before the call, since realloc may release the old block.
  const std::int64_t before = old ? static_cast<std::int64_t>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, n);
  // Only the difference counts: growing from 24 to 40 usable bytes adds 16. When a non-zero
  // request fails, the old block stays allocated and the total is left alone.
  if (p) Held(static_cast<std::int64_t>(malloc_usable_size(p)) - before);
  else if (n == 0 && old) Held(-before);
  return p;
}
void free(void* p) {
  if (p) Held(-static_cast<std::int64_t>(malloc_usable_size(p)));
  __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t n) {
  Requested(n);
  void* p = __libc_memalign(alignment, n);
  if (p) Held(static_cast<std::int64_t>(malloc_usable_size(p)));
  return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  void* p = memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

#endif

namespace heapprobe {

void Start() {
  g_on = false;
  g_held = 0;
  g_peak = 0;
  g_largest = 0;
  g_on = true;
}

void Stop() { g_on = false; }

std::size_t PeakBytes() { return static_cast<std::size_t>(g_peak.load()); }

std::size_t LargestRequest() { return g_largest.load(); }

}  // namespace heapprobe
