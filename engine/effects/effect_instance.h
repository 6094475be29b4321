#pragma once

// CEffectInstance: the record of one running effect, and the per-instance
// pieces it holds: one reference-frame state per frame of its effect and one
// code-input entry per code-input variable.
//
// Records live in the effects manager's pool (or in the loading screen's own
// records); everything they point to that is per instance comes from the
// effects heap (effects_heap.h). A record is reset before every start.
// Main thread only (or the one thread that runs the record's effect).

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/math/xform.h"

class CEffect;
class CPyrolumeVariable;

/// Most modules, and most reference frames, an effect may have.
constexpr int32_t kMaxEffectModules = 96;
constexpr int32_t kMaxEffectFrames = 96;

enum EEffectInstanceState : int32_t {
  eEffectState_Inactive = 0,
  eEffectState_Released = 1,     ///< ends once its particles have died
  eEffectState_Active = 2,
  eEffectState_Hibernating = 3,  ///< asleep while unseen
};

enum EEffectAttachMode : uint32_t {
  eEffectAttach_None = 0,
  eEffectAttach_Transform = 1,  ///< follows a caller's position and matrix
  eEffectAttach_Bone = 3,       ///< follows a bone or tag of a skinned model
};

/// The state of one reference frame for one instance.
struct SRefFrameState {
  CXform toWorld;  ///< frame -> world
  CXform toLocal;  ///< world -> frame
  class CEffectInstance* instance;

  /// Two identity transforms and no instance.
  void clear();
};

/// A skinned model instance as an attached effect sees it. The skinned
/// models implement it; matrices are in the model's space.
class IEffectSkinnedModel {
 public:
  /// The tag's matrix; false when the model has no tag of that name.
  virtual bool getTagMatrix(const char* tag, CXform& out) const = 0;
  /// The bone's matrix.
  virtual void getBoneMatrix(int32_t bone, CXform& out) const = 0;

 protected:
  ~IEffectSkinnedModel() = default;
};

/// One code-input variable's value in one instance.
struct SCodeInputEntry {
  CPyrolumeVariable* variable;
  uint32_t value[3];   ///< one float, three floats or a colour, by the variable's type
  const void* source;  ///< copied from each process when not null (same layout as value)
};

/// An instance's frame states: a count and one heap record per frame.
class CInstanceFrameStates {
 public:
  /// Releases any states held, then takes count records from the effects
  /// heap, each cleared. False, holding none, for a count above 96 or when
  /// the heap runs out part way.
  bool create(int32_t count);
  /// Frees every record; count 0.
  void release();
  int32_t getCount() const { return m_count; }
  /// The shared World, Screen, Velocity or FaceCamera state for -2, -1, -4
  /// or -5; the record at 0 to count - 1; null otherwise.
  SRefFrameState* getState(int32_t index) const;
  /// Bytes the records take.
  int32_t getMemorySize() const;
  /// Forgets the records without freeing them (a reset record).
  void forget() { m_count = 0; }

 private:
  int32_t m_count = 0;
  SRefFrameState* m_states[kMaxEffectFrames] = {};
};

class CEffectInstance {
 public:
  CEffectInstance() { reset(); }

  /// serial, group and effect 0, module data null, position 0, identity
  /// orientation, Inactive, not attached, age and duration 0, empty bounds,
  /// no code inputs. Frame states are forgotten (release them first).
  void reset();

  /// Undoes CEffect::instantiate: serial 0, particles released, modules'
  /// instance data freed, code inputs and frame states freed.
  void release();

  bool isAttached() const { return attachMode != eEffectAttach_None; }

  uint32_t serial;
  uint32_t group;
  CEffect* effect;
  void* moduleData[kMaxEffectModules];  ///< per module index
  CVector position;     ///< feet, world
  CMatrix orientation;  ///< local -> world rotation
  float age;            ///< seconds since the start
  float duration;       ///< seconds; 0 runs until stopped
  int32_t state;        ///< EEffectInstanceState
  CInstanceFrameStates frames;
  uint32_t attachMode;          ///< EEffectAttachMode
  const void* attachTarget;     ///< mode 1: CVector; mode 3: IEffectSkinnedModel
  const void* attachSecond;     ///< mode 1: CMatrix; mode 3: the owner's CVector
  const CMatrix* attachOwnerMatrix;  ///< mode 3
  int32_t attachBone;           ///< mode 3; -1 attaches by tag name
  char attachTag[24];
  CBoundingBox bounds;          ///< module bounds of the last render
  SCodeInputEntry* codeInputs;  ///< effects heap; null without code inputs
};

/// The code-input entry of a variable in an instance; null when none.
SCodeInputEntry* findCodeInput(const CEffectInstance* instance, const CPyrolumeVariable* variable);
