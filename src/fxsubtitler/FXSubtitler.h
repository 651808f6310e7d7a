// The "Subtitler" effect: prints the subtitle of the current frame, white, centred near the
// bottom of the scope in the large bitmap font (font 1).
//
// The subtitle list (Subtitles.h) is read once by Load: the pack entry kListName when the pack
// holds it, otherwise the file kDiskName of the working directory. Frames are counted at 25 a
// second of block time.
#pragma once

#include <cstdint>
#include <vector>

#include "fx/FX.h"
#include "fxsubtitler/Subtitles.h"

class EffectHost;
class Slacker;

class FXSubtitler : public FX {
 public:
  // The list's pack entry; Load also makes it the effect's parameter.
  static constexpr const char* kListName = "C:\\Trabalho\\democode\\zephkit\\fxsubtitler\\exported.txt";
  // The list read from the working directory when the pack does not hold it (or there is no pack).
  static constexpr const char* kDiskName = "exported.txt";

  // As the registry builds it: named "Subtitler", 85 s long, mode 1 of 1. A null host raises
  // "FXSubtitler: System pointer is null."; the pack may be null.
  FXSubtitler(EffectHost* host, Slacker* pack);
  ~FXSubtitler() override;

  // Host, pack and list back to none.
  void Reset() override;
  // Reads the list (the argument is not used). Raises "FXSubtitler: File does not exist in
  // memory." when neither the pack nor the working directory has it ("FXSubtitler: File does
  // not exist on disk." without a pack).
  void Load(const char* file) override;
  void SetStates() override;
  // The unit square: left 0, right 1, bottom 0, top 1; model-view identity.
  void SetProjection(std::uint32_t width, std::uint32_t height) override;
  // Prints the subtitle of frame t x 0.025, if any, with the effect's alpha.
  void Render(std::uint32_t time) override;
  void Restart() override;
  void OnKey(std::uint8_t key) override;
  // The subtitles have no camera to move.
  void OnMouse(const MSG& message) override;

  const std::vector<subtitles::Subtitle>& GetSubtitles() const { return list; }
  EffectHost* GetHost() const { return host; }
  Slacker* GetPack() const { return pack; }

 private:
  EffectHost* host = nullptr;  // not owned
  Slacker* pack = nullptr;     // not owned; open while effects load
  std::vector<subtitles::Subtitle> list;
};
