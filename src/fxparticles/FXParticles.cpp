#include "fxparticles/FXParticles.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <vector>

#include "base/Error.h"
#include "fx/EffectHost.h"
#include "fxparticles/ParticleFormulas.h"
#include "resources/Map.h"

namespace {
constexpr double kRadToDeg = 57.29577951308232;

// The sprite quad; (s, t) are the texture coordinates of the picture's far corner.
void DrawSpriteQuad(GLenum target, std::uint32_t texture, const TexCoordScale& scale, double x, double y, double z,
                    double size) {
  glBindTexture(target, texture);
  // From arrays rather than vertex by vertex: the driver gathers single vertices into a buffer
  // it shares with everything drawn before, and where that buffer fills up changed a few
  // pixels of later frames, so a frame depended on the frames before it.
  const GLdouble corners[12] = {x - 2.0,        y - 2.0, z, x - 2.0 + size, y - 2.0,        z,
                                x - 2.0 + size, y - 2.0 + size, z, x - 2.0,  y - 2.0 + size, z};
  const GLdouble coords[8] = {0.0, 0.0, scale.s, 0.0, scale.s, scale.t, 0.0, scale.t};
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_DOUBLE, 0, corners);
  glTexCoordPointer(2, GL_DOUBLE, 0, coords);
  glDrawArrays(GL_QUADS, 0, 4);
  glPopClientAttrib();
}
}  // namespace

FXParticles::FXParticles() = default;

FXParticles::FXParticles(EffectHost* window, Slacker* fromPack) {
  SetName("Particles");
  SetLength(20.0);
  SetAlpha(1.0f);
  SetModeCount(7);
  SetMode(6);
  host = window;
  pack = fromPack;
}

FXParticles::~FXParticles() = default;

void FXParticles::ClearParticleMembers() {
  replayedFull.reset();
  replayedPositions.reset();
  count = 0;
  particles.clear();
  particles.shrink_to_fit();
  glow = true;
  glowTexture = 0;
  flare.reset();
  host = nullptr;
  pack = nullptr;
}

void FXParticles::Reset() { ClearParticleMembers(); }

void FXParticles::LoadFlare(Slacker* fromPack) {
  flare = std::make_unique<Map>();
  flare->LoadImage(kFlareName, fromPack);
  if (!flare->GetBitmap()) throw Error("FXParticles: Error loading texture.");
  flare->Upload();
  flare->ReleaseBitmap();  // the sprites draw from the texture alone
}

void FXParticles::Load(const char*) {
  LoadFlare(pack);
  glowTexture = CreateGlowTexture();
  SetParticleCount(kParticleCount);
  origin = Vector(-3.0f, 0.5f, -10.0f);
  // Look down -z from (0, 0, 10) at a target 20 units further on.
  camera.target->position[2] = -20.0;
  camera.SetAngles(-particles::kPi / 2.0, 0.0, -origin.z - camera.target->position[2]);
}

void FXParticles::SetStates() { glEnable(GL_TEXTURE_2D); }

void FXParticles::SetProjection(std::uint32_t width, std::uint32_t height) {
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(70.0 / aspect, aspect, 1.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void FXParticles::SetParticleCount(std::uint32_t newCount) {
  if (newCount == 0) throw Error("FXParticles: Zero particles.");
  replayedFull.reset();
  replayedPositions.reset();
  particles.assign(newCount, Particle());
  count = newCount;
}

void FXParticles::Render(std::uint32_t time) {
  if (HasModeChanged()) Restart();

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  camera.Look();

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);

  // Without a host there is no scope to restore the frame with: the viewport in
  // force when the frame started is put back instead.
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);

  const double t = time * 0.002;
  if (glow) glViewport(0, 0, kGlowSize, kGlowSize);
  AnimateParticles(t, mode);

  if (glow) {
    glBindTexture(GL_TEXTURE_2D, glowTexture);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 0, 0, kGlowSize, kGlowSize, 0);
    if (host) {
      host->RestoreScopeViewport();
    } else {
      glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    AnimateParticles(t, mode);
    DrawGlow(10, particles::GlowStep(time), 0.25);
  }

  glFlush();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  AcknowledgeMode();
}

void FXParticles::Replay(std::uint32_t time) {
  if (HasModeChanged()) Restart();
  ReplayFormation(time * 0.002, mode);  // the glow pass's second run writes the same values
  AcknowledgeMode();
}

void FXParticles::ReplayFormation(double t, std::uint32_t formation) {
  if (formation >= 1 && formation <= 5) {
    replayedFull = Formation{t, formation};
    replayedPositions.reset();
  } else if (formation == 6 || formation == 7) {
    replayedPositions = Formation{t, formation};
  }
}

void FXParticles::SettleFormations() {
  if (replayedFull) FormParticles(replayedFull->t, replayedFull->formation);
  if (replayedPositions) FormParticles(replayedPositions->t, replayedPositions->formation);
  replayedFull.reset();
  replayedPositions.reset();
}

void FXParticles::FormParticles(double t, std::uint32_t formation) {
  particles::Swirl swirl;
  for (std::uint32_t i = 0; i < count; ++i) particles::FormParticle(formation, i, count, t, swirl, particles[i]);
}

void FXParticles::AnimateParticles(double t, std::uint32_t formation) {
  SettleFormations();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(origin.x, origin.y, origin.z);
  if (formation == 1) glRotated(4.0 * t, 0.0, 0.0, 1.0);

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);

  // A sprite picture that went up as a rectangle texture takes the place of 2D texturing
  // while the sprites are drawn; 2D comes back for the glow overlay.
  const bool rectangleSprite = flare && flare->Target() != GL_TEXTURE_2D && glIsEnabled(GL_TEXTURE_2D);
  if (rectangleSprite) flare->EnableTarget();
  const double yaw = camera.GetCurrentAzimuth() * kRadToDeg - 90.0;
  const double pitch = camera.GetCurrentElevation() * kRadToDeg;
  particles::Swirl swirl;
  for (std::uint32_t i = 0; i < count; ++i) {
    Particle& p = particles[i];
    const particles::Shade shade = particles::FormParticle(formation, i, count, t, swirl, p);
    const Vector at = particles::DisplayedPoint(p, t);
    glColor4d(shade.r * shade.brightness, shade.g * shade.brightness, shade.b * shade.brightness, alpha);

    // Turn the sprite about its own point to face the camera.
    glPushMatrix();
    glTranslatef(at.x, at.y, at.z);
    glRotated(yaw, 0.0, 1.0, 0.0);
    glRotated(pitch, 1.0, 0.0, 0.0);
    glTranslatef(-at.x, -at.y, -at.z);
    if (flare) {
      DrawBillboard(*flare, at.x, at.y, at.z, 1.0);
    } else {
      DrawBillboard(0, at.x, at.y, at.z, 1.0);
    }
    glPopMatrix();
  }
  glPopMatrix();
  if (rectangleSprite) {
    Map::DisableTargets();
    glEnable(GL_TEXTURE_2D);
  }
}

std::uint32_t FXParticles::CreateGlowTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  const std::vector<unsigned char> zeros(static_cast<std::size_t>(kGlowSize) * kGlowSize * 4, 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, 4, kGlowSize, kGlowSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return texture;
}

void FXParticles::DrawBillboard(std::uint32_t texture, double x, double y, double z, double size) {
  DrawSpriteQuad(GL_TEXTURE_2D, texture, TexCoordScale{}, x, y, z, size);
}

void FXParticles::DrawBillboard(const Map& sprite, double x, double y, double z, double size) {
  DrawSpriteQuad(sprite.Target(), sprite.GetTexture(), sprite.CoordinateScale(), x, y, z, size);
}

void FXParticles::DrawGlow(std::uint32_t layers, double step, double firstAlpha) {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);

  // The overlay covers the scope; without a host window, the viewport in force.
  int w = 0, h = 0;
  if (host) {
    w = static_cast<int>(host->GetScopeWidth());
    h = static_cast<int>(host->GetScopeHeight());
  } else {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    w = viewport[2];
    h = viewport[3];
  }

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, w, h, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  glBindTexture(GL_TEXTURE_2D, glowTexture);
  glBegin(GL_QUADS);
  double e = 0.0;
  double a = firstAlpha;
  for (std::uint32_t layer = 0; layer < layers; ++layer) {
    glColor4d(1.0, 1.0, 1.0, alpha * a);
    glTexCoord2d(e, 1.0 - e);
    glVertex2i(0, 0);
    glTexCoord2d(e, e);
    glVertex2i(0, h);
    glTexCoord2d(1.0 - e, e);
    glVertex2i(w, h);
    glTexCoord2d(1.0 - e, 1.0 - e);
    glVertex2i(w, 0);
    e += step;
    a -= firstAlpha / layers;
  }
  glEnd();

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
