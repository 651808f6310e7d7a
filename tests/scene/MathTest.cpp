// Vector, matrix and quaternion arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/Error.h"
#include "scene/Matrix.h"
#include "scene/Quaternion.h"
#include "scene/Vector.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void ExpectVec(const Vector& v, double x, double y, double z, double tol = 1e-6) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

void ExpectQuat(const Quaternion& q, double x, double y, double z, double w, double tol = 1e-6) {
  EXPECT_NEAR(q.x, x, tol);
  EXPECT_NEAR(q.y, y, tol);
  EXPECT_NEAR(q.z, z, tol);
  EXPECT_NEAR(q.w, w, tol);
}

// Rotates v by q as q v q^-1, through quaternion products only.
Vector Rotate(const Quaternion& q, const Vector& v) {
  const Quaternion p(v.x, v.y, v.z, 0.0f);
  const Quaternion r = Quaternion::multiply(Quaternion::multiply(q, p), q.inverse());
  return Vector(r.x, r.y, r.z);
}

// m (column-major) applied to v.
Vector Apply(const Matrix& m, const Vector& v) {
  return Vector(m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z, m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z,
                m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z);
}

TEST(VectorTest, ArithmeticTable) {
  const Vector a(1, 2, 3), b(-4, 5, 0.5f);
  struct Case {
    const char* op;
    Vector got;
    Vector want;
  } cases[] = {
      {"add", Vector::add(a, b), Vector(-3, 7, 3.5f)},
      {"subtract", Vector::subtract(a, b), Vector(5, -3, 2.5f)},
      // (2*0.5 - 3*5, 3*-4 - 1*0.5, 1*5 - 2*-4)
      {"cross", Vector::cross(a, b), Vector(-14, -12.5f, 13)},
      {"cross x*y", Vector::cross(Vector(1, 0, 0), Vector(0, 1, 0)), Vector(0, 0, 1)},
      {"scale", Vector::scale(a, -2), Vector(-2, -4, -6)},
      {"divide", Vector::divide(a, 2), Vector(0.5f, 1, 1.5f)},
      {"operators", (a + b) * 2.0f - a / 1.0f, Vector(-7, 12, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    EXPECT_EQ(c.got, c.want);
  }
  EXPECT_FLOAT_EQ(Vector::dot(a, b), -4 + 10 + 1.5f);
  EXPECT_FLOAT_EQ(Vector(3, 4, 12).length(), 13.0f);
  EXPECT_TRUE(Vector::notEqual(a, Vector(1, 2, 3.0001f)));
  EXPECT_TRUE(Vector::equal(a, Vector(1, 2, 3)));
}

TEST(VectorTest, DivisionByZeroThrowsAndNormaliseKeepsZero) {
  try {
    Vector::divide(Vector(1, 2, 3), 0.0f);
    FAIL() << "no throw";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Vector: Division by zero.");
  }
  Vector zero;
  zero.normalise();
  EXPECT_EQ(zero, Vector(0, 0, 0));
  Vector v(3, 0, -4);
  v.normalise();
  ExpectVec(v, 0.6, 0, -0.8);
}

TEST(MatrixTest, DefaultIsZeroIdentityAndCopyOut) {
  Matrix m;
  for (float e : m.m) EXPECT_EQ(e, 0.0f);
  m.setIdentity();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  m.m[13] = 7.0f;
  float out[16];
  m.copyTo(out);
  EXPECT_EQ(out[13], 7.0f);
  Matrix c;
  c.copy(m);
  EXPECT_EQ(c, m);
  c.m[2] = 1e-7f;
  EXPECT_NE(c, m);
  c.setZero();
  EXPECT_EQ(c, Matrix());
}

TEST(QuaternionTest, ConstructionIdentityAndAxisAngle) {
  const Quaternion zero;
  EXPECT_EQ(zero, Quaternion(0, 0, 0, 0));
  EXPECT_EQ(Quaternion::identity(), Quaternion(0, 0, 0, 1));
  // The axis is used as given: a length-2 axis doubles the vector part.
  ExpectQuat(Quaternion::fromAxisAngle(2, 0, 0, kPi), 2, 0, 0, 0);
  ExpectQuat(Quaternion::fromAxisAngle(0, 1, 0, kPi / 3), 0, 0.5, 0, std::cos(kPi / 6));
}

TEST(QuaternionTest, ProductDotAndInverse) {
  const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
  EXPECT_EQ(Quaternion::multiply(i, j), k);
  EXPECT_EQ(Quaternion::multiply(j, i), Quaternion(0, 0, -1, 0));
  EXPECT_EQ(i * i, Quaternion(0, 0, 0, -1));
  // (1,2,3,4)(5,6,7,8) worked out by hand.
  EXPECT_EQ(Quaternion(1, 2, 3, 4) * Quaternion(5, 6, 7, 8), Quaternion(24, 48, 48, -6));
  EXPECT_FLOAT_EQ(Quaternion::dot(Quaternion(1, 2, 3, 4), Quaternion(5, 6, 7, 8)), 70.0f);
  EXPECT_FLOAT_EQ(Quaternion::cosAngle(Quaternion(2, 0, 0, 0), Quaternion(3, 0, 0, 3)), std::sqrt(0.5f));

  ExpectQuat(Quaternion(1, 2, 3, 4).inverse(), -1.0 / 30, -2.0 / 30, -3.0 / 30, 4.0 / 30);
  ExpectQuat(Quaternion(0, 0, 0, 2).inverse(), 0, 0, 0, 0.5);
  const Quaternion q = Quaternion::fromAxisAngle(0.6f, 0, 0.8f, 1.1f);
  ExpectQuat(q * q.inverse(), 0, 0, 0, 1);
}

TEST(QuaternionTest, ExpLogTable) {
  const double h = kPi / 2;
  ExpectQuat(Quaternion(1, 0, 0, 0).log(), h, 0, 0, 0);
  ExpectQuat(Quaternion(static_cast<float>(h), 0, 0, 0).exp(), 1, 0, 0, 0);
  // exp ignores the input w; log scales the vector part by the angle without dividing.
  ExpectQuat(Quaternion(0, 0, 0, 5).exp(), 0, 0, 0, 1);
  ExpectQuat(Quaternion(0, 0.6f, 0, 0.8f).log(), 0, 0.6 * std::atan(0.75), 0, 0);
  // Negative w gives the negative principal angle.
  ExpectQuat(Quaternion(0, 0.6f, 0, -0.8f).log(), 0, 0.6 * std::atan(-0.75), 0, 0);

  // For unit quaternions with w > 0, exp(log(q) / sin(angle) * angle) style round trip:
  // log(q) = angle * v and |v| = sin(angle), so exp of angle * v / |v| gives q back.
  const double angles[] = {0.1, 0.7, 1.3};
  for (double a : angles) {
    SCOPED_TRACE(a);
    const Quaternion q = Quaternion::fromAxisAngle(0, 0.6f, 0.8f, static_cast<float>(2 * a));
    const Quaternion l = q.log();
    const double s = std::sin(a);
    const Quaternion unitLog(static_cast<float>(l.x / s), static_cast<float>(l.y / s),
                             static_cast<float>(l.z / s), 0);
    ExpectQuat(unitLog.exp(), q.x, q.y, q.z, q.w, 1e-5);
  }
}

TEST(QuaternionTest, LogDifferenceTable) {
  const Quaternion q = Quaternion::fromAxisAngle(0.36f, 0.48f, 0.8f, 0.9f);
  ExpectQuat(Quaternion::logDifference(q, q), 0, 0, 0, 0);
  struct Case {
    double angle;
    double want;  // z of logDifference(identity, rotation about z)
  } cases[] = {
      {kPi / 2, kPi / 4},
      {1.0, 0.5},
      // Past a half turn the cosine is negative and atan gives the negative branch.
      {1.5 * kPi, -kPi / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const Quaternion r = Quaternion::fromAxisAngle(0, 0, 1, static_cast<float>(c.angle));
    ExpectQuat(Quaternion::logDifference(Quaternion::identity(), r), 0, 0, c.want, 0, 1e-6);
  }
  // A difference of 90 degrees about y seen from a rotated start is still 45 degrees of log.
  const Quaternion b = q * Quaternion::fromAxisAngle(0, 1, 0, static_cast<float>(kPi / 2));
  const Quaternion d = Quaternion::logDifference(q, b);
  ExpectQuat(d, 0, kPi / 4, 0, 0, 1e-5);
}

TEST(QuaternionTest, SlerpBranches) {
  const Quaternion q = Quaternion::fromAxisAngle(0.6f, 0.8f, 0, 1.2f);
  const Quaternion minusQ(-q.x, -q.y, -q.z, -q.w);
  const double ts[] = {0.0, 0.3, 0.5, 1.0};
  for (double t : ts) {
    SCOPED_TRACE(t);
    EXPECT_EQ(Quaternion::slerp(q, q, t), q);  // linear branch, exact
    ExpectQuat(Quaternion::slerp(q, minusQ, t), q.x, q.y, q.z, q.w, 1e-6);
  }
  const double d45 = kPi / 4, d22 = kPi / 8;
  const Quaternion y90(0, static_cast<float>(std::sin(d45)), 0, static_cast<float>(std::cos(d45)));
  ExpectQuat(Quaternion::slerp(Quaternion::identity(), y90, 0.5), 0, std::sin(d22), 0, std::cos(d22));
  // Opposite sign: the shorter arc is taken and the result keeps the first input's sign.
  const Quaternion minusY90(-y90.x, -y90.y, -y90.z, -y90.w);
  ExpectQuat(Quaternion::slerp(Quaternion::identity(), minusY90, 0.5), 0, std::sin(d22), 0, std::cos(d22));
  ExpectQuat(Quaternion::slerp(Quaternion::identity(), y90, 0.25), 0, std::sin(kPi / 16), 0, std::cos(kPi / 16));

  // Nearly equal inputs blend linearly and the result is not renormalised.
  const Quaternion a(1, 0, 0, 0), b(0.9999995f, 0.001f, 0, 0);
  const Quaternion m = Quaternion::slerp(a, b, 0.5);
  ExpectQuat(m, 0.5 * (1 + b.x), 0.0005, 0, 0, 1e-7);
  EXPECT_EQ(Quaternion::slerp(Quaternion(2, 0, 0, 0), Quaternion(2, 0, 0, 0), 0.5), Quaternion(2, 0, 0, 0));
}

TEST(QuaternionTest, SequentialNormaliseAndConjugate) {
  Quaternion q(1, 1, 1, 1);
  q.normalise();
  ExpectQuat(q, 0.5, 0.5547002, 0.6253, 0.7164, 1e-4);
  const double len2 = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
  EXPECT_NEAR(len2, 1.4618, 1e-3);

  Quaternion unit = Quaternion::fromAxisAngle(0, 0.6f, 0.8f, 0.7f);
  const Quaternion before = unit;
  unit.normalise();
  ExpectQuat(unit, before.x, before.y, before.z, before.w, 1e-6);

  // Vector part negated as given; w taken from the sequentially normalised copy.
  const Quaternion c = Quaternion(2, 0, 0, 2).conjugateOfNormalised();
  ExpectQuat(c, -2, 0, 0, 2 / std::sqrt(4.5), 1e-6);
}

TEST(QuaternionTest, ToMatrixIsColumnMajorRotation) {
  Matrix identity;
  identity.setIdentity();
  EXPECT_EQ(Quaternion::identity().toMatrix(), identity);

  const Quaternion z90 = Quaternion::fromAxisAngle(0, 0, 1, static_cast<float>(kPi / 2));
  ExpectVec(Apply(z90.toMatrix(), Vector(1, 0, 0)), 0, 1, 0);

  // A general rotation agrees with q v q^-1 on every basis vector, and the bottom row
  // and translation are those of a pure rotation.
  const Quaternion q = Quaternion::fromAxisAngle(0.36f, 0.48f, 0.8f, 2.1f);
  const Matrix m = q.toMatrix();
  const Vector basis[] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
  for (const Vector& v : basis) {
    const Vector want = Rotate(q, v);
    ExpectVec(Apply(m, v), want.x, want.y, want.z, 1e-6);
  }
  EXPECT_EQ(m.m[3], 0.0f);
  EXPECT_EQ(m.m[7], 0.0f);
  EXPECT_EQ(m.m[11], 0.0f);
  EXPECT_EQ(m.m[12], 0.0f);
  EXPECT_EQ(m.m[13], 0.0f);
  EXPECT_EQ(m.m[14], 0.0f);
  EXPECT_EQ(m.m[15], 1.0f);
}

}  // namespace
