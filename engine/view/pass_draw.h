#pragma once

// Pass drawing: the CBaseView operations that draw the frame's passes live
// in pass_draw.cpp (render-to-texture protocol, depth copy, lit scene with
// its ambient, light and transparent loops, the two water scenes). What they
// call of layers that come later (the set's fog, foliage, the water surface,
// lighting probes) goes through the hooks below, which start narrow: fog off
// (begin 1e20, end 1e30), no foliage, no water surface, the default
// environment maps.
//
// Shader constants written per context (ids of the renderer's automatic
// constants): 39 bias pair, 50/51 blur taps, 52-54 light matrices, 74 map
// sizes. Texture stages: 15 and 17 the directional shadow maps, 15 a light's
// map or cube, 18 the game's depth render texture.
//
// Main thread, inside the frame's scene brackets.

#include <cstdint>

class CDisplayList;
struct SDisplayListLight;
struct SCullSlabList;
struct SViewPass;

/// Shader constant ids.
enum : int32_t {
  kConstantShadowBias = 39,
  kConstantBlurOffsets = 50,
  kConstantBlurWeights = 51,
  kConstantShadowMapMatrix = 52,
  kConstantLightMatrix = 53,
  kConstantSecondLightMatrix = 54,
  kConstantShadowMapSizes = 74,
};

/// Texture stages.
enum : int32_t {
  kStageShadowMap = 15,
  kStageSecondShadowMap = 17,
  kStageDepthTexture = 18,
};

/// Light shader modes of a light pass.
enum : uint32_t {
  kLightModeNoShadow = 49,
  kLightModeShadowMap = 51,
  kLightModeShadowCube = 52,
  kLightModeProjector = 67,
  kShaderModeBlur = 32,
  kShaderModeDepth = 47,
};

/// Blur taps of the mirror blur (|dx| + |dy| <= 2).
constexpr int32_t kBlurTaps = 13;
/// Floats of each blur constant.
constexpr int32_t kBlurConstantFloats = 64;

/// Bias pairs of constant 39.
constexpr float kAmbientBias[2] = {1.0f / 4096.0f, 1.0f / 1024.0f};
constexpr float kCubeShadowBias = 0.95f;
constexpr float kProjectorShadowBias = 0.015625f;

/// What a render-to-texture gizmo's pass points at (SViewPass::renderTarget):
/// its render texture and its plane (normal, distance).
struct SRenderTargetGizmo {
  int32_t renderTexture;
  float plane[4];
};

struct SPassDrawHooks {
  /// The portal set's fog to the renderer.
  void (*applySetFog)();
  /// The foliage of a lit scene but what stands wholly above keepBelow.
  void (*renderFoliage)(CDisplayList& list, float keepBelow);
  /// The foliage's casters into a two-dimensional shadow map of light,
  /// limited to the pass's caster volume.
  void (*renderFoliageShadows)(SDisplayListLight& light, const SCullSlabList& volume);
  /// The water surface of a lit scene.
  void (*renderWaterViewPass)(CDisplayList& list, SViewPass& pass);
  /// An item's lighting probe textures by probe number (index + 1; 0 none:
  /// the default environment maps).
  void (*selectProbeTextures)(uint32_t probeNumber);
};
/// The engine's own hooks.
SPassDrawHooks defaultPassDrawHooks();
/// Replaces the hooks; returns the previous ones.
SPassDrawHooks setPassDrawHooks(const SPassDrawHooks& hooks);
/// The hooks in force.
const SPassDrawHooks& passDrawHooks();

/// What a profiled frame files an item's draws under (sys/d3d9/gpu_profile.h):
/// the tag the item got when it joined the list, or "untagged"; empty while
/// no profile is on.
struct SItemProfileTag {
  const char* kind = nullptr;
  const char* detail = nullptr;
};
struct SDisplayListEntry;
SItemProfileTag itemProfileTag(const SDisplayListEntry& item);
/// The profile's name of a pass ("main", "water reflection", "shadow map 1", ...).
const char* passProfileName(const SViewPass& pass);
