// zephkit nbody check: reads a galaxy data file of the "Nbody" effect as the effect does and
// shows what it makes of it, so a production's author can check the files without a window.
//
// Standard output gets the effect's own echo of the seven lines, then tab-separated rows of
// both galaxies' values (name, target, intruder) and the number of bodies in all. A file the
// effect would refuse prints the lines read so far and the effect's message, with exit status 1.
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "Commands.h"
#include "FileUtil.h"
#include "fxnbody/Galaxies.h"

namespace {

const char kUsage[] =
    "usage: zephkit nbody check FILE\n"
    "\n"
    "Reads a galaxy data file of the Nbody effect (seven lines: diameters, rings, bodies per\n"
    "ring, the intruder's mass fraction, position, velocity and orientation) as the effect does\n"
    "and prints the effect's echo of the lines, then tab-separated rows of both galaxies' values\n"
    "(target, intruder) and the bodies in all. A file the effect would refuse prints its message\n"
    "and exits with status 1.\n";

std::string Triple(const nbody::Point3& p) {
  char text[160];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", p.x, p.y, p.z);
  return text;
}

int Check(const Args& args) {
  std::vector<std::string> files;
  CommandLine line("zephkit", "nbody check", kUsage);
  line.Positionals(&files);
  if (!line.Parse(args)) return 0;
  if (files.size() > 1) throw UsageError("nbody check", "more than one file given");
  if (files.empty()) throw UsageError("nbody check", "no file given");
  const std::string& file = files[0];

  const int unreadable = file == "-" ? 0 : Unreadable(file);
  const std::optional<std::string> text = unreadable ? std::nullopt : nbody::ReadDataFile(file);
  if (!text)
    throw Error("nbody check: cannot read \"" + file + "\"", "", Error::ReasonOf(unreadable ? unreadable : EIO));
  std::string echo;
  nbody::GalaxyData data;
  try {
    data = nbody::ParseGalaxyData(*text, file, &echo);
  } catch (const Error&) {
    if (!echo.empty()) std::printf("%s\n", echo.c_str() + 1);  // the echo starts with its line end
    std::fflush(stdout);
    throw;
  }
  std::printf("%s\n\n", echo.c_str() + 1);

  const nbody::GalaxyPair pair = nbody::MakeGalaxies(data);
  const nbody::Galaxy& t = pair.target;
  const nbody::Galaxy& i = pair.intruder;
  std::printf("galaxy\ttarget\tintruder\n");
  std::printf("diameter\t%g\t%g\n", t.diameter, i.diameter);
  std::printf("rings\t%d\t%d\n", t.rings, i.rings);
  std::printf("bodies per ring\t%d\t%d\n", t.bodiesPerRing, i.bodiesPerRing);
  std::printf("bodies\t%d\t%d\n", t.bodyCount, i.bodyCount);
  std::printf("ring spacing\t%g\t%g\n", t.ringSpacing, i.ringSpacing);
  std::printf("mass\t%g\t%g\n", t.mass, i.mass);
  std::printf("position\t%s\t%s\n", Triple(t.position).c_str(), Triple(i.position).c_str());
  std::printf("velocity\t%s\t%s\n", Triple(t.velocity).c_str(), Triple(i.velocity).c_str());
  std::printf("orientation\t-\t(%g, %g)\n", pair.alpha, pair.beta);
  std::printf("bodies in all\t%d\n", t.bodyCount + i.bodyCount);
  return 0;  // main sees that everything printed reached standard output
}

}  // namespace

int NbodyCommand(const Args& args) {
  if (args.empty()) throw UsageError("nbody", "no action given: check");
  if (AnswersHelp(args[0], kUsage)) return 0;
  if (args[0] == "check") return Check(Args(args.begin() + 1, args.end()));
  throw UsageError("nbody", "unknown action \"" + args[0] + "\"");
}
