/*
 * Checks module loading and tree handling, mostly by building a small effect description, writing
 * it as text and loading that text back. treeEffect gives a valid starting point of three modules;
 * the tests vary its version, add a shape and a region, or damage one detail and compare the exact
 * error message. The last test works on bare CPyrolumeModule objects and needs no effect text.
 */
#include "effects/module.h"

#include <functional>

#include "effects/effects_test_support.h"
#include "effects/shape_modules.h"
#include "effects/shapes.h"

namespace {

class ModuleTest : public EffectsTest {};

// Module 0 a particle system whose child (module 1) is declared after it;
// module 2 a sphere-shape module; the effect holds 0 and 2.
SFxEffect treeEffect(int32_t version) {
  SFxEffect fx;
  fx.version = version;
  // Module 0 names child 1, which comes later in the list, so loading works when every module
  // object exists before child indices are resolved.
  fx.modules = {particleSystem("system", {1}), standIn("mover", eModule_InitialVelocity, 1u, 0)};
  SFxModule sphere;
  sphere.name = "sphere";
  sphere.type = eModule_Sphere;
  sphere.base.frameIndex = 0;
  sphere.own = fxSphereFields(false, 0.0f, 2.0f, false);
  fx.modules.push_back(sphere);
  fx.effectBase.children = {0, 2};
  return fx;
}

// Expects the same tree from each version that loads; renderOrder shows whether its key was used.
TEST_F(ModuleTest, BaseFieldsFollowTheirVersions) {
  struct Case {
    int32_t version;
    const char* removed;  ///< a key taken out of module 1's block (null: none)
    bool loads;
    int32_t renderOrder;  ///< module 1's after loading
  };
  const Case cases[] = {
      {7, nullptr, true, 1},         // "flags" read and dropped, no renderOrder
      {8, nullptr, true, 1},         // no "flags", no renderOrder: stays 1
      {9, nullptr, true, 4},
      {9, "renderOrder", false, 0},  // required from 9
      {25, nullptr, true, 4},        // no regionIndex before 26
      {26, "regionIndex", false, 0},
      {32, nullptr, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SFxEffect fx = treeEffect(c.version);
    // 4 differs from the default of 1, so a loaded 1 means the key was not used and a loaded 4
    // means it was read.
    for (SFxModule& m : fx.modules) m.base.renderOrder = 4;
    std::string text = effectText(fx);
    if (c.removed != nullptr) {
      // Drop the key from module 1's block only (the second module block).
      const size_t block = text.find("<module_1>");
      // The text before the block is kept whole because other modules carry the same keys, and the
      // error has to come from module 1.
      text = text.substr(0, block) + removeLine(text.substr(block), c.removed);
    }
    String error;
    auto effect = loadEffectText(text, error);
    ASSERT_EQ(effect != nullptr, c.loads) << error.c_str();
    // A refused load gives null, so there is no tree to inspect and the renderOrder of that case
    // is not compared.
    if (!c.loads) continue;
    const CPyrolumeModule* mover = effect->getModule(1);
    EXPECT_EQ(mover->renderOrder, c.renderOrder);
    EXPECT_EQ(mover->parent, effect->getModule(0));
    EXPECT_EQ(effect->getModule(0)->children[0], mover);
    EXPECT_EQ(mover->frame, nullptr);
    EXPECT_EQ(mover->shape, nullptr);
    EXPECT_EQ(effect->getModule(0)->frame, effect->getFrames().getFrame(0));
    EXPECT_EQ(effect->frame, effect->getFrames().getFrame(0));
    EXPECT_STREQ(effect->getModuleByName("SPHERE")->name, "sphere");
    EXPECT_EQ(effect->getModuleIndex(mover), 1);
    // The cast holds because createModule builds a CShapeModule for types 26 to 29, and module 2
    // is type 26.
    const auto* sphere = static_cast<const CShapeModule*>(effect->getModule(2));
    EXPECT_EQ(static_cast<const CPyrolumeSphere*>(sphere->getShape())->radius, 2.0f);
  }
}

TEST_F(ModuleTest, ShapeDataAndRegionsByIndex) {
  SFxEffect fx = treeEffect(32);
  fx.modules[1].base.shapeType = eShape_Box;
  fx.modules[1].base.shapeFields = fxBoxFields(true, 0.0f, CVector(1.0f, 2.0f, 3.0f), false);
  // Module 2 is already a child of the effect. Naming it as a region is accepted because region is
  // a reference and does not set a parent.
  fx.modules[1].base.regionIndex = 2;
  auto effect = loadEffect(fx);
  ASSERT_NE(effect, nullptr);
  const CPyrolumeModule* mover = effect->getModule(1);
  ASSERT_NE(mover->shape, nullptr);
  EXPECT_EQ(mover->shape->getType(), eShape_Box);
  EXPECT_EQ(static_cast<const CPyrolumeBox*>(mover->shape)->size, CVector(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(mover->shape->surfaceOnly);
  EXPECT_EQ(mover->region, effect->getModule(2));
}

// Each case breaks one detail of a tree that otherwise loads, and the exact message shows that the
// intended check refused it.
TEST_F(ModuleTest, DamagedModuleBlocksAreRefused) {
  struct Case {
    const char* what;
    std::function<void(SFxEffect&)> damage;
    const char* error;
  };
  // Three modules make 0 to 2 the valid indices, so 3 is the first one past the end.
  const Case cases[] = {
      {"region index equal to the count", [](SFxEffect& fx) { fx.modules[1].base.regionIndex = 3; },
       "Invalid module index 3."},
      {"child index equal to the count", [](SFxEffect& fx) { fx.modules[0].base.children = {3}; },
       "Invalid module index 3."},
      {"unknown type", [](SFxEffect& fx) { fx.modules[1].type = 30; }, "Invalid module type"},
      {"type 0", [](SFxEffect& fx) { fx.modules[1].type = 0; }, "Invalid module type"},
      {"33 children",
       [](SFxEffect& fx) {
         // Module 1 is repeated 33 times, but the count is checked before any child is read, so
         // the error names the count and not the repeated child.
         fx.modules[0].base.children.assign(33, 1);
       },
       "childCount 33 is outside 0 to 32"},
      {"two parents", [](SFxEffect& fx) { fx.effectBase.children = {0, 2, 1}; },
       "Module 1 is a child of more than one module"},
      {"own child", [](SFxEffect& fx) { fx.modules[2].base.children = {2}; },
       "Module 2 is a child of more than one module"},
      {"not reached",
       [](SFxEffect& fx) { fx.effectBase.children = {0}; }, "Module 2 ('sphere') is not reached from the effect"},
      {"cycle below nobody",
       [](SFxEffect& fx) {
         // Modules 0 and 1 now hold each other. Each has exactly one parent, so the check in read
         // passes both, and the cycle shows up because the effect reaches module 2 alone.
         fx.effectBase.children = {2};
         fx.modules[1].base.children = {0};
       },
       "Module 0 ('system') is not reached from the effect"},
      {"frame a system needs", [](SFxEffect& fx) { fx.modules[0].base.frameIndex = -3; },
       "Module 'system' of type ParticleSystem needs a frame"},
      {"frame index past the end", [](SFxEffect& fx) { fx.modules[2].base.frameIndex = 1; }, "Invalid frame index 1."},
      {"97 modules", [](SFxEffect& fx) { fx.modules.resize(97, fx.modules[1]); }, "moduleCount 97 is outside 0 to 96"},
      {"15 attributes",
       [](SFxEffect& fx) { fx.modules[0].own = fxParticleSystemFields(14); fx.modules[0].own.items[1].block[0].i = 15; },
       "attribCount 15 is outside 0 to 14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so the damage of one does not carry over into the next.
    SFxEffect fx = treeEffect(32);
    c.damage(fx);
    String error;
    EXPECT_EQ(loadEffectText(effectText(fx), error), nullptr);
    EXPECT_STREQ(error.c_str(), c.error);
  }
}

TEST_F(ModuleTest, ChildrenAreRemovedByMovingTheLast) {
  CPyrolumeModule parent;
  CPyrolumeModule* kids[3] = {new CPyrolumeModule, new CPyrolumeModule, new CPyrolumeModule};
  for (CPyrolumeModule* k : kids) ASSERT_TRUE(parent.addChild(k));
  // kids[2] moves from the last place into slot 0, while kids[1] stays where it was.
  parent.removeChild(kids[0]);
  EXPECT_EQ(parent.childCount, 2);
  EXPECT_EQ(parent.children[0], kids[2]);
  EXPECT_EQ(parent.children[1], kids[1]);
  EXPECT_EQ(kids[0]->parent, nullptr);
  // The parent no longer holds this child, so the test deletes it; the other two go with the
  // parent at the end of the scope.
  delete kids[0];
  CBoundingBox box;
  CEffectInstance instance;
  parent.getBounds(box, instance);
  // An empty box has its minimum above its maximum.
  EXPECT_GT(box.min.x, box.max.x);
  EXPECT_EQ(parent.getType(), -1);
  EXPECT_STREQ(getModuleTypeName(eModule_DeformableModelRenderer), "DeformableModelRenderer");
}

}  // namespace
