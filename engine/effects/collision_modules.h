#pragma once

// Particle modules that connect particles to the world and to other
// effects: the collision plane (bounce or kill on the plane of the module's
// frame, or on the ground found under the instance), the collision module
// (bounce or kill against the level's geometry) and the meta effect (an
// effect of its own for each particle, started once the particle has lived
// a share of its life, and kept on the particle while attached).
//
// The level's geometry is reached through the installed level collider
// (the game installs the current level's portal set). Without one, nothing
// is hit. Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/xform.h"
#include "effects/particle_system.h"

class CCollisionInfo;
class CFloatBase;

/// Runs a query against the level's geometry; true on a hit.
using EffectsLevelCollider = bool (*)(CCollisionInfo& query);
/// Installs the level collider (null: nothing is ever hit).
void setEffectsLevelCollider(EffectsLevelCollider collider);
EffectsLevelCollider getEffectsLevelCollider();

/// Registers the makers of the collision plane, collision and meta-effect
/// module kinds.
void registerCollisionModules();

/// The bounce of a velocity split into its part across the surface (vn) and
/// along it (vp): with split, -max(perp, 0) vn + para vp; else, with c =
/// max(cor, 0), -c vn + c vp.
CVector bounceVelocity(const CVector& vn, const CVector& vp, bool split, float cor, float perp, float para);

class CCollisionPlaneModule final : public CParticleSystemModule {
 public:
  CCollisionPlaneModule();
  int32_t getType() const override { return eModule_CollisionPlane; }
  void cache() override;
  bool initInstance(CEffectInstance& instance) override;
  int32_t getInstanceMemorySize(const CEffectInstance& instance) const override;
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;
  void stepAfter(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) override;
  void finish(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* first) override;

  /// Probes for the ground under the instance when it moved since the last
  /// probe; false when the module has no plane this frame.
  bool findPlane(CEffectInstance& instance, const CXform*& toPlane, const CXform*& toWorld);

  bool positionOnGround = false;
  float groundOffset = 0.0f;
  bool killOnCollide = false;
  bool splitCor = false;
  CFloatBase* cor = nullptr;
  CFloatBase* perpCor = nullptr;
  CFloatBase* paraCor = nullptr;
  String collideEffectName;

  /// Probes made (each one query of the level collider).
  static int32_t s_probeCount;

 private:
  struct SGround {
    bool found;
    CXform toPlane;
    CXform toWorld;
    float probedAt[3];
  };
};

class CCollisionModule final : public CParticleSystemModule {
 public:
  CCollisionModule();
  int32_t getType() const override { return eModule_Collision; }
  void cache() override;
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;
  void stepAfter(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) override;
  void finish(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* first) override;

  bool killOnCollide = false;
  bool splitCor = false;
  CFloatBase* cor = nullptr;
  CFloatBase* perpCor = nullptr;
  CFloatBase* paraCor = nullptr;
  String collideEffectName;

 private:
  struct SHit {
    CVector oldWorld;
    CVector move;
    CVector point;
    CVector normal;
    float fraction;
  };
  bool query(CEffectInstance& instance, const uint8_t* particle, SHit& hit) const;
};

class CMetaEffectModule final : public CParticleSystemModule {
 public:
  CMetaEffectModule();
  int32_t getType() const override { return eModule_MetaEffect; }
  void cache() override;
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;
  void stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) override;
  void killParticle(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* particle) override;

  String childEffect;
  CFloatBase* spawnAtLifetimePct = nullptr;
  bool attached = true;

 private:
  void follow(CEffectInstance& instance, uint8_t* particle);
};
