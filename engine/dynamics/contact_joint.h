#pragma once

// Contact joints (kind 5): one per contact point that two colliding bodies
// keep for a step, grouped in contact blocks allocated from a contact joint
// group. This header gives the records that contact generation fills and
// the island builders and the solver walk, and the contact kind whose rows
// the solver asks for: a non-penetration row along the normal with a capped
// depth correction and an optional bounce, and two friction rows whose
// bounds the solver scales by the normal impulse.
//
// Threads: the rows are written on a solver thread; a contact joint writes
// only its own row count and rows.

#include <cstdint>

#include "dynamics/geom.h"
#include "dynamics/joint.h"

/// Surface mode bits.
enum : uint32_t {
  kContactMu2 = 0x1,           ///< mu2 for the second friction row
  kContactFDir1 = 0x2,         ///< the first friction direction is given
  kContactBounce = 0x4,        ///< bounce and bounce velocity are used
  kContactSoftERP = 0x8,       ///< soft ERP for the normal row
  kContactSoftCFM = 0x10,      ///< soft CFM for the normal row
  kContactMotion1 = 0x20,      ///< surface motion along friction direction 1
  kContactMotion2 = 0x40,      ///< surface motion along friction direction 2
  kContactSlip1 = 0x80,        ///< friction softness 1
  kContactSlip2 = 0x100,       ///< friction softness 2
  kContactApprox1 = 0x1000,    ///< friction row 1 indexes the normal row
  kContactApprox2 = 0x2000,    ///< friction row 2 indexes the normal row
};

/// Surface parameters of one contact.
struct rbContactSurface {
  uint32_t mode;        ///< kContact* bits
  float mu;             ///< friction coefficient (of both rows unless kContactMu2)
  float mu2;            ///< friction coefficient of the second row with kContactMu2
  float bounce;         ///< restitution, 0 to 1
  float bounceVel;      ///< minimum approach speed for a bounce (feet / s)
  float softERP;
  float softCFM;
  float motion1;        ///< target surface speed along friction direction 1 (feet / s)
  float motion2;
  float slip1;          ///< mixing of friction row 1
  float slip2;
};
static_assert(sizeof(rbContactSurface) == 44);

/// One contact point. The base's node 0 names the first body and node 1 the
/// second (null against static geometry); neither node is linked anywhere.
struct rbxContactJoint {
  rbxJoint base;
  int32_t rowCount;      ///< 3 once the rows were written
  uint32_t pad[3];
  float localPoint1[4];  ///< contact position in geom 1's frame
  float localPoint2[4];  ///< in geom 2's frame, or world without a pose
  float frictionDir1[4]; ///< world direction with kContactFDir1
  rbGeomContact contact; ///< world position, unit normal (towards body 1), depth (feet)
  rbContactSurface surface;
  uint32_t spare[9];
};
static_assert(sizeof(rbxContactJoint) <= kContactJointStackBytes);

struct rbxContactBlock;

/// A block's entry in one body's contact list.
struct rbxContactNode {
  rbxContactNode* next;    ///< next entry of the same body's list
  rbxContactBlock* block;  ///< the block the entry belongs to
};

/// The contacts of one geom pair in one step; `count` contact joints follow
/// the header in memory. The block's bodies are those of its joints.
struct rbxContactBlock {
  rbxGeom* geom1;
  int32_t count;
  rbxGeom* geom2;
  uint32_t spare;

  rbxContactJoint* joints() { return reinterpret_cast<rbxContactJoint*>(this + 1); }
  /// First body of the block (that of its first joint), or null when empty.
  rbxBody* body1() { return count > 0 ? joints()[0].base.node[0].body : nullptr; }
  /// Second body, or null against static geometry or when empty.
  rbxBody* body2() { return count > 0 ? joints()[0].base.node[1].body : nullptr; }
};
static_assert(sizeof(rbxContactBlock) % alignof(rbxContactJoint) == 0);

/// The contact kind's descriptor (its getInfo1 reports 3 rows).
extern const rbxJointKind kContactJointKind;

/// Writes the contact's three rows: normal, friction 1, friction 2.
void contactGetInfo2(rbxJoint* joint, rbxJointInfo2* info);
