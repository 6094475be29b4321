/*
 * Manages the storage one running effect holds: frame states and code inputs taken from the
 * effects heap. Releasing frees that storage, while resetting only overwrites the fields, so a
 * record in use must be released before it is reset.
 */
#include "effects/effect_instance.h"

#include "effects/effect.h"
#include "effects/effects_heap.h"
#include "effects/ref_frame.h"

bool CInstanceFrameStates::create(int32_t count) {
  release();
  if (count < 0 || count > kMaxEffectFrames) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto* state = static_cast<SRefFrameState*>(effectsAlloc(static_cast<int32_t>(sizeof(SRefFrameState))));
    if (state == nullptr) {
      // Lets release free just the records already taken: if the fourth allocation fails, i is 3
      // and slots 0 to 2 are freed.
      m_count = i;
      release();
      return false;
    }
    state->clear();
    m_states[i] = state;
  }
  m_count = count;
  return true;
}

void CInstanceFrameStates::release() {
  for (int32_t i = 0; i < m_count; ++i) {
    effectsFree(m_states[i]);
    m_states[i] = nullptr;
  }
  m_count = 0;
}

SRefFrameState* CInstanceFrameStates::getState(int32_t index) const {
  if (index < 0) return getBuiltinFrameState(index);
  return index < m_count ? m_states[index] : nullptr;
}

int32_t CInstanceFrameStates::getMemorySize() const {
  return m_count * static_cast<int32_t>(sizeof(SRefFrameState));
}

void CEffectInstance::reset() {
  serial = 0;
  group = 0;
  effect = nullptr;
  for (void*& p : moduleData) p = nullptr;
  position.clear();
  orientation.identity();
  state = eEffectState_Inactive;
  frames.forget();
  attachMode = eEffectAttach_None;
  attachTarget = nullptr;
  attachSecond = nullptr;
  attachOwnerMatrix = nullptr;
  attachBone = -1;
  attachTag[0] = '\0';
  age = 0.0f;
  duration = 0.0f;
  bounds.setEmpty();
  codeInputs = nullptr;
}

void CEffectInstance::release() {
  serial = 0;
  // The effect pointer is still needed here to reach the modules, and it stays set afterwards
  // until reset.
  if (effect != nullptr) effect->releaseInstanceRecord(*this);
  effectsFree(codeInputs);
  codeInputs = nullptr;
  frames.release();
}

SCodeInputEntry* findCodeInput(const CEffectInstance* instance, const CPyrolumeVariable* variable) {
  // The array carries no length, so the effect must be present to supply it. A count of -1, the
  // value before caching, skips the loop and gives null.
  if (instance->codeInputs == nullptr || instance->effect == nullptr) return nullptr;
  const int32_t count = instance->effect->getCodeInputCount();
  for (int32_t i = 0; i < count; ++i) {
    if (instance->codeInputs[i].variable == variable) return &instance->codeInputs[i];
  }
  return nullptr;
}
