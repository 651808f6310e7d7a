/*
 * Draws a deforming sheet, either plain or covered by one of two pictures. Load uploads the
 * pictures and builds the grid, and until then the drawing and deforming calls do nothing. Each
 * Render recomputes the heights from the time, then places the camera and draws. Fog is held only
 * as OpenGL state, shared by SetStates, OnKey and Render, where it also decides between filled and
 * wire drawing.
 */
#include "fxgrid/FXGrid.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "base/Error.h"
#include "fxgrid/Deform.h"
#include "fxgrid/GridView.h"

namespace {
constexpr std::uint8_t kKeyF = 0x21;
constexpr std::uint8_t kKeyPadMinus = 0x4A;
constexpr std::uint8_t kKeyPadPlus = 0x4E;
}  // namespace

FXGrid::FXGrid(Slacker* pack) {
  SetName("Grid");
  SetLength(40.0);
  SetModeCount(8);
  SetMode(5);
  this->pack = pack;
}

FXGrid::~FXGrid() = default;

// Without a grid, Render, Replay and Deform return at once. The pack is not owned, so its pointer
// is just dropped.
void FXGrid::Reset() {
  grid.reset();
  pack = nullptr;
  offset[0] = 0.0f;
  offset[1] = 0.0f;
  offset[2] = -7.0f;
}

void FXGrid::Load(const char*) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

  image1.LoadImage(kImage1Name, pack);
  image2.LoadImage(kImage2Name, pack);
  // Both pictures are checked before either is uploaded. The grid is built last, so a first Load
  // that fails here leaves Render with nothing to draw.
  if (image1.GetBitmap() == nullptr || image2.GetBitmap() == nullptr)
    throw Error("FXGrid: Error loading a texture.");
  image1.Upload();
  image2.Upload();
  // Only the textures are drawn from; the decoded pictures can go.
  image1.ReleaseBitmap();
  image2.ReleaseBitmap();

  // The grid below has 64 x 64 = 4096 vertices and these arrays hold 4225. Render passes them on
  // as bare pointers, so a grid beyond 64 quads a side needs a larger capacity.
  texU.assign(kCoordinateCapacity, 0.0f);
  texV.assign(kCoordinateCapacity, 0.0f);
  // The first row is the top one.
  grid = std::make_unique<HeightGrid>(63, 63, -10.0f, 10.0f, 5.0f, -5.0f);
}

void FXGrid::SetStates() {
  glEnable(GL_DEPTH_TEST);
  glClearDepth(1.0);
  glEnable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  // Replaces the -7 set by Reset and discards any keypad movement.
  offset[2] = -20.0f;
  glFogi(GL_FOG_MODE, GL_EXP);
  // With exponential fog, a point 20 units from the eye keeps e^-1, about 37 percent, of its own
  // colour.
  glFogf(GL_FOG_DENSITY, 0.05f);
  glFogf(GL_FOG_START, 0.2f);
  glFogf(GL_FOG_END, 0.9f);
  glHint(GL_FOG_HINT, GL_NICEST);
  const GLfloat fogColour[4] = {0.1f, 0.15f, 0.3f, 1.0f};
  glFogfv(GL_FOG_COLOR, fogColour);
  glEnable(GL_FOG);
}

void FXGrid::SetProjection(std::uint32_t width, std::uint32_t height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(gridview::FieldOfView(width, height), static_cast<double>(width) / static_cast<double>(height),
                 1.0, 100.0);
  // Render pushes and loads its matrix without choosing a mode, so the modelview matrix has to be
  // left current.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void FXGrid::Render(std::uint32_t time) {
  if (!grid) return;  // nothing to draw before Load
  const double T = time;

  // Needed because Deform1 writes only part of the sheet; the rest would keep the previous frame's
  // heights.
  grid->ClearHeights();
  Deform(T, mode);

  const bool pictured = mode == 3 || mode == 4;
  const Map& image = mode == 3 ? image1 : image2;
  if (pictured) {
    glDisable(GL_FOG);
    glPolygonMode(GL_FRONT, GL_FILL);
    image.EnableTarget();  // 2D or rectangle, whichever the picture went up as
  } else {
    glPolygonMode(GL_FRONT, glIsEnabled(GL_FOG) ? GL_FILL : GL_LINE);
  }

  glPushMatrix();
  glLoadIdentity();
  const double eye = gridview::EyeHeight(mode, T);
  // The target stays one unit below the eye, so the view points straight down z at any eye height.
  gluLookAt(0.0, 0.0, eye, 0.0, 0.0, eye - 1.0, 0.0, 1.0, 0.0);
  glTranslatef(offset[0], offset[1], offset[2]);
  // Coming after the translation, the spin acts on the vertices first, and the sheet turns about
  // its own origin wherever offset puts it.
  if (mode == 1) glRotated(gridview::SpinDegrees(T), 0.0, 0.0, 1.0);
  glColor4f(0.0f, 0.0f, 0.9f, alpha);

  if (pictured) {
    gridview::FillSheetCoordinates(grid->cols, grid->rows, texU.data(), texV.data());
    glBindTexture(image.Target(), image.GetTexture());
    grid->DrawGrid(T, texU.data(), texV.data(), true, image.CoordinateScale());
  } else {
    grid->DrawGrid(T, nullptr, nullptr, false);
  }
  glPopMatrix();
}

void FXGrid::Restart() {}

void FXGrid::Replay(std::uint32_t time) {
  // The same two modes as pictured in Render; both tests have to change together.
  if (grid && (mode == 3 || mode == 4)) grid->AdvanceReveal(static_cast<double>(time));
}

void FXGrid::OnKey(std::uint8_t key) {
  switch (key) {
    case kKeyF:
      if (glIsEnabled(GL_FOG))
        glDisable(GL_FOG);
      else
        glEnable(GL_FOG);
      break;
    case kKeyPadMinus: offset[2] -= 0.5f; break;
    case kKeyPadPlus: offset[2] += 0.5f; break;
    default: break;
  }
}

void FXGrid::OnMouse(const MSG&) {}

void FXGrid::Deform(double time, std::uint32_t number) {
  // The :: is required: the member of the same name hides the free function.
  if (grid) ::Deform(*grid, time, number);
}
