#pragma once

// The foliage manager: loads a portal set's forest and grass when a level
// loads, reads the forest's detail settings, sizes its culling grid from the
// set's bounds, hands the view state over before drawing and unloads with
// the level. The forest and grass themselves sit behind IFoliageLayer.
//
// Threads: main thread. Loading takes the (recursive) render lock around
// device work and releases it while files are read and while the culling
// grid is built, so the loading-screen thread keeps drawing; every release
// is matched by a later take on every path.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <vector>

#include "treekit/kit_allocator.h"

struct STreeCollisionRecord;

/// The engine's allocator installed into the tree kit.
class CAKQuenholdAllocator : public CArborKitAllocator {
 public:
  ~CAKQuenholdAllocator() override = default;
  /// General-purpose allocation (alignment not used beyond the heap's own);
  /// throws std::bad_alloc ("bad allocation") when it fails.
  void* Alloc(size_t size, size_t alignment) override;
  /// Frees block unless it is null.
  void Free(void* block) override;
};

/// The view state handed to the foliage layer before drawing.
struct SFoliageViewState {
  float fogColour[4] = {};
  float fogStart = 0.0f;
  float fogEnd = 0.0f;
  float cameraPosition[3] = {};
  float fieldOfViewDegrees = 0.0f;
  float aspect = 0.0f;
  float nearClip = 0.0f;
  float farClip = 0.0f;
  float view[16] = {};        ///< world to view, row-vector convention
  float projection[16] = {};  ///< rows as buildFoliageProjection gives
  float time = 0.0f;          ///< play time, for the wind
};

/// The forest and grass: the one interface the manager reaches them through.
class IFoliageLayer {
 public:
  virtual ~IFoliageLayer() = default;
  virtual void setDevice() = 0;
  virtual void createForest() = 0;
  virtual void destroyForest() = 0;
  virtual bool loadWind(const char* windFile) = 0;
  virtual void setDetailRange(float nearDistance, float farDistance) = 0;
  virtual void setBillboardBrightness(float brightness) = 0;
  virtual void setKitStaticOption(bool on) = 0;
  /// Reads the tree-instance file; sets *loaded when it did.
  virtual bool loadInstances(const char* path, uint8_t* loaded) = 0;
  virtual bool loadTreeModels(const char* folder) = 0;
  virtual bool initCullingGrid(int32_t columns, int32_t rows, const float* minimum,
                               const float* maximum) = 0;
  virtual void createGrass() = 0;
  virtual void destroyGrass() = 0;
  virtual bool loadGrass(const char* folder, const char* listFile) = 0;
  virtual void setViewState(const SFoliageViewState& state) = 0;
  /// Draws the forest; sunRecord is the list's first directional record.
  /// Trees whose lowest point lies above keepBelow are left out (infinity:
  /// none is).
  virtual void drawForest(int32_t partMask, bool outdoorVisible, const void* sunRecord, float keepBelow) = 0;
  /// The forest's triangles and draws since the last call (then zeroed).
  virtual void takeForestCounters(uint32_t* triangles, uint32_t* draws) = 0;
  /// Draws the grass but the regions whose blades all stand above keepBelow.
  virtual void drawGrass(float keepBelow) = 0;
  virtual void setShadowViewState(const float* fogColour, const float* viewProjection) = 0;
  /// slabs: the pass's caster volume (see SFoliageHooks), null for none.
  virtual void drawForestShadows(const float* trapezoid, const float* angles, const float* slabs,
                                 int32_t slabCount) = 0;
  /// The trees within radius of centre (ground distance), one record each;
  /// returns their count (0 without a forest).
  virtual int32_t findTreesNear(const float* centre, float radius, std::vector<STreeCollisionRecord>& results);
};

/// The forest's detail settings as the settings text gives them.
struct SForestSettings {
  float nearLod = 200.0f;
  float lodRange = 450.0f;
  float billboardBrightness = 1.08f;
};
/// Reads "NearLod", "FarLod" and "BillboardBrightness" from text (at most
/// 1023 bytes of it are looked at); missing or zero values keep defaults.
SForestSettings parseForestSettings(const char* text, size_t length);

/// The culling grid sized from a box: 100 units per cell, at least one.
struct SCullingGrid {
  int32_t columns = 0;
  int32_t rows = 0;
  float minimum[3] = {};
  float maximum[3] = {};
};
SCullingGrid cullingGridFor(const float* minimum, const float* maximum);

/// Rows (sx,0,0,0), (0,sy,0,0), (0,0,q,1), (0,0,-near q,0), q = far/(far-near).
void buildFoliageProjection(float sx, float sy, float nearClip, float farClip, float* out16);
/// 2 atan(1/sy) in degrees.
float foliageFieldOfView(float sy);
/// Transpose of V x P, V with its last column forced to (0,0,0,1).
void buildShadowViewProjection(const float* view16, const float* projection16, float* out16);
/// viewProjection (as buildShadowViewProjection makes it) followed by a
/// shadow map's transform of the clip position (16 floats, row-vector
/// convention): the transposed (V x P) x transform, in place.
void applyShadowTransform(float* viewProjection16, const float* transform16);

class CFoliageManager {
 public:
  /// Installs the allocator into the kit.
  explicit CFoliageManager(IFoliageLayer* layer);
  ~CFoliageManager();
  CFoliageManager(const CFoliageManager&) = delete;
  CFoliageManager& operator=(const CFoliageManager&) = delete;

  void beginFoliageLoad();
  /// False only for a null or empty name.
  bool loadFoliageForLevel(const char* setName);
  void unloadFoliage();
  /// The forest and the grass of a lit scene; what stands wholly above
  /// keepBelow is left out (infinity: nothing is).
  void renderFoliage(bool outdoorVisible, const void* sunRecord,
                     float keepBelow = std::numeric_limits<float>::infinity());
  /// trapezoid: the map's transform of the light camera's clip position
  /// (16 floats, row-vector convention; null for none), which the other
  /// casters of the map go through too.
  void renderFoliageShadows(const float* trapezoid, const float* angles, const float* slabs = nullptr,
                            int32_t slabCount = 0);
  /// The trees within radius of centre as collision records (the territory
  /// nodes keep them); 0 without a forest.
  int32_t findTreesNear(const float* centre, float radius, std::vector<STreeCollisionRecord>& results);
  /// Around a device reset: the loaded foliage is released, then loaded
  /// again by the same set name (nothing when none was loaded).
  void releaseForDeviceReset();
  void restoreAfterDeviceReset();

  bool hasForest() const { return m_forest; }
  bool hasGrass() const { return m_grass; }
  float nearLod() const { return m_nearLod; }
  float lodRange() const { return m_lodRange; }
  float billboardBrightness() const { return m_billboardBrightness; }
  const char* setName() const { return m_setName; }
  bool loading() const { return m_loading != 0; }

  /// Seams (tests replace them): the render lock, whole-file reads (bytes
  /// read into buffer, at most capacity; -1 when the file does not open),
  /// the current portal set's bounds, the play time.
  std::function<void()> lock;
  std::function<void()> unlock;
  std::function<int32_t(const char* path, char* buffer, int32_t capacity)> readFile;
  std::function<void(float* minimum, float* maximum)> setBounds;
  std::function<float()> playTime;

 private:
  bool loadForest(const char* forestFolder);
  void readSettings();

  float m_nearLod = 150.0f;
  float m_lodRange = 500.0f;
  float m_billboardBrightness = 1.08f;
  CAKQuenholdAllocator m_allocator;
  IFoliageLayer* m_layer = nullptr;
  bool m_forest = false;
  bool m_grass = false;
  uint8_t m_forestLoaded = 0;
  char m_setName[256] = {};
  uint8_t m_loading = 0;
  bool m_reloadAfterReset = false;
};

/// The run's one foliage manager; null until the game makes it (programs
/// without foliage leave it null and every caller skips it).
extern CFoliageManager* g_foliageManager;
/// Makes manager the run's one (null: none) and points the drawing and
/// device-reset hooks at it.
void installFoliageManager(CFoliageManager* manager);
