/*
 * Builds two colliding galaxies from a text data file, steps them once per frame and draws the
 * bodies as camera-facing sprites blended by addition. Load copies the data files out of the pack
 * first, because Restart parses the copy for the current mode, or the file on disk when there is
 * no copy. Render and Replay both rebuild after a mode change, take one step and then acknowledge
 * the mode; Render also draws. The galaxies and the mode carry over between calls, so the picture
 * depends on how many frames have run, not on the time passed in.
 */
#include "fxnbody/FXNbody.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "base/Error.h"
#include "fxnbody/Random.h"
#include "resources/Map.h"
#include "resources/Slacker.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadToDeg = 57.29577951308232;

// The pack entry called name, compared without regard to letter case, or null. The entries
// are walked rather than asked of Find, so a pack that logs its requests does not fail on the
// data files it does not hold.
Packfile* FindIfPresent(Slacker& pack, const std::string& name) {
  const auto lower = [](std::string s) {
    // Folds A to Z by plain arithmetic, so the result does not depend on the locale: 'T' (84)
    // becomes 84 - 65 + 97 = 116, 't'.
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  const std::string wanted = lower(name);
  for (std::uint32_t i = 0; i < pack.GetEntryCount(); ++i) {
    const Packfile* entry = pack.GetEntry(i);
    if (entry && lower(entry->GetName()) == wanted) return pack.Find(name);
  }
  return nullptr;
}
}  // namespace

FXNbody::FXNbody(EffectHost* window, Slacker* fromPack) {
  SetName("Nbody");
  SetLength(25.0);
  SetAlpha(1.0f);
  SetModeCount(kDataFileCount);
  SetMode(2);
  host = window;
  pack = fromPack;
}

FXNbody::~FXNbody() = default;

void FXNbody::Reset() {}

std::string FXNbody::PackDataName(std::uint32_t n) { return "fxnbody\\test" + std::to_string(n); }
std::string FXNbody::DiskDataName(std::uint32_t n) { return "fxnbody/test" + std::to_string(n); }

void FXNbody::Load(const char*) {
  if (pack) {
    for (std::uint32_t n = 1; n <= kDataFileCount; ++n) {
      const Packfile* entry = FindIfPresent(*pack, PackDataName(n));
      if (entry && entry->GetData()) {
        // The length is passed explicitly because entry data is raw bytes that need not end in a
        // zero.
        const std::size_t size = std::min<std::size_t>(entry->GetSize(), nbody::kMaxDataBytes);
        packData[n - 1] = std::string(reinterpret_cast<const char*>(entry->GetData()), size);
      }
    }
  }
  // Must come after the copying loop, since Restart looks in packData before it tries the disk.
  Restart();

  flare = std::make_unique<Map>();
  flare->LoadImage(kFlareName, pack);
  if (!flare->GetBitmap()) throw Error("FXNbody: Error loading texture.");
  flare->Upload();
  flare->ReleaseBitmap();

  camera.SetAngles(-kPi / 2.0, 0.0, 100.0);
}

void FXNbody::Restart() {
  if (mode < 1 || mode > kDataFileCount) throw Error("FXNbody: Data not loaded.");
  std::optional<std::string> text = packData[mode - 1];
  const std::string source = text ? PackDataName(mode) : DiskDataName(mode);
  if (!text) text = nbody::ReadDataFile(source);
  if (!text) throw Error("FXNbody: Data not loaded.");

  // Declared outside the try block so that the lines read before a failure can still be printed
  // from the handler.
  std::string echo;
  nbody::GalaxyData data;
  try {
    data = nbody::ParseGalaxyData(*text, source, &echo);
  } catch (const Error&) {
    std::fputs(echo.c_str(), stdout);
    std::fflush(stdout);
    throw;
  }
  std::fputs(echo.c_str(), stdout);
  std::fflush(stdout);
  // Assigned last: an exception from the reader or the builder leaves the previous galaxies
  // untouched.
  galaxies = nbody::BuildGalaxies(data, ProgramRandom());
}

void FXNbody::SetStates() {
  glDisable(GL_LIGHT0);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POINT_SMOOTH);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_TEXTURE_2D);
}

void FXNbody::SetProjection(std::uint32_t width, std::uint32_t height) {
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A 4:3 window gets 70 / 1.333 = 52.5 degrees vertically.
  gluPerspective(70.0 / aspect, aspect, 1.0, 50000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void FXNbody::OnKey(std::uint8_t) {}

// One call is one unit of simulated time, so the scaled time that Render and Replay pass has no
// effect on speed.
void FXNbody::AnimateParticles(double, std::uint32_t) { nbody::Step(galaxies); }

void FXNbody::Render(std::uint32_t time) {
  if (HasModeChanged()) Restart();

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  camera.Look();

  glEnable(GL_BLEND);
  // Each sprite is added to what is already there, so bodies need no sorting by depth.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);

  AnimateParticles(time * 0.002, mode);
  DrawBodies();

  glFlush();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  AcknowledgeMode();
}

void FXNbody::Replay(std::uint32_t time) {
  // Same order as in Render, so that a replayed frame draws the same random numbers and leaves the
  // same galaxies as a drawn one.
  if (HasModeChanged()) Restart();
  AnimateParticles(time * 0.002, mode);
  AcknowledgeMode();
}

void FXNbody::DrawBodies() {
  // A sprite picture that went up as a rectangle texture takes the place of 2D texturing while
  // the bodies are drawn.
  const bool rectangleSprite = flare && flare->Target() != GL_TEXTURE_2D && glIsEnabled(GL_TEXTURE_2D);
  if (rectangleSprite) flare->EnableTarget();

  const nbody::Point3 g = nbody::CentreOfMass(galaxies);
  // The azimuth of -pi/2 set in Load gives a yaw of -90 - 90 = -180 degrees.
  const double yaw = camera.GetCurrentAzimuth() * kRadToDeg - 90.0;
  const double pitch = camera.GetCurrentElevation() * kRadToDeg;
  for (std::size_t i = 0; i < galaxies.bodies.size(); ++i) {
    const Particle& p = galaxies.bodies[i];
    const double rx = p.position.x - g.x, ry = p.position.y - g.y, rz = p.position.z - g.z;
    const double vx = p.velocity.x, vy = p.velocity.y, vz = p.velocity.z;
    const nbody::Rgb c = nbody::SpeedColour(std::sqrt(vx * vx + vy * vy + vz * vz), galaxies.IsIntruderBody(i));
    glColor4d(c.r, c.g, c.b, alpha);

    // Screen x is the simulation's y, screen y its -x; the sprite turns to face the camera.
    glPushMatrix();
    // GL applies the last of these calls first: the sprite's centre moves to the origin, is
    // pitched and yawed there, and moves back, so the sprite turns in place instead of swinging
    // about the scene's origin.
    glTranslated(ry, -rx, rz);
    glRotated(yaw, 0.0, 1.0, 0.0);
    glRotated(pitch, 1.0, 0.0, 0.0);
    glTranslated(-ry, rx, -rz);
    if (flare) {
      DrawBillboard(*flare, ry, -rx, rz, 1.0);
    } else {
      DrawBillboard(0, ry, -rx, rz, 1.0);
    }
    glPopMatrix();
  }

  if (rectangleSprite) {
    Map::DisableTargets();
    glEnable(GL_TEXTURE_2D);
  }
}
