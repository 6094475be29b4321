/*
 * Loads, unloads and draws a level's foliage through an IFoliageLayer, and connects the renderer's
 * hooks to the installed manager. Loading derives the folders from the set name, reads the
 * settings, then builds the forest and the grass independently, so one can fail without the other.
 * m_forest and m_grass record what the layer currently holds, and drawing, unloading and the
 * destructor go by them. A device reset unloads everything and loads it again from the remembered
 * set name. The free functions compute settings, culling grid and matrices without touching the
 * manager.
 */
#include "foliage/foliage_manager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/io/file_stream.h"
#include "base/math/matrix4.h"
#include "foliage/foliage_shader_files.h"
#include "foliage/forest.h"
#include "render/foliage_hooks.h"
#include "render/frame_cycle.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_device.h"
#include "base/core/seam_registry.h"
#include "sys/d3d9/gpu_profile.h"

namespace {

constexpr int32_t kSettingsBytes = 1023;
constexpr float kDegreesPerRadian = 57.2957763671875f;

// Reads the number after the key and one separator character.
bool findKeyInt(const char* text, const char* key, int32_t* value) {
  // The first occurrence counts, wherever it stands in the text.
  const char* at = std::strstr(text, key);
  if (at == nullptr) return false;
  // Exactly one character is skipped and then blanks, so "NearLod=200" and "NearLod= 200" give
  // 200, while "NearLod = 200" fails on the equals sign.
  return std::sscanf(at + std::strlen(key), "%*c%d", value) == 1;
}

bool findKeyFloat(const char* text, const char* key, float* value) {
  const char* at = std::strstr(text, key);
  if (at == nullptr) return false;
  return std::sscanf(at + std::strlen(key), "%*c%f", value) == 1;
}

// Returns -1 only when the file does not open. A failed read counts as an empty file, so the
// parser still runs and applies its own defaults. The buffer is not terminated.
int32_t readWholeFileDefault(const char* path, char* buffer, int32_t capacity) {
  CInStreamFile file;
  if (!file.open(path, true)) return -1;
  const int32_t got = file.read(buffer, capacity);
  return got < 0 ? 0 : got;
}

// The file name without folder and extension; false when it does not fit.
bool fileTitle(const char* name, char* out, size_t capacity) {
  const char* start = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') start = p + 1;
  }
  size_t length = std::strlen(start);
  // Searched from the file name on, so a dot in a folder name does not matter: "a.b\oak.lvl" gives
  // "oak".
  const char* dot = std::strrchr(start, '.');
  if (dot != nullptr) length = static_cast<size_t>(dot - start);
  // A name such as ".ini" has no title and is refused; the capacity must also leave room for the
  // terminator.
  if (length == 0 || length >= capacity) return false;
  std::memcpy(out, start, length);
  out[length] = '\0';
  return true;
}

// snprintf that reports a cut path as failure.
template <class... Args>
bool formatPath(char* out, size_t capacity, const char* format, Args... args) {
  const int written = std::snprintf(out, capacity, format, args...);
  // snprintf returns the full length it wanted, so a value at or above the capacity means the text
  // was cut.
  return written >= 0 && static_cast<size_t>(written) < capacity;
}

}  // namespace

CFoliageManager* g_foliageManager = nullptr;

const CSeamRegistration kFoliageManagerSeam("the foliage manager", [] { return g_foliageManager != nullptr; });

// The hooks capture nothing and look up g_foliageManager at each call without a null test, so they
// must be cleared whenever the manager is.
void installFoliageManager(CFoliageManager* manager) {
  g_foliageManager = manager;
  if (manager == nullptr) {
    g_foliageHooks = SFoliageHooks{};
    return;
  }
  g_foliageHooks.beginFoliageLoad = [] { g_foliageManager->beginFoliageLoad(); };
  g_foliageHooks.loadFoliageForLevel = [](const char* setName) {
    return g_foliageManager->loadFoliageForLevel(setName);
  };
  g_foliageHooks.unloadFoliage = [] { g_foliageManager->unloadFoliage(); };
  g_foliageHooks.releaseForDeviceReset = [] { g_foliageManager->releaseForDeviceReset(); };
  g_foliageHooks.restoreAfterDeviceReset = [] { g_foliageManager->restoreAfterDeviceReset(); };
  g_foliageHooks.renderFoliage = [](bool outdoorVisible, const void* sunRecord, float keepBelow) {
    g_foliageManager->renderFoliage(outdoorVisible, sunRecord, keepBelow);
  };
  g_foliageHooks.renderFoliageShadows = [](const float* trapezoid, const float* angles, const float* slabs,
                                           int32_t slabCount) {
    g_foliageManager->renderFoliageShadows(trapezoid, angles, slabs, slabCount);
  };
}

void* CAKQuenholdAllocator::Alloc(size_t size, size_t /*alignment*/) {
  // malloc's alignment covers the kit's 16 on the platforms we build for.
  void* block = std::malloc(size == 0 ? 1 : size);
  // Thrown out through the kit's code and caught in loadForest and loadFoliageForLevel, which then
  // drop what was half built.
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void CAKQuenholdAllocator::Free(void* block) {
  if (block != nullptr) std::free(block);
}

// A key that is missing, unreadable or zero leaves the default in place. The text need not be
// terminated, as it is copied and cut at 1023 bytes.
SForestSettings parseForestSettings(const char* text, size_t length) {
  char buffer[kSettingsBytes + 1];
  const size_t n = length < static_cast<size_t>(kSettingsBytes) ? length : kSettingsBytes;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  SForestSettings settings;
  int32_t nearLod = 0;
  if (findKeyInt(buffer, "NearLod", &nearLod) && nearLod != 0) {
    settings.nearLod = static_cast<float>(nearLod);
  }
  int32_t farLod = 0;
  if (findKeyInt(buffer, "FarLod", &farLod) && farLod != 0) {
    // Stored as a distance beyond the near value, so NearLod must be read first: 100 and 500 give
    // a range of 400.
    settings.lodRange = static_cast<float>(farLod) - settings.nearLod;
  }
  float brightness = 0.0f;
  if (!findKeyFloat(buffer, "BillboardBrightness", &brightness) || brightness == 0.0f) {
    brightness = 1.08f;
  }
  settings.billboardBrightness = brightness;
  return settings;
}

// Aims at cells of about 100 units across x and z; y is carried along but does not affect the cell
// count.
SCullingGrid cullingGridFor(const float* minimum, const float* maximum) {
  SCullingGrid grid;
  const float dx = maximum[0] - minimum[0];
  const float dy = maximum[1] - minimum[1];
  const float dz = maximum[2] - minimum[2];
  // A box with a diagonal under one unit means no real bounds. The fallback spans 5000 units in 50
  // cells each way, again 100 units a cell.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) < 1.0f) {
    grid.columns = 50;
    grid.rows = 50;
    grid.minimum[0] = -2500.0f;
    grid.minimum[2] = -2500.0f;
    grid.maximum[0] = 2500.0f;
    grid.maximum[2] = 2500.0f;
    return grid;
  }
  // The extra cell covers the remainder and keeps the count at 1 or more for a thin box: 250 units
  // give 2 + 1 = 3 columns.
  grid.columns = static_cast<int32_t>(dx / 100.0f) + 1;
  grid.rows = static_cast<int32_t>(dz / 100.0f) + 1;
  for (int32_t i = 0; i < 3; ++i) {
    grid.minimum[i] = minimum[i];
    grid.maximum[i] = maximum[i];
  }
  return grid;
}

// Row-vector perspective matrix with depth from 0 to 1. At z = nearClip the depth is nearClip * q
// - nearClip * q = 0; at z = farClip it is farClip, and dividing by w = farClip gives 1. The two
// clip distances must differ.
void buildFoliageProjection(float sx, float sy, float nearClip, float farClip, float* out) {
  const float q = farClip / (farClip - nearClip);
  for (int32_t i = 0; i < 16; ++i) out[i] = 0.0f;
  out[0] = sx;
  out[5] = sy;
  out[10] = q;
  out[11] = 1.0f;
  out[14] = -nearClip * q;
}

// Recovers the full vertical angle from the projection's y scale: a scale of 1 gives 2 * 45 = 90
// degrees.
float foliageFieldOfView(float sy) { return 2.0f * std::atan(1.0f / sy) * kDegreesPerRadian; }

// The product is written transposed, the form applyShadowTransform expects. view is copied first,
// but projection is read while out is being written, so those two must not overlap.
void buildShadowViewProjection(const float* view, const float* projection, float* out) {
  float v[16];
  for (int32_t i = 0; i < 16; ++i) v[i] = view[i];
  // Forces the last column to that of a plain affine matrix, whatever the view holds there.
  v[3] = 0.0f;
  v[7] = 0.0f;
  v[11] = 0.0f;
  v[15] = 1.0f;
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int32_t k = 0; k < 4; ++k) sum += v[r * 4 + k] * projection[k * 4 + c];
      out[c * 4 + r] = sum;
    }
  }
}

void applyShadowTransform(float* viewProjection, const float* transform) {
  // viewProjection holds (V x P) transposed; the product with the
  // row-vector transform is stored the same way.
  float untransposed[16];
  float product[16];
  // Undo the transpose, multiply on the right so that the transform acts after the projection,
  // then transpose back.
  transposeMatrix4(untransposed, viewProjection);
  multiplyMatrix4(product, untransposed, transform);
  transposeMatrix4(viewProjection, product);
}

CFoliageManager::CFoliageManager(IFoliageLayer* layer) : m_layer(layer) {
  lock = [] { renderLock(); };
  unlock = [] { renderUnlock(); };
  readFile = readWholeFileDefault;
  // All-zero bounds are the default, which sends cullingGridFor to its fallback grid.
  setBounds = [](float* minimum, float* maximum) {
    for (int32_t i = 0; i < 3; ++i) minimum[i] = maximum[i] = 0.0f;
  };
  playTime = [] { return 0.0f; };
  // From here the kit allocates through this manager, so the manager must outlive what the kit has
  // allocated.
  kitSetAllocator(&m_allocator);
}

CFoliageManager::~CFoliageManager() {
  // The hooks go first, so that no call reaches a manager being torn down. The allocator goes
  // last, because destroying forest and grass may still free kit memory.
  if (g_foliageManager == this) installFoliageManager(nullptr);
  if (m_forest) m_layer->destroyForest();
  if (m_grass) m_layer->destroyGrass();
  if (kitGetAllocator() == &m_allocator) kitSetAllocator(nullptr);
}

void CFoliageManager::beginFoliageLoad() {
  if (g_shaderFilesPreloader != nullptr) g_shaderFilesPreloader->preload();
  m_loading = 1;
}

void CFoliageManager::readSettings() {
  char path[600];
  SForestSettings settings;
  if (formatPath(path, sizeof(path), "art\\Forest\\%s\\%s.ini", m_setName, m_setName)) {
    char buffer[kSettingsBytes + 1];
    const int32_t got = readFile(path, buffer, kSettingsBytes);
    // A negative count means there was no file, and the struct's own defaults stand.
    if (got >= 0) settings = parseForestSettings(buffer, static_cast<size_t>(got));
  }
  m_nearLod = settings.nearLod;
  m_lodRange = settings.lodRange;
  m_billboardBrightness = settings.billboardBrightness;
  // The layer wants an absolute far distance, so the range is added back to the near value.
  m_layer->setDetailRange(m_nearLod, m_nearLod + m_lodRange);
  // The file's brightness stays in m_billboardBrightness; the forest keeps
  // the fixed value.
  m_layer->setBillboardBrightness(1.08f);
}

// Entered and left with the render lock held, whatever the outcome.
bool CFoliageManager::loadForest(const char* forestFolder) {
  m_layer->createForest();
  m_forest = true;
  bool ok = false;
  // The lock is given up for reading files and for building the grid, and held for creating the
  // forest and loading its models. locked tracks which side the code is on.
  unlock();
  bool locked = false;
  try {
    // Missing wind settings leave the kit's calm defaults; not a failure.
    m_layer->loadWind("art\\Forest\\ArborWind.ini");
    readSettings();
    m_layer->setKitStaticOption(true);
    char instances[600];
    // The && keeps loadInstances from seeing a path that was cut.
    ok = formatPath(instances, sizeof(instances), "%s%s.akf", forestFolder, m_setName) &&
         m_layer->loadInstances(instances, &m_forestLoaded);
    lock();
    locked = true;
    if (ok) ok = m_layer->loadTreeModels(forestFolder);
    if (ok) {
      unlock();
      locked = false;
      float minimum[3];
      float maximum[3];
      setBounds(minimum, maximum);
      const SCullingGrid grid = cullingGridFor(minimum, maximum);
      ok = m_layer->initCullingGrid(grid.columns, grid.rows, grid.minimum, grid.maximum);
      lock();
      locked = true;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
    // The exception can come from either side of the unlock, so the lock is taken only if it is
    // not already held. The cleanup below and the caller both count on holding it.
    if (!locked) lock();
  }
  if (!ok) {
    m_layer->destroyForest();
    m_forest = false;
    m_forestLoaded = 0;
  }
  return ok;
}

// Returns false only for a null or empty name. A set that fails to load still returns true, and
// the level simply has no such foliage.
bool CFoliageManager::loadFoliageForLevel(const char* setName) {
  if (!m_loading) beginFoliageLoad();
  if (setName == nullptr || setName[0] == '\0') return false;
  m_forestLoaded = 0;
  char forestFolder[300];
  char grassFolder[300];
  if (!fileTitle(setName, m_setName, sizeof(m_setName)) ||
      !formatPath(forestFolder, sizeof(forestFolder), "art\\Forest\\%s\\", m_setName) ||
      !formatPath(grassFolder, sizeof(grassFolder), "art\\Grass\\%s\\", m_setName)) {
    // A name that does not fit loads no foliage rather than a cut path.
    m_setName[0] = '\0';
    m_loading = 0;
    return true;
  }
  // Needed before any model is loaded, as it installs the devices the geometry is uploaded to.
  m_layer->setDevice();
  lock();
  // The result is ignored on purpose: the grass loads even when the forest did not.
  loadForest(forestFolder);
  char listFile[300];
  try {
    m_layer->createGrass();
    // Set only after createGrass returns, so if that call throws, the handler does not destroy
    // grass that was never made.
    m_grass = true;
    if (!formatPath(listFile, sizeof(listFile), "%s.txt", m_setName) ||
        !m_layer->loadGrass(grassFolder, listFile)) {
      m_layer->destroyGrass();
      m_grass = false;
    }
  } catch (const std::bad_alloc&) {
    if (m_grass) m_layer->destroyGrass();
    m_grass = false;
  }
  unlock();
  m_loading = 0;
  return true;
}

// Does nothing harmful when nothing is loaded, and leaves m_setName alone, since
// restoreAfterDeviceReset needs it.
void CFoliageManager::unloadFoliage() {
  lock();
  if (m_forest) m_layer->destroyForest();
  if (m_grass) m_layer->destroyGrass();
  m_forest = false;
  m_grass = false;
  m_forestLoaded = 0;
  m_loading = 0;
  unlock();
}

void CFoliageManager::releaseForDeviceReset() {
  // Must be worked out before unloadFoliage, which clears both flags. A level without foliage is
  // not reloaded.
  m_reloadAfterReset = m_setName[0] != '\0' && (m_forest || m_grass);
  unloadFoliage();
}

void CFoliageManager::restoreAfterDeviceReset() {
  if (!m_reloadAfterReset) return;
  // Cleared before loading, so a second restore without a new release does nothing.
  m_reloadAfterReset = false;
  char name[sizeof(m_setName)];
  // loadFoliageForLevel writes its title into m_setName, so passing that array itself would make
  // source and target overlap.
  std::memcpy(name, m_setName, sizeof(name));
  beginFoliageLoad();
  loadFoliageForLevel(name);
}

void CFoliageManager::renderFoliage(bool outdoorVisible, const void* sunRecord, float keepBelow) {
  if (!m_forest && !m_grass) return;
  // The view state below describes a perspective camera, so nothing is drawn in orthographic mode.
  if (g_mini3d.orthographic != 0) return;
  SFoliageViewState state;
  const uint32_t fog = g_mini3d.fogColourPacked;
  // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 becomes 1.0, about
  // 0.5 and 0.
  state.fogColour[0] = static_cast<float>((fog >> 16) & 0xFF) / 255.0f;
  state.fogColour[1] = static_cast<float>((fog >> 8) & 0xFF) / 255.0f;
  state.fogColour[2] = static_cast<float>(fog & 0xFF) / 255.0f;
  state.fogColour[3] = 1.0f;
  state.fogStart = g_mini3d.fogStart;
  state.fogEnd = g_mini3d.fogEnd;
  CMini3D::getCameraPosition(state.cameraPosition);
  state.fieldOfViewDegrees = foliageFieldOfView(g_mini3d.projScaleY);
  // The sign is dropped, so the aspect is positive whichever sign the half height carries.
  state.aspect = std::fabs(g_mini3d.halfWidth / g_mini3d.negHalfHeight);
  state.nearClip = g_mini3d.nearClip;
  state.farClip = g_mini3d.farClip;
  CMini3D::getViewMatrix(state.view);
  buildFoliageProjection(g_mini3d.projScaleX, g_mini3d.projScaleY, state.nearClip, state.farClip,
                         state.projection);
  state.time = playTime();
  // Comes before both draws, as they rely on the view, fog and wind it sets.
  m_layer->setViewState(state);
  if (m_forest) {
    const CGpuProfileKind profiled("trees");
    m_layer->drawForest(15, outdoorVisible, sunRecord, keepBelow);
    uint32_t triangles = 0;
    uint32_t draws = 0;
    // Taking the counters resets them in the layer, so each frame's trees are added to the
    // statistics once.
    m_layer->takeForestCounters(&triangles, &draws);
    g_mini3d.renderStats.faces += triangles;
    g_mini3d.renderStats.drawCalls += draws;
  }
  if (m_grass) {
    const CGpuProfileKind profiled("grass");
    m_layer->drawGrass(keepBelow);
  }
}

void CFoliageManager::renderFoliageShadows(const float* trapezoid, const float* angles, const float* slabs,
                                           int32_t slabCount) {
  if (!m_forest) return;
  const uint32_t fog = g_mini3d.fogColourPacked;
  // Six floats as setShadowViewState reads them: red, green, blue, alpha, then fog start and fog
  // end, both -1 here.
  const float fogColour[6] = {static_cast<float>((fog >> 16) & 0xFF) / 255.0f,
                              static_cast<float>((fog >> 8) & 0xFF) / 255.0f,
                              static_cast<float>(fog & 0xFF) / 255.0f, 1.0f, -1.0f, -1.0f};
  float view[16];
  float projection[16];
  float viewProjection[16];
  CMini3D::getViewMatrix(view);
  getProjectionMatrix(projection);
  buildShadowViewProjection(view, projection, viewProjection);
  // The caller's transform is folded in before the matrix reaches the layer; without one the plain
  // view and projection are used.
  if (trapezoid != nullptr) applyShadowTransform(viewProjection, trapezoid);
  m_layer->setShadowViewState(fogColour, viewProjection);
  const CGpuProfileKind profiled("trees");
  m_layer->drawForestShadows(trapezoid, angles, slabs, slabCount);
}

int32_t CFoliageManager::findTreesNear(const float* centre, float radius, std::vector<STreeCollisionRecord>& results) {
  if (!m_forest) {
    // Clears the caller's list, so a level without trees does not leave old results in it.
    results.clear();
    return 0;
  }
  return m_layer->findTreesNear(centre, radius, results);
}

// Default for layers without tree collision: an empty result.
int32_t IFoliageLayer::findTreesNear(const float* /*centre*/, float /*radius*/,
                                     std::vector<STreeCollisionRecord>& results) {
  results.clear();
  return 0;
}
