/*
 * Keeps one generator behind a reference, so draws made through it advance the same sequence.
 */
#include "fxnbody/Random.h"

namespace {
RandomGenerator g_random;
}  // namespace

RandomGenerator& ProgramRandom() { return g_random; }
