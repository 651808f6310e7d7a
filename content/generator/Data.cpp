#include "Data.h"

#include <cstdio>
#include <memory>

#include "base/Error.h"
#include "platform/SafeWriter.h"

namespace content {
namespace {

void WriteText(const std::string& path, const std::string& text) { WriteFileSafely(path, text.data(), text.size()); }

// "hh:mm:ss,mmm"
std::string Clock(std::uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u,%03u", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return text;
}

struct Galaxies {
  const char* diameters;
  const char* rings;
  const char* bodies;
  const char* massFraction;
  const char* position;
  const char* velocity;
  const char* orientation;
};

// Six encounters: a tilted equal-mass pass, a small companion in the plane, a face-on head-on
// collision, a light intruder skimming a large disc, a heavy intruder from above, and two
// equal discs turned against each other.
const Galaxies kGalaxies[kGalaxyFiles] = {
    {"40.0,30.0", "10,8", "100,80", "1.0", "-50.0,30.0,10.0", "0.3,-0.1,0.0", "30.0,45.0"},
    {"36.0,18.0", "12,6", "90,60", "0.4", "-42.0,22.0,0.0", "0.34,-0.06,0.0", "0.0,0.0"},
    {"30.0,30.0", "8,8", "110,110", "1.0", "-32.0,-32.0,18.0", "0.26,0.26,-0.12", "60.0,30.0"},
    {"50.0,15.0", "14,5", "100,48", "0.3", "-60.0,12.0,-8.0", "0.42,0.0,0.05", "90.0,20.0"},
    {"32.0,28.0", "10,9", "80,80", "2.0", "40.0,40.0,4.0", "-0.3,-0.26,0.0", "150.0,60.0"},
    {"44.0,44.0", "12,12", "72,72", "1.0", "-46.0,0.0,0.0", "0.22,0.14,0.0", "180.0,90.0"},
};

}  // namespace

const std::vector<SubtitleLine>& Subtitles() {
  static const std::vector<SubtitleLine> lines = {
      {64500, 67500, "The silo held grain."},
      {68000, 71500, "Nobody climbed it."},
      {72000, 75500, "Then a light came on."},
      {76000, 79500, "Someone was there."},
      {128500, 132000, "We went up to see."},
      {132000, 135500, "No one. Machines."},
  };
  return lines;
}

std::string SubtitleList(const std::vector<SubtitleLine>& lines) {
  std::string out;
  int number = 1;
  for (const SubtitleLine& line : lines) {
    // Frame f shows from f x 40 ms: the first frame at or after the start, the last before the end.
    const std::uint32_t first = (line.startMs + 39) / 40, last = (line.endMs - 1) / 40;
    out += "\n" + std::to_string(number++) + "\n";
    out += "  time: " + Clock(line.startMs) + " -> " + Clock(line.endMs) + "\n";
    out += "frames: " + std::to_string(first) + " -> " + std::to_string(last) + "\n";
    out += "  text: " + std::string(line.text) + "\n";
  }
  return out;
}

void WriteSubtitles(const std::string& path) { WriteText(path, SubtitleList(Subtitles())); }

std::string GalaxyFile(int n) {
  if (n < 1 || n > kGalaxyFiles) throw Error("generate: there is no galaxy file " + std::to_string(n));
  const Galaxies& g = kGalaxies[n - 1];
  return std::string(g.diameters) + "\n" + g.rings + "\n" + g.bodies + "\n" + g.massFraction + "\n" + g.position +
         "\n" + g.velocity + "\n" + g.orientation + "\n";
}

void WriteGalaxyFile(const std::string& path, int n) { WriteText(path, GalaxyFile(n)); }

}  // namespace content
