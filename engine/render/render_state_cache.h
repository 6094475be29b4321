#pragma once

// The render-state cache: a shadow of every render and sampler state given
// to the device, so that a state reaches the device only when its value
// changes; the mode setters of the function table that translate the
// engine's small mode numbers into device states; and the per-draw state
// selection that every draw runs first.
//
// Draw flags read here (the other bits select shaders): 0x08 fog, 0x20 alpha
// blending with alpha test, 0x40 depth test, 0x80 depth write.
//
// Threads: every setter and selectShadersAndStates run under the render lock.

#include <cstdint>

#include "render/render_device.h"

constexpr uint32_t kDrawFlagFog = 0x08;
constexpr uint32_t kDrawFlagAlphaBlend = 0x20;
constexpr uint32_t kDrawFlagDepthTest = 0x40;
constexpr uint32_t kDrawFlagDepthWrite = 0x80;

/// User clip planes.
constexpr int32_t kClipPlaneCount = 6;

/// Which draws reach the device by their blending (setBlendSplit): all, or
/// for a lit scene whose sky waits for its opaque world, first those that
/// don't blend and, once the sky is drawn, only those that do.
enum class EBlendSplit : uint32_t { kAll = 0, kUnblendedOnly, kBlendedOnly };

struct SRenderStateCache {
  uint32_t renderStateShadow[kRenderStateCount];
  uint32_t samplerStateShadow[kMaxSamplers][kSamplerStateCount];
  IRenderBaseTexture* boundTextures[kMaxSamplers];
  IRenderBaseTexture* slotTextures[kTextureSlots];
  uint32_t slotAddressFlags[kTextureSlots];  ///< bit 0 clamp U, 1 clamp V, 2 clamp W
  uint32_t slotFilterModes[kTextureSlots];   ///< 1 point, other linear
  uint32_t lastDrawFlags;
  /// Flag bits whose states the next draw applies whatever the last draw
  /// asked: the device may no longer hold what lastDrawFlags says.
  uint32_t staleDrawFlags;
  int32_t lastVertexType;  ///< -1 none
  const void* currentVertexShader;  ///< shader entries last bound; null none
  const void* currentPixelShader;
  uint32_t shaderMode;
  int32_t appliedShaderMode;  ///< -1 none
  uint32_t constantsDirty;    ///< 1: upload the automatic constants at the next draw
  int32_t alphaRef;           ///< 0-255; negative: alpha test off
  float alphaRefConstant;     ///< max(alphaRef, 0) / 255
  float fogConstant[4];
  uint32_t clipPlaneMask;   ///< planes enabled
  uint32_t clipPlaneDirty;  ///< planes changed since applied
  int32_t appliedClipMask;  ///< mask last given to the device; -1 none
  float clipPlanes[kClipPlaneCount][4];  ///< object-space equations
  // Engine modes; they survive resets and are sent again by the known state.
  uint32_t fillMode;
  uint32_t cullMode;
  uint32_t srcBlend;
  uint32_t destBlend;
  uint32_t blendOp;
  int32_t zCompareMode;
  uint32_t zFunc;
  EBlendSplit blendSplit;
  uint32_t heldDraws;  ///< draws the split has held back since the device started
};

extern SRenderStateCache g_stateCache;

/// Start-of-program values: fill solid, cull CCW (3), depth mode 1
/// (LESSEQUAL), alpha test off (-1), constants dirty, shadows zero.
void resetRenderStateCache();
/// Zeroes both shadows (when the device objects are created).
void zeroStateShadows();

/// Sets state when it differs from its shadow (and updates the shadow).
void setCachedRenderState(uint32_t state, uint32_t value);
void setCachedSamplerState(uint32_t sampler, uint32_t state, uint32_t value);

/// ZENABLE, ZWRITEENABLE and ZFUNC for the depth bits of flags.
void applyDepthFlags(uint32_t flags);

/// Applies everything a draw of vertexType with flags needs: blending, fog,
/// depth, clip planes, declaration, shaders, sampler textures and states,
/// constants. Only what changed reaches the device. False, with nothing
/// applied, for a draw the caller must leave out: one the blend split holds
/// back (counted in heldDraws), or no device.
bool selectShadersAndStates(uint32_t flags, int32_t vertexType);

/// Which draws reach the device from now on by whether they blend (a shadow
/// map's draws never do). The drawing layer's pending draws are the
/// caller's to flush before.
void setBlendSplit(EBlendSplit split);

/// Sends every cached state with its default inside an empty scene; true when
/// the scene's end succeeded.
bool putDeviceInKnownState();

/// Stores a user clip plane's object-space equation and marks it changed.
void storeClipPlane(int32_t plane, const float* equation);
/// Enables or disables a user clip plane.
void enableClipPlane(int32_t plane, bool enable);
/// Marks every user clip plane changed (the object-to-clip matrix moved).
void markClipPlanesChanged();
/// An object-space plane equation in clip space (through the current
/// object-to-clip matrix); unchanged when that matrix can't be inverted.
void clipPlaneToClipSpace(const float* plane, float* out);

// Table entries.
int32_t APIDLLsetFillMode(int32_t mode);
int32_t APIDLLsetCullMode(int32_t mode);
int32_t APIDLLsetSrcBlend(int32_t mode);
int32_t APIDLLsetDestBlend(int32_t mode);
int32_t APIDLLsetZCompare(int32_t mode);
int32_t APIDLLsetAlphaTest(int32_t reference);
int32_t APIDLLsetDepthBias(uint32_t bits);
int32_t APIDLLsetFog(float red, float green, float blue, float start, float end, float maximum);
int32_t APIDLLsetTextureAddress(uint32_t flags, int32_t slot);
int32_t APIDLLsetTextureFilter(uint32_t mode, int32_t slot);
int32_t APIDLLsetShaderMode(uint32_t key);
