/*
 * Loads a list of timed subtitles and prints the one that belongs to the current time. Load fills
 * the list, Render only searches it, and an empty list simply prints nothing.
 */
#include "fxsubtitler/FXSubtitler.h"

#include <GL/gl.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "base/Error.h"
#include "resources/Slacker.h"
#include "text/Text.h"

FXSubtitler::FXSubtitler(EffectHost* window, Slacker* fromPack) {
  SetName("Subtitler");
  SetLength(85.0);
  SetModeCount(1);
  SetMode(1);
  SetAlpha(1.0f);
  if (!window) throw Error("FXSubtitler: System pointer is null.");
  host = window;
  pack = fromPack;
}

FXSubtitler::~FXSubtitler() = default;

void FXSubtitler::Reset() {
  host = nullptr;
  pack = nullptr;
  list.clear();
}

void FXSubtitler::Load(const char*) {
  SetParameter(kListName);
  // Emptied before reading, so a Load that throws leaves no old subtitles showing.
  list.clear();
  if (pack) {
    if (const Packfile* entry = pack->Find(kListName)) {
      const char* data = reinterpret_cast<const char*>(entry->GetData());
      // An entry without data reads as an empty list; the disk file is not tried once the entry is
      // found.
      list = subtitles::ReadSubtitles(std::string_view(data ? data : "", data ? entry->GetSize() : 0));
      return;
    }
  }
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // The deleter closes the file on every way out, also when reading throws.
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(kDiskName, "r"));
  if (!file) {
    if (pack) throw Error("FXSubtitler: File does not exist in memory.");
    throw Error("FXSubtitler: File does not exist on disk.");
  }
  list = subtitles::ReadSubtitles(file.get());
}

void FXSubtitler::SetStates() {}

void FXSubtitler::SetProjection(std::uint32_t, std::uint32_t) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // With a unit square, TextLeft and kTextBaseline serve directly as coordinates.
  glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void FXSubtitler::Render(std::uint32_t time) {
  SelectFont(1);
  const subtitles::Subtitle* shown = subtitles::FindSubtitle(list, subtitles::SubtitleFrame(time));
  if (!shown) return;
  // The raster position takes the colour in force: colour first.
  glColor4f(1.0f, 1.0f, 1.0f, alpha);
  glRasterPos2d(subtitles::TextLeft(shown->text.size()), subtitles::kTextBaseline);
  // Printed through "%s" so that a percent sign in a subtitle is not taken as a conversion.
  PrintText("%s", shown->text.c_str());
}

void FXSubtitler::Restart() {}

void FXSubtitler::OnKey(std::uint8_t) {}

void FXSubtitler::OnMouse(const MSG&) {}
