// Watching files for changes while a program runs (the developer viewer's live reload).
//
// The folders of the watched files are watched rather than the files themselves: editors save
// by writing a new file and renaming it over the old name, which a watch on the old file would
// not see. A file counts as changed once it was written and closed, or moved or renamed into
// place; one removed does not (until it is back). Where the system's watches cannot be had
// (none left), the files' sizes and modification times are compared every kPollInterval ms
// instead.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class FileWatch {
 public:
  static constexpr std::uint32_t kPollInterval = 250;

  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches the file at path (which need not exist yet). Paths are reported as given here.
  void Add(const std::string& path);
  // The watched paths that changed since the last call, each once, in no particular order.
  // Never waits; tick is the millisecond tick (for the fallback's polling).
  std::vector<std::string> Changed(std::uint32_t tick);
  // Whether the system's watches are in use (false: the polling fallback).
  bool Notifying() const { return fd >= 0; }

 private:
  struct Stamp {
    bool exists = false;
    std::int64_t modified = 0;
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    bool operator!=(const Stamp& o) const {
      return exists != o.exists || modified != o.modified || size != o.size || inode != o.inode;
    }
  };
  static Stamp Look(const std::string& path);
  void Drain(std::set<std::string>& out);

  int fd = -1;
  // Watch descriptor -> folder ("" for the current one), and folder -> the names watched in it
  // (the last path component -> every path given for it).
  std::map<int, std::string> folders;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> names;
  std::map<std::string, Stamp> stamps;  // the fallback's last look at each path
  std::uint32_t lastPoll = 0;
  bool polled = false;
};
