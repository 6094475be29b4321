/*
 * Builds three sample trees, a default wind and the leaf texture the trees share. Each tree starts
 * from common(), which sets the materials, maps and lighting, then adds its own generator numbers,
 * cards, meshes and collision shape. The texture quadrants link the parts: cards, cluster meshes
 * and the frond rectangle address them by number or coordinates, and compositeLeafTga() paints
 * them in the same numbering. Moving a picture to another quadrant means changing both sides.
 */
#include "treekit_writer/sample_trees.h"

#include <cmath>

namespace treekit_writer {
namespace {

// Corner coordinates of quadrant q (0 top left, 1 top right, 2 bottom
// left, 3 bottom right) in corner order (+,+), (-,+), (-,-), (+,-).
SArborLeafCard quadrantCard(int32_t q, float width, float height, int32_t mesh) {
  // Quadrant 2, for example, gives u 0 to 0.5 and v 0.5 to 1, with v growing downwards. The mesh
  // argument is an index into the tree's meshes, and -1 is passed for cards without one.
  SArborLeafCard card;
  const float u0 = (q % 2) * 0.5f;
  const float v0 = (q / 2) * 0.5f;
  const float u1 = u0 + 0.5f;
  const float v1 = v0 + 0.5f;
  const float corners[8] = {u1, v0, u0, v0, u0, v1, u1, v1};
  for (int32_t i = 0; i < 8; ++i) card.texCoords[i] = corners[i];
  card.width = width;
  card.height = height;
  card.meshIndex = mesh;
  return card;
}

// A leaf cluster: a raised centre and four points around it, four triangles.
SMesh clusterMesh(float size, int32_t quadrant) {
  SMesh mesh;
  const float u0 = (quadrant % 2) * 0.5f;
  const float v0 = (quadrant / 2) * 0.5f;
  const float points[5][3] = {{0, 0.3f, 0}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
  // Each vertex is 11 floats: position, normal, a fixed 1, 0, 0 and texture coordinates. The
  // normal comes from the unscaled point, so size does not tilt it. The factor 0.24 keeps the
  // coordinates 0.01 inside the quadrant's edges, away from the neighbouring picture; quadrant 2
  // uses u 0.01 to 0.49.
  for (const auto& p : points) {
    const float n[3] = {p[0] * 0.4f, 1.0f, p[2] * 0.4f};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float vertex[11] = {p[0] * size, p[1] * size, p[2] * size,
                              n[0] / length, n[1] / length, n[2] / length,
                              1, 0, 0,
                              u0 + 0.25f + p[0] * 0.24f, v0 + 0.25f + p[2] * 0.24f};
    mesh.vertices.insert(mesh.vertices.end(), vertex, vertex + 11);
  }
  // A fan around vertex 0, whose last triangle wraps from point 4 back to point 1.
  mesh.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
  return mesh;
}

STreeFile common(const char* bark) {
  STreeFile tree;
  tree.kind = 0;
  tree.branchMaps[eLayerDiffuse] = bark;
  tree.compositeMaps[eMapLeafDiffuse] = kCompositeLeafMap;
  const float bark3[3] = {0.45f, 0.38f, 0.3f};
  const float leaf3[3] = {0.35f, 0.55f, 0.25f};
  for (int32_t i = 0; i < 3; ++i) {
    // Material 0 takes the bark colour, 1 and 2 the leaf colour.
    const float* colour = i == 0 ? bark3 : leaf3;
    for (int32_t k = 0; k < 3; ++k) {
      tree.materials[i].diffuse[k] = colour[k];
      tree.materials[i].ambient[k] = colour[k] * 0.5f;
      tree.materials[i].specular[k] = 0.1f;
      tree.materials[i].emissive[k] = 0.0f;
    }
    tree.materials[i].shininess = 5.0f;
  }
  const float scalars[8] = {1.0f, 1.0f, 1.0f, 1.0f, 0.6f, 1.0f, 1.0f, 0.2f};
  for (int32_t i = 0; i < 8; ++i) tree.lightScalars[i] = scalars[i];
  tree.leafLightingAdjust = 0.8f;
  // One billboard image: the whole billboard texture, corners in card order.
  tree.billboardImages = {1, 0, 0, 0, 0, 1, 1, 1};
  return tree;
}

SArborCollisionObject trunkCapsule(float radius, float height) {
  SArborCollisionObject c;
  c.kind = 1;
  // The position is the capsule's middle, so a height of 40 puts it at y 20 and the shape starts
  // at the ground.
  c.position[1] = height * 0.5f;
  c.dimensions[0] = radius;
  c.dimensions[1] = height;
  return c;
}

}  // namespace

STreeFile sampleConifer() {
  STreeFile tree = common("conifer_bark.tga");
  STreeGenerator& g = tree.generator;
  g.seed = 11;
  g.height = 40.0f;
  g.trunkRadius = 1.0f;
  g.trunkSides = 8;
  g.trunkRings = 8;
  g.limbCount = 24;
  g.limbRings = 4;
  g.limbStart = 0.2f;
  g.limbLength = 9.0f;
  g.limbElevation = -10.0f;
  g.branchLods = 3;
  g.frondsPerLimb = 2;
  g.frondWidth = 4.0f;
  // The same quarter of the texture as quadrant 0, where the needles are painted.
  const float rect[4] = {0.0f, 0.0f, 0.5f, 0.5f};
  for (int32_t i = 0; i < 4; ++i) g.frondTexRect[i] = rect[i];
  g.frondLods = 2;
  g.leavesPerLimb = 0;
  g.leafLods = 1;
  tree.cards.push_back(quadrantCard(0, 2.0f, 2.0f, -1));
  tree.collisions.push_back(trunkCapsule(1.0f, 40.0f));
  return tree;
}

STreeFile sampleBroadleaf() {
  STreeFile tree = common("broadleaf_bark.tga");
  STreeGenerator& g = tree.generator;
  g.seed = 23;
  g.height = 28.0f;
  g.trunkRadius = 1.2f;
  g.trunkSides = 10;
  g.trunkRings = 6;
  g.limbCount = 14;
  g.limbRings = 5;
  g.limbStart = 0.4f;
  g.limbLength = 12.0f;
  g.limbElevation = 35.0f;
  g.branchLods = 3;
  g.leavesPerLimb = 24;
  g.leafSpread = 2.5f;
  g.leafLods = 3;
  tree.meshes.push_back(clusterMesh(1.2f, 2));
  tree.cards.push_back(quadrantCard(1, 3.0f, 3.0f, -1));
  tree.cards.push_back(quadrantCard(1, 2.2f, 2.6f, -1));
  // This card uses mesh 0, the cluster added above, and names the same quadrant 2 as that mesh.
  tree.cards.push_back(quadrantCard(2, 1.0f, 1.0f, 0));
  tree.collisions.push_back(trunkCapsule(1.2f, 28.0f));
  return tree;
}

STreeFile sampleBush() {
  STreeFile tree = common("bush_bark.tga");
  STreeGenerator& g = tree.generator;
  g.seed = 37;
  g.height = 4.0f;
  g.trunkRadius = 0.25f;
  g.trunkSides = 5;
  g.trunkRings = 3;
  g.limbCount = 8;
  g.limbRings = 3;
  g.limbStart = 0.1f;
  g.limbLength = 3.0f;
  g.limbElevation = 40.0f;
  g.branchLods = 2;
  g.leavesPerLimb = 10;
  g.leafSpread = 0.8f;
  g.leafLods = 2;
  tree.meshes.push_back(clusterMesh(0.7f, 3));
  tree.cards.push_back(quadrantCard(3, 1.0f, 1.0f, 0));
  // One sphere around the crown replaces the trunk capsule: centred at half the height of 4, with
  // its radius in the first dimension.
  SArborCollisionObject sphere;
  sphere.kind = 0;
  sphere.position[1] = 2.0f;
  sphere.dimensions[0] = 2.5f;
  tree.collisions.push_back(sphere);
  return tree;
}

SWindFile sampleWind() { return SWindFile(); }

std::vector<uint8_t> compositeLeafTga() {
  constexpr int32_t kSize = 256;
  // The 18-byte TGA header: type 2 is uncompressed true colour, and 256 is stored low byte first
  // as 0, 1. The last byte declares 8 alpha bits and a top-left origin, so the first row written
  // is the top one and matches v = 0 on the cards.
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              kSize & 0xFF, kSize >> 8, kSize & 0xFF, kSize >> 8, 32, 8 | 0x20};
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      // Pixel x 10, y 200 gives 1 * 2 + 0 = 2, the bottom left.
      const int32_t q = (y / 128) * 2 + x / 128;
      // Local coordinates -1..1 within the quadrant.
      const float u = (static_cast<float>(x % 128) + 0.5f) / 64.0f - 1.0f;
      const float v = (static_cast<float>(y % 128) + 0.5f) / 64.0f - 1.0f;
      bool inside = false;
      uint8_t r = 60, g = 110, b = 40;
      // The frond needles (quadrant 0) are lighter than the leaves: fronds
      // are lit like bark, without the leaves' lighting lift.
      switch (q) {
        // Eight stripes in each half of v, thinning towards the sides: half of each stripe is
        // filled near u = 0, a quarter at u = 0.5, and nothing from 0.9 on.
        case 0: inside = std::fabs(u) < 0.9f && std::fmod(std::fabs(v * 8.0f), 1.0f) < 0.5f * (1.0f - std::fabs(u)); r = 70; g = 150; b = 60; break;
        case 1: inside = u * u / 0.4f + v * v < 0.95f; break;
        // Two overlapping circles of radius about 0.55, centred 0.3 to either side.
        case 2: inside = (u - 0.3f) * (u - 0.3f) + v * v < 0.3f || (u + 0.3f) * (u + 0.3f) + v * v < 0.3f; r = 70; g = 120; b = 35; break;
        default: inside = u * u + v * v / 0.5f < 0.9f; r = 55; g = 100; b = 50; break;
      }
      // TGA stores blue, green, red, alpha. Cut-out pixels keep the leaf colour, so filtering
      // across an edge does not bring in a foreign one.
      tga.push_back(b);
      tga.push_back(g);
      tga.push_back(r);
      tga.push_back(inside ? 255 : 0);
    }
  }
  return tga;
}

}  // namespace treekit_writer
