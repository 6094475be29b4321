#pragma once

// Where actors meet physics, collision queries and rendering.
//
// The rigid-body library, the collision query object, models and display
// lists belong to later layers of the engine; the actor layer sees them only
// through the narrow interfaces below, which those layers implement:
//   IActorBody       a physics body of an actor
//   IActorGeom       a collision geom of the physics step (owner and body)
//   IContactSet      the contacts the physics step found between two geoms
//   ICollisionQuery  a collision query (segment, sphere, box, ...) in flight
//   IActorModel      a rigid or skinned model instance: tags and tag parts
//   IDisplayList     a display list under construction
// SHitInfo (collision/collision_result.h) is the hit record queries and
// contacts produce; the collision query answers ICollisionQuery through
// CActorCollisionQuery (collision/actor_query.h).
//
// Main thread only.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "collision_records/collision_result.h"

class CActorBase;

/// A physics body. Velocities in feet per second and radians per second.
class IActorBody {
 public:
  virtual void getLinearVelocity(CVector& out) const = 0;
  virtual void getAngularVelocity(CVector& out) const = 0;
  /// The body's velocity at a world point as it was before the last step.
  virtual void getPreStepVelocityAt(CVector& out, const CVector& point) const = 0;
  /// Mass in the engine's mass units; 0 for an immovable body.
  virtual float getMass() const = 0;
  /// Inverse mass felt along a unit normal at a world point (linear and
  /// angular parts together).
  virtual float getEffectiveInvMass(const CVector& point, const CVector& normal) const = 0;

 protected:
  ~IActorBody() = default;
};

/// A geom of the physics step.
class IActorGeom {
 public:
  /// The actor the geom belongs to; null for level geometry.
  virtual CActorBase* getActor() const = 0;
  /// The geom's body; null for a static geom.
  virtual IActorBody* getBody() const = 0;

 protected:
  ~IActorGeom() = default;
};

/// The contacts between two geoms found by one physics step. Normals are
/// unit vectors pointing from the second geom towards the first.
class IContactSet {
 public:
  virtual IActorGeom* getGeom(int32_t which) const = 0;  ///< which: 0 or 1
  virtual int32_t getContactCount() const = 0;
  virtual void getContact(int32_t index, CVector& point, CVector& normal) const = 0;
  /// The contact's word: the surface material the collider reported (0
  /// where the collider writes none).
  virtual uint32_t getContactWord(int32_t index) const = 0;

 protected:
  ~IContactSet() = default;
};

/// Shape kinds of a collision query.
enum ECollisionShape : int32_t {
  eCollisionShape_Segment = 1,
  /// The kind actors answer against their own models and bounds.
  eCollisionShape_Actor = 7,
};

/// A collision query in flight. The query keeps its hits; the actor layer
/// decides which boxes and triangles an actor offers it. Frames: every
/// transform maps the tested shape's local frame to the world (row-vector
/// CXform); the query takes itself into that frame and merges its hits
/// back into world space.
class ICollisionQuery {
 public:
  virtual int32_t getShapeKind() const = 0;
  virtual uint32_t getOptionWord() const = 0;
  virtual bool wantsFirstHitOnly() const = 0;
  /// Fraction along the segment of the nearest hit so far (1 when none).
  virtual float getBestFraction() const = 0;
  /// The model part recorded with each hit from now on; -1 for none.
  virtual void setPartIndex(int32_t part) = 0;
  /// Tests a box given in its local frame; true when it was hit.
  virtual bool collideBox(CActorBase* actor, const CBoundingBox& box, const CXform& localToWorld) = 0;
  /// Tests one world-space triangle; true when it was hit.
  virtual bool collideTriangle(CActorBase* actor, const CVector& a, const CVector& b, const CVector& c) = 0;
  /// Records a hit found by the actor itself (world space) at the fraction
  /// along the query's segment; the hit's part index goes with it.
  virtual void addHit(const SHitInfo& hit, float fraction) = 0;
  /// The query's segment in world space (segment queries only).
  virtual void getSegment(CVector& start, CVector& delta) const = 0;

 protected:
  ~ICollisionQuery() = default;
};

/// A rigid or skinned model instance as actors see it.
class IActorModel {
 public:
  /// The tag's transform in the model's frame; false when the model has no
  /// such tag.
  virtual bool findTag(const char* tagName, CXform& out) const = 0;
  /// Tag parts: boxes in their own frame placed by a part transform in the
  /// model's frame.
  virtual int32_t getTagPartCount() const = 0;
  virtual bool isTagPartVisible(int32_t part) const = 0;
  virtual void getTagPartBox(int32_t part, CBoundingBox& out) const = 0;
  virtual void getTagPartTransform(int32_t part, CXform& out) const = 0;
  /// Tests the part's collision tree, placed in the world by partToWorld.
  virtual bool collidePartTree(int32_t part, ICollisionQuery& query, CActorBase* actor,
                               const CXform& partToWorld) const = 0;
  /// Bounds of the whole model in its own frame.
  virtual void getBounds(CBoundingBox& out) const = 0;
  /// Tests a segment, in the model's frame, against the model's surface;
  /// true with the fraction and the part hit when something is hit.
  virtual bool collideSegment(const CVector& start, const CVector& delta, float& fraction, int32_t& part) const = 0;

 protected:
  ~IActorModel() = default;
};

/// The draw callback of an actor's display-list primitive.
using ActorPrimitiveCallback = void (*)(CActorBase* actor, void* renderContext, void* userData);

/// A display list under construction.
class IDisplayList {
 public:
  virtual void pushMatrix(const CVector& position, const CMatrix& rotation) = 0;
  virtual void popMatrix() = 0;
  /// Adds a box primitive in the current matrix's frame, drawn by callback
  /// with actor and userData; when ownedData is true the list keeps its own
  /// copy of dataSize bytes at userData. Answers a primitive id (0 for none).
  virtual int32_t addBoxPrimitive(const CBoundingBox& box, uint32_t flags, ActorPrimitiveCallback callback,
                                  CActorBase* actor, const void* userData, int32_t dataSize) = 0;
  /// Adds a box mesh of the box placed at position and rotation.
  virtual void addBoxMesh(const CBoundingBox& box, const CVector& position, const CMatrix& rotation,
                          uint32_t value) = 0;
  /// Whether a box placed at position and rotation can be seen by the view.
  virtual bool isVisible(const CBoundingBox& box, const CVector& position, const CMatrix& rotation) const = 0;
  /// The list's pass mode; the views build every list in mode 3.
  virtual uint32_t passMode() const { return 3; }
  /// Sets the sort value of the primitive id answered by addBoxPrimitive
  /// (feet added to its depth key; negative draws it earlier among the
  /// translucent items). Lists that do not sort ignore it.
  virtual void setPrimitiveSortValue(int32_t id, float value) {
    (void)id;
    (void)value;
  }

 protected:
  ~IDisplayList() = default;
};

/// Colour of the tag crosses of CActorBase::debugDraw.
constexpr uint32_t kActorTagCrossColour = 0xFFFF0000;
/// Radius in pixels of those crosses.
constexpr float kActorTagCrossRadius = 2.0f;
