#pragma once

// CCinemat: a level cinemat, a named cut-scene description read from the
// level file's "cinemats" block: a few properties and a list of timed events.
// The events are objects of the cinematic event classes; their registry is
// empty in this engine, so a cinemat here never holds an event (an event
// block fails the read with the registry's error).
//
// The game base owns at most 48 cinemats per level and plays at most 5 at
// once (game_base.h).
//
// Main thread only.

#include <cstdint>

#include "base/core/qx_array.h"

class CEntity;
class CReader;
class String;

/// Longest cinemat name and skip subroutine are one less.
constexpr int32_t kCinematNameSize = 64;
/// Longest event class name in a cinemat block.
constexpr int32_t kCinematEventClassNameLength = 32;
/// Most events a cinemat may declare ("numEvents").
constexpr int32_t kCinematMaxEvents = 4096;

class CCinemat {
 public:
  CCinemat();
  ~CCinemat();
  CCinemat(const CCinemat&) = delete;
  CCinemat& operator=(const CCinemat&) = delete;

  /// Reads the cinemat's block contents up to its end tag (left for the
  /// level reader); false with a reason.
  bool read(CReader& reader, String& error);
  /// Restarts the playing state; true.
  bool start();
  /// True; nothing else.
  bool end();
  /// Bytes of the events present.
  int32_t getMemoryUsage() const;
  /// Empties every field and destroys the events.
  void clear();

  const char* getName() const { return m_name; }
  /// Copies at most 63 characters.
  void setName(const char* name);
  const char* getSkipSubroutine() const { return m_skipSubroutine; }
  float getDuration() const { return m_duration; }
  int32_t getEventSlotCount() const { return m_events.count(); }
  float getElapsedTime() const { return m_elapsedTime; }

 private:
  bool readProperty(CReader& reader, const char* tag, String& error);

  char m_name[kCinematNameSize];
  QXArray<CEntity*> m_events;
  float m_elapsedTime;
  char m_skipSubroutine[kCinematNameSize];
  float m_duration;
  CEntity* m_firstRunningEvent;
  int32_t m_nextEventIndex;
  uint8_t m_waiting;
};
