// zephkit daw, run as a real program: pictures -> video -> pictures, the header report, and
// refused pictures, options and damaged videos.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../resources/PackTestUtil.h"
#include "ToolRun.h"

using namespace packtest;
using namespace tooltest;

namespace {

using BitmapPtr = std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)>;

// A 24-bit picture of random colours, saved as PNG; its pixels (rows top first, RGB) returned.
Bytes WritePicture(const std::string& path, int w, int h, unsigned seed) {
  // The deleter is FreeImage_Unload, so the bitmap is freed on every way out of the function. The
  // generator is seeded by the caller, and the same seed gives the same picture on each run.
  BitmapPtr dib(FreeImage_Allocate(w, h, 24), FreeImage_Unload);
  std::mt19937 random(seed);
  Bytes rgb;
  for (int y = h - 1; y >= 0; --y) {  // FreeImage's scan line 0 is the bottom row
    BYTE* line = FreeImage_GetScanLine(dib.get(), y);
    for (int x = 0; x < w; ++x) {
      // Three bytes a pixel, counted from the start of this scan line, so padding at a line's end
      // never gets into the result. The FI_RGBA constants hide the channel order, which differs
      // between platforms.
      BYTE* p = line + 3 * x;
      p[FI_RGBA_RED] = static_cast<BYTE>(random());
      // With 16 rows green runs from 0 at the bottom to 120 at the top. The values stay distinct
      // up to 32 rows (31 * 8 = 248); a taller picture would wrap round.
      p[FI_RGBA_GREEN] = static_cast<BYTE>(y * 8);  // rows tell top from bottom
      p[FI_RGBA_BLUE] = static_cast<BYTE>(random());
      rgb.insert(rgb.end(), {p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE]});
    }
  }
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns Bytes.
  EXPECT_TRUE(FreeImage_Save(FIF_PNG, dib.get(), path.c_str(), 0));
  return rgb;
}

// A PNG file's pixels, rows top first, RGB.
Bytes ReadPicture(const std::string& path, int& w, int& h) {
  BitmapPtr dib(FreeImage_Load(FIF_PNG, path.c_str(), 0), FreeImage_Unload);
  // An unreadable file leaves w and h as the caller set them and returns no pixels, so callers
  // should start both at zero and check the size.
  if (!dib) return {};
  // Whatever depth the PNG was saved in, the loop below can then step three bytes a pixel.
  BitmapPtr rgb(FreeImage_ConvertTo24Bits(dib.get()), FreeImage_Unload);
  w = static_cast<int>(FreeImage_GetWidth(rgb.get()));
  h = static_cast<int>(FreeImage_GetHeight(rgb.get()));
  Bytes out;
  for (int y = h - 1; y >= 0; --y) {
    const BYTE* line = FreeImage_GetScanLine(rgb.get(), y);
    for (int x = 0; x < w; ++x)
      out.insert(out.end(), {line[3 * x + FI_RGBA_RED], line[3 * x + FI_RGBA_GREEN], line[3 * x + FI_RGBA_BLUE]});
  }
  return out;
}

// gtest builds a new fixture object for each test, so each one works in its own scratch directory.
// A fatal failure in SetUp keeps the test body from running, so a missing tool is reported once
// and not as a string of failed runs.
class ZephkitDaw : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kTool)) << kTool << " is not built"; }
  ScratchDir dir;
};

TEST_F(ZephkitDaw, PicturesComeBackFromTheVideoWithinOneStep) {
  // Different seeds give the two frames different pixels, so frames decoded in the wrong order
  // would fail the comparison below.
  const Bytes first = WritePicture(dir / "a.png", 32, 16, 1);
  const Bytes second = WritePicture(dir / "b.png", 32, 16, 2);
  ToolRun r = Zephkit(dir, {"daw", "encode", "-o", dir / "v.daw", "--tag", "demo", dir / "a.png", dir / "b.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");

  r = Zephkit(dir, {"daw", "info", dir / "v.daw"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Cutting at "frame" plus a tab keeps the "frames" line in the header part, since an "s" follows
  // the word there.
  EXPECT_EQ(r.out.substr(0, r.out.find("frame\t")), "tag\tdemo\nframes\t2\nwidth\t32\nheight\t16\n");
  // The frame lines give the channel sizes, which add up to the file's size.
  std::size_t total = 16, lines = 0;
  for (std::size_t at = r.out.find("frame\t"); at != std::string::npos; at = r.out.find("frame\t", at + 1), ++lines) {
    unsigned index = 0, s0 = 0, s1 = 0, s2 = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "frame\t%u\t%u\t%u\t%u", &index, &s0, &s1, &s2), 4);
    // The counter moves on only after the loop body, so it is also the index expected here: frames
    // are listed from 0 without gaps.
    EXPECT_EQ(index, lines);
    // Each frame takes 12 bytes beside its three channels, after 16 bytes at the start of the
    // file. Two frames therefore come to 16 + 2 * 12 = 40 bytes plus the six channel sizes.
    total += 12 + s0 + s1 + s2;
  }
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(total, std::filesystem::file_size(dir / "v.daw"));

  for (int frame = 0; frame < 2; ++frame) {
    const std::string out = dir / ("f" + std::to_string(frame) + ".png");
    r = Zephkit(dir, {"daw", "decode", dir / "v.daw", "--frame", std::to_string(frame), "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");  // not even the decoder's size line
    int w = 0, h = 0;
    const Bytes decoded = ReadPicture(out, w, h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    const Bytes& original = frame == 0 ? first : second;
    // Fatal, because the loop below indexes the original by the decoded size.
    ASSERT_EQ(decoded.size(), original.size());
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so 3 - 5 gives -2 and counts as 2
    // instead of wrapping.
    for (std::size_t i = 0; i < decoded.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - original[i]));
    EXPECT_LE(worst, 1) << "frame " << frame;
  }

  // Keeping a tenth of the coefficients makes a smaller file of the same frames.
  r = Zephkit(dir, {"daw", "encode", "-o", dir / "small.daw", "--keep", "0.1", dir / "a.png", dir / "b.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(std::filesystem::file_size(dir / "small.daw"), std::filesystem::file_size(dir / "v.daw"));
}

TEST_F(ZephkitDaw, RefusalsExplainThemselvesAndWriteNothing) {
  WritePicture(dir / "a.png", 16, 16, 1);
  // 12 is not a power of two, while big.png has two valid sides and is refused only for differing
  // from a.png.
  WritePicture(dir / "odd.png", 12, 16, 2);
  WritePicture(dir / "big.png", 32, 16, 3);
  ASSERT_EQ(Zephkit(dir, {"daw", "encode", "-o", dir / "v.daw", dir / "a.png"}).status, 0);
  Bytes file = ReadFile(dir / "v.daw");
  // Five bytes off the end leave the header whole and the last frame's data short.
  WriteFile(dir / "cut.daw", Bytes(file.begin(), file.end() - 5));
  Bytes lying = file;
  lying[16] = lying[17] = lying[18] = 0xFF;  // the first channel claims ~16 MB
  WriteFile(dir / "lying.daw", lying);
  Bytes damaged = file;
  // The length in bytes 16 to 19 stays as it was, so the file still loads and the expected failure
  // comes from the decompressor, not from LoadDAW.
  damaged[20] ^= 0xFF;
  damaged[21] ^= 0x5A;
  WriteFile(dir / "damaged.daw", damaged);

  // Status 1 goes with input that cannot be used and 2 with a wrong command line. The message only
  // has to occur somewhere in standard error, so a case may quote just the part that matters.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"daw", "encode", "-o", dir / "out", dir / "odd.png"}, 1, "12x16; both sides must be powers of two"},
      {{"daw", "encode", "-o", dir / "out", dir / "a.png", dir / "big.png"}, 1, "every picture must be 16x16"},
      {{"daw", "encode", "-o", dir / "out", dir / "missing.png"}, 1, "cannot read the picture"},
      {{"daw", "encode", "-o", dir / "out", "--keep", "0", dir / "a.png"}, 2, "--keep needs a fraction"},
      {{"daw", "encode", "-o", dir / "out", "--tag", "toolong", dir / "a.png"}, 2, "at most four characters"},
      {{"daw", "decode", dir / "cut.daw", "--frame", "0", "-o", dir / "out.png"}, 1,
       "zephkit: " + dir / "cut.daw" + ": LoadDAW: Frame data"},
      {{"daw", "decode", dir / "lying.daw", "--frame", "0", "-o", dir / "out.png"}, 1,
       "zephkit: " + dir / "lying.daw" + ": LoadDAW: Frame data"},
      {{"daw", "decode", dir / "damaged.daw", "--frame", "0", "-o", dir / "out.png"}, 1,
       "zephkit: LZO: Error decompressing data."},
      {{"daw", "decode", dir / "none.daw", "--frame", "0", "-o", dir / "out.png"}, 1,
       "zephkit: " + dir / "none.daw" + ": LoadDAW: File not found. (No such file or directory)\n"},
      {{"daw", "info", dir.path.string()}, 1,
       "zephkit: " + dir.path.string() + ": LoadDAW: File not found. (Is a directory)\n"},
      {{"daw", "decode", dir / "v.daw", "--frame", "1", "-o", dir / "out.png"}, 1,
       "no frame 1 (the video has 1 frame)"},
      {{"daw", "decode", dir / "v.daw", "-o", dir / "out.png"}, 2, "--frame needs a frame number"},
      {{"daw", "decode", dir / "v.daw", "--frame", "0", "-o", dir / "out"}, 2, "-o wants a .png or .jpg file"},
      {{"daw", "info"}, 2, "no video given"},
      {{"daw", "play"}, 2, "unknown action"},
  };
  for (const auto& c : cases) {
    const ToolRun r = Zephkit(dir, c.args);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // The cases share these two output names, so both are checked after each run and a file left
    // by one case is caught at once.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
  }
  const ToolRun help = Zephkit(dir, {"daw", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("zephkit daw encode -o OUT.daw"), std::string::npos);
}

}  // namespace
