#pragma once

// The character course: a one-room portal set the character motion tests and
// the character benchmark walk on. Everything stands on a floor at height 0
// that spans x and z from -100 to 100; the room box reaches from 400 below
// to 60 above it so that falling characters stay inside the set.
//
// Features, each in its own lane of x (feet; ramps and edges run along +z):
//   walled room   x -50..-20, z -30..30: four walls 10 high facing inwards
//   30° ramp      x -10..10: rises from z 0 to z 20, flat top to z 40
//   70° face      x 20..30: rises from z 0 to height 10, flat top to z 20
//   2.9 drop      x 40..60, z -50..0: a block 2.9 high, its edge at z 0
//   3.0 drop      x 70..90, z -50..0: a block 3.0 high, its edge at z 0
//   10-foot ledge x 70..90, z 20..60: a block 10 high, its edge at z 20
// The lane x -100..-60 is open floor.

#include <vector>

#include "base/math/vector.h"
#include "set_writer.h"

namespace character_course {

constexpr float kRoomMinX = -50.0f, kRoomMaxX = -20.0f, kRoomMinZ = -30.0f, kRoomMaxZ = 30.0f;
constexpr float kWallHeight = 10.0f;
constexpr float kRampMinX = -10.0f, kRampMaxX = 10.0f, kRampStartZ = 0.0f, kRampEndZ = 20.0f, kRampTopEndZ = 40.0f;
constexpr float kRampDegrees = 30.0f;
constexpr float kSteepMinX = 20.0f, kSteepMaxX = 30.0f, kSteepStartZ = 0.0f, kSteepHeight = 10.0f, kSteepTopEndZ = 20.0f;
constexpr float kSteepDegrees = 70.0f;
constexpr float kDropLowMinX = 40.0f, kDropLowMaxX = 60.0f, kDropLowHeight = 2.9f;
constexpr float kDropHighMinX = 70.0f, kDropHighMaxX = 90.0f, kDropHighHeight = 3.0f;
constexpr float kDropStartZ = -50.0f, kDropEdgeZ = 0.0f;
constexpr float kLedgeMinX = 70.0f, kLedgeMaxX = 90.0f, kLedgeHeight = 10.0f, kLedgeStartZ = 20.0f, kLedgeEndZ = 60.0f;
constexpr float kOpenLaneX = -80.0f;

/// The course's triangles, front faces towards open space (three corners each).
std::vector<CVector> courseTriangles();
/// The set: one room with the course's mesh and collision tree, its BSP.
SSetDescription makeCharacterCourseSet();

}  // namespace character_course
