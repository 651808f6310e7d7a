// The "Wobbler" effect: one picture, named by the sequence, mapped onto a 31 x 31 height
// grid facing the viewer. Every frame the sheet is deformed by one of the grid
// deformations and its texture coordinates are rewritten by one of four wobble functions,
// so the picture ripples, swirls or breaks into tiles while the view rocks and spins. The
// colour follows a key track, and in modes 3 to 6 a fainter second copy of the sheet is
// drawn in front of the first.
//
// Keys: F toggles the fog, right Shift inverts the colour flag (for the next frame).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fxgrid/FXGrid.h"
#include "resources/Map.h"
#include "scene/Track.h"

class Slacker;

class FXWobbler : public FXGrid {
 public:
  // Capacity of the texture coordinate arrays (32 x 32 vertices are used).
  static constexpr std::size_t kCoordinateCapacity = 33 * 33;

  // Reads the picture named by parameter from the pack right away; whether it decoded is
  // not checked here (an undecodable picture shows as an untextured sheet).
  FXWobbler(const char* name, const char* parameter, Slacker* pack);
  ~FXWobbler() override;

  void Reset() override;
  void Load(const char* file) override;
  void SetStates() override;
  void SetProjection(std::uint32_t width, std::uint32_t height) override;
  void Render(std::uint32_t time) override;
  void Restart() override;
  void OnKey(std::uint8_t key) override;
  void OnMouse(const MSG& message) override;
  // The colour flag the mode sets, which the next frame's first layer is tinted by (the sheet
  // and its coordinates are worked out afresh every frame).
  void Replay(std::uint32_t time) override;

  bool GetColourFlag() const { return colourFlag; }
  const Track* GetColourTrack() const { return colourTrack.get(); }
  const Map* GetImage() const { return image.get(); }
  const std::vector<float>& GetU() const { return wobbleU; }
  const std::vector<float>& GetV() const { return wobbleV; }

 protected:
  bool colourFlag = true;               // tint the first layer from colourTrack
  std::unique_ptr<Track> colourTrack;   // created by Load
  std::vector<float> wobbleU;           // per-vertex texture coordinates, created by Load
  std::vector<float> wobbleV;
  std::unique_ptr<Map> image;           // created and filled by the constructor
  float pivot[3] = {0.0f, 0.0f, 0.0f};     // (0, 0, 5) once SetStates has run
  float eyeShift[3] = {0.0f, 0.0f, 0.0f};  // (0, 0, -6) once SetStates has run

 private:
  // Sets colourFlag and the heights and coordinates of the mode; false for a mode that
  // has none (they are left as they are).
  bool ShapeSheet(double T, double q);
  void SetLayerColour(double q, std::uint32_t ahead, float layerAlpha) const;
};
