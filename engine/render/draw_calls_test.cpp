/*
 * Checks the draw entries and ring uploads by the device calls they cause. A test notes the length
 * of the recording log, makes its calls and compares the text of the lines added since, including
 * offsets, lock flags and primitive counts. Some tests set the ring positions in g_renderer by
 * hand to reach the wrap without filling the buffers. Draws that need a scene are put between
 * APIDLLbeginScene and APIDLLendScene.
 */
#include "render/draw_calls.h"

#include <vector>

#include "render/frame_cycle.h"
#include "render/render_test_util.h"
#include "render/vertex_types.h"

namespace {

// Spelled out apart from lockFlagsAt, so that a change of the flags there fails the tests.
constexpr uint32_t kDiscardFlags = kLockDiscard | kLockNoSysLock;
constexpr uint32_t kNoOverwriteFlags = kLockNoOverwrite | kLockNoSysLock;

class DrawCallsTest : public CRendererTest {
 protected:
  void SetUp() override {
    CRendererTest::SetUp();
    resolveVertexTypes();
    start();
  }

  // Log lines name device objects by label, so the expected texts are built from it.
  static std::string label(const void* object) { return recordingLabel(object); }

  // Returns the lines logged after mark in call order. Searching backwards from position 0 can
  // match only at the start of the line, so this is a prefix test.
  static std::vector<std::string> linesStarting(size_t mark, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : g_recordingLog.since(mark)) {
      if (line.rfind(prefix, 0) == 0) {
        lines.push_back(line);
      }
    }
    return lines;
  }
};

// Ten vertices of 32 bytes take 320. The first upload locks at 0 with DISCARD, the second at 320
// with NOOVERWRITE.
TEST_F(DrawCallsTest, RingUploadsDiscardAtZeroThenAppendAndWrapAtTheLimit) {
  const std::string vb = label(g_renderer.dynamicVertexBuffer);
  const std::vector<uint8_t> vertices(320, 0);
  size_t mark = g_recordingLog.calls.size();
  uploadDynamicVertices(0, 32, vertices.data(), 10);
  uploadDynamicVertices(0, 32, vertices.data(), 10);
  std::vector<std::string> locks = linesStarting(mark, "lock " + vb);
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_EQ(locks[0], "lock " + vb + " 0 320 " + std::to_string(kDiscardFlags));
  EXPECT_EQ(locks[1], "lock " + vb + " 320 320 " + std::to_string(kNoOverwriteFlags));
  // The bound offset has to equal the locked one, or the draw would read the first upload's
  // vertices.
  EXPECT_TRUE(g_recordingLog.contains("setStreamSource 0 " + vb + " 320 32"));
  // Exactly the remaining space wraps first: the test is greater or equal.
  g_renderer.dynamicVertexPos = kDynamicVertexBufferBytes - 320;
  mark = g_recordingLog.calls.size();
  uploadDynamicVertices(0, 32, vertices.data(), 10);
  locks = linesStarting(mark, "lock " + vb);
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0], "lock " + vb + " 0 320 " + std::to_string(kDiscardFlags));
  // The position restarts from 0 before the 320 bytes are added, so nothing of the old value
  // remains.
  EXPECT_EQ(g_renderer.dynamicVertexPos, 320u);
}

TEST_F(DrawCallsTest, IndexUploadsReserveSixBytesPerIndex) {
  const std::string ib = label(g_renderer.dynamicIndexBuffer);
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  // 6 indices reserve 36 bytes: at 36 below the end the upload wraps, at 37 it
  // does not although it copies only 12 bytes.
  g_renderer.dynamicIndexPos = kDynamicIndexBufferBytes - 36;
  // The position plus 36 equals the buffer size, which already counts as full, so the copy starts
  // at index 0.
  EXPECT_EQ(uploadDynamicIndices(indices, 6), 0u);
  // Now the position plus 36 ends 2 bytes short of the size and the upload appends. The distance
  // is even because positions are whole 2-byte indices, and the returned start is half the
  // position.
  g_renderer.dynamicIndexPos = kDynamicIndexBufferBytes - 38;
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(uploadDynamicIndices(indices, 6), (kDynamicIndexBufferBytes - 38) / 2);
  EXPECT_EQ(linesStarting(mark, "lock " + ib)[0],
            "lock " + ib + " " + std::to_string(kDynamicIndexBufferBytes - 38) + " 12 " +
                std::to_string(kNoOverwriteFlags));
}

// The count times 32 is exactly the ring's size, the smallest total refused. The null pointer is
// never read, as the size test comes before the copy.
TEST_F(DrawCallsTest, TooManyVerticesIsFatalEvenIntoAnEmptyRing) {
  EXPECT_DEATH(uploadDynamicVertices(0, 32, nullptr, kDynamicVertexBufferBytes / 32),
               "createDynamicMesh - Too many vertices");
}

// 4100 vertices are 1025 quads: two full batches of 1024 triangles and a last quad of 2. The
// fields after the primitive type are base vertex, least index, vertex count, start index and
// triangle count.
TEST_F(DrawCallsTest, QuadListsDrawInBatchesOf2048Vertices) {
  std::vector<uint8_t> vertices(4100 * 32, 0);
  ASSERT_EQ(APIDLLbeginScene(), 1);
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(APIDLLquadList(vertexDescLit(), vertices.data(), 4100, 0), 1);
  const std::vector<std::string> draws = linesStarting(mark, "drawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0], "drawIndexedPrimitive 4 0 0 2048 0 1024");
  EXPECT_EQ(draws[1], "drawIndexedPrimitive 4 0 0 2048 0 1024");
  EXPECT_EQ(draws[2], "drawIndexedPrimitive 4 0 0 4 0 2");
  EXPECT_TRUE(g_recordingLog.contains("setIndices " + label(g_renderer.quadIndexBuffer)));
  APIDLLendScene();
}

TEST_F(DrawCallsTest, FiveLineVerticesAreTwoLinesOrAFourLineStrip) {
  std::vector<uint8_t> vertices(5 * 32, 0);
  struct SCase {
    uint8_t strip;
    const char* draw;
  };
  // The texts stop before the start index, which depends on what the index ring already holds: the
  // second case starts 5 indices after the first.
  const SCase cases[] = {{0, "drawIndexedPrimitive 2 0 0 5 "}, {1, "drawIndexedPrimitive 3 0 0 5 "}};
  const uint32_t lines[] = {2, 4};
  ASSERT_EQ(APIDLLbeginScene(), 1);
  for (int32_t i = 0; i < 2; ++i) {
    const size_t mark = g_recordingLog.calls.size();
    EXPECT_EQ(APIDLLdrawLines(vertices.data(), 5, 0, cases[i].strip), 1);
    const std::vector<std::string> draws = linesStarting(mark, "drawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rfind(cases[i].draw, 0), 0u) << draws[0];
    // The last field is the number of lines: 5 / 2 = 2 for the list, 5 - 1 = 4 for the strip.
    EXPECT_EQ(draws[0].substr(draws[0].rfind(' ') + 1), std::to_string(lines[i]));
  }
  APIDLLendScene();
  // The scene is closed by now, and the line list still draws: primitive type 2, 2 lines, stride
  // 32.
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(APIDLLlineListTL(vertices.data(), 5, 0, 0), 1);
  EXPECT_EQ(linesStarting(mark, "drawPrimitiveUP")[0], "drawPrimitiveUP 2 2 32");
}

TEST_F(DrawCallsTest, OutsideASceneOnlyTheScreenLineListDraws) {
  // Room for 4 of the largest vertices, so one array serves every entry whatever its vertex size.
  std::vector<uint8_t> vertices(4 * 92, 0);
  const uint16_t indices[3] = {0, 1, 2};
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(APIDLLpolyList(vertices.data(), 3, indices, 1, 0), 0);
  EXPECT_EQ(APIDLLpolyListBasis(vertices.data(), 3, indices, 1, 0), 0);
  EXPECT_EQ(APIDLLpolyListBone(vertices.data(), 3, indices, 1, 0), 0);
  EXPECT_EQ(APIDLLpolyListLit(vertices.data(), 3, indices, 1, 0), 0);
  EXPECT_EQ(APIDLLpolyListTL(vertices.data(), 3, indices, 1, 0), 0);
  EXPECT_EQ(APIDLLquadList(vertexDescLit(), vertices.data(), 4, 0), 0);
  EXPECT_EQ(APIDLLdrawLines(vertices.data(), 2, 0, 0), 0);
  // An empty log shows that the scene test comes first: no state change, lock or buffer binding
  // reached the device.
  EXPECT_TRUE(g_recordingLog.since(mark).empty()) << logSince(mark);
  EXPECT_EQ(APIDLLlineListTL(vertices.data(), 2, 0, 0), 1);
  EXPECT_EQ(g_recordingLog.count("drawPrimitiveUP"), 1);
}

// The types run plain, plain, lit, lit, plain. That makes three changes, counting the first draw,
// and five draws. Going back to plain sets its declaration again, since only the last one set is
// remembered.
TEST_F(DrawCallsTest, DeclarationsAreSetOnlyWhenTheTypeChanges) {
  std::vector<uint8_t> vertices(3 * 92, 0);
  const uint16_t indices[3] = {0, 1, 2};
  ASSERT_EQ(APIDLLbeginScene(), 1);
  const size_t mark = g_recordingLog.calls.size();
  APIDLLpolyList(vertices.data(), 3, indices, 1, 0);
  APIDLLpolyList(vertices.data(), 3, indices, 1, 0);
  APIDLLpolyListLit(vertices.data(), 3, indices, 1, 0);
  APIDLLpolyListLit(vertices.data(), 3, indices, 1, 0);
  APIDLLpolyList(vertices.data(), 3, indices, 1, 0);
  const std::vector<std::string> sets = linesStarting(mark, "setVertexDeclaration");
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0], "setVertexDeclaration " + label(g_renderer.vertexDeclarations[0].declaration));
  EXPECT_EQ(sets[1], "setVertexDeclaration " + label(g_renderer.vertexDeclarations[3].declaration));
  EXPECT_EQ(linesStarting(mark, "drawIndexedPrimitive").size(), 5u);
  APIDLLendScene();
}

// Two elements of 16 bytes hold the 8 floats. Reading back the last one shows that the copy
// covered the full 32 bytes.
TEST_F(DrawCallsTest, StaticBuffersHoldTheirBytes) {
  const float data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  IRenderVertexBuffer* buffer = nullptr;
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(APIDLLallocVertexBuffer(data, 2, 16, &buffer), 1);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(g_recordingLog.since(mark)[0], "createVertexBuffer 32 usage 0x8 pool 1");
  void* bytes = nullptr;
  ASSERT_EQ(buffer->lock(0, 0, &bytes, kLockReadOnly), kResultOk);
  EXPECT_EQ(static_cast<float*>(bytes)[7], 8.0f);
  buffer->unlock();
  IRenderIndexBuffer* indices = nullptr;
  // Without data the buffer is only created: 5 triangles x 6 bytes = 30.
  EXPECT_EQ(APIDLLallocIndexBuffer(nullptr, 5, &indices), 1);
  EXPECT_TRUE(g_recordingLog.contains("createIndexBuffer 30 usage 0x8 format " +
                                      std::to_string(kFmtIndex16) + " pool 1"));
  EXPECT_EQ(APIDLLfreeVertexBuffer(buffer), 1);
  EXPECT_EQ(APIDLLfreeIndexBuffer(indices), 1);
  EXPECT_EQ(APIDLLfreeIndexBuffer(nullptr), 1);
}

}  // namespace
