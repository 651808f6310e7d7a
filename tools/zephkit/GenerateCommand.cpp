// zephkit generate: writes every file of the default production into a folder, procedurally
// and deterministically (the same bytes on every run), plus the manifest that `zephkit pack
// create --manifest` turns into the pack.
//
// The sequence is read for the names it needs: the audio block's file name becomes the music
// entry, and each Wobbler parameter gets a picture under the effect's folder name. The other
// pictures are looked up by the effects under fixed names.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Commands.h"
#include "FileUtil.h"
#include "Music.h"
#include "Pictures.h"
#include "Scenes.h"

namespace {

const char kUsage[] =
    "usage: zephkit generate OUTDIR [--sequence FILE]\n"
    "\n"
    "Writes the default production's files into OUTDIR: the sequence (a copy of FILE, by\n"
    "default the source tree's content/qor.txt), the loading picture, the particles' sprite,\n"
    "the grid's two pictures, one picture per Wobbler parameter of the sequence, the music\n"
    "(Ogg Vorbis, 100 s at 120 BPM) under the audio block's file name, and manifest.txt, the\n"
    "list of pack entries for 'zephkit pack create OUT.zul --manifest OUTDIR/manifest.txt'.\n"
    "Every file is the same, byte for byte, on every run.\n";

// Pack entry names the player and the effects look up.
const char kSequenceEntry[] = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";
const char kLoadingEntry[] = "C:\\Trabalho\\demodata\\images\\QOR\\Loading\\Silo.jpg";
const char kFlareEntry[] = "C:\\Trabalho\\democode\\zephkit\\fxnbody\\flare_standard_64x64.jpg";
const char kFlareShortEntry[] = "fxnbody\\flare_standard_64x64.jpg";  // the n-body effect's name for it
const char kGridEntry1[] = "C:\\Trabalho\\demodata\\images\\QXJ2005\\Placez U Neva Been.jpg";
const char kGridEntry2[] = "C:\\Trabalho\\demodata\\images\\QXJ2005\\U Get No Respect.jpg";
const char kWobblerFolder[] = "C:\\Trabalho\\democode\\zephkit\\fxwobbler\\";

#ifndef ZEPH_DEFAULT_SEQUENCE
#define ZEPH_DEFAULT_SEQUENCE "content/qor.txt"
#endif

struct SequenceNeeds {
  std::string musicEntry;
  std::set<std::string> wobblerParameters;
};

// Splits a data line as the sequence script does: at ";" followed by any whitespace.
std::vector<std::string> SplitValues(const std::string& line) {
  std::vector<std::string> values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semi = line.find(';', start);
    values.push_back(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
  }
  return values;
}

std::string Unquote(std::string v) {
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

SequenceNeeds ReadNeeds(const std::string& text) {
  SequenceNeeds needs;
  const std::regex effect("FX\\s(\\S+)\\s(\\S*)\\s*(\\d+)", std::regex::icase);
  std::istringstream in(text);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    const std::vector<std::string> v = SplitValues(line);
    if (v.size() < 18) continue;
    const std::string name = Unquote(v[11]);
    if (v[10] == "AUDIO") {
      if (!needs.musicEntry.empty()) throw Error("generate: the sequence has two audio blocks");
      needs.musicEntry = name;
      continue;
    }
    std::smatch m;
    if (std::regex_search(name, m, effect) && m[1] == "Wobbler") needs.wobblerParameters.insert(m[2]);
  }
  if (needs.musicEntry.empty()) throw Error("generate: the sequence has no audio block");
  return needs;
}

// A file name for a sequence parameter: letters, digits, '-' and '_' kept, others '_'.
std::string SafeFileName(const std::string& parameter) {
  std::string out;
  for (char c : parameter) out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  return out.empty() ? std::string("_") : out;
}

}  // namespace

int GenerateCommand(const Args& args) {
  std::string outDir, sequence = ZEPH_DEFAULT_SEQUENCE;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--sequence") {
      if (i + 1 >= args.size()) throw UsageError("generate: --sequence needs a value");
      sequence = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("generate: unknown option \"" + a + "\"");
    } else if (outDir.empty()) {
      outDir = a;
    } else {
      throw UsageError("generate: more than one folder given");
    }
  }
  if (outDir.empty()) throw UsageError("generate: no output folder given (zephkit generate --help)");
  if (mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST) throw Error("generate: cannot create \"" + outDir + "\"");

  const std::vector<std::uint8_t> sequenceBytes = ReadWholeFile(sequence);
  const std::string sequenceText(sequenceBytes.begin(), sequenceBytes.end());
  const SequenceNeeds needs = ReadNeeds(sequenceText);
  const std::string dir = outDir + "/";

  std::vector<std::pair<std::string, std::string>> manifest;  // entry name, file
  WriteFileAtomically(dir + "qor.txt", sequenceBytes.data(), sequenceBytes.size());
  manifest.emplace_back(kSequenceEntry, "qor.txt");

  content::WriteLoadingPicture(dir + "loading.jpg");
  manifest.emplace_back(kLoadingEntry, "loading.jpg");

  content::WriteFlare(dir + "flare.jpg");
  manifest.emplace_back(kFlareEntry, "flare.jpg");
  manifest.emplace_back(kFlareShortEntry, "flare.jpg");

  content::WriteGridLandscape(dir + "grid-landscape.jpg");
  manifest.emplace_back(kGridEntry1, "grid-landscape.jpg");
  content::WriteGridPoster(dir + "grid-poster.jpg");
  manifest.emplace_back(kGridEntry2, "grid-poster.jpg");

  for (const std::string& parameter : needs.wobblerParameters) {
    const std::string file = "wobbler-" + SafeFileName(parameter) + ".jpg";
    content::WriteWobblerPicture(dir + file, parameter);
    manifest.emplace_back(kWobblerFolder + parameter + ".jpg", file);
  }
  for (const auto& entry : content::WriteScenes(dir)) manifest.push_back(entry);  // 3D scenes and their maps

  content::WriteOggVorbis(dir + "music.ogg", content::RenderMusic(), "Silo");
  manifest.emplace_back(needs.musicEntry, "music.ogg");

  std::string list = "# Pack entries of the default production: NAME<TAB>FILE (written by zephkit generate)\n";
  for (const auto& [entry, file] : manifest) list += entry + "\t" + file + "\n";
  WriteFileAtomically(dir + "manifest.txt", reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
  std::printf("generate: %zu entries written to %s\n", manifest.size(), outDir.c_str());
  return 0;
}
