// The galaxy data reader of the n-body effect; files it accepts are built and stepped once when
// they are small enough to do so quickly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "fxnbody/Galaxies.h"
#include "fxnbody/Random.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    std::string echo;
    const nbody::GalaxyData galaxies = nbody::ParseGalaxyData(text, "fuzz", &echo);
    nbody::GalaxyPair pair = nbody::MakeGalaxies(galaxies);
    const std::int64_t bodies = static_cast<std::int64_t>(pair.target.bodyCount) + pair.intruder.bodyCount;
    if (bodies > nbody::kMaxBodies) __builtin_trap();
    if (bodies <= 4096) {
      RandomGenerator random;
      pair = nbody::BuildGalaxies(galaxies, random);
      if (static_cast<std::int64_t>(pair.bodies.size()) != bodies) __builtin_trap();
      nbody::Step(pair);
    }
  } catch (const Error&) {
  }
  return 0;
}
