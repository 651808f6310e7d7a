// Program entry. Built twice: zephview, the presentation player (presentation mode; of the
// command line only --help and --version are answered, everything else is ignored), and
// zephview-dev, the developer viewer (viewer keys and menu, and options to play another
// production).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/CommandLine.h"
#include "host/Entry.h"

namespace {

#if ZEPH_RELEASE_MODE
const char kPlayerUsage[] =
    "usage: zephview [--help] [--version]\n"
    "\n"
    "The presentation player: shows the launcher (display mode, full screen or window), then\n"
    "plays the production ZUL-Silo.zul of the current folder in step with its music and closes\n"
    "itself at its end. Only Escape is honoured while it plays. Any other argument is ignored.\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n";
#endif

int Fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

#if !ZEPH_RELEASE_MODE
// -q: standard output points at /dev/null for the whole run.
void Silence() {
  std::fflush(stdout);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  PlayerOptions options;
#if ZEPH_RELEASE_MODE
  options.releaseMode = true;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "-h" || a == "--help") {
        PrintUsage(kPlayerUsage);
        return 0;
      }
      if (a == "--version") {
        PrintUsage(VersionLine("zephview") + "\n");
        return 0;
      }
    }
  } catch (const Error& e) {
    return Fail("zephview: " + Describe(e));
  }
#else
  options.releaseMode = false;
  bool wantHelp = false;
  std::string error;
  try {
    if (!ParseDevArguments(argc, argv, options, wantHelp, error)) {
      std::fprintf(stderr, "zephview-dev: %s (zephview-dev --help)\n", error.c_str());
      return 2;
    }
  } catch (const Error& e) {
    return Fail("zephview-dev: " + Describe(e));
  }
  if (wantHelp) return 0;
  if (options.quiet) Silence();
#endif
  return RunPlayer(options);
}
