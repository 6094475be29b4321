// Solver benchmark: a plain program that steps two jointed scenes with equal
// iteration counts and prints milliseconds per step. Run by hand:
//   build/bench/bench_solver
// Scenes: a chain of 100 bodies on ball joints hanging from a fixed point, and
// 20 chains of 20 bodies on hinges. When the build found Bullet, the same
// scenes run through its public API as a comparator, with the ratio.

#include <chrono>
#include <cstdio>
#include <vector>

#include "dynamics/body.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/world.h"
#include "dynamics/world_step.h"

#ifdef HAVE_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

// Only the Bullet world is given this number; runOurs passes none. If the solver's own count
// changes, change this too, or the two sides no longer run equal iterations.
constexpr int kIterations = 20;  // the solver's count for jointed bodies
constexpr float kStep = 1.0f / 60.0f;
constexpr int kWarmSteps = 20;
constexpr int kTimedSteps = 300;

// Mass 1 and radius 0.2 match the Bullet bodies in runBullet, so change both together. The mass is
// adjusted before it is handed to the body.
rbxBody* makeLink(rbxWorld* world, float x, float y, float z) {
  rbxBody* b = rbBodyCreate(world);
  rbMass m;
  rbMassSetSphere(&m, 1.0f, 0.2f);
  rbMassAdjust(&m, 1.0f);
  rbBodySetMass(b, &m);
  rbBodySetPosition(b, x, y, z);
  rbBodyEnable(b);
  return b;
}

// Chains hang sideways so that they swing and never fall asleep.
void buildBallChain(rbxWorld* world, int links) {
  // A null prev makes the first joint attach its link to no other body, which is what holds the
  // chain up.
  rbxBody* prev = nullptr;
  for (int i = 0; i < links; ++i) {
    rbxBody* b = makeLink(world, 0.5f * (i + 1), 0.0f, 0.0f);
    rbxJoint* j = rbJointCreateBall(world, nullptr);
    rbJointAttach(j, b, prev);
    // The anchor is in world coordinates and lies at the previous link's centre: for i = 2 the
    // link is at x = 1.0 + 0.5 = 1.5 and the anchor at 1.0. For i = 0 it is the origin.
    rbJointSetBallAnchor(j, 0.5f * i, 0.0f, 0.0f);
    prev = b;
  }
}

void buildHingeChains(rbxWorld* world, int chains, int links) {
  for (int c = 0; c < chains; ++c) {
    rbxBody* prev = nullptr;
    // Chains lie 2 apart along z, from 0 to 38, and prev restarts at null so that each has its own
    // fixed point.
    const float z = 2.0f * c;
    for (int i = 0; i < links; ++i) {
      rbxBody* b = makeLink(world, 0.5f * (i + 1), 0.0f, z);
      rbxJoint* j = rbJointCreateHinge(world, nullptr);
      rbJointAttach(j, b, prev);
      rbJointSetHingeAnchor(j, 0.5f * i, 0.0f, z);
      // The axis is at right angles to both the chain and gravity, so the links can swing in the
      // x-y plane.
      rbJointSetHingeAxis(j, 0.0f, 0.0f, 1.0f);
      prev = b;
    }
  }
}

// Runs the warm-up steps untimed, then returns the mean of the timed ones. Both loops advance the
// same world, so steps 21 to 320 are measured, with the chain already in motion.
template <typename F>
double msPerStep(F step) {
  for (int i = 0; i < kWarmSteps; ++i) step();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kTimedSteps; ++i) step();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count() / kTimedSteps;
}

// Each call builds a fresh world, so no state passes between scenes, and building and destroying
// it are not timed.
double runOurs(bool hinges) {
  rbxWorld* world = rbWorldCreate();
  rbWorldSetGravity(world, 0.0f, -32.2f, 0.0f);
  if (hinges)
    buildHingeChains(world, 20, 20);
  else
    buildBallChain(world, 100);
  const double ms = msPerStep([world] { rbWorldStep(world, kStep); });
  rbWorldDestroy(world);
  return ms;
}

#ifdef HAVE_BULLET
double runBullet(bool hinges) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  // The world keeps pointers to the four objects above; being declared after them, it is destroyed
  // before them.
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0.0f, -32.2f, 0.0f));
  world.getSolverInfo().m_numIterations = kIterations;
  btSphereShape shape(0.2f);
  btVector3 inertia;
  // For a solid sphere this gives 2/5 m r², here 0.4 x 1 x 0.04 = 0.016 about each axis.
  shape.calculateLocalInertia(1.0f, inertia);
  // Bullet's world does not own what is added to it, so these lists keep every allocation for the
  // clean-up at the end.
  std::vector<btRigidBody*> bodies;
  std::vector<btDefaultMotionState*> states;
  std::vector<btTypedConstraint*> constraints;
  auto makeBody = [&](float x, float y, float z) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(x, y, z));
    auto* state = new btDefaultMotionState(t);
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, state, &shape, inertia);
    auto* body = new btRigidBody(info);
    // A sleeping body would drop out of the solver and make the later steps look cheaper.
    body->setActivationState(DISABLE_DEACTIVATION);
    // Links of a chain must not collide with each other: no collision groups.
    world.addRigidBody(body, 0, 0);
    bodies.push_back(body);
    states.push_back(state);
    return body;
  };
  // The hinge scene has 20 x 20 = 400 bodies, the ball scene 100, as in runOurs.
  const int chains = hinges ? 20 : 1;
  const int links = hinges ? 20 : 100;
  for (int c = 0; c < chains; ++c) {
    // With no previous link, the one-body constructors below tie the first link to the world.
    btRigidBody* prev = nullptr;
    const float z = hinges ? 2.0f * c : 0.0f;
    for (int i = 0; i < links; ++i) {
      btRigidBody* b = makeBody(0.5f * (i + 1), 0.0f, z);
      const btVector3 pivotInB(-0.5f, 0.0f, 0.0f);
      btTypedConstraint* joint = nullptr;
      if (hinges) {
        const btVector3 axis(0.0f, 0.0f, 1.0f);
        joint = prev ? new btHingeConstraint(*prev, *b, btVector3(0.5f, 0.0f, 0.0f), pivotInB,
                                             axis, axis)
                     : new btHingeConstraint(*b, pivotInB, axis);
      } else {
        joint = prev ? new btPoint2PointConstraint(*prev, *b, btVector3(0.5f, 0.0f, 0.0f),
                                                   pivotInB)
                     : new btPoint2PointConstraint(*b, pivotInB);
      }
      world.addConstraint(joint, true);
      constraints.push_back(joint);
      prev = b;
    }
  }
  // With zero as the sub-step limit, Bullet makes exactly one step of the given length per call.
  // Otherwise it would accumulate time, and a call could run no step or several.
  const double ms = msPerStep([&world] { world.stepSimulation(kStep, 0, kStep); });
  // Constraints refer to their bodies, so they go first.
  for (btTypedConstraint* j : constraints) {
    world.removeConstraint(j);
    delete j;
  }
  for (size_t i = 0; i < bodies.size(); ++i) {
    world.removeRigidBody(bodies[i]);
    // The body holds a pointer to its motion state, so the state is deleted after it.
    delete bodies[i];
    delete states[i];
  }
  return ms;
}
#endif

}  // namespace

int main() {
  std::printf("solver benchmark: %d iterations, step %.4f s, %d timed steps\n", kIterations,
              kStep, kTimedSteps);
  const char* names[2] = {"ball chain of 100", "20 hinge chains of 20"};
  for (int scene = 0; scene < 2; ++scene) {
    const double ours = runOurs(scene == 1);
#ifdef HAVE_BULLET
    const double bullet = runBullet(scene == 1);
    // A ratio below 1 means our solver was faster: 0.5 ms against 1.0 ms prints 0.50.
    std::printf("%-24s ours %8.4f ms/step   bullet %8.4f ms/step   ours/bullet %.2f\n",
                names[scene], ours, bullet, ours / bullet);
#else
    std::printf("%-24s ours %8.4f ms/step   (bullet not built)\n", names[scene], ours);
#endif
  }
  return 0;
}
