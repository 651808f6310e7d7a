// Reading resource packs: layout, failures, truncation, name lookup and the request log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PackTestUtil.h"
#include "base/Error.h"
#include "resources/PackWriter.h"
#include "resources/Slacker.h"

using namespace packtest;

namespace {

// Drives Slacker through packs from three sources: a fixture on disk, raw entries whose fields can
// be set to wrong values, and PackWriter. OpenBytes writes generated bytes to a scratch file and
// turns a raised Error into its text, so tables can compare exact messages. Opened entries are
// then read by index or through Find. The constructor flag turns the request log on, and with it a
// miss raises instead of returning null. The last test uses Packfile on its own.
constexpr std::uint32_t kKey = ZEPH_PACK_KEY;
const char kQor[] = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";

// Writes the bytes to a file and opens them; returns the failure text, or "" on success.
std::string OpenBytes(Slacker& s, const Bytes& bytes, const ScratchDir& dir) {
  // The file name is fixed, so loops sharing one ScratchDir replace the previous pack on each
  // pass.
  const std::string path = dir / "pack.zul";
  WriteFile(path, bytes);
  try {
    s.Open(path.c_str());
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Takes the length from GetSize rather than from the terminator, so zero bytes inside binary data
// are kept.
std::string EntryData(const Packfile* e) {
  return std::string(reinterpret_cast<const char*>(e->GetData()), e->GetSize());
}

TEST(Slacker, ReadsIndependentlyBuiltPackAndEveryEntryEndsWithZero) {
  Slacker s(false);
  s.Open(ZEPH_TEST_FIXTURES "/pack/small.zul");
  ASSERT_EQ(s.GetEntryCount(), 3u);

  // The index wraps at 256, so each byte value occurs twice, and zeros sit at offsets 0 and 256. A
  // comparison that stopped at a zero byte would miss nearly everything.
  Bytes ramp(512);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
  const struct {
    const char* name;
    std::string data;
  } expected[] = {
      {kQor, "block 1 Player 0 0\nblock 2 Film 0 1\n"},
      {"data\\ramp.bin", std::string(ramp.begin(), ramp.end())},
      {"data\\empty.txt", ""},
  };
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Packfile* e = s.GetEntry(i);
    EXPECT_STREQ(e->GetName(), expected[i].name);
    EXPECT_EQ(EntryData(e), expected[i].data);
    EXPECT_EQ(e->GetData()[e->GetSize()], 0) << "data must be followed by a zero byte";
    EXPECT_EQ(e->position, 0u);
    // Holds for the empty entry too: its compressed stream still takes up bytes.
    // MalformedPacksRaise shows that size 0 without a stream is rejected.
    EXPECT_GT(e->GetCompressedSize(), 0u);
  }
  EXPECT_STREQ(reinterpret_cast<const char*>(s.GetEntry(0)->GetData()), expected[0].data.c_str());
  EXPECT_EQ(s.GetEntry(3), nullptr);
}

TEST(Slacker, KeepsReservedWordAndAcceptsLongestNameAndZeroEntries) {
  ScratchDir dir;
  // 127 bytes is the longest name accepted; MalformedPacksRaise has 128 failing.
  RawEntry e = RawEntry::Of(std::string(127, 'n'), Text("x"));
  e.reserved = 0x12345678;
  Slacker s(false);
  ASSERT_EQ(OpenBytes(s, RawPack(kKey, {e}), dir), "");
  EXPECT_EQ(s.GetEntry(0)->GetReserved(), 0x12345678u);
  EXPECT_EQ(std::string(s.GetEntry(0)->GetName()), std::string(127, 'n'));

  Slacker empty(false);
  // A pack without entries opens normally, and its lookups return null because the log is off.
  ASSERT_EQ(OpenBytes(empty, RawPack(kKey, {}), dir), "");
  EXPECT_EQ(empty.GetEntryCount(), 0u);
  EXPECT_EQ(empty.Find(kQor), nullptr);
  EXPECT_EQ(empty.Find(""), nullptr);
}

TEST(Slacker, MalformedPacksRaise) {
  const RawEntry good = RawEntry::Of("a.txt", Text("hello, hello, hello"));
  // Works on a fresh copy of the good entry, so a change made for one case cannot leak into
  // another.
  auto with = [&](auto change) {
    RawEntry e = good;
    change(e);
    return RawPack(kKey, {e});
  };
  Bytes damaged = good.stream;
  // XOR with a nonzero value is certain to change the byte while the stream length stays the same,
  // so the failure comes from decompression and not from a short file.
  damaged[damaged.size() / 2] ^= 0x55;

  // The good text is 19 bytes long, so sizes 20 and 18 miss by one in each direction. The count
  // limit is pinned the same way: 16384 fails the header check, while 16383 passes it and fails
  // only when the directory runs out of file.
  const struct {
    const char* what;
    Bytes pack;
    const char* error;
  } cases[] = {
      {"other key", RawPack(0x01020304, {good}), "Slacker: Bad signature."},
      {"not a pack", Text("just some text that is not a pack"), "Slacker: Bad signature."},
      {"empty file", Bytes(), "Slacker: Bad signature."},
      {"count 16384", RawPack(kKey, {good}, 16384), "Slacker: Wrong header."},
      {"count 0xFFFFFFFF", RawPack(kKey, {good}, 0xFFFFFFFF), "Slacker: Wrong header."},
      {"count 16383, directory missing", RawPack(kKey, {good}, 16383), "Slacker: Unexpected end of the pack file."},
      {"empty name", with([](RawEntry& e) { e.name = ""; }), "Packfile: The name is zero-sized."},
      {"128-byte name", with([](RawEntry& e) { e.name = std::string(128, 'n'); }),
       "Slacker: An entry name is too long."},
      {"size one too large", with([](RawEntry& e) { e.size = 20; }), "Slacker: Error decompressing a file."},
      {"size one too small", with([](RawEntry& e) { e.size = 18; }), "Slacker: Error decompressing a file."},
      {"damaged stream", with([&](RawEntry& e) { e.stream = damaged; }), "Slacker: Error decompressing a file."},
      {"size 0, stream not empty", with([](RawEntry& e) { e.size = 0; }), "Slacker: Error decompressing a file."},
      {"size 0, no stream", with([](RawEntry& e) { e.size = 0, e.stream.clear(); }),
       "Slacker: Error decompressing a file."},
      {"size 4 GiB - 1", with([](RawEntry& e) { e.size = 0xFFFFFFFF; }), "Slacker: Error decompressing a file."},
      {"compressed size past the end", with([](RawEntry& e) { e.compressedSize = 1000; }),
       "Slacker: Unexpected end of the pack file."},
      {"compressed size 4 GiB - 1", with([](RawEntry& e) { e.compressedSize = 0xFFFFFFFF; }),
       "Slacker: Unexpected end of the pack file."},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Slacker s(false);
    EXPECT_EQ(OpenBytes(s, c.pack, dir), c.error);
  }

  Slacker s(false);
  EXPECT_THROW(
      {
        try {
          s.Open((dir / "no-such-pack.zul").c_str());
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "Slacker: Error opening the pack file for reading.");
          // Rethrown so that EXPECT_THROW still sees the Error after its text has been checked.
          throw;
        }
      },
      Error);
}

TEST(Slacker, EveryTruncationRaisesWithoutReadingPastTheEnd) {
  PackWriter w;
  w.Add(kQor, Text("block 1 Player 0 0\n"));
  w.Add("e", Bytes());
  w.Add("data\\noise.bin", RandomBytes(300, 7));
  const Bytes full = w.Build();
  ScratchDir dir;
  // Covers each proper prefix, from the empty file to the pack lacking only its last byte.
  for (std::size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    Slacker s(false);
    const std::string error = OpenBytes(s, Bytes(full.begin(), full.begin() + static_cast<long>(n)), dir);
    // With 7 bytes the signature check still fails; from 8 bytes on it passes, and a later read
    // runs out of file.
    EXPECT_EQ(error, n < 8 ? "Slacker: Bad signature." : "Slacker: Unexpected end of the pack file.");
  }
  Slacker s(false);
  EXPECT_EQ(OpenBytes(s, full, dir), "");
}

// Entries of the lookup tests, in directory order.
const std::vector<std::pair<std::string, std::string>> kLookupEntries = {
    {kQor, "sequence"},
    {"dup.txt", "first"},
    {"DUP.TXT", "second"},
    {"\xC4rger.bin", "latin"},
    {"Music\\Theme.OGG", "music"},
};

// Directory order follows the table, which is what lets dup.txt win over DUP.TXT.
Bytes LookupPack() {
  std::vector<RawEntry> entries;
  for (const auto& [name, data] : kLookupEntries) entries.push_back(RawEntry::Of(name, Text(data)));
  return RawPack(kKey, entries);
}

TEST(Slacker, FindFoldsOnlyAsciiLettersAndFirstEntryWins) {
  ScratchDir dir;
  Slacker s(false);
  ASSERT_EQ(OpenBytes(s, LookupPack(), dir), "");
  // Both sides are folded: the stored Music\Theme.OGG answers to an all-lower-case request.
  // Nothing else is normalised, so forward slashes, a trailing space or a bare file name all miss.
  // The bytes C4 and E4 differ by 0x20, just as ASCII cases do, yet do not match.
  const struct {
    const char* request;
    const char* data;  // null: not found
  } cases[] = {
      {kQor, "sequence"},
      {"C:\\TRABALHO\\DEMOCODE\\ZEPHKIT\\DEMOS\\QOR.TXT", "sequence"},
      {"c:\\trabalho\\democode\\Zephkit\\demos\\qor.txt", "sequence"},
      {"C:/Trabalho/democode/zephkit/demos/qor.txt", nullptr},
      {"C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt ", nullptr},
      {"qor.txt", nullptr},
      {"dup.txt", "first"},
      {"DUP.TXT", "first"},
      {"Dup.Txt", "first"},
      {"\xC4rger.bin", "latin"},
      {"\xE4rger.bin", nullptr},  // only A-Z fold
      {"music\\theme.ogg", "music"},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request ? c.request : "(null)");
    const Packfile* e = s.Find(c.request);
    if (!c.data) {
      EXPECT_EQ(e, nullptr);
    } else {
      // ASSERT leaves the test here, before EntryData could dereference a null entry.
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(EntryData(e), c.data);
    }
  }
  // A request far longer than any storable name is an ordinary miss, not an error.
  EXPECT_EQ(s.Find(std::string(5000, 'a')), nullptr);
}

TEST(Slacker, RequestLogGetsOneLinePerLookupAndMissRaises) {
  ScratchDir dir;
  WriteFile(dir / "pack.zul", LookupPack());
  // Old text that must be gone from the log compared below.
  WriteFile(dir / pack::kRequestLogName, Text("stale contents\n"));
  {
    // The log is written to the current directory, so the test moves into the scratch directory
    // first.
    ChangeDir cd(dir.path);
    Slacker s(true);
    s.Open("pack.zul");
    EXPECT_NE(s.Find("C:\\TRABALHO\\democode\\zephkit\\demos\\qor.txt"), nullptr);
    try {
      // The miss is logged before it raises, and the object stays usable: the next lookup succeeds
      // and adds its own line.
      s.Find("C:\\Nope\\Missing.TXT");
      ADD_FAILURE() << "a miss with the log open must raise";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Slacker: File requested: c:\\nope\\missing.txt");
    }
    EXPECT_NE(s.Find("DUP.txt"), nullptr);
    s.Close();
    s.Close();
    // A miss returns null again because Close also ended logging; this lookup adds no fourth line
    // to the log.
    EXPECT_EQ(s.Find("dup.txt"), nullptr) << "after Close no entry and no log";
  }
  const std::string log = [&] {
    Bytes b = ReadFile(dir / pack::kRequestLogName);
    return std::string(b.begin(), b.end());
  }();
  // Hits and misses are logged alike, in call order and with the request folded to lower case.
  EXPECT_EQ(log,
            "1 c:\\trabalho\\democode\\zephkit\\demos\\qor.txt\n"
            "1 c:\\nope\\missing.txt\n"
            "1 dup.txt\n");

  // With the log on and no entries, every lookup is a miss that raises.
  ChangeDir cd(dir.path);
  WriteFile("empty.zul", RawPack(kKey, {}));
  Slacker s(true);
  s.Open("empty.zul");
  EXPECT_THROW(s.Find("anything"), Error);
  s.Close();
  Bytes b = ReadFile(pack::kRequestLogName);
  // The three earlier lines are gone, so a new logging session starts the file afresh instead of
  // appending.
  EXPECT_EQ(std::string(b.begin(), b.end()), "1 anything\n");
}

TEST(Slacker, CloseAndClearEmptyThePack) {
  Slacker s(false);
  s.Open(ZEPH_TEST_FIXTURES "/pack/small.zul");
  // Proves the entry can be found first, so the null after Close is due to Close.
  ASSERT_NE(s.Find("DATA\\RAMP.BIN"), nullptr);
  s.Close();
  EXPECT_EQ(s.GetEntryCount(), 0u);
  EXPECT_EQ(s.GetEntry(0), nullptr);
  EXPECT_EQ(s.Find("data\\ramp.bin"), nullptr);
  // Clear and Close must both tolerate a pack that is already closed.
  s.Clear();
  s.Close();
  EXPECT_EQ(s.GetEntryCount(), 0u);
}

TEST(Packfile, SetName) {
  Packfile p;
  EXPECT_STREQ(p.GetName(), "");
  EXPECT_EQ(p.GetData(), nullptr);
  EXPECT_EQ(p.GetSize(), 0u);
  const struct {
    const char* name;
    const char* error;
  } bad[] = {{nullptr, "Packfile: The name to set is null."}, {"", "Packfile: The name is zero-sized."}};
  for (const auto& c : bad) {
    try {
      p.SetName(c.name);
      ADD_FAILURE() << c.error;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  // Names can be set after the rejected attempts, and a second call replaces the first name.
  p.SetName("first");
  p.SetName("second");
  EXPECT_STREQ(p.GetName(), "second");
}

}  // namespace
