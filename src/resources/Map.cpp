// Picture decoding through FreeImage and upload as an OpenGL texture.
#include "resources/Map.h"

#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/Parallel.h"
#include "resources/PictureCheck.h"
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

// ---- I/O over a picture in memory (a pack's memory file, or a file read from disk) ----

struct MemoryPicture {
  const std::uint8_t* data;
  std::uint64_t size;
  std::uint64_t position;
};

unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  auto* file = static_cast<MemoryPicture*>(handle);
  if (size == 0 || count == 0 || file->position >= file->size) return 0;
  const std::uint64_t wanted = static_cast<std::uint64_t>(size) * count;
  const std::uint64_t bytes = std::min(wanted, file->size - file->position);
  std::memcpy(buffer, file->data + file->position, static_cast<std::size_t>(bytes));
  file->position += bytes;
  return static_cast<unsigned>(bytes / size);
}

// Positions before the start or past the end are kept as asked; reads there return nothing.
int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin) {
  auto* file = static_cast<MemoryPicture*>(handle);
  switch (origin) {
    case SEEK_SET: file->position = static_cast<std::uint64_t>(offset); break;
    case SEEK_CUR: file->position += static_cast<std::uint64_t>(offset); break;
    case SEEK_END: file->position = file->size + static_cast<std::uint64_t>(offset); break;
    default: break;
  }
  return 0;
}

long DLL_CALLCONV TellProc(fi_handle handle) { return static_cast<long>(static_cast<MemoryPicture*>(handle)->position); }

FREE_IMAGE_FORMAT LibraryFormat(picture::Format format) {
  switch (format) {
    case picture::Format::kJpeg: return FIF_JPEG;
    case picture::Format::kPng: return FIF_PNG;
    case picture::Format::kTga: return FIF_TARGA;
    case picture::Format::kBmp: return FIF_BMP;
    case picture::Format::kGif: return FIF_GIF;
    case picture::Format::kPcx: return FIF_PCX;
    case picture::Format::kDds: return FIF_DDS;
    case picture::Format::kNone: break;
  }
  return FIF_UNKNOWN;
}

// Checks the picture in data[0, size) and decodes it when it passes; null otherwise.
FIBITMAP* Decode(picture::Format format, const std::uint8_t* data, std::size_t size, std::uint32_t maxSide) {
  if (format == picture::Format::kNone || !data) return nullptr;
  const picture::Verdict verdict = picture::Check(format, data, size, {maxSide, Map::kMaxPixels});
  if (!verdict.accept) return nullptr;
  MemoryPicture file{verdict.rewritten.empty() ? data : verdict.rewritten.data(), verdict.length, 0};
  FreeImageIO io{};
  io.read_proc = ReadProc;
  io.write_proc = nullptr;
  io.seek_proc = SeekProc;
  io.tell_proc = TellProc;
  return FreeImage_LoadFromHandle(LibraryFormat(format), &io, static_cast<fi_handle>(&file), 0);
}

// The whole file, or nothing when it cannot be read or is larger than any picture decoded.
std::vector<std::uint8_t> ReadPictureFile(const char* path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return bytes;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0 && static_cast<std::uint64_t>(size) <= picture::kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
      bytes.resize(static_cast<std::size_t>(size));
      if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    }
  }
  std::fclose(f);
  return bytes;
}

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

// A 24- or 32-bit copy of a picture of any other layout, or null when there is none.
FIBITMAP* ConvertForUpload(FIBITMAP* dib) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP: return FreeImage_ConvertTo24Bits(dib);  // 1, 4, 8 (palette or grey), 16 bits
    case FIT_RGB16: return FreeImage_ConvertTo24Bits(dib);
    case FIT_RGBA16: return FreeImage_ConvertTo32Bits(dib);
    default: {
      // One channel of 16 bits (grey PNG): scaled to 8-bit grey first.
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
  Clear();

  // The format comes from the name's extension; only the formats PictureCheck.h lists are
  // decoded, each once its header agrees with its data.
  const picture::Format format = picture::FormatOfName(fileName);
  const std::uint32_t maxSide = MaxTextureSide();
  FIBITMAP* decoded = nullptr;
  if (!pack) {
    if (format != picture::Format::kNone) {
      const std::vector<std::uint8_t> bytes = ReadPictureFile(fileName);
      decoded = Decode(format, bytes.data(), bytes.size(), maxSide);
    }
  } else {
    Packfile* file = pack->Find(fileName);
    if (!file) throw Error("Map: File does not exist in memory.");
    file->position = 0;
    decoded = Decode(format, file->GetData(), file->GetSize(), maxSide);
  }
  Keep(BitmapPtr(decoded), fileName, maxSide);
}

std::size_t Map::LoadImages(Map* const* maps, const std::string* names, std::size_t count, Slacker& pack) {
  // The lookups, in order and on this thread (the pack tells its observer of each), up to the
  // first name the pack does not hold.
  const std::uint32_t maxSide = MaxTextureSide();
  std::vector<const Packfile*> files;
  files.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Packfile* file = pack.Find(names[i].c_str());
    if (!file) {
      maps[i]->Clear();  // as LoadImage leaves it before it raises
      break;
    }
    file->position = 0;
    files.push_back(file);
  }
  // Decoding only reads the entries' bytes and touches no GL state.
  std::vector<BitmapPtr> decoded(files.size());
  ForEachParallel(files.size(), [&](std::size_t i) {
    const Packfile& file = *files[i];
    decoded[i].reset(Decode(picture::FormatOfName(names[i].c_str()), file.GetData(), file.GetSize(), maxSide));
  });
  for (std::size_t i = 0; i < files.size(); ++i) {
    maps[i]->Clear();
    maps[i]->Keep(std::move(decoded[i]), names[i].c_str(), maxSide);
  }
  return files.size();
}

void Map::Clear() {
  bitmap.reset();
  width = height = 0;
  resampled = false;
}

void Map::Keep(BitmapPtr decoded, const char* fileName, std::uint32_t maxSide) {
  bitmap = std::move(decoded);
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
