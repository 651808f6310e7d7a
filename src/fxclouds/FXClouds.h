// "Clouds": four flat, tiled layers of a value-noise texture, one behind the other, each
// sliding sideways at its own speed and tinted by a colour key track, so the layers read as
// drifting clouds. No modes, no data file: the 32 x 32 noise texture is computed at load time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fx/FX.h"
#include "fxgrid/HeightGrid.h"
#include "scene/Track.h"

struct FIBITMAP;

class FXClouds : public FX {
 public:
  FXClouds();
  ~FXClouds() override;

  // Releases the layers, the noise image, the track and the texture; offset y -2, offset z -1.
  void Reset() override;
  // Computes the noise texture and uploads it, builds the four layers and the colour track.
  // Needs a current GL context. The argument is ignored.
  void Load(const char* file) override;
  void SetStates() override;
  void SetProjection(std::uint32_t width, std::uint32_t height) override;
  void Render(std::uint32_t time) override;
  void Restart() override {}
  // Keypad minus / plus move every layer 0.5 away / closer.
  void OnKey(std::uint8_t key) override;
  void OnMouse(const MSG&) override {}

  // Keeps the interpolation (0 linear, 1 cosine) and fills the noise image with the noise.
  void GenerateNoiseImage(std::int32_t newInterpolation);

  // ---- read access ----
  float GetOffsetY() const { return offsetY; }
  float GetOffsetZ() const { return offsetZ; }
  std::int32_t GetInterpolation() const { return interpolation; }
  // The 8-bit grey 32 x 32 noise picture (created by the constructor).
  FIBITMAP* GetNoiseImage() const { return noiseImage.get(); }
  // The 24-bit copy the texture was made from, null before Load.
  FIBITMAP* GetTextureImage() const { return textureImage.get(); }
  std::uint32_t GetTexture() const { return texture; }
  const Track* GetColourTrack() const { return colourTrack.get(); }
  // Layer b (0 nearest ... 3 farthest), null before Load.
  const HeightGrid* GetLayerGrid(std::uint32_t b) const;
  const std::vector<float>& GetLayerU(std::uint32_t b) const { return layers.at(b).u; }
  const std::vector<float>& GetLayerV(std::uint32_t b) const { return layers.at(b).v; }

 private:
  struct BitmapUnloader {
    void operator()(FIBITMAP* dib) const;
  };
  using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapUnloader>;

  struct Layer {
    std::vector<float> u;  // texture coordinates, indexed like the grid's heights
    std::vector<float> v;
    std::unique_ptr<HeightGrid> grid;
  };

  // The 32 x 32, 8-bit picture with a grey palette (entry i = i, i, i).
  static BitmapPtr CreateNoiseImage();
  // Generates the texture name and sends the 24-bit copy up as a repeating 2D texture.
  void UploadTexture();

  std::array<Layer, 4> layers;
  float offsetY = -2.0f;
  float offsetZ = -1.0f;
  BitmapPtr noiseImage;
  std::unique_ptr<Track> colourTrack;
  // The texture: the 24-bit copy of the noise picture and its GL name.
  BitmapPtr textureImage;
  std::uint32_t texture = 0;
  std::int32_t interpolation = 0;  // 0 linear, 1 cosine
};
