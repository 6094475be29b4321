/*
 * Answers where the lake surface is and switches what plays beneath it. load hands a set's wave
 * file to loadBinary, which checks the header, lets allocMemory replace the static sample and
 * index storage, fills the samples and then has the index lists built. getHeightAt interpolates
 * the current frame's samples, and update steps that frame and starts or stops the sound and
 * effects as the camera changes side. Set and camera data come through the IWaterWorld given to
 * setWorld, which on gWater also installs small free functions as hooks for the height queries and
 * the underwater fog.
 */
#include "world/water.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/math/angles.h"
#include "base/math/game_math.h"
#include "base/math/random.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/screen_effects.h"

// The samples are static, so every CWater shares them and freeMemory on one instance frees them
// for all. Null means no frames, and readers test for that, because freeMemory leaves gridSize and
// frameCount standing.
int8_t *CWater::heights = nullptr;
float CWater::heightScale = 0.0f;
int8_t CWater::lowestSample = 0;
int8_t CWater::highestSample = 0;
float CWater::deepWaterColor[4] = {0.1f, 0.14f, 0.1f, 0.0f};
float CWater::shallowWaterColor[4] = {0.18f, 0.14f, 0.1f, 0.0f};

namespace {

// Room for 65535 triangles, the same limit buildPatch checks before it appends a patch, so
// indexWrite cannot run past the buffer.
constexpr int32_t kFaceBufferIndices = 3 * 65535;
// The grid is 15 patches a side but its rows are 16 records apart, so the highest index used is 16
// * 14 + 14 = 238.
constexpr int32_t kPatchRecords = 256;
constexpr float kCellSize = 8.0f;  // feet per wave cell
constexpr int32_t kHeaderBytes = 24;
// Wave frames beyond this would be no lake the game draws; refuse them rather
// than ask for gigabytes.
constexpr uint64_t kMaxHeightBytes = uint64_t(1) << 26;

CWater g_water;

bool readWord(CInStream &in, uint32_t &word) {
  uint8_t b[4];
  if (in.read(b, 4) != 4) return false;
  word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool queryWaterHeight(const CVector &point, float &heightOut) {
  return getWaterHeight(point, &heightOut);
}

float queryHeightAt(const CVector &point) { return gWater->getHeightAt(point); }

// The fog that CMini3D::setFog uses instead of the one it is given while the
// camera is below the surface.
bool underwaterFog(int32_t *rgb, float *begin, float *end, float *maximum) {
  if (!gWater->isUnderwaterFogActive()) return false;
  rgb[0] = gWater->fogRed;
  rgb[1] = gWater->fogGreen;
  rgb[2] = gWater->fogBlue;
  *begin = gWater->fogBegin;
  *end = gWater->fogEnd;
  *maximum = gWater->fogMax;
  return true;
}

// floor(v / 8) as the wave grid picks cells: truncate, then step down for a
// negative coordinate (at a negative multiple of 8 this takes the cell below,
// whose weight of 1 gives the same height).
int32_t cellOf(float v) {
  int32_t cell = static_cast<int32_t>(v / kCellSize);
  // For v = -3 the division truncates to 0 and this gives -1, the cell from -8 to 0. For v = -8 it
  // gives -2, and getHeightAt then gets a weight of (-8 + 16) / 8 = 1.
  if (v < 0.0f) --cell;
  return cell;
}

}  // namespace

CWater *const gWater = &g_water;

CWater::CWater() {
  faceBuffer = new uint16_t[kFaceBufferIndices]();
  patches = new SWaterPatch[kPatchRecords];
}

CWater::~CWater() {
  freeMemory();
  delete[] m_ownVertices;
  delete[] faceBuffer;
  delete[] patches;
}

// Only gWater touches the global hooks; another instance just stores its world. A null world
// passes empty queries and a null fog source, which takes the earlier hooks out.
void CWater::setWorld(IWaterWorld *world) {
  m_world = world;
  SWaterQueries queries{nullptr, nullptr};
  if (world != nullptr && this == gWater) {
    queries.getWaterHeight = queryWaterHeight;
    queries.getHeightAt = queryHeightAt;
  }
  if (this == gWater) {
    setWaterQueries(queries);
    CMini3D::setUnderwaterFogSource(world != nullptr ? underwaterFog : nullptr);
  }
}

bool CWater::load(const char *setFile, String &error) {
  char name[kMaxPath];
  splitPath(setFile, nullptr, nullptr, name, nullptr);
  char fileName[kMaxPath + 8];
  std::snprintf(fileName, sizeof(fileName), "%s.wdf", name);
  CInStreamFile file;
  if (!file.openInFolder("sets", fileName, true)) {
    error.sprintf("Can't open %s.", fileName);
    return false;
  }
  const bool ok = loadBinary(file, error);
  file.close();
  return ok;
}

namespace {
// The lowest and highest of count (at least one) samples, sixteen at a time:
// a level's water holds 128 K of them, and a search for their positions
// took a quarter of a millisecond.
void findSampleRange(const int8_t *samples, int64_t count, int8_t &lowest, int8_t &highest) {
  typedef int8_t Sixteen __attribute__((vector_size(16)));
  Sixteen low;
  // Every lane starts at the first sample, a value already in the range, so the lanes are valid
  // even when count is below 16 and the block loop never runs.
  std::memset(&low, samples[0], sizeof low);
  Sixteen high = low;
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    Sixteen v;
    std::memcpy(&v, samples + i, sizeof v);
    low = v < low ? v : low;
    high = v > high ? v : high;
  }
  lowest = highest = samples[0];
  for (int32_t lane = 0; lane < 16; ++lane) {
    lowest = std::min(lowest, low[lane]);
    highest = std::max(highest, high[lane]);
  }
  for (; i < count; ++i) {
    lowest = std::min(lowest, samples[i]);
    highest = std::max(highest, samples[i]);
  }
}
}  // namespace

// All header checks come before allocMemory, so a refused header leaves the frames loaded earlier
// in use. A file that ends inside the frames has already replaced them and leaves the water with
// none.
bool CWater::loadBinary(CInStream &in, String &error) {
  char magic[5] = {0, 0, 0, 0, 0};
  const int32_t got = in.read(magic, 4);
  if (got != 4 || std::memcmp(magic, "WDF2", 4) != 0) {
    // Zero bytes become spaces so that the message shows all four characters instead of stopping
    // at the first zero. The loop also overwrites the terminator, which is why it is put back
    // afterwards.
    for (char &c : magic) {
      if (c == 0) c = ' ';
    }
    magic[4] = 0;
    error.sprintf("CWater::loadBinary - Invalid WDF file.  %s != WDF2\n", magic);
    return false;
  }
  uint32_t skipped = 0;
  uint32_t frames = 0;
  uint32_t size = 0;
  uint32_t scaleBits = 0;
  if (!readWord(in, skipped) || !readWord(in, skipped) || !readWord(in, frames) ||
      !readWord(in, size) || !readWord(in, scaleBits)) {
    error.sprintf("CWater::loadBinary - WDF file shorter than its %d byte header.", kHeaderBytes);
    return false;
  }
  if (frames < 1 || frames > uint32_t(kWaterMaxFrames)) {
    error.sprintf("CWater::loadBinary - frame count %u outside 1-%d.", frames, kWaterMaxFrames);
    return false;
  }
  // Sample lookups wrap with gridSize - 1 as a mask, which works only for powers of two: 64 & 63
  // is 0 and passes, 48 & 47 is 32 and is refused.
  if (size < 2 || size > uint32_t(kWaterMaxGridSize) || (size & (size - 1)) != 0) {
    error.sprintf("CWater::loadBinary - grid size %u is not a power of two from 2 to %d.", size,
                  kWaterMaxGridSize);
    return false;
  }
  // Multiplied in 64 bits because the largest values the earlier checks let through, 4096 * 1024 *
  // 1024, make 2^32 and would wrap to 0 in 32 bits.
  if (uint64_t(frames) * size * size > kMaxHeightBytes) {
    error.sprintf("CWater::loadBinary - %u frames of %u x %u samples exceed %d bytes.", frames,
                  size, size, int32_t(kMaxHeightBytes));
    return false;
  }
  float scale;
  std::memcpy(&scale, &scaleBits, sizeof(scale));
  if (!std::isfinite(scale)) {
    error.sprintf("CWater::loadBinary - height scale is not a finite number.");
    return false;
  }
  allocMemory(int32_t(frames), int32_t(size));
  heightScale = scale;
  const int32_t frameBytes = int32_t(size * size);
  for (int32_t f = 0; f < int32_t(frames); ++f) {
    if (in.read(heights + int64_t(f) * frameBytes, frameBytes) != frameBytes) {
      freeMemory();
      error.sprintf("CWater::loadBinary - WDF file ends inside frame %d of %u.", f, frames);
      return false;
    }
  }
  // Needs the complete frames, and must come after allocMemory, which resets both limits to 0.
  findSampleRange(heights, int64_t(frames) * frameBytes, lowestSample, highestSample);
  buildPatchIndexLists();
  return true;
}

void CWater::allocMemory(int32_t count, int32_t size) {
  freeMemory();
  const size_t bytes = size_t(count) * size_t(size) * size_t(size);
  heights = new (std::nothrow) int8_t[bytes]();  // calm until frames are read in
  if (heights == nullptr) FATAL_ERROR("Out of memory");
  for (int32_t level = 0; level < kWaterDetailLevels; ++level) {
    // A patch of 4^level quads needs two triangles of three 2-byte indices for each, 12 bytes a
    // quad. Level 4 gets 12 * 256 + 100 = 3172 bytes, or 1586 indices, for the 1536 of its full
    // list.
    const size_t bytes = size_t(12) * (size_t(1) << (2 * level)) + 100;
    for (SWaterIndexList &list : patchIndexLists[level]) {
      list.indices = new (std::nothrow) uint16_t[bytes / 2];
      if (list.indices == nullptr) FATAL_ERROR("CWater::allocMemory - Couldn't allocate faceList!");
      list.triangleCount = 0;
    }
  }
  gridSize = size;
  frameCount = count;
  currentFrame = 0;
  lowestSample = highestSample = 0;
}

// May be called repeatedly: deleting null does nothing, and each list is reset to a null block
// with a zero count.
void CWater::freeMemory() {
  delete[] heights;
  heights = nullptr;
  for (auto &level : patchIndexLists) {
    for (SWaterIndexList &list : level) {
      delete[] list.indices;
      list = SWaterIndexList{};
    }
  }
}

namespace {
// The surface materials are taken for the first vertex type.
constexpr uint32_t kWaterMaterialGeometryTypes = 1u << 1;

void dropMaterial(CMaterialGen3 *&material) {
  if (material != nullptr) CMaterialCache::removeReference(material);
  material = nullptr;
}
}  // namespace

const char *const kWaterEffectNames[eWaterEffectCount] = {
    "fx_water_beams.pyx", "fx_water_bubbles_submerge.pyx", "fx_water_debris.pyx", "Minnows_school_silver.pyx"};

bool CWater::cacheResources(const char *materialName, String &error) {
  // The ambience plays without its loop when the sound is missing.
  loopSound.cache(kUnderwaterLoopSound);
  // Without an installed cache operation this reports success, so the water still loads when no
  // effects can run.
  const auto cacheEffect = [&](int32_t which) {
    return m_effects.cache == nullptr || m_effects.cache(kWaterEffectNames[which], error);
  };
  if (!cacheEffect(eWaterEffectBubbles) || !cacheEffect(eWaterEffectBeams) || !cacheEffect(eWaterEffectDebris)) {
    return false;
  }
  if (!CMini3D::cacheTexture(&noiseTexture, &error, nullptr)) return false;
  if (!cacheEffect(eWaterEffectMinnows)) return false;
  {
    // The surface draws without its bumps when this one is missing.
    String ignored;
    CMini3D::cacheTexture(&getBumpTexture(), &ignored, nullptr);
  }
  // The references from an earlier call go first, since the pointers are overwritten below. From
  // here on a failure leaves the water without its old materials.
  dropMaterial(surfaceMaterial);
  dropMaterial(refractMaterial);
  String why;
  surfaceMaterial = CMaterialCache::getMaterial(materialName, kWaterMaterialGeometryTypes, &why);
  if (surfaceMaterial == nullptr) {
    error = why;
    return false;
  }
  refractMaterial = CMaterialCache::getMaterial("water_refract_mask", kWaterMaterialGeometryTypes, &why);
  if (refractMaterial == nullptr) {
    error = why;
    return false;
  }
  // Both materials are loaded even when the first fails; if both fail, the caller sees the second
  // one's text.
  const bool surfaceOk = surfaceMaterial->load(true, 0, &why, nullptr);
  if (!surfaceOk) error = why;
  if (!refractMaterial->load(true, 0, &why, nullptr)) {
    error = why;
    return false;
  }
  return surfaceOk;
}

void CWater::unload() {
  freeMemory();
  dropMaterial(surfaceMaterial);
  dropMaterial(refractMaterial);
}

void CWater::setSurfaceHeight(float height, float) { surfaceHeight = height; }

// Effects are switched only when underwaterEffectsActive disagrees with the camera's side, so they
// start once per crossing. The sound is tested separately and is started again if it has ended
// while the camera is still below.
void CWater::update(float) {
  if (!isCameraBelowSurface()) {
    if (loopSoundInstance.isActive()) loopSoundInstance.stopSound();
    if (underwaterEffectsActive) stopUnderwaterEffects();
  } else {
    if (!loopSoundInstance.isActive()) loopSound.startSpatialized(loopSoundInstance, CVector(0, 0, 0), 0);
    if (!underwaterEffectsActive) startUnderwaterEffects();
  }
  // One wave frame per call, whatever the time step. With 30 frames, 29 is followed by 0; a single
  // frame stays at 0.
  if (frameCount > 0 && ++currentFrame >= frameCount) currentFrame = 0;
}

// With the surface at 10 feet, a position at 9.5 is lowered to 7 and one at 2 stays where it is.
CVector CWater::underSurface(const CVector &position) const {
  return CVector(position.x, std::min(position.y, surfaceHeight - kWaterAmbienceHeadroom), position.z);
}

void CWater::startEffect(int32_t which, const CVector &position) {
  effects[which] = 0;
  if (m_effects.start == nullptr) return;
  effects[which] = m_effects.start(kWaterEffectNames[which]);
  if (effects[which] != 0 && m_effects.setPosition != nullptr) {
    m_effects.setPosition(effects[which], underSurface(position));
  }
}

void CWater::startUnderwaterEffects() {
  underwaterEffectsActive = 1;
  const CVector camera = m_world != nullptr ? m_world->getCameraPosition() : CVector(0, 0, 0);
  startEffect(eWaterEffectBeams, camera);
  startEffect(eWaterEffectBubbles, camera);
  startEffect(eWaterEffectMinnows, camera);
  if (effects[eWaterEffectMinnows] != 0 && m_effects.setOrientation != nullptr) {
    // The tilt is drawn before the heading.
    const float roll = fRand(0.0f, kMathPi / 6.0f);
    const float yaw = fRand(-kMathPi / 2.0f, kMathPi / 2.0f);
    m_effects.setOrientation(effects[eWaterEffectMinnows], CVector(0.0f, yaw, roll));
  }
  startEffect(eWaterEffectDebris, camera);
  underwaterActive = 1;
  if (m_world != nullptr) m_world->setUnderwaterAmbience(true);
}

void CWater::stopUnderwaterEffects() {
  underwaterEffectsActive = 0;
  for (uint32_t &handle : effects) {
    if (handle != 0 && m_effects.kill != nullptr) m_effects.kill(handle);
    handle = 0;
  }
  underwaterActive = 0;
  if (m_world != nullptr) m_world->setUnderwaterAmbience(false);
}

CVector CWater::pointNearCamera() const {
  const CVector camera = m_world != nullptr ? m_world->getCameraPosition() : CVector(0, 0, 0);
  float angles[3];
  CMini3D::getCameraAngles(angles);
  angles[1] += fRand(-kMathPi / 4.0f, kMathPi / 4.0f);
  CVector direction;
  orientToDelta(direction, CEulerAngles(angles[0], angles[1], angles[2]));
  // The length is set along the view direction including its pitch, and the height is replaced
  // afterwards, so when the camera looks steeply down the point can lie much nearer than 15 feet
  // horizontally.
  direction.setLength(fRand(15.0f, 30.0f));
  CVector point = camera + direction;
  const float ground = m_world != nullptr ? m_world->getGroundHeight(point.x, surfaceHeight + 1.0f, point.z)
                                          : surfaceHeight;
  // startEffect may lower this further: with no world, ground equals surfaceHeight, and 1 foot
  // under the surface becomes 3.
  point.y = ground - 1.0f;
  return point;
}

void CWater::refreshUnderwaterEffects() {
  if (m_effects.isActive == nullptr) return;
  const auto ended = [&](int32_t which) { return !m_effects.isActive(effects[which]); };
  const CVector camera = m_world != nullptr ? m_world->getCameraPosition() : CVector(0, 0, 0);
  // The beams and the debris go where the view goes: a running one is moved
  // to the camera (its particles stay where they were emitted), so the
  // ambience is not left where the camera went under.
  for (const int32_t which : {eWaterEffectBeams, eWaterEffectDebris}) {
    if (ended(which)) {
      startEffect(which, camera);
    } else if (m_effects.setPosition != nullptr) {
      m_effects.setPosition(effects[which], underSurface(camera));
    }
  }
  if (ended(eWaterEffectBubbles)) startEffect(eWaterEffectBubbles, pointNearCamera());
  if (ended(eWaterEffectMinnows)) startEffect(eWaterEffectMinnows, pointNearCamera());
}

// Blends the four samples around the point, first along z on both sides of the cell, then along x
// between the two results. Without a world the answer is 0, and without water or frames it is the
// set's lowest height.
float CWater::getHeightAt(const CVector &point) const {
  if (m_world == nullptr || !m_world->hasWater() || heights == nullptr) {
    return m_world != nullptr ? m_world->getLowestHeight() : 0.0f;
  }
  const int32_t ix = cellOf(point.x);
  const int32_t iz = cellOf(point.z);
  const float tx = (point.x - kCellSize * float(ix)) / kCellSize;
  const float tz = (point.z - kCellSize * float(iz)) / kCellSize;
  const int32_t m = gridSize - 1;
  const int8_t *frame = heights + int64_t(currentFrame) * gridSize * gridSize;
  const auto sample = [&](int32_t x, int32_t z) {
    // The mask wraps negative cells as well: with a grid of 64, cell -1 reads column 63, so the
    // pattern tiles in both directions.
    return float(frame[(z & m) * gridSize + (x & m)]) * heightScale;
  };
  const float h00 = sample(ix, iz);
  const float h10 = sample(ix + 1, iz);
  const float h01 = sample(ix, iz + 1);
  const float h11 = sample(ix + 1, iz + 1);
  const float left = h00 + (h01 - h00) * tz;
  const float right = h10 + (h11 - h10) * tz;
  return left + (right - left) * tx + surfaceHeight;
}

// Measures from the flat surface, not the waves. Without a navigation mesh it takes the bottom to
// be at height 5, and where the query finds nothing, at height -1.
float CWater::getDepthAt(float x, float z) const {
  if (m_world == nullptr || !m_world->isNavMeshLoaded()) return surfaceHeight - 5.0f;
  float bottom = -1.0f;
  if (!m_world->findBottom(x, surfaceHeight + 1.0f, z, bottom)) bottom = -1.0f;
  return surfaceHeight - bottom;
}

bool CWater::isCameraBelowSurface() const {
  const float cameraY = m_world != nullptr ? m_world->getCameraPosition().y : 0.0f;
  return surfaceHeight > cameraY;
}

bool CWater::isUnderwaterFogActive() const {
  return isCameraBelowSurface() && underwaterFogEnabled != 0;
}

bool getWaterHeight(const CVector &point, float *height) {
  IWaterWorld *world = gWater->getWorld();
  if (world == nullptr || !world->hasWater()) return false;
  if (height != nullptr) *height = gWater->getHeightAt(point);
  return true;
}
