// Helpers of the particle tests: a pack holding the sprite image, and reference pictures of
// rendered frames kept under fixtures/fxparticles (see support/ReferenceImage.h).
#pragma once

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fxparticles/FXParticles.h"
#include "resources/PackWriter.h"
#include "resources/Slacker.h"
#include "support/TempPack.h"
#include "support/ReferenceImage.h"

namespace particletest {

using Bytes = std::vector<std::uint8_t>;

inline std::string Fixture(const std::string& name) { return std::string(ZEPH_TEST_FIXTURES) + "/fxparticles/" + name; }

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A pack holding these entries, opened from a temporary file.
inline std::unique_ptr<Slacker> OpenPack(const std::vector<std::pair<std::string, Bytes>>& entries) {
  return OpenTempPack(entries);
}

// The pack the effect loads from: the committed 64 x 64 flare under the sprite's name.
inline std::unique_ptr<Slacker> FlarePack() {
  return OpenPack({{FXParticles::kFlareName, ReadFile(Fixture("flare_64x64.jpg"))}});
}

using reftest::Picture;

// Compares a frame, downscaled, with the reference picture `name`.png of the fixtures, or
// writes that picture when ZEPH_UPDATE_REFERENCES=1.
inline testing::AssertionResult MatchesReference(const Picture& frame, const std::string& name) {
  return reftest::MatchesReference(frame, Fixture(name + ".png"), "/tmp/fxparticles-" + name + "-actual.png");
}

}  // namespace particletest
