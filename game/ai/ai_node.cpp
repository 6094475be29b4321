/*
 * Runs a node's life from reservation through use to cool-down, and its saving, set-up and class
 * registration. A character is tested with canBeUsedBy, then startEnRoute picks its animations and
 * reserves the node; nextAnimation hands those out one by one while the raise methods call the
 * bound script events. Afterwards setInUse or setState frees the node or starts the idle timer,
 * which process counts down. The state, the chosen slots and the cursor are single values per
 * node, so a node serves one user at a time.
 */
#include "ai/ai_node.h"

#include "base/core/seam_registry.h"
#include "characters/human.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "actors/actor_script.h"
#include "anim/skeleton.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/math/random.h"
#include "base/text/property_reader.h"
#include "base/text/property_writer.h"
#include "characters/human.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "script/script_value.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_instance.h"

// An alias, not a second entry: what registerClass sets through s_classType lands in
// g_entityClass_CAINode.
CEntityClassType& CAINode::s_classType = g_entityClass_CAINode;

namespace {

constexpr const char* kAnimationBlock = "Animation_list";
/// Nobody else may stand this close to a node it hands out (4 feet, squared).
constexpr float kNodeCrowdDistanceSq = 16.0f;
/// Heroes within this squared distance are marked for debug drawing (and
/// within the second one get the context text).
constexpr float kHeroMarkDistanceSq = 243.0f;
constexpr float kHeroContextDistanceSq = 81.0f;
constexpr uint32_t kHeroMarkColour = 0x99FFFF00u;
constexpr float kHeroMarkHeight = 4.0f;

// Both hooks are shared by all nodes and may be null, so process tests each one before calling it.
AiNodeContextDisplay s_contextDisplay = nullptr;
AiNodeDebugSphere s_debugSphere = nullptr;

// An event not yet resolved counts as bound when it has a function name; a resolved one counts
// unless it does nothing or is constant false. This lets raise return before it builds any script
// arguments.
bool isBound(const CEventBase& event) {
  const int32_t state = event.getState();
  if (state == CEventBase::kUnresolved) return event.getFunctionName()[0] != '\0';
  return state != CEventBase::kNothing && state != CEventBase::kConstantFalse;
}

// The longest key for 7 slots of 4 names is "animationNames_6_3", 18 characters plus the
// terminator, so 32 bytes leave room. Writing and reading both build their keys here and so stay
// in step.
void animationKey(char (&key)[32], int32_t slot, int32_t alternative) {
  snprintf(key, sizeof key, "animationNames_%d_%d", slot, alternative);
}

}  // namespace

CAINode::CAINode() = default;

CEntityClassType* CAINode::getClassType() const { return &s_classType; }

CAINode* asAINode(CActorBase* actor) { return entityCast<CAINode>(actor); }

void CAINode::setContextDisplayHook(AiNodeContextDisplay hook) { s_contextDisplay = hook; }
void CAINode::setDebugSphereHook(AiNodeDebugSphere hook) { s_debugSphere = hook; }

const CSeamRegistration kNodeContextSeam("the AI nodes' context text", [] { return s_contextDisplay != nullptr; },
                                         "the game's HUD shows no context text");
const CSeamRegistration kNodeSphereSeam("the AI nodes' hero marks", [] { return s_debugSphere != nullptr; },
                                        "a developer mark of the nodes a hero may use");

// ---------------------------------------------------------------- saving

bool CAINode::writeProperties(CWriter* writer, String& error) {
  if (!CActor::writeProperties(writer, error)) return false;
  if (!writer->beginBlock(kAnimationBlock, error) || !writer->writeInt("numAnis", numAnis, error)) return false;
  for (int32_t slot = 0; slot < kAiNodeAnimationSlots; ++slot) {
    for (int32_t alt = 0; alt < kAiNodeAnimationAlternatives; ++alt) {
      char key[32];
      animationKey(key, slot, alt);
      // Empty names are written too, because readUnknownBlock fails when any of the 28 keys is
      // missing.
      if (!writer->writeString(key, animationNames[slot][alt].c_str(), error)) return false;
    }
  }
  return writer->endBlock(error);
}

bool CAINode::readUnknownBlock(const char* tag, CReader* reader, String& error) {
  if (strcmpNoCase(tag, "Animation_List") != 0) return CActor::readUnknownBlock(tag, reader, error);
  if (!reader->readBlockStart(nullptr, error)) return false;
  // Read into locals: a block with a missing key changes nothing.
  int32_t count = 0;
  String names[kAiNodeAnimationSlots][kAiNodeAnimationAlternatives];
  // The count is stored as read and does not limit the loops, which run over all 7 by 4 names
  // whatever it says.
  if (!reader->readInt("numAnis", count, error)) return false;
  for (int32_t slot = 0; slot < kAiNodeAnimationSlots; ++slot) {
    for (int32_t alt = 0; alt < kAiNodeAnimationAlternatives; ++alt) {
      char key[32];
      animationKey(key, slot, alt);
      if (!reader->readString(key, names[slot][alt], error)) return false;
    }
  }
  if (!reader->readBlockEnd(error)) return false;
  numAnis = count;
  for (int32_t slot = 0; slot < kAiNodeAnimationSlots; ++slot) {
    for (int32_t alt = 0; alt < kAiNodeAnimationAlternatives; ++alt) animationNames[slot][alt] = names[slot][alt];
  }
  return true;
}

// ---------------------------------------------------------------- set-up and frame

bool CAINode::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setFlags(getFlags() & ~(kActorFlagListedForView | kActorFlagCollidable));
  // Both boxes start at height 0 and are centred on x and z: 40 by 6 by 4 feet for a must-pass
  // node, a 1-foot cube otherwise.
  if (m_bMustPass) {
    setBounds(CBoundingBox(CVector(-20, 0, -2), CVector(20, 6, 2)));
  } else {
    setBounds(CBoundingBox(CVector(-0.5f, 0, -0.5f), CVector(0.5f, 1.0f, 0.5f)));
  }
  // The loop goes over pointers so that resolve works on the node's own events, not on copies. The
  // first failure ends setup, leaving the later events and the context symbol untouched.
  for (CCharacterEvent* event : {&arrivalEvent, &completionEvent, &enRouteEvent, &animationSignalEvent}) {
    if (!event->resolve(error)) return false;
  }
  // Cleared first, so that a repeated setup with an emptied or unknown tag does not keep the
  // earlier symbol.
  m_contextSymbol = nullptr;
  if (!contextDisplayTag.isEmpty()) {
    m_contextSymbol = MirtoVirtualMachine::findExport(contextDisplayTag.c_str());
    if (m_contextSymbol == nullptr && warnings != nullptr) {
      warnings->addf("%s - Undefined context display tag '%s'", getName(), contextDisplayTag.c_str());
    }
  }
  return true;
}

void CAINode::getPos(CVector& out) {
  // Column 2 of the matrix is the node's z axis. An unrotated node at (10, 0, 50) gives (10, 4,
  // 52).
  out = getPosition() + dirMat.getColumn(2) * 2.0f;
  out.y += 4.0f;
}

void CAINode::process(float frameTime) {
  if (m_state == kCoolingDown) {
    m_idleTimer -= frameTime;
    // Zero counts as run out, so a node with idleTime 0 becomes free at the next call even when
    // frameTime is 0.
    if (!(m_idleTimer > 0.0f)) {
      m_idleTimer = 0.0f;
      m_state = kFree;
    }
  }
  if (heroCanUseMeFlag == 0 || g_game == nullptr) return;
  // The reported count is capped at the size of the slot table, and the first empty slot ends the
  // walk, so listed characters must be packed from slot 0.
  const int32_t count = std::min(g_game->getCharacterSlotCount(), kGameCharacterSlots);
  for (int32_t i = 0; i < count; ++i) {
    CActorBase* actor = g_game->getCharacterSlot(i).actor;
    if (actor == nullptr) break;
    CCharacter* hero = asCharacter(actor);
    // canBeUsedBy also demands a free node with nobody else close, so a reserved or cooling node
    // shows neither mark nor text.
    if (hero == nullptr || !isHeroActor(hero) || !canBeUsedBy(hero)) continue;
    const float d2 = (hero->getPosition() - getPosition()).lengthSquared();
    // Squared distances avoid a square root. The limit of 243 is about 15.59 feet: a hero 15.5
    // feet away (240.25) is marked, one at 15.6 (243.36) is not. Within 9 feet the hero gets the
    // text as well as the mark.
    if (d2 > kHeroMarkDistanceSq) continue;
    if (d2 <= kHeroContextDistanceSq && m_contextSymbol != nullptr && s_contextDisplay != nullptr) {
      s_contextDisplay(m_contextSymbol->value, 1, -1.0f);
    }
    if (s_debugSphere != nullptr) {
      s_debugSphere(getPosition() + CVector(0, kHeroMarkHeight, 0), 1.0f, kHeroMarkColour);
    }
  }
}

// ---------------------------------------------------------------- use

void CAINode::setInUse(bool inUse) {
  // Passing true starts the cool-down rather than a reservation; passing false frees the node at
  // once, even in the middle of a cool-down. A timer value left over then does no harm, since each
  // entry into kCoolingDown sets it anew.
  if (m_state == kLocked) return;
  if (inUse) {
    m_state = kCoolingDown;
    m_idleTimer = idleTime;
  } else {
    m_state = kFree;
  }
}

bool CAINode::nameFilterMatches(const char* filter, const char* name) {
  if (filter == nullptr || strcmp(filter, "*") == 0) return true;
  // The whole filter goes first, so "A,B" can match a name that itself contains a comma, and a
  // single long pattern escapes the length limit on parts. With "Bob*,Ann?" the name "Anne"
  // matches through the second part, while "Ann" fails because '?' needs a character.
  if (simplePatternMatch(filter, name, false)) return true;
  // Each comma part is matched where it lies; a part too long to be a name
  // pattern matches nothing.
  const char* part = filter;
  for (;;) {
    const char* end = strchr(part, ',');
    const size_t length = end != nullptr ? static_cast<size_t>(end - part) : strlen(part);
    // Keeps the copy and its terminator inside the 48-byte buffer. An overlong part is skipped,
    // and the parts after it are still tried.
    if (length <= static_cast<size_t>(kAiNodeFilterPartMax)) {
      char pattern[kAiNodeFilterPartMax + 1];
      memcpy(pattern, part, length);
      pattern[length] = '\0';
      if (simplePatternMatch(pattern, name, false)) return true;
    }
    if (end == nullptr) return false;
    part = end + 1;
  }
}

// Accepts the character when its class is, or derives from, one of the listed classes. "*" works
// only as the entire filter, not as one part among others. Parts are passed on untrimmed, so a
// space after a comma belongs to the name looked up.
bool CAINode::classFilterMatches(CCharacter* character) const {
  if (strcmpNoCase(allowedClasses.c_str(), "*") == 0) return true;
  const char* part = allowedClasses.c_str();
  for (;;) {
    const char* end = strchr(part, ',');
    const std::string name(part, end != nullptr ? static_cast<size_t>(end - part) : strlen(part));
    const CEntityClassType* entry = CEntityClassType::find(g_entityClassRegistry, name.c_str());
    // A name with no registered class is passed over, and the rest of the list still counts.
    if (entry != nullptr && CEntityClassType::isA(character->getClassType(), entry->getNameHash())) return true;
    if (end == nullptr) return false;
    part = end + 1;
  }
}

bool CAINode::canBeUsedBy(CCharacter* character) {
  if (character == nullptr || m_state != kFree) return false;
  // The hero pass skips just the two filters; the state test above and the crowd test below apply
  // to heroes as well.
  const bool heroPass = heroCanUseMeFlag != 0 && isHeroActor(character);
  if (!heroPass) {
    if (!classFilterMatches(character)) return false;
    if (!nameFilterMatches(filterBaseName.c_str(), character->getName())) return false;
  }
  if (g_game != nullptr) {
    const int32_t count = std::min(g_game->getCharacterSlotCount(), kGameCharacterSlots);
    for (int32_t i = 0; i < count; ++i) {
      CActorBase* other = g_game->getCharacterSlot(i).actor;
      if (other == nullptr) break;
      // The asking character is left out, or it would block the node for itself once it came near.
      if (other == character) continue;
      // The limit itself blocks: another character exactly 4 feet away gives 16 and refuses the
      // node, one at 4.01 feet does not.
      if ((other->getPosition() - getPosition()).lengthSquared() <= kNodeCrowdDistanceSq) return false;
    }
  }
  return true;
}

// Fills the slots in order and stops at the first that fails, so the chosen slots run from 0
// without gaps and the rest stay -1. The cursor goes back to 0 for the new user.
void CAINode::chooseAnimations(CCharacter* character) {
  for (int32_t& chosen : m_chosen) chosen = -1;
  m_cursor = 0;
  if (character == nullptr) return;
  // Without a skeleton the random draws are still made, but each chosen entry stays -1.
  const CSkeleton* skeleton = character->hasAnimatedModel() ? character->getModelInstanceOf()->getSkeletonPtr() : nullptr;
  for (int32_t slot = 0; slot < kAiNodeAnimationSlots; ++slot) {
    const float u = fRand(0.0f, 1.0f);
    // Later slots are less likely to be reached. Slot 0 compares 0 with u and always passes; a
    // draw of 0.5 lets slot 3 (0.43) through but stops at slot 4 (0.57).
    if (static_cast<float>(slot) / 7.0f > u) break;
    int32_t n = 0;
    for (const String& name : animationNames[slot]) {
      if (!name.isEmpty()) ++n;
    }
    if (n == 0) break;
    // Names are taken to fill a slot from alternative 0 onward: with two names, n is 2 and the
    // draw picks index 0 or 1.
    const String& name = animationNames[slot][iRand(0, n - 1)];
    m_chosen[slot] = skeleton != nullptr ? skeleton->findAnimation(name.c_str()) : -1;
  }
}

void CAINode::startEnRoute(CCharacter* character) {
  if (m_state != kLocked) {
    chooseAnimations(character);
    m_state = kReserved;
  }
  // The event fires for a locked node too, though its state and animations stay unchanged. On an
  // unlocked node the script runs after the reservation is in place.
  raise(enRouteEvent, character, nullptr);
}

// This is the way into kLocked, and once there every later call returns false. The timer and the
// animations are set before the state changes, so each state starts with its data ready.
bool CAINode::setState(int32_t state, CCharacter* character) {
  if (m_state == kLocked) return false;
  if (state == kCoolingDown) m_idleTimer = idleTime;
  if (state == kReserved) chooseAnimations(character);
  m_state = state;
  return true;
}

// The cursor moves on even when the slot holds -1. With three animations chosen, the fourth call
// returns -1, which tells the user that none are left; the eighth call is back at slot 0.
int32_t CAINode::nextAnimation() {
  const int32_t animation = m_chosen[m_cursor];
  m_cursor = (m_cursor + 1) % kAiNodeAnimationSlots;
  return animation;
}

void CAINode::raise(CCharacterEvent& event, CCharacter* character, const char* text) {
  if (!isBound(event)) return;
  if (text == nullptr) {
    // The block must match the event's declared signature: two 4-byte references make the 8 bytes
    // of the plain events, and the text value makes it 12 for the animation signal.
    uint32_t block[2] = {getActorScriptRef(this), getActorScriptRef(character)};
    event.call(block, sizeof block, nullptr);
    return;
  }
  // A named local keeps the string alive until the call below returns, since the block carries
  // just its value.
  const CMirtoString value{String(text)};
  uint32_t block[3] = {getActorScriptRef(this), getActorScriptRef(character), value.value()};
  event.call(block, sizeof block, nullptr);
}

void CAINode::raiseArrivalEvent(CCharacter* character) { raise(arrivalEvent, character, nullptr); }

void CAINode::raiseCompletionEvent(CCharacter* character) { raise(completionEvent, character, nullptr); }

void CAINode::raiseAnimationSignal(CCharacter* character, const char* text) {
  // A null text must not reach raise, which would then pass two arguments to an event declared
  // with three.
  if (text == nullptr || text[0] == '\0') return;
  raise(animationSignalEvent, character, text);
}

// ---------------------------------------------------------------- registration

namespace {

CEntity* makeAINode() { return new CAINode(); }

}  // namespace

void CAINode::registerClass() {
  // People's animation events 400 and 410 reach the node they use.
  setHumanNodeEvents({[](CAINode* node) { return node->nextAnimation(); },
                      [](CAINode* node, CCharacter* person, const char* text) {
                        node->raiseAnimationSignal(person, text);
                      },
                      [](CCharacter* person) { person->leaveAINode(true); }});
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeAINode);
  setStartupEntityClassSize(s_classType, sizeof(CAINode));
  // Registration may run more than once, so the members are added just the first time, with the
  // parent's members before the node's own. The animation names are not bound here because the
  // "Animation_list" block carries them.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CAINode prototype;
    TEntityMemberBinder<CAINode> binder(s_classType, prototype);
    binder.add<eEntityMember_Float>("Idle time", "idleTime", &CAINode::idleTime);
    binder.add<eEntityMember_String>("Allowed classes", "allowedClasses", &CAINode::allowedClasses);
    binder.add<eEntityMember_String>("Actor name wildcard", "filterBaseName", &CAINode::filterBaseName);
    binder.add<eEntityMember_Int>("Hero can use me", "heroCanUseMeFlag", &CAINode::heroCanUseMeFlag);
    binder.add<eEntityMember_String>("Context text display", "contextDisplayTag", &CAINode::contextDisplayTag);
    binder.add<eEntityMember_EventCommand>("Arrival Event", "arrivalEvent", &CAINode::arrivalEvent);
    binder.add<eEntityMember_EventCommand>("Completion Event", "completionEvent", &CAINode::completionEvent);
    binder.add<eEntityMember_EventCommand>("En Route Event", "enRouteEvent", &CAINode::enRouteEvent);
    binder.add<eEntityMember_EventCommand>("Animation Signal Event", "animationSignalEvent",
                                           &CAINode::animationSignalEvent);
    binder.add<eEntityMember_Hex>("Type flags", "type", &CAINode::type);
    binder.add<eEntityMember_Bool>("Must Pass this", "m_bMustPass", &CAINode::m_bMustPass);
  }
  MirtoVirtualMachine::declareClass("CAINode", "CActor", -1);
}
