// The pack reader on arbitrary bytes: the whole file is read, then every entry looked up by
// its name and read to its end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "resources/Slacker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file("pack");
  Slacker pack(false);
  try {
    pack.Open(file.Write(data, size).c_str());
  } catch (const Error&) {
  }
  // Whatever was read before a failure stays readable.
  for (std::uint32_t i = 0; i < pack.GetEntryCount(); ++i) {
    Packfile* entry = pack.GetEntry(i);
    if (!entry) continue;
    if (pack.Find(entry->GetName()) == nullptr) __builtin_trap();
    const std::uint8_t* bytes = entry->GetData();
    if (!bytes) continue;
    // Every byte is readable, the terminating zero too.
    const std::string copy(reinterpret_cast<const char*>(bytes), entry->GetSize() + std::size_t{1});
    if (copy.back() != 0) __builtin_trap();
  }
  pack.Close();
  pack.Clear();
  return 0;
}
