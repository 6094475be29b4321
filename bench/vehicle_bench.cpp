// Vehicle benchmark: a plain program that prints ns per
// CVehicleBase::computeForces of a boat running on flat water with the heap
// allocations per call, and ms per frame of four boats stepped through the
// physics manager (1/30-s frames, two sub-steps) beside four Bullet
// btRaycastVehicles of four wheels over a plane with the same mass, gravity
// and sub-steps (public API only, as a black-box comparator, when pkg-config
// finds Bullet). Run by hand: build/bench/bench_vehicle

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "allocation_counter.h"
#include "dynamics/body.h"
#include "services/engine_services.h"
#include "vehicles/boat_test_support.h"

#ifdef HAVE_BULLET
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr int32_t kBoats = 4;
// At 1/30 s a frame, 150 frames are 5 s of warm-up and 900 frames are 30 s of timed running. Both
// contestants use the same two counts.
constexpr int32_t kWarmFrames = 150;
constexpr int32_t kTimedFrames = 900;
constexpr int32_t kForceCalls = 1000000;

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Brings one boat up to speed over 300 frames, then calls computeForces over and over without
// stepping the scene in between, so the figure holds the force computation alone and no collision
// or integration work.
void runForceCallback() {
  CBoatScene scene(2);
  CFlatWater water(-5.0f);
  CTestBoat boat;
  if (!boat.build(CVector(0, -3.3f, 0), 0.0f)) {
    std::printf("boat physics could not be built\n");
    return;
  }
  boat.def.setControls(1.0f, 0.0f, &boat.m_spareState, kTestFrameTime);
  boat.def.setSteeringInput(0.3f, &boat.m_spareState, kTestFrameTime);
  scene.frames(boat, 300);
  float force[3];
  float torque[3];
  // Accumulates a result of every call and is read by the final printf, so the compiler cannot
  // discard the loop. Only its sign is printed, as 1 or 0.
  float sink = 0.0f;
  // Read before the first clock reading, and again after the last one, so that counting is not
  // timed. The difference covers the loop and not the set-up.
  const int64_t allocations = allocationCount();
  const auto t0 = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kForceCalls; ++i) {
    CVehicleBase::computeForces(&boat, force, torque, 1.0f / 60.0f);
    sink += force[1];
  }
  const auto t1 = std::chrono::steady_clock::now();
  const int64_t made = allocationCount() - allocations;
  std::printf("computeForces            %8.1f ns/call   heap allocations per call %.3f   (%g)\n",
              seconds(t0, t1) * 1e9 / kForceCalls, static_cast<double>(made) / kForceCalls, sink > 0 ? 1.0 : 0.0);
}

// Returns the mean ms per frame, or 0.0 when a boat cannot be built; main() prints that 0 like any
// other figure.
double runOurs() {
  CBoatScene scene(2);
  CFlatWater water(-5.0f);
  CTestBoat boats[kBoats];
  CTestBoat* list[kBoats];
  for (int32_t i = 0; i < kBoats; ++i) {
    list[i] = &boats[i];
    // Starts the boats at x = -300, -100, 100 and 300, the same spacing as the Bullet vehicles.
    if (!boats[i].build(CVector(static_cast<float>(i) * 200.0f - 300.0f, -3.3f, 0.0f), 0.0f)) return 0.0;
    boats[i].def.setControls(1.0f, 0.0f, &boats[i].m_spareState, kTestFrameTime);
    // Even boats steer one way and odd ones the other; runBullet() alternates its steering by the
    // same test.
    boats[i].def.setSteeringInput(i % 2 == 0 ? 0.5f : -0.5f, &boats[i].m_spareState, kTestFrameTime);
  }
  for (int32_t f = 0; f < kWarmFrames; ++f) scene.frame(list, kBoats);
  const auto t0 = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kTimedFrames; ++f) scene.frame(list, kBoats);
  // Called before the clock is read, so whatever the last frame left for finish() to complete
  // counts in the time.
  scene.finish();
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("boat 0 after %d frames: %.1f ft/s\n", kWarmFrames + kTimedFrames, boats[0].getSignedSpeed());
  return seconds(t0, t1) * 1e3 / kTimedFrames;
}

#ifdef HAVE_BULLET
// Returns the mean ms per frame like runOurs(). Objects on the stack are handed to the world by
// pointer, so the order of declaration and removal matters here.
double runBullet() {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -32, 0));
  btStaticPlaneShape ground(btVector3(0, 1, 0), 0);
  // Mass 0 makes a static body in Bullet, so the ground needs no inertia and never moves.
  btRigidBody groundBody(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &ground));
  world.addRigidBody(&groundBody);

  // The boat's mass box: 6 x 4 x 16 ft, mass 100.
  btBoxShape chassisShape(btVector3(3, 2, 8));
  // btBoxShape takes half extents, so (3, 2, 8) is the 6 x 4 x 16 box. The inertia must be
  // computed from it: Bullet treats a zero inertia as a body that cannot turn.
  btVector3 inertia(0, 0, 0);
  chassisShape.calculateLocalInertia(100, inertia);
  btVehicleRaycaster* raycaster = new btDefaultVehicleRaycaster(&world);
  btRaycastVehicle::btVehicleTuning tuning;
  btDefaultMotionState* states[kBoats];
  btRigidBody* chassis[kBoats];
  btRaycastVehicle* vehicles[kBoats];
  for (int32_t i = 0; i < kBoats; ++i) {
    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(static_cast<float>(i) * 200.0f - 300.0f, 4.0f, 0));
    states[i] = new btDefaultMotionState(start);
    chassis[i] = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(100, states[i], &chassisShape, inertia));
    // A body that fell asleep would drop out of the simulation and make the frames look cheaper.
    chassis[i]->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(chassis[i]);
    vehicles[i] = new btRaycastVehicle(tuning, chassis[i], raycaster);
    // Axis indices for right, up and forward: x, y and z.
    vehicles[i]->setCoordinateSystem(0, 1, 2);
    world.addVehicle(vehicles[i]);
    // The hull points: (+-0.5, -2.5, +-6), springs of 5 ft rest, travel 10.
    for (int32_t w = 0; w < 4; ++w) {
      // w = 0 and 1 are the front pair at z = 6, w = 2 and 3 the rear pair at z = -6. From y =
      // -1.0 the rest length of 1.5 puts an unloaded wheel's centre at -2.5.
      const btVector3 at(w % 2 == 0 ? -0.5f : 0.5f, -1.0f, w < 2 ? 6.0f : -6.0f);
      // The reference points into the vehicle's wheel array, which may be reallocated by the next
      // addWheel(), so it is used only within this pass of the loop.
      btWheelInfo& wheel = vehicles[i]->addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), 1.5f, 0.5f, tuning,
                                                 w < 2);
      wheel.m_suspensionStiffness = 20.0f;
      wheel.m_wheelsDampingRelaxation = 2.3f;
      wheel.m_wheelsDampingCompression = 4.4f;
      wheel.m_frictionSlip = 1.0f;
      wheel.m_maxSuspensionForce = 100000.0f;
    }
  }
  // The boat's top speed, 58.67 ft/s: the push fades out towards it.
  auto drive = [&](int32_t i) {
    const float fps = vehicles[i]->getCurrentSpeedKmHour() / 1.09728f;
    // Falls linearly with fps: 1000 per driven wheel at 0, 500 at 29.335. From 58.67 up it is 0,
    // so the push never turns into a pull backwards.
    const float push = fps < 58.67f ? 1000.0f * (1.0f - fps / 58.67f) : 0.0f;
    // The rear pair drives and the front pair steers, in line with the front-wheel flag given to
    // addWheel().
    for (int32_t w = 2; w < 4; ++w) vehicles[i]->applyEngineForce(push, w);
    for (int32_t w = 0; w < 2; ++w) vehicles[i]->setSteeringValue(i % 2 == 0 ? 0.3f : -0.3f, w);
  };
  for (int32_t f = 0; f < kWarmFrames; ++f) {
    for (int32_t i = 0; i < kBoats; ++i) drive(i);
    // 1/30 is exactly twice 1/60 in float as well, so each call runs two sub-steps and carries no
    // remainder into the next frame.
    world.stepSimulation(1.0f / 30.0f, 2, 1.0f / 60.0f);
  }
  const auto t0 = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kTimedFrames; ++f) {
    for (int32_t i = 0; i < kBoats; ++i) drive(i);
    world.stepSimulation(1.0f / 30.0f, 2, 1.0f / 60.0f);
  }
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("bullet vehicle 0 after %d frames: %.1f ft/s\n", kWarmFrames + kTimedFrames,
              vehicles[0]->getCurrentSpeedKmHour() / 1.09728f);
  // The world holds plain pointers, so each object leaves it before being deleted. The vehicle
  // refers to its chassis and the chassis to its motion state, hence the order of the deletes.
  for (int32_t i = 0; i < kBoats; ++i) {
    world.removeVehicle(vehicles[i]);
    world.removeRigidBody(chassis[i]);
    delete vehicles[i];
    delete chassis[i];
    delete states[i];
  }
  // groundBody is destroyed before world, being declared later, so it must be out of the world by
  // then.
  world.removeRigidBody(&groundBody);
  // All four vehicles share this raycaster, so it goes only after the last of them.
  delete raycaster;
  return seconds(t0, t1) * 1e3 / kTimedFrames;
}
#endif

}  // namespace

int main() {
  installEngineServices();
  runForceCallback();
  const double ours = runOurs();
#ifdef HAVE_BULLET
  const double bullet = runBullet();
  // A ratio above 1 means that our frame takes longer than Bullet's.
  std::printf("4 boats, 1/30-s frames  ours %8.4f ms/frame   bullet btRaycastVehicle %8.4f ms/frame   ours/bullet %.2f\n",
              ours, bullet, ours / bullet);
#else
  std::printf("4 boats, 1/30-s frames  ours %8.4f ms/frame   (Bullet not found at configure time)\n", ours);
#endif
  return 0;
}
