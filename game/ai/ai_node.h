#pragma once

// CAINode: a place in a level that AI characters walk to and use for a
// while, playing the node's animations there, or only pass through. The
// node says who may use it (a class filter, an actor-name wildcard filter,
// optionally the heroes), how long it stays reserved after use (idle time),
// which animations a user plays there (seven slots of up to four
// alternative names) and which script events fire when a character sets
// off toward it, arrives, signals from an animation and completes.
//
// States: 0 free, 1 reserved (a character is on its way or uses it),
// 2 locked (refuses every later change), 3 cooling down (back to free after
// idleTime seconds).
//
// The animation names are saved after the properties in a block
// "Animation_list" ("numAnis" and "animationNames_<slot>_<alternative>");
// reading takes the block under any letter case and fails when a key is
// missing.
//
// Units: feet, seconds. Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "characters/character.h"
#include "gamebase/game_actor.h"

struct SMirtoExport;

constexpr int32_t kAiNodeAnimationSlots = 7;
constexpr int32_t kAiNodeAnimationAlternatives = 4;
/// Longest comma part of a name filter that can match a name.
constexpr int32_t kAiNodeFilterPartMax = 47;

/// The HUD's context-text hook: the symbol value, then 1 and -1.0. Null:
/// nothing shown (the game shows no context text).
using AiNodeContextDisplay = void (*)(int32_t value, int32_t mode, float time);
/// The script debug drawing's sphere queue: centre, radius, ARGB colour.
using AiNodeDebugSphere = void (*)(const CVector& centre, float radius, uint32_t colour);

class CAINode : public CActor {
 public:
  enum EState : int32_t { kFree = 0, kReserved = 1, kLocked = 2, kCoolingDown = 3 };

  CAINode();
  ~CAINode() override = default;

  CEntityClassType* getClassType() const override;
  /// The base properties, then the animation block.
  bool writeProperties(CWriter* writer, String& error) override;
  /// The animation block ("Animation_List" in any case); other blocks go to
  /// the actor's own handling.
  bool readUnknownBlock(const char* tag, CReader* reader, String& error) override;
  /// Flags 0x1 and 0x4 cleared, bounds by m_bMustPass, the events bound
  /// (a failure fails setup), the context display tag looked up (an
  /// unknown tag is a warning).
  bool setup(String& error, CStrList* warnings) override;
  /// Counts a cooling-down node back to free; marks the node for heroes
  /// close by when heroes may use it.
  void process(float frameTime) override;
  /// 2 feet along the node's z axis and 4 feet up.
  void getPos(CVector& out) override;

  // ------------------------------------------------ added virtual operations, slot order

  virtual int32_t getNodeValue() { return 0; }
  /// true: cooling down for idleTime; false: free. Nothing while locked.
  virtual void setInUse(bool inUse);
  /// Whether character may take the node now: free, accepted by the class
  /// and name filters (or a hero when heroes may use it), and nobody else
  /// within 4 feet.
  virtual bool canBeUsedBy(CCharacter* character);

  // ------------------------------------------------ use

  /// Reserves the node for character (unless locked), then the en-route event.
  void startEnRoute(CCharacter* character);
  /// False while locked. 3 starts the cool-down, 1 chooses the animations.
  bool setState(int32_t state, CCharacter* character);
  int32_t getState() const { return m_state; }
  /// The chosen animation at the cursor (-1 none); the cursor wraps at 7.
  int32_t nextAnimation();
  void raiseArrivalEvent(CCharacter* character);
  void raiseCompletionEvent(CCharacter* character);
  /// Nothing without a text.
  void raiseAnimationSignal(CCharacter* character, const char* text);
  /// Chooses the animations for character from the slots (seeded draws).
  void chooseAnimations(CCharacter* character);
  int32_t getChosenAnimation(int32_t slot) const { return m_chosen[slot]; }
  float getIdleTimer() const { return m_idleTimer; }
  const SMirtoExport* getContextDisplaySymbol() const { return m_contextSymbol; }

  /// Whether name matches the filter: "*", the whole filter, or any comma
  /// part in place (a part over 47 characters matches nothing); wildcards
  /// '*' and '?', letter case ignored.
  static bool nameFilterMatches(const char* filter, const char* name);

  static void setContextDisplayHook(AiNodeContextDisplay hook);
  static void setDebugSphereHook(AiNodeDebugSphere hook);

  // ------------------------------------------------ properties

  float idleTime = 5.0f;
  String allowedClasses = "CCharacter";
  String filterBaseName = "*";
  int32_t heroCanUseMeFlag = 0;
  String contextDisplayTag;
  CCharacterEvent arrivalEvent{"void <actor>_onArrival(@CAINode aiNode, @CCharacter triggerActor)", 8};
  CCharacterEvent completionEvent{"void <actor>_onCompletion(@CAINode aiNode, @CCharacter triggerActor)", 8};
  CCharacterEvent enRouteEvent{"void <actor>_enRoute(@CAINode aiNode, @CCharacter triggerActor)", 8};
  CCharacterEvent animationSignalEvent{
      "void <actor>_animationSignal(@CAINode aiNode, @CCharacter triggerActor, String text)", 12};
  uint32_t type = 0;
  bool m_bMustPass = false;
  int32_t numAnis = 0;
  String animationNames[kAiNodeAnimationSlots][kAiNodeAnimationAlternatives];

  /// Enters the class entry with its properties and the script class. Once
  /// at start-up, after CActor.
  static void registerClass();
  static CEntityClassType& s_classType;

 private:
  bool classFilterMatches(CCharacter* character) const;
  void raise(CCharacterEvent& event, CCharacter* character, const char* text);

  int32_t m_state = kFree;
  float m_idleTimer = 0.0f;
  const SMirtoExport* m_contextSymbol = nullptr;
  int32_t m_chosen[kAiNodeAnimationSlots] = {-1, -1, -1, -1, -1, -1, -1};
  int32_t m_cursor = 0;
};

/// The actor as an AI node, or null.
CAINode* asAINode(CActorBase* actor);
