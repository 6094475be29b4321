/*
 * Builds a small two-room set in memory and loads it into gPortalSet by writing the description to
 * bytes and reading those back as a stream. The floor helpers give a room a drawn mesh and a
 * collision tree of the same shape. Rooms, lights, probes, doorways and brushes refer to one
 * another by index, so their order in the vectors matters. Tests rely on these indices and
 * coordinates, and a changed value here changes their expected numbers.
 */
#include "world/portal_set_test_util.h"

#include <filesystem>
#include <fstream>

#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "bvt_writer/bvt_writer.h"
#include "world/portal_set.h"

// Corners 0 to 3 are (x0, z0), (x1, z0), (x0, z1) and (x1, z1); the two triangles share the
// diagonal 1-2. With x0 < x1 and z0 < z1, the cross product of their edges points up.
SSetMeshDesc makeFloorMesh(float x0, float x1, float z0, float z1, float y) {
  const std::vector<CVector> positions = {CVector(x0, y, z0), CVector(x1, y, z0),
                                          CVector(x0, y, z1), CVector(x1, y, z1)};
  return makeTriangleMesh(positions, {0, 2, 1, 1, 2, 3});
}

// The same two triangles in the same winding as makeFloorMesh, so equal arguments make collision
// and drawing coincide.
std::vector<uint8_t> makeFloorTree(float x0, float x1, float z0, float z1, float y) {
  SBvtSoupTriangle a{{CVector(x0, y, z0), CVector(x0, y, z1), CVector(x1, y, z0)}, 0, 0};
  SBvtSoupTriangle b{{CVector(x1, y, z0), CVector(x0, y, z1), CVector(x1, y, z1)}, 0, 0};
  return writeBvtBlock({a, b});
}

// The hall fills x 0 to 10 and the yard x 10 to 20; they touch at x = 10, where the doorway
// stands.
SSetDescription makeTwoRoomSet() {
  SSetDescription set;
  set.levelInitWord = 77;
  set.levelFlag = true;
  set.ambientColor[0] = 0.25f;
  set.ambientColor[1] = 0.5f;
  set.ambientColor[2] = 0.75f;
  set.outdoorAmbientColor[0] = 0.1f;
  set.fogEnabled = true;
  set.fogColor[0] = 10;
  set.fogColor[1] = 20;
  set.fogColor[2] = 30;
  set.fogBegin = 5.0f;
  set.fogEnd = 500.0f;
  set.fogMaximum = 0.5f;
  set.waterMaterialName = "lakewater";
  set.sky.layers = {makeSkyLayer(1, "dome.tga"), makeSkyLayer(2, "sun.tga"),
                    makeSkyLayer(3, "cloud.tga"), makeSkyLayer(4, ""),
                    makeSkyLayer(5, "hill.tga"), makeSkyLayer(0, "")};
  set.dependencies = {"sets\\two.max", "textures\\floor.tga"};

  SSetRoomDesc hall;
  hall.name = "hall";
  hall.textures[0].name = "hall_light.tga";
  hall.extraTextures.push_back(SSetTextureDesc{"hall_extra.tga", 0, 0, {}});
  hall.probeIndices = {0, 1};
  hall.meshes.push_back(makeFloorMesh(0.0f, 10.0f, 0.0f, 10.0f, 0.0f));
  SSetMeshDesc door = makeFloorMesh(2.0f, 4.0f, 2.0f, 4.0f, 1.0f);
  door.partName = "door";
  // The bit 0x100000 is on this mesh and on the part of the same name, but not on the "floor"
  // part. Accordingly enablePart counts 2 for "door" and 0 for "floor".
  door.flags = 0x100000 | 0x800000;
  // Through this kind the indoor hall counts as showing sky, and the mesh's height, 1, becomes its
  // flaggedMeshTop.
  door.meshKind = 5;
  hall.meshes.push_back(door);
  SSetPartDesc floor;
  floor.name = "floor";
  floor.bounds = CBoundingBox(CVector(0, 0, 0), CVector(10, 0, 10));
  hall.parts.push_back(floor);
  SSetPartDesc part;
  part.name = "door";
  part.flags = 0x100000;
  part.bounds = CBoundingBox(CVector(2, 0, 2), CVector(4, 2, 4));
  hall.parts.push_back(part);
  hall.collisionTree = makeFloorTree(0.0f, 10.0f, 0.0f, 10.0f, 0.0f);
  hall.lightIndices = {0};
  hall.bounds = CBoundingBox(CVector(0, 0, 0), CVector(10, 10, 10));
  set.rooms.push_back(hall);

  SSetRoomDesc yard;
  yard.name = "yard";
  yard.outdoor = true;
  yard.skyRenderWord = 3;
  yard.meshes.push_back(makeFloorMesh(10.0f, 20.0f, 0.0f, 10.0f, 0.0f));
  // This mesh carries no geometry. Its placement index 0 leads to brushPlacements[0], whose mesh
  // index 0 leads to brushMeshes[0], both filled further down.
  SSetMeshDesc brush;
  brush.flags = 0x20000;
  brush.brushPlacement = 0;
  yard.meshes.push_back(brush);
  yard.collisionTree = makeFloorTree(10.0f, 20.0f, 0.0f, 10.0f, 0.0f);
  SSetPartDesc ground;
  ground.name = "ground";
  ground.bounds = CBoundingBox(CVector(10, 0, 0), CVector(20, 0, 10));
  yard.parts.push_back(ground);
  yard.lightIndices = {0};
  yard.bounds = CBoundingBox(CVector(10, 0, 0), CVector(20, 10, 10));
  set.rooms.push_back(yard);

  SSetLightDesc light;
  light.name = "lamp";
  light.center = CVector(5, 8, 5);
  // Lights and rooms name each other: this list must agree with the lightIndices of both rooms.
  light.rooms = {0, 1};
  light.extraTexture = "lamp_gobo.tga";
  set.lights.push_back(light);

  SSetProbeDesc p0;
  p0.position = CVector(2, 2, 2);
  p0.map14.name = "probe0_a.tga";
  p0.map2.name = "probe0_b.tga";
  // Only map14 is named, so the search for the nearest probe passes over this one: even at its own
  // position (8, 2, 8) it gives probe 0.
  SSetProbeDesc p1;
  p1.position = CVector(8, 2, 8);
  p1.map14.name = "probe1_a.tga";
  set.probes = {p0, p1};

  SSetDoorwayDesc doorway;
  doorway.vertices = {CVector(10, 0, 4), CVector(10, 3, 4), CVector(10, 3, 6), CVector(10, 0, 6)};
  doorway.roomA = 0;
  doorway.roomB = 1;
  set.doorways.push_back(doorway);

  // A square centred on the origin, which a quarter turn maps onto itself. Placed at (15, 1, 5),
  // its box is x 14 to 16, y 1, z 4 to 6.
  SSetMeshDesc boxMesh = makeFloorMesh(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f);
  set.brushMeshes.push_back(SSetBrushMeshDesc{boxMesh.header, boxMesh.data});
  SSetBrushPlacementDesc placement;
  placement.mesh = 0;
  placement.position = CVector(15, 1, 5);
  // A quarter turn about y: rows (0 0 1) (0 1 0) (-1 0 0).
  const float turn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  std::copy(turn, turn + 9, placement.rotation);
  set.brushPlacements.push_back(placement);
  // One entry for each room, in room order: the hall is dry, the yard wet.
  set.roomWaterFlags = {0, 1};

  // Both steps derive data from what is already in the set, so they come after the rooms and
  // doorways. The boxes are passed in room order.
  linkRoomsByDoorways(set, 200);
  buildBoxBsp({set.rooms[0].bounds, set.rooms[1].bounds}, set.bspNodes, set.bspRoot);
  return set;
}

// The stream reads from the local bytes, which live until the load returns. The caller unloads
// gPortalSet afterwards.
bool loadDescription(const SSetDescription& set, String& error) {
  const std::vector<uint8_t> bytes = writeSetBytes(set);
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  return gPortalSet->loadFromStream(in, nullptr, error);
}

