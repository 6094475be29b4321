#pragma once

// Grass definitions: one field of camera-facing blades of one texture,
// either read from an SFF blade file or scattered at load time over the
// shapes of a BSF boundary file onto the level's ground. A definition's
// blades are sorted into square regions of about 50 feet, each with its own
// bounding sphere and geometry buffer, so whole regions can be culled and
// drawn. Each blade reaches the device as four vertices at its position;
// the vertex shader spreads them along the frame's unit blade quad.
//
// SFF blade file (binary, little-endian): int32 object count; per object an
// int32 name length, the name's bytes (skipped), an int32 blade count and
// per blade three floats position and three floats normal. Positions are
// inches with z up: a blade lands at (x / 12, z / 12, y / 12).
//
// The grass camera state (LOD distances, frustum, unit quad) is one for the
// whole program and shared by every definition (statics below).
//
// Threads: loading on the main thread with the render lock released (taken
// only around buffer creation); culling and drawing on the main thread.

#include <cstdint>
#include <limits>
#include <string>

#include "base/core/qx_array.h"

class CArbTightlyPackedBuffer;
class CArbTexture;

/// One blade: feet, y up.
struct SBlade {
  float position[3] = {};
  float normal[3] = {};    ///< the ground normal under it (unit for placed blades)
  float size = 1.0f;       ///< height; width = size x the texture's width/height
  uint8_t flip = 0;        ///< stored, not drawn
  float noise = 0.0f;      ///< in [-0.2, 0.2); stored, not drawn
  float throwAmount = 0.0f;  ///< in [0.1, 0.2); top corners offset by throw x size
  float colourA[3] = {1.0f, 1.0f, 1.0f};  ///< the two bottom corners, 0 to 1
  float colourB[3] = {1.0f, 1.0f, 1.0f};  ///< the two top corners
};

/// One region of a definition; owns its blades and its buffer.
struct SRegion {
  SRegion() = default;
  ~SRegion();
  SRegion(SRegion&& other) noexcept;
  SRegion& operator=(SRegion&& other) noexcept;
  SRegion(const SRegion&) = delete;
  SRegion& operator=(const SRegion&) = delete;

  float centre[3] = {0.5f, 0.5f, 0.5f};
  float minimum[3] = {0.0f, 0.0f, 0.0f};
  float maximum[3] = {1.0f, 1.0f, 1.0f};
  bool culled = false;
  float radius = 1.0f;  ///< of the bounding sphere about centre
  QXArray<SBlade> blades;
  CArbTightlyPackedBuffer* buffer = nullptr;  ///< null until built
};

/// The grass camera state shared by every definition.
struct SGrassCamera {
  float farLod = 100.0f;
  float transition = 37.5f;
  float fieldOfView = 0.6981317f;  ///< radians
  float aspect = 1.3333334f;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float right[3] = {1.0f, 0.0f, 0.0f};
  float up[3] = {0.0f, 0.0f, 1.0f};
  float out[3] = {0.0f, 1.0f, 0.0f};
  float unitQuad[4][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  float quadNormal[3] = {1.0f, 0.0f, 0.0f};
  /// Outward planes (a, b, c, d): p is beyond when a px + b py + c pz + d > 0.
  float planes[5][4] = {};
  float boxMinimum[2] = {3.4028235e38f, 3.4028235e38f};  ///< x, z
  float boxMaximum[2] = {-3.4028235e38f, -3.4028235e38f};
  float fogStart = 0.0f;
  float fogEnd = 0.0f;
  float time = 0.0f;
};

class CGrassKitRT {
 public:
  CGrassKitRT() = default;
  virtual ~CGrassKitRT();
  CGrassKitRT(CGrassKitRT&& other) noexcept;
  CGrassKitRT& operator=(CGrassKitRT&& other) noexcept;
  CGrassKitRT(const CGrassKitRT&) = delete;
  CGrassKitRT& operator=(const CGrassKitRT&) = delete;

  /// The blade colours at a ground point; the result is ignored. Here: 0,
  /// nothing written.
  virtual float Color(float x, float height, const float* normal, float* colourB, float* colourA);
  /// The ground height at (x, z) with its normal and whether grass may not
  /// grow there. Here: 0, nothing written.
  virtual float Height(float x, float z, float* normal, bool* unsuitable);

  /// Reads an SFF file into regions; false (reported on stderr) on an error.
  bool ParseSff(const char* path);
  /// Scatters bladeCount blades over the BSF file's shapes onto the ground
  /// Height gives; false only when the boundary file fails.
  bool Populate(const char* path, int32_t bladeCount, bool ignoreGroundKind, float minimumDistance);
  bool PopulateDefault(const char* path);
  /// Sorts the blades (moved out of blades) into regions over the blade box.
  /// Widens each box axis thinner than 0.0001 by 0.5 on both sides first.
  /// minimumDistance (thinning) is not provided; callers pass 0.
  void CreateRegions(QXArray<SBlade>& blades, float minimumDistance);
  SRegion* GetRegions(int32_t* count);

  // Culling (grass.cpp).
  void Cull();
  void RegionIndexForPoint(float x, float z, int32_t* column, int32_t* row) const;
  static bool CullRegion(const SRegion& region);

  // The shared camera state (grass.cpp).
  static SGrassCamera& camera();
  static void SetLodParameters(float farLod, float transition);
  static void GetLodParameters(float* farLod, float* transition);
  /// fieldOfView in degrees.
  static void SetPerspective(float aspect, float fieldOfView);
  /// view: 4 x 4 row-vector world-to-view matrix, row-major.
  static void SetCamera(const float* position, const float* view);
  static void ComputeUnitBillboard();
  static void ComputeFrustum();

  float heightMinimum() const { return m_heightMinimum; }
  float heightMaximum() const { return m_heightMaximum; }
  void setHeightRange(float minimum, float maximum) {
    m_heightMinimum = minimum;
    m_heightMaximum = maximum;
  }
  int32_t columns() const { return m_columns; }
  int32_t rows() const { return m_rows; }
  const float* boxMinimum() const { return m_boxMinimum; }
  const float* boxMaximum() const { return m_boxMaximum; }
  bool allCulled() const { return m_allCulled; }
  const std::string& errorText() const { return m_errorText; }
  /// Blades over every region.
  int32_t bladeCount() const;

 protected:
  void resetBox();
  void growBox(float x, float y, float z);

  float m_heightMinimum = 3.0f;
  float m_heightMaximum = 8.0f;
  int32_t m_columns = 0;
  int32_t m_rows = 0;
  QXArray<SRegion> m_regions;
  float m_boxMinimum[3] = {0.0f, 0.0f, 0.0f};
  float m_boxMaximum[3] = {1.0f, 1.0f, 1.0f};
  bool m_allCulled = false;
  std::string m_errorText;
};

/// A definition of the game: the ground from the current portal set, the
/// colours of the lake's grass, a texture and geometry buffers.
class CGrassKitWrapper : public CGrassKitRT {
 public:
  CGrassKitWrapper() = default;
  ~CGrassKitWrapper() override;
  CGrassKitWrapper(CGrassKitWrapper&& other) noexcept;
  CGrassKitWrapper& operator=(CGrassKitWrapper&& other) noexcept;

  /// One draw picks the base colour (the darker in three cases of four);
  /// colour A is the base, colour B the base jittered by up to 0.01 per
  /// component (three more draws). Returns 1/255.
  float Color(float x, float height, const float* normal, float* colourB, float* colourA) override;
  /// A segment from (x, 500, z) down to (x, -200, z) against the current
  /// portal set; suitable ground is surface material 0, 3, 4, 6 or 26.
  float Height(float x, float z, float* normal, bool* unsuitable) override;

  /// Replaces the texture (loaded wrapping in u and v).
  void SetTexture(const char* path);
  CArbTexture* GetTexture() const { return m_texture; }
  /// Builds every region's buffer (render lock held).
  void BuildGeometry();
  /// Whether each blade is drawn only as tall as the rows of its texture
  /// that can pass the grass's alpha test (kGrassAlphaReference), and a row
  /// more: the rows above it only shade pixels the test then drops. The
  /// same pixels, as the grass samples the nearest texel of the texture's
  /// largest level; the colours and the throw are those of the whole blade
  /// at the height drawn. The buffers are built again when it changes.
  void SetShortenedToTexture(bool on);
  /// The share of each blade's height drawn (1 unless shortened).
  float DrawnHeight() const;
  /// Draws the regions not culled (inside a begun technique).
  /// The regions in view; those whose blades all stand above keepBelow
  /// are left out.
  void Draw(float keepBelow = std::numeric_limits<float>::infinity());

 private:
  CArbTexture* m_texture = nullptr;
  bool m_shortened = false;
};

/// The alpha a grass texel must exceed to be drawn (0 to 255).
constexpr uint8_t kGrassAlphaReference = 84;

/// Surface materials grass grows on.
bool isGrassGround(int32_t material);
