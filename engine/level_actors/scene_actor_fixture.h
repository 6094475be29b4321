#pragma once

// Fixture of the level actors' scene tests: a fresh script machine with the
// actor classes registered, the physics manager over a flat floor at y = 0
// stepped by 1/32-second frames under gravity (0, -32, 0), a working folder
// for models written by the model writer, the model cache feeding the geom
// builders, and a recording stand-in for sound.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actors/actor_host.h"
#include "base/io/temp_folder_test_util.h"
#include "model_writer/model_writer.h"
#include "physics/physics_test_util.h"
#include "physobj/physics_object_hooks.h"
#include "script/script_test_support.h"

class CActorBase;
class CCameraPathActor;

/// Records every sound started; a handle plays only when the test marks it
/// valid.
class CLevelActorAudio final : public IPhysicsObjectAudio {
 public:
  struct SPlay {
    const HSound* sound;
    CVector position;
  };
  bool isValid(const HSound& sound) override { return valid.count(&sound) != 0; }
  uint32_t play(const HSound& sound, const CVector& position) override {
    plays.push_back({&sound, position});
    playing.insert(++next);
    return next;
  }
  bool isPlaying(uint32_t instance) override { return playing.count(instance) != 0; }
  void stop(uint32_t instance) override {
    playing.erase(instance);
    ++stops;
  }
  void setPosition(uint32_t, const CVector&) override {}
  void setPitch(uint32_t, float) override {}
  void setVolume(uint32_t, float) override {}
  int32_t playsOf(const HSound& sound) const {
    int32_t n = 0;
    for (const SPlay& p : plays) n += p.sound == &sound ? 1 : 0;
    return n;
  }

  std::set<const HSound*> valid;
  std::vector<SPlay> plays;
  std::set<uint32_t> playing;
  uint32_t next = 0;
  int32_t stops = 0;
};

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
  CLevelActorAudio audio;
  std::vector<std::unique_ptr<CActorBase>> m_actors;
  String lastError;
};
