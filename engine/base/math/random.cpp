#include "base/math/random.h"

#include <cmath>

#include "base/math/quaternion.h"
#include "base/math/vector.h"
#include "base/math/xform.h"

uint32_t randomSeed = 0;

namespace {

// 2^-31 and 2^-30 as doubles; the draw is scaled in double, then rounded.
constexpr double kTwoPowMinus31 = 4.656612873077393e-10;
constexpr double kTwoPowMinus30 = 9.313225746154785e-10;

}  // namespace

uint32_t randomStep(uint32_t& word) {
  // Subtracting 1043968403 * x equals adding 1103515245 * x modulo 2^31, since
  // the two multipliers sum to 2^31; unsigned arithmetic wraps mod 2^32.
  word = (12345u - word * 1043968403u) & 0x7fffffffu;
  return word;
}

uint32_t randomStep() { return randomStep(randomSeed); }

float randomUnit(uint32_t& word) {
  return static_cast<float>(static_cast<double>(randomStep(word)) * kTwoPowMinus31);
}

float randomUnit() { return randomUnit(randomSeed); }

float randomSymmetric() {
  return static_cast<float>(static_cast<double>(randomStep()) * kTwoPowMinus30 - 1.0);
}

float fRand(float min, float max) { return fRand(randomSeed, min, max); }

float fRand(uint32_t& word, float min, float max) {
  // The range is taken in double too: a float difference could round past
  // max - min and carry the draw beyond max.
  const double x = static_cast<double>(randomStep(word));
  const double range = static_cast<double>(max) - static_cast<double>(min);
  return static_cast<float>(static_cast<double>(min) + range * (x * kTwoPowMinus31));
}

int32_t iRand(int32_t min, int32_t max) { return iRand(randomSeed, min, max); }

int32_t iRand(uint32_t& word, int32_t min, int32_t max) {
  const float u = randomUnit(word);
  // The difference wraps like 32-bit integer arithmetic would.
  const int32_t diff =
      static_cast<int32_t>(static_cast<uint32_t>(max) - static_cast<uint32_t>(min));
  const double d = static_cast<double>(diff) + static_cast<double>(0.99999f);
  // Truncate in floating point first: the value can lie outside the int32
  // range (a wrapped difference), where a direct conversion is undefined.
  const double r = std::trunc(d * static_cast<double>(u) + static_cast<double>(min));
  if (r < static_cast<double>(min)) return min;
  if (r > static_cast<double>(max)) return max;
  return static_cast<int32_t>(r);
}

int32_t randomWeightedIndex(int32_t count, const float* weights) {
  if (count <= 1) return 0;
  int32_t result = 0;
  float total = weights[0];
  for (int32_t i = 1; i < count; ++i) {
    const float w = weights[i];
    if (w <= 0.0f) continue;
    total = total + w;
    const float u = randomUnit();
    if (w / total > u) result = i;
  }
  return result;
}

bool randomChance(float p) { return randomUnit() < p; }

void perturbDirection(CVector& out, const CVector& dir, float pitchRange, float yawRange) {
  const float yaw = randomSymmetric() * yawRange;
  const float c1 = std::cos(yaw);
  const float k1 = std::sin(yaw);
  const float pitch = randomSymmetric() * pitchRange;
  const float c2 = std::cos(pitch);
  const float k2 = std::sin(pitch);
  if (dir.x == 0.0f && dir.z == 0.0f) {
    out.set(dir.y * k2 * k1, dir.y * c2, dir.y * k2 * c1);
    return;
  }
  const float h = std::sqrt(dir.x * dir.x + dir.z * dir.z);
  // m rescales the turned horizontal part to the horizontal length the
  // pitched direction has, so a unit direction stays unit.
  const float m = c2 + dir.y * k2 / h;
  out.set(m * (dir.x * c1 + dir.z * k1), dir.y * c2 - h * k2, m * (dir.z * c1 - dir.x * k1));
}

void randomDirectionInCone(CVector& out, const CVector& dir, float maxAngle, float* angleOut) {
  randomDirectionInCone(randomSeed, out, dir, maxAngle, angleOut);
}

void randomDirectionInCone(uint32_t& word, CVector& out, const CVector& dir, float maxAngle, float* angleOut) {
  if (maxAngle <= 0.0f) {
    out = dir;
    return;
  }
  const auto symmetric = [&word] {
    return static_cast<float>(static_cast<double>(randomStep(word)) * kTwoPowMinus30 - 1.0);
  };
  const float rx = symmetric();
  const float ry = symmetric();
  const float rz = symmetric();
  CVector axis = CVector(rx, ry, rz).crossProduct(dir);
  axis.normalize();
  const float angle = static_cast<float>(static_cast<double>(randomStep(word)) * kTwoPowMinus31 *
                                         static_cast<double>(maxAngle));
  CQuaternion q;
  CQuaternion::fromAxisAngle(q, angle, axis);
  CXform rotation;
  rotation.setIdentity();
  rotation.setRotationQuat(q);
  rotation.rotateVector(out, dir);
  if (angleOut) *angleOut = angle;
}
