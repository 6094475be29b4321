#pragma once

// Test fixture for the game base: a fresh script machine with the actor
// classes registered, a test game standing in for the game, recording fakes
// of the services other areas own, test actor classes (a prop, a character,
// a trigger), and a temporary working folder with a "world" folder for level
// files and level programs.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "services/engine_services.h"
#include "level_writer.h"

/// Stands in for the game: nothing of its own.
class CTestGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
  std::vector<std::string> hooks;
  void beforeUnloadLevel() override { hooks.push_back("beforeUnloadLevel"); }
  void afterUnloadLevel() override { hooks.push_back("afterUnloadLevel"); }
};

/// Records every step and service call by name; portal-set rooms and views
/// are set by the test.
class CRecordingServices : public CEngineServices {
 public:
  void runStep(EEngineStep step) override {
    calls.push_back(engineStepName(step));
    if (forward) CEngineServices::runStep(step);
  }
  void stepPhysics(float seconds, int32_t subSteps) override;
  bool loadSetHeader(const char* setName, int32_t& initWord, bool& headerFlag, String& error) override;
  const char* getLoadedSetName() override { return loadedSet.c_str(); }
  bool loadPortalSet(const char* setName, String& error, CStrList& warnings) override;
  void resetRoomDistances() override;
  void addHeroToRoomDistances(const CVector& heroPosition) override;
  float getRoomDistance(int32_t room) override { return room >= 0 && room < 64 ? roomDistance[room] : 1e30f; }
  void setRoomDistance(int32_t room, float distance) override {
    if (room >= 0 && room < 64) roomDistance[room] = distance;
  }
  int32_t getViewCount() override { return static_cast<int32_t>(viewRooms.size()); }
  int32_t getViewVisibleRooms(int32_t view, const int32_t*& rooms) override {
    rooms = viewRooms[view].data();
    return static_cast<int32_t>(viewRooms[view].size());
  }
  CVector getCameraPosition() override { return camera; }
  bool cacheViewResources() override { return true; }
  float getMainViewFieldOfView() override { return 0.0f; }
  void setMainViewFieldOfView(float) override {}
  void setMainViewFieldOfViewOverride(int32_t) override {}
  void setMainViewCinematicCamera(bool) override {}
  void setMainViewCamera(const CVector&, const CEulerAngles&) override {}
  int32_t setMaterialVariable(const char* name, int32_t size) override;
  void setMaterialVariableValues(int32_t index, const float* values, int32_t count) override;
  int32_t startTrackedEffect(const char* effectName, const CVector* position, const CMatrix* rotation) override {
    calls.push_back(std::string("startTrackedEffect ") + effectName);
    effectPosition = position;
    effectRotation = rotation;
    return 77;
  }
  int32_t addRenderSurface(int32_t width, int32_t height, int32_t kind) override {
    calls.push_back("addRenderSurface");
    return 3;
  }

  std::vector<std::string> calls;
  bool forward = false;
  std::string loadedSet;
  bool failSetHeader = false;
  /// Each room's distance as the portal set would compute it: the distance
  /// from roomCentre[room] to the nearest hero.
  float roomDistance[64];
  CVector roomCentre[64];
  int32_t roomCount = 0;
  std::vector<std::vector<int32_t>> viewRooms;
  CVector camera = {0, 0, 0};
  const CVector* effectPosition = nullptr;
  const CMatrix* effectRotation = nullptr;
  std::vector<std::string> materialNames;
  std::vector<std::vector<float>> materialValues;
};

/// A prop: what the game base does to it is counted.
class CTestProp : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  void activate() override;
  void deactivate(int32_t reason) override;
  void process(float frameTime) override { ++processed; }
  int32_t getPriority() override { return priority; }
  void onEnterSet() override { ++entered; }
  void onLeaveSet() override { ++left; }
  bool setup(String& error, CStrList* warnings) override;
  void processContacts(int32_t count, SHitInfo* records) override;

  int32_t processed = 0;
  int32_t entered = 0;
  int32_t left = 0;
  int32_t activations = 0;
  int32_t deactivations = 0;
  int32_t priority = 0;
  bool failSetup = false;
  bool warnSetup = false;
  std::vector<int32_t> contactRuns;  ///< length of each run handed over

  static CEntityClassType s_classType;
};

/// A character (its class derives from "CCharacter").
class CTestCharacter : public CTestProp {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  int32_t getDeathState() override { return deathState; }
  int32_t deathState = kDeathStateAlive;
  static CEntityClassType s_classType;
};

/// A trigger: the start-up entry "CTrigger" with a factory installed.
class CTestTrigger : public CTestProp {
 public:
  CEntityClassType* getClassType() const override;
};

class CGameBaseTest : public CTempFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes a level (or section) file into the "world" folder.
  void writeWorldFile(const std::string& name, const SLevelDescription& level);
  void writeWorldText(const std::string& name, const std::string& text);
  /// Assembles source and writes it as the program file world\<name>.mirto
  /// (adding "void __<name>_init()" when the source has none).
  void writeProgram(const std::string& name, const std::string& source);

  /// A prop / character placed in the game's list directly.
  CTestProp* addProp(const char* name, const CVector& position, uint32_t flags, float radius, int32_t room);
  CTestCharacter* addCharacter(const char* name, const CVector& position, uint32_t flags, float radius, int32_t room);

  CRecordingServices services;
  std::optional<CTestGame> game;
};
