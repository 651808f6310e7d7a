/*
 * Turns Perl values into one-line text, with Dump and DumpHash calling each other down through
 * nested containers, and finds values by path, with At descending in a loop.
 */
#include "TreeHost.h"

#include <EXTERN.h>
#include <perl.h>

#include <algorithm>
#include <vector>

namespace asetest {

std::string TreeHost::Dump(SV* value) {
  if (!interpreter || !value) return "(none)";
  if (HV* hash = HashOf(value)) return DumpHash(hash);
  if (AV* array = ArrayOf(value)) {
    std::string out = "[";
    for (std::int64_t i = 0; i < ArrayCount(array); ++i) out += (i ? ", " : "") + Dump(ArrayElement(array, i));
    return out + "]";
  }
  // Only references that neither HashOf nor ArrayOf took get here.
  if (SvROK(value)) return "\\" + Dump(SvRV(value));
  return StringOf(value);
}

std::string TreeHost::DumpTree() {
  HV* hash = GetHash("main::hash");
  return hash ? DumpHash(hash) : "(no hash)";
}

std::string TreeHost::DumpHash(HV* hash) {
  // Perl's macros use this name in a threaded build, so it must stay my_perl.
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  std::vector<std::string> keys;
  hv_iterinit(hash);
  while (HE* entry = hv_iternext(hash)) {
    STRLEN length = 0;
    const char* key = HePV(entry, length);
    keys.emplace_back(key, length);
  }
  // Perl's hash order can vary between runs.
  std::sort(keys.begin(), keys.end());
  std::string out = "{";
  for (size_t i = 0; i < keys.size(); ++i) out += (i ? ", " : "") + keys[i] + "=" + Dump(HashElement(hash, keys[i].c_str()));
  return out + "}";
}

SV* TreeHost::At(const std::string& path) {
  HV* hash = GetHash("main::hash");
  AV* array = nullptr;
  SV* value = nullptr;
  size_t start = 0;
  while (start <= path.size()) {
    // Without a further slash, npos is cut to the size: "a/0" gives steps 0-1 and 2-3, then start
    // 4 ends the loop.
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string step = path.substr(start, end - start);
    if (hash) {
      value = HashElement(hash, step.c_str());
    } else if (array) {
      value = ArrayElement(array, std::stoll(step));
    } else {
      // The path goes on below a plain value, or %main::hash is missing.
      return nullptr;
    }
    if (!value) return nullptr;
    hash = HashOf(value);
    array = ArrayOf(value);
    start = end + 1;
  }
  return value;
}

std::string TreeHost::DieText() {
  if (!interpreter) return "";
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  return StringOf(ERRSV);
}

void TreeHost::FlushConsole() {
  if (!interpreter) return;
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  // PerlIO keeps its own buffer, apart from C stdio's, so fflush would not do.
  PerlIO_flush(PerlIO_stdout());
}

}  // namespace asetest
