// A program that drew with GL ends with no thread but its own. The software renderer keeps a
// set of worker threads for as long as the display is open (one per core, or LP_NUM_THREADS);
// left waiting at exit, they are stopped mid-wait by whatever runs last (the leak checker of a
// sanitizer build stops and scans every thread it finds), so the platform closes the display
// before the process ends.
//
// The test runs this same program again as a child that opens a GL window, draws, reads back
// and returns; a handler registered before the platform is first used (so it runs after the
// platform's own clean-up) counts the threads left and prints the count.
#include <GL/gl.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "XTestHelpers.h"
#include "support/GlContext.h"

namespace {

constexpr char kChildVariable[] = "ZEPH_EXIT_TEST_CHILD";

int CountThreads() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

void ReportThreads() {
  std::printf("threads at exit: %d\n", CountThreads());
  std::fflush(stdout);
}

// The child's whole run, before the test framework starts.
const bool g_child = [] {
  const char* role = std::getenv(kChildVariable);
  if (!role || std::strcmp(role, "1") != 0) return false;
  std::atexit(ReportThreads);
  int status = 1;
  {
    gltest::GlContext gl(64, 64);
    if (gl.Ok()) {
      glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      gltest::Rgb p = gl.Pixel(10, 10);
      gl.Swap();
      status = p.b > 100 ? 0 : 1;
    } else {
      std::printf("no GL: %s\n", gl.Why().c_str());
    }
  }
  std::exit(status);
}();

std::string SelfPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = 0;
  return buf;
}

TEST(ProcessExit, GlWorkerThreadsEndBeforeTheProcess) {
  SKIP_WITHOUT_DISPLAY();
  const std::string self = SelfPath();
  ASSERT_FALSE(self.empty());
  for (const char* threads : {"", "16"}) {
    SCOPED_TRACE(std::string("LP_NUM_THREADS=") + threads);
    std::string command = std::string(kChildVariable) + "=1 ";
    if (*threads) command += std::string("LP_NUM_THREADS=") + threads + " ";
    command += "'" + self + "' 2>/dev/null; echo \"status $?\"";
    const std::string out = Capture(command);
    EXPECT_NE(out.find("status 0"), std::string::npos) << out;
    EXPECT_NE(out.find("threads at exit: 1\n"), std::string::npos) << out;
  }
}

}  // namespace
