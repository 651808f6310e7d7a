// Picture decoding through FreeImage and upload as an OpenGL texture.
#include "resources/Map.h"

#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Error.h"
#include "resources/Slacker.h"

namespace {

constexpr GLenum kRectangleTarget = 0x84F5;

// FreeImage's plugins are registered once per process (the shared library does it itself,
// the static one needs the call; a second registration only counts a reference).
void InitialiseFreeImage() {
  struct Library {
    Library() { FreeImage_Initialise(FALSE); }
    ~Library() { FreeImage_DeInitialise(); }
  };
  static Library library;
}

// ---- I/O over a pack memory file: the handle is the Packfile being decoded ----

unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  auto* file = static_cast<Packfile*>(handle);
  const std::uint32_t total = file->GetSize();
  if (size == 0 || count == 0 || file->position >= total) return 0;
  const std::uint64_t wanted = static_cast<std::uint64_t>(size) * count;
  const std::uint64_t left = total - file->position;
  const std::uint64_t bytes = std::min(wanted, left);
  std::memcpy(buffer, file->GetData() + file->position, static_cast<std::size_t>(bytes));
  file->position += static_cast<std::uint32_t>(bytes);
  return static_cast<unsigned>(bytes / size);
}

int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin) {
  auto* file = static_cast<Packfile*>(handle);
  switch (origin) {
    case SEEK_SET: file->position = static_cast<std::uint32_t>(offset); break;
    case SEEK_CUR: file->position += static_cast<std::uint32_t>(offset); break;
    case SEEK_END: file->position = file->GetSize() + static_cast<std::uint32_t>(offset); break;
    default: break;
  }
  return 0;
}

long DLL_CALLCONV TellProc(fi_handle handle) { return static_cast<long>(static_cast<Packfile*>(handle)->position); }

bool IsPowerOfTwoSide(unsigned side) { return side >= 2 && (side & (side - 1)) == 0; }

std::uint32_t NextPowerOfTwo(std::uint32_t n) {
  std::uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The power-of-two size a picture is resampled to for a repeating texture: each side rounded
// up, then the longer side halved while the whole is above the pixel limit.
struct RepeatSize {
  std::uint32_t w, h;
};
RepeatSize RepeatingSize(std::uint32_t w, std::uint32_t h) {
  RepeatSize size{NextPowerOfTwo(w), NextPowerOfTwo(h)};
  const std::uint32_t maxSide = Map::MaxTextureSide();
  while (size.w > maxSide) size.w >>= 1;
  while (size.h > maxSide) size.h >>= 1;
  while (static_cast<std::uint64_t>(size.w) * size.h > Map::kMaxPixels) (size.w >= size.h ? size.w : size.h) >>= 1;
  return size;
}

bool FitsTexture(FIBITMAP* dib, std::uint32_t maxSide) {
  const std::uint64_t w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  return w <= maxSide && h <= maxSide && w * h <= Map::kMaxPixels;
}

std::uint32_t LittleEndian(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

bool SizeFits(std::uint64_t w, std::uint64_t h, std::uint32_t maxSide) {
  return w <= maxSide && h <= maxSide && w * h <= Map::kMaxPixels;
}

// The first bytes of a picture, where the formats below keep their size.
constexpr std::size_t kHeaderBytes = 64 * 1024;

// The size a GIF claims: its logical screen, and the first image in it (the loader makes a
// picture of the image's size). False when either is too large or no image follows.
bool GifFits(const std::uint8_t* p, std::size_t n, std::uint32_t maxSide) {
  if (n < 13 || !SizeFits(LittleEndian(p + 6, 2), LittleEndian(p + 8, 2), maxSide)) return false;
  std::size_t at = 13;
  if (p[10] & 0x80) at += 3u << ((p[10] & 7) + 1);  // global colour table
  while (at < n) {
    if (p[at] == 0x2C)
      return at + 9 <= n && SizeFits(LittleEndian(p + at + 5, 2), LittleEndian(p + at + 7, 2), maxSide);
    if (p[at] != 0x21 || at + 2 > n) return false;  // only extensions come before an image
    at += 2;                                        // introducer and label, then sub-blocks
    while (at < n && p[at] != 0) at += 1u + p[at];
    ++at;
  }
  return false;
}

// The size in a DDS header ("DDS ", the header's own size, flags, height, width).
bool DdsFits(const std::uint8_t* p, std::size_t n, std::uint32_t maxSide) {
  return n >= 20 && std::memcmp(p, "DDS ", 4) == 0 &&
         SizeFits(LittleEndian(p + 16, 4), LittleEndian(p + 12, 4), maxSide);
}

// Reads the picture's header and tells whether the size it claims fits a texture: through the
// loader for formats whose loader can stop after the header, from the first bytes (`head`
// gives them) for GIF and DDS. Any other format is not decoded at all: its loader would
// allocate whatever size the file claims before anything could be checked. `load` decodes
// with the flags it is given.
template <class Load, class Head>
bool HeaderFits(FREE_IMAGE_FORMAT format, std::uint32_t maxSide, Load load, Head head) {
  // FreeImage's Photoshop decoder copies past its buffers on damaged layer data (a 180-byte
  // file is enough): those files are not decoded either.
  if (format == FIF_PSD) return false;
  if (!FreeImage_FIFSupportsNoPixels(format)) {
    if (format != FIF_GIF && format != FIF_DDS) return false;
    const std::string bytes = head();
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return format == FIF_GIF ? GifFits(p, bytes.size(), maxSide) : DdsFits(p, bytes.size(), maxSide);
  }
  FIBITMAP* header = load(FIF_LOAD_NOPIXELS);
  if (!header) return false;  // not even a header: the picture cannot be decoded
  const bool fits = FitsTexture(header, maxSide);
  FreeImage_Unload(header);
  return fits;
}

std::uint8_t ClampToByte(float v) {
  if (!(v > 0.0f)) return 0;  // negative and NaN
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// Floating-point colour pictures: each channel clamped to [0, 1] and scaled to a byte.
FIBITMAP* ConvertFloatColour(FIBITMAP* dib, bool alpha) {
  const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  FIBITMAP* out = FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), alpha ? 32 : 24);
  if (!out) return nullptr;
  const unsigned channels = alpha ? 4 : 3;
  for (unsigned y = 0; y < h; ++y) {
    const float* src = reinterpret_cast<const float*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
    BYTE* dst = FreeImage_GetScanLine(out, static_cast<int>(y));
    for (unsigned x = 0; x < w; ++x, src += channels, dst += channels) {
      dst[FI_RGBA_RED] = ClampToByte(src[0]);
      dst[FI_RGBA_GREEN] = ClampToByte(src[1]);
      dst[FI_RGBA_BLUE] = ClampToByte(src[2]);
      if (alpha) dst[FI_RGBA_ALPHA] = ClampToByte(src[3]);
    }
  }
  return out;
}

// A 24- or 32-bit copy of a picture of any other layout, or null when there is none.
FIBITMAP* ConvertForUpload(FIBITMAP* dib) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP: return FreeImage_ConvertTo24Bits(dib);  // 1, 4, 8 (palette or grey), 16 bits
    case FIT_RGB16: return FreeImage_ConvertTo24Bits(dib);
    case FIT_RGBA16: return FreeImage_ConvertTo32Bits(dib);
    case FIT_RGBF: return ConvertFloatColour(dib, false);
    case FIT_RGBAF: return ConvertFloatColour(dib, true);
    default: {
      // One channel of 16 or 32 bits, float or double: scaled to 8-bit grey first.
      FIBITMAP* grey = FreeImage_ConvertToStandardType(dib, TRUE);
      if (!grey) return nullptr;
      FIBITMAP* out = FreeImage_ConvertTo24Bits(grey);
      FreeImage_Unload(grey);
      return out;
    }
  }
}

}  // namespace

void Map::BitmapUnloader::operator()(FIBITMAP* dib) const {
  if (dib) FreeImage_Unload(dib);
}

Map::Map() { InitialiseFreeImage(); }

Map::~Map() = default;

void Map::LoadImage(const char* fileName, Slacker* pack) {
  if (!fileName) throw Error("Map: Null filename.");
  bitmap.reset();

  width = height = 0;
  resampled = false;

  const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(fileName);
  const std::uint32_t maxSide = MaxTextureSide();
  FIBITMAP* decoded = nullptr;
  if (!pack) {
    const auto load = [&](int flags) { return FreeImage_Load(format, fileName, flags); };
    const auto head = [&] {
      std::string bytes(kHeaderBytes, '\0');
      std::FILE* f = std::fopen(fileName, "rb");
      bytes.resize(f ? std::fread(&bytes[0], 1, bytes.size(), f) : 0);
      if (f) std::fclose(f);
      return bytes;
    };
    if (format != FIF_UNKNOWN && HeaderFits(format, maxSide, load, head)) decoded = load(0);
  } else {
    Packfile* file = pack->Find(fileName);
    if (!file) throw Error("Map: File does not exist in memory.");
    file->position = 0;
    if (format != FIF_UNKNOWN && file->GetData()) {
      FreeImageIO io{};
      io.read_proc = ReadProc;
      io.write_proc = nullptr;
      io.seek_proc = SeekProc;
      io.tell_proc = TellProc;
      const auto load = [&](int flags) {
        file->position = 0;
        return FreeImage_LoadFromHandle(format, &io, static_cast<fi_handle>(file), flags);
      };
      const auto head = [&] {
        const std::size_t n = std::min<std::size_t>(file->GetSize(), kHeaderBytes);
        return std::string(reinterpret_cast<const char*>(file->GetData()), n);
      };
      if (HeaderFits(format, maxSide, load, head)) decoded = load(0);
    }
  }
  bitmap.reset(decoded);
  if (bitmap && !FitsTexture(bitmap.get(), maxSide)) bitmap.reset();
  if (bitmap) {
    width = FreeImage_GetWidth(bitmap.get());
    height = FreeImage_GetHeight(bitmap.get());
  }
  name.assign(fileName, std::min(std::strlen(fileName), kMaxNameLength));
}

void Map::Upload() { UploadAs(false); }

void Map::UploadRepeating() { UploadAs(true); }

void Map::UploadAs(bool repeating) {
  resampled = false;
  GLuint id = 0;
  glGenTextures(1, &id);
  texture = id;
  if (!bitmap) return;

  // A context whose limit is below the one the picture was checked against (none was current
  // then) gets no pixels: the texture stays empty rather than failing in GL.
  if (width > MaxTextureSide() || height > MaxTextureSide()) return;

  resampled = repeating && !IsPowerOfTwo();
  const GLenum target = Target();
  glBindTexture(target, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = target == GL_TEXTURE_2D ? GL_REPEAT : GL_CLAMP;
  glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);

  const bool plain = FreeImage_GetImageType(bitmap.get()) == FIT_BITMAP;
  const unsigned bpp = FreeImage_GetBPP(bitmap.get());
  if (!plain || (bpp != 24 && bpp != 32)) {
    BitmapPtr converted(ConvertForUpload(bitmap.get()));
    if (!converted) return;  // a layout nothing converts: the texture stays empty
    bitmap = std::move(converted);
  }
  const bool withAlpha = FreeImage_GetBPP(bitmap.get()) == 32;

  // A repeating texture must be 2D: the picture goes up resampled to powers of two (the held
  // bitmap stays as decoded).
  BitmapPtr scaled;
  FIBITMAP* pixels = bitmap.get();
  if (resampled) {
    const RepeatSize size = RepeatingSize(width, height);
    scaled.reset(FreeImage_Rescale(bitmap.get(), static_cast<int>(size.w), static_cast<int>(size.h), FILTER_BILINEAR));
    if (!scaled) return;
    pixels = scaled.get();
  }

  // The rows go up exactly as FreeImage stores them: bottom row first, each padded to a
  // multiple of 4 bytes.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glTexImage2D(target, 0, withAlpha ? 4 : 3, static_cast<GLsizei>(FreeImage_GetWidth(pixels)),
               static_cast<GLsizei>(FreeImage_GetHeight(pixels)), 0, withAlpha ? GL_BGRA : GL_BGR, GL_UNSIGNED_BYTE,
               FreeImage_GetBits(pixels));
  glPopClientAttrib();
}

void Map::ReleaseBitmap() { bitmap.reset(); }

bool Map::IsPowerOfTwo() const { return IsPowerOfTwoSide(width) && IsPowerOfTwoSide(height); }

std::uint32_t Map::Target() const { return IsPowerOfTwo() || resampled ? GL_TEXTURE_2D : kRectangleTarget; }

TexCoordScale Map::CoordinateScale() const {
  if (Target() == GL_TEXTURE_2D) return {};
  return {static_cast<float>(width), static_cast<float>(height)};
}

void Map::EnableTarget() const {
  const GLenum target = Target();
  glDisable(target == GL_TEXTURE_2D ? kRectangleTarget : GL_TEXTURE_2D);
  glEnable(target);
}

void Map::DisableTargets() {
  glDisable(GL_TEXTURE_2D);
  glDisable(kRectangleTarget);
}

std::uint32_t Map::MaxTextureSide() {
  // Without a current context GL answers nothing (the version string is null).
  if (glGetString(GL_VERSION) == nullptr) return kMaxSide;
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  if (limit <= 0) return kMaxSide;
  return std::min(kMaxSide, static_cast<std::uint32_t>(limit));
}

void Map::Reset() {
  bitmap.reset();
  name.clear();
  uTiling = vTiling = angle = 0.0;
  texture = 0;
  width = height = 0;
  resampled = false;
}
