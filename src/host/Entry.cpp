// Start-up order: launcher, Timeline, the pack (read whole), System, the sequence, the window.
// Tear-down order: System, Timeline, the pack. Every failure is a text shown in one
// "Error message" box (with the file it concerns and the system's reason around the
// component's own text), after which the presentation player ends with exit code 0 and the
// developer viewer with 1.
#include "host/Entry.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/CommandLine.h"
#include "base/Error.h"
#include "glext/GLExtension.h"
#include "host/Launcher.h"
#include "host/SequenceFile.h"
#include "host/System.h"
#include "platform/Platform.h"
#include "resources/Slacker.h"
#include "timeline/Timeline.h"

const char* const kPackFileName = "ZUL-Silo.zul";
const char* const kSequenceEntryName = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";
const char* const kLoadingImageName = "C:\\Trabalho\\demodata\\images\\QOR\\Loading\\Silo.jpg";
const char* const kWindowName = "zephview";

const char* const kDevUsage =
    "usage: zephview-dev [--pack FILE | --content MANIFEST] [--sequence ENTRY | --sequence-file PATH]\n"
    "                    [--loading ENTRY] [--mode N (--window | --fullscreen)] [-q] [--help] [--version]\n"
    "\n"
    "Developer viewer: plays a production with the viewer's keys and menu.\n"
    "  --pack FILE       resource pack to play (default: ZUL-Silo.zul)\n"
    "  --content MANIFEST\n"
    "                    play the production from its own files: the NAME<TAB>FILE lines of\n"
    "                    MANIFEST (as zephkit generate and pack extract --all write it) stand\n"
    "                    in for the pack. Every file is watched: a change reloads what uses\n"
    "                    it (effects, music, sequence), keeping the time and the pause state;\n"
    "                    a file that fails keeps its old data and shows why; F6 reloads all\n"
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
    "  --window          with --mode: play in a window\n"
    "  --fullscreen      with --mode: play full screen\n"
    "  -q, --quiet       leave out the loaders' progress lines on standard output\n"
    "  -h, --help        show this text\n"
    "  --version         show the version\n"
    "Options take their value as --pack FILE or --pack=FILE.\n";

namespace {

void ShowFailure(const char* text) { Sys().MessageBox(text, "Error message", MB_SETFOREGROUND | MB_ICONERROR); }

}  // namespace

int RunPlayer(const PlayerOptions& options) {
  // The OpenGL extension descriptors registered themselves before main; referring to their
  // registry keeps them in the program.
  (void)RegisteredExtensions();
  // Declared in reverse order of tear-down: the window object goes first, the pack last.
  std::unique_ptr<Slacker> pack;
  std::unique_ptr<Timeline> timeline;
  std::unique_ptr<System> window;
  try {
    int row = options.mode;
    bool fullscreen = options.fullscreen;
    if (row < 0) {
      const int result = ShowLauncher();
      if (result == -1) throw Error("Error creating the dialog.");
      if (result == 0) return 0;
      row = g_selectedMode;
      fullscreen = g_selectedFullscreen;
    }
    const DisplayMode& mode = g_displayModes[row];

    timeline = std::make_unique<Timeline>();
    pack = std::make_unique<Slacker>(false);
    if (options.contentManifest.empty()) {
      pack->Open(options.packFile.c_str());
    } else {
      pack->OpenManifest(options.contentManifest);
      timeline->KeepPackOpen(true);  // the files are read again while the production plays
    }
    window = std::make_unique<System>(kWindowName, static_cast<int>(mode.width), static_cast<int>(mode.height),
                                      static_cast<int>(mode.bits), fullscreen, timeline.get());
    const char* loadingEntry = options.loadingEntry.empty() ? nullptr : options.loadingEntry.c_str();
    if (options.sequenceFile.empty()) {
      timeline->LoadSequence(options.sequenceEntry.c_str(), loadingEntry, options.releaseMode, pack.get(),
                             window.get());
      // The timeline panel's lines of the blocks (the pack goes when loading ends).
      const Packfile* entry = options.releaseMode ? nullptr : pack->Lookup(options.sequenceEntry);
      if (entry && entry->GetData())
        window->SetSequenceText(std::string(reinterpret_cast<const char*>(entry->GetData()), entry->GetSize()));
    } else {
      // Live editing: effects that a reloaded sequence adds load from the pack later on.
      timeline->KeepPackOpen(true);
      timeline->LoadSequenceText(ReadSequenceFile(options.sequenceFile), loadingEntry, options.releaseMode,
                                 pack.get(), window.get());
      window->WatchSequenceFile(options.sequenceFile);
    }
    if (!options.contentManifest.empty())
      window->WatchContent(options.contentManifest, options.sequenceFile.empty() ? options.sequenceEntry : "", *pack);
    window->Run();

    window.reset();
    timeline.reset();
    pack->Close();
    pack->Clear();
    pack.reset();
  } catch (const Error& e) {
    ShowFailure(Describe(e).c_str());
    return options.releaseMode ? 0 : 1;
  } catch (const std::bad_alloc&) {
    ShowFailure("System: Out of memory.");
    return options.releaseMode ? 0 : 1;
  } catch (const std::exception& e) {
    ShowFailure(e.what());
    return options.releaseMode ? 0 : 1;
  }
  return 0;
}

bool ParseDevArguments(int argc, const char* const* argv, PlayerOptions& options, bool& wantHelp,
                       std::string& error) {
  wantHelp = false;
  bool window = false, full = false, sawSequence = false, sawPack = false;
  std::string modeText;
  bool haveMode = false;
  CommandLine line("zephview-dev", "", kDevUsage);
  line.Value("--pack", &options.packFile, &sawPack)
      .Value("--content", &options.contentManifest)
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
    if (modeText.empty() || *end || n < 0 || n >= kDisplayModeCount) {
      error = "--mode takes a row from 0 to 11, not '" + modeText + "'";
      return false;
    }
    options.mode = static_cast<int>(n);
  }
  if (sawSequence && !options.sequenceFile.empty()) {
    error = "--sequence and --sequence-file exclude each other";
    return false;
  }
  if (sawPack && !options.contentManifest.empty()) {
    error = "--pack and --content exclude each other";
    return false;
  }
  if (window && full) {
    error = "--window and --fullscreen exclude each other";
    return false;
  }
  if ((window || full) && options.mode < 0) {
    error = "--window and --fullscreen go with --mode N";
    return false;
  }
  if (options.mode >= 0 && !window && !full) {
    error = "--mode N needs --window or --fullscreen";
    return false;
  }
  options.fullscreen = full;
  return true;
}
