#pragma once

// CActorCollisionQuery: the collision query as the actor layer sees it. An
// executor that hands a query to an actor's collision test wraps the query
// in one of these on its stack; the actor's boxes and triangles then go
// through the query's own narrow phase (boxes in their local frame through
// an instance of the query, merged back), and hits the actor finds itself
// are recorded as the query's nearest hit. Same thread as the query.

#include <cstdint>

#include "actors/actor_collision.h"
#include "collision/collision_query.h"

/// The model part under test travels in this word of the identity block.
constexpr int32_t kQueryPartContextWord = 0;

class CActorCollisionQuery final : public ICollisionQuery {
 public:
  explicit CActorCollisionQuery(CCollision& query) : m_query(query) {}

  int32_t getShapeKind() const override { return m_query.kind; }
  /// The option word is the query's collision class.
  uint32_t getOptionWord() const override { return static_cast<uint32_t>(m_query.collisionClass); }
  bool wantsFirstHitOnly() const override { return m_query.firstHitOnly; }
  float getBestFraction() const override { return m_query.limit; }
  void setPartIndex(int32_t part) override;
  bool collideBox(CActorBase* actor, const CBoundingBox& box, const CXform& localToWorld) override;
  bool collideTriangle(CActorBase* actor, const CVector& a, const CVector& b, const CVector& c) override;
  void addHit(const SHitInfo& hit, float fraction) override;
  void getSegment(CVector& start, CVector& delta) const override;
  /// The wrapped query, for actors that test their own physics geoms.
  CCollision& getCollision() const { return m_query; }

  /// Set while an actor tests the query against its model box alone (a
  /// damage trigger), for readers of the hits made meanwhile.
  bool modelTest = false;

 private:
  CCollision& m_query;
};
