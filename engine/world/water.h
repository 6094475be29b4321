#pragma once

// The lake's water surface: one horizontal plane at a height the loaded set
// gives it, disturbed by a looping animation of wave height frames read from
// the set's ".wdf" file. The surface answers the height, depth and
// camera-below questions that the lure, the boat, the fish and the camera ask,
// and switches the underwater ambience (fog, effects) as the camera crosses it.
//
// Wave frames tile the plane: a frame holds gridSize x gridSize signed samples,
// one per cell corner, cells 8 feet on a side, and cell (x, z) is read as
// (x mod gridSize, z mod gridSize) with gridSize - 1 as a bit mask. A sample's
// world height is surfaceHeight + sample * heightScale. Feet, y up.
//
// The set, the camera and the collision walk reach the water through the
// narrow IWaterWorld interface, which the portal set implements; until one is
// installed the water behaves as for a set without water.
//
// There is one CWater, gWater, for the whole run. Game thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/vector.h"
#include "render/texture_cache.h"
#include "sound/sound_handle.h"

class CBoundingBox;
class CInStream;
class CMaterialGen3;

/// What the water needs of the loaded set, the main camera and the ambience.
class IWaterWorld {
 public:
  /// True when the current set has water.
  virtual bool hasWater() const = 0;
  /// The minimum y of the set's bounds, feet.
  virtual float getLowestHeight() const = 0;
  /// The main view's camera position, feet.
  virtual CVector getCameraPosition() const = 0;
  /// True once a navigation mesh has been loaded.
  virtual bool isNavMeshLoaded() const = 0;
  /// A first-hit segment query of collision class 0 from (x, top, z) down to
  /// (x, -1000, z) without the water plane; true with the hit's y on a hit.
  virtual bool findBottom(float x, float top, float z, float &bottomY) = 0;
  /// Told (true) or untold (false) that the camera is under the surface,
  /// after the water has started or ended its own sound and effects.
  virtual void setUnderwaterAmbience(bool below) = 0;
  /// The height of the ground below (x, y, z), feet; the set's lowest
  /// height where nothing is found.
  virtual float getGroundHeight(float x, float y, float z) { return getLowestHeight(); }

 protected:
  ~IWaterWorld() = default;
};

/// How the water runs its underwater effects: the effects library lies above
/// the world's, and the game installs its operations (CWater::setEffectRunner).
/// Handles are the effects library's instance handles, 0 for none. Without a
/// runner the water caches, starts and draws no effect.
struct SWaterEffectRunner {
  /// Loads the named effect file; false with the reason.
  bool (*cache)(const char *name, String &error) = nullptr;
  /// Starts a cached effect (flags 0); 0 when it did not start.
  uint32_t (*start)(const char *name) = nullptr;
  bool (*kill)(uint32_t handle) = nullptr;
  bool (*isActive)(uint32_t handle) = nullptr;
  bool (*setPosition)(uint32_t handle, const CVector &position) = nullptr;
  /// Euler angles (pitch, yaw, roll), radians.
  bool (*setOrientation)(uint32_t handle, const CVector &angles) = nullptr;
};

/// The underwater effects are placed at least this far under the surface
/// (feet), and their content keeps every particle within this height above
/// where it is placed: a camera just under the surface sees none of them in
/// the air above it.
constexpr float kWaterAmbienceHeadroom = 3.0f;

/// The underwater effects, in the order the water keeps their handles.
enum EWaterEffect : int32_t {
  eWaterEffectBeams,
  eWaterEffectBubbles,
  eWaterEffectDebris,
  eWaterEffectMinnows,
  eWaterEffectCount
};
/// Their effect files, by EWaterEffect.
extern const char *const kWaterEffectNames[eWaterEffectCount];
/// The sound that loops while the camera is under the surface.
constexpr const char *kUnderwaterLoopSound = "underwater_loop";

/// Per-patch record of the surface drawing (one per patch, 16 per row).
struct SWaterPatch {
  int32_t level = 4;         ///< detail level 0-4
  uint32_t stitchFlags = 0;  ///< edges meeting a coarser neighbour
  uint32_t visible = 0;      ///< 1 when drawn this pass
};

/// One precomputed triangle list of a surface patch: indices local to the
/// patch's (n + 1) x (n + 1) vertices, three per triangle.
struct SWaterIndexList {
  uint32_t triangleCount = 0;
  uint16_t *indices = nullptr;  ///< owned; room for 12 x 4^level + 100 bytes
};

/// Detail levels of a surface patch (0 coarsest, 4 finest: 16 quads a side).
constexpr int32_t kWaterDetailLevels = 5;
/// Stitch-flag combinations per level.
constexpr int32_t kWaterStitchCombinations = 16;
/// Patches per side of the surface grid drawn around a camera.
constexpr int32_t kWaterGridPatches = 15;
/// Bytes of one surface vertex (position, normal, u v, tangent, binormal,
/// two unused floats, colour).
constexpr int32_t kWaterVertexBytes = 68;

/// What one pass gives the surface drawing: its camera, the set's texture
/// tiling, the water textures the view's water passes drew and the main
/// camera's motion.
struct SWaterPassView {
  CVector camera{0.0f, 0.0f, 0.0f};  ///< the pass camera, feet
  float tileSizeU = 0.0f;            ///< feet per texture repeat; 0: u stays 0
  float tileSizeV = 0.0f;
  int32_t reflectionTexture = -1;  ///< render texture index, -1 none
  int32_t refractionTexture = -1;
  float timeStep = 0.0f;  ///< seconds the waves advance (0 while paused)
  /// The main camera's velocity along its view direction, feet per second.
  float mainCameraForwardSpeed = 0.0f;
  /// The surface drawn with key 80's plain pixel shader (half the texture
  /// reads) in place of the full one.
  bool plainShader = false;
  /// The surface drawn without blending: it writes alpha 1, so blending it
  /// over what lies behind gives the same pixels, for a read of each.
  bool unblended = false;
};

/// Largest grid size a WDF2 file may state (cells per side).
constexpr int32_t kWaterMaxGridSize = 1024;
/// Largest frame count a WDF2 file may state.
constexpr int32_t kWaterMaxFrames = 4096;

class CWater {
 public:
  CWater();
  ~CWater();
  CWater(const CWater &) = delete;
  CWater &operator=(const CWater &) = delete;

  /// Installs the set/camera link (null removes it) and the water queries of
  /// the base library's floating-body routine.
  void setWorld(IWaterWorld *world);
  IWaterWorld *getWorld() const { return m_world; }

  /// Opens "<name of setFile>.wdf" in the folder "sets" and reads it; false
  /// with "Can't open %s." or the reader's text.
  bool load(const char *setFile, String &error);
  /// Reads a WDF2 stream. Refuses (false with a text) a bad magic, a frame
  /// count outside 1-kWaterMaxFrames, a grid size that is not a power of two
  /// from 2 to kWaterMaxGridSize, more than 64 MiB of frames, and a stream
  /// shorter than its header says.
  bool loadBinary(CInStream &in, String &error);
  /// Frees the previous frames and allocates count frames of size x size.
  void allocMemory(int32_t frameCount, int32_t gridSize);
  void freeMemory();
  /// Caches what the water draws and plays: the sound "underwater_loop"
  /// (its result not tested), the four underwater effects and the texture
  /// "noise.tga" (false with a text at the first that fails), the bump
  /// texture (not tested); then drops (also at unload) and takes again the
  /// two materials the surface draws with: the set's water material and
  /// "water_refract_mask", cached with their textures. False with a text
  /// when either is missing.
  bool cacheResources(const char *materialName, String &error);
  /// Installs how the underwater effects run (copied; an empty runner
  /// removes it).
  void setEffectRunner(const SWaterEffectRunner &runner) { m_effects = runner; }
  void unload();

  void setSurfaceHeight(float height, float unused = 0.0f);
  /// Per-frame underwater switching and one wave frame step.
  void update(float timeStep);

  /// Animated surface height at the point's x and z, feet.
  float getHeightAt(const CVector &point) const;
  /// Depth of water above the ground at (x, z), feet.
  float getDepthAt(float x, float z) const;
  /// True when the surface is strictly above the main camera.
  bool isCameraBelowSurface() const;
  void enableUnderwaterFog(bool enable) { underwaterFogEnabled = enable ? 1 : 0; }
  bool isUnderwaterFogActive() const;

  /// The camera went under the surface: the four effects start around the
  /// camera and the post-processing's underwater flag is set.
  void startUnderwaterEffects();
  /// The camera came up: the four effects end and the flag is cleared.
  void stopUnderwaterEffects();
  /// While the effects run (called as the surface is drawn): an effect that
  /// has ended starts again, the beams and the debris at the camera, the
  /// bubbles and the minnows 15 to 30 feet away at the ground; the beams and
  /// the debris that still run move to the camera. Every effect is placed
  /// at least kWaterAmbienceHeadroom under the surface.
  void refreshUnderwaterEffects();
  /// Whether the underwater loop sound plays.
  bool isLoopSoundPlaying() const { return loopSoundInstance.isActive(); }

  // Surface drawing (water_surface.cpp).
  /// Fills every level's 16 index lists and the distance table; the lists'
  /// blocks come from allocMemory.
  void buildPatchIndexLists();
  /// One list for level (0-4) and stitch flags (0-15): edge bits 1 low x,
  /// 2 high z, 4 high x, 8 low z; a stitched edge uses every second vertex.
  static void buildPatchIndexList(SWaterIndexList &list, int32_t level, uint32_t flags);
  /// Advances the wave time, sets the water shader constants and draws the
  /// surface around the pass camera.
  void renderViewPass(const SWaterPassView &view);
  /// Builds the 15 x 15 patch grid around the pass camera into the batch and
  /// submits it in one indexed draw (nothing when the batch is empty).
  void renderSurface(const SWaterPassView &view);
  /// Appends one patch: first cells x0, z0; flags flatten those outer edges
  /// to surfaceHeight.
  void buildPatch(int32_t x0, int32_t z0, uint32_t flattenFlags, const SWaterPatch &patch);
  /// False only when the four corners of the 256 x 256 square at corner lie
  /// outside one common clip plane.
  bool isPatchVisible(const CVector &corner) const;
  /// Whether renderSurface has what it needs to draw: frames and index lists.
  bool canDrawSurface() const;
  /// Whether the surface a pass draws around eye after its scene hides all
  /// of box from that eye: the box lies wholly below the lowest wave and
  /// inside the patch grid drawn around eye, and the lowest point of the
  /// view's near clip rectangle (nearLowest) lies above the highest wave,
  /// so that every ray from the eye to the box meets the drawn surface on
  /// its way. The surface writes opaque colour: what lies under it shows
  /// only through the refraction texture. False without frames.
  bool hidesFromAbove(const CBoundingBox &box, const CVector &eye, float nearLowest) const;
  /// The height above which nothing shows in the refraction texture where
  /// the surface reads it, for a pass whose near clip rectangle's lowest
  /// point is nearLowest: the highest wave, when nearLowest lies above it.
  /// A ray from above meets the surface no higher than the highest wave
  /// and only falls after it, so what the surface shows through itself
  /// lies below that height; anything in front of the surface hides the
  /// surface there. Infinity when the surface is not drawn or the view may
  /// start under it.
  float refractionCeiling(float nearLowest) const;
  /// The water's backdrop in the set's background: a plane in the fog colour
  /// from above; from below a black plane and a view-filling quad in the
  /// underwater fog colour, then a depth clear.
  void renderBackdrop();
  /// One flat square 16,392 feet across around the renderer's camera at
  /// surfaceHeight + offset, textured every repeat feet.
  void drawPlane(uint32_t colour, float offset, float repeat);
  /// "wavesbump.tga", the surface's bump texture (cached with the water's
  /// resources).
  static STextureRef &getBumpTexture();

  // Per-frame surface batch, filled by the surface drawing.
  uint8_t *vertexWrite = nullptr;
  uint8_t *vertexBase = nullptr;
  uint16_t *indexWrite = nullptr;
  uint16_t *indexBase = nullptr;
  CMaterialGen3 *surfaceMaterial = nullptr;  ///< one reference held
  CMaterialGen3 *refractMaterial = nullptr;  ///< one reference held
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;
  uint16_t *faceBuffer = nullptr;  ///< owned; 3 x 65535 indices
  SWaterPatch *patches = nullptr;  ///< owned; 256 records
  float waveTime = 0.0f;           ///< seconds
  uint8_t underwaterFogEnabled = 1;
  /// View matrix of the last water-reflection pass (4 x 4, row-vector), for
  /// the surface's reflection lookup.
  float reflectionMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t cameraCellX = 0;
  int32_t cameraCellZ = 0;
  float surfaceHeight = 0.0f;  ///< feet
  uint8_t underwaterEffectsActive = 0;
  int32_t fogRed = 50;
  int32_t fogGreen = 50;
  int32_t fogBlue = 50;
  float fogBegin = 20.0f;  ///< feet
  float fogEnd = 50.0f;    ///< feet
  float fogMax = 1.0f;
  int32_t currentFrame = 0;
  int32_t frameCount = 0;
  int32_t gridSize = 0;
  float uScale = 0.0f;
  float vScale = 0.0f;
  /// The running underwater effects, by EWaterEffect (0: none).
  uint32_t effects[eWaterEffectCount] = {0, 0, 0, 0};
  /// "noise.tga", cached with the water's resources.
  STextureRef noiseTexture{0, 0, "noise.tga"};
  HSound loopSound;                 ///< "underwater_loop"
  HSoundInstance loopSoundInstance; ///< the playing loop

  /// frameCount frames of gridSize x gridSize samples, row = z cell.
  static int8_t *heights;
  static float heightScale;  ///< feet per sample step
  /// The lowest and highest sample of the frames read (both 0 for frames
  /// allocated but not read).
  static int8_t lowestSample;
  static int8_t highestSample;
  static float deepWaterColor[4];
  /// Index lists by detail level and stitch flags.
  static SWaterIndexList patchIndexLists[kWaterDetailLevels][kWaterStitchCombinations];
  /// Squared patch distances by level (entry 0 never consulted).
  static float lodDistanceSq[kWaterDetailLevels];
  static float shallowWaterColor[4];

 private:
  /// Starts one underwater effect at position, no higher than
  /// kWaterAmbienceHeadroom under the surface (kept in effects[which]).
  void startEffect(int32_t which, const CVector &position);
  /// position lowered, when need be, to kWaterAmbienceHeadroom under the
  /// surface.
  CVector underSurface(const CVector &position) const;
  /// A point 15 to 30 feet from the camera in a direction within 45 degrees
  /// of its heading, its height that of the ground below it less 1 foot.
  CVector pointNearCamera() const;

  IWaterWorld *m_world = nullptr;
  SWaterEffectRunner m_effects;
  /// The batch's vertices when the drawing layer has no immediate buffer.
  uint8_t *m_ownVertices = nullptr;
};

/// The one water of the run.
extern CWater *const gWater;

/// False when the current set has no water; else true, writing the animated
/// height at point to *height when it is not null.
bool getWaterHeight(const CVector &point, float *height);
