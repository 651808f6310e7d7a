// Freed heap memory handed back: what a long run relies on to keep its resident size steady.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "platform/Memory.h"

namespace {

[[maybe_unused]] long ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return n == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

}  // namespace

// 48 MB in 96 kB blocks, each followed by a small block that stays: once the large ones are
// freed the allocator cannot shrink its heap past the small ones, so the freed pages stay
// resident until they are released.
TEST(Memory, FreedPagesBetweenLiveBlocksGoBack) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
  GTEST_SKIP() << "needs the C library's own allocator";
#else
  constexpr std::size_t kLarge = 96 * 1024, kCount = 512;
  std::vector<void*> large, small;
  for (std::size_t i = 0; i < kCount; ++i) {
    large.push_back(std::malloc(kLarge));
    small.push_back(std::malloc(64));
    ASSERT_NE(large.back(), nullptr);
    ASSERT_NE(small.back(), nullptr);
    std::memset(large.back(), 0x5A, kLarge);
    asm volatile("" : : "r"(large.back()) : "memory");
  }
  for (void* p : large) std::free(p);
  const long before = ResidentBytes();
  platform::ReleaseFreedMemory();
  const long after = ResidentBytes();
  for (void* p : small) std::free(p);
  ASSERT_GT(before, 0);
  EXPECT_LT(after, before - 32L * 1024 * 1024) << "before " << before << ", after " << after;
#endif
}
