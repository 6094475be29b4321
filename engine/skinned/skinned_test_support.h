#pragma once

// Shared fixtures of the skinned model tests: the sample character written
// into a fresh working folder, models read from memory, and a guard that
// empties the model, skeleton and animation caches after each test.

#include <gtest/gtest.h>

#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "bfm_writer/bfm_writer.h"
#include "bfm_writer/sample_character.h"
#include "skinned/deformable_model.h"

/// Reads a whole ".bfm" image (header and data) from memory, starting
/// `prefix` bytes into a block that carries that many zero bytes first.
void loadModelBytes(CDeformableModel& model, const std::vector<uint8_t>& bytes, const char* name,
                    int32_t prefix = 0);

/// A model file with one bone, no LOD and no material: the smallest good
/// file, for tests that change one field.
bfm_writer::SBfmFile minimalModel();

/// The sample character's files in a working folder of its own; the caches
/// active; everything purged (and checked empty) afterwards.
class CSkinnedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  CTestWorkingFolder m_folder{"skinned"};
};

/// Rest-pose bone matrices of a model whose skeleton has identity rest
/// orientations: each bone's matrix is a translation to its rest position.
std::vector<CXform> restMatrices(const CDeformableModel& model);
