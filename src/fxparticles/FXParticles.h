// The "Particles" effect and the engine's particle kit.
//
// Draws a fixed number of textured, camera-facing sprites whose positions are closed-form
// functions of the particle index and the time (ParticleFormulas.h), blended additively,
// with a glow pass: the particles are first drawn into a 128 x 128 corner of the frame, which
// is copied into a luminance texture and, after the full-size pass, laid over the scope as
// zoomed, fading copies. The mode selects one of seven formations.
//
// The same class is the particle kit: the n-body effect derives from it and replaces
// AnimateParticles with its simulation step, and the production scene player keeps a
// default-constructed instance whose AnimateParticles, DrawGlow and CreateGlowTexture it
// calls for its emitters. DrawBillboard draws the sprites of all three.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fx/FX.h"
#include "fxparticles/Particle.h"
#include "scene/Vector.h"

class Map;
class Slacker;
class EffectHost;

class FXParticles : public FX {
 public:
  // The sprite image, looked up in the pack by this name.
  static constexpr const char* kFlareName = "C:\\Trabalho\\democode\\zephkit\\fxnbody\\flare_standard_64x64.jpg";
  static constexpr std::uint32_t kParticleCount = 1200;
  static constexpr int kGlowSize = 128;  // side of the glow capture, pixels

  // As the registry builds it: named "Particles", 20 s long, modes 0..7, starting in mode 6.
  FXParticles(EffectHost* host, Slacker* pack);
  // The bare kit: no name, length or modes; the user sets what it needs.
  FXParticles();
  ~FXParticles() override;

  // Drops the particles, the sprite image and the host and pack pointers; glow back on.
  void Reset() override;
  // Loads and uploads the sprite image, creates the glow texture, allocates 1200 particles
  // and places the camera at (0, 0, 10) looking down -z. The argument is not used.
  void Load(const char* file) override;
  void SetStates() override;
  // Perspective with a vertical field of view of 70 / aspect degrees, near 1, far 1000.
  void SetProjection(std::uint32_t width, std::uint32_t height) override;
  void Render(std::uint32_t time) override;

  // Allocates count particles, all at rest at the origin. A second call replaces the array.
  // Raises "FXParticles: Zero particles." for 0.
  virtual void SetParticleCount(std::uint32_t newCount);
  // Places and draws every particle for time t (effect units, two per second) in formation
  // `formation`. Callers outside the effect set the origin, the model-view matrix and this
  // object's orbit camera first.
  virtual void AnimateParticles(double t, std::uint32_t formation);
  // The mode acknowledgement and the formation a frame at this time computes.
  void Replay(std::uint32_t time) override;
  // What AnimateParticles(t, formation) leaves in the particle records, without drawing. The
  // work is put off: a formation writes every particle's position (1 ... 7) and, in 1 ... 5,
  // its acceleration, whatever was there, so only the last of each counts; SettleFormations
  // (and the next AnimateParticles) works them out.
  void ReplayFormation(double t, std::uint32_t formation);
  void SettleFormations();

  // A new 128 x 128 RGBA texture filled with zeros, linear filtering.
  static std::uint32_t CreateGlowTexture();
  // One sprite quad in the plane z, its lower-left corner at (x - 2, y - 2) whatever the size,
  // textured from a 2D texture.
  static void DrawBillboard(std::uint32_t texture, double x, double y, double z, double size);
  // The same quad showing the whole of a picture, on the texture target it went up as (the
  // caller has that target enabled, Map::EnableTarget).
  static void DrawBillboard(const Map& sprite, double x, double y, double z, double size);
  // Lays `layers` zoomed, fading copies of the glow capture over the whole scope of the
  // host: layer k shrinks the captured square by k * step on every side and is
  // drawn with firstAlpha * (1 - k / layers) times the effect's alpha.
  void DrawGlow(std::uint32_t layers, double step, double firstAlpha);

  // ---- particle kit access ----
  // Loads the sprite image from the pack and uploads it (the first step of Load).
  // Raises "FXParticles: Error loading texture." when the picture does not decode.
  void LoadFlare(Slacker* fromPack);
  Map* GetFlare() const { return flare.get(); }
  EffectHost* GetHost() const { return host; }
  void SetHost(EffectHost* h) { host = h; }
  Slacker* GetPack() const { return pack; }
  void SetPack(Slacker* p) { pack = p; }
  std::uint32_t GetGlowTexture() const { return glowTexture; }
  void SetGlowTexture(std::uint32_t texture) { glowTexture = texture; }
  const Vector& GetOrigin() const { return origin; }
  void SetOrigin(const Vector& o) { origin = o; }
  bool GetGlow() const { return glow; }
  std::uint32_t GetCount() const { return count; }
  Particle* GetParticles() { return particles.empty() ? nullptr : particles.data(); }
  const Particle* GetParticles() const { return particles.empty() ? nullptr : particles.data(); }

 protected:
  std::unique_ptr<Map> flare;  // the sprite image
  EffectHost* host = nullptr;  // not owned: the scope and its viewport
  Slacker* pack = nullptr;     // not owned: where the images come from
  std::vector<Particle> particles;
  std::uint32_t count = 0;
  Vector origin;             // offset of the whole particle system
  bool glow = true;          // glow pass on
  std::uint32_t glowTexture = 0;

 private:
  void ClearParticleMembers();
  // Works out one formation into the particle records.
  void FormParticles(double t, std::uint32_t formation);

  struct Formation {
    double t;
    std::uint32_t formation;
  };
  std::optional<Formation> replayedFull;       // the last replayed formation that writes accelerations
  std::optional<Formation> replayedPositions;  // a later one that writes positions only
};
