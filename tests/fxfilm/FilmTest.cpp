// The "Film" effect: which picture shows when, construction, the pack's pictures it refuses,
// and frames drawn into an 800 x 600 window with the 2.35:1 scope as the timeline composes a
// first block, read back and checked for each picture's colours, its orientation, the black
// bars and against reference pictures.
#include <FreeImage.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/Error.h"
#include "fxfilm/FXFilm.h"
#include "fxfilm/FilmFrames.h"
#include "fxgrid/GridTestUtil.h"
#include "resources/MapTestUtil.h"
#include "sequence/Registry.h"
#include "support/GlContext.h"
#include "timeline/Timeline.h"

namespace {

using gridtest::Bytes;
using gridtest::Picture;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kScopeY0 = 130, kScopeY1 = 470;  // the 800 x 340 scope
constexpr GLenum kRectangleTarget = 0x84F5;

TEST(FilmFrames, TwentyFourPicturesASecondRoundTheHundredAndThirty) {
  const struct {
    std::uint32_t ms, frame;
  } cases[] = {
      {0, 0},     {41, 0},    {42, 1},  // 42 x 0.024 = 1.008
      {1000, 24}, {5416, 129},          // 129.984
      {5417, 0},                        // 130.008: round again
      {5459, 1},  {10834, 0},           // 260.016
      {4294967295u, 5},                 // 103079215.08: no overflow at the end of the clock
  };
  for (const auto& c : cases) EXPECT_EQ(film::FrameAt(c.ms), c.frame) << c.ms << " ms";
}

TEST(FilmConstruction, NameLengthModesAndPictureNames) {
  // The registry makes it without a window, as the tools do.
  std::unique_ptr<FX> fx = CreateEffect("Film", " ", nullptr, nullptr);
  ASSERT_NE(fx, nullptr);
  EXPECT_STREQ(fx->GetName(), "Film");
  EXPECT_EQ(fx->GetLength(), 5400);
  EXPECT_EQ(fx->GetModeCount(), 1u);
  EXPECT_EQ(fx->GetMode(), 1u);
  fx->Render(1000);  // nothing to draw before Load, and nothing breaks
  EXPECT_EQ(static_cast<FXFilm&>(*fx).GetShownFrame(), -1);

  EXPECT_EQ(FXFilm::FrameName(1), "C:\\Trabalho\\democode\\zephkit\\fxfilm\\filmdust001.jpg");
  EXPECT_EQ(FXFilm::FrameName(42), "C:\\Trabalho\\democode\\zephkit\\fxfilm\\filmdust042.jpg");
  EXPECT_EQ(FXFilm::FrameName(130), "C:\\Trabalho\\democode\\zephkit\\fxfilm\\filmdust130.jpg");
}

// Picture i (0 ... 129) of a test film: its colour tells the index (red its last digit, green
// the others, steps well above the JPEG's error), the top half is bluer than the bottom one
// so a flipped picture shows.
gltest::Rgb FrameColour(int i, bool top) { return {30 + (i % 10) * 22, 30 + (i / 10) * 16, top ? 220 : 30}; }

Bytes FramePicture(int i, int w, int h) {
  return gridtest::MakeJpeg(
      [&](int, int y) {
        const gltest::Rgb c = FrameColour(i, y < h / 2);
        return gridtest::Rgb8{static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                              static_cast<std::uint8_t>(c.b)};
      },
      w, h);
}

// A grey (8-bit) JPEG: decoded as one byte a pixel.
Bytes GreyPicture(int w, int h, std::uint8_t value) {
  maptest::Bitmap dib(FreeImage_Allocate(w, h, 8));
  RGBQUAD* palette = FreeImage_GetPalette(dib.get());
  for (int k = 0; k < 256; ++k) palette[k].rgbRed = palette[k].rgbGreen = palette[k].rgbBlue = static_cast<BYTE>(k);
  for (int y = 0; y < h; ++y) std::fill_n(FreeImage_GetScanLine(dib.get(), y), w, value);
  return maptest::Encode(dib.get(), FIF_JPEG);
}

// The 130 pictures of a film of w x h.
PackEntries FilmPictures(int w, int h) {
  PackEntries entries;
  for (int i = 0; i < 130; ++i) entries.emplace_back(FXFilm::FrameName(i + 1), FramePicture(i, w, h));
  return entries;
}

class FilmFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEPH_REQUIRE_GL(gl);
    timeline.SetReleaseMode(true);
    timeline.SetScope(3, kWidth, kHeight);  // 800 x 340 at y = 130
    glPushAttrib(kSavedStateMask);
    pushed = true;
  }
  void TearDown() override {
    if (pushed) {
      glMatrixMode(GL_MODELVIEW);
      glPopAttrib();
    }
  }

  std::unique_ptr<FXFilm> NewEffect(const PackEntries& entries) {
    pack = OpenTempPack(entries);
    auto fx = std::make_unique<FXFilm>(nullptr, pack.get());
    fx->Load(nullptr);
    fx->SetStates();
    fx->SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
    return fx;
  }

  // One frame as the timeline draws a first block: whole window cleared, blending off.
  Picture Draw(FX& fx, std::uint32_t ms) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fx.Render(ms);
    Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.rgb = gl.Read(0, 0, kWidth, kHeight);
    return p;
  }
  static gltest::Rgb At(const Picture& p, int x, int y) {
    const std::uint8_t* px = p.At(x, y);
    return {px[0], px[1], px[2]};
  }
  // The picture fills the scope, upright, and nothing is drawn above or below it.
  static void ExpectFrameShown(const Picture& p, int frame, double scale = 1.0) {
    const auto scaled = [&](gltest::Rgb c) {
      return gltest::Rgb{int(c.r * scale + 0.5), int(c.g * scale + 0.5), int(c.b * scale + 0.5)};
    };
    for (int x : {4, 400, 795}) {
      const gltest::Rgb low = At(p, x, kScopeY0 + 40), high = At(p, x, kScopeY1 - 40);
      EXPECT_TRUE(gltest::Near(low, scaled(FrameColour(frame, false)), 7))
          << "frame " << frame << " bottom at x " << x << ": " << gltest::ToString(low);
      EXPECT_TRUE(gltest::Near(high, scaled(FrameColour(frame, true)), 7))
          << "frame " << frame << " top at x " << x << ": " << gltest::ToString(high);
    }
    EXPECT_EQ(gridtest::Count(p, kScopeY0, kScopeY1).litOutside, 0) << "the bars stay black";
  }

  gltest::GlContext gl{kWidth, kHeight};
  Timeline timeline;
  std::unique_ptr<Slacker> pack;
  bool pushed = false;
};

// The pack's pictures must all decode, at the first one's size, and 130 of them must fit in
// memory; a missing one fails with the pack's own error.
TEST_F(FilmFrame, PicturesTheFilmRefuses) {
  const struct {
    const char* what;
    int index;  // picture replaced (0 ... 129), or -1 for removed picture 57
    Bytes bytes;
    const char* error;
    bool alsoMissing = false;  // picture 57 removed as well
  } cases[] = {
      {"missing", -1, {}, "Map: File does not exist in memory."},
      {"not a picture", 3, Bytes(200, 7), "FXFilm: Error loading texture."},
      {"empty", 129, {}, "FXFilm: Error loading texture."},
      {"larger than the first", 100, FramePicture(100, 64, 32), "FXFilm: Error loading texture."},
      {"smaller than the first", 1, FramePicture(1, 16, 16), "FXFilm: Error loading texture."},
      {"claims 16000 x 16000", 0, maptest::ClaimedSizeJpeg(16000, 16000), "FXFilm: Error loading texture."},
      // 130 x 2048 x 2048 x 3 bytes is above the 1 GiB the film may keep.
      {"first of 2048 x 2048", 0, FramePicture(0, 2048, 2048), "FXFilm: Error loading texture."},
      // With two faults the one of the lower picture is reported, wherever the two are
      // (the pictures are decoded several at once).
      {"not a picture before the missing one", 40, Bytes(200, 7), "FXFilm: Error loading texture.", true},
      {"missing before a picture that is not one", 100, Bytes(200, 7), "Map: File does not exist in memory.", true},
      {"missing after a wrong size in its batch", 50, FramePicture(50, 16, 16), "FXFilm: Error loading texture.",
       true},
      {"missing after an empty first", 0, {}, "FXFilm: Error loading texture.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackEntries entries = FilmPictures(32, 32);
    if (c.index >= 0) entries[static_cast<std::size_t>(c.index)].second = c.bytes;
    if (c.index < 0 || c.alsoMissing) entries.erase(entries.begin() + 56);
    pack = OpenTempPack(entries);
    ASSERT_NE(pack, nullptr);
    FXFilm fx(nullptr, pack.get());
    try {
      fx.Load(nullptr);
      ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(fx.GetTexture(), 0u);
    fx.Render(0);  // nothing is drawn and nothing breaks
  }
}

// A Load that fails after one that worked leaves nothing to draw, not a half-replaced film.
TEST_F(FilmFrame, AFailedReloadDrawsNothing) {
  auto fx = NewEffect(FilmPictures(32, 32));
  ExpectFrameShown(Draw(*fx, 0), 0);
  pack->Close();  // the pack's memory is released after loading
  EXPECT_THROW(fx->Load(nullptr), Error);
  EXPECT_EQ(gridtest::Count(Draw(*fx, 0), 0, kHeight).litShare, 0.0);
}

// Live authoring: one picture changed in the pack is taken in place of the old one, the others
// staying; one that does not decode, or has another size, is refused and the old one kept.
TEST_F(FilmFrame, AChangedPictureIsTakenInPlace) {
  auto fx = NewEffect(FilmPictures(32, 32));
  Packfile* entry = pack->Find(FXFilm::FrameName(61));
  const Bytes other = FramePicture(7, 32, 32);
  entry->SetData(other.data(), other.size());
  EXPECT_TRUE(fx->ReloadEntry("c:\\trabalho\\democode\\zephkit\\fxfilm\\FILMDUST061.jpg"));
  ExpectFrameShown(Draw(*fx, 2500), 7);
  ExpectFrameShown(Draw(*fx, 2542), 61);
  EXPECT_FALSE(fx->ReloadEntry("C:\\elsewhere.jpg"));
  for (const Bytes& bad : {Bytes{'n', 'o'}, FramePicture(3, 16, 32)}) {
    entry->SetData(bad.data(), bad.size());
    EXPECT_THROW(fx->ReloadEntry(FXFilm::FrameName(61).c_str()), Error);
    ExpectFrameShown(Draw(*fx, 2500), 7);
  }
}

// Each time shows its picture, upright over the whole scope, for power-of-two pictures (a 2D
// texture addressed 0 ... 1) and others (a rectangle texture addressed in pixels).
TEST_F(FilmFrame, EachTimeShowsItsPictureOverTheScope) {
  const struct {
    int w, h;
  } sizes[] = {{32, 32}, {40, 24}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
    auto fx = NewEffect(FilmPictures(size.w, size.h));
    const GLuint texture = fx->GetTexture();
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(fx->GetFrame(129).Target(), size.w == 32 ? GL_TEXTURE_2D : kRectangleTarget);
    EXPECT_EQ(fx->GetFrame(0).GetBitmap(), nullptr) << "the decoded copy is not kept twice";
    EXPECT_EQ(fx->GetFrame(77).GetWidth(), static_cast<std::uint32_t>(size.w));
    const struct {
      std::uint32_t ms;
      int frame;
    } times[] = {{0, 0}, {41, 0}, {42, 1}, {2500, 60}, {5416, 129}, {5417, 0}, {7000, 38}};
    for (const auto& t : times) {
      SCOPED_TRACE(std::to_string(t.ms) + " ms");
      const Picture p = Draw(*fx, t.ms);
      EXPECT_EQ(fx->GetShownFrame(), t.frame);
      ExpectFrameShown(p, t.frame);
      // One texture, defined once at the pictures' size, takes every picture.
      GLint bound = 0, w = 0, h = 0;
      glGetIntegerv(size.w == 32 ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
      EXPECT_EQ(static_cast<GLuint>(bound), texture);
      const GLenum target = fx->GetFrame(0).Target();
      glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
      EXPECT_EQ(w, size.w);
      EXPECT_EQ(h, size.h);
      EXPECT_TRUE(glIsEnabled(target)) << "the target stays enabled";
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
}

// The picture is modulated by the effect's alpha: blended over black at 0.5 it shows at half
// its brightness. The model-view matrix is left as it was.
TEST_F(FilmFrame, AlphaModulatesThePicture) {
  auto fx = NewEffect(FilmPictures(32, 32));
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  fx->SetAlpha(0.5f);
  GLdouble before[16], after[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, before);
  ExpectFrameShown(Draw(*fx, 1000), 24, 0.5);
  glGetDoublev(GL_MODELVIEW_MATRIX, after);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(after[k], before[k]);
  glDisable(GL_BLEND);
}

// Grey JPEGs decode at one byte a pixel; they go up as the grey they are, not as three
// times their bytes.
TEST_F(FilmFrame, GreyPicturesShowGrey) {
  PackEntries entries;
  for (int i = 0; i < 130; ++i) entries.emplace_back(FXFilm::FrameName(i + 1), GreyPicture(24, 40, 60 + i));
  auto fx = NewEffect(entries);
  for (const auto& t : {std::pair<std::uint32_t, int>{0, 0}, {3000, 72}}) {
    const Picture p = Draw(*fx, t.first);
    const int v = 60 + t.second;
    EXPECT_TRUE(gltest::Near(At(p, 400, 300), gltest::Rgb{v, v, v}, 3)) << gltest::ToString(At(p, 400, 300));
    EXPECT_TRUE(gltest::Near(At(p, 10, kScopeY1 - 5), gltest::Rgb{v, v, v}, 3));
  }
}

// Reference frames of a film of scratched, dusty pictures.
TEST_F(FilmFrame, FramesMatchTheirReferences) {
  PackEntries entries;
  for (int i = 0; i < 130; ++i) {
    const auto dusty = [i](int x, int y) {
      const int scratch = (i * 37) % 120 + 4;
      const int dx = x - (i * 53) % 128, dy = y - (i * 29) % 64;
      if (std::abs(x - scratch) < 2) return gridtest::Rgb8{230, 220, 190};
      if (dx * dx + dy * dy < 40) return gridtest::Rgb8{20, 15, 10};
      const auto v = static_cast<std::uint8_t>(150 + (y * 40) / 64);
      return gridtest::Rgb8{v, static_cast<std::uint8_t>(v - 20), static_cast<std::uint8_t>(v - 50)};
    };
    entries.emplace_back(FXFilm::FrameName(i + 1), gridtest::MakeJpeg(dusty, 128, 64));
  }
  auto fx = NewEffect(entries);
  for (std::uint32_t ms : {0u, 42u, 3000u}) {
    const std::string name = "film_" + std::to_string(ms) + "ms";
    SCOPED_TRACE(name);
    const Picture frame = Draw(*fx, ms);
    EXPECT_EQ(gridtest::Count(frame, kScopeY0, kScopeY1).litOutside, 0);
    EXPECT_TRUE(gridtest::MatchesReference(frame, "fxfilm", name));
  }
}

}  // namespace
