#pragma once

// CPostProcessFx: the full-screen passes the game view runs over its finished
// back buffer: the HDR bloom chain (bright pass, blur, two bloom passes,
// composite with colour levels), film grain, the underwater distortion, the
// screen fade, motion blur and the colour overlay drawn every frame. It also
// keeps the depth-of-field planes the scripts read and the fade the time of
// day starts.
//
// One object for the program (gPostProcessFx). Its numbers are the
// "PostProcessFx" tunables (g_postProcessTunables); the variable table shows
// and changes them through the descriptors registerTunables publishes.
//
// Units: seconds for times, colours 0-1 per channel (alpha, red, green,
// blue), pixels for the screen. Threads: main thread only; every pass runs
// between the game view's drawing and the end of the frame.

#include <cstdint>

#include "render/screen_effects.h"

struct STextureRef;

/// The "PostProcessFx" tunables, at the defaults init sets ("enableHDR"
/// starts on and init leaves it alone).
struct SPostProcessTunables {
  bool enableHDR = true;              ///< "enableHDR": runs the HDR chain
  float exposure = 1.0f;              ///< "exposure", 0-10
  float brightThreshold = 1.0f;       ///< "bright threshold", 0.01-10
  float bloomFinalIntensity = 2.0f;   ///< "bloom final intensity", 0-10
  float bloomMultiplier = 1.0f;       ///< "bloom multiplier", 0-10
  float bloomSize = 1.0f;             ///< "bloom size" (the bloom's sigma), 0-10
  float contrast = 1.0f;              ///< "contrast", 0-2
  float minLevel[3] = {0, 0, 0};      ///< "red/green/blue min", 0-255
  float scale[3] = {1, 1, 1};         ///< "red/green/blue scale", 0.1-9.9
  float maxLevel[3] = {255, 255, 255};  ///< "red/green/blue max", 0-255
  bool filmGrain = false;             ///< "Film grain": grain after the HDR chain
  float grainSize = 1.2f;             ///< "grain size", 0.1-9.9: grid density
  float grainValue = 0.2f;            ///< "grain value", 0.1-1: grain brightness
};
extern SPostProcessTunables g_postProcessTunables;

/// One tunable as the variable table registers it: kind 0 bool, 1 float.
struct SPostProcessTunableInfo {
  const char* label;
  int32_t kind;
  void* value;
  float minimum, maximum, step;
};
constexpr int32_t kPostProcessTunableCount = 19;

/// Shader modes of the passes (built-in screen-space pairs).
constexpr uint32_t kShaderModeBrightPass = 31;
constexpr uint32_t kShaderModeGaussianBlur = 32;
constexpr uint32_t kShaderModeBloom = 35;
constexpr uint32_t kShaderModeHdrComposite = 36;
constexpr uint32_t kShaderModeMotionBlur = 69;
constexpr uint32_t kShaderModeColourOverlay = 70;
constexpr uint32_t kShaderModeUnderwater = 81;

/// Automatic shader constants the chain writes.
constexpr int32_t kConstantBloomIntensity = 47;
constexpr int32_t kConstantContrastExposure = 48;
constexpr int32_t kConstantBrightThreshold = 49;
constexpr int32_t kConstantKernelOffsets = 50;
constexpr int32_t kConstantKernelWeights = 51;
constexpr int32_t kConstantLevelMin = 56;
constexpr int32_t kConstantLevelMax = 57;
constexpr int32_t kConstantLevelScale = 58;
/// The constants the motion blur and the colour overlay read (none of the
/// engine's code writes them: a script's or a tool's).
constexpr int32_t kConstantMotionBlurVelocity = 86;
constexpr int32_t kConstantColourOverlayAlpha = 87;
constexpr int32_t kConstantColourOverlayColour = 88;

/// Taps of the bloom kernel.
constexpr int32_t kBloomTaps = 15;

/// Four depth-of-field planes: start and end of the near blur, start and end
/// of the far blur (view depths, feet).
struct SDOFPlaneSet {
  float startNear, endNear, startFar, endFar;
};

class CPostProcessFx {
 public:
  /// Appends the four render textures to the render-target configuration:
  /// bright blur (W/4 x H/4, A16B16G16R16F), bright pass (W/4 x H/4), bloom H
  /// and bloom V (W/8 x H/8), W x H the screen. The game's render-target
  /// set-up calls it before the mirrors and views reserve theirs.
  static void reserveRenderTextures();
  /// The tunable descriptors, in registration order; registers once a run.
  static void registerTunables();
  static const SPostProcessTunableInfo* tunableTable();
  static bool tunablesRegistered();

  /// Each level: the tunables (but "enableHDR") to their defaults, "Film
  /// grain" off, the default planes at once.
  void init();
  /// Plane blend and fade step for a frame of dt seconds.
  void update(float dt);
  /// The frame's passes; nothing while a cube-map face is being drawn.
  void render();

  void fadeToColor(float seconds, uint32_t argb);
  void resetFade();
  void updateFade(float dt);
  void drawFade();
  /// Motion blur on for any amount but 0 (also a negative one).
  void setBlurAmount(float amount);
  /// time 0 sets the planes at once; otherwise they blend over time seconds.
  void setDOFPlanes(const SDOFPlaneSet& planes, float time);

  /// The 13-tap blur of the views into constants 50 and 51.
  static void computeBlurKernel(float width, float height, float weightScale, float offsetScale);
  /// The 15-tap Gaussian bloom (weights not normalised) into constants 50
  /// and 51; horizontal steps 1/width, vertical 1/height.
  static void computeBloomKernel(float width, float height, bool horizontal, float multiplier,
                                 float sigma);

  /// The scripts' older depth-of-field settings: kept, read by no pass.
  int32_t dofStartDistance = 500;
  int32_t dofStep = 100;
  int32_t dofOpacity = 31;
  uint8_t motionBlurOn = 0;
  uint8_t fadeActive = 0;
  float fadeTarget[4] = {0, 0, 0, 0};  ///< alpha, red, green, blue
  float fadeColor[4] = {0, 0, 0, 0};
  float fadeTimeRemaining = 0.0f;
  float dofBlendRemaining = 0.0f;
  float dofBlendTime = 0.0f;
  float blurAmount = 0.0f;
  /// The game view adds its refraction pass into refractionTexture while
  /// refractionEnabled is set (-1: no texture reserved).
  uint8_t refractionEnabled = 0;
  int32_t refractionTexture = -1;

 private:
  /// True when it left out its composite: the screen copy then holds the
  /// picture as the colour overlay's own copy would take it.
  bool runHdrChain();
  /// Whether the HDR chain, as the tunables stand, gives back the 8-bit
  /// copy it starts from: no bloom (the bright pass is zero for every
  /// value a copy holds), contrast 1 and exposure equal to the threshold;
  /// nothing drawn between it and the colour overlay (grain, the
  /// underwater pass, a fade, motion blur); the view's viewport the copy's
  /// size.
  bool hdrChainOnlyQuantizes(float width, float height) const;
  /// The tunables' part of hdrChainOnlyQuantizes: what the chain itself
  /// gives back, whatever is drawn after it.
  bool hdrChainIsIdentity(float width, float height) const;
  void drawFilmGrain(uint32_t destBlend);
  /// copy: the back buffer is copied to the screen copy first.
  void screenPass(uint32_t shaderMode, bool copy = true);
};

/// The program's one post-processing object.
extern CPostProcessFx* gPostProcessFx;

/// Set by the scripts; no pass depends on it.
extern uint8_t dofEnabled;
extern SDOFPlaneSet currentDOFPlanes;
extern SDOFPlaneSet dofPlanesFrom;
extern SDOFPlaneSet dofPlanesTo;
extern const SDOFPlaneSet defaultDOFPlanes;  ///< (5, 10, 100, 400)

/// The reserved render-texture indices (-1 before reserveRenderTextures).
struct SPostProcessTextures {
  int32_t brightPass = -1;
  int32_t brightBlur = -1;
  int32_t bloomH = -1;
  int32_t bloomV = -1;
};
extern SPostProcessTextures g_postProcessTextures;

/// "grain.tga", cached before its first selection.
extern STextureRef grainTexture;

/// The script value type "SDOFPlanes" (16 bytes: the four planes; a new
/// value holds the planes in force). Start-up calls it before
/// registerPostProcessFxScriptClass.
void registerDOFPlanesType();
/// The script class "CPostProcessFx" and its global "postProcessFx", bound to
/// gPostProcessFx.
void registerPostProcessFxScriptClass();

/// The four bytes of c (bits 24-31, 16-23, 8-15, 0-7), each / 255.
void unpackColorARGB(uint32_t c, float* out);
