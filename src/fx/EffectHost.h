// What an effect may ask of the program that shows it: the window's size, the scope (the
// letterboxed picture area the timeline draws into) and its viewport, the current time, and
// the status message. The main window implements it; effects hold a plain pointer that may be
// null (tests, tools), in which case they fall back to the GL state in force.
#pragma once

#include <cstdint>

class EffectHost {
 public:
  virtual ~EffectHost() = default;

  // Client size of the window in pixels.
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // Size of the scope in pixels.
  virtual std::uint32_t GetScopeWidth() const = 0;
  virtual std::uint32_t GetScopeHeight() const = 0;
  // Clears the window and sets the viewport back to the letterboxed scope, as at the start of
  // a frame.
  virtual void RestoreScopeViewport() = 0;
  // The timeline's current time in milliseconds.
  virtual std::uint32_t GetTime() const = 0;
  // Shows a status message.
  virtual void ShowMessage(const char* text) = 0;
};
