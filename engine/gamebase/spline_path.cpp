/*
 * Moves a position and an orientation along a curve through timed keys. The keys, read from
 * property text, hold what was set; buildSpline derives start times, tangents, curve segments and
 * the time table from them, and has to run after a change to the keys. Evaluation maps a time to a
 * curve parameter through that table, interpolates in the path's body space and leaves the step to
 * world space to keyToWorld. The closest-point search runs the other way, from a world point to a
 * parameter and back to a time. The script functions at the end are thin wrappers over these
 * methods.
 */
#include "gamebase/spline_path.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/math/bounding_box.h"
#include "base/math/xform.h"
#include "base/text/property_reader.h"
#include "base/text/property_writer.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "actors/actor_script.h"
#include "gamebase/game_services.h"
#include "script/script_vm.h"

// Keys live in one block of keySize-byte records. Growing the block moves
// them byte-wise: a key's only owned member, its String, is a single text
// pointer and does not point into itself.
static_assert(sizeof(String) == sizeof(char*), "keys are moved byte-wise");

CEntityClassType& CSplinePath::s_classType = g_entityClass_CSplinePath;

// keySize is the distance in bytes between two records. It may exceed the key itself, leaving room
// for further data behind it, but a record below kSplineKeySize is refused because neighbours
// would overlap.
CSplinePath::CSplinePath(int32_t keySize) : m_keySize(keySize) {
  if (keySize < kSplineKeySize) fatalError("Invalid key size");
}

// Going through setKeyCount destroys each key, and so its name String, before the key block and
// the time table are freed.
CSplinePath::~CSplinePath() { setKeyCount(0); }

CEntityClassType* CSplinePath::getClassType() const { return &s_classType; }

// Counts the key records at their real stride and the time table entries in use, but not the text
// owned by the key names.
uint32_t CSplinePath::getClassSize() const {
  return CActor::getClassSize() + static_cast<uint32_t>(m_keySize * m_keyCount) +
         static_cast<uint32_t>(sizeof(SSplineTimeEntry)) * static_cast<uint32_t>(m_timeTableCount);
}

// ---------------------------------------------------------------- keys

void CSplinePath::initKey(SSplineKey* key) { new (key) SSplineKey(); }

// Runs the destructor alone; the memory belongs to the key block and stays there.
void CSplinePath::destroyKey(SSplineKey* key) { key->~SSplineKey(); }

// m_keyCount is the number of constructed keys at every step. Shrinking destroys keys from the end
// and keeps the block; growing reallocates it to the exact size and constructs the new tail, so
// pointers from getKey do not survive. From 5 to 3, keys 4 and 3 are destroyed; from 3 to 4, key 3
// is constructed anew. A negative count means 0, which also frees the time table; other changes
// leave the table as it was until buildSpline.
void CSplinePath::setKeyCount(int32_t count) {
  if (count < 0) count = 0;
  while (m_keyCount > count) {
    // Destroyed before the count drops, because getKey answers null for an index at or past
    // m_keyCount.
    destroyKey(getKey(m_keyCount - 1));
    --m_keyCount;
  }
  if (count > m_keyCount) {
    void* grown = realloc(m_keys, static_cast<size_t>(count) * static_cast<size_t>(m_keySize));
    if (grown == nullptr) fatalError("Out of memory");
    m_keys = static_cast<uint8_t*>(grown);
    while (m_keyCount < count) initKey(reinterpret_cast<SSplineKey*>(m_keys + m_keyCount++ * m_keySize));
  }
  if (count == 0) {
    free(m_keys);
    m_keys = nullptr;
    free(m_timeTable);
    m_timeTable = nullptr;
    m_timeTableCount = 0;
  }
}

// The null answer is relied on: script functions pass indices unchecked, and buildTimeTable
// recognises the last key by asking for the one after it.
SSplineKey* CSplinePath::getKey(int32_t index) {
  if (index < 0 || index >= m_keyCount) return nullptr;
  return reinterpret_cast<SSplineKey*>(m_keys + index * m_keySize);
}

const SSplineKey* CSplinePath::getKey(int32_t index) const {
  if (index < 0 || index >= m_keyCount) return nullptr;
  return reinterpret_cast<const SSplineKey*>(m_keys + index * m_keySize);
}

float CSplinePath::getKeyDuration(int32_t index) const {
  const SSplineKey* key = getKey(index);
  return key != nullptr ? key->duration : 0.0f;
}

// Start times and the time table keep their old values until buildSpline runs again; an index out
// of range is ignored.
void CSplinePath::setKeyDuration(int32_t index, float duration) {
  if (SSplineKey* key = getKey(index)) key->duration = duration;
}

// With duplicate names the lowest index wins; -1 means no match.
int32_t CSplinePath::findKeyByNameGraceful(const char* name) const {
  for (int32_t i = 0; i < m_keyCount; ++i) {
    // Key names are looked up as level designers typed them: case does not matter.
    if (getKey(i)->keyName == name) return i;
  }
  return -1;
}

// Same search, but a miss also raises a script error; -1 is still returned.
int32_t CSplinePath::findKeyByName(const char* name) {
  const int32_t index = findKeyByNameGraceful(name);
  if (index < 0) setNativeError("CSplinePath::findKeyByName - Key name not found", kMirtoNativeErrorCode);
  return index;
}

// ---------------------------------------------------------------- property text

bool CSplinePath::writeKeyProperties(int32_t index, CWriter* writer, String& error) {
  const SSplineKey* key = getKey(index);
  if (key == nullptr) return true;
  // The chain stops at the first failed write, so error describes that one. Start time,
  // quaternion, squad control point and segment are not written, since buildSpline derives them
  // from these values.
  return writer->writeString("keyName", key->keyName.c_str(), error) &&
         writer->writeVector("Position", key->position, error) &&
         writer->writeEulerAngles("Orient", key->orient, error) && writer->writeVector("tanIn", key->tanIn, error) &&
         writer->writeVector("tanOut", key->tanOut, error) && writer->writeFloat("easeIn", key->easeIn, error) &&
         writer->writeFloat("easeOut", key->easeOut, error) && writer->writeFloat("duration", key->duration, error) &&
         writer->writeInt("tangentMode", key->tangentMode, error) &&
         writer->writeBool("orientationFollowPath", key->orientationFollowPath != 0, error);
}

bool CSplinePath::writeProperties(CWriter* writer, String& error) {
  if (!CActor::writeProperties(writer, error)) return false;
  // KeyCount has to come before the key blocks: readUnknownBlock refuses a key whose index is not
  // below the current count.
  if (!writer->beginBlock("Keys", error) || !writer->writeInt("KeyCount", m_keyCount, error)) return false;
  for (int32_t i = 0; i < m_keyCount; ++i) {
    char tag[32];
    snprintf(tag, sizeof tag, "Key_%d", i);
    if (!writer->beginBlock(tag, error) || !writeKeyProperties(i, writer, error) || !writer->endBlock(error)) {
      return false;
    }
  }
  return writer->endBlock(error);
}

bool CSplinePath::readKeyProperty(int32_t index, const char* name, CReader* reader, String& error) {
  // Not checked for null; readUnknownBlock has already checked the index against m_keyCount.
  SSplineKey* key = getKey(index);
  if (strcmpNoCase(name, "keyName") == 0) return reader->readString(nullptr, key->keyName, error);
  if (strcmpNoCase(name, "position") == 0) return reader->readVector(nullptr, key->position, error);
  if (strcmpNoCase(name, "orient") == 0) return reader->readEulerAngles(nullptr, key->orient, false, error);
  if (strcmpNoCase(name, "tanIn") == 0) return reader->readVector(nullptr, key->tanIn, error);
  if (strcmpNoCase(name, "tanOut") == 0) return reader->readVector(nullptr, key->tanOut, error);
  if (strcmpNoCase(name, "easeIn") == 0) return reader->readFloat(nullptr, key->easeIn, error);
  if (strcmpNoCase(name, "easeOut") == 0) return reader->readFloat(nullptr, key->easeOut, error);
  if (strcmpNoCase(name, "duration") == 0) return reader->readFloat(nullptr, key->duration, error);
  if (strcmpNoCase(name, "tangentMode") == 0) return reader->readInt(name, key->tangentMode, error);
  if (strcmpNoCase(name, "orientationFollowPath") == 0) {
    bool follow = false;
    if (!reader->readBool(nullptr, follow, error)) return false;
    key->orientationFollowPath = follow ? 1 : 0;
    return true;
  }
  // Unknown properties are skipped rather than refused, so a key with additional entries still
  // loads.
  return reader->skipItem(error);
}

// Peeks at each item and lets the matching reader consume it, until the end of the key's block.
// Nested blocks are an error, unlike unknown properties.
bool CSplinePath::readKey(int32_t index, CReader* reader, String& error) {
  for (;;) {
    String tag;
    String itemError;
    const int32_t item = reader->peekItem(tag, itemError);
    if (item == ePropertyItem_BlockEnd) return reader->readBlockEnd(error);
    if (item == ePropertyItem_BlockStart) {
      error = "Unexpected sub-block";
      return false;
    }
    if (item != ePropertyItem_Property) {
      error = itemError.c_str()[0] != '\0' ? itemError : String("Unexpected end of key");
      return false;
    }
    if (!readKeyProperty(index, tag.c_str(), reader, error)) return false;
  }
}

// Handles the "Keys" block and hands other tags to the base class. Reading only fills the keys;
// the curve is built later, in setup. A key without a block of its own keeps the values it had,
// for a new key its defaults.
bool CSplinePath::readUnknownBlock(const char* tag, CReader* reader, String& error) {
  if (strcmpNoCase(tag, "Keys") != 0) return CActor::readUnknownBlock(tag, reader, error);
  if (!reader->readBlockStart(nullptr, error)) return false;
  for (;;) {
    String item;
    String itemError;
    const int32_t code = reader->peekItem(item, itemError);
    if (code == ePropertyItem_BlockEnd) return reader->readBlockEnd(error);
    if (code == ePropertyItem_Property) {
      if (strcmpNoCase(item.c_str(), "KeyCount") != 0) {
        if (!reader->skipItem(error)) return false;
        continue;
      }
      int32_t count = 0;
      if (!reader->readInt(item.c_str(), count, error)) return false;
      // Checked before setKeyCount, so that a damaged file cannot ask for an enormous block or a
      // negative count.
      if (count < 0 || count > kSplineMaxKeys) {
        error.sprintf("Invalid key count %d (0 to %d)", count, kSplineMaxKeys);
        return false;
      }
      setKeyCount(count);
      continue;
    }
    if (code != ePropertyItem_BlockStart) {
      error = itemError.c_str()[0] != '\0' ? itemError : String("Unexpected end of keys");
      return false;
    }
    int32_t index = 0;
    int32_t used = 0;
    // %n stores how many characters were read and does not count in sscanf's result. The character
    // at that place must be the terminator: "Key_12" stops at 6 and passes, "Key_3x" stops at 5 on
    // the x and is refused.
    if (sscanf(item.c_str(), "Key_%d%n", &index, &used) != 1 || item.c_str()[used] != '\0') {
      error.sprintf("Unknown block '%s'", item.c_str());
      return false;
    }
    if (index < 0 || index >= m_keyCount) {
      error.sprintf("Invalid key block '%s'", item.c_str());
      return false;
    }
    if (!reader->readBlockStart(nullptr, error)) return false;
    // The inner message needs its own string, because it is an argument of the sprintf that
    // overwrites error.
    String keyError;
    if (!readKey(index, reader, keyError)) {
      error.sprintf("Error reading key %d.  %s", index, keyError.c_str());
      return false;
    }
  }
}

// ---------------------------------------------------------------- building

bool CSplinePath::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  buildSpline();
  // Cleared after the base setup, so these flags end up off whatever it did with them.
  setFlags(getFlags() & ~(kActorFlagListedForView | kActorFlagCollidable | kActorFlagInActiveSet));
  return true;
}

// The order matters: positions are re-centred first, then one loop settles start times, rotations
// and tangents, and a second loop builds segments, which need the finished tangents of the
// following key. The time table comes last, since it measures the segments. warpKey runs this
// again on keys already built, so each step has to accept its own earlier results.
void CSplinePath::buildSpline() {
  if (m_keyCount == 0) return;

  // Re-centre on the first key, keeping the path's orientation.
  for (int32_t i = 0; i < m_keyCount; ++i) getKey(i)->position = bodyToWorld(getKey(i)->position);
  // The move sits between the two conversions: the keys go to world space with the old position
  // and come back with the new one, so they stay put in the world. Without rotation, an actor at x
  // = 10 with keys at 2 and 5 moves to 12 and its keys become 0 and 3.
  warpTo(getKey(0)->position, dirMat);
  CBoundingBox box;
  box.setEmpty();
  for (int32_t i = 0; i < m_keyCount; ++i) {
    SSplineKey* key = getKey(i);
    key->position = worldToBody(key->position);
    box.includePoint(key->position);
  }
  // The margin gives even a path of one key a box with some extent.
  box.expand(0.5f);
  setBounds(box);

  SSplineKey* first = getKey(0);
  SSplineKey* last = getKey(m_keyCount - 1);
  // Modes 4 and 5 take a direction from the neighbour on one side, which an end key may lack. Mode
  // 2 works there because the key itself stands in for the missing neighbour. The change is stored
  // in the key and is therefore written out as well.
  if (first->tangentMode == 4 || first->tangentMode == 5) first->tangentMode = 2;
  if (last->tangentMode == 4 || last->tangentMode == 5) last->tangentMode = 2;
  // A duration leads to the next key, and the last key has none; the total time is thus the last
  // key's start time.
  last->duration = 0.0f;

  float time = 0.0f;
  for (int32_t i = 0; i < m_keyCount; ++i) {
    SSplineKey* key = getKey(i);
    const SSplineKey* prev = getKey(i > 0 ? i - 1 : i);
    const SSplineKey* next = getKey(i + 1 < m_keyCount ? i + 1 : i);
    // The start time is the sum of the durations before the key: durations 2, 3, 0 give starts 0,
    // 2, 5.
    key->startTime = time;
    time += key->duration;
    CQuaternion::fromEulerAngles(key->rotation, key->orient);
    switch (key->tangentMode) {
      // One tangent serves both sides. It is taken from tanIn, except on the first key, where only
      // the outgoing side shapes the curve.
      case 1:
        if (i == 0) {
          key->tanIn = key->tanOut;
        } else {
          key->tanOut = key->tanIn;
        }
        break;
      // Half the way from the previous to the next key: neighbours at x = 0 and x = 10 give a
      // tangent of 5. At an end it is half the way to the one neighbour.
      case 2:
        key->tanIn = key->tanOut = (next->position - prev->position) * 0.5f;
        break;
      // Each side points straight at its neighbour, so the path may have a corner at this key.
      case 3:
        key->tanIn = key->position - prev->position;
        key->tanOut = next->position - key->position;
        break;
      // Arrives straight from the previous key and leaves in the same direction, keeping the
      // length set for tanOut: tanIn (3, 0, 0) and tanOut (0, 2, 0) give tanOut (2, 0, 0). If both
      // keys share a position there is no direction to take, and tanOut stays as it is.
      case 4: {
        key->tanIn = key->position - prev->position;
        if (key->tanIn.length() > 0.0f) {
          const float length = key->tanOut.length();
          key->tanOut = key->tanIn;
          key->tanOut.setLength(length);
        }
        break;
      }
      // The mirror image of mode 4: leaves straight towards the next key, and tanIn takes that
      // direction with its own length.
      case 5: {
        key->tanOut = next->position - key->position;
        if (key->tanOut.length() > 0.0f) {
          const float length = key->tanIn.length();
          key->tanIn = key->tanOut;
          key->tanIn.setLength(length);
        }
        break;
      }
      // Other modes keep both tangents as they were set.
      default:
        break;
    }
    CEulerAngles look;
    // The follow flag governs the segment that leaves a key, so a key with it looks along tanOut,
    // and the key that ends such a segment looks along tanIn. A tangent shorter than 0.001 gives
    // no usable direction. The z angle stays as set in either case.
    if (key->orientationFollowPath != 0 && key->tanOut.length() >= 0.001f) {
      deltaToOrient(look, key->tanOut);
      key->orient.x = look.x;
      key->orient.y = look.y;
    } else if (prev->orientationFollowPath != 0 && key->tanIn.length() >= 0.001f) {
      deltaToOrient(look, key->tanIn);
      key->orient.x = look.x;
      key->orient.y = look.y;
    }
  }
  // The outer side of an end key has no curve; it copies the inner side so that both tangents
  // agree.
  first->tanIn = first->tanOut;
  last->tanOut = last->tanIn;

  for (int32_t i = 0; i < m_keyCount; ++i) {
    SSplineKey* key = getKey(i);
    const SSplineKey* prev = getKey(i > 0 ? i - 1 : i);
    const SSplineKey* next = getKey(i + 1 < m_keyCount ? i + 1 : i);
    if (i + 1 < m_keyCount) {
      key->segment.setHermite(key->position, key->tanOut, next->tanIn, next->position);
    } else {
      // No curve starts at the last key, so its segment is a single point, which keeps drawing and
      // measuring valid for each key.
      key->segment.setBezier(key->position, key->position, key->position, key->position);
    }
    // Needs the neighbours' rotations, which the first loop has finished; an end key uses itself
    // as the missing neighbour.
    CQuaternion::squadControlPoint(key->rotationTangent, prev->rotation, key->rotation, next->rotation);
  }
  buildTimeTable();
}

// Samples each segment at equal steps of arc length and gives the samples equal steps of time, so
// that motion within a segment has a nearly constant speed. An entry pairs a time with a
// parameter: the key index plus the position on that key's curve, so 2.5 is the middle of the
// parameter range of segment 2. Both passes must take the same branches, or the second would not
// fit the block sized by the first.
void CSplinePath::buildTimeTable() {
  // Pass 0 counts the entries, pass 1 fills them.
  int32_t count = 0;
  for (int32_t pass = 0; pass < 2; ++pass) {
    int32_t n = 0;
    for (int32_t i = 0; i < m_keyCount; ++i) {
      const SSplineKey* key = getKey(i);
      const SSplineKey* next = getKey(i + 1);
      int32_t samples;
      if (next == nullptr) {
        samples = 1;
      } else if ((key->tangentMode == 3 || key->tangentMode == 5) && (next->tangentMode == 3 || next->tangentMode == 4)) {
        // Both tangents of this segment equal the line between its keys, which makes the curve
        // straight with parameter and distance in proportion. Interpolating between the two key
        // entries is then exact.
        samples = 1;
      } else {
        // About ten samples per second of duration, rounded up: 2 s gives ceil(20.1) = 21. The
        // added 0.1 makes a duration of 0 yield 1.
        samples = static_cast<int32_t>(std::ceil(key->duration * 10.0f + 0.1f));
        if (samples > kSplineMaxSamplesPerSegment) samples = kSplineMaxSamplesPerSegment;
        if (samples < 1) samples = 1;
      }
      const float length = key->segment.getLength(0.001f);
      // A segment this short gets no inner samples, only the entry at its key.
      if (length < 0.1f) samples = 1;
      if (pass == 1) m_timeTable[n] = {key->startTime, {0, 0, 0}, static_cast<float>(i)};
      ++n;
      if (samples <= 1) continue;
      CVector p0, p1, p2, p3;
      key->segment.getBezierPoints(p0, p1, p2, p3);
      for (int32_t k = 1; k < samples; ++k) {
        const float u = static_cast<float>(k) / static_cast<float>(samples);
        float parameter = 0.0f;
        // The tolerance is half a percent of one sample's length. A sample for which no parameter
        // is found is left out in both passes, and interpolation bridges the gap.
        if (!bezierParameterAtLength(p0, p1, p2, p3, u * length, parameter,
                                     length / static_cast<float>(samples) * 0.005f)) {
          continue;
        }
        if (pass == 1) {
          m_timeTable[n] = {key->startTime + key->duration * u, {0, 0, 0}, static_cast<float>(i) + parameter};
        }
        ++n;
      }
    }
    if (pass == 0) {
      count = n;
      free(m_timeTable);
      // One entry more than counted is allocated; m_timeTableCount does not include it.
      m_timeTable = static_cast<SSplineTimeEntry*>(malloc(sizeof(SSplineTimeEntry) * static_cast<size_t>(count + 1)));
      if (m_timeTable == nullptr) fatalError("Out of memory");
    }
  }
  m_timeTableCount = count;
}

// ---------------------------------------------------------------- evaluation

float CSplinePath::getTotalTime() const {
  if (m_keyCount == 0) return 0.0f;
  const SSplineKey* last = getKey(m_keyCount - 1);
  return last->startTime + last->duration;
}

// Looks up the table and interpolates between two entries. With entries (0, 0), (1, 0.4) and (2,
// 1), time 1.5 gives 0.4 + 0.5 x 0.6 = 0.7. Times outside the path are clamped to its ends, and
// the negated comparison sends NaN to 0 too.
float CSplinePath::timeToParam(float time) const {
  if (m_keyCount == 0 || m_timeTableCount == 0 || !(time > 0.0f)) return 0.0f;
  const SSplineTimeEntry& end = m_timeTable[m_timeTableCount - 1];
  if (time >= end.time) return end.parameter;
  int32_t lo = 0;
  int32_t hi = m_timeTableCount - 1;
  // Keeps entry lo at or before the time and entry hi after it; the checks above make this true at
  // the start.
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (m_timeTable[mid].time <= time) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const SSplineTimeEntry& a = m_timeTable[lo];
  const SSplineTimeEntry& b = m_timeTable[hi];
  const float span = b.time - a.time;
  if (!(span > 0.0f)) return a.parameter;
  return a.parameter + (time - a.time) / span * (b.parameter - a.parameter);
}

// The inverse of timeToParam over the same table: in its example, 0.7 leads back to 1.5.
float CSplinePath::paramToTime(float parameter) const {
  if (m_keyCount == 0 || m_timeTableCount == 0 || !(parameter > 0.0f)) return 0.0f;
  const SSplineTimeEntry& end = m_timeTable[m_timeTableCount - 1];
  if (parameter >= end.parameter) return end.time;
  int32_t lo = 0;
  int32_t hi = m_timeTableCount - 1;
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (m_timeTable[mid].parameter <= parameter) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const SSplineTimeEntry& a = m_timeTable[lo];
  const SSplineTimeEntry& b = m_timeTable[hi];
  if (parameter <= a.parameter) return a.time;
  if (parameter >= b.parameter) return b.time;
  const float f = (parameter - a.parameter) / (b.parameter - a.parameter);
  return f * b.time + (1.0f - f) * a.time;
}

namespace {

// The copy's startTime carries the time that was asked for, not the start of the key.
void copyKey(SSplineKey& out, const SSplineKey& key, float time) {
  out = key;
  out.startTime = time;
}

// The two middle values are the weights of the first and second key and add up to 1. Callers that
// do not need the details pass null.
void setInfo(SSplineSegmentInfo* info, float time, float t, int32_t first, int32_t second) {
  if (info == nullptr) return;
  *info = {time, 1.0f - t, t, first, second};
}

}  // namespace

// The result is in the path's body space; callers wanting world space apply keyToWorld. A path
// without keys yields a default key and leaves info untouched.
void CSplinePath::evaluate(float time, SSplineKey& out, SSplineSegmentInfo* info) const {
  if (m_keyCount == 0) {
    out = SSplineKey();
    return;
  }
  const float total = getTotalTime();
  const int32_t lastIndex = m_keyCount - 1;
  if (m_keyCount >= 2 && total > 0.0f) {
    if (loopType == kSplineLoopWrap) {
      // With a total of 5, time 12 becomes 2. Exactly 5 stays at the last key, and negative times
      // are not wrapped but end at the first key below.
      if (time > total) time -= std::floor(time / total) * total;
    } else if (loopType == kSplineLoopPingPong) {
      if (time > total) {
        const float passes = std::floor(time / total);
        const float rest = time - passes * total;
        // Odd passes run backwards: with a total of 5, time 7 is one pass plus 2 and gives 3,
        // while time 12 is two passes plus 2 and gives 2.
        time = std::fmod(passes, 2.0f) != 0.0f ? total - rest : rest;
      }
    } else if (time >= total) {
      copyKey(out, *getKey(lastIndex), time);
      setInfo(info, total, 0.0f, lastIndex, lastIndex);
      return;
    }
  }
  if (!(time > 0.0f)) {
    copyKey(out, *getKey(0), time);
    setInfo(info, 0.0f, 0.0f, 0, 0);
    return;
  }
  const float parameter = timeToParam(time);
  const int32_t i = static_cast<int32_t>(parameter);
  const int32_t j = i + 1 < m_keyCount ? i + 1 : i;
  // Also catches a path with a single key, where no segment exists to interpolate on.
  if (i >= lastIndex) {
    copyKey(out, *getKey(lastIndex), time);
    setInfo(info, time, 0.0f, lastIndex, lastIndex);
    return;
  }
  const SSplineKey& ki = *getKey(i);
  const SSplineKey& kj = *getKey(j);
  // Guards the division by the duration below.
  if (!(ki.duration > 0.0f)) {
    copyKey(out, ki, time);
    setInfo(info, time, 0.0f, i, i);
    return;
  }

  // Starts as a copy of the segment's first key, so fields that are not interpolated, such as the
  // name, come from it.
  out = ki;
  // Two fractions are in use: u is the place on the curve, corrected for arc length by the table,
  // and t is the share of the duration that has passed. Position and tangent use u, orientation
  // and easing use t. For a start of 2, a duration of 4 and time 3, t is 0.25 whatever u is.
  const float u = parameter - static_cast<float>(i);
  out.position = ki.segment.evaluate(u);
  out.tanIn = out.tanOut = ki.segment.getTangent(u);
  const float t = (time - ki.startTime) / ki.duration;

  const bool smoothI = ki.tangentMode == 1 || ki.tangentMode == 2;
  const bool smoothJ = kj.tangentMode == 1 || kj.tangentMode == 2;
  // The four-key blends look one key beyond the segment only across a key of mode 1 or 2. At other
  // keys and at the ends the near key is repeated, so the segment beyond has no influence.
  const SSplineKey& ka = *getKey(i == 0 || !smoothI ? i : i - 1);
  const SSplineKey& kb = *getKey(j == lastIndex || !smoothJ ? j : j + 1);
  CSplineWeights weights;
  weights.setCardinal(t, 0.0f);
  // wrapPi makes the angle turn the short way: from 3.0 to -3.0 the step is about +0.28, not -6.
  auto linearAngle = [t](float a, float b) { return a + wrapPi(b - a) * t; };
  if (ki.orientationFollowPath != 0) {
    CEulerAngles look;
    deltaToOrient(look, out.tanOut);
    out.orient.x = look.x;
    out.orient.y = look.y;
    // The tangent fixes x and y, so only z is left to blend: over four keys for the two smooth
    // settings, otherwise straight between two.
    if (orientInterpolation == kSplineOrientCatmullRom || orientInterpolation == kSplineOrientSquad) {
      out.orient.z = weights.blendAngles(ka.orient.z, ki.orient.z, kj.orient.z, kb.orient.z);
    } else {
      out.orient.z = linearAngle(ki.orient.z, kj.orient.z);
    }
  } else if (orientInterpolation == kSplineOrientLinear) {
    out.orient = CEulerAngles(linearAngle(ki.orient.x, kj.orient.x), linearAngle(ki.orient.y, kj.orient.y),
                              linearAngle(ki.orient.z, kj.orient.z));
  } else if (orientInterpolation == kSplineOrientSlerp) {
    CQuaternion q;
    CQuaternion::slerp(q, ki.rotation, kj.rotation, t);
    CQuaternion::toEulerAngles(out.orient, q);
  } else if (orientInterpolation == kSplineOrientSquad) {
    CQuaternion q;
    CQuaternion::squad(q, ki.rotation, kj.rotation, ki.rotationTangent, kj.rotationTangent, t);
    CQuaternion::toEulerAngles(out.orient, q);
  } else {
    out.orient = CEulerAngles(weights.blendAngles(ka.orient.x, ki.orient.x, kj.orient.x, kb.orient.x),
                              weights.blendAngles(ka.orient.y, ki.orient.y, kj.orient.y, kb.orient.y),
                              weights.blendAngles(ka.orient.z, ki.orient.z, kj.orient.z, kb.orient.z));
  }
  // Runs from this key's easeOut at t = 0 to the negated easeIn of the next at t = 1. With 1 and
  // -0.5, halfway gives 0.75, and easeIn becomes -0.75.
  out.easeOut = ki.easeOut * (1.0f - t) - kj.easeIn * t;
  out.easeIn = -out.easeOut;
  out.orientationFollowPath = ki.orientationFollowPath;
  out.startTime = time;
  setInfo(info, time, t, i, j);
}

// Converts in place, so a key must pass through it once only. Tangents are directions and are
// rotated without being moved. The orientations are combined as matrices, because Euler angles of
// two rotations cannot simply be added.
void CSplinePath::keyToWorld(SSplineKey& key) const {
  key.position = bodyToWorld(key.position);
  key.tanIn = bodyToInertial(key.tanIn);
  key.tanOut = bodyToInertial(key.tanOut);
  CXform local;
  local.setPosEuler(CVector(0, 0, 0), key.orient);
  CXform actor;
  actor.setPosMatrix(CVector(0, 0, 0), dirMat);
  CXform world;
  local.multiply(world, actor);
  world.getEulerAngles(key.orient);
}

CVector CSplinePath::getWorldPosAtTime(float time) const {
  SSplineKey key;
  evaluate(time, key, nullptr);
  keyToWorld(key);
  return key.position;
}

// A difference quotient over 0.05 s; 20 is 1 / 0.05, so a move of 0.5 gives 10 per second. With
// forward false the second point lies earlier, and the result points back along the path.
CVector CSplinePath::getVelocityAtTime(float time, bool forward) const {
  const CVector here = getWorldPosAtTime(time);
  const CVector there = getWorldPosAtTime(forward ? time + 0.05f : time - 0.05f);
  return (there - here) * 20.0f;
}

// bestDistanceSquared is the distance to beat, shared by successive calls. A negative parameter
// means that this curve had nothing nearer; time is then left alone. The last key has no segment
// to search.
bool CSplinePath::searchSegment(int32_t i, const CVector& local, float& bestDistanceSquared, float& time) const {
  const SSplineKey* key = getKey(i);
  if (key == nullptr || i + 1 >= m_keyCount) return false;
  CVector p0, p1, p2, p3;
  key->segment.getBezierPoints(p0, p1, p2, p3);
  const float parameter = closestPointOnCurve(key->segment, local, bestDistanceSquared, p0, p1, p2, p3, 0.0f, 1.0f);
  if (parameter < 0.0f) return false;
  time = paramToTime(static_cast<float>(i) + parameter);
  return true;
}

// The hints speed up repeated searches, for instance for a moving point: they supply the starting
// estimate and receive the result. They do not limit the search, since the other segments are
// still tested against the best distance.
float CSplinePath::findClosestTimeToPoint(const CVector& point, int32_t* segmentHint, float* timeHint) const {
  if (m_keyCount == 0) return 0.0f;
  const CVector local = worldToBody(point);
  int32_t segment;
  float time;
  if (segmentHint != nullptr && timeHint != nullptr && *segmentHint >= 0 && *segmentHint < m_keyCount &&
      *timeHint > 0.0f) {
    segment = *segmentHint;
    time = *timeHint;
  } else {
    // Without usable hints the nearest key gives the first estimate.
    segment = 0;
    float nearest = (getKey(0)->position - local).lengthSquared();
    for (int32_t i = 1; i < m_keyCount; ++i) {
      const float d = (getKey(i)->position - local).lengthSquared();
      if (d < nearest) {
        nearest = d;
        segment = i;
      }
    }
    time = getKey(segment)->startTime;
  }
  // Start from the estimate's own distance so that only nearer curve points win.
  SSplineKey estimate;
  evaluate(time, estimate, nullptr);
  float best = (estimate.position - local).lengthSquared();
  int32_t bestSegment = segment;
  if (searchSegment(segment, local, best, time)) bestSegment = segment;
  for (int32_t i = 0; i + 1 < m_keyCount; ++i) {
    if (i == segment) continue;
    CVector p0, p1, p2, p3;
    getKey(i)->segment.getBezierPoints(p0, p1, p2, p3);
    CBoundingBox box;
    box.setPoint(p0);
    box.includePoint(p1);
    box.includePoint(p2);
    box.includePoint(p3);
    // A Bezier curve stays within the hull of its four control points, so it cannot come nearer
    // than their box. Segments that cannot beat the best distance are skipped without the costly
    // search.
    if (!(box.distanceSquaredTo(local) < best)) continue;
    if (searchSegment(i, local, best, time)) bestSegment = i;
  }
  if (segmentHint != nullptr) *segmentHint = bestSegment;
  if (timeHint != nullptr) *timeHint = time;
  return time;
}

void CSplinePath::warpKey(int32_t index, const CVector& position, const CEulerAngles& orient) {
  SSplineKey* key = getKey(index);
  if (key == nullptr) return;
  // Saved first, because buildSpline moves the actor onto key 0 and moveRestingActors needs the
  // frame from before.
  const CVector oldPosition = getPosition();
  const CMatrix oldRotation = dirMat;
  key->position = worldToBody(position);
  CXform world;
  world.setPosEuler(CVector(0, 0, 0), orient);
  CXform toLocal;
  // The reverse of keyToWorld's orientation step: the world rotation times the inverse of the
  // actor's gives the key's own.
  toLocal.setInversePosMatrix(CVector(0, 0, 0), dirMat);
  CXform local;
  world.multiply(local, toLocal);
  local.getEulerAngles(key->orient);
  buildSpline();
  moveRestingActors(oldPosition, oldRotation);
}

// ---------------------------------------------------------------- drawing

bool CSplinePath::isDrawnInDisplayList() { return false; }

uint32_t CSplinePath::getKeyMarkerColor(int32_t index) { return keyMarkerColor; }

int32_t CSplinePath::addToDisplayList(IDisplayList* list) {
  if (!isDrawnInDisplayList()) return 0;
  return addBoundsToDisplayList(list, 0, 0, nullptr, false);
}

void CSplinePath::drawGizmo(void* renderContext, void* userData) { debugDraw(); }

void CSplinePath::debugDraw() {
  if (m_keyCount == 0) return;
  // Lines get three quarters of the colour's alpha, 255 becoming 191. An alpha of 0 turns off the
  // markers as well as the lines.
  const uint32_t alpha = (splineColor >> 24) * 3 / 4;
  if (alpha == 0) return;
  const uint32_t lineColour = (alpha << 24) | (splineColor & 0x00FFFFFF);
  IGameServices& services = gameServices();
  CXform frame;
  getTransform(frame);
  for (int32_t i = 0; i < m_keyCount; ++i) services.drawDebugCurve(getKey(i)->segment, frame, lineColour);
  if (!(keyMarkerSize > 0.0f)) return;
  for (int32_t i = 0; i < m_keyCount; ++i) {
    // A copy, since keyToWorld changes its argument and the stored key must stay in body space.
    SSplineKey key = *getKey(i);
    keyToWorld(key);
    services.drawDebugCone(key.position, key.orient, keyMarkerSize, getKeyMarkerColor(i));
  }
}

// ---------------------------------------------------------------- script methods

namespace {

// Argument blocks: the result slot when the method answers, the path, then
// the parameters (Vectors 12 bytes).
CSplinePath* pathOf(CMirtoArgs& args, int32_t offset, const char* method) {
  // A null reference or an actor of another class raises a script error and answers null.
  // Functions with a result therefore write their default answer before calling this.
  CSplinePath* path = asSplinePath(getActorFromScriptRef(args.getRaw(offset)));
  if (path == nullptr) setNullObjectError("CSplinePath", method);
  return path;
}

void nativeGetKeyName(CMirtoArgs& args) {
  args.setString(0, "");
  if (CSplinePath* path = pathOf(args, 4, "getKeyName")) {
    // A key index out of range leaves the empty string in place and raises no error.
    if (const SSplineKey* key = path->getKey(args.getInt(8))) args.setString(0, key->keyName);
  }
}

void nativeFindKeyByName(CMirtoArgs& args) {
  args.setInt(0, -1);
  if (CSplinePath* path = pathOf(args, 4, "findKeyByName")) args.setInt(0, path->findKeyByName(args.getString(8)));
}

void nativeFindKeyByNameGraceful(CMirtoArgs& args) {
  args.setInt(0, -1);
  if (CSplinePath* path = pathOf(args, 4, "findKeyByNameGraceful")) {
    args.setInt(0, path->findKeyByNameGraceful(args.getString(8)));
  }
}

void nativeWarpKey(CMirtoArgs& args) {
  if (CSplinePath* path = pathOf(args, 0, "mirto_warpKey")) {
    // The position takes bytes 8 to 19, so the orientation starts at 20.
    const CVector orient = args.getVector(20);
    path->warpKey(args.getInt(4), args.getVector(8), CEulerAngles(orient.x, orient.y, orient.z));
  }
}

void nativeWarpKeyToActor(CMirtoArgs& args) {
  if (CSplinePath* path = pathOf(args, 0, "warpKeyToActor")) {
    // Without a target actor the key stays where it is, with no error.
    if (CActorBase* actor = getActorFromScriptRef(args.getRaw(8))) {
      path->warpKey(args.getInt(4), actor->getPosition(), actor->getOrient());
    }
  }
}

void nativeGetTotalTime(CMirtoArgs& args) {
  args.setFloat(0, 0.0f);
  if (CSplinePath* path = pathOf(args, 4, "getTotalTime")) args.setFloat(0, path->getTotalTime());
}

void nativeFindClosestTimeToPoint(CMirtoArgs& args) {
  args.setFloat(0, 0.0f);
  if (CSplinePath* path = pathOf(args, 4, "mirto_findClosestTimeToPoint")) {
    args.setFloat(0, path->findClosestTimeToPoint(args.getVector(8)));
  }
}

}  // namespace

void CSplinePath::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassSize(s_classType, sizeof(CSplinePath));
  // The members are bound once, so calling this again does not add them twice.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CSplinePath prototype;
    TEntityMemberBinder<CSplinePath> binder(s_classType, prototype);
    binder.add<eEntityMember_Hex>("Spline Color", "renderLineColor", &CSplinePath::splineColor);
    binder.add<eEntityMember_Int>("Loop Type", "loopType", &CSplinePath::loopType);
    binder.add<eEntityMember_Int>("Orient Interpolation", "orientInterpolation", &CSplinePath::orientInterpolation);
  }
  MirtoVirtualMachine::declareClass("CSplinePath", "CActor", -1);
  using VM = MirtoVirtualMachine;
  // The signatures have to agree with the offsets read above: with a result, the path is at 4 and
  // parameters start at 8; for void, they are at 0 and 4.
  VM::declareNative("CSplinePath", "string getKeyName(int key)", nativeGetKeyName);
  VM::declareNative("CSplinePath", "int findKeyByName(string keyName)", nativeFindKeyByName);
  VM::declareNative("CSplinePath", "int findKeyByNameGraceful(string keyName)", nativeFindKeyByNameGraceful);
  VM::declareNative("CSplinePath", "void warpKey(int whichKey, Vector newPos, Vector newOrient)", nativeWarpKey);
  VM::declareNative("CSplinePath", "void warpKeyToActor(int whichKey, @CActor destActor)", nativeWarpKeyToActor);
  VM::declareNative("CSplinePath", "float getTotalTime()", nativeGetTotalTime);
  VM::declareNative("CSplinePath", "float findClosestTimeToPoint(Vector wSearchPos)", nativeFindClosestTimeToPoint);
}

// The cast relies on entityDynamicCast checking the class by its name hash; pathOf treats a null
// answer as a wrong object.
CSplinePath* asSplinePath(CActorBase* actor) {
  return static_cast<CSplinePath*>(entityDynamicCast(actor, CSplinePath::s_classType.getNameHash()));
}
