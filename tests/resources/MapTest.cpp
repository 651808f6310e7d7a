// Map: decoding pictures from the pack and from disk, failures, and the texture upload
// (target, wrap, pixel layout, depth conversions) read back from a real GL context.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "resources/Map.h"
#include "resources/MapTestUtil.h"
#include "resources/Slacker.h"
#include "support/GlContext.h"

namespace {

using maptest::Bitmap;
using maptest::Bytes;
using maptest::Colour;
using maptest::Encode;
using maptest::Pattern;
using maptest::TestPack;

constexpr GLenum kRect = 0x84F5;

// "WxH.png": the entry name of a test picture of that size.
std::string SizeName(unsigned w, unsigned h) { return std::to_string(w) + "x" + std::to_string(h) + ".png"; }

// A pack of pattern pictures, one per case, named by SizeName.
template <class Case, std::size_t N>
std::vector<std::pair<std::string, Bytes>> PatternEntries(const Case (&cases)[N]) {
  std::vector<std::pair<std::string, Bytes>> entries;
  for (const Case& c : cases) entries.push_back({SizeName(c.w, c.h), Encode(Pattern(c.w, c.h).get(), FIF_PNG)});
  return entries;
}

std::string RaisedText(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

TEST(MapLoad, DecodesFromThePackWhateverTheCaseOfTheName) {
  const Bytes png = Encode(Pattern(640, 480).get(), FIF_PNG);
  TestPack pack({{"C:\\Demo\\Pics\\Intro.png", png}});
  Map map;
  map.LoadImage("c:\\demo\\pics\\INTRO.PNG", pack.get());
  ASSERT_NE(map.GetBitmap(), nullptr);
  EXPECT_EQ(map.GetWidth(), 640u);
  EXPECT_EQ(map.GetHeight(), 480u);
  EXPECT_STREQ(map.GetName(), "c:\\demo\\pics\\INTRO.PNG");
  EXPECT_EQ(map.GetTexture(), 0u);  // nothing uploaded yet
}

TEST(MapLoad, LoadingTheSameEntryTwiceDecodesFromTheStartBothTimes) {
  TestPack pack({{"a.png", Encode(Pattern(33, 17).get(), FIF_PNG)}, {"b.jpg", Encode(Pattern(8, 8).get(), FIF_JPEG)}});
  Map map;
  for (const char* name : {"a.png", "b.jpg", "a.png", "a.png"}) {
    map.LoadImage(name, pack.get());
    ASSERT_NE(map.GetBitmap(), nullptr) << name;
  }
  EXPECT_EQ(map.GetWidth(), 33u);
  // The pixels survive the round trip, so the second decode read the whole entry.
  RGBQUAD q;
  ASSERT_TRUE(FreeImage_GetPixelColor(map.GetBitmap(), 5, 9, &q));
  EXPECT_EQ(q.rgbRed, maptest::PatternColour(5, 9).r);
  EXPECT_EQ(q.rgbGreen, maptest::PatternColour(5, 9).g);
}

TEST(MapLoad, UndecodablePicturesLeaveAnEmptyMapWithoutRaising) {
  const Bytes png = Encode(Pattern(64, 64).get(), FIF_PNG);
  Bytes jpeg = Encode(Pattern(64, 64).get(), FIF_JPEG);
  ASSERT_GT(jpeg.size(), 200u);
  Bytes corruptJpeg = jpeg;
  for (std::size_t i = 20; i < corruptJpeg.size(); i += 3) corruptJpeg[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes truncatedPng(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  const Bytes truncatedJpeg(jpeg.begin(), jpeg.begin() + 100);

  TestPack pack({{"corrupt.jpg", corruptJpeg},
                 {"truncated.png", truncatedPng},
                 {"truncated.jpg", truncatedJpeg},
                 {"empty.png", Bytes{}},
                 {"noext", png},           // the format comes from the name only
                 {"pic.dat", png},
                 {"png-named.jpg", png}});  // a PNG under a JPEG name goes to the JPEG decoder
  for (const char* name : {"corrupt.jpg", "truncated.png", "truncated.jpg", "empty.png", "noext", "pic.dat",
                           "png-named.jpg"}) {
    Map map;
    map.LoadImage("truncated.png", pack.get());  // an older bitmap is released first
    EXPECT_NO_THROW(map.LoadImage(name, pack.get())) << name;
    EXPECT_EQ(map.GetBitmap(), nullptr) << name;
    EXPECT_STREQ(map.GetName(), name);
  }
}

TEST(MapLoad, FailuresRaiseTheirTexts) {
  TestPack pack({{"a.png", Encode(Pattern(4, 4).get(), FIF_PNG)}});
  Map map;
  EXPECT_EQ(RaisedText([&] { map.LoadImage(nullptr, pack.get()); }), "Map: Null filename.");
  EXPECT_EQ(RaisedText([&] { map.LoadImage(nullptr, nullptr); }), "Map: Null filename.");
  EXPECT_EQ(RaisedText([&] { map.LoadImage("missing.png", pack.get()); }), "Map: File does not exist in memory.");
}

// Many pictures loaded at once (decoded on worker threads) end exactly as one LoadImage call
// each would leave them, and only up to the first name the pack does not hold: the lookups
// are made in order, the maps after the missing name keep what they had.
TEST(MapLoad, LoadImagesEndsAsLoadImageDoesUpToTheFirstMissingName) {
  std::vector<std::pair<std::string, Bytes>> entries;
  std::vector<std::string> names;
  for (unsigned i = 0; i < 40; ++i) {
    const unsigned w = 8 + i % 7, h = 5 + i % 5;
    std::string name = "Pic" + std::to_string(i) + (i % 2 ? ".jpg" : ".png");
    Bytes bytes = Encode(Pattern(w, h, i % 3 ? 24 : 32).get(), i % 2 ? FIF_JPEG : FIF_PNG);
    if (i % 9 == 4) bytes.resize(bytes.size() / 2);  // damaged: decodes to nothing
    if (i == 20) name = "pic20.dat";                 // a format that is not decoded
    entries.push_back({name, bytes});
    names.push_back(i % 4 ? name : "PIC" + name.substr(3));  // looked up in another case
  }
  names.insert(names.begin() + 33, "missing.png");
  TestPack pack(entries);
  std::vector<std::string> heard;
  pack->SetFindObserver([&heard](const Packfile& entry) { heard.push_back(entry.GetName()); });

  std::vector<Map> maps(names.size());
  std::vector<Map*> targets;
  for (Map& m : maps) {
    m.LoadImage("Pic1.jpg", pack.get());  // what was there before
    targets.push_back(&m);
  }
  heard.clear();
  EXPECT_EQ(Map::LoadImages(targets.data(), names.data(), names.size(), *pack.get()), 33u);
  ASSERT_EQ(heard.size(), 33u);
  for (std::size_t i = 0; i < 33; ++i) EXPECT_EQ(FoldEntryName(heard[i]), FoldEntryName(names[i]));

  for (std::size_t i = 0; i < 33; ++i) {
    SCOPED_TRACE(names[i]);
    Map serial;
    serial.LoadImage(names[i].c_str(), pack.get());
    EXPECT_STREQ(maps[i].GetName(), serial.GetName());
    EXPECT_EQ(maps[i].GetWidth(), serial.GetWidth());
    EXPECT_EQ(maps[i].GetHeight(), serial.GetHeight());
    ASSERT_EQ(maps[i].GetBitmap() == nullptr, serial.GetBitmap() == nullptr);
    if (!serial.GetBitmap()) continue;
    FIBITMAP* a = maps[i].GetBitmap();
    FIBITMAP* b = serial.GetBitmap();
    ASSERT_EQ(FreeImage_GetBPP(a), FreeImage_GetBPP(b));
    ASSERT_EQ(FreeImage_GetPitch(a), FreeImage_GetPitch(b));
    EXPECT_EQ(0, std::memcmp(FreeImage_GetBits(a), FreeImage_GetBits(b),
                             static_cast<std::size_t>(FreeImage_GetPitch(a)) * FreeImage_GetHeight(a)));
  }
  EXPECT_EQ(maps[33].GetBitmap(), nullptr);  // emptied, as LoadImage empties it before it raises
  EXPECT_EQ(maps[33].GetWidth(), 0u);
  for (std::size_t i = 34; i < maps.size(); ++i) {
    EXPECT_STREQ(maps[i].GetName(), "Pic1.jpg");
    EXPECT_NE(maps[i].GetBitmap(), nullptr);
  }
  // Every name held: all are loaded.
  names.erase(names.begin() + 33);
  EXPECT_EQ(Map::LoadImages(targets.data(), names.data(), names.size(), *pack.get()), names.size());
  EXPECT_STREQ(maps[39].GetName(), names[39].c_str());
}

// Peak resident memory of this process so far, in megabytes.
long PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A few hundred bytes of JPEG whose header claims 16 000 x 16 000 would decode into 768 MB
// (and more once uploaded): it is refused from its header, before any pixel is decoded, from
// the pack and from disk alike, as a picture that cannot be loaded.
TEST(MapLoad, AHeaderClaimingAHugeSizeIsRefusedBeforeDecoding) {
  const Bytes hostile = maptest::ClaimedSizeJpeg(16000, 16000);
  ASSERT_FALSE(hostile.empty());
  ASSERT_LT(hostile.size(), 2048u);
  {  // the file does claim that size
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(hostile.data()), static_cast<DWORD>(hostile.size()));
    Bitmap header(FreeImage_LoadFromMemory(FIF_JPEG, memory, FIF_LOAD_NOPIXELS));
    FreeImage_CloseMemory(memory);
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(FreeImage_GetWidth(header.get()), 16000u);
    ASSERT_EQ(FreeImage_GetHeight(header.get()), 16000u);
  }
  TestPack pack({{"huge.jpg", hostile}, {"small.png", Encode(Pattern(8, 8).get(), FIF_PNG)}});
  packtest::ScratchDir dir;
  const std::string path = dir / "huge.jpg";
  packtest::WriteFile(path, hostile);

  const long before = PeakMegabytes();
  Map map;
  map.LoadImage("small.png", pack.get());  // an older picture goes with its size
  EXPECT_NO_THROW(map.LoadImage("huge.jpg", pack.get()));
  EXPECT_EQ(map.GetBitmap(), nullptr);
  EXPECT_EQ(map.GetWidth(), 0u);
  EXPECT_EQ(map.GetHeight(), 0u);
  EXPECT_STREQ(map.GetName(), "huge.jpg");
  Map fromDisk;
  EXPECT_NO_THROW(fromDisk.LoadImage(path.c_str(), nullptr));
  EXPECT_EQ(fromDisk.GetBitmap(), nullptr);
  EXPECT_LT(PeakMegabytes() - before, 100) << "the claimed size was allocated";
}

// The limits are the largest texture side (16 384 without a GL context) and 8192 x 8192
// pixels in all: a picture of exactly that side decodes, one pixel more on either side does
// not, nor does a picture of more pixels with both sides within the limit. (The refused
// ones are headers alone.)
TEST(MapLoad, PicturesBeyondTheLimitsAreRefused) {
  const std::uint32_t side = Map::MaxTextureSide();
  ASSERT_GE(side, 64u);
  ASSERT_LE(side, Map::kMaxSide);
  const auto tall = static_cast<std::uint16_t>(Map::kMaxPixels / side + 1);  // side x tall is one row too many
  const auto over = static_cast<std::uint16_t>(side + 1);
  struct Case {
    std::string name;
    Bytes file;
    std::uint32_t w;  // 0: refused
  };
  const Case cases[] = {
      {"wide.png", Encode(Pattern(side, 2).get(), FIF_PNG), side},
      {"high.png", Encode(Pattern(2, side).get(), FIF_PNG), 2},
      {"wider.jpg", maptest::ClaimedSizeJpeg(over, 2), 0},
      {"higher.jpg", maptest::ClaimedSizeJpeg(2, over), 0},
      {"large.jpg", maptest::ClaimedSizeJpeg(static_cast<std::uint16_t>(side), tall), 0},
      {"larger.jpg", maptest::ClaimedSizeJpeg(tall, static_cast<std::uint16_t>(side)), 0},
  };
  std::vector<std::pair<std::string, Bytes>> entries;
  for (const Case& c : cases) entries.push_back({c.name, c.file});
  TestPack pack(entries);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map map;
    map.LoadImage(c.name.c_str(), pack.get());
    EXPECT_EQ(map.GetBitmap() != nullptr, c.w != 0);
    EXPECT_EQ(map.GetWidth(), c.w);
  }
}

TEST(MapLoad, DecodesFromDiskWithoutAPack) {
  packtest::ScratchDir dir;
  const std::string path = dir / "disk.png";
  packtest::WriteFile(path, Encode(Pattern(20, 10).get(), FIF_PNG));
  Map map;
  map.LoadImage(path.c_str(), nullptr);
  ASSERT_NE(map.GetBitmap(), nullptr);
  EXPECT_EQ(map.GetWidth(), 20u);
  map.LoadImage((dir / "absent.png").c_str(), nullptr);
  EXPECT_EQ(map.GetBitmap(), nullptr);
}

TEST(MapLoad, PowerOfTwoSidesChooseTheTarget) {
  struct Case {
    unsigned w, h;
    bool pot;
  };
  const Case cases[] = {{256, 128, true}, {2, 2, true}, {640, 480, false}, {1, 256, false},
                        {256, 1, false},  {1, 1, false}, {512, 96, false}, {4096, 2, true}};
  TestPack pack(PatternEntries(cases));
  for (const Case& c : cases) {
    Map map;
    const std::string name = SizeName(c.w, c.h);
    map.LoadImage(name.c_str(), pack.get());
    ASSERT_NE(map.GetBitmap(), nullptr) << name;
    EXPECT_EQ(map.IsPowerOfTwo(), c.pot) << name;
    EXPECT_EQ(map.Target(), c.pot ? static_cast<std::uint32_t>(GL_TEXTURE_2D) : kRect) << name;
  }
  Map empty;
  EXPECT_FALSE(empty.IsPowerOfTwo());
}

TEST(MapLoad, ResetClearsEveryField) {
  TestPack pack({{"a.png", Encode(Pattern(4, 4).get(), FIF_PNG)}});
  Map map;
  map.LoadImage("a.png", pack.get());
  map.uTiling = 2.0;
  map.vTiling = 3.0;
  map.angle = 0.5;
  map.Reset();
  EXPECT_EQ(map.GetBitmap(), nullptr);
  EXPECT_STREQ(map.GetName(), "");
  EXPECT_EQ(map.uTiling, 0.0);
  EXPECT_EQ(map.vTiling, 0.0);
  EXPECT_EQ(map.angle, 0.0);
  EXPECT_EQ(map.GetTexture(), 0u);
}

// ---- upload, on a GL context ----

GLint TexParameter(GLenum target, GLenum name) {
  GLint v = 0;
  glGetTexParameteriv(target, name, &v);
  return v;
}

GLint LevelParameter(GLenum target, GLenum name) {
  GLint v = 0;
  glGetTexLevelParameteriv(target, 0, name, &v);
  return v;
}

// The texture's texels as RGBA, rows bottom first.
std::vector<std::uint8_t> Texels(GLenum target, unsigned w, unsigned h) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

class MapUpload : public ::testing::Test {
 protected:
  gltest::GlContext gl{32, 32};
};

TEST_F(MapUpload, TargetWrapAndPixelsFollowTheSize) {
  ZEPH_REQUIRE_GL(gl);
  struct Case {
    unsigned w, h;
    GLenum target;
    GLint wrap;
  };
  // 5 x 3 rows are padded to 4 bytes, so a wrong row length would shift every row.
  const Case cases[] = {{256, 128, GL_TEXTURE_2D, GL_REPEAT},
                        {640, 480, kRect, GL_CLAMP},
                        {1, 256, kRect, GL_CLAMP},
                        {5, 3, kRect, GL_CLAMP}};
  TestPack pack(PatternEntries(cases));

  for (const Case& c : cases) {
    SCOPED_TRACE(SizeName(c.w, c.h));
    Map map;
    map.LoadImage(SizeName(c.w, c.h).c_str(), pack.get());
    map.Upload();
    ASSERT_NE(map.GetTexture(), 0u);
    ASSERT_EQ(map.Target(), c.target);
    glBindTexture(c.target, map.GetTexture());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(TexParameter(c.target, GL_TEXTURE_WRAP_S), c.wrap);
    EXPECT_EQ(TexParameter(c.target, GL_TEXTURE_WRAP_T), c.wrap);
    EXPECT_EQ(TexParameter(c.target, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(TexParameter(c.target, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(LevelParameter(c.target, GL_TEXTURE_WIDTH), static_cast<GLint>(c.w));
    EXPECT_EQ(LevelParameter(c.target, GL_TEXTURE_HEIGHT), static_cast<GLint>(c.h));
    EXPECT_EQ(LevelParameter(c.target, GL_TEXTURE_INTERNAL_FORMAT), 3);  // bytes per pixel
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(env, GL_MODULATE);

    // Texel (x, y) is picture pixel (x, y) counted from the bottom: t = 0 is the bottom row.
    const std::vector<std::uint8_t> texels = Texels(c.target, c.w, c.h);
    int wrong = 0;
    for (unsigned y = 0; y < c.h; ++y)
      for (unsigned x = 0; x < c.w; ++x) {
        const Colour want = maptest::PatternColour(x, y);
        const std::uint8_t* t = &texels[(static_cast<std::size_t>(y) * c.w + x) * 4];
        if (t[0] != want.r || t[1] != want.g || t[2] != want.b || t[3] != 255) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Pictures of every depth: 24 and 32 bits go up as they are, others are converted to 24 bits,
// or to 32 when they carry alpha.
TEST_F(MapUpload, DepthsAreConvertedTo24Or32Bits) {
  ZEPH_REQUIRE_GL(gl);
  const Bitmap rgb = Pattern(6, 4);
  const Bitmap rgba = Pattern(6, 4, 32);
  struct Case {
    const char* name;
    Bitmap dib;
    FREE_IMAGE_FORMAT format;
    unsigned bpp;  // of the held bitmap after Upload
    bool alpha;
  };
  std::vector<Case> cases;
  cases.push_back({"grey8.png", Bitmap(FreeImage_ConvertToGreyscale(rgb.get())), FIF_PNG, 24, false});
  cases.push_back({"palette8.bmp", Bitmap(FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT)), FIF_BMP, 24, false});
  cases.push_back({"palette4.bmp", Bitmap(FreeImage_ConvertTo4Bits(rgb.get())), FIF_BMP, 24, false});
  cases.push_back({"mono1.png", Bitmap(FreeImage_Threshold(rgb.get(), 128)), FIF_PNG, 24, false});
  cases.push_back({"rgb16.bmp", Bitmap(FreeImage_ConvertTo16Bits565(rgb.get())), FIF_BMP, 24, false});
  cases.push_back({"rgb24.png", Bitmap(FreeImage_Clone(rgb.get())), FIF_PNG, 24, false});
  cases.push_back({"rgba32.png", Bitmap(FreeImage_Clone(rgba.get())), FIF_PNG, 32, true});
  cases.push_back({"rgb48.png", Bitmap(FreeImage_ConvertToType(rgb.get(), FIT_RGB16)), FIF_PNG, 24, false});
  cases.push_back({"rgba64.png", Bitmap(FreeImage_ConvertToType(rgba.get(), FIT_RGBA16)), FIF_PNG, 32, true});
  cases.push_back({"grey16.png", Bitmap(FreeImage_ConvertToUINT16(rgb.get())), FIF_PNG, 24, false});

  std::vector<std::pair<std::string, Bytes>> entries;
  for (const Case& c : cases) {
    ASSERT_NE(c.dib, nullptr) << c.name;
    const Bytes file = Encode(c.dib.get(), c.format);
    ASSERT_FALSE(file.empty()) << c.name;
    entries.push_back({c.name, file});
  }
  TestPack pack(entries);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map map;
    map.LoadImage(c.name, pack.get());
    ASSERT_NE(map.GetBitmap(), nullptr);
    map.Upload();
    ASSERT_NE(map.GetTexture(), 0u);
    EXPECT_EQ(FreeImage_GetImageType(map.GetBitmap()), FIT_BITMAP);
    EXPECT_EQ(FreeImage_GetBPP(map.GetBitmap()), c.bpp);
    glBindTexture(kRect, map.GetTexture());
    EXPECT_EQ(LevelParameter(kRect, GL_TEXTURE_WIDTH), 6);
    EXPECT_EQ(LevelParameter(kRect, GL_TEXTURE_INTERNAL_FORMAT), c.alpha ? 4 : 3);

    // The texels are the converted bitmap's pixels.
    const std::vector<std::uint8_t> texels = Texels(kRect, 6, 4);
    int wrong = 0;
    for (unsigned y = 0; y < 4; ++y)
      for (unsigned x = 0; x < 6; ++x) {
        RGBQUAD q{};
        FreeImage_GetPixelColor(map.GetBitmap(), x, y, &q);
        const std::uint8_t* t = &texels[(y * 6 + x) * 4];
        const int alpha = c.alpha ? q.rgbReserved : 255;
        if (t[0] != q.rgbRed || t[1] != q.rgbGreen || t[2] != q.rgbBlue || t[3] != alpha) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }

  // A 32-bit picture keeps its alpha channel.
  Map map;
  map.LoadImage("rgba32.png", pack.get());
  map.Upload();
  glBindTexture(kRect, map.GetTexture());
  const std::vector<std::uint8_t> texels = Texels(kRect, 6, 4);
  EXPECT_EQ(texels[(2 * 6 + 3) * 4 + 3], maptest::PatternColour(3, 2).a);
  // A 24-bit conversion of a palette picture holds the palette's colours.
  Map palette;
  palette.LoadImage("grey8.png", pack.get());
  palette.Upload();
  RGBQUAD q{};
  FreeImage_GetPixelColor(palette.GetBitmap(), 1, 1, &q);
  EXPECT_EQ(q.rgbRed, q.rgbGreen);
  EXPECT_EQ(q.rgbGreen, q.rgbBlue);
}

// With a context current the limit is also the implementation's own.
TEST_F(MapUpload, TheLargestSideFollowsTheContext) {
  ZEPH_REQUIRE_GL(gl);
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  ASSERT_GT(limit, 0);
  EXPECT_EQ(Map::MaxTextureSide(), std::min<std::uint32_t>(static_cast<std::uint32_t>(limit), Map::kMaxSide));
}

// Once the texture holds the picture the decoded copy can go: the size, the target, the
// coordinate scale and the texture stay. EnableTarget turns on the picture's own target
// and turns the other off.
TEST_F(MapUpload, ReleasingTheBitmapKeepsTheTextureAndItsUnits) {
  ZEPH_REQUIRE_GL(gl);
  struct Case {
    unsigned w, h;
    GLenum target;
    float s, t;
  };
  const Case cases[] = {{64, 32, GL_TEXTURE_2D, 1.0f, 1.0f}, {320, 200, kRect, 320.0f, 200.0f}, {1, 256, kRect, 1.0f, 256.0f}};
  TestPack pack(PatternEntries(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(SizeName(c.w, c.h));
    Map map;
    map.LoadImage(SizeName(c.w, c.h).c_str(), pack.get());
    map.Upload();
    map.ReleaseBitmap();
    EXPECT_EQ(map.GetBitmap(), nullptr);
    EXPECT_EQ(map.GetWidth(), c.w);
    EXPECT_EQ(map.GetHeight(), c.h);
    EXPECT_EQ(map.Target(), c.target);
    EXPECT_EQ(map.CoordinateScale().s, c.s);
    EXPECT_EQ(map.CoordinateScale().t, c.t);
    glBindTexture(c.target, map.GetTexture());
    const std::vector<std::uint8_t> texels = Texels(c.target, c.w, c.h);
    const Colour corner = maptest::PatternColour(c.w - 1, c.h - 1);
    const std::uint8_t* t = &texels[(static_cast<std::size_t>(c.h - 1) * c.w + c.w - 1) * 4];
    EXPECT_EQ(t[0], corner.r);
    EXPECT_EQ(t[2], corner.b);

    const GLenum other = c.target == GL_TEXTURE_2D ? kRect : GL_TEXTURE_2D;
    glEnable(other);
    map.EnableTarget();
    EXPECT_TRUE(glIsEnabled(c.target));
    EXPECT_FALSE(glIsEnabled(other));
    Map::DisableTargets();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(kRect));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A repeating upload must be 2D: a picture whose sides are not powers of two goes up
// resampled to the next powers of two, with GL_REPEAT; the held bitmap stays as decoded.
TEST_F(MapUpload, RepeatingUploadsAre2D) {
  ZEPH_REQUIRE_GL(gl);
  struct Case {
    unsigned w, h, texW, texH;
  };
  const Case cases[] = {{320, 200, 512, 256}, {64, 32, 64, 32}, {1, 100, 1, 128}};
  for (const Case& c : cases) {
    const std::string name = SizeName(c.w, c.h);
    SCOPED_TRACE(name);
    TestPack pack({{name, Encode(maptest::Solid(c.w, c.h, Colour{10, 200, 90}).get(), FIF_PNG)}});
    Map map;
    map.LoadImage(name.c_str(), pack.get());
    map.UploadRepeating();
    EXPECT_EQ(map.Target(), static_cast<std::uint32_t>(GL_TEXTURE_2D));
    EXPECT_EQ(map.CoordinateScale().s, 1.0f);
    EXPECT_EQ(map.GetWidth(), c.w);
    ASSERT_NE(map.GetBitmap(), nullptr);
    EXPECT_EQ(FreeImage_GetWidth(map.GetBitmap()), c.w);
    glBindTexture(GL_TEXTURE_2D, map.GetTexture());
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), static_cast<GLint>(c.texW));
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), static_cast<GLint>(c.texH));
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    const std::vector<std::uint8_t> texels = Texels(GL_TEXTURE_2D, c.texW, c.texH);
    EXPECT_EQ(texels[texels.size() / 2 + 1], 200);  // green of a middle texel
    // A plain upload of the same picture is a rectangle again.
    map.LoadImage(name.c_str(), pack.get());
    map.Upload();
    EXPECT_EQ(map.Target(), c.w == c.texW && c.h == c.texH && c.w > 1 ? static_cast<std::uint32_t>(GL_TEXTURE_2D) : kRect);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MapUpload, WithoutABitmapOnlyTheTextureNameIsMade) {
  ZEPH_REQUIRE_GL(gl);
  TestPack pack({{"broken.png", Bytes{1, 2, 3}}});
  Map map;
  map.LoadImage("broken.png", pack.get());
  ASSERT_EQ(map.GetBitmap(), nullptr);
  map.Upload();
  EXPECT_NE(map.GetTexture(), 0u);
  Map other;
  other.Upload();
  EXPECT_NE(other.GetTexture(), 0u);
  EXPECT_NE(other.GetTexture(), map.GetTexture());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
