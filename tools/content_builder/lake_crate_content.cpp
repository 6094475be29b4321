#include "lake_crate_content.h"

#include <cstdio>

#include "lake_content.h"
#include "model_writer/model_writer.h"
#include "phys_writer.h"

namespace {

constexpr const char* kCrateModel = "LAKE\\CRATE_A";
/// The crate's mass in the physics' units (a thousand pounds each): a light
/// crate, so a boat's hit moves and breaks it while the boat drives on.
constexpr float kCrateMass = 0.04f;
constexpr float kHalf = 0.5f * kLakeCrateSide;
/// A board's thickness.
constexpr float kBoard = 0.25f;

// The 8 corners and 12 outward triangles of a box, each corner's normal
// pointing out from the box's middle.
void addBox(model_writer::SRenderPartDesc& part, const CVector& lo, const CVector& hi) {
  const CVector centre = (lo + hi) * 0.5f;
  const uint16_t first = static_cast<uint16_t>(part.vertices.size());
  for (int32_t i = 0; i < 8; ++i) {
    const CVector c(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    CVector n = c - centre;
    n.normalize();
    part.vertices.push_back(model_writer::SModelVertex{{c.x, c.y, c.z}, {n.x, n.y, n.z}, {c.x * 0.5f, c.y * 0.5f}});
  }
  const uint16_t quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& q : quads) {
    for (int32_t k : {0, 1, 2, 0, 2, 3}) part.faces.push_back(static_cast<uint16_t>(first + q[k]));
  }
}

// The boards: one lying on each face of the crate, as wide as the face.
std::pair<CVector, CVector> boardBox(int32_t board) {
  const CVector lo(-kHalf, 0.0f, -kHalf);
  const CVector hi(kHalf, kLakeCrateSide, kHalf);
  switch (board) {
    case 0:  // top
      return {CVector(lo.x, hi.y - kBoard, lo.z), hi};
    case 1:  // bottom
      return {lo, CVector(hi.x, lo.y + kBoard, hi.z)};
    case 2:  // -x
      return {lo, CVector(lo.x + kBoard, hi.y, hi.z)};
    case 3:  // +x
      return {CVector(hi.x - kBoard, lo.y, lo.z), hi};
    case 4:  // -z
      return {lo, CVector(hi.x, hi.y, lo.z + kBoard)};
    default:  // +z
      return {CVector(lo.x, lo.y, hi.z - kBoard), hi};
  }
}

std::string vectorText(float x, float y, float z) {
  char text[96];
  std::snprintf(text, sizeof text, "%g, %g, %g", x, y, z);
  return text;
}

// A solid box's mass record: the mass, its centre and its inertia about the
// centre (three rows of four).
SPhysMassRecord boxMass(float mass, const CVector& lo, const CVector& hi) {
  SPhysMassRecord record;
  record.mass = mass;
  const CVector centre = (lo + hi) * 0.5f;
  record.centre[0] = centre.x;
  record.centre[1] = centre.y;
  record.centre[2] = centre.z;
  const CVector size = hi - lo;
  record.inertia[0] = mass / 12.0f * (size.y * size.y + size.z * size.z);
  record.inertia[5] = mass / 12.0f * (size.x * size.x + size.z * size.z);
  record.inertia[10] = mass / 12.0f * (size.x * size.x + size.y * size.y);
  return record;
}

}  // namespace

std::vector<SLevelActor> lakeCrateActors() {
  std::vector<SLevelActor> actors;
  for (int32_t i = 0; i < kLakeCrateCount; ++i) {
    actors.push_back({kLakeCrateNames[i],
                      "CPhysicsObject",
                      {{"pos", vectorText(kLakeCratePlaces[i][0], kLakeSurfaceHeight - kLakeCrateDraft,
                                          kLakeCratePlaces[i][1])},
                       {"definitionName", kLakeCrateDefinition}}});
  }
  return actors;
}

std::pair<std::string, std::vector<uint8_t>> lakeCrateDefinitionFile() {
  const CVector lo(-kHalf, 0.0f, -kHalf);
  const CVector hi(kHalf, kLakeCrateSide, kHalf);
  SPhysFile file;
  file.models = {std::string(kCrateModel) + ".smf"};
  // Broken, the crate throws its boards: the model's parts 1 to 6.
  std::vector<std::pair<int32_t, int32_t>> boards;
  for (int32_t board = 0; board < kLakeCrateBoards; ++board) boards.emplace_back(0, board + 1);
  file.debrisLists = {boards};

  SPhysDefRecord crate;
  crate.name = "Crate";
  crate.propertyIndex = 0;
  SPhysChunkRecord chunk;
  chunk.type = 1;  // destroyed in place
  chunk.hitPoints = kLakeCrateHealth;
  chunk.propertyIndex = -1;
  chunk.valueD = -1;
  chunk.valueF = 1;
  chunk.debrisList = 0;
  crate.chunks = {chunk};
  SPhysBodyRecord part;
  part.kind = 1;
  part.chunk = 0;
  part.third = -1;
  part.mass = boxMass(kCrateMass, lo, hi);
  crate.bodies = {part};
  crate.bindings = {SPhysBindingRecord{0, 0, 0}};
  SPhysGeomRecord geom;
  geom.body = 0;
  geom.desc.kind = 1;  // a box
  geom.desc.centre[1] = kHalf;
  for (float& side : geom.desc.size) side = kLakeCrateSide;
  crate.geoms = {geom};
  crate.valueA = kLakeCrateHealth;
  crate.mass = boxMass(kCrateMass, lo, hi);
  crate.valueB = -1;
  file.definitions = {crate};

  SPhysPropsRecord props;
  // Any gib chance: a crate whose health is gone throws its boards and goes.
  props.debrisChance = 1.0f;
  props.valueI = kLakeCrateImpactThreshold;
  props.contactValue = 1.0f;
  // It floats where it is put until something hits it.
  props.gravityScale = 0.0f;
  props.flags = 16;  // damage adds up until it reaches the health
  file.properties = {props};
  return {"physics\\lakecrate.phys2b", writePhysicsObjectFile(file)};
}

std::pair<std::string, std::vector<uint8_t>> lakeCrateModelFile() {
  model_writer::SModelDesc model;
  model.materials = {{"set\\block", std::nullopt}};
  model_writer::SRenderPartDesc whole;
  whole.name = "crate";
  addBox(whole, CVector(-kHalf, 0.0f, -kHalf), CVector(kHalf, kLakeCrateSide, kHalf));
  model.renderParts.push_back(whole);
  for (int32_t board = 0; board < kLakeCrateBoards; ++board) {
    model_writer::SRenderPartDesc part;
    char name[16];
    std::snprintf(name, sizeof name, "board%d", board + 1);
    part.name = name;
    const auto [lo, hi] = boardBox(board);
    addBox(part, lo, hi);
    model.renderParts.push_back(part);
  }
  model.boundsMin = CVector(-kHalf, 0.0f, -kHalf);
  model.boundsMax = CVector(kHalf, kLakeCrateSide, kHalf);
  return {std::string("models\\") + kCrateModel + ".smb", model_writer::writeModel(model)};
}
