// CActorBase: the 128-byte saved state.
//
// Layout (little-endian, field by field):
//   0   4  createStatus
//   4  12  position (three f32)
//  16  12  orientation (three f32, radians)
//  28  32  attach parent's name, zero-terminated, zero-padded
//  60  32  attach tag name
//  92  32  name of the actor rested on
// 124   4  rest part (i32)
// Names longer than 31 characters are cut; names read back are terminated at
// their last byte whatever the stream held.

#include <cmath>
#include <cstring>

#include "actors/actor_base.h"
#include "actors/actor_host.h"
#include "base/core/fatal_error.h"
#include "base/io/stream.h"

namespace {

constexpr int32_t kStateNameSize = 32;
static_assert(4 + 12 + 12 + 3 * kStateNameSize + 4 == kActorBaseStateSize, "the saved state is 128 bytes");

void putWord(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t getWord(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

void putFloat(uint8_t* out, float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  putWord(out, bits);
}

float getFloat(const uint8_t* in) {
  const uint32_t bits = getWord(in);
  float value;
  memcpy(&value, &bits, 4);
  return value;
}

void putName(uint8_t* out, const char* name) {
  memset(out, 0, kStateNameSize);
  if (name == nullptr) return;
  const size_t length = strnlen(name, kStateNameSize - 1);
  memcpy(out, name, length);
}

bool readExactly(CInStream* input, uint8_t* buffer, int32_t count) { return input->read(buffer, count) == count; }

}  // namespace

int32_t CActorBase::getStateSize() { return kActorBaseStateSize; }

bool CActorBase::saveState(COutStream* output) {
  uint8_t state[kActorBaseStateSize];
  putWord(state, static_cast<uint32_t>(m_createStatus));
  putFloat(state + 4, m_pos.x);
  putFloat(state + 8, m_pos.y);
  putFloat(state + 12, m_pos.z);
  putFloat(state + 16, m_orient.x);
  putFloat(state + 20, m_orient.y);
  putFloat(state + 24, m_orient.z);
  putName(state + 28, m_attachParent != nullptr ? m_attachParent->getName() : "");
  putName(state + 60, m_attachTagName.c_str());
  putName(state + 92, m_restingOn != nullptr ? m_restingOn->getName() : "");
  putWord(state + 124, static_cast<uint32_t>(m_restPart));
  return output->write(state, kActorBaseStateSize) == kActorBaseStateSize;
}

bool CActorBase::loadState(CInStream* input, String& error) {
  uint8_t word[4];
  if (!readExactly(input, word, 4)) {
    error = "CActorBase::loadState - error reading ct";
    return false;
  }
  setEnabled(static_cast<int32_t>(getWord(word)) == kActorCreated);

  uint8_t vector[12];
  if (!readExactly(input, vector, 12)) {
    error = "CActorBase::loadState - error reading p";
    return false;
  }
  const CVector position(getFloat(vector), getFloat(vector + 4), getFloat(vector + 8));
  if (!readExactly(input, vector, 12)) {
    error = "CActorBase::loadState - error reading o";
    return false;
  }
  const CEulerAngles angles(getFloat(vector), getFloat(vector + 4), getFloat(vector + 8));
  // Outside data: a placement a move would stop on is refused here.
  if (!isValidWorldPosition(position)) {
    error = "CActorBase::loadState - invalid p";
    return false;
  }
  if (!std::isfinite(angles.x) || !std::isfinite(angles.y) || !std::isfinite(angles.z)) {
    error = "CActorBase::loadState - invalid o";
    return false;
  }
  moveToEuler(&position, &angles);

  char parentName[kStateNameSize];
  char tagName[kStateNameSize];
  if (!readExactly(input, reinterpret_cast<uint8_t*>(parentName), kStateNameSize)) {
    error = "CActorBase::loadState - error reading attachParentName";
    return false;
  }
  if (!readExactly(input, reinterpret_cast<uint8_t*>(tagName), kStateNameSize)) {
    error = "CActorBase::loadState - error reading attachedToTagName";
    return false;
  }
  // A saved state is outside data: its names need not be terminated.
  parentName[kStateNameSize - 1] = '\0';
  tagName[kStateNameSize - 1] = '\0';
  if (parentName[0] != '\0' && m_attachParent == nullptr) {
    CActorBase* parent = actorHost().findActorByName(parentName);
    if (parent == nullptr) {
      FATAL_ERROR("Unable to find actor %s to attach to actor %s\n", parentName, m_name);
      return false;
    }
    // The attach tree is no cycle: a state naming this actor, or one attached
    // below it, as its parent is refused like any other bad state.
    for (CActorBase* above = parent; above != nullptr; above = above->getAttachParent()) {
      if (above == this) {
        error = "CActorBase::loadState - attachParentName names the actor or one attached to it";
        return false;
      }
    }
    if (tagName[0] != '\0') {
      attachActorToTag(parent, this, tagName, false);
    } else {
      parent->attachActor(this);
    }
  }

  char restingOnName[kStateNameSize];
  if (!readExactly(input, reinterpret_cast<uint8_t*>(restingOnName), kStateNameSize)) {
    error = "CActorBase::loadState - error reading restingOnActorName";
    return false;
  }
  restingOnName[kStateNameSize - 1] = '\0';
  if (!readExactly(input, word, 4)) {
    error = "CActorBase::loadState - error reading restPart";
    return false;
  }
  const int32_t restPart = static_cast<int32_t>(getWord(word));
  if (restingOnName[0] != '\0' && m_restingOn == nullptr) {
    CActorBase* support = actorHost().findActorByName(restingOnName);
    if (support == nullptr) {
      FATAL_ERROR("Unable to find actor %s to rest actor %s on\n", restingOnName, m_name);
      return false;
    }
    restOn(support, restPart);
  }
  return true;
}
