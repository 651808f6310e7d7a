// A test-only effect that records what the timeline asked of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/FX.h"

// Stands in for a drawn effect: each override only counts or appends, so a test can compare the
// calls afterwards. SetStates and SetProjection share one log, which keeps their relative order
// visible.
class TestEffect : public FX {
 public:
  explicit TestEffect(const char* name = "Test", std::uint32_t modeCount = 3) {
    SetName(name);
    SetParameter(" ");
    SetLength(10.0);
    SetModeCount(modeCount);
  }
  void Load(const char*) override { ++loads; }
  void SetStates() override { log.push_back("SetStates"); }
  void SetProjection(std::uint32_t w, std::uint32_t h) override {
    log.push_back("SetProjection " + std::to_string(w) + "x" + std::to_string(h));
  }
  void Render(std::uint32_t time) override {
    renders.push_back(time);
    // Pushed together with the time, so alphas[i] is the opacity in force at renders[i].
    alphas.push_back(GetAlpha());
  }
  void OnKey(std::uint8_t key) override { keys.push_back(key); }
  void OnMouse(const MSG& m) override { mouse.push_back(m.message); }

  int loads = 0;
  std::vector<std::string> log;
  std::vector<std::uint32_t> renders;
  std::vector<float> alphas;
  std::vector<std::uint8_t> keys;
  std::vector<UINT> mouse;
};
