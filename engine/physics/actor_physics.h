#pragma once

// The actor layer's view of the physics step: IActorBody over a body,
// IActorGeom over a geom, IContactSet over a contact block (the block seen
// from its geom 1 field), and the geom contact callback that hands a block
// to its actor's queueGeomContacts. The views are made on the stack where a
// block is handed over and live only for that call.
//
// Threads: the contact callback runs where contact callbacks run (the final
// job of a half-step); the views only read.

#include <cstdint>

#include "actors/actor_collision.h"

struct rbxBody;
struct rbxGeom;
struct rbxContactBlock;
class CActor;
class CActorBase;

class CPhysicsBodyView final : public IActorBody {
 public:
  explicit CPhysicsBodyView(rbxBody* body = nullptr) : m_body(body) {}
  void getLinearVelocity(CVector& out) const override;
  void getAngularVelocity(CVector& out) const override;
  void getPreStepVelocityAt(CVector& out, const CVector& point) const override;
  float getMass() const override;
  float getEffectiveInvMass(const CVector& point, const CVector& normal) const override;
  /// The body the view shows (joints between actors need it).
  rbxBody* getRigidBody() const { return m_body; }

 private:
  rbxBody* m_body;
};

class CPhysicsGeomView final : public IActorGeom {
 public:
  explicit CPhysicsGeomView(rbxGeom* geom = nullptr);
  CActorBase* getActor() const override;
  /// Null for a geom without a body (static geometry, the world set).
  IActorBody* getBody() const override;

 private:
  rbxGeom* m_geom;
  mutable CPhysicsBodyView m_body;
};

class CContactBlockView final : public IContactSet {
 public:
  explicit CContactBlockView(rbxContactBlock* block);
  IActorGeom* getGeom(int32_t which) const override;
  int32_t getContactCount() const override;
  void getContact(int32_t index, CVector& point, CVector& normal) const override;
  uint32_t getContactWord(int32_t index) const override;

 private:
  rbxContactBlock* m_block;
  mutable CPhysicsGeomView m_geoms[2];
};

/// How a geom's CActor becomes the actor layer's CActorBase: the game base
/// installs the cast (its CActor derives from CActorBase); null until then.
void setPhysicsActorCast(CActorBase* (*cast)(CActor* actor));
CActorBase* physicsActorOf(CActor* actor);

/// The geom contact callback of actors: data is the CActorBase that queues
/// the block's contacts (rbGeomSetCallbackData).
void actorGeomContactCallback(void* data, rbxGeom* geom, void* block);
