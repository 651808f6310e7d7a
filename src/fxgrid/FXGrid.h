// The "Grid" effect: a sheet of 63 x 63 quads whose heights follow one of eight closed-form
// deformations of position and time, seen through exponential fog: a dark blue surface
// (filled with fog on, a wire frame with fog off), or, in modes 3 and 4, one of two pictures
// revealed cell by cell.
//
// Keys: F toggles the fog, keypad minus and plus move the sheet away and closer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fx/FX.h"
#include "fxgrid/HeightGrid.h"
#include "resources/Map.h"

class Slacker;

class FXGrid : public FX {
 public:
  // Pack entries of the two pictures of modes 3 and 4.
  static constexpr const char* kImage1Name = "C:\\Trabalho\\demodata\\images\\QXJ2005\\Placez U Neva Been.jpg";
  static constexpr const char* kImage2Name = "C:\\Trabalho\\demodata\\images\\QXJ2005\\U Get No Respect.jpg";
  // Capacity of the texture coordinate arrays: one per vertex of the 63 x 63 grid (plus slack).
  static constexpr std::size_t kCoordinateCapacity = 65 * 65;

  // pack may be null (the wobbler builds its grid part without one).
  explicit FXGrid(Slacker* pack);
  ~FXGrid() override;

  void Reset() override;
  void Load(const char* file) override;
  void SetStates() override;
  void SetProjection(std::uint32_t width, std::uint32_t height) override;
  void Render(std::uint32_t time) override;
  void Restart() override;
  void OnKey(std::uint8_t key) override;
  void OnMouse(const MSG& message) override;
  // The reveal sweep of the pictured modes 3 and 4 (the only state a frame leaves behind).
  void Replay(std::uint32_t time) override;

  // Sets the heights of the grid by deformation number at time (milliseconds).
  void Deform(double time, std::uint32_t number);

  HeightGrid* GetGrid() const { return grid.get(); }
  const float* GetOffset() const { return offset; }

 protected:
  float offset[3] = {0.0f, 0.0f, -7.0f};  // translation of the sheet
  std::vector<float> texU;                 // per-vertex texture coordinates, created by Load
  std::vector<float> texV;
  Map image1;
  Map image2;
  Slacker* pack = nullptr;           // not owned
  std::unique_ptr<HeightGrid> grid;  // created by Load
};
