#pragma once

// CPyrolumeModule: the base of every part of an effect (the effect itself,
// particle systems and their modules, shapes, regions, sound). It carries the
// fields every module has in an effect file, owns its children (the module
// tree), forwards the per-frame operations down the tree, and manages the
// per-instance data slot each module may use in a CEffectInstance.
//
// The module factory turns a type number of the file into an object. Types
// 1 (particle system) and 25 to 29 (region and shape modules) are built in;
// the areas that implement the other particle modules register a maker for
// their types with setModuleMaker. A type without a maker makes nothing and
// the effect read reports "Invalid module type".
//
// Main thread only (or the one thread that runs the effect).

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/bounding_box.h"

class CEffect;
class CEffectInstance;
class CPyrolumeRefFrame;
class CPyrolumeShape;
class CPyrolumeVariable;
class CReader;

/// Most children a module holds.
constexpr int32_t kMaxModuleChildren = 32;

/// Kind bit of the flags word: the module draws (takes part in the render table).
constexpr uint32_t kModuleFlagDraws = 16;

enum EModuleType : int32_t {
  eModule_Effect = 0,
  eModule_ParticleSystem = 1,
  eModule_Emitter = 2,
  eModule_InitialVelocity = 3,
  eModule_InitialSize = 4,
  eModule_InitialOrientation = 5,
  eModule_InitialRotationRate = 6,
  eModule_InitialColor = 7,
  eModule_Lifetime = 8,
  eModule_Acceleration = 9,
  eModule_Drag = 10,
  eModule_Attraction = 11,
  eModule_SizeMultiplier = 12,
  eModule_Color = 13,
  eModule_AnimatedTexture = 14,
  eModule_OrientWithVelocity = 15,
  eModule_QuadRenderer = 16,
  eModule_StripRenderer = 17,
  eModule_MetaEffect = 18,
  eModule_CollisionPlane = 19,
  eModule_ModelRenderer = 20,
  eModule_DeformableModelRenderer = 21,
  eModule_SoundEffect = 22,
  eModule_Collision = 23,
  eModule_SkeletalEmitter = 24,
  eModule_Region = 25,
  eModule_Sphere = 26,
  eModule_Box = 27,
  eModule_Cylinder = 28,
  eModule_Cone = 29,
};

/// The name of a module type in the module type table; "" outside 0 to 29.
const char* getModuleTypeName(int32_t type);

class CPyrolumeModule {
 public:
  CPyrolumeModule() = default;
  /// Deletes every child and the shape.
  virtual ~CPyrolumeModule();
  CPyrolumeModule(const CPyrolumeModule&) = delete;
  CPyrolumeModule& operator=(const CPyrolumeModule&) = delete;

  virtual int32_t getType() const { return -1; }
  /// Binds resources; the base caches every child.
  virtual void cache();
  /// The base processes every child with the same arguments.
  virtual void process(float dt, CEffectInstance& instance);
  /// The base renders every child.
  virtual void renderModule(void* renderContext, CEffectInstance& instance);
  /// World bounds for the instance; the base gives the empty box.
  virtual void getBounds(CBoundingBox& out, CEffectInstance& instance);
  /// Display-list flags the module draws with; 0 in the base.
  virtual uint32_t getRenderFlags() const { return 0; }
  /// The base clears the module's data slot and succeeds.
  virtual bool initInstance(CEffectInstance& instance);
  /// The base frees the slot's block from the effects heap.
  virtual void releaseInstance(CEffectInstance& instance);
  virtual int32_t getInstanceMemorySize(const CEffectInstance& instance) const { return 0; }
  virtual int32_t getMemorySize() const { return sizeof(*this); }
  /// Reads the module base fields; concrete modules then read their own.
  virtual bool read(CReader& reader, String& error);
  virtual void forgetVariable(const CPyrolumeVariable* variable) {}
  /// Whether the module's operations use its frame: the reader refuses
  /// "frameIndex" -3 for such a module.
  virtual bool needsFrame() const { return false; }

  /// Appends a child (at most 32) and makes this module its parent.
  bool addChild(CPyrolumeModule* child);
  /// Finds the child, moves the last child into its place and clears its parent.
  void removeChild(CPyrolumeModule* child);
  /// Forgets the children without deleting them.
  void dropChildren() { childCount = 0; }

  void*& dataSlot(CEffectInstance& instance) const;

  String name;
  uint32_t flags = 0;
  CPyrolumeRefFrame* frame = nullptr;
  CPyrolumeShape* shape = nullptr;  ///< owned
  CPyrolumeModule* region = nullptr;
  int32_t index = -1;
  bool enabled = false;
  int32_t renderOrder = 1;
  CEffect* effect = nullptr;
  CPyrolumeModule* parent = nullptr;
  int32_t childCount = 0;
  CPyrolumeModule* children[kMaxModuleChildren] = {};
};

using ModuleMaker = CPyrolumeModule* (*)();

/// Registers the maker of a type 2 to 24 (null removes it); returns the
/// previous maker. Outside that range nothing changes and null is returned.
ModuleMaker setModuleMaker(int32_t type, ModuleMaker maker);
/// A new module of the type owned by effect; null for a type outside 1 to
/// 29 or without a maker.
CPyrolumeModule* createModule(CEffect* effect, int32_t type);
