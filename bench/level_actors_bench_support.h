#pragma once

// What the level-actor benchmarks share: a temporary working folder with
// box models written by the model writer, the model cache feeding the geom
// builders, the script machine and the level actors' classes registered,
// and the physics manager over a flat floor stepped by 1/32-second frames.

#include <chrono>
#include <memory>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "base/math/vector.h"
#include "physics/physics_test_util.h"

class CLevelActorBench {
 public:
  explicit CLevelActorBench(int32_t workers);
  ~CLevelActorBench();
  /// Writes "models/<name>.smb": one box collision part over [lo, hi].
  void writeBoxModel(const std::string& name, const CVector& lo, const CVector& hi);
  bool ok() const { return m_folder.ok(); }

  CTestWorkingFolder m_folder{"level_actor_bench"};
  std::unique_ptr<CPhysicsScene> scene;
};

using BenchClock = std::chrono::steady_clock;
inline double benchMicroseconds(BenchClock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}
