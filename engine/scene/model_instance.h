#pragma once

// CModelInstance: what game actors, props, HUD models and menu stations hold
// instead of a CModel. It names a model, holds one reference on it in the
// model cache once cached, and keeps its own state: which parts are shown,
// the part transforms at the current frame time (multi-frame models only)
// and the box of the shown parts. Using an instance before a successful
// cache is fatal.
//
// Main thread only.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/xform.h"
#include "base/text/property_value.h"

class CDisplayList;
class CMaterialBase;
struct SDisplayListEntry;
struct SRenderContext;
class CModel;
class CStrList;
class String;

/// Characters of an instance's model name, the terminating zero included.
constexpr int32_t kModelInstanceNameSize = 64;

/// Per-draw switches.
struct SModelRenderFlags {
  uint8_t drawOpaque = 1;
  uint8_t drawTranslucent = 1;
  /// A palette used instead of the model's when set (indexed like it).
  CMaterialBase** materialOverride = nullptr;
  /// Both kinds drawn, no override.
  void init() { *this = SModelRenderFlags{}; }
};

/// True when a part with that material passes the draw filters: blend modes
/// above 1 count as translucent.
bool passesModelFilter(const CMaterialBase* material, const SModelRenderFlags& flags);

class CModelInstance : public IPropertyModelRef {
 public:
  CModelInstance();
  ~CModelInstance() override;
  CModelInstance(const CModelInstance&) = delete;
  CModelInstance& operator=(const CModelInstance&) = delete;

  /// Copies the name (cut to 63 characters) and drops the model reference;
  /// the arrays stay until the next cache or release.
  void setModelName(const char* modelName);
  /// Takes the named model from the cache, rebuilds the part state and
  /// caches the model's materials; false with the reason in *error.
  bool cache(String* error, CStrList* warnings, int32_t flag);
  void releaseModel();
  void dropModel();
  void freeArrays();
  /// The model; fatal when it is not set.
  CModel* getModel() const;
  bool hasModel() const { return m_model != nullptr; }
  int32_t getMemorySize() const;

  void showAllParts();
  uint8_t isPartVisible(int32_t part) const;
  void setPartVisible(int32_t part, uint8_t visible);
  /// setPartVisible on every part whose name matches the '*' and '?'
  /// pattern (case ignored); the number matched.
  int32_t setPartsVisibleByName(const char* pattern, uint8_t visible);
  /// The first render part of that name (case ignored); -1 when none.
  int32_t findPart(const char* partName) const;
  int32_t findTagPart(const char* partName) const;
  /// The part's transform at the instance's frame (frame 0 for single-frame
  /// models); false for part -1, out unchanged.
  bool getPartMatrix(int32_t part, CXform& out);
  bool getTagPartMatrix(const char* tagName, CXform& out);
  /// The cached transform of a part of a multi-frame model (recomputed when
  /// dirty); the identity otherwise or for an index outside the parts.
  const CXform* getPartMatrixPtr(int32_t part);
  void updatePartMatrices();
  /// Box of the shown render and collision parts in model space.
  const CBoundingBox& getBounds();
  /// Moves an animated model's sampling time (frames).
  void setFrame(float time);
  float getFrame() const { return frame; }
  const uint8_t* getPartVisibility() const { return partVisible; }
  const CXform* getPartMatrices() const { return partMatrices; }

  /// CDisplayList::getMaterialRenderFlags of the model's palette.
  uint32_t getRenderFlags() const;
  /// One display-list entry for the shown parts at the instance's frame;
  /// null when nothing is added.
  SDisplayListEntry* addToDisplayList(CDisplayList& list, const SModelRenderFlags& flags);
  /// As addToDisplayList with the caller's entry flags, unclassified.
  SDisplayListEntry* addToDisplayListWithFlags(CDisplayList& list, uint32_t entryFlags,
                                               const SModelRenderFlags& flags);
  /// Draws the shown parts through the render context at once.
  void renderWithContext(const SRenderContext* context, const SModelRenderFlags& flags);

  /// Draws through the immediate-mode layer: single-frame models with the
  /// visibility and no transforms; others at time 0, whatever frame holds.
  void renderImmediate();
  void precacheTextures(int32_t) {}
  void setTextureCacheState(int32_t) {}

  // IPropertyModelRef
  bool setModelName(const char* modelName, String& error) override;
  const char* getModelName() const override { return modelName; }

  uint8_t* partVisible = nullptr;
  uint32_t boundsDirty = 1;
  CBoundingBox bounds{CVector(-1, -1, -1), CVector(1, 1, 1)};
  uint32_t matricesDirty = 1;
  float frame = 0.0f;
  CXform* partMatrices = nullptr;
  char modelName[kModelInstanceNameSize] = {};

 private:
  void checkPartIndex(int32_t part) const;
  CModel* m_model = nullptr;
};
