// CCollision / CCollisionInfo: construction, state, results, the ignore list
// and class filter, the shape setters, bounds and the cheap culls.

#include "collision/collision_query.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "actors/actor_base.h"
#include "base/core/fatal_error.h"
#include "collision/convex_colliders.h"
#include "collision/shape_test_entries.h"
#include "dynamics/collider_table.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/geom.h"
#include "dynamics/primitives.h"
#include "entity/class_expression.h"

namespace {

// Read-only after start-up: the one table every query dispatches through.
SCollisionTestTable g_collisionTests = {
    sweptSphereTriangleEntry, sweptCapsuleTriangleEntry, boxTriangleEntry, sphereTriangleEntry,
    capsuleTriangleEntry, cylinderTriangleEntry, convexTriangleEntry, sphereSphereEntry,
    sweptSphereSphereEntry, sweptCapsuleSphereEntry, sphereCapsuleEntry, sweptSphereCapsuleBodyEntry,
    sweptCapsuleCapsuleBodyEntry, meshSphereEntry, meshPlaneEntry, meshBoxEntry,
    meshCapsuleEntry, convexSphereEntry, convexPlaneEntry, convexBoxEntry, convexCapsuleEntry, convexConvexEntry,
};

// The physics colliders of convex geoms answer through this query, so every
// program that links the query finds them in the collider table.
[[maybe_unused]] const bool g_convexCollidersAdded = (rbAddColliderInstaller(installConvexColliders), true);

// Both mesh kinds use shape.mesh, so setType keeps its arrays when a query changes from one to the
// other.
bool keepsMesh(int32_t kind) { return kind == kQueryMesh || kind == kQueryMovingMesh; }

// The geom box comes interleaved as min x, max x, min y, max y, min z, max z, so the even slots
// give the minimum corner and the odd slots the maximum.
void geomBounds(rbxGeom* geom, CBoundingBox& out) {
  float aabb[6];
  rbGeomGetAABB(geom, aabb);
  out.min.set(aabb[0], aabb[2], aabb[4]);
  out.max.set(aabb[1], aabb[3], aabb[5]);
}

}  // namespace

// Treats the table as a plain array of function pointers, which holds only while every member of
// SCollisionTestTable is one. Null entries leave the installed test in place, so a table with a
// single entry filled in replaces just that test.
void installCollisionTests(const SCollisionTestTable& table) {
  using Entry = void (*)();
  constexpr int32_t kEntries = sizeof(SCollisionTestTable) / sizeof(Entry);
  Entry in[kEntries];
  Entry out[kEntries];
  // The entries have different signatures, so their bytes are copied into a generic pointer type
  // for the null check and copied back unchanged; nothing is called through that type.
  std::memcpy(in, &table, sizeof(in));
  std::memcpy(out, &g_collisionTests, sizeof(out));
  for (int32_t i = 0; i < kEntries; ++i)
    if (in[i] != nullptr) out[i] = in[i];
  std::memcpy(&g_collisionTests, out, sizeof(out));
}

// Hands out the live table; a caller that wants to restore it after an install has to copy it by
// value first.
const SCollisionTestTable& collisionTests() { return g_collisionTests; }

bool aabbOverlap(const CBoundingBox& a, const CBoundingBox& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Adds up the squared distance outside the box axis by axis and gives up as soon as it exceeds the
// allowed square. For a box from 0 to 1 and the point (4, 5, 0.5) the axes give 3, 4 and 0, so the
// sum is 25 and a distance of 5 still counts as near.
bool aabbNearPoint(const CBoundingBox& box, const CVector& p, float distance) {
  // Indexing from x relies on x, y and z being consecutive floats in CVector.
  const float* lo = &box.min.x;
  const float* hi = &box.max.x;
  const float* q = &p.x;
  float sum = 0.0f;
  for (int32_t k = 0; k < 3; ++k) {
    float d = 0.0f;
    if (q[k] < lo[k]) d = lo[k] - q[k];
    else if (q[k] > hi[k]) d = q[k] - hi[k];
    // Rejects on the first axis before any multiplication. A negative distance also ends here,
    // since d is at least zero, whereas the squared comparison below would lose the sign.
    if (k == 0 && d > distance) return false;
    sum += d * d;
    if (sum > distance * distance) return false;
  }
  return true;
}

// ---------------------------------------------------------------- construction

CCollision::CCollision() {
  // The kind and ownership fields must hold valid values before reset runs, because setType reads
  // the old kind to decide what to release and setResultBuffer reads ownsResults to decide whether
  // to delete.
  std::memset(static_cast<void*>(&shape), 0, sizeof(shape));
  results = nullptr;
  ownsResults = false;
  resultCount = 0;
  resultCapacity = 0;
  kind = kQueryNone;
  reset();
}

// Going back to kQueryNone releases mesh or convex storage, and returning to the single record
// deletes an owned result array. A second reset finds nothing left to free.
CCollision::~CCollision() { reset(); }

CCollisionInfo::CCollisionInfo() = default;
CCollisionInfo::~CCollisionInfo() = default;

void CCollision::reset() {
  minParameter = 0.0f;
  moving = false;
  scale = 1.01f;
  firstHitOnly = skipLevelGeometry = hitWater = acceptBreakers = false;
  ignoreCount = 0;
  for (CActorBase*& a : ignoreActors) a = nullptr;
  classFilter[0] = '\0';
  collisionClass = 0;
  classFlag = 0;
  for (uint32_t& c : traversalCounters) c = 0;
  // Runs while kind still names the old shape, which is how setType knows which member of the
  // union has storage to release.
  setType(kQueryNone);
  singleResult.clear();
  current.clearIdentity();
  currentTriangle = nullptr;
  // Switches to the built-in record, so an array supplied by the caller is no longer referenced,
  // and one the query owned is deleted.
  setResultBuffer(&singleResult, 0, 1);
  motion.clear();
  motionDir.clear();
  motionLength = motionInvLength = motionLengthSq = 0.0f;
  bounds.setEmpty();
  calcBounds(kQueryUnitLimit);
  hitParameter = kQueryUnitLimit;
}

// The shapes share one union, so the old member is released before the new one is initialised over
// the same bytes. Setters call this before they write their shape; writing first would destroy the
// pointers that release needs.
void CCollision::setType(int32_t newKind) {
  if (keepsMesh(kind) && !keepsMesh(newKind)) shape.mesh.release();
  if (kind == kQueryConvex && newKind != kQueryConvex) shape.convex.release();
  if (keepsMesh(newKind) && !keepsMesh(kind)) shape.mesh.init();
  if (newKind == kQueryConvex && kind != kQueryConvex) shape.convex.init();
  kind = newKind;
}

// Keeps the motion, its unit direction, length, inverse length and squared length consistent with
// each other. Zero motion gets a zero inverse length, which avoids the division, so readers must
// not take the inverse as proof of movement.
void CCollision::setMotion(float dx, float dy, float dz) {
  motion.set(dx, dy, dz);
  motionDir = motion;
  motionLengthSq = motion.lengthSquared();
  if (motionLengthSq > 0.0f) {
    motionLength = normalizeRobust(motionDir);
    motionInvLength = 1.0f / motionLength;
  } else {
    motion.clear();
    motionDir.clear();
    motionLength = 0.0f;
    motionInvLength = 0.0f;
  }
}

void CCollision::clearResults() {
  singleResult.clear();
  resultCount = 0;
}

// Kinds that are not listed, such as segment, sphere and convex, keep the bounds their setter
// stored, so those setters must fill in bounds themselves. For the swept kinds, the parabola and
// the moving mesh, t tells how far along the path the bounds reach.
void CCollision::recomputeShapeBounds(float t) {
  switch (kind) {
    case kQuerySweptSphere: sweptSphereBounds(bounds, shape.sphere, motion, t); break;
    case kQueryParabola: parabolaBounds(bounds, shape.parabola, t); break;
    case kQuerySweptCapsule: sweptCapsuleBounds(bounds, shape.capsule, motion, t); break;
    case kQueryMesh: shape.mesh.bounds(bounds, -1.0f); break;
    case kQueryMovingMesh: shape.mesh.bounds(bounds, t); break;
    case kQueryBox: boxBounds(bounds, shape.box); break;
    case kQueryCapsule:
    // A cylinder is stored in shape.capsule, so the capsule's bounds serve for both.
    case kQueryCylinder: capsuleBounds(bounds, shape.capsule); break;
    default: break;
  }
}

// Also drops the hits found so far, so a test that shrinks the limit to a new hit has to call this
// before it writes the new record.
void CCollision::calcBounds(float newLimit) {
  limit = newLimit;
  clearResults();
  recomputeShapeBounds(newLimit);
}

// ---------------------------------------------------------------- results

void CCollision::setResultBuffer(SCollisionResult* array, int32_t count, int32_t capacity) {
  // nextResult and lastResult index the array without a check, which is sound only with room for
  // at least one record.
  if (capacity < 1) FATAL_ERROR("CCollisionInfo::setResultBuffer - capacity below 1");
  // Passing the array already in use keeps its ownership; any other pointer deletes an owned array
  // first and marks the new one as belonging to the caller.
  if (ownsResults && results != array) {
    delete[] results;
    ownsResults = false;
  }
  results = array;
  resultCapacity = capacity;
  resultCount = count;
}

SCollisionResult* CCollision::nextResult() {
  // With a capacity of 2 the count goes 1, 2, 2, so the third hit lands in the second record
  // again.
  resultCount = resultCount + 1 < resultCapacity ? resultCount + 1 : resultCapacity;
  SCollisionResult* r = &results[resultCount - 1];
  r->clear();
  return r;
}

// With no hits yet this still answers record 0, so callers should look at resultCount before they
// trust the contents.
SCollisionResult* CCollision::lastResult() { return &results[resultCount > 1 ? resultCount - 1 : 0]; }

// Whoever runs the test must have filled in current beforehand, since that is what tells the
// reader of the hit which object was struck.
SCollisionResult* CCollision::newHit() {
  SCollisionResult* r = nextResult();
  r->identity() = current;
  return r;
}

// ---------------------------------------------------------------- actors

void CCollision::ignoreActor(CActorBase* actor) {
  // An actor already covered by the class filter, or by a negative ignoreCount, counts as ignored
  // and takes no slot. This also means the append below is never reached with a negative index.
  if (actor == nullptr || (actor->getFlags() & kActorFlagCollidable) == 0 || isActorIgnored(actor)) return;
  if (ignoreCount >= kQueryMaxIgnoredActors) FATAL_ERROR("CCollisionInfo::ignoreActor - too many!");
  ignoreActors[ignoreCount++] = actor;
}

// Checks the cheap sources first: the ignore-everything count, then the listed pointers, and only
// then the class expression. A null actor skips the expression because it has no class type to
// evaluate.
bool CCollision::isActorIgnored(CActorBase* actor) const {
  if (ignoreCount < 0) return true;
  for (int32_t i = 0; i < ignoreCount; ++i)
    if (ignoreActors[i] == actor) return true;
  if (classFilter[0] != '\0' && actor != nullptr) {
    return evalClassExpression(actor->getClassType(), classFilter) == 1;
  }
  return false;
}

// Joins filters with '|' as alternatives of one expression. Adding CProp after CBuoy finds 5
// characters used and needs 6 more, so the bar goes to index 5 and the name starts at index 6, its
// terminator copied along. At most 127 characters fit beside the terminator.
void CCollision::addClassFilter(const char* text) {
  const size_t used = std::strlen(classFilter);
  const size_t add = std::strlen(text) + (used != 0 ? 1 : 0);
  if (used + add > kQueryClassFilterSize - 1) FATAL_ERROR("CCollisionInfo::addClassFilter - filter too long");
  if (used != 0) classFilter[used] = '|';
  std::memcpy(classFilter + used + (used != 0 ? 1 : 0), text, std::strlen(text) + 1);
}

// ---------------------------------------------------------------- setters

void CCollision::setSegment(const CVector& from, const CVector& to) {
  setType(kQuerySegment);
  buildSegment(shape.segment, from, to);
  // calcBounds does not recompute segment bounds, so they are written here.
  segmentBounds(bounds, shape.segment);
  minParameter = 0.0f;
  calcBounds(kQueryUnitLimit);
}

void CCollision::setSphere(const CVector& centre, float radius) {
  setType(kQuerySphere);
  buildSphere(shape.sphere, centre, radius);
  sphereBounds(bounds, shape.sphere);
  minParameter = 0.0f;
  // The limit of a sphere query is a squared distance, not a fraction of a path: radius 2 gives 4
  // times kQueryUnitLimit.
  calcBounds(radius * radius * kQueryUnitLimit);
}

void CCollision::setSweptSphere(const CVector& centre, float radius, const CVector& m) {
  setType(kQuerySweptSphere);
  buildSphere(shape.sphere, centre, radius);
  setMotion(m);
  // Allows hits slightly behind the start, by a fixed distance of one twelfth of a unit converted
  // to a parameter. A motion of length 4 gives -1/48. It needs motionLength, so setMotion comes
  // first.
  minParameter = motionLength > 0.0f ? -1.0f / (12.0f * motionLength) : 0.0f;
  calcBounds(kQueryUnitLimit);
}

void CCollision::setParabola(const CVector& position, const CVector& velocity, const CVector& acceleration,
                             float duration) {
  setType(kQueryParabola);
  buildParabola(shape.parabola, position, velocity, acceleration);
  parabolaBounds(bounds, shape.parabola, duration);
  minParameter = 0.0f;
  // Here the limit is a time rather than a fraction of a motion, so hit parameters run from 0 to
  // duration.
  limit = duration;
}

void CCollision::setCapsule(const CVector& from, const CVector& to, float radius) {
  setType(kQueryCapsule);
  buildCapsule(shape.capsule, from, to, radius);
  minParameter = 0.0f;
  calcBounds(kQueryUnitLimit);
}

void CCollision::setSweptCapsule(const CVector& from, const CVector& to, float radius, const CVector& m) {
  setType(kQuerySweptCapsule);
  buildCapsule(shape.capsule, from, to, radius);
  setMotion(m);
  // The sweep data are built from the stored motion, so this has to follow both buildCapsule and
  // setMotion.
  buildCapsuleSweep(shape.capsule, motion);
  minParameter = motionLength > 0.0f ? -0.0833333f / motionLength : 0.0f;
  calcBounds(kQueryUnitLimit);
}

void CCollision::setCapsulePlaced(const CVector& position, const float* r12, float length, float radius) {
  setType(kQueryCapsule);
  buildCapsulePlaced(shape.capsule, position, r12, length, radius);
  minParameter = 0.0f;
  calcBounds(kQueryUnitLimit);
}

void CCollision::setCylinderPlaced(const CVector& position, const float* r12, float length, float radius) {
  setType(kQueryCylinder);
  buildCylinderPlaced(shape.capsule, position, r12, length, radius);
  minParameter = 0.0f;
  calcBounds(kQueryUnitLimit);
}

void CCollision::setBox(const CVector& centre, const float* r12, const CVector& size) {
  setType(kQueryBox);
  buildBox(shape.box, centre, r12, size);
  minParameter = 0.0f;
  calcBounds(kQueryUnitLimit);
}

void CCollision::setSweptBox(const CVector& centre, const float* r12, const CVector& size, float dx, float dy,
                             float dz) {
  setType(kQueryBox);
  moving = true;
  buildBox(shape.box, centre, r12, size);
  setMotion(dx, dy, dz);
  minParameter = 0.0f;
  calcBounds(kQueryUnitLimit);
}

void CCollision::setBoxMesh(const CBoundingBox& box, const CVector& position, const CMatrix& rotation) {
  setType(kQueryMesh);
  CVector corners[8];
  SMeshDescription description;
  boxMeshDescription(box, corners, description);
  shape.mesh.allocate(description.triangleCount, false);
  shape.mesh.meshType = kMeshTypeStatic;
  shape.mesh.meshMotion.clear();
  shape.mesh.build(description, rotation, position);
  minParameter = 0.0f;
  calcBounds(kQueryFarLimit);
}

void CCollision::setSweptBoxMesh(const CBoundingBox& box, const CVector& position, const CMatrix& rotation,
                                 const CVector& m) {
  // A motion this short is handled as a still mesh, so the caller ends up with kQueryMesh and the
  // far limit instead of the moving kind. Code that reads the limit as a fraction must check the
  // kind.
  if (m.lengthSquared() < kCollisionEpsilon) {
    setBoxMesh(box, position, rotation);
    return;
  }
  setType(kQueryMovingMesh);
  CVector corners[8];
  SMeshDescription description;
  boxMeshDescription(box, corners, description);
  shape.mesh.allocate(description.triangleCount, false);
  shape.mesh.meshType = kMeshTypeMoving;
  // The motion is held twice, in the mesh shape and through setMotion in the query's own fields,
  // and the two must agree.
  shape.mesh.meshMotion = m;
  shape.mesh.build(description, rotation, position);
  setMotion(m);
  minParameter = 0.0f;
  calcBounds(kQueryUnitLimit);
}

// Answers false before setType when the geom lacks the data for a hull, which leaves the query as
// it was.
bool CCollision::setConvexGeom(rbxGeom* geom) {
  const float* vertices = nullptr;
  int32_t vertexCount = 0;
  const uint8_t* faces = nullptr;
  int32_t faceCount = 0;
  const uint8_t* edges = nullptr;
  int32_t edgeCount = 0;
  const float* centre = nullptr;
  rbGeomConvexGetParams(geom, &vertices, &vertexCount, &faces, &faceCount, &edges, &edgeCount, &centre);
  if (vertices == nullptr || faces == nullptr || edges == nullptr || centre == nullptr || vertexCount == 0 ||
      faceCount == 0) {
    return false;
  }
  setType(kQueryConvex);
  // Reads the geom's float array as CVector records, which relies on CVector being exactly three
  // packed floats.
  shape.convex.fill(reinterpret_cast<const CVector*>(vertices), vertexCount, faces, faceCount, edges, edgeCount,
                    CVector(centre[0], centre[1], centre[2]));
  geomBounds(geom, bounds);
  minParameter = 0.0f;
  limit = kQueryFarLimit;
  clearResults();
  return true;
}

// Swaps in the shape and bounds of a physics geom while keeping the limit, the minimum parameter
// and the result count of the running query. A geom class outside 0 to 4 changes nothing.
void CCollision::setFromGeom(rbxGeom* geom) {
  const float* p = rbGeomGetPosition(geom);
  const float* r = rbGeomGetRotation(geom);
  const CVector position(p[0], p[1], p[2]);
  switch (rbGeomGetClass(geom)) {
    case 0:
      setType(kQuerySphere);
      buildSphere(shape.sphere, position, rbGeomSphereGetRadius(geom));
      break;
    case 1: {
      float sides[3];
      rbGeomBoxGetLengths(geom, sides);
      setType(kQueryBox);
      buildBox(shape.box, position, r, CVector(sides[0], sides[1], sides[2]));
      break;
    }
    case 2: {
      float radius, length;
      rbGeomCapsuleGetParams(geom, &radius, &length);
      setType(kQueryCapsule);
      buildCapsulePlaced(shape.capsule, position, r, length, radius);
      break;
    }
    case 3: {
      float radius, length;
      rbGeomCylinderGetParams(geom, &radius, &length, nullptr);
      setType(kQueryCylinder);
      buildCylinderPlaced(shape.capsule, position, r, length, radius);
      break;
    }
    case 4: {
      // setConvexGeom writes its own limit and minimum and empties the results, which the other
      // classes here leave alone, so these values are saved and put back.
      const float savedLimit = limit;
      const float savedMin = minParameter;
      const int32_t savedCount = resultCount;
      setConvexGeom(geom);
      limit = savedLimit;
      minParameter = savedMin;
      resultCount = savedCount;
      break;
    }
    default: return;
  }
  geomBounds(geom, bounds);
}

// ---------------------------------------------------------------- culls

int32_t CCollision::clipIntervals(float* list, int32_t count, float lo, float hi) {
  int32_t out = 0;
  for (int32_t i = 0; i < count; ++i) {
    float s = list[2 * i];
    float e = list[2 * i + 1];
    if (s >= hi) break;
    if (e <= lo) continue;
    if (s < lo) s = lo;
    if (e > hi) e = hi;
    // out never exceeds i, so the write cannot overtake pairs still to be read.
    list[2 * out] = s;
    list[2 * out + 1] = e;
    ++out;
  }
  return out;
}

int32_t CCollision::clipParabolaIntervals(int32_t count, float* list, float c, float b, float a) {
  // Without acceleration the condition is b t + c >= 0, a straight line with its zero at -c / b. A
  // positive c keeps the part before the zero if the line falls, and everything otherwise; a c of
  // zero or less keeps only the part after it, and only if the line rises.
  if (a == 0.0f) {
    if (c <= 0.0f) {
      if (b <= 0.0f) return 0;
      return clipIntervals(list, count, -c / b, 1e30f);
    }
    if (b < 0.0f) return clipIntervals(list, count, -1e30f, -c / b);
    return count;
  }
  const float d = b * b - 2.0f * a * c;
  // The curve never crosses zero, so the sign of c, its value at t = 0, decides for the whole
  // list.
  if (d <= 0.0f) return c > 0.0f ? count : 0;
  const float s = std::sqrt(d);
  // The quadratic coefficient is a / 2, hence the division by a rather than 2a. For a = 2, b = -3,
  // c = 2 the discriminant is 1 and the roots are 1 and 2; an interval from 0 to 3 then splits
  // into 0 to 1 and 2 to 3.
  float r0 = (-b - s) / a;
  float r1 = (s - b) / a;
  // Dividing by a negative a reverses the order of the roots, and the code below expects r0 to be
  // the smaller.
  if (r0 > r1) {
    const float t = r0;
    r0 = r1;
    r1 = t;
  }
  // Opening downwards, the curve is positive only between its roots, so one range cut is enough.
  if (a < 0.0f) return clipIntervals(list, count, r0, r1);
  // Opening upwards: keep what lies outside the roots; an interval that
  // spans them splits in two, so the output is built apart first.
  float kept[64];
  int32_t out = 0;
  // Each pass may add two pairs. Entering with at most 30 kept pairs ends with at most 32, which
  // is just what kept holds.
  for (int32_t i = 0; i < count && out < 31; ++i) {
    const float s0 = list[2 * i];
    const float e0 = list[2 * i + 1];
    if (s0 <= r0) {
      kept[2 * out] = s0;
      kept[2 * out + 1] = e0 < r0 ? e0 : r0;
      ++out;
    }
    if (e0 >= r1) {
      kept[2 * out] = s0 > r1 ? s0 : r1;
      kept[2 * out + 1] = e0;
      ++out;
    }
  }
  std::memcpy(list, kept, sizeof(float) * 2 * out);
  return out;
}

// A cheap rejection ahead of the exact tests: true means the query cannot touch the box, while
// false only means that it might.
bool CCollision::missesBox(const CBoundingBox& box) const {
  switch (kind) {
    case kQuerySegment: {
      const float t = box.intersectSegment(shape.segment.start, shape.segment.delta, nullptr);
      // Written as a negated range so that a parameter that is not a number also counts as a miss.
      return !(t >= 0.0f && t <= 1.0f);
    }
    case kQuerySphere: return !aabbNearPoint(box, shape.sphere.centre, shape.sphere.radius);
    case kQueryParabola: {
      if (!aabbOverlap(bounds, box)) return true;
      // At most one more interval per clip: six clips from one interval.
      float list[16] = {0.0f, limit};
      int32_t count = 1;
      const SParabola& p = shape.parabola;
      const float* start = &p.position.x;
      const float* v = &p.velocity.x;
      const float* a = &p.acceleration.x;
      const float* lo = &box.min.x;
      const float* hi = &box.max.x;
      // Each box face gives one condition on time, and what survives all six is the time spent
      // inside the box, widened by 0.01 on every side. The upper faces use the negated curve. Six
      // clips of one interval leave at most seven, or 14 floats, within the 16 of list.
      for (int32_t k = 0; k < 3 && count > 0; ++k) {
        count = clipParabolaIntervals(count, list, start[k] - lo[k] + 0.01f, v[k], a[k]);
        if (count > 0) count = clipParabolaIntervals(count, list, hi[k] - start[k] + 0.01f, -v[k], -a[k]);
      }
      return count == 0;
    }
    case kQuerySweptSphere:
    case kQuerySweptCapsule:
    case kQueryMesh:
    case kQueryMovingMesh:
    case kQueryBox:
    case kQueryCapsule:
    case kQueryCylinder:
    case kQueryConvex: return !aabbOverlap(bounds, box);
    default: return true;
  }
}

bool CCollision::missesSphere(const CVector& centre, float radius) const {
  switch (kind) {
    case kQuerySegment: {
      const SSegment& s = shape.segment;
      const CVector v = centre - s.start;
      const float vv = v.lengthSquared();
      const float r2 = radius * radius;
      const float along = v.dot(s.direction);
      const float reach = s.length * limit;
      // The first test drops a sphere behind a start point that lies outside it, the second one
      // whose centre is too far from the line. A segment of zero length has a zero direction, so
      // the second becomes a plain distance test.
      if (vv > r2 && along < 0.0f) return true;
      if (vv - along * along > r2) return true;
      // reach shrinks with the limit, so spheres beyond the nearest hit are dropped. With length
      // 10, limit 0.3 and a sphere of radius 1 centred 5 along, the reach is 3 and the gap of 2
      // exceeds the radius.
      if (along > reach && (s.start + s.direction * reach - centre).lengthSquared() > r2) return true;
      return false;
    }
    case kQuerySphere: {
      const float sum = shape.sphere.radius + radius;
      // Spheres that merely touch count as a miss here.
      return (centre - shape.sphere.centre).lengthSquared() >= sum * sum;
    }
    case kQuerySweptSphere: {
      const CVector v = centre - shape.sphere.centre;
      const float along = v.dot(motionDir);
      const float perpSq = v.lengthSquared() - along * along;
      const float sum = shape.sphere.radius + radius;
      if (perpSq > sum * sum) return true;
      // Treats the sweep as a ray against a sphere with both radii added; along - half and along +
      // half are where the ray enters and leaves. With summed radii 1, motion 4 and a centre 6
      // ahead, entry is at 5 and the sphere is missed.
      const float half = std::sqrt(sum * sum - perpSq);
      return along - half > motionLength || along + half < 0.0f;
    }
    case kQueryParabola: {
      CBoundingBox b;
      // Tests the cube around the sphere, which may let a path near a corner through but never
      // drops one that touches the sphere.
      b.setPoint(centre);
      b.expand(radius);
      return missesBox(b);
    }
    case kQuerySweptCapsule:
    case kQueryMesh:
    case kQueryMovingMesh:
    case kQueryBox:
    case kQueryCapsule:
    case kQueryCylinder: return !aabbNearPoint(bounds, centre, radius);
    default: return true;
  }
}
