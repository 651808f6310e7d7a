// The closed-form deformations of a height grid.
//
// Each sets the heights of a grid from the vertex row r (0 .. rows), the vertex column c
// (0 .. cols) and the effect time T in milliseconds. The arithmetic is done in double
// precision; only the stored height is a float. They are pure functions of their inputs
// (no GL), shared by the grid effect, the picture wobbler and the clouds.
#pragma once

#include <cstdint>

class HeightGrid;

// Applies deformation number (1 .. 8) at time T; any other number leaves the heights alone.
void Deform(HeightGrid& grid, double time, std::uint32_t number);

// 1: a ripple around vertex (0, 0) growing with T, on the 32 x 32 vertices around the
//    centre only, and only where it is not negative.
void Deform1(HeightGrid& grid, double time);
// 2: travelling waves along the rows.
void Deform2(HeightGrid& grid, double time);
// 3 and 4 (identical): circular waves around a slowly wandering point.
void Deform3(HeightGrid& grid, double time);
void Deform4(HeightGrid& grid, double time);
// 5: a pulsing bowl of rings plus a product of two waves.
void Deform5(HeightGrid& grid, double time);
// 6: three damped ripples, two of them with moving centres.
void Deform6(HeightGrid& grid, double time);
// 7: a swinging saddle.
void Deform7(HeightGrid& grid, double time);
// 8: an egg-box of sine times cosine.
void Deform8(HeightGrid& grid, double time);
