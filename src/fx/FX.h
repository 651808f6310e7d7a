// The abstract base of every visual effect.
//
// Carries what the timeline and the developer tools know about an effect without knowing
// its kind (name, parameter, natural length, mode, opacity) and fixes the virtual
// operations through which the timeline drives it. Every effect owns an orbit camera,
// which the base mouse handler moves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scene/OrbitCamera.h"
#include "platform/Win32Defs.h"

class FX {
 public:
  FX();
  FX(const FX&) = delete;
  FX& operator=(const FX&) = delete;

  // Puts the base fields back to their constructed values (the camera is kept).
  virtual void Reset();
  virtual ~FX();
  // nullptr: load everything the effect needs; a file name: show that file instead.
  virtual void Load(const char* file) = 0;
  // Sets the OpenGL state the effect relies on.
  virtual void SetStates() = 0;
  // Sets the projection for a scope of width x height pixels.
  virtual void SetProjection(std::uint32_t width, std::uint32_t height) = 0;
  // Draws one frame at effect time (milliseconds).
  virtual void Render(std::uint32_t time) = 0;
  // Effect-internal hook; does nothing here.
  virtual void Restart();
  // Key forwarded by the timeline (scan code); does nothing here.
  virtual void OnKey(std::uint8_t key);
  // Mouse message forwarded by the timeline; moves the orbit camera.
  virtual void OnMouse(const MSG& message);
  // Leaves behind, without drawing, what Render at this effect time leaves for the frames
  // after it (mode acknowledgements, simulations, sweeps, flags): a video capture that starts
  // in the middle of a production replays every frame before its start this way, so its first
  // frame is drawn in exactly the state a run from the start has there. Draws nothing and
  // makes no OpenGL call. Here: nothing, for effects whose frames depend on their time alone.
  virtual void Replay(std::uint32_t time);

  // Failing setters throw and leave the field unchanged.
  void SetName(const char* text);
  void SetParameter(const char* text);
  void SetLength(double seconds);
  void SetModeCount(std::uint32_t count);
  void SetMode(std::uint32_t newMode);
  void SetAlpha(float newAlpha);
  // True when the mode differs from the acknowledged mode.
  bool HasModeChanged() const { return mode != acknowledgedMode; }
  void AcknowledgeMode() { acknowledgedMode = mode; }

  const char* GetName() const { return name ? name->c_str() : nullptr; }
  const char* GetParameter() const { return parameter ? parameter->c_str() : nullptr; }
  std::int32_t GetLength() const { return length; }
  std::uint32_t GetMode() const { return mode; }
  std::uint32_t GetModeCount() const { return modeCount; }
  float GetAlpha() const { return alpha; }
  OrbitCamera& GetCamera() { return camera; }
  const OrbitCamera& GetCamera() const { return camera; }

 protected:
  std::optional<std::string> name;       // registry name, none until set
  std::optional<std::string> parameter;  // usually the data file shown, none until set
  std::int32_t length = 0;               // natural length, milliseconds
  std::uint32_t mode = 0;                // 0 .. modeCount
  std::uint32_t modeCount = 0;           // highest accepted mode
  float alpha = 1.0f;                    // opacity to draw with, [0, 1]
  std::uint32_t acknowledgedMode = 0;
  OrbitCamera camera;
  // Mouse-drag state of the base OnMouse.
  std::int32_t pressX = 0;  // position at the last left or middle press
  std::int32_t pressY = 0;
  std::int32_t azimuthBase = 0;  // degrees, kept at the last left release
  std::int32_t elevationBase = 0;
  double mouseAzimuth = 0.0;  // degrees
  double mouseElevation = 0.0;
  double panX = 0.0;
  double panY = 0.0;
  double zoom = 0.0;  // added to the camera's base distance

  // Forgets the mouse-drag state above (the camera stays where it is).
  void ClearMouse();

 private:
  void ClearBase();
};
