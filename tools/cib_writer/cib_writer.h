#pragma once

// Writer of character info files (".cib", "_cib" chunks), field by field,
// little-endian. Every field is written as given, counts included when a
// test overrides them, so tests can build the damaged forms a reader must
// refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "anim_writer.h"

struct SCibPart {
  uint32_t flags = 2;
  int32_t value = -1;
  int32_t link = -1;
  int32_t extra1 = 0;
  int32_t extra2 = 0;
  std::string name;
};

struct SCibMaterial {
  std::string material;
  std::string target;
};

struct SCibGolemTag {
  std::string first;
  std::string second;
  std::vector<std::string> names;
  std::optional<uint32_t> storedCount{};  ///< written instead of the name count
};

struct SCibProperty {
  std::string kind;
  std::string name;
  std::string value;
  std::string tag;
};

struct SCibRule {
  int32_t type = 1;
  std::vector<uint16_t> parts;
  uint16_t condition = 0xFFFF;
  std::optional<uint32_t> storedCount{};  ///< written instead of the part count
};

struct SCibTiming {
  float value = 0.0f;
  int32_t a = 100;
  int32_t b = 0;
  int32_t c = 0;
};

struct SCibBlockA {
  int32_t mode = 0;
  float rate = 0.1f;
  std::string effectName1, effectName2, modelName;
  SCibTiming timing1, timing2;
  float scale = 0.01f;
  std::string physicsObjectName;
  uint32_t flag1 = 0, flag2 = 0;
  float value1 = 0.0f;
  SCibTiming timing3;
  uint32_t flag3 = 0;
  float value2 = 0.0f, value3 = 0.0f;
  std::string text;
  float value4 = 0.0f;
};

struct SCibBlockB {
  SCibTiming timing;
  float scale = 0.01f;
};

/// In its stored order.
struct SCibBlockC {
  float rate = 0.1f;
  std::string effectName1, effectName2;
  SCibTiming timing1, timing2;
  float scale = 0.01f;
  std::string physicsObjectName;
  float value1 = 0.0f;
  SCibTiming timing3;
  uint32_t flag = 0;
  float value2 = 0.0f, value3 = 0.0f;
  std::string text;
};

/// Stored counts that replace the true ones (damaged forms).
struct SCibCountOverrides {
  std::optional<uint32_t> parts, materials, decals, golemTags, properties, rules;
};

struct SCibVariant {
  uint32_t version = 11;
  std::vector<SCibPart> parts;
  std::string modelName;
  std::string name;
  uint32_t word = 0;
  std::string reportedText = "none";
  std::string secondText = "a";
  std::string boneName;
  std::string furtherText;
  std::vector<SCibMaterial> materials;
  std::vector<SCibMaterial> decals;
  std::vector<SCibGolemTag> golemTags;
  std::vector<SCibProperty> properties;
  std::vector<SCibRule> rules;
  std::optional<SCibBlockA> blockA;
  std::optional<SCibBlockB> blockB1;
  std::optional<SCibBlockB> blockB2;
  std::optional<SCibBlockC> blockC;
  SCibCountOverrides counts;
};

struct SCibFile {
  uint32_t version = 14;
  uint32_t variantVersion = 11;
  std::vector<std::string> dependencies;
  std::string name;  ///< 80-byte field, cut to 80 (then unterminated)
  std::vector<SCibVariant> variants;
  std::optional<uint32_t> variantCount;  ///< stored instead of the true count
};

/// One variant record.
void writeCibVariant(SByteWriter& w, const SCibVariant& variant);
/// The whole file.
std::vector<uint8_t> writeCibFile(const SCibFile& file);
/// A variant of modelName listing part count parts "part0", "part1" ...
/// all visible.
SCibVariant makeCibVariant(const std::string& modelName, const std::string& name, int32_t partCount);
