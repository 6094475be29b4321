/*
 * Creates, attaches and destroys joints and keeps the lists they sit in consistent. createJoint
 * allocates a record, has rbJointInitRecord link it into the world, then applies the kind.
 * rbJointAttach threads the joint's two nodes into the bodies' lists, and removeJointReferences
 * undoes that for both re-attachment and destruction. Calls that change a joint or the world's
 * list pass a guard first.
 */
#include "dynamics/joint.h"

#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "dynamics/body.h"
#include "dynamics/world.h"
#include "dynamics/world_guard.h"

namespace {

// Takes the node that names the joint out of the body's list.
void unlinkFromBody(rbxBody* body, const rbxJoint* joint) {
  // Walking the links instead of the nodes lets the head be removed like any other entry. One call
  // removes one node, so a joint with the same body at both ends needs the two calls that
  // removeJointReferences makes.
  for (rbxJointNode** link = &body->jointNodes; *link; link = &(*link)->next) {
    if ((*link)->joint == joint) {
      *link = (*link)->next;
      return;
    }
  }
}

}  // namespace

void rbJointInitRecord(rbxJoint* joint, rbxWorld* world) {
  rbGuardWorldChange(world, __func__);
  // Clears the base record only. The kind's own fields are zero because createJoint allocates with
  // calloc.
  std::memset(joint, 0, sizeof(rbxJoint));
  joint->world = world;
  joint->node[0].joint = joint;
  joint->node[1].joint = joint;
  // Zero would count as an override, so "not set" has to be negative.
  joint->erpOverride = -1.0f;
  joint->cfmOverride = -1.0f;
  joint->next = world->firstJoint;
  if (joint->next) joint->next->backLink = &joint->next;
  joint->backLink = &world->firstJoint;
  world->firstJoint = joint;
  ++world->jointCount;
}

rbxJoint* createJoint(rbxWorld* world, rbxJointGroup* group, const rbxJointKind* kind) {
  if (group) FATAL_ERROR("createJoint - Joint groups hold contact joints only");
  if (kind->size < sizeof(rbxJoint))
    FATAL_ERROR("createJoint - kind %d record of %u bytes is smaller than the joint base",
                kind->number, kind->size);
  auto* joint = static_cast<rbxJoint*>(std::calloc(1, kind->size));
  if (!joint) FATAL_ERROR("createJoint - Out of memory");
  rbJointInitRecord(joint, world);
  // Set after rbJointInitRecord, whose memset would erase it, and before init runs.
  joint->kind = kind;
  if (kind->init) kind->init(joint);
  return joint;
}

void rbJointDestroy(rbxJoint* joint) {
  rbGuardJointChange(joint, __func__);
  if (joint->flags & kJointFlagFromGroup) return;
  removeJointReferences(joint);
  if (joint->world) {
    *joint->backLink = joint->next;
    // The back link names the field that pointed here, be it the world's head or another joint's
    // next, so unlinking needs no search.
    if (joint->next) joint->next->backLink = joint->backLink;
    --joint->world->jointCount;
  }
  std::free(joint);
}

void removeJointReferences(rbxJoint* joint) {
  // Node 0 names the first body and sits in the second body's list; node 1
  // the other way round.
  rbxBody* first = joint->node[0].body;
  rbxBody* second = joint->node[1].body;
  if (first) unlinkFromBody(first, joint);
  if (second) unlinkFromBody(second, joint);
  // Done after both unlinks, because unlinking reads the node's next; clearing it earlier would
  // cut off the rest of the body's list.
  for (rbxJointNode& node : joint->node) {
    node.body = nullptr;
    node.next = nullptr;
  }
}

bool rbJointAttach(rbxJoint* joint, rbxBody* body1, rbxBody* body2) {
  rbGuardJointChange(joint, __func__);
  // Such a kind reads its second body without a test; refusing the
  // attachment keeps a one-body joint of it from ever existing.
  if ((joint->flags & kJointFlagTwoBodies) && !(body1 && body2)) return false;
  if (joint->node[0].body || joint->node[1].body) removeJointReferences(joint);
  // A one-body joint thus keeps its body in node 0. Attaching (null, b) stores b in node 0 and
  // null in node 1.
  if (!body1) {
    body1 = body2;
    body2 = nullptr;
    joint->flags |= kJointFlagReversed;
  } else {
    joint->flags &= ~kJointFlagReversed;
  }
  joint->node[0].body = body1;
  joint->node[1].body = body2;
  if (body1) {
    joint->node[1].next = body1->jointNodes;
    body1->jointNodes = &joint->node[1];
  } else {
    joint->node[1].next = nullptr;
  }
  if (body2) {
    joint->node[0].next = body2->jointNodes;
    body2->jointNodes = &joint->node[0];
  } else {
    joint->node[0].next = nullptr;
  }
  if (body1 && body2) {
    const bool locked1 = rbBodyIsLocked(body1);
    const bool locked2 = rbBodyIsLocked(body2);
    if (locked1 && !locked2) rbBodyUnlock(body1);
    if (locked2 && !locked1) rbBodyUnlock(body2);
  }
  return true;
}

rbxBody* rbJointGetBody(const rbxJoint* joint, int32_t index) {
  if (index != 0 && index != 1) return nullptr;
  const bool reversed = (joint->flags & kJointFlagReversed) != 0;
  // Undoes the swap: after attaching (null, b), index 0 yields null and index 1 yields b.
  return joint->node[reversed ? 1 - index : index].body;
}

void rbJointSetActor(rbxJoint* joint, CActor* actor) {
  rbGuardJointChange(joint, __func__);
  joint->actor = actor;
}

uint32_t rbJointGetSize(const rbxJoint* joint) { return joint->kind->size; }

int32_t rbJointGetType(const rbxJoint* joint) { return joint->kind->number; }

// A null b matches joints to the static world. A joint of the excluded kind does not end the
// search, as another one may also lead to b.
bool rbAreConnectedExcluding(const rbxBody* a, const rbxBody* b, int32_t kind) {
  for (const rbxJointNode* node = a->jointNodes; node; node = node->next)
    if (node->body == b && node->joint->kind->number != kind) return true;
  return false;
}
