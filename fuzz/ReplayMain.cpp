// Runs a fuzz target once on each file named on the command line, in a normal build: for
// memcheck (valgrind) over a corpus, which sees reads and writes past buffers inside the
// picture libraries, where the fuzz build's sanitizer does not look (they are not
// instrumented). Exit status 0 when every file ran.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::printf("usage: %s FILE...\n", argv[0]);
    return argc < 2 ? 2 : 0;
  }
  int ran = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "replay: cannot read %s\n", argv[i]);
      return 2;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++ran;
  }
  std::printf("replay: %d inputs\n", ran);
  return 0;
}
