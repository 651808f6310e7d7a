#include "fxfilm/FXFilm.h"

#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/Error.h"
#include "base/Parallel.h"

namespace {

constexpr GLenum kRectangleTarget = 0x84F5;
const char kFramePrefix[] = "C:\\Trabalho\\democode\\zephkit\\fxfilm\\filmdust";
// All 130 pictures stay decoded: the first one's size must leave them within this much memory
// (130 frames of 1920 x 1080 fit), checked before the other 129 are decoded.
constexpr std::uint64_t kMaxFilmBytes = 1ull << 30;
// Pictures decoded at once (on worker threads) before they are judged and copied.
constexpr std::uint32_t kBatch = 32;

struct Unload {
  void operator()(FIBITMAP* dib) const {
    if (dib) FreeImage_Unload(dib);
  }
};

// The picture's pixels as unpadded 24-bit BGR rows, bottom row first (as FreeImage keeps them
// and as GL takes them); false when it cannot be had at 24 bits.
bool CopyBgr(FIBITMAP* dib, std::vector<std::uint8_t>& out) {
  std::unique_ptr<FIBITMAP, Unload> converted;
  if (FreeImage_GetImageType(dib) != FIT_BITMAP) return false;
  if (FreeImage_GetBPP(dib) != 24) {
    converted.reset(FreeImage_ConvertTo24Bits(dib));
    if (!converted) return false;
    dib = converted.get();
  }
  const std::size_t w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  const std::size_t row = w * 3;
  out.resize(row * h);
  for (std::size_t y = 0; y < h; ++y)
    std::memcpy(out.data() + y * row, FreeImage_GetScanLine(dib, static_cast<int>(y)), row);
  return true;
}

}  // namespace

std::string FXFilm::FrameName(std::uint32_t i) {
  char name[sizeof kFramePrefix + 16];
  std::snprintf(name, sizeof name, "%s%03u.jpg", kFramePrefix, static_cast<unsigned>(i));
  return name;
}

FXFilm::FXFilm(EffectHost* window, Slacker* resources) {
  SetName("Film");
  SetLength(5.4);
  SetModeCount(1);
  SetMode(1);
  host = window;
  pack = resources;
}

FXFilm::~FXFilm() = default;

void FXFilm::Reset() {
  host = nullptr;
  pack = nullptr;
  texture = 0;
  shownFrame = -1;
  ready = false;
}

void FXFilm::Load(const char*) {
  ready = false;  // until every picture is in and the texture is defined for them
  // Each picture is judged in order once it is decoded, so the first one that fails is the
  // one reported.
  // copied: the picture's pixels are in pixels[i] (and its bitmap is released).
  const auto judge = [this](std::uint32_t i, bool copied) {
    const Map& frame = frames[i];
    if (frame.GetWidth() == 0) throw Error("FXFilm: Error loading texture.");  // nothing decoded
    if (i == 0 && std::uint64_t{frame.GetWidth()} * frame.GetHeight() * 3 * film::kFrameCount > kMaxFilmBytes)
      throw Error("FXFilm: Error loading texture.");
    // Every picture goes into the texture defined with the first one's size.
    if (frame.GetWidth() != frames[0].GetWidth() || frame.GetHeight() != frames[0].GetHeight())
      throw Error("FXFilm: Error loading texture.");
    if (!copied) throw Error("FXFilm: Error loading texture.");
  };
  // The copy is what gets uploaded: the decoded picture goes once it is made.
  const auto copy = [this](std::uint32_t i) {
    Map& frame = frames[i];
    const bool copied = frame.GetBitmap() && CopyBgr(frame.GetBitmap(), pixels[i]);
    frame.ReleaseBitmap();
    return copied;
  };
  // The first picture alone: its size must pass before the others are decoded. The others go
  // in batches, decoded and copied on worker threads and then judged in order, so the first
  // one that fails is the one reported and no more than a batch of decoded pictures is held
  // beside the copies.
  frames[0].LoadImage(FrameName(1).c_str(), pack);
  if (frames[0].GetBitmap() &&
      std::uint64_t{frames[0].GetWidth()} * frames[0].GetHeight() * 3 * film::kFrameCount > kMaxFilmBytes)
    throw Error("FXFilm: Error loading texture.");
  judge(0, copy(0));
  std::array<std::string, kBatch> names;
  std::array<Map*, kBatch> targets;
  std::array<bool, kBatch> copied{};
  for (std::uint32_t first = 1; first < film::kFrameCount; first += kBatch) {
    const std::uint32_t count = std::min<std::uint32_t>(kBatch, film::kFrameCount - first);
    for (std::uint32_t j = 0; j < count; ++j) {
      names[j] = FrameName(first + j + 1);
      targets[j] = &frames[first + j];
    }
    std::size_t loaded = count;
    if (pack) {
      loaded = Map::LoadImages(targets.data(), names.data(), count, *pack);
    } else {
      for (std::uint32_t j = 0; j < count; ++j) targets[j]->LoadImage(names[j].c_str(), nullptr);
    }
    ForEachParallel(loaded, [&](std::size_t j) { copied[j] = copy(first + static_cast<std::uint32_t>(j)); });
    for (std::uint32_t j = 0; j < count; ++j) {
      if (j == loaded) throw Error("Map: File does not exist in memory.");
      judge(first + j, copied[j]);
    }
  }

  if (texture == 0) {
    GLuint id = 0;
    glGenTextures(1, &id);
    texture = id;
  }
  const GLenum target = frames[0].Target();
  glBindTexture(target, texture);
  glTexImage2D(target, 0, 3, static_cast<GLsizei>(frames[0].GetWidth()), static_cast<GLsizei>(frames[0].GetHeight()),
               0, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
  shownFrame = -1;
  ready = true;
}

bool FXFilm::ReloadEntry(const char* entryName) {
  if (!ready || !entryName) return false;
  const auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  const std::string wanted = fold(entryName);
  for (std::uint32_t i = 0; i < film::kFrameCount; ++i) {
    if (fold(FrameName(i + 1)) != wanted) continue;
    Map frame;
    frame.LoadImage(FrameName(i + 1).c_str(), pack);
    std::vector<std::uint8_t> bgr;
    if (!frame.GetBitmap() || frame.GetWidth() != frames[0].GetWidth() || frame.GetHeight() != frames[0].GetHeight() ||
        !CopyBgr(frame.GetBitmap(), bgr))
      throw Error("FXFilm: Error loading texture.");
    pixels[i] = std::move(bgr);
    shownFrame = -1;  // uploaded again when next shown
    return true;
  }
  return false;
}

void FXFilm::SetStates() {}

void FXFilm::SetProjection(std::uint32_t, std::uint32_t) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void FXFilm::Render(std::uint32_t time) {
  if (!ready) return;  // nothing loaded, or the last Load failed
  const std::uint32_t k = film::FrameAt(time);
  const Map& frame = frames[k];

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const GLenum target = frame.Target();
  glBindTexture(target, texture);
  frame.EnableTarget();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A rectangle texture cannot repeat: it is clamped instead.
  const GLint wrap = target == kRectangleTarget ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);

  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glTexSubImage2D(target, 0, 0, 0, static_cast<GLsizei>(frame.GetWidth()), static_cast<GLsizei>(frame.GetHeight()),
                  GL_BGR, GL_UNSIGNED_BYTE, pixels[k].data());
  glPopClientAttrib();
  shownFrame = k;

  // Rectangle textures are addressed in pixels.
  float s = 1.0f, t = 1.0f;
  if (!frame.IsPowerOfTwo()) {
    s = static_cast<float>(frame.GetWidth());
    t = static_cast<float>(frame.GetHeight());
  }
  glColor4f(1.0f, 1.0f, 1.0f, alpha);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, t);
  glVertex2f(0.0f, 1.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(0.0f, 0.0f);
  glTexCoord2f(s, 0.0f);
  glVertex2f(1.0f, 0.0f);
  glTexCoord2f(s, t);
  glVertex2f(1.0f, 1.0f);
  glEnd();
  glPopMatrix();
}

void FXFilm::Restart() {}

void FXFilm::OnKey(std::uint8_t) {}

void FXFilm::OnMouse(const MSG&) {}
