#pragma once

// The character class tests' fixture: the sample hero files and character
// infos of CCharacterTest, a fresh script machine with the actor classes and
// CCharacter registered, a test game with recording services, and a test
// character class ("CSampleCharacter") that holds a skinned model instance
// and a recording controller and logs the operations the character base
// calls, so a test can check their order. Levels are written by the level
// writer into "world".

#include <optional>
#include <string>
#include <vector>

#include "characters/ai_controller.h"
#include "characters/character.h"
#include "characters/character_test_support.h"
#include "gamebase/game_test_support.h"
#include "level_writer.h"
#include "skinned/deformable_model_instance.h"

/// Records what the character asks of its controller.
class CRecordingController : public IAiController {
 public:
  explicit CRecordingController(std::vector<std::string>& log) : m_log(log) {}
  void createDefaultGoals() override { m_log.push_back("createDefaultGoals"); }
  void startLastGoal() override { m_log.push_back("startLastGoal"); }
  void setCommand(const SAiCommand& command) override {
    if (watchedEvent != nullptr) watchedValues.push_back(watchedEvent->getValue());
    IAiController::setCommand(command);
    commands.push_back(command);
    m_log.push_back("setCommand " + std::to_string(command.type));
  }
  void clearCommand(bool force) override { m_log.push_back(force ? "clearCommand forced" : "clearCommand"); }
  void setFreezeState(int32_t state, float time) override {
    IAiController::setFreezeState(state, time);
    m_log.push_back("setFreezeState " + std::to_string(state));
  }
  std::vector<SAiCommand> commands;
  /// An event whose binding is recorded at every command.
  const CEventBase* watchedEvent = nullptr;
  std::vector<uint32_t> watchedValues;

 private:
  std::vector<std::string>& m_log;
};

/// A character of the tests: two carry slots, a model instance, a
/// controller; logs the base's calls of its operations.
class CSampleCharacter : public CCharacter {
 public:
  CSampleCharacter();
  ~CSampleCharacter() override;
  CEntityClassType* getClassType() const override { return &s_classType; }
  IActorModel* getDeformableModelInstance() override { return m_instance.getActorModel(); }

  void resetMotion() override;
  void loadMotionAnimations() override { log.push_back("loadMotionAnimations"); }
  void validateCapsule(CStrList* warnings) override { log.push_back("validateCapsule"); }
  void moveWithCollision(float dt, bool gravity) override {
    log.push_back(std::string("moveWithCollision") + (gravity ? " gravity" : ""));
  }
  void updateMovement() override { log.push_back("updateMovement"); }
  void updateBones() override {
    log.push_back("updateBones");
    CCharacter::updateBones();
  }
  void startRagdoll(const CVector* point, const CVector* impulse, int32_t bone) override;
  void kill() override {
    log.push_back("kill");
    CCharacter::kill();
  }
  void setDeathState(int32_t state) override {
    log.push_back("setDeathState " + std::to_string(state));
    CCharacter::setDeathState(state);
  }
  void setSimMode(int32_t mode) override { log.push_back("setSimMode " + std::to_string(mode)); }
  void setCollisionEnabled(bool on) override { log.push_back(on ? "collision on" : "collision off"); }
  int32_t mapAnimation(int32_t index) override {
    log.push_back("mapAnimation " + std::to_string(index));
    return index + 40;
  }
  const char* getVoiceFolder() override {
    log.push_back("getVoiceFolder");
    return voiceFolder;
  }
  void stopSyncingAnimation() override { log.push_back("stopSyncingAnimation"); }
  float findFloorHeight() override { return floorHeight; }
  int32_t onFootstep(int32_t eventType, int32_t bone) override {
    log.push_back("footstep " + std::to_string(eventType) + " " + std::to_string(bone));
    return -1;
  }
  float floorHeight = 0.0f;

  CDeformableModelInstance& instance() { return m_instance; }
  /// Hands the instance to the base (or takes it away).
  void useInstance(bool use) { setModelInstance(use ? &m_instance : nullptr); }

  std::vector<std::string> log;
  CRecordingController controller{log};
  const char* voiceFolder = "none";
  static CEntityClassType s_classType;

 private:
  CDeformableModelInstance m_instance;
};

/// A prop that claims a carrier of the test's choosing.
class CCarriedProp : public CTestProp {
 public:
  CActorBase* whoIsCarryingMe() override { return carrier; }
  void onPickedUp(CActorBase* by) override { pickedUpBy.push_back(by); }
  CActorBase* carrier = nullptr;
  std::vector<CActorBase*> pickedUpBy;
};

class CCharacterGameTest : public CCharacterTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes the level into "world" and opens it; every actor set up.
  /// Setup errors are left in setupErrors.
  void openLevel(const SLevelDescription& level);
  /// The canonical signature of the test's death handler, which counts
  /// its calls in deathCalls.
  static std::string deathHandler();
  CSampleCharacter* character(const char* name);

  CRecordingServices services;
  std::optional<CTestGame> game;
  CStrList setupErrors;
  CStrList setupWarnings;
  static int32_t deathCalls;
  static CCharacter* lastDeathArgument;
};

/// The test character of the motion tests, as people will be: no model,
/// capsule r 1.0 and L 6.0; each think runs the base's part, the gravity
/// step (frame time x 1) unless gravity is off, and adds velocity x dt and
/// the test's `request` to moveRequest.
class CWalkerCharacter : public CCharacter {
 public:
  CWalkerCharacter();
  CEntityClassType* getClassType() const override { return &s_classType; }
  IActorModel* getDeformableModelInstance() override { return nullptr; }
  void think(float frameTime) override;
  void processContacts(int32_t count, SHitInfo* records) override {
    contactRuns.push_back(count);
    CCharacter::processContacts(count, records);
  }

  /// The base applies nothing to a character; the tests see what it would.
  void addImpulse(const CVector& impulse, const CVector& point) override {
    impulses.push_back({impulse, point});
    CCharacter::addImpulse(impulse, point);
  }

  struct SImpulse {
    CVector impulse;
    CVector point;
  };
  std::vector<int32_t> contactRuns;  ///< length of each contact run handed to the actor base
  std::vector<SImpulse> impulses;    ///< every contact impulse the actor base applied
  CVector request = {0, 0, 0};  ///< displacement asked for each frame, character frame
  bool gravityOn = true;
  static CEntityClassType s_classType;
};

/// A scene on the character course (tools/set_writer/character_course.h):
/// the set is written to "sets/course.bst" and loaded into the portal set
/// with the actor links installed; openCourse places walkers named
/// "Walker0" ... in a level over it.
/// The main physics world for a scene's bodies and geometry: the job queue
/// (three workers), the sweep level over a 200 x 460 x 200 box, the physics
/// manager set up for the level at 1/30 s frames and without gravity. Stop
/// it after the level is unloaded.
void startScenePhysics();
void stopScenePhysics();

class CCharacterSceneTest : public CCharacterGameTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// A level of count walkers (and the extra actors given) on the course.
  void openCourse(int32_t count, std::vector<SLevelActor> extra = {}, std::vector<SLevelPair> walkerProperties = {},
                  std::vector<std::string> heroes = {});
  CWalkerCharacter* walker(int32_t index);
  /// Places the character at position with yaw (radians), at rest.
  static void place(CCharacter* c, const CVector& position, float yaw = 0.0f);
  /// One frame of dt seconds: g_frameStep, think, process.
  void frame(CCharacter* c, float dt = 1.0f / 30.0f);
};
