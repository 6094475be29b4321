#pragma once

// Joint base record, kind descriptors, joint creation and destruction,
// attachment to bodies and the row interface between joint kinds and the
// island solver.
//
// Every joint belongs to one world, is attached to zero, one or two bodies and
// has a kind (numbers below). A joint links into its world's joint list; its
// two nodes link into the joint lists of the bodies, each node naming the body
// at the other end, so walking a body's list yields every joint of the body
// together with its partner. Contact joints (kind 5) are made by the contact
// builder inside a contact group's blocks and never enter the world's or the
// bodies' lists; every other kind comes from the general allocator.
//
// Threads: creation, destruction, attachment and the setters run on the thread
// that owns the world while no step runs (creation, destruction and
// attachment pass the world guard first, dynamics/world_guard.h); getInfo1
// and getInfo2 run on the solver's job threads, each joint writing only its
// own rows and record.

#include <cstddef>
#include <cstdint>

struct rbxBody;
struct rbxWorld;
struct rbxJoint;
struct rbxJointGroup;
class CActor;

/// Kind numbers, as stored in the descriptors and compared by callers.
enum : int32_t {
  kJointKindBall = 1,
  kJointKindHinge = 3,
  kJointKindSlider = 4,
  kJointKindContact = 5,
  kJointKindUniversal = 6,
  kJointKindHinge2 = 7,
  kJointKindFixed = 8,
  kJointKindAMotor = 9,
  kJointKindLMotor = 10,
};

/// Joint flags.
enum : uint32_t {
  kJointFlagFromGroup = 1,  ///< allocated from a joint group
  kJointFlagReversed = 2,   ///< rbJointAttach swapped the bodies (first was null)
  kJointFlagTwoBodies = 4,  ///< the kind needs two bodies (hinge-2)
};

/// Most rows one joint writes in a step.
constexpr int32_t kJointMaxRows = 6;

/// Row counts for the coming step, filled by a kind's getInfo1.
struct rbxJointInfo1 {
  int32_t m;    ///< rows the joint writes, 0 to kJointMaxRows
  int32_t nub;  ///< how many of the first rows are unbounded
};

/// The solver's view of a joint's rows, passed to a kind's getInfo2. Before
/// the call the Jacobian rows are zero, c 0, lo -infinity, hi +infinity,
/// findex -1 and cfm the world's value; a kind writes only what differs, only
/// in its rows 0 to m - 1, in world coordinates. Row r of a Jacobian block
/// starts at block + r * rowskip and holds three floats.
struct rbxJointInfo2 {
  float fps;        ///< 1 / step size
  float erp;        ///< the world's error reduction; a kind may overwrite it here
  float* J1l;       ///< linear Jacobian of the first body
  float* J1a;       ///< angular Jacobian of the first body
  float* J2l;       ///< linear Jacobian of the second body (not written without one)
  float* J2a;       ///< angular Jacobian of the second body
  int32_t rowskip;  ///< floats between consecutive rows of the Jacobian blocks
  float* c;         ///< desired relative velocity per row
  float* cfm;       ///< constraint force mixing per row
  float* lo;        ///< lower force bound per row
  float* hi;        ///< upper force bound per row
  int32_t* findex;  ///< row whose force scales this row's bounds (friction), or -1
  /// Direct motor forces of the joint for this step, four vectors of four
  /// floats: first body's force and torque, second body's force and torque
  /// (world frame). The solver zeroes them before getInfo2 and folds them into
  /// the bodies' velocities on its own thread before the solve, so row building
  /// never writes a body. Null: the forces go to the bodies' accumulators
  /// (single-threaded callers only).
  float* motorForce;
};

/// One static descriptor per kind.
struct rbxJointKind {
  uint32_t size;                  ///< bytes of the kind's whole record
  void (*init)(rbxJoint* joint);  ///< the kind's defaults; may be null
  void (*getInfo1)(rbxJoint* joint, rbxJointInfo1* info);
  void (*getInfo2)(rbxJoint* joint, rbxJointInfo2* info);
  int32_t number;  ///< kind number (kJointKind*)
};

/// A joint's entry in one body's joint list.
struct rbxJointNode {
  rbxJoint* joint;     ///< the owning joint
  rbxBody* body;       ///< the body at the other end; null for the static world
  rbxJointNode* next;  ///< next node of the same body's list
};

/// Base record that every kind's record starts with; the kind's fields follow.
/// Vectors in kind records are four floats (fourth 0), quaternions w, x, y, z.
struct rbxJoint {
  rbxWorld* world;      ///< owning world
  rbxJoint* next;       ///< next joint in the world's list
  rbxJoint** backLink;  ///< the field that points at this joint
  int32_t tag;          ///< scratch mark of the island builders
  const rbxJointKind* kind;
  uint32_t flags;                   ///< kJointFlag*
  rbxJointNode node[2];             ///< node 0 sits in the second body's list and names
                                    ///< the first body; node 1 the other way round
  void* feedback;                   ///< when set, the solver accumulates into it
  float rowImpulse[kJointMaxRows];  ///< last step's impulse per row (warm start)
  CActor* actor;                    ///< owning actor, or null
  float erpOverride;                ///< when 0 or more, the ball and fixed kinds use it
  float cfmOverride;                ///< when 0 or more, the ball and fixed kinds use it
};

/// Bytes of a contact joint's own fields after the base record (row count,
/// counted as padded to 16 in case the vectors after it are 16-byte aligned;
/// two local points and a friction direction; the twelve-word contact record;
/// eleven surface words; nine spare words). None of them is a pointer, so the
/// record is at most this plus the base on any machine; the contact joint's
/// definition checks its size against kContactJointStackBytes.
constexpr size_t kContactJointOwnBytes = 16 + 3 * 16 + 48 + 11 * 4 + 9 * 4;
/// Upper bound of one contact joint in an object stack, rounded to the
/// stacks' 16-byte granule.
constexpr size_t kContactJointStackBytes =
    (sizeof(rbxJoint) + kContactJointOwnBytes + 15) & ~size_t(15);

/// Base set-up of a new joint: world set, every other base field 0 except
/// each node's joint (the joint itself) and the ERP and CFM overrides (-1);
/// the joint is linked at the head of the world's list and the count raised.
void rbJointInitRecord(rbxJoint* joint, rbxWorld* world);

/// Creates a joint of the kind in the world from the general allocator (fatal
/// "createJoint - Out of memory"), sets up the base, stores the kind and runs
/// its init. Joint groups hold contact joints only: the contact builder makes
/// those itself, and a group given here is the fatal error
/// "createJoint - Joint groups hold contact joints only", since a world-listed
/// joint inside a group's stack would dangle once the stack is reused. A
/// kind whose size is below the base record's is a fatal error too.
rbxJoint* createJoint(rbxWorld* world, rbxJointGroup* group, const rbxJointKind* kind);

/// Destroys a joint: detached from both bodies, unlinked from its world and
/// freed. A joint from a group is left untouched (its stack's reuse ends it).
void rbJointDestroy(rbxJoint* joint);

/// Attaches the joint to body1 and body2 (either may be null), detaching it
/// first when attached. A null body1 takes body2's place and sets the reversed
/// flag. Joining a locked body to an unlocked one unlocks the locked side and
/// every locked body joined to it. A kind that needs two bodies (flag
/// kJointFlagTwoBodies) is refused without both: nothing changes and the
/// result is false; otherwise true.
bool rbJointAttach(rbxJoint* joint, rbxBody* body1, rbxBody* body2);

/// Removes the joint's nodes from its bodies' lists and clears both nodes'
/// body and next fields.
void removeJointReferences(rbxJoint* joint);

/// The body at end 0 or 1 as given to rbJointAttach; null for other indices.
rbxBody* rbJointGetBody(const rbxJoint* joint, int32_t index);
void rbJointSetActor(rbxJoint* joint, CActor* actor);
/// Bytes of the joint's record (memory reports).
uint32_t rbJointGetSize(const rbxJoint* joint);
/// The kind number.
int32_t rbJointGetType(const rbxJoint* joint);
/// True when a's joint list holds a joint to b whose kind number is not kind.
bool rbAreConnectedExcluding(const rbxBody* a, const rbxBody* b, int32_t kind);
