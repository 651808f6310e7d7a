// The "Nbody" effect: a collision of two disc galaxies.
//
// Each galaxy is a point mass surrounded by massless bodies in rings (Galaxies.h); every
// rendered frame advances the simulation by one step, whatever the frame rate, and draws the
// bodies as additive sprites coloured by their speed, seen from the centre of mass and turned a
// quarter turn about z (screen x is the simulation's y, screen y its -x). The mode (1 ... 6)
// chooses the data file the galaxies are built from; every rebuild draws new numbers from the
// program's random generator, so the same file never gives the same galaxies twice in a run.
//
// Data files: "fxnbody\testN" from the pack when the pack holds it (kept in memory at Load,
// since the pack is gone when a mode change rebuilds the galaxies later), else "fxnbody/testN"
// in the working directory, read afresh at every rebuild.
//
// Built on the particle kit: it reuses the sprite image, the host and pack pointers, the orbit
// camera and DrawBillboard of FXParticles, and its AnimateParticles is the simulation step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fxnbody/Galaxies.h"
#include "fxparticles/FXParticles.h"

class FXNbody : public FXParticles {
 public:
  static constexpr const char* kFlareName = "fxnbody\\flare_standard_64x64.jpg";
  static constexpr std::uint32_t kDataFileCount = 6;

  // As the registry builds it: named "Nbody", 25 s long, modes 0..6, starting in mode 2.
  FXNbody(EffectHost* host, Slacker* pack);
  ~FXNbody() override;

  // Does nothing.
  void Reset() override;
  // Keeps the pack's data files, builds the galaxies of the current mode, loads and uploads the
  // sprite image and puts the camera 100 units from its target on the +z side, looking down
  // -z. The argument is not used.
  void Load(const char* file) override;
  void SetStates() override;
  // Perspective with a vertical field of view of 70 / aspect degrees, near 1, far 50000.
  void SetProjection(std::uint32_t width, std::uint32_t height) override;
  // Rebuilds after a mode change, steps once and draws the bodies.
  void Render(std::uint32_t time) override;
  // Reads the data file of the current mode and builds both galaxies. Raises
  // "FXNbody: Data not loaded." when the mode is outside 1 ... 6 or its file is neither in the
  // pack nor readable, and the reader's message for a file it refuses (Galaxies.h); the
  // galaxies in place are kept then.
  void Restart() override;
  // Does nothing.
  void OnKey(std::uint8_t key) override;
  // One simulation step; both arguments are ignored.
  void AnimateParticles(double t, std::uint32_t formation) override;
  // What a frame does to the simulation without drawing it: the rebuild after a mode change
  // (with its random numbers) and one step.
  void Replay(std::uint32_t time) override;

  // The pack entry and the file on disk of data file n (1 ... 6).
  static std::string PackDataName(std::uint32_t n);
  static std::string DiskDataName(std::uint32_t n);

  const nbody::GalaxyPair& GetGalaxies() const { return galaxies; }

 private:
  void DrawBodies();

  nbody::GalaxyPair galaxies;
  std::optional<std::string> packData[kDataFileCount];  // the pack's data files, when it holds them
};
