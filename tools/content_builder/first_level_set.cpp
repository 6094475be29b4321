#include "first_level_set.h"

#include "first_level_sky.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "lake_content.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"

namespace {

constexpr float kGround = -6.0f;
constexpr float kGroundTile = 20.0f;

/// The rooms: the yard (outdoor) and the house behind it along +z. Both
/// reach below the ground: a flat mesh lying on a face of the scene's box
/// counts as outside it. The yard reaches down to the mirror image of its
/// top in the lake: the lake's reflection camera sits there, and a camera
/// outside every room draws no sky into the reflection.
const CBoundingBox kYard(CVector(-60.0f, 2.0f * kLakeSurfaceHeight - 40.0f, -20.0f),
                         CVector(60.0f, 40.0f, 80.0f));
const CBoundingBox kHouse(CVector(-20.0f, kGround - 4.0f, 80.0f), CVector(20.0f, 14.0f, 110.0f));
/// The open lake around the yard and the house, over the fish water: outdoor
/// rooms as high and as deep as the yard (the reflection camera stays in
/// them), so that an actor on the lake stands in a room, the hero's room
/// distances spread to it and the camera sees through to it. Boxes share
/// faces with the yard and each other but never overlap (the BSP needs
/// that); each shared face but the house's closed walls is a doorway.
struct SLakeRoom {
  const char* name;
  float minX, minZ, maxX, maxZ;
};
constexpr float kLakeMaxX = kLakeFishWaterMinX + kLakeFishWaterCell * kLakeFishWaterCellsX;
constexpr float kLakeMaxZ = kLakeFishWaterMinZ + kLakeFishWaterCell * kLakeFishWaterCellsZ;
const SLakeRoom kLakeRooms[] = {
    {"lake_south", kLakeFishWaterMinX, kLakeFishWaterMinZ, kLakeMaxX, -20.0f},
    {"lake_west", kLakeFishWaterMinX, -20.0f, -60.0f, kLakeMaxZ},
    {"lake_east", 60.0f, -20.0f, kLakeMaxX, kLakeMaxZ},
    {"lake_northwest", -60.0f, 80.0f, -20.0f, kLakeMaxZ},
    {"lake_northeast", 20.0f, 80.0f, 60.0f, kLakeMaxZ},
    {"lake_north", -20.0f, 110.0f, 20.0f, kLakeMaxZ},
};
CBoundingBox lakeRoomBox(const SLakeRoom& room) {
  return CBoundingBox(CVector(room.minX, kYard.min.y, room.minZ), CVector(room.maxX, kYard.max.y, room.maxZ));
}

/// A doorway over the face two boxes share (a wall of x or of z), none when
/// they only touch along an edge or not at all.
bool sharedFaceDoorway(const CBoundingBox& a, const CBoundingBox& b, SSetDoorwayDesc& door) {
  const float lowY = std::max(a.min.y, b.min.y);
  const float highY = std::min(a.max.y, b.max.y);
  if (!(lowY < highY)) return false;
  const float lowZ = std::max(a.min.z, b.min.z), highZ = std::min(a.max.z, b.max.z);
  if ((a.max.x == b.min.x || b.max.x == a.min.x) && lowZ < highZ) {
    const float x = a.max.x == b.min.x ? a.max.x : a.min.x;
    door.vertices = {CVector(x, lowY, lowZ), CVector(x, lowY, highZ), CVector(x, highY, highZ),
                     CVector(x, highY, lowZ)};
    return true;
  }
  const float lowX = std::max(a.min.x, b.min.x), highX = std::min(a.max.x, b.max.x);
  if ((a.max.z == b.min.z || b.max.z == a.min.z) && lowX < highX) {
    const float z = a.max.z == b.min.z ? a.max.z : a.min.z;
    door.vertices = {CVector(lowX, lowY, z), CVector(highX, lowY, z), CVector(highX, highY, z),
                     CVector(lowX, highY, z)};
    return true;
  }
  return false;
}

/// The doorway in the house's front wall (z = 80).
constexpr float kDoorHalfWidth = 4.0f;
constexpr float kDoorTop = 4.0f;

/// Material indices of the set.
enum : uint16_t { kGroundMaterial, kBlockMaterial, kWallMaterial, kPaneMaterial };

/// A quad from o along u and v, facing u x v, appended to a triangle list.
void addQuad(std::vector<CVector>& points, std::vector<uint16_t>& faces, const CVector& o,
             const CVector& u, const CVector& v) {
  const uint16_t base = static_cast<uint16_t>(points.size());
  points.push_back(o);
  points.push_back(o + v);
  points.push_back(o + u);
  points.push_back(o + u + v);
  for (uint16_t index : {0, 2, 1, 1, 2, 3}) faces.push_back(static_cast<uint16_t>(base + index));
}

/// The six outward faces of a box.
void addBox(std::vector<CVector>& points, std::vector<uint16_t>& faces, const CBoundingBox& box) {
  const CVector d = box.max - box.min;
  const CVector dx(d.x, 0, 0);
  const CVector dy(0, d.y, 0);
  const CVector dz(0, 0, d.z);
  const CVector& a = box.min;
  addQuad(points, faces, CVector(a.x, box.max.y, a.z), dz, dx);  // top
  addQuad(points, faces, a, dx, dz);                              // bottom
  addQuad(points, faces, CVector(box.max.x, a.y, a.z), dy, dz);  // +x
  addQuad(points, faces, a, dz, dy);                              // -x
  addQuad(points, faces, CVector(a.x, a.y, box.max.z), dx, dy);  // +z
  addQuad(points, faces, a, dy, dx);                              // -z
}

SSetMeshDesc meshOf(const std::vector<CVector>& points, const std::vector<uint16_t>& faces,
                    uint16_t material) {
  SSetMeshDesc mesh = makeTriangleMesh(points, faces);
  mesh.meshWord = material;
  return mesh;
}

struct SSetMaterial {
  const char* name;     ///< as the set names it
  const char* texture;  ///< stage 0
  int32_t blendMode;
  uint32_t flags;
};
/// In material-index order; every one is lit by lights (flag 0x2), the pane
/// is blended and drawn from both sides.
const SSetMaterial kMaterials[] = {
    {"set\\ground", "set\\ground.tga", 0, 0x2},
    {"set\\block", "set\\block.tga", 0, 0x2},
    {"set\\wall", "set\\wall.tga", 0, 0x2},
    {"set\\pane", "set\\pane.tga", 8, 0x2 | 0x1000},
};

std::vector<uint8_t> textureFile(const std::function<uint32_t(int32_t, int32_t)>& paint) {
  constexpr int32_t kSide = 64;
  std::vector<uint8_t> texels;
  texels.reserve(kSide * kSide * 4);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const uint32_t argb = paint(x, y);
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = kSide;
  header.height = kSide;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

}  // namespace

std::vector<CBoundingBox> firstLevelBlocks() {
  return {CBoundingBox(CVector(-10, kGround, 28), CVector(-4, kGround + 6, 34)),
          CBoundingBox(CVector(4, kGround, 32), CVector(10, kGround + 4, 38)),
          CBoundingBox(CVector(-2, kGround, 44), CVector(2, kGround + 10, 48))};
}

SSetDescription makeFirstLevelSet() {
  SSetDescription set;
  set.ambientColor[0] = set.ambientColor[1] = set.ambientColor[2] = 0.35f;
  set.outdoorAmbientColor[0] = set.outdoorAmbientColor[1] = set.outdoorAmbientColor[2] = 0.35f;
  set.fogEnabled = false;
  set.hasWater = false;
  for (const SSetMaterial& m : kMaterials) set.materials.push_back(setMaterialByName(m.name));
  set.materialWords.assign(set.materials.size(), 0);

  SSetRoomDesc yard;
  yard.name = "yard";
  yard.outdoor = true;
  yard.bounds = kYard;
  // The ground in 20-foot tiles, each its own mesh, so that each is culled
  // on its own.
  for (float z = kYard.min.z; z < kYard.max.z; z += kGroundTile) {
    for (float x = kYard.min.x; x < kYard.max.x; x += kGroundTile) {
      if (isLakeTile(x, z)) continue;
      std::vector<CVector> points;
      std::vector<uint16_t> faces;
      addQuad(points, faces, CVector(x, kGround, z), CVector(0, 0, kGroundTile), CVector(kGroundTile, 0, 0));
      yard.meshes.push_back(meshOf(points, faces, kGroundMaterial));
    }
  }
  {
    std::vector<CVector> points;
    std::vector<uint16_t> faces;
    for (const CBoundingBox& block : firstLevelBlocks()) addBox(points, faces, block);
    yard.meshes.push_back(meshOf(points, faces, kBlockMaterial));
  }
  {
    // The pane stands between the start and the right-hand blocks, facing
    // the start.
    std::vector<CVector> points;
    std::vector<uint16_t> faces;
    addQuad(points, faces, CVector(1, kGround, 20), CVector(0, 8, 0), CVector(9, 0, 0));
    yard.meshes.push_back(meshOf(points, faces, kPaneMaterial));
  }
  yard.lightIndices = {0};
  set.rooms.push_back(yard);

  SSetRoomDesc house;
  house.name = "house";
  house.bounds = kHouse;
  {
    std::vector<CVector> points;
    std::vector<uint16_t> faces;
    const CVector lo(kHouse.min.x, kGround, kHouse.min.z);
    const CVector& hi = kHouse.max;
    const float height = hi.y - lo.y;
    const float depth = hi.z - lo.z;
    const float width = hi.x - lo.x;
    addQuad(points, faces, lo, CVector(0, 0, depth), CVector(width, 0, 0));              // floor
    addQuad(points, faces, CVector(lo.x, hi.y, lo.z), CVector(width, 0, 0), CVector(0, 0, depth));  // roof
    addQuad(points, faces, CVector(lo.x, lo.y, hi.z), CVector(0, height, 0), CVector(width, 0, 0));  // back
    addQuad(points, faces, lo, CVector(0, height, 0), CVector(0, 0, depth));              // left side
    addQuad(points, faces, CVector(hi.x, lo.y, lo.z), CVector(0, 0, depth), CVector(0, height, 0));  // right side
    // The front wall around the doorway, facing the yard.
    addQuad(points, faces, lo, CVector(0, height, 0), CVector(width / 2 - kDoorHalfWidth, 0, 0));
    addQuad(points, faces, CVector(kDoorHalfWidth, lo.y, lo.z), CVector(0, height, 0),
            CVector(hi.x - kDoorHalfWidth, 0, 0));
    addQuad(points, faces, CVector(-kDoorHalfWidth, kDoorTop, lo.z), CVector(0, hi.y - kDoorTop, 0),
            CVector(2 * kDoorHalfWidth, 0, 0));
    house.meshes.push_back(meshOf(points, faces, kWallMaterial));
  }
  set.rooms.push_back(house);

  SSetDoorwayDesc door;
  door.roomA = 0;
  door.roomB = 1;
  door.vertices = {CVector(-kDoorHalfWidth, kGround, 80.0f), CVector(kDoorHalfWidth, kGround, 80.0f),
                   CVector(kDoorHalfWidth, kDoorTop, 80.0f), CVector(-kDoorHalfWidth, kDoorTop, 80.0f)};
  set.doorways.push_back(door);

  // The open lake: rooms 2 on, joined to the yard (room 0) and to each
  // other; the house (room 1) keeps its one doorway.
  std::vector<CBoundingBox> boxes = {kYard, kHouse};
  for (const SLakeRoom& lake : kLakeRooms) {
    SSetRoomDesc room;
    room.name = lake.name;
    room.outdoor = true;
    room.bounds = lakeRoomBox(lake);
    set.rooms.push_back(room);
    boxes.push_back(room.bounds);
  }
  for (int32_t a = 0; a < int32_t(boxes.size()); ++a) {
    for (int32_t b = std::max(a + 1, 2); b < int32_t(boxes.size()); ++b) {
      if (a == 1) continue;
      SSetDoorwayDesc lakeDoor;
      lakeDoor.roomA = a;
      lakeDoor.roomB = b;
      if (sharedFaceDoorway(boxes[size_t(a)], boxes[size_t(b)], lakeDoor)) set.doorways.push_back(lakeDoor);
    }
  }

  SSetLightDesc spot;
  spot.name = "yard_spot";
  spot.lightType = 0;
  // High on the left of the blocks, looking down at them and to the
  // right, so their shadows fall sideways on the ground the camera sees.
  spot.center = CVector(-30.0f, 24.0f, 36.0f);
  spot.orient = CVector(0.7f, 1.5707964f, 0.0f);
  spot.fallOff = 90.0f;
  // A spot's reach and cone are its size: the depth is the far distance
  // (the light is derived from the size when the frame gathers it, so a
  // size left at its default would cut the reach to 32 feet), the width and
  // height the cone's at that depth for the focal length.
  const float lensScale = spot.focalLength / 18.0f;
  spot.size = CVector(2.0f * spot.fallOff / lensScale, 2.0f * spot.fallOff / lensScale, spot.fallOff);
  spot.castSetShadows = 1;
  spot.castActorShadows = 1;
  spot.lightTexture = "lights\\default_spot.tga";
  spot.falloffTexture = "lights\\default_spot_falloff.tga";
  spot.rooms = {0};
  set.lights.push_back(spot);

  addLakeToSet(set);
  addFirstLevelSky(set);
  linkRoomsByDoorways(set);
  buildBoxBsp(boxes, set.bspNodes, set.bspRoot);
  return set;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSetMaterials() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  uint32_t id = 100;
  for (const SSetMaterial& m : kMaterials) {
    render_fixtures::SMaterialDesc desc;
    desc.id = id++;
    desc.blendMode = m.blendMode;
    desc.flags = m.flags;
    render_fixtures::SMaterialTextureDesc stage;
    stage.file = m.texture;
    desc.textures.push_back(stage);
    files.emplace_back(std::string("materials\\") + m.name + ".mtb", render_fixtures::materialFile(desc));
  }
  return files;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSetTextures() {
  return {
      {"art\\set\\ground.tex", textureFile([](int32_t x, int32_t y) {
         return ((x / 8) + (y / 8)) % 2 == 0 ? 0xFF4A7A3Au : 0xFF3E6A30u;
       })},
      {"art\\set\\block.tex", textureFile([](int32_t x, int32_t y) {
         const bool seam = x % 32 == 0 || y % 32 == 0;
         return seam ? 0xFF806040u : 0xFFC8A070u;
       })},
      {"art\\set\\wall.tex", textureFile([](int32_t x, int32_t y) {
         const bool mortar = y % 16 == 0 || (x + (y / 16) * 8) % 32 == 0;
         return mortar ? 0xFFB0B0A8u : 0xFF9A4A38u;
       })},
      {"art\\set\\pane.tex", textureFile([](int32_t, int32_t) { return 0x8060A0E0u; })},
      // Every set caches the volumetric fog's texture with its own.
      {"art\\VOLFOG.tex", textureFile([](int32_t, int32_t) { return 0xFF808080u; })},
  };
}
