#include "vehicles/vehicle_state.h"

#include <gtest/gtest.h>

TEST(VehicleState, StartsAtRestWithIdentityOrientation) {
  const SVehicleState s(CVector(0, 0, -10), nullptr);
  EXPECT_EQ(s.mass, 100.0f);
  EXPECT_FLOAT_EQ(s.gravity, 32.174f);
  EXPECT_EQ(s.frame, eVehicleFrameCleared);
  EXPECT_EQ(s.orientation.m[1][1], 1.0f);
}
