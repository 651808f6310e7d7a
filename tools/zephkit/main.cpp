// zephkit: command-line tools around the engine's data (resource packs, ...).
//
// Usage: zephkit <command> [arguments]; zephkit --help lists the commands,
// zephkit <command> --help describes one, zephkit --version names the version. Every command
// reads its arguments through CommandLine (base/CommandLine.h). Exit status: 0 success,
// 1 failure, 2 bad usage ("zephkit: <command>: <what> (zephkit <command> --help)").
// A failure that concerns a file is printed as "zephkit: <file>: <text> (<reason>)"; whatever a
// command printed must have reached standard output, or the run fails ("cannot write to
// standard output").
#include <cerrno>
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

std::string UsageText() {
  std::string text = "usage: zephkit <command> [arguments]\n\ncommands:\n";
  char line[256];
  for (const Command& c : kCommands) {
    std::snprintf(line, sizeof line, "  %-10s %s\n", c.name, c.summary);
    text += line;
  }
  text +=
      "\nzephkit <command> --help describes a command. Every command takes --opt VALUE or\n"
      "--opt=VALUE, -q (--quiet: no progress lines from the loaders) and --version.\n"
      "\noptions:\n"
      "  -h, --help  show this text\n"
      "  --version   show the version\n";
  return text;
}

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "zephkit: %s\n", message.c_str());
  return status;
}

// The status of a command, failed when what it printed did not all reach standard output.
int Checked(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw Error("cannot write to standard output", "", Error::ReasonOf(errno ? errno : EIO));
  return status;
}

}  // namespace

bool AnswersHelp(const std::string& first, const std::string& usage) {
  if (first == "-h" || first == "--help" || first == "help") {
    PrintUsage(usage);
    return true;
  }
  if (first == "--version") {
    PrintUsage(VersionLine("zephkit") + "\n");
    return true;
  }
  return false;
}

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw UsageError("", "no command given");
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
      PrintUsage(UsageText());
      return Checked(0);
    }
    if (name == "--version") {
      std::printf("%s\n", VersionLine("zephkit").c_str());
      return Checked(0);
    }
    for (const Command& c : kCommands)
      if (name == c.name) return Checked(c.run(Args(argv + 2, argv + argc)));
    throw UsageError("", (name.size() > 1 && name[0] == '-' ? "unknown option \"" : "unknown command \"") + name + "\"");
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s\n", UsageLine("zephkit", e).c_str());
    return 2;
  } catch (const Error& e) {
    return Fail(Describe(e), 1);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory", 1);
  } catch (const std::exception& e) {
    return Fail(e.what(), 1);
  }
}
