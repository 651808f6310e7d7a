// Per-frame arithmetic of the clouds: the shape of the four layers, where each layer sits at a
// given time, its colour-cycle frame and its opacity, and the colour key track. No GL here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/Track.h"

namespace fxclouds {

constexpr std::uint32_t kLayerCount = 4;

// A layer of cells x cells tiles spanning x0 ... x1 across and y0 ... y1 down (the grid's
// vertex spacing is extent / (cells + 1)).
struct LayerShape {
  std::uint32_t cells;
  float x0, x1, y0, y1;
};

// Layer 0 is the nearest (one tile), layer 3 the farthest (8 x 8 tiles).
constexpr LayerShape kLayerShapes[kLayerCount] = {
    {1, -5.0f, 5.0f, 5.0f, -5.0f},
    {2, -5.0f, 5.0f, 5.0f, -5.0f},
    {4, -5.0f, 7.0f, 5.0f, -5.0f},
    {8, -5.0f, 5.0f, 5.0f, -5.0f},
};

// Texture coordinates of a layer of cells x cells tiles, indexed like the grid's heights:
// u = column and v = row of the vertex, so the texture repeats once per tile.
void FillLayerCoordinates(std::uint32_t cells, std::vector<float>& u, std::vector<float>& v);

// Translation of layer b at effect time t (ms): it slides right from x = -1 at
// 0.5 / (b + 1) units per second, and sits b units behind offset z.
struct LayerPosition {
  double x, y, z;
};
LayerPosition LayerTranslation(std::uint32_t t, std::uint32_t b, float offsetY, float offsetZ);

// Frame of the colour track at effect time t: 20 track frames per second, wrapping after
// frameCount frames.
std::uint32_t ColourFrame(std::uint32_t t, std::uint32_t frameCount);

// Opacity of layer b for the effect's alpha: alpha * (b + 1) / 8.
float LayerAlpha(float alpha, std::uint32_t b);

// The colour cycle: 5 keys over 320 frames (a vector track whose values are red, green and
// blue), baked. Key frames 0, 60, 140, 210 and 319.
std::unique_ptr<Track> CreateColourTrack();

}  // namespace fxclouds
