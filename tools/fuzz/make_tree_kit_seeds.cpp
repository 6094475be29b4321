// Writes starting inputs for tree_kit_fuzz: the sample trees and wind
// settings from the tree-kit writer, each with its selector byte in front.

#include <cstdio>
#include <string>
#include <vector>

#include "treekit_writer/sample_trees.h"
#include "treekit_writer/treekit_writer.h"

namespace {

void save(const std::string& folder, const char* name, uint8_t selector, const std::vector<uint8_t>& bytes) {
  const std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fputc(selector, file);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  save(folder, "conifer", 0, treekit_writer::writeTree(treekit_writer::sampleConifer()));
  save(folder, "broadleaf", 0, treekit_writer::writeTree(treekit_writer::sampleBroadleaf()));
  save(folder, "bush", 0, treekit_writer::writeTree(treekit_writer::sampleBush()));
  const std::string wind = treekit_writer::writeWind(treekit_writer::sampleWind());
  save(folder, "wind", 1, std::vector<uint8_t>(wind.begin(), wind.end()));
  return 0;
}
