// The heap a piece of code uses: the most bytes held at once and the largest single request
// while the probe is on. The test program's own malloc, calloc, realloc, free and aligned
// allocations count them (forwarding to the C library's); under AddressSanitizer its
// allocation hooks do. Requests that fail count too (a decoder asking for 2^64 bytes).
#pragma once

#include <cstddef>

namespace heapprobe {

// Starts counting from zero (what is held now is not counted).
void Start();
// Stops counting and keeps the figures.
void Stop();
// The most bytes allocated since Start and not yet freed, at any moment until Stop.
std::size_t PeakBytes();
// The largest single request since Start.
std::size_t LargestRequest();

}  // namespace heapprobe
