// The "Nbody" effect in a production: a pack holding a sequence with one Nbody block, the sprite
// and the data files, drawn by the real engine through `zephkit render` (needs an X display).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "../sequence/SequenceTestUtil.h"
#include "fxnbody/FXNbody.h"
#include "support/ReferenceImage.h"

namespace {

std::string NbodyFixture(const std::string& name) {
  return seqtest::ReadText(std::string(ZEPH_TEST_FIXTURES) + "/fxnbody/" + name);
}

TEST(NbodyProduction, APackShipsTheDataFilesAndTheBlockPlaysFromThem) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  const std::string sequence =
      "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";\"Ruler\";"
      "\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"\n"
      "1;1;0;10000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Nbody  3.avi\";0;0;10000;0;0;1\n"
      "2;0;0;10000;1;FALSE;FALSE;0;FALSE;FALSE;AUDIO;\"music.mod\";0;0;10000;0;0;1\n";
  seqtest::ScratchDir dir;
  const std::string pack = seqtest::WritePack(
      dir, {{"seq", seqtest::ToCrlf(sequence)},
            {FXNbody::kFlareName, seqtest::ReadText(std::string(ZEPH_TEST_FIXTURES) + "/fxparticles/flare_64x64.jpg")},
            {FXNbody::PackDataName(2), NbodyFixture("test2")},
            {FXNbody::PackDataName(3), NbodyFixture("test3")}});
  // Run where no "fxnbody" folder exists: everything comes from the pack.
  seqtest::RunResult r;
  {
    seqtest::ChangeDir here(dir.path);
    r = seqtest::RunProgram({ZEPH_BIN_DIR "/zephkit", "render", "--pack", pack, "--sequence", "seq", "--time", "2000",
                             "-o", dir / "frame.png"});
  }
  ASSERT_EQ(r.status, 0) << r.err;
  // Load builds mode 2's galaxies, the first frame mode 3's: both files echoed, from the pack.
  EXPECT_NE(r.out.find("initial orientation of intruder -> (30.000000,45.000000)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("initial orientation of intruder -> (90.000000,30.000000)"), std::string::npos) << r.out;

  reftest::Picture frame;
  ASSERT_TRUE(reftest::LoadPng(dir / "frame.png", frame));
  ASSERT_EQ(frame.width, 800);
  ASSERT_EQ(frame.height, 600);
  double r0 = 0, g0 = 0, b0 = 0;
  int lit = 0, litInBars = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const std::uint8_t* px = frame.At(x, y);
      const bool on = std::max({px[0], px[1], px[2]}) > 12;
      if (y < 130 || y >= 470) {
        litInBars += on;
        continue;
      }
      lit += on;
      r0 += px[0];
      g0 += px[1];
      b0 += px[2];
    }
  EXPECT_EQ(litInBars, 0);
  EXPECT_GT(lit, 800 * 340 / 50) << "the galaxies are drawn";
  EXPECT_GT(b0, g0);
  EXPECT_GT(g0, r0);
}

}  // namespace
