/*
 * Runs both model renderers in small effects and checks the keys they read, where they place and
 * draw models, and how particles own their skinned instances. Particles are spawned by hand over
 * an emitter that stays silent, so their number, positions and lifetimes are known. Drawing tests
 * render on a recording device and read the world positions back from its log. Each fixture builds
 * on the one before it, and the tests with skinned models end their rig before they purge the
 * model cache, because a live rig still holds references.
 */
#include "effects/model_renderers.h"

#include "anim/anim_cache.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/bounding_box.h"
#include "bfm_writer/sample_character.h"
#include "skinned/deformable_model_cache.h"
#include "effects/particle_module_rig.h"
#include "effects/ref_frame.h"
#include "effects/variable.h"
#include "effects/effects_draw_test_support.h"
#include "scene/render_context.h"

namespace {

// The effects here list the renderer first, and listed modules are numbered from 1.
constexpr int32_t kRenderer = 1;

class ModelRenderersTest : public ParticleModulesTest {
 protected:
  void SetUp() override {
    ParticleModulesTest::SetUp();
    // The makers must be registered before a test loads an effect, since the factory creates these
    // modules through them.
    registerModelRenderers();
  }
};

void expectNear(const CVector& a, const CVector& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// A renderer (module 1) in frame over a silent emitter and a lifetime
// module.
SFxEffect rendererEffect(const SFxModule& renderer, std::vector<SFxVariable> variables = {},
                         int32_t lifetime = -3, int32_t version = 32) {
  // The lifetime argument is passed on to the lifetime module as its variable reference. The
  // version has to reach the emitter's fields as well as the effect, because both are written in
  // that version's form.
  std::vector<SFxModule> modules = {
      renderer,
      withPointShape(fxModule("emitter", eModule_Emitter, 0, fxEmitterFields(version, false, -3, -2, false, -3, -3))),
      fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(lifetime))};
  return rigEffect(variables, modules, eFrameIndex_World, version);
}

TEST_F(ModelRenderersTest, ModelLoweredByItsPivot) {
  struct Case {
    const char* what;
    int32_t pivot;
    CVector position;
    CVector placed;
  };
  const Case cases[] = {
      // The model's point (0, 1, 0) sits on the particle: the model one unit lower.
      {"pivot (0, 1, 0)", 0, CVector(0, 0, 0), CVector(0, -1, 0)},
      {"no pivot", eBuiltin_ZeroVector, CVector(2, 3, 4), CVector(2, 3, 4)},
      {"pivot, moved particle", 0, CVector(2, 3, 4), CVector(2, 2, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The model name is empty: placement depends only on the frames, the particle and the pivot,
    // so no model has to exist.
    SModuleRig rig(rendererEffect(
        fxModule("models", eModule_ModelRenderer, eFrameIndex_World, fxModelRendererFields(32, "", c.pivot)),
        {fxVectorConstant("pivot", CVector(0, 1, 0))}));
    ASSERT_TRUE(rig.ok());
    // Placement reads the frames' world transforms, so they are brought up to date first.
    rig.updateFrames();
    uint8_t* p = rig.spawn();
    ASSERT_NE(p, nullptr);
    particleAttr<CVector>(rig.system, p, eAttr_Position) = c.position;
    auto* models = static_cast<CModelRendererModule*>(rig.module(kRenderer));
    const SParticlePlacement at = placeParticleModel(models->frame, rig.system, p, rig.instance, models->pivotPos);
    expectNear(at.position, c.placed, "placed");
    // The x and z axes are unchanged, which means no rotation, so the pivot comes off as it
    // stands: (2, 3, 4) - (0, 1, 0) = (2, 2, 4).
    expectNear(at.rotation.getColumn(0), CVector(1, 0, 0), "x");
    expectNear(at.rotation.getColumn(2), CVector(0, 0, 1), "z");
    // Without a model: an empty box and nothing drawn.
    CBoundingBox box;
    models->getBounds(box, rig.instance);
    // An emptied box has 1e37 as its minimum, so this value shows that getBounds returned before
    // it placed any box.
    EXPECT_EQ(box.min.x, 1e37f);
  }
}

TEST_F(ModelRenderersTest, ReadsEveryVersionsKeys) {
  // The three versions lie on either side of both limits: 32 has pivot and lighting mode, 20 has
  // only the pivot, 12 has neither.
  for (int32_t version : {32, 20, 12}) {
    SCOPED_TRACE(version);
    auto effect = loadEffect(rendererEffect(
        fxModule("models", eModule_ModelRenderer, -2, fxModelRendererFields(version, "pebble", 0, 1)),
        {fxVectorConstant("pivot", CVector(0, 1, 0))}, -3, version));
    ASSERT_NE(effect, nullptr);
    auto* m = static_cast<CModelRendererModule*>(effect->getModule(kRenderer));
    EXPECT_STREQ(m->modelInstance.getModelName(), "pebble");
    // For version 12 the effect still defines the pivot variable, but the module has no key that
    // refers to it and keeps the built-in zero vector.
    EXPECT_EQ(m->pivotPos != builtinZeroVector(), version >= 19);
    EXPECT_EQ(m->lightingMode, version >= 24 ? 1 : 0);
    // The render flags follow the lighting mode: a mode above 0 gives 2, and the default of 0
    // gives 66.
    EXPECT_EQ(m->getRenderFlags(), version >= 24 ? 2u : 66u);
    // The rigid renderer keeps nothing per particle, so it asks for no hooks, unlike the skinned
    // one below.
    EXPECT_EQ(m->hookFlags, 0);

    auto skinned = loadEffect(rendererEffect(
        fxModule("creatures", eModule_DeformableModelRenderer, -2,
                 fxDeformableModelRendererFields(version, "minnow.bfm", "swim", 0, 1)),
        {fxVectorConstant("pivot", CVector(0, 1, 0))}, -3, version));
    ASSERT_NE(skinned, nullptr);
    auto* d = static_cast<CDeformableModelRendererModule*>(skinned->getModule(kRenderer));
    EXPECT_STREQ(d->templateModel.getModelName(), "minnow.bfm");
    EXPECT_STREQ(d->animName.c_str(), "swim");
    EXPECT_EQ(d->lightingMode, version >= 24 ? 1 : 0);
    EXPECT_EQ(d->hookFlags, eHook_StepAfter | eHook_Init | eHook_Kill);
  }
}

TEST_F(ModelRenderersTest, SkinnedInstancesStayPutWhenRecordsMove) {
  // Lifetimes 0.1 s apart: the first particle dies first and the others'
  // records move down, each keeping its own instance.
  SModuleRig rig(rendererEffect(
      fxModule("creatures", eModule_DeformableModelRenderer, eFrameIndex_World,
               fxDeformableModelRendererFields(32, "", "NULL")),
      {}, -3));
  ASSERT_TRUE(rig.ok());
  // The pointers are noted at spawn time and serve as identities later. The model name is empty,
  // so the instances stay without a model.
  std::vector<CDeformableModelInstance*> models;
  for (int32_t i = 0; i < 3; ++i) {
    uint8_t* p = rig.spawn();
    ASSERT_NE(p, nullptr);
    // The lifetimes are 0.05, 0.15 and 0.25 s, so the step of 0.1 s below ends only the first.
    particleAttr<float>(rig.system, p, eAttr_Lifetime) = 0.05f + 0.1f * static_cast<float>(i);
    models.push_back(particleModel(rig.system, p));
    ASSERT_NE(models.back(), nullptr);
  }
  EXPECT_NE(models[0], models[1]);
  rig.process(0.1f);
  ASSERT_EQ(rig.count(), 2u);
  // Either survivor may end up in record 0, so both are accepted; what matters is that the
  // instance is one of the originals.
  EXPECT_EQ(particleModel(rig.system, rig.particle(0)) == models[1] ||
                particleModel(rig.system, rig.particle(0)) == models[2],
            true);
  // Two records with the same pointer would mean that a move copied it without giving up the
  // source.
  EXPECT_NE(particleModel(rig.system, rig.particle(0)), particleModel(rig.system, rig.particle(1)));
}

// The sample character ("hero") in a working folder of its own, the
// skinned caches active and emptied afterwards.
class SkinnedParticleTest : public ModelRenderersTest {
 protected:
  void SetUp() override {
    ModelRenderersTest::SetUp();
    ASSERT_TRUE(m_folder.ok());
    ASSERT_TRUE(bfm_writer::writeSampleCharacter("."));
    // The files were written a moment ago, so the remembered disk paths are dropped before
    // anything looks them up.
    invalidateDiskPathCache();
    activateAnimCaches();
    CDeformableModelCache::setActive(true);
  }
  void TearDown() override {
    // The model cache is emptied before the animation caches, and the base fixture is taken down
    // last, the reverse of the set-up.
    CDeformableModelCache::reset();
    purgeAnimCaches();
    ModelRenderersTest::TearDown();
  }
  // As a member, the folder exists before SetUp runs and goes only after TearDown, so it is there
  // for as long as the caches are in use.
  CTestWorkingFolder m_folder{"skinned_particles"};
};

TEST_F(SkinnedParticleTest, ParticlesPlayAndReleaseTheirModels) {
  struct Case {
    const char* what;
    const char* animName;
    int32_t animation;  // layer 0's animation after the start
  };
  const Case cases[] = {
      {"walking", "walk", bfm_writer::kSampleWalk},
      // Not in the skeleton: the models play nothing.
      {"unknown animation", "swim", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      SModuleRig rig(rendererEffect(fxModule("creatures", eModule_DeformableModelRenderer, eFrameIndex_World,
                                             fxDeformableModelRendererFields(32, "hero", c.animName)),
                                    {}, -3));
      ASSERT_TRUE(rig.ok());
      auto* renderer = static_cast<CDeformableModelRendererModule*>(rig.module(kRenderer));
      // The template's model is the one that every particle must share. Its reference count is
      // followed through the whole test.
      CDeformableModel* model = renderer->templateModel.getModel();
      ASSERT_NE(model, nullptr);
      // Before any spawn, only the template holds the model.
      EXPECT_EQ(CDeformableModelCache::getReferenceCount(model), 1);
      rig.updateFrames();
      for (int32_t i = 0; i < 2; ++i) {
        uint8_t* p = rig.spawn();
        ASSERT_NE(p, nullptr);
        // The first dies in the next process, the second lives on.
        particleAttr<float>(rig.system, p, eAttr_Lifetime) = i == 0 ? 0.05f : 10.0f;
        particleAttr<CVector>(rig.system, p, eAttr_Position) = CVector(0, 0, 5.0f * static_cast<float>(i));
        CDeformableModelInstance* own = particleModel(rig.system, p);
        ASSERT_NE(own, nullptr);
        // The particle has an instance of its own, but that instance refers to the same cached
        // model as the template.
        EXPECT_EQ(own->getModel(), model);
        EXPECT_EQ(own->getLayer(0).animation, c.animation);
      }
      // One reference for the template and one for each of the two particles make 3.
      EXPECT_EQ(CDeformableModelCache::getReferenceCount(model), 3);
      // The step of 0.1 s is longer than the first particle's life of 0.05 s and far shorter than
      // the second's 10 s.
      rig.process(0.1f);
      ASSERT_EQ(rig.count(), 1u);
      EXPECT_EQ(CDeformableModelCache::getReferenceCount(model), 2) << "released in the killing process";
      CDeformableModelInstance* survivor = particleModel(rig.system, rig.particle(0));
      EXPECT_EQ(survivor->getModel(), model);
      // With an unknown animation nothing plays, so there is no frame that could have advanced.
      if (c.animation > 0) {
        EXPECT_GT(survivor->getLayer(0).frame, 0.0f) << "advanced by the step";
      }
      // The model's box around the survivor at z 5.
      CBoundingBox box;
      renderer->getBounds(box, rig.instance);
      // The survivor was spawned second, at z = 5 × 1. A box collapsed to the origin would fail
      // the check on the maximum.
      EXPECT_LE(box.min.z, 5.0f);
      EXPECT_GE(box.max.z, 5.0f);
      EXPECT_LT(box.max.x - box.min.x, 100.0f);
    }
    // The rig is gone by now and its references with it, so the model can leave the cache and the
    // next case starts with a count of 1.
    CDeformableModelCache::purgeUnreferenced();
  }
}

}  // namespace

// ---- drawing on the recording device ----

namespace {

// A one-quad model "rock" in the working folder.
class ModelRendererDrawTest : public EffectsDrawTest {
 protected:
  void SetUp() override {
    EffectsDrawTest::SetUp();
    // Taken by light passes too, so a lit renderer's models draw in them.
    writeMaterial("stone", 91, kMaterialTakesLightA);
    model_writer::SModelDesc m;
    m.materials = {{"stone", std::nullopt}};
    // A single quad makes a single draw call, so the number of logged draws equals the number of
    // models drawn.
    m.renderParts = {model_writer::quadPart("a", 0, 0, 0, 1, 1, 0)};
    ASSERT_TRUE(model_writer::writeBytesToFile("models/rock.smb", model_writer::writeModel(m)));
    invalidateDiskPathCache();
  }

  // Where each draw since mark stood: the last logged world position
  // before every draw call.
  static std::vector<CVector> drawsSince(size_t mark) {
    // The log is read in order: a world line updates the current position, and each draw call
    // after it records that position. A world line for (2, 3, 4) followed by two draws gives (2,
    // 3, 4) twice.
    std::vector<CVector> out;
    CVector at(0, 0, 0);
    for (const std::string& line : g_recordingLog.since(mark)) {
      if (line.rfind("world ", 0) == 0) {
        std::sscanf(line.c_str(), "world %f %f %f", &at.x, &at.y, &at.z);
      } else if (line.rfind("drawIndexedPrimitive", 0) == 0) {
        out.push_back(at);
      }
    }
    return out;
  }
};

}  // namespace

TEST_F(ModelRendererDrawTest, EachParticleDrawsTheModelWhereItStands) {
  struct Case {
    const char* what;
    uint32_t kind;
    int32_t lightingMode;
    int32_t pivot;
    std::vector<CVector> expected;
  };
  const CVector a(2, 3, 4);
  const CVector b(-1, 0, 6);
  const Case cases[] = {
      {"plain pass", 0, 0, eBuiltin_ZeroVector, {a, b}},
      {"ambient pass", 3, 0, eBuiltin_ZeroVector, {a, b}},
      // The pivot (0, 1, 0) sits on the particle: each model one unit lower.
      {"pivot", 0, 0, 0, {a - CVector(0, 1, 0), b - CVector(0, 1, 0)}},
      {"light pass, unlit renderer", 4, 0, eBuiltin_ZeroVector, {}},
      {"light pass, lit renderer", 4, 1, eBuiltin_ZeroVector, {a, b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The renderer stays first in the list, so it is module 1 here as well.
    std::vector<SFxModule> modules = {
        fxModule("models", eModule_ModelRenderer, eFrameIndex_World,
                 fxModelRendererFields(32, "rock", c.pivot, c.lightingMode)),
        withPointShape(fxModule("emitter", eModule_Emitter, 0, fxEmitterFields(32, false, -3, -2, false, -3, -3))),
        fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(-3))};
    SModuleRig rig(rigEffect({fxVectorConstant("pivot", CVector(0, 1, 0))}, modules, eFrameIndex_World, 32));
    ASSERT_TRUE(rig.ok());
    auto* models = static_cast<CModelRendererModule*>(rig.module(1));
    // Without a model the renderer would draw nothing, and the case that expects no draws would
    // pass for the wrong reason.
    ASSERT_TRUE(models->modelInstance.hasModel());
    rig.updateFrames();
    // The particles are drawn in record order, so spawning a before b fixes the order of the
    // expected positions.
    for (const CVector& at : {a, b}) {
      uint8_t* p = rig.spawn();
      ASSERT_NE(p, nullptr);
      particleAttr<CVector>(rig.system, p, eAttr_Position) = at;
    }
    SRenderContext context;
    context.init();
    context.kind = c.kind;
    // The depth is noted before drawing, so that a push without its pop shows up afterwards.
    const int32_t depthBefore = g_mini3d.matrixStackDepth;
    CMini3D::beginScene();
    // The mark is taken after beginScene and the log is read before endScene, so only the
    // renderer's own calls are examined.
    const size_t mark = g_recordingLog.calls.size();
    models->renderModule(&context, rig.instance);
    const std::vector<CVector> draws = drawsSince(mark);
    CMini3D::endScene();
    // The sizes must match before the loop below, which uses one index for both lists.
    ASSERT_EQ(draws.size(), c.expected.size());
    for (size_t i = 0; i < draws.size(); ++i) expectNear(draws[i], c.expected[i], "drawn at");
    EXPECT_EQ(g_mini3d.matrixStackDepth, depthBefore);
    // The box holds both models.
    CBoundingBox box;
    // The bounds do not depend on the pass, so they are checked even where nothing was drawn. The
    // limits -1 and 6 are the x and z of particle b.
    models->getBounds(box, rig.instance);
    EXPECT_LE(box.min.x, -1.0f);
    EXPECT_GE(box.max.z, 6.0f);
  }
}

namespace {

TEST_F(SkinnedParticleTest, OlderSkeletalEmittersLoadTheirModelForTheBoneCount) {
  struct Case {
    const char* what;
    const char* model;
    bool reads;
  };
  const Case cases[] = {{"the sample character", "hero", true}, {"no such model", "nobody", false}};
  // The loader is a shared setting, so the one in place before is kept and put back at the end.
  const SkeletalModelLoader previous = setSkeletalModelLoader(&loadSkinnedModelBones);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The five bone entries match the five bones of the sample character, which the loader has to
    // report.
    const std::vector<SFxSkeletalBone> bones(5, SFxSkeletalBone{true, 0.5f, 2.0f});
    SFxEffect fx = rigEffect(
        {}, {fxModule("bones", eModule_SkeletalEmitter, -3, fxSkeletalEmitterFields(26, c.model, 5, bones, 0.25f))},
        0, 26);
    String error;
    auto effect = loadEffectText(effectText(fx), error);
    // A model that does not load must fail the whole effect and leave a reason, not give an
    // emitter without bones.
    if (!c.reads) {
      EXPECT_EQ(effect, nullptr);
      EXPECT_NE(error.c_str()[0], '\0');
      continue;
    }
    ASSERT_NE(effect, nullptr) << error.c_str();
    auto* emitter = static_cast<CSkeletalEmitterModule*>(effect->getModule(1));
    EXPECT_EQ(emitter->boneCount, 5) << "the sample character's five bones";
    EXPECT_STREQ(emitter->modelName, c.model);
  }
  // The loader let the model go.
  CDeformableModelCache::purgeUnreferenced();
  // The purge removes only models that nobody refers to, so a reference still held by the loader
  // would leave the count at 1.
  EXPECT_EQ(CDeformableModelCache::getCount(), 0);
  setSkeletalModelLoader(previous);
}

}  // namespace

// ---- skinned particle models on the recording device ----

namespace {

// The sample character in the drawing fixture's folder, the skinned and
// animation caches active and emptied afterwards.
class DeformableRendererDrawTest : public ModelRendererDrawTest {
 protected:
  void SetUp() override {
    // The base fixture prepares the recording device and the folder, so it has to run before the
    // character is written there.
    ModelRendererDrawTest::SetUp();
    ASSERT_TRUE(bfm_writer::writeSampleCharacter("."));
    invalidateDiskPathCache();
    activateAnimCaches();
    CDeformableModelCache::setActive(true);
  }
  void TearDown() override {
    // The caches are emptied while the drawing fixture is still up, and only then is the base
    // taken down.
    CDeformableModelCache::reset();
    purgeAnimCaches();
    ModelRendererDrawTest::TearDown();
  }
};

// Every particle draws its own skinned model, all its packets, where it
// stands (lowered by the pivot); a particle killed in a process draws
// nothing after it; light passes draw only for a lit renderer.
TEST_F(DeformableRendererDrawTest, EachParticleDrawsItsSkinnedModelWhereItStands) {
  struct Case {
    const char* what;
    uint32_t kind;
    int32_t pivot;
    bool killFirst;
    std::vector<CVector> expected;  // one place per drawn model
  };
  const CVector a(2, 3, 4);
  const CVector b(-1, 0, 6);
  // This vector is both the pivot variable in the effect and the amount taken off the expected
  // positions.
  const CVector down(0, 1, 0);
  const Case cases[] = {
      {"plain pass", 0, eBuiltin_ZeroVector, false, {a, b}},
      {"ambient pass", 3, eBuiltin_ZeroVector, false, {a, b}},
      {"pivot", 0, 0, false, {a - down, b - down}},
      {"first particle killed", 0, eBuiltin_ZeroVector, true, {b}},
      {"light pass, unlit renderer", 4, eBuiltin_ZeroVector, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::vector<SFxModule> modules = {
          fxModule("creatures", eModule_DeformableModelRenderer, eFrameIndex_World,
                   fxDeformableModelRendererFields(32, "hero", "walk", c.pivot)),
          withPointShape(fxModule("emitter", eModule_Emitter, 0, fxEmitterFields(32, false, -3, -2, false, -3, -3))),
          fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(-3))};
      SModuleRig rig(rigEffect({fxVectorConstant("pivot", down)}, modules, eFrameIndex_World, 32));
      ASSERT_TRUE(rig.ok());
      auto* renderer = static_cast<CDeformableModelRendererModule*>(rig.module(kRenderer));
      CDeformableModel* model = renderer->templateModel.getModel();
      ASSERT_NE(model, nullptr);
      // A skinned model draws once for each packet of its first level of detail. The count must be
      // above 0, or the comparison of sizes below would hold with nothing drawn.
      const int32_t packets = model->getLod(0).packetCount;
      ASSERT_GT(packets, 0);
      rig.updateFrames();
      for (const CVector& at : {a, b}) {
        uint8_t* p = rig.spawn();
        ASSERT_NE(p, nullptr);
        particleAttr<CVector>(rig.system, p, eAttr_Position) = at;
        // Only particle a gets the short life, and only in the case that kills it; 10 s outlasts
        // the single step.
        particleAttr<float>(rig.system, p, eAttr_Lifetime) = c.killFirst && at == a ? 0.05f : 10.0f;
      }
      if (c.killFirst) {
        rig.process(0.1f);
        // The kill must have happened before drawing, or the missing draw would prove nothing.
        ASSERT_EQ(rig.count(), 1u);
      }
      SRenderContext context;
      context.init();
      context.kind = c.kind;
      const int32_t depthBefore = g_mini3d.matrixStackDepth;
      CMini3D::beginScene();
      const size_t mark = g_recordingLog.calls.size();
      renderer->renderModule(&context, rig.instance);
      const std::vector<CVector> draws = drawsSince(mark);
      CMini3D::endScene();
      // Two particles of a model with 3 packets would give 2 × 3 = 6 draws.
      ASSERT_EQ(draws.size(), c.expected.size() * static_cast<size_t>(packets));
      for (size_t i = 0; i < draws.size(); ++i) {
        // The packets of one model are logged together, so dividing by their number finds the
        // particle: with 3 packets, draws 0 to 2 belong to the first and 3 to 5 to the second.
        expectNear(draws[i], c.expected[i / static_cast<size_t>(packets)], "drawn at");
      }
      EXPECT_EQ(g_mini3d.matrixStackDepth, depthBefore);
    }
    // This comes after the rig's scope has closed, when neither the template nor a particle holds
    // the model.
    CDeformableModelCache::purgeUnreferenced();
  }
}

}  // namespace
