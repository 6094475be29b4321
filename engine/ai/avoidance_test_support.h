#pragma once

// Stand-ins for obstacle avoidance's tests and benchmark: an actor with a
// box from the ground up, and a level of upright wall triangles whose
// entity search tests every actor by brute force. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "actors/actor_base.h"
#include "ai/obstacle_avoidance.h"
#include "collision/collision_query.h"

class CAvoidTestActor : public CActorBase {
 public:
  CAvoidTestActor(CEntityClassType* type, const CVector& position, const CVector& halfSize, float height)
      : m_type(type) {
    moveTo(&position, nullptr);
    setBounds(CBoundingBox(CVector(-halfSize.x, 0.0f, -halfSize.z), CVector(halfSize.x, height, halfSize.z)));
  }
  CEntityClassType* getClassType() const override { return m_type; }
  bool isCarryable() override { return carryable; }
  bool collidesWith(ICollisionQuery* query) override { return collidesWithModel(query); }

  bool carryable = true;

 private:
  CEntityClassType* m_type;
};

// A level of wall triangles and a list of actors, searched by brute force.
class CFakeLevel final : public IAvoidanceLevel {
 public:
  bool collide(CCollisionInfo& query) override {
    return !walls.empty() && query.collideTriangleList(walls.data(), int32_t(walls.size()));
  }
  int32_t findEntitiesInSphereFiltered(const CVector& centre, float radius, CEntity** out, int32_t capacity, uint32_t,
                                       EntityFilter filter, void* context) override {
    ++searches;
    int32_t n = 0;
    for (const auto& actor : actors) {
      CBoundingBox box = actor->getBounds();
      CVector c;
      box.getCenter(c);
      c += actor->getPosition();
      const float reach = actor->getBoundingSphereRadius() + radius;
      if ((c - centre).lengthSquared() > reach * reach) continue;
      if (filter != nullptr && !filter(actor.get(), context)) continue;
      if (n < capacity) out[n++] = actor.get();
    }
    return n;
  }

  CAvoidTestActor* add(CEntityClassType* type, const CVector& position, const CVector& halfSize = {1.5f, 0, 1.5f},
                       float height = 3.0f) {
    actors.push_back(std::make_unique<CAvoidTestActor>(type, position, halfSize, height));
    return actors.back().get();
  }
  // An upright wall from a to b (x/z), from the ground to 8 feet.
  void addWall(const CVector& a, const CVector& b) {
    STriangle t1{}, t2{};
    t1.vertex0 = a, t1.vertex1 = b, t1.vertex2 = b + CVector(0, 8, 0);
    t2.vertex0 = a, t2.vertex1 = b + CVector(0, 8, 0), t2.vertex2 = a + CVector(0, 8, 0);
    t1.calcNormal();
    t2.calcNormal();
    walls.push_back(t1);
    walls.push_back(t2);
  }

  std::vector<std::unique_ptr<CAvoidTestActor>> actors;
  std::vector<STriangle> walls;
  int32_t searches = 0;
};
