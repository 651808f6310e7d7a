// The program's top level: launcher, start-up of the long-lived objects in a fixed order, the
// message loop, tear-down, and the single place where failures are shown.
#pragma once

#include <cstdint>
#include <string>

// Fixed names of the production.
extern const char* const kPackFileName;         // "ZUL-Silo.zul"
extern const char* const kSequenceEntryName;    // the sequence entry in the pack
extern const char* const kLoadingImageName;     // the loading-screen picture in the pack
extern const char* const kWindowName;           // "zephview"

struct PlayerOptions {
  bool releaseMode = true;
  std::string packFile = kPackFileName;
  std::string sequenceEntry = kSequenceEntryName;
  std::string loadingEntry = kLoadingImageName;
  int mode = -1;             // a row of the launcher's table; -1 shows the launcher
  bool fullscreen = false;   // with mode >= 0
  // A sequence file on disk played instead of the sequence entry, and read again whenever it
  // changes (live editing); empty for the pack's own sequence.
  std::string sequenceFile;
  bool quiet = false;        // -q: standard output (the loaders' progress lines) goes nowhere
  // Developer runs: a window of any size instead of a launcher row (with mode -1); the time
  // playing starts at; the production frames to draw before closing (0: play on).
  int width = 0, height = 0;
  std::uint32_t startMs = 0;
  std::uint32_t frames = 0;
};

// A time as the developer viewer takes it: seconds ("90", "12.5"), minutes and seconds
// ("1:30", "1:30.250") or milliseconds ("1500ms"), to the millisecond. False for anything else.
bool ParseTimeText(const std::string& text, std::uint32_t* ms);

// Plays a production; returns the program's exit code: 0, and after a failure's box 1 in a
// developer run (releaseMode off) and 0 in a presentation run.
int RunPlayer(const PlayerOptions& options);

// Developer viewer arguments: the pack as FILE or --pack FILE, --sequence ENTRY or
// --sequence-file PATH, --loading ENTRY, --mode N or --size WxH with --window or --fullscreen
// (--size alone: a window), --start TIME, --frames N, -q, --help, --version (base/CommandLine.h).
// Returns false with a one-line message on bad arguments; sets wantHelp when --help or
// --version printed their text (raises Error when it could not be written).
bool ParseDevArguments(int argc, const char* const* argv, PlayerOptions& options, bool& wantHelp,
                       std::string& error);
extern const char* const kDevUsage;
