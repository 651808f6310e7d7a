/*
 * Fills, copies and compares the sixteen floats element by element; equality is exact, so a NaN
 * element makes a matrix unequal to itself.
 */
#include "scene/Matrix.h"

#include <algorithm>
#include <iterator>

Matrix::~Matrix() { setZero(); }

void Matrix::setIdentity() {
  setZero();
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Matrix::setZero() { std::fill(std::begin(m), std::end(m), 0.0f); }

void Matrix::copyTo(float out[16]) const { std::copy(std::begin(m), std::end(m), out); }

bool Matrix::operator==(const Matrix& other) const {
  return std::equal(std::begin(m), std::end(m), std::begin(other.m));
}
