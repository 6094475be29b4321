// Fuzz target: set files (".bst", portal sets), read from memory into the
// one portal set. The first byte picks, then a little-endian word gives the
// size of the set file and the rest is its water's wave-frame file (".wdf"):
//   bit 0 set  the reader is given the stream's length (as a package chunk
//              does) instead of measuring the stream
//   bit 1 set  the set is read as "fuzz.bst", so that a set with water reads
//              the wave frames written as "sets\fuzz.wdf"; else it is read
//              without a name (and without its water's file)
// After a successful read the set answers what the level asks of it: the
// room of points inside and around every room, segments and spheres through
// the rooms against the BSP and the collision trees, the ground under the
// room centres, neighbour and visibility questions for every pair, the
// nearest probe, room distances, parts switched off and on, doorways
// blocked, a frame's update and the memory report; then it is unloaded.
// Without a device, a material the set embeds is its body alone.
// A finding is a crash, a sanitizer report or a fatal error other than the
// mesh and material loaders' stops on their own damaged blocks and the
// visibility queries' stop on the all-outdoor flag (run with
// -detect_leaks=0: what a refused block leaves behind is the fatal error's to
// free, which ends the process).

#include <algorithm>
#include <cstdint>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "collision/collision_query.h"
#include "fuzz_support.h"
#include "render/material_cache.h"
#include "world/portal_set.h"

namespace {

const char* const kExpected[] = {
    // The mesh and material loaders the set hands its blocks to.
    "CMesh::loadHeader - *",
    "CRenderPacket::loadBinary - *",
    "CRenderPacket::loadData - *",
    "CRenderPacket::getVertexSize - *",
    "Unable to find vertex description",
    "CMorphTarget::loadHeader - *",
    "CMorphTarget::loadData - *",
    "CMorphTarget::setMorphCount - -*",
    "CMaterialCache::readMaterial - *",
    "The material '*",
    "Unexpected end of material data reading the *",
    "Material texture count of *",
    "Material transform count of *",
    "Material variable count of *",
    "Material variable value count of *",
    "Wrong material version *",
    "Material texture file name '*",
    "Material texture stage *",
    "Damaged texture transform *",
    // The texture transforms' own version checks.
    "Invalid C2DTransform version *",
    "Wrong CWaveformControl binary version",
    "Corrupt skipping asset build dependency list",
    // A set that sets the flag cannot be asked about visibility.
    "You should not use the largeAllOutdoorSetFlag without defining USE_ALL_OUTDOOR_PVS!",
    nullptr,
};

void emptyMaterialCache() {
  while (CMaterialCache::getCount() > 0) {
    CMaterialGen3* material = CMaterialCache::getCachedMaterial(CMaterialCache::getCount() - 1);
    material->references = 1;
    CMaterialCache::removeReference(material);
  }
}

void querySet(CPortalSet& set, uint8_t seed) {
  const int32_t rooms = set.roomCount < 32 ? set.roomCount : 32;
  for (int32_t i = 0; i < rooms; ++i) {
    const CRoom* room = set.getRoom(i);
    if (room == nullptr) continue;
    const CVector low = room->bounds.min;
    const CVector high = room->bounds.max;
    const CVector centre((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f);
    set.findRoomForPoint(centre);
    set.findRoomForPoint(high + CVector(1.0f, 1.0f, 1.0f));
    set.getGroundHeight(centre.x, high.y + 1.0f, centre.z);
    CCollisionInfo segment;
    segment.setSegment(CVector(low.x - 1.0f, centre.y, low.z - 1.0f),
                       CVector(high.x + 1.0f, low.y, high.z + 1.0f));
    set.collide(segment);
    CCollisionInfo sphere;
    sphere.setSphere(centre, float(1 + seed % 8));
    set.collide(sphere);
    set.findNearestLightingProbe(centre, i);
    set.findNearestLightingProbe(centre, -1);
    for (int32_t j = 0; j < rooms; ++j) {
      set.isNeighbour(i, j);
      set.areRoomsMutuallyVisible(i, j);
    }
    set.getRoomCost(i);
    if (i == seed % rooms) set.computeRoomDistances(centre);
  }
  if (rooms > 0) {
    CRoom* room = set.getRoom(seed % rooms);
    room->enablePart("door", 0);
    room->enablePart("door", 1);
  }
  for (int32_t d = 0; d < set.getDoorwayCount() && d < 8; ++d) set.setDoorwayBlocker(d, (seed >> d) & 1);
  set.findRoomByName("hall");
  set.findLightByName("lamp");
  set.getMaxVisibleCost();
  set.resetRoomDistances();
  set.update(0.1f);
  String report;
  set.printMemoryReport(report, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 21) return 0;
  static const bool started = [] {
    fuzz::enterScratchFolder("fuzz_set");
    return true;
  }();
  (void)started;
  fuzz::g_expectedFatals = kExpected;
  static const uint8_t kNothing = 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  const size_t first = std::min<size_t>(fuzz::takeWord(data, size), size);
  const bool named = (mode & 2) != 0;
  if (named && !fuzz::writeScratchFile("sets/fuzz.wdf", data + first, size - first)) return 0;
  CInStreamMemory in(first > 0 ? data : &kNothing, static_cast<int32_t>(first));
  String error;
  try {
    const int64_t length = (mode & 1) != 0 ? static_cast<int64_t>(first) : -1;
    if (gPortalSet->loadFromStream(in, named ? "fuzz.bst" : nullptr, error, length)) querySet(*gPortalSet, mode);
  } catch (const fuzz::SExpectedFatal&) {
  }
  gPortalSet->unload();
  emptyMaterialCache();
  return 0;
}
