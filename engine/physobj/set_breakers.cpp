#include "physobj/set_breakers.h"

#include "base/core/str_list.h"
#include "physobj/flying_chunks.h"

bool CSetBreakerList::read(CInStream& in, int32_t count, String& error) {
  release();
  m_breakers.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    m_breakers.push_back(std::make_unique<CBreaker>());
    String why;
    if (!m_breakers.back()->loadBinary(&in, why)) {
      error = String::makeFormatted("Breaker %d: %s", i, why.c_str());
      return false;
    }
  }
  return true;
}

void CSetBreakerList::release() {
  CFlyingChunks::releaseAllChunks();
  for (std::unique_ptr<CBreaker>& b : m_breakers) b->release();
  m_breakers.clear();
}

void CSetBreakerList::getRef(int32_t breaker, int32_t ref, int32_t& room, uint16_t& item) const {
  const SBreakerMeshRef& r = m_breakers[size_t(breaker)]->ref(ref);
  room = r.room;
  item = r.item;
}

void CSetBreakerList::resetAll() {
  for (std::unique_ptr<CBreaker>& b : m_breakers) b->resetState();
  CFlyingChunks::releaseAllChunks();
}

bool CSetBreakerList::cache(int32_t breaker, String& error) { return m_breakers[size_t(breaker)]->cache(error); }

bool CSetBreakerList::resolveEvents(CStrList& messages) {
  bool ok = true;
  for (std::unique_ptr<CBreaker>& b : m_breakers) {
    for (CEventCommand* event : {&b->properties().onGetHurt, &b->properties().onBroken}) {
      String why;
      if (event->resolve(why)) continue;
      ok = false;
      messages.add(String::makeFormatted("%s\t%s", b->getName(), why.c_str()).c_str());
    }
  }
  return ok;
}

CSetBreakerList& setBreakerList() {
  static CSetBreakerList s_list;
  return s_list;
}

void installSetBreakers() { gPortalSet->breakers = &setBreakerList(); }

void removeSetBreakers() {
  if (gPortalSet->breakers == &setBreakerList()) gPortalSet->breakers = nullptr;
}
