#pragma once

// Writers of the forest's text files: the forest settings
// ("art\Forest\<set>\<set>.ini") and the tree-instance file ("<set>.akf":
// one tree line "name seed size variance count" followed by that many
// instance lines "x y z rotation scale"), each with damaged forms.

#include <cstdint>
#include <string>
#include <vector>

struct SForestSettingsText {
  int32_t nearLod = 200;
  int32_t farLod = 650;
  float billboardBrightness = 1.08f;
  bool withNearLod = true;
  bool withFarLod = true;
  bool withBrightness = true;
  /// Bytes of comment put before the keys (past 1023 they are not read).
  int32_t leadingPadding = 0;
};
std::string writeForestSettings(const SForestSettingsText& settings);

struct STreePlacement {
  float x = 0, y = 0, z = 0, rotation = 0, scale = 1;
};
struct STreeLine {
  std::string modelFile;  ///< one word, relative to the instance file's folder
  int32_t seed = 1;
  float size = -1.0f;
  float variance = -1.0f;
  std::vector<STreePlacement> placements;
};

enum class ETreeInstanceDamage {
  kNone,
  kShortTreeLine,      ///< the first tree line lacks its count
  kBadInstanceLine,    ///< the first instance line has a word in place of z
  kCountAboveLines,    ///< the first tree line promises one line more than follow
};
std::string writeTreeInstanceFile(const std::vector<STreeLine>& trees,
                                  ETreeInstanceDamage damage = ETreeInstanceDamage::kNone);
