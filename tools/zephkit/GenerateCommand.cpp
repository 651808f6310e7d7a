// zephkit generate: writes every file of the default production into a folder, procedurally
// and deterministically (the same bytes on every run), plus the manifest that `zephkit pack
// create --manifest` turns into the pack.
//
// The sequence is read for the names it needs: the audio block's file name becomes the music
// entry, each Wobbler parameter gets a picture and each Wavelet parameter a video under the
// effect's folder name. The other files are looked up by the effects under fixed names.
//
// The videos are frames the engine itself draws: generate writes a small sequence of the
// effects each video shows (frames.txt, packed by frames-manifest.txt) and videos.txt, one line
// per video: NAME, first time, step and count of its frames (ms) and the frame size. The
// script content/build-production.sh renders those frames with `zephkit render` and encodes
// them with `zephkit daw encode` into NAME.daw, which manifest.txt already lists.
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
#include "Data.h"
#include "FileUtil.h"
#include "Music.h"
#include "Pictures.h"
#include "Scenes.h"
#include "fxfilm/FXFilm.h"
#include "fxnbody/FXNbody.h"
#include "fxstory/FXStory.h"
#include "fxsubtitler/FXSubtitler.h"

namespace {

const char kUsage[] =
    "usage: zephkit generate OUTDIR [--sequence FILE]\n"
    "\n"
    "Writes the default production's files into OUTDIR: the sequence (a copy of FILE, by\n"
    "default the installed share/zephkit/qor.txt), the loading picture, the particles' sprite,\n"
    "the grid's two pictures, one picture per Wobbler parameter of the sequence, the 130\n"
    "film-dust frames, the story's six pictures, the subtitle list, the six galaxy files, the\n"
    "music (Ogg Vorbis, 188 s at 120 BPM) under the audio block's file name, and manifest.txt,\n"
    "the list of pack entries for 'zephkit pack create OUT.zul --manifest OUTDIR/manifest.txt'.\n"
    "The Wavelet videos the sequence names are listed there too: their frames are drawn by\n"
    "the engine from OUTDIR/frames.txt (see videos.txt and frames-manifest.txt), which\n"
    "content/build-production.sh does. Every file is the same, byte for byte, on every run.\n";

// Pack entry names the player and the effects look up.
const char kSequenceEntry[] = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";
const char kLoadingEntry[] = "C:\\Trabalho\\demodata\\images\\QOR\\Loading\\Silo.jpg";
const char kFlareEntry[] = "C:\\Trabalho\\democode\\zephkit\\fxnbody\\flare_standard_64x64.jpg";
const char kFlareShortEntry[] = "fxnbody\\flare_standard_64x64.jpg";  // the n-body effect's name for it
const char kGridEntry1[] = "C:\\Trabalho\\demodata\\images\\QXJ2005\\Placez U Neva Been.jpg";
const char kGridEntry2[] = "C:\\Trabalho\\demodata\\images\\QXJ2005\\U Get No Respect.jpg";
const char kWobblerFolder[] = "C:\\Trabalho\\democode\\zephkit\\fxwobbler\\";
const char kWaveletFolder[] = "C:\\Trabalho\\democode\\zephkit\\fxwavelet\\";
const char kFramesSequenceEntry[] = "frames.txt";  // the sequence the video frames are drawn from

// The videos the production can show, each a stretch of one effect drawn by the engine.
struct VideoSource {
  const char* name;         // the Wavelet parameter
  const char* effect;       // the effect description of its block
  std::uint32_t firstMs;    // effect time of its first frame
  std::uint32_t stepMs;     // effect time between frames
  std::uint32_t frames;
};
const VideoSource kVideos[] = {
    {"swarm", "FX Particles  4", 2000, 80, 24},    // the ribbon formation, at 2.4 times its speed
    {"rings", "FX Wobbler silo 4", 9000, 120, 24},  // the amber rings rocking through fog
};
constexpr std::uint32_t kVideoBlockMs = 60000;        // each video's block in frames.txt
const char kVideoSize[] = "256x128";                   // drawn as 16:9, so the picture fills it

// The default sequence: the copy installed beside the programs' data (share/zephkit/qor.txt
// under the folder above the program's own, in the build tree as after `cmake --install`).
const char kDefaultSequenceName[] = "qor.txt";

struct SequenceNeeds {
  std::string musicEntry;
  std::set<std::string> wobblerParameters;
  std::set<std::string> waveletParameters;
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
    if (!std::regex_search(name, m, effect)) continue;
    if (m[1] == "Wobbler") needs.wobblerParameters.insert(m[2]);
    if (m[1] == "Wavelet") needs.waveletParameters.insert(m[2]);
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

void WriteText(const std::string& path, const std::string& text) {
  WriteFileSafely(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string ManifestText(const char* title, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string list = std::string("# ") + title + ": NAME<TAB>FILE (written by zephkit generate)\n";
  for (const auto& [entry, file] : entries) list += entry + "\t" + file + "\n";
  return list;
}

// The sequence, pack manifest and list the video frames are drawn from, and the production's
// entries for the videos (NAME.daw, made from those frames later).
void WriteVideoSources(const std::string& dir, const std::set<std::string>& names,
                       std::vector<std::pair<std::string, std::string>>& manifest) {
  std::string sequence =
      "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";\"Ruler\";"
      "\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"\n";
  std::string list;
  std::vector<std::pair<std::string, std::string>> entries;
  entries.emplace_back(kFramesSequenceEntry, "frames.txt");
  entries.emplace_back(kFlareEntry, "flare.jpg");
  std::set<std::string> pictures;
  int index = 0;
  for (const std::string& name : names) {
    const VideoSource* source = nullptr;
    for (const VideoSource& v : kVideos)
      if (name == v.name) source = &v;
    if (!source) throw Error("generate: no video \"" + name + "\" can be made (there are \"swarm\" and \"rings\")");
    const std::uint32_t start = static_cast<std::uint32_t>(index++) * kVideoBlockMs;
    sequence += std::to_string(index) + ";1;" + std::to_string(start) + ";" + std::to_string(kVideoBlockMs - 1000) +
                ";1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"" + source->effect + "\";1;0;" +
                std::to_string(kVideoBlockMs - 1000) + ";0;0;1,0\n";
    list += name + "\t" + std::to_string(start + source->firstMs) + "\t" + std::to_string(source->stepMs) + "\t" +
            std::to_string(source->frames) + "\t" + kVideoSize + "\n";
    std::smatch m;
    const std::string effect = source->effect;
    if (std::regex_search(effect, m, std::regex("FX Wobbler (\\S+)"))) pictures.insert(m[1]);
    manifest.emplace_back(kWaveletFolder + name + ".daw", name + ".daw");
  }
  for (const std::string& picture : pictures) {
    const std::string file = "wobbler-" + SafeFileName(picture) + ".jpg";
    content::WriteWobblerPicture(dir + file, picture);
    entries.emplace_back(kWobblerFolder + picture + ".jpg", file);
  }
  WriteText(dir + "frames.txt", sequence);
  WriteText(dir + "frames-manifest.txt", ManifestText("Pack of the sequence the video frames are drawn from", entries));
  WriteText(dir + "videos.txt", list);
}

}  // namespace

int GenerateCommand(const Args& args) {
  std::string sequence;
  std::vector<std::string> folders;
  CommandLine line("zephkit", "generate", kUsage);
  line.Value("--sequence", &sequence).Positionals(&folders);
  if (!line.Parse(args)) return 0;
  if (folders.empty()) throw UsageError("generate", "no output folder given");
  if (folders.size() > 1) throw UsageError("generate", "more than one folder given");
  const std::string& outDir = folders[0];
  if (sequence.empty()) {
    sequence = DataFile(kDefaultSequenceName);
    if (sequence.empty())
      throw UsageError("generate", "no --sequence given, and no installed qor.txt beside the program");
  }
  if (mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST)
    throw Error("generate: cannot create \"" + outDir + "\"", "", Error::ReasonOf(errno));

  const std::vector<std::uint8_t> sequenceBytes = ReadWholeFile(sequence);
  const std::string sequenceText(sequenceBytes.begin(), sequenceBytes.end());
  const SequenceNeeds needs = ReadNeeds(sequenceText);
  const std::string dir = outDir + "/";

  std::vector<std::pair<std::string, std::string>> manifest;  // entry name, file
  WriteFileSafely(dir + "qor.txt", sequenceBytes.data(), sequenceBytes.size());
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

  for (int i = 0; i < content::kFilmFrames; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "filmdust%03d.jpg", i + 1);
    content::WriteFilmDust(dir + file, i);
    manifest.emplace_back(FXFilm::FrameName(static_cast<std::uint32_t>(i + 1)), file);
  }
  for (int i = 0; i < content::kStoryPictures; ++i) {
    const std::string file = "story" + std::to_string(i + 1) + ".jpg";
    content::WriteStoryPicture(dir + file, i);
    manifest.emplace_back(story::kPictureNames[i], file);
  }
  content::WriteSubtitles(dir + "exported.txt");
  manifest.emplace_back(FXSubtitler::kListName, "exported.txt");
  for (int n = 1; n <= content::kGalaxyFiles; ++n) {
    const std::string file = "galaxies" + std::to_string(n) + ".txt";
    content::WriteGalaxyFile(dir + file, n);
    manifest.emplace_back(FXNbody::PackDataName(static_cast<std::uint32_t>(n)), file);
  }
  WriteVideoSources(dir, needs.waveletParameters, manifest);

  content::WriteOggVorbis(dir + "music.ogg", content::RenderMusic(), "Silo");
  manifest.emplace_back(needs.musicEntry, "music.ogg");

  WriteText(dir + "manifest.txt", ManifestText("Pack entries of the default production", manifest));
  if (!line.Quiet()) std::printf("generate: %zu entries written to %s\n", manifest.size(), outDir.c_str());
  return 0;
}
