// zephkit ase import: a scene of today's modelling tools as an ASE scene this engine draws as
// the tool showed it (tools/aseimport/AseImport.h describes the conversion).
//
// The import library reads files from anywhere and has a long record of crashes on damaged
// ones, so it runs in a child process (a fork of this one, before anything else is started):
// its memory is bounded by setrlimit and its time by the parent, which kills it when it runs
// over. A crash, a hang or exhausted memory in the child is an error message naming the file
// and exit status 1 here, never a signal of zephkit. The child sends the scene text, its
// pictures and its notes back through a pipe; only a complete answer is written, and nothing
// at all on any error.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "AseImport.h"
#include "Commands.h"
#include "FileUtil.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: zephkit ase import IN -o OUT.ase [--fps N] [--frames A-B] [--keep-names] [--maps DIR]\n"
    "                          [--time-limit SECONDS] [--memory-limit MB]\n"
    "\n"
    "Reads a scene of a modelling tool with the Open Asset Import Library (glTF 2.0 .gltf and\n"
    ".glb, OBJ with its MTL, FBX, Collada .dae, 3DS and the library's other formats) and writes\n"
    "it as an ASE scene the Player effects draw as the tool showed it:\n"
    "  meshes     triangles, one object per mesh of a node, with texture coordinates and their\n"
    "             materials (ambient, diffuse, specular, shininess, the diffuse picture)\n"
    "  hierarchy  node parents; nodes without geometry that hold meshes become dummies\n"
    "  cameras    target cameras (the target on the view at the scene's size), the field of\n"
    "             view and clipping converted; a scene without one gets a camera framing it\n"
    "  lights     omni lights with their colour (spots and directional lights approximated)\n"
    "  animation  node and camera moves sampled at every frame\n"
    "Pictures the file carries inside it (a .glb, data URIs) and pictures it names are written\n"
    "beside OUT (or into --maps DIR) under the names the scene gives them, relative to OUT's\n"
    "folder, so `zephkit pack create` packs them as the scene names them.\n"
    "\n"
    "--fps N          frames a second of the animation (default: the file's own rate when it\n"
    "                 has one, else 30)\n"
    "--frames A-B     the frames A to B (both included, at --fps) become the scene's frames 0\n"
    "                 to B-A (default: all of the longest animation)\n"
    "--keep-names     keep names the production player hides or fades (Box01, Group2,\n"
    "                 Line1_Box3, head1, ...: markers placed on purpose); without it they get\n"
    "                 an underscore after their word (Box_01)\n"
    "--maps DIR       write the pictures into DIR (made when missing) instead of beside OUT\n"
    "--time-limit S   stop reading after S seconds (default 120)\n"
    "--memory-limit M stop reading when the import library needs more than M MiB (default 4096)\n"
    "\n"
    "Renames and approximations are listed on standard error, what was written on standard\n"
    "output. Check the result with `zephkit ase check OUT`. On failure (the library's message,\n"
    "or its crash, hang or memory use) the message names the file, nothing is written and the\n"
    "exit status is 1 (2 for a command line that cannot be used).\n";

// The usage text states these two defaults in its own words (120 and 4096), so a change here needs
// the same change there.
constexpr int kDefaultSeconds = 120;
constexpr long kDefaultMemoryMb = 4096;

// ---- the child's answer: tagged, length-prefixed pieces ----

void PutNumber(std::string& out, std::uint64_t v) {
  // The lowest byte goes first and there are always eight: 258 becomes 2, 1 and six zeros.
  // Reader::Number undoes exactly this.
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutText(std::string& out, const std::string& text) {
  // The length in front lets the text hold any bytes, zeros included, which picture data needs.
  // "ab" takes 10 bytes: eight for the length 2, then the two letters.
  PutNumber(out, text.size());
  out += text;
}

// Walks through an answer from front to back. A read that does not fit returns false, and Decode
// then gives up on the whole answer, so there is no way to step back. The bytes are held by
// reference and must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : data(bytes) {}
  bool Number(std::uint64_t& v) {
    // The position never passes the end, so this subtraction cannot wrap below zero.
    if (data.size() - at < 8) return false;
    v = 0;
    // The cast to unsigned char matters where char is signed: a byte of 0xFF would otherwise widen
    // to a number with all its upper bits set and spoil the bytes above it.
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
    at += 8;
    return true;
  }
  bool Text(std::string& text) {
    std::uint64_t n = 0;
    // The length is compared with what is left instead of being added to the position, since a
    // huge length from a damaged answer could overflow the sum and seem to fit.
    if (!Number(n) || n > data.size() - at) return false;
    text.assign(data, at, n);
    at += n;
    return true;
  }
  bool Done() const { return at == data.size(); }

 private:
  const std::string& data;
  std::size_t at = 0;
};

constexpr std::uint64_t kAnswerDone = 0x5A455048494D5031ull;  // "ZEPHIMP1": a scene follows
constexpr std::uint64_t kAnswerFailed = 0x5A45504849465031ull;  // a message follows

// The order is tag, scene, summary, number of notes, the notes, number of pictures, then a name
// and the bytes for each. Decode reads the same order without any field names, so the two must
// change together.
std::string Encode(const aseimport::Result& r) {
  std::string out;
  PutNumber(out, kAnswerDone);
  PutText(out, r.ase);
  PutText(out, r.summary);
  PutNumber(out, r.notes.size());
  for (const std::string& note : r.notes) PutText(out, note);
  PutNumber(out, r.pictures.size());
  for (const aseimport::Picture& p : r.pictures) {
    PutText(out, p.name);
    PutText(out, std::string(p.bytes.begin(), p.bytes.end()));
  }
  return out;
}

// Returns false for an answer that is cut short, has an unknown tag or has bytes left over. A
// well-formed failure message returns true with failed set, so the caller has to look at both.
// After false the result may be partly filled and is not to be used.
bool Decode(const std::string& bytes, aseimport::Result& r, std::string& failure, bool& failed) {
  Reader in(bytes);
  std::uint64_t tag = 0;
  if (!in.Number(tag)) return false;
  if (tag == kAnswerFailed) {
    failed = true;
    return in.Text(failure) && in.Done();
  }
  if (tag != kAnswerDone) return false;
  std::uint64_t n = 0;
  if (!in.Text(r.ase) || !in.Text(r.summary) || !in.Number(n)) return false;
  // The count is not used to reserve memory. If it is larger than the notes really sent, a later
  // Text runs out of bytes and ends the loop.
  for (std::uint64_t i = 0; i < n; ++i) {
    std::string note;
    if (!in.Text(note)) return false;
    r.notes.push_back(note);
  }
  if (!in.Number(n)) return false;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::string name, data;
    if (!in.Text(name) || !in.Text(data)) return false;
    r.pictures.push_back({name, std::vector<std::uint8_t>(data.begin(), data.end())});
  }
  // Bytes after the last picture also make the answer invalid.
  return in.Done();
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A pipe may take only part of a large answer in one call, so the loop goes on from the first
    // byte not yet taken. A call interrupted by a signal is repeated, and any other failure ends
    // it.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// ---- the child ----

#if !defined(__SANITIZE_ADDRESS__)
// The address space the process holds (what RLIMIT_AS counts), or 0 when it cannot be read.
std::uint64_t AddressSpaceBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  // The first number in statm is the total program size in pages: 2560 pages of 4096 bytes make
  // 10485760 bytes, or 10 MiB. If it cannot be read, the 0 returned is below every limit the
  // command accepts, and RunChild goes on to set the limit.
  unsigned long long pages = 0;
  const bool read = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  return read && pageSize > 0 ? pages * static_cast<std::uint64_t>(pageSize) : 0;
}
#endif

// Runs only in the forked child and does not return. Whatever happens to the import, it tries to
// send one tagged answer. Exit status 0 says that the pipe took the answer, even one that reports
// a failure, and 3 says that it could not be sent.
[[noreturn]] void RunChild(int fd, const std::string& in, const aseimport::Options& options, long memoryMb) {
  // The answer for memory running out, made while there is memory: building it then could fail.
  std::string outOfMemory;
  PutNumber(outOfMemory, kAnswerFailed);
  PutText(outOfMemory, "ase import: " + in + ": the import needs more than " + std::to_string(memoryMb) +
                           " MiB of memory (--memory-limit); nothing was written");
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers reserve far more address space than any limit would allow; their builds
  // read without one.
  const rlim_t bytes = static_cast<rlim_t>(memoryMb) * 1024 * 1024;
  // A limit the process is over already leaves the library no memory at all: that is the
  // answer, rather than whatever the library makes of its first allocations failing (it takes
  // some for a file it cannot read).
  if (AddressSpaceBytes() >= bytes) {
    const bool sent = WriteAll(fd, outOfMemory);
    ::close(fd);
    _exit(sent ? 0 : 3);
  }
  // Both the soft and the hard limit are set, so an ordinary process cannot raise the soft one
  // again later.
  const struct rlimit limit = {bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
#endif
  bool sent = false;
  try {
    std::string answer;
    try {
      answer = Encode(aseimport::Import(in, options));
    } catch (const std::bad_alloc&) {
      // std::bad_alloc is also a std::exception, so it needs its own handler placed first.
      // Rethrown, it reaches the outer handler, and the string built so far is freed on the way.
      throw;
    } catch (const std::exception& e) {
      answer.clear();
      PutNumber(answer, kAnswerFailed);
      PutText(answer, e.what());
    }
    sent = WriteAll(fd, answer);
  } catch (...) {
    sent = WriteAll(fd, outOfMemory);
  }
  ::close(fd);
  // _exit skips the exit handlers and buffered output inherited from the parent, which are the
  // parent's to run and flush.
  _exit(sent ? 0 : 3);
}

// The import in a child process: its answer, or an Error naming the file.
aseimport::Result ImportIsolated(const std::string& in, const aseimport::Options& options, int seconds,
                                 long memoryMb) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw Error("ase import: cannot make a pipe: " + std::string(std::strerror(errno)));
  // Buffered output is emptied before the fork. Otherwise the child would hold a copy of it, which
  // could be written a second time.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    throw Error("ase import: cannot start the reading process: " + std::string(std::strerror(errno)));
  }
  // Each side closes the end it does not use. The parent has to close its writing end, or the read
  // below would never see the end of the stream after the child has finished.
  if (pid == 0) {
    ::close(pipeFds[0]);
    RunChild(pipeFds[1], in, options, memoryMb);
  }
  ::close(pipeFds[1]);

  // The pipe is drained before the child is waited for. A child with more to send than the pipe
  // holds blocks in write, and waiting first would leave both processes stuck.
  std::string bytes;
  bool timedOut = false;
  // The steady clock is used so that a change of the system time neither shortens nor extends the
  // limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    struct pollfd p = {pipeFds[0], POLLIN, 0};
    // One wait lasts at most a second, after which the time left is worked out again. With 300 ms
    // left it waits no more than 300 ms.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero means that the child has closed its end, normally after sending everything. Whether the
    // answer is complete is decided later by Decode.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  // The kill comes before the wait, which would otherwise last as long as the child does. Waiting
  // also collects the exit status, so no dead process is left behind.
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested before the signal, because a child killed for running over also ends by a signal and
  // would be reported as a crash.
  if (timedOut)
    throw Error("ase import: " + in + ": the import library did not finish reading it within " +
                std::to_string(seconds) + " s (--time-limit); nothing was written");
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    throw Error("ase import: " + in + ": the import library crashed reading it (signal " + std::to_string(sig) + ", " +
                strsignal(sig) + "); the file is damaged or not of its kind; nothing was written");
  }
  aseimport::Result result;
  std::string failure;
  bool failed = false;
  // Decode runs only after a normal exit with status 0. If the library itself ended the process
  // with status 0, there are no bytes, the tag cannot be read and this error follows.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Decode(bytes, result, failure, failed))
    throw Error("ase import: " + in + ": the reading process ended without an answer (exit status " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                ", perhaps out of memory: --memory-limit); nothing was written");
  // The text is passed on as the child sent it.
  if (failed) throw Error(failure);
  return result;
}

// ---- writing ----

struct Output {
  std::string path;
  const std::uint8_t* data;
  std::size_t size;
};

// Every file of the result, each whole or not at all; when one fails, the ones this run made
// are taken away again.
void WriteOutputs(const std::vector<Output>& outputs) {
  std::vector<std::string> made;
  try {
    for (const Output& o : outputs) {
      std::error_code ec;
      // Asked before writing, since afterwards the file is there in either case. Files that
      // existed before the run are left out of the list and so are not deleted when a later write
      // fails.
      const bool existed = fs::exists(o.path, ec);
      WriteFileSafely(o.path, o.data, o.size);
      if (!existed) made.push_back(o.path);
    }
  } catch (const Error&) {
    for (const std::string& path : made) ::unlink(path.c_str());
    throw;
  }
}

int ParseNumber(const std::string& option, const std::string& text, long lowest, long highest) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // An empty text needs its own test, as strtol reads it as 0 with nothing left over. Anything
  // after the digits is refused, as in "30fps", where the rest starts at "f". The callers' highest
  // values all fit an int, which makes the cast below lossless.
  if (text.empty() || *end || errno || v < lowest || v > highest)
    throw UsageError("ase import", option + " needs a whole number from " + std::to_string(lowest) + " to " +
                                       std::to_string(highest) + " (not \"" + text + "\")");
  return static_cast<int>(v);
}

}  // namespace

// Works in stages: the command line, then the paths, then the import in the child, and writing
// last. Mistakes that can be seen early are reported before a long import starts, and nothing is
// created on disk until a complete answer has been decoded.
int AseImportCommand(const Args& args) {
  std::string out, maps, fpsText, framesText, secondsText, memoryText;
  bool fpsGiven = false, framesGiven = false, mapsGiven = false, secondsGiven = false, memoryGiven = false;
  std::vector<std::string> scenes;
  aseimport::Options options;
  int seconds = kDefaultSeconds;
  long memoryMb = kDefaultMemoryMb;
  CommandLine line("zephkit", "ase import", kUsage);
  line.Value("-o", &out)
      .Value("--fps", &fpsText, &fpsGiven)
      .Value("--frames", &framesText, &framesGiven)
      .Value("--maps", &maps, &mapsGiven)
      .Value("--time-limit", &secondsText, &secondsGiven)
      .Value("--memory-limit", &memoryText, &memoryGiven)
      .Flag("--keep-names", &options.keepNames)
      .Positionals(&scenes);
  if (!line.Parse(args)) return 0;
  if (fpsGiven) options.fps = ParseNumber("--fps", fpsText, 1, 1000);
  if (framesGiven) {
    const std::string& text = framesText;
    const std::size_t dash = text.find('-');
    const UsageError bad("ase import", "--frames needs two frame numbers A-B with A <= B (0-100)");
    // Both sides of the first dash must have something in them, so "-5" and "5-" are refused.
    // "1-2-3" passes here but fails the digit test, because its second part is "2-3".
    if (dash == std::string::npos || dash == 0 || dash + 1 >= text.size()) throw bad;
    const std::string a1 = text.substr(0, dash), b1 = text.substr(dash + 1);
    // Nine digits are at most 999999999, which fits a 32-bit int, so atoi cannot overflow. "10-25"
    // gives first frame 10 and last frame 25, which are 16 frames, numbered 0 to 15 in the scene.
    if (a1.find_first_not_of("0123456789") != std::string::npos ||
        b1.find_first_not_of("0123456789") != std::string::npos || a1.size() > 9 || b1.size() > 9)
      throw bad;
    options.framesGiven = true;
    options.firstFrame = std::atoi(a1.c_str());
    options.lastFrame = std::atoi(b1.c_str());
    if (options.lastFrame < options.firstFrame) throw bad;
  }
  // An empty folder name has to be caught here, because further down an empty maps means that the
  // option was not given.
  if (mapsGiven && maps.empty()) throw UsageError("ase import", "--maps needs a folder");
  if (secondsGiven) seconds = ParseNumber("--time-limit", secondsText, 1, 86400);
  if (memoryGiven) memoryMb = ParseNumber("--memory-limit", memoryText, 16, 1 << 20);
  if (scenes.size() > 1) throw UsageError("ase import", "more than one scene given");
  const std::string in = scenes.empty() ? std::string() : scenes[0];
  if (in.empty()) throw UsageError("ase import", "no scene given");
  if (out.empty()) throw UsageError("ase import", "no output given (-o OUT.ase)");
  if (out == "-") throw UsageError("ase import", "the output must be a file: its pictures go beside it");
  std::error_code ec;
  if (!fs::is_regular_file(in, ec))
    throw Error("ase import: cannot open \"" + in + "\": " + (fs::exists(in, ec) ? "not a file" : "no such file"));
  // equivalent compares the files themselves and not their spelling, so a link or another path to
  // the scene is caught too. It needs existing files, which is why exists is asked first.
  if (fs::exists(out, ec) && fs::equivalent(in, out, ec))
    throw UsageError("ase import", "the output \"" + out + "\" is the scene read");

  const fs::path outPath(out);
  const fs::path outDir = outPath.has_parent_path() ? outPath.parent_path() : fs::path(".");
  if (!fs::is_directory(outDir, ec)) throw Error("ase import: cannot write \"" + out + "\": no folder " + outDir.string());
  fs::path mapsDir = outDir;
  if (!maps.empty()) {
    mapsDir = maps;
    // The scene names its pictures relative to the folder of OUT. With OUT "scenes/a.ase" and
    // --maps "tex" the relative path is "../tex" and the prefix "../tex/". The work is done on the
    // text of the paths, so the maps folder need not exist yet.
    const fs::path relative = fs::absolute(mapsDir, ec).lexically_normal().lexically_relative(
        fs::absolute(outDir, ec).lexically_normal());
    std::string prefix = relative.generic_string();
    // When both folders are the same the relative path is ".", and the names stay without a
    // prefix.
    if (prefix.empty() || prefix == ".") prefix.clear();
    else if (prefix.back() != '/') prefix += '/';
    options.mapsPrefix = prefix;
  }
  // "out/robot.ase" gives "robot". The fixed word stands in when the path has no stem, so the
  // import is never given an empty one.
  options.pictureStem = outPath.stem().string().empty() ? "scene" : outPath.stem().string();

  const aseimport::Result result = ImportIsolated(in, options, seconds, memoryMb);

  // The folder is made only after the import succeeded and only when there are pictures, so a
  // failed import or a scene without pictures leaves no empty folder.
  if (!result.pictures.empty() && !fs::is_directory(mapsDir, ec)) {
    fs::create_directories(mapsDir, ec);
    if (ec) throw Error("ase import: cannot make the folder \"" + mapsDir.string() + "\": " + ec.message());
  }
  std::vector<Output> outputs;
  for (const aseimport::Picture& p : result.pictures)
    outputs.push_back({(mapsDir / p.name).string(), p.bytes.data(), p.bytes.size()});
  // The scene goes last, so it is written only when all the pictures are in place.
  outputs.push_back({out, reinterpret_cast<const std::uint8_t*>(result.ase.data()), result.ase.size()});
  WriteOutputs(outputs);

  // Reached only when every file was written. A run that fails earlier therefore shows its error
  // without any notes or "wrote" lines.
  for (const std::string& note : result.notes) std::fprintf(stderr, "ase import: %s\n", note.c_str());
  std::printf("wrote %s: %s\n", out.c_str(), result.summary.c_str());
  for (const aseimport::Picture& p : result.pictures) std::printf("wrote %s\n", (mapsDir / p.name).string().c_str());
  return 0;
}
