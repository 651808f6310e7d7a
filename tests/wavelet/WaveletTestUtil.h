// Helpers of the wavelet tests: pictures of random bytes, raw LZO streams of any length and
// a failure matcher.
#pragma once

#include <lzo/lzo1x.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/Error.h"

namespace wavelettest {

using Bytes = std::vector<std::uint8_t>;

// A BGRA picture (rows bottom first, pitch 4 * W) of random bytes, alpha 255.
inline Bytes RandomPicture(std::uint32_t width, std::uint32_t height, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bgra(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < bgra.size(); ++i) bgra[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(random());
  return bgra;
}

// An LZO1X stream of exactly the given little-endian floats.
inline Bytes Stream(const std::vector<float>& values) {
  const lzo_uint size = values.size() * sizeof(float);
  Bytes out(size + size / 16 + 64 + 3);
  std::vector<std::uint8_t> work(LZO1X_1_MEM_COMPRESS);
  lzo_uint produced = out.size();
  lzo1x_1_compress(reinterpret_cast<const lzo_bytep>(values.data()), size, out.data(), &produced, work.data());
  out.resize(produced);
  return out;
}

// The message of the Error the call raises, or "" when it raises none.
template <class F>
std::string ErrorOf(F&& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

}  // namespace wavelettest
