#pragma once

// Fixture of the level-actor tests: a physics manager over a flat floor at
// y = 0 (gravity (0, -32, 0), frames of 1/32 s), a script machine with the
// actor classes and joint types registered, model files written field by
// field into a fresh working folder (a 1-ft cube standing on its origin, a
// 1-ft sphere, a 10-part model with collision parts), recording sound and
// effect stand-ins, and optional flat water at height 0.
//
// frames() runs the game's order: wait for the last physics step, process
// the actors, queue the next step.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "level_actors/box_actor.h"
#include "physics/physics_test_util.h"
#include "physobj/physics_object_test_support.h"
#include "script/script_test_support.h"

constexpr float kBoxFrame = 1.0f / 32.0f;

class CActorHost;

/// Writes the box-actor models into the working folder and registers the
/// box actor's class and joint types (after CActor's); false when a model
/// file could not be written.
bool prepareBoxActors();
/// A box actor of the model ("<model>.smf") at the position (identity
/// rotation), registered with the host and set up; configure runs before
/// setup. Activated unless told otherwise. The caller owns it; null (a
/// failed expectation) when the class is missing.
CBoxActor* makeBoxActor(CActorHost& host, const char* model, const CVector& at, int32_t geomType = 1,
                        void (*configure)(CBoxActor&) = nullptr, bool activate = true);

class BoxActorTest : public CScriptTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// A box actor of the model at the position (identity rotation), set up;
  /// configure runs before setup. Activated unless told otherwise.
  CBoxActor* make(const char* model, const CVector& at, int32_t geomType = 1,
                  void (*configure)(CBoxActor&) = nullptr, bool activate = true);
  /// n frames in the game's order: the actors' process, the physics step
  /// queued, then waited for (its post-step pass moves the actors).
  void frames(int32_t n);
  /// Flat water at the height everywhere (or none).
  void setWater(bool on, float height = 0.0f);

  CTestWorkingFolder folder{"level_actors"};
  std::unique_ptr<CPhysicsScene> scene;
  CPhysicsObjectHost host;
  CRecordingAudio audio;
  CRecordingEffects effects;
  std::vector<CBoxActor*> actors;
};
