// A decoded picture and its OpenGL texture.
//
// A Map decodes a picture with FreeImage, from a memory file of the pack or from disk, keeps
// the decoded bitmap and uploads it as a texture: a 2D texture when both sides are powers of
// two, a rectangle texture (addressed in pixels) otherwise, so any size shows without
// resampling. The scene loader also keeps a material map's tiling and rotation here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct FIBITMAP;
class Slacker;

class Map {
 public:
  static constexpr std::size_t kMaxNameLength = 2047;

  Map();
  ~Map();
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;

  // Decodes the picture called name: from the pack's memory file of that name when a pack is
  // given, else from disk. The format comes from the name's extension. A picture that cannot
  // be decoded leaves the bitmap empty without raising; a null name raises
  // "Map: Null filename.", a name the pack does not hold "Map: File does not exist in memory.".
  void LoadImage(const char* name, Slacker* pack);
  // Generates the texture name and, when a bitmap is held, uploads it to Target(). Depths
  // other than 24 and 32 bits are converted first (the held bitmap is replaced).
  void Upload();
  // Both sides are powers of two (a side of 1 does not count).
  bool IsPowerOfTwo() const;
  // GL_TEXTURE_2D for power-of-two pictures, the rectangle target otherwise.
  std::uint32_t Target() const;
  // Releases the bitmap and clears every field. The GL texture itself is left alone: the
  // rendering context may already be gone when maps are reset.
  void Reset();

  FIBITMAP* GetBitmap() const { return bitmap.get(); }
  const char* GetName() const { return name.c_str(); }
  std::uint32_t GetTexture() const { return texture; }
  // Picture size in pixels, 0 without a bitmap.
  std::uint32_t GetWidth() const;
  std::uint32_t GetHeight() const;

  // Material tiling and rotation, written by the scene loader.
  double uTiling = 0.0;
  double vTiling = 0.0;
  double angle = 0.0;

 private:
  struct BitmapUnloader {
    void operator()(FIBITMAP* dib) const;
  };
  using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapUnloader>;

  BitmapPtr bitmap;
  std::string name;
  std::uint32_t texture = 0;
};
