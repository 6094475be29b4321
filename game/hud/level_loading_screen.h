#pragma once

// The level loading screen: what the loading-screen thread draws about 60
// times a second while the main thread loads a level. A full-screen
// background fading in, an underwater scene with a swimming bass and three
// water effects, black bars at the top and bottom, a heading and a tip.
//
// Threads: draw runs on the loading thread with gLoadingMutex and the render
// lock held by the caller; every other operation runs on the main thread.
// The level sequence writes the texts before phase flag 3 (fonts) and loads
// the scene before phase flag 0 (scene), so the draw never reads what is
// being written. The screen keeps its own effect list (3 effects) and pool
// (3 instance records), and while it draws it selects an effects heap and a
// random stream of its own, so neither the effects manager nor the level
// load's random draws are touched from the loading thread.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/core/qx_array.h"
#include "base/core/static_heap.h"
#include "base/math/vector.h"
#include "effects/effect_instance.h"
#include "render/texture_cache.h"

class CEffect;
class CEulerAngles;
class CDeformableModelInstance;

/// The screen's own effects and instance records.
constexpr int32_t kLoadingEffects = 3;
using HLoadingEffect = uint32_t;  ///< slot << 16 | serial, 0 none

class CLoadingScreen {
 public:
  static constexpr int32_t kTextSize = 256;
  static constexpr const char* kBackground = "ui\\loadingscreen.tga";
  static constexpr const char* kFishModel = "largemouthbass.dfm";
  static constexpr const char* kFishAnimation = "FastSwim";
  static constexpr float kFishStartX = 1.5f;
  static constexpr float kFishWrapX = -2.5f;
  static constexpr float kFishRestartX = 2.5f;
  static constexpr float kFishSpeed = 0.1f;  ///< units per second
  /// The immediate-mode blending switch and draw-state flags the bass is
  /// drawn with; the scene restores both afterwards.
  static constexpr uint32_t kFishBlending = 1;
  static constexpr uint32_t kFishRenderFlags = 0xC0;

  CLoadingScreen();
  ~CLoadingScreen();
  CLoadingScreen(const CLoadingScreen&) = delete;
  CLoadingScreen& operator=(const CLoadingScreen&) = delete;

  /// With a name, copies it into titleText; (re)loads the background
  /// "ui\loadingscreen.tga".
  void loadBackground(const char* name);
  /// The texts are copied bounded (255 characters and a NUL); null empties.
  void setTitle(const char* text);
  void setStatusText(const char* text);
  void setTipText(const char* text);
  /// Loads the scene: active set, the two fonts' pages rebuilt and scaled,
  /// the bass and the three water effects, one instance of each started.
  /// Failures leave the part out; their text goes to error. Runs with
  /// gLoadingMutex held (the fonts are in use by the loading thread).
  void loadEffects(int32_t frames, String* error);
  /// One loading frame, presented (loading thread). Nothing while inactive.
  void draw(int32_t a = 0, int32_t b = 0);
  void deactivate() { active = 0; }
  /// Releases the background, the bass, every instance record and effect.
  void clear();

  /// The effect list: true for an empty name or one already loaded
  /// (case-insensitive); false with no text when the list is full, or with
  /// "Out of Memory", "Can't open '%s'" or "Effect '%s': %s".
  bool loadEffect(const char* name, String* error);
  /// One instance of a loaded effect; 0 when the pool is full, the name is
  /// not loaded or the effect fails to instantiate.
  HLoadingEffect startEffect(const char* name, const CVector& position, const CEulerAngles& angles);
  /// The live record a handle names; null otherwise.
  CEffectInstance* getInstance(HLoadingEffect handle);
  /// Advances the group's records by dt, newest first, and returns the
  /// Inactive ones to the pool.
  void processEffects(float dt, uint32_t group);
  /// Draws a live record now, straight to the device: each drawing module
  /// of the effect once, in module order.
  void drawEffectInstance(CEffect* effect, CEffectInstance* record);
  /// Moves the bass by dt seconds: left at kFishSpeed, back to the right
  /// past kFishWrapX.
  void stepFish(float dt);
  /// The next animation frame for the animation just asked for: 0 when it
  /// differs from the last one played, else one more, looping after
  /// endFrame - 1.
  int32_t nextFishFrame(int32_t animation, float endFrame);

  int32_t effectCount() const { return effects.count(); }
  int32_t runningCount() const { return pool.usedCount(); }
  void setSerialCounter(uint32_t value) { serialCounter = value; }

  STextureRef background = {};
  int32_t active = 1;
  char titleText[kTextSize] = {};
  char headingText[kTextSize] = {};
  char tipText[kTextSize] = {};
  CDeformableModelInstance* fish = nullptr;  ///< owned; null without a bass
  int32_t fishFrame = 0;
  int32_t fishAnimation = -1;  ///< the animation last played, -1 none
  CVector scenePosition = CVector(0, 0, 0);
  CVector sceneAngles = CVector(0, 0, 0);
  HLoadingEffect effectHandles[kLoadingEffects] = {};
  uint32_t serialCounter = 65535;
  float waterTime = 0.0f;  ///< seconds, restarts past 10000
  /// The engine timer at the last drawn frame; 0 before the first.
  int64_t lastFrameTicks = 0;

 private:
  CEffect* findEffect(const char* name) const;
  /// Every record back to the pool, the handles cleared.
  void releaseInstances();
  void releaseRecord(CEffectInstance* record);
  void drawScene(float dt);
  /// The seconds since the last drawn frame, at most a sixteenth of a
  /// second; a sixtieth for the first.
  float takeFrameStep();
  void drawTexts(int32_t width, int32_t height);

  QXArray<CEffect*> effects;
  StaticHeap<CEffectInstance, kLoadingEffects> pool;
};

/// The one loading screen; the pointer never changes.
extern CLoadingScreen* const gLoadingScreen;

/// Bounded copy: at most size - 1 characters and a NUL; null empties.
void copyLoadingText(char* out, int32_t size, const char* text);

/// Installs the loading screen's hooks into the level sequence and the
/// loading frame.
void installLoadingScreenHooks();
