// The script methods of the trigger, wind actor, spinner, sign, light bulb
// and effect emitter called on a null object: each reports its own text
// through the native-error channel and does nothing else.

#include <string>
#include <vector>

#include "level_actors/scene_actor_fixture.h"
#include "level_actors/trigger.h"
#include "level_actors/wind_actor.h"

namespace {

// CTrigger and CWindActor are registered after the base set-up, so that their script methods can
// be found by class name and declaration.
class NullObjectTextsTest : public LevelActorSceneTest {
 protected:
  void SetUp() override {
    LevelActorSceneTest::SetUp();
    CTrigger::registerClass();
    CWindActor::registerClass();
  }
};

// Calls each method straight through its native binding with a zero object word. The check reads
// the reported text, so a missing null check or a changed message shows up as a mismatch.
TEST_F(NullObjectTextsTest, EveryMethodReportsItsTextAsWritten) {
  // Blocks of zero words: the return slot (when there is one), a null
  // object and zero arguments.
  const struct {
    const char* className;
    const char* declaration;
    // The size follows the signature, and a vector takes three words. getAxisOfRotation() has
    // three return words and the object, four in all; setAxisOfRotation() has the object and three
    // argument words, also four; start() has only the object.
    std::vector<uint32_t> block;
    // Kept apart from the declaration because the two can differ: deleteAllActorsInside reports
    // itself as deleteActorsInsideMe, and setMaxHitPoints carries a mirto_ prefix. These strings
    // are matched exactly.
    const char* text;
  } cases[] = {
      {"CTrigger", "bool containsActor(@CActor actorToTest = NULL)", {0, 0, 0},
       "CTrigger::containsActor - called on NULL object"},
      {"CTrigger", "void deleteAllActorsInside(String classes)", {0, 0},
       "CTrigger::deleteActorsInsideMe - called on NULL object"},
      {"CTrigger", "void enableActorsInsideMe(String classes)", {0, 0},
       "CTrigger::enableActorsInsideMe - called on NULL object"},
      {"CTrigger", "void enableActorsInsideMeNameFilter(String classes, String actorNameFilter)", {0, 0, 0},
       "CTrigger::enableActorsInsideMeNameFilter - called on NULL object"},
      {"CTrigger", "void setMaxHitPoints(float newMaxHitPoints)", {0, 0},
       "CTrigger::mirto_setMaxHitPoints - called on NULL object"},
      {"CWindActor", "void setHeading(float angle)", {0, 0}, "CWindActor::setHeading - called on NULL object"},
      {"CWindActor", "void setPitch(float angle)", {0, 0}, "CWindActor::setPitch - called on NULL object"},
      {"CWindActor", "void setMagnitudeMax(float mag)", {0, 0},
       "CWindActor::setMagnitudeMax - called on NULL object"},
      {"CWindActor", "void setMagnitudeMin(float mag)", {0, 0},
       "CWindActor::setMagnitudeMin - called on NULL object"},
      {"CSpinner", "float getRPM()", {0, 0}, "CSpinner::getRPM - called on NULL object"},
      {"CSpinner", "void setRPM(float rpm)", {0, 0}, "CSpinner::setRPM - called on NULL object"},
      {"CSpinner", "vector getAxisOfRotation()", {0, 0, 0, 0},
       "CSpinner::getAxisOfRotation - called on NULL object"},
      {"CSpinner", "void setAxisOfRotation(vector axis)", {0, 0, 0, 0},
       "CSpinner::setAxisOfRotation - called on NULL object"},
      {"CSpinner", "void enableSpin(bool enable)", {0, 0}, "CSpinner::enableSpin - called on NULL object"},
      {"CSign", "string getMessage()", {0, 0}, "CSign::getMessage - called on NULL object"},
      {"CSign", "void setMessage(string text)", {0, 0}, "CSign::setMessage - called on NULL object"},
      {"CLiteBulb", "void activate(bool flag)", {0, 0}, "CLiteBulb::activate - called on NULL object"},
      {"CEmitter", "void start()", {0}, "CEmitter::start - called on NULL object"},
      {"CEmitter", "void kill()", {0}, "CEmitter::kill - called on NULL object"},
      {"CEmitter", "void release()", {0}, "CEmitter::release - called on NULL object"},
  };
  for (const auto& c : cases) {
    // Names the declaration in a failure, since all cases share the same check.
    SCOPED_TRACE(c.declaration);
    bool called = false;
    callNativeWords(c.className, c.declaration, c.block, &called);
    // No two cases expect the same text, so a message left over from an earlier call could not
    // satisfy a later one.
    EXPECT_EQ(takeNativeErrorText(), c.text);
  }
}

}  // namespace
