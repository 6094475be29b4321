/*
 * Ages, draws and frees lists of quads, and looks up the material of each list. The manager's
 * methods pass their call on to every list in turn; addList allocates a list and releaseAll
 * deletes it, so a pointer from addList is dead after that call. cacheMaterial should come before
 * render, because a list without a material selects none and draws with whatever is current.
 * release nulls the material pointer after dropping the reference, so the destructor can run it
 * again without dropping it twice.
 */
#include "view/quad_list.h"

#include <cstdio>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/quad_builder.h"
#include "render/vertex_types.h"
#include "view/base_view.h"

namespace {

// A quad's four corners as vertices, last corner first.
void writeQuadVertices(const SQuad& quad, SQuadListVertex* out) {
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t corner = 3 - i;
    SQuadListVertex& v = out[i];
    std::memcpy(v.position, quad.corners[corner], sizeof(v.position));
    std::memcpy(v.normal, quad.normal, sizeof(v.normal));
    static const float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::memcpy(v.uv, kUv[corner], sizeof(v.uv));
    std::memcpy(v.tangent, quad.tangent, sizeof(v.tangent));
    std::memcpy(v.binormal, quad.binormal, sizeof(v.binormal));
    // The size of extra, 12 bytes, sets the length: only the first three of the eight params reach
    // the vertex.
    std::memcpy(v.extra, quad.params, sizeof(v.extra));
  }
}

}  // namespace

CQuadList::~CQuadList() { release(); }

void CQuadList::update(float dt) {
  int32_t i = 0;
  while (i < quads.count()) {
    SQuad& quad = quads[i];
    // The forever value, -100, is itself below zero, so it has to be tested before the subtraction
    // or such a quad would go in its first frame.
    if (quad.lifetime != kQuadLifetimeForever) {
      quad.lifetime -= dt;
      if (quad.lifetime <= 0.0f) {
        if (quads.count() == 1) {
          quads.clear();
          quads.shrink();
          return;
        }
        quads.removeAt(i);
        // The quad that moved into this place waits for the next frame.
        i += 1;
        continue;
      }
    }
    ++i;
  }
}

void CQuadList::render(const CBaseView* view) {
  if (view == nullptr || quads.count() == 0) return;
  SMini3DState& s = g_mini3d;
  const uint32_t savedClip = s.clipFlags;
  const uint32_t savedBlend = s.blendEnabled;
  const float savedBias = s.depthBias;
  float savedOffset[3];
  // The corners are sent as they stand, so the translation is set to the origin for this draw and
  // the caller's is put back afterwards.
  CMini3D::getCameraOffset(savedOffset);
  CMini3D::setDepthBias(depthBias);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setMatrixTranslationFromCamera(origin);
  view->setupLights();
  if (material != nullptr) material->select();
  {
    CQuadBuilder builder(vertexDescBasis(), kQuadListBatchVertices);
    for (const SQuad& quad : quads) {
      // A quad in any other state stays in the array and still ages, but takes no room in the
      // batch.
      if (quad.state != 1) continue;
      writeQuadVertices(quad, static_cast<SQuadListVertex*>(builder.beginQuad()));
    }
    builder.flush();
  }
  CMini3D::setMatrixTranslationFromCamera(savedOffset);
  CMini3D::setDepthBias(savedBias);
  s.blendEnabled = savedBlend;
  s.clipFlags = savedClip;
}

void CQuadList::release() {
  if (material != nullptr) CMaterialCache::removeReference(material);
  material = nullptr;
  quads.reset();
}

bool CQuadList::cacheMaterial(CStrList* missing, String* error) {
  if (material != nullptr) CMaterialCache::removeReference(material);
  material = nullptr;
  char reason[1024] = {};
  material = CMaterialCache::getMaterialByName(materialName, 0, reason);
  if (material == nullptr) {
    // The worst case fits: 63 characters of name, 2 of separator and 1023 of reason, plus the
    // terminator, make 1089 bytes.
    char line[1200];
    std::snprintf(line, sizeof(line), "%s: %s", materialName, reason);
    if (missing != nullptr) missing->add(line);
    if (error != nullptr) *error = line;
    return false;
  }
  material->cacheOrReport();
  return true;
}

void CQuadList::flushIfNotEmpty() {
  CQuadListManager& manager = getQuadListManager();
  if (manager.listCount() > 0) manager.releaseAll();
}

CQuadListManager::~CQuadListManager() { releaseAll(); }

void CQuadListManager::updateAll(float dt) {
  for (CQuadList* list : lists) list->update(dt);
}

void CQuadListManager::renderAll(const CBaseView* view) {
  for (CQuadList* list : lists) list->render(view);
}

bool CQuadListManager::cacheMaterials(CStrList* missing, String* error) {
  bool ok = true;
  for (CQuadList* list : lists) {
    // The loop goes on after a failure, so one call reports all the missing materials; error keeps
    // just the last one.
    if (!list->cacheMaterial(missing, error)) ok = false;
  }
  return ok;
}

void CQuadListManager::releaseAll() {
  for (CQuadList* list : lists) {
    list->release();
    delete list;
  }
  lists.clear();
  lists.shrink();
}

CQuadList* CQuadListManager::addList() {
  CQuadList* list = new CQuadList();
  lists.add(list);
  return list;
}

CQuadListManager& getQuadListManager() {
  static CQuadListManager manager;
  return manager;
}
