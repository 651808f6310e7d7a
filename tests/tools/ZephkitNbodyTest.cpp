// zephkit nbody check, run as a real program: a good data file's values, a refused one's
// message, and bad command lines.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../resources/PackTestUtil.h"
#include "ToolRun.h"

namespace {

// zephkit nbody with the arguments.
tooltest::ToolRun NbodyTool(const packtest::ScratchDir& dir, std::vector<std::string> args) {
  // The list is taken by value, so the caller's copy stays as it was: {"check", "a"} runs as
  // "nbody check a", and an empty list as "nbody" alone.
  args.insert(args.begin(), "nbody");
  return tooltest::Zephkit(dir, std::move(args));
}

// Ends in a slash so that a file name can be appended directly.
const std::string kFixtures = std::string(ZEPH_TEST_FIXTURES) + "/fxnbody/";

TEST(ZephkitNbody, CheckPrintsTheEchoAndBothGalaxies) {
  packtest::ScratchDir dir;
  const tooltest::ToolRun r = NbodyTool(dir, {"check", kFixtures + "test2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The whole output is compared, so spacing and number format count: the echo prints 40.000000
  // where the table prints 40. Bodies are rings times bodies per ring, 10 * 100 = 1000 and 8 * 80
  // = 640, 1640 together. Ring spacing matches the diameter over one less than the rings: 40 / 9 =
  // 4.44444 and 30 / 7 = 4.28571.
  EXPECT_EQ(r.out,
            "diameters of target and intruder galaxies -> (40.000000,30.000000)\n"
            "# of rings in target and intruder -> (10,8)\n"
            "# of bodies per ring in target and intruder -> (100,80): \n"
            "mass fraction of intruder relative to target -> 1.000000\n"
            "initial position of intruder -> (-50.000000,30.000000,10.000000)\n"
            "initial velocity of intruder -> (0.300000,-0.100000,0.000000)\n"
            "initial orientation of intruder -> (30.000000,45.000000)\n"
            "\n"
            "galaxy\ttarget\tintruder\n"
            "diameter\t40\t30\n"
            "rings\t10\t8\n"
            "bodies per ring\t100\t80\n"
            "bodies\t1000\t640\n"
            "ring spacing\t4.44444\t4.28571\n"
            "mass\t5\t5\n"
            "position\t(0, 0, 0)\t(-50, 30, 10)\n"
            "velocity\t(0, 0, 0)\t(0.3, -0.1, 0)\n"
            "orientation\t-\t(30, 45)\n"
            "bodies in all\t1640\n");
}

TEST(ZephkitNbody, RefusedFilesAndBadCommandLinesFail) {
  packtest::ScratchDir dir;
  packtest::WriteFile(dir / "negative", packtest::Text("40.0,30.0\n10,8\n100,80\n-1\n"));
  const tooltest::ToolRun refused = NbodyTool(dir, {"check", dir / "negative"});
  EXPECT_EQ(refused.status, 1);
  // The values accepted before the refusal are still echoed, but the table is not printed.
  EXPECT_EQ(refused.out,
            "diameters of target and intruder galaxies -> (40.000000,30.000000)\n"
            "# of rings in target and intruder -> (10,8)\n"
            "# of bodies per ring in target and intruder -> (100,80): \n");
  EXPECT_EQ(refused.err,
            "zephkit: FXNbody: " + (dir / "negative") + " line 4: the mass fraction must not be negative.\n");

  const tooltest::ToolRun missing = NbodyTool(dir, {"check", dir / "nothing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "zephkit: nbody check: cannot read \"" + (dir / "nothing") + "\" (No such file or directory)\n");
  // A directory exists but cannot be read as a file, so the reason in brackets must differ from
  // the missing file's.
  const tooltest::ToolRun folder = NbodyTool(dir, {"check", dir.path.string()});
  EXPECT_EQ(folder.err, "zephkit: nbody check: cannot read \"" + dir.path.string() + "\" (Is a directory)\n");

  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // The status 2 cases cover no action, no file, one file too many, an unknown option and an
  // unknown action. Help succeeds with or without the action.
  const Case cases[] = {
      {{}, 2}, {{"check"}, 2}, {{"check", "a", "b"}, 2}, {{"check", "--bodies"}, 2}, {{"simulate"}, 2},
      {{"--help"}, 0}, {{"check", "--help"}, 0},
  };
  for (const Case& c : cases) {
    const tooltest::ToolRun r = NbodyTool(dir, c.args);
    // back() must not be called on an empty vector, which the first case has.
    EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "(none)" : c.args.back());
    if (c.status == 0) {
      EXPECT_NE(r.out.find("usage: zephkit nbody check FILE"), std::string::npos);
    }
  }
}

}  // namespace
