#include "host/SequenceFile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "base/Error.h"
#include "platform/Platform.h"
#include "timeline/Timeline.h"

// The text reloaded and shown after a successful reload.
static const char* const kReloaded = "Sequence reloaded";

std::string ReadSequenceFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("SequenceFile: Cannot read " + path + ".");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error("SequenceFile: Cannot read " + path + ".");
  return text;
}

SequenceFile::SequenceFile(std::string p, Timeline& t, EffectHost* h)
    : path(std::move(p)), timeline(t), host(h), loaded(Look()), lastPoll(Sys().TimeGetTime()) {}

SequenceFile::Stamp SequenceFile::Look() const {
  namespace fs = std::filesystem;
  Stamp s;
  std::error_code error;
  const fs::file_time_type modified = fs::last_write_time(path, error);
  if (error) return s;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return s;
  s.exists = true;
  s.modified = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  s.size = size;
  return s;
}

void SequenceFile::Poll() {
  const std::uint32_t tick = Sys().TimeGetTime();
  if (tick - lastPoll < kPollInterval) return;
  lastPoll = tick;
  const Stamp now = Look();
  if (now == loaded) {
    hasPending = false;  // changed and changed back: nothing to do
    return;
  }
  if (!hasPending || now != pending) {
    pending = now;  // still being written, perhaps: look again at the next poll
    hasPending = true;
    return;
  }
  // Unchanged for a whole poll: take it. A text that fails is not tried again until the file
  // changes once more.
  Reload();
}

void SequenceFile::Reload() {
  loaded = Look();
  hasPending = false;
  std::string shown;
  bool failed = true;
  try {
    timeline.ReloadSequence(ReadSequenceFile(path), host);
    shown = kReloaded;
    failed = false;
  } catch (const Error& e) {
    shown = e.what();
  } catch (const std::exception& e) {
    shown = e.what();
  }
  // A refused edit stays on screen until an edit is taken: it is easy to miss in one second.
  timeline.ShowLastingMessage(failed ? shown.c_str() : nullptr);
  timeline.ShowMessage(shown.c_str());
  std::printf("%s\n", shown.c_str());
  std::fflush(stdout);
}
