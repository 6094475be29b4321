// Fuzz target: the navigation block of a set file (the bytes after its
// version word), read into the one navigation mesh. Input: a byte of query
// settings, a byte that picks polygons, then the block. After a successful
// read the mesh answers queries between polygon centres and beside them:
// the polygon under and nearest to a point, a path (flat and volume
// settings, with parts switched off and their terrain changed between
// searches), walls near a point and in a box, random and limited points
// inside polygons; then it is reset and cleared.
// A finding is a crash, a sanitizer report or any fatal error (the reader
// answers a damaged block with false).

#include <cstdint>

#include "ai/nav_mesh.h"
#include "base/core/string_utils.h"
#include "base/io/memory_stream.h"
#include "fuzz_support.h"

namespace {

const char* const kExpected[] = {nullptr};

CVector centreOf(CNavMesh& mesh, uint32_t pick) {
  if (mesh.polyCount() == 0) return CVector(float(pick % 50), 0.0f, float(pick % 70));
  return mesh.poly(static_cast<int32_t>(pick % uint32_t(mesh.polyCount()))).centre;
}

void queryMesh(CNavMesh& mesh, uint8_t settings, uint8_t pick) {
  const uint32_t mask = 1u + settings % 7u;
  const bool volume = (settings & 8) != 0;
  // Parts get names the queries can switch by.
  char name[16];
  for (int32_t p = 0; p < mesh.partCount() && p < 8; ++p) {
    std::snprintf(name, sizeof name, "part%d", p);
    mesh.part(p).nameHash = hashString(name);
  }
  for (int32_t round = 0; round < 3; ++round) {
    const CVector a = centreOf(mesh, pick + 7u * round);
    const CVector b = centreOf(mesh, pick * 3u + 11u * round + 1u);
    SNavQuery q;
    q.point = a + CVector(0.5f, 1.0f, -0.25f);
    q.terrainMask = mask;
    q.volumeMode = volume;
    mesh.query(q);
    mesh.findPolyAt(b, mask, volume);
    CVector moved, sideStart, sideEnd;
    mesh.findNearestPoly(a + CVector(30.0f, 0.0f, 30.0f), 50.0f, -1, mask, volume, &moved, &sideStart,
                         &sideEnd);
    SNavPath path;
    path.start = a;
    path.goal = b;
    path.query.terrainMask = mask;
    path.query.volumeMode = volume;
    path.agentRadius = float(settings >> 4);
    mesh.findPath(path);
    path.getLength();
    SNavWallQuery walls;
    walls.point = a;
    walls.radius = 10.0f;
    walls.terrainMask = mask;
    mesh.findNearestWall(walls);
    walls.boxMin = a - CVector(20.0f, 20.0f, 20.0f);
    walls.boxMax = a + CVector(20.0f, 20.0f, 20.0f);
    walls.results.clear();
    mesh.findWallsInBox(walls);
    CVector out, nearest;
    float distance = 0.0f;
    CNavMesh::nearestWallPoint(walls.results, a, 5.0f, nearest, distance);
    if (mesh.polyCount() > 0) {
      const SNavPoly& poly = mesh.poly(static_cast<int32_t>((pick + round) % uint32_t(mesh.polyCount())));
      mesh.randomPointInPoly(out, poly, 0.5f, (round & 1) != 0);
      mesh.limitPointToPoly(out, b, poly, 0.5f, (round & 1) == 0);
    }
    std::snprintf(name, sizeof name, "part%d", (pick + round) % 8);
    mesh.enablePartByName(name, round == 1);
    STerrainTypeInfo terrain;
    terrain.land = round & 1;
    terrain.sea = (round >> 1) & 1;
    terrain.air = settings & 1;
    std::snprintf(name, sizeof name, "part%d", (pick + 3 * round) % 8);
    mesh.setPartTerrainTypeByName(name, terrain);
  }
  mesh.rebuildChangedParts();
  mesh.recentPolys();
  mesh.memoryUsed();
  mesh.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 20) return 0;
  fuzz::g_expectedFatals = kExpected;
  static const uint8_t kNothing = 0;
  CInStreamMemory in(size > 2 ? data + 2 : &kNothing, static_cast<int32_t>(size - 2));
  CNavMesh& mesh = navMesh();
  if (mesh.loadBinary(in)) queryMesh(mesh, data[0], data[1]);
  mesh.clear();
  return 0;
}
