// The picture wobbler's per-frame computations as plain functions (no GL): the four
// functions that rewrite a grid's texture coordinates, the time base of each mode and the
// colour key track with its frame lookup.
//
// A wobble function takes one angle a (radians) and writes, for every vertex (r, c) of a
// grid of cols x rows cells, u and v at index r * (cols + 1) + c. Arithmetic is in double
// precision; the coordinates are stored as floats.
#pragma once

#include <cstdint>
#include <memory>

class Track;

namespace wobble {

// Coordinates in steps of 1/6: the picture breaks into tiles that jump as a grows.
void StepWobble(double a, std::uint32_t cols, std::uint32_t rows, float* u, float* v);
// Concentric rings around the sheet's centre, rotating with a.
void RingWobble(double a, std::uint32_t cols, std::uint32_t rows, float* u, float* v);
// A gentle drift around two wandering centres.
void DriftWobble(double a, std::uint32_t cols, std::uint32_t rows, float* u, float* v);
// The drift stretched several times over the sheet.
void StretchWobble(double a, std::uint32_t cols, std::uint32_t rows, float* u, float* v);

// The mode's time base q from the effect time T in milliseconds: T / 500 in mode 3,
// T / 4500 in mode 4, T / 5200 in modes 5 and 6, T / 1000 otherwise.
double TimeBase(std::uint32_t mode, double T);

// Frame count of the colour track.
constexpr std::uint32_t kColourFrames = 320;
// The colour key track: 5 vector keys over 320 frames, baked.
std::unique_ptr<Track> MakeColourTrack();
// The colour track frame for time base q: 20 frames per unit of q, `ahead` frames later
// (the second layer runs 80 frames ahead), wrapped to the frame count.
std::uint32_t ColourFrame(double q, std::uint32_t ahead, std::uint32_t frameCount);

}  // namespace wobble
