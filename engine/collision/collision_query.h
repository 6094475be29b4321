#pragma once

// CCollisionInfo, the collision query object: how every part of the game
// asks what a shape touches. The caller builds one on its stack, gives it a
// shape (a query kind with its shape record), optionally a result array,
// actors to ignore and a class filter, hands it to something that can be
// collided with (the level set, an actor, a model, a box, a triangle, a
// tree), and reads the hits (SCollisionResult).
//
// One record under two class names: CCollision holds the fields and the
// shape, bounds, copy, instancing and narrow-phase operations; CCollisionInfo
// (no fields of its own) is the type callers construct and adds the
// caller-facing construction. A query releases what it owns when it leaves
// scope; calling reset first stays correct.
//
// Result model: nearest-hit kinds (segment, swept sphere and capsule,
// parabola, meshes, and the box and sphere tests that compute a distance)
// accept only a parameter below `limit` and shrink `limit`, the bounds and the
// result list to each accepted hit, so a query ends with exactly the nearest
// hit in record 0 and its parameter in `limit`. Overlap kinds append, and
// once the array is full each further hit overwrites the last record.
//
// Threads: a query belongs to one thread at a time; nothing in it is shared
// or static, so queries also run on the job-queue workers. The common kinds
// allocate nothing; mesh and convex kinds and copies with larger result
// arrays use the heap.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"
#include "collision_records/collision_result.h"
#include "collision/mesh_records.h"
#include "collision/shape_records.h"

class CActorBase;
class CCollisionInfo;
class ICollisionTree;
struct rbxGeom;

/// Query kinds.
constexpr int32_t kQueryNone = 0;
constexpr int32_t kQuerySegment = 1;
constexpr int32_t kQuerySweptSphere = 3;
constexpr int32_t kQueryParabola = 4;
constexpr int32_t kQuerySweptCapsule = 8;
constexpr int32_t kQueryMesh = 10;
constexpr int32_t kQueryMovingMesh = 11;
constexpr int32_t kQueryBox = 13;
constexpr int32_t kQuerySphere = 14;
constexpr int32_t kQueryCapsule = 15;
constexpr int32_t kQueryCylinder = 16;
constexpr int32_t kQueryConvex = 23;

/// Collision classes (what a query is for).
constexpr int32_t kCollisionClassGeneral = 0;
constexpr int32_t kCollisionClassLineOfSight = 1;
constexpr int32_t kCollisionClassLevelOnly = 3;
constexpr int32_t kCollisionClassFloor = 8;
constexpr int32_t kCollisionClassPhysicsGeom = 10;
constexpr int32_t kCollisionClassPhysicsGeomBreakers = 11;

/// The limit most setters start from: a hit at parameter 1 still counts.
constexpr float kQueryUnitLimit = 1.00001f;
/// The limit of the mesh and convex kinds.
constexpr float kQueryFarLimit = 100000.0f;
constexpr int32_t kQueryMaxIgnoredActors = 12;
constexpr int32_t kQueryClassFilterSize = 128;

union UCollisionShape {
  SSegment segment;
  SSphere sphere;
  SParabola parabola;
  SCapsule capsule;  ///< also the cylinder
  SBox box;
  SMeshShape mesh;
  SConvexHull convex;
};

class CCollision {
 public:
  int32_t kind;
  CBoundingBox bounds;  ///< encloses the whole query up to `limit`
  UCollisionShape shape;
  bool moving;  ///< a box or sphere query carrying a motion
  float motionLength;
  float motionInvLength;
  float motionLengthSq;
  CVector motion;     ///< distance covered at parameter 1
  CVector motionDir;  ///< unit direction of motion
  SCollisionResult* results;
  int32_t resultCount;     ///< records in use
  int32_t resultCapacity;
  SCollisionIdentity current;  ///< the object now under test
  bool ownsResults;
  int32_t collisionClass;
  int32_t classFlag;
  bool firstHitOnly;
  bool skipLevelGeometry;
  bool hitWater;
  bool acceptBreakers;
  float scale;  ///< 1.01 after reset; copied, not read here
  uint32_t traversalCounters[4];
  float minParameter;  ///< smallest accepted hit parameter (a skin for swept shapes)
  float limit;         ///< largest accepted hit parameter
  float hitParameter;  ///< parameter of the last swept mesh test
  SCollisionResult singleResult;  ///< the default result buffer
  const STriangle* currentTriangle;
  int32_t ignoreCount;  ///< negative: every actor is ignored
  CActorBase* ignoreActors[kQueryMaxIgnoredActors];
  char classFilter[kQueryClassFilterSize];

  CCollision(const CCollision&) = delete;

  // ------------------------------------------------------------ state
  /// Back to the state after construction; releases owned storage.
  void reset();
  /// Moves to a kind, creating or releasing mesh and convex storage.
  void setType(int32_t newKind);
  void setMotion(float dx, float dy, float dz);
  void setMotion(const CVector& m) { setMotion(m.x, m.y, m.z); }
  /// Stores the limit, empties the results and recomputes the bounds of the
  /// kinds whose bounds follow the shape.
  void calcBounds(float newLimit);
  void clearResults();

  // ------------------------------------------------------------ results
  void setResultBuffer(SCollisionResult* array, int32_t count, int32_t capacity);
  /// The record a test fills next (the last one again when full), cleared.
  SCollisionResult* nextResult();
  SCollisionResult* lastResult();
  /// nextResult with the identity block copied in.
  SCollisionResult* newHit();

  // ------------------------------------------------------------ actors
  void ignoreActor(CActorBase* actor);
  bool isActorIgnored(CActorBase* actor) const;
  void addClassFilter(const char* text);

  // ------------------------------------------------------------ shapes
  void setSegment(const CVector& from, const CVector& to);
  void setSphere(const CVector& centre, float radius);
  void setSweptSphere(const CVector& centre, float radius, const CVector& motion);
  void setParabola(const CVector& position, const CVector& velocity, const CVector& acceleration, float duration);
  void setCapsule(const CVector& from, const CVector& to, float radius);
  void setSweptCapsule(const CVector& from, const CVector& to, float radius, const CVector& motion);
  /// rotation12: three rows of four floats, as the physics geoms keep it.
  void setCapsulePlaced(const CVector& position, const float* rotation12, float length, float radius);
  void setCylinderPlaced(const CVector& position, const float* rotation12, float length, float radius);
  void setBox(const CVector& centre, const float* rotation12, const CVector& size);
  void setSweptBox(const CVector& centre, const float* rotation12, const CVector& size, float dx, float dy, float dz);
  void setBoxMesh(const CBoundingBox& box, const CVector& position, const CMatrix& rotation);
  void setSweptBoxMesh(const CBoundingBox& box, const CVector& position, const CMatrix& rotation,
                       const CVector& motion);
  bool setConvexGeom(rbxGeom* geom);
  void setFromGeom(rbxGeom* geom);

  // ------------------------------------------------------------ culls
  bool missesBox(const CBoundingBox& box) const;
  bool missesSphere(const CVector& centre, float radius) const;
  static int32_t clipIntervals(float* list, int32_t count, float lo, float hi);
  /// Keeps of each interval the part where 0.5 a t^2 + b t + c >= 0. The
  /// list needs room for one more interval than it holds.
  static int32_t clipParabolaIntervals(int32_t count, float* list, float c, float b, float a);

  // ------------------------------------------------------------ narrow phase
  bool collideTriangle(const STriangle& triangle);
  bool collideTriangleList(const STriangle* triangles, int32_t count);
  bool collideTriangleListSolid(const STriangle* triangles, int32_t count);
  bool collideCorners(const CVector& a, const CVector& b, const CVector& c);
  bool collideBox(const CBoundingBox& box);
  bool collideSphere(const CVector& centre, float radius);
  bool collideCapsule(const CVector& from, const CVector& to, float radius);
  bool collideTree(ICollisionTree* tree);
  bool collideTreeRef(ICollisionTree& tree) { return collideTree(&tree); }
  /// Triangle box rejection: true when the triangle lies wholly at or beyond
  /// one face of `bounds`.
  bool rejectsTriangle(const STriangle& t) const;

  // Geom-shape dispatchers of the convex colliders (mesh and convex kinds).
  bool collideGeomSphere(const CVector& centre, float radius);
  bool collideGeomPlane(const CVector& normal, float distance);
  bool collideGeomBox(const SBox& box);
  bool collideGeomCapsule(const SCapsule& capsule);
  bool collideGeomConvex(const SConvexHull& convex);

  // ------------------------------------------------------------ copies
  CCollision& operator=(const CCollision& source);
  /// Makes target this query moved into the frame of an object at position
  /// with rotation (world = rotation local + position).
  void instance(const CVector& position, const CMatrix& rotation, CCollisionInfo& target) const;
  /// Brings the hits of a local query made by instance back into this one.
  void mergeInstancedResults(const CVector& position, const CMatrix& rotation, const CCollision& local);

  // Tests with rules of their own (used by the dispatch, open for tests).
  bool collideSegmentTriangle(const STriangle& t);
  bool collideParabolaTriangle(const STriangle& t);
  bool collideMeshTriangle(const STriangle& t);
  bool collideMovingMeshTriangle(const STriangle& t);
  bool collideSegmentCapsuleBody(const SCapsule& capsule);

 protected:
  CCollision();
  ~CCollision();

 private:
  void commonCopy(const CCollision& source);
  void recomputeShapeBounds(float t);
};

class CCollisionInfo : public CCollision {
 public:
  CCollisionInfo();
  ~CCollisionInfo();
  CCollisionInfo(const CCollisionInfo&) = delete;
  CCollisionInfo& operator=(const CCollisionInfo& source) {
    CCollision::operator=(source);
    return *this;
  }
};

/// The level's bounding-volume tree as a query sees it: five walks that call
/// back into the query's narrow phase for the candidates they find and
/// answer whether anything was hit.
class ICollisionTree {
 public:
  virtual bool walkSegment(CCollision& query, const CVector& start, const CVector& delta, float limit) = 0;
  virtual bool walkSphere(CCollision& query, const CVector& centre, float radius) = 0;
  virtual bool walkSweptSphere(CCollision& query, float radius, const CVector& motion) = 0;
  virtual bool walkQueryShape(CCollision& query) = 0;
  virtual bool walkLeavesInBox(CCollision& query, const CBoundingBox& box) = 0;

 protected:
  ~ICollisionTree() = default;
};

/// The solid-shape tests of the collision library that the narrow phase calls
/// by kind. Each entry records its hits in the query and answers whether it
/// hit; until the collision-test library installs them every entry reports
/// no hit. Installed once at start-up, before any query runs.
struct SCollisionTestTable {
  bool (*sweptSphereTriangle)(CCollision& q, const STriangle& t);
  bool (*sweptCapsuleTriangle)(CCollision& q, const STriangle& t);
  bool (*boxTriangle)(CCollision& q, const STriangle& t);
  bool (*sphereTriangle)(CCollision& q, const STriangle& t);
  bool (*capsuleTriangle)(CCollision& q, const STriangle& t);
  bool (*cylinderTriangle)(CCollision& q, const STriangle& t);
  bool (*convexTriangle)(CCollision& q, const STriangle& t);
  bool (*sphereSphere)(CCollision& q, const CVector& centre, float radius);
  /// A sphere of the query (the swept sphere, or one end of a swept
  /// capsule) moving by the query's motion against a still sphere.
  bool (*sweptSphereSphere)(CCollision& q, const SSphere& moving, const CVector& centre, float radius);
  bool (*sweptCapsuleSphere)(CCollision& q, const CVector& centre, float radius);
  bool (*sphereCapsule)(CCollision& q, const SCapsule& capsule);
  bool (*sweptSphereCapsuleBody)(CCollision& q, const SCapsule& capsule);
  bool (*sweptCapsuleCapsuleBody)(CCollision& q, const SCapsule& capsule);
  bool (*meshSphere)(CCollision& q, const CVector& centre, float radius);
  bool (*meshPlane)(CCollision& q, const CVector& normal, float distance);
  bool (*meshBox)(CCollision& q, const SBox& box);
  bool (*meshCapsule)(CCollision& q, const SCapsule& capsule);
  bool (*convexSphere)(CCollision& q, const CVector& centre, float radius);
  bool (*convexPlane)(CCollision& q, const CVector& normal, float distance);
  bool (*convexBox)(CCollision& q, const SBox& box);
  bool (*convexCapsule)(CCollision& q, const SCapsule& capsule);
  bool (*convexConvex)(CCollision& q, const SConvexHull& convex);
};

/// Replaces the entries that are not null. Main thread, at start-up.
void installCollisionTests(const SCollisionTestTable& table);
const SCollisionTestTable& collisionTests();

/// True when the boxes overlap (touching counts).
bool aabbOverlap(const CBoundingBox& a, const CBoundingBox& b);
/// True when the point lies within distance of the box.
bool aabbNearPoint(const CBoundingBox& box, const CVector& point, float distance);
