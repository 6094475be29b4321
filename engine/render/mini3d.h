#pragma once

// CMini3D: the engine's immediate-mode drawing layer. It has no object: a set
// of static operations over static state (g_mini3d, render/mini3d_state.h),
// and the only road from game code, views, effects, the HUD, menus and tools
// to the renderer function table. Each operation keeps a value in the
// layer's state, computes something from that state, or forwards to one
// table entry ("slot"), as a rule only when the slot is filled and the device
// is ready (deviceReady).
//
// Conventions: matrices are row-vector 4 x 4 (rows 0-2 rotation, row 3
// translation); view space has +x right, +y up, +z forward; angles are
// radians; colours are packed 0xAARRGGBB, float colours run 0-1, fog colours
// 0-255 per channel; 2D coordinates are pixels with y downwards.
//
// Threads: the main thread, and the loading-screen thread under the game's
// loading mutex; only the render lock (lockRender) is a lock, and it guards
// device calls only while it is enabled (while the loading screen runs).

#include <cstdint>

#include "render/mini3d_state.h"

class String;
class CStrList;
class COutStream;
struct STextureEntry;
struct STextureRef;
struct CVertexDescription;

class CMini3D {
 public:
  // State, frames and the render lock.
  static void resetRenderState();
  static void beginScene();
  static void endScene();
  static void flushPending();
  /// Presents (slot 27), waits while the game is paused, counts the frame.
  static void flip();
  /// Direct pixel access to the back buffer through g_mini3d.lineTable; 1 when
  /// locked. Fatal "CMini3D::lockFrame - already locked!" when it is.
  static uint32_t lockFrame();
  static void unlockFrame();
  /// flags: 1 colour, 2 depth, 4 stencil; 8 the viewport only (software
  /// clear); colour from bit 16 (current colour), bit 32 (fog colour) or 0.
  static void clear(int32_t flags);
  static void clearWithColour(int32_t flags, uint32_t colour);
  /// 1 when taken, 0 while the lock is disabled. While the lock is enabled
  /// the device's context is current only on the thread holding it: taking
  /// the lock makes it current there, leaving the outermost hold releases it.
  static uint32_t lockRender();
  static void unlockRender();
  /// Between the steps of one long hold (a set's meshes, one by one): when
  /// another thread waits for the lock, hands it over and takes it back once
  /// that thread has had it; otherwise does nothing. Only the outermost hold
  /// yields: called inside a nested hold, or without the lock, it does
  /// nothing. Holding the lock across many steps saves moving the context
  /// to and from the thread at every step.
  static void yieldRenderLock();
  /// Main thread, outside any device call: enabling hands the context over
  /// to the lock; disabling makes it current on the main thread again.
  static void enableRenderLock();
  static void disableRenderLock();
  /// Lost-device recovery (slot 78); false off the lock owner's thread, while
  /// a fatal error is reported, without the slot or while not ready.
  static bool restoreLostDevice();
  static void closeDevice();
  static void setMasterCreatedCallback(void (*callback)());
  static void setDeviceLostCallback(void (*callback)());
  static void setDeviceRestoredCallback(void (*callback)());

  // Camera, projection, viewport and matrix stack.
  static void setCameraPosition(const float* position);
  static void getCameraPosition(float* position);
  /// orientation: 9 floats row-major whose columns are the camera's right, up
  /// and forward axes in world space.
  static void setViewMatrix(const float* orientation);
  static void setCameraAngles(const float* angles);
  static void getCameraAngles(float* angles);
  static void getViewState(float* orientation);
  static void getViewMatrix(float* matrix4x4);
  static void setClipPlanes(float nearClip, float farClip);
  static void getClipPlanes(float* nearClip, float* farClip);
  static void setOrthographic(uint32_t flag);
  static void setProjectionScale(float scaleX, float scaleY);
  static void setFieldOfView(float zoom, uint32_t aspectMode);
  static void setFieldOfViewScaled(float value, uint32_t aspectMode);
  static void getCubeFaceOrientation(int32_t face, float* orientation);
  static void enableUserClipPlane(int32_t plane, uint8_t on);
  static void setUserClipPlane(int32_t plane, const float* normal, float distance);
  /// Virtual coordinates (multiplied by the screen scale).
  static void setViewport(float left, float top, float right, float bottom);
  static void getViewport(float* left, float* top, float* right, float* bottom);
  static float getViewportAspect();
  static float getPixelAspect();
  static float getScreenAspect();
  /// R: 9 floats row-major (parent = R x local for column vectors), P: the
  /// local origin in the parent frame. Fatal "Matrix overflow" on a fifth push.
  static void pushTransform(const float* orientation, const float* position);
  /// T: 4 x 4 row-vector (rows 0-2 rotation, row 3 translation).
  static void pushMatrix(const float* matrix4x4);
  /// Orientation Ry(A1) x Rx(A0) x Rz(A2).
  static void pushAngles(const float* angles, const float* position);
  /// Fatal "Matrix underflow" on an empty stack.
  static void popMatrix();
  static void setMatrixTranslationFromCamera(const float* position);
  static void getCameraOffset(float* offset);
  static void getTopMatrixTranslation(float* translation);
  static void updateMatrix(SMatrixStackEntry* entry);
  /// Hands the top entry to the renderer (slot 89) when it changed.
  static void flushWorldMatrix();

  // Render states, fog and material variables.
  static void setSrcBlend(uint32_t code);
  static void setDestBlend(uint32_t code);
  static void setAlphaTest(uint32_t code);
  static void setAlphaRefValue(float value);
  static void setFillMode(uint32_t code);
  static void setZCompare(uint32_t code);
  static void setDepthBias(float bias);
  static void setLightingMode(uint32_t code);
  static void setCullMode(uint32_t code);
  /// The cull mode last set (what a drawer restores after its own).
  static uint32_t getCullMode();
  static void setShaderConstant(int32_t id, const float* values, int32_t count);
  static void setWaterClipHeight(float height, const float* normal);
  /// Fog colour 0-255 per channel; start and end view depths; maximum 0-1.
  static void setFog(int32_t red, int32_t green, int32_t blue, float start, float end,
                     float maximum);
  /// Installs where setFog takes the under-water fog from (null: never
  /// under water). The source answers false above water, else true with the
  /// colour 0-255, begin, end and maximum that replace the given ones.
  static void setUnderwaterFogSource(bool (*source)(int32_t* rgb, float* begin, float* end,
                                                    float* maximum));
  static uint32_t getFogColour();
  static bool setMaterialVariable(SMaterialVariable* request);
  static void setMaterialVariableValues(SMaterialVariable* request, const float* values);
  static const float* getMaterialVariableValues(SMaterialVariable* request);
  static void clearMaterialVariables();
  static SMaterialVariableEntry* findMaterialVariable(SMaterialVariable* request);

  // Texture-stage forwarders (the texture layer fills their slots).
  static void setShaderMode(uint32_t key);
  /// flags: bit 0 clamps U, bit 1 V, bit 2 W (clear bits wrap) on a stage.
  static void setTextureClamp(uint32_t flags, int32_t stage = 0);
  static void setTextureTransform(int32_t slot, const float* matrix);

  // The texture cache (render/texture_cache.cpp): one table of slots, slot 0
  // unused; references re-link by name when their slot number went stale.
  static void allocTextureCache(int32_t slots);
  static void freeTextureCache();
  static void freeAllTextureEntries();
  static STextureEntry* findTextureEntry(STextureRef* ref);
  static int32_t allocTextureSlot();
  static bool cacheTexture(STextureRef* ref, String* error, CStrList* warnings);
  static void cacheTextureChecked(STextureRef* ref);
  static int32_t selectTexture(STextureRef* ref, int32_t stage);
  static void releaseTextureRef(STextureRef* ref);
  static void freeTexture(STextureRef* ref);
  static bool isTextureLoaded(STextureRef* ref);
  /// image: format, width, height, transparency, lastMip, two words, then the
  /// pixels, plane2 and palette pointers, which the cache takes over.
  static void setTextureFromMemory(STextureRef* ref, const STextureEntry* image);
  /// cacheTexture through the asynchronous reader at priority; an entry still
  /// loading gets its request raised to the priority.
  static bool cacheTextureWithOptions(STextureRef* ref, String* error, CStrList* warnings,
                                      int32_t priority);
  /// The seven header words of a cached texture (after its load completes).
  static bool getTextureInfo(STextureRef* ref, int32_t* record);
  /// Cached with no asynchronous load outstanding.
  static bool isTextureReady(STextureRef* ref);
  /// Links the reference to its (changed) name, caching it when needed;
  /// failure is fatal with the loader's message.
  static void reloadTexture(STextureRef* ref);
  /// After the device was re-created: every slot again under its name, then
  /// the entries whose dropped top level no longer matches the detail option.
  static void reloadAllTextures();
  static void reloadTexturesForDetail();
  /// The sorted listing of the cache (or its totals only).
  static void reportTextureMemory(COutStream* stream, bool totalsOnly);
  /// Frees every entry, unlinks the stock and render-texture references and
  /// caches the render textures and render cube maps under their names.
  static void initTextures();
  /// "white.tga", "_swatch_gray_000.tga", with a device the two cubes, then
  /// "_flat_bump.tga".
  static void cacheStockTextures();
  static void selectWhiteTexture(int32_t stage);
  static void selectGrayTexture(int32_t stage);
  static void selectBlackCubeTexture(int32_t stage);
  /// Copies the stock reference out (when out is given); its name.
  static const char* getWhiteTexture(STextureRef* out);
  static const char* getGrayTexture(STextureRef* out);
  /// Alpha test off, stage 0 wrapping, transforms reset, stages 1-35 of the
  /// stage record cleared, no current material.
  static void resetTextureStages();

  /// Forwarded to the renderer's filter entry (0 the default, 1 point).
  static void setTextureFilter(uint32_t value, int32_t stage);

  // Render textures and shadow maps (render/texture_stages.cpp). Begin and
  // end of render-to-texture pair and save the viewport; nesting is fatal.
  static void beginRenderToTexture(int32_t index, int32_t value);
  static void endRenderToTexture();
  /// Fatal when index is the render texture being drawn into.
  static void selectRenderTexture(int32_t index, int32_t stage);
  static void selectRenderCubeMap(int32_t index, int32_t stage);
  /// A rectangle of four zeros copies the current viewport.
  static void copyBackBufferToTexture(int32_t index, float left, float top, float right,
                                      float bottom, uint32_t value);
  static void beginShadowMapRender(int32_t light);
  static void endShadowMapRender();
  static void beginShadowCubeRender(int32_t cube, int32_t face);
  static void endShadowCubeRender();
  static void selectShadowMap(int32_t index, int32_t stage);
  static void selectShadowCubeMap(int32_t index);
  static void endRenderCubeFace();
  static void allocRenderTargets();
  static void freeRenderTargets();

  // Vertex arrays.
  /// 32-byte aligned array of count (1-500000) 32-byte vertices.
  static void* alloc32(int32_t count);
  static void free32(void* vertices);

  // Primitive submission.
  static void polyList(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                       int32_t triangleCount);
  static void polyListColored(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                              int32_t triangleCount);
  static void polyListIndexed(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                              int32_t triangleCount);
  static void triangleList(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                           int32_t triangleCount);
  static void drawIndexedList(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                              int32_t triangleCount);
  static void quadList(const CVertexDescription* description, const void* vertices,
                       int32_t vertexCount);
  static void lineList(const void* vertices, int32_t vertexCount, uint8_t strip);
  static void drawLine(const float* p0, const float* p1);
  /// The draw flags of the current render states.
  static uint32_t drawFlags();

  // 2D drawing and colour.
  static void setColor(float alpha, float red, float green, float blue);
  static void setColorARGB(uint32_t colour);
  static void setColorRGB(uint32_t colour);
  static void setAlpha(float alpha);
  static void drawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  static void drawRectOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  static void drawHorizontalLine(int32_t x0, int32_t y, int32_t x1);
  static void drawVerticalLine(int32_t x, int32_t y0, int32_t y1);
  static void drawPixel(int32_t x, int32_t y);

  // Start-up and shutdown.
  static uint32_t init();
  static bool startGraphics(String* error);
  static void initRenderStates();
  static void shutdown();

  // Point projection, clip codes and visibility.
  static void projectPoint(const float* point, SProjectedPoint* out);
  static uint8_t isPointVisible(const float* point);
  static float getPointDepth(const float* point);
  static float getProjectedSize(float size, const float* point);
  static bool isSphereVisible(const float* centre, float radius);
  static uint32_t isBoxVisible(const float* minCorner, const float* maxCorner);
  static uint32_t isVisible(const float* minCorner, const float* maxCorner);
  static void enableClipping();
  static void disableClipping();
  static uint32_t getClipFlags();
  static void viewToWorldDirection(const float* view, float* world);
  static const float* getObjectToWorldMatrix();
  static const float* getWorldToObjectMatrix();
  static const float* getObjectToProjectorMatrix();
  static const float* getObjectToProjectorTextureMatrix();
  static void setProjector(const float* matrix, const float* projection, float nearClip,
                           float farClip);

  // Lights.
  static void setAmbientColor(float red, float green, float blue);
  static void setAmbientLevel(float level);
  static void getAmbientColor(float* red, float* green, float* blue);
  static void setLightDirection(const float* direction, int32_t index);
  static void getLightDirection(float* direction, int32_t index);
  static void setLightColor(float red, float green, float blue, int32_t index);
  static void getLightColor(float* red, float* green, float* blue, int32_t index);
  static bool isLightActive(int32_t index);
  static void getLightDirectionInObject(float* direction, int32_t index);
  static void setPointLight(const float* position, float intensity, float red, float green,
                            float blue);
  static void setPointLightPacked(const float* position, float intensity, uint32_t colour);
  static const float* getPointLightInObject();
  /// vertex: position, then the normal at floats 3-5; out: blue, green, red,
  /// alpha.
  static void computeVertexLighting(const float* vertex, float* out);

  // Bone palette and vertex debug lines (render/mini3d_bones.cpp).
  /// bones: count 4 x 4 matrices (rows 0-2 rotation, row 3 translation);
  /// list: u32 n then n bone indices, or null; offsets: 3 floats per bone,
  /// the bone's pivot in model space. With a list the palette entry k is
  /// bone list[k] with its pivot moved to the model origin first; without,
  /// the bones go to the shaders as they are. More listed bones than the
  /// shaders hold (kMaxShaderBones) or a listed index past count is fatal.
  static void setBonePalette(const float* bones, int32_t count, const uint32_t* list,
                             const float* offsets);
  /// The palette the last setBonePalette with a list built (256 entries).
  static const float* getBonePalette();
  /// Lines from each vertex along its normal (length feet); nothing without
  /// positions and normals, data, vertices or a positive length.
  static void drawVertexNormals(const CVertexDescription* description, const void* vertices,
                                int32_t count, float length);
  /// Lines along each vertex's tangent and binormal.
  static void drawVertexTangents(const CVertexDescription* description, const void* vertices,
                                 int32_t count, float length);
};

/// Holds the render lock (CMini3D::lockRender) for its scope.
class CRenderLockHold {
 public:
  CRenderLockHold() { CMini3D::lockRender(); }
  ~CRenderLockHold() { CMini3D::unlockRender(); }
  CRenderLockHold(const CRenderLockHold&) = delete;
  CRenderLockHold& operator=(const CRenderLockHold&) = delete;
};

/// Entries of the palette record.
constexpr int32_t kBonePaletteEntries = 256;
