/*
 * Plays a scene read from an ASE file as an effect, with one mode per scene camera. Loading fills
 * the scene and takes the mode count and length from it; Render then picks the mode's camera,
 * draws between a push and a pop of the GL attributes, and acknowledges the mode. The scene's
 * current camera is the shared state: mode changes select it, keys and mouse move it, and Restart
 * puts it back. The last projected size and camera are remembered so that a camera change can
 * renew the projection.
 */
#include "fxplayer/FXPlayer.h"

#include <GL/gl.h>

#include <cstdio>

#include "ase/ASELoader.h"
#include "base/Error.h"
#include "fx/EffectHost.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;
// Colour buffer, enable, depth buffer, fog, lighting, polygon and current attribute groups.
constexpr GLbitfield kSavedAttributes = 0x61C9;
// Distance one key event moves the camera, in scene units.
constexpr float kStep = 3.0f;

// Scan codes of the keys the player answers.
enum : std::uint8_t {
  kKey1 = 0x02,
  kKey2 = 0x03,
  kKey3 = 0x04,
  kKey4 = 0x05,
  kKey5 = 0x06,
  kKey6 = 0x07,
  kKeyW = 0x11,
  kKeyA = 0x1E,
  kKeyS = 0x1F,
  kKeyD = 0x20,
};

}  // namespace

// The 10 seconds stand only until a load sets the scene's own length. The parameter text is the
// file name Load falls back on when it is given none.
FXPlayer::FXPlayer(const char* effectName, const char* parameterText, EffectHost* window, Slacker* resources) {
  SetName(effectName);
  SetLength(10.0);
  shading = 2;
  SetParameter(parameterText);
  host = window;
  pack = resources;
}

FXPlayer::~FXPlayer() {
  scene.reset();
  host = nullptr;
  pack = nullptr;
  shading = 2;
}

// Clears the host and pack too, so they must be set again before a load that reads from the pack.
// With sized false, no camera change reapplies a projection until SetProjection has run.
void FXPlayer::Reset() {
  FX::Reset();
  sized = false;
  projectedCamera = nullptr;
  scene.reset();
  shading = 2;
  host = nullptr;
  pack = nullptr;
}

void FXPlayer::Load(const char* file) {
  if (!file) file = GetParameter();
  if (!file) throw Error("FXPlayer: Null filename.");
  const std::string fileName = file;  // the parameter may be replaced below
  scene.reset();
  // Forgotten along with the old scene: a new camera could be allocated at the same address and be
  // taken for one already projected.
  projectedCamera = nullptr;
  scene = std::make_unique<Scene>();
  {
    ASELoader loader;
    loader.LoadASE(fileName.c_str(), scene.get(), pack);
  }
  scene->Prepare();
  // A scene without cameras still gets one mode. Modes count from 1 and cameras from 0, so mode 1
  // shows camera 0.
  SetModeCount(scene->cameraCount ? scene->cameraCount : 1);
  SetMode(1);
  // A scene without frames or without a frame speed has no length: both are refused as an
  // invalid length rather than divided.
  const double seconds = scene->frameSpeed == 0
                             ? 0.0
                             : static_cast<double>(static_cast<std::uint32_t>(scene->lastFrame)) /
                                   static_cast<double>(static_cast<std::uint32_t>(scene->frameSpeed));
  // For example, last frame 310 at 30 frames per second gives 10.33 seconds; the division is done
  // in double, so the part second is kept.
  SetLength(seconds);
  ClearMouse();
  for (auto& cam : scene->cameras)
    if (cam) cam->InitFromNodes();
}

// Reads into a separate scene and swaps it in only once it has loaded, been prepared and shown a
// positive length. An exception before the swap leaves the playing scene, its modes and its length
// as they were. The loader gets no pack here.
void FXPlayer::LoadFromDisk(const char* path) {
  if (!path) throw Error("FXPlayer: Null filename.");
  const std::string fileName = path;  // the parameter may be replaced below
  auto fresh = std::make_unique<Scene>();
  {
    ASELoader loader;
    loader.LoadASE(fileName.c_str(), fresh.get(), nullptr);
  }
  fresh->Prepare();
  const double seconds = fresh->frameSpeed == 0
                             ? 0.0
                             : static_cast<double>(static_cast<std::uint32_t>(fresh->lastFrame)) /
                                   static_cast<double>(static_cast<std::uint32_t>(fresh->frameSpeed));
  // Checked before the swap, so that a scene with no length cannot replace the current one.
  if (!(seconds > 0.0)) throw Error("FX: Invalid length range.");
  scene = std::move(fresh);
  SetModeCount(scene->cameraCount ? scene->cameraCount : 1);
  SetMode(1);
  SetLength(seconds);
  ClearMouse();
  for (auto& cam : scene->cameras)
    if (cam) cam->InitFromNodes();
}

void FXPlayer::SetStates() {
  // The scene's states do not depend on what it holds.
  Scene none;
  (scene ? *scene : none).ApplyGLStates();
}

void FXPlayer::SetProjection(std::uint32_t width, std::uint32_t height) {
  // Without a scene the size is not recorded either, so this has to be called after loading to
  // take effect.
  if (!scene) return;
  scene->ApplyProjection(width, height);
  sized = true;
  projectionWidth = width;
  projectionHeight = height;
  projectedCamera = scene->cameraCount > 0 ? scene->currentCamera : nullptr;
}

// Selects the mode's camera, mode 3 meaning camera 2, and reapplies the projection if that camera
// is not the one last projected. Frames that keep the same camera skip this work.
void FXPlayer::SelectModeCamera(std::uint32_t mode) {
  if (!scene || scene->cameraCount == 0) return;
  scene->GetCamera(mode - 1);  // raises for a mode outside the cameras
  scene->SelectCamera(mode - 1);
  if (sized && scene->currentCamera != projectedCamera) {
    scene->ApplyProjection(projectionWidth, projectionHeight);
    projectedCamera = scene->currentCamera;
  }
}

// The selection without any GL calls, for Replay. It leaves projectedCamera alone, so the next
// Render still notices a changed camera and renews the projection.
void FXPlayer::ChooseModeCamera(std::uint32_t mode) {
  if (!scene || scene->cameraCount == 0) return;
  scene->GetCamera(mode - 1);  // raises for a mode outside the cameras
  scene->SelectCamera(mode - 1);
}

// Makes a frame's camera and mode changes without drawing. The time is not needed, since Render
// hands the scene its time afresh on each frame.
void FXPlayer::Replay(std::uint32_t) {
  if (!scene) throw Error("FXPlayer :: Scene has not been loaded.");
  ChooseModeCamera(GetMode());
  if (HasModeChanged()) Restart();
  AcknowledgeMode();
}

void FXPlayer::Render(std::uint32_t time) {
  if (!scene) throw Error("FXPlayer :: Scene has not been loaded.");
  // Comes before Restart, which works on the current camera and would otherwise reset the one
  // being left.
  SelectModeCamera(GetMode());
  if (HasModeChanged()) Restart();

  glPushAttrib(kSavedAttributes);
  std::printf("--- Rendering pipeline starts --------------------------------------------\n\n");
  try {
    scene->RenderNode(static_cast<double>(time), GetAlpha(), nullptr, shading);
  } catch (...) {
    // Keeps the attribute stack balanced when drawing fails; otherwise each failed frame would
    // leave an entry on it.
    glPopAttrib();
    throw;
  }
  std::printf("\n--- Rendering pipeline ends ----------------------------------------------\n");
  glPopAttrib();

  const Camera* shown = scene->GetCamera(GetMode() - 1);
  const Camera* current = scene->currentCamera;
  // The camera's orbit is reported only for a camera that is not animated, and only when there is
  // a host to show the text.
  if (!shown->IsAnimated() && current && host) {
    char text[256];
    // The format has to take eight floating-point values in this order, angles in degrees. Text
    // beyond 255 characters is cut off.
    std::snprintf(text, sizeof text, kCameraMessage, current->GetCurrentAzimuth() * kRadToDeg,
                  current->GetCurrentElevation() * kRadToDeg, current->GetCurrentDistance(), current->offsetX,
                  current->offsetY, current->up.x, current->up.y, current->up.z);
    host->ShowMessage(text);
  }
  // Not reached if drawing throws, so a failed frame does not acknowledge its mode.
  AcknowledgeMode();
}

void FXPlayer::Restart() {
  ClearMouse();
  Camera* current = scene ? scene->currentCamera : nullptr;
  // A camera the mouse has not moved stands at its nodes, which is its base orbit already.
  if (!current || current->followsNodes) return;
  current->Orbit(0.0, 0.0, 0.0, 0.0, 0.0);
  // Lets the next Restart return early until something clears the flag again.
  current->followsNodes = true;
}

void FXPlayer::OnKey(std::uint8_t key) {
  Camera* cam = scene ? scene->currentCamera : nullptr;
  auto move = [cam](int axis, double by) {
    if (!cam) return;
    // Eye and target shift together along a scene axis, not the view axis, so direction and
    // distance are kept: W takes an eye at z = 10 and a target at z = 0 to 7 and -3.
    cam->eye->position[axis] += by;
    cam->target->position[axis] += by;
  };
  switch (key) {
    case kKeyW: move(2, -kStep); break;
    case kKeyA: move(0, -kStep); break;
    case kKeyS: move(2, kStep); break;
    case kKeyD: move(0, kStep); break;
    // Set outside Render's push and pop, so the choice of points, lines or fill lasts from frame
    // to frame.
    case kKey1: glPolygonMode(GL_FRONT, GL_POINT); break;
    case kKey2: glPolygonMode(GL_FRONT, GL_LINE); break;
    case kKey3: glPolygonMode(GL_FRONT, GL_FILL); break;
    case kKey4: shading = 1; break;
    case kKey5: shading = 2; break;
    case kKey6:
      // Turns sphere mapping off only if both coordinates are generated; if just one is, the key
      // turns both on.
      if (glIsEnabled(GL_TEXTURE_GEN_S) && glIsEnabled(GL_TEXTURE_GEN_T)) {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
      } else {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
      }
      break;
    default: break;
  }
}

void FXPlayer::OnMouse(const MSG& message) {
  Camera* current = scene ? scene->currentCamera : nullptr;
  if (!current) {
    FX::OnMouse(message);
    return;
  }
  // The base class's mouse handling works on the effect's own camera, so the scene camera is
  // copied in, moved there and copied back.
  camera = *current;
  FX::OnMouse(message);
  *current = camera;
}
