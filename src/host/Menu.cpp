// The developer viewer's right-button menu: built from the effect table, shown by the
// platform, and the command chosen carried out on the timeline.
//
// The timeline is paused while the menu is open. Afterwards the pause state from before the
// menu comes back and the command acts on top of it ("Pause" toggles what the user had);
// the OpenGL report and AVI rendering leave it the other way round, a scene file picked from
// the list plays, and one chosen in the file chooser waits paused.
#include <cstdio>
#include <string>

#include "base/Error.h"
#include "fx/FX.h"
#include "fxplayer/FXPlayer.h"
#include "host/DevCommands.h"
#include "host/MenuModel.h"
#include "host/System.h"
#include "platform/Platform.h"
#include "timeline/Timeline.h"

void System::ShowMenu(int x, int y) {
  // Not while the effects are still loading behind the loading screen: their commands would
  // act on effects that have no data yet.
  if (timeline->GetLoadingScreen() && !LoadingFinished()) return;

  MenuChecks checks;
  checks.overlayVisible = overlayVisible;
  checks.fullscreen = fullscreen;
  checks.aspectMode = timeline->GetAspectMode();

  // The scene files listed under a "Player" effect. Having none is no reason to end the
  // viewer (its scenes come from the pack): the menu opens without a list and says why.
  std::vector<std::string> sceneFiles;
  bool hasPlayer = false;
  for (std::uint32_t i = 0; i < timeline->GetEffectCount(); ++i) {
    const char* name = timeline->GetEffect(i)->GetName();
    if (name && std::string(name) == "Player") hasPlayer = true;
  }
  if (hasPlayer) {
    sceneFiles = ListMatchingFiles(kMenuSceneFolder, kMenuScenePattern);
    if (sceneFiles.empty()) timeline->ShowMessage("ASE files not found!");
  }
  const std::vector<MenuItem> menu = BuildMenu(*timeline, checks, sceneFiles);

  const bool wasPaused = timeline->IsPaused();
  if (!wasPaused) timeline->Frame(kFramePause);
  auto restore = [&] {
    if (timeline->IsPaused() != wasPaused) timeline->TogglePause();
  };

  // The picture under the menu: the paused frame with the status message, as WM_PAINT has it.
  auto redraw = [this] {
    timeline->Frame(kFrameRender);
    if (overlayVisible) timeline->DrawOverlay();
    timeline->DrawMessage();
  };
  try {
    const int command = Sys().TrackPopupMenu(window, menu, x, y, redraw);
    RunMenuCommand(command, wasPaused, sceneFiles, redraw);
  } catch (...) {
    restore();  // a command that fails leaves the timeline as it was before the menu
    throw;
  }
}

void System::RunMenuCommand(int command, bool wasPaused, const std::vector<std::string>& sceneFiles,
                            const std::function<void()>& redraw) {
  auto restore = [&] {
    if (timeline->IsPaused() != wasPaused) timeline->TogglePause();
  };
  // Takes the menu off the screen before a command that opens a window of its own over it.
  auto eraseMenu = [&] {
    redraw();
    Sys().SwapBuffers(deviceContext);
  };

  if (command == 0) {
    restore();
    return;
  }
  if (command >= kMenuFirstTimelineId) {
    restore();
    switch (command) {
      case kMenuPause:
        timeline->Frame(kFramePause);
        timeline->ShowMessage("Pause");
        break;
      case kMenuPlay:
        timeline->SeekTo(0);
        timeline->ShowMessage("Play");
        break;
      case kMenuEnd:
        timeline->Frame(kFrameEnd);
        timeline->ShowMessage("End");
        break;
      case kMenuRewind:
        timeline->Frame(kFrameRewind);
        timeline->ShowMessage("Rewind");
        break;
      case kMenuFastForward:
        timeline->Frame(kFrameForward);
        timeline->ShowMessage("Fast Forward");
        break;
      case kMenuSpeedIncrease: ChangeSpeed(*timeline, 0.1, true); break;
      case kMenuSpeedDecrease: ChangeSpeed(*timeline, -0.1, true); break;
      case kMenuConsole: overlayVisible = !overlayVisible; break;
      case kMenuFullscreen: ToggleFullscreen(window); break;
      case kMenuAspect43: SetAspectFromClient(window, 1); break;
      case kMenuAspect169: SetAspectFromClient(window, 2); break;
      case kMenuAspect235: SetAspectFromClient(window, 3); break;
      case kMenuScreenshot: TakeScreenshot(); break;
      case kMenuRenderAvi:
        eraseMenu();
        RenderAvi(timeline->GetCurrentEffect());
        timeline->TogglePause();
        break;
      case kMenuCycleMode: CycleMode(*timeline); break;
      case kMenuGLCapabilities: {
        std::string text;
        if (!GetGLCapabilities(&text)) throw Error("System: Error getting OpenGL capabilities.");
        eraseMenu();
        Sys().MessageBox(text.c_str(), "OpenGL capabilities", MB_SETFOREGROUND | MB_ICONINFORMATION);
        timeline->TogglePause();
        break;
      }
      default: break;
    }
    return;
  }

  // An effect command.
  const int index = (command - kMenuEffectBase) / kMenuEffectStride;
  if (command < kMenuEffectBase || static_cast<std::uint32_t>(index) >= timeline->GetEffectCount())
    throw Error("Bad effect index.");
  FX* fx = timeline->GetEffect(static_cast<std::uint32_t>(index));
  if (!fx) throw Error("Error getting effect pointer.");
  const int item = command - kMenuEffectBase - kMenuEffectStride * index;
  const int modeCount = static_cast<int>(fx->GetModeCount());
  const std::string name = fx->GetName() ? fx->GetName() : "";
  int mode = item;

  if (item > modeCount && (name == "Player" || name == "Wavelet")) {
    std::string path;
    bool chosen = false;
    if (item == modeCount + 1) {
      const bool player = name == "Player";
      chosen = Sys().GetOpenFileName(window, player ? "fxplayer" : "fxwavelet",
                                     player ? "ASE files (*.ase)" : "Video files (*.daw)", player ? "*.ase" : "*.daw",
                                     &path, redraw);
      if (!chosen) {
        restore();
        return;
      }
    } else {
      const std::size_t k = static_cast<std::size_t>(item - modeCount - 2);
      if (k >= sceneFiles.size()) throw Error("Bad effect index.");
      path = std::string("fxplayer/") + sceneFiles[k];
    }
    MSG waiting;
    Sys().PeekMessage(&waiting);  // the click that closed the menu or the chooser
    // A scene chosen here is a file on disk: the pack's entries are gone once loading ended.
    // (Videos are read from disk anyway.) The effect keeps its scene when the file fails.
    if (auto* player = dynamic_cast<FXPlayer*>(fx))
      player->LoadFromDisk(path.c_str());
    else
      fx->Load(path.c_str());
    fx->SetParameter(path.c_str());
    mode = 1;
    if (chosen) {
      // Stays paused on the new file's first frame.
      if (!wasPaused) timeline->Frame(kFrameRender);
      if (!timeline->IsPaused()) timeline->TogglePause();
    } else if (timeline->IsPaused()) {
      timeline->TogglePause();
    }
  } else {
    restore();
  }

  // Checked before anything changes: a block left with a mode its effect lacks fails every frame.
  if (static_cast<std::uint32_t>(mode) > fx->GetModeCount()) throw Error("FX: Invalid mode to set.");
  if (fx != timeline->GetCurrentEffect()) timeline->PopCurrentStates();
  const std::uint32_t length = static_cast<std::uint32_t>(fx->GetLength());
  TimelineBlock* block = timeline->GetBlock(timeline->GetCurrentBlock());
  block->Set(fx, 0, 0, 1, 0, length, 0, length);
  // The block sets its mode on every frame: it takes the chosen one (0 for an effect without
  // modes), or it would keep the mode of the block it was.
  block->mode = static_cast<std::uint32_t>(mode);
  block->fadeIn = block->fadeOut = 0;
  block->level = 1.0;
  // Alone: the blocks of the sequence that play at the same times are not drawn over it.
  timeline->SetSoloBlock(static_cast<std::int32_t>(timeline->GetCurrentBlock()));
  timeline->SetLength(length);
  timeline->SeekTo(0);
  fx->SetMode(static_cast<std::uint32_t>(mode));
  timeline->ShowMessageFormatted("%s: mode %d", name.c_str(), mode);
}
