#include "scene/SceneRules.h"

#include <climits>
#include <cstring>

namespace {

constexpr double kRadToDeg = 57.29577951308232;

// Reads a decimal integer at p the way a "%d" conversion does: leading white space, an
// optional sign, at least one digit. Values beyond the int range saturate. On success p is
// left after the number.
bool ReadInt(const char*& p, long long& value) {
  const char* q = p;
  while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\v' || *q == '\f' || *q == '\r') ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  long long v = 0;
  for (; *q >= '0' && *q <= '9'; ++q) {
    if (v <= INT_MAX) v = v * 10 + (*q - '0');
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  value = v;
  p = q;
  return true;
}

// name starts with prefix followed by an integer; p is left after the integer.
bool PrefixAndInt(const char*& p, const char* prefix, long long& value) {
  const std::size_t n = std::strlen(prefix);
  if (std::strncmp(p, prefix, n) != 0) return false;
  const char* q = p + n;
  if (!ReadInt(q, value)) return false;
  p = q;
  return true;
}

}  // namespace

namespace scenerules {

bool FadingAlpha(const std::string& name, double timeMs, float& alpha) {
  bool fading = false;
  for (const char* prefix : {"head", "hair", "leftEye", "rightEye"}) {
    const char* p = name.c_str();
    long long n = 0;
    if (!PrefixAndInt(p, prefix, n)) continue;
    alpha = static_cast<float>((timeMs * 0.001 + 0.5) - static_cast<double>(n) * 0.5);
    fading = true;
  }
  return fading;
}

bool IsHiddenName(const std::string& name) {
  long long n = 0;
  for (const char* prefix : {"Line", "Box", "Group", "Group_Box"}) {
    const char* p = name.c_str();
    if (PrefixAndInt(p, prefix, n)) return true;
  }
  return false;
}

Perspective ProjectionFor(const OrbitCamera* camera, std::uint32_t width, std::uint32_t height) {
  Perspective p;
  p.aspect = static_cast<double>(width) / static_cast<double>(height == 0 ? 1u : height);
  if (camera) {
    p.fovy = (camera->fov / p.aspect) * kRadToDeg;
    p.zNear = camera->hither + 1.0;
    p.zFar = 1000000.0;
  } else {
    p.fovy = 60.0;
    p.zNear = 1.0;
    p.zFar = 1000.0;
  }
  return p;
}

}  // namespace scenerules
