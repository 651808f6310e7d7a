// Live authoring in the developer viewer (zephview-dev --content MANIFEST): the production plays
// from its own files, which a manifest lists in place of a pack, and each file is watched.
// When one changes, only what depends on it loads again: the effects that looked its entry up
// when they loaded, the music (reopened at the time shown), the sequence (as a sequence file's
// edit is taken). A file that fails to read or decode keeps the data it had, and the failure
// stays on screen until the next good load; an edited manifest adds its new entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class EffectHost;
class FileWatch;
class Packfile;
class Slacker;
class Timeline;

class LiveContent {
 public:
  // pack: the stand-in made from the manifest (Slacker::OpenManifest), kept open.
  // sequenceEntry: the entry the sequence plays from ("" when a sequence file is played
  // instead, which a SequenceFile follows).
  LiveContent(std::string manifestPath, std::string sequenceEntry, Slacker& pack, Timeline& timeline,
              EffectHost* host);
  ~LiveContent();
  LiveContent(const LiveContent&) = delete;
  LiveContent& operator=(const LiveContent&) = delete;

  // Called before every frame: takes the files that changed since the last call.
  void Poll();
  // F6: the manifest and every file read again, every effect made and loaded anew, the music
  // reopened and the sequence read again.
  void ReloadAll();
  // Called after every frame is on screen: prints, once after a reload, when it was (for
  // measuring how long a change takes to show).
  void FrameShown();

  // The file the sequence entry is read from ("" when there is none).
  std::string SequencePath() const;
  // Called whenever the music entry has been reopened (the timeline panel's waveform).
  void OnMusicChanged(std::function<void()> callback) { musicChanged = std::move(callback); }

 private:
  // Takes the changed entries (folded names): reads each file again, then loads what depends on
  // them. False when something failed (shown); the entries that failed keep their old data.
  bool Apply(const std::set<std::string>& changed, bool everything);
  void ReadManifestAgain(std::set<std::string>& changed);
  void WatchEntries();
  std::string Shown(const std::string& file) const;
  void Report(const std::string& text, bool failed);

  std::string manifestPath;
  std::string folder;
  std::string sequenceEntry;
  Slacker& pack;
  Timeline& timeline;
  EffectHost* host;
  std::unique_ptr<FileWatch> watch;
  std::set<std::string> watched;
  std::function<void()> musicChanged;
  bool reloadedSinceFrame = false;  // a reload happened since the last frame shown
};
