/*
 * Arithmetic behind the class's operators, plus products, length and normalising. The static
 * functions build a new vector from their arguments, while normalise rewrites its own object.
 */
#include "scene/Vector.h"

#include <cmath>

#include "base/Error.h"

Vector::~Vector() {
  x = 0.0f;
  y = 0.0f;
  z = 0.0f;
}

Vector Vector::add(const Vector& a, const Vector& b) { return Vector(a.x + b.x, a.y + b.y, a.z + b.z); }

Vector Vector::subtract(const Vector& a, const Vector& b) { return Vector(a.x - b.x, a.y - b.y, a.z - b.z); }

Vector Vector::cross(const Vector& a, const Vector& b) {
  return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector Vector::scale(const Vector& a, float s) { return Vector(s * a.x, s * a.y, s * a.z); }

Vector Vector::divide(const Vector& a, float s) {
  if (s == 0.0f) throw Error("Vector: Division by zero.");
  return Vector(a.x / s, a.y / s, a.z / s);
}

float Vector::dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool Vector::equal(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool Vector::notEqual(const Vector& a, const Vector& b) { return !equal(a, b); }

float Vector::length() const {
  // Squaring in double keeps large components finite: 1e30 squared exceeds the float range but
  // fits a double.
  const double dx = x, dy = y, dz = z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void Vector::normalise() {
  const double dx = x, dy = y, dz = z;
  const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A NaN length fails this test as well, so such a vector is also left as it was. For (3, 0, 4)
  // the length is 5 and the result (0.6, 0, 0.8).
  if (len > 0.0) {
    const double inv = 1.0 / len;
    x = static_cast<float>(dx * inv);
    y = static_cast<float>(dy * inv);
    z = static_cast<float>(dz * inv);
  }
}
