#include "lake_boat_content.h"

#include <algorithm>
#include <cstdio>

#include "angler_content.h"
#include "bfm_writer/sample_angler.h"
#include "cib_writer.h"
#include "effect_content.h"
#include "effect_writer/effect_writer.h"
#include "effect_writer/sample_effects.h"
#include "lake_content.h"
#include "model_writer/model_writer.h"
#include "character_content.h"
#include "drawn_art.h"
#include "render_fixtures/material_writer.h"

using model_writer::SCollisionPartDesc;
using model_writer::SModelDesc;
using model_writer::SModelVertex;
using model_writer::SRenderPartDesc;

const CVector kLakePlayerBoatPosition(30.0f, kLakeSurfaceHeight + 1.7f, -7.5f);
const CVector kLakeEntryNodePosition(28.0f, kLakeDockTop, -2.5f);

namespace {

constexpr const char* kDockModel = "LAKE\\DOCK_A";
constexpr const char* kBuoyModel = "LAKE\\BUOY_A";
constexpr const char* kLogModel = "NATURAL\\BEACHWOOD_A";
/// The dock's half length (along x) and half width, and its depth.
constexpr float kDockHalfLength = 0.5f * (kLakeDockMaxX - kLakeDockMinX);
constexpr float kDockHalfWidth = kLakeDockHalfWidth;
constexpr float kDockDepth = 1.5f;
constexpr float kDockCentreX = 0.5f * (kLakeDockMinX + kLakeDockMaxX);

/// The NPC rows' character infos, "female_01" ... "male_05" (row order).
const char* const kNpcCharacterInfos[] = {"female_01", "female_02", "female_03", "male_01",
                                          "male_02",   "male_03",   "male_04",   "male_05"};

std::string vectorText(float x, float y, float z) {
  char text[96];
  std::snprintf(text, sizeof text, "%g, %g, %g", x, y, z);
  return text;
}
std::string vectorText(const CVector& v) { return vectorText(v.x, v.y, v.z); }

// The 8 corners and 12 outward triangles of a box.
void boxMesh(const CVector& lo, const CVector& hi, std::vector<CVector>& corners, std::vector<uint16_t>& faces) {
  for (int32_t i = 0; i < 8; ++i)
    corners.push_back(CVector(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  const uint16_t quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& q : quads) faces.insert(faces.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
}

// A box drawn in a set material with one box collision part.
SModelDesc boxModel(const char* material, const CVector& lo, const CVector& hi) {
  SModelDesc m;
  m.materials = {{material, std::nullopt}};
  SRenderPartDesc body;
  body.name = "body";
  std::vector<CVector> corners;
  boxMesh(lo, hi, corners, body.faces);
  const CVector centre = (lo + hi) * 0.5f;
  for (const CVector& c : corners) {
    // Corner normals pointing out of the box; the texture spread over x and z.
    CVector n = c - centre;
    n.normalize();
    body.vertices.push_back(SModelVertex{{c.x, c.y, c.z}, {n.x, n.y, n.z}, {c.x * 0.25f, c.z * 0.25f}});
  }
  m.renderParts = {body};
  SCollisionPartDesc hull;
  hull.name = "body_box";
  boxMesh(lo, hi, hull.vertices, hull.faces);
  m.collisionParts = {hull};
  m.boundsMin = lo;
  m.boundsMax = hi;
  return m;
}

SLevelActor boatActor(const char* name, const CVector& at, float yawDegrees, bool playerOwned) {
  return {name,
          "CBoat",
          {{"pos", vectorText(at)},
           {"orient", vectorText(yawDegrees, 0.0f, 0.0f)},
           {"m_bPlayerOwned", playerOwned ? "1" : "0"}}};
}

SLevelActor entryNodeActor(const char* name, const CVector& at, float yawDegrees) {
  char entry[32];
  char exit[32];
  std::snprintf(entry, sizeof entry, "%g", kLakeEntryRadius);
  std::snprintf(exit, sizeof exit, "%g", kLakeExitRadius);
  return {name,
          "CVehicleEntryNode",
          {{"pos", vectorText(at)},
           {"orient", vectorText(yawDegrees, 0.0f, 0.0f)},
           {"m_entryRadius", entry},
           {"m_exitRadius", exit}}};
}

SLevelActor dockActor(const char* name, float x = kDockCentreX, float z = 0.0f) {
  return {name,
          "CProp",
          {{"pos", vectorText(x, kLakeDockTop, z)},
           {"modelInstance", std::string(kDockModel) + ".smf"},
           {"useCollisionParts", "1"}}};
}

}  // namespace

std::vector<SLevelActor> lakeBoatActors() {
  std::vector<SLevelActor> actors;
  actors.push_back(dockActor("Dock01"));
  actors.push_back(boatActor(kLakePlayerBoatName, kLakePlayerBoatPosition, kLakePlayerBoatYawDegrees, true));
  actors.push_back(entryNodeActor(kLakeEntryNodeName, kLakeEntryNodePosition, kLakePlayerBoatYawDegrees));
  // Buoys off the dock, clear of the boat's way out along z = -7.5.
  const float buoys[kLakeBuoyCount][2] = {{45.0f, 10.0f}, {55.0f, 25.0f}, {80.0f, 12.0f}};
  for (int32_t i = 0; i < kLakeBuoyCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Buoy%02d", i + 1);
    actors.push_back({name,
                      "CBuoy",
                      {{"pos", vectorText(buoys[i][0], kLakeSurfaceHeight, buoys[i][1])},
                       {"modelInstance", std::string(kBuoyModel) + ".smf"},
                       {"showOnRadar", "1"}}});
  }
  // The log's path lies in world coordinates: the path actor stands at the
  // origin.
  actors.push_back({kLakeDrifterPathName, "CCameraPathActor", {{"pos", "0, 0, 0"}}});
  actors.push_back({kLakeDrifterName,
                    "CDrifter",
                    {{"pos", vectorText(100.0f, kLakeSurfaceHeight, 40.0f)},
                     {"hPathActor", kLakeDrifterPathName},
                     {"m_fMovementRate", "1"}}});
  // The player carries his rod: without it the angler never leaves the
  // driver's seat to fish.
  actors.push_back({kLakeHeroRodName, "CFishingRod",
                    {{"pos", vectorText(kLakeHeroStartX, kLakeDockTop, kLakeHeroStartZ)}}});
  actors.push_back({kLakeHeroName,
                    "CAngler",
                    {{"pos", vectorText(kLakeHeroStartX, kLakeDockTop, kLakeHeroStartZ)},
                     {"orient", vectorText(90.0f, 0.0f, 0.0f)},
                     {"carried_actor_0", kLakeHeroRodName}}});
  return actors;
}

std::vector<std::pair<std::string, std::vector<SLevelSplineKey>>> lakeBoatSplineKeys() {
  // Sixty feet across the open water east of the yard, thirty seconds each
  // way.
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].position[0] = 100.0f;
  keys[0].position[1] = kLakeSurfaceHeight;
  keys[0].position[2] = 40.0f;
  keys[0].duration = 30.0f;
  keys[1].keyName = "K1";
  keys[1].position[0] = 100.0f;
  keys[1].position[1] = kLakeSurfaceHeight;
  keys[1].position[2] = 100.0f;
  keys[1].duration = 0.0f;
  return {{kLakeDrifterPathName, keys}};
}

std::vector<SLevelActor> npcBoatAtDockActors(const SNpcBoatAtDock& npc) {
  // The player's dock, boat and node moved to the NPC's dock.
  const CVector shift(npc.dockX - kDockCentreX, 0.0f, npc.dockZ);
  const CVector node = kLakeEntryNodePosition + shift;
  std::vector<SLevelActor> actors;
  actors.push_back(dockActor(npc.dock, npc.dockX, npc.dockZ));
  actors.push_back(boatActor(npc.boat, kLakePlayerBoatPosition + shift, kLakePlayerBoatYawDegrees, false));
  actors.push_back(entryNodeActor(npc.node, node, kLakePlayerBoatYawDegrees));
  actors.push_back({npc.angler,
                    "CAngler",
                    {{"pos", vectorText(node)},
                     {"orient", vectorText(90.0f, 0.0f, 0.0f)},
                     {"npcType", std::to_string(npc.npcType)}}});
  return actors;
}

namespace {

// The buoy's flat colours: an orange float, its white cap and top, and the
// dark chain that hangs from it into the water.
struct SBuoyMaterial {
  const char* name;
  uint32_t id;
  uint32_t rgb;
};
constexpr SBuoyMaterial kBuoyFloat = {"LAKE\\buoy_float", 250, 0xE8641Cu};
constexpr SBuoyMaterial kBuoyCap = {"LAKE\\buoy_cap", 251, 0xF2F0E8u};
constexpr SBuoyMaterial kBuoyChain = {"LAKE\\buoy_chain", 252, 0x3C3A36u};

// A buoy as a player knows one: a float standing out of the water, orange
// with a white cap and a short white top, its chain running down from under
// it. Its box (and so its floating body) is the 1.5 x 3 x 1.5 ft one the
// buoy always had, which floats with the surface about 2 ft up it: the
// float's lower edge dips a quarter of a foot under the surface, and under
// the water there is only that edge and the thin chain, nothing to fill the
// view of a camera that passes by.
SModelDesc buoyModel() {
  constexpr float kFloat = 0.6f, kCap = 0.45f, kTop = 0.08f, kChain = 0.05f;
  constexpr float kFloatBottom = 1.75f, kCapBottom = 2.6f, kTopBottom = 2.85f;
  SModelDesc m = joinedBoxes(
      {{kBuoyFloat.name, CVector(-kFloat, kFloatBottom, -kFloat), CVector(kFloat, kCapBottom, kFloat)},
       {kBuoyCap.name, CVector(-kCap, kCapBottom, -kCap), CVector(kCap, kTopBottom, kCap)},
       {kBuoyCap.name, CVector(-kTop, kTopBottom, -kTop), CVector(kTop, 3.0f, kTop)},
       {kBuoyChain.name, CVector(-kChain, 0.0f, -kChain), CVector(kChain, kFloatBottom, kChain)}});
  const SModelDesc hull = boxModel(kBuoyFloat.name, CVector(-0.75f, 0.0f, -0.75f), CVector(0.75f, 3.0f, 0.75f));
  m.collisionParts = hull.collisionParts;
  m.boundsMin = hull.boundsMin;
  m.boundsMax = hull.boundsMax;
  return m;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> lakeBuoyMaterials() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const SBuoyMaterial& b : {kBuoyFloat, kBuoyCap, kBuoyChain}) {
    render_fixtures::SMaterialDesc desc;
    desc.id = b.id;
    desc.flags = 0x2;  // lit
    render_fixtures::SMaterialTextureDesc stage;
    stage.file = std::string(b.name) + ".tga";
    desc.textures.push_back(stage);
    files.emplace_back(std::string("materials\\") + b.name + ".mtb", render_fixtures::materialFile(desc));
  }
  return files;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> lakeBuoyTextures() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const SBuoyMaterial& b : {kBuoyFloat, kBuoyCap, kBuoyChain}) {
    drawn_art::SPicture flat;
    flat.width = flat.height = 8;
    flat.argb.assign(64, 0xFF000000u | b.rgb);
    files.emplace_back(std::string("art\\") + b.name + ".tex", drawn_art::textureFile(flat));
  }
  return files;
}

std::vector<SLevelActor> tournamentNpcBoatActors() {
  return npcBoatAtDockActors({kTournamentNpcName, kTournamentNpcBoatName, kTournamentNpcNodeName,
                              kTournamentNpcDockName, kTournamentNpcDockZ, kTournamentNpcType});
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> lakeBoatModelFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  const auto add = [&files](const char* name, const SModelDesc& model) {
    files.emplace_back(std::string("models\\") + name + ".smb", model_writer::writeModel(model));
  };
  add(kDockModel, boxModel("set\\block", CVector(-kDockHalfLength, -kDockDepth, -kDockHalfWidth),
                           CVector(kDockHalfLength, 0.0f, kDockHalfWidth)));
  add(kBuoyModel, buoyModel());
  add(kLogModel, boxModel("set\\block", CVector(-0.5f, 0.0f, -3.0f), CVector(0.5f, 1.0f, 3.0f)));
  // Until the NPC anglers have bodies of their own every row wears the
  // player's built body, dressed plainly: an angler needs its skeleton's
  // root and neck, and a variant that lists fewer parts than the body has
  // warns on every load of a level that holds him.
  for (const char* info : kNpcCharacterInfos) {
    SCibFile file;
    file.dependencies = {std::string("source\\") + info + ".cit"};
    file.name = std::string(info) + ".cit";
    file.variants = {dressedAnglerVariant(kBuiltAnglerModels[0], "Default")};
    files.emplace_back(std::string("data\\") + info + ".cib", writeCibFile(file));
  }
  return files;
}

std::pair<std::string, std::string> buoyEffectFile() {
  return {"fx\\fx_water_buoy.pyx", dropletEffectText()};
}

model_writer::SModelDesc lakeBoxModel(const char* material, const CVector& lo, const CVector& hi) {
  return boxModel(material, lo, hi);
}

model_writer::SModelDesc joinedBoxes(const std::vector<std::tuple<const char*, CVector, CVector>>& boxes) {
  model_writer::SModelDesc joined;
  int32_t index = 0;
  bool first = true;
  for (const auto& [material, lo, hi] : boxes) {
    model_writer::SModelDesc box = lakeBoxModel(material, lo, hi);
    uint32_t slot = 0;
    while (slot < joined.materials.size() && joined.materials[slot].name != material) ++slot;
    if (slot == joined.materials.size()) joined.materials.push_back(box.materials[0]);
    for (model_writer::SRenderPartDesc part : box.renderParts) {
      part.name = "slab" + std::to_string(index++);
      part.materialIndex = slot;
      joined.renderParts.push_back(part);
    }
    for (model_writer::SCollisionPartDesc hull : box.collisionParts) {
      hull.name = "slab_box" + std::to_string(joined.collisionParts.size());
      joined.collisionParts.push_back(hull);
    }
    if (first) {
      joined.boundsMin = lo;
      joined.boundsMax = hi;
      first = false;
    }
    joined.boundsMin = CVector(std::min(joined.boundsMin.x, lo.x), std::min(joined.boundsMin.y, lo.y),
                               std::min(joined.boundsMin.z, lo.z));
    joined.boundsMax = CVector(std::max(joined.boundsMax.x, hi.x), std::max(joined.boundsMax.y, hi.y),
                               std::max(joined.boundsMax.z, hi.z));
  }
  return joined;
}
