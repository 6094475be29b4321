#pragma once

// CCinematicSkeletonModel: a plain animated prop for cut-scenes. It owns one
// skinned model instance dressed from a character variant, may swing cloth
// (a ".jug" beside its model), and plays its animation layers every frame,
// without AI, physics body or character logic. Levels place it by the class
// name "CCinematicSkeletonModel".
//
// Operations it overrides, in slot order: getClassType, getClassSize,
// writeProperties, parseProperty, the destructor, moveTo, setup, process,
// updateBounds, precacheTextures, setTextureCacheState, addToDisplayList,
// collidesWith, getDeformableModelInstance.
//
// Units: feet, seconds. Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/vector.h"
#include "base/text/property_value.h"
#include "gamebase/game_actor.h"
#include "script/event_command.h"
#include "skinned/deformable_model_instance.h"

class CCharacterInfo;
class CCharacterInfoVariant;
class CClothSim;

class CCinematicSkeletonModel : public CActor {
 public:
  /// The signal event: a command property fired with the model as its
  /// 4-byte block.
  class CSignalEvent : public CEventCommand, public IPropertyEventBinding {
   public:
    CSignalEvent() : CEventCommand("void <actor>_onSignal(@CCinematicSkeletalModel csm)", 4) {}
    void setFunctionName(const char* declaration) override { CEventBase::setFunctionName(declaration); }
    const char* getFunctionName() const override { return CEventBase::getFunctionName(); }
  };

  CCinematicSkeletonModel();
  ~CCinematicSkeletonModel() override;
  CCinematicSkeletonModel(const CCinematicSkeletonModel&) = delete;
  CCinematicSkeletonModel& operator=(const CCinematicSkeletonModel&) = delete;

  CEntityClassType* getClassType() const override;
  /// The entry's size less the embedded instance's, plus the instance's
  /// memory estimate, plus 52 bytes with a cloth simulation.
  uint32_t getClassSize() const override;
  /// The base's properties, then "charInfoVariantName".
  bool writeProperties(CWriter* writer, String& error) override;
  /// "charInfoVariantName" sets the variant name; other keys go to the base.
  bool parseProperty(const char* key, CInStream* value, String& error) override;
  /// Keeps the current position as the previous one (the cloth's velocity),
  /// then moves.
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  /// Variant (from the character info file, when named), actor base, model,
  /// variant applied with its cloth, animation 1 on layer 0, "c_" parts
  /// hidden, bounds and collision bit, the signal event. False with the
  /// reason in error.
  bool setup(String& error, CStrList* warnings) override;
  /// Nothing while frozen; else the layers advance, the bones are posed,
  /// bounds and attached actors follow and the cloth steps.
  void process(float frameTime) override;
  void updateBounds() override;
  void precacheTextures(uint8_t flag) override;
  void setTextureCacheState(int32_t value) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  bool collidesWith(ICollisionQuery* query) override;
  IActorModel* getDeformableModelInstance() override;

  /// The cloth step of a frame (only with a cloth simulation): the blend
  /// back to 1, the move since the previous position in the actor's frame
  /// (zero when shorter than 1 foot), then the mode's stepping; a mode other
  /// than 1-3 is fatal.
  void stepCloth(float frameTime);

  /// Enters the class with its factory, its properties and its script class.
  static void registerClass();
  static CEntityClassType& s_classType;

  CVector previousPosition{0, 0, 0};
  CCharacterInfo* characterInfo = nullptr;       ///< cached; not owned
  CCharacterInfoVariant* variant = nullptr;      ///< inside characterInfo
  int32_t clothMode = 0;                         ///< the variant's word
  CClothSim* clothSim = nullptr;                 ///< owned; made at set-up when needed
  String charInfoFilename;                       ///< a ".cit" name; empty: no variant
  String charInfoVariantName{"Random"};
  CDeformableModelInstance modelInstance;
  int32_t collisionFlag = 1;
  CSignalEvent signalEvent;
  bool castShadows = true;
};

/// The actor as a CCinematicSkeletonModel when it is one.
CCinematicSkeletonModel* asCinematicSkeletonModel(CActorBase* actor);
