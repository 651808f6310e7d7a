// Shared by the music tests: the committed tone, wall-clock timing, and an environment
// variable set for the length of a scope.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace musictest {

// 6 s of 44.1 kHz stereo Ogg Vorbis (tests/fixtures/music/make_tone.cpp).
constexpr std::uint32_t kToneLengthMs = 6000;

inline std::vector<std::uint8_t> ToneBytes() {
  std::ifstream in(ZEPH_TEST_FIXTURES "/music/tone.ogg", std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline void SleepMs(double ms) { std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000))); }

// Sets (or clears) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) previous = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (previous)
      setenv(name, previous->c_str(), 1);
    else
      unsetenv(name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name;
  std::optional<std::string> previous;
};

// The test command plays through SDL's dummy driver (real time, no device); so do direct runs.
inline void UseDummyAudioUnlessSet() { setenv("SDL_AUDIODRIVER", "dummy", 0); }

// Waits until condition() holds, polling every millisecond; false after timeoutMs. Tests wait
// for the audio to reach a point rather than sleeping a fixed time: on a loaded machine the
// audio thread may fall behind the wall clock, but it never runs ahead of it.
template <class Condition>
bool WaitFor(Condition condition, double timeoutMs = 5000.0) {
  const double until = NowMs() + timeoutMs;
  while (!condition()) {
    if (NowMs() > until) return false;
    SleepMs(1.0);
  }
  return true;
}

// The p-th quantile (0 to 1) of values sorted in ascending order.
inline double Quantile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace musictest
