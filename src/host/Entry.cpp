// Start-up order: launcher, Timeline, the pack (read whole), System, the sequence, the window.
// Tear-down order: System, Timeline, the pack. Every failure is a text shown in one
// "Error message" box (with the file it concerns and the system's reason around the
// component's own text), after which the presentation player ends with exit code 0 and the
// developer viewer with 1.
#include "host/Entry.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/CommandLine.h"
#include "base/Error.h"
#include "glext/GLExtension.h"
#include "host/Launcher.h"
#include "host/SequenceFile.h"
#include "host/System.h"
#include "platform/Platform.h"
#include "resources/Slacker.h"
#include "timeline/Timeline.h"

// A bare file name, so it is looked for in the current folder. The usage text below spells the
// same name out and has to be changed with it.
const char* const kPackFileName = "ZUL-Silo.zul";
const char* const kSequenceEntryName = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";
const char* const kLoadingImageName = "C:\\Trabalho\\demodata\\images\\QOR\\Loading\\Silo.jpg";
const char* const kWindowName = "zephview";

// The ranges and exclusions promised here are enforced in ParseDevArguments and ParseTimeText, so
// text and checks must change together.
const char* const kDevUsage =
    "usage: zephview-dev [FILE.zul | --pack FILE] [--sequence ENTRY | --sequence-file PATH] [--loading ENTRY]\n"
    "                    [(--mode N | --size WxH) [--window | --fullscreen]] [--start TIME] [--frames N]\n"
    "                    [-q] [--help] [--version]\n"
    "\n"
    "Developer viewer: plays a production with the viewer's keys and menu.\n"
    "  FILE.zul, --pack FILE\n"
    "                    resource pack to play (default: ZUL-Silo.zul of the current folder)\n"
    "  --sequence ENTRY  sequence entry inside the pack\n"
    "  --sequence-file PATH\n"
    "                    play the sequence text of this file (pictures, music and scenes\n"
    "                    still from the pack) and read it again whenever it changes, or on\n"
    "                    F6; the time and the pause state stay, a failure is shown as the\n"
    "                    status message and the running sequence kept\n"
    "  --loading ENTRY   loading-screen picture inside the pack (\"\" for the progress panel)\n"
    "  --mode N          display mode row 0-11 of the launcher, skipping the launcher:\n"
    "                    0 640x480, 1 800x600, 2 1024x768, 3 1280x1024, 4 1600x1024, 5 1600x1200\n"
    "                    (32-bit), 6-11 the same sizes at 16-bit\n"
    "  --size WxH        a window of any size instead of a row, skipping the launcher\n"
    "                    (1920x1080, the size parties show; full screen scales it to the\n"
    "                    display); a window unless --fullscreen is given\n"
    "  --window          with --mode or --size: play in a window\n"
    "  --fullscreen      with --mode or --size: play full screen\n"
    "  --start TIME      start playing at TIME: seconds (90, 12.5), minutes and seconds\n"
    "                    (1:30, 1:30.250) or milliseconds (1500ms)\n"
    "  --frames N        close after drawing N frames of the production (for scripted runs\n"
    "                    and start-up measurements)\n"
    "Without a sound device the production plays on the millisecond clock, and the status\n"
    "message says so.\n"
    "  -q, --quiet       leave out the loaders' progress lines on standard output\n"
    "  -h, --help        show this text\n"
    "  --version         show the version\n"
    "Options take their value as --pack FILE or --pack=FILE.\n";

namespace {

void ShowFailure(const char* text) { Sys().MessageBox(text, "Error message", MB_SETFOREGROUND | MB_ICONERROR); }

}  // namespace

// The display comes from one of three places: a size, a row of g_displayModes, or the launcher
// when neither is given. The objects are then built so that each exists before another is handed
// its pointer.
int RunPlayer(const PlayerOptions& options) {
  // The OpenGL extension descriptors registered themselves before main; referring to their
  // registry keeps them in the program.
  (void)RegisteredExtensions();
  // Declared in reverse order of tear-down: the window object goes first, the pack last.
  std::unique_ptr<Slacker> pack;
  std::unique_ptr<Timeline> timeline;
  std::unique_ptr<System> window;
  // The owners are declared outside the try, so a message box is shown while whatever was already
  // built still exists; it is destroyed on return, window first.
  try {
    int row = options.mode;
    bool fullscreen = options.fullscreen;
    const bool sized = options.width > 0 && options.height > 0;
    if (row < 0 && !sized) {
      const int result = ShowLauncher();
      if (result == -1) throw Error("Error creating the dialog.");
      // Leaving the launcher this way is not a failure: nothing has been created yet, and the
      // result is 0 for the developer viewer too.
      if (result == 0) return 0;
      row = g_selectedMode;
      fullscreen = g_selectedFullscreen;
    }
    // The 32 bits stand for a window given by size; a row replaces all three values.
    int width = options.width, height = options.height, bits = 32;
    if (!sized) {
      const DisplayMode& mode = g_displayModes[row];
      width = static_cast<int>(mode.width);
      height = static_cast<int>(mode.height);
      bits = static_cast<int>(mode.bits);
    }

    timeline = std::make_unique<Timeline>();
    // A developer run without a sound device plays on the millisecond clock.
    timeline->PlayWithoutSoundDevice(!options.releaseMode);
    pack = std::make_unique<Slacker>(false);
    // Opened before the window is made, so a pack that fails here is reported without a window
    // having appeared.
    pack->Open(options.packFile.c_str());
    window = std::make_unique<System>(kWindowName, width, height, bits, fullscreen, timeline.get());
    const char* loadingEntry = options.loadingEntry.empty() ? nullptr : options.loadingEntry.c_str();
    if (options.sequenceFile.empty()) {
      timeline->LoadSequence(options.sequenceEntry.c_str(), loadingEntry, options.releaseMode, pack.get(),
                             window.get());
    } else {
      // Live editing: effects that a reloaded sequence adds load from the pack later on.
      timeline->KeepPackOpen(true);
      timeline->LoadSequenceText(ReadSequenceFile(options.sequenceFile), loadingEntry, options.releaseMode,
                                 pack.get(), window.get());
      // Reached after the first load has succeeded, so a sequence file that is bad at the start
      // ends the run.
      window->WatchSequenceFile(options.sequenceFile);
    }
    if (options.startMs > 0) {
      // The length is known once the sequence is loaded, so this check cannot move to the argument
      // parsing. With a length of 60000, 59999 is accepted and 60000 refused.
      if (options.startMs >= timeline->GetLength())
        throw Error("zephview-dev: --start (" + std::to_string(options.startMs) +
                    " ms) is not before the end of the production (it runs from 0 to " +
                    std::to_string(timeline->GetLength()) + " ms)");
      timeline->SetStartTime(options.startMs);
    }
    window->CloseAfterFrames(options.frames);
    window->Run();

    // Torn down by hand inside the try, so an exception from closing the pack still reaches the
    // handlers below.
    window.reset();
    timeline.reset();
    pack->Close();
    pack->Clear();
    pack.reset();
  } catch (const Error& e) {
    ShowFailure(Describe(e).c_str());
    return options.releaseMode ? 0 : 1;
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, which is a base of bad_alloc
    // and would otherwise take it and show the library's own wording.
    ShowFailure("System: Out of memory.");
    return options.releaseMode ? 0 : 1;
  } catch (const std::exception& e) {
    ShowFailure(e.what());
    return options.releaseMode ? 0 : 1;
  }
  return 0;
}

// Accepts 1500ms, 90, 12.5 and 1:30.250, and writes *ms on success alone. The digit limits keep
// each std::stoull call below overflow, so it cannot throw.
bool ParseTimeText(const std::string& text, std::uint32_t* ms) {
  // Whole digits, at most `limit` of them.
  const auto digits = [](const std::string& t, std::size_t limit) {
    // Signs and spaces, which std::stoull would accept, are refused here, as is an empty part:
    // this is what rejects 5. and .5.
    return !t.empty() && t.size() <= limit && t.find_first_not_of("0123456789") == std::string::npos;
  };
  std::uint64_t total = 0;
  // The text must be longer than the suffix; a bare "ms" goes to the other branch and fails there
  // as seconds.
  if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0) {
    const std::string n = text.substr(0, text.size() - 2);
    if (!digits(n, 10)) return false;
    total = std::stoull(n);
  } else {
    std::string minutes, seconds = text, fraction;
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
      minutes = text.substr(0, colon);
      // Split at the first colon, so in 1:2:30 the seconds are 2:30 and fail the digit check.
      seconds = text.substr(colon + 1);
      if (!digits(minutes, 6)) return false;
    }
    const std::size_t dot = seconds.find('.');
    if (dot != std::string::npos) {
      fraction = seconds.substr(dot + 1);
      seconds.erase(dot);
      if (!digits(fraction, 3)) return false;
    }
    if (!digits(seconds, colon == std::string::npos ? 7 : 2)) return false;
    const std::uint64_t s = std::stoull(seconds);
    // After a colon the seconds need two digits below 60: 1:05 passes, 1:5 and 1:60 do not.
    // Without a colon 90 is fine.
    if (colon != std::string::npos && (seconds.size() != 2 || s >= 60)) return false;
    total = (minutes.empty() ? 0 : std::stoull(minutes) * 60000) + s * 1000;
    // Padding on the right gives the digits their place value: .5 becomes 500 and .05 becomes 050,
    // so 1:30.25 is 60000 + 30000 + 250 = 90250.
    if (!fraction.empty()) total += std::stoull(fraction + std::string(3 - fraction.size(), '0'));
  }
  // Keeps the result within a positive signed 32-bit number, about 24.8 days; ten digits before ms
  // can exceed that.
  if (total > 0x7FFFFFFFu) return false;
  *ms = static_cast<std::uint32_t>(total);
  return true;
}

namespace {

// "WxH" with each side 64 to 16384.
bool ParseWindowSize(const std::string& text, int* width, int* height) {
  const std::size_t x = text.find('x');
  // At most five characters a side, so std::stoi below cannot overflow. For 1920x1080 the x is at
  // 4 and four characters follow. A second x ends up in h and fails the digit check.
  if (x == std::string::npos || x == 0 || x + 1 == text.size() || x > 5 || text.size() - x - 1 > 5) return false;
  const std::string w = text.substr(0, x), h = text.substr(x + 1);
  if (w.find_first_not_of("0123456789") != std::string::npos || h.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *width = std::stoi(w);
  *height = std::stoi(h);
  // The range is tested after both outputs are written, so they may hold refused values when the
  // answer is false.
  return *width >= 64 && *height >= 64 && *width <= 16384 && *height <= 16384;
}

}  // namespace

// False means error holds the text to show. True with wantHelp set means parsing stopped early, so
// the options are not ready to play with. Values go straight into options, which may be partly
// changed on failure.
bool ParseDevArguments(int argc, const char* const* argv, PlayerOptions& options, bool& wantHelp,
                       std::string& error) {
  wantHelp = false;
  bool window = false, full = false, sawSequence = false, sawPack = false;
  // Taken as text first, so that the messages below can quote what was typed.
  std::string modeText, sizeText, startText, framesText;
  bool haveMode = false, haveSize = false, haveStart = false, haveFrames = false;
  std::vector<std::string> packs;
  CommandLine line("zephview-dev", "", kDevUsage);
  line.Value("--pack", &options.packFile, &sawPack)
      .Positionals(&packs)
      .Value("--size", &sizeText, &haveSize)
      .Value("--start", &startText, &haveStart)
      .Value("--frames", &framesText, &haveFrames)
      .Value("--sequence", &options.sequenceEntry, &sawSequence)
      .Value("--sequence-file", &options.sequenceFile)
      .Value("--loading", &options.loadingEntry)
      .Value("--mode", &modeText, &haveMode)
      .Flag("--window", &window)
      .Flag("--fullscreen", &full);
  try {
    if (!line.Parse(argc, argv)) {
      wantHelp = true;
      return true;
    }
  } catch (const UsageError& e) {
    error = e.What();
    return false;
  }
  options.quiet = line.Quiet();
  if (haveMode) {
    char* end = nullptr;
    const long n = std::strtol(modeText.c_str(), &end, 10);
    // The empty text needs its own test: strtol turns it into 0 with nothing left over, which
    // would pass as row 0. Trailing characters, as in 3x, are caught by *end.
    if (modeText.empty() || *end || n < 0 || n >= kDisplayModeCount) {
      error = "--mode takes a row from 0 to 11, not '" + modeText + "'";
      return false;
    }
    options.mode = static_cast<int>(n);
  }
  if (packs.size() > 1 || (sawPack && !packs.empty())) {
    error = "one pack to play: FILE.zul or --pack FILE";
    return false;
  }
  if (!packs.empty()) options.packFile = packs[0];
  if (haveSize && !ParseWindowSize(sizeText, &options.width, &options.height)) {
    error = "--size takes WxH, each side 64 to 16384, not '" + sizeText + "'";
    return false;
  }
  if (haveSize && haveMode) {
    error = "--mode and --size exclude each other";
    return false;
  }
  if (haveStart && !ParseTimeText(startText, &options.startMs)) {
    error = "--start takes seconds (90, 12.5), m:ss (1:30.250) or milliseconds (1500ms), not '" + startText + "'";
    return false;
  }
  if (haveFrames) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(framesText.c_str(), &end, 10);
    // strtoul accepts a minus sign and wraps the value, so the sign is refused by its character.
    // The upper limit also makes the cast to 32 bits lossless.
    if (framesText.empty() || framesText[0] == '-' || *end || n < 1 || n > 1000000000ul) {
      error = "--frames takes a number of frames from 1, not '" + framesText + "'";
      return false;
    }
    options.frames = static_cast<std::uint32_t>(n);
  }
  if (sawSequence && !options.sequenceFile.empty()) {
    error = "--sequence and --sequence-file exclude each other";
    return false;
  }
  if (window && full) {
    error = "--window and --fullscreen exclude each other";
    return false;
  }
  // With neither a row nor a size RunPlayer shows the launcher, whose own full-screen choice would
  // replace these flags.
  if ((window || full) && options.mode < 0 && !haveSize) {
    error = "--window and --fullscreen go with --mode N or --size WxH";
    return false;
  }
  if (options.mode >= 0 && !window && !full) {
    error = "--mode N needs --window or --fullscreen";
    return false;
  }
  // With --size and neither flag this is false, which gives the window the usage text promises.
  options.fullscreen = full;
  return true;
}
