/*
 * Computes where each cloud layer sits, its opacity and its colour frame from the arguments alone,
 * so any time can be asked for in any order. A higher layer index means slower, farther back and
 * more opaque.
 */
#include "fxclouds/CloudLayers.h"

namespace fxclouds {

namespace {

struct ColourKey {
  std::uint32_t frame;
  float r, g, b;
};

constexpr std::uint32_t kColourFrames = 320;
// The last key is on the final frame, 319, and repeats the first key's colour, so wrapping to
// frame 0 shows no jump.
constexpr ColourKey kColourKeys[] = {
    {0, 0.0f, 0.0f, 0.0f},
    {60, -0.625f, 1.125f, 0.875f},
    {140, 0.6875f, 0.5f, 0.15625f},
    {210, 0.3125f, 1.875f, 0.1875f},
    {319, 0.0f, 0.0f, 0.0f},
};

}  // namespace

void FillLayerCoordinates(std::uint32_t cells, std::vector<float>& u, std::vector<float>& v) {
  const std::uint32_t side = cells + 1;
  u.assign(static_cast<std::size_t>(side) * side, 0.0f);
  v.assign(u.size(), 0.0f);
  for (std::uint32_t r = 0; r < side; ++r) {
    for (std::uint32_t c = 0; c < side; ++c) {
      u[r * side + c] = static_cast<float>(c);
      v[r * side + c] = static_cast<float>(r);
    }
  }
}

LayerPosition LayerTranslation(std::uint32_t t, std::uint32_t b, float offsetY, float offsetZ) {
  // Layer b moves once every b + 1 ms: at t = 1001 layer 1 has made 500 steps, so x is -0.75.
  const std::uint32_t steps = t / (b + 1);  // unsigned integer division
  return {steps * 0.0005 - 1.0, offsetY, static_cast<double>(offsetZ - static_cast<float>(b))};
}

std::uint32_t ColourFrame(std::uint32_t t, std::uint32_t frameCount) {
  const auto frame = static_cast<std::uint32_t>(t * 0.02);
  // With 320 frames, t = 16030 gives 320 and wraps to 0. An empty track yields 0 instead of
  // dividing by zero.
  return frameCount ? frame % frameCount : 0;
}

float LayerAlpha(float alpha, std::uint32_t b) {
  return static_cast<float>(alpha * static_cast<float>(b + 1) * 0.5 * 0.25);
}

std::unique_ptr<Track> CreateColourTrack() {
  constexpr std::uint32_t keyCount = sizeof(kColourKeys) / sizeof(kColourKeys[0]);
  auto track = std::make_unique<Track>(keyCount, kColourFrames, kTrackVector);
  for (std::uint32_t i = 0; i < keyCount; ++i) {
    TrackFrame& key = track->SetKey(i, kColourKeys[i].frame);
    key.value = Vector(kColourKeys[i].r, kColourKeys[i].g, kColourKeys[i].b);
  }
  track->Bake();
  return track;
}

}  // namespace fxclouds
