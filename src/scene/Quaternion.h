// Single-precision quaternion (x, y, z vector part, w scalar part) for rotations and
// rotation splines. Default construction gives (0, 0, 0, 0), not the identity.
#pragma once

#include "scene/Matrix.h"

class Quaternion {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  Quaternion() = default;
  Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
  Quaternion(const Quaternion&) = default;
  Quaternion& operator=(const Quaternion&) = default;
  ~Quaternion();

  static Quaternion identity();
  // (sin h * axis, cos h) with h = angle / 2; the axis is used as given, not normalised.
  static Quaternion fromAxisAngle(float ax, float ay, float az, float angle);
  // Hamilton product a * b.
  static Quaternion multiply(const Quaternion& a, const Quaternion& b);
  static float dot(const Quaternion& a, const Quaternion& b);
  // dot(a, b) over the product of the four-component lengths.
  static float cosAngle(const Quaternion& a, const Quaternion& b);
  // Logarithm of the rotation taking a to b.
  static Quaternion logDifference(const Quaternion& a, const Quaternion& b);
  // Spherical blend along the shorter arc; linear when the inputs are nearly equal.
  // The result is not renormalised.
  static Quaternion slerp(const Quaternion& q1, const Quaternion& q2, double t);
  static bool equal(const Quaternion& a, const Quaternion& b);
  static bool notEqual(const Quaternion& a, const Quaternion& b);

  Quaternion inverse() const;
  // The w of the input is ignored.
  Quaternion exp() const;
  // The vector part is scaled by the angle, not divided by its length.
  Quaternion log() const;
  // In place, one component at a time: each is divided by the length of the quaternion
  // with the components replaced so far.
  void normalise();
  // (-x, -y, -z, w of a normalised copy).
  Quaternion conjugateOfNormalised() const;
  // Column-major rotation matrix of a unit quaternion.
  Matrix toMatrix() const;

  Quaternion operator*(const Quaternion& b) const { return multiply(*this, b); }
  bool operator==(const Quaternion& b) const { return equal(*this, b); }
  bool operator!=(const Quaternion& b) const { return notEqual(*this, b); }
};
