/*
 * Drives a test actor class through the actor base's behaviour: defaults, bounds, properties,
 * setup, lists, frames of reference, script events and the saved state. Tests run on a shared
 * fixture whose host stands for the game: it holds the level's actors, the frame number,
 * registrations and pending deletions. Event tests bind native handlers that copy their arguments
 * into file-level variables, which a test resets before firing. Saved-state tests build or compare
 * the 128 bytes through a writer of their own, so a layout change in the actor code shows up here.
 * Tests that alter class-wide switches put them back before they end.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "actors/actor_script.h"
#include "actors/actor_test_support.h"
#include "base/io/memory_stream.h"
#include "base/text/property_reader.h"
#include "base/text/property_writer.h"
#include "base/core/str_list.h"
#include "entity/entity_class.h"
#include "script/event_command.h"

namespace {

using ActorBase = CActorTest;

// A saved state written field by field, little-endian, as the layout says.
struct SStateWriter {
  // Starts as all zeros, so a test writes just the fields it cares about: an untouched name reads
  // as empty and an untouched placement as the origin with no rotation.
  uint8_t bytes[kActorBaseStateSize] = {};
  // Shifts the bytes out by hand, so the result does not depend on the machine's byte order.
  // 0x78A123 at offset 0 gives 23 A1 78 00.
  void word(int32_t offset, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Stores the bit pattern, not a converted integer: 1.0f is 0x3F800000 and lands as 00 00 80 3F.
  void real(int32_t offset, float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    word(offset, v);
  }
  // Copies no terminator and checks no length. The zeroed buffer ends the name, so the text must
  // be at most 31 characters and its field must not have been filled before.
  void name(int32_t offset, const char* text) { memcpy(bytes + offset, text, strlen(text)); }
};

}  // namespace

TEST_F(ActorBase, ANewActorHasTheDocumentedDefaults) {
  CTestActor* actor = makeActor("a");
  EXPECT_EQ(actor->getCreateStatus(), 0x78A123u);
  EXPECT_EQ(actor->getBounds().min, CVector(-4, 0, -4));
  EXPECT_EQ(actor->getBounds().max, CVector(4, 8, 4));
  EXPECT_EQ(actor->getPriority(), 100);
  EXPECT_EQ(actor->getProcessRadius(), 250.0f);
  EXPECT_EQ(actor->getFlags(), 9u);
  EXPECT_EQ(actor->getSetupState(), 0);
  EXPECT_EQ(actor->getBspNode(), -1);
  EXPECT_EQ(actor->getRoom(), -1);
  EXPECT_EQ(actor->getVisibleFrame(), 5000 - 999);
  // The default box is 8 units along each axis, so its diagonal is sqrt(64 + 64 + 64) = sqrt(192),
  // and the radius is half of that, about 6.93.
  EXPECT_FLOAT_EQ(actor->getBoundingSphereRadius(), std::sqrt(192.0f) * 0.5f);
  CVector centre;
  actor->getBoundsCenter(centre);
  // Midpoint of (-4, 0, -4) and (4, 8, 4) for an actor placed at the origin.
  EXPECT_EQ(centre, CVector(0, 4, 0));
  EXPECT_STREQ(actor->getCarryTagName(0), "unknown");
  EXPECT_STREQ(actor->getCarryTagName(1), "unknown");
  EXPECT_EQ(actor->getPlayerIndex(), -1);
  EXPECT_EQ(actor->getStateSize(), 128);
  EXPECT_STREQ(actor->getDamageFilterEvent().getFunctionName(), "");
  // Two 4-byte words, the actor reference at offset 0 and the damage record at offset 4, which is
  // how recordHurt reads them.
  EXPECT_EQ(actor->getDamageFilterEvent().getFrameSize(), 8);
  EXPECT_EQ(CActorBase::s_classType.getCurrentVersion(), 8u);
  EXPECT_TRUE(CActorBase::s_classType.isAbstract());
}

TEST_F(ActorBase, SetBoundsWidensAFlatAxisToExactlyOneHundredthAboutItsCentre) {
  CTestActor* actor = makeActor("a");
  actor->setBounds(CBoundingBox(CVector(-1, 5, -2), CVector(1, 5, 2)));
  // At a height of 5 a float resolves about 5e-7, so the width is 0.01 to
  // within that.
  EXPECT_NEAR(actor->getBounds().max.y - actor->getBounds().min.y, 0.01f, 1e-6f);
  // The widening goes equally both ways, so the middle stays at 5.
  EXPECT_NEAR((actor->getBounds().max.y + actor->getBounds().min.y) * 0.5f, 5.0f, 1e-6f);
  // About zero the result can be compared exactly: the faces are -0.005f and 0.005f, and doubling
  // a float loses nothing, so the difference is 0.01f to the bit.
  actor->setBounds(CBoundingBox(CVector(-1, 0, -2), CVector(1, 0, 2)));
  EXPECT_EQ(actor->getBounds().min.y, -0.005f);
  EXPECT_EQ(actor->getBounds().max.y - actor->getBounds().min.y, 0.01f);
  // Axes that already have a width keep their limits.
  EXPECT_EQ(actor->getBounds().min.x, -1.0f);
  EXPECT_EQ(actor->getBounds().max.z, 2.0f);
}

TEST_F(ActorBase, TheBoundsCentreFollowsPositionAndRotation) {
  CTestActor* actor = makeActor("a", CVector(10, 0, 0));
  actor->setBounds(CBoundingBox(CVector(0, 0, 1), CVector(0, 0, 3)));  // centre (0, 0, 2) in the actor's frame
  const CEulerAngles yaw90(0.0f, kMathHalfPi, 0.0f);
  // A null position leaves the actor where it is and changes only the orientation.
  actor->moveToEuler(nullptr, &yaw90);
  CVector centre;
  actor->getBoundsCenter(centre);
  // The local centre (0, 0, 2) turns to (2, 0, 0), and adding the position (10, 0, 0) gives 12.
  EXPECT_VEC_NEAR(centre, CVector(12, 0, 0), 1e-5f);  // forward turned to +x
}

TEST_F(ActorBase, PropertiesAreRegisteredInOrder) {
  struct SExpected {
    const char* key;
    int32_t type;
    bool replicated;
  };
  const SExpected expected[] = {
      {"name", eEntityMember_CharArray, false},        {"levelSection", eEntityMember_Int, false},
      {"createStatus", eEntityMember_Int, false},      {"pos", eEntityMember_Vector, true},
      {"orient", eEntityMember_EulerAngles, true},     {"CActorBase_CRPC_warpTo", eEntityMember_RemoteCall, true},
      {"processRadius", eEntityMember_Float, false},   {"damageFilterEvent", eEntityMember_EventCommand, false},
      {"restOnActorValid", eEntityMember_Bool, false},
  };
  CEntityClassType& entry = CActorBase::s_classType;
  // An assertion that ends the test, since the loop below would otherwise ask for members that may
  // not exist.
  ASSERT_EQ(entry.getMemberCount(), 9);
  for (int32_t i = 0; i < 9; ++i) {
    const SEntityMember* member = entry.getMember(i);
    EXPECT_STREQ(member->key, expected[i].key) << i;
    EXPECT_EQ(member->type, expected[i].type) << i;
    EXPECT_EQ((member->flags & kEntityMemberReplicated) != 0, expected[i].replicated) << i;
  }
  // Room for 31 characters and the terminating zero, the same size as a name field in the saved
  // state.
  EXPECT_EQ(entry.getMember(0)->size, 32);
  // This flag is why levelSection can be read from a property block yet is absent when the block
  // is written back.
  EXPECT_NE(entry.getMember(1)->flags & kEntityMemberNotSaved, 0u);
  EXPECT_EQ(entry.getMember(5)->size, 48);
  EXPECT_NE(entry.getMember(3)->advanceHook, nullptr);
  EXPECT_NE(entry.getMember(3)->resetHook, nullptr);
  EXPECT_NE(entry.getMember(4)->updateHook, nullptr);
  // Derived classes continue from the inherited records.
  EXPECT_EQ(CTestActor::s_classType.getMemberCount(), 9);
}

TEST_F(ActorBase, CreateStatusIsReadAndWrittenAsOneOrZero) {
  struct SCase {
    const char* text;
    bool created;
    const char* written;
  };
  // Values above zero count as created and the rest as not, so "7" comes back as "1" and "-3" as
  // "0".
  const SCase cases[] = {{"0", false, "0"}, {"-3", false, "0"}, {"1", true, "1"}, {"7", true, "1"}};
  for (const SCase& c : cases) {
    CTestActor* actor = makeActor("a");
    CInStreamMemory in(c.text, static_cast<int32_t>(strlen(c.text)));
    FastString error;
    // The key differs in case from the registered "createStatus" and must still be found.
    ASSERT_TRUE(actor->parseProperty("CreateStatus", &in, error)) << error.c_str();
    FastString setupError;
    ASSERT_TRUE(actor->runSetup(setupError, nullptr)) << setupError.c_str();
    EXPECT_EQ(actor->isCreated(), c.created) << c.text;
    // Setup links an actor into the world only if it is created; -1 means it is linked nowhere.
    EXPECT_EQ(actor->getBspNode() != -1, c.created) << c.text;
    char buffer[16] = {};
    // One byte is held back from the stream, so the zeroed buffer stays terminated for the string
    // comparison.
    COutStreamMemory out(buffer, sizeof buffer - 1);
    ASSERT_TRUE(actor->formatProperty("createStatus", &out, error));
    EXPECT_STREQ(buffer, c.written) << c.text;
  }
}

TEST_F(ActorBase, RunSetupRecordsSuccessAndFailure) {
  CTestActor* good = makeActor("good");
  FastString error;
  CStrList warnings;
  EXPECT_TRUE(good->runSetup(error, &warnings));
  // The state goes from 0 before setup to 2 on success; a failure records -1.
  EXPECT_EQ(good->getSetupState(), 2);
  EXPECT_EQ(good->getBspNode(), 7);
  EXPECT_EQ(warnings.getCount(), 0);

  CTestActor* bad = makeActor("bad");
  bad->failSetup = true;
  EXPECT_FALSE(bad->runSetup(error, &warnings));
  EXPECT_STREQ(error.c_str(), "test setup refused");
  EXPECT_EQ(bad->getSetupState(), -1);
  // A refused setup replaces the default box with a cube of 6 units about the origin, so the actor
  // still has usable bounds.
  EXPECT_EQ(bad->getBounds().min, CVector(-3, -3, -3));
  EXPECT_EQ(bad->getBounds().max, CVector(3, 3, 3));
}

TEST_F(ActorBase, SetupFailsWhenTheDamageFilterEventCannotResolve) {
  CTestActor* actor = makeActor("a");
  actor->getDamageFilterEvent().setFunctionName("void nowhere(@CActor,@SDamageInfo)");
  // The switch is static and outlives this actor, so it is set back straight after the call that
  // needs it off.
  CEventBase::setTolerateMissingFunctions(false);
  FastString error;
  EXPECT_FALSE(actor->runSetup(error, nullptr));
  CEventBase::setTolerateMissingFunctions(true);
  EXPECT_STREQ(error.c_str(), "Function 'void nowhere(@CActor,@SDamageInfo)' not found");
}

TEST_F(ActorBase, ADeprecatedClassAddsAWarning) {
  CTestActor* actor = makeActor("a");
  // The flags belong to the class, not to this actor. They are saved here and restored before the
  // assertion on the count, which could leave the test early.
  const uint32_t flags = CTestActor::s_classType.getFlags();
  CTestActor::s_classType.setFlags(flags | CEntityClassType::kFlagDeprecated);
  FastString error;
  CStrList warnings;
  EXPECT_TRUE(actor->runSetup(error, &warnings));
  CTestActor::s_classType.setFlags(flags);
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_STREQ(warnings.get(0), "Actor class 'CTestActor' is deprecated.  Please find another solution.");
}

TEST_F(ActorBase, SetupOrDieTurnsAFailureIntoAFatalError) {
  CTestActor* actor = makeActor("Crate");
  actor->failSetup = true;
  // The call runs in a child process, because the fatal error ends the program. The child must
  // exit with code 1 and print text matching the pattern.
  EXPECT_EXIT(actor->setupOrDie(), ::testing::ExitedWithCode(1), "Cant' setup actor Crate.  test setup refused");
}

TEST_F(ActorBase, DisablingDeactivatesUnlinksAndDropsRestingActors) {
  CTestActor* floor = makeActor("floor");
  CTestActor* box = makeActor("box");
  FastString error;
  // Setup links the floor first; without it the node would be -1 from the start and the check
  // after disabling would prove nothing.
  ASSERT_TRUE(floor->runSetup(error, nullptr));
  floor->activate();
  box->restOn(floor, 2);
  floor->setEnabled(false);
  EXPECT_EQ(floor->getCreateStatus(), 0x6F3874Eu);
  EXPECT_EQ(floor->deactivations, 1);
  EXPECT_EQ(floor->getFlags() & kActorFlagActive, 0u);
  EXPECT_EQ(floor->getBspNode(), -1);
  // Both ends of the resting link are cleared: the box forgets its support and the floor its first
  // resting actor.
  EXPECT_EQ(box->getRestingOn(), nullptr);
  EXPECT_EQ(floor->getFirstRestingActor(), nullptr);

  floor->setEnabled(true);
  EXPECT_EQ(floor->getBspNode(), 7);
  floor->setEnabled(true);  // enabling again keeps the actor linked
  EXPECT_EQ(floor->getBspNode(), 7);
}

TEST_F(ActorBase, TheGameListAppendsAtTheEndAndUnlinksInPlace) {
  CTestActor* a = makeActor("a");
  CTestActor* b = makeActor("b");
  CTestActor* c = makeActor("c");
  CActorBase* head = nullptr;
  // The list is given by the address of its head pointer, so that appending to an empty list and
  // removing the first actor can change the head itself.
  a->appendToGameList(&head);
  b->appendToGameList(&head);
  c->appendToGameList(&head);
  ASSERT_EQ(head, a);
  EXPECT_EQ(a->getGameListNext(), b);
  EXPECT_EQ(b->getGameListNext(), c);
  b->removeFromGameList();
  EXPECT_EQ(a->getGameListNext(), c);
  b->removeFromGameList();  // in no list: nothing changes
  a->removeFromGameList();
  EXPECT_EQ(head, c);
  a->appendToGameList(&head);
  EXPECT_EQ(c->getGameListNext(), a);
  // Destroying a listed actor unlinks it.
  m_actors.erase(std::find(m_actors.begin(), m_actors.end(), c));
  // The actor leaves the fixture's list and the host's level before it is destroyed, so neither is
  // left with a dangling pointer.
  m_host.level.erase(std::find(m_host.level.begin(), m_host.level.end(), c));
  c->destroy();
  EXPECT_EQ(head, a);
  // The head is a local variable while the actor lives on after the test body, so the actor must
  // leave the list before the head goes out of scope.
  a->removeFromGameList();
}

TEST_F(ActorBase, RequestDeleteMarksTheActorAndTellsTheGame) {
  CTestActor* actor = makeActor("a");
  actor->requestDelete();
  // The request only sets a flag and notifies the host; the actor still exists and can be read
  // afterwards.
  EXPECT_NE(actor->getFlags() & kActorFlagDeleteRequested, 0u);
  EXPECT_EQ(m_host.deletionsPending, 1);
}

TEST_F(ActorBase, FramesOfReference) {
  CTestActor* actor = makeActor("a", CVector(1, 2, 3));
  const CEulerAngles yaw90(0.0f, kMathHalfPi, 0.0f);
  actor->moveToEuler(nullptr, &yaw90);
  // Forward (+z local) points along +x; right (+x local) along -z.
  EXPECT_VEC_NEAR(actor->bodyToWorld(CVector(0, 0, 1)), CVector(2, 2, 3), 1e-6f);
  // Right turns to (0, 0, -1), and adding the position (1, 2, 3) gives (1, 2, 2).
  EXPECT_VEC_NEAR(actor->bodyToWorld(CVector(1, 0, 0)), CVector(1, 2, 2), 1e-6f);
  EXPECT_VEC_NEAR(actor->worldToBody(CVector(2, 2, 3)), CVector(0, 0, 1), 1e-6f);
  // Body to inertial only rotates; the position plays no part, unlike in the world conversions
  // above.
  EXPECT_VEC_NEAR(actor->bodyToInertial(CVector(0, 0, 1)), CVector(1, 0, 0), 1e-6f);
  EXPECT_VEC_NEAR(actor->inertialToBody(CVector(1, 0, 0)), CVector(0, 0, 1), 1e-6f);
  // Inertial to world only translates: (1, 1, 1) + (1, 2, 3). The reverse subtracts, giving (0,
  // -1, -2). With no rotation involved the results are exact.
  EXPECT_EQ(actor->inertialToWorld(CVector(1, 1, 1)), CVector(2, 3, 4));
  EXPECT_EQ(actor->worldToInertial(CVector(1, 1, 1)), CVector(0, -1, -2));
  const CVector bad(NAN, 0.0f, 0.0f);
  // Input that is not finite yields the zero vector instead of spreading NaN or infinity to the
  // caller.
  EXPECT_EQ(actor->bodyToWorld(bad), CVector(0, 0, 0));
  EXPECT_EQ(actor->worldToInertial(CVector(INFINITY, 0, 0)), CVector(0, 0, 0));
}

TEST_F(ActorBase, VisibilityStampsCompareWithTheFrameNumber) {
  CTestActor* actor = makeActor("a");
  EXPECT_FALSE(actor->wasVisibleWithin(1));
  actor->markVisible();
  m_host.frame += 1;
  // The limit is inclusive: a stamp one frame old is within 1, and a stamp two frames old is
  // within 2 but not within 1.
  EXPECT_TRUE(actor->wasVisibleWithin(1));
  m_host.frame += 1;
  EXPECT_FALSE(actor->wasVisibleWithin(1));
  EXPECT_TRUE(actor->wasVisibleWithin(2));
}

TEST_F(ActorBase, ProcessRadiusIgnoresNegativeValues) {
  CTestActor* actor = makeActor("a");
  actor->setProcessRadius(-1.0f);
  EXPECT_EQ(actor->getProcessRadius(), 250.0f);
  // Zero is a legal radius; only values below it are ignored.
  actor->setProcessRadius(0.0f);
  EXPECT_EQ(actor->getProcessRadius(), 0.0f);
}

TEST_F(ActorBase, SpawnActorOfTypeNamesRegistersSetsUpAndPlaces) {
  CActorBase* spawned = spawnActorOfType("CTestActor", CVector(4, 5, 6));
  ASSERT_NE(spawned, nullptr);
  // This actor did not come from makeActor, so it is added to the fixture's list by hand.
  m_actors.push_back(spawned);
  EXPECT_STREQ(spawned->getName(), "CTestActor1");
  ASSERT_EQ(m_host.registered.size(), 1u);
  EXPECT_EQ(m_host.registered[0], spawned);
  EXPECT_EQ(spawned->getSetupState(), 2);
  EXPECT_EQ(spawned->getPosition(), CVector(4, 5, 6));

  // An abstract class and an unknown name both give null, and neither reaches the host's register,
  // whose count stays at 1.
  EXPECT_EQ(spawnActorOfType("CActorBase", CVector(0, 0, 0)), nullptr);
  EXPECT_EQ(spawnActorOfType("NoSuchClass", CVector(0, 0, 0)), nullptr);
  EXPECT_EQ(m_host.registered.size(), 1u);
}

TEST_F(ActorBase, ProcessMembersMovesANetworkCopyToItsLatestValues) {
  CTestActor* actor = makeActor("a", CVector(1, 2, 3));
  // Fills the histories with the current position, so (1, 2, 3) is the latest value known when the
  // actor is then moved away. Processing the members brings it back there.
  actor->resetNetHistories();
  const CVector elsewhere(9, 9, 9);
  actor->moveTo(&elsewhere, nullptr);
  actor->processMembers(0.033f);
  EXPECT_EQ(actor->getPosition(), CVector(1, 2, 3));
}

// ---------------------------------------------------------------- events

namespace {

// Filled by the native handlers below, which are plain functions and have no test object to write
// to. The raw words are kept so each test can resolve them itself.
uint32_t s_eventBlock[2];
int32_t s_eventCalls;

void recordHurt(CMirtoArgs& args) {
  ++s_eventCalls;
  // Arguments are addressed by byte offset in the frame, so the second one is at 4, not 1.
  s_eventBlock[0] = args.getRaw(0);
  s_eventBlock[1] = args.getRaw(4);
}

void answerWithArg(CMirtoArgs& args) {
  ++s_eventCalls;
  s_eventBlock[0] = args.getRaw(0);
  // Overwrites the second word of the frame, which the caller reads back as the event's answer.
  args.setInt(4, 42);
}

// Looks up a native's export value, which setFunction takes to bind an event directly. The
// signature is given without parameter names, although the declaration has them. Zero means no
// such export.
uint32_t nativeValue(const char* signature) {
  const SMirtoExport* e = MirtoVirtualMachine::findExport(signature);
  return e != nullptr ? static_cast<uint32_t>(e->value) : 0;
}

}  // namespace

TEST_F(ActorBase, GetHurtCallsTheDamageFilterEventOnlyWhenCreated) {
  MirtoVirtualMachine::declareNative(nullptr, "void onHurt(@CActor actor, @SDamageInfo damage)", recordHurt);
  CTestActor* actor = makeActor("a");
  actor->getDamageFilterEvent().setFunction(nativeValue("void onHurt(@CActor,@SDamageInfo)"));
  int32_t damage = 0;
  SDamageInfo* record = reinterpret_cast<SDamageInfo*>(&damage);
  s_eventCalls = 0;
  EXPECT_TRUE(actor->getHurt(record));
  ASSERT_EQ(s_eventCalls, 1);
  // Scripts receive a reference word rather than a pointer, so both arguments are turned back
  // before they are compared.
  EXPECT_EQ(getActorFromScriptRef(s_eventBlock[0]), actor);
  EXPECT_EQ(m_host.resolveDamageInfo(s_eventBlock[1]), record);

  actor->setEnabled(false);
  // A disabled actor still answers true but skips the event, so the count stays at 1.
  EXPECT_TRUE(actor->getHurt(record));
  EXPECT_EQ(s_eventCalls, 1);
}

TEST_F(ActorBase, FireEventWithArgAnswersTheResultWord) {
  MirtoVirtualMachine::declareNative(nullptr, "void answer(@CActor actor, int result)", answerWithArg);
  CTestActor* actor = makeActor("a");
  CEventCommand event("void <actor>_onAnswer(@CActor actor, int result)", 8);
  EXPECT_EQ(actor->fireEventWithArg(&event), 0);  // not bound
  event.setFunctionName("void answer(@CActor,int)");
  EXPECT_EQ(actor->fireEventWithArg(&event), 0);  // named but never resolved: still not bound
  FastString error;
  // Resolving is what binds the name to the native; setting the name alone left the answer at 0.
  ASSERT_TRUE(event.resolve(error)) << error.c_str();
  s_eventCalls = 0;
  EXPECT_EQ(actor->fireEventWithArg(&event), 42);
  EXPECT_EQ(s_eventCalls, 1);
  EXPECT_EQ(getActorFromScriptRef(s_eventBlock[0]), actor);
}

// ---------------------------------------------------------------- saved state

TEST_F(ActorBase, SaveStateWritesTheDocumentedLayout) {
  CTestActor* parent = makeActor("ParentActorWithAVeryLongNameOver31Chars");
  CTestActor* floor = makeActor("floor");
  CTestActor* actor = makeActor("a", CVector(1, 2, 3));
  // Three different values, one of them negative, reveal swapped axes or a lost sign, and each is
  // exact in binary, so the bytes can be compared.
  const CEulerAngles angles(0.25f, -0.5f, 0.75f);
  actor->moveToEuler(nullptr, &angles);
  actor->restOn(floor, 6);
  parent->attachActor(actor);
  actor->setEnabled(false);

  // Larger than the state, so a length of 128 shows that nothing extra was written.
  uint8_t bytes[200] = {};
  COutStreamMemory out(bytes, sizeof bytes);
  ASSERT_TRUE(actor->saveState(&out));
  EXPECT_EQ(out.getLength(), 128);
  SStateWriter expected;
  expected.word(0, 0x6F3874E);
  expected.real(4, 1);
  expected.real(8, 2);
  expected.real(12, 3);
  expected.real(16, 0.25f);
  expected.real(20, -0.5f);
  expected.real(24, 0.75f);
  expected.name(28, "ParentActorWithAVeryLongNameOve");  // cut to 31 characters
  expected.name(92, "");                                 // setEnabled(false) stopped the resting
  // The part number is still written although the support's name is empty. On loading it has no
  // effect, since loadState rests an actor only when a name is given.
  expected.word(124, 6);
  EXPECT_EQ(memcmp(bytes, expected.bytes, 128), 0);
}

TEST_F(ActorBase, LoadStateStopsAtTheFirstShortRead) {
  struct SCase {
    int32_t available;
    const char* error;
  };
  // Fields end at 4, 16, 28, 60, 92, 124 and 128, and each length falls inside the field named by
  // its error. With 40 bytes, for example, the 28 bytes of status and placement are read and the
  // parent's name is cut short.
  const SCase cases[] = {
      {0, "CActorBase::loadState - error reading ct"},
      {3, "CActorBase::loadState - error reading ct"},
      {10, "CActorBase::loadState - error reading p"},
      {20, "CActorBase::loadState - error reading o"},
      {40, "CActorBase::loadState - error reading attachParentName"},
      {80, "CActorBase::loadState - error reading attachedToTagName"},
      {100, "CActorBase::loadState - error reading restingOnActorName"},
      {126, "CActorBase::loadState - error reading restPart"},
  };
  SStateWriter state;
  state.word(0, 0x78A123);
  for (const SCase& c : cases) {
    // A new actor for each case, because loadState applies fields as it reads them and undoes
    // nothing on a later failure.
    CTestActor* actor = makeActor("a");
    CInStreamMemory in(state.bytes, c.available);
    FastString error;
    EXPECT_FALSE(actor->loadState(&in, error)) << c.available;
    EXPECT_STREQ(error.c_str(), c.error) << c.available;
  }
}

TEST_F(ActorBase, LoadStateRefusesAParentThatWouldCloseACycle) {
  // "a" holds "child"; a state making "a" the child of itself or of "child"
  // is a load error and leaves the tree as it was.
  CTestActor* actor = makeActor("a");
  CTestActor* child = makeActor("child");
  actor->attachActor(child);
  // The walk up from the named parent meets the actor at once for "a", and one step later for
  // "child", whose parent is "a".
  for (const char* parentName : {"a", "child"}) {
    SStateWriter state;
    state.word(0, 0x78A123);
    state.name(28, parentName);
    CInStreamMemory in(state.bytes, kActorBaseStateSize);
    FastString error;
    EXPECT_FALSE(actor->loadState(&in, error)) << parentName;
    EXPECT_STREQ(error.c_str(), "CActorBase::loadState - attachParentName names the actor or one attached to it");
    EXPECT_EQ(actor->getAttachParent(), nullptr);
    EXPECT_EQ(child->getAttachParent(), actor);
  }
}

TEST_F(ActorBase, LoadStateRefusesAPlacementOutsideTheWorldOrNotANumber) {
  struct SCase {
    int32_t offset;
    float value;
    const char* error;
  };
  // Covers values that are not finite as well as 100000, which is an ordinary number but lies
  // outside the world.
  const SCase cases[] = {
      {4, NAN, "CActorBase::loadState - invalid p"},
      {12, 100000.0f, "CActorBase::loadState - invalid p"},
      {8, -INFINITY, "CActorBase::loadState - invalid p"},
      {16, NAN, "CActorBase::loadState - invalid o"},
      {24, INFINITY, "CActorBase::loadState - invalid o"},
  };
  for (const SCase& c : cases) {
    CTestActor* actor = makeActor("a", CVector(1, 2, 3));
    SStateWriter state;
    state.word(0, 0x78A123);
    state.real(c.offset, c.value);
    CInStreamMemory in(state.bytes, kActorBaseStateSize);
    FastString error;
    EXPECT_FALSE(actor->loadState(&in, error)) << c.offset;
    EXPECT_STREQ(error.c_str(), c.error) << c.offset;
    // The state holds 0 for x in the cases that spoil another field, so a move would show. With
    // bad angles the position itself is valid, yet it is not applied either: both are checked
    // before the one move.
    EXPECT_EQ(actor->getPosition().x, 1.0f);  // not moved
  }
}

TEST_F(ActorBase, LoadStateRestoresPlacementAttachmentAndResting) {
  CTestActor* parent = makeActor("parent", CVector(10, 0, 0));
  CTestActor* floor = makeActor("floor");
  CTestActor* actor = makeActor("a");
  SStateWriter state;
  state.word(0, 0x78A123);
  state.real(4, 11);
  state.real(8, 0);
  state.real(12, 0);
  state.real(20, 0.5f);
  // The case differs from the actor's name "parent" on purpose: the lookup must find it all the
  // same. The tag field stays empty, so the actor is attached without a tag.
  state.name(28, "PARENT");
  state.name(92, "floor");
  state.word(124, 3);
  CInStreamMemory in(state.bytes, 128);
  FastString error;
  ASSERT_TRUE(actor->loadState(&in, error)) << error.c_str();
  EXPECT_TRUE(actor->isCreated());
  EXPECT_EQ(actor->getPosition(), CVector(11, 0, 0));
  EXPECT_EQ(actor->getOrient().y, 0.5f);
  EXPECT_EQ(actor->getAttachParent(), parent);
  // The parent is found by name; an attached actor does not rest.
  EXPECT_EQ(actor->getRestingOn(), nullptr);
  EXPECT_EQ(floor->getFirstRestingActor(), nullptr);

  CTestActor* loose = makeActor("loose");
  SStateWriter unattached = state;
  // Clears only the parent's name. The same record then takes the resting path, which shows that
  // the attachment alone kept the first actor from resting.
  memset(unattached.bytes + 28, 0, 32);
  CInStreamMemory in2(unattached.bytes, 128);
  ASSERT_TRUE(loose->loadState(&in2, error)) << error.c_str();
  EXPECT_EQ(loose->getRestingOn(), floor);
  EXPECT_EQ(loose->getRestPart(), 3);
}

TEST_F(ActorBase, LoadStateTerminatesNamesItReads) {
  CTestActor* actor = makeActor("a");
  SStateWriter state;
  state.word(0, 0x78A123);
  memset(state.bytes + 28, 'Q', 32);  // no terminating zero
  CInStreamMemory in(state.bytes, 128);
  FastString error;
  // The last of the 32 bytes is overwritten with the terminator, so 31 letters remain in the
  // message.
  const std::string expected = "Unable to find actor " + std::string(31, 'Q') + " to attach to actor a";
  EXPECT_EXIT(actor->loadState(&in, error), ::testing::ExitedWithCode(1), expected);
}

TEST_F(ActorBase, LoadStateOfAMissingSupportIsFatal) {
  CTestActor* actor = makeActor("a");
  SStateWriter state;
  state.word(0, 0x78A123);
  state.name(92, "ghost");
  CInStreamMemory in(state.bytes, 128);
  FastString error;
  // A support that cannot be found ends the program, whereas a short read or a bad placement comes
  // back as an error text.
  EXPECT_EXIT(actor->loadState(&in, error), ::testing::ExitedWithCode(1),
              "Unable to find actor ghost to rest actor a on");
}

TEST_F(ActorBase, APropertyBlockIsReadAndWrittenBack) {
  const std::string text =
      "<actor>\n"
      "\tname = Crate\n"
      "\tlevelSection = 3\n"
      "\tcreateStatus = 0\n"
      "\tpos = 1, 2, 3\n"
      "\torient = 90, 0, 0\n"
      "\tprocessRadius = 40\n"
      "\trestOnActorValid = 0\n"
      "</actor>\n";
  // Created without a name; the block's name property supplies it.
  CTestActor* actor = makeActor("");
  CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
  CReader reader(&in);
  FastString error;
  ASSERT_TRUE(reader.readBlockStart("actor", error)) << error.c_str();
  ASSERT_TRUE(actor->readProperties(&reader, error)) << error.c_str();
  ASSERT_TRUE(actor->runSetup(error, nullptr)) << error.c_str();
  EXPECT_STREQ(actor->getName(), "Crate");
  EXPECT_EQ(actor->getLevelSection(), 3);
  EXPECT_FALSE(actor->isCreated());
  EXPECT_EQ(actor->getPosition(), CVector(1, 2, 3));
  // The text gives angles in degrees with yaw first, so "90, 0, 0" becomes half pi in y.
  EXPECT_FLOAT_EQ(actor->getOrient().y, kMathHalfPi);
  EXPECT_EQ(actor->getProcessRadius(), 40.0f);
  EXPECT_FALSE(actor->isRestOnActorValid());

  COutStreamMemory out;
  {
    CWriter writer(&out);
    ASSERT_TRUE(writer.beginBlock("actor", error));
    ASSERT_TRUE(actor->writeProperties(&writer, error)) << error.c_str();
    ASSERT_TRUE(writer.endBlock(error));
  }
  // Differs from the input in two lines: levelSection is gone, as it is marked not saved, and
  // damageFilterEvent appears with its empty value although the input left it out. The order is
  // that of registration.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength())),
            "<actor>\n"
            "\tname = Crate\n"
            "\tcreateStatus = 0\n"
            "\tpos = 1, 2, 3\n"
            "\torient = 90, 0, 0\n"
            "\tprocessRadius = 40\n"
            "\tdamageFilterEvent = \"\"\n"
            "\trestOnActorValid = 0\n"
            "</actor>\n");
}
