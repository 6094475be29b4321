#include "render/vertex_types.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(VertexTypesTest, TheCatalogueResolvesToItsVertexTypeColumn) {
  // The "vertex type" column of the catalogue, entry by entry.
  const int32_t expected[kVertexDescriptionCount] = {0,  3,  2,  -1, 4,  5,  1,  -1, -1,
                                                     -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                     6,  7,  8,  9,  10, 11, 12, 13, 14};
  resolveVertexTypes();
  for (int32_t i = 0; i < kVertexDescriptionCount; ++i) {
    EXPECT_EQ(g_vertexDescriptions[i].vertexType, expected[i]) << "entry " << i;
  }
  EXPECT_STREQ(g_vertexTypes[vertexDescBone()->vertexType].name, "BoneVertex");
}

TEST(VertexTypesTest, LookupComparesSlotsOnly) {
  CVertexDescription probe = *vertexDescBasis();
  probe.vertexSize = 999;
  probe.elementMask = 0x1;
  probe.vertexType = 7;
  EXPECT_EQ(findVertexDescription(probe), vertexDescBasis());
  probe.slots[kSlotColour].offset = 60;
  EXPECT_EQ(findVertexDescription(probe), nullptr);
  // Same mask as "VertexBasis" but packed storage: no vertex type covers it.
  EXPECT_EQ(g_vertexDescriptions[9].elementMask, 0xC99u);
  EXPECT_EQ(resolveVertexType(g_vertexDescriptions[9]), -1);
}

TEST(VertexTypesTest, PackedVectorsMatchTheirWorkedValues) {
  struct SCase {
    float x, y, z;
    uint32_t word;
  };
  // trunc(1023) = 0x3FF, trunc(511) = 0x1FF; -1023 & 0x7FF = 0x401, -511 & 0x3FF = 0x201.
  const SCase cases[] = {
      {1, 1, 1, 0x7FDFFBFF},
      {-1, -1, -1, 0x80600C01},
      {0, 0, 1, 0x7FC00000},
      {2, 0, 0, 0x000003FF},
      {0.5f, 0, 0, 511},  // trunc(511.5)
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(encodePackedVector(c.x, c.y, c.z), c.word) << c.x << " " << c.y << " " << c.z;
  }
  float xyz[3];
  decodePackedVector(0x000001FF, xyz);
  EXPECT_FLOAT_EQ(xyz[0], 511.0f / 1023.0f);
  decodePackedVector(0x80600C01, xyz);
  EXPECT_FLOAT_EQ(xyz[0], -1.0f);
  EXPECT_FLOAT_EQ(xyz[1], -1.0f);
  EXPECT_FLOAT_EQ(xyz[2], -1.0f);
}

TEST(VertexTypesTest, AccessorsFollowEachSlotsStorage) {
  // Entry 9: packed normal at 12, half UV at 16, colour at 32.
  const CVertexDescription& d = g_vertexDescriptions[9];
  uint8_t vertex[36] = {};
  const float normal[3] = {0.0f, 0.0f, 1.0f};
  const float uv[2] = {0.25f, -2.0f};
  setVertexNormal(vertex, d, normal);
  setVertexUV(vertex, d, 0, uv);
  setVertexColour(vertex, d, 0x80FF2010);
  uint32_t word;
  std::memcpy(&word, vertex + 12, 4);
  EXPECT_EQ(word, 0x7FC00000u);
  float back[3] = {};
  getVertexUV(vertex, d, 0, back);
  EXPECT_EQ(back[0], 0.25f);  // both exact in half precision
  EXPECT_EQ(back[1], -2.0f);
  uint32_t colour = 0;
  getVertexColour(vertex, d, &colour);
  EXPECT_EQ(colour, 0x80FF2010u);
  // A slot of another type is left alone: entry 9 has no scalar.
  float scalar = 7.0f;
  getVertexScalar(vertex, d, &scalar);
  EXPECT_EQ(scalar, 7.0f);
}

TEST(VertexTypesTest, ColourHelpersTruncateAndClampPerChannel) {
  EXPECT_EQ(lerpColour(0x00000000, 0xFF804020, 0.5f), 0x7F402010u);
  EXPECT_EQ(offsetColour(0x10F0FF00, 20.0f, true), 0x24FFFF14u);
  EXPECT_EQ(offsetColour(0x10F0FF00, 20.0f, false), 0x00DCEB00u);
}

}  // namespace
