// Live editing of the sequence in the developer viewer (zephview-dev --sequence-file PATH):
// the sequence is a text file on disk, read again whenever it changes and on the reload key.
#pragma once

#include <cstdint>
#include <string>

class EffectHost;
class Timeline;

// The whole text of a sequence file; raises "SequenceFile: Cannot read <path>." with the
// system's reason when it cannot be read (a folder: "Is a directory").
std::string ReadSequenceFile(const std::string& path);

class SequenceFile {
 public:
  // How often the file's stamp is looked at, in ms.
  static constexpr std::uint32_t kPollInterval = 250;

  // The file whose text the timeline plays now; its present stamp counts as loaded.
  SequenceFile(std::string path, Timeline& timeline, EffectHost* host);

  // Called on every frame. Every kPollInterval ms it compares the file's modification time
  // and size with those of the text in play; a change is read once it has held still for one
  // more poll, so a file half-way through being saved is not taken.
  void Poll();
  // Reads the file and puts it in place of the running sequence now. Shows "Sequence
  // reloaded", or the failure's text with the running sequence kept; both are also printed.
  void Reload();

  const std::string& GetPath() const { return path; }

 private:
  struct Stamp {
    bool exists = false;
    std::int64_t modified = 0;  // ns
    std::uint64_t size = 0;
    bool operator==(const Stamp& o) const { return exists == o.exists && modified == o.modified && size == o.size; }
    bool operator!=(const Stamp& o) const { return !(*this == o); }
  };
  Stamp Look() const;

  std::string path;
  Timeline& timeline;
  EffectHost* host;
  Stamp loaded;           // the stamp of the text in play (or last tried)
  Stamp pending;          // a changed stamp seen at the last poll
  bool hasPending = false;
  std::uint32_t lastPoll = 0;
};
