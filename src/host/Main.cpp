// Program entry. Built twice: zephview, the presentation player (presentation mode, the
// command line ignored), and zephview-dev, the developer viewer (viewer keys and menu, and
// options to play another production).
#include <cstdio>
#include <string>

#include "host/Entry.h"

int main(int argc, char** argv) {
  PlayerOptions options;
#if ZEPH_RELEASE_MODE
  (void)argc;
  (void)argv;
  options.releaseMode = true;
#else
  options.releaseMode = false;
  bool wantHelp = false;
  std::string error;
  if (!ParseDevArguments(argc, argv, options, wantHelp, error)) {
    std::fprintf(stderr, "zephview-dev: %s\n%s", error.c_str(), kDevUsage);
    return 2;
  }
  if (wantHelp) {
    std::fputs(kDevUsage, stdout);
    return 0;
  }
#endif
  return RunPlayer(options);
}
