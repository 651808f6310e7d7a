// Value noise of the clouds texture.
//
// An integer hash of a lattice point (four hash variants), smoothed over its 3 x 3
// neighbourhood, interpolated between lattice points and summed over three octaves. Every
// function here is pure: the same inputs give the same values on every run (no seed), so the
// texture is identical every time the effect loads.
#pragma once

#include <array>
#include <cstdint>

namespace fxclouds {

// Interpolation schemes of Interpolate.
constexpr std::int32_t kLinearInterpolation = 0;
constexpr std::int32_t kCosineInterpolation = 1;

// Side of the square noise image in pixels.
constexpr int kNoiseImageSize = 32;
using NoiseImage = std::array<std::uint8_t, kNoiseImageSize * kNoiseImageSize>;

// Hash of the lattice point (x, y) with variant f (0 ... 3), in (-1, 1]. The hash arithmetic
// wraps around in 32 bits. A variant above 3 raises "FXClouds: Wrong noise function number.".
double Noise(std::int32_t x, std::int32_t y, std::uint32_t f);

// Noise of the lattice point (x, y) blended with its eight neighbours: corners 1/16 each,
// sides 1/8 each, the centre 1/4. The neighbour coordinates are truncated toward zero.
float SmoothNoise(float x, float y, std::uint32_t f);

// Blend of a and b at w in [0, 1]: interpolation 0 linear, 1 cosine, any other value 0.
float Interpolate(float a, float b, float w, std::int32_t interpolation);

// Smoothed noise interpolated between the four lattice points around (x, y).
float InterpolatedNoise(float x, float y, std::uint32_t f, std::int32_t interpolation);

// Sum of three octaves: octave i samples at 2^i times the coordinates, with hash variant i,
// weighted by p^i.
float PerlinNoise(float x, float y, float p, std::int32_t interpolation);

// One pixel of the noise picture: value * 64 + 128, clamped to 0 ... 255, truncated toward
// zero. Values from 1.984375 up give 255, values of -2 and below give 0.
std::uint8_t NoiseToByte(float value);

// The 32 x 32 greyscale noise picture: byte j * 32 + k = PerlinNoise(k, j, 1.8) * 64 + 128,
// clamped to 0 ... 255 and truncated.
NoiseImage GenerateNoiseImage(std::int32_t interpolation);

}  // namespace fxclouds
