/*
 * Creates, tears down and configures the world record. Its memory comes from calloc, so lists,
 * counters and gravity start at zero and just the two solver values are written. Destruction and
 * the setters pass the world guard first, so an installed guard can hold the caller before
 * anything is freed or changed.
 */
#include "dynamics/world.h"

#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "dynamics/body.h"
#include "dynamics/joint.h"
#include "dynamics/world_guard.h"

rbxWorld* rbWorldCreate() {
  auto* world = static_cast<rbxWorld*>(std::calloc(1, sizeof(rbxWorld)));
  if (!world) FATAL_ERROR("WorldCreate - Out of memory");
  world->erp = 0.2f;
  world->cfm = 1e-5f;
  return world;
}

void rbWorldDestroy(rbxWorld* world) {
  rbGuardWorldChange(world, __func__);
  rbxBody* body = world->firstBody;
  while (body) {
    rbxBody* next = body->next;
    std::free(body);
    body = next;
  }
  rbxJoint* joint = world->firstJoint;
  while (joint) {
    // Read before the record is freed or, for a group joint, has its own link cleared; otherwise
    // the walk would read freed memory or end early.
    rbxJoint* next = joint->next;
    if (joint->flags & kJointFlagFromGroup) {
      // The group owns the memory; leave nothing in it that points at freed records.
      joint->world = nullptr;
      joint->next = nullptr;
      joint->backLink = nullptr;
      for (rbxJointNode& node : joint->node) {
        node.body = nullptr;
        node.next = nullptr;
      }
    } else {
      std::free(joint);
    }
    joint = next;
  }
  std::free(world);
}

void rbWorldSetGravity(rbxWorld* world, float x, float y, float z) {
  rbGuardWorldChange(world, __func__);
  world->gravity[0] = x;
  world->gravity[1] = y;
  world->gravity[2] = z;
}

void rbWorldSetERP(rbxWorld* world, float erp) {
  rbGuardWorldChange(world, __func__);
  world->erp = erp;
}

void rbWorldSetCFM(rbxWorld* world, float cfm) {
  rbGuardWorldChange(world, __func__);
  world->cfm = cfm;
}
