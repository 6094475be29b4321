/*
 * Draws a collision tree as flat-shaded triangles, with optional lines for flagged edges and
 * corners. The drawing entry point saves the renderer's lights, installs debug ones, walks the
 * tree from the root and then puts the saved lights back. Nodes whose box is out of view are
 * dropped with everything below them. Each leaf reached is turned into vertices in one shared
 * scratch buffer and submitted before the next leaf overwrites it. Lighting is worked out here per
 * triangle and baked into the vertex colours, so the debug lights must be in place before any leaf
 * is built.
 */
#include "world/bvt_debug_draw.h"

#include <memory>

#include "base/core/seam_registry.h"
#include "base/math/random.h"
#include "render/mini3d.h"
#include "world/bvt_query.h"

namespace {

SurfaceMaterialColourFunction s_materialColour = nullptr;

constexpr uint32_t kRed = 0xFFB26666u;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr float kPullToCamera = 0.005f;
constexpr float kVertexMark = 0.1f;

// Any stable colour per index will do; kept away from black.
uint32_t indexColour(int32_t index) {
  // Unsigned arithmetic, so the products wrap harmlessly. The shifts fold high bits down into the
  // low 24, the only ones kept for the colour.
  uint32_t h = static_cast<uint32_t>(index) * 2654435761u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  // Forces every channel to at least 0x40. Index 0 hashes to 0 and so gives 0xFF404040, not black.
  return 0xFF000000u | (h & 0x00FFFFFFu) | 0x00404040u;
}

CVector pulled(const CVector& p, const CVector& camera) { return p + (camera - p) * kPullToCamera; }

// Appends two vertices without checking for room. One triangle can add 3 edge lines and 6 corner
// marks, so out.lines must hold 18 vertices for each triangle of a leaf.
void addLine(SBvtDebugLeaf& out, const CVector& a, const CVector& b, uint32_t colour) {
  for (const CVector* p : {&a, &b}) out.lines[out.lineVertexCount++] = {p->x, p->y, p->z, 0, colour, 0, 0.5f, 0.5f};
}

struct SSavedLights {
  float direction[3][3];
  float colour[3][3];
  float ambient[3];
};

}  // namespace

void setSurfaceMaterialDebugColourFunction(SurfaceMaterialColourFunction function) { s_materialColour = function; }

const CSeamRegistration kSurfaceColourSeam("the collision tree's debug colours",
                                           [] { return s_materialColour != nullptr; },
                                           "a developer drawing: without it every surface is drawn white");

uint32_t bvtDebugColour(const SBvtDrawOptions& options, const SBvtPart* part, int32_t partIndex,
                        int32_t triangleIndex) {
  const uint32_t flags = part != nullptr ? part->flags : 0u;
  switch (options.mode) {
    case 3:
      return indexColour(partIndex);
    case 4:
      return indexColour(triangleIndex);
    case 5: {
      // Bits in 0x404E80 are required when the mask has them, while 0x100000 is forbidden when the
      // mask has it. With mask 0x100200, flags 0x200 give grey, but flags 0 or 0x100200 give red.
      // A null part counts as flags 0.
      const uint32_t tested = options.mask & 0x504E80u;
      const bool failed = ((tested & 0x404E80u) & ~flags) != 0 || (tested & 0x100000u & flags) != 0;
      return failed ? kRed : kGrey;
    }
    case 6:
      return s_materialColour != nullptr ? s_materialColour(part != nullptr ? part->material : 0) : kWhite;
    default:
      return kWhite;
  }
}

void applyBvtDebugLights() {
  const float first[3] = {0.5f, -1.0f, 1.0f};
  const float second[3] = {-1.0f, 0.8f, 0.5f};
  const float none[3] = {0.0f, -1.0f, 0.0f};
  CMini3D::setLightDirection(first, 0);
  CMini3D::setLightColor(0.48f, 0.48f, 0.5f, 0);
  CMini3D::setLightDirection(second, 1);
  CMini3D::setLightColor(0.52f, 0.52f, 0.5f, 1);
  // The third light is set to black so that whatever was in that slot adds nothing to the debug
  // shading.
  CMini3D::setLightDirection(none, 2);
  CMini3D::setLightColor(0.0f, 0.0f, 0.0f, 2);
  CMini3D::setAmbientLevel(0.4f);
}

void buildBvtDebugLeaf(const SBvtLeaf& leaf, const SBvtRoomRecord* room, const SBvtDrawOptions& options,
                       const CVector& camera, int32_t firstTriangle, SBvtDebugLeaf& out) {
  out.triangleCount = 0;
  out.lineVertexCount = 0;
  for (int32_t t = 0; t < leaf.triangleCount; ++t) {
    const uint32_t packed = leaf.triangles[t];
    const int32_t partIndex = static_cast<int32_t>(bvtTrianglePart(packed));
    // Without a room, or with a part number beyond its table, the triangle has no part: it is
    // treated as opaque, and mode 2 leaves it out.
    const SBvtPart* part = room != nullptr && partIndex < room->partCount ? &room->parts[partIndex] : nullptr;
    const bool translucent = part != nullptr && (part->flags & kBvtPartTranslucent) != 0;
    if (options.mode == 2 && !translucent) continue;
    const CVector p[3] = {leaf.vertices[bvtTriangleVertex(packed, 0)], leaf.vertices[bvtTriangleVertex(packed, 1)],
                          leaf.vertices[bvtTriangleVertex(packed, 2)]};
    CVector normal = (p[1] - p[0]).crossProduct(p[2] - p[0]);
    const float length = normal.length();
    uint32_t colour;
    // A triangle without area has no direction to normalise, and dividing by its length would
    // fail. Its zero normal also makes the facing test below skip its lines.
    if (length > 0.0f) {
      normal *= 1.0f / length;
      colour = bvtDebugColour(options, part, partIndex, firstTriangle + t);
    } else {
      normal = CVector(0, 0, 0);
      colour = 0xFF000000u | (randomStep() & 0x00FFFFFFu);  // degenerate: stands out
    }
    // One lighting sample at the centroid serves all three corners, which gives the flat shading.
    const CVector centre = (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
    const float vertex[6] = {centre.x, centre.y, centre.z, normal.x, normal.y, normal.z};
    float lit[4];  // blue, green, red, alpha
    CMini3D::computeVertexLighting(vertex, lit);
    const auto scale = [](uint32_t channel, float factor) { return static_cast<uint32_t>(float(channel) * factor); };
    const uint32_t alpha = translucent ? 0x80u : 0xFFu;
    const uint32_t shaded = alpha << 24 | scale((colour >> 16) & 255u, lit[2]) << 16 |
                            scale((colour >> 8) & 255u, lit[1]) << 8 | scale(colour & 255u, lit[0]);
    // Counts the triangles kept, not t, so those skipped in mode 2 leave no gaps in the buffers.
    const int32_t base = out.triangleCount * 3;
    for (int32_t k = 0; k < 3; ++k) {
      out.triangles[base + k] = {p[k].x, p[k].y, p[k].z, 0, shaded, 0, 0.5f, 0.5f};
      out.indices[base + k] = static_cast<uint16_t>(base + k);
    }
    ++out.triangleCount;

    // Lines are added only for triangles whose front faces the camera; edge-on ones are left out
    // too.
    if (!options.edges || normal.dot(camera - p[0]) <= 0.0f) continue;
    // Bit k marks the edge from corner k to the next one, wrapping at the end. A packed value of
    // 0x28000 gives edge flags 5: the edges 0-1 and 2-0.
    const uint32_t edgeFlags = (packed >> 15) & 7u;
    const uint32_t vertexFlags = (packed >> 18) & 7u;
    for (int32_t k = 0; k < 3; ++k) {
      const CVector& a = p[k];
      const CVector& b = p[(k + 1) % 3];
      if ((edgeFlags & (1u << k)) != 0) addLine(out, pulled(a, camera), pulled(b, camera), kBlack);
      if ((vertexFlags & (1u << k)) != 0) {
        // A flagged corner gets two short strokes, each a tenth of the way along one of the two
        // edges that meet there.
        const CVector& c = p[(k + 2) % 3];
        addLine(out, pulled(a, camera), pulled(a + (b - a) * kVertexMark, camera), kWhite);
        addLine(out, pulled(a, camera), pulled(a + (c - a) * kVertexMark, camera), kWhite);
      }
    }
  }
}

namespace {

void drawNode(const SBvtNode* node, const SBvtRoomRecord* room, const SBvtDrawOptions& options,
              const CVector& camera, int32_t& triangleIndex, SBvtDebugLeaf& scratch) {
  if (node == nullptr) return;
  const float mn[3] = {node->box.min.x, node->box.min.y, node->box.min.z};
  const float mx[3] = {node->box.max.x, node->box.max.y, node->box.max.z};
  if (CMini3D::isBoxVisible(mn, mx) == 0) return;
  if (!node->isLeaf()) {
    drawNode(node->child0, room, options, camera, triangleIndex, scratch);
    drawNode(node->getChild1(), room, options, camera, triangleIndex, scratch);
    return;
  }
  const SBvtLeaf* leaf = node->getLeaf();
  buildBvtDebugLeaf(*leaf, room, options, camera, triangleIndex, scratch);
  triangleIndex += leaf->triangleCount;
  // Mode 2 can leave a leaf with nothing to draw, so empty batches are not submitted.
  if (scratch.triangleCount > 0)
    CMini3D::polyListColored(scratch.triangles, scratch.triangleCount * 3, scratch.indices, scratch.triangleCount);
  if (scratch.lineVertexCount > 0) CMini3D::lineList(scratch.lines, scratch.lineVertexCount, 0);
}

}  // namespace

void drawBoundingVolumeTree(const SBvtNode* root, const SBvtRoomRecord* room, const SBvtDrawOptions& options) {
  SSavedLights saved;
  // Covers exactly the three light slots and the ambient colour that the debug lights overwrite;
  // it has to run before they are applied.
  for (int32_t i = 0; i < 3; ++i) {
    CMini3D::getLightDirection(saved.direction[i], i);
    CMini3D::getLightColor(&saved.colour[i][0], &saved.colour[i][1], &saved.colour[i][2], i);
  }
  CMini3D::getAmbientColor(&saved.ambient[0], &saved.ambient[1], &saved.ambient[2]);
  applyBvtDebugLights();
  mini3d_services::selectWhiteTexture();  // the colours alone show the tree

  float cameraPosition[3];
  CMini3D::getCameraPosition(cameraPosition);
  const CVector camera(cameraPosition[0], cameraPosition[1], cameraPosition[2]);
  auto scratch = std::make_unique<SBvtDebugLeaf>();
  int32_t triangleIndex = 0;
  drawNode(root, room, options, camera, triangleIndex, *scratch);

  for (int32_t i = 0; i < 3; ++i) {
    // Directions were stored normalised, so setting them again keeps them.
    CMini3D::setLightDirection(saved.direction[i], i);
    CMini3D::setLightColor(saved.colour[i][0], saved.colour[i][1], saved.colour[i][2], i);
  }
  CMini3D::setAmbientColor(saved.ambient[0], saved.ambient[1], saved.ambient[2]);
}
