#pragma once

// Shared fixtures of the model tests: a fresh working folder with two
// material files ("stone" opaque, "glass" blended), models described for
// the model writer, and loading from bytes. Each test leaves the model and
// material caches empty.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/temp_folder_test_util.h"
#include "model_writer/model_writer.h"

class CModel;

class CModelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CTestWorkingFolder m_folder{"scene_model"};
};

/// Two quad render parts (materials "stone" and "glass"), one collision
/// part (a box's bottom face), no tags, one frame.
model_writer::SModelDesc staticModel();
/// staticModel with two tag parts: animated, one frame.
model_writer::SModelDesc taggedModel();
/// staticModel with three frames: part 0 turns about z by 0, 90 and 180
/// degrees while moving along x by 0, 2 and 4 feet.
model_writer::SModelDesc animatedModel();
/// The smallest model: no parts, no materials.
model_writer::SModelDesc emptyModel();

/// Writes "models/<name>.smb".
void writeModelFile(const std::string& name, const model_writer::SModelDesc& m);
/// loadHeader then loadPartData from memory; false with the text.
bool loadModelBytes(CModel& model, const std::vector<uint8_t>& bytes, String& error);

/// A rotation of angle radians about z.
CQuaternion zTurn(float angle);
