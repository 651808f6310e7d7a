// A folder on a small file system of its own (a tmpfs), for writes that run out of room for
// real: ENOSPC from the kernel, not from a seam. Mounting needs root (CAP_SYS_ADMIN); elsewhere
// Ok() is false and the test skips that case.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/ScratchFiles.h"

namespace zephtest {

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes = 256 * 1024) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", dir.path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
      mounted = true;
    else
      why = std::string("cannot mount a tmpfs (") + std::strerror(errno) + "; it needs root)";
  }
  ~SmallDisk() {
    if (mounted) ::umount2(dir.path.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Ok() const { return mounted; }
  const std::string& Why() const { return why; }
  std::string operator/(const std::string& name) const { return dir / name; }
  const std::filesystem::path& Path() const { return dir.path; }

  // Takes every byte left with a file of zeros ("filler"), so that the next write fails.
  void Fill() const {
    const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::vector<char> zeros(4096, 0);
    while (::write(fd, zeros.data(), zeros.size()) > 0) {
    }
    for (std::size_t n = 512; n > 0; n /= 2)  // the last part of a page
      while (::write(fd, zeros.data(), n) > 0) {
      }
    ::close(fd);
  }

 private:
  ScratchDir dir;
  bool mounted = false;
  std::string why;
};

}  // namespace zephtest
