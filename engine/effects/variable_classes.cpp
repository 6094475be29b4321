// The concrete variable classes, their factory and the built-in constants.
// Each class reads "name" (the base read) and then its own keys, and
// evaluates as its table entry says; random classes step the effects'
// random stream in the order written here.

#include <cmath>
#include <cstdlib>
#include <new>

#include "base/core/fatal_error.h"
#include "base/core/qx_array.h"
#include "base/math/color_pack.h"
#include "base/text/property_reader.h"
#include "base/text/value_curve.h"
#include "effects/effect_file.h"
#include "effects/effect_instance.h"
#include "effects/effects_heap.h"
#include "effects/variable.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.295776f;

int32_t curveMemory(const CDynamicFloat& c) {
  // Counts the allocated keys, not the used ones. The curve object itself is a member and already
  // part of the owner's sizeof.
  return c.keyFrames.keys.getAllocated() * static_cast<int32_t>(sizeof(SFloatKey));
}

// Curves of the range and by-time classes start with the editor's unit limits.
void setUnitCurveLimits(CDynamicFloat& c) {
  c.grid[eGrid_HLimitMin] = 0.0f;
  c.grid[eGrid_HLimitMax] = 1.0f;
  c.grid[eGrid_VLimitMin] = -1000.0f;
  c.grid[eGrid_VLimitMax] = 1000.0f;
}

// Old files keep orientation curves in radians: scale every value the curve
// can produce.
void scaleCurve(CDynamicFloat& c, float factor) {
  // The constant, the key values and the waveform's bias and amplitude are scaled, while key times
  // stay as they are. With the factor for degrees, a key of 3.14159 becomes about 180.
  c.constant *= factor;
  for (int32_t i = 0; i < c.keyFrames.keys.count(); ++i) c.keyFrames.keys[i].value *= factor;
  c.waveform.bias *= factor;
  c.waveform.amplitude *= factor;
}

const SCodeInputEntry* codeEntry(const CEffectInstance* instance, const CPyrolumeVariable* v) {
  // Null when there is no instance or it has no entry for the variable. Each code input class then
  // supplies its own fallback.
  return instance != nullptr ? findCodeInput(instance, v) : nullptr;
}

// Reinterprets the bits and does not convert the number: 0x3F800000 gives 1.0, not 1065353216.
float wordAsFloat(uint32_t w) {
  float f;
  static_assert(sizeof(f) == sizeof(w));
  __builtin_memcpy(&f, &w, sizeof(f));
  return f;
}

// ---- floats ----------------------------------------------------------------

class CFloatConstant final : public CFloatBase {
 public:
  // The base constructor sets type to the kind number, and the concrete class replaces it here;
  // the private kind stays as it was. The default value serves the factory, the argument the
  // built-ins.
  explicit CFloatConstant(float v = 0.0f) : value(v) { type = eVariable_FloatConstant; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  // The && chain fixes the order of the keys and stops at the first failure, so the error text
  // belongs to the key that failed. The other classes read the same way.
  bool read(CReader& r, String& e) override { return CFloatBase::read(r, e) && r.readFloat("value", value, e); }
  float evaluate(float, const CEffectInstance*) const override { return value; }
  // Same result as the base loop, without a virtual call per element.
  void evaluateEach(float* out, const float*, int32_t count, const CEffectInstance*) const override {
    for (int32_t i = 0; i < count; ++i) out[i] = value;
  }
  bool isSteady() const override { return true; }
  float getMax() const override { return value; }
  float getMin() const override { return value; }
  float value;
};

class CFloatRange final : public CFloatBase {
 public:
  CFloatRange() { type = eVariable_FloatRange; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return CFloatBase::read(r, e) && r.readFloat("min", lo, e) && r.readFloat("max", hi, e);
  }
  // Draws anew on each call, so the class keeps the base's isSteady of false.
  float evaluate(float, const CEffectInstance*) const override { return fxRand(lo, hi); }
  float getMax() const override { return hi; }
  float getMin() const override { return lo; }
  float lo = 0.0f;
  float hi = 0.0f;
};

class CFloatVariance final : public CFloatBase {
 public:
  CFloatVariance() { type = eVariable_FloatVariance; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return CFloatBase::read(r, e) && r.readFloat("value", value, e) && r.readFloat("variance", variance, e);
  }
  // The variance is a half width: value 10 with variance 2 draws between 8 and 12.
  float evaluate(float, const CEffectInstance*) const override { return fxRand(value - variance, value + variance); }
  float getMax() const override { return value + variance; }
  float getMin() const override { return value - variance; }
  float value = 0.0f;
  float variance = 0.0f;
};

class CFloatGaussian final : public CFloatBase {
 public:
  CFloatGaussian() { type = eVariable_FloatGaussian; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return CFloatBase::read(r, e) && r.readFloat("mean", mean, e) && r.readFloat("stdDev", stdDev, e);
  }
  // The clamp of 3 deviations is what makes getMax and getMin true bounds: mean 10 with stdDev 2
  // stays within 4 to 16. Change the three together. The deviate may come from the shared cache,
  // in which case the random stream does not advance.
  float evaluate(float, const CEffectInstance*) const override { return mean + drawNormalDeviate(3.0f) * stdDev; }
  float getMax() const override { return mean + 3.0f * stdDev; }
  float getMin() const override { return mean - 3.0f * stdDev; }
  float mean = 0.0f;
  float stdDev = 0.0f;
};

// A value with its weight. CFloatDistribution picks among the values themselves, while
// CFloatDistributionCurve treats the pairs as points of a density line.
struct SPair {
  float value;
  float prob;
};

// Reads "<countKey>" and that many "value_%d"/"prob_%d" pairs.
bool readPairs(CReader& r, const char* countKey, int32_t minimum, QXArray<SPair>& pairs, String& e) {
  int32_t count = 0;
  if (!r.readInt(countKey, count, e)) return false;
  // Checked before anything is stored, so a negative or huge count from a file neither allocates
  // nor touches the old pairs.
  if (count < minimum || count > 4096) {
    e.sprintf("%s %d is outside %d to 4096", countKey, count, minimum);
    return false;
  }
  pairs.clear();
  for (int32_t i = 0; i < count; ++i) {
    // The longest key, "value_4095", takes 11 bytes with its terminator.
    char key[32];
    SPair p{};
    __builtin_snprintf(key, sizeof(key), "value_%d", i);
    if (!r.readFloat(key, p.value, e)) return false;
    __builtin_snprintf(key, sizeof(key), "prob_%d", i);
    if (!r.readFloat(key, p.prob, e)) return false;
    pairs.add(p);
  }
  return true;
}

class CFloatDistribution final : public CFloatBase {
 public:
  CFloatDistribution() { type = eVariable_FloatDistribution; }
  int32_t getMemorySize() const override {
    return sizeof(*this) + pairs.getAllocated() * static_cast<int32_t>(sizeof(SPair));
  }
  // A distribution needs a value to pick: at least one pair.
  bool read(CReader& r, String& e) override { return CFloatBase::read(r, e) && readPairs(r, "pairCount", 1, pairs, e); }
  // Picks in one pass without summing the weights first: each later pair replaces the pick with
  // the chance of its weight over the total so far. For weights 1, 1 and 2, the third wins with
  // 2/4, and the second with 1/2 and then survives with 1/2, which makes 1/4. The weights need not
  // add up to 1.
  float evaluate(float, const CEffectInstance*) const override {
    int32_t pick = 0;
    // Reads the first pair unchecked, which is why read insists on at least one.
    float total = pairs[0].prob;
    for (int32_t i = 1; i < pairs.count(); ++i) {
      const float p = pairs[i].prob;
      // Written as a negation so that NaN is skipped along with zero and negative weights. A
      // skipped pair takes no random number.
      if (!(p > 0.0f)) continue;
      total += p;
      if (p / total > fxUnit()) pick = i;
    }
    return pairs[pick].value;
  }
  // Goes over the values alone, so a pair with weight 0 still widens the bounds.
  float getMax() const override {
    float m = pairs[0].value;
    for (const SPair& p : pairs) m = p.value > m ? p.value : m;
    return m;
  }
  float getMin() const override {
    float m = pairs[0].value;
    for (const SPair& p : pairs) m = p.value < m ? p.value : m;
    return m;
  }
  QXArray<SPair> pairs;
};

class CFloatDistributionCurve final : public CFloatBase {
 public:
  CFloatDistributionCurve() { type = eVariable_FloatDistributionCurve; }
  int32_t getMemorySize() const override {
    return sizeof(*this) + points.getAllocated() * static_cast<int32_t>(sizeof(SPair));
  }
  bool read(CReader& r, String& e) override {
    // Reads into a local list, so the points are replaced only after the whole list has been read.
    // The member is then filled in sorted order.
    QXArray<SPair> read;
    if (!CFloatBase::read(r, e) || !readPairs(r, "pointCount", 0, read, e)) return false;
    points.clear();
    // Sorted by value; a point goes before the first point with a greater
    // value, so equal values keep file order.
    for (const SPair& p : read) {
      int32_t at = points.count();
      for (int32_t i = 0; i < points.count(); ++i) {
        if (points[i].value > p.value) {
          at = i;
          break;
        }
      }
      points.insertAt(at, p);
    }
    return true;
  }
  // Draws from the density line through the points in two steps: first a segment in proportion to
  // its area, then a position in it by inverting the area from its left end.
  float evaluate(float, const CEffectInstance*) const override {
    // The file may hold no points or just one, and neither makes a segment.
    if (points.count() < 2) return 0.0f;
    int32_t taken = -1;
    float takenArea = 0.0f;
    float total = 0.0f;
    for (int32_t i = 0; i + 1 < points.count(); ++i) {
      const float w = points[i + 1].value - points[i].value;
      // The area of a trapezoid: points (0, 0) and (2, 1) give (0 + 1) * 2 / 2 = 1.
      const float a = (points[i].prob + points[i + 1].prob) * w / 2.0f;
      // Two points of equal value span no width, so their segment is passed over without a random
      // number.
      if (!(a > 0.0f)) continue;
      total += a;
      // The same running pick as in CFloatDistribution, with areas as weights. The area is kept
      // with the index because the next step draws within it.
      if (a / total > fxUnit()) {
        taken = i;
        takenArea = a;
      }
    }
    // No segment had a positive area.
    if (taken < 0) return 0.0f;
    const float x0 = points[taken].value;
    const float p0 = points[taken].prob;
    const float p1 = points[taken + 1].prob;
    const float w = points[taken + 1].value - x0;
    const float d = (p1 - p0) * w;
    // The area wanted to the left of the result, measured from the start of the segment.
    const float u = takenArea * fxUnit();
    if (d == 0.0f) {
      // A flat segment: the uniform point (the general formula divides by d).
      return p0 != 0.0f ? x0 + u / p0 : x0;
    }
    // Solves the quadratic for the position whose area from x0 is u. For points (0, 0) and (2, 1)
    // with u = 0.25: w = 2, d = 2, twoWp0 = 0 and disc = 8 * 2 * 0.25 = 4, so the result is 0 + 2
    // * (2 - 0) / 4 = 1. The triangle from 0 to 1 has height 0.5 and so the area 0.25.
    const float twoWp0 = 2.0f * w * p0;
    const float disc = twoWp0 * twoWp0 + 8.0f * d * u;
    // On a segment that falls to 0, d is negative and disc reaches 0 at the far end, where
    // rounding can push it below. The test keeps sqrt from returning NaN.
    if (disc < 0.0f) return 0.0f;
    return x0 + w * (std::sqrt(disc) - twoWp0) / (2.0f * d);
  }
  float getMax() const override {
    // A curve without points reports 0, which is also what evaluate gives.
    float m = points.count() > 0 ? points[0].value : 0.0f;
    for (const SPair& p : points) m = p.value > m ? p.value : m;
    return m;
  }
  float getMin() const override {
    float m = points.count() > 0 ? points[0].value : 0.0f;
    for (const SPair& p : points) m = p.value < m ? p.value : m;
    return m;
  }
  QXArray<SPair> points;
};

class CFloatCodeInput final : public CFloatBase {
 public:
  CFloatCodeInput() { type = eVariable_FloatCodeInput; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return CFloatBase::read(r, e) && r.readFloat("defaultValue", defaultValue, e) && r.readFloat("min", lo, e) &&
           r.readFloat("max", hi, e);
  }
  // Reads what the instance holds for this variable at the moment, ignoring the time. defaultValue
  // is not used here; getCodeInputDefault hands it out as the starting value of an entry. lo and
  // hi are reported as bounds and not applied to the value.
  float evaluate(float, const CEffectInstance* instance) const override {
    const SCodeInputEntry* entry = codeEntry(instance, this);
    return entry != nullptr ? wordAsFloat(entry->value[0]) : 0.0f;
  }
  // Nothing is drawn, so for an unchanged entry repeated calls agree.
  bool isSteady() const override { return true; }
  float getMax() const override { return hi; }
  float getMin() const override { return lo; }
  float defaultValue = 0.0f;
  float lo = 0.0f;
  float hi = 0.0f;
};

class CFloatConstantCurve final : public CFloatBase {
 public:
  CFloatConstantCurve() { type = eVariable_FloatConstantCurve; }
  int32_t getMemorySize() const override { return sizeof(*this) + curveMemory(curve); }
  bool read(CReader& r, String& e) override { return CFloatBase::read(r, e) && readEffectCurve(r, curve, e); }
  float evaluate(float t, const CEffectInstance*) const override { return curve.evaluate(t); }
  // Calls the curve directly, which saves a virtual call per particle.
  void evaluateEach(float* out, const float* times, int32_t count, const CEffectInstance*) const override {
    for (int32_t i = 0; i < count; ++i) out[i] = curve.evaluate(times[i]);
  }
  bool isSteady() const override { return true; }
  float getMax() const override { return curve.getMax(); }
  float getMin() const override { return curve.getMin(); }
  CDynamicFloat curve;
};

class CFloatRangeCurve final : public CFloatBase {
 public:
  CFloatRangeCurve() {
    type = eVariable_FloatRangeCurve;
    setUnitCurveLimits(low);
    setUnitCurveLimits(high);
  }
  int32_t getMemorySize() const override { return sizeof(*this) + curveMemory(low) + curveMemory(high); }
  bool read(CReader& r, String& e) override {
    // The curves are read without a key argument, so the order of the calls decides which one is
    // the low curve.
    return CFloatBase::read(r, e) && readEffectCurve(r, low, e) && readEffectCurve(r, high, e);
  }
  float evaluate(float t, const CEffectInstance*) const override { return fxRand(low.evaluate(t), high.evaluate(t)); }
  // The upper bound comes from the high curve alone and the lower from the low curve alone, which
  // presumes that low lies below high.
  float getMax() const override { return high.getMax(); }
  float getMin() const override { return low.getMin(); }
  CDynamicFloat low;
  CDynamicFloat high;
};

class CFloatVarianceCurve final : public CFloatBase {
 public:
  CFloatVarianceCurve() { type = eVariable_FloatVarianceCurve; }
  int32_t getMemorySize() const override { return sizeof(*this) + curveMemory(curve); }
  bool read(CReader& r, String& e) override {
    return CFloatBase::read(r, e) && readEffectCurve(r, curve, e) && r.readFloat("variance", variance, e);
  }
  float evaluate(float t, const CEffectInstance*) const override {
    // Evaluated once so that both limits are centred on the same value: 5 with variance 1 draws
    // between 4 and 6. The variance does not change with time.
    const float c = curve.evaluate(t);
    return fxRand(c - variance, c + variance);
  }
  float getMax() const override { return curve.getMax() + variance; }
  float getMin() const override { return curve.getMin() - variance; }
  CDynamicFloat curve;
  float variance = 0.0f;
};

// ---- vectors ---------------------------------------------------------------

class CVectorConstant final : public CVectorBase {
 public:
  explicit CVectorConstant(const CVector& v = CVector(0.0f, 0.0f, 0.0f)) : value(v) { type = eVariable_VectorConstant; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override { return CVectorBase::read(r, e) && r.readVector("value", value, e); }
  void evaluate(CVector& out, float, const CEffectInstance*) const override { out = value; }
  CVector value;
};

class CVectorRange final : public CVectorBase {
 public:
  CVectorRange() { type = eVariable_VectorRange; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return CVectorBase::read(r, e) && r.readVector("p1", p1, e) && r.readVector("p2", p2, e);
  }
  // One random number serves the three components, so the result lies on the line from p1 to p2
  // and not anywhere in the box between them. From (0, 0, 0) to (2, 4, 6), a draw of 0.5 gives (1,
  // 2, 3).
  void evaluate(CVector& out, float, const CEffectInstance*) const override { out = p1 + (p2 - p1) * fxUnit(); }
  CVector p1{0.0f, 0.0f, 0.0f};
  CVector p2{0.0f, 0.0f, 0.0f};
};

class CVectorBox final : public CVectorBase {
 public:
  CVectorBox() { type = eVariable_VectorBox; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return CVectorBase::read(r, e) && r.readVector("min", lo, e) && r.readVector("max", hi, e) &&
           r.readBool("surfaceOnly", surfaceOnly, e);
  }
  void evaluate(CVector& out, float, const CEffectInstance*) const override {
    if (!surfaceOnly) {
      // Drawn into locals because C++ leaves the evaluation order of arguments open; this way x, y
      // and z take their numbers from the stream in a fixed order.
      const float x = fxRand(lo.x, hi.x);
      const float y = fxRand(lo.y, hi.y);
      const float z = fxRand(lo.z, hi.z);
      out.set(x, y, z);
      return;
    }
    // Picks one of six faces with equal chance, whatever their sizes. face / 2 is the axis, and an
    // even face takes the maximum, an odd one the minimum: face 3 fixes y at lo.y.
    const uint32_t face = fxStep() % 6u;
    const int32_t axis = static_cast<int32_t>(face / 2u);
    // Indexes the vector as three consecutive floats starting at x.
    const float* lov = &lo.x;
    const float* hiv = &hi.x;
    float c[3];
    c[axis] = (face & 1u) == 0u ? hiv[axis] : lov[axis];
    for (int32_t a = 0; a < 3; ++a) {
      // The other two axes are drawn in the order x, y, z, leaving out the fixed one.
      if (a != axis) c[a] = fxRand(lov[a], hiv[a]);
    }
    out.set(c[0], c[1], c[2]);
  }
  CVector lo{0.0f, 0.0f, 0.0f};
  CVector hi{0.0f, 0.0f, 0.0f};
  bool surfaceOnly = false;
};

class CVectorPerturb final : public CVectorBase {
 public:
  CVectorPerturb() { type = eVariable_VectorPerturb; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return CVectorBase::read(r, e) && r.readVector("value", value, e) && r.readFloat("angle", angleDegrees, e);
  }
  void evaluate(CVector& out, float, const CEffectInstance*) const override {
    // The angle is kept in degrees, as in the file, and converted to radians on each call.
    fxDirectionInCone(out, value, angleDegrees * kDegreesToRadians);
  }
  CVector value{0.0f, 0.0f, 0.0f};
  float angleDegrees = 0.0f;
};

class CVectorSphere final : public CVectorBase {
 public:
  CVectorSphere() { type = eVariable_VectorSphere; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return CVectorBase::read(r, e) && r.readVector("center", center, e) && r.readFloat("radius", radius, e) &&
           r.readBool("surfaceOnly", surfaceOnly, e);
  }
  void evaluate(CVector& out, float, const CEffectInstance*) const override {
    CVector p;
    if (surfaceOnly) {
      fxUnitVector(p);
    } else {
      fxBallPoint(p);
    }
    // Both helpers work around the origin at unit scale. With centre (1, 0, 0), radius 2 and p =
    // (0, 1, 0) the result is (1, 2, 0).
    out = center + p * radius;
  }
  CVector center{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
  bool surfaceOnly = false;
};

class CVectorCodeInput final : public CVectorBase {
 public:
  CVectorCodeInput() { type = eVariable_VectorCodeInput; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return CVectorBase::read(r, e) && r.readVector("defaultValue", defaultValue, e) &&
           r.readFloat("maxLength", maxLength, e);
  }
  void evaluate(CVector& out, float, const CEffectInstance* instance) const override {
    const SCodeInputEntry* entry = codeEntry(instance, this);
    // Without an entry the result is the zero vector. maxLength is read from the file but does not
    // limit the value here.
    if (entry == nullptr) {
      out.clear();
      return;
    }
    out.set(wordAsFloat(entry->value[0]), wordAsFloat(entry->value[1]), wordAsFloat(entry->value[2]));
  }
  CVector defaultValue{0.0f, 0.0f, 0.0f};
  float maxLength = 0.0f;
};

class CVectorOrientAndLength final : public CVectorBase {
 public:
  // Starting from the built-ins means that evaluate has valid references even before read has run.
  CVectorOrientAndLength() : orient(builtinZeroOrient()), length(builtinZeroFloat()) {
    type = eVariable_VectorOrientAndLength;
  }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    // The indices are resolved through effect, so that pointer must be set before read is called;
    // createVariable does so.
    return CVectorBase::read(r, e) && readOrientReference(effect, "orient", r, orient, e) &&
           readFloatReference(effect, "length", r, length, e);
  }
  // Neither reference is owned. Once the variable has left the effect a kept pointer would dangle,
  // so a match falls back to the built-in zero. The two are tested separately.
  void forgetVariable(const CPyrolumeVariable* v) override {
    if (orient == v) orient = builtinZeroOrient();
    if (length == v) length = builtinZeroFloat();
  }
  void evaluate(CVector& out, float t, const CEffectInstance* instance) const override {
    CMatrix m;
    // The orientation is evaluated before the length. Either may draw random numbers, so swapping
    // them would change the results of a given stream.
    orient->evaluateMatrix(m, t, instance);
    const float l = length->evaluate(t, instance);
    // Takes the third column of the matrix, the rotated z axis, times the length. With no rotation
    // and length 5 this is (0, 0, 5).
    out.set(m.m[0][2] * l, m.m[1][2] * l, m.m[2][2] * l);
  }
  COrientBase* orient;
  CFloatBase* length;
};

class CVectorLengthByTime final : public CVectorBase {
 public:
  CVectorLengthByTime() { type = eVariable_VectorLengthByTime; }
  int32_t getMemorySize() const override { return sizeof(*this) + curveMemory(curve); }
  bool read(CReader& r, String& e) override {
    return CVectorBase::read(r, e) && r.readVector("direction", direction, e) && readEffectCurve(r, curve, e);
  }
  void evaluate(CVector& out, float t, const CEffectInstance*) const override {
    out = direction;
    // The curve gives the length, so the length of the stored direction does not matter. The copy
    // keeps the member unchanged.
    out.setLength(curve.evaluate(t));
  }
  CVector direction{0.0f, 0.0f, 0.0f};
  CDynamicFloat curve;
};

class CVectorByTime final : public CVectorBase {
 public:
  CVectorByTime() {
    type = eVariable_VectorByTime;
    for (CDynamicFloat& c : curves) setUnitCurveLimits(c);
  }
  int32_t getMemorySize() const override {
    return sizeof(*this) + curveMemory(curves[0]) + curveMemory(curves[1]) + curveMemory(curves[2]);
  }
  bool read(CReader& r, String& e) override {
    // The curves are read in the order x, y, z, and only that order tells them apart.
    return CVectorBase::read(r, e) && readEffectCurve(r, curves[0], e) && readEffectCurve(r, curves[1], e) &&
           readEffectCurve(r, curves[2], e);
  }
  void evaluate(CVector& out, float t, const CEffectInstance*) const override {
    out.set(curves[0].evaluate(t), curves[1].evaluate(t), curves[2].evaluate(t));
  }
  CDynamicFloat curves[3];
};

// ---- orientations ----------------------------------------------------------

class COrientConstant final : public COrientBase {
 public:
  COrientConstant() {
    type = eVariable_OrientConstant;
    // angles and matrix describe the same orientation, and code that changes one has to update the
    // other.
    angles.clear();
    matrix.identity();
  }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    const bool ok = COrientBase::read(r, e) && r.readEulerAngles("eulerValue", angles, false, e);
    // Rebuilt even after a failed read, so the matrix matches whatever the angles hold by then.
    matrix.setEulerAngles(angles);
    return ok;
  }
  void evaluate(CEulerAngles& out, float, const CEffectInstance*) const override { out = angles; }
  // Returns the stored matrix, which saves the base's conversion from angles on each call.
  void evaluateMatrix(CMatrix& out, float, const CEffectInstance*) const override { out = matrix; }
  CEulerAngles angles;
  CMatrix matrix;
};

class COrientRandom final : public COrientBase {
 public:
  COrientRandom() { type = eVariable_OrientRandom; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return COrientBase::read(r, e) && r.readBool("randomP", randomP, e) && r.readBool("randomH", randomH, e) &&
           r.readBool("randomB", randomB, e);
  }
  void evaluate(CEulerAngles& out, float, const CEffectInstance*) const override {
    // The random numbers are taken in the order x, z, y, not in member order, and a switched-off
    // axis takes none. Reordering these lines would give other orientations from the same stream.
    // The results are radians, scaled by pi.
    out.x = randomP ? fxSymmetric() * kMathPi : 0.0f;
    out.z = randomB ? fxSymmetric() * kMathPi : 0.0f;
    out.y = randomH ? fxSymmetric() * kMathPi : 0.0f;
  }
  bool randomP = false;
  bool randomH = false;
  bool randomB = false;
};

class COrientVariance final : public COrientBase {
 public:
  COrientVariance() {
    type = eVariable_OrientVariance;
    base.clear();
    variance.clear();
  }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return COrientBase::read(r, e) && r.readEulerAngles("baseOrient", base, false, e) &&
           r.readEulerAngles("variance", variance, false, e);
  }
  void evaluate(CEulerAngles& out, float, const CEffectInstance*) const override {
    // An axis without variance keeps its base angle and uses no random number. The others draw in
    // the order x, z, y, as in COrientRandom.
    out = base;
    if (variance.x != 0.0f) out.x = base.x + variance.x * fxSymmetric();
    if (variance.z != 0.0f) out.z = base.z + variance.z * fxSymmetric();
    if (variance.y != 0.0f) out.y = base.y + variance.y * fxSymmetric();
  }
  CEulerAngles base;
  CEulerAngles variance;
};

class COrientByTime final : public COrientBase {
 public:
  COrientByTime() {
    type = eVariable_OrientByTime;
    for (CDynamicFloat& c : curves) setUnitCurveLimits(c);
  }
  int32_t getMemorySize() const override {
    return sizeof(*this) + curveMemory(curves[0]) + curveMemory(curves[1]) + curveMemory(curves[2]);
  }
  bool read(CReader& r, String& e) override {
    if (!COrientBase::read(r, e) || !readEffectCurve(r, curves[0], e) || !readEffectCurve(r, curves[1], e) ||
        !readEffectCurve(r, curves[2], e)) {
      return false;
    }
    // From version 20 on the curves are in degrees, and converting older ones here lets evaluate
    // treat them alike: a stored pi becomes 180 and evaluates to pi again. It runs after the three
    // reads have succeeded and relies on the version of the file being loaded.
    if (getEffectFileVersion() < 20) {
      for (CDynamicFloat& c : curves) scaleCurve(c, kRadiansToDegrees);
    }
    return true;
  }
  void evaluate(CEulerAngles& out, float t, const CEffectInstance*) const override {
    // The curves are in degrees, the result in radians.
    out.x = curves[0].evaluate(t) * kDegreesToRadians;
    out.y = curves[1].evaluate(t) * kDegreesToRadians;
    out.z = curves[2].evaluate(t) * kDegreesToRadians;
  }
  CDynamicFloat curves[3];
};

class COrientCodeInput final : public COrientBase {
 public:
  COrientCodeInput() {
    type = eVariable_OrientCodeInput;
    defaultValue.clear();
  }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return COrientBase::read(r, e) && r.readEulerAngles("defaultValue", defaultValue, false, e);
  }
  void evaluate(CEulerAngles& out, float, const CEffectInstance* instance) const override {
    const SCodeInputEntry* entry = codeEntry(instance, this);
    if (entry == nullptr) {
      out.clear();
      return;
    }
    // The words are used as angles without conversion, so whoever fills the entry supplies
    // radians, the unit the other orientation classes return.
    out.x = wordAsFloat(entry->value[0]);
    out.y = wordAsFloat(entry->value[1]);
    out.z = wordAsFloat(entry->value[2]);
  }
  CEulerAngles defaultValue;
};

// ---- colours ---------------------------------------------------------------

class CColorConstant final : public CColorBase {
 public:
  // Opaque white unless a value is given.
  explicit CColorConstant(uint32_t v = 0xFFFFFFFFu) : value(v) { type = eVariable_ColorConstant; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override { return CColorBase::read(r, e) && readEffectUInt(r, "value", value, e); }
  uint32_t evaluate(float, const CEffectInstance*) const override { return value; }
  uint32_t value;
};

class CColorConstantCurve final : public CColorBase {
 public:
  CColorConstantCurve() { type = eVariable_ColorConstantCurve; }
  // The curve's own figure already includes the curve object, so its sizeof is taken out to avoid
  // counting it twice.
  int32_t getMemorySize() const override { return sizeof(*this) - sizeof(curve) + curve.getMemorySize(); }
  bool read(CReader& r, String& e) override { return CColorBase::read(r, e) && r.readKeyFramedARGB("value", curve, e); }
  uint32_t evaluate(float t, const CEffectInstance*) const override {
    // A curve without keys leaves the output alone: it starts opaque white.
    float argb[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    curve.evaluate(t, argb);
    return packColorRGBA(argb[0], argb[1], argb[2], argb[3]);
  }
  CKeyFramedARGB curve;
};

class CColorCodeInput final : public CColorBase {
 public:
  CColorCodeInput() { type = eVariable_ColorCodeInput; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& r, String& e) override {
    return CColorBase::read(r, e) && readEffectUInt(r, "defaultColor", defaultColor, e);
  }
  uint32_t evaluate(float, const CEffectInstance* instance) const override {
    const SCodeInputEntry* entry = codeEntry(instance, this);
    // The word is the packed colour itself and needs no conversion to float. The fallback is
    // opaque white, where the other code inputs fall back to zero.
    return entry != nullptr ? entry->value[0] : 0xFFFFFFFFu;
  }
  uint32_t defaultColor = 0xFFFFFFFFu;
};

// ---- built-ins -------------------------------------------------------------

CFloatConstant g_zeroFloat(0.0f);
// The built-ins are static objects shared by all effects: they must not be deleted, and a changed
// value would show up in each reference to them.
CFloatConstant g_oneFloat(1.0f);
CVectorConstant g_zeroVector;
COrientConstant g_zeroOrient;
CColorConstant g_whiteColor(0xFFFFFFFFu);
CColorConstant g_blackColor(0xFF000000u);

// The order follows EBuiltinVariable: entry i belongs to index -2 - i. A new constant has to be
// added in both places, and the limits in the two lookups below adjusted.
CPyrolumeVariable* const g_builtins[6] = {&g_zeroFloat, &g_oneFloat, &g_zeroVector,
                                          &g_zeroOrient, &g_whiteColor, &g_blackColor};

}  // namespace

CFloatBase* builtinZeroFloat() { return &g_zeroFloat; }
CFloatBase* builtinOneFloat() { return &g_oneFloat; }
CVectorBase* builtinZeroVector() { return &g_zeroVector; }
COrientBase* builtinZeroOrient() { return &g_zeroOrient; }
CColorBase* builtinWhiteColor() { return &g_whiteColor; }
CColorBase* builtinBlackColor() { return &g_blackColor; }

CPyrolumeVariable* getBuiltinVariable(int32_t index) {
  // Checked first so that the subtraction stays within the table. Index -4 gives entry 2, the zero
  // vector.
  if (index > -2 || index < -7) return nullptr;
  return g_builtins[-2 - index];
}

int32_t getBuiltinVariableIndex(const CPyrolumeVariable* variable) {
  for (int32_t i = 0; i < 6; ++i) {
    if (g_builtins[i] == variable) return -2 - i;
  }
  // 0 lies outside the built-in range and so can mean "not a built-in". It is also the index of an
  // effect's first variable, so a caller must not use it as a reference.
  return 0;
}

// The names are empty until this has run; evaluation does not depend on them.
void nameBuiltinVariables() {
  g_zeroFloat.name = "constantZeroFloat";
  g_oneFloat.name = "constantOneFloat";
  g_zeroVector.name = "constantZeroVector";
  g_zeroOrient.name = "constantZeroOrient";
  g_whiteColor.name = "constantWhiteColor";
  g_blackColor.name = "constantBlackColor";
}

namespace {

// With nothrow a failed allocation returns null, as an unknown type does, and createVariable
// handles both in one place. The four kind numbers end in the default case because their classes
// are abstract.
CPyrolumeVariable* makeVariable(int32_t type) {
  switch (type) {
    case eVariable_FloatConstant: return new (std::nothrow) CFloatConstant;
    case eVariable_FloatRange: return new (std::nothrow) CFloatRange;
    case eVariable_FloatVariance: return new (std::nothrow) CFloatVariance;
    case eVariable_FloatGaussian: return new (std::nothrow) CFloatGaussian;
    case eVariable_FloatDistribution: return new (std::nothrow) CFloatDistribution;
    case eVariable_FloatDistributionCurve: return new (std::nothrow) CFloatDistributionCurve;
    case eVariable_FloatCodeInput: return new (std::nothrow) CFloatCodeInput;
    case eVariable_FloatConstantCurve: return new (std::nothrow) CFloatConstantCurve;
    case eVariable_FloatRangeCurve: return new (std::nothrow) CFloatRangeCurve;
    case eVariable_FloatVarianceCurve: return new (std::nothrow) CFloatVarianceCurve;
    case eVariable_VectorConstant: return new (std::nothrow) CVectorConstant;
    case eVariable_VectorRange: return new (std::nothrow) CVectorRange;
    case eVariable_VectorBox: return new (std::nothrow) CVectorBox;
    case eVariable_VectorPerturb: return new (std::nothrow) CVectorPerturb;
    case eVariable_VectorSphere: return new (std::nothrow) CVectorSphere;
    case eVariable_VectorCodeInput: return new (std::nothrow) CVectorCodeInput;
    case eVariable_VectorOrientAndLength: return new (std::nothrow) CVectorOrientAndLength;
    case eVariable_VectorLengthByTime: return new (std::nothrow) CVectorLengthByTime;
    case eVariable_VectorByTime: return new (std::nothrow) CVectorByTime;
    case eVariable_OrientConstant: return new (std::nothrow) COrientConstant;
    case eVariable_OrientRandom: return new (std::nothrow) COrientRandom;
    case eVariable_OrientVariance: return new (std::nothrow) COrientVariance;
    case eVariable_OrientByTime: return new (std::nothrow) COrientByTime;
    case eVariable_ColorConstant: return new (std::nothrow) CColorConstant;
    case eVariable_ColorConstantCurve: return new (std::nothrow) CColorConstantCurve;
    case eVariable_OrientCodeInput: return new (std::nothrow) COrientCodeInput;
    case eVariable_ColorCodeInput: return new (std::nothrow) CColorCodeInput;
    default: return nullptr;
  }
}

}  // namespace

CPyrolumeVariable* createVariable(CEffect* effect, int32_t type) {
  CPyrolumeVariable* v = makeVariable(type);
  // The pointer is used on the next line, so this relies on FATAL_ERROR not returning.
  if (v == nullptr) FATAL_ERROR("PYROLUME - Out of memory");
  // Set before the caller reads the variable, because references in its block are looked up
  // through effect.
  v->effect = effect;
  return v;
}

/// The default value a code-input entry starts with, as three words.
void getCodeInputDefault(const CPyrolumeVariable* v, uint32_t out[3]) {
  // Cleared first, so words that a type does not use are 0, and a variable that is no code input
  // gives three zeros.
  out[0] = out[1] = out[2] = 0;
  // The reverse of wordAsFloat: stores the bits of the float, so evaluate gets back exactly the
  // same value.
  const auto put = [&out](int32_t i, float f) { __builtin_memcpy(&out[i], &f, sizeof(f)); };
  // The type number decides the cast, so each case must name the class the factory creates for it.
  switch (v->type) {
    case eVariable_FloatCodeInput:
      put(0, static_cast<const CFloatCodeInput*>(v)->defaultValue);
      break;
    case eVariable_VectorCodeInput: {
      const CVector& d = static_cast<const CVectorCodeInput*>(v)->defaultValue;
      put(0, d.x);
      put(1, d.y);
      put(2, d.z);
      break;
    }
    case eVariable_OrientCodeInput: {
      const CEulerAngles& d = static_cast<const COrientCodeInput*>(v)->defaultValue;
      put(0, d.x);
      put(1, d.y);
      put(2, d.z);
      break;
    }
    case eVariable_ColorCodeInput:
      // A colour is already a word and is copied as it is.
      out[0] = static_cast<const CColorCodeInput*>(v)->defaultColor;
      break;
    default:
      break;
  }
}
