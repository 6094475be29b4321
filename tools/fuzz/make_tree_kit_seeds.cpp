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

// A literal tree: two strips over four vertices, a card leaf and a mesh leaf.
treekit_writer::STreeFile literalTree() {
  treekit_writer::STreeFile tree;
  tree.kind = 1;
  for (int32_t v = 0; v < 4; ++v) {
    treekit_writer::SVertex vertex;
    vertex.position[0] = static_cast<float>(v % 2);
    vertex.position[1] = static_cast<float>(v / 2);
    tree.branches.vertices.push_back(vertex);
  }
  tree.branches.lods = {{{0, 1, 2, 3}}, {{0, 1, 2}, {1, 2, 3}}};
  treekit_writer::SMesh mesh;
  mesh.vertices.assign(33, 0.5f);
  mesh.indices = {0, 1, 2};
  tree.meshes.push_back(mesh);
  tree.cards.resize(2);
  tree.cards[1].meshIndex = 0;
  tree.leaves.resize(2);
  tree.leaves[1].card = 1;
  tree.leafLods = {{0, 1}, {1}};
  return tree;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  save(folder, "conifer", 0, treekit_writer::writeTree(treekit_writer::sampleConifer()));
  save(folder, "broadleaf", 0, treekit_writer::writeTree(treekit_writer::sampleBroadleaf()));
  save(folder, "bush", 0, treekit_writer::writeTree(treekit_writer::sampleBush()));
  save(folder, "literal", 0, treekit_writer::writeTree(literalTree()));
  const std::string wind = treekit_writer::writeWind(treekit_writer::sampleWind());
  save(folder, "wind", 1, std::vector<uint8_t>(wind.begin(), wind.end()));
  return 0;
}
