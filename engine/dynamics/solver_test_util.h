#pragma once

// Fixture pieces of the solver and joint tests: bodies with simple masses,
// hand-built contact blocks, and the row set of one joint at the bodies'
// current state.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dynamics/body.h"
#include "dynamics/contact_joint.h"
#include "dynamics/joint.h"
#include "dynamics/world.h"

/// A body at (x, y, z) with a solid sphere's mass of the given total and radius.
inline rbxBody* makeBall(rbxWorld* world, float x, float y, float z, float mass = 1.0f,
                         float radius = 0.25f) {
  rbxBody* b = rbBodyCreate(world);
  rbMass m;
  rbMassSetSphere(&m, 1.0f, radius);
  rbMassAdjust(&m, mass);
  rbBodySetMass(b, &m);
  rbBodySetPosition(b, x, y, z);
  rbBodyEnable(b);
  return b;
}

/// One joint's rows as the kind wrote them (rowskip 4, so a kind that ignores
/// the stride is caught).
struct SJointRows {
  static constexpr int32_t kSkip = 4;
  int32_t m = 0;
  float J1l[6 * kSkip] = {}, J1a[6 * kSkip] = {}, J2l[6 * kSkip] = {}, J2a[6 * kSkip] = {};
  float c[6] = {}, cfm[6] = {}, lo[6] = {}, hi[6] = {};
  int32_t findex[6] = {};
  float motor[16] = {};
  float erpSeen = 0.0f;

  void build(rbxJoint* j, float fps, float erp, float worldCfm, bool callInfo1 = true) {
    if (callInfo1) {
      rbxJointInfo1 i1{0, 0};
      j->kind->getInfo1(j, &i1);
      m = i1.m;
    }
    std::memset(J1l, 0, sizeof(J1l));
    std::memset(J1a, 0, sizeof(J1a));
    std::memset(J2l, 0, sizeof(J2l));
    std::memset(J2a, 0, sizeof(J2a));
    std::memset(motor, 0, sizeof(motor));
    for (int k = 0; k < 6; ++k) {
      c[k] = 0.0f;
      cfm[k] = worldCfm;
      lo[k] = -std::numeric_limits<float>::infinity();
      hi[k] = std::numeric_limits<float>::infinity();
      findex[k] = -1;
    }
    rbxJointInfo2 i2{fps, erp, J1l, J1a, J2l, J2a, kSkip, c, cfm, lo, hi, findex, motor};
    j->kind->getInfo2(j, &i2);
    erpSeen = i2.erp;
  }
  /// J . (v1, w1, v2, w2) of row r.
  float apply(int32_t r, const rbxBody* b1, const rbxBody* b2) const {
    const int32_t o = r * kSkip;
    float s = 0.0f;
    for (int a = 0; a < 3; ++a) {
      s += J1l[o + a] * b1->lvel[a] + J1a[o + a] * b1->avel[a];
      if (b2) s += J2l[o + a] * b2->lvel[a] + J2a[o + a] * b2->avel[a];
    }
    return s;
  }
};

/// Contact blocks built by hand in test-owned memory, linked into the bodies'
/// contact lists as contact generation would.
class SContactStore {
 public:
  struct SBlockMem {
    rbxContactNode node1, node2;
    rbxContactBlock block;
  };

  /// A block of `count` zeroed contact joints between b1 and b2 (b2 may be null).
  rbxContactBlock* add(rbxWorld* world, rbxBody* b1, rbxBody* b2, int32_t count) {
    const size_t bytes = sizeof(SBlockMem) + sizeof(rbxContactJoint) * static_cast<size_t>(count);
    auto* mem = static_cast<SBlockMem*>(::operator new(bytes, std::align_val_t(16)));
    std::memset(static_cast<void*>(mem), 0, bytes);
    mem->block.count = count;
    mem->node1.block = &mem->block;
    mem->node2.block = &mem->block;
    rbxContactJoint* joints = mem->block.joints();
    for (int32_t i = 0; i < count; ++i) {
      rbxJoint& base = joints[i].base;
      base.world = world;
      base.kind = &kContactJointKind;
      base.flags = kJointFlagFromGroup;
      base.node[0].joint = &base;
      base.node[1].joint = &base;
      base.node[0].body = b1;
      base.node[1].body = b2;
    }
    blocks_.push_back({mem, b1, b2});
    return &mem->block;
  }
  /// Links every block into its bodies' current lists and counts the contacts
  /// in the world (the post-step pass moves them away after each step).
  void link(rbxWorld* world) {
    for (SEntry& e : blocks_) {
      e.mem->node1.next = e.b1->contacts;
      e.b1->contacts = &e.mem->node1;
      if (e.b2) {
        e.mem->node2.next = e.b2->contacts;
        e.b2->contacts = &e.mem->node2;
      }
      world->contactCount += e.mem->block.count;
    }
  }
  ~SContactStore() {
    for (SEntry& e : blocks_) ::operator delete(e.mem, std::align_val_t(16));
  }

 private:
  struct SEntry {
    SBlockMem* mem;
    rbxBody* b1;
    rbxBody* b2;
  };
  std::vector<SEntry> blocks_;
};
