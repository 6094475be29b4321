#pragma once

// A rigid model instance as the actor layer sees it (IActorModel). Its
// "tag parts" are the parts actors collide with: the model's collision
// parts, each with the collision mesh's box, the instance's visibility and
// the part's transform at the instance's frame. Tags are found by name.

#include "actors/actor_collision.h"

class CModelInstance;

class CRigidActorModel : public IActorModel {
 public:
  /// The instance must be cached and outlive this view.
  explicit CRigidActorModel(CModelInstance& instance) : m_instance(instance) {}
  virtual ~CRigidActorModel() = default;

  bool findTag(const char* tagName, CXform& out) const override;
  int32_t getTagPartCount() const override;
  bool isTagPartVisible(int32_t part) const override;
  void getTagPartBox(int32_t part, CBoundingBox& out) const override;
  void getTagPartTransform(int32_t part, CXform& out) const override;
  /// Every face of the part's collision mesh, placed by partToWorld, offered
  /// to the query as a triangle; stops at the first hit when the query
  /// wants only that.
  bool collidePartTree(int32_t part, ICollisionQuery& query, CActorBase* actor,
                       const CXform& partToWorld) const override;
  void getBounds(CBoundingBox& out) const override;
  /// The nearest hit of the segment on the visible collision faces; part is
  /// the model part index of the face hit.
  bool collideSegment(const CVector& start, const CVector& delta, float& fraction,
                      int32_t& part) const override;

 private:
  CModelInstance& m_instance;
};
