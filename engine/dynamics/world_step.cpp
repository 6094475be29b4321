/*
 * Advances a world by one step: it wakes bodies joined to enabled ones, groups bodies linked by
 * joints and contacts into islands, solves them and runs the post-step pass. The island search
 * rewrites the enabled list in island order, and the post-step pass relies on that order to find
 * each island as one run. That pass also marks and relinks the bodies' geoms, retires the step's
 * contacts and disables islands that have rested long enough.
 */
#include "dynamics/world_step.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/core/fatal_error.h"
#include "dynamics/body.h"
#include "dynamics/contact_joint.h"
#include "dynamics/geom.h"
#include "dynamics/island_solver.h"
#include "dynamics/joint.h"
#include "dynamics/world.h"

namespace {

void (*gGeomRelink)(rbxGeom* geom) = nullptr;

}  // namespace

void rbSetPostStepGeomRelink(void (*relink)(rbxGeom* geom)) { gGeomRelink = relink; }

void rbWorldStep(rbxWorld* world, float h) { rbWorldStepIslands(world, h); }

void rbWorldStepIslands(rbxWorld* world, float h) {
  if (!world->firstEnabledBody) return;

  ++world->walkCount;
  for (rbxBody* b = world->firstEnabledBody; b; b = b->nextEnabled)
    for (rbxJointNode* n = b->jointNodes; n; n = n->next)
      if (n->body && (n->body->flags & kBodyFlagDisabled)) rbBodyWakeJoined(n->body);
  --world->walkCount;

  const int32_t nb = world->enabledCount;
  std::vector<rbxBody*> islandBodies;
  islandBodies.reserve(static_cast<size_t>(nb));
  std::vector<rbxJoint*> joints;
  joints.reserve(static_cast<size_t>(world->jointCount));
  std::vector<rbxJoint*> contacts;
  contacts.reserve(static_cast<size_t>(world->contactCount));
  std::vector<rbxBody*> stack;
  stack.reserve(static_cast<size_t>(
      std::min(world->jointCount + world->contactCount, nb)));

  // Disabled bodies may keep old tags, which does not matter because joinable tests the disabled
  // flag before the tag.
  for (rbxBody* b = world->firstEnabledBody; b; b = b->nextEnabled) b->tag = 0;
  for (rbxJoint* j = world->firstJoint; j; j = j->next) j->tag = 0;
  // Contact blocks are tagged through their first joint; the blocks of this
  // step hang off the enabled bodies.
  for (rbxBody* b = world->firstEnabledBody; b; b = b->nextEnabled)
    for (rbxContactNode* n = b->contacts; n; n = n->next)
      if (n->block->count > 0) n->block->joints()[0].base.tag = 0;

  // Only enabled bodies join an island: a disabled body reached through a
  // joint or contact (a locked one) stays out and acts as static geometry.
  auto joinable = [](const rbxBody* o) { return o && !(o->flags & kBodyFlagDisabled) && !o->tag; };

  int32_t island = 0;
  for (rbxBody* start = world->firstEnabledBody; start; start = start->nextEnabled) {
    if ((start->flags & (kBodyFlagLocked | kBodyFlagDisabled)) || start->tag) continue;
    start->islandNumber = island;
    start->tag = 1;
    islandBodies.push_back(start);
    rbxBody* cur = start;
    for (;;) {
      for (rbxJointNode* n = cur->jointNodes; n; n = n->next) {
        rbxJoint* j = n->joint;
        // A joint hangs in the lists of both its bodies, so the tag keeps it from being collected
        // twice. It is collected even when the other end cannot join, since it still constrains
        // the body in the island.
        if (j->tag) continue;
        j->tag = 1;
        joints.push_back(j);
        rbxBody* o = n->body;
        if (joinable(o)) {
          // Tagged when pushed, not when popped, so a body reached through two joints enters the
          // stack once.
          o->tag = 1;
          o->islandNumber = island;
          stack.push_back(o);
        }
      }
      for (rbxContactNode* n = cur->contacts; n; n = n->next) {
        rbxContactBlock* blk = n->block;
        if (blk->count <= 0) continue;
        rbxJoint& first = blk->joints()[0].base;
        if (first.tag) continue;
        first.tag = 1;
        rbxBody* o = blk->body1() == cur ? blk->body2() : blk->body1();
        if (joinable(o)) {
          o->islandNumber = island;
          stack.push_back(o);
          o->tag = 1;
        }
        for (int32_t k = 0; k < blk->count; ++k) contacts.push_back(&blk->joints()[k].base);
      }
      if (stack.empty()) break;
      cur = stack.back();
      stack.pop_back();
      islandBodies.push_back(cur);
    }
    ++island;
  }

  // Relinking waits until the search is over because the outer loop above still follows the old
  // nextEnabled links.
  const size_t count = islandBodies.size();
  for (size_t i = 0; i < count; ++i) {
    rbxBody* b = islandBodies[i];
    b->prevEnabled = i > 0 ? islandBodies[i - 1] : nullptr;
    b->nextEnabled = i + 1 < count ? islandBodies[i + 1] : nullptr;
  }
  world->firstEnabledBody = count > 0 ? islandBodies[0] : nullptr;

  auto* instance = static_cast<SSolverInstance*>(std::malloc(sizeof(SSolverInstance)));
  if (!instance) FATAL_ERROR("CPhysics::startSolving - Out of memory");
  instance->setup(world, islandBodies.data(), static_cast<int32_t>(count), joints.data(),
                  static_cast<int32_t>(joints.size()), contacts.data(),
                  static_cast<int32_t>(contacts.size()), h);
  instance->solveSerial();
  instance->release();
  std::free(instance);

  rbWorldPostStep(world, h);
}

void rbWorldPostStep(rbxWorld* world, float h) {
  // A copy, since disabling bodies below can change the enabled links.
  std::vector<rbxBody*> table;
  table.reserve(static_cast<size_t>(world->enabledCount));
  for (rbxBody* b = world->firstEnabledBody; b; b = b->nextEnabled) table.push_back(b);

  for (rbxBody* b : table) {
    for (rbxGeom* g = b->geoms; g; g = g->bodyNext) {
      g->flags |= kGeomFlagDirty | kGeomFlagAabbInvalid | kGeomFlagMoved;
      if (gGeomRelink && g->parentSpace) gGeomRelink(g);
    }
    // The step's contacts become the previous ones and the current list empties, in line with the
    // contact count zeroed below.
    b->prevContacts = b->contacts;
    b->contacts = nullptr;
  }
  world->contactCount = 0;

  ++world->walkCount;
  size_t i = 0;
  while (i < table.size()) {
    // Island numbers 0, 0, 1 give the runs [0, 2) and [2, 3). Just neighbours are compared, so an
    // island's bodies must be adjacent in the table.
    size_t end = i + 1;
    while (end < table.size() && table[end]->islandNumber == table[i]->islandNumber) ++end;
    float m = 0.0f;
    bool resting = true;
    for (size_t k = i; k < end; ++k) {
      const rbxBody* b = table[k];
      m = std::max(m, b->idle);
      const float v2 = b->lvel[0] * b->lvel[0] + b->lvel[1] * b->lvel[1] + b->lvel[2] * b->lvel[2];
      const float w2 = b->avel[0] * b->avel[0] + b->avel[1] * b->avel[1] + b->avel[2] * b->avel[2];
      // Written as a negation so that a NaN velocity counts as moving.
      if (!(v2 < 1.0f && w2 < 1.0f)) resting = false;
    }
    // The island shares one timer, led by its largest value: idles of 0.5 and 0.3 with h = 0.1
    // both become 0.4, while a single moving body sets them all to 1.0. The clamp ends the
    // countdown at exactly 0.0, which the equality test below needs.
    const float idle = resting ? std::max(m - h, 0.0f) : 1.0f;
    for (size_t k = i; k < end; ++k) {
      rbxBody* b = table[k];
      b->idle = idle;
      if (idle == 0.0f) rbBodyDisableNoLock(b);
    }
    i = end;
  }
  --world->walkCount;
}
