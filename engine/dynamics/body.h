#pragma once

// rbxBody: a rigid body of a world. It carries its pose (rotation matrix,
// quaternion, position), velocities, mass, force accumulators, per-frame
// forces, speed limits, an owning actor and the callbacks through which
// actors drive it.
//
// A body is created disabled. Enabled bodies sit in the world's enabled list
// and are simulated; enabling a body also enables every disabled, unlocked
// body joined to it, recursively. A body locked in place stays disabled and
// contacts treat it as static; locking spreads over joined bodies, and so
// does unlocking. The idle value is 1 for an awake body, drops while its group
// rests and disables the group at 0; every operation that sets a pose, a
// velocity or a force sets it to 1.
//
// Units: feet, seconds, radians; masses are pounds / 1000.
// Threads: game code calls these on the main thread while no step runs; the
// setters, creation and destruction pass the world guard first
// (dynamics/world_guard.h), which holds them back while a step runs on jobs.

#include <cstdint>

#include "base/math/vector.h"
#include "dynamics/mass.h"

struct rbxWorld;
struct rbxJointNode;
struct rbxContactNode;
struct rbxGeom;
class CActor;

/// Body flags.
enum : uint32_t {
  kBodyFlagDisabled = 4,     ///< not in the enabled list, not simulated
  kBodyFlagSettling = 16,    ///< collided with the world set every step until the frame pass
  kBodyFlagLocked = 32,      ///< stays disabled; contacts treat it as static
  kBodyFlagSteepRatio = 64,  ///< a contact of steep mass ratio raises the island's iterations
  kBodyFlagHasContactCallback =
      128,  ///< a geom of the body has a contact callback (set by the geoms)
};

/// Called once per frame after stepping with the callback data.
using rbBodyPostStepCallback = void (*)(void* data);
/// Called at each step's set-up with force and torque outputs (added to the
/// accumulators) and the step in seconds; once per frame with null outputs
/// and step 0.
using rbBodyForceCallback = void (*)(void* data, float* force, float* torque, float step);

struct rbxBody {
  rbxWorld* world;               ///< owner
  rbxBody* next;                 ///< next in the world's body list
  rbxBody** backLink;            ///< the field that points at this body
  int32_t tag;                   ///< island-search mark, then the index in its solver instance
  rbxBody* prevEnabled;          ///< enabled-list link
  uint32_t solverMode;           ///< 2 raises the island to at least 100 iterations
  float timeScale;               ///< scales the step of position and orientation integration
  rbxContactNode* prevContacts;  ///< contact blocks of the last solved step
  uint32_t flags;                ///< kBodyFlag*
  rbxJointNode* jointNodes;      ///< nodes of the joints attached to the body
  uint32_t preStepState;         ///< 0 normally; 2 after the world set's swept test moved it
  float R[12];                   ///< rotation, three rows of four
  float pos[4];                  ///< position; fourth not read
  float preStepPos[4];           ///< position at the start of the last step
  rbxBody* nextEnabled;          ///< enabled-list link
  float invMass;
  rbxGeom* geoms;            ///< first attached geom (further ones through the geoms)
  rbxContactNode* contacts;  ///< contact blocks made for the body in the current step
  int32_t islandNumber;      ///< island of the last solve; INT32_MIN when free
  float idle;                ///< 1 awake; drops while resting; 0 disables
  float gravityScale;        ///< multiplies gravity for this body
  rbMass mass;
  float invI[12];          ///< body-frame inverse inertia, 3 rows of 4
  float q[4];              ///< orientation w, x, y, z
  float lvel[4];           ///< linear velocity, feet / s
  float avel[4];           ///< angular velocity, radians / s
  float force[4];          ///< force accumulator of the next step
  float torque[4];         ///< torque accumulator of the next step
  float frameForce[4];     ///< added to every step's force of the frame
  float frameTorque[4];    ///< added to every step's torque of the frame
  float finiteRotAxis[4];  ///< axis of a finite-rotation mode that nothing turns on
  float preStepLvel[4];    ///< linear velocity at the start of the last step
  float preStepAvel[4];    ///< angular velocity at the start of the last step
  float maxAngularSpeed;   ///< radians / s, per component
  float maxLinearSpeed;    ///< feet / s, per component
  CActor* actor;           ///< owning actor
  void* callbackData;      ///< passed to both callbacks
  rbBodyPostStepCallback postStepCallback;
  rbBodyForceCallback forceCallback;
  /// The body's place in its world's creation order, from 1: a fixed order
  /// between two bodies that, unlike their addresses, is the same on every
  /// run (it decides which body's turn runs each callback of a shared
  /// contact block).
  uint32_t number;
};

/// How bodies reach the geom library, which sits above them: installed by the
/// geom library before it attaches any geom. Bodies without geoms never call
/// them; a body with geoms and no hooks installed is a fatal error.
struct SBodyGeomHooks {
  /// Detaches every geom from the body (each geom's body set to null).
  void (*detachAll)(rbxBody* body);
  /// The body's pose changed: every geom is marked moved, and offset geoms
  /// recompute their pose and previous position.
  void (*bodyMoved)(rbxBody* body);
};
void rbSetBodyGeomHooks(const SBodyGeomHooks& hooks);

/// A new disabled body at the head of the world's list, numbered after the
/// world's last body; fatal
/// "BodyCreate - Out of memory".
rbxBody* rbBodyCreate(rbxWorld* world);
/// Disables the body, detaches its geoms, leaves its joints in the world
/// without bodies, unlinks and frees it. Any state.
void rbBodyDestroy(rbxBody* body);
/// Bytes of the body record (memory statistics).
int32_t rbBodyGetSize();

void rbBodySetPosition(rbxBody* body, float x, float y, float z);
/// Takes the unit quaternion of R (a zero result becomes the identity) and
/// rebuilds the rotation from it.
void rbBodySetRotation(rbxBody* body, const float* R);
void rbBodySetQuaternion(rbxBody* body, const float* q);
/// Each component clamped to plus or minus the maximum linear speed.
void rbBodySetLinearVel(rbxBody* body, float x, float y, float z);
/// Each component clamped to plus or minus the maximum angular speed.
void rbBodySetAngularVel(rbxBody* body, float x, float y, float z);
void rbBodyScaleVelocity(rbxBody* body, float factor);
void rbBodySetMaxAngularSpeed(rbxBody* body, float speed);
const float* rbBodyGetPosition(const rbxBody* body);
const float* rbBodyGetRotation(const rbxBody* body);
const float* rbBodyGetQuaternion(const rbxBody* body);
const float* rbBodyGetLinearVel(const rbxBody* body);
const float* rbBodyGetAngularVel(const rbxBody* body);
const float* rbBodyGetPreStepLinearVel(const rbxBody* body);

/// Copies the record. A mass of 0 or less makes the body immovable (inverse
/// mass and inverse inertia 0); an inertia that is not positive definite
/// gives an identity inverse inertia.
void rbBodySetMass(rbxBody* body, const rbMass* mass);
void rbBodyGetMass(const rbxBody* body, rbMass* mass);
float rbBodyGetMassValue(const rbxBody* body);

void rbBodyAddForce(rbxBody* body, float x, float y, float z);
void rbBodyAddTorque(rbxBody* body, float x, float y, float z);
/// force += f; torque += (point - position) x f.
void rbBodyAddForceAtPos(rbxBody* body, const float* force, const float* point);
void rbBodyAddFrameForce(rbxBody* body, float x, float y, float z);
void rbBodyAddFrameTorque(rbxBody* body, float x, float y, float z);
void rbBodySetForce(rbxBody* body, float x, float y, float z);
void rbBodySetTorque(rbxBody* body, float x, float y, float z);
/// Adds to the accumulators without waking the body (box actors).
void rbBodyAddForceQuiet(rbxBody* body, float x, float y, float z);
void rbBodyAddTorqueQuiet(rbxBody* body, float x, float y, float z);
/// out := linear velocity + angular velocity x (point - position).
void rbBodyGetPointVel(const rbxBody* body, const float* point, float* out);
/// The same from the pre-step velocities and the pre-step position.
void rbBodyGetPreStepPointVel(const rbxBody* body, const float* point, float* out);
/// The inverse mass the body shows along a hit's normal at its point: the
/// inverse mass for a zero normal, 1 for a normal not of unit length, else
/// inverse mass + n . ((R invI R^T (r x n)) x r) with r = point - position.
float rbBodyGetEffectiveInvMass(const rbxBody* body, const CVector& point, const CVector& normal);
/// True when v's squared length differs from 1 by less than 0.001.
bool isUnitVector(const CVector& v);

/// Enables a disabled, unlocked body and its disabled, unlocked joined bodies;
/// idle value 1.
void rbBodyEnable(rbxBody* body);
/// Disables an enabled body (only that body).
void rbBodyDisable(rbxBody* body);
bool rbBodyIsEnabled(const rbxBody* body);
/// Locks the body and every joined body, disabling the enabled ones.
void rbBodyLock(rbxBody* body);
/// Unlocks the body and every locked joined body; they stay disabled.
void rbBodyUnlock(rbxBody* body);
bool rbBodyIsLocked(const rbxBody* body);
bool rbBodyIsIdle(const rbxBody* body);
void rbBodyWake(rbxBody* body);
/// Sets the settling flag and the idle value 0.9.
void rbBodySetSettling(rbxBody* body);
void rbBodySetActor(rbxBody* body, CActor* actor);
void rbBodySetCallbackData(rbxBody* body, void* data);
void rbBodySetPostStepCallback(rbxBody* body, rbBodyPostStepCallback callback);
void rbBodySetForceCallback(rbxBody* body, rbBodyForceCallback callback);
void rbBodySetGravityScale(rbxBody* body, float factor);
void rbBodySetSolverMode(rbxBody* body, uint32_t mode);
void rbBodySetTimeScale(rbxBody* body, float scale);

/// Links a disabled body at the head of the enabled list and spreads to its
/// disabled, unlocked joined bodies; the idle values are not touched. The
/// caller raises the world's walk count around it.
void rbBodyEnableIsland(rbxBody* body);
/// rbBodyEnableIsland for a disabled, unlocked body (the solver's wake-up of
/// joined bodies).
void rbBodyWakeJoined(rbxBody* body);
/// Unlinks an enabled body from the enabled list, zeroes its velocities and
/// pre-step velocities, sets the disabled flag, forgets its previous contacts.
/// The caller raises the world's walk count around it.
void rbBodyDisableInternal(rbxBody* body);
/// rbBodyDisableInternal for an enabled body, for the idle pass.
void rbBodyDisableNoLock(rbxBody* body);
