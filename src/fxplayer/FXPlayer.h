// The "Player" effect: one animated 3D scene from an ASE file, drawn at the block time.
//
// Load reads the file through the ASE loader (from the pack when the pack holds it) into a
// Scene, prepares it and makes every camera of the scene one mode of the effect (mode m shows
// camera m - 1); the effect's natural length is the scene's animation length. As a viewer it
// lets the user orbit, pan and zoom the current camera with the mouse, walk it with W, A, S
// and D, switch the polygon mode (1, 2, 3), flat or smooth shading (4, 5) and sphere-mapped
// texture coordinates (6); for a camera without animation it shows the orbit values as the
// status message, so a view found by hand can be copied into the scene.
#pragma once

#include <cstdint>
#include <memory>

#include "fx/FX.h"
#include "scene/Scene.h"

class EffectHost;
class Slacker;

class FXPlayer : public FX {
 public:
  // The status message of a still camera, filled from the current camera.
  static constexpr const char* kCameraMessage =
      "(Xa,Ya,dst,Xtruck,Ytruck) = (%2.1f, %2.1f, %2.1f, %2.1f, %2.1f) up = (%2.1f, %2.1f, %2.1f)";

  // host and pack may be null: no status message, files from disk.
  FXPlayer(const char* name, const char* parameter, EffectHost* host, Slacker* pack);
  ~FXPlayer() override;

  void Reset() override;
  // Loads file, or the parameter when file is null ("FXPlayer: Null filename." with neither).
  // The new scene replaces the previous one, which is released before the file is read.
  void Load(const char* file) override;
  // Loads a scene file from disk (the viewer's menu), its maps from disk too, whatever the pack
  // holds. The file is read into a scene of its own first: one that fails to load raises its
  // error and leaves the scene shown before in place.
  void LoadFromDisk(const char* path);
  void SetStates() override;
  void SetProjection(std::uint32_t width, std::uint32_t height) override;
  void Render(std::uint32_t time) override;
  // Drops the mouse offsets and puts the current camera back at its base orbit.
  void Restart() override;
  void OnKey(std::uint8_t key) override;
  // Moves the scene's current camera with the base mouse handler.
  void OnMouse(const MSG& message) override;

  // Makes camera mode - 1 current ("GetCamera: Invalid camera index." for a mode outside the
  // cameras) and, when the projection was made for another camera, projects the view again
  // with this one's fov and hither at the size SetProjection was given: the projection is set
  // when the effect becomes current, before its mode's camera is chosen.
  void SelectModeCamera(std::uint32_t mode);
  // The same choice without projecting: for Replay, which makes no OpenGL call. The next
  // SelectModeCamera projects again when the projection was made for another camera.
  void ChooseModeCamera(std::uint32_t mode);
  // The camera of the mode and the mode acknowledgement, as Render leaves them.
  void Replay(std::uint32_t time) override;

  Scene* GetScene() const { return scene.get(); }
  std::int32_t GetShading() const { return shading; }

 private:
  std::int32_t shading = 2;  // 1 flat, 2 smooth
  std::unique_ptr<Scene> scene;
  EffectHost* host = nullptr;
  Slacker* pack = nullptr;
  // The size of the last SetProjection (none yet: sized false) and the camera the projection
  // in force was made for (null after a new scene was loaded).
  bool sized = false;
  std::uint32_t projectionWidth = 0;
  std::uint32_t projectionHeight = 0;
  const Camera* projectedCamera = nullptr;
};
