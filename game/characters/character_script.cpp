// The character's editable properties, its own property keys
// ("carried_actor_%d", "charInfoVariantName"), the script class "CCharacter"
// with its methods, the script structure SScriptWalkInfo and the
// enumerations EInvSlot and ECommandPosture.
//
// Argument blocks as the native-binding layer lays them out: the result
// slot (4 bytes) when the method returns a value, then the object
// reference, then the parameters (4 bytes each). A method called on a null
// object reports "CCharacter::<name> - called on a NULL object" with code
// -10 and does nothing else.

#include <cstdio>
#include <cstring>

#include "actors/actor_script.h"
#include "anim/skeleton.h"
#include "base/core/string_utils.h"
#include "base/io/content_name.h"
#include "base/io/stream.h"
#include "base/text/property_value.h"
#include "base/text/property_writer.h"
#include "characters/ai_controller.h"
#include "characters/character.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "level_actors/character_queries.h"
#include "script/script_value.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_instance.h"
#include "sound/dialog_database.h"

namespace {

// ---------------------------------------------------------------- the script walk record

uint32_t readWord(const uint8_t* p) {
  // The lowest byte comes first, whatever the machine's own byte order: the bytes 01 02 00 00 give
  // 1 + 2 * 256 = 513. Each byte is widened before its shift so that the top one cannot run into a
  // sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The bits are copied, not converted, so a float keeps its exact pattern. Going through readWord
// and memcpy also means the record needs no alignment.
float readFloat(const uint8_t* p) {
  const uint32_t bits = readWord(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The inverse of readWord: each cast keeps the low 8 bits of the shifted value, so 513 is stored
// as 01 02 00 00.
void writeWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The inverse of readFloat; a value written here reads back bit for bit.
void writeFloat(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  writeWord(p, bits);
}

}  // namespace

// Decodes the script's byte record into the native structure. The offsets here, those in
// walkInfoToScript and those declared for SScriptWalkInfo in registerScriptMethods describe one
// layout, so a field that moves must move in all three. The caller must pass a non-null record of
// kScriptWalkInfoSize bytes; nothing is checked here.
SWalkInfo walkInfoFromScript(const uint8_t* r) {
  SWalkInfo info;
  info.wDest = CVector(readFloat(r + 0), readFloat(r + 4), readFloat(r + 8));
  info.orient = CEulerAngles(readFloat(r + 12), readFloat(r + 16), readFloat(r + 20));
  // The record holds a script reference, not a pointer, so the actor has to be looked up each time
  // the record is decoded.
  info.destActor = getActorFromScriptRef(readWord(r + 24));
  info.atDestTol = readFloat(r + 28);
  info.runDistTol = readFloat(r + 32);
  info.facingTol = readFloat(r + 36);
  info.eventFunction = readWord(r + 40);
  // The flag takes a single byte, and any value but 0 counts as true.
  info.cancelScriptControl = (r[44] != 0);
  return info;
}

// Encodes in the layout walkInfoFromScript reads. The three position floats fill bytes 0 to 11,
// the three angles 12 to 23, then come 4-byte fields up to 43 and the flag byte at 44.
void walkInfoToScript(const SWalkInfo& info, uint8_t* r) {
  // Clearing the whole record first gives the bytes that no field below covers a fixed value
  // instead of whatever the script's memory held.
  std::memset(r, 0, kScriptWalkInfoSize);
  writeFloat(r + 0, info.wDest.x);
  writeFloat(r + 4, info.wDest.y);
  writeFloat(r + 8, info.wDest.z);
  writeFloat(r + 12, info.orient.x);
  writeFloat(r + 16, info.orient.y);
  writeFloat(r + 20, info.orient.z);
  writeWord(r + 24, getActorScriptRef(info.destActor));
  writeFloat(r + 28, info.atDestTol);
  writeFloat(r + 32, info.runDistTol);
  writeFloat(r + 36, info.facingTol);
  writeWord(r + 40, info.eventFunction);
  r[44] = info.cancelScriptControl ? 1 : 0;
}

// ---------------------------------------------------------------- properties

namespace {

/// An actor reference that resolves names through the level's actors.
class CCarriedActorRef final : public IPropertyActorRef {
 public:
  // An empty or null name is a valid value meaning no actor, and clears the reference. A name that
  // no actor bears returns false and leaves the reference as it was.
  bool setActorName(const char* name) override {
    if (name == nullptr || name[0] == '\0') {
      actor = nullptr;
      return true;
    }
    const SEntityActorNaming& naming = getEntityActorNaming();
    // The lookup hook may be unset; every name that is not empty then counts as unknown.
    CEntity* found = naming.findActorByName != nullptr ? naming.findActorByName(name) : nullptr;
    if (found == nullptr) return false;
    // The hook answers with a plain entity. The downcast is unchecked and relies on whatever is
    // found by an actor's name being an actor.
    actor = static_cast<CActorBase*>(found);
    return true;
  }
  const char* getActorName() const override { return actor != nullptr ? actor->getName() : ""; }
  CActorBase* actor = nullptr;
};

/// The slot number of a "carried_actor_%d" key, -1 for another key.
int32_t carriedSlotOfKey(const char* key) {
  static const char kPrefix[] = "carried_actor_";
  // The terminating zero is left out, so that 14 characters are compared and the digits start
  // right after them.
  const size_t n = sizeof kPrefix - 1;
  if (key == nullptr || strncmpNoCase(key, kPrefix, static_cast<int32_t>(n)) != 0) return -1;
  const char* digits = key + n;
  if (*digits == '\0') return -1;
  int32_t slot = 0;
  for (const char* c = digits; *c != '\0'; ++c) {
    // The size test runs before the multiplication, so slot is at most 100000 when another digit
    // is added and can reach no more than 1000009. A long row of digits therefore ends in -1 and
    // never overflows.
    if (*c < '0' || *c > '9' || slot > 100000) return -1;
    slot = slot * 10 + (*c - '0');
  }
  return slot;
}

}  // namespace

// The parent's properties go first, then one property per carry slot, then the variant name. The
// first failure stops the writing and returns false, so what was already written stays in the
// writer. The keys made here are the ones parseProperty takes apart.
bool CCharacter::writeProperties(CWriter* writer, String& error) {
  if (!CActor::writeProperties(writer, error)) return false;
  for (int32_t i = 0; i < m_carrySlotCount; ++i) {
    char key[32];
    // The buffer has room to spare: 14 characters of prefix, at most 10 digits and the terminating
    // zero make 25.
    std::snprintf(key, sizeof key, "carried_actor_%d", i);
    COutStream* value = writer->beginProperty(key, error);
    if (value == nullptr) return false;
    CActorBase* carried = m_carrySlots[i].actor;
    // An empty slot still gets its key, only without a value between beginProperty and
    // endProperty, so the keys written depend on the slot count alone and not on what is carried.
    if (carried != nullptr && !writeStringValue(value, carried->getName(), error)) return false;
    if (!writer->endProperty(error)) return false;
  }
  COutStream* value = writer->beginProperty("charInfoVariantName", error);
  if (value == nullptr) return false;
  if (!writeStringValue(value, charInfoVariantName.c_str(), error)) return false;
  return writer->endProperty(error);
}

// Tries the character's own keys first and hands every other key to the parent class. Names are
// compared without regard to letter case. Returning false means the value was refused or could not
// be read.
bool CCharacter::parseProperty(const char* key, CInStream* value, String& error) {
  const int32_t slot = carriedSlotOfKey(key);
  // A well-formed key for a slot this character does not have is not an error here; it falls
  // through to the parent like an unknown key.
  if (slot >= 0 && slot < m_carrySlotCount) {
    CCarriedActorRef ref;
    if (!readActorRefValue(value, ref, error)) return false;
    // The slot is assigned only after the read succeeded, so a failed read leaves the carried
    // actor unchanged. An empty name empties the slot.
    m_carrySlots[slot].actor = ref.actor;
    return true;
  }
  if (key != nullptr && strcmpNoCase(key, "charInfoVariantName") == 0) {
    return readStringValue(value, charInfoVariantName, error);
  }
  // This key is also bound as an ordinary member in registerClass. It has to be caught before the
  // call to the parent, or the check of the name below would be skipped.
  if (key != nullptr && strcmpNoCase(key, "charInfoFilename") == 0) {
    // Read into a local first, so that a refused name never reaches charInfoFilename. An empty
    // name passes and clears the field.
    String name;
    if (!readStringValue(value, name, error)) return false;
    // Level files name content below the game's folder only.
    if (!name.isEmpty() && !isContentRelativeName(name.c_str())) {
      error = String::makeFormatted("CCharacter - refused character info name '%s'", name.c_str());
      return false;
    }
    charInfoFilename = name;
    return true;
  }
  return CActor::parseProperty(key, value, error);
}

// ---------------------------------------------------------------- script methods

namespace {

// Turns the object reference at the given offset into a character. On null the error is already
// set, so the caller only has to return. The offset is 0 for methods without a result and 4 for
// those with one, because the result slot comes first.
CCharacter* characterOf(CMirtoArgs& args, int32_t offset, const char* nullText) {
  CCharacter* c = asCharacter(getActorFromScriptRef(args.getRaw(offset)));
  if (c == nullptr) setNativeError(nullText, kMirtoNativeErrorCode);
  return c;
}

// Joins neighbouring string literals at compile time, so the argument must itself be a literal:
// NULL_TEXT("pickup") becomes "CCharacter::pickup - called on a NULL object".
#define NULL_TEXT(name) "CCharacter::" name " - called on a NULL object"

// Methods without a result: object at 0, parameters from 4.
#define CHARACTER_OR_RETURN(name) \
  CCharacter* c = characterOf(args, 0, NULL_TEXT(name)); \
  if (c == nullptr) return

// Methods with a result: object at 4, parameters from 8.
#define CHARACTER_OR_RETURN_R(name) \
  CCharacter* c = characterOf(args, 4, NULL_TEXT(name)); \
  if (c == nullptr) return

void nSetScriptAnimationControl(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setScriptAnimationControl");
  c->scriptAnimationControl = args.getBool(4);
}

// Gives the animation's index in the model, or -1 when there is no animated model or no name.
// Callers treat any negative index as not found.
int32_t findAnimation(CCharacter* c, const char* name) {
  if (!c->hasAnimatedModel() || name == nullptr) return -1;
  return c->getModelInstanceOf()->findAnimation(name, nullptr);
}

void nSetAnimation(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setAnimation");
  const int32_t animation = findAnimation(c, args.getString(4));
  // An unknown name is ignored without an error, and whatever animation was locked before stays
  // locked.
  if (animation < 0) return;
  c->lockAnimation(animation, args.getBool(8));
}

// Undoes setAnimation by clearing the lock directly; -1 in lockedAnimation stands for no locked
// animation.
void nSetDefaultAnimation(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setDefaultAnimation");
  c->lockedAnimation = -1;
  c->lockedAnimationExit = 0;
}

void nGetAnimationLength(CMirtoArgs& args) {
  // The result is set before the object is looked up because the macro on the next line can
  // return. Every early exit then leaves a defined answer in the slot. The other methods with a
  // result follow the same order.
  args.setFloat(0, 0.0f);
  CHARACTER_OR_RETURN_R("getAnimationLength");
  const int32_t index = findAnimation(c, args.getString(8));
  if (index < 0) return;
  const SAnimation* animation = c->getModelInstanceOf()->getAnimation(index);
  // The rate is the divisor below, so a rate of 0 or less keeps the answer 0.0.
  if (animation == nullptr || animation->frameRate <= 0.0f) return;
  // The length counts the gaps between frames, not the frames: 31 frames at 30 per second last 30
  // / 30 = 1.0 second.
  args.setFloat(0, static_cast<float>(animation->frameCount - 1) / animation->frameRate);
}

void nStartSyncingAnimation(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("startSyncingAnimation");
  CCharacter* host = asCharacter(getActorFromScriptRef(args.getRaw(4)));
  String error;
  // Only a failure that comes with a text is reported; a failure with an empty error passes
  // without a word to the script. The host may be null here and is passed on as it is.
  if (!c->startSyncingAnimation(host, args.getString(8), error) && !error.isEmpty()) {
    setNativeError(error.c_str(), kMirtoNativeErrorCode);
  }
}

void nStopSyncingAnimation(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("stopSyncingAnimation");
  c->stopSyncingAnimation();
}

void nWarpToStartPosAndOrientForSyncing(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("warpToStartPosAndOrientForSyncing");
  CCharacter* host = asCharacter(getActorFromScriptRef(args.getRaw(4)));
  String error;
  // Unlike startSyncingAnimation, every failure is reported here, whether or not it left a text.
  if (!c->warpToStartPosAndOrientForSyncing(host, args.getString(8), error)) {
    setNativeError(error.c_str(), kMirtoNativeErrorCode);
  }
}

// Fetches a walk record argument, asking for the full record size so that walkInfoFromScript can
// read every field. Callers must test the result for null before decoding.
const uint8_t* walkRecord(CMirtoArgs& args, int32_t offset) {
  return static_cast<const uint8_t*>(args.getPointer(offset, kScriptWalkInfoSize));
}

void nBeginWalkTo(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("beginWalkTo");
  // The record is decoded into a native copy before the call, so the character is not handed the
  // script's own bytes. A null record makes the method do nothing.
  if (const uint8_t* r = walkRecord(args, 4)) c->beginWalkTo(walkInfoFromScript(r));
}

void nQueueWalkTo(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("queueWalkTo");
  if (const uint8_t* r = walkRecord(args, 4)) c->queueWalkTo(walkInfoFromScript(r));
}

void nSetFollowSplineInfo(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setFollowSplineInfo");
  if (const uint8_t* r = walkRecord(args, 4)) c->followSpline(walkInfoFromScript(r), args.getBool(8));
}

// Runs on the record itself, which is the object at offset 0. Encoding a default SWalkInfo gives a
// new script record the same starting values as a native one, so a changed native default reaches
// scripts without an edit here.
void nWalkInfoConstructor(CMirtoArgs& args) {
  if (auto* r = static_cast<uint8_t*>(args.getPointer(0, kScriptWalkInfoSize))) walkInfoToScript(SWalkInfo(), r);
}

void nLookAt(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("lookAt");
  // A null target is ignored and the previous one kept, so a script cannot clear the look target
  // through this method.
  if (CActorBase* target = getActorFromScriptRef(args.getRaw(4))) c->scriptLookAtTarget = target;
}

// Spells out its own null text instead of using the macro, since its wording differs from the
// common form. A null target is reported as a second, separate error, and both cases answer 0.
void nCanSeeActor(CMirtoArgs& args) {
  args.setInt(0, 0);
  CCharacter* c = characterOf(args, 4, "CCharacter::canSeeActor: called on NULL ptr");
  if (c == nullptr) return;
  CActorBase* target = getActorFromScriptRef(args.getRaw(8));
  if (target == nullptr) {
    setNativeError("CCharacter::canSeeActor: actorToSee is NULL", kMirtoNativeErrorCode);
    return;
  }
  args.setInt(0, c->canSeeActor(target, 360.0f) ? 1 : 0);
}

void nIsPlayingTurnAni(CMirtoArgs& args) {
  args.setInt(0, 0);
  CHARACTER_OR_RETURN_R("isPlayingTurnAni");
  CDeformableModelInstance* instance = c->getModelInstanceOf();
  // The tests run from left to right: the model must be known to exist before the instance is
  // asked for its layers, and a layer must exist before layer 0 is read below. A negative range
  // index means the model has no turn range.
  if (!c->hasAnimatedModel() || instance->getLayerCount() < 1 || c->ranges[eRangeTurn] < 0) return;
  const SAnimLayer& layer = instance->getLayer(0);
  args.setInt(0, instance->isInRange(layer.animation, layer.frame, c->ranges[eRangeTurn]) ? 1 : 0);
}

void nStartTalking(CMirtoArgs& args) {
  args.setFloat(0, 0.0f);
  CHARACTER_OR_RETURN_R("startTalking");
  // An unknown tag plays nothing and answers 0.0. Entries are the sound
  // dialog databases' only when their hooks are installed.
  const SMirtoDialogDatabaseHooks* hooks = MirtoVirtualMachine::getDialogDatabaseHooks();
  // The entry comes back untyped, so the cast below is valid only if the installed hooks hand out
  // this very type. Comparing the type's address settles that before any lookup.
  if (hooks == nullptr || hooks->entryType != &g_dialogDatabaseEntryScriptType) return;
  auto* entry = static_cast<CDialogDatabaseEntry*>(MirtoVirtualMachine::findDialogEntry(args.getString(8)));
  if (entry == nullptr) return;
  args.setFloat(0, c->startTalk(entry->getSound()));
}

void nIsTalking(CMirtoArgs& args) {
  args.setBool(0, false);
  CHARACTER_OR_RETURN_R("isTalking");
  args.setBool(0, c->talkTimeLeft > 0.0f);
}

void nStopTalking(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("stopTalking");
  c->stopTalk();
}

void nSetVictim(CMirtoArgs& args) { CHARACTER_OR_RETURN("setVictim"); }
void nSetVictimDisable(CMirtoArgs& args) { CHARACTER_OR_RETURN("setVictimDisable"); }
void nSetVictimDefault(CMirtoArgs& args) { CHARACTER_OR_RETURN("setVictimDefault"); }

void nSetInvulnerableFlag(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setInvulnerable");
  c->invulnerableFlag = args.getBool(4) ? 1 : 0;
}

void nRestoreHitPointsToMax(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("restoreHitPointsToMax");
  // Copies the current maximum, so after setMaxHitPoints this restores to the new value.
  c->hitPoints = c->maxHitPoints;
}

void nGetHitPoints(CMirtoArgs& args) {
  args.setFloat(0, 0.0f);
  CHARACTER_OR_RETURN_R("getHitPoints");
  args.setFloat(0, c->hitPoints);
}

void nGetMaxHitPoints(CMirtoArgs& args) {
  args.setFloat(0, 0.0f);
  CHARACTER_OR_RETURN_R("getMaxHitPoints");
  args.setFloat(0, c->maxHitPoints);
}

void nSetHitPoints(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setHitPoints");
  c->setHitPoints(args.getFloat(4));
}

// Changes the maximum alone. The current hit points stay as they are, so the fraction from
// getHitPointsPct shifts at once.
void nSetMaxHitPoints(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setMaxHitPoints");
  c->maxHitPoints = args.getFloat(4);
}

// Despite the name the answer is a fraction, not a percentage: 25 of 100 hit points give 0.25.
void nGetHitPointsPct(CMirtoArgs& args) {
  args.setFloat(0, 0.0f);
  CHARACTER_OR_RETURN_R("getHitPointsPct");
  // A maximum not above 0 has no meaningful fraction.
  if (c->maxHitPoints > 0.0f) args.setFloat(0, c->hitPoints / c->maxHitPoints);
}

void nIsDead(CMirtoArgs& args) {
  args.setBool(0, false);
  CHARACTER_OR_RETURN_R("isDead");
  // Any death state above 0 counts as dead, not just one final state.
  args.setBool(0, c->getDeathState() > 0);
}

void nSetDeathEvent(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setDeathEvent");
  c->deathEvent.setFunction(args.getRaw(4));
}

void nPickup(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("pickup");
  // A script must not end the game: a character without a first carry slot
  // reports the slot error to the script and picks nothing up.
  if (c->getCarrySlotCount() < 1) {
    setNativeError(kPickupInvalidHandText, -10);
    return;
  }
  c->pickupObjectNow(0, getActorFromScriptRef(args.getRaw(4)), nullptr);
}

void nSetFollowActor(CMirtoArgs& args) { CHARACTER_OR_RETURN("setFollowActor"); }
void nClearFollowActor(CMirtoArgs& args) { CHARACTER_OR_RETURN("clearFollowActor"); }

void nSetNewSpawnName(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setNewSpawnName");
  // Without a running game there is nobody to make the name unique, so the character keeps its old
  // one.
  if (g_game == nullptr) return;
  char name[kActorNameSize * 2] = {};
  g_game->makeUniqueActorName(name, args.getString(4));
  c->setName(name);
}

void nStartControllingActor(CMirtoArgs& args) { CHARACTER_OR_RETURN("startControllingActor"); }
void nStopControllingActor(CMirtoArgs& args) { CHARACTER_OR_RETURN("stopControllingActor"); }

void nSetSimEnable(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setSimEnable");
  // The sense is turned round: any flag but 0 selects mode 0, and a flag of 0 selects mode 1.
  c->setSimMode(args.getInt(4) != 0 ? 0 : 1);
}

// One body for the seven setters below; the field is a template argument, so each setter names
// only its member and its null text. A null object is reported, but a character without an AI
// controller is passed over silently, as in the other AI methods.
template <float IAiController::*Field>
void setRange(CMirtoArgs& args, const char* nullText) {
  CCharacter* c = characterOf(args, 0, nullText);
  if (c == nullptr || c->aiController == nullptr) return;
  c->aiController->*Field = args.getFloat(4);
}

// These thin wrappers give each instantiation the plain signature that the method tables store,
// with the error text already filled in.
void nSetSightRange(CMirtoArgs& a) { setRange<&IAiController::sightRange>(a, NULL_TEXT("setSightRange")); }
void nSetAwareRange(CMirtoArgs& a) { setRange<&IAiController::awareRange>(a, NULL_TEXT("setAwareRange")); }
void nSetAggressiveRange(CMirtoArgs& a) {
  setRange<&IAiController::aggressiveRange>(a, NULL_TEXT("setAggressiveRange"));
}
void nSetAwareTime(CMirtoArgs& a) { setRange<&IAiController::awareTime>(a, NULL_TEXT("setAwareTime")); }
void nSetHorConstraint(CMirtoArgs& a) {
  setRange<&IAiController::horConstraint>(a, NULL_TEXT("setHorConstraint"));
}
void nSetVertConstraintMin(CMirtoArgs& a) {
  setRange<&IAiController::vertConstraintMin>(a, NULL_TEXT("setVertConstraintMin"));
}
void nSetVertConstraintMax(CMirtoArgs& a) {
  setRange<&IAiController::vertConstraintMax>(a, NULL_TEXT("setVertConstraintMax"));
}

void nFreezeAI(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("freezeAI");
  if (c->aiController != nullptr) c->aiController->setFreezeState(args.getBool(4) ? kAiFrozen : kAiRunning, 0.0f);
}

void nSetScriptAiControl(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setScriptAiControl");
  if (c->aiController != nullptr) c->aiController->scriptAiControl = args.getBool(4);
}

void nSetCommandIdle(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setCommandIdle");
  if (c->aiController == nullptr) return;
  // Fields not assigned below keep the defaults of SAiCommand; the same holds for the other
  // commands built here.
  SAiCommand command;
  command.type = eAiCommandIdle;
  command.canAttack = false;
  command.squad = -1;
  command.forced = true;
  c->aiController->setCommand(command);
}

void nSetCommandGoToPoint(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setCommandGoToPoint");
  const uint8_t* record = walkRecord(args, 4);
  // Both conditions are tested before anything changes, so a call without a controller or record
  // leaves the character's rally event untouched too.
  if (c->aiController == nullptr || record == nullptr) return;
  const SWalkInfo info = walkInfoFromScript(record);
  SAiCommand command;
  command.type = eAiCommandGoToPoint;
  command.forced = true;
  command.destActor = info.destActor;
  command.posture = args.getInt(8);
  command.atDestTol = info.atDestTol;
  command.runDistTol = info.runDistTol;
  command.facingTol = info.facingTol;
  command.wDest = info.wDest;
  command.orient = info.orient;
  // The event function belongs to the character, not to the command. It is set before the command
  // is handed over, so it is already in place when the controller acts on it.
  c->rallyEvent.setFunction(info.eventFunction);
  c->aiController->setCommand(command);
}

// Parameters follow the declaration in 4-byte steps: actor at 4, posture at 8, the offsets at 12
// and 16, run at 20, canAttack at 24 and squad at 28.
void nSetCommandFollowActor(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("setCommandFollowActor");
  if (c->aiController == nullptr) return;
  SAiCommand command;
  command.type = eAiCommandFollowActor;
  command.actorToFollow = getActorFromScriptRef(args.getRaw(4));
  command.followPosture = args.getInt(8);
  command.xOffset = args.getFloat(12);
  command.zOffset = args.getFloat(16);
  // Only exactly 1 means true for run and canAttack; 2 or -1 counts as false, unlike the flag of
  // setSimEnable.
  command.run = args.getInt(20) == 1;
  command.canAttack = args.getInt(24) == 1;
  command.squad = args.getInt(28);
  command.forced = true;
  c->aiController->setCommand(command);
}

void nClearCommand(CMirtoArgs& args) {
  CHARACTER_OR_RETURN("clearCommand");
  if (c->aiController != nullptr) c->aiController->clearCommand(true);
}

// Pairs a script declaration with the function that serves it. Nothing checks one against the
// other here: the declared result and parameters must match the offsets the function reads. Giving
// a void method a result, for example, moves its object from 0 to 4 and every parameter 4 bytes
// up.
struct SMethod {
  const char* declaration;
  MirtoNativeFunction function;
};

// The methods are split into four tables because registerScriptMethods declares other script types
// between them. This one names no type from this file but CCharacter.
const SMethod kFirstMethods[] = {
    {"void setScriptAnimationControl(bool flag)", nSetScriptAnimationControl},
    {"void setAnimation(String animationName, bool useSkelFileExit = false)", nSetAnimation},
    {"void setDefaultAnimation()", nSetDefaultAnimation},
    {"float getAnimationLength(String animationName)", nGetAnimationLength},
    {"void startSyncingAnimation(@CCharacter host, String animationName)", nStartSyncingAnimation},
    {"void stopSyncingAnimation()", nStopSyncingAnimation},
    {"void warpToStartPosAndOrientForSyncing(@CCharacter host, String animationName)",
     nWarpToStartPosAndOrientForSyncing},
};

// Belongs after the declaration of SScriptWalkInfo, which its first three methods take as a
// parameter.
const SMethod kMiddleMethods[] = {
    {"void beginWalkTo(@SScriptWalkInfo info)", nBeginWalkTo},
    {"void queueWalkTo(@SScriptWalkInfo info)", nQueueWalkTo},
    {"void setFollowSplineInfo(@SScriptWalkInfo info, bool shouldWalk)", nSetFollowSplineInfo},
    {"void lookAt(@CActor target)", nLookAt},
    {"int canSeeActor(@CActor actorToSee)", nCanSeeActor},
    {"int isPlayingTurnAni()", nIsPlayingTurnAni},
    {"float startTalking(String dbEntryTag)", nStartTalking},
    {"bool isTalking()", nIsTalking},
    {"void stopTalking(bool now)", nStopTalking},
    {"void setVictim(@CActor victim)", nSetVictim},
    {"void setVictimDisable()", nSetVictimDisable},
    {"void setVictimDefault()", nSetVictimDefault},
    {"void setInvulnerableFlag(bool flag)", nSetInvulnerableFlag},
    {"void restoreHitPointsToMax()", nRestoreHitPointsToMax},
    {"float getHitPoints()", nGetHitPoints},
    {"float getMaxHitPoints()", nGetMaxHitPoints},
    {"void setHitPoints(float newHitPoints)", nSetHitPoints},
    {"void setMaxHitPoints(float newHitPoints)", nSetMaxHitPoints},
    {"float getHitPointsPct()", nGetHitPointsPct},
    {"bool isDead()", nIsDead},
    {"void setDeathEvent((void(@CCharacter)) eventFunction)", nSetDeathEvent},
    {"void pickup(@CActor object)", nPickup},
    {"void setFollowActor(@CActor actor)", nSetFollowActor},
    {"void clearFollowActor()", nClearFollowActor},
    {"void setNewSpawnName(String newName)", nSetNewSpawnName},
    {"void startControllingActor(@CActor actorToControl)", nStartControllingActor},
    {"void stopControllingActor()", nStopControllingActor},
    {"void setSimEnable(int flag)", nSetSimEnable},
};

const SMethod kRangeMethods[] = {
    {"void setSightRange(float newVal)", nSetSightRange},
    {"void setAwareRange(float newVal)", nSetAwareRange},
    {"void setAggressiveRange(float newVal)", nSetAggressiveRange},
    {"void setAwareTime(float newVal)", nSetAwareTime},
    {"void setHorConstraint(float newVal)", nSetHorConstraint},
    {"void setVertConstraintMin(float newVal)", nSetVertConstraintMin},
    {"void setVertConstraintMax(float newVal)", nSetVertConstraintMax},
    {"void freezeAI(bool flag)", nFreezeAI},
    {"void setScriptAiControl(bool flag)", nSetScriptAiControl},
};

// Belongs after the declaration of ECommandPosture, which two of these methods name in their
// parameters.
const SMethod kCommandMethods[] = {
    {"void setCommandIdle()", nSetCommandIdle},
    {"void setCommandGoToPoint(@SScriptWalkInfo info, ECommandPosture posture)", nSetCommandGoToPoint},
    {"void setCommandFollowActor(@CActor actorToFollow, ECommandPosture posture, float xOffset, float zOffset, "
     "int run, int canAttack, int squad)",
     nSetCommandFollowActor},
    {"void clearCommand()", nClearCommand},
};

// The array is taken by reference so that its length N is deduced; a method added to a table is
// declared without a count to update.
template <size_t N>
void declareMethods(const SMethod (&methods)[N]) {
  for (const SMethod& m : methods) MirtoVirtualMachine::declareNative("CCharacter", m.declaration, m.function);
}

/// The registry's prototype: a character with no model.
class CCharacterPrototype final : public CCharacter {
 public:
  CEntityClassType* getClassType() const override { return &CCharacter::s_classType; }
  IActorModel* getDeformableModelInstance() override { return nullptr; }
};

}  // namespace

// The order matters to whoever adds a method: the class comes first, and each script type is
// declared ahead of the table whose methods mention it.
void CCharacter::registerScriptMethods() {
  MirtoVirtualMachine::declareClass("CCharacter", "CActor", 0);
  declareMethods(kFirstMethods);

  MirtoVirtualMachine::declareClass("SScriptWalkInfo", nullptr, kScriptWalkInfoSize);
  MirtoVirtualMachine::declareNative("SScriptWalkInfo", "void constructor()", nWalkInfoConstructor);
  // Each Vector covers three floats, 12 bytes, which puts orient at 12 and destActor at 24. These
  // are the offsets walkInfoFromScript and walkInfoToScript use.
  MirtoVirtualMachine::declareMember("SScriptWalkInfo", "Vector wDest", 0);
  MirtoVirtualMachine::declareMember("SScriptWalkInfo", "Vector orient", 12);
  MirtoVirtualMachine::declareMember("SScriptWalkInfo", "@CActor destActor", 24);
  MirtoVirtualMachine::declareMember("SScriptWalkInfo", "float atDestTol", 28);
  MirtoVirtualMachine::declareMember("SScriptWalkInfo", "float runDistTol", 32);
  MirtoVirtualMachine::declareMember("SScriptWalkInfo", "float facingTol", 36);
  MirtoVirtualMachine::declareMember("SScriptWalkInfo", "(void(@CCharacter,String)) eventFunction", 40);
  MirtoVirtualMachine::declareMember("SScriptWalkInfo", "bool cancelScriptControl", 44);

  declareMethods(kMiddleMethods);

  // The values are entered before declareEnum is called for the same name, here and for
  // ECommandPosture below.
  MirtoVirtualMachine::declareEnumValue("EInvSlot", "HAND_RIGHT", 0);
  MirtoVirtualMachine::declareEnumValue("EInvSlot", "HAND_LEFT", 1);
  MirtoVirtualMachine::declareEnum("EInvSlot");

  declareMethods(kRangeMethods);

  MirtoVirtualMachine::declareEnum("CWayPoint");
  MirtoVirtualMachine::declareEnumValue("ECommandPosture", "eCommandPostureStand", eCommandPostureStand);
  MirtoVirtualMachine::declareEnumValue("ECommandPosture", "eCommandPostureCrouch", eCommandPostureCrouch);
  MirtoVirtualMachine::declareEnumValue("ECommandPosture", "eCommandPostureProne", eCommandPostureProne);
  MirtoVirtualMachine::declareEnum("ECommandPosture");

  declareMethods(kCommandMethods);
}

// May be called again for a new script machine: the class, the queries and the script methods are
// entered on every call, while the member records are guarded by the test further down.
void CCharacter::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  // Triggers filter on a character's soft body and see through a hero's view.
  SCharacterQueries queries;
  queries.softBodyState = [](CActorBase* actor) {
    auto* c = dynamic_cast<CCharacter*>(actor);
    // An actor that is no character and a character without a soft body get the same answer, so
    // the caller need not check the actor's class first.
    return c == nullptr || c->softBodySim == nullptr ? kNoSoftBody : c->getSoftBodyState();
  };
  queries.ownView = [](CActorBase* actor) {
    auto* c = dynamic_cast<CCharacter*>(actor);
    // Null is the answer both for an actor that is no character and for a character without a
    // camera.
    return c != nullptr ? c->gameCamera : static_cast<CBaseView*>(nullptr);
  };
  setCharacterQueries(queries);
  setStartupEntityClassSize(s_classType, sizeof(CCharacter));
  // Property records are entered once per process; the script declarations
  // follow every fresh script machine.
  if (s_classType.findMember("charInfoFilename") == nullptr) {
    // The parent's members go in first, and only into an empty list, so that they are neither
    // missing nor entered twice. The guard above looks for charInfoFilename, so that member must
    // stay among those bound here, or the block would run on every call.
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    // A live character for the binder to work with. It is declared before the binder and so
    // outlives it, and both are gone at the end of this block.
    CCharacterPrototype prototype;
    TEntityMemberBinder<CCharacter> binder(s_classType, prototype);
    // Members bound here are described by the class type. The carry slots and charInfoVariantName
    // are not among them, which is why writeProperties and parseProperty handle those by hand.
    binder.add<eEntityMember_String>("Character info file", "charInfoFilename", &CCharacter::charInfoFilename);
    binder.add<eEntityMember_Float>("Hit-points", "hitPoints", &CCharacter::hitPoints);
    binder.add<eEntityMember_Float>("Max hit-points", "maxHitPoints", &CCharacter::maxHitPoints);
    binder.add<eEntityMember_Int>("Is invulnerable ?", "invulnerableFlag", &CCharacter::invulnerableFlag);
    binder.add<eEntityMember_EventCommand>("On Death Event", "deathEvent", &CCharacter::deathEvent);
    binder.add<eEntityMember_EventCommand>("Request Dialog event", "requestDialogEvent",
                                           &CCharacter::requestDialogEvent);
    binder.add<eEntityMember_Int>("Spawn Type", "spawnType", &CCharacter::spawnType);
    SEntityMember* net = binder.addReplicated<eEntityMember_NetworkHistory>(
        "Model net data", "modelNetData", &CCharacter::modelNetData, &CCharacter::modelNetDataHistory);
    // The network data is replicated but flagged to stay out of saved data.
    net->setFlags(kEntityMemberNotSaved, true);
    // The index is kept so that this member can later be reached without a search by name.
    s_modelNetDataMember = net->index;
  }
  registerScriptMethods();
}
