// Writing resource packs: byte layout, refusals, determinism and round trips through Slacker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PackTestUtil.h"
#include "base/Error.h"
#include "resources/PackWriter.h"
#include "resources/Slacker.h"

using namespace packtest;

namespace {

// Compares the whole output with a stored pack file, so a change in directory order, scrambling or
// compressed bytes fails here. The three entries and their order have to stay as they are in that
// file; they cover text, binary and empty data.
TEST(PackWriter, WritesTheSameBytesAsTheIndependentFixture) {
  Bytes ramp(512);
  // The cast wraps at 256, so the ramp runs 0 to 255 twice: ramp[256] is 0 again.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
  PackWriter w;
  w.Add("C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt", Text("block 1 Player 0 0\nblock 2 Film 0 1\n"));
  w.Add("data\\ramp.bin", ramp);
  w.Add("data\\empty.txt", Bytes());
  EXPECT_EQ(w.Build(), ReadFile(ZEPH_TEST_FIXTURES "/pack/small.zul"));
}

// A name is stored XORed with the key's low byte and ended by a zero. A byte equal to that low
// byte would turn into the terminator: under key 0x41, 'A' (0x41) becomes 0.
TEST(PackWriter, RefusesNamesThatCannotBeStored) {
  const struct {
    const char* what;
    std::uint32_t key;
    // A std::string, not a C string, so that "a\0b" keeps its three bytes.
    std::string name;
  } cases[] = {
      {"empty", ZEPH_PACK_KEY, ""},
      {"128 bytes", ZEPH_PACK_KEY, std::string(128, 'a')},
      {"key byte", 0x9E3779B9, "a\xB9z"},
      {"key byte 'A'", 0x00000041, "C:\\DATA\\A.txt"},
      {"zero byte", ZEPH_PACK_KEY, std::string("a\0b", 3)},
      {"zero byte, key low byte 0", 0x12345600, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackWriter w(c.key);
    try {
      w.Add(c.name, Text("data"));
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      // rfind with position 0 can only match at the start, so this checks the prefix and leaves
      // the rest of the text free.
      EXPECT_EQ(std::string(e.what()).rfind("PackWriter: ", 0), 0u) << e.what();
    }
    // A refused Add must leave no half-made entry behind.
    EXPECT_EQ(w.GetEntryCount(), 0u);
  }
  // The same key accepts lower case, as 'a' (0x61) ^ 0x41 is 0x20, not zero.
  PackWriter w(0x00000041);
  EXPECT_NO_THROW(w.Add("c:\\data\\a.txt", Text("lower case is fine")));
  EXPECT_NO_THROW(w.Add(std::string(127, 'a'), Text("127 bytes is fine")));
}

TEST(PackWriter, HoldsAtMost16383EntriesAndSuchAPackOpens) {
  PackWriter w;
  for (int i = 0; i < 16383; ++i) w.Add("e" + std::to_string(i), Bytes());
  EXPECT_THROW(w.Add("one too many", Bytes()), Error);
  ScratchDir dir;
  WriteFile(dir / "full.zul", w.Build());
  Slacker s(false);
  s.Open((dir / "full.zul").c_str());
  EXPECT_EQ(s.GetEntryCount(), 16383u);
  // The last name added is "e16382"; the capital E also checks that lookup ignores case.
  const Packfile* last = s.Find("E16382");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetSize(), 0u);
  EXPECT_EQ(last->GetData()[0], 0);
}

TEST(PackWriter, RoundTripsThroughSlackerWithAnyKeyAndIsDeterministic) {
  ScratchDir dir;
  for (std::uint32_t key : {std::uint32_t(ZEPH_PACK_KEY), 0u, 0xFFFFFFFFu, 0x12345600u}) {
    SCOPED_TRACE(key);
    // Every byte a name may hold under this key, spread over names of at most 127 bytes.
    std::string allBytes;
    // Zero is left out under every key. When the key's low byte is 0 nothing more drops out,
    // leaving 255 bytes, split below into names of 127, 127 and 1.
    for (int b = 1; b < 256; ++b)
      if (b != static_cast<int>(key & 0xFF)) allBytes.push_back(static_cast<char>(b));
    std::vector<std::pair<std::string, Bytes>> entries = {
        {"C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt", Text("text\n")},
        {"empty", Bytes()},
        {"noise.bin", RandomBytes(70000, 1)},
        {"zeros.bin", Bytes(200000, 0)},
    };
    for (std::size_t at = 0; at < allBytes.size(); at += 127) entries.emplace_back(allBytes.substr(at, 127), Text("n"));
    PackWriter w(key), again(key);
    for (const auto& [name, data] : entries) {
      w.Add(name, data);
      again.Add(name, data);
    }
    const Bytes built = w.Build();
    // A second Build must match the first, so building may not use up or alter the entries.
    EXPECT_EQ(built, w.Build());
    EXPECT_EQ(built, again.Build());

    WriteFile(dir / "pack.zul", built);
    Slacker s(false, key);
    s.Open((dir / "pack.zul").c_str());
    ASSERT_EQ(s.GetEntryCount(), w.GetEntryCount());
    for (std::uint32_t i = 0; i < s.GetEntryCount(); ++i) {
      const Packfile* e = s.GetEntry(i);
      EXPECT_EQ(e->GetName(), entries[i].first);
      EXPECT_EQ(Bytes(e->GetData(), e->GetData() + e->GetSize()), entries[i].second);
      // One zero byte follows the data and is not counted in GetSize.
      EXPECT_EQ(e->GetData()[e->GetSize()], 0);
      EXPECT_EQ(e->GetReserved(), 0u);
    }
    // Index 3 is zeros.bin, so this depends on the order of the list above.
    EXPECT_LT(s.GetEntry(3)->GetCompressedSize(), 1000u) << "entries are compressed";
  }
}

TEST(PackWriter, AnyLevelGivesAPackThatReadsBack) {
  ScratchDir dir;
  const Bytes zeros(200000, 0), noise = RandomBytes(5000, 2);
  // -3 and 12 lie outside zlib's 0 to 9; the checks below expect them to store and to compress,
  // like the nearest valid level.
  for (int level : {-3, 0, 1, 6, 9, 12}) {
    SCOPED_TRACE(level);
    PackWriter w;
    w.SetLevel(level);
    w.Add("zeros.bin", zeros);
    w.Add("noise.bin", noise);
    w.Add("empty", Bytes());
    WriteFile(dir / "pack.zul", w.Build());
    Slacker s(false);
    s.Open((dir / "pack.zul").c_str());
    ASSERT_EQ(s.GetEntryCount(), 3u);
    EXPECT_EQ(Bytes(s.GetEntry(0)->GetData(), s.GetEntry(0)->GetData() + s.GetEntry(0)->GetSize()), zeros);
    EXPECT_EQ(Bytes(s.GetEntry(1)->GetData(), s.GetEntry(1)->GetData() + s.GetEntry(1)->GetSize()), noise);
    EXPECT_EQ(s.GetEntry(2)->GetSize(), 0u);
    // Stored data still gains zlib's header, block headers and checksum, so it ends up larger than
    // its 200000 bytes.
    if (level <= 0)
      EXPECT_GT(s.GetEntry(0)->GetCompressedSize(), zeros.size()) << "level 0 stores";
    else
      EXPECT_LT(s.GetEntry(0)->GetCompressedSize(), 1000u);
  }
}

}  // namespace
