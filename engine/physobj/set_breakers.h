#pragma once

// The portal set's breakers: owned here, one CBreaker per record of the set
// file, and offered to the set through its ISetBreakers view. Main thread.

#include <memory>
#include <vector>

#include "physobj/breakable_set.h"
#include "physobj/flying_chunks.h"
#include "world/portal_set.h"

class CSetBreakerList final : public ISetBreakers {
 public:
  bool read(CInStream& in, int32_t count, String& error) override;
  void release() override;
  int32_t getCount() const override { return static_cast<int32_t>(m_breakers.size()); }
  const char* getName(int32_t breaker) const override { return m_breakers[size_t(breaker)]->getName(); }
  int32_t getRefCount(int32_t breaker) const override { return m_breakers[size_t(breaker)]->getRefCount(); }
  void getRef(int32_t breaker, int32_t ref, int32_t& room, uint16_t& item) const override;
  void resetAll() override;
  bool cache(int32_t breaker, String& error) override;
  bool resolveEvents(CStrList& messages) override;

  CBreaker* get(int32_t breaker) { return m_breakers[size_t(breaker)].get(); }

 private:
  std::vector<std::unique_ptr<CBreaker>> m_breakers;
};

/// The loaded portal set as the breakers and flying chunks see it: hidden
/// flags of room meshes and parts, mesh bounds, floor and water levels, and
/// the parabola probe as a chain of segments against the set. Moving a mesh
/// and noticing actors change nothing (the set's meshes have no moving
/// transform).
class CSetBreakerWorld final : public IBreakerWorld {
 public:
  int32_t getRoomCount() override;
  int32_t getMeshCount(int32_t room) override;
  int32_t getItemCount(int32_t room) override;
  void setMeshHidden(int32_t room, int32_t mesh, bool hidden) override;
  void setItemHidden(int32_t room, int32_t item, bool hidden) override;
  void setMeshTransform(int32_t, int32_t, const CXform*) override {}
  void getMeshBounds(int32_t room, int32_t mesh, CBoundingBox& out) override;
  void moveMeshBounds(int32_t, int32_t, const CXform&) override {}
  float getFloorLevel() override;
  bool hasWater() override;
  float getWaterLevel() override;
  void noticeNearActors(const CVector&, float) override {}
  void setBreakerIntact(int32_t breaker, bool intact) override;
  bool probeParabola(const CVector& start, const CVector& velocity, const CVector& acceleration, float duration,
                     SParabolaHit& hit) override;
};

/// The run's list, installed into gPortalSet by installSetBreakers (calling
/// it again changes nothing) with the set's breaker world (setBreakerWorld);
/// removeSetBreakers takes both out again.
CSetBreakerList& setBreakerList();
void installSetBreakers();
void removeSetBreakers();
