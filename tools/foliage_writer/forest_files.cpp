/*
 * Builds the forest's settings and tree-instance texts in memory and returns them as strings;
 * nothing is written to disk. Switches in the input leave keys out or spoil the first tree's
 * lines, while later trees stay well formed.
 */
#include "foliage_writer/forest_files.h"

#include <cstdio>

namespace {

std::string format(const char* pattern, double a, double b, double c, double d, double e) {
  char line[256];
  std::snprintf(line, sizeof(line), pattern, a, b, c, d, e);
  return line;
}

}  // namespace

std::string writeForestSettings(const SForestSettingsText& s) {
  std::string text = "; forest detail settings\n";
  // The heading takes 25 bytes and this line adds its own newline, so a padding of 1000 makes the
  // keys start at offset 1026.
  if (s.leadingPadding > 0) text += std::string(static_cast<size_t>(s.leadingPadding), ';') + "\n";
  if (s.withNearLod) text += "NearLod=" + std::to_string(s.nearLod) + "\n";
  if (s.withFarLod) text += "FarLod=" + std::to_string(s.farLod) + "\n";
  if (s.withBrightness) {
    char value[64];
    std::snprintf(value, sizeof(value), "%g", static_cast<double>(s.billboardBrightness));
    text += std::string("BillboardBrightness=") + value + "\n";
  }
  return text;
}

std::string writeTreeInstanceFile(const std::vector<STreeLine>& trees, ETreeInstanceDamage damage) {
  std::string text;
  for (size_t t = 0; t < trees.size(); ++t) {
    const STreeLine& tree = trees[t];
    const bool first = t == 0;
    int32_t count = static_cast<int32_t>(tree.placements.size());
    // Only the written number grows: two placements give a count of 3 followed by two lines.
    if (first && damage == ETreeInstanceDamage::kCountAboveLines) ++count;
    char line[512];
    if (first && damage == ETreeInstanceDamage::kShortTreeLine) {
      std::snprintf(line, sizeof(line), "%s %d %g %g\n", tree.modelFile.c_str(), tree.seed,
                    static_cast<double>(tree.size), static_cast<double>(tree.variance));
    } else {
      std::snprintf(line, sizeof(line), "%s %d %g %g %d\n", tree.modelFile.c_str(), tree.seed,
                    static_cast<double>(tree.size), static_cast<double>(tree.variance), count);
    }
    text += line;
    for (size_t i = 0; i < tree.placements.size(); ++i) {
      const STreePlacement& p = tree.placements[i];
      if (first && i == 0 && damage == ETreeInstanceDamage::kBadInstanceLine) {
        // The pattern has four conversions, so printf ignores the fifth argument; the line still
        // has five words.
        text += format("%g %g zed %g %g\n", p.x, p.y, p.rotation, p.scale, 0.0);
      } else {
        text += format("%g %g %g %g %g\n", p.x, p.y, p.z, p.rotation, p.scale);
      }
    }
  }
  return text;
}
