/*
 * Checks and reads whole files, finds installed data relative to the running program, and can
 * silence standard output while loaders run. Failures are taken from errno, so it has to be read
 * or saved before another call can change it.
 */
#include "FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Error.h"

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

int Unreadable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // 0 means readable, so a failure that left errno at 0 is reported as ENOENT.
  if (!f) return errno ? errno : ENOENT;
  struct stat info {};
  // On Linux fopen opens a folder for reading without complaint, hence the separate test.
  const int e = ::fstat(fileno(f), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  std::fclose(f);
  return e;
}

std::string DataFile(const std::string& name) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string folder(self, static_cast<std::size_t>(n));
  // "/opt/z/bin/zephkit" becomes "/opt/z/bin" here and "/opt/z" after the next cut.
  folder.erase(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));  // bin
  const std::size_t up = folder.find_last_of('/');
  folder.erase(up == std::string::npos ? 0 : up);  // the prefix
  return folder + "/share/zephkit/" + name;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw Error(SystemError("cannot open", path));
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (n < sizeof buffer) break;
  }
  bool failed = std::ferror(f) != 0;
  // fclose may change errno, which the error text needs.
  int savedErrno = errno;
  std::fclose(f);
  if (failed) {
    errno = savedErrno;
    throw Error(SystemError("cannot read", path));
  }
  return bytes;
}

LoadingOutput::LoadingOutput(bool quiet) {
  if (!quiet) return;
  // Text buffered earlier must leave before the descriptor changes, or it would end in /dev/null.
  std::fflush(stdout);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;  // then the lines show: nothing is lost
  saved = ::dup(STDOUT_FILENO);
  if (saved < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
    if (saved >= 0) ::close(saved);
    saved = -1;
  }
  ::close(null);
}

LoadingOutput::~LoadingOutput() {
  if (saved < 0) return;
  // Pushes the loaders' remaining text into /dev/null before the real output returns.
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}
