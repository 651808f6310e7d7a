// 4x4 single-precision matrix in OpenGL column-major order.
//
// Element i is row (i mod 4), column (i div 4); 12, 13 and 14 hold the translation.
// m can be handed to glMultMatrixf as it is. Default construction gives all zeros,
// not the identity.
#pragma once

class Matrix {
 public:
  float m[16] = {};

  Matrix() = default;
  Matrix(const Matrix&) = default;
  Matrix& operator=(const Matrix&) = default;
  ~Matrix();

  void setIdentity();
  void setZero();
  void copy(const Matrix& other) { *this = other; }
  // Copies the sixteen elements into out (used before glMultMatrixf).
  void copyTo(float out[16]) const;
  const float* data() const { return m; }

  bool operator==(const Matrix& other) const;
  bool operator!=(const Matrix& other) const { return !(*this == other); }
};
