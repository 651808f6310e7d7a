// A regular grid of heights drawn as textured quads.
//
// The grid effect, the picture wobbler and the clouds all draw a sheet of cols x rows cells
// whose vertex heights are recomputed every frame. Vertex (r, c) lies at
// x = x0 + c * dx, y = y0 + r * dy with dx = (x1 - x0) / (cols + 1) and
// dy = (y1 - y0) / (rows + 1): the last vertex column and row stop one step short of x1
// and y1. Heights are stored row-major, (cols + 1) per row.
//
// The grid also carries a "reveal" sweep: cells light up one after another, front cell by
// front cell, as the effect time runs, and the state carries over from frame to frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "resources/Map.h"

// Red, green, blue, alpha.
using GridColour = std::array<float, 4>;

class HeightGrid {
 public:
  // All heights 0, reveal level 0, reveal cell 0.
  HeightGrid(std::uint32_t cols, std::uint32_t rows, float x0, float x1, float y0, float y1);

  // Draws the sheet as GL_QUADS. time is the effect time in milliseconds; u and v, when both
  // are given, hold one texture coordinate per vertex (indexed like the heights), in picture
  // units (0 ... 1 spans the picture); they reach GL multiplied by scale, the units of the
  // texture target drawn from (Map::CoordinateScale). With reveal on every cell gets the
  // colour chosen by RevealCell.
  void DrawGrid(double time, const float* u, const float* v, bool reveal, const TexCoordScale& scale = {});

  // Chooses the colour of cell e (e = r * cols + c; cells are visited in increasing order
  // within one draw) and advances the reveal state:
  //  - cells before the reveal cell keep `current`, the colour in force when drawing began;
  //  - the reveal cell gets (L, L, L, L) with L the reveal level; then, if L > 1 the level
  //    drops to 0 and the reveal cell jumps to time * 2.5 (truncated), otherwise the level
  //    becomes time * 2.5;
  //  - cells after it are black with the alpha of `previous`, the colour of the cell before.
  // Whenever the reveal cell lands on the last cell it starts over at 0.
  GridColour RevealCell(std::int32_t e, double time, const GridColour& current, const GridColour& previous);
  // Advances the reveal state as a draw with reveal on at this time does, without drawing.
  void AdvanceReveal(double time);

  // Height of vertex (r, c).
  float& Height(std::uint32_t r, std::uint32_t c) { return heights[r * (cols + 1) + c]; }
  float Height(std::uint32_t r, std::uint32_t c) const { return heights[r * (cols + 1) + c]; }
  // Number of vertices, (cols + 1) * (rows + 1).
  std::size_t VertexCount() const { return heights.size(); }
  // Sets every height to 0.
  void ClearHeights();

  float x0, x1, y0, y1;
  std::uint32_t cols, rows;
  std::vector<float> heights;  // (cols + 1) * (rows + 1), row-major
  float revealLevel = 0.0f;
  std::int32_t revealCell = 0;

 private:
  // What DrawGrid hands to GL, kept from one frame to the next.
  std::vector<float> positions, texCoords, colours;
};
