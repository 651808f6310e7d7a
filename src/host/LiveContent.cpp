/*
 * Carries edits of files on disk into a running timeline through the pack's entries. Poll turns
 * changed paths into folded entry names, a changed manifest can add more names, and Apply does the
 * loading for both Poll and ReloadAll. Apply rereads bytes into the pack first, because the
 * effects, the music and the sequence are then loaded from there, in that order. Copies of the
 * earlier bytes live until Apply returns, so that a step that fails can put its entries back while
 * the later steps still run.
 */
#include "host/LiveContent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "base/Error.h"
#include "fx/FX.h"
#include "platform/FileWatch.h"
#include "platform/Platform.h"
#include "resources/Manifest.h"
#include "resources/Map.h"
#include "resources/PictureCheck.h"
#include "resources/Slacker.h"
#include "timeline/MusicStream.h"
#include "timeline/Timeline.h"

namespace {

// The entry belongs to the pack; the bytes are a copy of their own, so they survive a reread of
// the entry.
struct SavedData {
  Packfile* entry;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> CopyOf(const Packfile& entry) {
  const std::uint8_t* data = entry.GetData();
  return data ? std::vector<std::uint8_t>(data, data + entry.GetSize()) : std::vector<std::uint8_t>();
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

}  // namespace

// The folder is taken from the member manifestPath, not from the parameter, which has been moved
// from by then; this relies on manifestPath being declared first. The pack, timeline and host are
// only borrowed and must outlive this object.
LiveContent::LiveContent(std::string manifest, std::string sequence, Slacker& p, Timeline& t, EffectHost* h)
    : manifestPath(std::move(manifest)),
      folder(FolderOf(manifestPath)),
      sequenceEntry(std::move(sequence)),
      pack(p),
      timeline(t),
      host(h),
      watch(std::make_unique<FileWatch>()) {
  watch->Add(manifestPath);
  watched.insert(manifestPath);
  WatchEntries();
}

// Defined here, where FileWatch is a complete type; the header only declares it, and the
// unique_ptr could not delete it there.
LiveContent::~LiveContent() = default;

// May be called again after entries are added: the set lets each path through once, also when two
// entries share a file.
void LiveContent::WatchEntries() {
  for (std::uint32_t i = 0; i < pack.GetEntryCount(); ++i) {
    const std::string& file = pack.GetEntry(i)->GetFile();
    if (!file.empty() && watched.insert(file).second) watch->Add(file);
  }
}

std::string LiveContent::SequencePath() const {
  if (sequenceEntry.empty()) return "";
  const Packfile* entry = pack.Lookup(sequenceEntry);
  return entry ? entry->GetFile() : "";
}

// Shortens a path inside the manifest's folder for messages: with folder "show/", "show/a.png"
// becomes "a.png". Other paths stay whole.
std::string LiveContent::Shown(const std::string& file) const {
  if (!folder.empty() && file.compare(0, folder.size(), folder) == 0) return file.substr(folder.size());
  return file;
}

void LiveContent::Report(const std::string& text, bool failed) {
  // A failure stays on screen until a good load: it is easy to miss in one second.
  timeline.ShowLastingMessage(failed ? text.c_str() : nullptr);
  timeline.ShowMessage(text.c_str());
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

void LiveContent::Poll() {
  const std::vector<std::string> paths = watch->Changed(Sys().TimeGetTime());
  if (paths.empty()) return;
  std::set<std::string> changed;
  bool manifestChanged = false;
  for (const std::string& path : paths) {
    if (path == manifestPath) {
      manifestChanged = true;
      continue;
    }
    // The search goes on after a match, because several entries may be read from one file.
    for (std::uint32_t i = 0; i < pack.GetEntryCount(); ++i) {
      const Packfile* entry = pack.GetEntry(i);
      if (entry->GetFile() == path) changed.insert(FoldEntryName(entry->GetName()));
    }
  }
  // Comes before Apply, since it may add entries or point them at other files, and puts their
  // names into the same set.
  if (manifestChanged) ReadManifestAgain(changed);
  if (!changed.empty()) Apply(changed, false);
}

void LiveContent::ReloadAll() {
  std::set<std::string> all;
  // Read first so that new entries are already in the pack when the names are collected. If the
  // manifest fails, the reload goes on with the entries the pack has.
  ReadManifestAgain(all);
  for (std::uint32_t i = 0; i < pack.GetEntryCount(); ++i) all.insert(FoldEntryName(pack.GetEntry(i)->GetName()));
  Apply(all, true);
}

// Adds to the set the names that are new or have moved to another file. Entries no longer listed
// stay in the pack, and a manifest that cannot be read changes nothing.
void LiveContent::ReadManifestAgain(std::set<std::string>& changed) {
  std::vector<ManifestEntry> listed;
  try {
    listed = ReadManifest(manifestPath);
  } catch (const Error& e) {
    Report(Describe(e), true);
    return;
  }
  std::set<std::string> seen;
  for (const ManifestEntry& item : listed) {
    const std::string folded = FoldEntryName(item.name);
    if (!seen.insert(folded).second) continue;  // the first of a name counts, as a lookup finds it
    Packfile* entry = pack.Lookup(item.name);
    try {
      if (!entry) {
        // Read before the entry is added, so a file that cannot be read leaves no empty entry
        // behind.
        const std::vector<std::uint8_t> bytes = ReadFileBytes(item.file, "Slacker: Cannot read an entry's file.");
        pack.AddEntry(item.name, item.file, bytes.data(), bytes.size());
      } else if (entry->GetFile() != item.file) {
        // Only the path changes here; the bytes follow when Apply rereads the entry.
        entry->SetFile(item.file);
      } else {
        continue;
      }
    } catch (const Error& e) {
      Report(Describe(e), true);
      continue;
    }
    changed.insert(folded);
  }
  // New entries are there for the effects an edited sequence names for the first time.
  if (!sequenceEntry.empty()) changed.insert(FoldEntryName(sequenceEntry));
  WatchEntries();
}

bool LiveContent::Apply(const std::set<std::string>& changed, bool everything) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> failures;
  std::vector<SavedData> saved;
  std::set<std::string> good;
  std::vector<std::string> files;

  // The files first: one that cannot be read, or a picture that does not decode, keeps its data.
  for (const std::string& name : changed) {
    Packfile* entry = pack.Lookup(name);
    // An entry without a file has nothing to be read again from.
    if (!entry || entry->GetFile().empty()) continue;
    SavedData before{entry, CopyOf(*entry)};
    try {
      pack.Reread(*entry);
    } catch (const Error& e) {
      failures.push_back(Describe(e));
      continue;
    }
    // The new bytes are already in the pack, so a trial decode by entry name tests exactly what
    // the effects would load. Without a bitmap, the old bytes go back and the name stays out of
    // the good set.
    if (picture::FormatOfName(entry->GetName()) != picture::Format::kNone) {
      Map check;
      check.LoadImage(entry->GetName(), &pack);
      if (!check.GetBitmap()) {
        entry->SetData(before.bytes.data(), before.bytes.size());
        failures.push_back(Shown(entry->GetFile()) + ": Map: The picture cannot be decoded.");
        continue;
      }
    }
    // Two entries from one file are listed once. A full reload reports "everything" instead of
    // this list, so it skips the search.
    if (everything || std::find(files.begin(), files.end(), Shown(entry->GetFile())) == files.end())
      files.push_back(Shown(entry->GetFile()));
    good.insert(name);
    saved.push_back(std::move(before));
  }
  // Puts back only the pack's bytes, for the given folded names; it does not reload anything that
  // uses them.
  const auto restore = [&saved](const std::set<std::string>& names) {
    for (SavedData& s : saved)
      if (names.count(FoldEntryName(s.entry->GetName()))) s.entry->SetData(s.bytes.data(), s.bytes.size());
  };

  std::vector<std::string> reloaded;
  if (!good.empty()) {
    // The effects that loaded a changed entry: made and loaded anew from the new data.
    std::vector<FX*> users;
    if (everything) {
      for (std::uint32_t i = 0; i < timeline.GetEffectCount(); ++i) users.push_back(timeline.GetEffect(i));
    } else {
      users = timeline.EffectsUsing(good);
    }
    const auto name = [](FX* fx) { return std::string(fx->GetName() ? fx->GetName() : "?"); };
    // An effect that takes every changed entry it uses in place (one picture of many) is done;
    // the others are made anew.
    if (!everything) {
      std::vector<FX*> remaining;
      for (FX* fx : users) {
        // Null when no entries are recorded for the effect; it then counts as not done in place
        // and is made anew. The test of inPlace before each use also keeps the null pointer from
        // being read, and stops asking after the first refusal.
        const std::set<std::string>* used = timeline.EntriesOf(fx);
        bool inPlace = used != nullptr;
        try {
          for (const std::string& n : good)
            if (inPlace && used->count(n)) inPlace = fx->ReloadEntry(pack.Lookup(n)->GetName());
        } catch (const Error& e) {
          std::set<std::string> bad;
          for (const std::string& n : good)
            if (used->count(n)) bad.insert(n);
          restore(bad);
          failures.push_back(Describe(e));
          continue;
        }
        if (inPlace) {
          reloaded.push_back(name(fx));
        } else {
          remaining.push_back(fx);
        }
      }
      users = remaining;
    }
    // With one changed picture used by three effects, all three go in a single call, so they
    // cannot end up showing different versions. With several files, each effect succeeds or fails
    // alone.
    if (users.size() > 1 && good.size() == 1) {
      // One file: every effect that uses it takes it, or none does.
      try {
        std::vector<std::string> names;
        // Names are collected before the call, because the effects behind these pointers are
        // replaced by it.
        for (FX* fx : users) names.push_back(name(fx));
        timeline.ReplaceEffects(users, host);
        reloaded.insert(reloaded.end(), names.begin(), names.end());
      } catch (const Error& e) {
        restore(good);
        failures.push_back(Describe(e));
      }
    } else {
      for (FX* fx : users) {
        const std::string effectName = name(fx);
        // A copy, since the catch below needs the set after the replacement has been tried.
        const std::set<std::string> used = timeline.EntriesOf(fx) ? *timeline.EntriesOf(fx) : std::set<std::string>();
        try {
          timeline.ReplaceEffects({fx}, host);
          reloaded.push_back(effectName);
        } catch (const Error& e) {
          std::set<std::string> bad;
          for (const std::string& n : good)
            if (used.count(n)) bad.insert(n);
          restore(bad);
          failures.push_back(Describe(e));
        }
      }
    }

    // The music, reopened at the time shown.
    const std::string music = FoldEntryName(timeline.GetMusicName());
    // A full reload reopens the music even if its file could not be reread, from the data the
    // entry kept.
    if (!music.empty() && (good.count(music) || everything)) {
      try {
        // Opened before the swap, so when opening fails the timeline still has its current stream.
        std::unique_ptr<MusicStream> stream = OpenMusic(timeline.GetMusicName().c_str(), &pack);
        timeline.ReplaceMusic(std::move(stream));
        reloaded.push_back("music");
        if (musicChanged) musicChanged();
      } catch (const Error& e) {
        restore({music});
        failures.push_back(Describe(e));
      }
    }

    // The sequence, as an edit of a sequence file is taken.
    const std::string sequence = FoldEntryName(sequenceEntry);
    if (!sequence.empty() && (good.count(sequence) || everything)) {
      const Packfile* entry = pack.Lookup(sequenceEntry);
      try {
        // A full reload can get here without a good sequence entry; throwing sends that case
        // through the same failure path as a bad sequence.
        if (!entry || !entry->GetData()) throw Error("LoadEDL: File does not exist in memory.");
        // The size is passed along because the entry's data is raw bytes, not a string known to
        // end in zero.
        timeline.ReloadSequence(std::string(reinterpret_cast<const char*>(entry->GetData()), entry->GetSize()), host);
        reloaded.push_back("sequence");
      } catch (const Error& e) {
        restore({sequence});
        failures.push_back(Describe(e));
      } catch (const std::exception& e) {
        restore({sequence});
        failures.push_back(e.what());
      }
    }
  }

  const long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  if (!failures.empty()) {
    // Prints all failures but the last, which Report both prints and shows: of three, two are
    // printed here.
    for (std::size_t i = 0; i + 1 < failures.size(); ++i) std::printf("%s\n", failures[i].c_str());
    Report(failures.back(), true);
    if (!reloaded.empty()) std::printf("Reloaded %s (%ld ms)\n", Join(reloaded).c_str(), ms);
    reloadedSinceFrame = true;
    return false;
  }
  // Nothing failed and nothing was taken, as when the changed entries have no file: no message.
  if (good.empty()) return true;
  const std::string what = everything ? std::string("everything") : Join(files);
  // Gives, for example, "Reloaded a.png: Sky, music", or "Reloaded a.png (not in use)" when
  // nothing loaded it.
  Report("Reloaded " + what + (reloaded.empty() ? std::string(" (not in use)") : ": " + Join(reloaded)), false);
  std::printf("Reload took %ld ms\n", ms);
  std::fflush(stdout);
  reloadedSinceFrame = true;
  return true;
}

void LiveContent::FrameShown() {
  if (!reloadedSinceFrame) return;
  reloadedSinceFrame = false;
  // Wall-clock time, which can be compared with a time noted by another program; the steady clock
  // in Apply only measures durations.
  const long long epochMs = static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::system_clock::now().time_since_epoch())
                                                       .count());
  std::printf("On screen at %lld\n", epochMs);
  std::fflush(stdout);
}
