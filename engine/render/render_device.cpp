/*
 * Holds the process-wide renderer state and the hooks and callbacks through which other code joins
 * the backend. The setters store one function pointer per event, replacing the previous one, and
 * the call functions run it or do nothing when none is set. Each callback also has a named seam
 * whose lambda reports whether it is installed.
 */
#include "render/render_device.h"

#include "base/core/seam_registry.h"

SRenderer g_renderer;
SRenderHooks g_renderHooks = {};

namespace {

RendererCallback g_masterBuffersCreated = nullptr;
RendererCallback g_deviceObjectsReleased = nullptr;
RendererCallback g_deviceObjectsCreated = nullptr;

}  // namespace

const CSeamRegistration kMasterBuffersSeam("the renderer's master-buffers callback",
                                           [] { return g_masterBuffersCreated != nullptr; });
const CSeamRegistration kDeviceLostSeam("the renderer's device-lost callback",
                                        [] { return g_deviceObjectsReleased != nullptr; });
const CSeamRegistration kDeviceRestoredSeam("the renderer's device-restored callback",
                                            [] { return g_deviceObjectsCreated != nullptr; });

void setMasterBuffersCreatedCallback(RendererCallback callback) {
  g_masterBuffersCreated = callback;
}
void setDeviceObjectsReleasedCallback(RendererCallback callback) {
  g_deviceObjectsReleased = callback;
}
void setDeviceObjectsCreatedCallback(RendererCallback callback) {
  g_deviceObjectsCreated = callback;
}

void callMasterBuffersCreated() {
  if (g_masterBuffersCreated != nullptr) {
    g_masterBuffersCreated();
  }
}
void callDeviceObjectsReleased() {
  if (g_deviceObjectsReleased != nullptr) {
    g_deviceObjectsReleased();
  }
}
void callDeviceObjectsCreated() {
  if (g_deviceObjectsCreated != nullptr) {
    g_deviceObjectsCreated();
  }
}

void renderLock() {
  // Without a hook no lock is taken, so install lock and unlock together and not while a lock
  // scope is open.
  if (g_renderHooks.lock != nullptr) {
    g_renderHooks.lock();
  }
}

void renderUnlock() {
  if (g_renderHooks.unlock != nullptr) {
    g_renderHooks.unlock();
  }
}

void resetRendererState() {
  const SRenderer fresh;
  // The vertex-type element lists belong to the vertex-type table, not to
  // the device: they survive.
  SVertexTypeDeclaration declarations[kVertexTypeCount];
  for (int32_t i = 0; i < kVertexTypeCount; ++i) {
    // Keeps the elements but nulls the declaration, which belonged to the device that the fresh
    // state no longer knows.
    declarations[i] = {g_renderer.vertexDeclarations[i].elements, nullptr};
  }
  g_renderer = fresh;
  for (int32_t i = 0; i < kVertexTypeCount; ++i) {
    g_renderer.vertexDeclarations[i] = declarations[i];
  }
}
