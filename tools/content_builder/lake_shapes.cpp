#include "lake_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "creature_content.h"
#include "lake_content.h"

namespace {

using creature_content::kLakeAlligatorX;
using creature_content::kLakeAlligatorZ;

// A round shape: a capsule (a segment swept by a radius; a disc when its
// ends meet) or, with rx and rz given, an ellipse round (ax, az).
struct SShape {
  float ax, az, bx, bz, r;
  float rx = 0.0f, rz = 0.0f;
};
constexpr SShape disc(float x, float z, float r) { return {x, z, x, z, r}; }
constexpr SShape capsule(float ax, float az, float bx, float bz, float r) { return {ax, az, bx, bz, r}; }
constexpr SShape ellipse(float x, float z, float rx, float rz) { return {x, z, x, z, 0.0f, rx, rz}; }

// Feet inside the shape (negative outside): exact for a capsule; for an
// ellipse its radius along the nearer axis times the share of the way in.
float inside(const SShape& s, float x, float z) {
  if (s.rx > 0.0f) {
    const float dx = (x - s.ax) / s.rx, dz = (z - s.az) / s.rz;
    return (1.0f - std::sqrt(dx * dx + dz * dz)) * std::min(s.rx, s.rz);
  }
  const float ux = s.bx - s.ax, uz = s.bz - s.az;
  const float length2 = ux * ux + uz * uz;
  float t = length2 > 0.0f ? ((x - s.ax) * ux + (z - s.az) * uz) / length2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return s.r - std::hypot(x - (s.ax + t * ux), z - (s.az + t * uz));
}

// Feet inside an axis-aligned rectangle (negative outside, exact both
// ways).
float insideRect(float minX, float minZ, float maxX, float maxZ, float x, float z) {
  const float dx = std::max({minX - x, 0.0f, x - maxX});
  const float dz = std::max({minZ - z, 0.0f, z - maxZ});
  if (dx > 0.0f || dz > 0.0f) return -std::sqrt(dx * dx + dz * dz);
  return std::min({x - minX, maxX - x, z - minZ, maxZ - z});
}

// The landing's ground on every lake: the yard but for its lake tiles
// (x 20..60, z -20..40), and the house.
struct SRect {
  float minX, minZ, maxX, maxZ;
};
constexpr SRect kLanding[] = {
    {-60.0f, -20.0f, 20.0f, 80.0f},
    {20.0f, 40.0f, 60.0f, 80.0f},
    {-20.0f, 80.0f, 20.0f, 110.0f},
};

struct SLake {
  const char* key;
  std::vector<SShape> water;  ///< empty: the whole frame
  std::vector<SShape> land;
  /// The land's band inside the frame's edges, feet: its mean depth and
  /// how far its line winds either side of it (0 for the first lake's
  /// straight shore).
  float shoreBand, shoreWinding;
  SLakeDepths depths;
  SLakePoint alligator;
  std::vector<SLakeLandmark> landmarks;
};

// Each lake as a player of the real one would expect it (all keep the
// landing's water out from the dock, the NPCs' spots and the duck's
// circle):
const std::vector<SLake>& lakes() {
  static const std::vector<SLake> table = {
      // The border reservoir: the open rectangle round the landing.
      {"AMISTAD", {}, {}, 0.0f, 0.0f, {4.0f, kLakeFishWaterDepth, 120.0f}, {kLakeAlligatorX, kLakeAlligatorZ},
       {{"the east shore", 380.0f, 0.0f},
        {"the alligator's cove", kLakeAlligatorX, kLakeAlligatorZ},
        {"the north-west corner", -190.0f, 470.0f},
        {"the south-west bay", -190.0f, -190.0f}}},
      // A deep, clear mountain reservoir of many wooded islands, its
      // corners rounded off and a point from the east shore.
      {"OUACHITA",
       {},
       {disc(-110.0f, -130.0f, 50.0f), disc(300.0f, 120.0f, 42.0f), disc(260.0f, 340.0f, 50.0f),
        disc(-100.0f, 440.0f, 35.0f), disc(350.0f, -190.0f, 40.0f), disc(-240.0f, -240.0f, 90.0f),
        disc(440.0f, -240.0f, 80.0f), disc(-240.0f, 520.0f, 80.0f), disc(440.0f, 250.0f, 50.0f)},
       22.0f, 18.0f, {6.0f, 26.0f, 100.0f},
       {385.0f, 460.0f},
       {{"the east shore", 370.0f, 0.0f},
        {"Big Timber Island", 250.0f, 260.0f},
        {"the twin islands", -40.0f, -180.0f},
        {"the alligator's cove", 385.0f, 460.0f}}},
      // The timbered Texas reservoir: long coves between fingers of land
      // from every shore, shallow and warm.
      {"FORK",
       {},
       {capsule(440.0f, 250.0f, 290.0f, 240.0f, 28.0f), capsule(-240.0f, 150.0f, -120.0f, 150.0f, 25.0f),
        capsule(-240.0f, -100.0f, -110.0f, -90.0f, 28.0f), capsule(200.0f, -240.0f, 200.0f, -185.0f, 25.0f),
        capsule(-60.0f, 520.0f, -50.0f, 440.0f, 25.0f), capsule(440.0f, 380.0f, 350.0f, 370.0f, 25.0f)},
       24.0f, 20.0f, {3.0f, 18.0f, 90.0f},
       {380.0f, 312.0f},
       {{"the east shore", 370.0f, 0.0f},
        {"Cedar Cove", 360.0f, 312.0f},
        {"the north bay", 120.0f, 470.0f},
        {"Timber Point", 250.0f, 190.0f}}},
      // A river lake: the channel out from the dock bends north round the
      // landing's west, east again along the north and ends in the upper
      // reach; a creek arm runs north from the channel.
      {"WYLIE",
       {capsule(370.0f, -35.0f, -160.0f, -20.0f, 95.0f), capsule(-160.0f, -20.0f, -150.0f, 300.0f, 95.0f),
        capsule(-150.0f, 300.0f, 70.0f, 440.0f, 85.0f), capsule(70.0f, 440.0f, 400.0f, 470.0f, 70.0f),
        capsule(170.0f, -35.0f, 165.0f, 150.0f, 85.0f)},
       {},
       20.0f, 16.0f, {5.0f, 24.0f, 70.0f},
       {380.0f, 465.0f},
       {{"the channel's end", 370.0f, 0.0f},
        {"the upper reach", 300.0f, 460.0f},
        {"the creek arm", 170.0f, 180.0f},
        {"the west bend", -180.0f, 130.0f}}},
      // The broad Tennessee River impoundment: wide, shallow grass flats
      // with a long point from the east shore and its corners rounded.
      {"GUNTERSVILLE",
       {},
       {capsule(440.0f, 290.0f, 260.0f, 290.0f, 60.0f), disc(-240.0f, 520.0f, 170.0f), disc(440.0f, -240.0f, 110.0f),
        disc(-240.0f, -240.0f, 120.0f)},
       22.0f, 18.0f, {2.5f, 12.0f, 140.0f},
       {400.0f, 470.0f},
       {{"the east flats", 370.0f, 0.0f},
        {"off the town point", 180.0f, 290.0f},
        {"the upper flats", 240.0f, 440.0f},
        {"the south flats", 30.0f, -190.0f}}},
      // The big northern lake: deep and cold, a long island up its middle
      // and its south and north-west shores drawn in.
      {"CHAMPLAIN",
       {},
       {capsule(280.0f, 210.0f, 300.0f, 400.0f, 45.0f), capsule(-240.0f, 380.0f, -240.0f, 520.0f, 60.0f),
        capsule(-240.0f, -240.0f, -60.0f, -240.0f, 70.0f)},
       24.0f, 18.0f, {6.0f, 30.0f, 110.0f},
       {390.0f, 470.0f},
       {{"the east shore", 370.0f, 0.0f},
        {"Grand Isle", 220.0f, 300.0f},
        {"the east channel", 390.0f, 300.0f},
        {"the south bay", 150.0f, -190.0f}}},
      // A wide, shallow lake long from east to west, its shores one round
      // sweep but for a point from the south shore, two shoal islands off
      // its east end.
      {"ONEIDA",
       {ellipse(100.0f, 160.0f, 360.0f, 340.0f)},
       {disc(320.0f, 130.0f, 25.0f), disc(360.0f, 260.0f, 20.0f), capsule(-60.0f, -240.0f, -40.0f, -110.0f, 30.0f)},
       15.0f, 12.0f, {3.0f, 14.0f, 150.0f},
       {300.0f, 350.0f},
       {{"the east end", 370.0f, 0.0f},
        {"the shoal islands", 340.0f, 200.0f},
        {"the north shore", 100.0f, 380.0f},
        {"the south shore", 160.0f, -130.0f}}},
      // A Tennessee River reservoir: a wide main channel east to west and
      // creek arms north off it.
      {"PICKWICK",
       {capsule(-250.0f, -20.0f, 450.0f, -20.0f, 110.0f), capsule(160.0f, -20.0f, 170.0f, 200.0f, 85.0f),
        capsule(-150.0f, 40.0f, -140.0f, 330.0f, 85.0f), capsule(-140.0f, 330.0f, 70.0f, 440.0f, 75.0f),
        capsule(170.0f, 150.0f, 300.0f, 250.0f, 55.0f)},
       {},
       20.0f, 16.0f, {5.0f, 26.0f, 80.0f},
       {300.0f, 250.0f},
       {{"the dam", 370.0f, 0.0f},
        {"Yellow Creek", 270.0f, 220.0f},
        {"the north creek", 10.0f, 430.0f},
        {"the west creek", -150.0f, 180.0f}}},
      // The round, shallow Florida lake with a big island.
      {"LAKE_TOHO",
       {disc(110.0f, 140.0f, 345.0f)},
       {disc(260.0f, 280.0f, 80.0f)},
       15.0f, 12.0f, {2.5f, 10.0f, 120.0f},
       {340.0f, 380.0f},
       {{"the east shore", 370.0f, 0.0f},
        {"the big island", 170.0f, 340.0f},
        {"the north shore", 40.0f, 440.0f},
        {"the south shore", 150.0f, -150.0f}}},
      // The deep, clear Ozark reservoir: steep banks and long winding
      // coves between the ridges.
      {"TABLE_ROCK_LAKE",
       {},
       {capsule(440.0f, 120.0f, 300.0f, 130.0f, 30.0f), capsule(440.0f, 330.0f, 320.0f, 300.0f, 30.0f),
        capsule(-240.0f, 180.0f, -110.0f, 160.0f, 25.0f), capsule(100.0f, -240.0f, 120.0f, -170.0f, 30.0f),
        capsule(-120.0f, 520.0f, -90.0f, 430.0f, 30.0f), capsule(-240.0f, -60.0f, -120.0f, -80.0f, 25.0f)},
       24.0f, 20.0f, {8.0f, 32.0f, 60.0f},
       {390.0f, 225.0f},
       {{"the east arm", 370.0f, 0.0f},
        {"the dam's cove", 380.0f, 220.0f},
        {"the north-west hollow", -190.0f, 300.0f},
        {"the ridge's end", 260.0f, 70.0f}}},
  };
  return table;
}

const SLake& lakeAt(int32_t lake) {
  const std::vector<SLake>& table = lakes();
  return table[size_t(std::clamp(lake, 0, int32_t(table.size()) - 1))];
}

}  // namespace

const char* lakeKey(int32_t lake) { return lakeAt(lake).key; }

int32_t lakeOfLevel(const std::string& level) {
  int32_t best = -1;
  size_t bestLength = 0;
  for (int32_t i = 0; i < int32_t(lakes().size()); ++i) {
    const size_t n = std::strlen(lakes()[size_t(i)].key);
    if (n > bestLength && level.compare(0, n, lakes()[size_t(i)].key) == 0) {
      best = i;
      bestLength = n;
    }
  }
  return best;
}

SLakeDepths lakeDepths(int32_t lake) { return lakeAt(lake).depths; }

bool isLandingGround(float x, float z) {
  for (const SRect& r : kLanding) {
    if (x > r.minX && x < r.maxX && z > r.minZ && z < r.maxZ) return true;
  }
  return false;
}

float distanceToLanding(float x, float z) {
  float d = 1e30f;
  for (const SRect& r : kLanding) d = std::min(d, std::max(-insideRect(r.minX, r.minZ, r.maxX, r.maxZ, x, z), 0.0f));
  return d;
}

// The winding shore's band at s feet along an edge of the frame: two
// sines of the lake's own phases (from its key), so that every build winds
// it the same way.
float shoreBandAt(const SLake& l, int32_t edge, float s) {
  uint32_t hash = 2166136261u;
  for (const char* c = l.key; *c != 0; ++c) hash = (hash ^ uint8_t(*c)) * 16777619u;
  const float phase = float((hash >> (8 * edge)) % 628u) / 100.0f;
  return l.shoreBand + l.shoreWinding * (0.6f * std::sin(s / 70.0f + phase) + 0.4f * std::sin(s / 29.0f - 2.0f * phase));
}

float lakeShoreDistance(int32_t lake, float x, float z) {
  const SLake& l = lakeAt(lake);
  float d = insideRect(kLakeFrameMinX, kLakeFrameMinZ, kLakeFrameMaxX, kLakeFrameMaxZ, x, z);
  if (l.shoreBand > 0.0f) {
    d = std::min({x - kLakeFrameMinX - shoreBandAt(l, 0, z), kLakeFrameMaxX - x - shoreBandAt(l, 1, z),
                  z - kLakeFrameMinZ - shoreBandAt(l, 2, x), kLakeFrameMaxZ - z - shoreBandAt(l, 3, x)});
  }
  if (!l.water.empty()) {
    float deepest = -1e30f;
    for (const SShape& s : l.water) deepest = std::max(deepest, inside(s, x, z));
    d = std::min(d, deepest);
  }
  for (const SShape& s : l.land) d = std::min(d, -inside(s, x, z));
  for (const SRect& r : kLanding) d = std::min(d, -insideRect(r.minX, r.minZ, r.maxX, r.maxZ, x, z));
  return d;
}

bool isLakeWater(int32_t lake, float x, float z) { return lakeShoreDistance(lake, x, z) > 0.0f; }

SLakePoint lakeAlligatorPlace(int32_t lake) { return lakeAt(lake).alligator; }

std::vector<SLakeLandmark> lakeLandmarks(int32_t lake) { return lakeAt(lake).landmarks; }

SLakePoint fitLakePlace(int32_t lake, float x, float z, float clearance, const std::vector<SLakePoint>& taken) {
  if (lakeShoreDistance(lake, x, z) >= clearance) return {x, z};
  // The water's points on a 10-foot lattice as far out as the lake allows
  // up to the clearance, then the one farthest from the places taken (the
  // nearest to (x, z) among equals).
  constexpr float kStep = 10.0f;
  float reach = 0.0f;
  for (float pz = kLakeFrameMinZ; pz <= kLakeFrameMaxZ; pz += kStep)
    for (float px = kLakeFrameMinX; px <= kLakeFrameMaxX; px += kStep)
      reach = std::max(reach, std::min(clearance, lakeShoreDistance(lake, px, pz)));
  SLakePoint best{x, z};
  float bestApart = -1.0f, bestNear = 1e30f;
  for (float pz = kLakeFrameMinZ; pz <= kLakeFrameMaxZ; pz += kStep) {
    for (float px = kLakeFrameMinX; px <= kLakeFrameMaxX; px += kStep) {
      if (lakeShoreDistance(lake, px, pz) < reach) continue;
      float apart = 1e30f;
      for (const SLakePoint& t : taken) apart = std::min(apart, std::hypot(px - t.x, pz - t.z));
      const float near = std::hypot(px - x, pz - z);
      if (apart > bestApart + 0.01f || (std::fabs(apart - bestApart) <= 0.01f && near < bestNear)) {
        best = {px, pz};
        bestApart = apart;
        bestNear = near;
      }
    }
  }
  return best;
}
