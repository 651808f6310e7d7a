// Every zephkit command reads its command line the same way: --version, a bad option as one
// line pointing at the command's help with exit status 2, "--opt=value" beside "--opt value",
// and -q leaving out what the loaders print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../resources/PackTestUtil.h"
#include "ToolRun.h"

namespace {

// Each command as typed after "zephkit".
const std::vector<std::vector<std::string>> kCommands = {
    {"render"},        {"capture"},        {"generate"},     {"pack", "create"}, {"pack", "list"},
    {"pack", "extract"}, {"edl", "dump"},  {"daw", "info"},  {"daw", "decode"},  {"daw", "encode"},
    {"nbody", "check"}, {"ase", "dump"},   {"ase", "check"}, {"glinfo"},
};

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

TEST(ZephkitCommandLine, EveryCommandAnswersVersionAndHelpAndRefusesABadOptionInOneLine) {
  packtest::ScratchDir dir;
  const tooltest::ToolRun version = tooltest::Zephkit(dir, {"--version"});
  ASSERT_EQ(version.status, 0);
  ASSERT_EQ(version.out.rfind("zephkit ", 0), 0u) << version.out;
  ASSERT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
  for (const std::vector<std::string>& command : kCommands) {
    const std::string name = Joined(command);
    std::vector<std::string> args = command;
    args.push_back("--version");
    const tooltest::ToolRun v = tooltest::Zephkit(dir, args);
    EXPECT_EQ(v.status, 0) << name;
    EXPECT_EQ(v.out, version.out) << name;

    args.back() = "--help";
    const tooltest::ToolRun help = tooltest::Zephkit(dir, args);
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_EQ(help.out.rfind("usage:", 0), 0u) << name;
    EXPECT_NE(help.out.find("zephkit " + name), std::string::npos) << name;

    args.back() = "--bogus=1";
    const tooltest::ToolRun bad = tooltest::Zephkit(dir, args);
    EXPECT_EQ(bad.status, 2) << name;
    EXPECT_EQ(bad.err, "zephkit: " + name + ": unknown option \"--bogus\" (zephkit " + name + " --help)\n");
    EXPECT_EQ(bad.out, "");
  }
  const tooltest::ToolRun none = tooltest::Zephkit(dir, {});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "zephkit: no command given (zephkit --help)\n");
}

TEST(ZephkitCommandLine, BothOptionFormsAndQuietLoading) {
  packtest::ScratchDir dir;
  const std::string scene = std::string(ZEPH_TEST_FIXTURES) + "/asedump/scene.ase";
  // The same document whichever form the value takes; -q leaves standard error to failures.
  const tooltest::ToolRun spaced = tooltest::Zephkit(dir, {"ase", "dump", scene, "--frames", "0,1"});
  const tooltest::ToolRun joined = tooltest::Zephkit(dir, {"ase", "dump", "--frames=0,1", scene, "-q"});
  ASSERT_EQ(spaced.status, 0) << spaced.err;
  ASSERT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.out, spaced.out);
  EXPECT_NE(spaced.err, "");  // the loader's banner
  EXPECT_EQ(joined.err, "");

  // A value given with "=" is the whole value: the pack named here is the one that fails to open.
  const tooltest::ToolRun missing =
      tooltest::Zephkit(dir, {"render", "--pack=" + (dir / "no=such.zul"), "--time=0", "-o", dir / "x.png"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("zephkit: " + (dir / "no=such.zul") + ": Slacker: ", 0), 0u) << missing.err;
}

}  // namespace
