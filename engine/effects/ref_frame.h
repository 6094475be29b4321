#pragma once

// Reference frames: the spaces an effect's modules work in. The world, the
// camera (Screen), the instance's placement (Effect frames), frames built
// from other frames and the effect's variables (Child, Orient), and two
// markers for per-particle orientation (Velocity, FaceCamera).
//
// An effect holds its frames in a CRefFrameArray (frame 0 is its Effect
// frame); each instance holds one SRefFrameState per frame, recomputed in
// index order whenever the instance is processed or rendered, so a frame
// whose parent has a higher index sees the parent's previous state. The four
// built-in frames are static objects whose states all instances share:
// World, Velocity and FaceCamera are identities; Screen is the effects view
// point that setEffectsViewPoint sets.
//
// Frame indices: -1 Screen, -2 World, -3 none, -4 Velocity, -5 FaceCamera,
// 0 and up the effect's own frames. Main thread only.

#include <cstdint>

#include "base/core/qx_array.h"
#include "base/math/angles.h"
#include "base/math/vector.h"

class CEffect;
class CEffectInstance;
class CReader;
class String;
class CPyrolumeVariable;
class CVectorBase;
class COrientBase;
class CRefFrameArray;
struct SRefFrameState;

enum ERefFrameType : int32_t {
  eRefFrame_World = 1,
  eRefFrame_Screen = 2,
  eRefFrame_Effect = 3,
  eRefFrame_Child = 4,
  eRefFrame_Orient = 5,
  eRefFrame_Velocity = 6,
  eRefFrame_FaceCamera = 7,
};

enum ERefFrameIndex : int32_t {
  eFrameIndex_Screen = -1,
  eFrameIndex_World = -2,
  eFrameIndex_None = -3,
  eFrameIndex_Velocity = -4,
  eFrameIndex_FaceCamera = -5,
};

class CPyrolumeRefFrame {
 public:
  virtual ~CPyrolumeRefFrame() = default;
  /// Computes the frame's state for one instance at the instance's age.
  virtual void update(float time, SRefFrameState& state) {}
  virtual int32_t getType() const = 0;
  virtual int32_t getMemorySize() const = 0;
  virtual bool query(int32_t) const { return false; }
  /// Replaces every parent equal to from by to; true when one changed.
  virtual bool replaceFrame(CPyrolumeRefFrame* from, CPyrolumeRefFrame* to) { return false; }
  /// Reads the frame's own fields.
  virtual bool read(CReader& reader, String& error) { return true; }
  /// True when frame is a parent of this frame or an ancestor of one.
  virtual bool dependsOn(const CPyrolumeRefFrame* frame) const { return false; }
  virtual void forgetVariable(const CPyrolumeVariable* variable) {}

  CRefFrameArray* array = nullptr;
  int32_t index = 0;
};

/// The instance's placement.
class CPyxEffectFrame final : public CPyrolumeRefFrame {
 public:
  void update(float time, SRefFrameState& state) override;
  int32_t getType() const override { return eRefFrame_Effect; }
  int32_t getMemorySize() const override { return sizeof(*this); }
};

/// A position in the position parent's frame, an orientation after the
/// orientation parent's.
class CPyxChildFrame final : public CPyrolumeRefFrame {
 public:
  void update(float time, SRefFrameState& state) override;
  int32_t getType() const override { return eRefFrame_Child; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool replaceFrame(CPyrolumeRefFrame* from, CPyrolumeRefFrame* to) override;
  bool read(CReader& reader, String& error) override;
  bool dependsOn(const CPyrolumeRefFrame* frame) const override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  CPyrolumeRefFrame* positionParent = nullptr;
  CVectorBase* position = nullptr;
  CPyrolumeRefFrame* orientParent = nullptr;
  COrientBase* orientation = nullptr;
};

/// An orientation after the parent's, at the world origin.
class CPyxOrientFrame final : public CPyrolumeRefFrame {
 public:
  void update(float time, SRefFrameState& state) override;
  int32_t getType() const override { return eRefFrame_Orient; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool replaceFrame(CPyrolumeRefFrame* from, CPyrolumeRefFrame* to) override;
  bool read(CReader& reader, String& error) override;
  bool dependsOn(const CPyrolumeRefFrame* frame) const override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  CPyrolumeRefFrame* orientParent = nullptr;
  COrientBase* orientation = nullptr;
  bool allowPerParticleParents = false;  ///< kept with the frame; nothing computes with it
};

class CRefFrameArray {
 public:
  CRefFrameArray() = default;
  ~CRefFrameArray();
  CRefFrameArray(const CRefFrameArray&) = delete;
  CRefFrameArray& operator=(const CRefFrameArray&) = delete;

  /// Reads the frame block of the effect file (both layouts). Refuses a
  /// frameCount outside 1 to 96, a frame 0 that is not an Effect frame and
  /// parents that form a cycle.
  bool read(CReader& reader, String& error);
  int32_t getCount() const { return m_frames.count(); }
  /// World -2, Screen -1, Velocity -4, FaceCamera -5, the entry for 0 to
  /// count - 1; null for -3 and anything else.
  CPyrolumeRefFrame* getFrame(int32_t index) const;
  /// -2, -1, -4 or -5 for the built-ins, else the frame's index.
  int32_t getFrameIndex(const CPyrolumeRefFrame* frame) const;
  /// A new frame of type 3, 4 or 5 owned by this array (index unset); null
  /// for any other type. Out of memory is fatal.
  CPyrolumeRefFrame* createNewReferenceFrame(int32_t type);
  /// Updates every frame in index order with the instance's state of it.
  void update(float time, CEffectInstance& instance);
  void forgetVariable(const CPyrolumeVariable* variable);
  int32_t getMemorySize() const;
  /// Deletes every frame.
  void clear();

  CEffect* owner = nullptr;

 private:
  QXArray<CPyrolumeRefFrame*> m_frames;
};

/// The shared built-in frames.
CPyrolumeRefFrame* getWorldFrame();
CPyrolumeRefFrame* getScreenFrame();
CPyrolumeRefFrame* getVelocityFrame();
CPyrolumeRefFrame* getFaceCameraFrame();
/// The shared state of a built-in frame index; null for others.
SRefFrameState* getBuiltinFrameState(int32_t index);

/// Sets the Screen frame's shared state: camera -> world from the camera
/// position (feet) and angles (radians), and its inverse.
void setEffectsViewPoint(const CVector& position, const CEulerAngles& angles);

/// The state of a frame for an instance (frame must not be null).
SRefFrameState* getFrameState(const CEffectInstance& instance, const CPyrolumeRefFrame* frame);
