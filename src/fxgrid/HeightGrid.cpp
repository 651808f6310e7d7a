#include "fxgrid/HeightGrid.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Cells per millisecond of the reveal sweep: the reciprocal of the float 0.4.
constexpr double kRevealRate = 2.4999999627470975;

// time * kRevealRate truncated to a cell index. Times so late that the index leaves the
// 32-bit range keep the largest index (past every cell: the sheet stays revealed).
std::int32_t RevealIndex(double time) {
  const double cell = std::trunc(time * kRevealRate);
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (!(cell < kMax)) return std::numeric_limits<std::int32_t>::max();
  if (cell < 0.0) return 0;
  return static_cast<std::int32_t>(cell);
}

}  // namespace

HeightGrid::HeightGrid(std::uint32_t cols, std::uint32_t rows, float x0, float x1, float y0, float y1)
    : x0(x0),
      x1(x1),
      y0(y0),
      y1(y1),
      cols(cols),
      rows(rows),
      heights(static_cast<std::size_t>(cols + 1) * (rows + 1), 0.0f) {}

void HeightGrid::ClearHeights() { std::fill(heights.begin(), heights.end(), 0.0f); }

GridColour HeightGrid::RevealCell(std::int32_t e, double time, const GridColour& current,
                                  const GridColour& previous) {
  GridColour colour{};
  if (e < revealCell) {
    colour = current;
  } else if (e == revealCell) {
    const float L = revealLevel;
    colour = {L, L, L, L};
    if (L > 1.0f) {
      revealLevel = 0.0f;
      revealCell = RevealIndex(time);
    } else {
      revealLevel = static_cast<float>(time * kRevealRate);
    }
  } else {
    colour = {0.0f, 0.0f, 0.0f, previous[3]};
  }
  if (static_cast<std::int64_t>(revealCell) == static_cast<std::int64_t>(rows) * cols - 1) revealCell = 0;
  return colour;
}

void HeightGrid::AdvanceReveal(double time) {
  // The colours chosen do not steer the sweep: only the cells visited, in order, and the time.
  GridColour previous{};
  const std::int32_t cells = static_cast<std::int32_t>(rows * cols);
  for (std::int32_t e = 0; e < cells; ++e) previous = RevealCell(e, time, GridColour{}, previous);
}

void HeightGrid::DrawGrid(double time, const float* u, const float* v, bool reveal, const TexCoordScale& scale) {
  const float dx = (x1 - x0) / static_cast<float>(cols + 1);
  const float dy = (y1 - y0) / static_cast<float>(rows + 1);
  const bool textured = u != nullptr && v != nullptr;
  const std::uint32_t stride = cols + 1;

  GridColour current{};
  if (reveal) glGetFloatv(GL_CURRENT_COLOR, current.data());
  GridColour previous = current;

  glBegin(GL_QUADS);
  float y = y0;
  for (std::uint32_t r = 0; r < rows; ++r) {
    float x = x0;
    for (std::uint32_t c = 0; c < cols; ++c) {
      const std::uint32_t i = r * stride + c;
      if (reveal) {
        previous = RevealCell(static_cast<std::int32_t>(r * cols + c), time, current, previous);
        glColor4fv(previous.data());
      }
      std::uint32_t j = i;
      if (textured) glTexCoord2f(u[j] * scale.s, v[j] * scale.t);
      glVertex3f(x, y, heights[j]);
      j = i + stride;
      if (textured) glTexCoord2f(u[j] * scale.s, v[j] * scale.t);
      glVertex3f(x, y + dy, heights[j]);
      j = i + stride + 1;
      if (textured) glTexCoord2f(u[j] * scale.s, v[j] * scale.t);
      glVertex3f(x + dx, y + dy, heights[j]);
      j = i + 1;
      if (textured) glTexCoord2f(u[j] * scale.s, v[j] * scale.t);
      glVertex3f(x + dx, y, heights[j]);
      x += dx;
    }
    y += dy;
  }
  glEnd();
}
