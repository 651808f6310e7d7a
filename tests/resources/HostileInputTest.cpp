// Packs and pictures that once broke a reader (found by the fuzz targets under fuzz/): each
// one now ends in the reader's own failure or in an empty picture, never in a read of
// unfinished data or an allocation of whatever size the file claims.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HeapProbe.h"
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

  // The entries are inflated several at once: a damaged entry is reported before a later one
  // that is damaged or cut short, and the entries after it keep no data either.
  RawEntry third = RawEntry::Of("third.txt", Text("the third entry"));
  packtest::WriteFile(path, RawPack(ZEPH_PACK_KEY, {good, bad, third, bad}));
  Slacker before(false);
  EXPECT_EQ(OpenText(before, path), "Slacker: Error decompressing a file.");
  ASSERT_EQ(before.GetEntryCount(), 4u);
  EXPECT_NE(before.GetEntry(0)->GetData(), nullptr);
  for (std::uint32_t i = 1; i < 4; ++i) EXPECT_EQ(before.GetEntry(i)->GetData(), nullptr) << "entry " << i;
  Bytes cut = RawPack(ZEPH_PACK_KEY, {good, bad, third});
  cut.resize(cut.size() - 3);
  packtest::WriteFile(path, cut);
  Slacker cutShort(false);
  EXPECT_EQ(OpenText(cutShort, path), "Slacker: Error decompressing a file.");
  packtest::WriteFile(path, RawPack(ZEPH_PACK_KEY, {good, third}));
  EXPECT_EQ(OpenText(cutShort, path), "");
  cut = RawPack(ZEPH_PACK_KEY, {good, third, good});
  cut.resize(cut.size() - 3);
  packtest::WriteFile(path, cut);
  Slacker truncated(false);
  EXPECT_EQ(OpenText(truncated, path), "Slacker: Unexpected end of the pack file.");
  EXPECT_STREQ(reinterpret_cast<const char*>(truncated.GetEntry(1)->GetData()), "the third entry");
  EXPECT_EQ(truncated.GetEntry(2)->GetData(), nullptr);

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

// ---- every decoded format: its header is checked against its data first ----

std::string Seeds(const std::string& format) {
  return std::string(ZEPH_TEST_FIXTURES) + "/../../fuzz/seeds/picture_" + format;
}

// The files of a folder, in name order.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The picture with some bytes replaced (little-endian values of 1, 2 or 4 bytes), cut to
// `keep` bytes when given, or with bytes appended.
struct Patch {
  std::size_t at;
  std::uint32_t value;
  int bytes;
};
Bytes Patched(Bytes data, std::initializer_list<Patch> patches, std::size_t keep = SIZE_MAX) {
  for (const Patch& p : patches)
    for (int i = 0; i < p.bytes && p.at + i < data.size(); ++i)
      data[p.at + i] = static_cast<std::uint8_t>(p.value >> (8 * i));
  if (keep < data.size()) data.resize(keep);
  return data;
}

// Where a GIF's first image descriptor starts (0: none).
std::size_t FirstGifImage(const Bytes& gif) {
  if (gif.size() < 13) return 0;
  std::size_t at = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0u);
  while (at < gif.size() && gif[at] == 0x21) {
    at += 2;
    while (at < gif.size() && gif[at] != 0) at += 1u + gif[at];
    ++at;
  }
  return at + 10 < gif.size() && gif[at] == 0x2C ? at : 0;
}

Bytes Joined(Bytes data, std::initializer_list<std::uint8_t> more) {
  data.insert(data.end(), more);
  return data;
}

// Loads every case from a pack and from disk: the map holds a picture exactly when `decodes`.
struct PictureCase {
  std::string name;
  Bytes data;
  bool decodes;
};
void ExpectLoads(const std::vector<PictureCase>& cases) {
  std::vector<std::pair<std::string, Bytes>> entries;
  for (const PictureCase& c : cases) entries.emplace_back(c.name, c.data);
  TestPack pack(entries);
  ScratchDir dir;
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.data.empty());
    const std::string path = dir / c.name;
    packtest::WriteFile(path, c.data);
    Map fromPack, fromDisk;
    EXPECT_NO_THROW(fromPack.LoadImage(c.name.c_str(), pack.get()));
    EXPECT_NO_THROW(fromDisk.LoadImage(path.c_str(), nullptr));
    for (const Map* map : {&fromPack, &fromDisk}) {
      EXPECT_EQ(map->GetBitmap() != nullptr, c.decodes);
      EXPECT_EQ(map->GetWidth() != 0, c.decodes);
    }
  }
}

// The pictures the fuzz targets start from (made by two different writers, in every layout
// the decoders take) all decode; the one DXT1 picture whose sides are not multiples of 4 does
// not.
TEST(HostilePictures, EveryLayoutOfTheDecodedFormatsStillDecodes) {
  std::vector<PictureCase> cases;
  for (const char* format : {"jpg", "png", "tga", "bmp", "gif", "pcx", "dds"}) {
    const std::vector<std::string> files = FilesIn(Seeds(format));
    ASSERT_GE(files.size(), 4u) << format;
    for (const std::string& file : files) {
      const std::string name = file.substr(file.find_last_of('/') + 1);
      cases.push_back({name, packtest::ReadFile(file), name != "small.dds"});
    }
  }
  ExpectLoads(cases);
}

// The TGA inputs the fuzz target found: run-length true-colour pictures with colour-map
// fields, on which FreeImage asked for 2^64 - 2 bytes and used the null it got. With them,
// damaged headers and data of every format: each is refused before it is decoded (and the
// pictures found that are whole decode).
TEST(HostilePictures, HeadersThatDisagreeWithTheirDataAreRefused) {
  auto seed = [](const char* format, const char* name) { return packtest::ReadFile(Seeds(format) + "/" + name); };
  const Bytes tga = seed("tga", "rgb.tga"), tgaRle = seed("tga", "rgb_rle.tga"), mapped = seed("tga", "mapped.tga");
  const Bytes bmp = seed("bmp", "rgb24.bmp"), pal8 = seed("bmp", "pal8.bmp"), rle8 = seed("bmp", "rle8.bmp");
  const Bytes pcx = seed("pcx", "rgb.pcx"), pcx8 = seed("pcx", "pal8.pcx");
  const Bytes gif = seed("gif", "rgb.gif"), dxt1 = seed("dds", "dxt1.dds"), rgbDds = seed("dds", "rgb.dds");
  const Bytes jpg = seed("jpg", "baseline.jpg"), png = seed("png", "rgb.png");
  const Bytes tgaHeader2x1 = Patched(tga, {{2, 10, 1}, {12, 2, 2}, {14, 1, 2}}, 18);  // run-length, 2 x 1
  ASSERT_EQ(mapped[1], 1);
  ASSERT_EQ(pal8[46], 16);  // sixteen palette entries
  ASSERT_EQ(rle8[30], 1);
  const std::vector<PictureCase> cases = {
      {"found.tga", packtest::ReadFile(Regress("picture_rle_colour_map.tga")), false},
      {"found_id.tga", packtest::ReadFile(Regress("picture_rle_colour_map_id.tga")), false},
      // Found by replaying the TGA corpus under memcheck: FreeImage's run-length reader read
      // past its cache when the data ended near the end of the file (these two are whole
      // pictures, and decode: the runs are expanded before FreeImage sees them; the test
      // valgrind.pictures replays them), and pixels ending in a TGA 2 footer's signature sent
      // it after an extension area at an offset they made up.
      {"found_cache_short.tga", packtest::ReadFile(Regress("picture_rle_cache_short.tga")), true},
      {"found_cache_mapped.tga", packtest::ReadFile(Regress("picture_rle_cache_mapped.tga")), true},
      {"found_footer.tga", packtest::ReadFile(Regress("picture_footer_in_pixels.tga")), false},
      {"colour_map_on_true_colour.tga", Patched(tga, {{1, 1, 1}, {5, 1, 2}, {7, 24, 1}}), false},
      {"colour_map_past_256.tga", Patched(mapped, {{3, 255, 2}}), false},
      {"colour_map_type_2.tga", Patched(mapped, {{1, 2, 1}}), false},
      {"no_pixels.tga", Patched(tga, {}, 18 + 12 * 10 * 3 - 1), false},
      {"rle_short.tga", Patched(tgaRle, {}, tgaRle.size() - 2), false},
      {"rle_packet_past_the_picture.tga", Joined(tgaHeader2x1, {0x82, 1, 2, 3}), false},
      {"rle_two_pixels.tga", Joined(tgaHeader2x1, {0x81, 1, 2, 3}), true},
      {"eight_bit_true_colour.tga", Patched(tga, {{16, 8, 1}}), false},
      {"interleaved.tga", Patched(tga, {{17, 0x40, 1}}), false},
      {"zero_width.tga", Patched(tga, {{12, 0, 2}}), false},
      {"huffman.tga", Patched(tga, {{2, 32, 1}}), false},
      {"truncated.bmp", Patched(bmp, {}, bmp.size() - 1), false},
      {"offset_past_end.bmp", Patched(bmp, {{10, 0x10000, 4}}), false},
      {"offset_inside_header.bmp", Patched(bmp, {{10, 20, 4}}), false},
      {"palette_of_300.bmp", Patched(pal8, {{46, 300, 4}}), false},
      {"two_planes.bmp", Patched(bmp, {{26, 2, 2}}), false},
      {"bit_depth_2.bmp", Patched(bmp, {{28, 2, 2}}), false},
      {"embedded_png.bmp", Patched(bmp, {{30, 5, 4}}), false},
      {"rle_top_down.bmp", Patched(rle8, {{22, static_cast<std::uint32_t>(-10), 4}}), false},
      {"rle_without_end.bmp", Patched(rle8, {}, rle8.size() - 2), false},
      {"rle_past_the_row.bmp", Patched(rle8, {{18, 2, 4}}), false},
      {"header_of_64.bmp", Patched(bmp, {{14, 64, 4}}), false},
      {"line_too_short.pcx", Patched(pcx, {{66, 1, 2}}), false},
      {"truncated.pcx", Patched(pcx, {}, pcx.size() - 4), false},
      {"no_palette_marker.pcx", Patched(pcx8, {{pcx8.size() - 769, 0, 1}}), false},
      {"two_bit.pcx", Patched(pcx, {{3, 2, 1}}), false},
      {"window_reversed.pcx", Patched(pcx, {{8, 0, 2}, {4, 5, 2}}), false},
      {"code_size_12.gif", Patched(gif, {}), false},
      {"truncated.gif", Patched(gif, {}, gif.size() - 3), false},
      {"lzw_short.gif", Patched(gif, {{FirstGifImage(gif) + 5, 13, 2}}), false},  // one column more than the codes make
      {"screen_too_large.gif", Patched(gif, {{6, 20000, 2}}), false},
      {"dxt1_not_multiple_of_4.dds", Patched(dxt1, {{12, 10, 4}}), false},
      {"dxt1_short.dds", Patched(dxt1, {}, dxt1.size() - 1), false},
      {"dxt2.dds", Patched(dxt1, {{84 + 3, '2', 1}}), false},
      {"pitch_short.dds", Patched(rgbDds, {{8, 0x100F, 4}, {20, 12, 4}}), false},
      {"header_size.dds", Patched(rgbDds, {{4, 100, 4}}), false},
      {"truncated.jpg", Patched(jpg, {}, jpg.size() - 20), false},
      {"truncated.png", Patched(png, {}, png.size() - 20), false},
  };
  // The GIF case above is filled in here: its first image's LZW code size is set to 12.
  std::vector<PictureCase> all = cases;
  for (PictureCase& c : all) {
    if (c.name != "code_size_12.gif") continue;
    const std::size_t at = FirstGifImage(c.data);
    ASSERT_NE(at, 0u);
    const std::size_t codeSize = at + 10 + ((c.data[at + 9] & 0x80) ? 3u << ((c.data[at + 9] & 7) + 1) : 0u);
    ASSERT_LT(codeSize, c.data.size());
    c.data[codeSize] = 12;
  }
  ExpectLoads(all);
}

// Formats that are not decoded at all leave the map empty, whatever their content: here
// pictures FreeImage itself wrote and reads back.
TEST(HostilePictures, FormatsThatAreNotDecodedLeaveTheMapEmpty) {
  const Bitmap rgb = Pattern(6, 4);
  std::vector<PictureCase> cases = {
      {"picture.tif", Encode(rgb.get(), FIF_TIFF), false},
      {"picture.TIFF", Encode(rgb.get(), FIF_TIFF), false},
      {"picture.ppm", Encode(rgb.get(), FIF_PPM), false},
      {"picture.pfm", Encode(Bitmap(FreeImage_ConvertToRGBF(rgb.get())).get(), FIF_PFM), false},
      {"picture.exr", Encode(Bitmap(FreeImage_ConvertToRGBF(rgb.get())).get(), FIF_EXR), false},
      {"picture.hdr", Encode(Bitmap(FreeImage_ConvertToRGBF(rgb.get())).get(), FIF_HDR), false},
      {"picture.webp", Encode(rgb.get(), FIF_WEBP), false},
      {"picture", Encode(rgb.get(), FIF_PNG), false},  // no extension
      {"picture.TGA", Encode(rgb.get(), FIF_TARGA), true},  // the extension's case does not matter
  };
  ExpectLoads(cases);
}

// ---- what a picture costs ----

// A run-length TGA of w x h pixels of one colour (128 pixels a packet): a few megabytes that
// decode into the whole size.
Bytes RleTga(std::uint32_t w, std::uint32_t h) {
  Bytes tga(18, 0);
  tga[2] = 10;
  tga[12] = static_cast<std::uint8_t>(w & 0xFF);
  tga[13] = static_cast<std::uint8_t>(w >> 8);
  tga[14] = static_cast<std::uint8_t>(h & 0xFF);
  tga[15] = static_cast<std::uint8_t>(h >> 8);
  tga[16] = 24;
  std::uint64_t left = static_cast<std::uint64_t>(w) * h;
  tga.reserve(18 + left / 128 * 4 + 4);
  while (left > 0) {
    const std::uint64_t n = std::min<std::uint64_t>(left, 128);
    tga.insert(tga.end(), {static_cast<std::uint8_t>(0x80 | (n - 1)), 40, 90, 160});
    left -= n;
  }
  return tga;
}

// Pictures whose headers claim the largest size allowed (8192 x 8192) over a few hundred bytes
// of data, in every decoded format, and the PNGs the fuzz target found (a text chunk claiming
// 800 MB, which libpng allocated before reading it), cost less than 100 MB of heap each, and
// are refused. A legal picture of 6000 x 6000 (a run-length TGA of 1 MB) does decode, and the
// same measure sees its 108 MB twice (expanded runs and decoded picture).
TEST(HostilePictures, APictureClaimingTheLargestSizeCostsLittleUnlessItsDataIsThere) {
  const std::uint32_t side = 8192;
  const std::size_t kLimit = 100u << 20;
  const Bytes tga = packtest::ReadFile(Seeds("tga") + "/rgb.tga");
  const Bytes tgaRle = packtest::ReadFile(Seeds("tga") + "/rgb_rle.tga");
  const Bytes bmp = packtest::ReadFile(Seeds("bmp") + "/rgb24.bmp");
  const Bytes pcx = packtest::ReadFile(Seeds("pcx") + "/rgb.pcx");
  const Bytes gif = packtest::ReadFile(Seeds("gif") + "/rgb.gif");
  const Bytes dds = packtest::ReadFile(Seeds("dds") + "/dxt1.dds");
  const Bytes png = Encode(Pattern(side, 2).get(), FIF_PNG);
  ASSERT_GT(png.size(), 33u);
  Bytes tallPng = png;  // the IHDR height, with its CRC left as it was
  tallPng[20] = 0;
  tallPng[21] = 0;
  tallPng[22] = static_cast<std::uint8_t>(side >> 8);
  tallPng[23] = 0;
  const std::size_t image = FirstGifImage(gif);
  ASSERT_NE(image, 0u);
  const Bytes gifImage = Patched(gif, {{6, side, 2}, {8, side, 2}, {image + 5, side, 2}, {image + 7, side, 2}});
  const std::vector<std::pair<std::string, Bytes>> bad = {
      {"claim.tga", Patched(tga, {{12, side, 2}, {14, side, 2}})},
      {"claim_rle.tga", Patched(tgaRle, {{12, side, 2}, {14, side, 2}})},
      {"claim.bmp", Patched(bmp, {{18, side, 4}, {22, side, 4}})},
      {"claim.pcx", Patched(pcx, {{8, side - 1, 2}, {10, side - 1, 2}, {66, side, 2}})},
      {"claim.gif", gifImage},
      {"claim.dds", Patched(dds, {{12, side, 4}, {16, side, 4}})},
      {"claim.jpg", maptest::ClaimedSizeJpeg(static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(side))},
      {"claim.png", tallPng},
      {"found_text.png", packtest::ReadFile(Regress("picture_text_chunk_claim.png"))},
      {"found_text_2.png", packtest::ReadFile(Regress("picture_text_chunk_claim_2.png"))},
  };
  std::vector<std::pair<std::string, Bytes>> entries = bad;
  entries.emplace_back("legal.tga", RleTga(6000, 6000));
  TestPack pack(entries);
  ScratchDir dir;
  for (const auto& entry : bad) {
    SCOPED_TRACE(entry.first);
    ASSERT_FALSE(entry.second.empty());
    const std::string path = dir / entry.first;
    packtest::WriteFile(path, entry.second);
    for (const char* name : {entry.first.c_str(), path.c_str()}) {
      Map map;
      heapprobe::Start();
      map.LoadImage(name, name == path.c_str() ? nullptr : pack.get());
      heapprobe::Stop();
      EXPECT_EQ(map.GetBitmap(), nullptr);
      EXPECT_LT(heapprobe::LargestRequest(), kLimit);
      EXPECT_LT(heapprobe::PeakBytes(), kLimit);
    }
  }
  Map map;
  heapprobe::Start();
  map.LoadImage("legal.tga", pack.get());
  heapprobe::Stop();
  ASSERT_NE(map.GetBitmap(), nullptr);
  EXPECT_EQ(map.GetWidth(), 6000u);
  EXPECT_GT(heapprobe::PeakBytes(), 200u << 20) << "the measure does not see a decoded picture";
}

// A progressive JPEG keeps the coefficients of the whole picture while it is read through (in
// at most 96 MB, 6 bytes a pixel with full colour resolution): 4000 x 4000 decodes, 4112 x 4112
// (97 MB) does not; a baseline JPEG of that size does.
TEST(HostilePictures, ProgressiveJpegsAreReadThroughWithinTheirMemory) {
  const struct {
    unsigned side;
    int flags;
    bool decodes;
  } cases[] = {{4000, JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_444, true},
               {4112, JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_444, false},
               {4112, JPEG_BASELINE | JPEG_SUBSAMPLING_444, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.side) + (c.flags & JPEG_PROGRESSIVE ? " progressive" : " baseline"));
    TestPack pack({{"large.jpg", Encode(maptest::Solid(c.side, c.side, {200, 40, 90}).get(), FIF_JPEG, c.flags)}});
    Map map;
    map.LoadImage("large.jpg", pack.get());
    EXPECT_EQ(map.GetWidth(), c.decodes ? c.side : 0u);
  }
}

// The size limits hold exactly: 8192 x 8192 pixels and a side of 16384 decode, one row or
// column more does not (run-length TGAs of a few megabytes).
TEST(HostilePictures, PicturesUpToTheLimitsDecode) {
  ASSERT_EQ(Map::kMaxSide, 16384u);
  ASSERT_EQ(Map::kMaxPixels, 8192ull * 8192ull);
  const struct {
    std::uint32_t w, h;
    bool decodes;
  } sizes[] = {{8192, 8192, true},   {16384, 2, true},      {2, 16384, true},
               {8193, 8192, false}, {16384, 4097, false}, {16385, 1, false}, {1, 16385, false}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    TestPack pack({{"large.tga", RleTga(s.w, s.h)}});
    Map map;
    map.LoadImage("large.tga", pack.get());
    EXPECT_EQ(map.GetBitmap() != nullptr, s.decodes);
    EXPECT_EQ(map.GetWidth(), s.decodes ? s.w : 0u);
    EXPECT_EQ(map.GetHeight(), s.decodes ? s.h : 0u);
  }
}

}  // namespace
