// The cell reveal of the height grid, driven cell by cell as DrawGrid drives it.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "fxgrid/HeightGrid.h"

namespace {

const GridColour kCurrent = {0.0f, 0.0f, 0.9f, 0.8f};

// Colours of every cell of one draw at time T, starting from the colour in force.
std::vector<GridColour> DrawFrame(HeightGrid& grid, double T) {
  std::vector<GridColour> out;
  GridColour previous = kCurrent;
  const auto cells = static_cast<std::int32_t>(grid.rows * grid.cols);
  for (std::int32_t e = 0; e < cells; ++e) {
    previous = grid.RevealCell(e, T, kCurrent, previous);
    out.push_back(previous);
  }
  return out;
}

TEST(RevealTest, FirstFramesLightTheFrontCellAndJumpAhead) {
  HeightGrid grid(63, 63, -10.0f, 10.0f, 5.0f, -5.0f);
  EXPECT_EQ(grid.revealCell, 0);
  EXPECT_EQ(grid.revealLevel, 0.0f);

  // Frame 1 (T = 16): cell 0 is the front at level 0, the level becomes 16 * 2.5; every
  // later cell is black with the alpha of the cell before (0).
  auto frame = DrawFrame(grid, 16.0);
  EXPECT_EQ(frame[0], (GridColour{0, 0, 0, 0}));
  EXPECT_EQ(frame[1], (GridColour{0, 0, 0, 0}));
  EXPECT_EQ(frame[3968], (GridColour{0, 0, 0, 0}));
  EXPECT_NEAR(grid.revealLevel, 40.0f, 1e-4);
  EXPECT_EQ(grid.revealCell, 0);

  // Frame 2 (T = 33): the front cell is drawn at its level (above 1), the level drops to 0
  // and the front jumps to trunc(33 * 2.5) = 82 within the same draw, so cells 1 .. 81 take
  // the colour in force, cell 82 is the new front at level 0, and its level becomes 82.5.
  frame = DrawFrame(grid, 33.0);
  EXPECT_NEAR(frame[0][0], 40.0f, 1e-4);
  EXPECT_NEAR(frame[0][3], 40.0f, 1e-4);
  EXPECT_EQ(frame[1], kCurrent);
  EXPECT_EQ(frame[81], kCurrent);
  EXPECT_EQ(frame[82], (GridColour{0, 0, 0, 0}));
  EXPECT_EQ(frame[83], (GridColour{0, 0, 0, 0}));
  EXPECT_EQ(grid.revealCell, 82);
  EXPECT_NEAR(grid.revealLevel, 82.5f, 1e-4);

  // Frame 3 (T = 50): cell 82 flashes at 82.5 and the front jumps to 124.
  frame = DrawFrame(grid, 50.0);
  EXPECT_EQ(frame[81], kCurrent);
  EXPECT_NEAR(frame[82][1], 82.5f, 1e-4);
  EXPECT_EQ(frame[123], kCurrent);
  EXPECT_EQ(grid.revealCell, 124);
}

// Black cells after the front take the alpha of the cell before them: the front's level.
TEST(RevealTest, CellsAfterTheFrontCarryTheFrontsAlpha) {
  HeightGrid grid(8, 8, -1.0f, 1.0f, -1.0f, 1.0f);
  grid.revealCell = 10;
  grid.revealLevel = 0.25f;
  const auto frame = DrawFrame(grid, 100.0);
  EXPECT_EQ(frame[9], kCurrent);
  EXPECT_EQ(frame[10], (GridColour{0.25f, 0.25f, 0.25f, 0.25f}));
  for (int e = 11; e < 64; ++e) EXPECT_EQ(frame[e], (GridColour{0, 0, 0, 0.25f})) << e;
  EXPECT_NEAR(grid.revealLevel, 250.0f, 1e-3);
  EXPECT_EQ(grid.revealCell, 10);
}

// At 60 frames a second the sweep passes the last of the 3969 cells in about 1.6 s; from
// then on every cell keeps the colour in force, frame after frame.
TEST(RevealTest, AfterTwoSecondsTheWholeSheetIsShown) {
  HeightGrid grid(63, 63, -10.0f, 10.0f, 5.0f, -5.0f);
  double T = 0.0;
  for (; T < 2000.0; T += 1000.0 / 60.0) DrawFrame(grid, T);
  EXPECT_GT(grid.revealCell, 3968);
  for (int i = 0; i < 3; ++i, T += 16.0) {
    const auto frame = DrawFrame(grid, T);
    for (const auto& colour : frame) ASSERT_EQ(colour, kCurrent);
  }
}

TEST(RevealTest, FrontLandingOnTheLastCellStartsOver) {
  // 4 x 4 cells, last cell 15. T = 6.4 gives trunc(6.4 * 2.5) = 15: the front goes back to
  // cell 0 right away, so the rest of the draw is black with the flashed cell's alpha.
  HeightGrid grid(4, 4, -1.0f, 1.0f, -1.0f, 1.0f);
  grid.revealCell = 3;
  grid.revealLevel = 2.0f;
  const auto frame = DrawFrame(grid, 6.4);
  EXPECT_EQ(grid.revealCell, 0);
  EXPECT_EQ(frame[2], kCurrent);
  EXPECT_EQ(frame[3], (GridColour{2, 2, 2, 2}));
  for (int e = 4; e < 16; ++e) EXPECT_EQ(frame[e], (GridColour{0, 0, 0, 2})) << e;
}

// A front index past the 32-bit range saturates rather than wrapping to a negative cell
// (which would leave the whole sheet black from then on).
TEST(RevealTest, VeryLateTimesKeepTheSheetRevealed) {
  HeightGrid grid(63, 63, -10.0f, 10.0f, 5.0f, -5.0f);
  grid.revealLevel = 5.0f;
  DrawFrame(grid, 4.0e9);
  EXPECT_EQ(grid.revealCell, std::numeric_limits<std::int32_t>::max());
  const auto frame = DrawFrame(grid, 4.0e9 + 16);
  EXPECT_EQ(frame[3968], kCurrent);
}

}  // namespace
