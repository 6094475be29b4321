/*
 * Assembles the description of a small still plant in code: two upright blades crossing at right
 * angles, and a box around the stem for collision. The result goes to writeModel or its chunk
 * helpers; with one frame and no tag parts it gets no part tree.
 */
#include "model_writer/weed_model.h"

namespace model_writer {

namespace {

// A blade in the vertical plane along (dx, 0, dz), facing both ways
// through two triangles each side, appended to the part.
void addBlade(SRenderPartDesc& p, float dx, float dz) {
  const uint16_t base = static_cast<uint16_t>(p.vertices.size());
  const float w = kHydrillaHalfWidth;
  const float h = kHydrillaHeight;
  const float nx = -dz;
  const float nz = dx;
  p.vertices.push_back({{-w * dx, 0, -w * dz}, {nx, 0, nz}, {0, 1}});
  p.vertices.push_back({{-w * dx, h, -w * dz}, {nx, 0, nz}, {0, 0}});
  p.vertices.push_back({{w * dx, h, w * dz}, {nx, 0, nz}, {1, 0}});
  p.vertices.push_back({{w * dx, 0, w * dz}, {nx, 0, nz}, {1, 1}});
  // The last six indices repeat the first two triangles with reversed winding, over the same four
  // vertices and normals. The second blade starts at base 4, so its indices run from 4 to 7.
  for (uint16_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) p.faces.push_back(static_cast<uint16_t>(base + i));
}

}  // namespace

SModelDesc hydrillaModel(bool withShaderSets) {
  SModelDesc m;
  render_fixtures::SMaterialDesc green;
  green.id = 68;
  // Must come before the material is copied into the palette below.
  if (!withShaderSets) green.shaderSets.reset();

  m.materials = {{"hydrilla", green}};
  SRenderPartDesc blades;
  blades.name = "blades";
  blades.materialIndex = 0;
  addBlade(blades, 1.0f, 0.0f);
  addBlade(blades, 0.0f, 1.0f);
  m.renderParts = {blades};

  SCollisionPartDesc stem;
  stem.name = "stem_BOX";
  const float s = kHydrillaStemHalf;
  const float h = kHydrillaHeight;
  // Corners 0 to 3 are the bottom ring and 4 to 7 the top one in the same order. Each triangle's
  // edge cross product points into the box; keep that when changing faces.
  stem.vertices = {CVector(-s, 0, -s), CVector(s, 0, -s), CVector(s, 0, s), CVector(-s, 0, s),
                   CVector(-s, h, -s), CVector(s, h, -s), CVector(s, h, s), CVector(-s, h, s)};
  stem.faces = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  m.collisionParts = {stem};
  m.boundsMin = CVector(-kHydrillaHalfWidth, 0, -kHydrillaHalfWidth);
  m.boundsMax = CVector(kHydrillaHalfWidth, h, kHydrillaHalfWidth);
  return m;
}

}  // namespace model_writer
