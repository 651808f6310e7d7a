/*
 * Reads a folder into two separately sorted groups, puts ".." in front and returns them as one
 * list. JoinFolder then turns a picked entry into the next path purely by editing text, without
 * asking the file system.
 */
#include "platform/FolderList.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

std::vector<FolderEntry> ListFolder(const std::string& folder, const std::string& pattern) {
  std::vector<FolderEntry> folders, files;
  std::error_code ec;
  const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
  fs::directory_iterator it(dir, ec);
  if (ec) return {};
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code kind;
    // Links are followed, so a link to a folder counts as a folder; an entry whose type cannot be
    // read is left out instead of throwing.
    if (it->is_directory(kind)) {
      folders.push_back({name, true});
    } else if (it->is_regular_file(kind) && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
      files.push_back({name, false});
    }
  }
  auto byName = [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  std::vector<FolderEntry> all;
  // "/" equals its own root path and gets no "..".
  if (fs::absolute(dir, ec) != fs::absolute(dir, ec).root_path()) all.push_back({"..", true});
  all.insert(all.end(), folders.begin(), folders.end());
  all.insert(all.end(), files.begin(), files.end());
  return all;
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (name == "..") {
    if (folder.empty() || folder == ".") return "..";
    const fs::path p(folder);
    const std::string last = p.filename().string();
    // Going up from ".." must add a step, giving "../..", whereas "a/b" becomes "a" and "a"
    // becomes ".".
    if (last == "..") return (p / "..").string();
    const std::string parent = p.parent_path().string();
    return parent.empty() ? "." : parent;
  }
  if (folder.empty() || folder == ".") return name;
  return (fs::path(folder) / name).string();
}
