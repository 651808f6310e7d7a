#include "platform/FileWatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Written and closed, or moved into place. A file removed is no change to load (an editor that
// saves by removing and writing anew would show a failure in between).
constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO;

// The folder of a path as given ("" for a bare name) and its last component.
void Split(const std::string& path, std::string* folder, std::string* name) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder->clear();
    *name = path;
  } else {
    *folder = path.substr(0, slash == 0 ? 1 : slash);
    *name = path.substr(slash + 1);
  }
}

}  // namespace

FileWatch::FileWatch() { fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

FileWatch::~FileWatch() {
  if (fd >= 0) ::close(fd);
}

FileWatch::Stamp FileWatch::Look(const std::string& path) {
  Stamp s;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return s;
  s.exists = true;
  s.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  s.size = static_cast<std::uint64_t>(info.st_size);
  s.inode = static_cast<std::uint64_t>(info.st_ino);
  return s;
}

void FileWatch::Add(const std::string& path) {
  stamps[path] = Look(path);
  std::string folder, name;
  Split(path, &folder, &name);
  auto known = names.find(folder);
  if (known == names.end() && fd >= 0) {
    const int wd = inotify_add_watch(fd, folder.empty() ? "." : folder.c_str(), kEvents);
    if (wd < 0) {
      // No watch to be had (none left, or the folder is not there): every file is polled.
      ::close(fd);
      fd = -1;
    } else {
      folders[wd] = folder;
    }
  }
  names[folder][name].push_back(path);
}

void FileWatch::Drain(std::set<std::string>& out) {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;  // EAGAIN: nothing more waiting
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        for (const auto& folder : names)
          for (const auto& entry : folder.second) out.insert(entry.second.begin(), entry.second.end());
        continue;
      }
      auto folder = folders.find(e->wd);
      if (folder == folders.end() || e->len == 0) continue;
      auto watched = names.find(folder->second);
      if (watched == names.end()) continue;
      auto entry = watched->second.find(e->name);
      if (entry != watched->second.end()) out.insert(entry->second.begin(), entry->second.end());
    }
  }
}

std::vector<std::string> FileWatch::Changed(std::uint32_t tick) {
  std::set<std::string> changed;
  if (fd >= 0) {
    Drain(changed);
  } else if (!polled || tick - lastPoll >= kPollInterval) {
    polled = true;
    lastPoll = tick;
    for (auto& [path, stamp] : stamps) {
      const Stamp now = Look(path);
      if (now != stamp) {
        stamp = now;
        if (now.exists) changed.insert(path);
      }
    }
  }
  return std::vector<std::string>(changed.begin(), changed.end());
}
