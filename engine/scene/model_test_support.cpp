/*
 * Builds the model descriptions, material files and loading helpers that the model tests share.
 * SetUp puts two materials on disk and enables the model cache, and staticModel names those same
 * materials, so a model made from it can find them. A description can go to disk through
 * writeModelFile, or its written bytes can go straight into a model through loadModelBytes.
 */
#include "model_test_support.h"

#include <cmath>

#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "render/material_cache.h"
#include "render_fixtures/material_writer.h"
#include "scene/model.h"
#include "scene/model_cache.h"

using model_writer::SModelDesc;

void CModelTest::SetUp() {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(m_folder.ok());
  render_fixtures::SMaterialDesc stone;
  stone.id = 21;
  stone.shaderSets.reset();
  render_fixtures::SMaterialDesc glass = stone;
  glass.id = 22;
  glass.blendMode = 8;
  ASSERT_TRUE(model_writer::writeBytesToFile("materials/stone.mtb", render_fixtures::materialFile(stone)));
  ASSERT_TRUE(model_writer::writeBytesToFile("materials/glass.mtb", render_fixtures::materialFile(glass)));
  invalidateDiskPathCache();
  CModelCache::enable();
}

void CModelTest::TearDown() {
  // The model cache is emptied first, so the count below shows material references still held
  // after its models are gone.
  CModelCache::reset();
  EXPECT_EQ(CMaterialCache::getCount(), 0);
}

SModelDesc staticModel() {
  SModelDesc m;
  m.materials = {{"stone", std::nullopt}, {"glass", std::nullopt}};
  m.renderParts = {model_writer::quadPart("left", 0, -2, -1, 0, 1, 5),
                   model_writer::quadPart("right", 1, 0, -1, 2, 1, 5)};
  model_writer::SCollisionPartDesc floor;
  floor.name = "Floor";
  floor.surfaceCode = 0x1234;
  floor.vertices = {CVector(-2, -1, 4), CVector(2, -1, 4), CVector(2, -1, 6), CVector(-2, -1, 6)};
  floor.faces = {0, 1, 2, 0, 2, 3};
  // One entry per triangle, in the order of the index triples above.
  floor.faceFlags = {0x0F, 0x31};
  m.collisionParts = {floor};
  m.boundsMin = CVector(-2, -1, 4);
  m.boundsMax = CVector(2, 1, 6);
  m.frameRate = 24.0f;
  return m;
}

SModelDesc taggedModel() {
  SModelDesc m = staticModel();
  m.tagParts = {"Grip", "Tip"};
  // Parents: the two render parts under the collision part, tags under part 0.
  m.partTree = {2, 2, 0xFFFF, 0, 0};
  // One transform per part in tree order: render parts 0 and 1, collision part 2, then "Grip" as 3
  // and "Tip" as 4.
  m.frames = {{{}, {}, {}, {zTurn(0.5f), CVector(0, 3, 0)}, {CQuaternion(1, 0, 0, 0), CVector(1, 2, 3)}}};
  return m;
}

SModelDesc animatedModel() {
  SModelDesc m = staticModel();
  m.frameCount = 3;
  const float half = 3.14159265358979f / 2.0f;
  m.frames.resize(3);
  for (int32_t f = 0; f < 3; ++f) {
    m.frames[f].resize(3);
    m.frames[f][0] = {zTurn(half * static_cast<float>(f)), CVector(2.0f * static_cast<float>(f), 0, 0)};
    // Part 1 slides along y by 0, 1 and 2 without turning; part 2 keeps the default entry that
    // resize made.
    m.frames[f][1] = {CQuaternion(1, 0, 0, 0), CVector(0, static_cast<float>(f), 0)};
  }
  return m;
}

SModelDesc emptyModel() {
  SModelDesc m;
  return m;
}

void writeModelFile(const std::string& name, const SModelDesc& m) {
  ASSERT_TRUE(model_writer::writeBytesToFile("models/" + name + ".smb", model_writer::writeModel(m)));
  invalidateDiskPathCache();
}

bool loadModelBytes(CModel& model, const std::vector<uint8_t>& bytes, String& error) {
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  // The header comes first because loadPartData reads on from the same stream.
  if (!model.loadHeader(&stream, &error)) {
    return false;
  }
  model.loadPartData(&stream);
  return true;
}

CQuaternion zTurn(float angle) {
  // Quaternions take half the angle, with w first: a quarter turn gives about (0.707, 0, 0,
  // 0.707).
  return CQuaternion(std::cos(angle / 2.0f), 0.0f, 0.0f, std::sin(angle / 2.0f));
}
