#pragma once

// The portal set's breakers: owned here, one CBreaker per record of the set
// file, and offered to the set through its ISetBreakers view. Main thread.

#include <memory>
#include <vector>

#include "physobj/breakable_set.h"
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

/// The run's list, installed into gPortalSet by installSetBreakers (calling
/// it again changes nothing); removeSetBreakers takes it out again.
CSetBreakerList& setBreakerList();
void installSetBreakers();
void removeSetBreakers();
