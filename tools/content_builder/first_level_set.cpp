#include "first_level_set.h"

#include "first_level_sky.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>

#include "bvt_writer/bvt_writer.h"

#include "lake_boat_content.h"
#include "lake_content.h"
#include "lake_shapes.h"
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
/// The first lake's rooms: the same six, out to the land beyond its shore.
constexpr float kFirstLakeMinX = kFirstLakeWaterMinX - kFirstLakeShoreWidth;
constexpr float kFirstLakeMaxX = kFirstLakeWaterMaxX + kFirstLakeShoreWidth;
constexpr float kFirstLakeMinZ = kFirstLakeWaterMinZ - kFirstLakeShoreWidth;
constexpr float kFirstLakeMaxZ = kFirstLakeWaterMaxZ + kFirstLakeShoreWidth;
const SLakeRoom kFirstLakeRooms[] = {
    {"lake_south", kFirstLakeMinX, kFirstLakeMinZ, kFirstLakeMaxX, -20.0f},
    {"lake_west", kFirstLakeMinX, -20.0f, -60.0f, kFirstLakeMaxZ},
    {"lake_east", 60.0f, -20.0f, kFirstLakeMaxX, kFirstLakeMaxZ},
    {"lake_northwest", -60.0f, 80.0f, -20.0f, kFirstLakeMaxZ},
    {"lake_northeast", 20.0f, 80.0f, 60.0f, kFirstLakeMaxZ},
    {"lake_north", -20.0f, 110.0f, 20.0f, kFirstLakeMaxZ},
};
static_assert(sizeof(kFirstLakeRooms) == sizeof(kLakeRooms));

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

/// Material indices of the set; the first lake's set adds its lake bed.
enum : uint16_t { kGroundMaterial, kBlockMaterial, kWallMaterial, kPaneMaterial, kLakeBedMaterial };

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

// ------------------------------------------------------------ the first lake

/// Terrain cells and the tiles they are drawn in, feet.
constexpr float kTerrainCell = 10.0f;
constexpr int32_t kTerrainTileCells = 8;
/// The banks stand this far into the water's cell, off the room faces the
/// land's edges lie on.
constexpr float kBankInset = 0.1f;

float smoothStep(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

/// The collision parts of a lake room: the ground and its banks, and the
/// sea wall's rise over the yard's and the house's ground. That rise stops
/// boats but is not drawn, and the camera's line of sight passes it (flag
/// 0x200): a wall over the yard seen from the water stood as a flat panel
/// across the view behind the angler, and one between the camera and the
/// angler pulled the camera into him.
enum : uint32_t { kGroundPart, kSeaWallPart };
constexpr uint32_t kSeeThroughForSight = 0x200;

/// Each drawn tile's triangles in a material (smooth where the ground
/// bends gently), and a room's collision soup.
using STerrainMesh = CSmoothMeshBuilder;
struct SRoomTerrain {
  std::map<std::tuple<int32_t, int32_t, uint16_t>, STerrainMesh> tiles;
  std::vector<SBvtSoupTriangle> soup;
};

/// A triangle for collision and, unless mesh is null, for drawing, wound to
/// face along facing.
void addTerrainTriangle(SRoomTerrain& room, STerrainMesh* mesh, CVector a, CVector b, CVector c,
                        const CVector& facing, uint32_t part = kGroundPart) {
  const CVector n = (b - a).crossProduct(c - a);
  if (n.dot(facing) < 0.0f) std::swap(b, c);
  if (mesh != nullptr) mesh->addTriangle(a, b, c, facing);
  SBvtSoupTriangle t;
  t.v[0] = a;
  t.v[1] = b;
  t.v[2] = c;
  t.flags = 0;
  t.part = part;
  room.soup.push_back(t);
}

/// The quad a, b, c, d (in order round its rim) facing along facing.
void addTerrainQuad(SRoomTerrain& room, STerrainMesh* mesh, const CVector& a, const CVector& b, const CVector& c,
                    const CVector& d, const CVector& facing, uint32_t part = kGroundPart) {
  addTerrainTriangle(room, mesh, a, b, c, facing, part);
  addTerrainTriangle(room, mesh, a, c, d, facing, part);
}

/// The pieces of the bank from a to b (as fractions along it) that are
/// built: all of it, but where a sea wall would cross the dock.
std::vector<std::pair<float, float>> bankPieces(float ax, float az, float bx, float bz, bool seaWall) {
  if (!seaWall) return {{0.0f, 1.0f}};
  // The dock's footprint, a foot wider each side.
  const float minX = kLakeDockMinX - 1.0f, maxX = kLakeDockMaxX + 1.0f;
  const float minZ = -kLakeDockHalfWidth - 1.0f, maxZ = kLakeDockHalfWidth + 1.0f;
  float lo = 0.0f, hi = 0.0f;
  if (ax == bx) {  // a wall of x across z
    if (ax < minX || ax > maxX) return {{0.0f, 1.0f}};
    lo = (minZ - az) / (bz - az);
    hi = (maxZ - az) / (bz - az);
  } else {  // a wall of z across x
    if (az < minZ || az > maxZ) return {{0.0f, 1.0f}};
    lo = (minX - ax) / (bx - ax);
    hi = (maxX - ax) / (bx - ax);
  }
  if (lo > hi) std::swap(lo, hi);
  std::vector<std::pair<float, float>> pieces;
  if (lo > 0.0f) pieces.emplace_back(0.0f, std::min(lo, 1.0f));
  if (hi < 1.0f) pieces.emplace_back(std::max(hi, 0.0f), 1.0f);
  return pieces;
}

/// Which of the boxes holds (x, z); -1 for none.
int32_t roomOfPoint(const std::vector<CBoundingBox>& boxes, float x, float z) {
  for (size_t i = 0; i < boxes.size(); ++i) {
    const CBoundingBox& b = boxes[i];
    if (x > b.min.x && x < b.max.x && z > b.min.z && z < b.max.z) return int32_t(i);
  }
  return -1;
}

/// A lake's floor, land and banks over its rooms: a grid of cells, each in
/// the room that holds its centre, drawn in tiles and collided through each
/// room's tree. Water cells lie on the floor; other cells on the land; the
/// yard's and the house's ground, drawn as their own, only collide. Where
/// a water cell meets land, a bank rises from the floor to the land's edge,
/// facing the water.
void addLakeTerrain(SSetDescription& set, const std::vector<CBoundingBox>& boxes, int32_t lake) {
  std::vector<SRoomTerrain> rooms(boxes.size());
  const int32_t columns = int32_t((kFirstLakeMaxX - kFirstLakeMinX) / kTerrainCell);
  const int32_t rows = int32_t((kFirstLakeMaxZ - kFirstLakeMinZ) / kTerrainCell);
  const CVector up(0.0f, 1.0f, 0.0f);
  enum ECell { kIsland, kWater, kLand };
  const auto cellKind = [lake](float cx, float cz) {
    if (isLakeWater(lake, cx, cz)) return kWater;
    return isLandingGround(cx, cz) ? kIsland : kLand;
  };
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = 0; column < columns; ++column) {
      const float x0 = kFirstLakeMinX + float(column) * kTerrainCell, x1 = x0 + kTerrainCell;
      const float z0 = kFirstLakeMinZ + float(row) * kTerrainCell, z1 = z0 + kTerrainCell;
      const float cx = x0 + 0.5f * kTerrainCell, cz = z0 + 0.5f * kTerrainCell;
      const ECell kind = cellKind(cx, cz);
      const int32_t index = roomOfPoint(boxes, cx, cz);
      if (index < 0) continue;
      SRoomTerrain& room = rooms[size_t(index)];
      if (kind == kIsland) {
        // The yard's and the house's ground draw as their own; here they
        // only collide, so ground probes and walkers find them.
        addTerrainQuad(room, nullptr, CVector(x0, kGround, z0), CVector(x0, kGround, z1), CVector(x1, kGround, z1),
                       CVector(x1, kGround, z0), up);
        continue;
      }
      const uint16_t material = kind == kWater ? kLakeBedMaterial : kGroundMaterial;
      STerrainMesh& mesh =
          room.tiles[{column / kTerrainTileCells, row / kTerrainTileCells, material}];
      const auto height = [kind, lake](float x, float z) {
        return kind == kWater ? lakeFloorHeight(lake, x, z) : lakeLandHeight(lake, x, z);
      };
      addTerrainQuad(room, &mesh, CVector(x0, height(x0, z0), z0), CVector(x0, height(x0, z1), z1),
                     CVector(x1, height(x1, z1), z1), CVector(x1, height(x1, z0), z0), up);
      if (kind != kWater) continue;
      // The banks on the cell's sides that meet land.
      struct SSide {
        float dx, dz;
      };
      for (const SSide side : {SSide{-1, 0}, SSide{1, 0}, SSide{0, -1}, SSide{0, 1}}) {
        const ECell next = cellKind(cx + side.dx * kTerrainCell, cz + side.dz * kTerrainCell);
        if (next == kWater) continue;
        // The shared edge's two ends, moved into this cell.
        const float ex = cx + side.dx * (0.5f * kTerrainCell - kBankInset);
        const float ez = cz + side.dz * (0.5f * kTerrainCell - kBankInset);
        const float hx = side.dz * 0.5f * kTerrainCell, hz = side.dx * 0.5f * kTerrainCell;
        const float ax = ex - hx, az = ez - hz, bx = ex + hx, bz = ez + hz;
        // The land's edge: the shore's bank top; round the yard and the
        // house their ground, with a sea wall as high as the shore's bank
        // over it (their ground lies only half a foot over the water, and a
        // boat pressed against a low edge rides up it), open where the dock
        // crosses it.
        const float seaWall = kLakeSurfaceHeight + kFirstLakeBankTop;
        const CVector facing(-side.dx, 0.0f, -side.dz);
        for (const auto& [from, to] : bankPieces(ax, az, bx, bz, next == kIsland)) {
          const float fx = ax + (bx - ax) * from, fz = az + (bz - az) * from;
          const float tx = ax + (bx - ax) * to, tz = az + (bz - az) * to;
          const float topF =
              next == kLand ? lakeLandHeight(lake, fx + side.dx * kBankInset, fz + side.dz * kBankInset) : kGround;
          const float topT =
              next == kLand ? lakeLandHeight(lake, tx + side.dx * kBankInset, tz + side.dz * kBankInset) : kGround;
          addTerrainQuad(room, &mesh, CVector(fx, lakeFloorHeight(lake, fx, fz) - 0.5f, fz),
                         CVector(tx, lakeFloorHeight(lake, tx, tz) - 0.5f, tz), CVector(tx, topT, tz),
                         CVector(fx, topF, fz), facing);
          if (next == kIsland) {
            addTerrainQuad(room, nullptr, CVector(fx, kGround, fz), CVector(tx, kGround, tz), CVector(tx, seaWall, tz),
                           CVector(fx, seaWall, fz), facing, kSeaWallPart);
          }
        }
      }
    }
  }
  for (size_t i = 0; i < rooms.size(); ++i) {
    SSetRoomDesc& desc = set.rooms[i];
    if (rooms[i].soup.empty()) continue;
    for (const auto& [key, mesh] : rooms[i].tiles) {
      SSetMeshDesc drawn = mesh.mesh();
      drawn.meshWord = std::get<2>(key);
      desc.meshes.push_back(drawn);
    }
    desc.collisionTree = writeBvtBlock(rooms[i].soup);
    // The ground's part, which every collision class takes, and the sea
    // wall's, which the line of sight passes.
    SSetPartDesc ground;
    ground.name = "ground";
    ground.bounds = desc.bounds;
    desc.parts.push_back(ground);
    SSetPartDesc seaWall = ground;
    seaWall.name = "sea wall";
    seaWall.flags = kSeeThroughForSight;
    desc.parts.push_back(seaWall);
  }
}

struct SSetMaterial {
  const char* name;     ///< as the set names it
  const char* texture;  ///< stage 0
  int32_t blendMode;
  uint32_t flags;
};
/// In material-index order; every one is lit by lights (flag 0x2), the pane
/// (the trophy room's tank glass and its arrow) is blended and drawn from
/// both sides. No glass stands in the yard: seen from the store's and the
/// main menu's cameras, a pane there was a dark see-through slab over the
/// yard.
const SSetMaterial kMaterials[] = {
    {"set\\ground", "set\\ground.tga", 0, 0x2},
    {"set\\block", "set\\block.tga", 0, 0x2},
    {"set\\wall", "set\\wall.tga", 0, 0x2},
    {"set\\pane", "set\\pane.tga", 8, 0x2 | 0x1000},
};
/// The first lake's own: its floor and banks.
const SSetMaterial kLakeBed = {"set\\lakebed", "set\\lakebed.tga", 0, 0x2};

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

namespace {

/// The yard, the house and the light with the given lake rooms around
/// them; a career lake's set (lake 0 on; -1 for the first level's) adds
/// its terrain and its own fish water.
SSetDescription makeYardSet(const SLakeRoom (&lakeRooms)[std::size(kLakeRooms)], int32_t lake) {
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
  for (const SLakeRoom& lake : lakeRooms) {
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

  if (lake >= 0) {
    set.materials.push_back(setMaterialByName(kLakeBed.name));
    set.materialWords.push_back(0);
    addLakeTerrain(set, boxes, lake);
    addLakeToSet(set, kFirstLakeFishWater, lake, lakeDepths(lake).openDepth);
  } else {
    addLakeToSet(set, kLakeFishWater);
  }
  addFirstLevelSky(set);
  linkRoomsByDoorways(set);
  buildBoxBsp(boxes, set.bspNodes, set.bspRoot);
  return set;
}

}  // namespace

SSetDescription makeFirstLevelSet() { return makeYardSet(kLakeRooms, -1); }

SSetDescription makeFirstLakeSet() { return makeLakeSet(0); }

SSetDescription makeLakeSet(int32_t lake) { return makeYardSet(kFirstLakeRooms, lake); }

bool isFirstLakeWater(float x, float z) { return isLakeWater(0, x, z); }

float firstLakeDistanceToLand(float x, float z) { return std::max(lakeShoreDistance(0, x, z), 0.0f); }

float firstLakeFloorHeight(float x, float z) { return lakeFloorHeight(0, x, z); }

float firstLakeLandHeight(float x, float z) { return lakeLandHeight(0, x, z); }

float lakeFloorHeight(int32_t lake, float x, float z) {
  const SLakeDepths depths = lakeDepths(lake);
  const float open = smoothStep(std::max(lakeShoreDistance(lake, x, z), 0.0f) / depths.slopeRun);
  return kLakeSurfaceHeight - (depths.shoreDepth + (depths.openDepth - depths.shoreDepth) * open);
}

float lakeLandHeight(int32_t lake, float x, float z) {
  // Feet back from the water, 0 on its rim.
  const float back = std::max(-lakeShoreDistance(lake, x, z), 0.0f);
  const float rise = std::min(back / kFirstLakeLandRise, 1.0f);
  const float land = kLakeSurfaceHeight + kFirstLakeBankTop + (kFirstLakeLandTop - kFirstLakeBankTop) * rise;
  // Where the land meets the yard's or the house's ground it comes down to
  // it, a foot for every four back, so that no cliff stands at their edge.
  return std::min(land, kGround + 0.25f * distanceToLanding(x, z));
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSetMaterials() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  uint32_t id = 100;
  std::vector<SSetMaterial> materials(std::begin(kMaterials), std::end(kMaterials));
  materials.push_back(kLakeBed);
  for (const SSetMaterial& m : materials) {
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
      // Sand and silt in soft patches.
      {"art\\set\\lakebed.tex", textureFile([](int32_t x, int32_t y) {
         return ((x / 16) * 3 + (y / 16) * 5) % 4 == 0 ? 0xFF8C7A52u : 0xFFA08C5Eu;
       })},
      // Every set caches the volumetric fog's texture with its own.
      {"art\\VOLFOG.tex", textureFile([](int32_t, int32_t) { return 0xFF808080u; })},
  };
}
