// The program's random numbers: one linear congruential generator for the whole run, never
// reseeded. The state starts at 1; each draw sets state = state * 214013 + 2531011 (modulo
// 2^32) and returns bits 16..30 of it, a number in 0 ... 32767. The n-body effect is the only
// part that draws from it, two numbers per body it places, so every rebuild of the galaxies
// continues the sequence and the whole run's sequence is fixed by the start value.
#pragma once

#include <cstdint>

class RandomGenerator {
 public:
  static constexpr std::uint32_t kStart = 1;
  static constexpr std::uint32_t kMultiplier = 214013;
  static constexpr std::uint32_t kIncrement = 2531011;
  static constexpr int kMax = 32767;

  // The next number, 0 ... kMax.
  int Next() {
    state = state * kMultiplier + kIncrement;
    return static_cast<int>((state >> 16) & 32767u);
  }
  std::uint32_t GetState() const { return state; }

 private:
  std::uint32_t state = kStart;
};

// The one generator of the program. (Tests put it back to its start by assigning a fresh
// RandomGenerator to it.)
RandomGenerator& ProgramRandom();
