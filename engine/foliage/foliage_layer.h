#pragma once

// The forest and grass layer the foliage manager drives: it owns the level's
// forest (and, through a slot, its grass), hands the view state over before
// drawing, and converts the sun's shadow record for the forest. The running
// game installs one (with the portal set's light and shadow maps as its
// sources); tests drive it directly.
//
// Threads: main thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "foliage/foliage_geometry_device.h"
#include "foliage/foliage_manager.h"
#include "foliage/forest.h"
#include "foliage/grass.h"

/// What the layer needs of the grass; the grass supplies it and plugs it
/// into CForestGrassLayer::grass. Without one the level has no grass.
class IGrassSlot {
 public:
  virtual ~IGrassSlot() = default;
  virtual void create() = 0;
  virtual void destroy() = 0;
  virtual bool load(const char* folder, const char* listFile) = 0;
  virtual void setView(const SFoliageViewState& state) = 0;
  /// The grass but the regions whose blades all stand above keepBelow.
  virtual void draw(float keepBelow) = 0;
};

/// The level's grass (CGrassKitSet) in the layer's slot: created on
/// create, dropped on destroy or a failed load, updated and drawn while it
/// holds a loaded set.
class CGrassKitSlot : public IGrassSlot {
 public:
  CGrassKitSlot();
  ~CGrassKitSlot() override;
  void create() override;
  void destroy() override;
  bool load(const char* folder, const char* listFile) override;
  void setView(const SFoliageViewState& state) override;
  void draw(float keepBelow) override;
  CGrassKitSet* set() const { return m_set.get(); }

 private:
  std::unique_ptr<CGrassKitSet> m_set;
  bool m_loaded = false;
};

class CForestGrassLayer : public IFoliageLayer {
 public:
  CForestGrassLayer();
  ~CForestGrassLayer() override;

  void setDevice() override;
  void createForest() override;
  void destroyForest() override;
  bool loadWind(const char* windFile) override;
  void setDetailRange(float nearDistance, float farDistance) override;
  void setBillboardBrightness(float brightness) override;
  void setKitStaticOption(bool on) override;
  bool loadInstances(const char* path, uint8_t* loaded) override;
  bool loadTreeModels(const char* folder) override;
  bool initCullingGrid(int32_t columns, int32_t rows, const float* minimum, const float* maximum) override;
  void createGrass() override;
  void destroyGrass() override;
  bool loadGrass(const char* folder, const char* listFile) override;
  void setViewState(const SFoliageViewState& state) override;
  void drawForest(int32_t partMask, bool outdoorVisible, const void* sunRecord, float keepBelow) override;
  void takeForestCounters(uint32_t* triangles, uint32_t* draws) override;
  void drawGrass(float keepBelow) override;
  void setShadowViewState(const float* fogColour, const float* viewProjection) override;
  void drawForestShadows(const float* trapezoid, const float* angles, const float* slabs,
                         int32_t slabCount) override;
  int32_t findTreesNear(const float* centre, float radius, std::vector<STreeCollisionRecord>& results) override;

  CForest* forest() const { return m_forest.get(); }

  /// Sources (the game sets them): the device to draw with, the portal
  /// set's light for this frame, and the shadow record of the sun (false:
  /// no shadow map this frame).
  std::function<IRenderDevice*()> deviceSource;
  std::function<void(SForestLighting& lighting)> lightingSource;
  std::function<bool(const void* sunRecord, SForestShadowRecord& record)> shadowRecordSource;
  std::function<IRenderBaseTexture*(int32_t target, int32_t* width)> shadowTargetTexture;
  /// Whether the trees of the next forest take the sun's shadow maps (the
  /// forest's m_receiveShadowMaps), asked as each forest is made; the game
  /// answers from its settings and renderer. Unset: they do.
  std::function<bool()> treesReceiveShadows;
  /// The grass, when one is plugged in.
  IGrassSlot* grass = nullptr;

 private:
  std::unique_ptr<CForest> m_forest;
  CFoliageGeometryDevice m_geometry;
  float m_nearLod = 200.0f;
  float m_farLod = 650.0f;
  float m_billboardBrightness = 1.0f;
  bool m_grassCreated = false;
};
