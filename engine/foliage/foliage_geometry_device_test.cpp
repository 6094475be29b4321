// The kit's buffers on the foliage device (recording device): one woven
// vertex stream with its declaration and stride, index buffers of either
// width, the draws' primitive counts, and failures that leave nothing
// behind.

#include "foliage/foliage_geometry_device.h"

#include <gtest/gtest.h>

#include <string>

#include "foliage/foliage_device.h"
#include "sys/d3d9/recording_device.h"

namespace {

// Builds a fresh recording device around each test and checks afterwards that no device object
// outlived it.
class FoliageGeometryDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installRecordingRenderSystem();
    system = createRenderSystem(32);
    SPresentParams params = {};
    params.backBufferWidth = 8;
    params.backBufferHeight = 8;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
    setFoliageDevice(device);
    // From here the kit's Upload, Bind and draw calls reach the geometry device under test.
    setArbGeometryDevice(&geometry);
  }
  void TearDown() override {
    setArbGeometryDevice(nullptr);
    setFoliageDevice(nullptr);
    device->release();
    system->release();
    // The buffers local to a test are gone by now, so an object still counted here is one the
    // geometry device failed to release.
    EXPECT_EQ(recordingLiveObjects(), 0);
    uninstallRecordingRenderSystem();
  }
  // A quad of two triangles: positions, colours, two texture sets.
  static void fill(CArbTightlyPackedBuffer& buffer, int32_t indexFormat) {
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const uint8_t colours[16] = {};
    const float set0[8] = {};
    const float set1[16] = {};
    buffer.SetPositions(positions, 4, 3);
    buffer.SetColors(colours, 4);
    // Set 0 has two floats a vertex and set 1 four, so the two sets need different element types
    // and offsets.
    buffer.SetTexCoords(0, set0, 4, 2);
    buffer.SetTexCoords(1, set1, 4, 4);
    ASSERT_TRUE(buffer.FinishVertices());
    // Both triangles share the diagonal from corner 0 to corner 2.
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    buffer.AppendIndices(indices, 6);
    ASSERT_TRUE(buffer.FinishIndices(indexFormat));
  }
  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
  CFoliageGeometryDevice geometry;
};

TEST_F(FoliageGeometryDeviceTest, OneWovenStreamDrawnByItsIndices) {
  {
    // The inner scope ends the buffer's life before the last check, so its destructor has to free
    // the device buffers.
    CArbTightlyPackedBuffer buffer(4);
    fill(buffer, eArbIndex32);
    // Drops the calls logged so far, so the checks see only what Upload does.
    g_recordingLog.clear();
    ASSERT_TRUE(buffer.Upload());
    // Position 12 + colour 4 + set 0 8 + set 1 16 bytes a vertex.
    EXPECT_TRUE(g_recordingLog.contains("createVertexDeclaration 4 elements"));
    // Four vertices of 40 bytes make 160, and six 32-bit indices make 24.
    EXPECT_TRUE(g_recordingLog.contains("createVertexBuffer 160 usage 0x8 pool 1"));
    EXPECT_TRUE(g_recordingLog.contains("createIndexBuffer 24 usage 0x8 format " + std::to_string(kFmtIndex32) +
                                        " pool 1"));
    EXPECT_EQ(geometry.liveBuffers(), 1);
    g_recordingLog.clear();
    ASSERT_TRUE(buffer.Bind(true));
    ASSERT_TRUE(buffer.DrawIndexed(eArbTriangles, 0, 6));
    buffer.Unbind();
    const std::vector<std::string> calls = g_recordingLog.calls;
    // The exact count proves no extra calls: three from Bind, one from the draw and two from
    // Unbind.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].rfind("setVertexDeclaration", 0), 0u);
    EXPECT_EQ(calls[1].rfind("setStreamSource 0 vertexBuffer", 0), 0u);
    EXPECT_NE(calls[1].find(" 0 40"), std::string::npos);
    EXPECT_EQ(calls[2].rfind("setIndices indexBuffer", 0), 0u);
    // In order: triangle list, base vertex 0, lowest index 0, 4 vertices, start index 0, and 6 / 3
    // = 2 primitives.
    EXPECT_EQ(calls[3], "drawIndexedPrimitive 4 0 0 4 0 2");
    EXPECT_EQ(calls[4], "setStreamSource 0 null 0 0");
    EXPECT_EQ(calls[5], "setIndices null");
  }
  // The buffer gone, its device buffers are too.
  EXPECT_EQ(geometry.liveBuffers(), 0);
}

// Float colours are woven in as four floats, where byte colours take four
// bytes.
TEST_F(FoliageGeometryDeviceTest, FloatColoursTakeFourFloatsOfTheVertex) {
  CArbTightlyPackedBuffer buffer(4);
  const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const float colours[16] = {};
  const float set0[8] = {};
  buffer.SetPositions(positions, 4, 3);
  // Passing floats selects the wide colour element. Byte colours would give 12 + 4 + 8 = 24 bytes
  // a vertex and a buffer of 96, so the size checked below tells the two apart.
  buffer.SetColors(colours, 4);
  buffer.SetTexCoords(0, set0, 4, 2);
  ASSERT_TRUE(buffer.FinishVertices());
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
  buffer.AppendIndices(indices, 6);
  ASSERT_TRUE(buffer.FinishIndices(eArbIndex32));
  g_recordingLog.clear();
  ASSERT_TRUE(buffer.Upload());
  // Position 12 + colour 16 + set 0 8 bytes a vertex.
  EXPECT_TRUE(g_recordingLog.contains("createVertexBuffer 144 usage 0x8 pool 1"));
}

TEST_F(FoliageGeometryDeviceTest, NarrowIndicesAndFailedCreationsLeaveNothing) {
  CArbTightlyPackedBuffer narrow(4);
  fill(narrow, eArbIndex16);
  g_recordingLog.clear();
  ASSERT_TRUE(narrow.Upload());
  // Six indices of two bytes each.
  EXPECT_TRUE(g_recordingLog.contains("createIndexBuffer 12 usage 0x8 format " + std::to_string(kFmtIndex16) +
                                      " pool 1"));
  // Fails each creation step in turn. The later the step, the more objects exist already and must
  // be released, and TearDown would count a leaked one.
  for (const char* call : {"createVertexDeclaration", "createVertexBuffer", "createIndexBuffer"}) {
    CArbTightlyPackedBuffer buffer(4);
    fill(buffer, eArbIndex32);
    failRecordedCall(call, kErrOutOfVideoMemory);
    EXPECT_FALSE(buffer.Upload()) << call;
    // A buffer whose upload failed must refuse to draw as well.
    EXPECT_FALSE(buffer.DrawIndexed(eArbTriangles, 0, 6)) << call;
  }
  // Only narrow is still alive; the three failed uploads added no entry.
  EXPECT_EQ(geometry.liveBuffers(), 1);
  // No vertices were ever set, and interleave refuses a count of zero.
  CArbTightlyPackedBuffer empty(4);
  EXPECT_FALSE(empty.Upload());
}

}  // namespace
