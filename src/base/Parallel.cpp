/*
 * Spreads items over threads that draw their indices from one shared counter, so a slow item holds
 * up only its own thread. The first failure stops further draws.
 */
#include "base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

std::size_t Workers(std::size_t count) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min({cores, kMaxWorkers, std::max<std::size_t>(count, 1)});
}

void ForEachParallel(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex failureLock;
  std::exception_ptr failure;
  std::size_t failureIndex = count;
  const auto run = [&] {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failureLock);
        // Indices are handed out in ascending order and a drawn item always runs, so every item
        // below a failing one is also tried. Keeping the lowest index gives the failure a plain
        // loop would meet first.
        if (i < failureIndex) {
          failureIndex = i;
          failure = std::current_exception();
        }
        failed = true;
      }
    }
  };

  std::vector<std::thread> helpers;
  const std::size_t workers = Workers(count);
  // Reserved before any thread starts, so emplace_back never has to grow the vector while joinable
  // threads are in it.
  helpers.reserve(workers - 1);
  for (std::size_t t = 1; t < workers; ++t) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones there (and this one) do the rest
    }
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}
