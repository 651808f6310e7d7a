/*
 * Draws a deformed grid with a picture sliding over it, in seven modes. For each frame Render sets
 * blending and fog, builds the view, has ShapeSheet fill the heights and texture coordinates, and
 * draws the grid; modes 3 to 6 add a second, fainter layer. Load has to come before Render, which
 * otherwise returns at once. The colour flag carries over from one frame to the next, so Replay
 * has to keep it in step when frames are not drawn.
 */
#include "fxwobbler/FXWobbler.h"

#include <GL/gl.h>

#include <cmath>

#include "fxgrid/Deform.h"
#include "fxwobbler/Wobble.h"

namespace {
constexpr std::uint8_t kKeyF = 0x21;
constexpr std::uint8_t kKeyRightShift = 0x36;
// Wobble angle multipliers: 32, 3, 16 and 1 degrees in radians.
constexpr double k32Degrees = 0.5585053606381855;
constexpr double k3Degrees = 0.05235987755982989;
constexpr double k16Degrees = 0.2792526803190927;
constexpr double k1Degree = 0.017453292519943295;
}  // namespace

FXWobbler::FXWobbler(const char* name, const char* parameter, Slacker* pack) : FXGrid(nullptr) {
  SetName(name);
  SetLength(180.0);
  SetModeCount(7);
  SetMode(4);
  SetParameter(parameter);
  // The picture is read here, but its upload waits for Load.
  image = std::make_unique<Map>();
  image->LoadImage(parameter, pack);
}

FXWobbler::~FXWobbler() = default;

// Without a colour track Render stops early, so the emptied coordinate arrays are not used. The
// picture is read only by the constructor: a Load after this goes on without one, which the tests
// of image allow for.
void FXWobbler::Reset() {
  colourFlag = true;
  colourTrack.reset();
  wobbleU.clear();
  wobbleV.clear();
  image.reset();
}

void FXWobbler::Load(const char*) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  if (image) {
    // The wobble coordinates run far outside 0 ... 1 and rely on the picture repeating.
    image->UploadRepeating();
    image->ReleaseBitmap();  // only the texture is drawn from
  }
  // ShapeSheet hands these out as bare pointers along with the grid's size, so the capacity has to
  // cover the grid built below.
  wobbleU.assign(kCoordinateCapacity, 0.0f);
  wobbleV.assign(kCoordinateCapacity, 0.0f);
  grid = std::make_unique<HeightGrid>(31, 31, -10.0f, 10.0f, 10.0f, -10.0f);
  colourTrack = wobble::MakeColourTrack();
}

void FXWobbler::SetStates() {
  glPolygonMode(GL_FRONT, GL_FILL);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  // Texturing on, for the target the picture went up as.
  if (image) {
    image->EnableTarget();
  } else {
    glEnable(GL_TEXTURE_2D);
  }
  glDisable(GL_LIGHTING);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glFogi(GL_FOG_MODE, GL_EXP);
  // In GL_EXP mode only the density counts; start and end apply to linear fog.
  glFogf(GL_FOG_DENSITY, 0.2f);
  glFogf(GL_FOG_START, 0.2f);
  glFogf(GL_FOG_END, 0.9f);
  glHint(GL_FOG_HINT, GL_NICEST);
  const GLfloat fogColour[4] = {0.25f, 0.0f, 0.3f, 1.0f};
  glFogfv(GL_FOG_COLOR, fogColour);
  glEnable(GL_FOG);
  // Render moves by eyeShift, rotates, then moves back by pivot. The rotations thus turn about a
  // point 6 units away, with the sheet's origin 5 units beyond it, 11 in all when there is no
  // tilt.
  pivot[0] = 0.0f;
  pivot[1] = 0.0f;
  pivot[2] = 5.0f;
  eyeShift[0] = 0.0f;
  eyeShift[1] = 0.0f;
  eyeShift[2] = -6.0f;
}

void FXWobbler::SetProjection(std::uint32_t width, std::uint32_t height) { FXGrid::SetProjection(width, height); }

// Takes the colour from the track, ahead shifting the place read, or plain white when the flag is
// off or there is no track.
void FXWobbler::SetLayerColour(double q, std::uint32_t ahead, float layerAlpha) const {
  if (colourFlag && colourTrack) {
    const Vector& c = colourTrack->GetFrame(wobble::ColourFrame(q, ahead, colourTrack->GetFrameCount())).value;
    glColor4f(c.x, c.y, c.z, layerAlpha);
  } else {
    glColor4f(1.0f, 1.0f, 1.0f, layerAlpha);
  }
}

// Sets the heights and both coordinate arrays for the mode, along with the colour flag. An unknown
// mode returns false and changes nothing, so the coordinates of the last known mode remain.
bool FXWobbler::ShapeSheet(double T, double q) {
  HeightGrid& g = *grid;
  float* u = wobbleU.data();
  float* v = wobbleV.data();
  switch (mode) {
    case 1:
      colourFlag = true;
      ::Deform(g, T, 2);
      wobble::StepWobble(q * k32Degrees, g.cols, g.rows, u, v);
      return true;
    case 2:
      colourFlag = true;
      ::Deform(g, T, 2);
      // The constant 0 keeps the picture still on the sheet; only the heights follow the time.
      wobble::StretchWobble(0.0, g.cols, g.rows, u, v);
      return true;
    case 3:
      colourFlag = true;
      ::Deform(g, 0.0, 5);
      wobble::DriftWobble(q * k3Degrees, g.cols, g.rows, u, v);
      return true;
    case 4:
      colourFlag = true;
      ::Deform(g, T, 2);
      wobble::StretchWobble(q * k16Degrees, g.cols, g.rows, u, v);
      return true;
    case 5:
      colourFlag = true;
      ::Deform(g, T, 5);
      wobble::StretchWobble(q * k16Degrees, g.cols, g.rows, u, v);
      return true;
    case 6:
      colourFlag = true;
      ::Deform(g, T, 6);
      wobble::RingWobble(T * k1Degree, g.cols, g.rows, u, v);
      return true;
    case 7:
      colourFlag = false;
      ::Deform(g, T, 6);
      wobble::RingWobble(T * k1Degree, g.cols, g.rows, u, v);
      // Mode 7 is a bare white wireframe. Untextured line drawing stays in force after the frame;
      // SetStates brings back filling and texturing.
      Map::DisableTargets();
      glPolygonMode(GL_FRONT, GL_LINE);
      return true;
    default:
      return false;
  }
}

void FXWobbler::Render(std::uint32_t time) {
  if (!grid || !colourTrack) return;  // nothing to draw before Load
  const double T = time;
  const double q = wobble::TimeBase(mode, T);

  switch (mode) {
    case 4:
    case 5:
    // These modes add both layers to what is already on the screen, while mode 3 blends by alpha
    // and modes 1, 2 and 7 draw opaque without fog.
    case 6:
      glEnable(GL_FOG);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case 3:
      glEnable(GL_FOG);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    default:
      glDisable(GL_FOG);
      glDisable(GL_BLEND);
      break;
  }

  grid->ClearHeights();

  // The whole view lives on the projection matrix: it rocks about x and spins about z.
  glMatrixMode(GL_PROJECTION);
  // Saved so that this frame's moves and rotations do not pile up on those of the next.
  glPushMatrix();
  glTranslatef(eyeShift[0], eyeShift[1], eyeShift[2]);
  if (mode == 7) {
    // With the -6 of eyeShift the wireframe sits 31 units away, and it does not rotate.
    glTranslatef(0.0f, 0.0f, -25.0f);
  } else {
    // The tilt swings between -10 and 10 degrees; the spin below makes a full turn every 24 units
    // of q.
    glRotated(10.0 * std::sin(q), 1.0, 0.0, 0.0);
    glRotated(0.0, 0.0, 1.0, 0.0);
    glRotated(15.0 * q, 0.0, 0.0, 1.0);
    glScalef(1.0f, 1.0f, 1.0f);
    glTranslatef(-pivot[0], -pivot[1], -pivot[2]);
  }

  // The first layer's colour is chosen with the flag of the previous frame.
  SetLayerColour(q, 0, alpha);
  ShapeSheet(T, q);

  // The wobble coordinates are in picture units; a rectangle texture takes them in pixels.
  TexCoordScale scale;
  // Without a picture nothing is bound and scale keeps its defaults.
  if (image) {
    glBindTexture(image->Target(), image->GetTexture());
    scale = image->CoordinateScale();
  }
  grid->DrawGrid(T, wobbleU.data(), wobbleV.data(), false, scale);

  if (mode >= 3 && mode <= 6) {
    // The second layer's shape numbers have to match those in ShapeSheet. Nothing clears the
    // heights in between, so this Deform starts from those of the first layer; mode 3 draws them
    // again unchanged.
    if (mode != 3) {
      const std::uint32_t deformation = mode == 4 ? 2 : mode == 5 ? 5 : 6;
      ::Deform(*grid, T, deformation);
    }
    glTranslatef(0.0f, 0.0f, mode == 3 ? 0.8f : 2.0f);
    // The second layer reads its colour with an offset of 80 and has 35 percent of the alpha;
    // ShapeSheet has set the flag for this frame by now.
    SetLayerColour(q, 80, alpha * 0.35f);
    grid->DrawGrid(T, wobbleU.data(), wobbleV.data(), false, scale);
  }

  // The projection matrix stays the current one.
  glPopMatrix();
}

void FXWobbler::Restart() {}

// The next Render colours its first layer by this flag, so it has to be what a drawn frame would
// have left.
void FXWobbler::Replay(std::uint32_t) {
  if (!grid || !colourTrack) return;  // Render draws nothing before Load either
  // As ShapeSheet sets it; a mode without a shape leaves the flag alone.
  if (mode >= 1 && mode <= 6) colourFlag = true;
  if (mode == 7) colourFlag = false;
}

void FXWobbler::OnKey(std::uint8_t key) {
  switch (key) {
    case kKeyF:
      // Holds until the next drawn frame, where Render sets the fog for its mode again.
      if (glIsEnabled(GL_FOG))
        glDisable(GL_FOG);
      else
        glEnable(GL_FOG);
      break;
    case kKeyRightShift: colourFlag = !colourFlag; break;
    default: break;
  }
}

void FXWobbler::OnMouse(const MSG&) {}
