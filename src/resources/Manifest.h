// The manifest of a production's files: one NAME<TAB>FILE line per pack entry, as
// `zephkit generate` and `zephkit pack extract --all` write it and `zephkit pack create
// --manifest` and `zephview-dev --content` read it.
//
// A line is split at its first tab; a FILE that does not start with "/" is relative to the
// manifest's folder. Empty lines and lines starting with "#" are skipped; a CR before the LF
// is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ManifestEntry {
  std::string name;  // the pack entry's name, as written
  std::string file;  // the file's path, resolved against the manifest's folder
  int line = 0;      // the line it was read from (1 for the first)
};

// The entries of a manifest text read from `path` (which names the lines in errors and gives
// the folder relative files are resolved against). Raises "<path>:<n>: expected NAME<TAB>FILE"
// or "<path>:<n>: no file after the tab".
std::vector<ManifestEntry> ParseManifest(const std::string& text, const std::string& path);
// Reads and parses the manifest file; a file that cannot be read raises
// "Manifest: Cannot read the file." with the path and the system's reason.
std::vector<ManifestEntry> ReadManifest(const std::string& path);
// The folder part of a path, with its final "/" ("" for a bare name).
std::string FolderOf(const std::string& path);
// Whether an entry name can be written as a manifest line that reads back as the same name.
bool ListableInManifest(const std::string& name);
// The whole content of a file; raises Error(text, path, the system's reason) when it cannot be
// read (a folder: "Is a directory").
std::vector<std::uint8_t> ReadFileBytes(const std::string& path, const char* text);
