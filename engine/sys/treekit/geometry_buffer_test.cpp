/*
 * Checks how geometry buffers are filled, sealed, uploaded and drawn. The tightly packed buffer
 * takes vertices one at a time or as whole arrays, is sealed by FinishVertices and FinishIndices,
 * and is then uploaded; the interleaved one declares a layout, reserves room and copies whole
 * vertices in. The device tests install a recording device for a scope, and one compares the calls
 * it logged. The last test swaps in an allocator that fails on demand to follow the storage.
 */
#include "treekit/geometry_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "treekit/recording_device.h"
#include "treekit/test_allocator.h"

namespace {

TEST(GeometryBufferTest, TightlyPackedSetsTakeTheirWidestEntryAndPadTheRest) {
  CArbTightlyPackedBuffer buffer(2);
  for (int32_t v = 0; v < 2; ++v) {
    buffer.SetPosition(1.0f + v, 2.0f, 3.0f, 0.5f * v);
    buffer.SetNormal(0.0f, 1.0f, 0.0f);
    buffer.AddVertex();
    // Set 1 gets a two-float entry then a three-float one: width 3.
    if (v == 0) {
      buffer.AddTexCoord(1, 7.0f, 8.0f);
    } else {
      buffer.AddTexCoord(1, 4.0f, 5.0f, 6.0f);
    }
    // Set 0 is filled after set 1 and after AddVertex, so the test also fixes that sets may arrive
    // in either order.
    buffer.AddTexCoord(0, 0.25f, 0.75f, 1.0f, 2.0f);
  }
  ASSERT_TRUE(buffer.FinishVertices());
  EXPECT_EQ(buffer.VertexCount(), 2);
  EXPECT_EQ(buffer.PositionComponents(), 4);
  EXPECT_TRUE(buffer.HasNormals());
  EXPECT_EQ(buffer.TexCoordComponents(0), 4);
  EXPECT_EQ(buffer.TexCoordComponents(1), 3);
  EXPECT_EQ(buffer.TexCoordComponents(2), 0);
  const std::vector<float> positions(buffer.Positions(), buffer.Positions() + 8);
  EXPECT_EQ(positions, (std::vector<float>{1, 2, 3, 0, 2, 2, 3, 0.5f}));
  // Two vertices of width 3 make six floats; the short entry {7, 8} is stored as {7, 8, 0}.
  const std::vector<float> set1(buffer.TexCoords(1), buffer.TexCoords(1) + 6);
  EXPECT_EQ(set1, (std::vector<float>{7, 8, 0, 4, 5, 6}));
  // Appends after finishing are refused.
  EXPECT_FALSE(buffer.AddTexCoord(0, 1.0f, 1.0f));
  buffer.AddVertex();
  EXPECT_EQ(buffer.VertexCount(), 2);
}

TEST(GeometryBufferTest, FinishingRefusesAttributesThatDoNotCoverEveryVertex) {
  struct SCase {
    const char* name;
    int32_t setEntries;
    int32_t colours;
  };
  // Against three vertices, 2 and 4 set entries miss on either side. The last case gives the set
  // its full 3 entries, so only the 2 colours can cause the refusal.
  const SCase cases[] = {{"set short", 2, 0}, {"set long", 4, 0}, {"colours short", 3, 2}};
  for (const SCase& c : cases) {
    CArbTightlyPackedBuffer buffer(4);
    for (int32_t v = 0; v < 3; ++v) {
      buffer.SetPosition(0, 0, 0);
      buffer.AddVertex();
    }
    for (int32_t i = 0; i < c.setEntries; ++i) buffer.AddTexCoord(2, 1.0f, 1.0f);
    const uint8_t white[4] = {255, 255, 255, 255};
    for (int32_t i = 0; i < c.colours; ++i) buffer.AddColor(white);
    EXPECT_FALSE(buffer.FinishVertices()) << c.name;
  }
}

TEST(GeometryBufferTest, BulkArraysAsTheGrassGivesThem) {
  // Two blades: 8 positions, 8 colours, set 0 of two floats, set 1 of four.
  std::vector<float> positions;
  std::vector<uint8_t> colours;
  std::vector<float> set0;
  std::vector<float> set1;
  std::vector<uint32_t> indices;
  for (int32_t blade = 0; blade < 2; ++blade) {
    for (int32_t k = 0; k < 4; ++k) {
      positions.insert(positions.end(), {static_cast<float>(blade), 0.0f, 1.0f});
      colours.insert(colours.end(), {static_cast<uint8_t>(10 * k), 20, 30, 255});
      // Corners run (1, 0), (0, 0), (0, 1), (1, 1) for k = 0 to 3.
      set0.insert(set0.end(), {static_cast<float>(k == 0 || k == 3), static_cast<float>(k >= 2)});
      set1.insert(set1.end(), {static_cast<float>(k), 0.5f, 2.0f, 3.0f});
    }
    const uint32_t b = 4u * blade;
    // Each blade is a quad of two triangles sharing the edge from b to b + 2; the second blade,
    // with b = 4, gives 4, 5, 6, 4, 6, 7.
    indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  CArbTightlyPackedBuffer buffer(200);
  ASSERT_TRUE(buffer.SetPositions(positions.data(), 8, 3));
  ASSERT_TRUE(buffer.SetColors(colours.data(), 8));
  ASSERT_TRUE(buffer.SetTexCoords(0, set0.data(), 8, 2));
  ASSERT_TRUE(buffer.SetTexCoords(1, set1.data(), 8, 4));
  ASSERT_TRUE(buffer.FinishVertices());
  buffer.AppendIndices(indices.data(), static_cast<int32_t>(indices.size()));
  ASSERT_TRUE(buffer.FinishIndices(eArbIndex32));
  EXPECT_EQ(std::memcmp(buffer.Colors(), colours.data(), colours.size()), 0);
  EXPECT_EQ(std::vector<float>(buffer.TexCoords(0), buffer.TexCoords(0) + 16), set0);
  EXPECT_EQ(std::vector<float>(buffer.TexCoords(1), buffer.TexCoords(1) + 32), set1);
  EXPECT_EQ(std::vector<uint32_t>(buffer.Indices(), buffer.Indices() + 12), indices);
  EXPECT_FALSE(buffer.HasNormals());
  EXPECT_EQ(buffer.PositionComponents(), 3);
}

// Colours between two of bytes go as floats; a buffer takes one kind.
TEST(GeometryBufferTest, FloatColoursAreKeptAsGivenAndNeverMixedWithBytes) {
  const float positions[6] = {0, 0, 0, 1, 0, 0};
  const float colours[8] = {0.25f, 0.5f, 0.75f, 1.0f, 0.1f, 0.2f, 0.3f, 1.0f};
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CArbTightlyPackedBuffer buffer(2);
  ASSERT_TRUE(buffer.SetPositions(positions, 2, 3));
  ASSERT_TRUE(buffer.SetColors(colours, 2));
  EXPECT_FALSE(buffer.SetColors(bytes, 2));
  const uint8_t one[4] = {9, 9, 9, 9};
  // The call gives no answer to check here; that the bytes were ignored shows below, where the
  // buffer still finishes and still holds the float colours unchanged.
  buffer.AddColor(one);
  ASSERT_TRUE(buffer.FinishVertices());
  EXPECT_TRUE(buffer.HasColors());
  EXPECT_TRUE(buffer.HasFloatColors());
  EXPECT_EQ(std::vector<float>(buffer.FloatColors(), buffer.FloatColors() + 8), std::vector<float>(colours, colours + 8));
  CArbTightlyPackedBuffer byBytes(2);
  ASSERT_TRUE(byBytes.SetPositions(positions, 2, 3));
  ASSERT_TRUE(byBytes.SetColors(bytes, 2));
  EXPECT_FALSE(byBytes.SetColors(colours, 2));
  EXPECT_FALSE(byBytes.HasFloatColors());
  // Too few for the vertices: refused as byte colours are.
  CArbTightlyPackedBuffer short1(2);
  ASSERT_TRUE(short1.SetPositions(positions, 2, 3));
  ASSERT_TRUE(short1.SetColors(colours, 1));
  EXPECT_FALSE(short1.FinishVertices());
}

TEST(GeometryBufferTest, IndicesPastTheVerticesOrTheSixteenBitRangeAreRefused) {
  CArbTightlyPackedBuffer buffer(4);
  for (int32_t v = 0; v < 3; ++v) {
    buffer.SetPosition(0, 0, 0);
    buffer.AddVertex();
  }
  buffer.FinishVertices();
  buffer.AddIndex(3);
  EXPECT_FALSE(buffer.FinishIndices(eArbIndex32));
  EXPECT_EQ(buffer.IndexFormat(), 0);
  EXPECT_FALSE(buffer.FinishIndices(7));

  // Index 69999 is a valid vertex here but lies above 65535, the largest 16-bit value. The 32-bit
  // call then succeeds on the same list, so a refused finish must leave the indices in place.
  std::vector<float> many(70000 * 3, 0.0f);
  CArbTightlyPackedBuffer large(0);
  large.SetPositions(many.data(), 70000, 3);
  large.FinishVertices();
  large.AddIndex(69999);
  EXPECT_FALSE(large.FinishIndices(eArbIndex16));
  EXPECT_TRUE(large.FinishIndices(eArbIndex32));
}

TEST(GeometryBufferTest, UploadBindAndDrawGoThroughTheDeviceWithinRange) {
  CArbTightlyPackedBuffer buffer(4);
  for (int32_t v = 0; v < 4; ++v) {
    buffer.SetPosition(static_cast<float>(v), 0, 0);
    buffer.AddVertex();
  }
  for (const uint32_t i : {0u, 1u, 2u, 3u}) buffer.AddIndex(i);
  // No device: nothing happens.
  ASSERT_TRUE(buffer.FinishVertices());
  ASSERT_TRUE(buffer.FinishIndices(eArbIndex32));
  EXPECT_FALSE(buffer.Upload());
  SRecordingGeometryDevice device;
  {
    CScopedGeometryDevice scope(&device);
    ASSERT_TRUE(buffer.Upload());
    EXPECT_EQ(device.uploadedVertices, 4);
    EXPECT_EQ(device.uploadedIndices, 4);
    EXPECT_TRUE(buffer.Bind(true));
    EXPECT_TRUE(buffer.DrawIndexed(eArbTriangleStrip, 0, 4));
    // Start 1 plus count 4 reaches 5, past the 4 indices; the array draw of 3 from vertex 1 below
    // ends exactly at 4 and is allowed.
    EXPECT_FALSE(buffer.DrawIndexed(eArbTriangleStrip, 1, 4));
    EXPECT_FALSE(buffer.DrawArrays(eArbTriangles, -1, 2));
    EXPECT_TRUE(buffer.DrawArrays(eArbTriangles, 1, 3));
    buffer.Unbind();
    // The two refused draws are absent from the log, so the range check must come before the
    // device is called. The handle in the bind is 1, the first the recording device gives out.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"create", "bind 1 indexed", "indexed 4 0 4", "arrays 6 1 3", "unbind"}));
    device.refuse = true;
    EXPECT_FALSE(buffer.Upload());
    EXPECT_FALSE(buffer.IsUploaded());
  }
}

TEST(GeometryBufferTest, InterleavedBillboardBufferKeepsItsLayoutAndRoom) {
  CArbInterleavedBuffer buffer(1);
  // Sixty bytes are 15 floats: 4 for the position, 4 each for sets 0 and 1, and 3 for set 2, which
  // ends at 48 + 12 = 60. Four floats at 48 would end at 64.
  ASSERT_TRUE(buffer.SetVertexSize(60));
  ASSERT_TRUE(buffer.SetPosition(4, 0));
  ASSERT_TRUE(buffer.SetTexCoord(0, 4, 16));
  ASSERT_TRUE(buffer.SetTexCoord(1, 4, 32));
  ASSERT_TRUE(buffer.SetTexCoord(2, 3, 48));
  EXPECT_FALSE(buffer.SetTexCoord(3, 4, 48));  // past the 60-byte vertex
  ASSERT_TRUE(buffer.Reserve(12));
  std::vector<float> vertices(12 * 15);
  for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<float>(i);
  EXPECT_FALSE(buffer.SetVertices(vertices.data(), 13));
  EXPECT_EQ(buffer.VertexCount(), 0);
  ASSERT_TRUE(buffer.SetVertices(vertices.data(), 12));
  EXPECT_EQ(buffer.VertexCount(), 12);
  EXPECT_EQ(std::memcmp(buffer.Data(), vertices.data(), 12 * 60), 0);
  EXPECT_EQ(buffer.TexCoordOffset(2), 48);
  EXPECT_EQ(buffer.TexCoordComponents(2), 3);
  SRecordingGeometryDevice device;
  CScopedGeometryDevice scope(&device);
  ASSERT_TRUE(buffer.Upload());
  EXPECT_TRUE(buffer.DrawArrays(eArbTriangles, 0, 12));
  EXPECT_FALSE(buffer.Bind(true));  // no index list
}

TEST(GeometryBufferTest, StorageGoesThroughTheKitHookAndComesBack) {
  SRecordingKitAllocator allocator;
  CScopedKitAllocator scope(&allocator);
  const int64_t before = kitBytesInUse();
  {
    // The inner block ends the buffer's life while the allocator is still installed, so its blocks
    // return to the allocator that gave them and the total can be compared afterwards.
    CArbTightlyPackedBuffer buffer(0);
    for (int32_t v = 0; v < 100; ++v) {
      buffer.SetPosition(0, 0, 0);
      buffer.AddVertex();
    }
    // 100 vertices of three 4-byte floats need 1200 bytes; a growing container may hold more,
    // hence the lower bound.
    EXPECT_GE(kitBytesInUse() - before, 1200);
    // A failing hook: the append throws and the buffer keeps its vertices.
    allocator.failAfter = allocator.allocations;
    testing::internal::CaptureStdout();
    EXPECT_THROW(
        for (int32_t v = 0; v < 1000; ++v) {
          buffer.SetPosition(1, 1, 1);
          buffer.AddVertex();
        },
        std::bad_alloc);
    testing::internal::GetCapturedStdout();
    // Appends that fit the spare capacity succeed before the first growth fails, so the count may
    // exceed 100.
    EXPECT_GE(buffer.VertexCount(), 100);
    allocator.failAfter = -1;
  }
  EXPECT_EQ(kitBytesInUse(), before);
}

}  // namespace
