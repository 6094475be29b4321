// The level writer's property blocks of the level actors: every key of each
// class in registration order with the class's own default text, and a
// block with changed values read back into an actor.

#include "level_actor_properties.h"

#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "entity/property_members.h"
#include "gamebase/camera_path.h"
#include "gamebase/game_actor.h"
#include "level_actors/barrier.h"
#include "level_actors/box_actor_test_support.h"
#include "level_actors/physics_test_actor.h"
#include "level_actors/platform.h"
#include "level_actors/prop.h"
#include "level_actors/effect_emitter.h"
#include "level_actors/sign.h"
#include "level_actors/spinner.h"
#include "level_actors/scene_actor_fixture.h"

namespace {

using LevelActorPropertiesTest = LevelActorSceneTest;

// A failed format comes back as its error in angle brackets, so a comparison against the expected
// text fails and prints the reason. The stream's length bounds the string because its bytes aren't
// taken to end in a zero.
std::string formatted(CEntity& entity, const char* key) {
  COutStreamMemory out;
  String error;
  if (!entity.formatProperty(key, &out, error)) return "<" + std::string(error.c_str()) + ">";
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
}

bool parse(CEntity& entity, const SLevelPair& pair, String& error) {
  CInStreamMemory in(pair.second.data(), static_cast<int32_t>(pair.second.size()));
  return entity.parseProperty(pair.first.c_str(), &in, error);
}

// Compares freshly constructed actors with the writer's blocks, so a member added, removed,
// reordered or given another default in one place has to be changed in the other too.
TEST_F(LevelActorPropertiesTest, EveryKeyInOrderWithTheClassDefaults) {
  CPlatform platform;
  CBoxTest boxTest;
  CProp prop;
  CBarrier barrier;
  ASSERT_TRUE(prepareBoxActors());
  CBoxActor boxActor;
  CSpinner spinner;
  CSign sign;
  CEmitter emitter;
  struct SCase {
    CActor* actor;
    std::vector<SLevelPair> block;
  } cases[] = {{&platform, level_actor_properties::platform()},
               {&boxTest, level_actor_properties::boxTest()},
               {&prop, level_actor_properties::prop()},
               {&barrier, level_actor_properties::barrier()},
               {&boxActor, level_actor_properties::boxActor()},
               {&spinner, level_actor_properties::spinner()},
               {&sign, level_actor_properties::sign()},
               {&emitter, level_actor_properties::emitter()}};
  // Inherited members fill the low indexes, so starting here leaves just the class's own: with 5
  // inherited and 9 in total, indexes 5 to 8 are looked at.
  const int32_t inherited = CActor::s_classType.getMemberCount();
  for (SCase& c : cases) {
    CEntityClassType* entry = c.actor->getClassType();
    // Remote calls are members that level text never holds.
    std::vector<const char*> keys;
    for (int32_t i = inherited; i < entry->getMemberCount(); ++i) {
      if (entry->getMember(i)->type != eEntityMember_RemoteCall) keys.push_back(entry->getMember(i)->key);
    }
    // Has to be an ASSERT: the loop below indexes keys by the block's length.
    ASSERT_EQ(keys.size(), c.block.size()) << entry->getName();
    for (size_t i = 0; i < c.block.size(); ++i) {
      EXPECT_STREQ(keys[i], c.block[i].first.c_str());
      EXPECT_EQ(formatted(*c.actor, c.block[i].first.c_str()), c.block[i].second)
          << entry->getName() << " " << c.block[i].first;
    }
  }
}

TEST_F(LevelActorPropertiesTest, AChangedPlatformBlockReadsBack) {
  CCameraPathActor* path = makePath({CVector(0, 5, 0), CVector(10, 5, 0)}, 10.0f);
  SEntityActorNaming naming;
  // The lambda has no capture list and so can't reach the local path; a static can be named
  // without one.
  static CCameraPathActor* s_path = nullptr;
  s_path = path;
  naming.findActorByName = [](const char* name) -> CEntity* {
    return std::string(name) == "path" ? static_cast<CEntity*>(s_path) : nullptr;
  };
  naming.getActorName = [](const CEntity* actor) -> const char* {
    return static_cast<const CActorBase*>(actor)->getName();
  };
  // The naming hooks are shared beyond this test, so the old ones are kept and put back on the
  // last line. Checks in between are EXPECTs, which carry on after a failure; an ASSERT would
  // return early and leave the test's hooks installed.
  const SEntityActorNaming saved = getEntityActorNaming();
  setEntityActorNaming(naming);
  std::vector<SLevelPair> block = level_actor_properties::platform();
  EXPECT_TRUE(level_actor_properties::set(block, "hPathActor", "path"));
  EXPECT_TRUE(level_actor_properties::set(block, "toEndCondition", "bool wantsEnd(@CPlatform)"));
  EXPECT_TRUE(level_actor_properties::set(block, "loop", "1"));
  EXPECT_TRUE(level_actor_properties::set(block, "forwardMovementRate", "2.5"));
  EXPECT_FALSE(level_actor_properties::set(block, "noSuchKey", "1"));
  CPlatform platform;
  // Parses the untouched default pairs along with the changed ones, so default text has to be
  // readable as well as writable.
  for (const SLevelPair& pair : block) {
    String error;
    EXPECT_TRUE(parse(platform, pair, error)) << pair.first << ": " << error.c_str();
  }
  EXPECT_EQ(platform.getPath(), path);
  EXPECT_STREQ(platform.toEndCondition.getFunctionName(), "bool wantsEnd(@CPlatform)");
  EXPECT_EQ(platform.loop, 1);
  // 2.5 has an exact binary form, so plain equality holds.
  EXPECT_EQ(platform.forwardMovementRate, 2.5f);
  EXPECT_EQ(formatted(platform, "hPathActor"), "path");
  setEntityActorNaming(saved);
}

}  // namespace
