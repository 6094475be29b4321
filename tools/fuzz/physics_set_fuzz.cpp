// Fuzz target: physics-object definition sets (".phys2b"), soft-body sets
// (".sbs") and bone-spring lists (".jug"). The first byte picks:
//   0  a little-endian word gives the size of a set, read from memory; the
//      rest is a model written as "models\fuzz.smb", which the set's model
//      list may name. A read set is linked: indices checked, models found
//      through the model cache, bounds, mesh geoms, chunk lists and the
//      properties' effects and sounds cached
//   1  a soft-body set read from memory, then bound to the six-bone spine of
//      the soft-body tests' skinned model stand-in (bodies, geoms and joints
//      made in a world of its own)
//   2  a bone-spring list read from memory, then bound to the same spine and
//      stepped a few times
// A finding is a crash, a sanitizer report or a fatal error other than the
// readers' designed stops on damaged files and the bone springs' stops on a
// list that does not fit the skeleton (run with -detect_leaks=0: what a
// refused file leaves behind is the fatal error's to free, which ends the
// process).

#include <algorithm>
#include <cstdint>
#include <memory>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "dynamics/world.h"
#include "fuzz_support.h"
#include "softbody/cloth_sim.h"
#include "softbody/skinned_model_fixture.h"
#include "softbody/soft_body_sim.h"
#include "physobj/physics_object_def.h"
#include "render/material_cache.h"
#include "scene/model_cache.h"
#include "physobj/model_physics.h"

namespace {

const char* const kExpected[] = {
    // The set reader's stops.
    "Incorrect file version *",
    "Incorrect base properties file version *",
    "Incorrect properties file version *",
    "Invalid object def '*",
    "Can't find object def '*",
    "Corrupt skipping asset build dependency list",
    // The model a set names (model_file_fuzz's list).
    "CCollisionMesh::loadBinary - Bad version *",
    "CBoundingVolumeTree::loadBinary - *",
    "CMesh::loadHeader - *",
    "CRenderPacket::loadBinary - *",
    "CRenderPacket::loadData - *",
    "CRenderPacket::getVertexSize - *",
    "Unable to find vertex description",
    "CMorphTarget::*",
    "CMaterialCache::readMaterial - *",
    "Can't cache material '*",
    "The material '*",
    "Unexpected end of material data reading the *",
    "Material texture count of *",
    "Material transform count of *",
    "Material variable count of *",
    "Material variable value count of *",
    "Wrong material version *",
    "Material texture file name '*",
    "Material texture stage *",
    "Damaged texture transform *",
    // The texture transforms' own version checks.
    "Invalid C2DTransform version *",
    "Wrong CWaveformControl binary version",
    // Bone springs bind to the skeleton or stop.
    "Can't find *",
    "SBoneSim::setup - invalid bone index",
    "Can't setup collide bone.  *",
    "Can't orient bone with no children!",
    "CClothSim::setupLinks - Didn't find two",
    "Too many bone links",
    nullptr,
};

const uint8_t kNothing = 0;

void readObjectSet(const uint8_t* data, size_t size, const uint8_t* model, size_t modelSize) {
  if (!fuzz::writeScratchFile("models/fuzz.smb", model, modelSize)) return;
  {
    CPhysicsObjectDefSet set;
    try {
      CInStreamMemory in(size > 0 ? data : &kNothing, static_cast<int32_t>(size));
      String error;
      CStrList warnings;
      if (set.read(&in, error) && set.link(error, warnings)) {
        for (const SPhysicsObjectDef& def : set.definitions) set.findDefinition(def.name.c_str());
      }
    } catch (const fuzz::SExpectedFatal&) {
    }
  }
  CModelCache::reset();
  while (CMaterialCache::getCount() > 0) {
    CMaterialGen3* material = CMaterialCache::getCachedMaterial(CMaterialCache::getCount() - 1);
    material->references = 1;
    CMaterialCache::removeReference(material);
  }
}

void readSoftBody(const uint8_t* data, size_t size) {
  std::unique_ptr<CFixtureModel> model(CFixtureModel::spineFixture());
  rbxWorld* world = rbWorldCreate();
  {
    CSoftBodySim sim;
    CInStreamMemory in(size > 0 ? data : &kNothing, static_cast<int32_t>(size));
    String error;
    if (sim.loadStream(&in, "fuzz.sbs", error) && sim.setup(model.get(), error, world, nullptr)) {
      sim.getMass(true);
      sim.isAtRest();
    }
    sim.release();
  }
  rbWorldDestroy(world);
}

void readBoneSprings(const uint8_t* data, size_t size) {
  std::unique_ptr<CFixtureModel> model(CFixtureModel::spineFixture());
  CClothSim cloth;
  try {
    CInStreamMemory in(size > 0 ? data : &kNothing, static_cast<int32_t>(size));
    String error;
    if (cloth.load(&in, error) && cloth.setup(model.get())) {
      const CVector velocity(1.0f, 0.0f, -2.0f);
      const CVector ground(0.0f, 0.0f, 0.0f);
      for (int32_t step = 0; step < 4; ++step) {
        cloth.processSubsteps(1.0f / 30.0f, 1 + step % 3, model.get(), &velocity, nullptr,
                              step % 2 == 0 ? &ground : nullptr, step % 3);
      }
      cloth.addImpulseAtNearest(CVector(0.0f, 5.0f, -1.0f), velocity);
      cloth.processSubsteps(1.0f / 60.0f, 2, model.get(), nullptr, nullptr, nullptr, 0);
    }
  } catch (const fuzz::SExpectedFatal&) {
  }
  cloth.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  static const bool started = [] {
    fuzz::enterScratchFolder("fuzz_physics");
    CModelCache::enable();
    installModelPhysicsSource();
    return true;
  }();
  (void)started;
  fuzz::g_expectedFatals = kExpected;
  const uint8_t selector = data[0] % 3;
  ++data;
  --size;
  try {
    if (selector == 0) {
      const size_t first = std::min<size_t>(fuzz::takeWord(data, size), size);
      readObjectSet(data, first, data + first, size - first);
    } else if (selector == 1) {
      readSoftBody(data, size);
    } else {
      readBoneSprings(data, size);
    }
  } catch (const fuzz::SExpectedFatal&) {
  }
  return 0;
}
