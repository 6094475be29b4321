// Tests of the character's properties and script methods: the registered
// members and methods in their order, the null-object texts, the carried
// actor keys, the property round trip, the walk record's script layout and
// the commands handed to the controller.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "base/io/memory_stream.h"
#include "base/text/property_reader.h"
#include "base/text/property_writer.h"
#include "characters/character_fixture.h"
#include "base/core/str_list.h"
#include "cib_writer.h"
#include "entity/property_members.h"
#include "script/script_value.h"
#include "script/script_vm.h"

namespace {

using CharacterScriptTest = CCharacterGameTest;

// Copies the bits and does not convert the number: a native's block is made of 32-bit words, so
// 1.0f has to travel as 0x3F800000. A plain cast would hand over the integer 1.
uint32_t floatWord(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The reverse of floatWord, used on result words and on record words that hold a float. The bits
// are copied with memcpy because reading them through a cast pointer would break the aliasing
// rules.
float wordFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

/// The name of a canonical native signature: after "::", up to '{' or '('.
std::string methodName(const std::string& signature) {
  const size_t start = signature.find("::");
  if (start == std::string::npos) return {};
  // The search starts at the "::", so a bracket earlier in the text cannot end the name too soon.
  const size_t end = signature.find_first_of("{(", start);
  // For a text such as "int CCharacter::isDead()" start is 14 and end is 22, so six characters
  // from 16 on give "isDead". With no bracket end is npos, the length becomes huge, and substr
  // stops at the end of the text.
  return signature.substr(start + 2, end - start - 2);
}

/// The function value of the native of class owner named name.
uint32_t nativeOf(const std::string& owner, const std::string& name) {
  // Index 0 is skipped, and 0 is also not returned for a match, which leaves it free to mean that
  // nothing was found.
  for (int32_t i = 1; i < MirtoVirtualMachine::getNativeCount(); ++i) {
    const std::string sig = MirtoVirtualMachine::getNativeSignature(i);
    // The space in front of the owner keeps a longer class name that merely ends in the same
    // letters from matching. The first match wins.
    if (sig.find(" " + owner + "::") != std::string::npos && methodName(sig) == name)
      return kMirtoNativeFunctionBase + static_cast<uint32_t>(i);
  }
  return 0;
}

/// Calls a CCharacter native with the given words (the rest of its block
/// zero); the block afterwards.
std::vector<uint32_t> call(const std::string& name, std::vector<uint32_t> words, String* error = nullptr) {
  // The lookup is by name on each call, so the tests do not depend on a native's index. A name
  // that is not found is recorded as a failure, but the function still goes on.
  const uint32_t value = nativeOf("CCharacter", name);
  EXPECT_NE(value, 0u) << name;
  const int32_t size = MirtoVirtualMachine::getNativeBlockSize(value);
  // One word more than the block needs keeps data() valid even for a block of size 0. A block of
  // 12 bytes gives 4 words. Words passed beyond that count are cut off here, so a test must not
  // pass more than the method takes.
  words.resize(static_cast<size_t>(size / 4) + 1, 0);
  MirtoVirtualMachine::callNative(value, reinterpret_cast<uint8_t*>(words.data()), size);
  String text;
  // The text is fetched after the call even when the caller did not ask for it. Without an error
  // pointer it is dropped, so such a test notices a refused call only through its later checks.
  MirtoVirtualMachine::takeNativeError(text);
  if (error != nullptr) *error = text;
  return words;
}

// Formats one property into memory and returns the bytes as a string. A failure is recorded with
// its key, and whatever was written until then is still returned.
std::string formatted(CEntity* entity, const char* key) {
  COutStreamMemory out;
  FastString error;
  EXPECT_TRUE(entity->formatProperty(key, &out, error)) << key << " " << error.c_str();
  // The length comes from the stream's position, since the written bytes are not relied on to end
  // with a zero.
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.tell()));
}

// The common cast of the script tests: two characters, so that a name can already be taken, and a
// prop to carry, follow and look at. Tests that need properties add them to actors[0], which is
// "Sample", before they open the level.
SLevelDescription scriptLevel() {
  SLevelDescription level;
  level.setName = "lake";
  level.actors = {{"Sample", "CSampleCharacter", {}}, {"Other", "CSampleCharacter", {}}, {"Box", "CTestProp", {}}};
  return level;
}

}  // namespace

TEST_F(CharacterScriptTest, PropertiesFollowTheActorsInTheirOrderWithTheirDefaults) {
  CEntityClassType& entry = CCharacter::s_classType;
  // The inherited members come first, so the character's own start at this index. Taking the count
  // from the base class keeps the test valid when the base gains a member.
  const int32_t inherited = CActor::s_classType.getMemberCount();
  // This has to stop the test on a mismatch, because the loop below indexes exactly eight members
  // past the inherited ones.
  ASSERT_EQ(entry.getMemberCount(), inherited + 8);
  const struct {
    const char* key;
    int32_t type;
    const char* value;  ///< formatted default, null for none
  } expected[] = {
      {"charInfoFilename", eEntityMember_String, ""},   {"hitPoints", eEntityMember_Float, "100"},
      {"maxHitPoints", eEntityMember_Float, "100"},     {"invulnerableFlag", eEntityMember_Int, "0"},
      {"deathEvent", eEntityMember_EventCommand, ""},   {"requestDialogEvent", eEntityMember_EventCommand, ""},
      {"spawnType", eEntityMember_Int, "2"},            {"modelNetData", eEntityMember_NetworkHistory, nullptr},
  };
  CSampleCharacter fresh;
  for (int32_t i = 0; i < 8; ++i) {
    const SEntityMember* m = entry.getMember(inherited + i);
    EXPECT_STREQ(m->key, expected[i].key);
    EXPECT_EQ(m->type, expected[i].type) << m->key;
    // A null value marks a member that is checked for key and type but never formatted. An empty
    // string is different: it demands that the default is formatted as empty text.
    if (expected[i].value != nullptr) {
      EXPECT_EQ(formatted(&fresh, m->key), expected[i].value) << m->key;
    }
  }
  // The variant name is not among the eight registered members, so its default is read from the
  // field directly.
  EXPECT_EQ(fresh.charInfoVariantName, String("Random"));
}

TEST_F(CharacterScriptTest, MethodsStructureAndEnumerationsAreDeclaredInOrder) {
  std::vector<std::string> names;
  // Walks the natives in index order and keeps those of the two owners in one list. That makes
  // their relative order part of the check: the record's constructor has to come right before
  // beginWalkTo.
  for (int32_t i = 1; i < MirtoVirtualMachine::getNativeCount(); ++i) {
    const std::string sig = MirtoVirtualMachine::getNativeSignature(i);
    if (sig.find(" CCharacter::") != std::string::npos) names.push_back(methodName(sig));
    if (sig.find(" SScriptWalkInfo::") != std::string::npos) names.push_back("SScriptWalkInfo." + methodName(sig));
  }
  // Adding, removing or moving a native of either owner changes the collected list and needs the
  // same change here.
  const std::vector<std::string> expected = {
      "setScriptAnimationControl", "setAnimation", "setDefaultAnimation", "getAnimationLength",
      "startSyncingAnimation", "stopSyncingAnimation", "warpToStartPosAndOrientForSyncing",
      "SScriptWalkInfo.constructor", "beginWalkTo", "queueWalkTo", "setFollowSplineInfo", "lookAt", "canSeeActor",
      "isPlayingTurnAni", "startTalking", "isTalking", "stopTalking", "setVictim", "setVictimDisable",
      "setVictimDefault", "setInvulnerableFlag", "restoreHitPointsToMax", "getHitPoints", "getMaxHitPoints",
      "setHitPoints", "setMaxHitPoints", "getHitPointsPct", "isDead", "setDeathEvent", "pickup", "setFollowActor",
      "clearFollowActor", "setNewSpawnName", "startControllingActor", "stopControllingActor", "setSimEnable",
      "setSightRange", "setAwareRange", "setAggressiveRange", "setAwareTime", "setHorConstraint",
      "setVertConstraintMin", "setVertConstraintMax", "freezeAI", "setScriptAiControl", "setCommandIdle",
      "setCommandGoToPoint", "setCommandFollowActor", "clearCommand"};
  EXPECT_EQ(names, expected);

  // Scripts reserve the walk record by this exported size while the C++ side uses the constant, so
  // the two have to agree.
  const SMirtoExport* size = MirtoVirtualMachine::findExport("sizeof(SScriptWalkInfo)");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->value, kScriptWalkInfoSize);
  const struct {
    const char* text;
    int32_t value;
  } symbols[] = {
      {"EInvSlot HAND_RIGHT", 0},          {"EInvSlot HAND_LEFT", 1},
      {"ECommandPosture eCommandPostureStand", 0}, {"ECommandPosture eCommandPostureCrouch", 1},
      {"ECommandPosture eCommandPostureProne", 2},
  };
  // Each symbol is looked up by its type and name together, joined by one space, and the numbers
  // are those a script compiles against.
  for (const auto& s : symbols) {
    const SMirtoExport* e = MirtoVirtualMachine::findExport(s.text);
    ASSERT_NE(e, nullptr) << s.text;
    EXPECT_EQ(e->value, s.value) << s.text;
  }
}

TEST_F(CharacterScriptTest, EveryMethodOnANullObjectReportsItsText) {
  const struct {
    const char* method;
    const char* text;
  } cases[] = {
      {"setScriptAnimationControl", "CCharacter::setScriptAnimationControl - called on a NULL object"},
      {"setAnimation", "CCharacter::setAnimation - called on a NULL object"},
      {"setDefaultAnimation", "CCharacter::setDefaultAnimation - called on a NULL object"},
      {"getAnimationLength", "CCharacter::getAnimationLength - called on a NULL object"},
      {"startSyncingAnimation", "CCharacter::startSyncingAnimation - called on a NULL object"},
      {"stopSyncingAnimation", "CCharacter::stopSyncingAnimation - called on a NULL object"},
      {"warpToStartPosAndOrientForSyncing",
       "CCharacter::warpToStartPosAndOrientForSyncing - called on a NULL object"},
      {"beginWalkTo", "CCharacter::beginWalkTo - called on a NULL object"},
      {"queueWalkTo", "CCharacter::queueWalkTo - called on a NULL object"},
      {"setFollowSplineInfo", "CCharacter::setFollowSplineInfo - called on a NULL object"},
      {"lookAt", "CCharacter::lookAt - called on a NULL object"},
      {"canSeeActor", "CCharacter::canSeeActor: called on NULL ptr"},
      {"isPlayingTurnAni", "CCharacter::isPlayingTurnAni - called on a NULL object"},
      {"startTalking", "CCharacter::startTalking - called on a NULL object"},
      {"isTalking", "CCharacter::isTalking - called on a NULL object"},
      {"stopTalking", "CCharacter::stopTalking - called on a NULL object"},
      {"setVictim", "CCharacter::setVictim - called on a NULL object"},
      {"setVictimDisable", "CCharacter::setVictimDisable - called on a NULL object"},
      {"setVictimDefault", "CCharacter::setVictimDefault - called on a NULL object"},
      {"setInvulnerableFlag", "CCharacter::setInvulnerable - called on a NULL object"},
      {"restoreHitPointsToMax", "CCharacter::restoreHitPointsToMax - called on a NULL object"},
      {"getHitPoints", "CCharacter::getHitPoints - called on a NULL object"},
      {"getMaxHitPoints", "CCharacter::getMaxHitPoints - called on a NULL object"},
      {"setHitPoints", "CCharacter::setHitPoints - called on a NULL object"},
      {"setMaxHitPoints", "CCharacter::setMaxHitPoints - called on a NULL object"},
      {"getHitPointsPct", "CCharacter::getHitPointsPct - called on a NULL object"},
      {"isDead", "CCharacter::isDead - called on a NULL object"},
      {"setDeathEvent", "CCharacter::setDeathEvent - called on a NULL object"},
      {"pickup", "CCharacter::pickup - called on a NULL object"},
      {"setFollowActor", "CCharacter::setFollowActor - called on a NULL object"},
      {"clearFollowActor", "CCharacter::clearFollowActor - called on a NULL object"},
      {"setNewSpawnName", "CCharacter::setNewSpawnName - called on a NULL object"},
      {"startControllingActor", "CCharacter::startControllingActor - called on a NULL object"},
      {"stopControllingActor", "CCharacter::stopControllingActor - called on a NULL object"},
      {"setSimEnable", "CCharacter::setSimEnable - called on a NULL object"},
      {"setSightRange", "CCharacter::setSightRange - called on a NULL object"},
      {"setAwareRange", "CCharacter::setAwareRange - called on a NULL object"},
      {"setAggressiveRange", "CCharacter::setAggressiveRange - called on a NULL object"},
      {"setAwareTime", "CCharacter::setAwareTime - called on a NULL object"},
      {"setHorConstraint", "CCharacter::setHorConstraint - called on a NULL object"},
      {"setVertConstraintMin", "CCharacter::setVertConstraintMin - called on a NULL object"},
      {"setVertConstraintMax", "CCharacter::setVertConstraintMax - called on a NULL object"},
      {"freezeAI", "CCharacter::freezeAI - called on a NULL object"},
      {"setScriptAiControl", "CCharacter::setScriptAiControl - called on a NULL object"},
      {"setCommandIdle", "CCharacter::setCommandIdle - called on a NULL object"},
      {"setCommandGoToPoint", "CCharacter::setCommandGoToPoint - called on a NULL object"},
      {"setCommandFollowActor", "CCharacter::setCommandFollowActor - called on a NULL object"},
      {"clearCommand", "CCharacter::clearCommand - called on a NULL object"},
  };
  // With no words given, call() fills the whole block with zeros, so the object reference is null
  // wherever it sits in the block. The texts are spelled out because they cannot be built from the
  // method name: canSeeActor uses a colon, and the text of setInvulnerableFlag says
  // setInvulnerable.
  for (const auto& c : cases) {
    String error;
    call(c.method, {}, &error);
    EXPECT_STREQ(error.c_str(), c.text) << c.method;
  }
  // A null actor to see on a real character has its own text.
  openLevel(scriptLevel());
  String error;
  // For a method with a result, word 0 is the result and word 1 the object. The actor to see
  // follows and is left out here, so call() fills it with 0, the null reference.
  const std::vector<uint32_t> block = call("canSeeActor", {0, getActorScriptRef(character("Sample"))}, &error);
  EXPECT_STREQ(error.c_str(), "CCharacter::canSeeActor: actorToSee is NULL");
  EXPECT_EQ(block[0], 0u);
}

TEST_F(CharacterScriptTest, CarriedActorKeysFillExistingSlotsOnly) {
  SLevelDescription level = scriptLevel();
  // The character has no slot for index 2, so that key must not spill over into another slot.
  // "Box" is listed after "Sample" in the level, so the key names an actor that comes later.
  level.actors[0].properties = {{"carried_actor_1", "Box"}, {"carried_actor_2", "Box"}};
  openLevel(level);
  CSampleCharacter* c = character("Sample");
  EXPECT_EQ(c->getCarrySlot(0).actor, nullptr);
  EXPECT_EQ(c->getCarrySlot(1).actor, game->findActorByName("Box"));

  const std::string unknown = "Nobody";
  CInStreamMemory in(unknown.data(), static_cast<int32_t>(unknown.size()));
  FastString error;
  // The upper-case key still reaches the lookup of the actor, as the error text shows, so keys are
  // matched without regard to case.
  EXPECT_FALSE(c->parseProperty("CARRIED_ACTOR_0", &in, error));
  EXPECT_STREQ(error.c_str(), "Failed to find actor (Nobody)");

  const std::string outside = "../../etc/passwd";
  CInStreamMemory bad(outside.data(), static_cast<int32_t>(outside.size()));
  // A path that climbs out of its folder is refused, and the refused text must not be left in the
  // field.
  EXPECT_FALSE(c->parseProperty("charInfoFilename", &bad, error));
  EXPECT_TRUE(c->charInfoFilename.isEmpty());
}

TEST_F(CharacterScriptTest, PropertiesRoundTrip) {
  openLevel(scriptLevel());
  CSampleCharacter* c = character("Sample");
  // The values differ from the defaults, for example 42 and 64 against 100 and a spawn type of 0
  // against 2. A property lost on the way would therefore show up as its default in the copy.
  c->charInfoFilename = "Hero.cit";
  c->charInfoVariantName = "Brown";
  c->hitPoints = 42.0f;
  c->maxHitPoints = 64.0f;
  c->invulnerableFlag = 1;
  c->spawnType = 0;
  c->deathEvent.setFunctionName(deathHandler().c_str());
  c->getCarrySlot(1).actor = game->findActorByName("Box");

  COutStreamMemory out;
  FastString error;
  {
    // The writer lives in its own scope, so it is finished before the stream's contents are taken.
    CWriter writer(&out);
    ASSERT_TRUE(writer.beginBlock("actor", error));
    ASSERT_TRUE(c->writeProperties(&writer, error)) << error.c_str();
    ASSERT_TRUE(writer.endBlock(error));
  }
  const std::string text(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.tell()));
  // Slot 0 is empty and its key is written all the same. The network history, in contrast, is a
  // registered member that stays out of the text.
  EXPECT_NE(text.find("carried_actor_0"), std::string::npos) << text;
  EXPECT_EQ(text.find("modelNetData"), std::string::npos) << text;

  // The copy is not an actor of the level, yet the carried box is found by its name, so both
  // characters end up pointing at the same object.
  CSampleCharacter copy;
  CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
  CReader reader(&in);
  ASSERT_TRUE(reader.readBlockStart("actor", error)) << error.c_str();
  ASSERT_TRUE(copy.readProperties(&reader, error)) << error.c_str() << "\n" << text;
  EXPECT_EQ(copy.charInfoFilename, String("Hero.cit"));
  EXPECT_EQ(copy.charInfoVariantName, String("Brown"));
  EXPECT_EQ(copy.hitPoints, 42.0f);
  EXPECT_EQ(copy.maxHitPoints, 64.0f);
  EXPECT_EQ(copy.invulnerableFlag, 1);
  EXPECT_EQ(copy.spawnType, 0);
  EXPECT_STREQ(copy.deathEvent.getFunctionName(), deathHandler().c_str());
  EXPECT_EQ(copy.getCarrySlot(0).actor, nullptr);
  EXPECT_EQ(copy.getCarrySlot(1).actor, game->findActorByName("Box"));
  // Both slots are emptied so that neither character still refers to the shared box when the copy
  // is destroyed at the end of the test.
  c->getCarrySlot(1).actor = nullptr;
  copy.getCarrySlot(1).actor = nullptr;
}

TEST_F(CharacterScriptTest, TheWalkRecordKeepsItsScriptLayout) {
  openLevel(scriptLevel());
  CSampleCharacter* c = character("Sample");
  CActorBase* box = game->findActorByName("Box");
  uint8_t record[kScriptWalkInfoSize];
  // The fill pattern makes an unwritten field visible: a word the constructor skips would still
  // read 0xEEEEEEEE and not 0.
  std::memset(record, 0xEE, sizeof record);
  const uint32_t ref = MirtoVirtualMachine::getObjectRef(record, kScriptWalkInfoSize, nullptr);
  uint32_t block[1] = {ref};
  // The constructor belongs to SScriptWalkInfo, and call() only looks up methods of CCharacter, so
  // it is called directly. Its block is a single word, the reference to the record.
  MirtoVirtualMachine::callNative(nativeOf("SScriptWalkInfo", "constructor"), reinterpret_cast<uint8_t*>(block), 4);
  uint32_t words[12];
  std::memcpy(words, record, sizeof words);
  // The twelve words take 48 bytes. Words 7 to 9 are the tolerances, whose defaults are not zero:
  // 3 for arriving and 1e30 for the other two.
  for (int32_t i : {0, 1, 2, 3, 4, 5, 6, 10, 11}) EXPECT_EQ(words[i], 0u) << i;
  EXPECT_EQ(wordFloat(words[7]), 3.0f);
  EXPECT_EQ(wordFloat(words[8]), 1e30f);
  EXPECT_EQ(wordFloat(words[9]), 1e30f);

  // Words 0 to 2 are the destination, word 4 is the y angle, 6 the destination actor, 7 the
  // arrival tolerance, 10 the event function and 11 the flag that cancels script control. Scripts
  // address these by position, so the fields must not move.
  words[0] = floatWord(1.0f);
  words[1] = floatWord(2.0f);
  words[2] = floatWord(3.0f);
  words[4] = floatWord(0.5f);
  words[6] = getActorScriptRef(box);
  words[7] = floatWord(4.0f);
  // 70000 does not fit in 16 bits. If the value were cut to that width on the way, it would arrive
  // as 4464.
  words[10] = 70000;
  words[11] = 1;
  std::memcpy(record, words, sizeof words);
  // The walk that is begun counts as part of the queue, so beginning one and queueing another
  // gives 2, with the begun walk at index 0.
  call("beginWalkTo", {getActorScriptRef(c), ref});
  call("queueWalkTo", {getActorScriptRef(c), ref});
  ASSERT_EQ(c->getWalkQueueCount(), 2);
  const SWalkInfo& walk = c->getWalk(0);
  EXPECT_EQ(walk.wDest, CVector(1, 2, 3));
  EXPECT_EQ(walk.orient.y, 0.5f);
  EXPECT_EQ(walk.destActor, box);
  EXPECT_EQ(walk.atDestTol, 4.0f);
  EXPECT_EQ(walk.eventFunction, 70000u);
  EXPECT_TRUE(walk.cancelScriptControl);
  // The reference stands for a buffer on this function's stack, so it is released before the
  // buffer goes out of scope.
  MirtoVirtualMachine::releaseObject(record);
}

TEST_F(CharacterScriptTest, CommandsReachTheControllerFilledPerMethod) {
  openLevel(scriptLevel());
  CSampleCharacter* c = character("Sample");
  CActorBase* box = game->findActorByName("Box");
  const uint32_t self = getActorScriptRef(c);
  // From here on the controller notes the event's value with each command it receives. Setting
  // this before the first command keeps watchedValues[i] in step with commands[i].
  c->controller.watchedEvent = &c->rallyEvent;

  call("setCommandIdle", {self});
  ASSERT_EQ(c->controller.commands.size(), 1u);
  EXPECT_EQ(c->controller.commands[0].type, eAiCommandIdle);
  EXPECT_FALSE(c->controller.commands[0].canAttack);
  EXPECT_EQ(c->controller.commands[0].squad, -1);
  EXPECT_TRUE(c->controller.commands[0].forced);

  uint8_t record[kScriptWalkInfoSize];
  walkInfoToScript(SWalkInfo(), record);
  SWalkInfo info;
  info.wDest = CVector(5, 6, 7);
  info.orient = CEulerAngles(0, 1, 0);
  info.destActor = box;
  info.atDestTol = 2.0f;
  info.runDistTol = 9.0f;
  info.facingTol = 45.0f;
  // The event needs the value of a function that scripts really export, so it is looked up by the
  // handler's name.
  info.eventFunction = MirtoVirtualMachine::findExport(deathHandler().c_str())->value;
  walkInfoToScript(info, record);
  const uint32_t ref = MirtoVirtualMachine::getObjectRef(record, kScriptWalkInfoSize, nullptr);
  // The command receives the script record and not the C++ structure, so the checks below also
  // cover the way from walkInfoToScript back into the command's fields.
  call("setCommandGoToPoint", {self, ref, eCommandPostureCrouch});
  ASSERT_EQ(c->controller.commands.size(), 2u);
  const SAiCommand& go = c->controller.commands[1];
  EXPECT_EQ(go.type, eAiCommandGoToPoint);
  EXPECT_FALSE(go.canAttack);
  EXPECT_EQ(go.squad, -1);
  EXPECT_TRUE(go.forced);
  EXPECT_EQ(go.destActor, box);
  EXPECT_EQ(go.posture, eCommandPostureCrouch);
  EXPECT_EQ(go.atDestTol, 2.0f);
  EXPECT_EQ(go.runDistTol, 9.0f);
  EXPECT_EQ(go.facingTol, 45.0f);
  EXPECT_EQ(go.wDest, CVector(5, 6, 7));
  EXPECT_EQ(go.orient.y, 1.0f);
  // The rally event was bound before the controller saw the command.
  ASSERT_EQ(c->controller.watchedValues.size(), 2u);
  EXPECT_EQ(c->controller.watchedValues[1], info.eventFunction);
  MirtoVirtualMachine::releaseObject(record);

  // After the offsets come run, canAttack and squad. The 2 given for canAttack has to arrive as
  // false, so that flag does not take just any nonzero word as true.
  call("setCommandFollowActor", {self, getActorScriptRef(box), eCommandPostureProne, floatWord(2.5f),
                                 floatWord(-1.5f), 1, 2, 7});
  ASSERT_EQ(c->controller.commands.size(), 3u);
  const SAiCommand& follow = c->controller.commands[2];
  EXPECT_EQ(follow.type, eAiCommandFollowActor);
  EXPECT_EQ(follow.actorToFollow, box);
  EXPECT_EQ(follow.followPosture, eCommandPostureProne);
  EXPECT_EQ(follow.xOffset, 2.5f);
  EXPECT_EQ(follow.zOffset, -1.5f);
  EXPECT_TRUE(follow.run);
  EXPECT_FALSE(follow.canAttack);
  EXPECT_EQ(follow.squad, 7);
  EXPECT_TRUE(follow.forced);

  // Clears what the earlier calls logged, so that the comparison below sees these three calls
  // alone.
  c->log.clear();
  call("clearCommand", {self});
  call("freezeAI", {self, 1});
  EXPECT_EQ(c->controller.freezeState, kAiFrozen);
  call("freezeAI", {self, 0});
  EXPECT_EQ(c->controller.freezeState, kAiRunning);
  // The script's flag is translated and not passed through: 1 becomes state 2, frozen, and 0
  // becomes state 0, running.
  EXPECT_EQ(c->log, (std::vector<std::string>{"clearCommand forced", "setFreezeState 2", "setFreezeState 0"}));
  call("setScriptAiControl", {self, 1});
  EXPECT_TRUE(c->controller.scriptAiControl);

  // Each row pairs a method with the controller field it has to set, named by a pointer to member
  // so that one loop can check them all.
  const struct {
    const char* method;
    float IAiController::*field;
  } ranges[] = {
      {"setSightRange", &IAiController::sightRange},
      {"setAwareRange", &IAiController::awareRange},
      {"setAggressiveRange", &IAiController::aggressiveRange},
      {"setAwareTime", &IAiController::awareTime},
      {"setHorConstraint", &IAiController::horConstraint},
      {"setVertConstraintMin", &IAiController::vertConstraintMin},
      {"setVertConstraintMax", &IAiController::vertConstraintMax},
  };
  // Every method gets a value of its own, from 11 for the sight range up to 17 for the last
  // constraint. A method that wrote a neighbour's field would leave its own field without the
  // expected number.
  float value = 11.0f;
  for (const auto& r : ranges) {
    call(r.method, {self, floatWord(value)});
    EXPECT_EQ(c->controller.*r.field, value) << r.method;
    value += 1.0f;
  }
}

TEST_F(CharacterScriptTest, HitPointsDeathTalkingAndSimulationThroughScripts) {
  openLevel(scriptLevel());
  CSampleCharacter* c = character("Sample");
  const uint32_t self = getActorScriptRef(c);
  // The maximum is still at its default of 100, so 50 points give a share of 0.5.
  call("setHitPoints", {self, floatWord(50.0f)});
  EXPECT_EQ(wordFloat(call("getHitPointsPct", {0, self})[0]), 0.5f);
  // With a maximum of 0 the share is defined as 0, so the division must not be carried out
  // blindly.
  call("setMaxHitPoints", {self, floatWord(0.0f)});
  EXPECT_EQ(wordFloat(call("getHitPointsPct", {0, self})[0]), 0.0f);
  call("setMaxHitPoints", {self, floatWord(80.0f)});
  call("restoreHitPointsToMax", {self});
  EXPECT_EQ(wordFloat(call("getHitPoints", {0, self})[0]), 80.0f);
  EXPECT_EQ(wordFloat(call("getMaxHitPoints", {0, self})[0]), 80.0f);
  // Negative points are held at 0. That alone does not make the character dead: isDead changes
  // only once think() has run, so a script that asks in between still gets 0.
  call("setHitPoints", {self, floatWord(-3.0f)});
  EXPECT_EQ(c->hitPoints, 0.0f);
  EXPECT_EQ(call("isDead", {0, self})[0], 0u);
  c->think(0.1f);
  EXPECT_EQ(call("isDead", {0, self})[0], 1u);

  call("setInvulnerableFlag", {self, 1});
  EXPECT_EQ(c->invulnerableFlag, 1);

  CMirtoString tag(String("NoSuchLine"));
  // The result word starts at 7, so the 0 for an unknown line has to be written by the method
  // itself. The isTalking call below starts at 1 for the same reason.
  EXPECT_EQ(wordFloat(call("startTalking", {floatWord(7.0f), self, tag.value()})[0]), 0.0f);
  EXPECT_EQ(call("isTalking", {1, self})[0], 0u);
  // Sets the state of a running line by hand, since no line could be started. Stopping has to
  // clear the time and also bring the widened process radius back to 250.
  c->talkTimeLeft = 2.0f;
  c->setProcessRadius(1e30f);
  EXPECT_EQ(call("isTalking", {0, self})[0], 1u);
  call("stopTalking", {self, 1});
  EXPECT_EQ(c->talkTimeLeft, 0.0f);
  EXPECT_EQ(c->getProcessRadius(), 250.0f);

  c->log.clear();
  // The simulation mode runs opposite to the flag: enabling gives mode 0 and disabling gives mode
  // 1. The 5 shows that any nonzero word enables, not just 1.
  call("setSimEnable", {self, 5});
  call("setSimEnable", {self, 0});
  EXPECT_EQ(c->log, (std::vector<std::string>{"setSimMode 0", "setSimMode 1"}));

  CActorBase* box = game->findActorByName("Box");
  call("lookAt", {self, getActorScriptRef(box)});
  // A null target is ignored and does not clear the earlier one, so the box is still being looked
  // at.
  call("lookAt", {self, 0});
  EXPECT_EQ(c->scriptLookAtTarget, box);

  call("setScriptAnimationControl", {self, 1});
  EXPECT_TRUE(c->scriptAnimationControl);
  // Stands in for an animation locked by a script. The default is restored by setting the index to
  // -1, which means none, and the exit to 0.
  c->lockedAnimation = 3;
  c->lockedAnimationExit = 1;
  call("setDefaultAnimation", {self});
  EXPECT_EQ(c->lockedAnimation, -1);
  EXPECT_EQ(c->lockedAnimationExit, 0);
}

TEST_F(CharacterScriptTest, AnimationsByNameFromTheModelsSkeleton) {
  // The file has to exist before the level opens, because the character's model is set up from
  // charInfoFilename while the level loads.
  writeCib("Hero", CCharacterTest::cibFile("Hero.cit", {makeCibVariant(kHero, "Green", kHeroParts)}));
  SLevelDescription level = scriptLevel();
  level.actors[0].properties = {{"charInfoFilename", "Hero.cit"}};
  openLevel(level);
  // Stops here if the model could not be set up. The checks below would otherwise fail for want of
  // a skeleton and point at the wrong cause.
  ASSERT_EQ(setupErrors.getCount(), 0) << setupErrors.get(0);
  CSampleCharacter* c = character("Sample");
  const uint32_t self = getActorScriptRef(c);
  // The sample walk: 31 frames at 30 per second.
  CMirtoString walk(String("walk"));
  CMirtoString missing(String("moonwalk"));
  // 31 frames span 30 steps, and 30 steps at 30 per second last 1.0 second. Dividing the number of
  // frames instead would give about 1.033.
  EXPECT_FLOAT_EQ(wordFloat(call("getAnimationLength", {0, self, walk.value()})[0]), 1.0f);
  EXPECT_EQ(wordFloat(call("getAnimationLength", {floatWord(5.0f), self, missing.value()})[0]), 0.0f);
  // An unknown name must leave no animation locked. The call comes before the one with the known
  // name, so -1 is still the starting state.
  call("setAnimation", {self, missing.value(), 1});
  EXPECT_EQ(c->lockedAnimation, -1);
  call("setAnimation", {self, walk.value(), 1});
  EXPECT_EQ(c->lockedAnimation, c->instance().findAnimation("walk", nullptr));
  EXPECT_EQ(c->lockedAnimationExit, 1);
  EXPECT_EQ(call("isPlayingTurnAni", {7, self})[0], 0u);
}

TEST_F(CharacterScriptTest, ANewSpawnNameIsOneNoActorUses) {
  openLevel(scriptLevel());
  CSampleCharacter* c = character("Sample");
  CMirtoString name(String("Other"));
  call("setNewSpawnName", {getActorScriptRef(c), name.value()});
  EXPECT_STRNE(c->getName(), "Other");
  EXPECT_STRNE(c->getName(), "Sample");
  // rfind with position 0 can match only at the very start, so this checks that the new name
  // begins with the requested one. What is added to make it unique is left open.
  EXPECT_EQ(std::string(c->getName()).rfind("Other", 0), 0u) << c->getName();
}
