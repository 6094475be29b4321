// Model instances: every operation in one table of cases on freshly cached
// instances, display-list recording, and immediate drawing's per-light
// passes on the recording device.

#include "scene/model_instance.h"

#include <functional>
#include <string>

#include "base/core/str_list.h"
#include "scene/display_list.h"
#include "scene/model.h"
#include "scene/model_cache.h"
#include "scene/model_test_support.h"

using model_writer::SModelDesc;

namespace {

// animatedModel with two tags: three frames, parts left, right, Floor,
// Grip, Tip.
SModelDesc animatedTagged() {
  SModelDesc m = animatedModel();
  // Tag parts are numbered after the render and collision parts, so Grip becomes part 3 and Tip
  // part 4.
  m.tagParts = {"Grip", "Tip"};
  for (auto& frame : m.frames) {
    // Every frame needs one entry for each of the five parts. The unit quaternion, w first, leaves
    // Tip unrotated at z = 9.
    frame.resize(5);
    frame[4] = {CQuaternion(1, 0, 0, 0), CVector(0, 0, 9)};
  }
  return m;
}

bool sameXform(const CXform& a, const CXform& b) { return a == b; }

CXform identityXform() {
  CXform x;
  x.setIdentity();
  return x;
}

}  // namespace

// Each row names a model file and a check. The loop at the end gives every check a new instance
// that has just been cached, so rows cannot affect each other through instance state, and the
// cache must be empty again after each row.
TEST_F(CModelTest, InstanceOperations) {
  writeModelFile("anim", animatedTagged());
  writeModelFile("tagged", taggedModel());
  writeModelFile("static", staticModel());
  struct SCase {
    const char* operation;
    const char* model;
    std::function<void(CModelInstance&)> check;
  };
  const SCase cases[] = {
      {"cache holds one reference and shows every part", "anim",
       [](CModelInstance& i) {
         // cache holds two references for a while, the one from findModel and its own, and gives
         // the first back before it returns.
         EXPECT_EQ(i.getModel()->refCount, 1);
         for (int32_t p = 0; p < 5; ++p) EXPECT_EQ(i.isPartVisible(p), 1);
         EXPECT_NE(i.partMatrices, nullptr);
         // The matrices are allocated but not yet computed; the first call that needs them fills
         // them.
         EXPECT_EQ(i.matricesDirty, 1u);
       }},
      {"a single-frame model gets no matrices; a tag keeps its frame-0 transform", "tagged",
       [](CModelInstance& i) {
         // Without an array getPartMatrix takes the transform straight from the model at frame 0.
         EXPECT_EQ(i.partMatrices, nullptr);
         CXform grip;
         ASSERT_TRUE(i.getTagPartMatrix("grip", grip));
         EXPECT_EQ(grip.m[3][1], 3.0f);
         EXPECT_FALSE(i.getTagPartMatrix("none", grip));
       }},
      {"getMemorySize counts visibility bytes and matrices of multi-frame models", "anim",
       [](CModelInstance& i) {
         // Five parts give 5 visibility bytes and 5 matrices of 64 bytes, 325 bytes on top of the
         // object itself.
         EXPECT_EQ(i.getMemorySize(), static_cast<int32_t>(sizeof(CModelInstance)) + 5 + 64 * 5);
       }},
      {"getMemorySize of a single-frame model", "tagged",
       [](CModelInstance& i) { EXPECT_EQ(i.getMemorySize(), static_cast<int32_t>(sizeof(CModelInstance)) + 5); }},
      {"setPartsVisibleByName matches every kind of part, case ignored", "anim",
       [](CModelInstance& i) {
         // Floor and Grip contain no t, so parts 2 and 3 keep their visibility.
         EXPECT_EQ(i.setPartsVisibleByName("*T*", 0), 3);  // left, right, Tip
         EXPECT_EQ(i.isPartVisible(0), 0);
         EXPECT_EQ(i.isPartVisible(2), 1);
         EXPECT_EQ(i.isPartVisible(4), 0);
         EXPECT_EQ(i.setPartsVisibleByName("?loor", 0), 1);
         EXPECT_EQ(i.boundsDirty, 1u);
       }},
      {"setPartVisible ignores negative indices", "anim",
       [](CModelInstance& i) {
         // Computing the box clears boundsDirty first. The flag still being 0 afterwards shows
         // that the negative index returned before anything was changed.
         i.getBounds();
         i.setPartVisible(-4, 0);
         EXPECT_EQ(i.boundsDirty, 0u);
       }},
      {"findPart sees render parts only", "anim",
       [](CModelInstance& i) {
         EXPECT_EQ(i.findPart("RIGHT"), 1);
         // Floor is part 2, just past the two render parts that findPart searches.
         EXPECT_EQ(i.findPart("Floor"), -1);
         EXPECT_EQ(i.findTagPart("tip"), 4);
       }},
      {"getPartMatrix(-1) is false and leaves the output", "anim",
       [](CModelInstance& i) {
         CXform out = identityXform();
         // A value no transform here would produce by chance, so an overwritten output would be
         // noticed.
         out.m[3][0] = 42.0f;
         EXPECT_FALSE(i.getPartMatrix(-1, out));
         EXPECT_EQ(out.m[3][0], 42.0f);
       }},
      {"getPartMatrix samples at the frame while dirty", "anim",
       [](CModelInstance& i) {
         // 1.5 lies between two stored frames. The flag must stay set, since sampling one part
         // does not refresh the whole array.
         i.setFrame(1.5f);
         CXform out;
         ASSERT_TRUE(i.getPartMatrix(0, out));
         EXPECT_NEAR(out.m[3][0], 3.0f, 1e-6f);
         EXPECT_EQ(i.matricesDirty, 1u);
       }},
      {"getPartMatrixPtr recomputes when dirty; the total gives the identity", "anim",
       [](CModelInstance& i) {
         i.setFrame(2.0f);
         const CXform* p = i.getPartMatrixPtr(1);
         // The pointer leads into the instance's own array, and getting it refreshes all the
         // matrices, which is why the flag is clear afterwards.
         EXPECT_EQ(p, &i.partMatrices[1]);
         EXPECT_EQ(p->m[3][1], 2.0f);
         EXPECT_EQ(i.matricesDirty, 0u);
         // 5 is the first index past the parts and -1 lies before them; both give the shared
         // identity instead of a fatal error.
         EXPECT_TRUE(sameXform(*i.getPartMatrixPtr(5), identityXform()));
         EXPECT_TRUE(sameXform(*i.getPartMatrixPtr(-1), identityXform()));
       }},
      {"getPartMatrixPtr without matrices is the identity", "tagged",
       [](CModelInstance& i) { EXPECT_TRUE(sameXform(*i.getPartMatrixPtr(3), identityXform())); }},
      {"getBounds unites the shown parts at the frame", "anim",
       [](CModelInstance& i) {
         // With left and Floor hidden only the right part adds to the box. Frame 2 moves it up by
         // 2, so its y range of -1 to 1 becomes 1 to 3.
         i.setFrame(2.0f);
         i.setPartsVisibleByName("left", 0);
         i.setPartsVisibleByName("floor", 0);
         const CBoundingBox& box = i.getBounds();
         EXPECT_EQ(box.min.x, 0.0f);
         EXPECT_EQ(box.min.y, 1.0f);
         EXPECT_EQ(box.max.y, 3.0f);
         EXPECT_EQ(i.boundsDirty, 0u);
       }},
      {"getBounds of hidden parts is the unit box", "static",
       [](CModelInstance& i) {
         // The pattern hides every part, leaving nothing to unite; the result is then the box from
         // -1 to 1.
         i.setPartsVisibleByName("*", 0);
         const CBoundingBox& box = i.getBounds();
         EXPECT_EQ(box.min.x, -1.0f);
         EXPECT_EQ(box.max.z, 1.0f);
       }},
      {"showAllParts shows hidden parts again", "static",
       [](CModelInstance& i) {
         i.setPartVisible(1, 0);
         i.showAllParts();
         EXPECT_EQ(i.isPartVisible(1), 1);
       }},
      {"getRenderFlags summarises the palette", "static",
       [](CModelInstance& i) {
         // The palette of this model has both an opaque and a blended material, so both bits must
         // be present.
         EXPECT_EQ(i.getRenderFlags(), i.getModel()->getMaterialRenderFlags());
         EXPECT_NE(i.getRenderFlags() & kEntryOpaque, 0u);
         EXPECT_NE(i.getRenderFlags() & kEntryTranslucent, 0u);
       }},
      {"freeArrays keeps the model", "anim",
       [](CModelInstance& i) {
         i.freeArrays();
         EXPECT_EQ(i.partVisible, nullptr);
         EXPECT_EQ(i.partMatrices, nullptr);
         EXPECT_TRUE(i.hasModel());
       }},
      {"dropModel keeps the arrays", "anim",
       [](CModelInstance& i) {
         i.dropModel();
         EXPECT_FALSE(i.hasModel());
         // The arrays are separate from the reference. The releaseModel call after the check frees
         // them.
         EXPECT_NE(i.partVisible, nullptr);
         EXPECT_EQ(CModelCache::getCount(), 0);
       }},
      {"releaseModel frees everything", "anim",
       [](CModelInstance& i) {
         i.releaseModel();
         EXPECT_FALSE(i.hasModel());
         EXPECT_EQ(i.partVisible, nullptr);
         EXPECT_EQ(CModelCache::getCount(), 0);
       }},
      {"setModelName drops the old model at once", "anim",
       [](CModelInstance& i) {
         // The matrices of the animated model survive the renaming. They are null after the next
         // cache because it frees the old arrays before it allocates, and a single-frame model
         // gets none.
         i.setModelName("static");
         EXPECT_EQ(CModelCache::getCount(), 0);
         EXPECT_STREQ(i.getModelName(), "static");
         String error;
         CStrList warnings;
         ASSERT_TRUE(i.cache(&error, &warnings, 1));
         EXPECT_EQ(i.getModel()->refCount, 1);
         EXPECT_EQ(i.partMatrices, nullptr);
       }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.operation);
    CModelInstance instance;
    instance.setModelName(c.model);
    String error;
    CStrList warnings;
    ASSERT_TRUE(instance.cache(&error, &warnings, 1)) << error.c_str();
    c.check(instance);
    // Released by hand because the destructor runs only at the end of the loop body, after the
    // count has been checked.
    instance.releaseModel();
    EXPECT_EQ(CModelCache::getCount(), 0);
  }
}

// Covers the failures that return false and then those that end the program. EXPECT_DEATH runs its
// statement in a child process, so the instances here are unchanged and can be used again
// afterwards.
TEST_F(CModelTest, InstanceMisuseIsFatal) {
  writeModelFile("anim", animatedTagged());
  CModelInstance fresh;
  EXPECT_EQ(fresh.frame, 0.0f);
  EXPECT_EQ(fresh.boundsDirty, 1u);
  EXPECT_EQ(fresh.matricesDirty, 1u);
  EXPECT_STREQ(fresh.getModelName(), "");
  String error;
  CStrList warnings;
  // An instance that was never named fails before the cache is asked for anything.
  EXPECT_FALSE(fresh.cache(&error, &warnings, 1));
  EXPECT_STREQ(error.c_str(), "No model name specified");
  fresh.setModelName("missing");
  EXPECT_FALSE(fresh.cache(&error, &warnings, 1));
  // The expected text is a regular expression, so the parentheses are escaped.
  EXPECT_DEATH(fresh.getModel(),
               "Tried to do something with model missing, but modelPtr not set.  \\(CModelInstance::cache not called.\\)");
  // The failed cache allocated no visibility array, and that is tested before the part index.
  EXPECT_DEATH(fresh.setPartVisible(0, 1), "Part status list for model missing not yet allocated.");
  CModelInstance instance;
  instance.setModelName("anim");
  ASSERT_TRUE(instance.cache(&error, &warnings, 1));
  // 5 is the first index past the five parts. The 2 in the message comes from getPartCount, which
  // counts render parts only.
  EXPECT_DEATH(instance.isPartVisible(5), "Invalid part index 5.\nModel anim only has 2 parts.");
  EXPECT_DEATH(instance.setPartVisible(7, 0), "Invalid part index 7.\nModel anim only has 2 parts.");
}

// Follows the shown parts into display-list entries: which meshes and materials are recorded, how
// the two draw switches filter them, and where the transforms come from for an instance and for a
// model added as static.
TEST_F(CModelTest, InstancesRecordOnePartListEntry) {
  writeModelFile("anim", animatedTagged());
  writeModelFile("stone", [] {
    SModelDesc m = staticModel();
    m.renderParts[1].materialIndex = 0;  // both parts opaque
    return m;
  }());
  CDisplayList& list = g_displayList;
  // The list is global, so entries left by other code would upset the counts below.
  list.reset();
  String error;
  CStrList warnings;
  CModelInstance anim;
  anim.setModelName("anim");
  ASSERT_TRUE(anim.cache(&error, &warnings, 1));
  anim.setFrame(2.0f);
  // Only the right part, index 1, remains among the render parts.
  anim.setPartsVisibleByName("left", 0);
  SModelRenderFlags flags;
  SDisplayListEntry* entry = anim.addToDisplayList(list, flags);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(list.entryCount, 1u);
  EXPECT_EQ(entry->draw, renderModelPartsCallback);
  const auto* parts = static_cast<const SModelPartList*>(entry->userData);
  // Floor and the tags are still shown but are not drawn, so one part is recorded.
  ASSERT_EQ(parts->count, 1u);
  EXPECT_EQ(parts->meshes[0], anim.getModel()->parts[1].mesh);
  EXPECT_EQ(parts->materials[0], anim.getModel()->getPaletteMaterial(1));
  ASSERT_NE(parts->transforms, nullptr);
  // Transforms are flat runs of 16 floats, and row 3, column 1 is float 3 * 4 + 1 = 13.
  EXPECT_EQ(parts->transforms[13], 2.0f);  // row 3, y: part 1 moved up 2 feet
  EXPECT_EQ(parts->word, 0u);
  // Only the blended part passes without opaque drawing; nothing without either.
  flags.drawOpaque = 0;
  // Both render parts are shown again, so from here on the draw switches alone decide what is
  // recorded.
  anim.showAllParts();
  entry = anim.addToDisplayList(list, flags);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flags & kEntryOpaque, 0u);
  EXPECT_EQ(static_cast<const SModelPartList*>(entry->userData)->count, 1u);
  flags.drawTranslucent = 0;
  EXPECT_EQ(anim.addToDisplayList(list, flags), nullptr);
  // An all-opaque model adds nothing when opaque drawing is off.
  CModelInstance stone;
  stone.setModelName("stone");
  ASSERT_TRUE(stone.cache(&error, &warnings, 1));
  SModelRenderFlags noOpaque;
  noOpaque.drawOpaque = 0;
  const uint32_t before = list.entryCount;
  EXPECT_EQ(stone.addToDisplayList(list, noOpaque), nullptr);
  EXPECT_EQ(list.entryCount, before);
  // The caller's entry flags stand unclassified; static models have no transforms.
  entry = stone.addToDisplayListWithFlags(list, 0x4321, SModelRenderFlags{});
  ASSERT_NE(entry, nullptr);
  // The identity bit is masked out because adding the entry may set it; the other bits must equal
  // the caller's.
  EXPECT_EQ(entry->flags & ~kEntryIdentity, 0x4321u);
  EXPECT_EQ(static_cast<const SModelPartList*>(entry->userData)->transforms, nullptr);
  EXPECT_EQ(static_cast<const SModelPartList*>(entry->userData)->count, 2u);
  // The override palette replaces the materials and decides the filter.
  CMaterialBase* glassOnly[1] = {anim.getModel()->materialPalette[1]};
  SModelRenderFlags override;
  // One palette entry is enough, because both parts of stone use material index 0. Glass is
  // blended, so both parts pass although opaque drawing is off.
  override.materialOverride = glassOnly;
  override.drawOpaque = 0;
  entry = stone.getModel()->addStaticToDisplayList(list, nullptr, override);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flags & kEntryOpaque, 0u);
  parts = static_cast<const SModelPartList*>(entry->userData);
  ASSERT_EQ(parts->count, 2u);
  EXPECT_EQ(parts->materials[1], anim.getModel()->getPaletteMaterial(1));
  // An animated model added as static is drawn at time 0, whatever the
  // instance's frame.
  entry = anim.getModel()->addStaticToDisplayList(list, nullptr, SModelRenderFlags{});
  ASSERT_NE(entry, nullptr);
  parts = static_cast<const SModelPartList*>(entry->userData);
  ASSERT_EQ(parts->count, 2u);
  ASSERT_NE(parts->transforms, nullptr);
  // Float 13 of the second transform is part 1's height: 0 at time 0, where the instance's frame 2
  // would give 2.
  EXPECT_EQ(parts->transforms[16 + 13], 0.0f);
  EXPECT_EQ(parts->transforms[0], 1.0f);
  // The entries point at data of the models used here, so the list is emptied before the instances
  // go away.
  list.reset();
}
