// Packs and pictures that once broke a reader (found by the fuzz targets under fuzz/): each
// one now ends in the reader's own failure or in an empty picture, never in a read of
// unfinished data or an allocation of whatever size the file claims.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Error.h"
#include "resources/Map.h"
#include "resources/MapTestUtil.h"
#include "resources/PackTestUtil.h"
#include "resources/Slacker.h"

namespace {

using maptest::Bitmap;
using maptest::Bytes;
using maptest::Encode;
using maptest::Pattern;
using maptest::TestPack;
using packtest::RawEntry;
using packtest::RawPack;
using packtest::ScratchDir;
using packtest::Text;

std::string Regress(const std::string& name) { return std::string(ZEPH_TEST_FIXTURES) + "/regress/" + name; }

// Opens the file and returns the failure text ("" when it opened).
std::string OpenText(Slacker& s, const std::string& path) {
  try {
    s.Open(path.c_str());
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// An entry that does not inflate used to keep the bytes inflated before the failure, without
// their terminating zero, as if it had been read: text readers of a half-read pack ran off
// its end.
TEST(HostilePack, AnEntryThatFailsKeepsNoDataAndTheEntriesBeforeItStay) {
  RawEntry good = RawEntry::Of("first.txt", Text("the first entry"));
  RawEntry bad = RawEntry::Of("second.txt", Text(std::string(600, 'x') + "and some more text to compress"));
  bad.stream[bad.stream.size() / 2] ^= 0x55;
  ScratchDir dir;
  const std::string path = dir / "pack.zul";
  packtest::WriteFile(path, RawPack(ZEPH_PACK_KEY, {good, bad}));

  Slacker s(false);
  EXPECT_EQ(OpenText(s, path), "Slacker: Error decompressing a file.");
  ASSERT_EQ(s.GetEntryCount(), 2u);
  ASSERT_NE(s.GetEntry(0)->GetData(), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(s.GetEntry(0)->GetData()), "the first entry");
  EXPECT_EQ(s.GetEntry(1)->GetData(), nullptr);
  EXPECT_EQ(s.Find("SECOND.TXT"), s.GetEntry(1));  // still listed, with nothing to read

  // The input the fuzzer found: every entry left with data ends in its zero byte.
  Slacker found(false);
  EXPECT_EQ(OpenText(found, Regress("pack_failed_entry.zul")), "Slacker: Error decompressing a file.");
  for (std::uint32_t i = 0; i < found.GetEntryCount(); ++i) {
    const Packfile* e = found.GetEntry(i);
    if (e->GetData()) {
      EXPECT_EQ(e->GetData()[e->GetSize()], 0) << "entry " << i;
    }
  }
}

// A GIF as FreeImage writes it (8-bit), with its logical screen or its first image claiming
// another size.
Bytes Gif(unsigned screenW, unsigned screenH, unsigned imageW, unsigned imageH) {
  Bitmap source = Pattern(8, 8);
  Bitmap grey(FreeImage_ConvertTo8Bits(source.get()));
  Bytes gif = Encode(grey.get(), FIF_GIF);
  if (gif.size() < 13) return {};
  auto put16 = [&](std::size_t at, unsigned v) {
    gif[at] = static_cast<std::uint8_t>(v & 0xFF);
    gif[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(6, screenW);
  put16(8, screenH);
  std::size_t at = 13;
  if (gif[10] & 0x80) at += 3u << ((gif[10] & 7) + 1);
  while (at < gif.size() && gif[at] == 0x21) {
    at += 2;
    while (at < gif.size() && gif[at] != 0) at += 1u + gif[at];
    ++at;
  }
  if (at + 9 > gif.size() || gif[at] != 0x2C) return {};
  put16(at + 5, imageW);
  put16(at + 7, imageH);
  return gif;
}

// An uncompressed 24-bit DDS of the given size (its pixels all there for 4 x 4).
Bytes Dds(std::uint32_t w, std::uint32_t h) {
  Bytes dds(4 + 124, 0);
  std::memcpy(dds.data(), "DDS ", 4);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dds[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(4, 124);                             // header size
  put32(8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
  put32(12, h);
  put32(16, w);
  put32(20, w * 3);      // pitch
  put32(4 + 72, 32);     // pixel format: size
  put32(4 + 76, 0x40);   // RGB
  put32(4 + 84, 24);     // bits
  put32(4 + 88, 0xFF0000);
  put32(4 + 92, 0x00FF00);
  put32(4 + 96, 0x0000FF);
  put32(4 + 104, 0x1000);  // caps: texture
  for (int i = 0; i < 4 * 4 * 3; ++i) dds.push_back(static_cast<std::uint8_t>(i * 5));
  return dds;
}

// Formats whose loader cannot stop after the header used to be decoded whole and checked
// afterwards: a DDS of a few hundred bytes claiming an enormous size made the decoder ask for
// it. GIF and DDS sizes are now read from their first bytes; the other such formats are not
// decoded at all, nor is PSD, whose decoder overran its buffer on a damaged file.
TEST(HostilePictures, SizesOfFormatsWithoutAHeaderReaderAreCheckedFirst) {
  const Bytes found = packtest::ReadFile(Regress("picture_huge_claim.dds"));
  const Bytes foundPsd = packtest::ReadFile(Regress("picture_layer_overflow.psd"));
  ASSERT_FALSE(found.empty());
  ASSERT_FALSE(foundPsd.empty());
  const std::string xbm = "#define t_width 8\n#define t_height 2\nstatic char t_bits[] = {0xff, 0x00, 0xff, 0x00};\n";
  const struct {
    const char* name;
    Bytes data;
    unsigned width, height;  // 0 x 0: no picture
  } cases[] = {
      {"small.gif", Gif(8, 8, 8, 8), 8, 8},
      {"screen.gif", Gif(65535, 65535, 8, 8), 0, 0},
      {"image.gif", Gif(8, 8, 20000, 20000), 0, 0},
      {"small.dds", Dds(4, 4), 4, 4},
      {"tall.dds", Dds(4, 100000), 0, 0},
      {"many.dds", Dds(16000, 16000), 0, 0},
      {"found.dds", found, 0, 0},
      {"lines.xbm", Text(xbm), 0, 0},
      {"found.psd", foundPsd, 0, 0},  // the decoder wrote past its buffer
  };
  std::vector<std::pair<std::string, Bytes>> entries;
  for (const auto& c : cases) {
    ASSERT_FALSE(c.data.empty()) << c.name;
    entries.emplace_back(c.name, c.data);
  }
  TestPack pack(entries);
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    packtest::WriteFile(path, c.data);
    Map fromPack, fromDisk;
    EXPECT_NO_THROW(fromPack.LoadImage(c.name, pack.get()));
    EXPECT_NO_THROW(fromDisk.LoadImage(path.c_str(), nullptr));
    for (const Map* map : {&fromPack, &fromDisk}) {
      EXPECT_EQ(map->GetBitmap() != nullptr, c.width != 0);
      EXPECT_EQ(map->GetWidth(), c.width);
      EXPECT_EQ(map->GetHeight(), c.height);
    }
  }
}

}  // namespace
