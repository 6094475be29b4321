/*
 * Keeps the device's states in step with what the engine asks for, sending a state when its value
 * differs from the shadow. The APIDLL setters translate mode numbers, store them in g_stateCache
 * and in most cases send them at once; clip planes, slot settings and shader constants are only
 * noted there. Before a draw, selectShadersAndStates compares the flags, vertex type, shaders and
 * textures with those of the last draw, applies the differences and uploads the constants if
 * something marked them dirty. resetRenderStateCache gives the start values, and
 * putDeviceInKnownState brings device and cache together again.
 */
#include "render/render_state_cache.h"

#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/math/matrix4.h"
#include "render/builtin_shaders.h"
#include "render/device_errors.h"

// Static storage starts as zeros, which is not a valid start state: a lastVertexType of 0 would
// read as type 0 already bound. resetRenderStateCache has to run before the first draw.
SRenderStateCache g_stateCache;

namespace {

// Automatic constant id of the fog colour.
constexpr int32_t kFogColorConstant = 5;

bool validSlot(int32_t slot) { return slot >= 0 && slot < kTextureSlots; }

// A world-space plane p (a, b, c, d with p . (x, y, z, 1) = 0) in clip space:
// clip = v M for row vectors with M the camera's world-to-clip matrix (view
// times projection), so v = clip M^-1 and the clip-space plane is M^-1 p.
// The plane stays where it is in the world whatever transform the drawn
// item carries: a mirror's or the water's plane cuts an actor drawn with its
// own transform where it cuts the set. Without the camera's view the plane
// is taken in the space of the current object.
void planeToClipSpace(const float* plane, float* out) {
  float m[16];
  if (g_renderHooks.worldToView != nullptr) {
    float view[16];
    g_renderHooks.worldToView(view);
    const float* projection = g_renderer.projectionMatrix;
    for (int32_t r = 0; r < 4; ++r) {
      for (int32_t c = 0; c < 4; ++c) {
        float sum = 0.0f;
        for (int32_t k = 0; k < 4; ++k) sum += view[r * 4 + k] * projection[k * 4 + c];
        m[r * 4 + c] = sum;
      }
    }
  } else {
    // worldViewProjection is stored for column vectors, so it is transposed to match the
    // row-vector form of the branch above.
    for (int32_t r = 0; r < 4; ++r) {
      for (int32_t c = 0; c < 4; ++c) {
        m[r * 4 + c] = g_renderer.worldViewProjection[c * 4 + r];
      }
    }
  }
  float inverse[16];
  // A matrix without an inverse leaves the plane as it came, so out is filled in either case.
  if (!tryInvertMatrix4(inverse, m)) {
    std::memcpy(out, plane, sizeof(float) * 4);
    return;
  }
  // Planes transform by the inverse. If M doubles x, the plane x = 1, (1, 0, 0, -1), becomes (0.5,
  // 0, 0, -1), which is zero at clip x = 2.
  for (int32_t r = 0; r < 4; ++r) {
    out[r] = inverse[r * 4 + 0] * plane[0] + inverse[r * 4 + 1] * plane[1] +
             inverse[r * 4 + 2] * plane[2] + inverse[r * 4 + 3] * plane[3];
  }
}

// Some device states take a float through an integer argument. memcpy keeps the bit pattern, where
// a cast would convert the value: 1.0f gives 0x3F800000, not 1.
uint32_t floatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

}  // namespace

// Zeroing also sets the blend split back to kAll. The -1 values stand for "nothing applied yet"
// and match no real type or clip mask, so the first draw applies its own.
void resetRenderStateCache() {
  std::memset(&g_stateCache, 0, sizeof(g_stateCache));
  g_stateCache.lastVertexType = -1;
  g_stateCache.appliedShaderMode = -1;
  g_stateCache.constantsDirty = 1;
  g_stateCache.alphaRef = -1;
  g_stateCache.appliedClipMask = -1;
  g_stateCache.fillMode = kFillSolid;
  g_stateCache.cullMode = kCullCcw;
  g_stateCache.srcBlend = kBlendSrcAlpha;
  g_stateCache.destBlend = kBlendInvSrcAlpha;
  g_stateCache.blendOp = kBlendOpAdd;
  g_stateCache.zCompareMode = 1;
  g_stateCache.zFunc = kCmpLessEqual;
  // The same value selectShadersAndStates stores for a draw without fog: 1 minus a maximum of 0.
  g_stateCache.fogConstant[3] = 1.0f;
}

// After this a state set to 0 counts as already held and isn't sent, which assumes the device
// really holds 0 there.
void zeroStateShadows() {
  std::memset(g_stateCache.renderStateShadow, 0, sizeof(g_stateCache.renderStateShadow));
  std::memset(g_stateCache.samplerStateShadow, 0, sizeof(g_stateCache.samplerStateShadow));
}

// An unknown state or a missing device is ignored and leaves the shadow alone, so the same call
// still gets through once a device exists. selectShadersAndStates already holds the render lock
// when it comes here, so the lock must be able to nest.
void setCachedRenderState(uint32_t state, uint32_t value) {
  if (state >= kRenderStateCount || g_renderer.device == nullptr) {
    return;
  }
  CRenderLockScope lock;
  if (g_stateCache.renderStateShadow[state] != value) {
    g_renderer.device->setRenderState(state, value);
    g_stateCache.renderStateShadow[state] = value;
  }
}

void setCachedSamplerState(uint32_t sampler, uint32_t state, uint32_t value) {
  if (sampler >= kMaxSamplers || state >= kSamplerStateCount || g_renderer.device == nullptr) {
    return;
  }
  CRenderLockScope lock;
  if (g_stateCache.samplerStateShadow[sampler][state] != value) {
    g_renderer.device->setSamplerState(sampler, state, value);
    g_stateCache.samplerStateShadow[sampler][state] = value;
  }
}

void applyDepthFlags(uint32_t flags) {
  const bool test = (flags & kDrawFlagDepthTest) != 0;
  const bool write = (flags & kDrawFlagDepthWrite) != 0;
  // Direct3D writes no depth while ZENABLE is off, so a draw that writes without testing still
  // needs it on, with a comparison that lets every pixel pass. Flags 0x80 alone give enable 1,
  // write 1 and ALWAYS.
  setCachedRenderState(kRsZEnable, test || write ? 1 : 0);
  setCachedRenderState(kRsZWriteEnable, write ? 1 : 0);
  setCachedRenderState(kRsZFunc, test ? g_stateCache.zFunc : kCmpAlways);
}

void setBlendSplit(EBlendSplit split) { g_stateCache.blendSplit = split; }

// The steps build on each other: the flags are settled first, then compared with the last draw,
// and the shaders are chosen from the final flags. Anything that must change the flags belongs
// before the comparison.
bool selectShadersAndStates(uint32_t flags, int32_t vertexType) {
  IRenderDevice* device = g_renderer.device;
  if (device == nullptr) {
    return false;
  }
  CRenderLockScope lock;
  SRenderStateCache& cache = g_stateCache;
  // Shadow maps hold depth, not colour: blending would corrupt them.
  if (g_renderer.renderTargetMode == 3 || g_renderer.renderTargetMode == 4) {
    flags &= ~kDrawFlagAlphaBlend;
  }
  // Decided after the shadow-map rule, so shadow-map draws count as unblended. A held draw returns
  // before the cache is changed beyond its counter, so the next draw still compares with what the
  // device holds.
  if (cache.blendSplit != EBlendSplit::kAll) {
    const bool blends = (flags & kDrawFlagAlphaBlend) != 0;
    if (blends != (cache.blendSplit == EBlendSplit::kBlendedOnly)) {
      ++cache.heldDraws;
      return false;
    }
  }
  // A far backdrop lies behind everything drawn before it (setFarBackdrop):
  // tested, never written.
  if (g_renderer.farBackdrop != 0) {
    flags = (flags | kDrawFlagDepthTest) & ~kDrawFlagDepthWrite;
  }
  // The exclusive or leaves the bits that differ: after 0x60, flags of 0xC0 give 0xA0, so blending
  // and depth write are applied again. Stale bits are added even where the flags agree, and are
  // used up by this draw.
  const uint32_t changed = (flags ^ cache.lastDrawFlags) | cache.staleDrawFlags;
  cache.staleDrawFlags = 0;

  if ((changed & kDrawFlagAlphaBlend) != 0) {
    const bool blend = (flags & kDrawFlagAlphaBlend) != 0;
    setCachedRenderState(kRsAlphaBlendEnable, blend ? 1 : 0);
    // The alpha test runs only for blended draws, and only when a reference of 0 or more is set.
    setCachedRenderState(kRsAlphaTestEnable, blend && cache.alphaRef >= 0 ? 1 : 0);
  }
  // The fog constant changes with the flag, so the constants must be uploaded again even if the
  // shaders stay the same.
  if ((changed & kDrawFlagFog) != 0) {
    cache.constantsDirty = 1;
    if ((flags & kDrawFlagFog) != 0) {
      setCachedRenderState(kRsFogEnable, 1);
      const float maximum = g_renderHooks.fogMaximum != nullptr ? g_renderHooks.fogMaximum() : 0.0f;
      cache.fogConstant[3] = 1.0f - maximum;
    } else {
      setCachedRenderState(kRsFogEnable, 0);
      cache.fogConstant[3] = 1.0f;
    }
  }
  // Either bit triggers both, because enable and comparison are derived from the two together.
  if ((changed & (kDrawFlagDepthTest | kDrawFlagDepthWrite)) != 0) {
    applyDepthFlags(flags);
  }
  // Nor does a far backdrop test alpha when the test only drops what its
  // blending would weigh by nothing (alpha 0, blended by source alpha): a
  // pixel shader without a discard lets the rasteriser test depth before
  // shading, so the pixels the world covers cost no shading.
  if (g_renderer.farBackdrop != 0 && cache.alphaRef <= 0 && cache.srcBlend == kBlendSrcAlpha) {
    setCachedRenderState(kRsAlphaTestEnable, 0);
  }

  for (int32_t plane = 0; plane < kClipPlaneCount; ++plane) {
    const uint32_t bit = 1u << plane;
    // A plane changed while disabled keeps its dirty bit, and is transformed with the matrices
    // current at the first draw after it is enabled.
    if ((cache.clipPlaneMask & bit) != 0 && (cache.clipPlaneDirty & bit) != 0) {
      float clip[4];
      planeToClipSpace(cache.clipPlanes[plane], clip);
      device->setClipPlane(static_cast<uint32_t>(plane), clip);
      cache.clipPlaneDirty &= ~bit;
    }
  }
  if (static_cast<int32_t>(cache.clipPlaneMask) != cache.appliedClipMask) {
    setCachedRenderState(kRsClipPlaneEnable, cache.clipPlaneMask);
    cache.appliedClipMask = static_cast<int32_t>(cache.clipPlaneMask);
  }

  // A type outside the table leaves the declaration as it is. It is still recorded below, so the
  // next valid type counts as a change.
  if (vertexType != cache.lastVertexType && vertexType >= 0 && vertexType < kVertexTypeCount) {
    reportDirectXError(
        device->setVertexDeclaration(g_renderer.vertexDeclarations[vertexType].declaration),
        "setVertexDeclaration");
  }

  // Without the hook the choice stays zero: no shaders and no samplers.
  SShaderChoice choice = {};
  if (g_renderHooks.chooseShaders != nullptr) {
    g_renderHooks.chooseShaders(vertexType, flags, &choice);
  }
  // An entry whose shader is null is cached as null, not as itself, so the next draw that picks it
  // tries again instead of taking it for bound.
  if (choice.vertexEntry != cache.currentVertexShader) {
    if (choice.vertexShader != nullptr) {
      reportDirectXError(device->setVertexShader(choice.vertexShader), "Set vertex shader");
      cache.currentVertexShader = choice.vertexEntry;
    } else {
      cache.currentVertexShader = nullptr;
    }
    cache.constantsDirty = 1;
  }
  if (choice.pixelEntry != cache.currentPixelShader) {
    if (choice.pixelShader != nullptr) {
      reportDirectXError(device->setPixelShader(choice.pixelShader), "Set pixel shader");
      cache.currentPixelShader = choice.pixelEntry;
    } else {
      cache.currentPixelShader = nullptr;
    }
    cache.constantsDirty = 1;
  }

  const int32_t samplers = choice.samplerCount < 16 ? choice.samplerCount : 16;
  for (int32_t s = 0; s < samplers; ++s) {
    const int32_t slot = choice.samplerSlots[s];
    if (!validSlot(slot)) {
      continue;
    }
    IRenderBaseTexture* texture =
        cache.slotTextures[slot] != nullptr ? cache.slotTextures[slot] : emptySlotTexture();
    // Filter and address modes belong to the slot but are applied to the sampler together with a
    // new texture; the same texture skips them as well.
    if (texture == cache.boundTextures[s]) {
      continue;
    }
    const uint32_t sampler = static_cast<uint32_t>(s);
    device->setTexture(sampler, texture);
    cache.boundTextures[s] = texture;
    if (cache.slotFilterModes[slot] == 1) {
      setCachedSamplerState(sampler, kSsMagFilter, kFilterPoint);
      setCachedSamplerState(sampler, kSsMinFilter, kFilterPoint);
      setCachedSamplerState(sampler, kSsMipFilter, kFilterPoint);
    } else {
      setCachedSamplerState(sampler, kSsMagFilter, kFilterLinear);
      setCachedSamplerState(sampler, kSsMinFilter, kFilterAnisotropic);
      setCachedSamplerState(sampler, kSsMipFilter, kFilterLinear);
    }
    setCachedSamplerState(sampler, kSsMipMapLodBias, floatBits(0.0f));
    // One bit per axis: flags of 3 clamp U and V and wrap W.
    const uint32_t address = cache.slotAddressFlags[slot];
    setCachedSamplerState(sampler, kSsAddressU,
                          (address & 1) != 0 ? kTextureAddressClamp : kTextureAddressWrap);
    setCachedSamplerState(sampler, kSsAddressV,
                          (address & 2) != 0 ? kTextureAddressClamp : kTextureAddressWrap);
    setCachedSamplerState(sampler, kSsAddressW,
                          (address & 4) != 0 ? kTextureAddressClamp : kTextureAddressWrap);
  }

  // Records the flags as adjusted above, not as passed in, because the next comparison has to be
  // with what the device was given.
  cache.lastVertexType = vertexType;
  cache.lastDrawFlags = flags;
  cache.appliedShaderMode = static_cast<int32_t>(cache.shaderMode);

  if (cache.constantsDirty != 0) {
    // Cleared before the upload, so a change the hook itself marks is kept for the next draw.
    cache.constantsDirty = 0;
    if (g_renderHooks.uploadConstants != nullptr) {
      g_renderHooks.uploadConstants(choice);
    }
  }
  return true;
}

bool putDeviceInKnownState() {
  IRenderDevice* device = g_renderer.device;
  if (device == nullptr) {
    return false;
  }
  SRenderStateCache& cache = g_stateCache;
  // A shadow of 0xFFFFFFFF differs from 0, so states set to 0 below are sent too, whatever the
  // cache believed before.
  std::memset(cache.renderStateShadow, 0xFF, sizeof(cache.renderStateShadow));
  if (failed(device->beginScene())) {
    return false;
  }
  setCachedRenderState(kRsShadeMode, kShadeGouraud);
  setCachedRenderState(kRsLastPixel, 0);
  setCachedRenderState(kRsDitherEnable, 1);
  setCachedRenderState(kRsFogEnable, 0);
  setCachedRenderState(kRsFogColor, 0);
  setCachedRenderState(kRsSpecularEnable, 1);
  setCachedRenderState(kRsClipping, 1);
  setCachedRenderState(kRsLighting, 0);
  cache.srcBlend = kBlendSrcAlpha;
  cache.destBlend = kBlendInvSrcAlpha;
  cache.blendOp = kBlendOpAdd;
  setCachedRenderState(kRsFillMode, kFillSolid);
  setCachedRenderState(kRsSrcBlend, kBlendSrcAlpha);
  setCachedRenderState(kRsDestBlend, kBlendInvSrcAlpha);
  setCachedRenderState(kRsBlendOp, kBlendOpAdd);
  setCachedRenderState(kRsCullMode, kCullNone);
  setCachedRenderState(kRsAlphaBlendEnable, 0);
  setCachedRenderState(kRsZEnable, 0);
  setCachedRenderState(kRsZWriteEnable, 0);
  // The comparison chosen by APIDLLsetZCompare is kept, unlike the blend factors, which return to
  // their defaults.
  setCachedRenderState(kRsZFunc, cache.zFunc);
  setCachedRenderState(kRsAlphaRef, static_cast<uint32_t>(cache.alphaRef));
  setCachedRenderState(kRsAlphaFunc, kCmpGreater);
  setCachedRenderState(kRsAlphaTestEnable, 0);
  setCachedRenderState(kRsDepthBias, 0);
  // One bit for each colour channel, 1 + 2 + 4 + 8: red, green, blue and alpha are written.
  setCachedRenderState(kRsColorWriteEnable, 15);
  setCachedRenderState(kRsStencilZFail, kStencilOpKeep);
  setCachedRenderState(kRsCcwStencilZFail, kStencilOpKeep);
  setCachedRenderState(kRsStencilFail, kStencilOpKeep);
  setCachedRenderState(kRsCcwStencilFail, kStencilOpKeep);
  setCachedRenderState(kRsStencilRef, 1);
  setCachedRenderState(kRsStencilMask, 0xFFFFFFFFu);
  setCachedRenderState(kRsStencilWriteMask, 0xFFFFFFFFu);
  setCachedRenderState(kRsTwoSidedStencilMode, 0);

  // Zero agrees with the blending, fog and depth states just sent, so the first draw applies
  // exactly the bits it sets.
  cache.lastDrawFlags = 0;
  // Slot textures are forgotten along with the bindings, so callers have to assign them again
  // after this.
  std::memset(cache.boundTextures, 0, sizeof(cache.boundTextures));
  std::memset(cache.slotTextures, 0, sizeof(cache.slotTextures));
  cache.lastVertexType = -1;
  // With no current shaders, the next draw that chooses one binds it and thereby marks the
  // constants dirty.
  cache.currentVertexShader = nullptr;
  cache.currentPixelShader = nullptr;
  cache.appliedShaderMode = -1;
  // Disables the planes but keeps their equations; enabling one later doesn't require storing it
  // again.
  cache.clipPlaneMask = 0;
  cache.appliedClipMask = -1;
  return !failed(device->endScene());
}

// Only stores the equation: the transform waits for a draw, when the matrices are known. An index
// outside 0 to 5 is ignored.
void storeClipPlane(int32_t plane, const float* equation) {
  if (plane < 0 || plane >= kClipPlaneCount) {
    return;
  }
  std::memcpy(g_stateCache.clipPlanes[plane], equation, sizeof(float) * 4);
  g_stateCache.clipPlaneDirty |= 1u << plane;
}

// Changes the mask alone; the device gets it in the next selectShadersAndStates. Enabling doesn't
// mark the plane dirty, so an unchanged one isn't transformed again.
void enableClipPlane(int32_t plane, bool enable) {
  if (plane < 0 || plane >= kClipPlaneCount) {
    return;
  }
  if (enable) {
    g_stateCache.clipPlaneMask |= 1u << plane;
  } else {
    g_stateCache.clipPlaneMask &= ~(1u << plane);
  }
}

void clipPlaneToClipSpace(const float* plane, float* out) { planeToClipSpace(plane, out); }

// (1 << 6) - 1 is 63, one bit for each of the six planes. Needed when the matrices move, since the
// device holds planes already transformed by the old ones.
void markClipPlanesChanged() { g_stateCache.clipPlaneDirty = (1u << kClipPlaneCount) - 1; }

int32_t APIDLLsetFillMode(int32_t mode) {
  static constexpr uint32_t kModes[3] = {kFillPoint, kFillWireframe, kFillSolid};
  if (mode < 0 || mode > 2) {
    FATAL_ERROR("Invalid fill mode %d.", mode);
    return 0;
  }
  g_stateCache.fillMode = kModes[mode];
  setCachedRenderState(kRsFillMode, g_stateCache.fillMode);
  return 1;
}

// Modes other than 0 and 1 switch culling off, so no value is refused.
int32_t APIDLLsetCullMode(int32_t mode) {
  g_stateCache.cullMode = mode == 0 ? kCullCcw : mode == 1 ? kCullCw : kCullNone;
  setCachedRenderState(kRsCullMode, g_stateCache.cullMode);
  return 1;
}

int32_t APIDLLsetSrcBlend(int32_t mode) {
  g_stateCache.srcBlend = mode == 1 ? kBlendOne : mode == 2 ? kBlendZero : kBlendSrcAlpha;
  setCachedRenderState(kRsSrcBlend, g_stateCache.srcBlend);
  return 1;
}

// Mode 5 subtracts: the result is the target minus the weighted source. With source alpha, a
// target of 0.8, a colour of 0.5 and alpha 0.4 give 0.8 - 0.2 = 0.6. A mode outside 0 to 5 keeps
// the last factor and returns to adding.
int32_t APIDLLsetDestBlend(int32_t mode) {
  static constexpr uint32_t kFactors[5] = {kBlendInvSrcAlpha, kBlendOne, kBlendSrcColor,
                                           kBlendInvSrcColor, kBlendZero};
  if (mode >= 0 && mode <= 4) {
    g_stateCache.destBlend = kFactors[mode];
    g_stateCache.blendOp = kBlendOpAdd;
  } else if (mode == 5) {
    g_stateCache.destBlend = kBlendOne;
    g_stateCache.blendOp = kBlendOpRevSubtract;
  } else {
    g_stateCache.blendOp = kBlendOpAdd;
  }
  setCachedRenderState(kRsDestBlend, g_stateCache.destBlend);
  setCachedRenderState(kRsBlendOp, g_stateCache.blendOp);
  return 1;
}

int32_t APIDLLsetZCompare(int32_t mode) {
  static constexpr uint32_t kFunctions[4] = {kCmpLess, kCmpLessEqual, kCmpEqual,
                                             kCmpGreaterEqual};
  if (mode < 0 || mode > 3) {
    FATAL_ERROR("Unknown z cmp func");
    return 0;
  }
  g_stateCache.zCompareMode = mode;
  // Kept besides the shadow because applyDepthFlags replaces the device's comparison with ALWAYS
  // for draws without a depth test and needs this one to go back.
  g_stateCache.zFunc = kFunctions[mode];
  setCachedRenderState(kRsZFunc, g_stateCache.zFunc);
  return 1;
}

int32_t APIDLLsetAlphaTest(int32_t reference) {
  SRenderStateCache& cache = g_stateCache;
  cache.alphaRef = reference;
  if (reference >= 0) {
    // The comparison is strict, so a reference of 0 drops pixels of alpha 0 and keeps the rest.
    setCachedRenderState(kRsAlphaFunc, kCmpGreater);
    setCachedRenderState(kRsAlphaRef, static_cast<uint32_t>(reference));
  } else {
    // Every alpha is at least 0, so this comparison rejects nothing even if the test is still
    // enabled.
    setCachedRenderState(kRsAlphaFunc, kCmpGreaterEqual);
    setCachedRenderState(kRsAlphaRef, 0);
  }
  // The reference scaled to 0 to 1 for the shaders: 128 gives about 0.502, and a negative one
  // gives 0.
  cache.alphaRefConstant = static_cast<float>(reference > 0 ? reference : 0) / 255.0f;
  cache.constantsDirty = 1;
  // If the last draw didn't blend, the test stays off for now; the next blended draw sees its flag
  // change and switches it on.
  if ((cache.lastDrawFlags & kDrawFlagAlphaBlend) != 0) {
    setCachedRenderState(kRsAlphaTestEnable, reference >= 0 ? 1 : 0);
  }
  return 1;
}

// Direct3D expects the bit pattern of a float here, so the value passes through without
// conversion.
int32_t APIDLLsetDepthBias(uint32_t bits) {
  setCachedRenderState(kRsDepthBias, bits);
  return 1;
}

int32_t APIDLLsetFog(float red, float green, float blue, float start, float end, float maximum) {
  auto channel = [](float value) -> uint32_t {
    // Rounds and clamps to a byte: 0.5 gives 127.5 and so 128, and values outside 0 to 1 end at 0
    // or 255. Red 1, green 0.5 and blue 0 pack to 0xFF8000.
    const float scaled = std::round(value * 255.0f);
    return scaled <= 0.0f ? 0u : scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
  };
  setCachedRenderState(kRsFogColor, (channel(red) << 16) | (channel(green) << 8) | channel(blue));
  SRenderStateCache& cache = g_stateCache;
  // Sets and scripts may give an end at or before the start: the fog then
  // steps at the start distance instead of dividing by zero.
  if (end <= start) {
    // The step grows with the start because a fixed 1e-5 would be lost in float precision: 1000 +
    // 1e-5 is still 1000, while 1000 + 0.01 differs.
    end = start + (std::fabs(start) > 1.0f ? std::fabs(start) : 1.0f) * 1e-5f;
  }
  // The first two are slope and offset of a line over distance d, 1 at the start and 1 - maximum
  // at the end. For start 10, end 110 and maximum 0.8 they are -0.008 and 1.08: d = 10 gives 1, d
  // = 110 gives 0.2, which is also the fourth value.
  cache.fogConstant[0] = maximum / (start - end);
  cache.fogConstant[1] = (start * maximum + end - start) / (end - start);
  cache.fogConstant[2] = 0.0f;
  cache.fogConstant[3] = 1.0f - maximum;
  if (g_renderHooks.setShaderConstant != nullptr) {
    const float color[3] = {red, green, blue};
    g_renderHooks.setShaderConstant(kFogColorConstant, color);
  }
  cache.constantsDirty = 1;
  return 1;
}

int32_t APIDLLsetTextureAddress(uint32_t flags, int32_t slot) {
  if (!validSlot(slot)) {
    return 0;
  }
  // Takes effect when selectShadersAndStates binds a texture from this slot.
  g_stateCache.slotAddressFlags[slot] = flags;
  g_stateCache.appliedShaderMode = -1;
  return 1;
}

int32_t APIDLLsetTextureFilter(uint32_t mode, int32_t slot) {
  if (!validSlot(slot)) {
    return 0;
  }
  g_stateCache.slotFilterModes[slot] = mode;
  return 1;
}

// The mode is stored whatever the result. The return value tells whether the device can do it: key
// 0 needs nothing, any other key needs the dot-product texture operation.
int32_t APIDLLsetShaderMode(uint32_t key) {
  g_stateCache.shaderMode = key;
  g_stateCache.constantsDirty = 1;
  if (key == 0) {
    return 1;
  }
  return (g_renderer.deviceCaps.textureOpCaps & kTexOpCapsDotProduct3) != 0 ? 1 : 0;
}
