/*
 * Builds box-shaped models in memory and writes them, with their shared material, under the
 * working folder. boxMesh feeds both the rendered and the collision part, so the two shapes of a
 * box agree, and cubeModel joins them with the bounds. The two public functions write the finished
 * bytes and then drop the disk path cache, so call them before looking the models up.
 */
#include "level_actors/box_actor_models.h"

#include <string>

#include "base/io/file_system.h"
#include "model_writer/model_writer.h"
#include "render_fixtures/material_writer.h"

using model_writer::SCollisionPartDesc;
using model_writer::SModelDesc;
using model_writer::SModelVertex;
using model_writer::SRenderPartDesc;

namespace {

// The 8 corners and 12 outward triangles of a box.
void boxMesh(const CVector& lo, const CVector& hi, std::vector<CVector>& corners, std::vector<uint16_t>& faces) {
  // Bit 0 of the index picks x, bit 1 y and bit 2 z, so corner 5 is (hi.x, lo.y, hi.z). The quads
  // below rely on this numbering and on corners being empty on entry.
  for (int32_t i = 0; i < 8; ++i)
    corners.push_back(CVector(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  const uint16_t quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  // The quad 0, 4, 6, 2 becomes the triangles 0, 4, 6 and 0, 6, 2, which keep its winding.
  for (const auto& q : quads) faces.insert(faces.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
}

SRenderPartDesc boxPart(const std::string& name, const CVector& lo, const CVector& hi) {
  std::vector<CVector> corners;
  SRenderPartDesc part;
  part.name = name;
  boxMesh(lo, hi, corners, part.faces);
  for (const CVector& c : corners) part.vertices.push_back(SModelVertex{{c.x, c.y, c.z}, {0, 1, 0}, {0, 0}});
  return part;
}

SCollisionPartDesc boxCollision(const std::string& name, const CVector& lo, const CVector& hi) {
  SCollisionPartDesc part;
  part.name = name;
  boxMesh(lo, hi, part.vertices, part.faces);
  return part;
}

SModelDesc cubeModel(const CVector& lo, const CVector& hi, bool withCollision) {
  SModelDesc m;
  m.materials = {{"stone", std::nullopt}};
  m.renderParts = {boxPart("body", lo, hi)};
  if (withCollision) m.collisionParts = {boxCollision("hull_box", lo, hi)};
  m.boundsMin = lo;
  m.boundsMax = hi;
  return m;
}

}  // namespace

bool writeBoxActorModels() {
  render_fixtures::SMaterialDesc stone;
  stone.id = 21;
  stone.shaderSets.reset();
  bool ok = model_writer::writeBytesToFile("materials/stone.mtb", render_fixtures::materialFile(stone));
  const CVector lo(-0.5f, 0.0f, -0.5f), hi(0.5f, 1.0f, 0.5f);
  // The write comes before "&& ok", so one failure is remembered but the remaining files are still
  // written.
  const auto write = [&ok](const char* name, const SModelDesc& m) {
    ok = model_writer::writeBytesToFile(std::string("models/") + name + ".smb", model_writer::writeModel(m)) && ok;
  };
  write("cube", cubeModel(lo, hi, true));
  write("placeholder", cubeModel(lo, hi, true));
  write("sphere", cubeModel(lo, hi, false));
  write("nomesh", cubeModel(lo, hi, false));
  write("log", cubeModel(CVector(-0.25f, 0, -1.0f), CVector(0.25f, 0.5f, 1.0f), false));
  // No hull_box here: the ten parts are the model's whole collision. The last one spans y 4.5 to
  // 5, level with the top of the bounds.
  SModelDesc parts = cubeModel(CVector(-0.5f, 0, -0.5f), CVector(0.5f, 5.0f, 0.5f), false);
  for (int32_t i = 0; i < 10; ++i) {
    const float y = 0.5f * static_cast<float>(i);
    parts.collisionParts.push_back(
        boxCollision("part" + std::to_string(i) + "_box", CVector(-0.5f, y, -0.5f), CVector(0.5f, y + 0.5f, 0.5f)));
  }
  write("parts10", parts);
  invalidateDiskPathCache();
  return ok;
}

bool writeBoxModel(const char* name, const CVector& lo, const CVector& hi, bool withCollision) {
  render_fixtures::SMaterialDesc stone;
  stone.id = 21;
  stone.shaderSets.reset();
  // Here a failed material write skips the model.
  const bool ok = model_writer::writeBytesToFile("materials/stone.mtb", render_fixtures::materialFile(stone)) &&
                  model_writer::writeBytesToFile(std::string("models/") + name + ".smb",
                                                 model_writer::writeModel(cubeModel(lo, hi, withCollision)));
  invalidateDiskPathCache();
  return ok;
}
