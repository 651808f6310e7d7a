#include "sequence/EDLLoader.h"

#include <cstdint>
#include <string>

#include "base/Error.h"
#include "fx/FX.h"
#include "resources/Slacker.h"
#include "sequence/Registry.h"
#include "sequence/Sequence.h"

namespace {

// Columns of a data line the loader reads (counting from 0).
constexpr int kColumnIndex = 0;
constexpr int kColumnTrack = 1;
constexpr int kColumnStart = 2;
constexpr int kColumnLength = 3;
constexpr int kColumnLoop = 8;
constexpr int kColumnKind = 10;
constexpr int kColumnFileName = 11;
constexpr int kColumnStreamStart = 13;
constexpr int kColumnStreamLength = 14;
constexpr int kColumnFadeIn = 15;
constexpr int kColumnFadeOut = 16;
constexpr int kColumnLevel = 17;
constexpr int kMinimumValues = 18;

// The music plays on for this long after the visible end; the production ends earlier.
constexpr double kAudioTailMs = 4000.0;

// Pack entry folders of the effects whose parameter names a data file.
constexpr char kPlayerFolder[] = "C:\\Trabalho\\democode\\zephkit\\fxplayer\\qor\\";
constexpr char kWobblerFolder[] = "C:\\Trabalho\\democode\\zephkit\\fxwobbler\\";
constexpr char kWaveletFolder[] = "C:\\Trabalho\\democode\\zephkit\\fxwavelet\\";

// A text value without its surrounding double quotes, when it has both; otherwise as it is.
std::string Unquote(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  if (text == "\"") return std::string();
  return text;
}

// The parameter text an effect is created with and looked up by.
std::string ParameterText(const std::string& effectName, const std::string& parameter) {
  if (effectName == "Player" || effectName == "Player_QOR") return kPlayerFolder + parameter + ".ase";
  if (effectName == "Wobbler") return kWobblerFolder + parameter + ".jpg";
  if (effectName == "Wavelet") return kWaveletFolder + parameter + ".daw";
  return " ";
}

// A name for an error text: NUL bytes written as \0.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\0')
      out += "\\0";
    else
      out += c;
  }
  return out;
}

bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Closes the interpreter however LoadEDL leaves.
struct InterpreterCloser {
  PerlHost& host;
  ~InterpreterCloser() { host.CloseInterpreter(); }
};

}  // namespace

void EDLLoader::LoadEDL(const char* sequenceName, SequenceTarget* timeline, Slacker* pack, EffectHost* host) {
  if (!timeline) throw Error("LoadEDL: Null timeline.");
  if (!sequenceName) sequenceName = "";
  if (verbose) Print("--- Perl EDL loader starts ------------------------------------------------\n\n");
  // The sequence is the pack entry's whole text, or the name of the file.
  std::string source = sequenceName;
  const char* from = "file";
  if (pack) {
    Packfile* entry = pack->Find(sequenceName);
    if (!entry) throw Error("LoadEDL: File does not exist in memory.");
    source.clear();
    if (entry->GetData()) source.assign(reinterpret_cast<const char*>(entry->GetData()), entry->GetSize());
    from = "memory";
  }
  Fill(source, from, timeline, pack, host);
}

void EDLLoader::LoadEDLText(const std::string& text, SequenceTarget* timeline, Slacker* pack, EffectHost* host) {
  if (!timeline) throw Error("LoadEDL: Null timeline.");
  if (verbose) Print("--- Perl EDL loader starts ------------------------------------------------\n\n");
  Fill(text, "memory", timeline, pack, host);
}

void EDLLoader::Fill(const std::string& source, const char* from, SequenceTarget* timeline, Slacker* pack,
                     EffectHost* host) {
  musicName.clear();
  const char* script = scriptOverride ? scriptOverride : g_strLOADEDLPL;
  InterpreterCloser closer{*this};
  // Evaluated inside the host, the script only defines its routines; its entry is then called
  // with the source as a value of its full length. No text or name reaches the script's
  // command line, so none can select another of its modes. A script that fails is noticed
  // by its missing results.
  if (!RunScript(script, "", "")) throw Error("LoadEDL: Error parsing EDL file with Perl.");
  CallSub("LoadSequence", {source, from});

  AV* blockArray = GetArray("main::blocks");
  if (!blockArray) throw Error("LoadEDL: Error getting block array.");
  const std::int64_t count = ArrayCount(blockArray);
  if (count <= 0) throw Error("LoadEDL: Sequence file has 0 blocks.");
  if (count > static_cast<std::int64_t>(UINT32_MAX)) throw Error("LoadEDL: Too many blocks.");
  const std::uint32_t n = static_cast<std::uint32_t>(count);

  // Every block must have the columns the loader reads; refuse the sequence before any
  // effect is created. The line number is the script's, else counted from the field line.
  AV* lineNumbers = GetArray("main::lines");
  for (std::uint32_t i = 0; i < n; ++i) {
    AV* values = ArrayOf(ArrayElement(blockArray, i));
    if (values && ArrayCount(values) >= kMinimumValues) continue;
    SV* lineValue = ArrayElement(lineNumbers, i);
    const std::int64_t line = lineValue ? IntOf(lineValue) : static_cast<std::int64_t>(i) + 2;
    throw Error("LoadEDL: Line " + std::to_string(line) + " has fewer than 18 values.");
  }

  if (verbose) {
    Print("\n--- Perl EDL loader ends --------------------------------------------------\n");
    Print("--- Registering EDL fx (start) ----------------------------------------------\n\n");
  }

  timeline->AllocateBlocks(n);
  bool hadAudio = false;
  for (std::uint32_t i = 0; i < n; ++i) {
    AV* values = ArrayOf(ArrayElement(blockArray, i));
    auto value = [&](int column) { return ArrayElement(values, column); };
    auto text = [&](int column) { return StringOf(value(column)); };

    const std::int32_t track = static_cast<std::int32_t>(IntOf(value(kColumnTrack)));
    const std::uint32_t start = static_cast<std::uint32_t>(IntOf(value(kColumnStart)));
    const std::uint32_t length = static_cast<std::uint32_t>(IntOf(value(kColumnLength)));
    const bool looped = Unquote(text(kColumnLoop)) == "TRUE";
    const bool audio = Unquote(text(kColumnKind)) == "AUDIO";
    const std::string fileName = Unquote(text(kColumnFileName));
    const std::uint32_t streamStart = static_cast<std::uint32_t>(IntOf(value(kColumnStreamStart)));
    const std::uint32_t streamLength = static_cast<std::uint32_t>(IntOf(value(kColumnStreamLength)));
    const std::uint32_t fadeIn = static_cast<std::uint32_t>(IntOf(value(kColumnFadeIn)));
    const std::uint32_t fadeOut = static_cast<std::uint32_t>(IntOf(value(kColumnFadeOut)));
    const double level = NumberOf(value(kColumnLevel));
    // Unsigned 32-bit arithmetic: huge values wrap rather than overflow.
    const std::uint32_t end = start + length;
    const std::uint32_t streamEnd = streamStart + streamLength;

    // Blocks are named as the file's Index column numbers them (else counted from 1).
    const std::int64_t indexColumn = IntOf(value(kColumnIndex));
    const std::uint32_t number =
        indexColumn > 0 && indexColumn <= static_cast<std::int64_t>(UINT32_MAX) ? static_cast<std::uint32_t>(indexColumn)
                                                                                : i + 1;
    const std::string blockName = std::to_string(number);
    TimelineBlock* block = timeline->GetBlock(i);
    block->index = number;
    if (audio) {
      if (HasNul(fileName)) throw Error("LoadEDL: File name with a NUL byte in block " + blockName + ".");
      musicName = fileName;
      if (openMusic) timeline->OpenStream(fileName.c_str(), pack);
      timeline->SetAudioBlock(static_cast<std::int32_t>(i));
      hadAudio = true;
      block->Set(nullptr, 0, looped ? 1u : 0u, track, start, end, streamStart, streamEnd);
    } else {
      CallSub("GetEffectShiz", {fileName});
      AV* shiz = GetArray("main::shiz");
      if (!shiz) throw Error("LoadEDL: Error getting shiz array.");
      SV* shizName = ArrayElement(shiz, 0);
      SV* shizParameter = ArrayElement(shiz, 1);
      SV* shizMode = ArrayElement(shiz, 2);
      if (!shizName || !shizParameter || !shizMode) throw Error("LoadEDL: Error getting effect shiz.");
      const std::string effectName = StringOf(shizName);
      const std::string parameter = ParameterText(effectName, StringOf(shizParameter));
      const std::uint32_t mode = static_cast<std::uint32_t>(IntOf(shizMode));
      // Effects and their data are found by C strings: a NUL byte would cut the name short
      // and find another one.
      auto unknown = [&] {
        return Error("LoadEDL: Unknown effect '" + Printable(effectName) + "' in block " + blockName + ".");
      };
      if (HasNul(effectName)) throw unknown();
      if (HasNul(parameter)) throw Error("LoadEDL: File name with a NUL byte in block " + blockName + ".");

      FX* effect = timeline->FindEffect(effectName.c_str(), parameter.c_str());
      if (effect) {
        Print("%2d:      %s, %s, mode=%d, track=%d\n", static_cast<int>(i), effect->GetName(),
              effect->GetParameter(), static_cast<int>(mode), static_cast<int>(track));
      } else {
        EffectFactory factory = FindEffectFactory(effectName.c_str());
        if (!factory) throw unknown();
        Print("%2d: New: %s, %s, mode=%d, track=%d\n", static_cast<int>(i), effectName.c_str(), parameter.c_str(),
              static_cast<int>(mode), static_cast<int>(track));
        std::unique_ptr<FX> created = factory(effectName.c_str(), parameter.c_str(), host, pack);
        if (!created) throw unknown();
        created->SetParameter(parameter.c_str());
        effect = timeline->AddEffect(std::move(created));
      }
      block->Set(effect, mode, looped ? 1u : 0u, track, start, end, streamStart, streamEnd);
    }
    block->fadeIn = fadeIn;
    block->fadeOut = fadeOut;
    block->level = level;

    // The latest block end is the timeline's length. An end that is negative as a signed
    // value (-1 is "none"; others come from out-of-range times) was not taken by the block
    // and does not count either.
    if (end <= 0x7FFFFFFFu && end > timeline->GetLength()) timeline->SetLength(end);
  }

  // The music runs on past the pictures: the production ends 4 s before the latest end, and
  // never before 0.
  if (hadAudio) {
    const double shortened = static_cast<double>(timeline->GetLength()) - kAudioTailMs;
    timeline->SetLength(shortened > 0.0 ? static_cast<std::uint32_t>(shortened) : 0u);
  }

  CloseInterpreter();
  if (verbose) Print("\n--- Registering EDL fx (end) ------------------------------------------------\n");
}
