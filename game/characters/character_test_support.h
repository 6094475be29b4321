#pragma once

// The character tests' fixture: the sample character ("skeletal/hero.bfm",
// five parts legs, torso, head, arm, c_hat; model tags hand_r, head_top,
// feet; animations home, walk, wave, idle, stride) written into a working
// folder of its own, with three bones renamed to carry the bone-tag prefixes
// (root "bone_root", hips "cloth_hips", head "helper_head") and a second
// skinned material "hero_red". Character infos, models and materials are
// emptied afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "cib_writer.h"

class CCharacterTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  /// Writes bytes to path (folders made as needed) below the working folder.
  static void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
  /// "data/<name>.cib" holding file.
  static void writeCib(const std::string& name, const SCibFile& file);
  /// A file of one name holding the given variants.
  static SCibFile cibFile(const std::string& name, std::vector<SCibVariant> variants);

  CTestWorkingFolder m_folder{"characters"};
};

/// The sample model's name as an instance reports it, and its part count.
constexpr const char* kHero = "hero";
constexpr int32_t kHeroParts = 5;
