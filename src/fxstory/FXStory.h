// The "Story" effect: the intro of a production. Mode 1 shows the title picture as three
// additive layers that breathe towards and away from the viewer; modes 2, 3 and 4 each play
// one chat script (see Chat.h) typed out in font 0, earlier lines scrolling upwards.
//
// Load reads six pictures from the pack; only the title is drawn.
#pragma once

#include <array>
#include <cstdint>

#include "fx/FX.h"
#include "resources/Map.h"

class EffectHost;
class Slacker;

namespace story {
constexpr std::size_t kPictureCount = 6;
constexpr std::size_t kTitle = 5;  // the picture drawn
extern const char* const kPictureNames[kPictureCount];

// Distances of the three title layers along -z at time t (each layer further than the last
// by its own breath).
std::array<double, 3> TitleLayerDepths(std::uint32_t t);
}  // namespace story

class FXStory : public FX {
 public:
  // host may be null (tools and tests make effects without a window): text goes through the
  // fonts the window built.
  FXStory(EffectHost* host, Slacker* pack);
  ~FXStory() override;

  void Reset() override;
  // Reads and uploads the six pictures; the file name is not used. Raises "FXStory: Error
  // loading some textures." when one of them does not decode (a name the pack does not hold
  // raises the Map error first).
  void Load(const char* file) override;
  void SetStates() override;
  void SetProjection(std::uint32_t width, std::uint32_t height) override;
  void Render(std::uint32_t time) override;
  void Restart() override;
  void OnKey(std::uint8_t key) override;
  void OnMouse(const MSG& message) override;
  // The chat's line period and deadline, which every chat frame sets.
  void Replay(std::uint32_t time) override;

  const Map& GetPicture(std::size_t k) const { return pictures[k]; }
  std::uint32_t GetLinePeriod() const { return linePeriod; }
  std::uint32_t GetLineDeadline() const { return lineDeadline; }

 private:
  void DrawTitle(std::uint32_t time);
  void PlayChat(std::uint32_t time);

  EffectHost* host = nullptr;
  Slacker* pack = nullptr;
  std::array<Map, story::kPictureCount> pictures;
  bool loaded = false;
  std::uint32_t linePeriod = 1000;  // milliseconds a chat line, set by every chat frame
  std::uint32_t lineDeadline = 0;   // time + period of the last chat frame
};
