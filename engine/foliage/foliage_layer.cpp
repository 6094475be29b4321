/*
 * Carries the manager's calls to the forest, the grass slot and the kit's geometry device. Calls
 * that need a forest do nothing or report failure while there is none, and grass calls do the same
 * without a slot. Detail range and brightness are kept here as well as in the forest, so they
 * survive its destruction and reach the next one. setDevice has to run before geometry is
 * uploaded, since it installs both the foliage device and the geometry device. In a frame,
 * setViewState comes before drawForest and drawGrass.
 */
#include "foliage/foliage_layer.h"

#include <cstring>
#include <limits>
#include <string>

#include "base/math/matrix4.h"
#include "foliage/foliage_device.h"
#include "render/render_device.h"

CForestGrassLayer::CForestGrassLayer() {
  deviceSource = [] { return g_renderer.device; };
}

CForestGrassLayer::~CForestGrassLayer() {
  // m_geometry is declared after m_forest and would be destroyed before it, so the forest is
  // dropped here while the geometry device is still alive and installed.
  m_forest.reset();
  // Another layer may have installed its own geometry device since; that one is left in place.
  if (getArbGeometryDevice() == &m_geometry) setArbGeometryDevice(nullptr);
}

void CForestGrassLayer::setDevice() {
  setFoliageDevice(deviceSource ? deviceSource() : nullptr);
  setArbGeometryDevice(&m_geometry);
}

// Replaces any earlier forest and hands it the stored brightness and the sources. The detail range
// follows in initCullingGrid.
void CForestGrassLayer::createForest() {
  m_forest = std::make_unique<CForest>();
  m_forest->m_billboardBrightness = m_billboardBrightness;
  m_forest->shadowTargetTexture = shadowTargetTexture;
  // A program that sets no answer (a tool, a viewer) keeps the forest's own
  // choice: the trees take the shadow maps, as a graphics card draws them.
  if (treesReceiveShadows) m_forest->m_receiveShadowMaps = treesReceiveShadows();
}

void CForestGrassLayer::destroyForest() { m_forest.reset(); }

bool CForestGrassLayer::loadWind(const char* windFile) {
  if (!m_forest) return false;
  m_forest->loadWind(windFile);
  return true;
}

// Stored even without a forest, so that initCullingGrid can apply it later.
void CForestGrassLayer::setDetailRange(float nearDistance, float farDistance) {
  m_nearLod = nearDistance;
  m_farLod = farDistance;
  if (m_forest) {
    m_forest->m_cullEngine.m_fNearLod = nearDistance;
    m_forest->m_cullEngine.m_fFarLod = farDistance;
  }
}

void CForestGrassLayer::setBillboardBrightness(float brightness) {
  m_billboardBrightness = brightness;
  if (m_forest) m_forest->m_billboardBrightness = brightness;
}

void CForestGrassLayer::setKitStaticOption(bool on) { CArborKitRT::SetStaticOption(on); }

// Splits the path after its last slash of either kind, and the folder keeps that slash:
// "a\b\c.akf" becomes "a\b\" and "c.akf".
bool CForestGrassLayer::loadInstances(const char* path, uint8_t* loaded) {
  if (!m_forest || path == nullptr) return false;
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  const std::string folder(path, static_cast<size_t>(name - path));
  uint8_t duplicate = 0;
  const bool ok = m_forest->loadInstances(folder.c_str(), name, &duplicate);
  // Written only on success; the caller must clear the flag beforehand.
  if (ok && loaded != nullptr) *loaded = 1;
  return ok;
}

bool CForestGrassLayer::loadTreeModels(const char* folder) {
  return m_forest && m_forest->buildGeometry(folder);
}

bool CForestGrassLayer::initCullingGrid(int32_t columns, int32_t rows, const float* minimum, const float* maximum) {
  if (!m_forest) return false;
  // Set again before the grid is built, because the range may have been given while another
  // forest, or none, existed.
  m_forest->m_cullEngine.m_fNearLod = m_nearLod;
  m_forest->m_cullEngine.m_fFarLod = m_farLod;
  const float box[6] = {minimum[0], minimum[1], minimum[2], maximum[0], maximum[1], maximum[2]};
  return m_forest->initCulling(columns, rows, box);
}

void CForestGrassLayer::createGrass() {
  if (grass != nullptr) grass->create();
  // Set even when no slot is plugged in; the other grass calls test both the slot and this flag.
  m_grassCreated = true;
}

void CForestGrassLayer::destroyGrass() {
  if (grass != nullptr && m_grassCreated) grass->destroy();
  m_grassCreated = false;
}

bool CForestGrassLayer::loadGrass(const char* folder, const char* listFile) {
  return grass != nullptr && grass->load(folder, listFile);
}

// Hands one view to both forest and grass, so they agree on camera, fog and time. The wind is
// advanced here, once for each call, and not in the draws.
void CForestGrassLayer::setViewState(const SFoliageViewState& state) {
  if (m_forest) {
    m_forest->setFog(state.fogStart, state.fogEnd, state.fogColour);
    m_forest->setPerspective(state.aspect, state.fieldOfViewDegrees, state.nearClip, state.farClip);
    m_forest->setCamera(state.cameraPosition, state.projection, state.view, false);
    m_forest->advanceWind(state.time);
  }
  if (grass != nullptr && m_grassCreated) grass->setView(state);
}

void CForestGrassLayer::drawForest(int32_t partMask, bool outdoorVisible, const void* sunRecord, float keepBelow) {
  if (!m_forest) return;
  if (lightingSource) lightingSource(m_forest->lighting);
  SForestShadowRecord record;
  // Shadows are received only if the outdoors is visible, a sun is given and the source fills in
  // the record. The tests stop at the first failure, so an unset source is never called.
  const bool receive = outdoorVisible && sunRecord != nullptr && shadowRecordSource &&
                       shadowRecordSource(sunRecord, record);
  m_forest->m_cullEngine.SetPassCeiling(keepBelow);
  m_forest->render(partMask, receive, receive ? &record : nullptr);
  // The ceiling belongs to this pass alone; left in place, it would also cull the passes that
  // follow.
  m_forest->m_cullEngine.SetPassCeiling(std::numeric_limits<float>::infinity());
}

void CForestGrassLayer::takeForestCounters(uint32_t* triangles, uint32_t* draws) {
  if (!m_forest) {
    *triangles = 0;
    *draws = 0;
    return;
  }
  *triangles = m_forest->m_stats.triangles;
  *draws = m_forest->m_stats.drawCalls;
  // Reading resets the counters, so each call reports only what was drawn since the last one.
  m_forest->m_stats = SForestStatistics{};
}

void CForestGrassLayer::drawGrass(float keepBelow) {
  if (grass != nullptr && m_grassCreated) grass->draw(keepBelow);
}

void CForestGrassLayer::setShadowViewState(const float* fogColour, const float* viewProjection) {
  if (!m_forest) return;
  // The stored model-view-projection is the transpose of view x projection;
  // the manager hands that transpose already made, so store it as it is.
  float untransposed[16];
  for (int32_t r = 0; r < 4; ++r) {
    // Element 1 of the input lands at element 4, and so on across the diagonal.
    for (int32_t c = 0; c < 4; ++c) untransposed[c * 4 + r] = viewProjection[r * 4 + c];
  }
  CArbEffectConstant::StoreModelviewProjection(kIdentityMatrix4, untransposed);
  // The array holds six floats: the colour in 0 to 3, the fog start in 4 and the fog end in 5.
  m_forest->setFog(fogColour[4], fogColour[5], fogColour);
}

void CForestGrassLayer::drawForestShadows(const float* trapezoid, const float* angles, const float* slabs,
                                          int32_t slabCount) {
  if (!m_forest) return;
  // The slabs narrow the culling for this pass only and are taken off again after the draw.
  m_forest->m_cullEngine.SetPassSlabs(slabs, slabCount);
  m_forest->renderShadowCasters(trapezoid != nullptr ? trapezoid : kIdentityMatrix4, angles);
  m_forest->m_cullEngine.SetPassSlabs(nullptr, 0);
}

int32_t CForestGrassLayer::findTreesNear(const float* centre, float radius, std::vector<STreeCollisionRecord>& results) {
  results.clear();
  // The results are already cleared, so an uninitialised grid yields an empty list and not the
  // previous answer.
  if (!m_forest || !m_forest->m_cullEngine.IsInitialised()) return 0;
  KitVector<STreeInstance*> found;
  m_forest->m_cullEngine.FindInstancesInRadius(centre, radius, found);
  results.resize(found.size());
  for (size_t i = 0; i < found.size(); ++i) results[i].setFromInstance(*found[i]);
  return static_cast<int32_t>(results.size());
}

CGrassKitSlot::CGrassKitSlot() = default;

CGrassKitSlot::~CGrassKitSlot() = default;

void CGrassKitSlot::create() {
  m_set = std::make_unique<CGrassKitSet>();
  m_loaded = false;
}

void CGrassKitSlot::destroy() {
  m_set.reset();
  m_loaded = false;
}

// Works without a prior create. Afterwards m_set is non-null whatever the outcome, and m_loaded
// decides whether it is updated and drawn.
bool CGrassKitSlot::load(const char* folder, const char* listFile) {
  if (!m_set) create();
  m_loaded = m_set->Load(folder, listFile);
  // A failed load leaves no grass, never a half-built one.
  if (!m_loaded) m_set = std::make_unique<CGrassKitSet>();
  return m_loaded;
}

void CGrassKitSlot::setView(const SFoliageViewState& state) {
  if (m_set && m_loaded) m_set->Update(state);
}

void CGrassKitSlot::draw(float keepBelow) {
  if (m_set && m_loaded) m_set->Render(keepBelow);
}
