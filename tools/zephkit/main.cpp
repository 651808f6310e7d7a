// zephkit: command-line tools around the engine's data (resource packs, ...).
//
// Usage: zephkit <command> [arguments]; zephkit --help lists the commands and
// zephkit <command> --help describes one. Exit status: 0 success, 1 failure, 2 bad usage.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "Commands.h"

namespace {

struct Command {
  const char* name;
  const char* summary;
  int (*run)(const Args& args);
};

// One line per subcommand.
const Command kCommands[] = {
    {"pack", "create, list and extract resource packs", PackCommand},
    {"edl", "show what the player makes of a sequence (edl dump)", EdlCommand},
    {"generate", "write the default production's files and pack manifest", GenerateCommand},
    {"render", "render one frame of a production into a PNG file", RenderCommand},
    {"capture", "render a production with its music into a video file (.mkv, .mp4, .avi)", CaptureCommand},
    {"daw", "look into, decode and make .daw wavelet videos", DawCommand},
    {"nbody", "check a galaxy data file of the Nbody effect (nbody check)", NbodyCommand},
    {"ase",
     "show what the player makes of an ASE scene (ase dump), what it draws differently (ase check); import one "
     "from glTF, OBJ, FBX, ... (ase import)",
     AseCommand},
    {"glinfo", "the OpenGL driver and whether each extension descriptor initialises on it", GlInfoCommand},
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: zephkit <command> [arguments]\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
  std::fprintf(out, "\nzephkit <command> --help describes a command.\n");
}

int Fail(const char* message, int status) {
  std::fprintf(stderr, "zephkit: %s\n", message);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw UsageError("no command given (zephkit --help lists them)");
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
      PrintUsage(stdout);
      return 0;
    }
    for (const Command& c : kCommands)
      if (name == c.name) return c.run(Args(argv + 2, argv + argc));
    throw UsageError("unknown command \"" + name + "\" (zephkit --help lists them)");
  } catch (const UsageError& e) {
    return Fail(e.what(), 2);
  } catch (const Error& e) {
    return Fail(e.what(), 1);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory", 1);
  } catch (const std::exception& e) {
    return Fail(e.what(), 1);
  }
}
