#pragma once

// The NPC angler tests' fixture: a small person of the "CAngler" start-up
// entry with the sample model (its skeleton written with the NPC animation
// records), a recording boat and angler seam, a recording modal dialog,
// and the game object (a CGame) in place of the character tests' game.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "npc/npc_angler_seam.h"
#include "characters/character_fixture.h"
#include "characters/human.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "skinned/deformable_model_instance.h"

/// A person of the "CAngler" entry holding the sample model instance.
class CTestAngler : public CHuman {
 public:
  CTestAngler();
  ~CTestAngler() override;
  CEntityClassType* getClassType() const override;
  IActorModel* getDeformableModelInstance() override { return m_instance.getActorModel(); }
  bool validateModel(String&) override { return true; }
  bool findNamedBones(String&) override { return true; }

  /// Loads the sample model ("hero") into the instance with one full layer;
  /// false with the reason in error.
  bool loadSampleModel(String& error);
  CDeformableModelInstance& instance() { return m_instance; }

 private:
  CDeformableModelInstance m_instance;
};

/// A boat that records every call as text and answers from its fields.
class CRecordingBoat : public INpcBoat {
 public:
  CActorBase* getActor() override { return nullptr; }
  CVector getPosition() override { return position; }
  CEulerAngles getAngles() override { return angles; }
  float getExtentX() override { return extentX; }
  int32_t getBoatType() override { return boatType; }
  void setDriver(CActorBase* actor, int32_t state) override;
  void attachAtTag(int32_t tagIndex) override;
  void stopControls() override { log.push_back("stopControls"); }
  void setMotorState(int32_t state) override;
  int32_t getMotorState() override { return motorState; }
  void stopMotion() override { log.push_back("stopMotion"); }
  float getSignedSpeed() override { return signedSpeed; }
  bool getBoost() override { return boost; }
  void setBoost(bool on) override { boost = on; }
  void setControls(float throttle, float brake, float dt) override;
  void setSteeringInput(float steer, float dt) override;

  CVector position = {0, 0, 0};
  CEulerAngles angles = {0, 0, 0};
  float extentX = 6.0f;
  int32_t boatType = 0;
  int32_t motorState = eMotorStopping;
  float signedSpeed = 0.0f;
  bool boost = false;
  CActorBase* driver = nullptr;
  float lastThrottle = 0.0f, lastBrake = 0.0f, lastSteer = 0.0f;
  std::vector<std::string> log;
};

/// The anglers as the tests set them: a hero, states and boats per actor,
/// and a log of rod and boarding calls.
class CTestNpcSeam : public CDoNothingNpcAnglerSeam {
 public:
  CCharacter* getHeroAngler() override { return hero; }
  int32_t getAnglerState(CActorBase* angler) override;
  INpcBoat* getBoat(CActorBase* angler) override;
  bool enterBoat(CActorBase* angler) override;
  void stowRod(CActorBase* angler, bool stow) override;
  void setRodPermission(CActorBase* angler, uint8_t permission) override;

  CCharacter* hero = nullptr;
  std::map<CActorBase*, int32_t> states;
  std::map<CActorBase*, INpcBoat*> boats;
  /// The boat enterBoat puts an angler into (null: enterBoat fails).
  INpcBoat* boatInReach = nullptr;
  std::vector<std::string> log;
};

/// The modal dialog as a recording: every show and its arguments.
class CRecordingDialog : public CDoNothingModalDialog {
 public:
  struct SShown {
    int32_t kind;
    DialogAnswer answer;
    std::string title;
    bool hasText;
    SDialogFlags flags;
  };
  void show(int32_t kind, DialogAnswer answer, const char* title, const char* text,
            const SDialogFlags& flags) override {
    shown.push_back({kind, answer, title != nullptr ? title : "", text != nullptr, flags});
  }
  std::vector<SShown> shown;
};

class CNpcAnglerTest : public CCharacterGameTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes the sample skeleton with the NPC records after its own five:
  /// entry e of the NPC table is animation 5 + e, every name but those in
  /// `without` (a left-out name shifts the later ones down).
  static void writeNpcSkeleton(const std::vector<std::string>& without = {});
  /// A fish spawner prop named name (found by "FishSpawner*") of a species
  /// (the career hooks' spawnerSpecies answers it).
  void addSpawner(const char* name, int32_t species);
  /// Binds the game's two wager events to natives that count their calls.
  void bindWagerEvents();

  std::optional<CGame> cgame;
  CTestNpcSeam seam;
  CRecordingDialog dialog;
  static int32_t spotChallengeCalls;
  static int32_t spotCastingCalls;
};
