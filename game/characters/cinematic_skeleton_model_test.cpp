// Tests of the cinematic skeleton model: the variant chosen at set-up (by
// name, or seeded at random), its failures, the hidden "c_" parts and the
// first animation, the cloth's velocity and stepping modes (against a cloth
// stepped by hand), the fatal unknown mode, freezing, and the variant name
// as a property.

#include "characters/cinematic_skeleton_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "base/math/random.h"
#include "base/text/property_reader.h"
#include "base/text/property_writer.h"
#include "characters/character_info.h"
#include "characters/character_test_support.h"
#include "characters/character_variant.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "softbody/cloth_sim.h"
#include "scene/display_list.h"
#include "script/script_vm.h"
#include "softbody_writer.h"

namespace {

// One twentieth of a second lies above the cloth's longest step of a thirtieth, while half of it,
// 0.025, lies below. The mode test needs both to tell a clamped step from two that fit.
constexpr float kDt = 0.05f;

// The file holds a single simulation, so the tests can read sims[0] without searching by name.
std::string heroCloth() {
  softbody_writer::SJugFile f;
  softbody_writer::SJugSim s;
  s.name = "arm_r";
  s.stiffness = 2.0f;
  s.inertia = 0.5f;
  s.offset[0] = 1.0f;
  f.sims = {s};
  return softbody_writer::writeJug(f);
}

// Gives the tests a character file whose variants differ only by name and word. The word ends up
// as the model's clothMode, so a test picks a stepping mode by the number it writes, and 0 leaves
// the model without a cloth.
class CinematicModelTest : public CCharacterTest {
 protected:
  // The base fixture is set up first and the cloth file added after it. The file is there even for
  // variants with word 0, so a null clothSim in a test comes from the word and not from a missing
  // file.
  void SetUp() override {
    CCharacterTest::SetUp();
    const std::string cloth = heroCloth();
    writeFile("skeletal/hero.jug", std::vector<uint8_t>(cloth.begin(), cloth.end()));
  }
  void TearDown() override {
    // Released before the base tears down, so cloth data read in one test is not carried into the
    // next.
    releaseJugCache();
    CCharacterTest::TearDown();
  }

  /// "data/cine.cib" with variants of the hero model; every part visible.
  void writeVariants(const std::vector<std::pair<std::string, uint32_t>>& namesAndWords) {
    std::vector<SCibVariant> variants;
    for (const auto& [name, word] : namesAndWords) {
      SCibVariant v = makeCibVariant(kHero, name, kHeroParts);
      v.word = word;
      variants.push_back(v);
    }
    // The info inside is named "cine.cit", the same name that make puts into charInfoFilename; the
    // two must stay equal for set-up to find the variants.
    writeCib("cine", cibFile("cine.cit", variants));
  }

  // Returns the model even when set-up fails. The result of setup is not passed on, so a caller
  // judges by the error text and by whether the instance has a model.
  static std::unique_ptr<CCinematicSkeletonModel> make(const char* variantName, String& error) {
    auto model = std::make_unique<CCinematicSkeletonModel>();
    model->charInfoFilename = "cine.cit";
    model->charInfoVariantName = variantName;
    CStrList warnings;
    model->setup(error, &warnings);
    return model;
  }

  // EXPECT is used because the ASSERT macros need a function returning void. A failure is
  // therefore recorded here and the test goes on with the model it gets.
  static std::unique_ptr<CCinematicSkeletonModel> makeOrFail(const char* variantName) {
    String error;
    auto model = make(variantName, error);
    EXPECT_NE(model->modelInstance.getModel(), nullptr) << error.c_str();
    return model;
  }
};

TEST_F(CinematicModelTest, RandomOrEmptyPicksASeededVariantAndANamedOneIsLookedUp) {
  writeVariants({{"Red", 0}, {"Blue", 0}, {"Green", 0}});
  for (const char* name : {"Random", "", "RANDOM"}) {
    SCOPED_TRACE(name);
    std::set<std::string> picked;
    // With three variants drawn evenly, the chance that 40 draws miss a given one is (2/3)^40,
    // about one in ten million. The seeds are fixed, so the outcome is also the same on each run.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      randomSeed = seed;
      auto first = makeOrFail(name);
      // Set-up draws from the shared seed and so moves it on; it must be put back before the
      // second model for both to start from the same state.
      randomSeed = seed;
      auto again = makeOrFail(name);
      ASSERT_NE(first->variant, nullptr);
      EXPECT_EQ(first->variant, again->variant);  // the seed decides
      picked.insert(first->variant->getName());
    }
    EXPECT_EQ(picked, (std::set<std::string>{"Red", "Blue", "Green"}));
  }
  // The lower-case name finds "Blue", so the lookup ignores letter case.
  auto blue = makeOrFail("blue");
  EXPECT_STREQ(blue->variant->getName(), "Blue");
  EXPECT_STREQ(blue->modelInstance.getModelName(), kHero);
}

TEST_F(CinematicModelTest, AMissingVariantOrNoneAtAllFailsWithItsText) {
  writeVariants({{"Red", 0}});
  String error;
  auto missing = make("Purple", error);
  EXPECT_STREQ(error.c_str(), "Error finding variant 'Purple' in cit file 'cine.cit'");
  // The variant is resolved before the model is loaded, so a bad name leaves the instance empty.
  EXPECT_EQ(missing->modelInstance.getModel(), nullptr);

  // Without the clear, the cached info that still lists "Red" would answer and the empty file
  // would not be read.
  CCharacterInfoManager::clear();
  writeVariants({});
  error = String();
  auto none = make("Random", error);
  EXPECT_STREQ(error.c_str(), "Error finding valid variant in cit file 'cine.cit'");
}

TEST_F(CinematicModelTest, SetupHidesTheCameraPartsPlaysTheFirstAnimationAndCollides) {
  writeVariants({{"Red", 0}});
  auto model = makeOrFail("Red");
  const CDeformableModelInstance& instance = model->modelInstance;
  std::string shown;
  // The flags are gathered into one string so that a failure shows the state of the whole model at
  // once.
  for (int32_t p = 0; p < instance.getPartCount(); ++p) shown += instance.getPartStatus(p) != 0 ? '1' : '0';
  EXPECT_EQ(shown, "11110");  // legs, torso, head, arm shown; c_hat hidden
  EXPECT_EQ(instance.getLayer(0).animation, 1);
  EXPECT_NE(model->getFlags() & kActorFlagCollidable, 0u);
  EXPECT_EQ(model->clothSim, nullptr);
  EXPECT_EQ(model->clothMode, 0);
  // Without a cloth simulation the class size carries no cloth share.
  const uint32_t plain = model->getClassSize();
  // The cached file has word 0; it must go before the rewritten one with word 1 can take effect
  // and give the second model its cloth.
  CCharacterInfoManager::clear();
  writeVariants({{"Red", 1}});
  auto cloth = makeOrFail("Red");
  EXPECT_EQ(cloth->getClassSize(), plain + 52);
}

// A move of half a foot in a frame reaches the cloth as no motion at all;
// a move of two feet reaches it, turned into the prop's frame.
TEST_F(CinematicModelTest, TheClothFeelsOnlyMovesOfAFootOrMore) {
  writeVariants({{"Red", 1}});
  struct SCase {
    float move;
    CVector expectedVelocity;
  };
  // The cases lie on either side of the one-foot threshold. After the quarter turn, the 2 feet
  // along world x are expected as (0, 0, 2).
  for (const SCase& c : {SCase{0.5f, CVector(0, 0, 0)}, SCase{2.0f, CVector(0, 0, 2)}}) {
    SCOPED_TRACE(c.move);
    auto moved = makeOrFail("Red");
    auto reference = makeOrFail("Red");
    ASSERT_NE(moved->clothSim, nullptr);
    // Turned a quarter about y: a move along world x is along its own z.
    const CVector end(c.move, 0, 0);
    for (CCinematicSkeletonModel* m : {moved.get(), reference.get()}) m->setOrient(CEulerAngles(0, 1.5707964f, 0));
    moved->moveTo(&end, nullptr);
    // The reference ends at the same place, but its velocity is handed over by hand below, so only
    // the moved model's own derivation is under test.
    reference->setPosition(end);
    // Called directly and not through process, so the animation stays where set-up left it and
    // both cloths hang on the same pose.
    moved->stepCloth(kDt);

    // stepCloth begins by putting the blend back to 1; the reference has to do the same or the two
    // results would differ for that reason alone.
    reference->clothSim->resetBlend();
    reference->clothSim->process(kDt, &reference->modelInstance, &c.expectedVelocity, &reference->dirMat,
                                 &reference->getPosition(), 0);
    const CVector& got = moved->clothSim->sims[0].position;
    const CVector& want = reference->clothSim->sims[0].position;
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
  }
}

TEST_F(CinematicModelTest, ClothModesStepOnceTwiceAtHalfTimeOrSubStepped) {
  for (uint32_t mode : {1u, 2u, 3u}) {
    SCOPED_TRACE(mode);
    // Each pass rewrites the same file with another word, so the cached info of the previous mode
    // has to go first.
    CCharacterInfoManager::clear();
    writeVariants({{"Red", mode}});
    auto model = makeOrFail("Red");
    auto reference = makeOrFail("Red");
    EXPECT_EQ(model->clothMode, static_cast<int32_t>(mode));
    model->process(kDt);
    // The reference is posed as process poses, then stepped by hand.
    reference->modelInstance.clearRootMotion();
    reference->modelInstance.advance(kDt);
    reference->modelInstance.updateBones();
    CClothSim& cloth = *reference->clothSim;
    // Neither model is moved after set-up, so the velocity that process derives is zero.
    const CVector zero(0, 0, 0);
    IDeformableModelAccess* instance = &reference->modelInstance;
    if (mode == 1) {
      cloth.process(kDt, instance, &zero, &reference->dirMat, &reference->getPosition(), 0);
    } else if (mode == 2) {
      cloth.process(kDt / 2, instance, &zero, &reference->dirMat, &reference->getPosition(), 0);
      cloth.process(kDt / 2, instance, &zero, &reference->dirMat, &reference->getPosition(), 0);
    } else {
      // The whole 0.05 s is passed with a count of 2, and the step seen afterwards is 0.025, the
      // same as in mode 2.
      cloth.processSubsteps(kDt, 2, instance, &zero, &reference->dirMat, &reference->getPosition(), 0);
    }
    // One 0.05 s step is clamped to a thirtieth; halves fit.
    EXPECT_FLOAT_EQ(model->clothSim->lastStep, mode == 1 ? kBoneSimMaxStep : kDt / 2);
    EXPECT_NEAR(model->clothSim->sims[0].position.x, cloth.sims[0].position.x, 1e-5f);
    EXPECT_NEAR(model->clothSim->sims[0].position.y, cloth.sims[0].position.y, 1e-5f);
    EXPECT_NEAR(model->clothSim->sims[0].position.z, cloth.sims[0].position.z, 1e-5f);
  }
}

TEST_F(CinematicModelTest, AnUnknownClothModeIsFatal) {
  writeVariants({{"Red", 4}});
  // Set-up accepts the unknown word; the check sits in the stepping, so the model has to be made
  // before the death test.
  auto model = makeOrFail("Red");
  // The statement runs in a child process and the text is matched against its error output, so the
  // message must keep this wording.
  EXPECT_DEATH(model->process(kDt), "CCharacter::processClothSim - Don't know how to handle cloth sim");
}

TEST_F(CinematicModelTest, AFrozenModelDoesNothing) {
  writeVariants({{"Red", 1}});
  auto model = makeOrFail("Red");
  // The same model is frozen and then released, which shows that the flag alone held the animation
  // and the cloth back.
  model->setFlags(model->getFlags() | kActorFlagFrozen);
  model->process(kDt);
  EXPECT_EQ(model->modelInstance.getLayer(0).frame, 0.0f);
  EXPECT_EQ(model->clothSim->lastStep, 0.0f);
  model->setFlags(model->getFlags() & ~kActorFlagFrozen);
  model->process(kDt);
  EXPECT_GT(model->modelInstance.getLayer(0).frame, 0.0f);
  EXPECT_GT(model->clothSim->lastStep, 0.0f);
}

TEST_F(CinematicModelTest, TheVariantNameRoundTripsAsAProperty) {
  CCinematicSkeletonModel model;
  EXPECT_STREQ(model.charInfoVariantName.c_str(), "Random");
  // The space checks that a value of two words survives writing and reading as one.
  model.charInfoVariantName = "Blue Jacket";
  COutStreamMemory out;
  String error;
  {
    CWriter writer(&out);
    ASSERT_TRUE(writer.beginBlock("actor", error));
    ASSERT_TRUE(model.writeProperties(&writer, error)) << error.c_str();
    ASSERT_TRUE(writer.endBlock(error));
  }
  const std::string text(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.tell()));
  EXPECT_NE(text.find("charInfoVariantName"), std::string::npos) << text;
  // A fresh model starts with "Random", so the final comparison can only succeed if the value came
  // out of the text.
  CCinematicSkeletonModel copy;
  CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
  CReader reader(&in);
  ASSERT_TRUE(reader.readBlockStart("actor", error)) << error.c_str();
  ASSERT_TRUE(copy.readProperties(&reader, error)) << error.c_str() << "\n" << text;
  EXPECT_STREQ(copy.charInfoVariantName.c_str(), "Blue Jacket");
}

// A fresh display list sees the prop from everywhere: it goes in once, with
// the shadow pass only while it casts shadows.
TEST_F(CinematicModelTest, TheModelGoesIntoTheDisplayListOnceAndCastsShadowsOnlyWhenAsked) {
  writeVariants({{"Red", 0}});
  auto model = makeOrFail("Red");
  for (bool casts : {true, false}) {
    SCOPED_TRACE(casts);
    model->castShadows = casts;
    // The list is global; emptying it makes the entry count and entries[0] belong to this pass
    // alone.
    g_displayList.reset();
    ASSERT_EQ(model->addToDisplayList(nullptr), 1);
    ASSERT_EQ(g_displayList.entryCount, 1u);
    const uint32_t flags = g_displayList.entries[0].flags;
    EXPECT_NE(flags & kEntryOpaque, 0u);
    EXPECT_EQ((flags & kEntryCastsShadows) != 0, casts);
    // A depth of zero shows that whatever the call pushed was popped again.
    EXPECT_EQ(g_displayList.depth, 0u);
  }
  g_displayList.reset();
}

TEST_F(CinematicModelTest, TheStartUpEntryGetsItsFactoryAndMakesTheModel) {
  // The classes are entered from base to derived, so that a parent is known when its child is
  // declared to the script machine.
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  CCinematicSkeletonModel::registerClass();
  EXPECT_FALSE(isStartupFactoryMissing(CCinematicSkeletonModel::s_classType));
  EXPECT_EQ(CCinematicSkeletonModel::s_classType.getObjectSize(), sizeof(CCinematicSkeletonModel));
  EXPECT_NE(CCinematicSkeletonModel::s_classType.findMember("charInfoFilename"), nullptr);
  String error;
  CEntity* entity = CEntityClassType::createInstance(&CCinematicSkeletonModel::s_classType, error);
  ASSERT_NE(entity, nullptr) << error.c_str();
  auto* model = asCinematicSkeletonModel(static_cast<CActorBase*>(entity));
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->signalEvent.getFunctionName(), "");
  EXPECT_EQ(model->signalEvent.getFrameSize(), 4);
  // The model is deleted while the script machine is still loaded; unloading comes last.
  delete entity;
  MirtoVirtualMachine::unloadAll();
}

}  // namespace
