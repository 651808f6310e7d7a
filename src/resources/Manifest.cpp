/*
 * Loads a manifest and turns its text into name and file pairs. ReadManifest takes the bytes from
 * ReadFileBytes and passes them to ParseManifest, which resolves relative files through FolderOf.
 * The first bad line throws, so a caller gets the full list or nothing.
 */
#include "resources/Manifest.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/Error.h"

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  // The slash stays so that a file name can be appended directly: "a/b.txt" gives "a/".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ListableInManifest(const std::string& name) {
  if (name.empty() || name[0] == '#') return false;
  return name.find_first_of("\t\r\n") == std::string::npos;
}

std::vector<ManifestEntry> ParseManifest(const std::string& text, const std::string& path) {
  const std::string folder = FolderOf(path);
  std::vector<ManifestEntry> items;
  std::size_t start = 0;
  // Skipped lines count too, since continue still runs the increment, so errors name the real
  // line.
  for (int lineNumber = 1; start < text.size(); ++lineNumber) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) throw Error(path + ":" + std::to_string(lineNumber) + ": expected NAME<TAB>FILE");
    std::string file = line.substr(tab + 1);
    if (file.empty()) throw Error(path + ":" + std::to_string(lineNumber) + ": no file after the tab");
    if (file[0] != '/') file = folder + file;
    items.push_back(ManifestEntry{line.substr(0, tab), file, lineNumber});
  }
  return items;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path, const char* text) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!in) throw Error(text, path, Error::ReasonOf(errno));
  struct stat info {};
  if (::fstat(fileno(in.get()), &info) != 0) throw Error(text, path, Error::ReasonOf(errno));
  if (S_ISDIR(info.st_mode)) throw Error(text, path, Error::ReasonOf(EISDIR));
  std::vector<std::uint8_t> bytes;
  // The size is only a hint: the loop below reads to the end even when it is 0, as for a FIFO.
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
    bytes.insert(bytes.end(), buffer, buffer + n);
    // A short read means the end or an error; ferror below tells them apart.
    if (n < sizeof buffer) break;
  }
  if (std::ferror(in.get())) throw Error(text, path, Error::ReasonOf(errno ? errno : EIO));
  return bytes;
}

std::vector<ManifestEntry> ReadManifest(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path, "Manifest: Cannot read the file.");
  return ParseManifest(std::string(bytes.begin(), bytes.end()), path);
}
