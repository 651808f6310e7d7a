/*
 * Computes rotations in double from float components and rounds to float when a result is stored.
 * normalise works in place, while the arithmetic returns new values. logDifference builds on
 * inverse, multiply and cosAngle, and for unit inputs exp turns its result back into the rotation
 * from a to b. slerp and toMatrix expect unit length and don't check it.
 */
#include "scene/Quaternion.h"

#include <cmath>

namespace {

constexpr double kHalfPi = 1.5707963267948966;

double VectorPartLength(const Quaternion& q) {
  const double x = q.x, y = q.y, z = q.z;
  return std::sqrt(x * x + y * y + z * z);
}

double FullLength(const Quaternion& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  return std::sqrt(x * x + y * y + z * z + w * w);
}

}  // namespace

Quaternion::~Quaternion() { x = y = z = w = 0.0f; }

Quaternion Quaternion::identity() { return Quaternion(0.0f, 0.0f, 0.0f, 1.0f); }

// Half the angle is stored because a rotation applies the quaternion on both sides. A quarter turn
// about y gives (0, 0.7071, 0, 0.7071).
Quaternion Quaternion::fromAxisAngle(float ax, float ay, float az, float angle) {
  const double h = static_cast<double>(angle) / 2.0;
  const double s = std::sin(h);
  return Quaternion(static_cast<float>(s * ax), static_cast<float>(s * ay), static_cast<float>(s * az),
                    static_cast<float>(std::cos(h)));
}

// Order matters: as rotations through toMatrix, a * b applies b first, then a.
Quaternion Quaternion::multiply(const Quaternion& a, const Quaternion& b) {
  const double ax = a.x, ay = a.y, az = a.z, aw = a.w;
  const double bx = b.x, by = b.y, bz = b.z, bw = b.w;
  return Quaternion(static_cast<float>(aw * bx + ax * bw + ay * bz - az * by),
                    static_cast<float>(aw * by + ay * bw + az * bx - ax * bz),
                    static_cast<float>(aw * bz + az * bw + ax * by - ay * bx),
                    static_cast<float>(aw * bw - ax * bx - ay * by - az * bz));
}

float Quaternion::dot(const Quaternion& a, const Quaternion& b) {
  return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                            static_cast<double>(a.z) * b.z + static_cast<double>(a.w) * b.w);
}

float Quaternion::cosAngle(const Quaternion& a, const Quaternion& b) {
  const double d = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                   static_cast<double>(a.z) * b.z + static_cast<double>(a.w) * b.w;
  return static_cast<float>(d / (FullLength(a) * FullLength(b)));
}

Quaternion Quaternion::inverse() const {
  const double n = static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z +
                   static_cast<double>(w) * w;
  // n is the squared length, so non-unit input is inverted too: (0, 0, 0, 2) has n = 4 and gives w
  // = 0.25 * 2 = 0.5. The quaternion must not be zero.
  const double k = n == 1.0 ? 1.0 : 1.0 / n;
  return Quaternion(static_cast<float>(-k * x), static_cast<float>(-k * y), static_cast<float>(-k * z),
                    static_cast<float>(k * w));
}

Quaternion Quaternion::exp() const {
  const double t = VectorPartLength(*this);
  // sin(t) / t tends to 1 as t nears 0, so a zero vector part gives the identity instead of 0 / 0.
  const double f = t > 0.0 ? std::sin(t) / t : 1.0;
  return Quaternion(static_cast<float>(f * x), static_cast<float>(f * y), static_cast<float>(f * z),
                    static_cast<float>(std::cos(t)));
}

Quaternion Quaternion::log() const {
  const double a = w == 0.0f ? kHalfPi : std::atan(VectorPartLength(*this) / w);
  return Quaternion(static_cast<float>(a * x), static_cast<float>(a * y), static_cast<float>(a * z), 0.0f);
}

Quaternion Quaternion::logDifference(const Quaternion& a, const Quaternion& b) {
  const Quaternion l = multiply(a.inverse(), b);
  const double s = VectorPartLength(l);
  const double c = cosAngle(a, b);
  // For unit inputs c is the w of l. A negative c makes atan return the angle less pi, and exp
  // then yields -l, which is the same rotation.
  double phi = c == 0.0 ? kHalfPi : std::atan(s / c);
  if (s != 0.0) phi /= s;
  return Quaternion(static_cast<float>(phi * l.x), static_cast<float>(phi * l.y), static_cast<float>(phi * l.z),
                    0.0f);
}

Quaternion Quaternion::slerp(const Quaternion& q1, const Quaternion& q2, double t) {
  double d = static_cast<double>(q1.x) * q2.x + static_cast<double>(q1.y) * q2.y +
             static_cast<double>(q1.z) * q2.z + static_cast<double>(q1.w) * q2.w;
  double sign = 1.0;
  // q and -q are the same rotation, so a negative dot means -q2 is nearer. Only q2's weight is
  // flipped: t = 0 gives q1, t = 1 gives -q2.
  if (d < 0.0) {
    d = -d;
    sign = -1.0;
  }
  double c1, c2;
  if (1.0 - d < 0.000001) {
    // Nearly the same rotation: a plain linear blend avoids dividing by sin(theta) ~ 0.
    c1 = 1.0 - t;
    c2 = t;
  } else {
    // With theta = 45 degrees and t = 0.5 both weights are 0.3827 / 0.7071 = 0.5412.
    const double theta = std::acos(d);
    const double sinTheta = std::sin(theta);
    c1 = std::sin(theta - theta * t) / sinTheta;
    c2 = std::sin(theta * t) / sinTheta;
  }
  c2 *= sign;
  return Quaternion(static_cast<float>(c1 * q1.x + c2 * q2.x), static_cast<float>(c1 * q1.y + c2 * q2.y),
                    static_cast<float>(c1 * q1.z + c2 * q2.z), static_cast<float>(c1 * q1.w + c2 * q2.w));
}

void Quaternion::normalise() {
  // One length per component, each taken with the components replaced so far.
  x = static_cast<float>(x / FullLength(*this));
  y = static_cast<float>(y / FullLength(*this));
  z = static_cast<float>(z / FullLength(*this));
  w = static_cast<float>(w / FullLength(*this));
}

Quaternion Quaternion::conjugateOfNormalised() const {
  Quaternion n = *this;
  n.normalise();
  return Quaternion(-x, -y, -z, n.w);
}

Matrix Quaternion::toMatrix() const {
  const double qx = x, qy = y, qz = z, qw = w;
  Matrix r;
  float* m = r.m;
  // The columns are the turned axes. A quarter turn about y has y = w = 0.7071, so m[0] = 0 and
  // m[2] = -1: x turns to -z.
  m[0] = static_cast<float>(1.0 - 2.0 * qy * qy - 2.0 * qz * qz);
  m[1] = static_cast<float>(2.0 * qx * qy + 2.0 * qz * qw);
  m[2] = static_cast<float>(2.0 * qx * qz - 2.0 * qy * qw);
  m[3] = 0.0f;
  m[4] = static_cast<float>(2.0 * qx * qy - 2.0 * qz * qw);
  m[5] = static_cast<float>(1.0 - 2.0 * qx * qx - 2.0 * qz * qz);
  m[6] = static_cast<float>(2.0 * qy * qz + 2.0 * qx * qw);
  m[7] = 0.0f;
  m[8] = static_cast<float>(2.0 * qx * qz + 2.0 * qy * qw);
  m[9] = static_cast<float>(2.0 * qy * qz - 2.0 * qx * qw);
  m[10] = static_cast<float>(1.0 - 2.0 * qx * qx - 2.0 * qy * qy);
  m[11] = 0.0f;
  m[12] = m[13] = m[14] = 0.0f;
  m[15] = 1.0f;
  return r;
}

bool Quaternion::equal(const Quaternion& a, const Quaternion& b) {
  // Exact comparison: q and -q count as different although they turn alike.
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

bool Quaternion::notEqual(const Quaternion& a, const Quaternion& b) { return !equal(a, b); }
