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

  // The whole sheet is one draw from arrays: drawn vertex by vertex, a sheet this large fills
  // the driver's vertex buffer part way through, at a place that depends on everything drawn
  // before in the program, and the software renderer's picture of the quads at that place then
  // differs by a shade. From arrays the picture depends on the sheet alone.
  const std::size_t vertices = static_cast<std::size_t>(rows) * cols * 4;
  positions.resize(vertices * 3);
  texCoords.resize(textured ? vertices * 2 : 0);
  colours.resize(reveal ? vertices * 4 : 0);
  float* p = positions.data();
  float* t = texCoords.data();
  float* k = colours.data();
  float y = y0;
  for (std::uint32_t r = 0; r < rows; ++r) {
    float x = x0;
    for (std::uint32_t c = 0; c < cols; ++c) {
      const std::uint32_t i = r * stride + c;
      if (reveal) {
        previous = RevealCell(static_cast<std::int32_t>(r * cols + c), time, current, previous);
        for (int n = 0; n < 4; ++n) k = std::copy(previous.begin(), previous.end(), k);
      }
      const struct {
        std::uint32_t j;
        float x, y;
      } corners[4] = {{i, x, y}, {i + stride, x, y + dy}, {i + stride + 1, x + dx, y + dy}, {i + 1, x + dx, y}};
      for (const auto& corner : corners) {
        if (textured) {
          *t++ = u[corner.j] * scale.s;
          *t++ = v[corner.j] * scale.t;
        }
        *p++ = corner.x;
        *p++ = corner.y;
        *p++ = heights[corner.j];
      }
      x += dx;
    }
    y += dy;
  }
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions.data());
  if (textured) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
  }
  if (reveal) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, colours.data());
  }
  glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices));
  glPopClientAttrib();
  // As drawn vertex by vertex: the colour of the last cell stays the current one.
  if (reveal) glColor4fv(previous.data());
}
