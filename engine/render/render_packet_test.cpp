/*
 * Builds packet and mesh files in memory, loads them and checks the fields, the fatal messages and
 * the device calls that follow. A layout goes through quadPacket, which writes header, vertices,
 * faces and morph vertices in file order, and load then reads those bytes back through one stream.
 * The drawing tests start a recording device and compare the lines its log gained after a mark.
 * The last test needs no files: it takes frame packets from the two-bank heap and follows one of
 * them across two resets.
 */
#include "render/render_packet.h"

#include <cstring>
#include <vector>

#include "base/io/memory_stream.h"
#include "render/frame_cycle.h"
#include "render/mesh.h"
#include "render/mini3d_test_util.h"
#include "render/vertex_types.h"
#include "render_fixtures/packet_writer.h"

namespace {

using render_fixtures::CPacketWriter;
using render_fixtures::SLayout;
using render_fixtures::SMorphHeader;
using render_fixtures::SValue;

// The "Vertex" layout: position, normal, UV set 0.
SLayout vertexLayout() {
  // Each slot holds a byte offset and a type. The offsets follow from the sizes: 12 bytes of
  // position, 12 of normal and 8 of UV make the 32 of vertexSize.
  SLayout layout;
  layout.vertexSize = 32;
  layout.slots[0] = {0, 3};
  layout.slots[1] = {12, 3};
  layout.slots[2] = {24, 2};
  return layout;
}

// The first packed storage layout (catalogue entry 9): no vertex type.
SLayout packedLayout() {
  // Slot order isn't byte order here: slot 12 starts at 28, before slot 11 at 32.
  SLayout layout;
  layout.vertexSize = 36;
  layout.slots[0] = {0, 3};
  layout.slots[1] = {12, 10};
  layout.slots[2] = {16, 5};
  layout.slots[5] = {20, 10};
  layout.slots[8] = {24, 10};
  layout.slots[11] = {32, 9};
  layout.slots[12] = {28, 5};
  return layout;
}

// A quad of four vertices at x = i, two faces; one morph target moving
// vertices 1 and 3.
void writeQuad(CPacketWriter* w, const SLayout& layout, const std::vector<uint16_t>& faces,
               bool morph) {
  for (int32_t i = 0; i < 4; ++i) {
    SValue values[render_fixtures::kSlots];
    values[0].f[0] = static_cast<float>(i);
    values[0].f[1] = 2.0f;
    values[0].f[2] = -1.0f;
    values[1].f[2] = 1.0f;
    values[1].word = 0x7FC00000;  // packed (0, 0, 1) where the normal is packed
    values[2].f[0] = 0.5f;
    values[2].f[1] = 0.25f;
    w->vertex(layout, values);
  }
  w->faces(faces);
  if (morph) {
    w->morphVertex({1, {0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}});
    w->morphVertex({3, {0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
  }
}

// The defaults give a valid file, so a test changes just the argument it is about. With morph set,
// the header announces two morph vertices and writeQuad writes exactly two; the two places must
// stay in step.
std::vector<uint8_t> quadPacket(const SLayout& layout, uint32_t version = 9,
                                std::vector<uint16_t> faces = {0, 1, 2, 0, 2, 3},
                                bool morph = true) {
  CPacketWriter w;
  std::vector<SMorphHeader> morphs;
  if (morph) {
    // Index 7, vertex channel 1, two moved vertices, as the load test reads them back.
    morphs.push_back({7, 1, 2});
  }
  // The data size is four vertices plus six 16-bit indices: with 32-byte vertices 4 * 32 + 12 =
  // 140. Morph vertices don't count towards it.
  w.packetHeader(layout, version, 4 * layout.vertexSize + 12, 4, 2, 0x1234, morphs);
  writeQuad(&w, layout, faces, morph);
  return w.bytes;
}

// The header must be read first, since loadData continues on the same stream where loadBinary
// stopped. The stream borrows the bytes, which need to live only until this returns.
void load(CRenderPacket* packet, const std::vector<uint8_t>& bytes) {
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  packet->init();
  packet->loadBinary(&stream);
  packet->loadData(&stream);
}

class RenderPacketTest : public CMini3DTest {
 protected:
  // The packet heap goes before the base class tears down its own state, so frame packets of one
  // test don't reach the next.
  void TearDown() override {
    CRenderPacket::freePacketHeap();
    CMini3DTest::TearDown();
  }
};

TEST_F(RenderPacketTest, APacketLoadsFieldByFieldWithItsMorphTarget) {
  CRenderPacket packet;
  load(&packet, quadPacket(vertexLayout()));
  EXPECT_EQ(packet.description, vertexDescVertex());
  EXPECT_EQ(packet.vertexCount, 4);
  EXPECT_EQ(packet.faceCount, 2);
  EXPECT_EQ(packet.headerWord, 0x1234u);
  EXPECT_EQ(packet.dataSize, 140u);
  float position[3];
  // Vertex 2 starts at byte 64, and writeQuad gave it x = 2, so a wrong stride would show in the
  // position.
  getVertexPosition(packet.vertexData + 2 * 32, *packet.description, position);
  EXPECT_EQ(position[0], 2.0f);
  EXPECT_EQ(position[2], -1.0f);
  EXPECT_EQ(packet.faceData[5], 3);
  ASSERT_EQ(packet.morphCount, 1);
  const CMorphTarget& morph = packet.morphTargets[0];
  EXPECT_EQ(morph.index, 7);
  EXPECT_EQ(morph.vertexChannel, 1);
  ASSERT_EQ(morph.getCount(), 2);
  EXPECT_EQ(morph.vertices[1].vertexIndex, 3u);
  EXPECT_EQ(morph.vertices[0].position[0], 0.5f);
  EXPECT_EQ(morph.vertices[0].normal[1], 1.0f);
  // No renderer: the packet keeps only its memory.
  EXPECT_EQ(packet.vertexBuffer, nullptr);
  packet.free();
  // Freeing drops the data but keeps the description.
  EXPECT_FALSE(packet.hasData());
  EXPECT_EQ(packet.description, vertexDescVertex());
}

TEST_F(RenderPacketTest, AMeshReadsItsBoxBeforeThePacket) {
  CPacketWriter w;
  const float mn[3] = {-1, -2, -3}, mx[3] = {4, 5, 6};
  // The box is written with different values on each axis and side, so swapped components or
  // corners would be noticed.
  w.meshHeader(2, mn, mx, vertexLayout(), 4, 2, {});
  writeQuad(&w, vertexLayout(), {0, 1, 2, 0, 2, 3}, false);
  CInStreamMemory stream(w.bytes.data(), static_cast<int32_t>(w.bytes.size()));
  CMesh mesh;
  mesh.loadHeader(&stream);
  mesh.loadData(&stream);
  EXPECT_EQ(mesh.boxMin[1], -2.0f);
  EXPECT_EQ(mesh.boxMax[2], 6.0f);
  EXPECT_EQ(mesh.vertexCount, 4);
  CMesh inner;
  for (int32_t i = 0; i < 3; ++i) {
    inner.boxMin[i] = 0;
    inner.boxMax[i] = 1;
  }
  EXPECT_TRUE(mesh.containsBox(inner));
  // 4.5 lies past the mesh's maximum x of 4, so one axis sticking out is enough to fail the test.
  inner.boxMax[0] = 4.5f;
  EXPECT_FALSE(mesh.containsBox(inner));
  mesh.reset();
  // An empty box starts with a huge minimum, not with 0.
  EXPECT_EQ(mesh.boxMin[0], 1e37f);
}

TEST_F(RenderPacketTest, BadFilesEndWithTheirFault) {
  struct SCase {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  SLayout unknown = vertexLayout();
  // The UV set moves from 24 to 28 while the rest still matches, so the lookup has to compare
  // offsets too.
  unknown.slots[2].offset = 28;
  std::vector<uint8_t> truncated = quadPacket(vertexLayout());
  // The morph vertices come last in the file, so the missing 10 bytes are cut from the second of
  // them.
  truncated.resize(truncated.size() - 10);
  CPacketWriter badMorph;
  badMorph.packetHeader(vertexLayout(), 9, 0, 4, 2, 0, {{0, 0, 1}});
  writeQuad(&badMorph, vertexLayout(), {0, 1, 2, 0, 2, 3}, false);
  // With four vertices the valid indices are 0 to 3, so 4 is the first one out of range.
  badMorph.morphVertex({4, {}});
  CPacketWriter negative;
  negative.packetHeader(vertexLayout(), 9, 0, 4, 2, 0, {{0, 0, -3}});
  CPacketWriter huge;
  // 0x40000000 vertices of 32 bytes are 2^35 bytes, a product that wraps to 0 in 32 bits. The
  // counts must be refused before such a size is used.
  huge.packetHeader(vertexLayout(), 9, 0, 0x40000000, 2, 0, {});
  // Morph vertices are allocated with the header: a target may move each of
  // the packet's vertices once, and all the data stays within 2 GB.
  CPacketWriter morphPastVertices;
  morphPastVertices.packetHeader(vertexLayout(), 9, 0, 4, 2, 0, {{0, 0, 5}});
  CPacketWriter hugeMorph;
  hugeMorph.packetHeader(vertexLayout(), 9, 0, 4, 2, 0, {{0, 0, 0x7FFFFFFF}});
  CPacketWriter morphPastCeiling;
  // 0x7FFFFFE0 / 32 is 67108863 vertices, whose data ends 31 bytes below the 2 GB limit. That
  // leaves no room for even one morph vertex, hence "at most 0" although the vertex count would
  // allow more.
  morphPastCeiling.packetHeader(vertexLayout(), 9, 0, 0x7FFFFFE0 / 32, 0, 0, {{0, 0, 1}});
  const SCase cases[] = {
      {quadPacket(vertexLayout(), 8), "CRenderPacket::loadBinary - Unknown version : 8"},
      {quadPacket(vertexLayout(), 10), "CRenderPacket::loadBinary - Unknown version : 10"},
      {quadPacket(unknown), "Unable to find vertex description"},
      {quadPacket(vertexLayout(), 9, {0, 1, 2, 0, 2, 4}),
       "face index 4 out of range \\(4 vertices\\)"},
      {truncated, "unable to read vertexList"},
      {badMorph.bytes, "morph vertex index 4 out of range"},
      {negative.bytes, "CMorphTarget::setMorphCount - -3 is not valid"},
      {huge.bytes, "bad counts \\(1073741824 vertices"},
      {morphPastVertices.bytes, "CMorphTarget::loadHeader - 5 vertices, at most 4"},
      {hugeMorph.bytes, "CMorphTarget::loadHeader - 2147483647 vertices, at most 4"},
      {morphPastCeiling.bytes, "CMorphTarget::loadHeader - 1 vertices, at most 0"},
  };
  // Each death runs in a child process, so the parent carries on with the next case. The messages
  // are regular expressions, which is why their parentheses are escaped.
  for (const SCase& c : cases) {
    CRenderPacket packet;
    EXPECT_DEATH(load(&packet, c.bytes), c.message);
  }
  CPacketWriter mesh;
  const float box[3] = {};
  mesh.meshHeader(3, box, box, vertexLayout(), 0, 0, {});
  CInStreamMemory stream(mesh.bytes.data(), static_cast<int32_t>(mesh.bytes.size()));
  CMesh m;
  EXPECT_DEATH(m.loadHeader(&stream), "CMesh::loadHeader - Bad version 3 must be 2");
}

TEST_F(RenderPacketTest, PacketsDrawThroughAllThreePaths) {
  startGraphics();
  ASSERT_EQ(APIDLLbeginScene(), 1);
  // Device buffers, drawing faces 1 to 1 only.
  CRenderPacket buffered;
  load(&buffered, quadPacket(vertexLayout()));
  ASSERT_NE(buffered.vertexBuffer, nullptr);
  // The range includes both ends, so 1 to 1 is one face, starting at index 1 * 3 = 3.
  buffered.firstFace = 1;
  buffered.lastFace = 1;
  // Bone vertices without buffers go through the immediate triangle list.
  CRenderPacket bones;
  bones.init();
  bones.create(3, 1, vertexDescBone());
  std::memset(bones.vertexData, 0, 3 * 92);
  const uint16_t triangle[3] = {0, 1, 2};
  std::memcpy(bones.faceData, triangle, sizeof(triangle));
  // Any other packet without buffers goes through the ring buffers.
  CRenderPacket ring;
  ring.init();
  ring.create(4, 2, vertexDescVertex());
  std::memset(ring.vertexData, 0, 4 * 32);
  const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(ring.faceData, quad, sizeof(quad));
  // The position is in bytes: 100 is index 50. The bone triangle drawn before takes three indices,
  // so the ring packet's draw starts at index 53.
  g_renderer.dynamicIndexPos = 100;
  g_mini3d.renderStats = {};

  CRenderPacket* list[3] = {&buffered, &bones, &ring};
  // Taken after the setup, so buffer creation and the scene's start don't appear among the lines
  // examined.
  const size_t mark = g_recordingLog.calls.size();
  CRenderPacket::renderPacketList(list, 3);
  std::vector<std::string> draws;
  for (const std::string& line : g_recordingLog.since(mark)) {
    if (line.rfind("drawIndexedPrimitive", 0) == 0) {
      draws.push_back(line);
    }
  }
  ASSERT_EQ(draws.size(), 3u) << logSince(mark);
  // The numbers after the name are the primitive type, base vertex, lowest index, vertex count,
  // start index and face count.
  EXPECT_EQ(draws[0], "drawIndexedPrimitive 4 0 0 4 3 1");
  EXPECT_EQ(draws[1].rfind("drawIndexedPrimitive 4 0 0 3 ", 0), 0u) << draws[1];
  EXPECT_EQ(draws[2], "drawIndexedPrimitive 4 0 0 4 " + std::to_string(100 / 2 + 3) + " 2");
  EXPECT_TRUE(g_recordingLog.contains("setStreamSource 0 " + recordingLabel(buffered.vertexBuffer) +
                                      " 0 32"));
  // Only the device-buffer path counts.
  EXPECT_EQ(g_mini3d.renderStats.drawCalls, 1u);
  // The statistic expects 2 although the range drew one face, so it doesn't follow firstFace and
  // lastFace.
  EXPECT_EQ(g_mini3d.renderStats.faces, 2u);
  APIDLLendScene();
  buffered.free();
  bones.free();
  ring.free();
}

// A packet file of the bone layout may hold no vertices and no faces; the
// list draws nothing for it and hands no empty array to the ring buffers.
TEST_F(RenderPacketTest, EmptyBonePacketsDrawNothing) {
  startGraphics();
  SLayout bone;
  bone.vertexSize = vertexDescBone()->vertexSize;
  for (int32_t i = 0; i < render_fixtures::kSlots; ++i) {
    // Copying the catalogue's own slots makes the header match the bone description exactly,
    // whatever its offsets are.
    bone.slots[i] = {vertexDescBone()->slots[i].offset, vertexDescBone()->slots[i].type};
  }
  CPacketWriter w;
  w.packetHeader(bone, 9, 0, 0, 0, 0, {});
  CRenderPacket empty;
  load(&empty, w.bytes);
  ASSERT_EQ(empty.description, vertexDescBone());
  ASSERT_EQ(empty.vertexData, nullptr);
  ASSERT_EQ(APIDLLbeginScene(), 1);
  CRenderPacket* list[1] = {&empty};
  const size_t mark = g_recordingLog.calls.size();
  CRenderPacket::renderPacketList(list, 1);
  for (const std::string& line : g_recordingLog.since(mark)) {
    EXPECT_NE(line.rfind("drawIndexedPrimitive", 0), 0u) << line;
    // The search also catches "unlock", so any touch of a buffer through either call fails the
    // test.
    EXPECT_EQ(line.find("lock"), std::string::npos) << line;
  }
  APIDLLendScene();
  empty.free();
}

TEST_F(RenderPacketTest, UndrawableLayoutsStopTheList) {
  startGraphics();
  CRenderPacket packed;
  load(&packed, quadPacket(packedLayout(), 9, {0, 1, 2, 0, 2, 3}, false));
  CRenderPacket plain;
  load(&plain, quadPacket(vertexLayout(), 9, {0, 1, 2, 0, 2, 3}, false));
  // The position in the list decides which message appears: a packed layout at the head stops the
  // list as an undefined type, while one after a drawable packet fails when its declaration is
  // set.
  CRenderPacket* packedFirst[2] = {&packed, &plain};
  CRenderPacket* packedSecond[2] = {&plain, &packed};
  EXPECT_DEATH(CRenderPacket::renderPacketList(packedFirst, 2),
               "CRenderPacket::renderPacketList - Rendering undefined type");
  EXPECT_DEATH(CRenderPacket::renderPacketList(packedSecond, 2), "Can't set vertex declaration");
  packed.free();
  plain.free();
}

TEST_F(RenderPacketTest, FramePacketsComeFromTwoBanks) {
  CRenderPacket::allocPacketMemory();
  CRenderPacket* first = CRenderPacket::allocDynamic(vertexDescVertex(), 4, 2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first->vertexData) % 32, 0u);
  // Starts at 1 because first already took a place in the bank; the allocation after the loop
  // finds it full and gets null.
  for (int32_t i = 1; i < kDynamicPacketsPerBank; ++i) {
    ASSERT_NE(CRenderPacket::allocDynamic(vertexDescVertex(), 1, 1), nullptr) << i;
  }
  EXPECT_EQ(CRenderPacket::allocDynamic(vertexDescVertex(), 1, 1), nullptr);
  // Marks the packet's 128 bytes, so that byte 127 shows whether the other bank's allocation
  // overwrote them.
  std::memset(first->vertexData, 0xAB, 4 * 32);
  CRenderPacket::resetDynamicHeap();  // frame N + 1 draws from the other bank
  EXPECT_NE(CRenderPacket::allocDynamic(vertexDescVertex(), 4, 2), nullptr);
  EXPECT_EQ(first->vertexData[127], 0xAB);
  CRenderPacket::resetDynamicHeap();  // frame N + 2 recycles frame N's bank
  // The pointer to a frame packet stays readable here, but its data is gone: a frame packet may be
  // used up to the second reset after its allocation, not beyond.
  EXPECT_EQ(first->vertexData, nullptr);
  EXPECT_NE(CRenderPacket::allocDynamic(vertexDescVertex(), 4, 2), nullptr);
}

}  // namespace
