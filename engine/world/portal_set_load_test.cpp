/*
 * Loads portal sets from bytes built out of a description struct and checks either that the loaded
 * fields equal the description or that the load fails with a particular text. The loader under
 * test is the global gPortalSet, so loads, hooks and references left behind by one test would
 * reach the next unless they are undone. Tests start from a valid description, change it, write it
 * to memory or to a temporary folder, load it and then inspect the global. Failure tests read the
 * error text first and then check that the set is empty. Random tests use fixed seeds, so a
 * reported iteration can be run again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ai/nav_mesh.h"
#include "base/core/engine_string.h"
#include "base/core/string_utils.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "nav_writer.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render_fixtures/material_writer.h"
#include "world/portal_light.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"
#include "world/sky_box.h"
#include "world/sky_components.h"

namespace {

// Holds no set of its own: the tests work on gPortalSet, which outlives each fixture object. The
// fixture supplies the unloading and the definition of "empty" that the failure tests share.
class PortalSetLoadTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ended the test early, so a set that was still loaded is not carried
  // into the next test. It touches no hooks, which is why the tests that install them set them
  // back to null themselves.
  void TearDown() override { gPortalSet->unload(); }

  // Reads the global set and uses only EXPECT, so one run reports each leftover instead of
  // stopping at the first. Counts and pointers are both checked, because a count of 0 beside an
  // old pointer would still be a half-unloaded set.
  static void expectEmpty() {
    const CPortalSet& s = *gPortalSet;
    EXPECT_EQ(s.roomCount, 0);
    EXPECT_EQ(s.lightCount, 0);
    EXPECT_EQ(s.lights, nullptr);
    EXPECT_EQ(s.materialCount, 0);
    EXPECT_EQ(s.getBspNodeCount(), 0);
    // The root is an index and node 0 is a valid node, so "no tree" has to be -1.
    EXPECT_EQ(s.getBspRoot(), -1);
    EXPECT_EQ(s.getDoorwayCount(), 0);
    EXPECT_EQ(s.getProbeCount(), 0);
    EXPECT_EQ(s.getBrushMeshCount(), 0);
    EXPECT_TRUE(s.roomWaterFlags.empty());
    EXPECT_STREQ(s.name, "");
    EXPECT_STREQ(s.levelSetName, "");
    // This root is reached through a static function of another class and not through the set, so
    // it needs a check of its own.
    EXPECT_EQ(CBoundingVolumeTree::getSetTreeRoot(), nullptr);
  }
};

// Compares without a tolerance: a box that is only written and read back goes through no
// arithmetic that could round it.
void expectBox(const CBoundingBox& a, const CBoundingBox& b) {
  EXPECT_EQ(a.min.x, b.min.x);
  EXPECT_EQ(a.min.y, b.min.y);
  EXPECT_EQ(a.min.z, b.min.z);
  EXPECT_EQ(a.max.x, b.max.x);
  EXPECT_EQ(a.max.y, b.max.y);
  EXPECT_EQ(a.max.z, b.max.z);
}

// Overwrites four bytes in place, lowest byte first, whatever the byte order of the host. For
// example 0x10000000 becomes 00 00 00 10. The vector is not grown, so at + 4 must not exceed its
// size.
void putWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t k = 0; k < 4; ++k) bytes[at + k] = uint8_t(value >> (8 * k));
}

// The inverse of putWord. Each byte is widened to uint32_t before the shift, since a byte promoted
// to a signed int could be shifted into the sign bit. The damage cases use it to read a stored
// size and write it back slightly wrong.
uint32_t wordIn(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// Mesh header offsets: mesh version, box, packet version, data size, 22
// vertex slots of 3 words (offset, a word, type), then the four counts.
constexpr size_t kPacketVersionAt = 28;
// The slots start at 36, after the packet version at 28 and the data size at 32. The type is the
// third word of a slot, hence 8 more, which gives 44 for the first slot.
constexpr size_t kFirstSlotTypeAt = 36 + 8;
// 22 slots of 12 bytes take 264 bytes, so the counts start at 300. The vertex count comes first
// and the face count follows at 304, which the case with 2147483647 faces overwrites.
constexpr size_t kVertexCountAt = 36 + 22 * 12;
// The last of the four counts, at 312. The fixed header ends four bytes later, and that is where
// addMorphTarget appends its record.
constexpr size_t kMorphCountAt = kVertexCountAt + 12;

// One morph target of the given vertex count after the header.
void addMorphTarget(std::vector<uint8_t>& header, uint32_t vertices) {
  // The count has to be raised along with the appended record, or the reader would not expect a
  // target there.
  putWord(header, kMorphCountAt, 1);
  // Six zero bytes and then the vertex count, lowest byte first, so 5 is stored as 05 00 00 00.
  // The casts are required because braces do not allow a narrowing conversion.
  const uint8_t target[10] = {0, 0, 0, 0, 0, 0, uint8_t(vertices), uint8_t(vertices >> 8),
                              uint8_t(vertices >> 16), uint8_t(vertices >> 24)};
  header.insert(header.end(), target, target + 10);
}

// Every field the description gives comes back from the loaded set.
void expectMatches(const SSetDescription& d) {
  // An ASSERT here returns from this helper only, and the calling test goes on. List lengths are
  // asserted before the loops that index them, so a wrong count ends the comparison instead of
  // reading past the shorter list.
  const CPortalSet& s = *gPortalSet;
  EXPECT_EQ(s.levelInitWord, d.levelInitWord);
  EXPECT_EQ(s.levelFlag != 0, d.levelFlag);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(s.ambientColor[k], d.ambientColor[k]);
    // The file gives one ambient colour, and the loader puts it in both the current and the target
    // value. The two are equal after a load, so there is nothing to fade towards. The fog colour
    // below follows the same rule.
    EXPECT_EQ(s.ambientTarget[k], d.ambientColor[k]);
    EXPECT_EQ(s.outdoorAmbientColor[k], d.outdoorAmbientColor[k]);
    EXPECT_EQ(s.fogColor[k], d.fogColor[k]);
    EXPECT_EQ(s.fogTargetColor[k], d.fogColor[k]);
  }
  EXPECT_EQ(s.fogEnabled != 0, d.fogEnabled);
  EXPECT_EQ(s.fogBegin, d.fogBegin);
  EXPECT_EQ(s.fogEnd, d.fogEnd);
  EXPECT_EQ(s.fogMaximum, d.fogMaximum);
  EXPECT_EQ(s.fogRampTime, 0.0f);
  EXPECT_EQ(s.volumetricFogCount, d.volumetricFogCount);
  EXPECT_EQ(s.waterSurfaceHeight, d.waterSurfaceHeight);
  EXPECT_EQ(s.waterOpacity, d.waterOpacity);
  EXPECT_STREQ(s.waterMaterialName.c_str(), d.waterMaterialName.c_str());
  EXPECT_EQ(s.waterTileSizeU, d.waterTileSizeU);
  EXPECT_EQ(s.waterWord, d.waterWord);
  EXPECT_EQ(s.reservedWord4, d.reservedWord4);
  EXPECT_EQ(s.largeAllOutdoorSetFlag, 0);  // cleared after loading

  ASSERT_EQ(s.roomCount, static_cast<int32_t>(d.rooms.size()));
  for (int32_t i = 0; i < s.roomCount; ++i) {
    SCOPED_TRACE(i);
    const CRoom& r = *s.rooms[i];
    const SSetRoomDesc& rd = d.rooms[size_t(i)];
    EXPECT_STREQ(r.name, rd.name.c_str());
    EXPECT_EQ(r.outdoor != 0, rd.outdoor);
    EXPECT_EQ(r.skyRenderWord, rd.skyRenderWord);
    for (int k = 0; k < 3; ++k) {
      EXPECT_STREQ(r.textures[k].ref.name, rd.textures[k].name.c_str());
      // Loading takes the texture's name from the file but assigns no slot, so the slot must still
      // be -1.
      EXPECT_EQ(r.textures[k].ref.slot, -1);
    }
    ASSERT_EQ(r.getExtraTextureCount(), static_cast<int32_t>(rd.extraTextures.size()));
    for (size_t k = 0; k < rd.extraTextures.size(); ++k) {
      EXPECT_STREQ(r.extraTextures[k].ref.name, rd.extraTextures[k].name.c_str());
    }
    ASSERT_EQ(r.probeIndexCount, static_cast<int32_t>(rd.probeIndices.size()));
    ASSERT_EQ(r.getMeshCount(), static_cast<int32_t>(rd.meshes.size()));
    for (size_t k = 0; k < rd.meshes.size(); ++k) {
      const SRoomMesh& m = r.meshes[k];
      EXPECT_EQ(m.flags, rd.meshes[k].flags);
      EXPECT_EQ(m.meshKind, rd.meshes[k].meshKind);
      // The set keeps a hash of the part name and not the name. Parts are checked below with the
      // same call and the same second argument, so a mesh and a part of one name carry equal
      // hashes.
      EXPECT_EQ(m.partHash, hashString(rd.meshes[k].partName.c_str(), 0));
      // This flag splits the meshes into two sorts. With it, the mesh only refers to a brush
      // placement by index and has no vertices of its own; without it, the mesh has vertex and
      // face data to compare.
      if (rd.meshes[k].flags & 0x20000) {
        EXPECT_EQ(m.brushPlacement, static_cast<int32_t>(rd.meshes[k].brushPlacement));
        EXPECT_EQ(m.mesh.vertexCount, 0);
      } else {
        // The data read back equals the data written (the vertex bytes come
        // first, then the faces as 16-bit words).
        const uint32_t vertexBytes = uint32_t(m.mesh.vertexCount) * m.mesh.getVertexSize();
        // A face is three 16-bit indices, so 6 bytes: a mesh with 2 faces has 12 bytes after its
        // vertices. This has to be an ASSERT, because the memcmp and the face loop below rely on
        // the written data being at least this long.
        ASSERT_EQ(vertexBytes + uint32_t(m.mesh.faceCount) * 6u, rd.meshes[k].data.size());
        EXPECT_EQ(std::memcmp(m.mesh.vertexData, rd.meshes[k].data.data(), vertexBytes), 0);
        // f counts indices, not faces. With 2 faces it runs from 0 to 5 and reads the byte pairs
        // at offsets 0, 2, 4, 6, 8 and 10 after the vertices.
        for (int32_t f = 0; f < m.mesh.faceCount * 3; ++f) {
          const uint8_t* b = rd.meshes[k].data.data() + vertexBytes + 2 * f;
          EXPECT_EQ(m.mesh.faceData[f], uint16_t(b[0] | b[1] << 8));
        }
      }
    }
    ASSERT_EQ(r.getPartCount(), static_cast<int32_t>(rd.parts.size()));
    for (size_t k = 0; k < rd.parts.size(); ++k) {
      EXPECT_EQ(r.parts[k].partHash, hashString(rd.parts[k].name.c_str(), 0));
      EXPECT_EQ(r.parts[k].flags, rd.parts[k].flags);
      // No part can refer to a breaker, since the damage cases expect a description with breakers
      // to be refused.
      EXPECT_EQ(r.parts[k].breakerIndex, -1);
      expectBox(r.parts[k].bounds, rd.parts[k].bounds);
    }
    // Entries are compared as whole words, because the top bit is part of the meaning: 1 names
    // room 1, while 0x80000001 names doorway 1.
    ASSERT_EQ(r.potentiallyVisibleCount, static_cast<int32_t>(rd.potentiallyVisible.size()));
    for (size_t k = 0; k < rd.potentiallyVisible.size(); ++k) {
      EXPECT_EQ(r.potentiallyVisible[k], rd.potentiallyVisible[k]);
    }
    ASSERT_EQ(r.neighbourCount, static_cast<int32_t>(rd.neighbours.size()));
    for (size_t k = 0; k < rd.neighbours.size(); ++k) {
      EXPECT_EQ(r.neighbours[k], static_cast<int32_t>(rd.neighbours[k]));
    }
    ASSERT_EQ(r.lightIndexCount, static_cast<int32_t>(rd.lightIndices.size()));
    expectBox(r.bounds, rd.bounds);
    // Each room's geometry block has to start on a 32-byte boundary of the file.
    EXPECT_EQ(r.streamOffset % 32, 0u);
    EXPECT_EQ(r.geometryLoaded, 1);
    // Both sides are booleans: a room has a usable tree exactly when its description has tree
    // bytes. A tree object without a root counts as no tree.
    EXPECT_EQ(r.collisionTree != nullptr && r.collisionTree->root != nullptr,
              !rd.collisionTree.empty());
    // The description may list fewer flags than there are rooms, and a room without an entry is
    // expected to get 1. With two rooms and one flag, room 1 is compared with 1.
    EXPECT_EQ(s.roomWaterFlags[size_t(i)],
              size_t(i) < d.roomWaterFlags.size() ? d.roomWaterFlags[size_t(i)] : 1);
  }
  ASSERT_EQ(s.lightCount, static_cast<int32_t>(d.lights.size()));
  for (int32_t i = 0; i < s.lightCount; ++i) {
    EXPECT_STREQ(s.lights[i].name, d.lights[size_t(i)].name.c_str());
    EXPECT_EQ(s.lights[i].roomCount, static_cast<int32_t>(d.lights[size_t(i)].rooms.size()));
  }
  ASSERT_EQ(s.getProbeCount(), static_cast<int32_t>(d.probes.size()));
  for (size_t i = 0; i < d.probes.size(); ++i) {
    EXPECT_EQ(s.probes[i].position.x, d.probes[i].position.x);
    EXPECT_STREQ(s.probes[i].map14.ref.name, d.probes[i].map14.name.c_str());
    EXPECT_STREQ(s.probes[i].map2.ref.name, d.probes[i].map2.name.c_str());
  }
  ASSERT_EQ(s.getDoorwayCount(), static_cast<int32_t>(d.doorways.size()));
  for (size_t i = 0; i < d.doorways.size(); ++i) {
    const SDoorway& door = s.doorways[i];
    EXPECT_EQ(door.roomA, d.doorways[i].roomA);
    EXPECT_EQ(door.roomB, d.doorways[i].roomB);
    ASSERT_EQ(door.vertexCount, static_cast<int32_t>(d.doorways[i].vertices.size()));
    for (int32_t k = 0; k < door.vertexCount; ++k) {
      EXPECT_EQ(door.vertices[k].z, d.doorways[i].vertices[size_t(k)].z);
    }
  }
  ASSERT_EQ(s.getBrushPlacementCount(), static_cast<int32_t>(d.brushPlacements.size()));
  for (size_t i = 0; i < d.brushPlacements.size(); ++i) {
    EXPECT_EQ(s.brushPlacements[i].brushMesh, static_cast<int32_t>(d.brushPlacements[i].mesh));
    EXPECT_EQ(s.brushPlacements[i].position.x, d.brushPlacements[i].position.x);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(s.brushPlacements[i].rotation[k], d.brushPlacements[i].rotation[k]);
  }
  ASSERT_EQ(s.getBspNodeCount(), static_cast<int32_t>(d.bspNodes.size()));
  EXPECT_EQ(s.getBspRoot(), d.bspRoot);
  for (size_t i = 0; i < d.bspNodes.size(); ++i) {
    const SBspNode& n = s.getBspNodes()[i];
    EXPECT_EQ(n.room, d.bspNodes[i].room);
    EXPECT_EQ(n.front, d.bspNodes[i].front);
    EXPECT_EQ(n.back, d.bspNodes[i].back);
    EXPECT_EQ(n.distance, d.bspNodes[i].distance);
    EXPECT_EQ(n.normal[0], d.bspNodes[i].normal[0]);
  }
}

// The basic round trip. The other tests start from this same description or a damaged copy of it,
// so when this one fails, look here before looking at them.
TEST_F(PortalSetLoadTest, TwoRoomSetRoundTrips) {
  const SSetDescription d = makeTwoRoomSet();
  String error;
  ASSERT_TRUE(loadDescription(d, error)) << error.c_str();
  expectMatches(d);
  // No renderer runs here: the meshes keep their data without device
  // buffers and the set answers queries.
  EXPECT_EQ(gPortalSet->rooms[0]->meshes[0].mesh.vertexBuffer, nullptr);
  EXPECT_NE(gPortalSet->rooms[0]->meshes[0].mesh.vertexData, nullptr);
  // The rooms meet at x = 10: x = 15 lies in room 1 and x = 5 in room 0. The point with y = 11 is
  // outside both boxes, and a miss is -1 because 0 is a room.
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(15.0f, 5.0f, 5.0f)), 1);
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(5.0f, 5.0f, 5.0f)), 0);
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(5.0f, 11.0f, 5.0f)), -1);
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(10.0f, 5.0f, 5.0f)), 1);  // on the plane: front
}

// Each sky layer record the writer makes is exactly what the sky's block
// readers take for its kind, so the loader's walk by record sizes stays in step.
TEST(SetWriterSky, LayerRecordsMatchTheBlockReaders) {
  // Kind 0 is left out because it has no blocks of its own to read here. Kind 5 is the one that
  // reaches the default branch below.
  for (uint32_t kind = 1; kind <= 5; ++kind) {
    SCOPED_TRACE(kind);
    const SSetSkyLayerDesc layer = makeSkyLayer(kind, "layer.tga", "hill.mdl");
    CInStreamMemory in(layer.record.data(), static_cast<int32_t>(layer.record.size()));
    SkyBoxLayerCommon common;
    SSkyRotation rotation;
    SSkyDrift drift;
    SSkyDistanceFade fade;
    SSkyBillboard placement;
    SSkySize size;
    SSkyModel model;
    SSkyStarField stars;
    float offset[3];
    // The common block comes first in the record of each kind. The reads are then chained with &&,
    // so the first one that fails stops the rest. Their order is the order of the blocks in the
    // record and cannot be changed freely.
    bool ok = common.read(&in);
    switch (kind) {
      case 1:
        ok = ok && in.read(offset, 12) == 12 && model.read(&in) && rotation.read(&in);
        break;
      case 2:
        ok = ok && rotation.read(&in) && placement.read(&in) && size.read(&in);
        break;
      case 3:
        ok = ok && rotation.read(&in) && drift.read(&in) && fade.read(&in) && size.read(&in);
        break;
      case 4:
        ok = ok && stars.read(&in);
        break;
      default:
        ok = ok && model.read(&in) && rotation.read(&in) && drift.read(&in);
        break;
    }
    EXPECT_TRUE(ok);
    // A record that is too long would let each read succeed, so ok alone would miss it. The final
    // position must equal the record size.
    EXPECT_EQ(in.tell(), static_cast<int32_t>(layer.record.size()));
  }
}

TEST_F(PortalSetLoadTest, HooksReadTheSkyAndUnlinkNodeEntities) {
  // A sky reader that refuses its block fails the load.
  gPortalSet->skyBoxReader = [](CInStream&, String& error) {
    error = "sky refused";
    return false;
  };
  String error;
  EXPECT_FALSE(loadDescription(makeTwoRoomSet(), error));
  EXPECT_STREQ(error.c_str(), "sky refused");
  // The second half needs a load that succeeds, so the refusing reader has to go first.
  gPortalSet->skyBoxReader = nullptr;

  // Freeing the BSP hands every node with entities to the unlinker first.
  ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
  static int32_t unlinked = 0;
  // The lambda captures nothing and so can only count in a static variable. A static keeps its
  // value when the test is repeated in one process, which is why it is reset here apart from its
  // initialisation.
  unlinked = 0;
  gPortalSet->unlinkNodeEntities = [](SBspNode& node) {
    ++unlinked;
    node.entities = nullptr;
  };
  // The hook clears the pointer and never looks through it, so the address of a plain integer can
  // stand in for an entity.
  int32_t marker = 0;
  gPortalSet->getBspNodes()[0].entities = reinterpret_cast<CEntity*>(&marker);
  // Nodes 0 and 2 are marked and node 1 is not. A count of exactly 2 shows that nodes without
  // entities are not handed to the hook.
  gPortalSet->getBspNodes()[2].entities = reinterpret_cast<CEntity*>(&marker);
  gPortalSet->unload();
  gPortalSet->unlinkNodeEntities = nullptr;
  EXPECT_EQ(unlinked, 2);
  expectEmpty();
}

// The game reads the sky through the sky box: a layer of kind 0 and one of an
// unknown kind between good layers are passed over, and the set loads.
TEST_F(PortalSetLoadTest, SkyLayersOfKindNoneOrUnknownDoNotFailTheSet) {
  installSkyBoxSetHooks(*gPortalSet);
  SSetDescription d = makeTwoRoomSet();  // kinds 1, 2, 3, 4, 5, 0
  // The unknown kind goes in at index 2, so the file holds kinds 1, 2, 9, 3, 4, 5, 0. The layer of
  // kind 3 moves to index 3, which is the index the group below is set for.
  d.sky.layers.insert(d.sky.layers.begin() + 2, SSetSkyLayerDesc{9, {}});
  d.sky.layerGroups[3] = 6;
  String error;
  EXPECT_TRUE(loadDescription(d, error)) << error.c_str();
  // Here 0 means that no layer is expected: index 2 is the unknown kind, 6 is kind 0 and 7 lies
  // past the seven layers. A skipped layer keeps its place, so kind 3 is found at index 3 and does
  // not slide down to 2.
  const uint32_t kinds[8] = {1, 2, 0, 3, 4, 5, 0, 0};
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const SkyBoxLayerInfo* layer = gSkyBox->getLayer(i);
    if (kinds[i] == 0) {
      EXPECT_EQ(layer, nullptr);
    } else {
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(layer->kind, kinds[i]);
      EXPECT_EQ(layer->enabled, 1);
    }
  }
  EXPECT_STREQ(gSkyBox->getLayer(3)->getCommon()->textureName, "cloud.tga");
  EXPECT_EQ(gSkyBox->layerGroup[3], 6u);
  EXPECT_EQ(gPortalSet->roomCount, 2);
  gPortalSet->unload();
  // Unloading the set has to empty the sky box as well, although the sky box is a separate global.
  EXPECT_TRUE(gSkyBox->isEmpty());
  // The hooks sit on the global set and would otherwise still act on the sky in later tests.
  gPortalSet->skyBoxReader = nullptr;
  gPortalSet->releaseSkyModels = nullptr;
  gPortalSet->cacheSkyResources = nullptr;
}

TEST(SetWriterBsp, OverlappingBoxesHaveNoCleanSplit) {
  std::vector<SSetBspNodeDesc> nodes;
  // Starts at a value that is neither a valid answer nor the expected one, so the -1 below proves
  // that the function wrote it.
  int32_t root = 7;
  // The boxes share the range 5 to 10 on all three axes, so no axis-aligned plane leaves each box
  // whole on its own side.
  EXPECT_FALSE(buildBoxBsp({CBoundingBox(CVector(0, 0, 0), CVector(10, 10, 10)),
                            CBoundingBox(CVector(5, 5, 5), CVector(15, 15, 15))},
                           nodes, root));
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(root, -1);
  // An empty list is not a failure: the call succeeds, and the root of -1 says that there is no
  // tree.
  EXPECT_TRUE(buildBoxBsp({}, nodes, root));
  EXPECT_EQ(root, -1);
}

TEST_F(PortalSetLoadTest, GeneratedLakesRoundTrip) {
  for (int32_t size : {1, 3}) {
    SCOPED_TRACE(size);
    // Gives grids of 1 by 2 and 3 by 4. The sides differ, so rows and columns swapped by mistake
    // would not cancel out.
    const SSetDescription d = makeLakeSet(size, size + 1, 64.0f, 4, 10.0f);
    String error;
    ASSERT_TRUE(loadDescription(d, error)) << error.c_str();
    expectMatches(d);
  }
}

// Rooms located by the loaded BSP agree with a scan of the room boxes.
TEST_F(PortalSetLoadTest, LoadedBspLocatesPointsLikeTheRoomBoxes) {
  const SSetDescription d = makeLakeSet(4, 3, 50.0f, 2, 0.0f);
  String error;
  ASSERT_TRUE(loadDescription(d, error)) << error.c_str();
  std::mt19937 rng(7);
  // Four cells of 50 span 0 to 200 in x and three span 0 to 150 in z. The points reach 20 beyond
  // each side, so misses are tested as well as hits.
  std::uniform_real_distribution<float> x(-20.0f, 220.0f), y(-40.0f, 50.0f), z(-20.0f, 170.0f);
  for (int i = 0; i < 2000; ++i) {
    const CVector p(x(rng), y(rng), z(rng));
    int32_t expected = -1;
    for (size_t r = 0; r < d.rooms.size() && expected < 0; ++r) {
      const CBoundingBox& b = d.rooms[r].bounds;
      // Faces shared by two rooms belong to the room in front of the plane.
      if (p.x >= b.min.x && p.x < b.max.x && p.y >= b.min.y && p.y < b.max.y && p.z >= b.min.z &&
          p.z < b.max.z) {
        expected = static_cast<int32_t>(r);
      }
    }
    EXPECT_EQ(gPortalSet->findRoomForPoint(p), expected) << p.x << " " << p.y << " " << p.z;
  }
}

TEST_F(PortalSetLoadTest, EachVersionWordIsCheckedWithItsMessage) {
  // The order matters: entry i is the message for versions[i], the word that the loop below lowers
  // by one. Entry 0, for example, expects 126 because the current version is 127.
  const char* const messages[9] = {
      "Wrong .BST version 126, current version is 127.",
      "Wrong Texture version 6, current version is 7",
      "Wrong Material version 410, current version is 411",
      "Wrong mesh version 1, current version is 2",
      "Wrong render packet version 8, current version is 9",
      "Wrong breaker version 10, current version is 11",
      "Wrong breaker properties version 2, current version is 3",
      "Wrong event version 0, current version is 1",
      "Wrong light properties version 39, current version is 40",
  };
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    // A good set first: the failed load must replace it with nothing.
    String error;
    ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
    SSetDescription d = makeTwoRoomSet();
    d.versions[i] -= 1;
    EXPECT_FALSE(loadDescription(d, error));
    // The whole text is compared, and it has no prefix. The "Error loading set" part appears only
    // when loading goes through loadSet.
    EXPECT_STREQ(error.c_str(), messages[i]);
    gPortalSet->unload();
    expectEmpty();
  }
}

// Damaged files: each fails with a text naming the fault.
TEST_F(PortalSetLoadTest, DamagedFilesFailWithTheirFault) {
  // One way to spoil a valid description. The damage is a plain function pointer, so its lambda
  // cannot capture anything and must work from the description alone.
  struct SCase {
    const char* name;
    void (*damage)(SSetDescription&);
    const char* expected;  ///< a part of the error text
  };
  // Limits are tested at the first value past them, such as 513 rooms where 512 are allowed.
  // Indices are tested at the first invalid one, such as neighbour 2 of two rooms. The Override
  // fields put a wrong number in the file without changing the lists. The expected texts contain
  // the names and counts of makeTwoRoomSet, so changing that set means changing them too.
  const SCase cases[] = {
      {"rooms over 512", [](SSetDescription& d) { d.roomCountOverride = 513; }, "Too many rooms (513, at most 512)"},
      {"materials over 768", [](SSetDescription& d) { d.materialCountOverride = 769; }, "Too many materials"},
      {"lights over 2000", [](SSetDescription& d) { d.lightCountOverride = 2001; }, "2001"},
      {"neighbour past the rooms", [](SSetDescription& d) { d.rooms[0].neighbours = {2}; }, "neighbour 2 of 2 rooms"},
      {"neighbours over 32", [](SSetDescription& d) { d.rooms[0].neighbours.assign(33, 1); }, "Too many neighbours"},
      {"visible list over 200", [](SSetDescription& d) { d.rooms[0].potentiallyVisible.assign(201, 1); }, "Too many potentially visible"},
      {"visible doorway past the doorways", [](SSetDescription& d) { d.rooms[1].potentiallyVisible = {0x80000001u}; }, "0x80000001"},
      {"light index past the lights", [](SSetDescription& d) { d.rooms[1].lightIndices = {1}; }, "light 1 of 1"},
      {"light indices over 128", [](SSetDescription& d) { d.rooms[1].lightIndices.assign(129, 0); }, "Too many light indices"},
      {"probe index past the probes", [](SSetDescription& d) { d.rooms[0].probeIndices = {2}; }, "probe 2 of 2"},
      {"probe indices over 64", [](SSetDescription& d) { d.rooms[0].probeIndices.assign(65, 0); }, "Too many probe indices"},
      {"unterminated room name", [](SSetDescription& d) { d.rooms[0].name = std::string(64, 'x'); }, "Unterminated room name"},
      {"texture name with ..", [](SSetDescription& d) { d.rooms[0].textures[1].name = "..\\secret.tga"; }, "Bad room texture name"},
      {"texture name with a drive", [](SSetDescription& d) { d.probes[0].map2.name = "c:x.tga"; }, "Bad probe texture name"},
      {"material name from the root", [](SSetDescription& d) { d.waterMaterialName = "\\water"; }, "Bad water material name"},
      {"doorway with 12 vertices", [](SSetDescription& d) { d.doorways[0].vertexCountOverride = 12; }, "Bad doorway vertex count 12"},
      {"doorway room past the rooms", [](SSetDescription& d) { d.doorways[0].roomB = 2; }, "Doorway names room 2"},
      {"breakers", [](SSetDescription& d) { d.breakerCount = 1; }, "breakers"},
      {"placement past the brush meshes", [](SSetDescription& d) { d.brushPlacements[0].mesh = 1; }, "names mesh 1 of 1"},
      {"room mesh past the placements", [](SSetDescription& d) { d.rooms[1].meshes[1].brushPlacement = 1; }, "brush placement 1 of 1"},
      {"BSP child past the nodes", [](SSetDescription& d) { d.bspNodes[0].back = int16_t(d.bspNodes.size()); }, "Bad BSP"},
      {"BSP cycle", [](SSetDescription& d) { d.bspNodes[0].front = 0; }, "Bad BSP"},
      {"BSP leaf room past the rooms", [](SSetDescription& d) { d.bspNodes.back().room = 5; }, "Bad BSP"},
      {"BSP nodes over 32767", [](SSetDescription& d) { d.bspNodeCountOverride = 40000; }, "Too many BSP nodes"},
      {"navigation version", [](SSetDescription& d) { d.navigationVersion = 61; }, "Bad Navigation data file version. Current version is 62"},
      {"navigation polygons past the file", [](SSetDescription& d) {
         // The navigation block claims 16777216 in this header word while holding no such data, so
         // the reader must compare the claim with what the file has left.
         SNavFileDescription nav;
         nav.headerOverride[1] = 1 << 24;
         d.navigation = navBlockBytes(nav);
       }, "Damaged navigation data."},
      {"geometry size too small", [](SSetDescription& d) { d.rooms[0].streamSizeOverride = 10; }, "needs"},
      {"geometry past the end", [](SSetDescription& d) { d.rooms[1].streamOffsetOverride = 1u << 24; }, "past the end"},
      {"file cut inside the geometry", [](SSetDescription& d) { d.truncateBy = 40; }, "past the end"},
      {"collision tree version", [](SSetDescription& d) { d.rooms[1].collisionTree[0] = 2; }, "Wrong collision tree version 2, current version is 3."},
      {"collision tree size one over", [](SSetDescription& d) { putWord(d.rooms[1].collisionTree, 4, wordIn(d.rooms[1].collisionTree, 4) + 1); },
       "Damaged collision tree in room yard: Memory mismatch (stored size larger than the tree)."},
      {"collision tree size one under", [](SSetDescription& d) { putWord(d.rooms[0].collisionTree, 4, wordIn(d.rooms[0].collisionTree, 4) - 1); },
       "Damaged collision tree in room hall: Memory mismatch ("},
      {"collision tree size without records", [](SSetDescription& d) { d.rooms[0].collisionTree = {3, 0, 0, 0, 40, 0, 0, 0}; },
       "Damaged collision tree in room hall: Memory mismatch"},
      {"mesh header version", [](SSetDescription& d) { d.rooms[0].meshes[1].header[0] = 3; }, "Bad mesh header: mesh version 3, current version is 2."},
      {"mesh header packet version", [](SSetDescription& d) { d.rooms[1].meshes[0].header[kPacketVersionAt] = 8; },
       "Bad mesh header: render packet version 8, current version is 9."},
      {"mesh header vertex layout", [](SSetDescription& d) { putWord(d.rooms[0].meshes[0].header, kFirstSlotTypeAt, 99); }, "Bad mesh header: unknown vertex layout."},
      {"mesh header negative vertices", [](SSetDescription& d) { putWord(d.rooms[0].meshes[0].header, kVertexCountAt, 0xFFFFFFFFu); }, "Bad mesh header: -1 vertices, 2 faces."},
      {"mesh header data over 2 GB", [](SSetDescription& d) { putWord(d.rooms[0].meshes[0].header, kVertexCountAt + 4, 0x7FFFFFFFu); }, "Bad mesh header: 4 vertices, 2147483647 faces."},
      {"brush mesh header version", [](SSetDescription& d) { d.brushMeshes[0].header[0] = 1; }, "Bad mesh header: mesh version 1, current version is 2."},
      {"morph target negative vertices", [](SSetDescription& d) { addMorphTarget(d.rooms[0].meshes[0].header, 0xFFFFFFFFu); },
       "Bad mesh header: morph target 0 has -1 vertices."},
      {"morph target larger than the file", [](SSetDescription& d) { addMorphTarget(d.rooms[0].meshes[0].header, 0x10000000u); },
       "Bad mesh header: morph target 0 has 268435456 vertices."},
      {"morph target over the mesh's 4 vertices", [](SSetDescription& d) { addMorphTarget(d.rooms[0].meshes[0].header, 5); },
       "Bad mesh header: morph target 0 has 5 vertices."},
      {"sky layers over 50", [](SSetDescription& d) { d.sky.layers.assign(51, SSetSkyLayerDesc{}); }, "sky layer count 51"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh description, so damage does not add up from one case to the next.
    SSetDescription d = makeTwoRoomSet();
    c.damage(d);
    String error;
    EXPECT_FALSE(loadDescription(d, error));
    // Only a part of the text has to match, so a case need not spell out sizes that depend on how
    // the file is laid out.
    EXPECT_NE(std::strstr(error.c_str(), c.expected), nullptr) << error.c_str();
    gPortalSet->unload();
    expectEmpty();
  }
}

// Cutting the file anywhere before the first mesh header or inside the
// tail before the geometry fails with a text; nothing stays loaded.
TEST_F(PortalSetLoadTest, FilesCutShortFailCleanly) {
  SSetDescription d = makeTwoRoomSet();
  d.rooms[0].meshes.clear();
  d.rooms[0].parts.clear();
  d.rooms[1].meshes.resize(1);
  d.rooms[1].meshes[0] = SSetMeshDesc{};
  d.rooms[1].meshes[0].flags = 0x20000;
  // Brush meshes, placements and room meshes are all removed together, because a placement names a
  // mesh and a room mesh can name a placement. Keeping only some of them would make the uncut file
  // invalid.
  d.brushMeshes.clear();
  d.brushPlacements.clear();
  d.rooms[1].meshes.clear();
  d.rooms[0].collisionTree.clear();
  d.rooms[1].collisionTree.clear();
  const std::vector<uint8_t> whole = writeSetBytes(d);
  String error;
  {
    // The uncut file has to load, or the failures below would prove nothing about the cutting.
    CInStreamMemory in(whole.data(), static_cast<int32_t>(whole.size()));
    ASSERT_TRUE(gPortalSet->loadFromStream(in, nullptr, error)) << error.c_str();
  }
  // A step of 7 shares no factor with 4, so the cuts 0, 7, 14, 21 fall at each position within a
  // 4-byte word. The condition ends the loop at least two bytes short of the whole file.
  for (size_t cut = 0; cut + 1 < whole.size(); cut += 7) {
    CInStreamMemory in(whole.data(), static_cast<int32_t>(cut));
    // Without the reset, the text of the previous cut would satisfy the check for a message.
    error = "";
    EXPECT_FALSE(gPortalSet->loadFromStream(in, nullptr, error)) << cut;
    EXPECT_FALSE(error.isEmpty()) << cut;
    gPortalSet->unload();
    EXPECT_EQ(gPortalSet->roomCount, 0);
    EXPECT_EQ(gPortalSet->lightCount, 0);
  }
}

// Random byte damage anywhere in a set without mesh data (whose damage the
// mesh loader alone would see): every load either succeeds or fails with a
// text, and a failure leaves nothing loaded. The rooms' empty tree blocks are
// damaged too.
TEST_F(PortalSetLoadTest, RandomDamageNeverCrashes) {
  SSetDescription d = makeTwoRoomSet();
  for (SSetRoomDesc& r : d.rooms) {
    r.meshes.clear();
    r.collisionTree.clear();
  }
  d.brushMeshes.clear();
  d.brushPlacements.clear();
  const std::vector<uint8_t> whole = writeSetBytes(d);
  std::mt19937 rng(1234);
  int32_t loaded = 0;
  for (int32_t i = 0; i < 600; ++i) {
    std::vector<uint8_t> bytes = whole;
    const int32_t flips = 1 + int32_t(rng() % 4);
    for (int32_t k = 0; k < flips; ++k) {
      // Flips one bit of one byte. Two flips can hit the same bit and cancel out, so a file may
      // occasionally come through unchanged.
      bytes[rng() % bytes.size()] ^= uint8_t(1u << (rng() % 8));
    }
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    String error;
    if (gPortalSet->loadFromStream(in, nullptr, error)) {
      ++loaded;
    } else {
      EXPECT_FALSE(error.isEmpty()) << i;
      gPortalSet->unload();
      EXPECT_EQ(gPortalSet->roomCount, 0);
    }
    gPortalSet->unload();
  }
  // Both outcomes have to occur. No successful load would mean that the undamaged base is refused
  // as well, and 600 of them would mean that no damage was ever noticed.
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, 600);
}

// Random bit damage inside the rooms' collision trees: the tree reader
// reports what it finds, so every load either succeeds or fails with a text,
// and a failure leaves nothing loaded.
TEST_F(PortalSetLoadTest, RandomTreeDamageFailsTheLoadNotTheProgram) {
  const SSetDescription d = makeTwoRoomSet();
  const std::vector<uint8_t> whole = writeSetBytes(d);
  std::vector<std::pair<size_t, size_t>> trees;  // offset and size of each block
  for (const SSetRoomDesc& room : d.rooms) {
    // Finds each tree by its bytes, so the test needs no knowledge of the file layout. The tree
    // must not be empty: an empty pattern matches at the start with size 0, and the modulo by that
    // size below would divide by zero.
    const auto at = std::search(whole.begin(), whole.end(), room.collisionTree.begin(), room.collisionTree.end());
    ASSERT_NE(at, whole.end());
    trees.emplace_back(size_t(at - whole.begin()), room.collisionTree.size());
  }
  std::mt19937 rng(99);
  int32_t failed = 0;
  for (int32_t i = 0; i < 400; ++i) {
    std::vector<uint8_t> bytes = whole;
    const int32_t flips = 1 + int32_t(rng() % 3);
    for (int32_t k = 0; k < flips; ++k) {
      // Picks the tree first and the byte second, so a small tree is hit as often as a large one.
      const auto& [offset, size] = trees[rng() % trees.size()];
      bytes[offset + rng() % size] ^= uint8_t(1u << (rng() % 8));
    }
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    String error;
    if (!gPortalSet->loadFromStream(in, nullptr, error)) {
      ++failed;
      EXPECT_FALSE(error.isEmpty()) << i;
      gPortalSet->unload();
      expectEmpty();
    }
    // After a failure this is the second unload in a row, so unloading an empty set has to work.
    gPortalSet->unload();
  }
  EXPECT_GT(failed, 0);
  EXPECT_LT(failed, 400);
}

TEST_F(PortalSetLoadTest, WithoutRoomsTheSetSpansTheWorld) {
  SSetDescription d;
  String error;
  ASSERT_TRUE(loadDescription(d, error)) << error.c_str();
  EXPECT_FLOAT_EQ(gPortalSet->bounds.min.x, -24999.975f);
  EXPECT_FLOAT_EQ(gPortalSet->bounds.max.y, 24999.975f);
  // The point lies inside the world bounds checked above, yet those bounds are not a room, so the
  // lookup still misses.
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(1, 2, 3)), -1);
}

// Adds real files to the load tests: a temporary working folder with two material files, so sets
// and materials can be found by name.
class PortalSetFileTest : public PortalSetLoadTest {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so nothing is read or
    // written without a working folder.
    ASSERT_TRUE(folder_.ok());
    render_fixtures::SMaterialDesc material;
    material.id = 40;
    writeTestFile("materials/rock.mtb", render_fixtures::materialFile(material));
    material.id = 41;
    writeTestFile("materials/reed.mtb", render_fixtures::materialFile(material));
  }
  // This replaces the base version, so the unload has to be repeated. It comes first so that the
  // set gives up its materials before the cache is purged.
  void TearDown() override {
    gPortalSet->unload();
    CMaterialCache::purge(0);
  }
  // The order is part of the result: tests expect rock at index 0 and reed at index 1, with the
  // words 7 and 9 in step with them.
  static SSetDescription withMaterials() {
    SSetDescription d = makeTwoRoomSet();
    d.materials = {setMaterialByName("rock"), setMaterialByName("reed")};
    d.materialWords = {7, 9};
    return d;
  }
  // As a member it is created before SetUp and destroyed after TearDown, so the folder exists for
  // as long as the test uses its files.
  CTestWorkingFolder folder_{"portal_set"};
};

TEST_F(PortalSetFileTest, LoadSetNamesTheSetAndHoldsItsMaterials) {
  writeTestFile("sets/levels/pond.bst", writeSetBytes(withMaterials()));
  String error;
  // The name has a backslash, a folder and the extension .pst, while the file on disk is
  // sets/levels/pond.bst. The loader must map one to the other. The short name loses folder and
  // extension; the level set name loses only the folder.
  ASSERT_TRUE(gPortalSet->loadSet("levels\\pond.pst", error)) << error.c_str();
  EXPECT_STREQ(gPortalSet->name, "pond");
  EXPECT_STREQ(gPortalSet->levelSetName, "pond.pst");
  ASSERT_EQ(gPortalSet->materialCount, 2);
  EXPECT_EQ(gPortalSet->materialWords[1], 9);
  CMaterialGen3* rock = gPortalSet->materials[0];
  ASSERT_NE(rock, nullptr);
  // Others may hold the material too, so the test remembers the number now and later checks only
  // that it dropped by one.
  const int32_t held = rock->references;
  EXPECT_GE(held, 1);

  int32_t initWord = 0;
  bool flag = false;
  // Reads the two header values while the set stays loaded. The name has a forward slash and no
  // extension here and must still lead to the same file.
  ASSERT_TRUE(gPortalSet->readSetHeader("levels/pond", initWord, flag, error)) << error.c_str();
  EXPECT_EQ(initWord, 77);
  EXPECT_TRUE(flag);

  // A replacing load that fails drops every material reference of the first.
  SSetDescription bad = withMaterials();
  // Index 3 is the mesh version, as in the message table of the version test.
  bad.versions[3] = 5;
  writeTestFile("sets/broken.bst", writeSetBytes(bad));
  EXPECT_FALSE(gPortalSet->loadSet("broken", error));
  EXPECT_STREQ(error.c_str(), "Error loading set broken. Wrong mesh version 5, current version is 2");
  EXPECT_EQ(rock->references, held - 1);
  // There is no unload before this check, unlike in the tests that load from a stream: loadSet
  // itself must leave nothing behind when it fails.
  expectEmpty();

  // Damage inside a room's collision tree fails the load the same way.
  bad = withMaterials();
  putWord(bad.rooms[0].collisionTree, 4, wordIn(bad.rooms[0].collisionTree, 4) + 4);
  writeTestFile("sets/broken.bst", writeSetBytes(bad));
  EXPECT_FALSE(gPortalSet->loadSet("broken", error));
  EXPECT_STREQ(error.c_str(),
               "Error loading set broken. Damaged collision tree in room hall: Memory mismatch "
               "(stored size larger than the tree).");
  expectEmpty();
}

TEST_F(PortalSetFileTest, EmbeddedMaterialsAreHeldAndDropped) {
  SSetDescription d = makeTwoRoomSet();
  render_fixtures::SMaterialDesc body;
  body.id = 77;
  // One material is stored inside the set and the other is found by name in the folder, so both
  // ways of loading are used in one list.
  d.materials = {setEmbeddedMaterial(body), setMaterialByName("rock")};
  String error;
  ASSERT_TRUE(loadDescription(d, error)) << error.c_str();
  ASSERT_EQ(gPortalSet->materialCount, 2);
  ASSERT_NE(gPortalSet->materials[0], nullptr);
  EXPECT_EQ(gPortalSet->materials[0]->id, 77u);
  // The set is the only holder of an embedded material, so the number is exactly 1. For that
  // reason only rock, and not this material, is looked at after the unload.
  EXPECT_EQ(gPortalSet->materials[0]->references, 1);
  CMaterialGen3* rock = gPortalSet->materials[1];
  const int32_t held = rock->references;
  gPortalSet->unload();
  EXPECT_EQ(rock->references, held - 1);
  expectEmpty();
}

TEST_F(PortalSetFileTest, MissingFilesAndMaterialsFailWithTheirNames) {
  String error;
  EXPECT_FALSE(gPortalSet->loadSet("nowhere", error));
  // loadSet adds its prefix and ends with a full stop, while readSetHeader below gives the bare
  // text without either. Both texts are compared in full.
  EXPECT_STREQ(error.c_str(), "Error loading set nowhere. Can't open nowhere.bst.");
  int32_t initWord = 0;
  bool flag = false;
  EXPECT_FALSE(gPortalSet->readSetHeader("nowhere", initWord, flag, error));
  EXPECT_STREQ(error.c_str(), "Can't open nowhere.bst");

  SSetDescription d = withMaterials();
  // The folder has no file for this name. It comes third, after two materials that do exist, so
  // the failure arrives when the list is already partly filled.
  d.materials.push_back(setMaterialByName("granite"));
  writeTestFile("sets/pond.bst", writeSetBytes(d));
  EXPECT_FALSE(gPortalSet->loadSet("pond", error));
  EXPECT_NE(std::strstr(error.c_str(), "Error loading set pond. Can't load material 'granite'."),
            nullptr)
      << error.c_str();
  expectEmpty();

  // A step to the parent folder, a drive and a path from the root are each refused as a bad name,
  // not reported as a file that can't be opened.
  for (const char* name : {"..\\pond", "c:pond", "\\sets\\pond"}) {
    EXPECT_FALSE(gPortalSet->loadSet(name, error)) << name;
    EXPECT_NE(std::strstr(error.c_str(), "Bad set name"), nullptr) << error.c_str();
  }
}

}  // namespace
