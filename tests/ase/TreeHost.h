// The scene script's tree read back in tests: any value of it written out as one line.
#pragma once

#include <string>

#include "perl/PerlHost.h"

namespace asetest {

class TreeHost : public PerlHost {
 public:
  // A value as text: a hash as {KEY=value, ...} with its keys sorted, an array as [a, b], a
  // reference to a text as \text, a text as it is; "(none)" for a missing value.
  std::string Dump(SV* value);
  // %main::hash as above; "(no hash)" when the script did not create it.
  std::string DumpTree();
  // The value at a path of hash keys and array indices separated by "/" under %main::hash,
  // read with the host's own readers; null when something on the way is missing.
  SV* At(const std::string& path);
  std::string DumpAt(const std::string& path) { return Dump(At(path)); }
  // The text of the last die ($@), "" when the script did not die.
  std::string DieText();
  // Writes out what the interpreter buffered for standard output.
  void FlushConsole();

 private:
  std::string DumpHash(HV* hash);
};

}  // namespace asetest
