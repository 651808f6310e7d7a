// What the open-file chooser lists: a folder's subfolders and the files matching a pattern.
#pragma once

#include <string>
#include <vector>

struct FolderEntry {
  std::string name;
  bool folder = false;
};

// ".." (except at the file system's root), then the subfolders, then the regular files whose
// names match `pattern` ("*.ase"; letter case ignored), each group sorted by name. Hidden
// entries (names starting with a dot) are left out. Empty when the folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& folder, const std::string& pattern);

// `folder` joined with `name`; ".." takes the last component off (or adds "..").
std::string JoinFolder(const std::string& folder, const std::string& name);
