#pragma once

// rbxGeom: the collision shape of the rigid-body library, and everything that
// all geom classes share: class numbers, flags, pose buffers, attachment to a
// body, offsets relative to a body, the contact record that colliders write,
// and rbCollide, which picks a pair's collider from the collider table.
//
// Poses: a rotation is 3x4 floats (three rows of four, rbx_math.h), a
// position four floats of which the fourth is not read. A placeable geom
// without a body owns a 64-byte pose block (rotation, then position); on a
// body its pose pointers point at the body's pose; with an offset record they
// point at the record's world pose, which is recomputed from the body (or the
// geom's own block) whenever either moves.
//
// Spaces (classes 7 to 9) are geoms that hold other geoms (dynamics/space.h
// and the broad phases derived from it). The geom code reaches them only
// through the space hooks below, which every space installs when it is
// built; the parent-space field therefore holds the space as its geom base.
//
// Threads: creation, destruction and the setters run on the main thread while
// no step runs (they pass the world guard first, dynamics/world_guard.h);
// rbCollide and the colliders run on job-queue workers and only read the
// geoms (the world-set colliders excepted).

#include <cstdint>

struct rbxBody;
class CActor;

/// Geom class numbers.
enum : int32_t {
  kGeomClassSphere = 0,
  kGeomClassBox = 1,
  kGeomClassCapsule = 2,
  kGeomClassCylinder = 3,
  kGeomClassConvex = 4,
  kGeomClassPlane = 5,
  kGeomClassSet = 6,
  kGeomClassFirstSpace = 7,
  kGeomClassSpace = 9,
  kGeomClassCount = 10,  ///< rows and columns of the collider table
};

/// Geom flags.
enum : uint32_t {
  kGeomFlagDirty = 1,          ///< moved since its spaces last cleaned it
  kGeomFlagAabbInvalid = 2,    ///< computeAABB must run before the bounds are read
  kGeomFlagOwnsPose = 4,       ///< created placeable: owns its pose block while without a body
  kGeomFlagEnabled = 8,        ///< takes part in collision
  kGeomFlagLevelCollided = 16, ///< collided with the level in this pass (sweep space)
  kGeomFlagMoved = 32,         ///< moved since the broad phase last looked at it
};

/// Pose block of a placeable geom without a body.
struct rbxGeomPose {
  float R[12];
  float pos[4];
};
static_assert(sizeof(rbxGeomPose) == 64);

/// Offset of a geom relative to its body (or to its own pose block when it has
/// no body). One zero-filled block.
struct rbxGeomOffset {
  float finalR[12];     ///< world rotation; the geom's rotation pointer points here
  float finalPos[4];    ///< world position; the geom's position pointer points here
  float prevPos[4];     ///< the geom's previous-position pointer points here
  float offsetR[12];    ///< rotation relative to the body
  float offsetPos[4];   ///< position relative to the body
  float* bodyR;         ///< the body's rotation, or the geom's own pose block
  float* bodyPos;       ///< the body's position, or the position in the own block
  uint32_t spare[2];
};

/// The contact record every collider writes, twelve words. Callers pass the
/// first record and a stride in bytes, so records may sit in larger records.
struct rbGeomContact {
  float pos[4];     ///< contact position; the fourth word is not written
  float normal[4];  ///< unit normal from the second geom towards the first; fourth not written
  float depth;      ///< penetration depth along the normal (feet)
  uint32_t material;    ///< hit material (query-based colliders only; cylinder colliders write 0)
  uint32_t breaker;     ///< hit breaker (query-based colliders only)
  uint32_t levelIndex2; ///< hit's second level index (world-set colliders only)
};
static_assert(sizeof(rbGeomContact) == 48);

struct rbxGeom;

/// Pair filter: false rejects the pair (data is the geom's callback data).
using rbGeomFilterCallback = bool (*)(void* data, rbxGeom* geom, rbxGeom* other);
/// Called after the step for the geom's contacts (the contact module defines
/// what it receives; the geom library only stores it).
using rbGeomContactCallback = void (*)(void* data, rbxGeom* geom, void* contact);

/// A collider: (first geom, second geom, flags, first contact record, stride in
/// bytes) -> records written. The low 16 bits of the flags are the room the
/// caller gives (a value of 0 is read as 1: every caller gives at least one
/// record); no collider writes more records than that room.
using rbCollider = int32_t (*)(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* contact,
                               int32_t stride);

/// The room a caller gave in a collider's flags (at least 1).
inline int32_t rbContactRoom(int32_t flags) {
  const int32_t room = flags & 0xffff;
  return room > 0 ? room : 1;
}
/// The record at index i of a strided array.
inline rbGeomContact* rbContactAt(rbGeomContact* first, int32_t i, int32_t stride) {
  return reinterpret_cast<rbGeomContact*>(reinterpret_cast<char*>(first) +
                                          static_cast<intptr_t>(i) * stride);
}

struct rbxGeom {
  /// Builds the base: placeable geoms get an identity pose block; the first
  /// geom ever built fills the collider table and installs the body hooks; a
  /// given space receives the geom through the space hooks.
  rbxGeom(rbxGeom* space, bool placeable);
  /// Base clean-up: leaves the space, frees the own pose block and the offset
  /// record, leaves the body.
  virtual ~rbxGeom();
  /// Writes the bounds (each class; offset geoms recompute their pose first).
  virtual void computeAABB() = 0;
  /// A finer bounds test against another geom; the base accepts every pair.
  virtual bool AABBTest(rbxGeom* other, const float* bounds);

  rbxGeom(const rbxGeom&) = delete;
  rbxGeom& operator=(const rbxGeom&) = delete;

  int32_t geomClass = -1;     ///< class number; -1 until the derived class sets it
  int32_t sweepSlot = -1;     ///< slot in the sweep-and-prune object set, -1 when not registered
  uint32_t sweepStamp = 0;    ///< the object set's stamp at the geom's last wake visit; 0 when new
  int32_t material = 0;       ///< contact material code
  rbxGeom* next = nullptr;    ///< next geom in the parent space's list
  rbxGeom** backLink = nullptr;  ///< the field that points at this geom in the space's list
  rbxGeom* parentSpace = nullptr;  ///< the space holding the geom (a space class), or null
  uint32_t flags = 0;         ///< kGeomFlag*
  float aabb[6] = {};         ///< min x, max x, min y, max y, min z, max z
  void* userData = nullptr;
  CActor* actor = nullptr;    ///< owning actor
  uint32_t userFlags = 0;     ///< copied from the geom's description
  rbxBody* body = nullptr;
  rbxGeom* bodyNext = nullptr;  ///< next geom on the same body
  float* R = nullptr;           ///< 3x4 rotation, or null for a non-placeable geom
  float* pos = nullptr;         ///< position (4 floats), or null
  float* prevPos = nullptr;     ///< position at the start of the step, or null
  uint32_t reserved = 0;
  void* callbackData = nullptr;
  rbGeomContactCallback contactCallback = nullptr;
  float contactSpeed = 0.0f;  ///< minimum relative speed for the contact callback (feet / s)
  rbGeomFilterCallback filterCallback = nullptr;
  rbxGeomOffset* offset = nullptr;
  int32_t leafCacheSlot = -1;  ///< slot in the level tree's leaf cache, -1 when none
  uint32_t categoryBits = 0xffffffffu;
  uint32_t collideBits = 0xffffffffu;
  rbxGeomPose* ownPose = nullptr;  ///< the own pose block while it exists
};

/// How geoms reach the spaces. Building a space (rbxSpace) installs them, so
/// they are in place before any geom is created in a space.
struct SGeomSpaceHooks {
  void (*add)(rbxGeom* space, rbxGeom* geom);     ///< links the geom into the space
  void (*remove)(rbxGeom* space, rbxGeom* geom);  ///< unlinks it
  void (*dirty)(rbxGeom* space, rbxGeom* geom);   ///< the geom moved inside the space
};
void rbSetGeomSpaceHooks(const SGeomSpaceHooks& hooks);

/// How a destroyed geom's slot leaves the level tree's leaf cache: the tree
/// installs a function that clears the slot; until it does, nothing is
/// cleared (no cache exists). Null restores that empty default. Called from
/// the geom's destruction on the main thread, only for a slot other than -1.
void rbSetGeomLeafCacheRelease(void (*release)(int32_t slot));

/// Null is ignored; otherwise destroys the geom and frees it.
void rbGeomDestroy(rbxGeom* geom);
/// Attaches the geom to a body, or detaches it with null (it keeps the body's
/// last pose in a fresh pose block; fatal "GeomSetBody - Out of memory").
void rbGeomSetBody(rbxGeom* geom, rbxBody* body);
rbxBody* rbGeomGetBody(const rbxGeom* geom);
rbxGeom* rbGeomGetBodyNext(const rbxGeom* geom);
/// On a body this moves the body (and all its geoms).
void rbGeomSetPosition(rbxGeom* geom, float x, float y, float z);
/// On a body this turns the body (and all its geoms).
void rbGeomSetRotation(rbxGeom* geom, const float* R);
const float* rbGeomGetPosition(const rbxGeom* geom);
const float* rbGeomGetRotation(const rbxGeom* geom);
/// A zero-filled offset record; fatal "CreateGeomTransform - Out of memory".
rbxGeomOffset* rbGeomCreateOffset();
/// Installs a filled offset record (offset rotation and position); the geom
/// owns it from then on.
void rbGeomSetOffset(rbxGeom* geom, rbxGeomOffset* offset);
/// An offset from a position (null: zero) and a rotation (null: identity).
void rbCreateGeomTransform(rbxGeom* geom, const float* offsetPos, const float* offsetR);
bool rbGeomIsOffset(const rbxGeom* geom);
/// The offset position inside the record; the geom must have one.
const float* rbGeomGetOffsetPosition(const rbxGeom* geom);
void rbGeomSetOffsetPosition(rbxGeom* geom, float x, float y, float z);
/// Recomputes an offset geom's world pose from its body (or own block).
void rbGeomComputePosr(rbxGeom* geom);
/// Refreshes invalid bounds and copies them (min x, max x, min y, ...).
void rbGeomGetAABB(rbxGeom* geom, float* aabb);
int32_t rbGeomGetClass(const rbxGeom* geom);
void rbGeomSetCategoryBits(rbxGeom* geom, uint32_t bits);
void rbGeomSetCollideBits(rbxGeom* geom, uint32_t bits);
uint32_t rbGeomGetCollideBits(const rbxGeom* geom);
void rbGeomEnable(rbxGeom* geom);
void rbGeomDisable(rbxGeom* geom);
uint32_t rbGeomIsEnabled(const rbxGeom* geom);
void rbGeomSetMaterial(rbxGeom* geom, int32_t code);
int32_t rbGeomGetMaterial(const rbxGeom* geom);
void rbGeomSetUserFlags(rbxGeom* geom, uint32_t value);
uint32_t rbGeomGetUserFlags(const rbxGeom* geom);
void rbGeomSetActor(rbxGeom* geom, CActor* actor);
CActor* rbGeomGetActor(const rbxGeom* geom);
void rbGeomSetCallbackData(rbxGeom* geom, void* data);
/// A non-null callback on a geom with a body sets the body's
/// has-contact-callback flag.
void rbGeomSetContactCallback(rbxGeom* geom, rbGeomContactCallback callback);
void rbGeomSetContactSpeed(rbxGeom* geom, float speed);
void rbGeomSetFilterCallback(rbxGeom* geom, rbGeomFilterCallback callback);
/// Marks the geom and its spaces dirty (bounds invalid, moved).
void rbGeomMoved(rbxGeom* geom);
/// Bytes the geom accounts for in memory reports.
int32_t rbGeomGetMemorySize(const rbxGeom* geom);

/// Contacts of a pair from the collider table; 0 for the same geom twice or a
/// pair without a collider. A pair registered the other way round is collided
/// swapped and its normals negated, so normals always point from geom 2
/// towards geom 1.
int32_t rbCollide(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* contact, int32_t stride);
/// The most contacts the pair's collider can write (12 for the
/// world-set pairs); 0 for an empty entry. Callers size contact storage by it.
int32_t rbCollideGetContactBudget(int32_t class1, int32_t class2);
/// Installs the collider of a pair that belongs to a library above this one
/// (the convex colliders, the world-set colliders) into the entries the table
/// reserved for it, in both orders; a pair without a reserved entry is fatal.
void rbCollideInstall(int32_t class1, int32_t class2, rbCollider collider);
/// Fills the collider table and installs the body hooks; runs once, from the
/// first geom construction. Safe to call again.
void rbGeomLibraryInit();

/// a . column j of a 3x4 matrix.
inline float rbDot14(const float* a, const float* R, int j) {
  return a[0] * R[j] + a[1] * R[4 + j] + a[2] * R[8 + j];
}
/// out := R v (a 3x4 rotation times a vector); out may not alias v.
inline void rbMultiply0_331(float* out, const float* R, const float* v) {
  out[0] = R[0] * v[0] + R[1] * v[1] + R[2] * v[2];
  out[1] = R[4] * v[0] + R[5] * v[1] + R[6] * v[2];
  out[2] = R[8] * v[0] + R[9] * v[1] + R[10] * v[2];
}
/// out := R^T v; out may not alias v.
inline void rbMultiply1_331(float* out, const float* R, const float* v) {
  out[0] = R[0] * v[0] + R[4] * v[1] + R[8] * v[2];
  out[1] = R[1] * v[0] + R[5] * v[1] + R[9] * v[2];
  out[2] = R[2] * v[0] + R[6] * v[1] + R[10] * v[2];
}
/// A := B C for 3x4 rotations (fourth floats of A set to 0); A may not alias.
void rbMultiply0_333(float* A, const float* B, const float* C);
