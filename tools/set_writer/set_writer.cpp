/*
 * Serialises a set description into the bytes of a set file and builds the parts such a
 * description needs: materials, sky layers, meshes, room links and a BSP over room boxes. Writing
 * is one forward pass over a byte buffer, except that each room's stream offset and size are left
 * as zeros and patched once the geometry at the end is placed. Override fields replace a stored
 * count or value without changing the data that follows, so a description can disagree with itself
 * on purpose. The lake generator shows the usual order: rooms and doorways first, then the links,
 * then the BSP.
 */
#include "set_writer/set_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "base/io/stream.h"
#include "bvt_writer/bvt_writer.h"
#include "nav_writer.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/packet_writer.h"

namespace {

// Append-only buffer that stores every number low byte first, whatever the host's byte order.
// Positions in b are file positions while the set is being written, which the alignment loops and
// patch32 depend on.
class CBytes {
 public:
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) {
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(uint8_t(v >> (8 * i)));
  }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void i16(int16_t v) { u16(uint16_t(v)); }
  void f32(float v) {
    uint32_t w;
    // Copies the bit pattern, so that the float goes through the same byte-by-byte path as an
    // integer.
    std::memcpy(&w, &v, 4);
    u32(w);
  }
  void vec(const CVector& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  void box(const CBoundingBox& box) {
    vec(box.min);
    vec(box.max);
  }
  void flag(bool v) { u32(v ? 1u : 0u); }
  /// text in a field of size bytes, zero-filled; cut to the field.
  void fixed(const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) u8(i < text.size() ? uint8_t(text[i]) : 0);
  }
  void bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
  void words(const std::vector<uint32_t>& v) {
    u32(uint32_t(v.size()));
    for (uint32_t w : v) u32(w);
  }
  // Overwrites four bytes that were already appended; the buffer does not grow, so at + 4 must not
  // exceed its size.
  void patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  }
  /// A stored string: its bytes, the zero, filler to a multiple of 4.
  void alignedString(const std::string& text) {
    for (char c : text) u8(uint8_t(c));
    u8(0);
    // The filler counts from the string's own start, not from the file position. "abc" fills 4
    // bytes with its zero and gets none; "abcd" takes 5 and gets three more.
    size_t used = text.size() + 1;
    while (used % 4 != 0) {
      u8(0);
      ++used;
    }
  }
  void texture(const SSetTextureDesc& t) {
    u32(t.leadingWord);
    i32(t.slot);
    fixed(t.name, 64);
    for (uint8_t v : t.info) u8(v);
  }
};

void writeSky(CBytes& w, const SSetSkyDesc& sky) {
  w.i32(int32_t(sky.layers.size()));
  for (const SSetSkyLayerDesc& layer : sky.layers) {
    w.u32(layer.kind);
    // No length is stored with the record, so its size has to be the one its kind calls for, or
    // whatever follows is read from the wrong place.
    w.bytes(layer.record);
  }
  w.vec(sky.moonDirection);
  for (int32_t c : sky.moonColor) w.i32(c);
  for (uint32_t g : sky.layerGroups) w.u32(g);
}

void writeProperties(CBytes& w, const SSetDescription& s) {
  w.u32(s.levelInitWord);
  w.flag(s.levelFlag);
  for (float v : s.ambientColor) w.f32(v);
  for (float v : s.outdoorAmbientColor) w.f32(v);
  w.flag(s.moonLightFlag);
  w.u32(s.reservedWord1);
  writeSky(w, s.sky);
  w.u32(s.moonLightActorFlag);
  w.flag(s.fogEnabled);
  for (int32_t v : s.fogColor) w.i32(v);
  w.f32(s.fogBegin);
  w.f32(s.fogEnd);
  w.f32(s.fogMaximum);
  w.flag(s.volumetricFogEnabled);
  w.i32(s.volumetricFogCount);
  w.u32(s.volumetricFogWord1);
  w.u32(s.volumetricFogWord2);
  w.vec(s.volumetricFogVelocity);
  w.flag(s.hasWater);
  w.f32(s.waterSurfaceHeight);
  for (int32_t v : s.waterReservedInts) w.i32(v);
  w.f32(s.waterOpacity);
  w.u32(s.waterClearWord);
  // The one field of this block, apart from the sky, whose length varies; everything after it
  // shifts with the name.
  w.alignedString(s.waterMaterialName);
  w.f32(s.waterTileSizeU);
  w.f32(s.waterTileSizeV);
  w.u32(s.waterWord);
  w.u32(s.reservedWord2);
  w.u32(s.reservedWord3);
  w.flag(s.largeAllOutdoorSetFlag);
  w.u32(s.reservedWord4);
}

/// Writes a room record; remembers where its stream offset and size go.
void writeRoom(CBytes& w, const SSetRoomDesc& r, size_t& offsetAt) {
  w.fixed(r.name, 64);
  w.flag(r.outdoor);
  w.flag(r.visibilityFlag);
  w.flag(r.showsSky);
  w.u32(r.roomWord1);
  w.u32(r.roomWord2);
  w.u32(r.droppedWord);
  w.u32(r.skyRenderWord);
  for (const SSetTextureDesc& t : r.textures) w.texture(t);
  w.u32(uint32_t(r.extraTextures.size()));
  for (const SSetTextureDesc& t : r.extraTextures) w.texture(t);
  w.words(r.probeIndices);
  // Both counts come before either list, so meshes and parts cannot be written as two separate
  // counted arrays.
  w.u32(uint32_t(r.meshes.size()));
  w.u32(uint32_t(r.parts.size()));
  for (const SSetMeshDesc& m : r.meshes) {
    w.u16(m.meshWord);
    w.fixed(m.partName, 32);
    w.u32(m.flags);
    w.u32(m.meshKind);
    // With this bit set, the mesh refers to a brush placement and has no header of its own.
    // writeSetBytes tests the same bit to leave its data out of the streamed geometry, so the two
    // tests must stay in step.
    if (m.flags & 0x20000u) {
      w.u32(m.brushPlacement);
    } else {
      w.bytes(m.header);
    }
  }
  for (const SSetPartDesc& p : r.parts) {
    w.fixed(p.name, 32);
    w.u32(p.partWord);
    w.u32(p.flags);
    w.u32(p.partWord2);
    w.box(p.bounds);
  }
  // A room without a tree still gets a two-word block, because the lists that follow have no
  // marker of their own.
  if (r.collisionTree.empty()) {
    w.u32(3);
    w.u32(0);
  } else {
    w.bytes(r.collisionTree);
  }
  w.words(r.potentiallyVisible);
  w.words(r.lightIndices);
  w.words(r.neighbours);
  // Reserves the stream offset and size. They are unknown until every block before the geometry is
  // written, so the position is handed back for patching.
  offsetAt = w.b.size();
  w.u32(0);
  w.u32(0);
  w.box(r.bounds);
}

void writeLight(CBytes& w, const SSetLightDesc& l) {
  w.fixed(l.name, 32);
  w.vec(l.center);
  w.vec(l.orient);
  w.f32(l.focalLength);
  w.i32(l.lightType);
  w.u32(l.color);
  w.f32(l.innerFalloff);
  w.f32(l.fallOff);
  w.u32(l.lightSetFlag);
  w.u32(l.lightSwitch);
  w.u32(l.lightActorFlag);
  w.u32(l.castActorShadows);
  w.u32(l.castSetShadows);
  w.u32(l.skipFlag);
  w.f32(l.nearClip);
  w.vec(l.size);
  w.f32(l.intensity);
  w.words(l.rooms);
  w.fixed(l.falloffTexture, 64);
  w.fixed(l.lightTexture, 64);
  w.fixed(l.extraTexture, 64);
}

void writeDoorway(CBytes& w, const SSetDoorwayDesc& d) {
  for (int i = 0; i < 31; ++i) w.u32(0);  // connection list, rebuilt by the loader
  // The count is cut to the eleven vertex slots that are written below: 14 vertices give a count
  // of 11 and lose the last three. An override is stored as given and leaves the slots alone.
  w.i32(d.vertexCountOverride ? *d.vertexCountOverride : int32_t(std::min<size_t>(d.vertices.size(), 11)));
  for (size_t i = 0; i < 11; ++i) w.vec(i < d.vertices.size() ? d.vertices[i] : CVector(0, 0, 0));
  w.u32(0);
  w.i32(d.roomA);
  w.i32(d.roomB);
  w.i32(d.blockerCount);
  w.i32(d.closedBlockers);
}

}  // namespace

std::vector<uint8_t> writeSetBytes(const SSetDescription& s) {
  CBytes w;
  for (uint32_t v : s.versions) w.u32(v);
  // Dependency list: a 16-byte digest, then each name (zero-terminated) with
  // its digest, an empty name, filler to a multiple of 4 in the file.
  for (int i = 0; i < 16; ++i) w.u8(0);
  for (const std::string& d : s.dependencies) {
    for (char c : d) w.u8(uint8_t(c));
    w.u8(0);
    for (int i = 0; i < 16; ++i) w.u8(uint8_t(i));
  }
  w.u8(0);
  while (w.b.size() % 4 != 0) w.u8(0);
  writeProperties(w, s);

  // An override changes only this number; the loops below still write the materials that exist.
  // The room, light and BSP node counts work the same way.
  w.u32(s.materialCountOverride ? *s.materialCountOverride : uint32_t(s.materials.size()));
  for (const std::vector<uint8_t>& m : s.materials) w.bytes(m);
  for (size_t i = 0; i < s.materials.size(); ++i) {
    // One word per material even when materialWords is shorter, so that the room count stays where
    // it belongs.
    w.u16(i < s.materialWords.size() ? s.materialWords[i] : 0);
  }

  w.u32(s.roomCountOverride ? *s.roomCountOverride : uint32_t(s.rooms.size()));
  std::vector<size_t> offsetAt(s.rooms.size());
  for (size_t i = 0; i < s.rooms.size(); ++i) writeRoom(w, s.rooms[i], offsetAt[i]);

  w.u32(s.lightCountOverride ? *s.lightCountOverride : uint32_t(s.lights.size()));
  for (const SSetLightDesc& l : s.lights) writeLight(w, l);

  w.u32(uint32_t(s.probes.size()));
  for (const SSetProbeDesc& p : s.probes) {
    w.vec(p.position);
    w.vec(p.vector2);
    w.vec(p.vector3);
    w.texture(p.map14);
    w.texture(p.map2);
  }

  w.u32(uint32_t(s.doorways.size()));
  for (const SSetDoorwayDesc& d : s.doorways) writeDoorway(w, d);

  w.u32(s.breakerCount.value_or(uint32_t(s.breakers.size())));
  for (const SBreakerRecord& b : s.breakers) w.bytes(writeBreakerBytes(b));

  // The counts stand together in the order meshes, placements, but the data follows the other way
  // round: placements first, then meshes.
  w.u32(uint32_t(s.brushMeshes.size()));
  w.u32(uint32_t(s.brushPlacements.size()));
  for (const SSetBrushPlacementDesc& p : s.brushPlacements) {
    w.u32(p.mesh);
    w.vec(p.position);
    for (float v : p.rotation) w.f32(v);
  }
  for (const SSetBrushMeshDesc& m : s.brushMeshes) {
    w.bytes(m.header);
    w.bytes(m.data);
  }

  for (size_t i = 0; i < s.rooms.size(); ++i) {
    // One byte per room; rooms beyond the end of the list default to 1.
    w.u8(i < s.roomWaterFlags.size() ? s.roomWaterFlags[i] : 1);
  }

  w.u32(s.bspNodeCountOverride ? *s.bspNodeCountOverride : uint32_t(s.bspNodes.size()));
  w.i32(s.bspRoot);
  for (const SSetBspNodeDesc& n : s.bspNodes) {
    for (float v : n.normal) w.f32(v);
    w.f32(n.distance);
    w.i16(n.room);
    w.i16(n.front);
    w.i16(n.back);
    // Fills the three 16-bit numbers up to 8 bytes, so the bounds start on a multiple of 4 within
    // the record.
    w.u16(0);
    w.box(n.bounds);
  }

  w.u32(s.navigationVersion);
  // An empty vector means a default navigation block, not a missing one.
  if (s.navigation.empty()) {
    w.bytes(navBlockBytes(SNavFileDescription{}));
  } else {
    w.bytes(s.navigation);
  }

  // Streamed geometry, each room's data padded to 32 bytes.
  for (size_t i = 0; i < s.rooms.size(); ++i) {
    while (w.b.size() % 32 != 0) w.u8(0);
    // Taken after the filler, so offsets are multiples of 32, while the size leaves the next
    // filler out. A room with 100 bytes at 64 ends at 164 and is stored as offset 64, size 100;
    // the next room starts at 192.
    const size_t start = w.b.size();
    for (const SSetMeshDesc& m : s.rooms[i].meshes) {
      if ((m.flags & 0x20000u) == 0) w.bytes(m.data);
    }
    const SSetRoomDesc& r = s.rooms[i];
    // Offset first, size four bytes later, matching the two zero words that writeRoom reserved.
    w.patch32(offsetAt[i], r.streamOffsetOverride ? *r.streamOffsetOverride : uint32_t(start));
    w.patch32(offsetAt[i] + 4,
              r.streamSizeOverride ? *r.streamSizeOverride : uint32_t(w.b.size() - start));
  }
  while (w.b.size() % 32 != 0) w.u8(0);

  // Done last, after patching, so a shortened file still carries the offsets and sizes of the full
  // one. Cutting off as much as there is, or more, gives an empty result.
  if (s.truncateBy > 0) w.b.resize(w.b.size() > s.truncateBy ? w.b.size() - s.truncateBy : 0);
  return w.b;
}

bool writeSet(COutStream& out, const SSetDescription& set) {
  const std::vector<uint8_t> bytes = writeSetBytes(set);
  // A partial write counts as failure, since the stream must report the full byte count.
  return out.write(bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
}

std::vector<uint8_t> setMaterialByName(const std::string& name) {
  CBytes w;
  w.alignedString(name);
  return w.b;
}

std::vector<uint8_t> setEmbeddedMaterial(const render_fixtures::SMaterialDesc& material) {
  render_fixtures::CMaterialWriter w;
  // The zero word stands where setMaterialByName would put the first bytes of a name; the version,
  // an empty dependency list and the material body follow it.
  w.u32(0);
  w.u32(material.version);
  w.dependencyList({});
  w.body(material);
  return w.bytes;
}

std::vector<uint8_t> writeSkyBlockBytes(const SSetSkyDesc& sky) {
  CBytes w;
  writeSky(w, sky);
  return w.b;
}

// Builds the record for one sky layer from shared pieces, each lambda appending to the same
// buffer, so the order of calls within a case is the record's layout. Texture and model names are
// cut to their fields. Only kinds 1 and 5 use modelName.
SSetSkyLayerDesc makeSkyLayer(uint32_t kind, const std::string& texture,
                              const std::string& modelName) {
  SSetSkyLayerDesc layer;
  layer.kind = kind;
  CBytes w;
  // These 64 + 256 + 4 + 4 = 328 bytes open the record of each kind handled below. Kind 4 adds one
  // integer and so ends at 332.
  auto common = [&] {
    w.fixed(texture, 64);
    w.fixed("", 256);
    w.f32(1.0f);
    w.f32(0.0f);
  };
  auto rotation = [&] {
    for (int i = 0; i < 6; ++i) w.f32(0.0f);
  };
  auto mesh = [&] { w.fixed(modelName, 128); };
  // Angles, three layer floats, then the distance.
  auto placement = [&] {
    for (int i = 0; i < 7; ++i) w.f32(i == 6 ? 100.0f : 0.0f);
  };
  auto drift = [&] {
    const float v[7] = {0, 100, 0, 0.1f, 0, 0, 1000};
    for (float f : v) w.f32(f);
  };
  auto size = [&](float s) {
    w.f32(s);
    w.f32(s);
  };
  switch (kind) {
    case 1:
      common();
      w.vec(CVector(0, -1, 0));
      mesh();
      rotation();
      break;
    case 2:
      common();
      rotation();
      placement();
      size(10.0f);
      break;
    case 3:
      common();
      rotation();
      drift();
      w.f32(1000.0f);
      size(100.0f);
      break;
    case 4:
      common();
      w.i32(200);
      break;
    case 5:
      common();
      mesh();
      rotation();
      drift();
      break;
    // An unknown kind keeps its number but gets an empty record.
    default:
      break;
  }
  layer.record = w.b;
  return layer;
}

namespace {

// Builds a BSP over axis-aligned room boxes in two stages: build() separates groups of rooms with
// planes, and carve() trims the region of a single room down to its box. Each node is added before
// its children, so on success the root is the first node. A return of -1 means failure and is
// passed up through each caller.
struct CBspBuilder {
  const std::vector<CBoundingBox>& rooms;
  std::vector<SSetBspNodeDesc>& nodes;
  bool ok = true;

  int32_t add(const SSetBspNodeDesc& n) {
    // Children are stored as int16_t. Refusing to go past 32767 nodes keeps the highest index at
    // 32766, which still fits.
    if (nodes.size() >= 32767) {
      ok = false;
      return -1;
    }
    // This may move the whole array, so callers keep the returned index and look the node up again
    // after recursing, not a reference to it.
    nodes.push_back(n);
    return int32_t(nodes.size() - 1);
  }

  int32_t leaf(int32_t room, const CBoundingBox& box) {
    SSetBspNodeDesc n;
    n.room = int16_t(room);
    n.front = -1;
    n.back = -1;
    n.bounds = box;
    return add(n);
  }

  static float axisValue(const CVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

  // Carves one room's box out of its region, face by face; outside pieces
  // are leaves of room -1.
  int32_t carve(int32_t room, const CBoundingBox& region, int face) {
    const CBoundingBox& box = rooms[size_t(room)];
    while (face < 6) {
      // Faces 0 to 2 are the box's minimum x, y and z, faces 3 to 5 its maximum, so face 4 is the
      // maximum y.
      const int axis = face % 3;
      const bool high = face >= 3;
      const float plane = axisValue(high ? box.max : box.min, axis);
      const float lo = axisValue(region.min, axis);
      const float hi = axisValue(region.max, axis);
      // Only a plane strictly inside the region divides it. If the region spans x 0 to 200 and the
      // room 0 to 100, the minimum face lies on the region's edge and is skipped, while the
      // maximum face at 100 splits.
      if (plane > lo && plane < hi) break;
      ++face;
    }
    // With no face left to cut, what remains of the region belongs to the room.
    if (face >= 6) return leaf(room, box);
    const int axis = face % 3;
    const bool high = face >= 3;
    SSetBspNodeDesc n;
    n.normal[0] = n.normal[1] = n.normal[2] = 0.0f;
    n.normal[axis] = 1.0f;
    n.distance = axisValue(high ? box.max : box.min, axis);
    n.room = -1;
    n.bounds = box;
    const int32_t self = add(n);
    if (self < 0) return -1;
    CBoundingBox inside = region;
    CBoundingBox outside = region;
    // Indexed by axis from x, which relies on CVector keeping x, y and z next to each other in
    // that order.
    float* insideLimit = high ? &inside.max.x : &inside.min.x;
    float* outsideLimit = high ? &outside.min.x : &outside.max.x;
    insideLimit[axis] = n.distance;
    outsideLimit[axis] = n.distance;
    // Continues with the next face only, so the recursion goes at most six deep.
    const int32_t in = carve(room, inside, face + 1);
    const int32_t out = leaf(-1, box);
    if (in < 0 || out < 0) return -1;
    // Normals point along the positive axis, so front is the side with larger coordinates: the
    // outside for a maximum face, the inside for a minimum face.
    nodes[size_t(self)].front = int16_t(high ? out : in);
    nodes[size_t(self)].back = int16_t(high ? in : out);
    return self;
  }

  int32_t build(const std::vector<int32_t>& list, const CBoundingBox& region) {
    if (!ok) return -1;
    if (list.empty()) return leaf(-1, region);
    if (list.size() == 1) return carve(list[0], region, 0);
    CBoundingBox all = rooms[size_t(list[0])];
    for (int32_t r : list) all.includeBox(rooms[size_t(r)]);
    int bestAxis = -1;
    float bestPlane = 0.0f;
    // A split with rooms on both sides differs by at most size - 2, so the first usable plane
    // beats this starting value.
    size_t bestBalance = list.size();
    for (int axis = 0; axis < 3; ++axis) {
      for (int32_t r : list) {
        for (int side = 0; side < 2; ++side) {
          const float c = axisValue(side ? rooms[size_t(r)].max : rooms[size_t(r)].min, axis);
          size_t below = 0, above = 0;
          bool clean = true;
          for (int32_t q : list) {
            const CBoundingBox& b = rooms[size_t(q)];
            // Each room must lie wholly on one side; touching the plane is allowed, crossing it
            // rules the candidate out.
            if (axisValue(b.max, axis) <= c) {
              ++below;
            } else if (axisValue(b.min, axis) >= c) {
              ++above;
            } else {
              clean = false;
              break;
            }
          }
          if (!clean || below == 0 || above == 0) continue;
          const size_t balance = below > above ? below - above : above - below;
          // Prefers equal halves: four rooms split 2 and 2 score 0, 1 and 3 score 2. The strict
          // comparison keeps the earliest candidate on a tie, with x tried before y and z.
          if (balance < bestBalance) {
            bestBalance = balance;
            bestAxis = axis;
            bestPlane = c;
          }
        }
      }
    }
    // No room face separates the group. Two boxes spanning 0 to 10 and 5 to 15 on every axis end
    // here, because the planes at 5 and 10 cut a box and those at 0 and 15 leave one side empty.
    if (bestAxis < 0) {
      ok = false;
      return -1;
    }
    std::vector<int32_t> front, back;
    for (int32_t q : list) {
      (axisValue(rooms[size_t(q)].min, bestAxis) >= bestPlane ? front : back).push_back(q);
    }
    SSetBspNodeDesc n;
    n.normal[0] = n.normal[1] = n.normal[2] = 0.0f;
    n.normal[bestAxis] = 1.0f;
    n.distance = bestPlane;
    n.room = -1;
    n.bounds = all;
    const int32_t self = add(n);
    if (self < 0) return -1;
    // Each half gets only its own part of the region, which lets carve() skip faces that lie on
    // the splitting plane.
    CBoundingBox frontRegion = region, backRegion = region;
    (&frontRegion.min.x)[bestAxis] = bestPlane;
    (&backRegion.max.x)[bestAxis] = bestPlane;
    const int32_t f = build(front, frontRegion);
    const int32_t b = build(back, backRegion);
    if (f < 0 || b < 0) return -1;
    nodes[size_t(self)].front = int16_t(f);
    nodes[size_t(self)].back = int16_t(b);
    return self;
  }
};

}  // namespace

bool buildBoxBsp(const std::vector<CBoundingBox>& rooms, std::vector<SSetBspNodeDesc>& nodes,
                 int32_t& root) {
  nodes.clear();
  root = -1;
  // No rooms is a valid case: no nodes, root -1, and still true.
  if (rooms.empty()) return true;
  CBspBuilder builder{rooms, nodes};
  std::vector<int32_t> list(rooms.size());
  for (size_t i = 0; i < rooms.size(); ++i) list[i] = int32_t(i);
  // Larger than any realistic room, so the outer faces are cut as well. A single room takes six
  // splits, six outside leaves and its own leaf: 13 nodes.
  const CBoundingBox everywhere(CVector(-1e30f, -1e30f, -1e30f), CVector(1e30f, 1e30f, 1e30f));
  root = builder.build(list, everywhere);
  if (!builder.ok || root < 0) {
    // Drops the partly built tree, so on failure the caller gets no nodes with unset children.
    nodes.clear();
    root = -1;
    return false;
  }
  return true;
}

void linkRoomsByDoorways(SSetDescription& set, int32_t pvLimit) {
  const size_t n = set.rooms.size();
  // Both lists are rebuilt from the doorways alone; earlier contents are lost.
  for (SSetRoomDesc& r : set.rooms) {
    r.neighbours.clear();
    r.potentiallyVisible.clear();
  }
  // Doorways of each room, in doorway order.
  std::vector<std::vector<uint32_t>> roomDoorways(n);
  for (size_t d = 0; d < set.doorways.size(); ++d) {
    const SSetDoorwayDesc& door = set.doorways[d];
    const int32_t ends[2] = {door.roomA, door.roomB};
    for (int k = 0; k < 2; ++k) {
      if (ends[k] < 0 || size_t(ends[k]) >= n) continue;
      roomDoorways[size_t(ends[k])].push_back(uint32_t(d));
      const int32_t other = ends[1 - k];
      // The doorway stays listed for its room even when it leads outside or back into the same
      // room; only the neighbour entry is skipped.
      if (other < 0 || size_t(other) >= n || other == ends[k]) continue;
      std::vector<uint32_t>& list = set.rooms[size_t(ends[k])].neighbours;
      // Two rooms joined by several doorways are neighbours once, and neighbours beyond 32 are
      // dropped. The walk below uses the doorways, so it still reaches them.
      if (list.size() < 32 && std::find(list.begin(), list.end(), uint32_t(other)) == list.end()) {
        list.push_back(uint32_t(other));
      }
    }
  }
  for (size_t start = 0; start < n; ++start) {
    std::vector<uint8_t> seenRoom(n, 0);
    std::vector<uint8_t> seenDoor(set.doorways.size(), 0);
    // Breadth-first walk, so nearer rooms come first and survive the limit. The starting room is
    // marked as seen and does not appear in its own list.
    std::deque<size_t> queue{start};
    seenRoom[start] = 1;
    std::vector<uint32_t>& pv = set.rooms[start].potentiallyVisible;
    while (!queue.empty() && int32_t(pv.size()) < pvLimit) {
      const size_t room = queue.front();
      queue.pop_front();
      for (uint32_t d : roomDoorways[room]) {
        if (int32_t(pv.size()) >= pvLimit) break;
        if (!seenDoor[d]) {
          seenDoor[d] = 1;
          // The top bit tells doorways from rooms. In a chain 0 - 1 - 2 joined by doorways 0 and
          // 1, room 0 gets 0x80000000, 1, 0x80000001, 2. Both sorts count towards pvLimit.
          pv.push_back(d | 0x80000000u);
        }
        const SSetDoorwayDesc& door = set.doorways[d];
        const int32_t other = door.roomA == int32_t(room) ? door.roomB : door.roomA;
        if (other >= 0 && size_t(other) < n && !seenRoom[size_t(other)] &&
            int32_t(pv.size()) < pvLimit) {
          seenRoom[size_t(other)] = 1;
          pv.push_back(uint32_t(other));
          queue.push_back(size_t(other));
        }
      }
    }
  }
}

SSetMeshDesc makeTriangleMesh(const std::vector<CVector>& positions,
                              const std::vector<uint16_t>& faces) {
  std::vector<CVector> normals(positions.size(), CVector(0, 1, 0));
  for (size_t f = 0; f + 2 < faces.size(); f += 3) {
    const CVector& a = positions[faces[f]];
    const CVector& b = positions[faces[f + 1]];
    const CVector& c = positions[faces[f + 2]];
    const CVector e1(b.x - a.x, b.y - a.y, b.z - a.z);
    const CVector e2(c.x - a.x, c.y - a.y, c.z - a.z);
    CVector nrm(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const float len = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
    if (len > 0.0f) nrm = CVector(nrm.x / len, nrm.y / len, nrm.z / len);
    // A vertex shared by several faces ends up with the normal of the last one. Callers that want
    // flat shading give every face its own vertices; unused vertices keep the upward default.
    for (int k = 0; k < 3; ++k) normals[faces[f + size_t(k)]] = nrm;
  }
  return makeTriangleMesh(positions, faces, normals);
}

SSetMeshDesc makeTriangleMesh(const std::vector<CVector>& positions, const std::vector<uint16_t>& faces,
                              const std::vector<CVector>& normals) {
  using namespace render_fixtures;
  SLayout layout;
  layout.vertexSize = 32;
  // Offset and float count of position, normal and texture coordinates: 12 + 12 + 8 bytes make up
  // the 32-byte vertex.
  layout.slots[0] = {0, 3};
  layout.slots[1] = {12, 3};
  layout.slots[2] = {24, 2};
  // Starts inside out, so the first position sets both limits.
  float lo[3] = {1e37f, 1e37f, 1e37f}, hi[3] = {-1e37f, -1e37f, -1e37f};
  for (const CVector& p : positions) {
    const float v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
    }
  }
  CPacketWriter header;
  header.meshHeader(2, lo, hi, layout, int32_t(positions.size()), int32_t(faces.size() / 3), {});
  CPacketWriter data;
  for (size_t i = 0; i < positions.size(); ++i) {
    SValue values[kSlots];
    values[0].f[0] = positions[i].x;
    values[0].f[1] = positions[i].y;
    values[0].f[2] = positions[i].z;
    // Reads one normal per position, so normals must be at least as long as positions.
    values[1].f[0] = normals[i].x;
    values[1].f[1] = normals[i].y;
    values[1].f[2] = normals[i].z;
    // Texture coordinates come from x and z, one unit per 16 of distance: x = 32 gives 2.0.
    values[2].f[0] = positions[i].x / 16.0f;
    values[2].f[1] = positions[i].z / 16.0f;
    data.vertex(layout, values);
  }
  data.faces(faces);
  SSetMeshDesc mesh;
  mesh.header = header.bytes;
  mesh.data = data.bytes;
  return mesh;
}

// Collects triangles into shared vertices while keeping hard edges: corners at exactly the same
// position merge only if their faces point in similar directions. m_points, m_normalSums and
// m_firstFacing run in parallel and must grow together.
void CSmoothMeshBuilder::addTriangle(CVector a, CVector b, CVector c, const CVector& facing) {
  CVector n = (b - a).crossProduct(c - a);
  if (n.dot(facing) < 0.0f) {
    std::swap(b, c);
    n = CVector(-n.x, -n.y, -n.z);
  }
  // n stays unscaled, with a length of twice the triangle's area, so large faces weigh more in the
  // sums. The unit copy serves the angle test, with facing standing in when the area is zero.
  const float length = std::sqrt(n.dot(n));
  const CVector unit = length > 0.0f ? CVector(n.x / length, n.y / length, n.z / length) : facing;
  constexpr float kSmoothCos = 0.82f;  // about 35 degrees
  for (const CVector& p : {a, b, c}) {
    std::vector<uint16_t>& there = m_at[{p.x, p.y, p.z}];
    // 0xFFFF means no match yet, so real vertex indices have to stay below it.
    uint16_t index = 0xFFFF;
    for (const uint16_t candidate : there) {
      // Compares with the face that created the vertex, not the running average, so a chain of
      // small bends cannot drift. Faces 20 degrees apart share a vertex (0.94); a floor and a wall
      // (0) do not.
      if (m_firstFacing[candidate].dot(unit) >= kSmoothCos) {
        index = candidate;
        break;
      }
    }
    if (index == 0xFFFF) {
      index = static_cast<uint16_t>(m_points.size());
      there.push_back(index);
      m_points.push_back(p);
      m_normalSums.push_back(CVector(0.0f, 0.0f, 0.0f));
      m_firstFacing.push_back(unit);
    }
    m_normalSums[index] = m_normalSums[index] + n;
    m_faces.push_back(index);
  }
}

std::vector<CVector> CSmoothMeshBuilder::normals() const {
  std::vector<CVector> normals;
  normals.reserve(m_normalSums.size());
  for (size_t v = 0; v < m_normalSums.size(); ++v) {
    const CVector& sum = m_normalSums[v];
    const float length = std::sqrt(sum.dot(sum));
    // Sums can cancel out or come from zero-area faces alone; the first facing then avoids a
    // division by zero.
    normals.push_back(length > 0.0f ? CVector(sum.x / length, sum.y / length, sum.z / length) : m_firstFacing[v]);
  }
  return normals;
}

SSetDescription makeLakeSet(int32_t columns, int32_t rows, float size, int32_t cells,
                            float waterHeight) {
  SSetDescription set;
  set.hasWater = true;
  set.waterSurfaceHeight = waterHeight;
  set.ambientColor[0] = set.ambientColor[1] = set.ambientColor[2] = 0.5f;
  set.outdoorAmbientColor[0] = set.outdoorAmbientColor[1] = set.outdoorAmbientColor[2] = 0.6f;
  const float step = size / float(cells);
  auto height = [&](float x, float z) {
    // The waves add at most 4 + 1.5, so the bed stays between 11.5 and 0.5 below the water and
    // inside the room box. Using world x and z makes neighbouring rooms meet at their shared edge.
    return waterHeight - 6.0f + 4.0f * std::sin(x * 0.013f) * std::cos(z * 0.011f) +
           1.5f * std::sin((x + z) * 0.07f);
  };
  std::vector<CBoundingBox> boxes;
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t col = 0; col < columns; ++col) {
      SSetRoomDesc room;
      room.name = "lake_" + std::to_string(col) + "_" + std::to_string(row);
      room.outdoor = true;
      room.showsSky = true;
      const float x0 = float(col) * size;
      const float z0 = float(row) * size;
      std::vector<CVector> positions;
      std::vector<uint16_t> faces;
      for (int32_t j = 0; j <= cells; ++j) {
        for (int32_t i = 0; i <= cells; ++i) {
          const float x = x0 + float(i) * step;
          const float z = z0 + float(j) * step;
          positions.emplace_back(x, height(x, z), z);
        }
      }
      std::vector<SBvtSoupTriangle> soup;
      for (int32_t j = 0; j < cells; ++j) {
        for (int32_t i = 0; i < cells; ++i) {
          // Vertices run row by row, cells + 1 to a row, and must fit 16 bits, which limits cells
          // to 255.
          const uint16_t a = uint16_t(j * (cells + 1) + i);
          const uint16_t b = uint16_t(a + 1);
          const uint16_t c = uint16_t(a + cells + 1);
          const uint16_t d = uint16_t(c + 1);
          // Both triangles wind so that their normals point up. With cells = 2 the first square
          // has corners 0, 1, 3, 4 and gives 0 3 1 and 1 3 4.
          const uint16_t tri[6] = {a, c, b, b, c, d};
          faces.insert(faces.end(), tri, tri + 6);
          for (int t = 0; t < 2; ++t) {
            SBvtSoupTriangle s;
            for (int k = 0; k < 3; ++k) s.v[k] = positions[tri[t * 3 + k]];
            s.flags = 0;
            s.part = 0;
            soup.push_back(s);
          }
        }
      }
      room.meshes.push_back(makeTriangleMesh(positions, faces));
      room.collisionTree = writeBvtBlock(soup);
      SSetPartDesc ground;
      ground.name = "ground";
      ground.bounds = CBoundingBox(CVector(x0, waterHeight - 20.0f, z0),
                                   CVector(x0 + size, waterHeight + 30.0f, z0 + size));
      room.parts.push_back(ground);
      CBoundingBox box(CVector(x0, waterHeight - 20.0f, z0),
                       CVector(x0 + size, waterHeight + 30.0f, z0 + size));
      room.bounds = box;
      boxes.push_back(box);
      set.rooms.push_back(std::move(room));
    }
  }
  // One doorway per shared edge: a vertical quad on the boundary.
  auto roomIndex = [&](int32_t col, int32_t row) { return row * columns + col; };
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t col = 0; col < columns; ++col) {
      const float x0 = float(col) * size;
      const float z0 = float(row) * size;
      const float lo = waterHeight - 20.0f, hi = waterHeight + 30.0f;
      // Looks only towards larger columns and rows, so each shared edge yields one doorway: 3
      // columns by 2 rows make 4 + 3 = 7. The index formula matches the order in which rooms were
      // added.
      if (col + 1 < columns) {
        SSetDoorwayDesc d;
        const float x = x0 + size;
        d.vertices = {CVector(x, lo, z0), CVector(x, hi, z0), CVector(x, hi, z0 + size),
                      CVector(x, lo, z0 + size)};
        d.roomA = roomIndex(col, row);
        d.roomB = roomIndex(col + 1, row);
        set.doorways.push_back(d);
      }
      if (row + 1 < rows) {
        SSetDoorwayDesc d;
        const float z = z0 + size;
        d.vertices = {CVector(x0, lo, z), CVector(x0, hi, z), CVector(x0 + size, hi, z),
                      CVector(x0 + size, lo, z)};
        d.roomA = roomIndex(col, row);
        d.roomB = roomIndex(col, row + 1);
        set.doorways.push_back(d);
      }
    }
  }
  // Needs the finished rooms and doorways. In that 3 by 2 lake each room lists 7 doorways and 5
  // other rooms, 12 entries, far below the limit.
  linkRoomsByDoorways(set, 200);
  // The boxes were collected in room order, so the room numbers in the leaves match set.rooms.
  buildBoxBsp(boxes, set.bspNodes, set.bspRoot);
  return set;
}
