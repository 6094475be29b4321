#include "model_writer/weed_model.h"

namespace model_writer {

namespace {

// A blade in the plane through the y axis at angle (cos, sin) about it,
// facing both ways through two triangles each side.
SRenderPartDesc blade(const std::string& name, float dx, float dz) {
  SRenderPartDesc p;
  p.name = name;
  p.materialIndex = 0;
  const float w = kHydrillaHalfWidth;
  const float h = kHydrillaHeight;
  const float nx = -dz;
  const float nz = dx;
  p.vertices = {{{-w * dx, 0, -w * dz}, {nx, 0, nz}, {0, 1}},
                {{-w * dx, h, -w * dz}, {nx, 0, nz}, {0, 0}},
                {{w * dx, h, w * dz}, {nx, 0, nz}, {1, 0}},
                {{w * dx, 0, w * dz}, {nx, 0, nz}, {1, 1}}};
  p.faces = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  return p;
}

}  // namespace

SModelDesc hydrillaModel() {
  SModelDesc m;
  render_fixtures::SMaterialDesc green;
  green.id = 68;
  green.shaderSets.reset();
  m.materials = {{"hydrilla", green}};
  m.renderParts = {blade("blade_a", 1.0f, 0.0f), blade("blade_b", 0.0f, 1.0f)};

  SCollisionPartDesc stem;
  stem.name = "stem_BOX";
  const float s = kHydrillaStemHalf;
  const float h = kHydrillaHeight;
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
