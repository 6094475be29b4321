/*
 * Loads, owns and computes the coordinate frames of an effect. Loading goes through
 * CRefFrameArray::read, which creates every frame object before it reads any fields, since a
 * parent may stand later in the array, and then refuses parent cycles. At run time
 * CRefFrameArray::update hands each frame its state in one instance, and the frame fills toWorld
 * and toLocal from its parents' states and its variables. Frame objects keep no per-instance
 * results, so one array can serve many instances. Built-in frames have a null array pointer, which
 * sends state lookups to the shared states.
 */
#include "effects/ref_frame.h"

#include <new>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/math/matrix.h"
#include "base/math/xform.h"
#include "base/text/property_reader.h"
#include "effects/effect.h"
#include "effects/effect_file.h"
#include "effects/effect_instance.h"
#include "effects/variable.h"

namespace {

class CPyxWorldFrame final : public CPyrolumeRefFrame {
 public:
  void update(float, SRefFrameState& state) override {
    state.toWorld.setIdentity();
    state.toLocal.setIdentity();
  }
  int32_t getType() const override { return eRefFrame_World; }
  int32_t getMemorySize() const override { return sizeof(*this); }
};

class CPyxScreenFrame final : public CPyrolumeRefFrame {
 public:
  int32_t getType() const override { return eRefFrame_Screen; }
  int32_t getMemorySize() const override { return sizeof(*this); }
};

class CPyxVelocityFrame final : public CPyrolumeRefFrame {
 public:
  int32_t getType() const override { return eRefFrame_Velocity; }
  int32_t getMemorySize() const override { return sizeof(*this); }
};

class CPyxFaceCameraFrame final : public CPyrolumeRefFrame {
 public:
  int32_t getType() const override { return eRefFrame_FaceCamera; }
  int32_t getMemorySize() const override { return sizeof(*this); }
};

// The array pointer of these four stays null, and that is the mark of a built-in frame for
// getFrameState and hasParentCycle. Their indices are filled in by the SBuiltinStates constructor,
// so outside code gets them through getWorldFrame and its siblings.
CPyxWorldFrame g_worldFrame;
CPyxScreenFrame g_screenFrame;
CPyxVelocityFrame g_velocityFrame;
CPyxFaceCameraFrame g_faceCameraFrame;

struct SBuiltinStates {
  SRefFrameState world;
  SRefFrameState screen;
  SRefFrameState velocity;
  SRefFrameState faceCamera;

  // Sets the frames' negative indices as well as the states. getFrameState passes frame->index to
  // getBuiltinFrameState, and the default index 0 would give a null state there.
  SBuiltinStates() {
    world.clear();
    screen.clear();
    velocity.clear();
    faceCamera.clear();
    g_worldFrame.index = eFrameIndex_World;
    g_screenFrame.index = eFrameIndex_Screen;
    g_velocityFrame.index = eFrameIndex_Velocity;
    g_faceCameraFrame.index = eFrameIndex_FaceCamera;
  }
};

SBuiltinStates& builtinStates() {
  static SBuiltinStates states;
  return states;
}

// Reads a parent index; it must select a frame (built-ins allowed, -3 not).
bool readParent(CRefFrameArray* array, int32_t self, const char* key, CReader& reader, CPyrolumeRefFrame*& out,
                String& error) {
  int32_t index = 0;
  if (!reader.readInt(key, index, error)) return false;
  // All slots are filled by the time fields are read, so null means a bad index: with 5 frames, 4
  // passes and 5 fails. The parent may not have read its own fields yet, or may be this very
  // frame; cycles are looked for only after all frames are read.
  out = array->getFrame(index);
  if (out == nullptr) {
    error.sprintf("Frame %d: %s %d selects no frame", self, key, index);
    return false;
  }
  return true;
}

CEffect* ownerOf(const CPyrolumeRefFrame* frame) { return frame->array != nullptr ? frame->array->owner : nullptr; }

// Takes only the rotation of the parent's toWorld and drops its position, which lets a Child frame
// combine two different parents. The parent's state is used as it stands, so it reflects the
// current time only if the parent was updated first.
void orientationAfterParent(CMatrix& out, const CPyrolumeRefFrame* parent, const COrientBase* orientation,
                            float time, const CEffectInstance* instance) {
  CMatrix parentRotation;
  getFrameState(*instance, parent)->toWorld.getMatrix(parentRotation);
  CMatrix r;
  orientation->evaluateMatrix(r, time, instance);
  multiplyMatrix3(out, parentRotation, r);
}

}  // namespace

// The Effect, Child and Orient updates dereference instance, so a cleared state needs its instance
// set before one of them receives it.
void SRefFrameState::clear() {
  toWorld.setIdentity();
  toLocal.setIdentity();
  instance = nullptr;
}

// The comma operator runs builtinStates() first for its side effect, so the frame has its index
// before the caller sees it, then yields the address.
CPyrolumeRefFrame* getWorldFrame() { return builtinStates(), &g_worldFrame; }
CPyrolumeRefFrame* getScreenFrame() { return builtinStates(), &g_screenFrame; }
CPyrolumeRefFrame* getVelocityFrame() { return builtinStates(), &g_velocityFrame; }
CPyrolumeRefFrame* getFaceCameraFrame() { return builtinStates(), &g_faceCameraFrame; }

SRefFrameState* getBuiltinFrameState(int32_t index) {
  SBuiltinStates& s = builtinStates();
  switch (index) {
    case eFrameIndex_World:
      return &s.world;
    case eFrameIndex_Screen:
      return &s.screen;
    case eFrameIndex_Velocity:
      return &s.velocity;
    case eFrameIndex_FaceCamera:
      return &s.faceCamera;
    default:
      return nullptr;
  }
}

// Both directions are set from the same input so that they stay inverses. Instance frames already
// computed under Screen keep their old values until their next update.
void setEffectsViewPoint(const CVector& position, const CEulerAngles& angles) {
  SRefFrameState& s = builtinStates().screen;
  s.toWorld.setPosEuler(position, angles);
  s.toLocal.setInversePosEuler(position, angles);
}

// The state is found by index alone, so a frame from an array must belong to the effect this
// instance runs; a frame of another effect would select an unrelated state.
SRefFrameState* getFrameState(const CEffectInstance& instance, const CPyrolumeRefFrame* frame) {
  if (frame->array == nullptr) return getBuiltinFrameState(frame->index);
  return instance.frames.getState(frame->index);
}

// ---- Effect, Child and Orient frames ---------------------------------------

void CPyxEffectFrame::update(float, SRefFrameState& state) {
  const CEffectInstance* instance = state.instance;
  state.toWorld.setPosMatrix(instance->position, instance->orientation);
  state.toLocal.setInversePosMatrix(instance->position, instance->orientation);
}

// The offset turns with the position parent's axes and is not affected by the orientation parent.
// With an unrotated position parent at (10, 0, 0) and a position of (0, 0, 5), the frame lands at
// (10, 0, 5).
void CPyxChildFrame::update(float time, SRefFrameState& state) {
  const CEffectInstance* instance = state.instance;
  CMatrix orient;
  orientationAfterParent(orient, orientParent, orientation, time, instance);
  CVector p;
  position->evaluate(p, time, instance);
  CVector world;
  CXform::transformPoint(world, p, getFrameState(*instance, positionParent)->toWorld);
  state.toWorld.setPosMatrix(world, orient);
  state.toLocal.setInversePosMatrix(world, orient);
}

// The two parents are tested separately because one frame can fill both roles; returning after the
// first match would leave the other pointer on the old frame.
bool CPyxChildFrame::replaceFrame(CPyrolumeRefFrame* from, CPyrolumeRefFrame* to) {
  bool changed = false;
  if (positionParent == from) {
    positionParent = to;
    changed = true;
  }
  if (orientParent == from) {
    orientParent = to;
    changed = true;
  }
  return changed;
}

// The chain stops at the first failure and leaves the remaining pointers null, so a frame whose
// read failed must not be updated.
bool CPyxChildFrame::read(CReader& reader, String& error) {
  return readParent(array, index, "posParentFrameIndex", reader, positionParent, error) &&
         readParent(array, index, "orientParentFrameIndex", reader, orientParent, error) &&
         readVectorReference(ownerOf(this), "position", reader, position, error) &&
         readOrientReference(ownerOf(this), "orientation", reader, orientation, error);
}

// The recursion ends at Effect and built-in frames, which inherit the base version that returns
// false. It relies on non-null parents without a cycle; replaceFrame does not check for one, so
// whoever changes parents has to keep that rule.
bool CPyxChildFrame::dependsOn(const CPyrolumeRefFrame* frame) const {
  return positionParent == frame || orientParent == frame || positionParent->dependsOn(frame) ||
         orientParent->dependsOn(frame);
}

// The zero built-ins replace the variable instead of null because update evaluates both pointers
// without a test.
void CPyxChildFrame::forgetVariable(const CPyrolumeVariable* variable) {
  if (position == variable) position = builtinZeroVector();
  if (orientation == variable) orientation = builtinZeroOrient();
}

void CPyxOrientFrame::update(float time, SRefFrameState& state) {
  CMatrix orient;
  orientationAfterParent(orient, orientParent, orientation, time, state.instance);
  // The parent's position has no influence: under a parent at (10, 0, 0) the origin is still (0,
  // 0, 0).
  const CVector origin(0.0f, 0.0f, 0.0f);
  state.toWorld.setPosMatrix(origin, orient);
  state.toLocal.setInversePosMatrix(origin, orient);
}

bool CPyxOrientFrame::replaceFrame(CPyrolumeRefFrame* from, CPyrolumeRefFrame* to) {
  if (orientParent != from) return false;
  orientParent = to;
  return true;
}

bool CPyxOrientFrame::read(CReader& reader, String& error) {
  // The same flag goes by a different key from version 22 on; either key fills
  // allowPerParticleParents.
  const char* flagKey = getEffectFileVersion() >= 22 ? "allowPerParticleParents" : "allowVelocityFrame";
  return readParent(array, index, "orientParentFrameIndex", reader, orientParent, error) &&
         readOrientReference(ownerOf(this), "orientation", reader, orientation, error) &&
         reader.readBool(flagKey, allowPerParticleParents, error);
}

bool CPyxOrientFrame::dependsOn(const CPyrolumeRefFrame* frame) const {
  return orientParent == frame || orientParent->dependsOn(frame);
}

void CPyxOrientFrame::forgetVariable(const CPyrolumeVariable* variable) {
  if (orientation == variable) orientation = builtinZeroOrient();
}

// ---- the array -------------------------------------------------------------

CRefFrameArray::~CRefFrameArray() { clear(); }

// Deleting null is harmless, which matters after a read that failed part way and left empty slots.
void CRefFrameArray::clear() {
  for (CPyrolumeRefFrame* f : m_frames) delete f;
  m_frames.clear();
}

CPyrolumeRefFrame* CRefFrameArray::getFrame(int32_t index) const {
  switch (index) {
    case eFrameIndex_World:
      return getWorldFrame();
    case eFrameIndex_Screen:
      return getScreenFrame();
    case eFrameIndex_Velocity:
      return getVelocityFrame();
    case eFrameIndex_FaceCamera:
      return getFaceCameraFrame();
    default:
      return index >= 0 && index < m_frames.count() ? m_frames[index] : nullptr;
  }
}

// Built-ins are recognised by address, so the answer does not depend on their index having been
// set. A null frame is not allowed.
int32_t CRefFrameArray::getFrameIndex(const CPyrolumeRefFrame* frame) const {
  if (frame == &g_worldFrame) return eFrameIndex_World;
  if (frame == &g_screenFrame) return eFrameIndex_Screen;
  if (frame == &g_velocityFrame) return eFrameIndex_Velocity;
  if (frame == &g_faceCameraFrame) return eFrameIndex_FaceCamera;
  return frame->index;
}

// The new frame is not yet in m_frames, so clear would not delete it; the caller has to store it
// and set its index. World, Screen, Velocity and FaceCamera types are refused here, as those exist
// as static objects.
CPyrolumeRefFrame* CRefFrameArray::createNewReferenceFrame(int32_t type) {
  CPyrolumeRefFrame* frame = nullptr;
  switch (type) {
    case eRefFrame_Effect:
      frame = new (std::nothrow) CPyxEffectFrame;
      break;
    case eRefFrame_Child:
      frame = new (std::nothrow) CPyxChildFrame;
      break;
    case eRefFrame_Orient:
      frame = new (std::nothrow) CPyxOrientFrame;
      break;
    default:
      return nullptr;
  }
  if (frame == nullptr) FATAL_ERROR("createNewReferenceFrame() - Out of memory\n");
  frame->array = this;
  return frame;
}

namespace {

int32_t parentsOf(const CPyrolumeRefFrame* f, const CPyrolumeRefFrame* out[2]) {
  if (f->getType() == eRefFrame_Child) {
    const auto* c = static_cast<const CPyxChildFrame*>(f);
    out[0] = c->positionParent;
    out[1] = c->orientParent;
    return 2;
  }
  if (f->getType() == eRefFrame_Orient) {
    out[0] = static_cast<const CPyxOrientFrame*>(f)->orientParent;
    return 1;
  }
  return 0;
}

// dependsOn recurses through parents and would never end on a cycle: find
// cycles with a marked walk before anything calls it.
bool hasParentCycle(const QXArray<CPyrolumeRefFrame*>& frames) {
  const int32_t n = frames.count();
  // Each walk looks only for its own start among the ancestors. A cycle further up that does not
  // contain the start is found when the walk begins at one of its members, and seen keeps the
  // present walk finite.
  for (int32_t start = 0; start < n; ++start) {
    bool seen[kMaxEffectFrames] = {};
    // A frame is expanded at most once per walk and pushes at most two parents, so 96 frames push
    // at most 192 entries into 194 slots.
    const CPyrolumeRefFrame* stack[2 * kMaxEffectFrames + 2];
    int32_t top = 0;
    const CPyrolumeRefFrame* parents[2];
    for (int32_t i = parentsOf(frames[start], parents) - 1; i >= 0; --i) stack[top++] = parents[i];
    while (top > 0) {
      const CPyrolumeRefFrame* f = stack[--top];
      // Besides having no parents, built-in frames have negative indices that must not reach seen.
      if (f->array == nullptr) continue;
      if (f == frames[start]) return true;
      if (seen[f->index]) continue;
      seen[f->index] = true;
      for (int32_t i = parentsOf(f, parents) - 1; i >= 0; --i) stack[top++] = parents[i];
    }
  }
  return false;
}

}  // namespace

// On failure the frames created so far stay in the array until clear, another read or the
// destructor removes them.
bool CRefFrameArray::read(CReader& reader, String& error) {
  clear();
  int32_t count = 0;
  if (!reader.readInt("frameCount", count, error)) return false;
  if (count < 1 || count > kMaxEffectFrames) {
    error.sprintf("frameCount %d is outside 1 to %d", count, kMaxEffectFrames);
    return false;
  }
  m_frames.setCount(count);
  // Null slots let clear run after a failure at any later step.
  for (int32_t i = 0; i < count; ++i) m_frames[i] = nullptr;
  char key[32];
  const auto create = [this, &error](int32_t i, int32_t type) {
    CPyrolumeRefFrame* frame = createNewReferenceFrame(type);
    if (frame == nullptr) {
      error = "Failed to create new reference frame.";
      return false;
    }
    // The index has to be in place before the fields are read: readParent puts it in its messages
    // and hasParentCycle uses it to address seen.
    frame->index = i;
    m_frames[i] = frame;
    return true;
  };
  // Both branches end with every frame created and the stream in front of frameData, so the field
  // pass below can resolve parents that come later.
  if (getEffectFileVersion() >= 21) {
    if (!readEffectBlockStart(reader, "frameDeclarations", error)) return false;
    for (int32_t i = 0; i < count; ++i) {
      int32_t type = 0;
      __builtin_snprintf(key, sizeof(key), "frame_%d_type", i);
      if (!reader.readInt(key, type, error) || !create(i, type)) return false;
    }
    if (!reader.readBlockEnd(error)) return false;
  } else {
    // Up to version 20 the type sits inside each frame's own block, so frameData is gone through
    // twice: here for the types, then again from this mark for the fields.
    const int32_t mark = reader.tell();
    if (mark < 0) {
      error = "Tell() failed on stream while reading reference frame array.";
      return false;
    }
    if (!readEffectBlockStart(reader, "frameData", error)) return false;
    for (int32_t i = 0; i < count; ++i) {
      int32_t type = 0;
      __builtin_snprintf(key, sizeof(key), "frame_%d", i);
      if (!readEffectBlockStart(reader, key, error) || !reader.readInt("type", type, error) || !create(i, type) ||
          !reader.readBlockEnd(error)) {
        return false;
      }
    }
    if (!reader.readBlockEnd(error)) return false;
    reader.seek(mark, 0);
  }
  if (!readEffectBlockStart(reader, "frameData", error)) return false;
  for (int32_t i = 0; i < count; ++i) {
    __builtin_snprintf(key, sizeof(key), "frame_%d", i);
    if (!readEffectBlockStart(reader, key, error)) return false;
    // The old layout presents the type a second time; it is read to get past it and dropped, since
    // the object already exists.
    if (getEffectFileVersion() < 21) {
      int32_t type = 0;
      if (!reader.readInt("type", type, error)) return false;
    }
    if (!m_frames[i]->read(reader, error) || !reader.readBlockEnd(error)) return false;
  }
  if (!reader.readBlockEnd(error)) return false;
  if (m_frames[0]->getType() != eRefFrame_Effect) {
    error = "Frame 0 is not an Effect frame";
    return false;
  }
  // This needs every parent pointer set, so it can only follow the complete field pass.
  if (hasParentCycle(m_frames)) {
    error = "Reference frames name each other as parents";
    return false;
  }
  return true;
}

void CRefFrameArray::update(float time, CEffectInstance& instance) {
  for (int32_t i = 0; i < m_frames.count(); ++i) {
    SRefFrameState* state = instance.frames.getState(i);
    if (state != nullptr) m_frames[i]->update(time, *state);
  }
}

void CRefFrameArray::forgetVariable(const CPyrolumeVariable* variable) {
  // Slots can be null after a failed read.
  for (CPyrolumeRefFrame* f : m_frames) {
    if (f != nullptr) f->forgetVariable(variable);
  }
}

// Counts reserved pointer slots, not just used ones, plus the frame objects; the variables they
// point to and the instances' states are left out.
int32_t CRefFrameArray::getMemorySize() const {
  int32_t size = m_frames.getAllocated() * static_cast<int32_t>(sizeof(CPyrolumeRefFrame*));
  for (const CPyrolumeRefFrame* f : m_frames) {
    if (f != nullptr) size += f->getMemorySize();
  }
  return size;
}
