// The "Film" effect: an old-film overlay. 130 film-dust pictures are decoded once by Load and
// kept in memory; every frame the one for the time goes into a single texture with one
// sub-image upload and is drawn over the whole scope, 24 pictures a second, modulated by the
// effect's alpha. How it mixes with the blocks beneath is the timeline's blending.
//
// The pictures must all have the size of the first, and 130 of that size must fit in 1 GiB;
// each is kept as 24-bit BGR rows (a grey or CMYK JPEG is converted when loaded), so an
// upload never reads past a frame's pixels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/FX.h"
#include "fxfilm/FilmFrames.h"
#include "resources/Map.h"

class EffectHost;
class Slacker;

class FXFilm : public FX {
 public:
  // The pack entry name of picture i (1 ... 130).
  static std::string FrameName(std::uint32_t i);

  // host may be null (tools and tests make effects without a window): the effect never asks
  // it anything.
  FXFilm(EffectHost* host, Slacker* pack);
  ~FXFilm() override;

  void Reset() override;
  // Decodes the 130 pictures from the pack and defines the texture they are shown in; the
  // file name is not used. Raises "FXFilm: Error loading texture." for a picture that does
  // not decode or whose size differs from the first one's, and for a first picture so large
  // that 130 of it do not fit the limit (a name the pack does not hold raises the Map error
  // first).
  void Load(const char* file) override;
  void SetStates() override;
  void SetProjection(std::uint32_t width, std::uint32_t height) override;
  // Shows picture FrameAt(time). Nothing is drawn before Load, nor after a Load that failed.
  void Render(std::uint32_t time) override;
  void Restart() override;
  void OnKey(std::uint8_t key) override;
  void OnMouse(const MSG& message) override;
  // A picture changed in the pack: decoded again in place of the old one (the others stay).
  // Raises "FXFilm: Error loading texture." and keeps the old one when it does not decode or
  // its size differs from the first picture's.
  bool ReloadEntry(const char* entryName) override;

  const Map& GetFrame(std::uint32_t k) const { return frames[k]; }
  std::uint32_t GetTexture() const { return texture; }
  // The picture uploaded by the last Render, or none.
  std::int64_t GetShownFrame() const { return shownFrame; }

 private:
  EffectHost* host = nullptr;
  Slacker* pack = nullptr;
  std::array<Map, film::kFrameCount> frames;
  // Each picture's pixels: rows bottom first, 3 bytes a pixel (B, G, R), no padding.
  std::array<std::vector<std::uint8_t>, film::kFrameCount> pixels;
  std::uint32_t texture = 0;
  bool ready = false;  // the last Load succeeded
  std::int64_t shownFrame = -1;
};
