// Every file a program of ours writes goes through here: the data is complete and on the disk
// before it appears under its name, and a failure leaves what was there before as it was.
//
// What is at the path decides how it is written:
// - nothing, or a regular file: a temporary file beside it ("<name>.part-XXXXXX") takes the
//   data, is flushed to the disk, gets the old file's permission bits (a new file those a
//   plain create gives) and is renamed over the name; a failure removes it;
// - a symbolic link: the file at the end of the link is written that way and the link stays
//   (as cp does); a link to nothing is refused;
// - a FIFO, a character or block device: written in place, as it is;
// - "-", "/dev/stdout", "/dev/stderr", "/dev/fd/N": that descriptor, written in place;
// - a folder is refused ("Is a directory"), so is a missing folder;
// - a regular file that may not be written (access(2) says so, or it has no write permission
//   bit at all: refused for root too, who could write it) is refused ("Permission denied"),
//   as cp refuses it.
// Failures raise Error("SafeWriter: ...") with the path and the system's reason; a failure to
// write standard output raises "cannot write to standard output" with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class SafeWriter {
 public:
  enum class Kind {
    Replace,  // a temporary file renamed over the target by Commit
    InPlace,  // a FIFO or device, opened and written as it is
    Stream,   // a descriptor already open (standard output), not closed here
  };

  // Opens the target for writing (see above); raises Error when it cannot be written.
  explicit SafeWriter(const std::string& path);
  // Writes to an open descriptor, named `name` in messages ("standard output" for 1).
  SafeWriter(int descriptor, std::string name);
  // Without a successful Commit the temporary file is removed.
  ~SafeWriter();
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  // Raises Error on a failed or short write.
  void Write(const void* data, std::size_t size);
  // The same without raising, for callers that cannot let an exception through (libav's
  // callbacks): 0, or the errno value of the failure, which the next Commit raises too.
  int TryWrite(const void* data, std::size_t size) noexcept;
  // lseek on the file: the new offset, or -errno. Only where Seekable.
  std::int64_t TrySeek(std::int64_t offset, int whence) noexcept;
  bool Seekable() const { return seekable; }

  // Flushes the data to the disk and, for a temporary file, renames it over the target.
  // Raises Error when any write before failed or any of these steps fails.
  void Commit();
  // Drops what was written: the temporary file is removed. Harmless after Commit.
  void Abandon() noexcept;

  Kind GetKind() const { return kind; }
  const std::string& Path() const { return path; }              // as given
  const std::string& Target() const { return target; }          // the file the data goes to
  const std::string& TemporaryPath() const { return temporary; }  // "" unless Kind::Replace
  bool Committed() const { return committed; }

  // The steps a test can make fail.
  enum class Step { Open, Write, Sync, Rename };
  // A test seam: when set, called before each of those system calls; a non-zero result is taken
  // as that call's errno. Empty: none.
  static void SetFault(std::function<int(Step)> fault);

 private:
  [[noreturn]] void Fail(const char* text, int osError);
  void OpenTarget();

  std::string path, target, temporary;
  Kind kind = Kind::Replace;
  int fd = -1;
  bool seekable = false;
  bool committed = false;
  int writeError = 0;  // the first failed write's errno
};

// The whole of `size` bytes into `path` through a SafeWriter; raises Error.
void WriteFileSafely(const std::string& path, const void* data, std::size_t size);
