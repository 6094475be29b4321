/*
 * Checks how the bone palette is built and uploaded, and how normals and tangents become batches
 * of lines, without a real device. The fixture replaces the global renderer table, the ready flag
 * and the immediate vertex buffer, and restores them after each test. Two recording functions
 * stand in the table and keep what they receive in globals that SetUp clears. The tests then
 * compare those globals, the palette and the buffer with numbers worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/vertex_types.h"

namespace {

const float* g_uploaded = nullptr;
int32_t g_uploadedCount = -1;
std::vector<int32_t> g_lineBatches;
std::vector<uint32_t> g_firstColours;

int32_t recordConstants(const float* matrices, int32_t count) {
  // Only the address is kept, so a test can tell whether its own array or the built palette was
  // uploaded.
  g_uploaded = matrices;
  g_uploadedCount = count;
  return 0;
}

int32_t recordLines(const void* vertices, int32_t count, uint32_t, uint8_t) {
  g_lineBatches.push_back(count);
  const auto* words = static_cast<const uint32_t*>(vertices);
  // Word 4 of a 32-byte line vertex is its colour, and only the first vertex of each batch is
  // noted.
  g_firstColours.push_back(words[4]);
  return 0;
}

class BonePaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTable = g_rendererTable;
    savedReady = g_mini3d.deviceReady;
    savedImmediate = g_mini3d.immediateVertices;
    // The table is emptied first, so just the two recorders below can be called; a test that
    // reaches another entry needs one added here.
    g_rendererTable = {};
    g_rendererTable.APIDLLsetVertexShaderConstants = recordConstants;
    g_rendererTable.APIDLLdrawLines = recordLines;
    g_mini3d.deviceReady = 1;
    immediate.assign(static_cast<size_t>(kImmediateVertexCount) * 32, 0);
    g_mini3d.immediateVertices = immediate.data();
    g_uploaded = nullptr;
    g_uploadedCount = -1;
    g_lineBatches.clear();
    g_firstColours.clear();
  }
  void TearDown() override {
    g_rendererTable = savedTable;
    g_mini3d.deviceReady = savedReady;
    g_mini3d.immediateVertices = savedImmediate;
  }
  SRendererTable savedTable;
  uint32_t savedReady = 0;
  uint8_t* savedImmediate = nullptr;
  std::vector<uint8_t> immediate;
};

void identity(float* m) {
  for (int32_t i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

TEST_F(BonePaletteTest, PivotsMoveToTheOriginBeforeTheBone) {
  float bones[3][16];
  identity(bones[0]);
  identity(bones[1]);
  identity(bones[2]);
  // Bone 0: a turn and a translation, no offset: unchanged.
  bones[0][0] = 0; bones[0][1] = 1; bones[0][4] = -1; bones[0][5] = 0;
  bones[0][12] = 7; bones[0][13] = 8; bones[0][14] = 9;
  // Bone 1: identity rotation, translation T, offset O: T - O.
  bones[1][12] = 3; bones[1][13] = 4; bones[1][14] = 5;
  // Bone 2: a quarter turn about z (row 0 -> +y), T (5, 0, 0), pivot (1, 0, 0):
  // the pivot must land on T.
  bones[2][0] = 0; bones[2][1] = 1; bones[2][4] = -1; bones[2][5] = 0;
  bones[2][12] = 5;
  const float offsets[3][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}};
  // The first element is the number of bones listed, and the indices follow. Palette entries take
  // the order of the list, so bone 2 comes first.
  const uint32_t list[4] = {3, 2, 0, 1};
  CMini3D::setBonePalette(&bones[0][0], 3, list, &offsets[0][0]);
  ASSERT_EQ(g_uploadedCount, 3);
  ASSERT_EQ(g_uploaded, CMini3D::getBonePalette());
  const float* p = CMini3D::getBonePalette();
  // Entry 0 is bone 2: the pivot (1, 0, 0) goes to (5, 0, 0).
  const float pivot[3] = {1, 0, 0};
  for (int32_t j = 0; j < 3; ++j) {
    // Points are row vectors with the translation in elements 12 to 14. The turn takes the pivot
    // (1, 0, 0) to (0, 1, 0), so the entry's translation must be (5, -1, 0) for the sum to be (5,
    // 0, 0).
    const float moved = pivot[0] * p[j] + pivot[1] * p[4 + j] + pivot[2] * p[8 + j] + p[12 + j];
    EXPECT_FLOAT_EQ(moved, bones[2][12 + j]) << j;
  }
  EXPECT_EQ(p[3], 0.0f);
  EXPECT_EQ(p[15], 1.0f);
  // Entry 1 is bone 0, unchanged.
  for (int32_t i = 0; i < 15; ++i) {
    if (i % 4 != 3) { EXPECT_EQ(p[16 + i], bones[0][i]) << i; }
  }
  // Entry 2 is bone 1: T - O.
  EXPECT_FLOAT_EQ(p[32 + 12], 2.0f);
  EXPECT_FLOAT_EQ(p[32 + 13], 3.0f);
  EXPECT_FLOAT_EQ(p[32 + 14], 4.0f);
}

TEST_F(BonePaletteTest, WithoutAListTheBonesGoAsTheyAre) {
  float bones[2][16];
  identity(bones[0]);
  identity(bones[1]);
  CMini3D::setBonePalette(&bones[0][0], 2, nullptr, nullptr);
  EXPECT_EQ(g_uploaded, &bones[0][0]);
  EXPECT_EQ(g_uploadedCount, 2);
  // Not ready: built, not handed over.
  g_mini3d.deviceReady = 0;
  // The recorder would store the real count, so a remaining -1 shows that it was not called.
  g_uploadedCount = -1;
  const uint32_t list[2] = {1, 1};
  const float offsets[6] = {};
  CMini3D::setBonePalette(&bones[0][0], 2, list, offsets);
  EXPECT_EQ(g_uploadedCount, -1);
}

TEST_F(BonePaletteTest, TooManyBonesOrAnIndexPastTheCountIsFatal) {
  std::vector<float> bones(100 * 16, 0.0f);
  std::vector<float> offsets(100 * 3, 0.0f);
  std::vector<uint32_t> list(66, 0);
  // The limit applies to the listed count, not to the 100 bones passed in. 64 is the largest count
  // accepted, as the call further down shows.
  list[0] = 65;
  EXPECT_DEATH(CMini3D::setBonePalette(bones.data(), 100, list.data(), offsets.data()),
               "CMini3D::setBonePalette - 65 bones listed, the shaders hold 64");
  list[0] = 64;
  CMini3D::setBonePalette(bones.data(), 100, list.data(), offsets.data());
  EXPECT_EQ(g_uploadedCount, 64);
  // Two bones are listed, 0 and 5. With 5 bones the last valid index is 4.
  const uint32_t past[3] = {2, 0, 5};
  EXPECT_DEATH(CMini3D::setBonePalette(bones.data(), 5, past, offsets.data()),
               "CMini3D::setBonePalette - bone index 5 past the bone count 5");
}

CVertexDescription lineDescription() {
  CVertexDescription d;
  d.clear();
  d.vertexSize = 48;
  d.slots[kSlotPosition] = {0, kElemFloat3};
  d.slots[kSlotNormal] = {12, kElemFloat3};
  d.slots[kSlotBasis1] = {24, kElemFloat3};
  d.slots[kSlotBasis2] = {36, kElemFloat3};
  return d;
}

TEST_F(BonePaletteTest, NormalsBatchToTheImmediateBuffer) {
  const CVertexDescription d = lineDescription();
  std::vector<float> vertices(40000 * 12, 0.0f);
  for (size_t i = 0; i < 40000; ++i) {
    vertices[i * 12 + 0] = static_cast<float>(i);
    // The normal starts at byte 12, which is float 3 of the 12 in a vertex, so float 5 is its z.
    vertices[i * 12 + 5] = 1.0f;  // normal +z
  }
  CMini3D::drawVertexNormals(&d, vertices.data(), 40000, 0.0f);
  EXPECT_TRUE(g_lineBatches.empty());
  CMini3D::drawVertexNormals(&d, vertices.data(), 40000, 2.0f);
  // 40000 normals need 80000 line vertices. The first batch holds 32767 whole lines, and an even
  // batch size keeps both ends of a line together.
  const std::vector<int32_t> expected = {65534, 14466};
  EXPECT_EQ(g_lineBatches, expected);
  EXPECT_EQ(g_firstColours[0], 0xFF000032u);
  // The last batch's last line: vertex 39999 to 2 feet along +z.
  const auto* last = reinterpret_cast<const float*>(immediate.data() + (14466 - 1) * 32);
  // Each batch is written from the start of the buffer, so after the draw the second batch's end
  // point lies at index 14465.
  EXPECT_EQ(last[0], 39999.0f);
  EXPECT_EQ(last[2], 2.0f);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(last)[4], 0xFF6464FFu);
  // Without a normal element nothing is drawn.
  CVertexDescription noNormal = d;
  noNormal.slots[kSlotNormal] = {kVertexSlotAbsent, 0};
  g_lineBatches.clear();
  CMini3D::drawVertexNormals(&noNormal, vertices.data(), 10, 1.0f);
  EXPECT_TRUE(g_lineBatches.empty());
}

TEST_F(BonePaletteTest, TangentsDrawTwoLinesPerVertex) {
  const CVertexDescription d = lineDescription();
  std::vector<float> vertices(20000 * 12, 0.0f);
  // Each vertex yields two lines, or four line vertices. 65532 is a multiple of 4, so the first
  // batch ends after 16383 complete vertices and 3617 remain.
  CMini3D::drawVertexTangents(&d, vertices.data(), 20000, 1.0f);
  // 80000 line vertices: batches of 65532 and the rest.
  const std::vector<int32_t> expected = {65532, 14468};
  EXPECT_EQ(g_lineBatches, expected);
  EXPECT_EQ(g_firstColours[0], 0xFF320000u);
}

}  // namespace
