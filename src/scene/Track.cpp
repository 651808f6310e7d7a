/*
 * Turns a few keys with tension, continuity, bias and ease into a ready value for each frame, so
 * that playback is a plain array lookup. A track is built with fixed key and frame counts, SetKey
 * places each key and returns the record to fill in, Bake computes the frames between keys, and
 * GetFrame reads them. The frames array holds both the key parameters and the baked results, and
 * keyFrames maps a key's index to its frame. Vector tracks are joined by Hermite curves, rotation
 * tracks by nested slerps, and both share the same spacing, weighting and easing.
 */
#include "scene/Track.h"

#include <algorithm>
#include <cmath>

#include "base/Error.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// Two key angles further apart than a full turn (less a millionth) are joined along
// the key's own axis instead of by a log difference.
constexpr double kFullTurn = 6.283184307179586;

// Double-precision work vector for the spline arithmetic.
struct V3 {
  double x, y, z;
};
V3 ToV3(const Vector& v) { return {v.x, v.y, v.z}; }
Vector ToVector(const V3& v) {
  return Vector(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}
V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, const V3& a) { return {s * a.x, s * a.y, s * a.z}; }

// Double-precision work quaternion for the control computation.
struct Q4 {
  double x, y, z, w;
};
Q4 ToQ4(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
Quaternion ToQuaternion(const Q4& q) {
  return Quaternion(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                    static_cast<float>(q.w));
}
Q4 operator+(const Q4& a, const Q4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Q4 operator-(const Q4& a, const Q4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
Q4 operator*(double s, const Q4& a) { return {s * a.x, s * a.y, s * a.z, s * a.w}; }

// Tension, continuity and bias weights of a key (shared by both kinds).
struct TcbWeights {
  // For vectors, ksm and ksp build the incoming tangent, kdm and kdp the outgoing one; m weighs
  // the step from the previous key, p the step to the next.
  double ksm, ksp, kdm, kdp;
};
// With tension, continuity and bias at 0 and factors of 1, all four weights are 0.5, so a tangent
// is the mean of the two neighbouring steps. Tension 1 makes them all zero; bias 1 zeroes ksp and
// kdp, leaving only the step behind.
TcbWeights Weights(const TrackFrame& key, double fp, double fn) {
  const double tm = 0.5 * (1.0 - key.tension);
  const double cm = 1.0 - key.continuity;
  const double cp = 2.0 - cm;
  const double bm = 1.0 - key.bias;
  const double bp = 2.0 - bm;
  return {fp * tm * cm * bp, fp * tm * cp * bm, fn * tm * cp * bp, fn * tm * cm * bm};
}

}  // namespace

bool TrackFrame::operator==(const TrackFrame& o) const {
  return frame == o.frame && inTangent == o.inTangent && outTangent == o.outTangent && inControl == o.inControl &&
         outControl == o.outControl && value == o.value && rotation == o.rotation &&
         axisAngle[0] == o.axisAngle[0] && axisAngle[1] == o.axisAngle[1] && axisAngle[2] == o.axisAngle[2] &&
         axisAngle[3] == o.axisAngle[3] && tension == o.tension && continuity == o.continuity && bias == o.bias &&
         easeTo == o.easeTo && easeFrom == o.easeFrom;
}

// Maps linear progress x to eased progress: a quadratic start over a, a straight middle and a
// quadratic end over b. With a = b = 0.25, k is 2/3 and x = 0.25 gives 1/6 from either side of the
// join. x must stay below 1 when b is 0, or the last line divides by zero; the bakes pass j / n
// with j < n.
double Ease(double x, double a, double b) {
  const double s = a + b;
  if (s == 0.0) return x;
  // Overlapping eases are shrunk in proportion to sum to 1, so 1 and 1 become 0.5 and 0.5 with no
  // straight part.
  if (s > 1.0) {
    a /= s;
    b /= s;
  }
  const double k = 1.0 / (2.0 - a - b);
  if (x < a) return (k / a) * x * x;
  if (x < 1.0 - b) return k * (2.0 * x - a);
  return 1.0 - (k / b) * (1.0 - x) * (1.0 - x);
}

Track::Track(std::uint32_t keys, std::uint32_t frameTotal, TrackKind trackKind)
    : keyCount(keys), frameCount(frameTotal), kind(trackKind) {
  // Rejecting zero here lets the other methods index the first and last key without checking,
  // except after Reset.
  if (keys == 0 || frameTotal == 0) throw Error("invalid number of keys or frames for a track.");
  keyFrames.assign(keyCount, 0u);
  frames.assign(frameCount, TrackFrame());
}

void Track::Reset() {
  keyCount = 0;
  frameCount = 0;
  keyFrames.clear();
  keyFrames.shrink_to_fit();
  frames.clear();
  frames.shrink_to_fit();
}

// Keys not yet set point at frame 0. Two keys placed on one frame share a single record, so the
// later one's parameters overwrite the earlier one's. The returned reference is valid until the
// frames are released or replaced.
TrackFrame& Track::SetKey(std::uint32_t keyIndex, std::uint32_t frame) {
  if (keyIndex >= keyCount) throw Error("Track: Invalid keyframe index.");
  if (frame >= frameCount) throw Error("Track: Frame exceeds the number of frames in the scene!");
  keyFrames[keyIndex] = frame;
  frames[frame].frame = static_cast<std::int32_t>(frame);
  return frames[frame];
}

const TrackFrame& Track::GetFrame(std::uint32_t frame) const {
  if (frame >= frameCount) throw Error("no such frame!");
  // Frames after the last key hold that key: with the last key at 80, frame 95 reads frame 80. A
  // reset track has no frames, so the check above throws before keyCount - 1 can wrap.
  return frames[std::min(frame, keyFrames[keyCount - 1])];
}

void Track::Bake() {
  if (keyCount == 0) return;  // a reset track has nothing to bake

  // Frames before the first key hold the first key.
  const std::uint32_t first = keyFrames[0];
  // Taken by value because the single-key fill below overwrites the whole array, its source
  // included.
  const TrackFrame firstKey = frames[first];
  for (std::uint32_t f = 0; f < first; ++f) frames[f] = firstKey;

  if (keyCount == 1) {
    std::fill(frames.begin(), frames.end(), firstKey);
    return;
  }
  if (kind == kTrackVector) {
    BakeVector();
  } else if (kind == kTrackRotation) {
    BakeRotation();
  }
}

// Needs a key on both sides of i. Keys at 0, 10 and 30 give fp = 10/15 and fn = 20/15, which sum
// to 2; even spacing gives 1 and 1.
void Track::SpacingFactors(std::uint32_t i, double& fp, double& fn) const {
  const double np = keyFrames[i - 1], ni = keyFrames[i], nn = keyFrames[i + 1];
  if (nn == np) {
    // Three keys on one frame (clamped or sub-frame samples): no spacing to weigh, and
    // 0 / 0 would spread NaN over the frames of the neighbouring segments.
    fp = fn = 1.0;
  } else {
    const double k = 1.0 / (0.5 * (nn - np));
    fp = (ni - np) * k;
    fn = (nn - ni) * k;
  }
  // Continuity pulls both factors towards 1; at 1 or -1 the spacing no longer matters.
  const double c = std::fabs(static_cast<double>(frames[keyFrames[i]].continuity));
  fp = fp + c - c * fp;
  fn = fn + c - c * fn;
}

// Computes a tangent on each side of the keys, then evaluates one Hermite curve per pair of
// neighbours. The first key gets no incoming tangent and the last no outgoing one, as no segment
// reads them.
void Track::BakeVector() {
  const std::uint32_t last = keyCount - 1;
  std::vector<V3> p(keyCount);
  for (std::uint32_t i = 0; i < keyCount; ++i) p[i] = ToV3(frames[keyFrames[i]].value);

  if (keyCount == 2) {
    TrackFrame& k0 = frames[keyFrames[0]];
    TrackFrame& k1 = frames[keyFrames[1]];
    // With no tension both tangents equal the whole step, and the Hermite sum reduces to a
    // straight line in s.
    const V3 d = p[1] - p[0];
    k0.outTangent = ToVector((1.0 - k0.tension) * d);
    k1.inTangent = ToVector((1.0 - k1.tension) * d);
  } else {
    for (std::uint32_t i = 1; i < last; ++i) {
      double fp, fn;
      SpacingFactors(i, fp, fn);
      TrackFrame& key = frames[keyFrames[i]];
      const TcbWeights w = Weights(key, fp, fn);
      const V3 back = p[i] - p[i - 1];
      const V3 ahead = p[i + 1] - p[i];
      key.inTangent = ToVector(w.ksm * back + w.ksp * ahead);
      key.outTangent = ToVector(w.kdm * back + w.kdp * ahead);
    }
    {
      // An end key has one neighbour, so its tangent also draws on the key beyond it. For frames
      // 0, 10, 20 and values 0, 1, 2, d is 0.5 and the tangent is 1.5 * (1 - 1) + 0.5 * 2 = 1, the
      // steady step.
      const double n0 = keyFrames[0], n1 = keyFrames[1], n2 = keyFrames[2];
      // The first three keys on one frame weigh as evenly spaced ones (0.5), not 0 / 0.
      const double d = n2 == n0 ? 0.5 : 0.25 - (n1 - n0) / ((n2 - n0) * 2.0) + 0.5;
      TrackFrame& k0 = frames[keyFrames[0]];
      k0.outTangent = ToVector((1.0 - k0.tension) * (1.5 * ((p[1] - p[0]) - 0.5 * (p[2] - p[0])) + d * (p[2] - p[0])));
    }
    {
      const double nl = keyFrames[last], nl1 = keyFrames[last - 1], nl2 = keyFrames[last - 2];
      const double d = nl == nl2 ? 0.5 : 0.25 - (nl - nl1) / ((nl - nl2) * 2.0) + 0.5;
      TrackFrame& kl = frames[keyFrames[last]];
      kl.inTangent = ToVector((1.0 - kl.tension) *
                              (1.5 * ((p[last] - p[last - 1]) - 0.5 * (p[last] - p[last - 2])) + d * (p[last] - p[last - 2])));
    }
  }

  // The segments read these copies because they write into the same frames: with keys at 0, 10 and
  // 5, the first segment overwrites frame 5, which is the third key.
  std::vector<V3> out(keyCount), in(keyCount);
  std::vector<double> easeFrom(keyCount), easeTo(keyCount);
  for (std::uint32_t i = 0; i < keyCount; ++i) {
    const TrackFrame& key = frames[keyFrames[i]];
    out[i] = ToV3(key.outTangent);
    in[i] = ToV3(key.inTangent);
    easeFrom[i] = key.easeFrom;
    easeTo[i] = key.easeTo;
  }

  for (std::uint32_t i = 0; i < last; ++i) {
    // Keys out of frame order would give a negative span; such a segment writes nothing.
    const std::int64_t n = static_cast<std::int64_t>(keyFrames[i + 1]) - static_cast<std::int64_t>(keyFrames[i]);
    // Stops short of the next key, so the last key's frame keeps the value it was given. Keys on
    // the same frame give n = 0 and no division.
    for (std::int64_t j = 0; j < n; ++j) {
      const double s = Ease(static_cast<double>(j) / static_cast<double>(n), easeFrom[i], easeTo[i + 1]);
      const double s2 = s * s, s3 = s2 * s;
      const double h1 = 2.0 * s3 - 3.0 * s2 + 1.0;
      const double h2 = 3.0 * s2 - 2.0 * s3;
      const double h3 = s3 - 2.0 * s2 + s;
      const double h4 = s3 - s2;
      frames[keyFrames[i] + j].value = ToVector(h1 * p[i] + h2 * p[i + 1] + h3 * out[i] + h4 * in[i + 1]);
    }
  }
}

// Derives two control quaternions per key from the turns to its neighbours, then blends the
// key-to-key slerp with the control-to-control slerp.
void Track::BakeRotation() {
  const std::uint32_t last = keyCount - 1;
  std::vector<Quaternion> q(keyCount);
  for (std::uint32_t i = 0; i < keyCount; ++i) q[i] = frames[keyFrames[i]].rotation;

  // Joining log of two neighbouring keys, or the axis-based substitute when their angles
  // differ by more than a full turn.
  auto jump = [](const TrackFrame& axisKey) {
    return Q4{kHalfPi * axisKey.axisAngle[0], kHalfPi * axisKey.axisAngle[1], kHalfPi * axisKey.axisAngle[2], 0.0};
  };

  std::vector<Quaternion> inControl(keyCount), outControl(keyCount);
  for (std::uint32_t i = 0; i < keyCount; ++i) {
    const TrackFrame& key = frames[keyFrames[i]];
    const bool hasPrev = i > 0;
    const bool hasNext = i < last;
    Q4 gIn{0, 0, 0, 0}, gOut{0, 0, 0, 0};
    if (hasPrev) {
      const TrackFrame& prev = frames[keyFrames[i - 1]];
      // Compares the stored angles because a quaternion cannot tell a full turn from none: 0.5 and
      // 7.0 differ by 6.5 and take the substitute. Both ends of a segment use the later key's
      // axis, here key and below next.
      if (std::fabs(static_cast<double>(key.axisAngle[3]) - prev.axisAngle[3]) > kFullTurn) {
        gIn = jump(key);
      } else {
        Quaternion r = q[i - 1];
        if (Quaternion::dot(r, q[i]) < 0.0f) r = r.conjugateOfNormalised();
        gIn = ToQ4(Quaternion::logDifference(r, q[i]));
      }
    }
    if (hasNext) {
      const TrackFrame& next = frames[keyFrames[i + 1]];
      if (std::fabs(static_cast<double>(next.axisAngle[3]) - key.axisAngle[3]) > kFullTurn) {
        gOut = jump(next);
      } else {
        Quaternion s = q[i + 1];
        if (Quaternion::dot(s, q[i]) < 0.0f) s = s.conjugateOfNormalised();
        gOut = ToQ4(Quaternion::logDifference(q[i], s));
      }
    }
    // An end key reuses its one turn for the missing side; with zero tension, continuity and bias
    // both exponents cancel and the controls equal the key.
    if (!hasPrev) gIn = gOut;
    if (!hasNext) gOut = gIn;

    double fp = 1.0, fn = 1.0;
    if (hasPrev && hasNext) SpacingFactors(i, fp, fn);
    const TcbWeights w = Weights(key, fp, fn);
    const Q4 ta = 0.5 * (w.kdm * gIn + (w.kdp - 1.0) * gOut);
    const Q4 tb = 0.5 * ((1.0 - w.ksm) * gIn - w.ksp * gOut);
    inControl[i] = q[i] * ToQuaternion(ta).exp();
    outControl[i] = q[i] * ToQuaternion(tb).exp();
  }
  // Keys sharing a frame keep only the last one's controls here, while the segments below read the
  // per-key arrays.
  for (std::uint32_t i = 0; i < keyCount; ++i) {
    TrackFrame& key = frames[keyFrames[i]];
    key.inControl = inControl[i];
    key.outControl = outControl[i];
  }

  for (std::uint32_t i = 0; i < last; ++i) {
    const std::int64_t n = static_cast<std::int64_t>(keyFrames[i + 1]) - static_cast<std::int64_t>(keyFrames[i]);
    const TrackFrame& from = frames[keyFrames[i]];
    const TrackFrame& to = frames[keyFrames[i + 1]];
    const double easeFrom = from.easeFrom, easeTo = to.easeTo;
    for (std::int64_t j = 0; j < n; ++j) {
      const double t = Ease(static_cast<double>(j) / static_cast<double>(n), easeFrom, easeTo);
      const Quaternion d = Quaternion::slerp(q[i], q[i + 1], t);
      const Quaternion e = Quaternion::slerp(outControl[i], inControl[i + 1], t);
      // The blend weight is 0 at either key and peaks at 0.5 halfway, so the curve passes through
      // the keys and is only bent towards the controls in between.
      Quaternion m = Quaternion::slerp(d, e, 2.0 * t * (1.0 - t));
      m.normalise();
      frames[keyFrames[i] + j].rotation = m;
    }
  }
}

// Baked frames are compared too, so baking just one of two equal tracks can make them differ.
bool Track::operator==(const Track& other) const {
  return keyCount == other.keyCount && frameCount == other.frameCount && keyFrames == other.keyFrames &&
         frames == other.frames;
}
