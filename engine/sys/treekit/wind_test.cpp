/*
 * Checks the wind through its public calls: loading good and damaged settings, the bend of the
 * matrices against hand-computed angles, and which parts of the state an Advance touches. Most
 * expectations are taken at time 0, where the frequencies drop out and only the phase offsets
 * remain. The state is rebuilt by Advance, so the tests set strength and direction first and read
 * the matrices and angles afterwards.
 */
#include "treekit/wind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "treekit_writer/treekit_writer.h"

namespace {

using treekit_writer::EWindDamage;
using treekit_writer::SWindFile;

constexpr double kRadians = 3.14159265358979 / 180.0;

// Row vector (x, y, z) times matrix m.
void apply(const float* m, const float in[3], float out[3]) {
  // The fourth row is left out, which loses nothing because recompute writes its translation as
  // zero.
  for (int32_t c = 0; c < 3; ++c) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c];
}

bool load(CArborWind& wind, const std::string& text) {
  // Passes the explicit size, so a zero byte inside the string reaches the loader instead of
  // ending the text.
  return wind.LoadFromText(text.data(), static_cast<int32_t>(text.size()));
}

TEST(WindTest, SettingsTextSetsTheCounts) {
  SWindFile file;
  file.numWindMatrices = 3;
  file.numLeafAngles = 5;
  CArborWind wind;
  ASSERT_TRUE(load(wind, treekit_writer::writeWind(file))) << wind.LastError();
  EXPECT_EQ(wind.GetNumWindMatrices(), 3);
  EXPECT_EQ(wind.GetNumLeafAngles(), 5);
  EXPECT_NE(wind.GetWindMatrix(2), nullptr);
  // Index 3 is inside the storage of 16 but past the loaded count, and the count is what decides.
  EXPECT_EQ(wind.GetWindMatrix(3), nullptr);
  EXPECT_EQ(wind.GetWindMatrix(-1), nullptr);
}

TEST(WindTest, DamagedSettingsFailWholeAndLeaveTheWindAsItWas) {
  SWindFile file;
  // Nine differs from the default of 6, so a count applied before the load failed would show in
  // the check below.
  file.numWindMatrices = 9;
  const EWindDamage damages[] = {EWindDamage::eNoVersion, EWindDamage::eUnknownKey, EWindDamage::eOutOfRange,
                                 EWindDamage::eMalformed};
  for (const EWindDamage damage : damages) {
    CArborWind wind;
    EXPECT_FALSE(load(wind, treekit_writer::writeDamagedWind(file, damage))) << static_cast<int>(damage);
    EXPECT_STRNE(wind.LastError(), "");
    EXPECT_EQ(wind.GetNumWindMatrices(), 6);  // the defaults stay
  }
  CArborWind wind;
  // The length of 29 is 12 bytes for the version line, 15 for the setting, the zero byte and the
  // last newline. Without it the string would end at the zero and the text would be valid.
  const std::string withZero("ArborWind 1\nNumLeafAngles 4\0\n", 29);
  EXPECT_FALSE(load(wind, withZero));
  EXPECT_FALSE(wind.LoadFromText(nullptr, 4));
}

TEST(WindTest, MatricesBendUpTowardTheWindByTheSettingsAngle) {
  // At time 0 matrix 0 bends by strength x (BendAngle x 0.75 + GustAngle x
  // sin 0) = 0.5 x 9 = 4.5 degrees; matrix 1 of 4 by 0.5 x (12 x (0.75 +
  // 0.25 sin 90) + 4 sin 180) = 6 degrees.
  struct SCase {
    float direction[3];
    int32_t matrix;
    double degrees;
  };
  // The third case has a height of 5 that must be ignored: the horizontal length is 5, giving the
  // direction (-0.6, 0, 0.8).
  const SCase cases[] = {{{1, 0, 0}, 0, 4.5}, {{0, 0, 1}, 0, 4.5}, {{-3, 5, 4}, 1, 6.0}};
  for (const SCase& c : cases) {
    CArborWind wind;
    ASSERT_TRUE(load(wind, "ArborWind 1\nNumWindMatrices 4\n"));
    wind.SetStrength(0.5f);
    wind.SetDirection(c.direction);
    const float camera[3] = {0, 0, 1};
    wind.Advance(0.0f, true, false, camera);
    const double length = std::sqrt(c.direction[0] * c.direction[0] + c.direction[2] * c.direction[2]);
    const float up[3] = {0, 1, 0};
    float bent[3];
    apply(wind.GetWindMatrix(c.matrix), up, bent);
    const double angle = c.degrees * kRadians;
    EXPECT_NEAR(bent[0], std::sin(angle) * c.direction[0] / length, 1e-5);
    EXPECT_NEAR(bent[1], std::cos(angle), 1e-5);
    EXPECT_NEAR(bent[2], std::sin(angle) * c.direction[2] / length, 1e-5);
    // The axis (horizontal, across the wind) is left where it is.
    const float across[3] = {static_cast<float>(c.direction[2] / length), 0, static_cast<float>(-c.direction[0] / length)};
    float kept[3];
    apply(wind.GetWindMatrix(c.matrix), across, kept);
    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(kept[k], across[k], 1e-6);
    EXPECT_EQ(wind.GetWindMatrix(c.matrix)[15], 1.0f);
  }
}

TEST(WindTest, CalmWindIsIdentityAndLeafAnglesFollowTheirWaves) {
  CArborWind wind;
  ASSERT_TRUE(load(wind, "ArborWind 1\nNumLeafAngles 4\nLeafRockAngle 10\nLeafRustleAngle 6\n"));
  const float camera[3] = {0, 0, 1};
  wind.Advance(3.7f, true, false, camera);
  for (int32_t i = 0; i < wind.GetNumWindMatrices(); ++i) {
    // Indices 0, 5, 10 and 15 are the diagonal. At strength 0 the angle is zero whatever the time,
    // hence the arbitrary 3.7.
    for (int32_t k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(wind.GetWindMatrix(i)[k], k % 5 == 0 ? 1.0f : 0.0f);
  }
  wind.SetStrength(2.0f);  // clamped to 1
  EXPECT_EQ(wind.GetStrength(), 1.0f);
  // Matrices only: the angle lists keep their calm zeros.
  wind.Advance(0.0f, true, true, camera);
  // Angle 1 is the telling one: a recompute at this strength and time would make it 10 sin 90 =
  // 10, whereas angle 0 would be 0 either way.
  EXPECT_EQ(wind.GetLeafAngles1()[1], 0.0f);
  // Element 4 is the x part of the bent +y axis; the default direction is +x and the bend is 12 x
  // 0.75 = 9 degrees.
  EXPECT_NEAR(wind.GetWindMatrix(0)[4], std::sin(9.0 * kRadians), 1e-5);
  // No update: only the time moves.
  wind.Advance(0.25f, false, false, camera);
  EXPECT_EQ(wind.GetTime(), 0.25f);
  EXPECT_EQ(wind.GetLeafAngles1()[1], 0.0f);
  wind.Advance(0.0f, true, false, camera);
  // Rock j = 10 sin(2 pi j / 4), rustle j = 6 cos(2 pi j / 4).
  const double rock[4] = {0, 10, 0, -10};
  const double rustle[4] = {6, 0, -6, 0};
  for (int32_t j = 0; j < 4; ++j) {
    // The tolerance is needed because the single-precision two pi leaves a tiny remainder where
    // the sine should be 0, as at j = 2.
    EXPECT_NEAR(wind.GetLeafAngles1()[j], rock[j], 1e-5);
    EXPECT_NEAR(wind.GetLeafAngles2()[j], rustle[j], 1e-5);
  }
  // Equal inputs, equal state.
  CArborWind other;
  ASSERT_TRUE(load(other, "ArborWind 1\nNumLeafAngles 4\nLeafRockAngle 10\nLeafRustleAngle 6\n"));
  other.SetStrength(1.0f);
  other.Advance(0.0f, true, false, camera);
  // Exact equality holds although this wind never went through the earlier Advance calls, because
  // recompute uses no previous result.
  for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(other.GetLeafAngles1()[j], wind.GetLeafAngles1()[j]);
}

}  // namespace
