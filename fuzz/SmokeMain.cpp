// A small driver for the fuzz targets in builds without libFuzzer (the gcc sanitizer build the
// tests run in): every seed is given to the target as it is, then mutated copies of the seeds
// for a fixed time. There is no coverage feedback: this is a smoke test that catches a reader
// a change left open to a crash on inputs close to its fixtures; long guided runs are
// scripts/fuzz.sh's work.
//
//   fuzz_smoke_<name> [--seconds N] [--runs N] [--max-len N] [--seed N] [--dict FILE]
//                     [--timeout S] PATH...
//
// PATHs are seed files or folders of seed files (read one level deep; missing ones are
// skipped). Seeds longer than --max-len are left out. The mutations are drawn from a
// pseudo-random generator whose seed is printed, so a run can be repeated with --seed; it
// stops after --seconds or after --runs mutated inputs, whichever comes first (with both and a
// fixed seed, a faster machine runs no input a slower one has not). When an
// input makes the program stop (sanitizer report, trap, abort, an input running longer than
// --timeout seconds), that input is written to "fuzz-<name>-crash" in the current folder
// before the program ends.
#include <dirent.h>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// The sanitizer's allocator options come from AllocatorOptions.cpp, linked into every fuzz
// program: a request it cannot serve returns null, as in a normal build.

namespace {

using Bytes = std::vector<std::uint8_t>;

// The input being run, for the crash handlers (they only call write(2)).
const std::uint8_t* g_current = nullptr;
std::size_t g_current_size = 0;
char g_crash_path[256] = "fuzz-crash";

void SaveCurrentInput() {
  static volatile sig_atomic_t saved = 0;
  if (saved || !g_current) return;
  saved = 1;
  const int fd = open(g_crash_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    std::size_t done = 0;
    while (done < g_current_size) {
      const ssize_t n = write(fd, g_current + done, g_current_size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  }
  static const char kMsg[] = "fuzz smoke: the input that stopped the program is in ";
  (void)!write(2, kMsg, sizeof kMsg - 1);
  (void)!write(2, g_crash_path, std::strlen(g_crash_path));
  (void)!write(2, "\n", 1);
}

void OnSignal(int sig) {
  if (sig == SIGALRM) {
    static const char kMsg[] = "fuzz smoke: an input ran longer than the time-out\n";
    (void)!write(2, kMsg, sizeof kMsg - 1);
  }
  SaveCurrentInput();
  signal(sig == SIGALRM ? SIGABRT : sig, SIG_DFL);
  raise(sig == SIGALRM ? SIGABRT : sig);
}

bool ReadFile(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Seeds from files and folders (one level), in name order so runs repeat.
void CollectSeeds(const std::string& path, std::size_t max_len, std::vector<Bytes>& seeds) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "fuzz smoke: no seeds at %s (skipped)\n", path.c_str());
    return;
  }
  std::vector<std::string> files;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* dir = opendir(path.c_str())) {
      while (const dirent* e = readdir(dir)) {
        const std::string file = path + "/" + e->d_name;
        struct stat fs {};
        if (stat(file.c_str(), &fs) == 0 && S_ISREG(fs.st_mode)) files.push_back(file);
      }
      closedir(dir);
    }
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  for (const std::string& file : files) {
    Bytes bytes;
    if (ReadFile(file, bytes) && bytes.size() <= max_len) seeds.push_back(std::move(bytes));
  }
}

// Tokens of a libFuzzer dictionary: lines `name="value"` or `"value"`, with \\, \" and \xNN.
std::vector<Bytes> ReadDictionary(const std::string& path) {
  std::vector<Bytes> tokens;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    Bytes token;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close) {
        const char c = line[++i];
        if (c == 'x' && i + 2 < close) {
          token.push_back(static_cast<std::uint8_t>(std::strtoul(line.substr(i + 1, 2).c_str(), nullptr, 16)));
          i += 2;
        } else {
          token.push_back(static_cast<std::uint8_t>(c));
        }
      } else {
        token.push_back(static_cast<std::uint8_t>(line[i]));
      }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
  }
  return tokens;
}

class Mutator {
 public:
  Mutator(std::uint64_t seed, std::size_t max_len, const std::vector<Bytes>& seeds, const std::vector<Bytes>& dict)
      : rng_(seed), max_len_(max_len), seeds_(seeds), dict_(dict) {}

  Bytes Next() {
    Bytes data = seeds_.empty() ? Bytes{} : seeds_[Pick(seeds_.size())];
    const std::size_t steps = 1 + Pick(8);
    for (std::size_t i = 0; i < steps; ++i) MutateOnce(data);
    if (data.size() > max_len_) data.resize(max_len_);
    return data;
  }

 private:
  std::size_t Pick(std::size_t n) { return n ? static_cast<std::size_t>(rng_() % n) : 0; }

  void InsertBytes(Bytes& data, std::size_t at, const std::uint8_t* bytes, std::size_t n) {
    data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), bytes, bytes + n);
  }

  // A decimal number in the input (text formats) becomes a value readers get wrong.
  bool ReplaceNumber(Bytes& data) {
    static const char* const kNumbers[] = {"0", "-1", "1", "-2147483648", "2147483647", "4294967295",
                                           "99999999999", "1e308", "-1e308", "nan", "65536", "0.0001"};
    const std::size_t start = Pick(data.size());
    std::size_t i = start;
    while (i < data.size() && !(data[i] >= '0' && data[i] <= '9')) ++i;
    if (i >= data.size()) return false;
    std::size_t j = i;
    while (j < data.size() && ((data[j] >= '0' && data[j] <= '9') || data[j] == '.')) ++j;
    const char* number = kNumbers[Pick(std::size(kNumbers))];
    data.erase(data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(j));
    InsertBytes(data, i, reinterpret_cast<const std::uint8_t*>(number), std::strlen(number));
    return true;
  }

  void MutateOnce(Bytes& data) {
    static const std::uint32_t kInteresting[] = {0, 1, 0x7f, 0x80, 0xff, 0x100, 0x7fff, 0x8000, 0xffff,
                                                 0x10000, 0x7fffffff, 0x80000000, 0xffffffff};
    switch (Pick(11)) {
      case 0:  // flip a bit
        if (!data.empty()) data[Pick(data.size())] ^= static_cast<std::uint8_t>(1u << Pick(8));
        break;
      case 1:  // a random byte
        if (!data.empty()) data[Pick(data.size())] = static_cast<std::uint8_t>(rng_());
        break;
      case 2: {  // an interesting 1, 2 or 4 byte value, little endian
        const std::uint32_t v = kInteresting[Pick(std::size(kInteresting))];
        const std::size_t width = std::size_t{1} << Pick(3);
        if (data.size() < width) break;
        const std::size_t at = Pick(data.size() - width + 1);
        for (std::size_t k = 0; k < width; ++k) data[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
        break;
      }
      case 3: {  // insert random bytes
        std::uint8_t bytes[16];
        const std::size_t n = 1 + Pick(sizeof bytes);
        for (std::size_t k = 0; k < n; ++k) bytes[k] = static_cast<std::uint8_t>(rng_());
        InsertBytes(data, Pick(data.size() + 1), bytes, n);
        break;
      }
      case 4: {  // delete a range
        if (data.empty()) break;
        const std::size_t at = Pick(data.size());
        const std::size_t n = 1 + Pick(std::min<std::size_t>(data.size() - at, 64));
        data.erase(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      case 5: {  // duplicate a range
        if (data.empty()) break;
        const std::size_t at = Pick(data.size());
        const std::size_t n = 1 + Pick(std::min<std::size_t>(data.size() - at, 256));
        const Bytes range(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
        InsertBytes(data, Pick(data.size() + 1), range.data(), range.size());
        break;
      }
      case 6:  // cut the end off
        if (!data.empty()) data.resize(Pick(data.size()));
        break;
      case 7: {  // a piece of another seed
        if (seeds_.empty()) break;
        const Bytes& other = seeds_[Pick(seeds_.size())];
        if (other.empty()) break;
        const std::size_t at = Pick(other.size());
        const std::size_t n = 1 + Pick(std::min<std::size_t>(other.size() - at, 512));
        InsertBytes(data, Pick(data.size() + 1), other.data() + at, n);
        break;
      }
      case 8:  // a dictionary token
        if (!dict_.empty()) {
          const Bytes& token = dict_[Pick(dict_.size())];
          InsertBytes(data, Pick(data.size() + 1), token.data(), token.size());
        }
        break;
      case 9:
        if (!data.empty()) ReplaceNumber(data);
        break;
      default: {  // swap two bytes
        if (data.size() < 2) break;
        std::swap(data[Pick(data.size())], data[Pick(data.size())]);
        break;
      }
    }
  }

  std::mt19937_64 rng_;
  std::size_t max_len_;
  const std::vector<Bytes>& seeds_;
  const std::vector<Bytes>& dict_;
};

void Run(const Bytes& input, unsigned timeout) {
  g_current = input.data();
  g_current_size = input.size();
  if (timeout) alarm(timeout);
  LLVMFuzzerTestOneInput(input.data(), input.size());
  if (timeout) alarm(0);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  std::uint64_t runs = 0;  // 0: no limit
  std::size_t max_len = 8192;
  unsigned timeout = 60;
  std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  std::vector<std::string> paths;
  std::string dict_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--seconds" && has_value) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--runs" && has_value) {
      runs = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--max-len" && has_value) {
      max_len = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--seed" && has_value) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--dict" && has_value) {
      dict_path = argv[++i];
    } else if (arg == "--timeout" && has_value) {
      timeout = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "-h" || arg == "--help") {
      std::printf("usage: %s [--seconds N] [--runs N] [--max-len N] [--seed N] [--dict FILE] [--timeout S] PATH...\n",
                  argv[0]);
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "fuzz smoke: unknown option '%s'\n", arg.c_str());
      return 2;
    } else {
      paths.push_back(arg);
    }
  }

  std::string name = argv[0];
  name = name.substr(name.find_last_of('/') + 1);
  if (name.rfind("fuzz_smoke_", 0) == 0) name = name.substr(11);
  std::snprintf(g_crash_path, sizeof g_crash_path, "fuzz-%s-crash", name.c_str());
  __sanitizer_set_death_callback(SaveCurrentInput);
  for (int sig : {SIGILL, SIGABRT, SIGFPE, SIGALRM}) signal(sig, OnSignal);

  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  std::vector<Bytes> seeds;
  for (const std::string& path : paths) CollectSeeds(path, max_len, seeds);
  const std::vector<Bytes> dict = dict_path.empty() ? std::vector<Bytes>{} : ReadDictionary(dict_path);
  std::printf("fuzz smoke %s: %zu seeds, %zu dictionary tokens, %.0f s, mutation seed %llu\n", name.c_str(),
              seeds.size(), dict.size(), seconds, static_cast<unsigned long long>(seed));
  std::fflush(stdout);

  Run(Bytes{}, timeout);
  for (const Bytes& s : seeds) Run(s, timeout);

  Mutator mutator(seed, max_len, seeds, dict);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::uint64_t executions = 1 + seeds.size();
  for (std::uint64_t mutated = 0; (runs == 0 || mutated < runs) && std::chrono::steady_clock::now() < end; ++mutated) {
    Run(mutator.Next(), timeout);
    ++executions;
  }
  g_current = nullptr;
  std::printf("fuzz smoke %s: %llu executions, nothing found\n", name.c_str(),
              static_cast<unsigned long long>(executions));
  return 0;
}
