// Single-precision 3-vector: points, directions, tangents and normals.
//
// Embedded by value in track frames, mesh records and the camera. The class is
// polymorphic (virtual destructor) and its destructor clears the components.
#pragma once

class Vector {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  Vector() = default;
  Vector(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  Vector(const Vector&) = default;
  Vector& operator=(const Vector&) = default;
  virtual ~Vector();

  static Vector add(const Vector& a, const Vector& b);
  static Vector subtract(const Vector& a, const Vector& b);
  static Vector cross(const Vector& a, const Vector& b);
  static Vector scale(const Vector& a, float s);
  // Throws "Vector: Division by zero." when s is exactly 0.
  static Vector divide(const Vector& a, float s);
  static float dot(const Vector& a, const Vector& b);
  static bool equal(const Vector& a, const Vector& b);
  static bool notEqual(const Vector& a, const Vector& b);

  float length() const;
  // In place; a zero vector is left unchanged.
  void normalise();

  Vector operator+(const Vector& b) const { return add(*this, b); }
  Vector operator-(const Vector& b) const { return subtract(*this, b); }
  Vector operator*(float s) const { return scale(*this, s); }
  Vector operator/(float s) const { return divide(*this, s); }
  bool operator==(const Vector& b) const { return equal(*this, b); }
  bool operator!=(const Vector& b) const { return notEqual(*this, b); }
};

inline Vector operator*(float s, const Vector& v) { return Vector::scale(v, s); }
