// The sequence loader: runs the sequence script on a sequence (an edit decision list), reads
// the parsed blocks back, creates each distinct effect once through the registry, opens the
// music of the audio block and sets the timeline's length.
#pragma once

#include <string>

#include "perl/PerlHost.h"

class Slacker;
class EffectHost;
class SequenceTarget;

// The sequence script, carried as text (generated from LoadEDL.pl at build time).
extern const char g_strLOADEDLPL[];

class EDLLoader : public PerlHost {
 public:
  EDLLoader() = default;

  // Fills the timeline (or any other target) from the sequence: with a pack, the sequence
  // is the pack entry of that name; without, the file of that name.
  void LoadEDL(const char* sequenceName, SequenceTarget* timeline, Slacker* pack, EffectHost* host);
  // The same for a sequence given as its text (a file read by the caller, for instance); the
  // pack, when there is one, still serves the music and the effects' data.
  void LoadEDLText(const std::string& text, SequenceTarget* timeline, Slacker* pack, EffectHost* host);

  // Off: the audio block is recorded (GetMusicName) but no music is opened. For tools that
  // inspect a sequence without a sound device.
  void SetOpenMusic(bool on) { openMusic = on; }
  // The music entry named by the audio block of the last LoadEDL ("" when there was none).
  const std::string& GetMusicName() const { return musicName; }

  // For tests only: runs this script text instead of the sequence script (its LoadSequence,
  // when it defines one, is called in the same way).
  void UseScriptForTests(const char* scriptText) { scriptOverride = scriptText; }

 private:
  void Fill(const std::string& source, const char* from, SequenceTarget* timeline, Slacker* pack, EffectHost* host);

  bool openMusic = true;
  std::string musicName;
  const char* scriptOverride = nullptr;
};
