#pragma once

// The components the sky box's layer kinds are assembled from: the common
// texture, material, opacity and fog holder, a rotation animator, a drift
// that wraps around a circle, a fade by distance, a billboard placement on
// the sky sphere, a width and height, a sky model's name and a generated
// star field. Layer kinds call them when they load, reset, update and draw,
// and read them from the sky data in their own order.
//
// Angles are radians, rates radians per second, positions and distances in
// feet; the sky sphere of the stars has radius 1000. Stream fields are
// little-endian and read field by field; a read fails (false) on a short
// stream. Main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "render/texture_cache.h"
#include "world/coloured_vertex.h"

class CInStream;

/// What the sky layers need of the material cache and the model cache.
/// Tests install fakes.
class ISkyResources {
 public:
  virtual ~ISkyResources() = default;
  /// The material of that name (extension already removed) for geometry
  /// type 1, found or loaded and cached, with one reference; null when missing.
  virtual void* getMaterial(const char* name) { return nullptr; }
  virtual void releaseMaterial(void* material) {}
  /// Makes the material the drawing surface.
  virtual void selectMaterial(void* material) {}
  /// The model of that name from the model cache with one reference and its
  /// materials cached; null when missing.
  virtual void* findModel(const char* name) { return nullptr; }
  virtual void releaseModel(void* model) {}
  /// Draws the model's first mesh with the current matrix and states.
  virtual void drawFirstMesh(void* model) {}
};

/// Materials from the material cache; no models (the model cache lives
/// above this library: its owner derives from this and installs the
/// result, see installModelSkyResources).
class CMaterialSkyResources : public ISkyResources {
 public:
  void* getMaterial(const char* name) override;
  void releaseMaterial(void* material) override;
  void selectMaterial(void* material) override;
};

/// Installs the resources (not owned); null restores the defaults: the
/// ones given to setDefaultSkyResources, else materials only.
void setSkyResources(ISkyResources* resources);
/// Replaces the defaults (not owned; null: materials only) and installs
/// them.
void setDefaultSkyResources(ISkyResources* resources);
ISkyResources& skyResources();

struct SkyBoxLayerCommon {
  float opacity = 1.0f;
  float fogAmount = 0.0f;   ///< fogged when above 0
  STextureRef textureRef = {};  ///< slot 0 until bound
  char textureName[64] = {};
  char materialName[256] = {};
  void* material = nullptr;  ///< one reference from the sky resources, null until bound

  SkyBoxLayerCommon() = default;
  SkyBoxLayerCommon(const SkyBoxLayerCommon&) = delete;
  SkyBoxLayerCommon& operator=(const SkyBoxLayerCommon&) = delete;
  /// Drops the material reference.
  virtual ~SkyBoxLayerCommon();
  /// Copies the name (cut to fit, terminated) and clears the texture reference.
  void setTextureName(const char* name);
  /// The bound texture, null until bound (or when it could not be had).
  STextureRef* getTextureRef() { return textureRef.slot != 0 ? &textureRef : nullptr; }
  bool hasMaterial() const { return material != nullptr; }
  void* getMaterial() const { return material; }
  /// Caches the texture by its name (when named) through the texture cache
  /// and the material by its name without extension through the sky
  /// resources; what cannot be had stays null. Needs the texture cache.
  void bind();
  /// The drawing surface: the material, else the bound texture in stage 0,
  /// else the white texture.
  void selectSurface();
  /// Texture name (64 bytes), material name (256 bytes), opacity, fog amount.
  /// Names are terminated inside their fields.
  bool read(CInStream* stream);
};

struct SSkyRotation {
  CVector base = CVector(0, 0, 0);
  CVector rate = CVector(0, 0, 0);  ///< radians per second
  CVector current = CVector(0, 0, 0);

  void clear();
  /// current = base.
  void reset() { current = base; }
  /// current += rate x dt, each angle wrapped into [-pi, pi].
  void advance(float seconds);
  const CVector& getCurrent() const { return current; }
  /// Base angles, rates.
  bool read(CInStream* stream);
};

struct SSkyDrift {
  CVector start = CVector(0, 100, 0);
  CVector velocity = CVector(0.1f, 0, 0);  ///< feet per second
  float radius = 1000.0f;
  CVector current = CVector(0, 100, 0);

  void setDefaults();
  void reset() { current = start; }
  /// Moves by velocity x dt; past the wrap radius (horizontally) it re-enters
  /// on the far side just inside the circle at the start height. A drift
  /// without horizontal velocity never wraps.
  void advance(float seconds);
  const CVector& getCurrent() const { return current; }
  /// Start, velocity, radius.
  bool read(CInStream* stream);
};

struct SSkyDistanceFade {
  float fadeDistance = 1000.0f;
  float alpha = 1.0f;

  void setDefaults();
  /// alpha = 1 - d / fade distance while d is below it, else 0.
  void update(float distance);
  float getAlpha() const { return alpha; }
  bool read(CInStream* stream);
};

struct SSkyBillboard {
  CVector angles = CVector(0, 0, 0);  ///< Euler angles of the direction
  float layerFloats[3] = {};          ///< read with the angles, kept for the layer kind
  float distance = 100.0f;
  float currentDistance = 100.0f;
  float afterDistance[2] = {};  ///< zeroed by place
  float unused[4] = {};
  CVector currentAngles = CVector(0, 0, 0);
  CVector position = CVector(0, 0, 100);

  void setDefaults();
  /// Position = distance x the third column of the angles' rotation.
  void place();
  /// Position = -(x, y, z) x current distance: the opposite side.
  void moveTo(float x, float y, float z);
  const CVector& getCurrentAngles() const { return currentAngles; }
  const CVector& getPosition() const { return position; }
  /// Angles, three layer floats, distance.
  bool read(CInStream* stream);
};

struct SSkySize {
  float width = 10.0f;
  float height = 10.0f;
  bool read(CInStream* stream);
};

struct SSkyModel {
  char modelName[128] = {};
  void* model = nullptr;  ///< one reference from the sky resources

  SSkyModel() = default;
  SSkyModel(const SSkyModel&) = delete;
  SSkyModel& operator=(const SSkyModel&) = delete;
  ~SSkyModel() { release(); }
  /// Takes the named model (its materials cached), then drops the one held
  /// before; false when the model cannot be had.
  bool load();
  void release();
  /// Model name (128 bytes, terminated inside); false when it is empty.
  bool read(CInStream* stream);
  /// Nothing without a model. Otherwise around the camera moved by the
  /// offset, turned by the angles (radians), at the opacity (clamped to
  /// 0..1), with the drawing layer's sky flag on: the first mesh with the
  /// layer's material, else its texture.
  void draw(SkyBoxLayerCommon& common, const CVector& offset, const CVector& angles, float opacity);
};

/// A star's vertex as the coloured list draws it (32 bytes).
using SSkyStarVertex = SColouredVertex;

constexpr int32_t kSkyMaxStars = 256;

struct SSkyStarField {
  int32_t starCount = 200;
  SSkyStarVertex vertices[kSkyMaxStars * 4] = {};
  uint16_t indices[kSkyMaxStars * 6] = {};

  /// Alpha only: every vertex keeps its grey and position and takes the
  /// alpha brightness x 255. Otherwise three draws per star from the engine
  /// generator (azimuth, elevation 0.05 pi to 0.4 pi, grey) place a small
  /// quad on the sphere of radius 1000.
  void generate(float brightness, bool alphaOnly);
  /// Regenerates the alpha from the opacity and draws every star around the
  /// camera on the layer's surface with additive blending, fog off and the
  /// sky flag on;
  /// states are restored.
  void draw(SkyBoxLayerCommon& common, float opacity);
  /// Star count; below 0 or above 256 fails.
  bool read(CInStream* stream);
};
