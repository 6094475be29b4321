#include "level_actors/box_actor_test_support.h"

#include <string>

#include "base/io/file_system.h"
#include "base/math/game_math.h"
#include "gamebase/game_actor.h"
#include "model_writer/model_writer.h"
#include "render/material_cache.h"
#include "render_fixtures/material_writer.h"
#include "scene/model_cache.h"
#include "scene/model_physics.h"
#include "script/event_command.h"

using model_writer::SCollisionPartDesc;
using model_writer::SModelDesc;
using model_writer::SModelVertex;
using model_writer::SRenderPartDesc;

namespace {

// The 8 corners and 12 outward triangles of a box.
void boxMesh(const CVector& lo, const CVector& hi, std::vector<CVector>& corners, std::vector<uint16_t>& faces) {
  for (int32_t i = 0; i < 8; ++i)
    corners.push_back(CVector(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  const uint16_t quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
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

float s_waterHeight = 0.0f;
bool flatWater(const CVector&, float& height) {
  height = s_waterHeight;
  return true;
}
float flatWaterAt(const CVector&) { return s_waterHeight; }

}  // namespace

void writeBoxActorModels() {
  render_fixtures::SMaterialDesc stone;
  stone.id = 21;
  stone.shaderSets.reset();
  ASSERT_TRUE(model_writer::writeBytesToFile("materials/stone.mtb", render_fixtures::materialFile(stone)));
  const CVector lo(-0.5f, 0.0f, -0.5f), hi(0.5f, 1.0f, 0.5f);
  const auto write = [](const char* name, const SModelDesc& m) {
    ASSERT_TRUE(model_writer::writeBytesToFile(std::string("models/") + name + ".smb", model_writer::writeModel(m)));
  };
  write("cube", cubeModel(lo, hi, true));
  write("placeholder", cubeModel(lo, hi, true));
  write("sphere", cubeModel(lo, hi, false));
  write("nomesh", cubeModel(lo, hi, false));
  write("log", cubeModel(CVector(-0.25f, 0, -1.0f), CVector(0.25f, 0.5f, 1.0f), false));
  SModelDesc parts = cubeModel(CVector(-0.5f, 0, -0.5f), CVector(0.5f, 5.0f, 0.5f), false);
  for (int32_t i = 0; i < 10; ++i) {
    const float y = 0.5f * static_cast<float>(i);
    parts.collisionParts.push_back(
        boxCollision("part" + std::to_string(i) + "_box", CVector(-0.5f, y, -0.5f), CVector(0.5f, y + 0.5f, 0.5f)));
  }
  write("parts10", parts);
  invalidateDiskPathCache();
}

void BoxActorTest::SetUp() {
  CScriptTest::SetUp();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(folder.ok());
  writeBoxActorModels();
  CModelCache::enable();
  installModelPhysicsSource();
  scene = std::make_unique<CPhysicsScene>(1, false, false);
  CPhysics::instance().setFrameTime(kBoxFrame);
  setActorHost(&host);
  CActorBase::registerClass();
  CActor::registerClass();
  registerJointDataScriptTypes();
  CBoxActor::registerClass();
  CEventBase::setTolerateMissingFunctions(true);
  setPhysicsObjectAudio(&audio);
  setPhysicsObjectEffects(&effects);
  g_timeScaleManager->reset();
}

void BoxActorTest::TearDown() {
  CPhysics::instance().waitForJobs();
  for (CBoxActor* actor : actors) delete actor;
  actors.clear();
  destroyAllBodies();
  setWater(false);
  setPhysicsObjectAudio(nullptr);
  setPhysicsObjectEffects(nullptr);
  setPhysicsModelSource(nullptr);
  setActorHost(nullptr);
  scene.reset();
  CModelCache::reset();
  CScriptTest::TearDown();
}

void BoxActorTest::setWater(bool on, float height) {
  s_waterHeight = height;
  setWaterQueries(on ? SWaterQueries{flatWater, flatWaterAt} : SWaterQueries{nullptr, nullptr});
}

CBoxActor* BoxActorTest::make(const char* model, const CVector& at, int32_t geomType,
                              void (*configure)(CBoxActor&), bool activate) {
  String error;
  CBoxActor* actor = asBoxActor(createEntityByNameGlobal("CBoxActor", error));
  EXPECT_NE(actor, nullptr) << error.c_str();
  if (actor == nullptr) return nullptr;
  actors.push_back(actor);
  actor->setName(model);
  actor->modelInstance.setModelName((std::string(model) + ".smf").c_str());
  actor->geomType = geomType;
  if (configure != nullptr) configure(*actor);
  host.registerActor(actor);
  actor->moveTo(&at, nullptr);
  actor->setupOrDie();
  if (activate) actor->activate();
  return actor;
}

void BoxActorTest::frames(int32_t n) {
  CPhysics& p = CPhysics::instance();
  for (int32_t i = 0; i < n; ++i) {
    for (CBoxActor* actor : actors) actor->process(kBoxFrame);
    p.beginFrameJobs();
    p.frameUpdate();
  }
}
