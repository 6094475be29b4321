/*
 * Pins down the exact values that effect variables produce and how many random draws each
 * evaluation uses. The tests build an effect description, load it through the fixture, evaluate
 * variables by index and compare the results with formulas worked out here. Random results are
 * predicted by a separate generator started from the shared randomSeed, which evaluation advances,
 * so draw order and draw count matter as much as the formulas. A Gaussian variable also leaves a
 * spare deviate in shared state, which has to be used up or cleared before a fresh pair is
 * expected. The remaining tests cover clamping, the fallback for points in a ball, degenerate
 * distributions, references between variables and loading.
 */
#include "effects/variable.h"

#include <cmath>
#include <functional>

#include "base/math/color_pack.h"
#include "base/math/random.h"
#include "effects/effects_heap.h"
#include "effects/effects_test_support.h"

namespace {

// The generator written out independently: x' = (1103515245 x + 12345) mod 2^31.
struct Lcg {
  uint32_t x;
  // Advances the state and returns it whole, so x after a call is the number just drawn. The
  // modulus keeps the state below 2^31, and the helpers below each cost exactly one step.
  uint32_t step() {
    x = static_cast<uint32_t>((1103515245ull * x + 12345ull) % 2147483648ull);
    return x;
  }
  // Maps a draw to 0..1, while s() maps it to -1..1. A draw of 2^30 gives u() = 0.5 and s() = 0.
  // Conversion to float can round the very highest draws up to 1.
  float u() { return static_cast<float>(step() / 2147483648.0); }
  float s() { return static_cast<float>(step() / 1073741824.0 - 1.0); }
  // Interpolates in double and narrows once at the end. The tests compare with EXPECT_EQ, so doing
  // this in float could differ in the last bit. A draw of 2^30 in range(1, 3) gives 2.
  float range(float a, float b) {
    return static_cast<float>(a + (static_cast<double>(b) - a) * (step() / 2147483648.0));
  }
};

constexpr float kDeg = kMathPi / 180.0f;

float clamp3(float d) { return d < -3.0f ? -3.0f : (d > 3.0f ? 3.0f : d); }

// The polar method's first pair from the generator: (u f, v f).
void polarPair(Lcg& g, float& first, float& second) {
  // Pairs outside the unit circle are rejected and drawn again, so the number of steps depends on
  // the seed but is a multiple of two. Callers must pass the running generator by reference to
  // stay in step.
  float u;
  float v;
  float s;
  do {
    u = g.s();
    v = g.s();
    s = u * u + v * v;
  } while (s >= 1.0f);
  const float f = std::sqrt(-2.0f * std::log(s) / s);
  first = u * f;
  second = v * f;
}

class VariableTest : public EffectsTest {
 protected:
  // One effect holding a variable of every class, in this order.
  SFxEffect allClasses() {
    // List positions are the indices used by the cases below and by "aimed", which refers to
    // entries 18 and 0. Inserting anywhere but at the end shifts them and breaks both.
    SFxEffect fx;
    CKeyFramedARGB colours;
    colours.type = CKeyFramedARGB::kTypeClamp;
    // A single key at time 0 with clamping holds its colour at later times, which is why the case
    // at time 0.5 expects the key unchanged.
    colours.addKey(SColorKey{0.0f, 1.0f, 0.5f, 0.25f, 0.0f});
    fx.variables = {
        fxFloatConstant("constant", 2.5f),                                           // 0
        fxFloatRange("range", 1.0f, 3.0f),                                           // 1
        fxFloatVariance("variance", 5.0f, 0.5f),                                     // 2
        fxFloatGaussian("gaussian", 1.0f, 2.0f),                                     // 3
        fxFloatDistribution("pick", {1.0f, 0.2f, 2.0f, 0.0f, 3.0f, 0.5f, 4.0f, 0.3f}),  // 4
        fxFloatDistributionCurve("density", {2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}),  // 5 (sorted: 0, 1, 2)
        fxFloatCodeInput("floatInput", 0.75f, 0.0f, 1.0f),                           // 6
        fxFloatConstantCurve("curve", fxKeyCurve({0.0f, 0.0f, 1.0f, 10.0f})),        // 7
        fxFloatRangeCurve("rangeCurve", fxConstantCurve(1.0f), fxKeyCurve({0.0f, 2.0f, 1.0f, 4.0f})),  // 8
        fxFloatVarianceCurve("varianceCurve", fxConstantCurve(3.0f), 0.25f),        // 9
        fxVectorConstant("vector", CVector(1.0f, 2.0f, 3.0f)),                       // 10
        fxVectorRange("segment", CVector(0.0f, 0.0f, 0.0f), CVector(2.0f, 4.0f, -6.0f)),  // 11
        fxVectorBox("box", CVector(-1.0f, -2.0f, -3.0f), CVector(1.0f, 2.0f, 3.0f), false),  // 12
        fxVectorBox("boxFaces", CVector(-1.0f, -2.0f, -3.0f), CVector(1.0f, 2.0f, 3.0f), true),  // 13
        fxVectorPerturb("perturb", CVector(0.0f, 1.0f, 0.0f), 30.0f),               // 14
        fxVectorSphere("shell", CVector(1.0f, 0.0f, 0.0f), 2.0f, true),             // 15
        fxVectorSphere("ball", CVector(0.0f, 0.0f, 0.0f), 3.0f, false),             // 16
        fxVectorCodeInput("vectorInput", CVector(1.0f, 2.0f, 3.0f), 10.0f),          // 17
        fxOrientConstant("yaw90", CEulerAngles(0.0f, kMathHalfPi, 0.0f)),           // 18
        fxVectorOrientAndLength("aimed", 18, 0),                                     // 19
        fxVectorLengthByTime("stretched", CVector(3.0f, 4.0f, 0.0f), fxConstantCurve(10.0f)),  // 20
        fxVectorByTime("byTime", fxConstantCurve(1.0f), fxKeyCurve({0.0f, 0.0f, 1.0f, 2.0f}),
                       fxConstantCurve(-1.0f)),                                      // 21
        fxOrientRandom("spinH", false, true, false),                                 // 22
        fxOrientVariance("wobble", CEulerAngles(kDeg * 10.0f, kDeg * 20.0f, kDeg * 30.0f), CEulerAngles(kDeg * 45.0f, 0.0f, kDeg * 15.0f)),  // 23
        fxOrientByTime("turning", fxConstantCurve(90.0f), fxConstantCurve(0.0f), fxConstantCurve(-45.0f)),  // 24
        fxColorConstant("red", 0xFFFF0000u),                                         // 25
        fxColorConstantCurve("fade", colours),                                       // 26
        fxOrientCodeInput("orientInput", CEulerAngles(0.0f, 0.0f, 0.0f)),            // 27
        fxColorCodeInput("colorInput", 0x80FFFFFFu),                                 // 28
        fxOrientRandom("spinAll", true, true, true),                                 // 29
    };
    return fx;
  }

  // These four accessors cast without a check, so the index must belong to a variable of the
  // matching kind. A wrong index is undefined behaviour rather than a test failure.
  CFloatBase* f(CEffect& e, int32_t i) { return static_cast<CFloatBase*>(e.getVariable(i)); }
  CVectorBase* v(CEffect& e, int32_t i) { return static_cast<CVectorBase*>(e.getVariable(i)); }
  COrientBase* o(CEffect& e, int32_t i) { return static_cast<COrientBase*>(e.getVariable(i)); }
  CColorBase* c(CEffect& e, int32_t i) { return static_cast<CColorBase*>(e.getVariable(i)); }
};

// Every class, evaluated three times from one seed, against the draws and
// formulas worked out with the independent generator above.
TEST_F(VariableTest, EveryClassDrawsItsValuesInOrder) {
  auto effect = loadEffect(allClasses());
  ASSERT_NE(effect, nullptr);
  CEffect& e = *effect;
  e.cache();
  ASSERT_EQ(e.getVariableCount(), 30);

  // Each check evaluates a variable and takes the same number of steps from the generator it is
  // given. A check for a variable that draws nothing leaves the generator alone, which asserts
  // that no draw was made.
  struct Case {
    const char* what;
    std::function<void(Lcg&)> check;
  };
  const Case cases[] = {
      {"constant", [&](Lcg&) { EXPECT_EQ(f(e, 0)->evaluate(0.0f, nullptr), 2.5f); }},
      {"range", [&](Lcg& g) { EXPECT_EQ(f(e, 1)->evaluate(0.0f, nullptr), g.range(1.0f, 3.0f)); }},
      {"variance", [&](Lcg& g) { EXPECT_EQ(f(e, 2)->evaluate(0.0f, nullptr), g.range(4.5f, 5.5f)); }},
      {"gaussian pair",
       [&](Lcg& g) {
         // Both halves of the pair are consumed here, so no spare deviate is left over and the
         // next round starts with a new pair.
         float a;
         float b;
         polarPair(g, a, b);
         EXPECT_EQ(f(e, 3)->evaluate(0.0f, nullptr), 1.0f + clamp3(a) * 2.0f);
         EXPECT_EQ(f(e, 3)->evaluate(0.0f, nullptr), 1.0f + clamp3(b) * 2.0f);  // the cached twin, no draw
       }},
      {"distribution",
       [&](Lcg& g) {
         // Pairs 3 and 4 have positive probabilities after the first: two draws.
         float value = 1.0f;
         // The running total makes each later pair replace the current choice with probability p /
         // total. Here 3 wins with 0.5 / 0.7, then 4 wins with 0.3 / 1.0, leaving overall chances
         // of 0.2, 0.5 and 0.3 for 1, 3 and 4. The pair with probability 0 costs no draw.
         float total = 0.2f;
         total += 0.5f;
         if (0.5f / total > g.u()) value = 3.0f;
         total += 0.3f;
         if (0.3f / total > g.u()) value = 4.0f;
         EXPECT_EQ(f(e, 4)->evaluate(0.0f, nullptr), value);
       }},
      {"distribution curve",
       [&](Lcg& g) {
         // Points (0, 0), (1, 1), (2, 0): two segments of area 0.5.
         const float r1 = g.u();
         // One draw is spent per segment even though the first cannot lose, so r1 has to be taken
         // to keep the generator aligned. The second segment replaces the first when its share of
         // the area so far, 0.5 / 1.0, exceeds its draw.
         const float r2 = g.u();
         const bool second = 0.5f / 1.0f > r2;
         (void)r1;  // the first segment is always taken at its own draw
         const float x0 = second ? 1.0f : 0.0f;
         const float p0 = second ? 1.0f : 0.0f;
         const float dd = second ? -1.0f : 1.0f;
         // A third draw picks how much of the chosen segment's area lies to the left of the
         // result.
         const float uu = 0.5f * g.u();
         const float twoWp0 = 2.0f * p0;
         // Solves p0 t + dd t^2 / 2 = uu for the distance t into the segment. With the second
         // segment and a draw of 0.5, uu is 0.25, disc is 4 - 2 = 2, and the result is 1 + (1.414
         // - 2) / -2 = 1.293.
         const float disc = twoWp0 * twoWp0 + 8.0f * dd * uu;
         const float expected = disc < 0.0f ? 0.0f : x0 + (std::sqrt(disc) - twoWp0) / (2.0f * dd);
         EXPECT_EQ(f(e, 5)->evaluate(0.0f, nullptr), expected);
       }},
      {"float code input without entry", [&](Lcg&) { EXPECT_EQ(f(e, 6)->evaluate(0.0f, nullptr), 0.0f); }},
      {"constant curve", [&](Lcg&) { EXPECT_EQ(f(e, 7)->evaluate(0.5f, nullptr), 5.0f); }},
      {"range curve", [&](Lcg& g) { EXPECT_EQ(f(e, 8)->evaluate(0.5f, nullptr), g.range(1.0f, 3.0f)); }},
      {"variance curve", [&](Lcg& g) { EXPECT_EQ(f(e, 9)->evaluate(0.0f, nullptr), g.range(2.75f, 3.25f)); }},
      {"vector constant",
       [&](Lcg&) {
         CVector out;
         v(e, 10)->evaluate(out, 0.0f, nullptr);
         EXPECT_EQ(out, CVector(1.0f, 2.0f, 3.0f));
       }},
      {"segment",
       [&](Lcg& g) {
         CVector out;
         v(e, 11)->evaluate(out, 0.0f, nullptr);
         // One draw is shared by all three components, which keeps the point on the line between
         // the two ends. The box cases draw per axis instead.
         const float r = g.u();
         EXPECT_EQ(out, CVector(2.0f * r, 4.0f * r, -6.0f * r));
       }},
      {"box volume",
       [&](Lcg& g) {
         CVector out;
         v(e, 12)->evaluate(out, 0.0f, nullptr);
         const float x = g.range(-1.0f, 1.0f);
         const float y = g.range(-2.0f, 2.0f);
         const float z = g.range(-3.0f, 3.0f);
         EXPECT_EQ(out, CVector(x, y, z));
       }},
      {"box faces",
       [&](Lcg& g) {
         CVector out;
         v(e, 13)->evaluate(out, 0.0f, nullptr);
         // The first draw picks the face: face / 2 is the axis, and an even number means the high
         // side. Face 3 therefore fixes y at -2, after which x and z are drawn in axis order.
         const uint32_t face = g.step() % 6u;
         const float lo[3] = {-1.0f, -2.0f, -3.0f};
         const float hi[3] = {1.0f, 2.0f, 3.0f};
         float p[3];
         p[face / 2] = face % 2 == 0 ? hi[face / 2] : lo[face / 2];
         for (uint32_t a = 0; a < 3; ++a) {
           if (a != face / 2) p[a] = g.range(lo[a], hi[a]);
         }
         EXPECT_EQ(out, CVector(p[0], p[1], p[2]));
       }},
      {"perturb",
       [&](Lcg& g) {
         CVector out;
         v(e, 14)->evaluate(out, 0.0f, nullptr);
         CVector expected;
         // The expected direction is computed from a copy of the state, so g is moved on by hand.
         // The four steps state the draw count, which the loop at the end checks against
         // randomSeed. The length and cosine tests check the cone without relying on the shared
         // helper.
         uint32_t word = g.x;
         randomDirectionInCone(word, expected, CVector(0.0f, 1.0f, 0.0f), 30.0f * 0.017453292f, nullptr);
         for (int32_t k = 0; k < 4; ++k) g.step();
         EXPECT_EQ(out, expected);
         EXPECT_NEAR(out.length(), 1.0f, 1e-5f);
         EXPECT_GE(out.y, std::cos(30.0f * 0.017453292f) - 1e-5f);
       }},
      {"sphere surface",
       [&](Lcg& g) {
         CVector out;
         v(e, 15)->evaluate(out, 0.0f, nullptr);
         // Height is drawn before angle. A uniform z with ring radius sqrt(1 - z^2) spreads points
         // evenly over the sphere, and the result is then scaled by 2 and moved to the centre at x
         // = 1.
         const float z = g.s();
         const float phi = kMathTwoPi * g.u();
         const float r = std::sqrt(1.0f - z * z);
         EXPECT_EQ(out, CVector(1.0f + std::cos(phi) * r * 2.0f, std::sin(phi) * r * 2.0f, z * 2.0f));
       }},
      {"ball",
       [&](Lcg& g) {
         CVector out;
         v(e, 16)->evaluate(out, 0.0f, nullptr);
         float x;
         float y;
         float z;
         // Counts rejected triples, so a first triple inside the ball leaves it at 0 and eleven
         // failures bring it to 11. The assertion leaves only this check, not the whole test.
         int32_t tries = 0;
         do {
           x = g.s();
           y = g.s();
           z = g.s();
         } while (x * x + y * y + z * z >= 1.0f && ++tries < 11);
         ASSERT_LT(tries, 11) << "this seed needs the fallback; the fallback case covers it";
         EXPECT_EQ(out, CVector(x * 3.0f, y * 3.0f, z * 3.0f));
       }},
      {"orient and length",
       [&](Lcg&) {
         CVector out;
         v(e, 19)->evaluate(out, 0.0f, nullptr);
         // Yaw 90 degrees turns forward (+z) to +x; the length is variable 0.
         EXPECT_NEAR(out.x, 2.5f, 1e-6f);
         EXPECT_NEAR(out.y, 0.0f, 1e-6f);
         EXPECT_NEAR(out.z, 0.0f, 1e-6f);
       }},
      {"length by time",
       [&](Lcg&) {
         CVector out;
         v(e, 20)->evaluate(out, 0.0f, nullptr);
         // The direction (3, 4, 0) has length 5 and is normalised before scaling, so a length of
         // 10 gives (6, 8, 0).
         EXPECT_NEAR(out.x, 6.0f, 1e-5f);
         EXPECT_NEAR(out.y, 8.0f, 1e-5f);
       }},
      {"vector by time",
       [&](Lcg&) {
         CVector out;
         v(e, 21)->evaluate(out, 0.25f, nullptr);
         EXPECT_EQ(out, CVector(1.0f, 0.5f, -1.0f));
       }},
      {"random heading only",
       [&](Lcg& g) {
         CEulerAngles out;
         o(e, 22)->evaluate(out, 0.0f, nullptr);
         EXPECT_EQ(out, CEulerAngles(0.0f, g.s() * kMathPi, 0.0f));
       }},
      {"variance order 0, 2, 1",
       [&](Lcg& g) {
         CEulerAngles out;
         o(e, 23)->evaluate(out, 0.0f, nullptr);
         // The second angle has zero variance and takes no draw, so only two steps are made here.
         // An extra draw for it would fail the state comparison after the case.
         const float a0 = kDeg * 10.0f + kDeg * 45.0f * g.s();
         const float a2 = kDeg * 30.0f + kDeg * 15.0f * g.s();
         EXPECT_NEAR(out.x, a0, 1e-6f);
         EXPECT_NEAR(out.y, kDeg * 20.0f, 1e-6f);
         EXPECT_NEAR(out.z, a2, 1e-6f);
       }},
      {"by time in degrees",
       [&](Lcg&) {
         CEulerAngles out;
         o(e, 24)->evaluate(out, 0.0f, nullptr);
         // Curve values are in degrees and results in radians. The comparison is exact, so the
         // expected product needs the same conversion factor, bit for bit.
         EXPECT_EQ(out, CEulerAngles(90.0f * 0.017453292f, 0.0f, -45.0f * 0.017453292f));
       }},
      {"colour constant", [&](Lcg&) { EXPECT_EQ(c(e, 25)->evaluate(0.0f, nullptr), 0xFFFF0000u); }},
      {"colour curve", [&](Lcg&) { EXPECT_EQ(c(e, 26)->evaluate(0.5f, nullptr), packColorRGBA(1.0f, 0.5f, 0.25f, 0.0f)); }},
      {"orient input without entry",
       [&](Lcg&) {
         // Starts from non-zero angles so that the zeros show evaluate wrote its output.
         CEulerAngles out(1.0f, 1.0f, 1.0f);
         o(e, 27)->evaluate(out, 0.0f, nullptr);
         EXPECT_EQ(out, CEulerAngles(0.0f, 0.0f, 0.0f));
       }},
      {"colour input without entry", [&](Lcg&) { EXPECT_EQ(c(e, 28)->evaluate(0.0f, nullptr), 0xFFFFFFFFu); }},
      {"random P, B, H order",
       [&](Lcg& g) {
         CEulerAngles out;
         o(e, 29)->evaluate(out, 0.0f, nullptr);
         // Draws come in the order P, B, H, but the constructor takes P, H, B, so the last two
         // swap places.
         const float p = g.s() * kMathPi;
         const float b = g.s() * kMathPi;
         const float h = g.s() * kMathPi;
         EXPECT_EQ(out, CEulerAngles(p, h, b));
       }},
  };
  // The generator is seeded once and runs on through all three rounds, so later rounds test
  // different random values.
  Lcg g{randomSeed};
  for (int32_t round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      c.check(g);
      // Equal states mean equal draw counts, since this generator visits all 2^31 states before
      // repeating. The test stops at the first mismatch because every later random case would be
      // out of step too.
      ASSERT_EQ(randomSeed, g.x) << "draw count of " << c.what;
    }
  }
}

TEST_F(VariableTest, GaussianDeviatesAndTheirCachedTwinsAreClampedToThree) {
  auto effect = loadEffect(allClasses());
  ASSERT_NE(effect, nullptr);
  // Find seeds whose first polar pair has a deviate beyond 3 in each place.
  for (int32_t place = 0; place < 2; ++place) {
    uint32_t seed = 1;
    // Deviates beyond 3 occur in roughly 0.3% of draws, so a suitable seed is searched for instead
    // of being hard-coded.
    for (;; ++seed) {
      Lcg g{seed};
      float a;
      float b;
      polarPair(g, a, b);
      if (std::fabs(place == 0 ? a : b) > 3.0f) break;
    }
    randomSeed = seed;
    // A leftover twin would be returned first without a draw, so it is cleared to make the first
    // evaluation start a new pair from the chosen seed.
    effectsRandom().cachedDeviate = kNoDeviate;
    const float first = f(*effect, 3)->evaluate(0.0f, nullptr);
    const float second = f(*effect, 3)->evaluate(0.0f, nullptr);
    const float clamped = place == 0 ? first : second;
    // With mean 1 and scale 2, a deviate cut to 3 or -3 must give exactly 7 or -5.
    EXPECT_TRUE(clamped == 1.0f + 3.0f * 2.0f || clamped == 1.0f - 3.0f * 2.0f) << clamped;
    EXPECT_LE(first, f(*effect, 3)->getMax());
    EXPECT_GE(second, f(*effect, 3)->getMin());
  }
}

TEST_F(VariableTest, BallFallsBackOnTheEleventhTriple) {
  auto effect = loadEffect(allClasses());
  ASSERT_NE(effect, nullptr);
  uint32_t seed = 1;
  // About 48% of triples miss the ball, so eleven misses in a row are rare and the seed has to be
  // searched for.
  for (;; ++seed) {
    Lcg g{seed};
    bool inside = false;
    for (int32_t t = 0; t < 11 && !inside; ++t) {
      const float x = g.s();
      const float y = g.s();
      const float z = g.s();
      inside = x * x + y * y + z * z < 1.0f;
    }
    if (!inside) break;
  }
  Lcg g{seed};
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  // Replays all eleven triples from the found seed. Only the last one feeds the fallback, which
  // makes no further draws of its own.
  for (int32_t t = 0; t < 11; ++t) {
    x = g.s();
    y = g.s();
    z = g.s();
  }
  // The rejected triple is reused: x becomes the height on a unit sphere, y the angle around it
  // and z the shrink factor k. For z = 0, k is 1 - sqrt(0.5) = 0.293, putting the point 0.88 from
  // the centre of a ball of radius 3.
  const float theta = y * kMathPi + kMathPi;
  const float q = std::sqrt(std::fmax(0.0f, 1.0f - x * x));
  const float k = 1.0f - std::sqrt(std::fmax(0.0f, z / 2.0f + 0.5f));
  randomSeed = seed;
  CVector out;
  v(*effect, 16)->evaluate(out, 0.0f, nullptr);
  EXPECT_EQ(out, CVector(q * std::cos(theta) * k * 3.0f, q * std::sin(theta) * k * 3.0f, x * k * 3.0f));
  EXPECT_LT(out.length(), 3.0f);
}

TEST_F(VariableTest, DistributionEdgeCases) {
  SFxEffect fx;
  fx.variables = {
      fxFloatDistribution("secondOnly", {7.0f, 0.0f, 9.0f, 1.0f}),
      fxFloatDistributionCurve("onePoint", {5.0f, 1.0f}),
      fxFloatDistributionCurve("flat", {2.0f, 0.5f, 6.0f, 0.5f}),
      fxFloatRange("fixed", 2.0f, 2.0f),
  };
  auto effect = loadEffect(fx);
  ASSERT_NE(effect, nullptr);
  for (int32_t k = 0; k < 20; ++k) {
    EXPECT_EQ(f(*effect, 0)->evaluate(0.0f, nullptr), 9.0f);
    // A single point forms no segment, so the result is 0 and not the point's own position of 5.
    EXPECT_EQ(f(*effect, 1)->evaluate(0.0f, nullptr), 0.0f);
    EXPECT_EQ(f(*effect, 3)->evaluate(0.0f, nullptr), 2.0f);
    // A flat segment of area 2 gives x0 + u / p0 with u = 2 r': uniform over [2, 6).
    Lcg g{randomSeed};
    // The draw that selects a segment is spent even when there is only one. The generator is
    // reseeded on each pass, so the evaluations above may draw any number of times.
    g.u();
    const float expected = 2.0f + (2.0f * g.u()) / 0.5f;
    EXPECT_EQ(f(*effect, 2)->evaluate(0.0f, nullptr), expected);
  }
  EXPECT_EQ(f(*effect, 0)->getMax(), 9.0f);
  // The reported range includes 7 although its probability is 0 and it does not come up in the
  // loop above.
  EXPECT_EQ(f(*effect, 0)->getMin(), 7.0f);
}

TEST_F(VariableTest, ReferencesResolveBuiltinsAndRefuseNothingOrTheWrongKind) {
  struct Case {
    int32_t length;
    const char* error;
  };
  // The effect has two variables, so 2 is one past the end, -1 is the "not found" value and -8
  // matches no builtin. Index 0 exists but is a vector, which gives a different message. A null
  // error marks the one reference that must load.
  const Case cases[] = {
      {-3, nullptr},
      {-1, "Variable with -1 index not found in effect"},
      {-8, "Variable with -8 index not found in effect"},
      {2, "Variable with 2 index not found in effect"},
      {0, "Variable 0 of 'length' is not a float variable"},
  };
  for (const Case& c : cases) {
    SFxEffect fx;
    fx.variables = {fxVectorConstant("notAFloat", CVector(1.0f, 0.0f, 0.0f)),
                    fxVectorOrientAndLength("aimed", -5, c.length)};
    String error;
    auto effect = loadEffectText(effectText(fx), error);
    if (c.error == nullptr) {
      ASSERT_NE(effect, nullptr) << error.c_str();
      CVector out;
      v(*effect, 1)->evaluate(out, 0.0f, nullptr);
      EXPECT_EQ(out, CVector(0.0f, 0.0f, 1.0f));  // identity forward times constantOneFloat
      EXPECT_STREQ(effect->getVariable(-3)->name, "constantOneFloat");
    } else {
      EXPECT_EQ(effect, nullptr);
      EXPECT_STREQ(error.c_str(), c.error);
    }
  }
}

TEST_F(VariableTest, ForgettingAVariableLeavesBuiltins) {
  SFxEffect fx;
  fx.variables = {fxOrientConstant("yaw90", CEulerAngles(0.0f, kMathHalfPi, 0.0f)), fxFloatConstant("two", 2.0f),
                  fxVectorOrientAndLength("aimed", 0, 1)};
  auto effect = loadEffect(fx);
  ASSERT_NE(effect, nullptr);
  CVector out;
  v(*effect, 2)->evaluate(out, 0.0f, nullptr);
  EXPECT_NEAR(out.x, 2.0f, 1e-6f);
  // Forgetting a variable redirects references to it to a zero builtin of the same kind, so
  // "aimed" stays usable and its length drops from 2 to 0.
  effect->forgetVariable(effect->getVariable(1));
  v(*effect, 2)->evaluate(out, 0.0f, nullptr);
  EXPECT_EQ(out.length(), 0.0f);  // constantZeroFloat
  effect->forgetVariable(effect->getVariable(0));
  effect->getVariable(2);
  EXPECT_EQ(effect->getVariableIndex(builtinZeroOrient()), -5);
  EXPECT_EQ(effect->getVariableIndexByName("CONSTANTBLACKCOLOR"), -7);
  // A forgotten variable keeps its slot and its name, so the indices of the others do not move.
  EXPECT_EQ(effect->getVariableIndexByName("two"), 1);
  EXPECT_EQ(effect->getVariableIndexByName("missing"), -1);
}

TEST_F(VariableTest, OldOrientationCurvesHoldRadians) {
  SFxEffect fx;
  // In an effect of version 19 the curve value 1 means one radian. It passes through degrees and
  // back, hence the product of both factors in the exact comparison and the looser check against
  // 1.
  fx.version = 19;
  fx.variables = {fxOrientByTime("turning", fxConstantCurve(1.0f), fxConstantCurve(0.0f), fxConstantCurve(0.0f))};
  auto effect = loadEffect(fx);
  ASSERT_NE(effect, nullptr);
  CEulerAngles out;
  o(*effect, 0)->evaluate(out, 0.0f, nullptr);
  EXPECT_EQ(out.x, 57.295776f * 0.017453292f);
  EXPECT_NEAR(out.x, 1.0f, 1e-6f);
}

TEST_F(VariableTest, UnknownVariableTypeIsFatal) {
  SFxEffect fx;
  fx.variables = {fxFloatConstant("x", 1.0f)};
  // The type is overwritten after construction to get a number the loader does not know. Unlike a
  // bad reference, which returns null with a message, this ends the process, so loading runs
  // inside EXPECT_EXIT.
  fx.variables[0].type = 12;
  const std::string text = effectText(fx);
  EXPECT_EXIT(
      {
        String error;
        loadEffectText(text, error);
      },
      ::testing::ExitedWithCode(1), "PYROLUME - Out of memory");
}

}  // namespace
