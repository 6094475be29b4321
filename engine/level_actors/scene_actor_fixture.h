#pragma once

// Fixture of the level actors' scene tests: a fresh script machine with the
// actor classes registered, the physics manager over a flat floor at y = 0
// stepped by 1/32-second frames under gravity (0, -32, 0), a working folder
// for models written by the model writer, the model cache feeding the geom
// builders, and the recording stand-in for sound.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actors/actor_host.h"
#include "base/io/temp_folder_test_util.h"
#include "model_writer/model_writer.h"
#include "physics/physics_test_util.h"
#include "physobj/physics_object_test_support.h"
#include "script/script_test_support.h"

class CActorBase;
class CCameraPathActor;

/// Frame length of the scene tests (seconds).
constexpr float kSceneFrame = 1.0f / 32.0f;

class LevelActorSceneTest : public CScriptTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes "models/<name>.smb".
  void writeModel(const std::string& name, const model_writer::SModelDesc& model);
  /// A model of one box collision part over [lo, hi] named partName, with
  /// tag parts at the given model-space points.
  static model_writer::SModelDesc boxModel(const CVector& lo, const CVector& hi, const char* partName = "body",
                                           const std::vector<std::pair<std::string, CVector>>& tags = {});

  /// A camera path through the world points, one key each, duration seconds
  /// per segment; set up and owned by the fixture.
  CCameraPathActor* makePath(const std::vector<CVector>& points, float duration,
                             const std::vector<float>& yaws = {});
  /// Sets the actor up (fails the test on error) and keeps it until tear-down.
  template <typename T>
  T* adopt(T* actor) {
    m_actors.emplace_back(actor);
    return actor;
  }
  /// runSetup; false with the text in lastError.
  bool setUp(CActorBase* actor);

  /// One game frame: the physics of the last frame is waited for, the
  /// actors' process(1/32), then the next physics frame is queued.
  void frame(const std::vector<CActorBase*>& actors);
  void frames(int32_t n, const std::vector<CActorBase*>& actors);
  /// Waits for the queued physics frame.
  void settle();

  CTestWorkingFolder m_folder{"level_actors"};
  std::unique_ptr<CPhysicsScene> scene;
  /// A plain actor host (its operations do what the actor layer needs).
  class CHost final : public CActorHost {};
  CHost host;
  CRecordingAudio audio;
  std::vector<std::unique_ptr<CActorBase>> m_actors;
  String lastError;
};
