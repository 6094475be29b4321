// Island building and solve-job dispatch of a main-world half-step.
//
// startSolving runs on the thread of the sweep space's solve job, after every
// contact job: it wakes what the step touched, partitions the enabled bodies
// into islands (connected by joints or contact blocks), merges islands of
// fewer than 25 bodies into their successors, sets up one solver instance per
// island and queues
//   row jobs (list L1, slices of at most 1000 constraints, in parallel)
//   -> island jobs (list L2, one per instance, each after the whole of L1)
//   -> the final job (post-step pass, contact callbacks, group switch)
//   -> the next job of the frame chain.
// Set-up and the preamble of every instance run here, before any row job,
// since row jobs read the solver indices the preamble writes.
//
// The island tables are members of the manager reused from step to step, so
// a step's size never meets a worker's stack and a steady frame allocates
// nothing for them.

#include <cstdlib>

#include "base/core/fatal_error.h"
#include "dynamics/body.h"
#include "dynamics/contact_joint.h"
#include "dynamics/island_solver.h"
#include "dynamics/joint.h"
#include "dynamics/joint_group.h"
#include "dynamics/world.h"
#include "dynamics/world_step.h"
#include "physics/contacts.h"
#include "physics/physics_manager.h"

namespace {

void solveRowsJob(SJob* job) {
  auto* instance = reinterpret_cast<SSolverInstance*>(job->data[0]);
  instance->buildRows(static_cast<int32_t>(job->data[1]), static_cast<int32_t>(job->data[2]));
}

void solveAndIntegrateJob(SJob* job) {
  auto* instance = reinterpret_cast<SSolverInstance*>(job->data[0]);
  instance->solveLCP(0, instance->rowCount);
  instance->finishStep();
}

void finishSolvingJob(SJob*) { CPhysics::instance().finishSolving(); }

constexpr int32_t kFreeIsland = INT32_MIN;

}  // namespace

void CPhysics::buildIslands() {
  m_islandBodies.clear();
  m_islandJoints.clear();
  m_islandContacts.clear();
  m_islandCounts.clear();
  m_freeBodies.clear();
  m_stack.clear();
  for (rbxBody* b = world->firstEnabledBody; b; b = b->nextEnabled) b->tag = 0;
  for (rbxJoint* j = world->firstJoint; j; j = j->next) j->tag = 0;

  int32_t islandCount = 0;
  for (rbxBody* start = world->firstEnabledBody; start; start = start->nextEnabled) {
    if (start->tag) continue;
    start->tag = 1;
    if (!start->jointNodes && !start->contacts) {
      m_freeBodies.push_back(start);
      start->islandNumber = kFreeIsland;
      continue;
    }
    const int32_t island = islandCount;
    const size_t bodies0 = m_islandBodies.size();
    const size_t joints0 = m_islandJoints.size();
    const size_t contacts0 = m_islandContacts.size();
    start->islandNumber = island;
    m_islandBodies.push_back(start);
    rbxBody* cur = start;
    for (;;) {
      for (rbxJointNode* n = cur->jointNodes; n; n = n->next) {
        rbxJoint* j = n->joint;
        if (j->tag) continue;
        j->tag = 1;
        m_islandJoints.push_back(j);
        rbxBody* o = n->body;
        if (o && !(o->flags & kBodyFlagDisabled) && !o->tag) {
          o->tag = 1;
          o->islandNumber = island;
          m_stack.push_back(o);
        }
      }
      for (rbxContactNode* n = cur->contacts; n; n = n->next) {
        rbxContactBlock* blk = n->block;
        if (blk->count <= 0) continue;
        rbxJoint& first = blk->joints()[0].base;
        if (first.tag) continue;
        first.tag = 1;
        rbxBody* o = first.node[0].body == cur ? first.node[1].body : first.node[0].body;
        if (o && !(o->flags & kBodyFlagDisabled) && !o->tag) {
          o->islandNumber = island;
          o->tag = 1;
          m_stack.push_back(o);
        }
        for (int32_t k = 0; k < blk->count; ++k) m_islandContacts.push_back(&blk->joints()[k].base);
      }
      if (m_stack.empty()) break;
      cur = m_stack.back();
      m_stack.pop_back();
      m_islandBodies.push_back(cur);
    }
    m_islandCounts.push_back(static_cast<int32_t>(m_islandBodies.size() - bodies0));
    m_islandCounts.push_back(static_cast<int32_t>(m_islandJoints.size() - joints0));
    m_islandCounts.push_back(static_cast<int32_t>(m_islandContacts.size() - contacts0));
    ++islandCount;
  }
  if (!m_freeBodies.empty()) {
    m_islandBodies.insert(m_islandBodies.end(), m_freeBodies.begin(), m_freeBodies.end());
    m_islandCounts.push_back(static_cast<int32_t>(m_freeBodies.size()));
    m_islandCounts.push_back(0);
    m_islandCounts.push_back(0);
  }

  // The enabled list in island order.
  const size_t count = m_islandBodies.size();
  for (size_t i = 0; i < count; ++i) {
    rbxBody* b = m_islandBodies[i];
    b->prevEnabled = i > 0 ? m_islandBodies[i - 1] : nullptr;
    b->nextEnabled = i + 1 < count ? m_islandBodies[i + 1] : nullptr;
  }
  world->firstEnabledBody = count > 0 ? m_islandBodies[0] : nullptr;

  // Merge: every island but the last ends with at least 25 bodies.
  int32_t islands = static_cast<int32_t>(m_islandCounts.size() / 3);
  lastIslandCountBeforeMerge = islands;
  int32_t i = 0;
  while (i < islands - 1) {
    if (m_islandCounts[3 * i] < kPhysicsMinIslandBodies) {
      for (int k = 0; k < 3; ++k) m_islandCounts[3 * i + k] += m_islandCounts[3 * (i + 1) + k];
      m_islandCounts.erase(m_islandCounts.begin() + 3 * (i + 1), m_islandCounts.begin() + 3 * (i + 2));
      --islands;
    } else {
      ++i;
    }
  }
  lastIslandSizes.clear();
  for (int32_t k = 0; k < islands; ++k) lastIslandSizes.push_back(m_islandCounts[3 * k]);
}

void CPhysics::startSolving(int32_t next) {
  uintptr_t data[4] = {reinterpret_cast<uintptr_t>(world), reinterpret_cast<uintptr_t>(sweepSpace),
                       reinterpret_cast<uintptr_t>(contactGroup), static_cast<uintptr_t>(static_cast<uint32_t>(next))};
  collideCandidates(data);
  const float h = frameTime() * 0.5f;
  if (!world->firstEnabledBody) {
    if (next != 0) CJobQueue::endAddJob(next);
    return;
  }
  ++world->walkCount;
  for (rbxBody* b = world->firstEnabledBody; b; b = b->nextEnabled)
    for (rbxJointNode* n = b->jointNodes; n; n = n->next)
      if (n->body && (n->body->flags & kBodyFlagDisabled)) rbBodyWakeJoined(n->body);
  --world->walkCount;
  ++world->walkCount;

  buildIslands();
  const int32_t islands = static_cast<int32_t>(lastIslandSizes.size());
  solverInstances = static_cast<SSolverInstance*>(std::calloc(static_cast<size_t>(islands), sizeof(SSolverInstance)));
  if (!solverInstances) FATAL_ERROR("CPhysics::startSolving - Out of memory");
  solverInstanceCount = islands;
  size_t bodyAt = 0, jointAt = 0, contactAt = 0;
  for (int32_t k = 0; k < islands; ++k) {
    const int32_t nb = m_islandCounts[3 * k], nj = m_islandCounts[3 * k + 1], nc = m_islandCounts[3 * k + 2];
    solverInstances[k].setup(world, m_islandBodies.data() + bodyAt, nb, m_islandJoints.data() + jointAt, nj,
                             m_islandContacts.data() + contactAt, nc, h);
    bodyAt += static_cast<size_t>(nb);
    jointAt += static_cast<size_t>(nj);
    contactAt += static_cast<size_t>(nc);
  }
  for (int32_t k = 0; k < islands; ++k) solverInstances[k].computeForces();

  const int32_t rows = CJobQueue::beginAddJobList();
  for (int32_t k = 0; k < islands; ++k) {
    SSolverInstance* instance = &solverInstances[k];
    for (int32_t first = 0; first < instance->constraintCount; first += kPhysicsRowsPerJob) {
      int32_t id;
      SJob* job = CJobQueue::beginAddJob(id);
      job->kind = kJobKindFunction;
      job->list = rows;
      job->function = solveRowsJob;
      job->data[0] = reinterpret_cast<uintptr_t>(instance);
      job->data[1] = static_cast<uintptr_t>(first);
      const int32_t end = first + kPhysicsRowsPerJob < instance->constraintCount ? first + kPhysicsRowsPerJob
                                                                                 : instance->constraintCount;
      job->data[2] = static_cast<uintptr_t>(end);
      CJobQueue::endAddJob(id);
    }
  }
  CJobQueue::endAddJobList(rows);

  const int32_t solves = CJobQueue::beginAddJobList();
  for (int32_t k = 0; k < islands; ++k) {
    int32_t id;
    SJob* job = CJobQueue::beginAddJob(id);
    job->kind = kJobKindFunction;
    job->list = solves;
    job->function = solveAndIntegrateJob;
    job->data[0] = reinterpret_cast<uintptr_t>(&solverInstances[k]);
    CJobQueue::addJobDependency(rows, id);
    CJobQueue::endAddJob(id);
  }
  CJobQueue::endAddJobList(solves);

  int32_t finalId;
  SJob* final = CJobQueue::beginAddJob(finalId);
  final->kind = kJobKindFunction;
  final->function = finishSolvingJob;
  CJobQueue::addJobDependency(solves, finalId);
  CJobQueue::endAddJob(finalId);
  if (next != 0) {
    CJobQueue::addJobDependency(finalId, next);
    CJobQueue::endAddJob(next);
  }
}

void CPhysics::finishSolving() {
  rbWorldPostStep(world, frameTime() * 0.5f);
  if (solverInstances) {
    lastSolverIterations = 0;
    for (int32_t k = 0; k < solverInstanceCount; ++k) {
      if (solverInstances[k].iterations > lastSolverIterations) lastSolverIterations = solverInstances[k].iterations;
      solverInstances[k].release();
    }
    std::free(solverInstances);
    solverInstances = nullptr;
    solverInstanceCount = 0;
    postContacts(world);
    rbJointGroupEmpty(contactGroup);
  }
  refreshSweep();
  --world->walkCount;
}
