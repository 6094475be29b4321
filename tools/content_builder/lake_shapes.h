#pragma once

// The career's ten lakes, each its own water: a shoreline, islands and
// points, its depths, where its alligator keeps and the landmarks a player
// finds on it. Every lake lies in the same frame as the first one: the
// yard, the house and the dock at the origin (the landing, the same on
// every lake), the water inside the rectangle kLakeFrameMin..kLakeFrameMax
// with land beyond it. Inside the rectangle a lake is the water of its
// shapes (their union; the whole rectangle when it has none) less its
// land shapes (islands, points, the fingers between coves) and the yard's
// and the house's ground.
//
// Every lake keeps water where the landing's content stands on all of
// them: out from the dock along +x (the boat race's gates, the crates,
// the tournament's second dock), round the NPC anglers' three spots and
// their spawners, and the duck's circle west of the yard (checked by the
// content's tests on every lake level).
//
// Feet, x and z; the first lake (index 0) is the rectangle with the yard
// and the house as its only land.

#include <cstdint>
#include <string>
#include <vector>

/// The lakes in career order, as the levels list names them.
constexpr int32_t kLakeCount = 10;
/// The lake's key ("AMISTAD" ... "TABLE_ROCK_LAKE"), which names its set
/// and starts its levels' names.
const char* lakeKey(int32_t lake);
/// The lake a level plays on: the longest key its name starts with; -1 for
/// another name.
int32_t lakeOfLevel(const std::string& level);

/// The frame every lake's water lies in, and the land beyond it to the
/// set's edge.
constexpr float kLakeFrameMinX = -240.0f;
constexpr float kLakeFrameMaxX = 440.0f;
constexpr float kLakeFrameMinZ = -240.0f;
constexpr float kLakeFrameMaxZ = 520.0f;

/// A lake's depths: kShoreDepth at every shore, falling smoothly to
/// openDepth slopeRun feet out.
struct SLakeDepths {
  float shoreDepth, openDepth, slopeRun;
};
SLakeDepths lakeDepths(int32_t lake);

/// Signed feet from (x, z) to the lake's shore: positive on the water (how
/// far the nearest land is), negative on land (how far back from the
/// water). Exact for the rectangle, the landing and the land shapes; for a
/// lake of water shapes, inside them the depth into the deepest one.
float lakeShoreDistance(int32_t lake, float x, float z);
/// True where the lake has water.
bool isLakeWater(int32_t lake, float x, float z);
/// True on the yard's and the house's ground (the landing): land on every
/// lake, drawn by the yard's own tiles.
bool isLandingGround(float x, float z);
/// Feet from (x, z) to the landing's ground (0 on it).
float distanceToLanding(float x, float z);

/// Where the lake's alligator keeps, a cove of its own.
struct SLakePoint {
  float x, z;
};
SLakePoint lakeAlligatorPlace(int32_t lake);

/// A landmark on a lake's water, named as the player is told he found it.
struct SLakeLandmark {
  const char* name;
  float x, z;
};
/// The lake's landmarks (three or four), each out on its water; the first
/// lies straight out from the dock along the boat's heading, at the far
/// end of the water ahead.
std::vector<SLakeLandmark> lakeLandmarks(int32_t lake);

/// Where a place of the open water lands on a lake: (x, z) itself when it
/// lies `clearance` feet from the shore, else the water point at least
/// that far out (or as far out as the lake allows) that lies farthest from
/// `taken` (places already used), so that the places spread over the
/// lake's water. The same on every build.
SLakePoint fitLakePlace(int32_t lake, float x, float z, float clearance, const std::vector<SLakePoint>& taken);
