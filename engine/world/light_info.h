#pragma once

// CBasicLightInfo: one light of the world. Portal-set lights, the dynamic
// lights game code adds to the light list each step, light bulbs and the
// light records of the display list are all this record.
//
// A light is given by its placement (center, orient), shape (lightType,
// size, nearClip) and colour; from these it derives a world-to-light
// transform and a texture projection (for projected light textures and
// shadow maps), a world bounding box, culling planes and slabs, and it tests
// boxes against its volume.
//
// Light types and their volumes (feet, radians; the light's x, y and z axes
// are the columns of `orientation`):
//   0 spot: a frustum with its apex at center looking along +z; its
//     cross-section is size.x by size.y at distance size.z; it reaches from
//     nearClip to fallOff.
//   1 omni: a box of `size` centred on center.
//   2 parallel box: size.x by size.y across, from the plane through center
//     to size.z along +z.
//   3 centred projector: a box of `size` centred on center, projected in
//     perspective.
//   4 fake spot: a box of `size` centred on center whose eye is the centre of
//     the box's top face.
//
// Matrices are 4 x 4 row-vector, row-major float[16]: a point p maps to
// p' = (p, 1) M, row 3 holding the translation.
//
// Light texture slots: one program-wide table of 128 texture references that
// every light's falloffTexture and lightTexture point into (found by name,
// without regard to case), emptied when the portal set unloads; plus five
// program-wide default light textures.
//
// Threads: the main thread only.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"

class CStrList;
struct SCullSlabList;
struct STextureRef;

/// Light types (lightType).
constexpr int32_t kLightSpot = 0;
constexpr int32_t kLightOmni = 1;
constexpr int32_t kLightParallel = 2;
constexpr int32_t kLightProjector = 3;
constexpr int32_t kLightFakeSpot = 4;

/// Characters of a light's name field, its terminating zero included.
constexpr int32_t kLightNameSize = 32;
/// Entries of the shared light texture slot table.
constexpr int32_t kLightTextureSlots = 128;
/// Planes clipToFrustum writes at most.
constexpr int32_t kLightFrustumPlanes = 6;

/// The five default light textures, in the order defaultLightTexture takes.
enum class EDefaultLightTexture : int32_t {
  Spot,             ///< "lights\default_spot.tga"
  SpotFalloff,      ///< "lights\default_spot_falloff.tga"
  OmniFalloff,      ///< "lights\default_omni_falloff.tga"
  FakeSpot,         ///< "lights\default_fake_spot.tga"
  FakeSpotFalloff,  ///< "lights\default_fake_spot_falloff.tga"
};
constexpr int32_t kDefaultLightTextureCount = 5;

/// The program-wide record of a default light texture (never null).
STextureRef* defaultLightTexture(EDefaultLightTexture which);
/// Slot index of the light texture table (0-127), for inspection; null
/// outside the table.
STextureRef* lightTextureSlot(int32_t index);

class CBasicLightInfo {
 public:
  char name[kLightNameSize];  ///< zero-terminated; init leaves it alone
  int32_t lightType;          ///< 0-4, see above [1]
  CVector center;             ///< feet [0]
  float innerFalloff;         ///< [0]
  float fallOff;              ///< reach in feet; the spot's far distance [32]
  CVector size;               ///< feet [32, 32, 32]
  uint32_t color;             ///< 0x00RRGGBB [0xFFFFFF]
  float intensity;            ///< [1]
  uint32_t lightSetFlag;      ///< lights the set's geometry [1]
  uint32_t lightFlag2;        ///< switch kept for the file, not read here [1]
  uint32_t lightActorFlag;    ///< lights actors [1]
  uint32_t castActorShadows;  ///< [0]
  uint32_t castSetShadows;    ///< [0]
  uint32_t skipFlag;          ///< with lightActorFlag 0, passes may leave it out [1]
  uint32_t lightWord1;        ///< [0]
  CEulerAngles orient;        ///< pitch, heading, bank in radians [0]
  float focalLength;          ///< 18 x the projection's x scale [28]
  float aspect;               ///< width / height of the projection [1]
  float lightFloat1;          ///< [0]
  float nearClip;             ///< feet [1]
  uint32_t projectorFlag;     ///< projects onto projector receivers [0]
  CMatrix orientation;        ///< columns: the light's x, y, z axes in world space
  float worldToLight[16];     ///< world to (scaled) light space
  float projection[16];       ///< light space to (u, v, t, w), see computeWorldToLightMatrix
  CVector halfExtents;        ///< size / 2
  CBoundingBox worldBounds;   ///< world box of the light's volume
  float shadowTransform[16];  ///< trapezoidal shadow-map transform [identity]
  uint32_t lightWord2;        ///< [0]
  uint32_t id;                ///< non-zero: lights only display-list entries of this id [0]
  float trapezoidCorners[4][3];  ///< x and y written by the trapezoid debug view
  STextureRef* extraTexture;     ///< owned, or null
  STextureRef* falloffTexture;   ///< a light texture slot or default texture, or null
  STextureRef* lightTexture;     ///< a light texture slot or default texture, or null

  /// Texture pointers null (detachTextures), then init; the name empty.
  CBasicLightInfo();
  /// A deep copy (operator=) of other.
  CBasicLightInfo(const CBasicLightInfo& other);
  /// Frees extraTexture.
  ~CBasicLightInfo();
  /// No effect on itself; otherwise frees its own extraTexture, copies every
  /// field and gives itself its own copy of other's extraTexture. The slot
  /// pointers are copied as they are.
  CBasicLightInfo& operator=(const CBasicLightInfo& other);

  /// The defaults given with the fields above (the name and extraTexture
  /// untouched; falloffTexture and lightTexture null).
  void init();
  /// init, then castActorShadows, castSetShadows and skipFlag 0.
  void reset();
  /// extraTexture, falloffTexture, lightTexture null without freeing.
  void detachTextures();
  /// Frees extraTexture; all three texture pointers null.
  void clearTextures();
  /// An owned extraTexture holding the name (replacing any); an empty name
  /// frees it. Fatal "CPortalLight::loadBinary - Out of memory" when the
  /// record cannot be had.
  void setExtraTexture(const char* textureName);
  /// Caches falloffTexture, lightTexture and extraTexture again where
  /// present; a failure is fatal.
  void reloadTextures();
  /// The slot for the name (findTexture), or null for an empty name.
  void setFalloffTexture(const char* textureName);
  void setLightTexture(const char* textureName);
  void setFalloffTexturePtr(STextureRef* slot) { falloffTexture = slot; }
  void setLightTexturePtr(STextureRef* slot) { lightTexture = slot; }
  /// Points falloffTexture and lightTexture at the default textures of the
  /// type (each half available alone).
  void setDefaultTextures();
  void setDefaultFalloffTexture();
  void setDefaultLightTexture();

  /// The first slot whose name matches without regard to case; scanning
  /// stops at the first empty slot, which takes the name. Fatal
  /// "CBasicLightInfo::findTexture - no free texture slots" when all 128 are
  /// taken by other names.
  static STextureRef* findTexture(const char* textureName);
  /// Empties the whole slot table (portal set unload).
  static void clearTextureSlots();
  /// Caches the five default light textures; each failure appends its
  /// message to warnings (when given) and makes the result false.
  static bool cacheDefaultTextures(CStrList* warnings);

  /// fallOff (and for the projecting types focalLength and aspect) from
  /// size, then computeWorldToLightMatrix(null). Fatal for a type outside 0-4.
  void deriveSize();
  /// size from fallOff, focalLength and aspect. Fatal for a type outside 0-4.
  void sizeFromRadius();
  /// orientation (the given matrix, else the rotation of orient),
  /// worldToLight, projection, halfExtents and worldBounds. Fatal for a type
  /// outside 0-4. The projection's columns give u * w, v * w, t and w, where
  /// (u, v) are texture coordinates, t the depth and w the divisor.
  void computeWorldToLightMatrix(const CMatrix* givenOrientation);
  /// True for the box-shaped types 1, 3 and 4 (cube shadow maps).
  bool isCubeShadowed() const;
  /// center; for type 4 the centre of the box's top face.
  CVector getPosition() const;
  /// The light's axes (columns of orientation).
  CVector getXAxis() const { return orientation.getColumn(0); }
  CVector getYAxis() const { return orientation.getColumn(1); }
  CVector getZAxis() const { return orientation.getColumn(2); }

  /// Projector, light 0's colour and direction, the two light textures in
  /// stages 8 and 35 (clamped in u and v) and the point light, on the
  /// drawing layer.
  void applyToRenderer() const;
  /// Whether a world box may touch the light's volume (corner outcodes in
  /// light space; false when every corner shares an outside bit). Fatal for
  /// a type outside 0-4.
  bool isBoxVisible(const CBoundingBox& box) const;
  /// Outward unit normals and distances of the volume's planes (a point p is
  /// inside when normal . p <= distance for each); the count written (6, or
  /// 0 for an unknown type). Both arrays hold kLightFrustumPlanes.
  int32_t clipToFrustum(CVector* normals, float* distances) const;
  /// The volume as culling slabs (5 for the spot, 3 for the boxes); an
  /// unknown type leaves the list as it was.
  void buildVolume(SCullSlabList* out) const;
  /// Bigger for lights nearer and smaller on screen: 100 / s with s the
  /// half diagonal of worldBounds plus the camera depth of its centre; 0 for
  /// s <= 1; minus 200 for a projector.
  float getShadowPriority() const;
  /// The trapezoidal shadow-map transform into shadowTransform, through
  /// trapezoidTransformFunction (the views install it); the identity while
  /// none is installed.
  void computeTrapezoidTransform(float nearDistance, float farDistance);
  static void (*trapezoidTransformFunction)(CBasicLightInfo& light, float nearDistance,
                                            float farDistance);
  /// Plain drawing on the drawing layer (shader mode 0, destination blend 0,
  /// draw-state flags 0xC0) and the identity in the three trapezoid shader
  /// constants (52, 53, 54).
  void resetTrapezoidConstants();
};

/// A light with the blend mode kept beside it: the light-list entry and the
/// light bulb's light.
struct SLightListEntry : CBasicLightInfo {
  uint32_t blendMode = 2;

  /// The light's reset, and blendMode 2.
  void reset();
};
