// Collision plane, collision and meta-effect particle modules.

#include "effects/collision_modules.h"

#include <cmath>

#include "base/core/seam_registry.h"
#include "base/core/str_list.h"
#include "base/math/matrix.h"
#include "base/text/property_reader.h"
#include "collision/collision_query.h"
#include "collision_records/collision_result.h"
#include "effects/effect.h"
#include "effects/effect_file.h"
#include "effects/effects_heap.h"
#include "effects/effects_manager.h"
#include "effects/ref_frame.h"
#include "effects/variable.h"

namespace {

// Starts null, and findPlane and CCollisionModule::query both test it before the call. Until the
// game installs a collider, ground probes and sweeps simply find nothing.
EffectsLevelCollider g_collider = nullptr;

// Gives a typed view straight into the particle's record, so a write through it changes the
// particle. Offsets are not checked: an attribute the system does not hold has a negative offset,
// which callers must rule out first where it can happen.
template <typename T>
T* at(uint8_t* record, int32_t offset) {
  return reinterpret_cast<T*>(record + offset);
}
template <typename T>
const T* at(const uint8_t* record, int32_t offset) {
  return reinterpret_cast<const T*>(record + offset);
}

// Caches a named effect as the manager does, dropping its error texts.
void cacheNamed(const String& name) {
  if (name.c_str()[0] == '\0') return;
  // Both texts are dropped and nothing is returned, so a child effect that cannot be loaded does
  // not make the caching of its parent fail.
  String error;
  CStrList errors;
  Pyrolume::cacheEffect(name.c_str(), error, errors);
}

// Position and orientation are world ones. The handle is not kept, so the started effect runs on
// by itself, whatever happens to the particle that caused it.
void startAt(const String& name, uint32_t group, const CVector& position, const CMatrix& orientation) {
  const HEffectInstance h = Pyrolume::startEffect(name.c_str(), group);
  Pyrolume::setEffectPosition(h, &position);
  Pyrolume::setEffectOrientationMatrix(h, &orientation);
}

// The keys are read in this fixed order, and the chain stops at the first one that fails with its
// text in error. All three references are read whatever splitCor says; the choice between them is
// made at the bounce.
bool readCoefficients(CEffect* effect, CReader& reader, bool& kill, bool& split, CFloatBase*& cor,
                      CFloatBase*& perp, CFloatBase*& para, String& error) {
  return reader.readBool("killOnCollide", kill, error) && reader.readBool("splitCor", split, error) &&
         readFloatReference(effect, "cor", reader, cor, error) &&
         readFloatReference(effect, "perpCor", reader, perp, error) &&
         readFloatReference(effect, "paraCor", reader, para, error);
}

// Replaces each pointer to the variable with the constant one, so that a later bounce does not
// evaluate a variable that is gone. The tests are separate, not an else chain, because one
// variable may serve as several coefficients.
void forgetCoefficients(const CPyrolumeVariable* v, CFloatBase*& cor, CFloatBase*& perp, CFloatBase*& para) {
  if (cor == v) cor = builtinOneFloat();
  if (perp == v) perp = builtinOneFloat();
  if (para == v) para = builtinOneFloat();
}

// The coefficients are evaluated at the age of the instance, not of the particle. Just those the
// chosen mode needs are evaluated; the zeros fill parameters that bounceVelocity ignores in that
// mode.
CVector bounceWith(const CEffectInstance& instance, const CVector& vn, const CVector& vp, bool split,
                   const CFloatBase* cor, const CFloatBase* perp, const CFloatBase* para) {
  const float t = instance.age;
  if (split) return bounceVelocity(vn, vp, true, 0.0f, perp->evaluate(t, &instance), para->evaluate(t, &instance));
  return bounceVelocity(vn, vp, false, cor->evaluate(t, &instance), 0.0f, 0.0f);
}

// The state returned converts between the particles' own coordinates and the world. It is null
// when the module has no system or the system has no frame, and the callers then leave the
// particles alone.
const SRefFrameState* systemFrame(const CParticleSystemModule& module, const CEffectInstance& instance) {
  const CParticleSystem* system = module.getParticleSystem();
  if (system == nullptr || system->frame == nullptr) return nullptr;
  return getFrameState(instance, system->frame);
}

CPyrolumeModule* makeCollisionPlane() { return new CCollisionPlaneModule(); }
CPyrolumeModule* makeCollision() { return new CCollisionModule(); }
CPyrolumeModule* makeMetaEffect() { return new CMetaEffectModule(); }

}  // namespace

void setEffectsLevelCollider(EffectsLevelCollider collider) { g_collider = collider; }

// The lambda reads g_collider each time it is called, so it answers for the collider installed at
// that moment and not for the null present at static initialisation.
const CSeamRegistration kEffectsColliderSeam("the effects' level collider", [] { return g_collider != nullptr; });
EffectsLevelCollider getEffectsLevelCollider() { return g_collider; }

void registerCollisionModules() {
  setModuleMaker(eModule_CollisionPlane, makeCollisionPlane);
  setModuleMaker(eModule_Collision, makeCollision);
  setModuleMaker(eModule_MetaEffect, makeMetaEffect);
}

CVector bounceVelocity(const CVector& vn, const CVector& vp, bool split, float cor, float perp, float para) {
  if (split) {
    // A negative perp becomes 0, so the bounce cannot drive the particle on into the surface. para
    // has no such limit: velocity (4, 0, -10) on a z plane with perp 0.5 and para -1 gives (-4, 0,
    // 5), a reversed slide.
    const float p = perp < 0.0f ? 0.0f : perp;
    return vn * -p + vp * para;
  }
  // One coefficient scales both parts: (4, 0, -10) with cor 0.5 gives (2, 0, 5). Zero or less
  // stops the particle dead.
  const float c = cor < 0.0f ? 0.0f : cor;
  return vn * -c + vp * c;
}

// ------------------------------------------------------------ collision plane

int32_t CCollisionPlaneModule::s_probeCount = 0;

CCollisionPlaneModule::CCollisionPlaneModule() {
  attribMask = (1u << eAttr_Position) | (1u << eAttr_Velocity);
  // The work is split over two hooks: stepAfter starts the collide effects and bounces, finish
  // removes particles when killOnCollide is set.
  hookFlags = eHook_Finish | eHook_StepAfter;
  // The constant one keeps the full speed in a bounce, and it means the pointers can be evaluated
  // even before read has run.
  cor = perpCor = paraCor = builtinOneFloat();
}

void CCollisionPlaneModule::cache() {
  // The collide effect is cached along with its parent, since stepAfter starts it by name in the
  // middle of a step.
  cacheNamed(collideEffectName);
  CParticleSystemModule::cache();
}

bool CCollisionPlaneModule::initInstance(CEffectInstance& instance) {
  void*& slot = dataSlot(instance);
  // Cleared before anything can fail or return early: findPlane and finish take a null slot to
  // mean that there is no ground record.
  slot = nullptr;
  if (!positionOnGround) return true;
  auto* ground = static_cast<SGround*>(effectsAlloc(static_cast<int32_t>(sizeof(SGround))));
  if (ground == nullptr) return false;
  // The record is raw heap memory with no constructor run, so each field has to be set here. A
  // field added to SGround needs its first value here too.
  ground->found = false;
  ground->toPlane.setIdentity();
  ground->toWorld.setIdentity();
  // Far from any place an instance can be: the first process always probes.
  ground->probedAt[0] = ground->probedAt[1] = ground->probedAt[2] = 2147483648.0f;
  slot = ground;
  return true;
}

// Must agree with what initInstance allocates: one SGround when the plane follows the ground,
// nothing when it comes from a frame.
int32_t CCollisionPlaneModule::getInstanceMemorySize(const CEffectInstance& instance) const {
  return positionOnGround ? static_cast<int32_t>(sizeof(SGround)) : 0;
}

bool CCollisionPlaneModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error)) return false;
  const int32_t version = getEffectFileVersion();
  // A file older than a key does not hold it, so the member keeps its default. A version 30 file,
  // for example, sets positionOnGround but leaves groundOffset at 0.
  if (version >= 29 && !reader.readBool("positionOnGround", positionOnGround, error)) return false;
  if (version >= 31 && !reader.readFloat("groundOffset", groundOffset, error)) return false;
  if (!readCoefficients(effect, reader, killOnCollide, splitCor, cor, perpCor, paraCor, error)) return false;
  if (version >= 13 && !reader.readString("collideEffectName", collideEffectName, error)) return false;
  return true;
}

void CCollisionPlaneModule::forgetVariable(const CPyrolumeVariable* variable) {
  forgetCoefficients(variable, cor, perpCor, paraCor);
}

// The two pointers are set just when the result is true. They point into the frame state or the
// instance's ground record and are not copies, so they should be used within the same hook.
bool CCollisionPlaneModule::findPlane(CEffectInstance& instance, const CXform*& toPlane, const CXform*& toWorld) {
  if (!positionOnGround) {
    if (frame == nullptr) return false;
    const SRefFrameState* state = getFrameState(instance, frame);
    if (state == nullptr) return false;
    toPlane = &state->toLocal;
    toWorld = &state->toWorld;
    return true;
  }
  auto* ground = static_cast<SGround*>(dataSlot(instance));
  if (ground == nullptr) return false;
  const CVector& p = instance.position;
  // An exact comparison is enough, as the question is whether the position was changed at all. The
  // position is stored and found cleared before the query, so a miss is remembered as well and is
  // not probed again until the instance moves.
  if (p.x != ground->probedAt[0] || p.y != ground->probedAt[1] || p.z != ground->probedAt[2]) {
    ground->probedAt[0] = p.x;
    ground->probedAt[1] = p.y;
    ground->probedAt[2] = p.z;
    ground->found = false;
    ++s_probeCount;
    if (g_collider != nullptr) {
      CCollisionInfo query;
      // The segment starts 2 above the instance, so ground slightly over it is still found, and
      // ends 98 below, 100 in all. The limit is thus a share of 100: from y = 0 a limit of 0.5
      // puts the hit at 2 - 50 = -48.
      const CVector start(p.x, p.y + 2.0f, p.z);
      query.setSegment(start, CVector(p.x, p.y - 98.0f, p.z));
      query.collisionClass = kCollisionClassFloor;
      query.classFlag = -1;
      // Over a lake the ground is the water's surface.
      query.hitWater = true;
      if (g_collider(query)) {
        const CVector hitPoint = start + CVector(0.0f, -100.0f * query.limit, 0.0f);
        // Straight up stands in when the hit brings no result or a normal of zero length, which
        // could not be scaled to unit length.
        CVector normal(0.0f, 1.0f, 0.0f);
        if (const SCollisionResult* last = query.lastResult()) {
          const float length = last->normal.length();
          if (length > 0.0f) normal = last->normal * (1.0f / length);
        }
        // The offset goes along the normal, not straight up, so on a slope the plane keeps the
        // given distance from the surface.
        const CVector planePoint = hitPoint + normal * groundOffset;
        // Both transforms are built from the same point and normal and must stay inverses of each
        // other: stepAfter goes into plane coordinates with one and back with the other. The
        // normal is the plane's z axis.
        ground->toPlane.setDirection(planePoint, normal);
        ground->toWorld.setPosFromAxes(planePoint, normal);
        ground->found = true;
      }
    }
  }
  if (!ground->found) return false;
  toPlane = &ground->toPlane;
  toWorld = &ground->toWorld;
  return true;
}

void CCollisionPlaneModule::stepAfter(CEffectInstance& instance, SParticleBuffer* buffer, const float*,
                                      uint8_t* first) {
  const CXform* toPlane = nullptr;
  const CXform* toWorld = nullptr;
  if (!findPlane(instance, toPlane, toWorld)) return;
  const bool named = collideEffectName.c_str()[0] != '\0';
  // With killing and no collide effect there is nothing to do here; finish does the removal.
  if (killOnCollide && !named) return;
  CParticleSystem* system = getParticleSystem();
  const SRefFrameState* sys = systemFrame(*this, instance);
  if (system == nullptr || sys == nullptr) return;
  const int32_t size = system->particleMemorySize;
  const int32_t posOffset = system->getOffset(eAttr_Position);
  const int32_t velOffset = system->getOffset(eAttr_Velocity);
  CMatrix planeTurn;
  toWorld->getMatrix(planeTurn);
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* r = first + i * size;
    CVector* pos = at<CVector>(r, posOffset);
    CVector w;
    CXform::transformPoint(w, *pos, sys->toWorld);
    CVector q;
    CXform::transformPoint(q, w, *toPlane);
    // In plane coordinates z is the height over the plane. Exactly 0 counts as a collision, in
    // agreement with the test in finish.
    if (q.z > 0.0f) continue;
    // The particle is dropped along the normal, not traced back along its path: (3, 4, -0.75)
    // lands at (3, 4, 0).
    q.z = 0.0f;
    CVector onPlane;
    CXform::transformPoint(onPlane, q, *toWorld);
    if (named) startAt(collideEffectName, instance.group, onPlane, planeTurn);
    // A particle due to be killed keeps its position at or under the plane, which is what finish
    // looks for.
    if (killOnCollide) continue;
    CXform::transformPoint(*pos, onPlane, sys->toLocal);
    if (velOffset < 0) continue;
    CVector* vel = at<CVector>(r, velOffset);
    CVector vw;
    // Velocities are only rotated. Sending them through transformPoint would add the frame's
    // position to them.
    sys->toWorld.rotateVector(vw, *vel);
    CVector vq;
    toPlane->rotateVector(vq, vw);
    // The normal is the z axis here, so z is the part across the plane, and x and y are the part
    // along it.
    const CVector bounced = bounceWith(instance, CVector(0.0f, 0.0f, vq.z), CVector(vq.x, vq.y, 0.0f), splitCor,
                                       cor, perpCor, paraCor);
    toWorld->rotateVector(vw, bounced);
    sys->toLocal.rotateVector(*vel, vw);
  }
}

void CCollisionPlaneModule::finish(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* first) {
  if (!killOnCollide) return;
  const CXform* toPlane = nullptr;
  const CXform* toWorld = nullptr;
  if (positionOnGround) {
    // Uses the ground that stepAfter found and does not probe again, so both hooks judge the
    // particles by the same plane. toWorld stays null on this path, as nothing below needs it.
    const auto* ground = static_cast<const SGround*>(dataSlot(instance));
    if (ground == nullptr || !ground->found) return;
    toPlane = &ground->toPlane;
  } else if (!findPlane(instance, toPlane, toWorld)) {
    return;
  }
  CParticleSystem* system = getParticleSystem();
  const SRefFrameState* sys = systemFrame(*this, instance);
  if (system == nullptr || sys == nullptr) return;
  const int32_t size = system->particleMemorySize;
  const int32_t posOffset = system->getOffset(eAttr_Position);
  // The index advances only past survivors, because the record moved into a freed place has not
  // been tested yet. With three records and the first one hit, the third moves to place 0 and is
  // tested next.
  for (uint32_t i = 0; i < buffer->count;) {
    uint8_t* r = first + i * size;
    CVector w;
    CXform::transformPoint(w, *at<CVector>(r, posOffset), sys->toWorld);
    CVector q;
    CXform::transformPoint(q, w, *toPlane);
    if (q.z <= 0.0f) {
      system->killParticle(instance, buffer, r);  // the last record takes its place
    } else {
      ++i;
    }
  }
}

// ------------------------------------------------------------ collision

CCollisionModule::CCollisionModule() {
  // PreviousPosition gives the start of the sweep, and InitialSize its radius when the system has
  // no CurrentSize.
  attribMask = (1u << eAttr_Position) | (1u << eAttr_Velocity) | (1u << eAttr_InitialSize) |
               (1u << eAttr_PreviousPosition);
  hookFlags = eHook_Finish | eHook_StepAfter;
  cor = perpCor = paraCor = builtinOneFloat();
}

void CCollisionModule::cache() {
  cacheNamed(collideEffectName);
  CParticleSystemModule::cache();
}

// Unlike the plane module this has no version gates: the collide effect's name is expected in a
// file of any version.
bool CCollisionModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) &&
         readCoefficients(effect, reader, killOnCollide, splitCor, cor, perpCor, paraCor, error) &&
         reader.readString("collideEffectName", collideEffectName, error);
}

void CCollisionModule::forgetVariable(const CPyrolumeVariable* variable) {
  forgetCoefficients(variable, cor, perpCor, paraCor);
}

// Sweeps a sphere along the particle's last move, in world coordinates. hit is complete only when
// the result is true; after a miss it may be partly filled.
bool CCollisionModule::query(CEffectInstance& instance, const uint8_t* particle, SHit& hit) const {
  if (g_collider == nullptr) return false;
  const CParticleSystem* system = getParticleSystem();
  const SRefFrameState* sys = systemFrame(*this, instance);
  if (system == nullptr || sys == nullptr) return false;
  CVector now;
  CXform::transformPoint(hit.oldWorld, *at<CVector>(particle, system->getOffset(eAttr_PreviousPosition)),
                         sys->toWorld);
  CXform::transformPoint(now, *at<CVector>(particle, system->getOffset(eAttr_Position)), sys->toWorld);
  hit.move = now - hit.oldWorld;
  const int32_t sizeOffset =
      system->has(eAttr_CurrentSize) ? system->getOffset(eAttr_CurrentSize) : system->getOffset(eAttr_InitialSize);
  const CVector* size = at<CVector>(particle, sizeOffset);
  CCollisionInfo q;
  // The radius is the mean of the x and y sizes, so 1 by 3 gives 2; z plays no part.
  q.setSweptSphere(hit.oldWorld, (size->x + size->y) * 0.5f, hit.move);
  if (!g_collider(q)) return false;
  const SCollisionResult* last = q.lastResult();
  // A hit without a result has no point or normal to bounce from, so it counts as a miss.
  if (last == nullptr) return false;
  hit.point = last->point;
  // The bounce splits the velocity along the normal: it must be a unit one.
  const float length = last->normal.length();
  hit.normal = length > 0.0f ? last->normal * (1.0f / length) : CVector(0.0f, 1.0f, 0.0f);
  hit.fraction = q.limit;
  return true;
}

void CCollisionModule::stepAfter(CEffectInstance& instance, SParticleBuffer* buffer, const float*, uint8_t* first) {
  const bool named = collideEffectName.c_str()[0] != '\0';
  if (killOnCollide && !named) return;
  CParticleSystem* system = getParticleSystem();
  const SRefFrameState* sys = systemFrame(*this, instance);
  if (system == nullptr || sys == nullptr) return;
  const int32_t size = system->particleMemorySize;
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* r = first + i * size;
    SHit hit;
    if (!query(instance, r, hit)) continue;
    if (named) {
      CMatrix turn;
      turn.setDirection(hit.normal);
      startAt(collideEffectName, instance.group, hit.point, turn);
    }
    // The position is left alone so that finish, which runs the query again, sweeps the same path
    // and meets the same hit.
    if (killOnCollide) continue;
    // This is the sphere's centre at contact, whereas hit.point is on the surface: from (0, 1, 0)
    // with move (0, -2, 0) and fraction 0.5 it is (0, 0, 0).
    const CVector reached = hit.oldWorld + hit.move * hit.fraction;
    CXform::transformPoint(*at<CVector>(r, system->getOffset(eAttr_Position)), reached, sys->toLocal);
    CVector n;
    sys->toLocal.rotateVector(n, hit.normal);
    CVector* v = at<CVector>(r, system->getOffset(eAttr_Velocity));
    // The bounce is worked out in the system's own coordinates, with the normal turned into them.
    // Velocity (0, -4, 0) on normal (0, 1, 0) has dot -4, so all of it is across the surface and a
    // coefficient of 1 returns (0, 4, 0).
    const CVector vn = n * v->dot(n);
    *v = bounceWith(instance, vn, *v - vn, splitCor, cor, perpCor, paraCor);
  }
}

void CCollisionModule::finish(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* first) {
  if (!killOnCollide) return;
  CParticleSystem* system = getParticleSystem();
  if (system == nullptr) return;
  const int32_t size = system->particleMemorySize;
  for (uint32_t i = 0; i < buffer->count;) {
    uint8_t* r = first + i * size;
    SHit hit;
    // The hit is looked up afresh, as stepAfter keeps no record of it. Killing with a collide
    // effect therefore costs two queries per particle each step.
    if (query(instance, r, hit)) {
      system->killParticle(instance, buffer, r);
    } else {
      ++i;
    }
  }
}

// ------------------------------------------------------------ meta effect

CMetaEffectModule::CMetaEffectModule() {
  attribMask = (1u << eAttr_Position) | (1u << eAttr_Orientation) | (1u << eAttr_ChildEffectHandle);
  hookFlags = eHook_StepBefore | eHook_PostInit | eHook_Kill;
  // A threshold of zero is met at any age, so by default the child starts at the particle's first
  // step.
  spawnAtLifetimePct = builtinZeroFloat();
}

void CMetaEffectModule::cache() {
  cacheNamed(childEffect);
  CParticleSystemModule::cache();
}

bool CMetaEffectModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error)) return false;
  if (!reader.readString("childEffect", childEffect, error)) return false;
  // Older files hold neither key and keep the defaults: start at once, and stay attached.
  if (getEffectFileVersion() >= 18) {
    return readFloatReference(effect, "spawnAtLifetimePct", reader, spawnAtLifetimePct, error) &&
           reader.readBool("attached", attached, error);
  }
  return true;
}

void CMetaEffectModule::forgetVariable(const CPyrolumeVariable* variable) {
  if (spawnAtLifetimePct == variable) spawnAtLifetimePct = builtinZeroFloat();
}

void CMetaEffectModule::follow(CEffectInstance& instance, uint8_t* particle) {
  CParticleSystem* system = getParticleSystem();
  const SRefFrameState* sys = systemFrame(*this, instance);
  if (system == nullptr || sys == nullptr) return;
  auto* handle = at<uint32_t>(particle, system->getOffset(eAttr_ChildEffectHandle));
  // Zero in the particle's record means that no child has been started yet; any other value is the
  // child's handle.
  if (*handle == 0) {
    float t = 0.0f;
    const int32_t ageOffset = system->getOffset(eAttr_Age);
    const int32_t lifeOffset = system->getOffset(eAttr_Lifetime);
    // Without both attributes t stays 0, so the child starts only if the threshold is 0 or less.
    // Otherwise t is a percentage: age 0.5 of a life of 1 gives 50.
    if (ageOffset >= 0 && lifeOffset >= 0) {
      const float life = *at<float>(particle, lifeOffset);
      t = life != 0.0f ? *at<float>(particle, ageOffset) / life * 100.0f : 0.0f;
    }
    if (t < spawnAtLifetimePct->evaluate(instance.age, &instance)) return;
    // A failed start leaves 0, so the particle tries again next frame.
    *handle = Pyrolume::startEffect(childEffect.c_str(), instance.group);
  } else if (!attached) {
    // A detached child is placed once, in the call that starts it, and then left where it is.
    return;
  }
  CVector world;
  CXform::transformPoint(world, *at<CVector>(particle, system->getOffset(eAttr_Position)), sys->toWorld);
  CMatrix frameTurn;
  sys->toWorld.getMatrix(frameTurn);
  CMatrix own;
  own.setEulerAngles(*at<CEulerAngles>(particle, system->getOffset(eAttr_Orientation)));
  CMatrix turn;
  // The particle's own rotation is relative to its system, so it is combined with the frame's to
  // give the world rotation.
  multiplyMatrix3(turn, frameTurn, own);
  Pyrolume::setEffectPosition(*handle, &world);
  Pyrolume::setEffectOrientationMatrix(*handle, &turn);
}

// Runs before the particles move, so an attached child stands where its particle was at the end of
// the step before.
void CMetaEffectModule::stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float*, uint8_t* first) {
  CParticleSystem* system = getParticleSystem();
  if (system == nullptr) return;
  const int32_t size = system->particleMemorySize;
  for (uint32_t i = 0; i < buffer->count; ++i) follow(instance, first + i * size);
}

void CMetaEffectModule::killParticle(CEffectInstance& instance, SParticleBuffer*, uint8_t* particle) {
  // Brings an attached child to the particle's last position before it is stopped. It can also
  // start a child that has just become due.
  follow(instance, particle);
  CParticleSystem* system = getParticleSystem();
  if (system == nullptr) return;
  const uint32_t handle = *at<uint32_t>(particle, system->getOffset(eAttr_ChildEffectHandle));
  if (attached && handle != 0) Pyrolume::stopEffect(handle);
}
