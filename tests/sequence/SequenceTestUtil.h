// Helpers of the sequence tests: fixture paths, a scratch folder, packs built on the fly,
// stub effects for the registry, a music stream of fixed length and running a program.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/ScratchFiles.h"
#include "fx/FX.h"
#include "resources/PackWriter.h"
#include "sequence/Registry.h"
#include "timeline/MusicStream.h"
#include "timeline/Timeline.h"

namespace seqtest {

using zephtest::CapturedStdout;
using zephtest::ChangeDir;
using zephtest::ReadText;
using zephtest::RunProgram;
using zephtest::RunResult;
using zephtest::ScratchDir;
using zephtest::ToCrlf;
using zephtest::WriteText;

inline std::string Fixture(const std::string& name) { return std::string(ZEPH_TEST_FIXTURES) + "/sequence/" + name; }
inline std::string SourceFile(const std::string& relative) {
  return std::string(ZEPH_TEST_FIXTURES) + "/../../" + relative;
}

// Writes a pack holding the given (name, text) entries and returns its path.
inline std::string WritePack(const ScratchDir& dir, const std::vector<std::pair<std::string, std::string>>& entries) {
  PackWriter writer;
  for (const auto& e : entries) writer.Add(e.first, e.second.data(), e.second.size());
  const std::vector<std::uint8_t> bytes = writer.Build();
  const std::string path = dir / "test.zul";
  WriteText(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

// An effect that only carries the base fields.
class StubEffect : public FX {
 public:
  explicit StubEffect(const char* name) {
    SetName(name);
    SetLength(2.5);
    SetModeCount(9);
    SetMode(1);
  }
  void Load(const char*) override {}
  void SetStates() override {}
  void SetProjection(std::uint32_t, std::uint32_t) override {}
  void Render(std::uint32_t) override {}
};

inline std::unique_ptr<FX> MakeStub(const char* name, const char*, EffectHost*, Slacker*) {
  return std::make_unique<StubEffect>(name);
}

// Registers stub effects under the registry's names for the lifetime of the object.
class StubRegistry {
 public:
  StubRegistry() {
    for (const char* name : {"Clouds", "Grid", "Nbody", "Player", "Player_QOR", "Wobbler", "Wavelet", "Particles",
                             "Story", "Subtitler", "Film"})
      RegisterEffectForTests(name, &MakeStub);
  }
  ~StubRegistry() { ClearEffectsForTests(); }
};

// Music of a fixed length that never plays.
class FixedMusic : public MusicStream {
 public:
  explicit FixedMusic(std::uint32_t lengthMs) : lengthMs(lengthMs) {}
  std::uint32_t GetLengthMs() override { return lengthMs; }
  std::uint32_t GetTime() override { return 0; }
  void SetTime(std::uint32_t) override {}
  bool Play() override { return false; }
  void Stop() override {}
  const char* LastErrorText() override { return "no sound in tests"; }

 private:
  std::uint32_t lengthMs;
};


// The lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The blocks of a timeline as tab-separated lines: index, "audio" or the effect, parameter
// (the music for the audio block), mode, track, start, end, stream start, stream end, fade-in,
// fade-out, level, looped.
inline std::string DescribeBlocks(Timeline& t, const std::string& musicName) {
  std::string out;
  for (std::uint32_t i = 0; i < t.GetBlockCount(); ++i) {
    const TimelineBlock* b = t.GetBlock(i);
    const bool audio = t.GetAudioBlock() == static_cast<std::int32_t>(i);
    const std::string name = audio ? "audio" : (b->effect ? b->effect->GetName() : "?");
    const std::string parameter = audio ? musicName : (b->effect ? b->effect->GetParameter() : "?");
    char line[1024];
    std::snprintf(line, sizeof line, "block\t%u\t%s\t%s\t%u\t%d\t%u\t%u\t%u\t%u\t%u\t%u\t%g\t%d\n", i, name.c_str(),
                  parameter.c_str(), b->mode, b->track, b->start, b->end, b->streamStart, b->streamEnd, b->fadeIn,
                  b->fadeOut, b->level, b->looped ? 1 : 0);
    out += line;
  }
  return out;
}

// What the loader makes of fixtures/sequence/basic.txt.
constexpr char kPlayerPrefix[] = "C:\\Trabalho\\democode\\zephkit\\fxplayer\\qor\\";
inline const std::string kBasicBlocks =
    "block\t0\tFilm\t \t1\t2\t0\t5000\t0\t5000\t0\t500\t1\t0\n"
    "block\t1\tFilm\t \t2\t2\t5000\t10000\t0\t5000\t500\t0\t1\t0\n"
    "block\t2\tPlayer\t" + std::string(kPlayerPrefix) + "intro.ase\t2\t1\t10000\t30000\t250\t20250\t1000\t2000\t0.75\t1\n"
    "block\t3\tPlayer\t" + std::string(kPlayerPrefix) + "outro.ase\t3\t1\t30000\t40000\t0\t10000\t0\t0\t1\t1\n"
    "block\t4\tPlayer\t" + std::string(kPlayerPrefix) + "outro.ase\t3\t1\t40000\t45000\t100\t5100\t0\t0\t0.5\t0\n"
    "block\t5\tWobbler\tC:\\Trabalho\\democode\\zephkit\\fxwobbler\\face.jpg\t4\t3\t45000\t85000\t0\t40000\t0\t0\t1\t0\n"
    "block\t6\tWavelet\tC:\\Trabalho\\democode\\zephkit\\fxwavelet\\clip.daw\t1\t3\t85000\t95000\t0\t10000\t0\t0\t1\t0\n"
    "block\t7\taudio\tmusic.ogg\t0\t0\t0\t90000\t500\t90500\t0\t0\t1\t0\n";

}  // namespace seqtest
