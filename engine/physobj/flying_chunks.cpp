/*
 * Moves thrown pieces of debris until they end, in one of two ways chosen by size: small ones
 * follow a parabola, bounce and settle by the arithmetic here, while large ones follow a simulated
 * box body and may later change over to the small ones' way. A piece gets its record from
 * takeChunk and is set up and listed as active by startChunk; processActiveChunks then advances
 * the listed records and drops the finished ones. The record pool, the list of active indices and
 * the two counters are shared state, so a record's active flag and its list entry have to change
 * together.
 */
#include "physobj/flying_chunks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/core/seam_registry.h"
#include "base/jobs/chunk_list.h"
#include "base/math/matrix.h"
#include "base/math/quaternion.h"
#include "base/math/random.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "dynamics/mass.h"
#include "dynamics/primitives.h"
#include "physics/chunk_space.h"
#include "physics/physics_manager.h"
#include "physobj/breakable_set.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kMaxSpin = 0.7853982f;
constexpr float kGravity = -32.0f;
constexpr float kLifetime = 10.0f;
constexpr float kRestSpeedSq = 75.0f;
/// Share of the remaining turn toward lying flat taken per second.
constexpr float kFlatTurnRate = 8.0f;

IBreakerWorld* s_world = nullptr;
CChunkable s_pool[kFlyingChunkPoolSize];
std::vector<int32_t> s_active;
int32_t s_next = 0;
// Rises to the pool size and stays there, while s_next wraps to 0.
int32_t s_used = 0;

float wrapAngle(float a) {
  // std::fmod keeps the sign of its argument, so negative angles need one more turn added: -1
  // becomes about 5.283.
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}

CVector toVector(const float* v) { return CVector(v[0], v[1], v[2]); }

void rotationOf(const CChunkable& c, CMatrix& out) { out.setEulerAngles(c.orientation); }

float endLevel() {
  // With no world the level is so low that falling ends no chunk; the lifetime still does.
  if (s_world == nullptr) return -1e30f;
  return s_world->hasWater() ? s_world->getWaterLevel() : s_world->getFloorLevel();
}

// The box corner lowest along -normal, relative to the centre (world frame).
CVector lowestCorner(const CChunkable& c, const CMatrix& R, const CVector& normal) {
  const CVector half = (c.localBox.max - c.localBox.min) * 0.5f;
  CVector r(0, 0, 0);
  const float h[3] = {half.x, half.y, half.z};
  for (int32_t i = 0; i < 3; ++i) {
    const CVector axis = R.getColumn(i);
    // Each axis is followed in whichever direction loses height along the normal: with a half size
    // of 2, a dot product of 0.6 or of -0.6 both add -1.2.
    r += axis * (axis.dot(normal) > 0.0f ? -h[i] : h[i]);
  }
  return r;
}

// A resting chunk turns toward lying on its largest face: the shortest turn
// that brings its thinnest axis (of equally thin axes the one nearest the
// normal; the sign facing the normal) onto the ground normal, taken a part
// at a time. The gap between its lowest corner and the ground is kept, so
// it neither sinks in nor floats as it settles.
void turnTowardFlat(CChunkable& c, float dt) {
  const CVector n = c.groundNormal;
  CMatrix R;
  rotationOf(c, R);
  const float gap = n.dot(c.position) - c.groundDistance + n.dot(lowestCorner(c, R, n));
  const CVector size = c.localBox.max - c.localBox.min;
  const float sizes[3] = {size.x, size.y, size.z};
  const float thinnest = std::min(sizes[0], std::min(sizes[1], sizes[2]));
  int32_t best = -1;
  for (int32_t i = 0; i < 3; ++i) {
    // The exact comparison is sound because thinnest is a copy of one of these sizes, so an axis
    // is found and best does not stay -1.
    if (sizes[i] != thinnest) continue;
    if (best < 0 || std::fabs(R.getColumn(i).dot(n)) > std::fabs(R.getColumn(best).dot(n))) best = i;
  }
  CVector axis = R.getColumn(best);
  if (axis.dot(n) < 0.0f) axis = axis * -1.0f;
  CQuaternion align, now, flat, out;
  CQuaternion::fromTwoVectors(align, axis, n);
  CQuaternion::fromEulerAngles(now, c.orientation);
  now.multiply(flat, align);
  // At dt = 1/60 this takes about 0.133 of the remaining turn. From dt = 0.125 on, the cap of 1
  // finishes it without overshooting.
  CQuaternion::slerp(out, now, flat, std::min(1.0f, kFlatTurnRate * dt));
  out.normalize();
  CEulerAngles e;
  CQuaternion::toEulerAngles(e, out);
  c.orientation = CEulerAngles(wrapAngle(e.x), wrapAngle(e.y), wrapAngle(e.z));
  rotationOf(c, R);
  const float height = n.dot(c.position) - c.groundDistance + n.dot(lowestCorner(c, R, n));
  // Example: a centre 3 above the plane with its corner 1 below it has a gap of 2. If the turn
  // leaves the corner only 0.4 below, height is 2.6 and the chunk moves down by 0.6.
  c.position += n * (gap - height);
}

}  // namespace

void setBreakerWorld(IBreakerWorld* world) { s_world = world; }
IBreakerWorld* getBreakerWorld() { return s_world; }

const CSeamRegistration kBreakerWorldSeam("the breakers' world", [] { return s_world != nullptr; });

int32_t CFlyingChunks::getActiveCount() { return static_cast<int32_t>(s_active.size()); }
CChunkable& CFlyingChunks::getChunk(int32_t index) { return s_pool[index]; }
int32_t CFlyingChunks::getUsedCount() { return s_used; }
int32_t CFlyingChunks::getNextIndex() { return s_next; }

void CFlyingChunks::installChunkListHook() {
  CChunkList::setSpawnHook(spawnChunk);
  CChunkList::setReleaseHook(releaseNode);
}

void CFlyingChunks::releaseNode(SChunkNode* node) {
  for (size_t i = 0; i < s_active.size(); ++i) {
    if (s_pool[s_active[i]].node != node) continue;
    // Cleared before the record is ended, so the chunk keeps no pointer to a node that another
    // piece may take.
    s_pool[s_active[i]].node = nullptr;
    endActive(i);
    return;
  }
}

void CFlyingChunks::release(CChunkable& c) {
  if (c.geom != nullptr) rbGeomDestroy(c.geom);
  if (c.body != nullptr) rbBodyDestroy(c.body);
  c.geom = nullptr;
  c.body = nullptr;
  c.effect = 0;
}

void CFlyingChunks::releaseAllChunks() {
  for (int32_t index : s_active) {
    release(s_pool[index]);
    s_pool[index].active = false;
    s_pool[index].lifetime = 0.0f;
    s_pool[index].breaker = nullptr;
  }
  s_active.clear();
  // Chunks are taken in pool order from the last reset on, so those past
  // the used count are still as the reset left them.
  for (int32_t i = 0; i < s_used; ++i) {
    release(s_pool[i]);
    s_pool[i] = CChunkable();
  }
  s_next = 0;
  s_used = 0;
}

void CFlyingChunks::forgetBreaker(const CBreaker* breaker) {
  // Searches the whole pool, not just the active list, because endActive leaves the breaker
  // pointer in finished records. A chunk still in flight goes on without its breaker.
  for (CChunkable& c : s_pool)
    if (c.breaker == breaker) {
      c.breaker = nullptr;
      c.chunkIndex = -1;
    }
}

CChunkable& CFlyingChunks::takeChunk() {
  CChunkable& c = s_pool[s_next];
  s_next = (s_next + 1) % kFlyingChunkPoolSize;
  s_used = std::min(s_used + 1, kFlyingChunkPoolSize);
  // A lifetime above 0 means the earlier flight was cut short. endActive sets it to 0, so a piece
  // whose flight had ended is not hidden when its record is reused. The active flag is left alone
  // for startChunk to read.
  if (c.lifetime > 0.0f && c.breaker != nullptr) {
    c.breaker->setChunkState(c.chunkIndex, kBreakerChunkHidden);
    c.breaker->updateVisibility();
  }
  c.breaker = nullptr;
  c.chunkIndex = -1;
  c.noCollide = 0;
  c.node = nullptr;
  return c;
}

void CFlyingChunks::spawnChunk(SChunkNode* node, const CVector& position, const CEulerAngles& orientation,
                               const CVector& velocity, const CVector& size) {
  CChunkable& c = takeChunk();
  c.node = node;
  c.restToLocal.identity();
  startChunk(c, size, position, orientation, velocity);
}

void CFlyingChunks::startChunk(CChunkable& c, const CVector& sizeIn, const CVector& position,
                               const CEulerAngles& orientation, const CVector& velocity) {
  // The record may still hold the body and geom of a flight that was cut short; they must go
  // before the pointers are overwritten.
  release(c);
  c.timeChannel.captureFrameTime();
  c.velocity = velocity;
  c.acceleration = CVector(0, kGravity, 0);
  CVector w(fRand(-kPi, kPi), fRand(-kPi, kPi), fRand(-kPi, kPi));
  w.setLength(fRand(kPi * 0.5f, kPi));
  // Clamping each component lowers the speed and can change the axis: (2, 0.5, -1) becomes about
  // (0.785, 0.5, -0.785).
  c.angularVelocity = CVector(std::clamp(w.x, -kMaxSpin, kMaxSpin), std::clamp(w.y, -kMaxSpin, kMaxSpin),
                              std::clamp(w.z, -kMaxSpin, kMaxSpin));
  CVector size = sizeIn;
  c.position = position;
  c.orientation = orientation;
  c.resting = false;
  c.lifetime = kLifetime;
  c.timeToGround = kNoGround;

  if (size.lengthSquared() <= 4.0f) {
    const CVector h = size * 0.5f;
    float f[3] = {h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y};
    const float largest = std::max(f[0], std::max(f[1], f[2]));
    // Scales the box's inertia so that the largest factor is 2: a size of (1, 1, 0.2) gives sums
    // of 0.26, 0.26 and 0.5, hence factors of 1.04, 1.04 and 2. A box without size gets 1 instead
    // of a division by zero.
    for (int32_t i = 0; i < 3; ++i) c.inertia[i] = largest > 0.0f ? f[i] * 2.0f / largest : 1.0f;
    c.localBox = CBoundingBox(-h, h);
    c.chunkToWorld.setPosEuler(position, orientation);
    probeGround(c);
  } else {
    float* s[3] = {&size.x, &size.y, &size.z};
    for (float* v : s)
      if (*v < 0.5f) *v = fRand(0.5f, 0.6f);
    c.localBox = CBoundingBox(size * -0.5f, size * 0.5f);
    c.chunkToWorld.setPosEuler(position, orientation);
    CPhysics& physics = CPhysics::instance();
    c.body = rbBodyCreate(physics.secondWorld);
    c.geom = rbCreateBox(physics.chunkSpace, size.x, size.y, size.z);
    rbGeomSetCategoryBits(c.geom, 8);
    // noCollide is read only here and takeChunk zeroes it, so a caller that wants it must set it
    // between takeChunk and startChunk.
    rbGeomSetCollideBits(c.geom, c.noCollide != 0 ? 0u : 1u);
    rbGeomSetBody(c.geom, c.body);
    const float largest = std::max(size.x, std::max(size.y, size.z));
    rbMass mass;
    // The mass box has no side shorter than half the longest, which evens out the inertia of thin
    // pieces: (4, 1, 0.5) is weighed as (4, 2, 2). The collision box keeps its real sides.
    rbMassSetBoxTotal(&mass, 1.0f, std::max(size.x, largest * 0.5f), std::max(size.y, largest * 0.5f),
                      std::max(size.z, largest * 0.5f));
    rbBodySetMass(c.body, &mass);
    rbBodyEnable(c.body);
    rbGeomEnable(c.geom);
    rbBodySetPosition(c.body, position.x, position.y, position.z);
    CMatrix R;
    R.setEulerAngles(orientation);
    float r[12];
    for (int32_t i = 0; i < 3; ++i) {
      for (int32_t j = 0; j < 3; ++j) r[4 * i + j] = R.m[i][j];
      r[4 * i + 3] = 0.0f;
    }
    rbBodySetRotation(c.body, r);
    rbBodySetLinearVel(c.body, velocity.x, velocity.y, velocity.z);
    rbBodySetAngularVel(c.body, c.angularVelocity.x, c.angularVelocity.y, c.angularVelocity.z);
    rbBodySetSolverMode(c.body, 0);
  }
  const int32_t index = static_cast<int32_t>(&c - s_pool);
  // The chunk must be an element of s_pool for the index to hold. A record taken while still
  // flying is already listed; a second entry would advance it twice a step.
  if (!c.active) {
    c.active = true;
    s_active.push_back(index);
  }
}

void CFlyingChunks::probeGround(CChunkable& c) {
  SParabolaHit hit;
  if (s_world != nullptr && s_world->probeParabola(c.position, c.velocity, c.acceleration, c.lifetime, hit)) {
    c.timeToGround = hit.t;
    c.groundNormal = hit.normal;
    // Keeps the ground as the plane n.p = groundDistance, so a point's height above it is n.dot(p)
    // - groundDistance. The plane is unbounded, even where the triangle ends.
    c.groundDistance = hit.normal.dot(hit.vertex);
  } else {
    c.timeToGround = kNoGround;
  }
}

bool CFlyingChunks::advance(CChunkable& c, float dt) {
  bool stopped = false;
  if (c.body != nullptr) {
    rbBodySetTimeScale(c.body, c.timeChannel.getTimeFactor());
    const CVector p = toVector(rbBodyGetPosition(c.body));
    if (p.lengthSquared() >= 1e9f) {
      if (c.breaker != nullptr) c.breaker->setChunkState(c.chunkIndex, kBreakerChunkHidden);
      return false;
    }
    const CMatrix R = bodyRotationToMatrix(c.body);
    c.position = p;
    c.chunkToWorld.setPosMatrix(p, R);
    stopped = !rbBodyIsEnabled(c.body);
    const CVector size = c.localBox.max - c.localBox.min;
    int32_t thin = 0;
    if (size.y < (&size.x)[thin]) thin = 1;
    if (size.z < (&size.x)[thin]) thin = 2;
    const CVector thinAxis = R.getColumn(thin);
    // An idle body is given up for the cheaper motion below when the piece is under 0.75 thick and
    // its thin axis is not nearly horizontal, that is, when it does not stand on edge.
    if (rbBodyIsIdle(c.body) && std::fabs(thinAxis.y) >= 0.1f && (&size.x)[thin] < 0.75f) {
      R.getEulerAngles(c.orientation);
      c.velocity = toVector(rbBodyGetLinearVel(c.body));
      c.angularVelocity = toVector(rbBodyGetAngularVel(c.body));
      probeGround(c);
      if (c.timeToGround != kNoGround) {
        // Orientation and both velocities were read above because the body is destroyed here.
        // Later steps take the branches without a body, and stopped is cleared so that the chunk
        // survives this one.
        release(c);
        c.position.y += 0.01f;
        c.resting = std::fabs(c.groundNormal.y) >= 0.8f;
        c.lifetime = std::max(c.lifetime, c.timeToGround);
        stopped = false;
      }
    }
  } else if (!c.resting) {
    if (c.timeToGround >= dt) {
      // Position uses the velocity from before the step, which makes the step exact under constant
      // acceleration: from rest with dt = 0.1 the chunk falls 0.16 and then moves at 3.2.
      c.position += c.velocity * dt + c.acceleration * (0.5f * dt * dt);
      c.velocity += c.acceleration * dt;
      c.orientation = CEulerAngles(wrapAngle(c.orientation.x + c.angularVelocity.x * dt),
                                   wrapAngle(c.orientation.y + c.angularVelocity.y * dt),
                                   wrapAngle(c.orientation.z + c.angularVelocity.z * dt));
      c.timeToGround -= dt;
    } else {
      // Meets the ground plane: one impulse at the lowest corner, the
      // inertia factors standing in for a unit mass's inertia.
      const CVector n = c.groundNormal;
      CMatrix R;
      rotationOf(c, R);
      const CVector r = lowestCorner(c, R, n);
      const CVector vc = c.velocity + c.angularVelocity.crossProduct(r);
      const float approaching = -n.dot(vc);
      if (approaching > 0.0f) {
        const CVector rn = r.crossProduct(n);
        const CVector local(R.getColumn(0).dot(rn), R.getColumn(1).dot(rn), R.getColumn(2).dot(rn));
        const float invEff = 1.0f + local.x * local.x / c.inertia[0] + local.y * local.y / c.inertia[1] +
                             local.z * local.z / c.inertia[2];
        // The factor 1.6 returns 0.6 of the approach speed at the corner. With the corner straight
        // below the centre and no spin, invEff is 1: arriving at 10 gives j = 16, so 6 upward, and
        // 4.5 after the damping below.
        const float j = 1.6f * approaching / invEff;
        c.velocity += n * j;
        const CVector dw(local.x * j / c.inertia[0], local.y * j / c.inertia[1], local.z * j / c.inertia[2]);
        c.angularVelocity += R.getColumn(0) * dw.x + R.getColumn(1) * dw.y + R.getColumn(2) * dw.z;
      }
      c.velocity *= 0.75f;
      const float height = n.dot(c.position) - c.groundDistance;
      const float extent = -n.dot(r);
      if (height < extent) c.position += n * (extent - height);
      if (c.velocity.lengthSquared() < kRestSpeedSq) {
        // Slow chunks rest only where the ground is within about 37 degrees of level; on steeper
        // ground they look for the next hit and go on falling.
        if (std::fabs(n.y) >= 0.8f) {
          c.resting = true;
          c.velocity.clear();
          c.angularVelocity.clear();
        } else {
          probeGround(c);
        }
      } else {
        probeGround(c);
      }
    }
    c.chunkToWorld.setPosEuler(c.position, c.orientation);
  } else {
    turnTowardFlat(c, dt);
    c.chunkToWorld.setPosEuler(c.position, c.orientation);
  }

  if (c.breaker != nullptr) {
    CXform t;
    // restToLocal is applied first, then the chunk's motion, so the breaker's piece follows the
    // chunk from its own rest frame.
    CXform::concatenate(t, c.restToLocal, c.chunkToWorld);
    c.breaker->setChunkTransform(c.chunkIndex, t);
  }
  if (c.position.y < endLevel() - 10.0f || stopped) return false;
  if (c.node != nullptr) {
    c.node->position = c.position;
    c.node->orientation = c.orientation;
  }
  c.lifetime -= dt;
  return c.lifetime > 0.0f;
}

void CFlyingChunks::processActiveChunks(float dt) {
  for (size_t i = 0; i < s_active.size();) {
    CChunkable& c = s_pool[s_active[i]];
    if (advance(c, dt)) {
      ++i;
      continue;
    }
    // The index is not advanced, since endActive puts the last chunk in this slot and it has yet
    // to be processed: ending slot 0 of (7, 3, 9) leaves (9, 3).
    endActive(i);
  }
}

void CFlyingChunks::endActive(size_t slot) {
  CChunkable& c = s_pool[s_active[slot]];
  release(c);
  c.active = false;
  c.lifetime = 0.0f;
  s_active[slot] = s_active.back();
  s_active.pop_back();
}
