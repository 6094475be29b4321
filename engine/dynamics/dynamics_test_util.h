#pragma once

// Fixture pieces shared by the rigid-body tests: a world that is destroyed
// with the test, and a plain joint kind (no rows) with a selectable number.

#include <gtest/gtest.h>

#include <vector>

#include "dynamics/body.h"
#include "dynamics/joint.h"
#include "dynamics/world.h"

struct STestJoint {
  rbxJoint base;
  float extra[4];
};

inline void initTestJoint(rbxJoint* joint) {
  reinterpret_cast<STestJoint*>(joint)->extra[0] = 42.0f;
}

inline const rbxJointKind kTestHingeKind = {sizeof(STestJoint), initTestJoint, nullptr, nullptr,
                                            kJointKindHinge};
inline const rbxJointKind kTestContactKind = {sizeof(STestJoint), nullptr, nullptr, nullptr,
                                              kJointKindContact};

class WorldTest : public ::testing::Test {
 protected:
  rbxWorld* world = rbWorldCreate();
  ~WorldTest() override { rbWorldDestroy(world); }

  rbxJoint* join(rbxBody* a, rbxBody* b, const rbxJointKind* kind = &kTestHingeKind) {
    rbxJoint* j = createJoint(world, nullptr, kind);
    rbJointAttach(j, a, b);
    return j;
  }

  /// The enabled list from the world's head, checking the back links on the way.
  std::vector<rbxBody*> enabledList() const {
    std::vector<rbxBody*> out;
    rbxBody* prev = nullptr;
    for (rbxBody* b = world->firstEnabledBody; b; b = b->nextEnabled) {
      EXPECT_EQ(b->prevEnabled, prev);
      EXPECT_TRUE(rbBodyIsEnabled(b));
      out.push_back(b);
      prev = b;
    }
    EXPECT_EQ(static_cast<int32_t>(out.size()), world->enabledCount);
    return out;
  }

  /// Joints in a body's list, newest attachment first.
  static std::vector<rbxJoint*> jointsOf(const rbxBody* b) {
    std::vector<rbxJoint*> out;
    for (rbxJointNode* n = b->jointNodes; n; n = n->next) out.push_back(n->joint);
    return out;
  }
};
