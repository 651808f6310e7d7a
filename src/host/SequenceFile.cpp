#include "host/SequenceFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "base/Error.h"
#include "platform/Platform.h"
#include "timeline/Timeline.h"

// The text reloaded and shown after a successful reload.
static const char* const kReloaded = "Sequence reloaded";

std::string ReadSequenceFile(const std::string& path) {
  // The text names the file already; the system's reason goes with it.
  const auto failed = [&path](int osError) {
    return Error("SequenceFile: Cannot read " + path + ".", "", Error::ReasonOf(osError));
  };
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!in) throw failed(errno);
  struct stat info {};
  if (::fstat(fileno(in.get()), &info) != 0) throw failed(errno);
  if (S_ISDIR(info.st_mode)) throw failed(EISDIR);  // a folder opens, but is no text
  std::string text;
  char buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
    text.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(in.get())) throw failed(errno ? errno : EIO);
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
    shown = Describe(e);
  } catch (const std::exception& e) {
    shown = e.what();
  }
  // A refused edit stays on screen until an edit is taken: it is easy to miss in one second.
  timeline.ShowLastingMessage(failed ? shown.c_str() : nullptr);
  timeline.ShowMessage(shown.c_str());
  std::printf("%s\n", shown.c_str());
  std::fflush(stdout);
}
