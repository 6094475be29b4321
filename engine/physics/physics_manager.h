#pragma once

// CPhysics: the one physics manager. It owns the two rigid-body worlds, their
// spaces and contact groups, and decides when the worlds are stepped.
//
// The main world holds every dynamic object and is stepped on the job queue
// beside the game's own frame: CPhysics::beginFrameJobs (end of the game
// update) queues two chained half-steps of half the frame time and an end
// job; CPhysics::frameUpdate (start of the next update) waits for that chain,
// runs the per-frame body pass and steps the second world. One half-step is
//   collide job -> sweep space collide (level pass, pair and contact jobs)
//   -> solve job: startSolving (candidates, islands, row jobs, island jobs)
//   -> final job: finishSolving (post-step pass, contact callbacks, group
//   switch) -> the next link of the frame chain.
// The second world holds the flying chunks of broken level elements, meets
// only the level (the chunk space) and is stepped serially by 1/30 s.
//
// Units: feet, seconds; gravity (0, -32, 0) ft/s^2; a physics mass is a
// weight in pounds / 1000.
//
// Threads: init, level set-up and release, beginFrameJobs, frameUpdate and
// every body, joint and geom change on the main thread; from beginFrameJobs
// to the next frameUpdate the main world belongs to the job-queue workers
// (and the main thread while it waits). No lock: the contact jobs of a
// half-step run one after another and islands share no body.
//
// Game code may still change the main world in that window (a script warps
// an actor as the frame is shown, a level ends). The manager guards the
// world (dynamics/world_guard.h): a change from outside the jobs that
// arrives after beginFrameJobs and before the frame's wait first waits for
// the jobs, so the sweep space is never relinked and no body or geom is made
// or freed under them. Such a change is counted and named (lateChanges);
// in builds with engine assertions its operation is also reported once.

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/jobs/job_queue.h"
#include "base/math/matrix.h"
#include "dynamics/geom.h"

struct rbxWorld;
struct rbxBody;
struct rbxJoint;
struct rbxJointGroup;
struct rbxSweepSpace;
struct rbxChunkSpace;
struct SSolverInstance;
struct rbxSpace;
class IPhysicsDisplayList;
class CActor;

/// Changes of the main world that arrived from outside the frame's jobs
/// while they were queued, and so waited for them: how many, and the last
/// one's operation and owning actor (empty when it had none).
struct SPhysicsLateChanges {
  int32_t count = 0;
  const char* operation = "";
  char actor[64] = {};
};

/// Entries of the candidate list.
constexpr int32_t kPhysicsMaxCandidates = 600;
/// Bodies whose y falls below this are disabled by the per-frame pass.
constexpr float kPhysicsFallOutHeight = -99899.9f;
/// Weight (pounds) per unit of physics mass.
constexpr float kPhysicsMassScale = 1000.0f;
/// Contact joints each stack of the main contact group holds from the start.
constexpr int32_t kPhysicsPreallocContacts = 2400;
/// Islands smaller than this are merged with their successor.
constexpr int32_t kPhysicsMinIslandBodies = 25;
/// Constraints per row-building job.
constexpr int32_t kPhysicsRowsPerJob = 1000;
/// The second world's fixed step (seconds).
constexpr float kSecondWorldStep = 0.033333335f;

class CPhysics {
 public:
  /// The one manager (built empty before the program's entry).
  static CPhysics& instance();

  CPhysics() = default;
  /// Program exit: shutdown, for what is left.
  ~CPhysics() { shutdown(); }
  CPhysics(const CPhysics&) = delete;
  CPhysics& operator=(const CPhysics&) = delete;

  /// Creates both worlds, the sweep space, the chunk space, rate 60; fatal
  /// "CPhysics::init - World already created" when the main world exists.
  void init();
  /// Destroys groups, spaces, worlds and the world set; safe when empty.
  void shutdown();
  /// The world set geom and the contact groups of a loaded level.
  void setupLevel();
  void releaseLevel();

  /// 60 at init; ERP 0.75 at 30 frames per second or less, else 0.5.
  void setSimRate(float framesPerSecond);
  float getSimRate() const { return simRate; }
  float getHalfSimRate() const { return simRate * 0.5f; }
  void setGravity(const float* gravity);
  /// Weight clamped to 0.5 ... 10000 pounds, over the mass scale.
  static float weightToMass(float pounds);
  static float massToWeight(float mass) { return mass * kPhysicsMassScale; }

  /// Queues the frame's two half-steps and the end job (main thread).
  void beginFrameJobs();
  /// Waits for the frame's jobs, the per-frame body pass, the second world.
  void frameUpdate();
  /// Waits for the frame's jobs only.
  void waitForJobs();
  /// True from beginFrameJobs until the next wait for the frame's jobs.
  bool jobsQueued() const { return m_jobsQueued.load(std::memory_order_acquire); }
  /// The guard of a change of the main world: when the frame's jobs are
  /// queued and the caller is not one of them, the change is counted and
  /// named and waits for the jobs. Nothing otherwise.
  void settleBeforeChange(const char* operation, const CActor* actor);
  /// A paused frame (step 0 or less): refreshes the sweep space's bounds.
  void step(float seconds, int32_t subSteps);
  void postStep();
  void stepSecondWorld();
  void collideCandidates(const uintptr_t* data);
  void refreshSweep();
  void reuseRestingContacts(const uintptr_t* data);
  void addBodyToSweep(rbxBody* body);
  void makeSureWorldsAreEmpty();
  void makeSureWorldIsEmpty(rbxWorld* world, rbxSpace* space);
  /// One half-step; next: the id of the job to release when it is done.
  void collideJob(int32_t next);
  /// Islands, solver instances and the solve jobs of a half-step.
  void startSolving(int32_t next);
  void finishSolving();
  /// Appends a sleeping body's geom to the candidate list (not twice in a
  /// row); false when the list is full.
  bool queueCandidate(rbxGeom* geom);

  /// Makes the pair's contact joints (see physics/contacts.h); the number made.
  static int32_t nearCallback(const uintptr_t* data, rbxGeom* g1, rbxGeom* g2, rbGeomContact* slots, int32_t n);

  /// Physics debug view: the geoms of the space (the sweep space when null)
  /// as translucent shapes in the colours of their bodies' states.
  void debugDrawView(IPhysicsDisplayList* list, rbxSpace* space);
  /// The same shape for one geom, drawn at once through the drawing layer
  /// (nothing for spaces and the world set).
  void debugDrawGeom(const rbxGeom* geom);

  /// Where the game's frame time (seconds) comes from; null: the value given
  /// to setFrameTime.
  void setFrameTimeSource(float (*source)());
  void setFrameTime(float seconds) { m_frameTime = seconds; }
  float frameTime() const;

  rbxWorld* world = nullptr;
  rbxSweepSpace* sweepSpace = nullptr;
  rbxJointGroup* contactGroup = nullptr;
  rbxWorld* secondWorld = nullptr;
  rbxChunkSpace* chunkSpace = nullptr;
  rbxJointGroup* secondContactGroup = nullptr;
  int32_t candidateCount = 0;
  rbxGeom* candidates[kPhysicsMaxCandidates] = {};
  int32_t activeBodyCount = 0;
  float simRate = 60.0f;
  float gravityMagnitude = 0.0f;
  int32_t solverInstanceCount = 0;
  SSolverInstance* solverInstances = nullptr;
  rbxGeom* worldSet = nullptr;
  CJobListener waitObject;

  /// Island statistics of the last startSolving (tests): islands before and
  /// after merging, and their body counts after merging.
  std::vector<int32_t> lastIslandSizes;
  int32_t lastIslandCountBeforeMerge = 0;
  /// Most solver iterations of an instance in the last solved half-step.
  int32_t lastSolverIterations = 0;
  /// Changes that waited for the frame's jobs (see settleBeforeChange).
  SPhysicsLateChanges lateChanges;

 private:
  void buildIslands();

  float m_frameTime = 0.0f;
  // Written by the main thread; read by every thread that changes a world.
  std::atomic<bool> m_jobsQueued{false};
  float (*m_frameTimeSource)() = nullptr;

  // Scratch reused from frame to frame, so a settled frame allocates nothing.
  std::vector<rbxBody*> m_enabledCopy;
  std::vector<rbxBody*> m_islandBodies;
  std::vector<rbxJoint*> m_islandJoints;
  std::vector<rbxJoint*> m_islandContacts;
  std::vector<int32_t> m_islandCounts;  // bodies, joints, contacts per island
  std::vector<rbxBody*> m_freeBodies;
  std::vector<rbxBody*> m_stack;
};

/// The body's rotation as the game's matrix (world = M local, as the body's
/// own rotation); the identity without a body.
CMatrix bodyRotationToMatrix(const rbxBody* body);
