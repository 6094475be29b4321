/*
 * Reads a module's common fields, links modules into a tree and passes caching, processing and
 * rendering down it. createModule makes an object and sets its effect, which read then uses to
 * turn frame, region and child indices into pointers, so the modules those indices name have to
 * exist by then. Children and the shape belong to the module, while frame and region are plain
 * references. Per-instance state sits in the instance's moduleData, at the module's index.
 */
#include "effects/module.h"

#include <new>

#include "base/text/property_reader.h"
#include "effects/effect.h"
#include "effects/effect_file.h"
#include "effects/effect_instance.h"
#include "effects/effects_heap.h"
#include "effects/particle_system.h"
#include "effects/ref_frame.h"
#include "effects/shape_modules.h"
#include "effects/shapes.h"

namespace {

// Indexed by type number, so the order has to match EModuleType: entry 16 is QuadRenderer because
// eModule_QuadRenderer is 16.
const char* const kTypeNames[30] = {
    "Effect",        "ParticleSystem",  "Emitter",        "InitialVelocity",    "InitialSize",
    "InitialOrientation", "InitialRotationRate", "InitialColor", "Lifetime",     "Acceleration",
    "Drag",          "Attraction",      "SizeMultiplier", "Color",              "AnimatedTexture",
    "OrientWithVelocity", "QuadRenderer", "StripRenderer", "MetaEffect",        "CollisionPlane",
    "ModelRenderer", "DeformableModelRenderer", "SoundEffect", "Collision",     "SkeletalEmitter",
    "Region",        "Sphere",          "Box",            "Cylinder",           "Cone"};

// Indexed directly by type; slots 0 and 1 stay null because setModuleMaker refuses types below 2.
ModuleMaker g_makers[eModule_SkeletalEmitter + 1] = {};

}  // namespace

const char* getModuleTypeName(int32_t type) { return type >= 0 && type <= eModule_Cone ? kTypeNames[type] : ""; }

// Does not unlink itself from its parent, so a child deleted on its own has to go through
// removeChild first, or the parent would delete it again.
CPyrolumeModule::~CPyrolumeModule() {
  for (int32_t i = 0; i < childCount; ++i) delete children[i];
  delete shape;
}

void CPyrolumeModule::cache() {
  for (int32_t i = 0; i < childCount; ++i) children[i]->cache();
}

void CPyrolumeModule::process(float dt, CEffectInstance& instance) {
  for (int32_t i = 0; i < childCount; ++i) children[i]->process(dt, instance);
}

void CPyrolumeModule::renderModule(void* renderContext, CEffectInstance& instance) {
  for (int32_t i = 0; i < childCount; ++i) children[i]->renderModule(renderContext, instance);
}

void CPyrolumeModule::getBounds(CBoundingBox& out, CEffectInstance&) { out.setEmpty(); }

bool CPyrolumeModule::initInstance(CEffectInstance& instance) {
  dataSlot(instance) = nullptr;
  return true;
}

void CPyrolumeModule::releaseInstance(CEffectInstance& instance) {
  // A reference into moduleData, so the null written below clears the instance's own entry and
  // leaves no dangling pointer.
  void*& slot = dataSlot(instance);
  effectsFree(slot);
  slot = nullptr;
}

// index starts at -1 and has to be set to a valid slot before the first use.
void*& CPyrolumeModule::dataSlot(CEffectInstance& instance) const { return instance.moduleData[index]; }

bool CPyrolumeModule::addChild(CPyrolumeModule* child) {
  // A full module leaves the child untouched, so the caller still owns it.
  if (childCount >= kMaxModuleChildren) return false;
  children[childCount++] = child;
  child->parent = this;
  return true;
}

void CPyrolumeModule::removeChild(CPyrolumeModule* child) {
  for (int32_t i = 0; i < childCount; ++i) {
    if (children[i] == child) {
      // Removing a from {a, b, c} gives {c, b}, so child order is not kept. A child in last place
      // is copied onto itself and then cleared by the next line.
      children[i] = children[--childCount];
      children[childCount] = nullptr;
      child->parent = nullptr;
      return;
    }
  }
}

bool CPyrolumeModule::read(CReader& reader, String& error) {
  const int32_t version = getEffectFileVersion();
  if (!reader.readString("name", name, error)) return false;
  // Data before version 8 still carries this value, so it is read and thrown away; the flags
  // member is not changed.
  if (version < 8) {
    int32_t dropped = 0;
    if (!reader.readInt("flags", dropped, error)) return false;
  }
  int32_t frameIndex = 0;
  if (!reader.readInt("frameIndex", frameIndex, error)) return false;
  frame = nullptr;
  if (frameIndex != eFrameIndex_None) {
    frame = effect->getFrames().getFrame(frameIndex);
    if (frame == nullptr) {
      error.sprintf("Invalid frame index %d.", frameIndex);
      return false;
    }
  } else if (needsFrame()) {
    error.sprintf("Module '%s' of type %s needs a frame", name.c_str(), getModuleTypeName(getType()));
    return false;
  }
  int32_t shapeType = 0;
  if (!reader.readInt("shapeType", shapeType, error)) return false;
  // With -1 no shapeData block is read. Otherwise the shape already held is deleted first, since
  // the module owns it and the pointer is about to be replaced.
  if (shapeType != -1) {
    delete shape;
    shape = createShape(shapeType);
    if (!readEffectBlockStart(reader, "shapeData", error) || !shape->read(reader, error) ||
        !reader.readBlockEnd(error)) {
      return false;
    }
  }
  if (version >= 26) {
    int32_t regionIndex = 0;
    if (!reader.readInt("regionIndex", regionIndex, error)) return false;
    region = nullptr;
    if (regionIndex != -1) {
      region = effect->getModule(regionIndex);
      if (region == nullptr) {
        error.sprintf("Invalid module index %d.", regionIndex);
        return false;
      }
    }
  }
  // Below version 9 the read is skipped and renderOrder keeps its value, 1 by default.
  if (version >= 9 && !reader.readInt("renderOrder", renderOrder, error)) return false;
  if (!reader.readBool("enabled", enabled, error)) return false;
  if (!readEffectBlockStart(reader, "childModules", error)) return false;
  int32_t count = 0;
  if (!reader.readInt("childCount", count, error)) return false;
  // Checked before the loop, so in a module that has no children yet each addChild below finds
  // room.
  if (count < 0 || count > kMaxModuleChildren) {
    error.sprintf("childCount %d is outside 0 to %d", count, kMaxModuleChildren);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    char key[32];
    __builtin_snprintf(key, sizeof(key), "child_%d", i);
    int32_t childIndex = 0;
    if (!reader.readInt(key, childIndex, error)) return false;
    CPyrolumeModule* child = effect->getModule(childIndex);
    if (child == nullptr) {
      error.sprintf("Invalid module index %d.", childIndex);
      return false;
    }
    // Each module has exactly one owner: a second parent (or itself) would
    // make the tree delete it twice.
    if (child->parent != nullptr || child == this) {
      error.sprintf("Module %d is a child of more than one module", childIndex);
      return false;
    }
    // Sets child->parent, so an index listed twice in the same block is refused the second time.
    addChild(child);
  }
  return reader.readBlockEnd(error);
}

ModuleMaker setModuleMaker(int32_t type, ModuleMaker maker) {
  if (type < eModule_Emitter || type > eModule_SkeletalEmitter) return nullptr;
  ModuleMaker previous = g_makers[type];
  g_makers[type] = maker;
  return previous;
}

CPyrolumeModule* createModule(CEffect* effect, int32_t type) {
  CPyrolumeModule* module = nullptr;
  if (type == eModule_ParticleSystem) {
    module = new (std::nothrow) CParticleSystem;
  } else if (type >= eModule_Emitter && type <= eModule_SkeletalEmitter) {
    module = g_makers[type] != nullptr ? g_makers[type]() : nullptr;
  } else if (type == eModule_Region) {
    module = new (std::nothrow) CPyrolumeRegion;
  } else if (type >= eModule_Sphere && type <= eModule_Cone) {
    module = new (std::nothrow) CShapeModule(type);
  }
  // Set after construction, so a module's constructor cannot use effect yet.
  if (module != nullptr) module->effect = effect;
  return module;
}
