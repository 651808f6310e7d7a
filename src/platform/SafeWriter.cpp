// Files written whole or not at all: see SafeWriter.h.
#include "platform/SafeWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/Error.h"

namespace {

std::function<int(SafeWriter::Step)>& FaultHook() {
  static std::function<int(SafeWriter::Step)> hook;
  return hook;
}

// The errno a test asks for at this step, or 0.
int Injected(SafeWriter::Step step) {
  const auto& hook = FaultHook();
  return hook ? hook(step) : 0;
}

std::string FolderOf(const std::string& p) {
  const std::size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// Descriptors named by path: "-" and /dev/stdout are standard output.
int NamedDescriptor(const std::string& p) {
  if (p == "-" || p == "/dev/stdout") return STDOUT_FILENO;
  if (p == "/dev/stderr") return STDERR_FILENO;
  const std::string prefix = "/dev/fd/";
  if (p.compare(0, prefix.size(), prefix) == 0 && p.size() > prefix.size() && p.size() < prefix.size() + 6) {
    char* end = nullptr;
    const long n = std::strtol(p.c_str() + prefix.size(), &end, 10);
    if (*end == '\0' && n >= 0 && fcntl(static_cast<int>(n), F_GETFD) != -1) return static_cast<int>(n);
  }
  return -1;
}

std::string DescriptorName(int descriptor, const std::string& given) {
  if (descriptor == STDOUT_FILENO) return "standard output";
  if (descriptor == STDERR_FILENO) return "standard error";
  return given;
}

}  // namespace

void SafeWriter::SetFault(std::function<int(Step)> fault) { FaultHook() = std::move(fault); }

SafeWriter::SafeWriter(const std::string& p) : path(p), target(p) {
  const int named = NamedDescriptor(p);
  if (named >= 0) {
    kind = Kind::Stream;
    fd = named;
    target = DescriptorName(named, p);
    if (named == STDOUT_FILENO) std::fflush(stdout);  // what stdio holds goes out first
    seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
    return;
  }
  OpenTarget();
}

SafeWriter::SafeWriter(int descriptor, std::string name) : path(std::move(name)), kind(Kind::Stream), fd(descriptor) {
  target = path;
  if (descriptor == STDOUT_FILENO) std::fflush(stdout);
  seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
}

SafeWriter::~SafeWriter() { Abandon(); }

void SafeWriter::Fail(const char* text, int osError) {
  Abandon();
  if (kind == Kind::Stream && target == "standard output")
    throw Error("cannot write to standard output", "", Error::ReasonOf(osError));
  throw Error(text, path, osError ? Error::ReasonOf(osError) : std::string());
}

void SafeWriter::OpenTarget() {
  // Follow a chain of links to the file they end at, as open(2) would (40 links at most).
  struct stat info {};
  bool exists = false;
  for (int links = 0;; ++links) {
    if (::lstat(target.c_str(), &info) != 0) {
      const int e = errno;
      if (e != ENOENT) Fail("SafeWriter: Cannot write the file.", e);
      if (links > 0) Fail("SafeWriter: Not writing through a dangling symbolic link.", 0);
      break;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      break;
    }
    if (links == 40) Fail("SafeWriter: Cannot write the file.", ELOOP);
    std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(target.c_str(), text.data(), text.size());
    if (n < 0) Fail("SafeWriter: Cannot write the file.", errno);
    const std::string next(text.data(), static_cast<std::size_t>(n));
    target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
  }

  if (exists && S_ISDIR(info.st_mode)) Fail("SafeWriter: Cannot write the file.", EISDIR);
  if (exists && !S_ISREG(info.st_mode)) {
    // A FIFO or a device: its data goes where it goes, there is nothing to replace.
    kind = Kind::InPlace;
    const int injected = Injected(Step::Open);
    fd = injected ? -1 : ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) Fail("SafeWriter: Cannot write the file.", injected ? injected : errno);
    seekable = S_ISBLK(info.st_mode);
    return;
  }
  if (exists) {
    // A file someone made read-only stays as it is, also for root (whom access(2) lets write).
    if (::access(target.c_str(), W_OK) != 0) Fail("SafeWriter: Cannot write the file.", errno);
    if ((info.st_mode & 0222) == 0) Fail("SafeWriter: Cannot write the file.", EACCES);
  }

  kind = Kind::Replace;
  std::string name = target + ".part-XXXXXX";
  const int injected = Injected(Step::Open);
  fd = injected ? -1 : ::mkostemp(&name[0], O_CLOEXEC);
  if (fd < 0) Fail("SafeWriter: Cannot create the file.", injected ? injected : errno);
  temporary = name;
  seekable = true;
  // mkstemp makes the file private: give it the old file's owner and bits, or those a plain
  // create would give.
  if (exists) {
    if (info.st_uid != ::geteuid() || info.st_gid != ::getegid())
      (void)!::fchown(fd, info.st_uid, info.st_gid);  // only root may; the bits still follow
    if (::fchmod(fd, info.st_mode & 07777) != 0) Fail("SafeWriter: Cannot create the file.", errno);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) Fail("SafeWriter: Cannot create the file.", errno);
  }
}

int SafeWriter::TryWrite(const void* data, std::size_t size) noexcept {
  if (writeError) return writeError;
  if (fd < 0 || committed) return writeError = EBADF;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size) {
    if (const int injected = Injected(Step::Write)) return writeError = injected;
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return writeError = errno;
    }
    if (n == 0) return writeError = EIO;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

void SafeWriter::Write(const void* data, std::size_t size) {
  if (const int e = TryWrite(data, size)) Fail("SafeWriter: Cannot write the file.", e);
}

std::int64_t SafeWriter::TrySeek(std::int64_t offset, int whence) noexcept {
  if (fd < 0 || !seekable) return -ESPIPE;
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence);
  return at < 0 ? -errno : static_cast<std::int64_t>(at);
}

void SafeWriter::Commit() {
  if (committed) return;
  if (writeError) Fail("SafeWriter: Cannot write the file.", writeError);
  if (fd < 0) Fail("SafeWriter: Cannot write the file.", EBADF);
  // A device or pipe may not take fsync; a regular file must.
  int injected = Injected(Step::Sync);
  if (injected || ::fsync(fd) != 0) {
    const int e = injected ? injected : errno;
    if (kind == Kind::Replace || (e != EINVAL && e != EROFS && e != ENOTSUP && e != EBADF))
      Fail("SafeWriter: Cannot write the file.", e);
  }
  if (kind == Kind::Stream) {
    fd = -1;
    committed = true;
    return;
  }
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0 && errno != EINTR) Fail("SafeWriter: Cannot write the file.", errno);
  if (kind == Kind::Replace) {
    injected = Injected(Step::Rename);
    if (injected || std::rename(temporary.c_str(), target.c_str()) != 0)
      Fail("SafeWriter: Cannot replace the file.", injected ? injected : errno);
    temporary.clear();
    // The new name on the disk too; a folder that cannot be synced is no failure of the file.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      (void)::fsync(folder);
      ::close(folder);
    }
  }
  committed = true;
}

void SafeWriter::Abandon() noexcept {
  if (fd >= 0 && kind != Kind::Stream) ::close(fd);
  fd = -1;
  if (!temporary.empty()) {
    ::unlink(temporary.c_str());
    temporary.clear();
  }
}

void WriteFileSafely(const std::string& path, const void* data, std::size_t size) {
  SafeWriter writer(path);
  writer.Write(data, size);
  writer.Commit();
}
