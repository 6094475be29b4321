/*
 * Checks the script-facing actor methods by running small assembled programs against them.
 * callProgram writes the source for one native call, load turns it into a program, and the test
 * fills data words with the arguments before run executes f. A run answers 1 on success and -10
 * with an error text when a native reports an error; results are read back from the data words.
 * The spawning test carries its own source because it makes two calls.
 */
#include <string>

#include "actors/actor_script.h"
#include "actors/actor_test_support.h"

namespace {

using ActorScriptMethods = CActorTest;

// A program whose f() calls one native with the block at fp + 8; the block
// is filled from data words 0, 4, 8, ... (count words) first, and the first
// four result words are copied back to data words 100 to 112.
std::string callProgram(const std::string& signature, int32_t words) {
  std::string body = ".data 256\n.export C \"void f()\" f\nf:\n";
  // With words at 2, data words 0 and 4 go to fp + 8 and fp + 12. Arguments must stay within 25
  // words, or they would run into the result area at byte 100; the longest block here has 7.
  for (int32_t i = 0; i < words; ++i) {
    body += " MOV [" + std::to_string(8 + 4 * i) + "], @D\"__t_data\"+" + std::to_string(4 * i) + "\n";
  }
  body += " CALL %N\"" + signature + "\", z, #8\n";
  for (int32_t i = 0; i < 4; ++i) {
    body += " MOV @D\"__t_data\"+" + std::to_string(100 + 4 * i) + ", [" + std::to_string(8 + 4 * i) + "]\n";
  }
  body += " RET\n";
  return body;
}

float asFloat(uint32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

TEST_F(ActorScriptMethods, EveryMethodReportsANullObject) {
  struct SCase {
    const char* signature;
    const char* name;
  };
  // The second column is the name in the error text, which for some methods carries a mirto_
  // prefix that the script signature lacks.
  const SCase cases[] = {
      {"bool CActor::isEnabled{@CActor}()", "isEnabled"},
      {"bool CActor::wasVisible{@CActor}()", "mirto_wasVisible"},
      {"int CActor::startTrackedEffect{@CActor}(string)", "startTrackedEffect"},
      {"void CActor::setDamageFilterEvent{@CActor}((void(@CActor,@SDamageInfo)))", "setDamageFilterEvent"},
      {"void CActor::enable{@CActor}(bool)", "enable"},
      {"void CActor::warpTo{@CActor}(Vector,Vector)", "mirto_warpTo"},
      {"void CActor::warpToActor{@CActor}(@CActor)", "warpToActor"},
      {"Vector CActor::getPos{@CActor}()", "mirto_getPos"},
      {"Vector CActor::getOrient{@CActor}()", "mirto_getOrient"},
      {"Vector CActor::b2w{@CActor}(Vector)", "mirto_b2w"},
      {"Vector CActor::w2b{@CActor}(Vector)", "mirto_w2b"},
      {"Vector CActor::b2i{@CActor}(Vector)", "mirto_b2i"},
      {"Vector CActor::i2b{@CActor}(Vector)", "mirto_i2b"},
      {"Vector CActor::i2w{@CActor}(Vector)", "mirto_i2w"},
      {"Vector CActor::w2i{@CActor}(Vector)", "mirto_w2i"},
      {"vector CActor::getBoundsCenter{@CActor}()", "getBoundsCenter"},
      {"float CActor::getBoundingSphereRadius{@CActor}()", "getBoundingSphereRadius"},
      {"@CRoom CActor::mirto_getRoom{@CActor}()", "mirto_getRoom"},
      {"void CActor::attachToActor{@CActor}(@CActor)", "attachToActor"},
      {"void CActor::attachToActorTag{@CActor}(@CActor,string,bool)", "attachToActorTag"},
      {"void CActor::detachMe{@CActor}()", "detachMe"},
      {"@CActor CActor::getAttachParent{@CActor}()", "getAttachParent"},
      {"@CActor CActor::getFirstAttachedChild{@CActor}()", "getFirstAttachedChild"},
      {"@CActor CActor::getNextAttachedSibling{@CActor}()", "getNextAttachedSibling"},
      {"@CActor CActor::whoIsCarryingMe{@CActor}()", "whoIsCarryingMe"},
      {"bool CActor::isOfType{@CActor}(String)", "mirto_isOfType"},
      {"bool CActor::isHidden{@CActor}()", "isHidden"},
      {"string CActor::getName{@CActor}()", "getName"},
      {"vector CActor::getInertialVelocity{@CActor}()", "getInertialVelocity"},
      {"vector CActor::getBodyVelocity{@CActor}()", "getBodyVelocity"},
      {"void CActor::getHurt{@CActor}(@SDamageInfo)", "mirto_getHurt"},
      {"void CActor::positionAttachedActors{@CActor}()", "positionAttachedActors"},
      {"int CActor::startSfxTracked{@CActor}(string)", "startSfxTracked"},
      {"void CActor::setProcessRadius{@CActor}(float)", "setProcessRadius"},
  };
  for (const SCase& c : cases) {
    // Looked up first, so a native that was not declared is named by its signature instead of
    // showing up as a failed load.
    ASSERT_NE(MirtoVirtualMachine::findExport(c.signature), nullptr) << c.signature;
    // With no words to copy the program stores no arguments, so the object reference in the block
    // is expected to resolve to no actor.
    MirtoProgram* p = load("t", callProgram(c.signature, 0));
    ASSERT_NE(p, nullptr);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), -10) << c.signature;
    const std::string expected = std::string("CActorBase::") + c.name + " - called on NULL object";
    EXPECT_STREQ(error.c_str(), expected.c_str());
    // Each pass loads its program under the same name t, so the previous one is removed before the
    // next.
    MirtoVirtualMachine::unloadPrograms();
  }
}

TEST_F(ActorScriptMethods, IsEnabledAndGetPosAnswerForAnActor) {
  CTestActor* actor = makeActor("a", CVector(1, 2, 3));
  MirtoProgram* p = load("t", callProgram("bool CActor::isEnabled{@CActor}()", 2));
  ASSERT_NE(p, nullptr);
  setDataWord(p, 4, getActorScriptRef(actor));
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  // Only the low byte is compared, so the test does not depend on the other three bytes of the
  // slot.
  EXPECT_EQ(dataWord(p, 100) & 0xFF, 1u);
  MirtoVirtualMachine::unloadPrograms();

  p = load("t", callProgram("Vector CActor::getPos{@CActor}()", 4));
  ASSERT_NE(p, nullptr);
  // The Vector result takes words 0 to 8, which moves the object reference to 12, where isEnabled
  // had it at 4.
  setDataWord(p, 12, getActorScriptRef(actor));
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(asFloat(dataWord(p, 100)), 1.0f);
  EXPECT_EQ(asFloat(dataWord(p, 104)), 2.0f);
  EXPECT_EQ(asFloat(dataWord(p, 108)), 3.0f);
}

TEST_F(ActorScriptMethods, WarpToActorWithANullDestinationMovesNothing) {
  CTestActor* actor = makeActor("a", CVector(1, 2, 3));
  MirtoProgram* p = load("t", callProgram("void CActor::warpToActor{@CActor}(@CActor)", 2));
  ASSERT_NE(p, nullptr);
  setDataWord(p, 0, getActorScriptRef(actor));
  FastString error;
  // Data word 4 has not been set yet, so the destination is null on this first run; the second run
  // reuses the same program with the word filled in.
  EXPECT_EQ(run("void f()", {}, error), -10);
  EXPECT_STREQ(error.c_str(), "CActor::warpToActor - passed a NULL destActor");
  EXPECT_EQ(actor->getPosition(), CVector(1, 2, 3));

  CTestActor* destination = makeActor("d", CVector(4, 5, 6));
  const CEulerAngles yaw(0.0f, 1.0f, 0.0f);
  // Turning the destination lets the second run show that the orientation is taken over along with
  // the position.
  destination->moveToEuler(nullptr, &yaw);
  setDataWord(p, 4, getActorScriptRef(destination));
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(actor->getPosition(), CVector(4, 5, 6));
  EXPECT_EQ(actor->getOrient(), yaw);
}

TEST_F(ActorScriptMethods, WarpToTakesTheAnglesAsGiven) {
  CTestActor* actor = makeActor("a");
  MirtoProgram* p = load("t", callProgram("void CActor::warpTo{@CActor}(Vector,Vector)", 7));
  ASSERT_NE(p, nullptr);
  setDataWord(p, 0, getActorScriptRef(actor));
  const float values[6] = {7, 8, 9, 0.1f, 0.2f, 0.3f};
  // The position lands in words 4 to 12 and the angles in 16 to 24; for i = 3 the offset is 4 + 12
  // = 16, which receives 0.1.
  for (int32_t i = 0; i < 6; ++i) setDataFloat(p, 4 + 4 * i, values[i]);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(actor->getPosition(), CVector(7, 8, 9));
  EXPECT_EQ(actor->getOrient(), CEulerAngles(0.1f, 0.2f, 0.3f));
}

TEST_F(ActorScriptMethods, GetHurtWithANullRecordIsReported) {
  CTestActor* actor = makeActor("a");
  MirtoProgram* p = load("t", callProgram("void CActor::getHurt{@CActor}(@SDamageInfo)", 2));
  ASSERT_NE(p, nullptr);
  setDataWord(p, 0, getActorScriptRef(actor));
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), -10);
  EXPECT_STREQ(error.c_str(), "CActor::getHurt - called on a NULL object");
}

TEST_F(ActorScriptMethods, AttachToActorTagWithANullParentDetaches) {
  CTestActor* parent = makeActor("parent");
  CTestActor* actor = makeActor("a");
  parent->attachActor(actor);
  MirtoProgram* p = load("t", callProgram("void CActor::attachToActorTag{@CActor}(@CActor,string,bool)", 4));
  ASSERT_NE(p, nullptr);
  setDataWord(p, 0, getActorScriptRef(actor));
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(actor->getAttachParent(), nullptr);
}

TEST_F(ActorScriptMethods, CreateActorOfTypeAnswersNullForAnAbstractClass) {
  // Both calls use the block at fp + 8: result at 8, class name at 12, position at 16 to 24. The
  // second call replaces only the name and relies on the position still being in place. The
  // references are saved in data words 20 and 24, clear of the string words at 0 and 4.
  MirtoProgram* p = load("t", R"asm(
.data 64
.string "CActorBase"
.string "CTestActor"
.export C "void f()" f
f:
  MOVS [12], @D"__t_data"+0
  MOV [16], %1.0
  MOV [20], %2.0
  MOV [24], %3.0
  CALL %N"@CActor createActorOfType(string,vector)", z, #8
  MOV @D"__t_data"+20, [8]
  MOVS [12], @D"__t_data"+4
  CALL %N"@CActor createActorOfType(string,vector)", z, #8
  MOV @D"__t_data"+24, [8]
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(dataWord(p, 20), 0u);
  CActorBase* created = getActorFromScriptRef(dataWord(p, 24));
  ASSERT_NE(created, nullptr);
  // The spawned actor did not come from makeActor, so it is entered here for TearDown to delete.
  m_actors.push_back(created);
  EXPECT_EQ(created->getPosition(), CVector(1, 2, 3));
  EXPECT_TRUE(CEntity::isOfType(created, "CTestActor"));
}

TEST_F(ActorScriptMethods, ADestroyedActorIsNoLongerReachable) {
  // Made with new and kept out of m_actors, since destroy ends its life and TearDown would delete
  // it a second time. After destroy only the reference may be used, not the pointer.
  CTestActor* actor = new CTestActor();
  const uint32_t ref = getActorScriptRef(actor);
  EXPECT_EQ(getActorFromScriptRef(ref), actor);
  actor->destroy();
  EXPECT_EQ(getActorFromScriptRef(ref), nullptr);
}
