// Frames, the render lock, direct pixel access, start-up and shutdown of the
// drawing layer.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"
#include "base/core/threads.h"
#include "platform/main_window.h"
#include "platform/render_window.h"
#include "platform/renderer_table.h"
#include "render/builtin_shaders.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/renderer_start.h"
#include "render/text_probe.h"
#include "render/texture_cache.h"
#include "render/vertex_types.h"
#include "sys/d3d9/gl_device.h"

// State shared by drawing, frames and the render lock. deviceReady gates the renderer calls:
// startGraphics sets it, lockFrame clears it while the pixels are mapped, unlockFrame sets it
// again and closeDevice clears it.
SMini3DState g_mini3d;

namespace {

bool ready() { return g_mini3d.deviceReady == 1; }

// The thread holding the render lock (0 when free) and the threads blocked on
// it, read without the lock by yieldRenderLock and by would-be takers.
std::atomic<uint32_t> s_renderLockHolder{0};
// Raised before a thread blocks and lowered once it is inside, so the holder can see that somebody
// is waiting.
std::atomic<int32_t> s_renderLockWaiters{0};
// Bound on how long a yielding holder waits for the waiter to take the lock
// before taking it back anyway (a waiter the scheduler has not run yet).
constexpr int32_t kYieldSpins = 2000;

// Until a positive screen size is set, 640 by 480 stands in, so viewport and row calculations
// never work with zero.
int32_t currentScreenWidth() { return screenWidth > 0 ? screenWidth : 640; }
int32_t currentScreenHeight() { return screenHeight > 0 ? screenHeight : 480; }

void hookLock() { CMini3D::lockRender(); }
void hookUnlock() { CMini3D::unlockRender(); }
// A matrix stack entry holds two 4x4 matrices, the second starting at index 20, as the identity
// set-up in resetRenderState shows. This returns a pointer into the current top entry, so it
// follows later changes to that entry.
const float* hookObjectToView() { return g_mini3d.top()->m + 20; }
float hookFogMaximum() { return g_mini3d.fogMax; }

}  // namespace

namespace mini3d_services {
bool (*g_underwaterFogSource)(int32_t*, float*, float*, float*) = nullptr;
// Returns false and leaves the outputs alone when no source has been set.
bool underWaterFog(int32_t* rgb, float* begin, float* end, float* maximum) {
  return g_underwaterFogSource != nullptr && g_underwaterFogSource(rgb, begin, end, maximum);
}
}  // namespace mini3d_services

void CMini3D::setUnderwaterFogSource(bool (*source)(int32_t*, float*, float*, float*)) {
  mini3d_services::g_underwaterFogSource = source;
}

// The check is a function because the source is set at run time, after this static object is
// built.
const CSeamRegistration kUnderwaterFogSeam("the renderer's underwater fog",
                                           [] { return mini3d_services::g_underwaterFogSource != nullptr; });

// Puts the whole state back to its defaults, apart from the lock handle, the two buffers and the
// main thread's id. The lock's depth and enable flag are reset as well, so no thread may be inside
// the render lock.
void CMini3D::resetRenderState() {
  SCriticalSection* const lockHandle = g_mini3d.renderLockHandle;
  uint8_t* const immediate = g_mini3d.immediateVertices;
  uint8_t* const scratch = g_mini3d.polyListScratch;
  const uint32_t mainThread = g_mini3d.mainThreadId;
  // The assignment overwrites the pointers, so they are saved above; otherwise the buffers would
  // leak and the lock handle would be lost.
  g_mini3d = SMini3DState();
  // The lock and the vertex buffers belong to init and shutdown.
  g_mini3d.renderLockHandle = lockHandle;
  g_mini3d.immediateVertices = immediate;
  g_mini3d.polyListScratch = scratch;
  g_mini3d.mainThreadId = mainThread;
  g_mini3d.renderLockOwner = mainThread;
  resetTextureStageState();
  for (SMatrixStackEntry& entry : g_mini3d.matrixStack) {
    std::memset(&entry, 0, sizeof(entry));
    // The entry is zeroed first, so setting the two diagonals, 0 to 15 and 20 to 35 in steps of 5,
    // leaves two identity matrices.
    entry.m[0] = entry.m[5] = entry.m[10] = entry.m[15] = 1.0f;
    entry.m[20] = entry.m[25] = entry.m[30] = entry.m[35] = 1.0f;
  }
  static const float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(g_mini3d.viewRotation, kIdentity3, sizeof(kIdentity3));
  std::memcpy(g_mini3d.inverseViewRotation, kIdentity3, sizeof(kIdentity3));
}

void CMini3D::beginScene() {
  if (ready() && g_rendererTable.APIDLLbeginScene != nullptr) {
    g_rendererTable.APIDLLbeginScene();
  }
}

void CMini3D::endScene() {
  // Fonts are flushed while the scene is still open, so their drawing belongs to this frame.
  mini3d_services::flushFonts();
  if (ready() && g_rendererTable.APIDLLendScene != nullptr) {
    g_rendererTable.APIDLLendScene();
  }
}

void CMini3D::flushPending() {
  mini3d_services::flushFonts();
  if (ready() && g_rendererTable.APIDLLflush != nullptr) {
    g_rendererTable.APIDLLflush();
  }
}

// Presents the frame, waits while the game is paused, then resets the per-frame values.
// renderStats is empty afterwards, so read it before this call.
void CMini3D::flip() {
  if (ready() && g_rendererTable.APIDLLpresent != nullptr) {
    g_rendererTable.APIDLLpresent();
  }
  waitWhilePaused();
  if (g_textProbe != nullptr) g_textProbe->frameEnded();
  g_mini3d.frameCounter += 1;
  // Restarts the depth that drawRect lowers with each rectangle; without this, later frames would
  // stay stuck at the near clip.
  g_mini3d.depth2D = 3.0f;
  g_mini3d.textureFrameCounter += 1;
  g_mini3d.renderStats = {};
}

// Maps the frame for direct pixel access and fills lineTable with one pointer per row. Returns 1
// on success and 0 on failure; a second lock is reported and leaves the first in place. Pair each
// success with unlockFrame.
uint32_t CMini3D::lockFrame() {
  if (g_mini3d.frameLocked != 0) {
    FATAL_ERROR("CMini3D::lockFrame - already locked!");
    return 0;
  }
  // Must come before deviceReady is cleared below, while the renderer still accepts drawing.
  mini3d_services::flushFonts();
  void* bits = nullptr;
  int32_t pitch = 0;
  if (!ready() || g_rendererTable.APIDLLlockFrame == nullptr ||
      g_rendererTable.APIDLLlockFrame(&bits, &pitch) == 0) {
    return 0;
  }
  g_mini3d.frameLocked = 1;
  // Closes every ready() test until unlockFrame, so no renderer call is made on a mapped frame and
  // clearWithColour writes the pixels itself.
  g_mini3d.deviceReady = 0;
  const int32_t height = currentScreenHeight();
  // Taller screens than the table's usual 1440 rows get a longer table.
  const size_t rows = height > kMinLineTableRows ? static_cast<size_t>(height)
                                                 : static_cast<size_t>(kMinLineTableRows);
  // All rows start as null, so those beyond the screen height stay null.
  g_mini3d.lineTable.assign(rows, nullptr);
  for (int32_t y = 0; y < height; ++y) {
    // The pitch is in bytes, hence the byte pointer: with a pitch of 2560, row 2 starts 5120 bytes
    // in. The signed offset also allows a negative pitch.
    g_mini3d.lineTable[static_cast<size_t>(y)] =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + static_cast<intptr_t>(y) * pitch);
  }
  return 1;
}

void CMini3D::unlockFrame() {
  // Row pointers are invalid once the frame is unmapped, so they go first. The table keeps its
  // size, and a null first row tells clearWithColour that no frame is mapped.
  std::fill(g_mini3d.lineTable.begin(), g_mini3d.lineTable.end(), nullptr);
  if (g_mini3d.frameLocked == 1) {
    // Restoring 1 is right only because lockFrame succeeds solely on a ready device. Without a
    // lock this branch is skipped, so a stray unlock cannot mark the device ready.
    g_mini3d.deviceReady = 1;
    if (g_rendererTable.APIDLLunlockFrame != nullptr) {
      g_rendererTable.APIDLLunlockFrame();
    }
    g_mini3d.frameLocked = 0;
  }
}

// Bit 16 selects the current colour and wins over bit 32, which selects the fog colour with zero
// alpha; with neither the clear is black.
void CMini3D::clear(int32_t flags) {
  uint32_t colour = 0;
  if ((flags & 16) != 0) {
    colour = g_mini3d.colourPacked;
  } else if ((flags & 32) != 0) {
    colour = (static_cast<uint32_t>(g_mini3d.fogColourF[0] * 255.0f) << 16) |
             (static_cast<uint32_t>(g_mini3d.fogColourF[1] * 255.0f) << 8) |
             static_cast<uint32_t>(g_mini3d.fogColourF[2] * 255.0f);
  }
  clearWithColour(flags, colour);
}

void CMini3D::clearWithColour(int32_t flags, uint32_t colour) {
  // At least one of the three low bits must be set; the higher bits only choose colour or area.
  if ((flags & 7) == 0) {
    return;
  }
  // A clear of the colour wipes what was drawn before it, texts too.
  if ((flags & 1) != 0 && textProbeOn()) {
    const STextProbePlace place = textProbePlace();
    g_textProbe->picture("", place.viewport, colour | 0xFF000000u, 0, place, true);
  }
  if (ready()) {
    if (g_rendererTable.APIDLLclear != nullptr) {
      g_rendererTable.APIDLLclear(static_cast<uint32_t>(flags), colour);
    }
    return;
  }
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = currentScreenWidth() - 1;
  int32_t bottom = currentScreenHeight() - 1;
  // These limits are inclusive, like the full-screen ones above, which end at width - 1 and height
  // - 1.
  if ((flags & 8) != 0) {
    left = g_mini3d.viewportPixels[0];
    top = g_mini3d.viewportPixels[1];
    right = g_mini3d.viewportPixels[2];
    bottom = g_mini3d.viewportPixels[3];
  }
  if (g_renderColorFormat != 32) {
    FATAL_ERROR("Only 32-bit rendering supported!");
    return;
  }
  // Only the colour can be written by hand, so a request without bit 1 does nothing here, and
  // neither does one without a mapped frame.
  if ((flags & 1) == 0 || g_mini3d.lineTable[0] == nullptr) {
    return;
  }
  // Keep inside the rows and columns that exist.
  left = left < 0 ? 0 : left;
  top = top < 0 ? 0 : top;
  right = right >= currentScreenWidth() ? currentScreenWidth() - 1 : right;
  bottom = bottom >= currentScreenHeight() ? currentScreenHeight() - 1 : bottom;
  for (int32_t y = top; y <= bottom; ++y) {
    uint32_t* row = g_mini3d.lineTable[static_cast<size_t>(y)];
    for (int32_t x = left; x <= right; ++x) {
      row[x] = colour;
    }
  }
}

// Takes the lock, nested if this thread already holds it. Returns 0 without locking while the lock
// is disabled, otherwise 1, to be matched by one unlockRender.
uint32_t CMini3D::lockRender() {
  if (g_mini3d.renderLockEnabled == 0) {
    return 0;
  }
  const uint32_t self = getCurrentThreadId();
  // Reading the holder without the lock is enough here: only this thread ever stores its own id,
  // so a match means it already holds the lock and will not wait.
  const bool waits = s_renderLockHolder.load(std::memory_order_acquire) != self;
  if (waits) s_renderLockWaiters.fetch_add(1, std::memory_order_acq_rel);
  enterCriticalSection(g_mini3d.renderLockHandle);
  if (waits) s_renderLockWaiters.fetch_sub(1, std::memory_order_acq_rel);
  // Depth is 0 only for the outermost take, so two nested calls attach the device once and leave
  // the depth at 2.
  if (g_mini3d.renderLockDepth == 0) {
    g_mini3d.renderLockOwner = self;
    s_renderLockHolder.store(self, std::memory_order_release);
    // The device's context is current only where the lock is held while the
    // lock is enabled: it follows the lock between the main thread and the
    // loading-screen thread.
    if (!attachDeviceToThread()) {
      FATAL_ERROR("CMini3D::lockRender - the device can't follow the render lock");
    }
  }
  g_mini3d.renderLockDepth += 1;
  return 1;
}

void CMini3D::unlockRender() {
  if (g_mini3d.renderLockEnabled == 0) {
    return;
  }
  g_mini3d.renderLockDepth -= 1;
  if (g_mini3d.renderLockDepth == 0) {
    // With the lock free the main thread counts as owner, which lets restoreLostDevice run there
    // without taking it.
    g_mini3d.renderLockOwner = g_mini3d.mainThreadId;
    // The context is let go before the section is left; otherwise the next taker could try to
    // attach it while it is still current here.
    detachDeviceFromThread();
    s_renderLockHolder.store(0, std::memory_order_release);
  }
  leaveCriticalSection(g_mini3d.renderLockHandle);
}

// Lets a waiting thread have the lock for a while, then takes it back. It does nothing when nobody
// waits, when another thread holds the lock, or when the take is nested, since one release would
// not free it.
void CMini3D::yieldRenderLock() {
  // The depth is read only once this thread is known to hold the lock.
  if (g_mini3d.renderLockEnabled == 0 || s_renderLockHolder.load(std::memory_order_acquire) != getCurrentThreadId() ||
      g_mini3d.renderLockDepth != 1 || s_renderLockWaiters.load(std::memory_order_acquire) == 0) {
    return;
  }
  unlockRender();
  // Let the waiter in before taking the lock back: released and retaken at
  // once, the lock would mostly go straight back to this thread.
  for (int32_t spin = 0; spin < kYieldSpins && s_renderLockWaiters.load(std::memory_order_acquire) > 0 &&
                         s_renderLockHolder.load(std::memory_order_acquire) == 0;
       ++spin) {
    std::this_thread::yield();
  }
  // Blocks until the other thread lets go, so the caller must expect shared render state to have
  // changed.
  lockRender();
}

// Both on the main thread outside any device call: the context leaves it
// for whoever takes the lock, and comes back for good when the lock stops.
void CMini3D::enableRenderLock() {
  // A repeated call does not detach again. The flag must not change while a thread is inside the
  // lock, because unlockRender returns early when it is 0 and the section would stay entered.
  if (g_mini3d.renderLockEnabled == 0) {
    detachDeviceFromThread();
  }
  g_mini3d.renderLockEnabled = 1;
}
void CMini3D::disableRenderLock() {
  if (g_mini3d.renderLockEnabled != 0 && !attachDeviceToThread()) {
    FATAL_ERROR("CMini3D::disableRenderLock - the device can't return to the main thread");
  }
  g_mini3d.renderLockEnabled = 0;
}

bool CMini3D::restoreLostDevice() {
  // Refused off the owning thread, during a fatal error, and while a frame is mapped, since
  // lockFrame clears deviceReady.
  if (getCurrentThreadId() != g_mini3d.renderLockOwner || fatalErrorActive != 0 ||
      g_rendererTable.APIDLLrestoreDevice == nullptr || !ready()) {
    return false;
  }
  return g_rendererTable.APIDLLrestoreDevice() != 0;
}

void CMini3D::closeDevice() {
  // Cleared first, so that no ready() test passes while the renderer shuts down.
  g_mini3d.deviceReady = 0;
  shutdownRenderer();
}

void CMini3D::setMasterCreatedCallback(void (*callback)()) {
  setMasterBuffersCreatedCallback(callback);
}
void CMini3D::setDeviceLostCallback(void (*callback)()) {
  setDeviceObjectsReleasedCallback(callback);
}
void CMini3D::setDeviceRestoredCallback(void (*callback)()) {
  setDeviceObjectsCreatedCallback(callback);
}

// Call on the main thread, whose id is recorded here. The lock and the vertex buffer are created
// only when missing, so a second call reuses them.
uint32_t CMini3D::init() {
  g_mini3d.mainThreadId = getCurrentThreadId();
  g_mini3d.renderLockOwner = g_mini3d.mainThreadId;
  if (g_mini3d.renderLockHandle == nullptr) {
    g_mini3d.renderLockHandle = createCriticalSection();
  }
  if (g_mini3d.immediateVertices == nullptr) {
    g_mini3d.immediateVertices = static_cast<uint8_t*>(alloc32(kImmediateVertexCount));
  }
  resolveVertexTypes();
  g_renderHooks.lock = hookLock;
  g_renderHooks.unlock = hookUnlock;
  g_renderHooks.objectToView = hookObjectToView;
  g_renderHooks.worldToView = CMini3D::getViewMatrix;
  g_renderHooks.fogMaximum = hookFogMaximum;
  installShaderSystem();
  return 1;
}

// Starts the renderer, then sizes the window. If either fails it returns false before marking the
// device ready.
bool CMini3D::startGraphics(String* error) {
  if (!startRenderer(g_mainWindowHandle, error)) {
    return false;
  }
  if (g_mainWindow != nullptr && !g_mainWindow->setClientSize(error)) {
    return false;
  }
  // Must precede initRenderStates, whose colour and alpha setters reach the renderer only when
  // ready() holds.
  g_mini3d.deviceReady = 1;
  initRenderStates();
  mini3d_services::initTextures();
  return true;
}

void CMini3D::initRenderStates() {
  SMini3DState& s = g_mini3d;
  // This near clip is also the floor for drawRect's depth.
  s.nearClip = 1.0f;
  s.farClip = 2550.0f;
  s.orthographic = 0;
  setViewport(0.0f, 0.0f, static_cast<float>(currentScreenWidth()),
              static_cast<float>(currentScreenHeight()));
  setFieldOfView(1.0f, 0);
  setAmbientColor(0.5f, 0.5f, 0.5f);
  static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  setCameraPosition(kOrigin);
  setCameraAngles(kOrigin);
  setMatrixTranslationFromCamera(kOrigin);
  const float light0[3] = {-1.0f, -1.0f, 1.0f};
  setLightDirection(light0, 0);
  // Lights 1 and 2 are made black with a zero direction, so only light 0 gets a direction here.
  for (int32_t i = 1; i < 3; ++i) {
    setLightColor(0.0f, 0.0f, 0.0f, i);
    setLightDirection(kOrigin, i);
  }
  setFog(0, 0, 0, 100.0f, 1000.0f, 1.0f);
  setAlpha(1.0f);
  setAlphaTest(0);
  setDestBlend(0);
  setSrcBlend(0);
  s.blendEnabled = 0;
  setShaderMode(0);
  s.fogEnabled = 0;
  setFillMode(2);
  setCullMode(0);
  setTextureClamp(0);
  setTextureTransform(-1, nullptr);
  setZCompare(1);
  // Sets colour and alpha together to opaque white, so drawing starts with colourPacked at
  // 0xFFFFFFFF.
  setColorARGB(0xFFFFFFFF);
}

void CMini3D::shutdown() {
  // The buffer came from alloc32, so it has to go back through free32. Both release calls accept
  // null, and clearing the pointers makes a second shutdown harmless and lets init allocate
  // afresh.
  free32(g_mini3d.immediateVertices);
  std::free(g_mini3d.polyListScratch);
  g_mini3d.immediateVertices = nullptr;
  g_mini3d.polyListScratch = nullptr;
}
