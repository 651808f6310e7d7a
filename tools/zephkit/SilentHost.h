// The window the effects are constructed with when nothing is drawn through it: some effects
// refuse to be made without a window, and the tools construct them as the player does. An
// 800 x 600 window with the wide scope.
#pragma once

#include <cstdint>

#include "fx/EffectHost.h"

class SilentHost final : public EffectHost {
 public:
  int GetWidth() const override { return 800; }
  int GetHeight() const override { return 600; }
  std::uint32_t GetScopeWidth() const override { return 800; }
  std::uint32_t GetScopeHeight() const override { return 340; }
  void RestoreScopeViewport() override {}
  std::uint32_t GetTime() const override { return 0; }
  void ShowMessage(const char*) override {}
};
