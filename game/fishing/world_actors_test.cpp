#include "fishing/world_actors.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/core/str_list.h"
#include "base/math/random.h"
#include "entity/entity_class.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "gamebase/game_test_support.h"
#include "sound/sound_definition.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;

// A sound world with two positional definitions over a one-second sample:
// "drip" plays once, "hum" loops. Hero 0 is a prop the tests move.
class WorldActors : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    sound.emplace();
    CSoundTestWorld& world = *sound;
    CSoundBinaryTestWriter writer;
    STestSoundDefinition drip = makeTestDefinition("drip", {makeTestSound("one")});
    STestSoundDefinition hum = makeTestDefinition("hum", {makeTestSound("one", 1)});
    for (STestSoundDefinition* d : {&drip, &hum}) {
      d->is3D = 1;
      d->maxInstances = 4;
      d->minDistance = 5.0f;
      d->maxDistance = 50.0f;
    }
    writer.definitions = {drip, hum};
    ASSERT_TRUE(world.writeBinary(writer));
    ASSERT_TRUE(world.writeSample("one.smp", makeTestPcmSample(22050)));
    ASSERT_TRUE(world.startEngine());
    hero = addProp("Hero", CVector(0, 0, 0), 0, 1.0f, 0);
    savedHero = g_heroes[0];
    savedCount = g_heroCount;
    g_heroes[0] = hero;
    g_heroCount = 1;
  }
  void TearDown() override {
    g_heroes[0] = savedHero;
    g_heroCount = savedCount;
    sound.reset();
    CGameBaseTest::TearDown();
  }

  std::unique_ptr<CSoundActor> makeActor(const char* sound, int32_t loopType) {
    auto actor = std::make_unique<CSoundActor>();
    actor->m_soundName = sound;
    actor->m_loopType = loopType;
    actor->setPosition(CVector(100, 0, 0));
    String error;
    EXPECT_TRUE(actor->setup(error, nullptr)) << error.c_str();
    return actor;
  }
  void heroAt(float x) { hero->setPosition(CVector(x, 0, 0)); }
  // Frames of the actor and the sound world; returns how many new plays
  // started (a new instance value) and where.
  int32_t run(CSoundActor& actor, int32_t frames, std::vector<int32_t>* startFrames = nullptr) {
    int32_t starts = 0;
    for (int32_t i = 0; i < frames; ++i) {
      const uint32_t before = actor.m_instance.getValue();
      actor.process(kFrame);
      if (actor.m_instance.getValue() != before && actor.m_instance.isValid()) {
        ++starts;
        if (startFrames != nullptr) startFrames->push_back(clock);
      }
      sound->frame(kFrame);
      ++clock;
    }
    return starts;
  }

  std::optional<CSoundTestWorld> sound;
  CTestProp* hero = nullptr;
  CActorBase* savedHero = nullptr;
  int32_t savedCount = 0;
  int32_t clock = 0;
};

TEST_F(WorldActors, NamedSoundPlaysOnceAtATimeAndKeepsItsSampleAcrossLetterCase) {
  SNamedSound sound("Drip");
  EXPECT_FALSE(sound.sample.isValid());
  ASSERT_TRUE(sound.play(CVector(1, 2, 3)));
  ASSERT_TRUE(sound.isPlaying());
  const uint32_t first = sound.instance.getValue();
  EXPECT_TRUE(sound.play(CVector(4, 5, 6)));  // still playing: nothing new
  EXPECT_EQ(sound.instance.getValue(), first);
  sound.setName("DRIP");
  EXPECT_TRUE(sound.sample.isValid());
  EXPECT_TRUE(sound.isPlaying());
  sound.setName("hum");
  EXPECT_FALSE(sound.isPlaying());
  EXPECT_FALSE(sound.sample.isValid());
  EXPECT_TRUE(sound.playOnActor(hero, 0.5f));
  EXPECT_TRUE(sound.isPlaying());
  sound.stop();

  SNamedSound missing("no such sound");
  EXPECT_FALSE(missing.play(CVector(0, 0, 0)));
  EXPECT_FALSE(missing.playOnActor(hero, 1.0f));
}

TEST_F(WorldActors, SilentAndUnknownSounds) {
  auto silent = makeActor("", 0);
  heroAt(100);
  EXPECT_EQ(run(*silent, 64), 0);
  EXPECT_EQ(silent->m_state, CSoundActor::kIdle);

  CSoundActor unknown;
  unknown.m_soundName = "no such sound";
  String error;
  EXPECT_FALSE(unknown.setup(error, nullptr));
}

TEST_F(WorldActors, LoopTypesRepeatWhileTheHeroStaysAndStopOnLeaving) {
  // 0 over a looping definition becomes 3; 0 over a one-shot stays 0.
  EXPECT_EQ(makeActor("hum", 0)->m_loopType, 3);
  auto actor = makeActor("drip", 0);
  EXPECT_EQ(actor->m_loopType, 0);
  EXPECT_EQ(actor->m_maxRadius, 50.0f);  // read from the definition
  heroAt(90);
  // The first check falls due once 0.5 s have run out (frame 17).
  std::vector<int32_t> starts;
  run(*actor, 17 + 32 * 3, &starts);
  ASSERT_GE(starts.size(), 3u);
  EXPECT_EQ(starts[0], 16);
  EXPECT_EQ(actor->m_state, CSoundActor::kPlaying);
  // Unlimited plays stop as soon as the hero is out of range.
  heroAt(160);
  run(*actor, 1);
  EXPECT_EQ(actor->m_state, CSoundActor::kLeaving);
  run(*actor, 2);
  EXPECT_FALSE(actor->m_instance.isActive());
  EXPECT_EQ(actor->m_state, CSoundActor::kIdle);
}

TEST_F(WorldActors, LoopTypeThreePlaysOncePerVisit) {
  auto actor = makeActor("drip", 3);
  heroAt(90);
  EXPECT_EQ(run(*actor, 32 * 4), 1);
  EXPECT_EQ(actor->m_state, CSoundActor::kDone);
  // A new visit plays again.
  heroAt(200);
  run(*actor, 1);
  EXPECT_EQ(actor->m_state, CSoundActor::kIdle);
  heroAt(90);
  EXPECT_EQ(run(*actor, 32), 1);
  // Leaving while it plays does not stop it.
  heroAt(200);
  run(*actor, 1);
  EXPECT_EQ(actor->m_state, CSoundActor::kLeaving);
  EXPECT_TRUE(actor->m_instance.isActive());
}

TEST_F(WorldActors, LoopTypeTwoPausesTheSampleLengthPlusTheDrawnGap) {
  auto actor = makeActor("drip", 2);
  actor->m_minDelay = 3.0f;
  actor->m_maxDelay = 3.0f;
  heroAt(90);
  std::vector<int32_t> starts;
  run(*actor, 32 * 10, &starts);
  ASSERT_GE(starts.size(), 2u);
  // 1 s of sample and 3 s of gap: the countdown reaches 0 on the 128th
  // frame after the start.
  EXPECT_EQ(starts[1] - starts[0], 128);
}

TEST_F(WorldActors, ExactlyAtTheRadiusNeitherStartsNorStops) {
  auto actor = makeActor("drip", 0);
  // A hero whose estimated distance is the radius itself.
  const CVector at(130, 0, 40);
  actor->m_maxRadius = (at - actor->getPosition()).fastLength();
  EXPECT_NE(actor->m_maxRadius, (at - actor->getPosition()).length());
  hero->setPosition(at);
  EXPECT_EQ(run(*actor, 64), 0);
  EXPECT_EQ(actor->m_state, CSoundActor::kIdle);
  heroAt(100);
  EXPECT_EQ(run(*actor, 17), 1);
  hero->setPosition(at);
  run(*actor, 32 * 3);
  EXPECT_EQ(actor->m_state, CSoundActor::kPlaying);
  EXPECT_TRUE(actor->m_instance.isActive());
}

TEST_F(WorldActors, TheRadiusOverrideWritesTheSharedDefinition) {
  CSoundActor first;
  first.m_soundName = "drip";
  first.m_radiusOverride = true;
  first.m_minRadius = 7.0f;
  first.m_maxRadius = 70.0f;
  String error;
  first.setPosition(CVector(0, 0, 0));
  ASSERT_TRUE(first.setup(error, nullptr)) << error.c_str();
  SSoundDefinition* definition = first.m_sample.getDefinition();
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->minDistance, 7.0f);
  EXPECT_EQ(definition->maxDistance, 70.0f);
  // Without the override another actor of that sound takes the new radii.
  CSoundActor second;
  second.m_soundName = "DRIP";
  second.setPosition(CVector(0, 0, 0));
  ASSERT_TRUE(second.setup(error, nullptr)) << error.c_str();
  EXPECT_EQ(second.m_minRadius, 7.0f);
  EXPECT_EQ(second.m_maxRadius, 70.0f);
}

// Each start draws the count afresh, so only a drawn count of 1 ends a visit
// after the next play.
TEST_F(WorldActors, ADrawnRepetitionCountOfOneEndsTheVisit) {
  auto actor = makeActor("drip", 1);
  actor->m_minReps = 1;
  actor->m_maxReps = 1;
  heroAt(90);
  EXPECT_EQ(run(*actor, 32 * 8), 1);
  EXPECT_EQ(actor->m_state, CSoundActor::kDone);
}

// A repeat starts when the mixer has played the last one out, at a moment
// the mixer's wall-clock thread sets: its drawn gap and repetitions leave
// the game's own sequence alone.
TEST_F(WorldActors, RepeatsDrawNothingFromTheGamesSequence) {
  auto actor = makeActor("drip", 2);
  actor->m_minDelay = 0.5f;
  actor->m_maxDelay = 2.0f;
  actor->m_minReps = 2;
  actor->m_maxReps = 9;
  heroAt(90);
  randomSeed = 4242;
  EXPECT_GE(run(*actor, 32 * 10), 3);
  EXPECT_EQ(randomSeed, 4242u);
}

// Level files name the classes and their property keys; both classes are
// created by the registry with their sizes and versions.
TEST_F(WorldActors, LevelActorsCarryTheirPropertyKeys) {
  CSoundActor::registerClass();
  CAttachmentModel::registerClass();
  const struct {
    const char* name;
    uint32_t size;
    uint32_t version;
    int32_t own;
  } cases[] = {{"CSoundActor", sizeof(CSoundActor), 2, 10}, {"CAttachmentModel", sizeof(CAttachmentModel), 1, 0}};
  for (const auto& c : cases) {
    CEntityClassType* type = CEntityClassType::find(g_entityClassRegistry, c.name);
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_EQ(type->getObjectSize(), c.size) << c.name;
    EXPECT_EQ(type->getCurrentVersion(), c.version) << c.name;
    EXPECT_EQ(type->getMemberCount(), g_entityClass_CActor.getMemberCount() + c.own) << c.name;
    String error;
    std::unique_ptr<CEntity> made(CEntityClassType::createInstance(type, error));
    ASSERT_NE(made, nullptr) << error.c_str();
  }
  const struct {
    const char* key;
    int32_t type;
  } keys[] = {{"m_soundName", eEntityMember_String}, {"m_volume", eEntityMember_Float},
              {"m_radiusOverride", eEntityMember_Bool}, {"m_minRadius", eEntityMember_Float},
              {"m_maxRadius", eEntityMember_Float},   {"m_loopType", eEntityMember_Int},
              {"m_minReps", eEntityMember_Int},       {"m_maxReps", eEntityMember_Int},
              {"m_minDelay", eEntityMember_Float},    {"m_maxDelay", eEntityMember_Float}};
  for (const auto& k : keys) {
    const SEntityMember* member = g_entityClass_CSoundActor.findMember(k.key);
    ASSERT_NE(member, nullptr) << k.key;
    EXPECT_EQ(member->type, k.type) << k.key;
  }

  // The level's folder is the game's: leave the sound world's. A silent
  // actor sets up without a sound bank.
  sound.reset();
  SLevelDescription level;
  level.actors = {{"Brook", "CSoundActor",
                   {{"pos", "10, 0, 5"},
                    {"m_soundName", ""},
                    {"m_volume", "0.5"},
                    {"m_radiusOverride", "1"},
                    {"m_minRadius", "3"},
                    {"m_maxRadius", "30"},
                    {"m_loopType", "2"},
                    {"m_minDelay", "1"},
                    {"m_maxDelay", "4"}}}};
  writeWorldFile("sounds.lvl", level);
  FastString error;
  ASSERT_TRUE(game->openWorld("sounds.lvl", error)) << error.c_str();
  CStrList errors, warnings;
  EXPECT_TRUE(game->setupAllActors(errors, warnings));
  auto* brook = dynamic_cast<CSoundActor*>(game->findActorByName("Brook"));
  ASSERT_NE(brook, nullptr);
  EXPECT_STREQ(brook->m_soundName.c_str(), "");
  EXPECT_EQ(brook->m_volume, 0.5f);
  EXPECT_TRUE(brook->m_radiusOverride);
  EXPECT_EQ(brook->m_maxRadius, 30.0f);
  EXPECT_EQ(brook->m_loopType, 2);
  EXPECT_EQ(brook->m_maxDelay, 4.0f);
  EXPECT_EQ(brook->getPosition(), CVector(10, 0, 5));
}

}  // namespace
