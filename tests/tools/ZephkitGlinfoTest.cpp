// zephkit glinfo, run as a real program: the driver's strings and both extension descriptors
// initialising on the display's driver, the same driver off-screen without a display, help and a
// bad argument.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "../resources/PackTestUtil.h"
#include "ToolRun.h"

namespace {

tooltest::ToolRun GlinfoTool(std::vector<std::string> args) {
  packtest::ScratchDir dir;
  args.insert(args.begin(), "glinfo");
  return tooltest::Zephkit(dir, std::move(args));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Takes a variable out of the environment the tool inherits for the lifetime of the object.
class Unset {
 public:
  explicit Unset(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    if (value) saved_ = value, had_ = true;
    unsetenv(name);
  }
  ~Unset() {
    if (had_) setenv(name_, saved_.c_str(), 1);
  }

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

TEST(ZephkitGlinfo, ListsTheDriverAndEveryDescriptorInitialisingOnIt) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (DISPLAY is not set)";
  const tooltest::ToolRun r = GlinfoTool({});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 6u) << r.out;
  const char* const prefixes[] = {"vendor: ", "renderer: ", "version: "};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].rfind(prefixes[i], 0), 0u) << lines[i];
    EXPECT_GT(lines[i].size(), std::string(prefixes[i]).size()) << lines[i];
    EXPECT_EQ(lines[i].find("(none)"), std::string::npos) << lines[i];
  }
  // The display's driver (llvmpipe under Xvfb) has both extensions and lists them.
  EXPECT_EQ(lines[3], "extension descriptors: 2");
  EXPECT_EQ(lines[4], "  GL_ARB_vertex_program: Init ok");
  EXPECT_EQ(lines[5], "  GL_NV_texture_rectangle: Init ok");
}

// With no display server, the context is made off-screen by the same driver.
TEST(ZephkitGlinfo, WithoutADisplayTheDriverIsStillThere) {
  Unset x("DISPLAY"), wayland("WAYLAND_DISPLAY");
  const tooltest::ToolRun r = GlinfoTool({});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 6u) << r.out;
  EXPECT_EQ(lines[0].rfind("vendor: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[3], "extension descriptors: 2");
}

TEST(ZephkitGlinfo, HelpAndABadArgument) {
  const tooltest::ToolRun help = GlinfoTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: zephkit glinfo [--help]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("off-screen"), std::string::npos);
  const tooltest::ToolRun bad = GlinfoTool({"--json"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "zephkit: glinfo: unknown option \"--json\" (zephkit glinfo --help)\n");
}

}  // namespace
