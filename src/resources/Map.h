// A decoded picture and its OpenGL texture.
//
// A Map decodes a picture with FreeImage, from a memory file of the pack or from disk, keeps
// the decoded bitmap and uploads it as a texture: a 2D texture when both sides are powers of
// two, a rectangle texture (addressed in pixels) otherwise, so any size shows without
// resampling. The scene loader also keeps a material map's tiling and rotation here.
//
// Pictures are checked before they are decoded (resources/PictureCheck.h): only JPEG, PNG, TGA,
// BMP, GIF, PCX and DDS are decoded, each once its header agrees with its data and the size it
// claims fits a texture, so a small or damaged file cannot make the program allocate gigabytes
// or the decoder read and write past its buffers. Every other format leaves the map empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct FIBITMAP;
class Slacker;

// Texture coordinates of a picture's far corner on the target it was uploaded to: (1, 1)
// on a 2D texture, (width, height) in pixels on a rectangle texture. Effects that address a
// picture in 0 ... 1 multiply their coordinates by it.
struct TexCoordScale {
  float s = 1.0f;
  float t = 1.0f;
};

class Map {
 public:
  static constexpr std::size_t kMaxNameLength = 2047;
  // No picture wider or taller than this is decoded, whatever the GL implementation allows.
  static constexpr std::uint32_t kMaxSide = 16384;
  // Nor one of more pixels than this (8192 x 8192: 256 MB as 32-bit texels), even with both
  // sides within the limit: 16 000 x 16 000 would decode into gigabytes.
  static constexpr std::uint64_t kMaxPixels = 8192ull * 8192ull;

  Map();
  ~Map();
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;

  // Decodes the picture called name: from the pack's memory file of that name when a pack is
  // given, else from disk. The format comes from the name's extension. A picture that cannot
  // be decoded leaves the bitmap empty without raising; so does one whose header claims a
  // side above MaxTextureSide() or more than kMaxPixels pixels, one whose header disagrees
  // with its data, and one of a format that is not decoded. A null name
  // raises "Map: Null filename.", a name the pack does not hold
  // "Map: File does not exist in memory.".
  void LoadImage(const char* name, Slacker* pack);
  // LoadImage(names[i], &pack) into *maps[i] for i = 0, 1, ... up to the first name the pack
  // does not hold, with the pictures decoded on worker threads: the lookups are made first,
  // in order, and each map ends as LoadImage would leave it. Returns how many were loaded
  // (count when the pack holds every name); the map of the missing name is emptied as
  // LoadImage empties it before it raises, the ones after it are left alone. The caller
  // raises "Map: File does not exist in memory." for the missing name once it has judged the
  // pictures before it, so the first failure is the one a loop of LoadImage calls meets.
  static std::size_t LoadImages(Map* const* maps, const std::string* names, std::size_t count, Slacker& pack);
  // Generates the texture name and, when a bitmap is held, uploads it to Target(). Depths
  // other than 24 and 32 bits are converted first (the held bitmap is replaced). The bitmap
  // stays held for callers that read its pixels; the others call ReleaseBitmap.
  void Upload();
  // Upload for effects whose texture coordinates leave 0 ... 1 and expect the picture to
  // repeat: a rectangle texture cannot, so a picture whose sides are not powers of two goes
  // up resampled to powers of two as a 2D texture instead (Target() is then GL_TEXTURE_2D).
  void UploadRepeating();
  // Drops the decoded pixels once the texture holds them. The size, Target() and the texture
  // stay; GetBitmap() is null from then on.
  void ReleaseBitmap();
  // Both sides are powers of two (a side of 1 does not count).
  bool IsPowerOfTwo() const;
  // GL_TEXTURE_2D for power-of-two pictures (and after UploadRepeating), the rectangle target
  // otherwise.
  std::uint32_t Target() const;
  // The texture coordinates of the picture's far corner on Target().
  TexCoordScale CoordinateScale() const;
  // Draws from this picture: enables Target() and disables the other target (a rectangle
  // texture that is enabled hides a 2D one). The texture is not bound.
  void EnableTarget() const;
  // Turns both texture targets off.
  static void DisableTargets();
  // The largest side a picture may have: GL_MAX_TEXTURE_SIZE when a GL context is current,
  // never above kMaxSide.
  static std::uint32_t MaxTextureSide();
  // Releases the bitmap and clears every field. The GL texture itself is left alone: the
  // rendering context may already be gone when maps are reset.
  void Reset();

  FIBITMAP* GetBitmap() const { return bitmap.get(); }
  const char* GetName() const { return name.c_str(); }
  std::uint32_t GetTexture() const { return texture; }
  // Picture size in pixels, as decoded (kept after ReleaseBitmap); 0 when nothing decoded.
  std::uint32_t GetWidth() const { return width; }
  std::uint32_t GetHeight() const { return height; }

  // Material tiling and rotation, written by the scene loader.
  double uTiling = 0.0;
  double vTiling = 0.0;
  double angle = 0.0;

 private:
  struct BitmapUnloader {
    void operator()(FIBITMAP* dib) const;
  };
  using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapUnloader>;

  void UploadAs(bool repeating);
  // Drops the bitmap and the size (LoadImage's first step).
  void Clear();
  // Takes a decoded picture (or none) as the map's, unless it exceeds maxSide, and the name.
  void Keep(BitmapPtr decoded, const char* fileName, std::uint32_t maxSide);

  BitmapPtr bitmap;
  std::string name;
  std::uint32_t texture = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool resampled = false;  // went up resampled to powers of two (UploadRepeating)
};
