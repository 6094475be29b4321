/*
 * Holds a cinemat's name, duration and event list, reads its properties from a property reader,
 * and keeps the game base's tables of created and active cinemats. Names are the link between the
 * two: playCinemat and endCinemat look a cinemat up through findCinemat, then add it to or take it
 * from the active table and call its start or end. Reading walks the items one at a time and
 * passes those inside the properties block to readProperty. A cinemat's name must be set before it
 * is read, because the name marks where its block ends.
 */
#include "gamebase/cinemat.h"

#include <cstring>
#include <new>

#include "base/core/engine_string.h"
#include "base/core/string_utils.h"
#include "base/text/property_reader.h"
#include "entity/entity.h"
#include "entity/entity_class.h"
#include "gamebase/game_base.h"

CCinemat::CCinemat()
    : m_elapsedTime(0.0f), m_duration(0.0f), m_firstRunningEvent(nullptr), m_nextEventIndex(0), m_waiting(0) {
  m_name[0] = '\0';
  m_skipSubroutine[0] = '\0';
}

CCinemat::~CCinemat() { clear(); }

void CCinemat::setName(const char* name) { formatIntoTruncated(m_name, sizeof m_name, "%s", name); }

// Rewinds the playback state only. The events, duration and name stay, so a cinemat can be played
// again without reading it anew.
bool CCinemat::start() {
  m_elapsedTime = 0.0f;
  m_firstRunningEvent = nullptr;
  m_nextEventIndex = 0;
  m_waiting = 0;
  return true;
}

bool CCinemat::end() { return true; }

// Counts the event objects by their class size, not the cinemat itself or the list's storage.
// Slots that numEvents reserved but nothing filled are null and add nothing.
int32_t CCinemat::getMemoryUsage() const {
  int32_t bytes = 0;
  for (int32_t i = 0; i < m_events.count(); ++i)
    if (m_events[i] != nullptr) bytes += static_cast<int32_t>(m_events[i]->getClassSize());
  return bytes;
}

// The cinemat owns its events, so they are deleted before the list is reset; deleting an empty
// slot is harmless. The name goes too, so it has to be set again before another read.
void CCinemat::clear() {
  m_duration = 0.0f;
  m_name[0] = '\0';
  m_skipSubroutine[0] = '\0';
  for (int32_t i = 0; i < m_events.count(); ++i) delete m_events[i];
  m_events.reset();
  m_elapsedTime = 0.0f;
}

// Tags are matched without regard to case. A property whose value is not used must still be
// consumed, since read only peeks at items and would otherwise meet the same one again.
bool CCinemat::readProperty(CReader& reader, const char* tag, String& error) {
  if (strcmpNoCase(tag, "previewSetupSubroutine") == 0) return reader.skipItem(error);
  if (strcmpNoCase(tag, "skipSubroutine") == 0) {
    // A longer name is cut to the field rather than written past it.
    FastString name;
    if (!reader.readString(tag, name, error)) return false;
    formatIntoTruncated(m_skipSubroutine, sizeof m_skipSubroutine, "%s", name.c_str());
    return true;
  }
  if (strcmpNoCase(tag, "autoComputeDurationBasedOnLastEvent") == 0) {
    bool ignored = false;
    return reader.readBool(tag, ignored, error);
  }
  if (strcmpNoCase(tag, "duration") == 0) return reader.readFloat(tag, m_duration, error);
  if (strcmpNoCase(tag, "numEvents") == 0) {
    int32_t count = 0;
    if (!reader.readInt(tag, count, error)) return false;
    // The count sizes an allocation: a damaged file must not ask for memory
    // it never fills.
    if (count < 0 || count > kCinematMaxEvents) {
      error.sprintf("numEvents %d out of range (0 to %d)", count, kCinematMaxEvents);
      return false;
    }
    // A repeated numEvents replaces the earlier list, so the events already held are deleted
    // first. The new list has count empty slots, which is why loops over m_events have to expect
    // null.
    for (int32_t i = 0; i < m_events.count(); ++i) delete m_events[i];
    m_events.reset();
    for (int32_t i = 0; i < count; ++i) m_events.add(nullptr);
    return true;
  }
  error = "Unknown Cinemat Property";
  return false;
}

bool CCinemat::read(CReader& reader, String& error) {
  bool inProperties = false;
  FastString tag;
  for (;;) {
    // Peeking leaves the item in the reader, so each branch that continues the loop must first
    // consume it.
    const int32_t item = reader.peekItem(tag, error);
    // Running out of items counts as success here, and the error text is cleared so that the
    // caller does not see a leftover message.
    if (item == ePropertyItem_End) {
      error = "";
      return true;
    }
    if (item < 0) return false;
    if (item == ePropertyItem_BlockStart) {
      FastString readerError;
      if (!reader.readBlockStart(tag, readerError)) {
        error.sprintf("Failed to start block (%s). %s", tag.c_str(), readerError.c_str());
        return false;
      }
      if (strcmpNoCase(tag, "properties") == 0) {
        inProperties = true;
        continue;
      }
      const int32_t length = tag.length();
      if (length > kCinematEventClassNameLength) {
        error.sprintf("Event class name length (%s) too long expected %d found %d characters. %s", tag.c_str(),
                      kCinematEventClassNameLength, length, readerError.c_str());
        return false;
      }
      CEntity* event = createEntityByName(g_cinematEventClassRegistry, tag, error);
      if (event == nullptr) return false;
      delete event;
      return false;
    }
    if (item == ePropertyItem_BlockEnd) {
      if (inProperties && strcmpNoCase(tag, "properties") == 0) {
        FastString readerError;
        if (!reader.readBlockEnd(readerError)) {
          error.sprintf("Failed at end block (%s). %s", tag.c_str(), readerError.c_str());
          return false;
        }
        inProperties = false;
        continue;
      }
      // The end of the cinemat's own block finishes the read, but the item is only peeked at and
      // stays in the reader for the caller.
      if (strcmpNoCase(tag, m_name) == 0) return true;
      // Looking at the same item again would never end.
      error.sprintf("Unexpected block end (%s)", tag.c_str());
      return false;
    }
    if (!inProperties) {
      error = "Unknown Cinemat Property";
      return false;
    }
    if (!readProperty(reader, tag, error)) return false;
  }
}

// ---------------------------------------------------------------- the game base's table

CCinemat* CGameBase::createCinemat(String& error) {
  if (cinematCount >= kGameMaxCinemats) {
    error = "Too many cinemats";
    return nullptr;
  }
  CCinemat* cinemat = new (std::nothrow) CCinemat();
  if (cinemat == nullptr) error = "Out of Memory creating cinemats";
  cinemats[cinematCount++] = cinemat;
  return cinemat;
}

// Returns an index into cinemats, or -1. Case is ignored, null entries are skipped, and of two
// cinemats with the same name the one created first is found.
int32_t CGameBase::findCinemat(const char* name) {
  for (int32_t i = 0; i < cinematCount; ++i)
    if (cinemats[i] != nullptr && strcmpNoCase(cinemats[i]->getName(), name) == 0) return i;
  return -1;
}

bool CGameBase::playCinemat(const char* name, String& error) {
  if (activeCinematCount >= kGameMaxActiveCinemats) {
    error.sprintf("CGameBase::playCinemat() failed - Too Many active cinemats, max is %d. Can't start '%s'",
                  kGameMaxActiveCinemats, name);
    return false;
  }
  const int32_t index = findCinemat(name);
  if (index < 0) {
    error.sprintf("CGameBase::playCinemat() failed - cinemat \"%s\" not found", name);
    return false;
  }
  CCinemat* cinemat = cinemats[index];
  // A cinemat has a single elapsed time and event position, so it cannot be active twice; a second
  // play is refused and does not restart it.
  for (int32_t i = 0; i < activeCinematCount; ++i) {
    if (activeCinemats[i] == cinemat) {
      error.sprintf("CGameBase::playCinemat() failed - cinemat \"%s\" already active", name);
      return false;
    }
  }
  activeCinemats[activeCinematCount++] = cinemat;
  return cinemat->start();
}

bool CGameBase::endCinemat(const char* name, String& error) {
  const int32_t index = findCinemat(name);
  if (index < 0) {
    error.sprintf("CGameBase::endCinemat() failed - cinemat \"%s\" not found", name);
    return false;
  }
  CCinemat* cinemat = cinemats[index];
  for (int32_t i = 0; i < activeCinematCount; ++i) {
    if (activeCinemats[i] != cinemat) continue;
    // Later entries move down one place, which keeps the order in which cinemats were started.
    // With A, B and C active, ending B moves C to index 1, clears index 2 and leaves a count of 2.
    for (int32_t j = i + 1; j < activeCinematCount; ++j) activeCinemats[j - 1] = activeCinemats[j];
    activeCinemats[--activeCinematCount] = nullptr;
    return cinemat->end();
  }
  error.sprintf("CGameBase::endCinemat() failed - cinemat \"%s\" not active", name);
  return false;
}

bool CGameBase::listCinemats(CStrList& errors, CStrList& warnings) { return true; }
