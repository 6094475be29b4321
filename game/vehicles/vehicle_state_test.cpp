/*
 * Checks the driving state's frame conversions, merges and input filtering against values worked
 * out by hand. The quarter turn swaps the x and z axes with one sign change, so a transposed
 * matrix or a skipped conversion puts a value in the wrong component or flips its sign.
 */
#include "vehicles/vehicle_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void expectVector(const CVector& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

// A boat turned 90 degrees to the left about the up axis: its forward axis
// is world +x, its side axis world -z. The orientation's rows are the boat's
// axes in world coordinates.
CMatrix turnedQuarter() {
  // toBody multiplies by rows: world (1, 0, 0) meets only the 1 in the third row and gives body
  // (0, 0, 1). toWorld multiplies by columns: body (1, 0, 0) gives world (0, 0, -1).
  CMatrix o;
  o.m[0][0] = 0, o.m[0][1] = 0, o.m[0][2] = -1;
  o.m[1][0] = 0, o.m[1][1] = 1, o.m[1][2] = 0;
  o.m[2][0] = 1, o.m[2][1] = 0, o.m[2][2] = 0;
  return o;
}

}  // namespace

TEST(VehicleState, StartsAtRestWithIdentityOrientation) {
  const SVehicleState s(CVector(0, 0, -10), nullptr);
  EXPECT_EQ(s.mass, 100.0f);
  EXPECT_FLOAT_EQ(s.gravity, 32.174f);
  EXPECT_EQ(s.frame, eVehicleFrameCleared);
  // The flag starts at 0 although the frame starts as Cleared; clearAccumulators is what sets it
  // to 1.
  EXPECT_EQ(s.cleared, 0);
  expectVector(s.reference, 0, 0, -10);
  EXPECT_EQ(s.orientation.m[0][0], 1.0f);
  EXPECT_EQ(s.orientation.m[1][1], 1.0f);
  EXPECT_EQ(s.orientation.m[2][2], 1.0f);
  EXPECT_EQ(s.orientation.m[0][2], 0.0f);
}

TEST(VehicleState, VelocitiesDeriveTheOtherFrame) {
  SVehicleState s(CVector(0, 0, 0), nullptr);
  s.setOrientation(turnedQuarter());
  // Moving along world +x is moving forward.
  s.setVelocity(CVector(3, 0, 0));
  expectVector(s.localVelocity, 0, 0, 3);
  // Sliding to the boat's side (+x) is moving along world -z.
  s.setLocalVelocity(CVector(2, 0, 0));
  expectVector(s.velocity, 0, 0, -2);
  s.setAngularVelocity(CVector(1, 0, 0));
  expectVector(s.localAngularVelocity, 0, 0, 1);
  s.setLocalAngularVelocity(CVector(0, 0, 4));
  expectVector(s.angularVelocity, 4, 0, 0);
}

TEST(VehicleState, MergesMoveTheOtherFramesAccumulators) {
  SVehicleState s(CVector(0, 0, 0), nullptr);
  s.setOrientation(turnedQuarter());
  s.addLocalForce(CVector(0, 0, 5));  // forward: world +x
  s.addForce(CVector(0, 1, 0));
  s.addLocalTorque(CVector(0, 2, 0));
  EXPECT_EQ(s.frame, eVehicleFrameDirty);
  s.mergeToWorld();
  EXPECT_EQ(s.frame, eVehicleFrameWorld);
  // The local (0, 0, 5) becomes world (5, 0, 0) and joins the (0, 1, 0) already there. The torque
  // keeps its value because it lies along the axis of the turn.
  expectVector(s.force, 5, 1, 0);
  expectVector(s.torque, 0, 2, 0);
  expectVector(s.localForce, 0, 0, 0);
  // Merging into the frame already marked changes nothing.
  s.localForce = CVector(7, 7, 7);
  // Writing the field directly leaves the mark at World, so this merge returns at once;
  // addLocalForce would have made it Dirty and the sevens would have been added.
  s.mergeToWorld();
  expectVector(s.force, 5, 1, 0);
  // mergeToBody adds to the local sums, so sevens left here would turn the expected (0, 1, 5) into
  // (7, 8, 12).
  s.localForce = CVector(0, 0, 0);
  s.mergeToBody();
  EXPECT_EQ(s.frame, eVehicleFrameBody);
  expectVector(s.localForce, 0, 1, 5);
  expectVector(s.force, 0, 0, 0);
  s.clearAccumulators();
  EXPECT_EQ(s.cleared, 1);
  EXPECT_EQ(s.frame, eVehicleFrameCleared);
  expectVector(s.localForce, 0, 0, 0);
  expectVector(s.localTorque, 0, 0, 0);
}

TEST(VehicleState, PointVelocityAddsTheTurn) {
  SVehicleState s(CVector(0, 0, 0), nullptr);
  s.setLocalVelocity(CVector(0, 0, 10));
  s.setLocalAngularVelocity(CVector(0, 2, 0));
  // (0, 2, 0) x (0, 0, 6) = (12, 0, 0).
  expectVector(s.getLocalPointVelocity(CVector(0, 0, 6)), 12, 0, 10);
}

TEST(VehicleState, WritesWithNaNOrInfinityAreIgnored) {
  // One bad component is enough to refuse the whole vector; each case puts it on a different axis.
  const CVector bad[] = {CVector(kNaN, 0, 0), CVector(0, kInf, 0), CVector(0, 0, -kInf)};
  for (const CVector& v : bad) {
    SVehicleState s(CVector(0, 0, 0), nullptr);
    s.setPosition(CVector(1, 2, 3));
    s.setVelocity(CVector(1, 0, 0));
    s.setAngularVelocity(CVector(0, 1, 0));
    s.setPosition(v);
    s.setVelocity(v);
    s.setLocalVelocity(v);
    s.setAngularVelocity(v);
    s.setLocalAngularVelocity(v);
    s.addForce(v);
    s.addLocalForce(v);
    s.addTorque(v);
    s.addLocalTorque(v);
    expectVector(s.position, 1, 2, 3);
    expectVector(s.velocity, 1, 0, 0);
    // With the identity orientation both frames hold the same (1, 0, 0), so a setter that changed
    // only one of them would show.
    expectVector(s.localVelocity, 1, 0, 0);
    expectVector(s.angularVelocity, 0, 1, 0);
    expectVector(s.force, 0, 0, 0);
    expectVector(s.localTorque, 0, 0, 0);
    // A refused add must not mark the sums Dirty either.
    EXPECT_EQ(s.frame, eVehicleFrameCleared);
  }
}

TEST(VehicleState, OrientationMustBeOrthonormalAndFinite) {
  SVehicleState s(CVector(0, 0, 0), nullptr);
  CMatrix scaled = turnedQuarter();
  // The forward row now has length 2 but stays finite, so only the orthonormality test can refuse
  // it.
  scaled.m[2][0] = 2.0f;
  s.setOrientation(scaled);
  EXPECT_EQ(s.orientation.m[0][0], 1.0f);
  CMatrix nan = turnedQuarter();
  nan.m[1][1] = kNaN;
  s.setOrientation(nan);
  // A stored NaN would fail here. The quarter turn also has 1 in this place, so the next check,
  // where it has 0, proves that the identity stayed.
  EXPECT_EQ(s.orientation.m[1][1], 1.0f);
  EXPECT_EQ(s.orientation.m[0][0], 1.0f);
}
