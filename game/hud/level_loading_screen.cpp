/*
 * Draws the animated loading screen: a background picture, a swimming fish with three water
 * effects, grey bars, heading and tip texts, then the game's overlay and fade. The core reaches it
 * through the hooks installed at the end, which forward to one static instance. Loading the scene
 * reads the model and effects and starts one instance of each effect, kept as handles. Each draw
 * then renders those instances and steps them afterwards. Code that creates, steps, draws or
 * releases instances must run with this screen's own heap and random stream selected, which a
 * scope object does on the calling thread.
 */
#include "hud/level_loading_screen.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "anim/skeleton.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/io/file_stream.h"
#include "base/jobs/garbage_heap.h"
#include "base/math/angles.h"
#include "base/text/property_reader.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/loading_screen.h"
#include "core/messages.h"
#include "effects/effect.h"
#include "effects/effects_heap.h"
#include "effects/module.h"
#include "effects/quad_renderer.h"
#include "gamebase/game_base.h"
#include "gamebase/overlays.h"
#include "platform/timer.h"
#include "render/bit_font.h"
#include "render/hud_poly.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/text_probe.h"
#include "scene/render_context.h"
#include "skinned/deformable_model_instance.h"

namespace {

CLoadingScreen gLoadingScreenInstance;

// The order matters: the instance handle at index i belongs to the effect named at index i, both
// when the effects are started and when they are drawn.
const char* const kWaterEffects[kLoadingEffects] = {"fx_water_bubbles_submerge.pyx", "fx_water_debris.pyx",
                                                    "fx_water_beams.pyx"};

// The loading screen's effects never share the effects manager's heap or
// random stream: the level load uses both on the main thread while the
// loading thread runs these instances. 256 KB holds three water effects.
constexpr int32_t kLoadingHeapSize = 0x40000;
constexpr int32_t kLoadingHeapBlocks = 1024;
alignas(kEffectsHeapAlignment) uint8_t gLoadingHeapBytes[kLoadingHeapSize];
CGarbageHeap gLoadingHeap;
// The heap is set up on the first scope, not at static initialisation, and is then kept for every
// later load.
bool gLoadingHeapReady = false;
uint32_t gLoadingRandomWord = 0x2F6B1C3Du;
// The generator's state lives in these statics, so the sequence continues from one load to the
// next instead of restarting at the seed.
SEffectsRandom gLoadingRandom = {&gLoadingRandomWord, kNoDeviate};

// Selects the screen's heap and random stream on the calling thread for a
// scope.
class CLoadingEffectsScope {
 public:
  // Remembers whatever heap and stream were selected before, so that the destructor can put them
  // back. Scopes may therefore nest, as long as they end in reverse order on the same thread.
  CLoadingEffectsScope() {
    if (!gLoadingHeapReady) {
      gLoadingHeap.init(gLoadingHeapBytes, kLoadingHeapSize, kEffectsHeapAlignment, kLoadingHeapBlocks);
      gLoadingHeapReady = true;
    }
    m_heap = selectEffectsHeap(&gLoadingHeap);
    m_random = selectEffectsRandom(&gLoadingRandom);
  }
  ~CLoadingEffectsScope() {
    selectEffectsHeap(m_heap);
    selectEffectsRandom(m_random);
  }

 private:
  CGarbageHeap* m_heap;
  SEffectsRandom* m_random;
};

// The smaller of the two ratios, so that a w x h layout still fits the screen in both directions.
// For 1280x1024 and an 800x600 layout the ratios are 1.6 and about 1.71, giving 1.6.
float minScale(int32_t width, int32_t height, float w, float h) {
  return std::min(static_cast<float>(width) / w, static_cast<float>(height) / h);
}

}  // namespace

CLoadingScreen* const gLoadingScreen = &gLoadingScreenInstance;

// Copies at most size - 1 characters and always terminates when size is positive. With size 8,
// "Loading level" becomes "Loading". A null text empties the buffer, and a size of zero or less
// leaves it untouched.
void copyLoadingText(char* out, int32_t size, const char* text) {
  if (size <= 0) return;
  if (text == nullptr) {
    out[0] = '\0';
    return;
  }
  const size_t n = strnlen(text, static_cast<size_t>(size - 1));
  std::memcpy(out, text, n);
  out[n] = '\0';
}

CLoadingScreen::CLoadingScreen() = default;

CLoadingScreen::~CLoadingScreen() { delete fish; }

// The name goes only into the title text; the picture is the same texture whatever the name. A
// null name keeps the previous title.
void CLoadingScreen::loadBackground(const char* name) {
  if (name != nullptr) copyLoadingText(titleText, kTextSize, name);
  background.setName(kBackground);
  CMini3D::reloadTexture(&background);
}

void CLoadingScreen::setTitle(const char* text) { copyLoadingText(titleText, kTextSize, text); }
void CLoadingScreen::setStatusText(const char* text) { copyLoadingText(headingText, kTextSize, text); }
void CLoadingScreen::setTipText(const char* text) { copyLoadingText(tipText, kTextSize, text); }

// Compares without regard to case and returns null for a null or unknown name. The effect stays
// owned by the list, so the pointer is good only until clear().
CEffect* CLoadingScreen::findEffect(const char* name) const {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < effects.count(); ++i)
    if (strcmpNoCase(effects[i]->effectName.c_str(), name) == 0) return effects[i];
  return nullptr;
}

// True means there is nothing left to do, so a null, empty or already loaded name also succeeds. A
// full list returns false without touching the error text; the other failures fill it in when a
// string is given. The effect joins the list only after a successful read, so every earlier exit
// has to delete it.
bool CLoadingScreen::loadEffect(const char* name, String* error) {
  if (name == nullptr || name[0] == '\0' || findEffect(name) != nullptr) return true;
  if (effects.count() >= kLoadingEffects) return false;
  auto* effect = new (std::nothrow) CEffect();
  if (effect == nullptr) {
    if (error != nullptr) *error = "Out of Memory";
    return false;
  }
  CInStreamFile stream;
  if (!stream.openInFolder("fx", name, false)) {
    delete effect;
    if (error != nullptr) *error = String::makeFormatted("Can't open '%s'", name);
    return false;
  }
  String readError;
  bool ok = false;
  {
    CReader reader(&stream);
    ok = effect->read(reader, readError);
  }
  stream.close();
  if (!ok) {
    delete effect;
    if (error != nullptr) *error = String::makeFormatted("Effect '%s': %s", name, readError.c_str());
    return false;
  }
  // The name asked for is stored, because findEffect() matches on it and a second load of the same
  // file must find this entry.
  effect->effectName = name;
  effects.add(effect);
  effect->cache();
  return true;
}

// The caller must have the loading scope open and must not use the record afterwards. The record
// releases what it holds before its slot returns to the pool, since the slot may be handed out
// again at once.
void CLoadingScreen::releaseRecord(CEffectInstance* record) {
  record->state = eEffectState_Inactive;
  record->release();
  pool.free(record);
}

// Returns a handle with the pool slot in the high 16 bits and a serial in the low 16: slot 2 with
// serial 5 gives 0x00020005. Zero means nothing was started, because the pool was full, the effect
// was not loaded or it failed to instantiate.
HLoadingEffect CLoadingScreen::startEffect(const char* name, const CVector& position, const CEulerAngles& angles) {
  if (pool.usedCount() >= pool.capacity()) return 0;
  CEffect* effect = findEffect(name);
  if (effect == nullptr) return 0;
  CLoadingEffectsScope scope;
  CEffectInstance* record = pool.allocate();
  record->frames.forget();
  record->reset();
  // Serials run from 1 to 65535 and then start again at 1. Zero is skipped because getInstance()
  // treats a zero serial as no instance.
  serialCounter = serialCounter + 1 > 65535 ? 1 : serialCounter + 1;
  record->serial = serialCounter;
  record->group = 0;
  record->effect = effect;
  record->duration = effect->duration;
  record->state = eEffectState_Active;
  record->position = position;
  record->orientation.setEulerAngles(angles);
  record->age = 0.0f;
  if (!effect->instantiate(*record)) {
    releaseRecord(record);
    return 0;
  }
  return static_cast<uint32_t>(pool.slotOf(record)) << 16 | serialCounter;
}

// The slot is range-checked before the pool is touched. The serial comparison then rejects an old
// handle whose slot has since gone to another instance, which carries a different serial.
CEffectInstance* CLoadingScreen::getInstance(HLoadingEffect handle) {
  const int32_t slot = static_cast<int32_t>((handle >> 16) & 0x7FFF);
  const uint32_t serial = handle & 0xFFFF;
  if (serial == 0 || slot >= kLoadingEffects) return nullptr;
  CEffectInstance* record = pool.recordAt(slot);
  return record->serial == serial ? record : nullptr;
}

void CLoadingScreen::processEffects(float dt, uint32_t group) {
  CLoadingEffectsScope scope;
  for (CEffectInstance* record = pool.usedHead(); record != nullptr;) {
    // Fetched before the record can be released, as releasing takes it off the used list being
    // walked.
    CEffectInstance* next = pool.nextUsed(record);
    if (record->group == group && record->state != eEffectState_Inactive) record->effect->process(dt, *record);
    // Tested after processing, so an instance that ends during this step gives its slot back in
    // the same pass.
    if (record->state == eEffectState_Inactive) releaseRecord(record);
    record = next;
  }
}

// The fish swims towards negative x at a speed scaled by dt, and jumps back to its restart
// position once it passes the wrap limit.
void CLoadingScreen::stepFish(float dt) {
  scenePosition.x -= kFishSpeed * dt;
  if (scenePosition.x < kFishWrapX) scenePosition.x = kFishRestartX;
}

// Advances one animation frame per call, whatever the time step. With an end frame of 10, frame 9
// sets the counter to -1 and the increment returns 0, so the loop runs over 0 to 9. A change of
// animation resets the counter first and so returns 1.
int32_t CLoadingScreen::nextFishFrame(int32_t animation, float endFrame) {
  if (animation != fishAnimation) {
    fishFrame = 0;
  } else if (static_cast<float>(fishFrame) >= endFrame - 1.0f) {
    fishFrame = -1;
  }
  fishAnimation = animation;
  return ++fishFrame;
}

// Brings the screen up even when parts fail: a missing model leaves no fish, and a missing effect
// leaves a zero handle that drawing skips. The error receives the text of the last effect that
// failed.
void CLoadingScreen::loadEffects(int32_t, String* error) {
  active = 1;
  int32_t width = 0;
  int32_t height = 0;
  framePlatform().screenSize(width, height);
  for (CBitFont* font : {gHudFont, gTitlesFont}) {
    if (font == nullptr) continue;
    font->createTexture();
    font->setScale(minScale(width, height, 640.0f, 360.0f));
  }
  // The guard is cleared only for the file loads below and restored at the end, so an early return
  // added in between must restore it too.
  const uint8_t guard = g_syncOpenGuard;
  g_syncOpenGuard = 0;
  if (fish == nullptr) fish = new CDeformableModelInstance();
  String modelError;
  if (!fish->loadModel(kFishModel, modelError)) {
    delete fish;
    fish = nullptr;
  }
  // No real animation has index -1, so the first drawn frame counts as a change of animation and
  // restarts the frame counter.
  fishAnimation = -1;
  fishFrame = 0;
  scenePosition = CVector(kFishStartX, 0.5f, 2.0f);
  sceneAngles = CVector(0.0f, -1.57079632679f, 0.0f);
  // A load that failed after the scene was loaded never cleared it.
  releaseInstances();
  String effectError;
  for (const char* name : kWaterEffects) {
    if (!loadEffect(name, &effectError) && error != nullptr && !effectError.isEmpty()) *error = effectError;
  }
  const CEulerAngles zero(0.0f, 0.0f, 0.0f);
  for (int32_t i = 0; i < kLoadingEffects; ++i)
    effectHandles[i] = startEffect(kWaterEffects[i], CVector(0, 0, 0), zero);
  g_syncOpenGuard = guard;
}

// Rebuilds the instance's bounds from its enabled modules before drawing, since the modules are
// handed the same record when they render. The first render group with a negative count ends the
// search. Inactive instances are skipped.
void CLoadingScreen::drawEffectInstance(CEffect* effect, CEffectInstance* record) {
  if (effect == nullptr || record == nullptr || record->state != eEffectState_Active || record->serial == 0) return;
  record->bounds.setEmpty();
  for (int32_t g = 0; g < kMaxRenderGroups && effect->getRenderGroupCount(g) >= 0; ++g) {
    const int32_t* modules = effect->getRenderGroup(g);
    for (int32_t k = 0; k < effect->getRenderGroupCount(g); ++k) {
      CPyrolumeModule* module = effect->getModule(modules[k]);
      if (module == nullptr || !module->enabled) continue;
      CBoundingBox bounds;
      module->getBounds(bounds, *record);
      record->bounds.includeBox(bounds);
    }
  }
  // Kind 0: draw every renderer now, straight to the device. The renderers
  // read the whole context (model renderers pass it on to their models).
  // Only the drawing modules draw: a particle system forwards the draw to
  // its renderers, so drawing it as well would draw each renderer twice
  // (an additive glow at twice its alpha).
  SRenderContext context;
  context.init();
  for (int32_t i = 0; i < effect->getModuleCount(); ++i) {
    CPyrolumeModule* module = effect->getModule(i);
    if (module == nullptr || !module->enabled || (module->flags & kModuleFlagDraws) == 0) continue;
    if (module->parent != nullptr && !module->parent->enabled) continue;
    module->renderModule(&context, *record);
  }
}

void CLoadingScreen::drawScene(float dt) {
  // These values are read before anything is changed and written back at the end of the function.
  // A new state change below that must not reach later drawing needs the same treatment.
  const uint32_t colour = g_mini3d.colourPacked;
  const uint32_t lighting = g_mini3d.lightingMode;
  const uint32_t blending = g_mini3d.blendEnabled;
  const uint32_t renderFlags = g_mini3d.renderFlags;
  // The bass's depth bias of 1.0 pushes every depth it writes to the far
  // plane; left in place it would do the same to the level drawn after the
  // load, whose depth buffer would then stay empty.
  const float depthBias = g_mini3d.depthBias;
  CMini3D::setColorARGB(0xFFFFFFFFu);
  CMini3D::setLightingMode(1);
  CMini3D::setFieldOfView(1.0f, 0);
  CMini3D::setClipPlanes(1.0f, 2550.0f);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setCameraPosition(origin);
  CMini3D::setCameraAngles(origin);
  CMini3D::setAmbientColor(0.6f, 0.6f, 0.6f);

  stepFish(dt);
  if (fish != nullptr && fish->getSkeletonPtr() != nullptr) {
    CSkeleton* skeleton = fish->getSkeletonPtr();
    const int32_t animation = skeleton->findAnimation(kFishAnimation);
    // A model without this animation is still drawn, just without a new pose.
    if (animation >= 0) {
      const int32_t frame = nextFishFrame(animation, skeleton->getAnimation(animation).getEndFrame());
      fish->playAnimation(animation, static_cast<float>(frame), 0.0f, 0);
      fish->updateBones();
      fish->advance(dt);
    }
    const float angles[3] = {sceneAngles.x, sceneAngles.y, sceneAngles.z};
    const float position[3] = {scenePosition.x, scenePosition.y, scenePosition.z};
    CMini3D::pushAngles(angles, position);
    CMini3D::setDepthBias(1.0f);
    CMini3D::setCullMode(0);
    CMini3D::setFillMode(2);
    CMini3D::setDestBlend(0);
    // Blending on and depth test and write on (0xC0): the bass is tested
    // against the cleared depth and drawn over the background.
    g_mini3d.blendEnabled = kFishBlending;
    g_mini3d.renderFlags = kFishRenderFlags;
    SRenderContext context;
    context.init();
    fish->draw(&context, SModelDrawParams{});
    CMini3D::popMatrix();
  }
  {
    CLoadingEffectsScope scope;
    for (int32_t i = 0; i < kLoadingEffects; ++i) {
      CEffect* effect = findEffect(kWaterEffects[i]);
      CEffectInstance* record = getInstance(effectHandles[i]);
      if (effect == nullptr || record == nullptr) continue;
      // The type check makes the cast below valid. The billboard settings are written to the
      // shared effect rather than to the instance, so they hold for whatever else is drawn from
      // it.
      for (int32_t m = 0; m < effect->getModuleCount(); ++m) {
        CPyrolumeModule* module = effect->getModule(m);
        if (module == nullptr || module->getType() != eModule_QuadRenderer) continue;
        auto* quads = static_cast<CQuadRendererModule*>(module);
        quads->billboardAxis = 2;
        quads->billboardStyle = 1;
      }
      record->position = CVector(0, 0, 0);
      record->orientation.identity();
      drawEffectInstance(effect, record);
    }
  }
  // Steps the instances after they are drawn, so a new one is first shown at age zero. Group 0 is
  // the one startEffect() assigns. The scope above has closed by now, and this call opens its own.
  processEffects(dt, 0);
  CMini3D::setColorARGB(colour);
  CMini3D::setLightingMode(lighting);
  g_mini3d.blendEnabled = blending;
  g_mini3d.renderFlags = renderFlags;
  CMini3D::setDepthBias(depthBias);
}

void CLoadingScreen::drawTexts(int32_t width, int32_t height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // The heading and the tip stand on the loading screen's picture.
  CTextProbeBox probe("loading screen", {0.0f, 0.0f, w, h});
  if (headingText[0] != '\0' && gTitlesFont != nullptr) {
    CBitFont* font = gTitlesFont;
    font->setPixelHeight(12.0f);
    font->setScale(1.1f * minScale(width, height, 800.0f, 600.0f));
    const float textWidth = font->getStringWidth(headingText);
    const float textHeight = static_cast<float>(font->getStringHeight(headingText));
    // Centres the heading in the top bar, which is h / 6 high, pushed down by half the safe area.
    // At a height of 720 with no safe area, a text 40 high starts at (120 - 40) / 2 = 40 and ends
    // at 80.
    font->print(headingText, static_cast<int32_t>((w - textWidth) / 2.0f),
                static_cast<int32_t>((static_cast<float>(getSafeAreaTop()) + h / 6.0f - textHeight) / 2.0f),
                0xFFDDBE67u, 0xFF000000u);
    font->flush();
  }
  if (tipText[0] != '\0' && gHudFont != nullptr) {
    CBitFont* font = gHudFont;
    font->setScale(1.0f);
    font->setScale(1.1f * minScale(width, height, 800.0f, 600.0f));
    font->setLineGap(font->height());  // double-spaced; the next scale undoes it
    char wrapped[1024];
    font->wrapText(tipText, wrapped, sizeof wrapped, 0.8f * w);
    const float textWidth = font->getStringWidth(wrapped);
    // The lower bar covers the bottom 0.4 of the screen, so it starts at 0.6 * h and the tip
    // begins 10 pixels inside it. At a height of 720 the bar starts at 432 and the tip at 442.
    font->print(wrapped, static_cast<int32_t>((w - textWidth) / 2.0f), static_cast<int32_t>(0.6f * h + 10.0f),
                0xFFDDD194u, 0xFF000000u);
    font->flush();
  }
}

float CLoadingScreen::takeFrameStep() {
  constexpr float kFirstStep = 1.0f / 60.0f;
  constexpr float kLongestStep = 1.0f / 16.0f;
  const int64_t now = readTimer();
  const int64_t last = lastFrameTicks;
  lastFrameTicks = now;
  if (last == 0) return kFirstStep;
  const float step = static_cast<float>(now - last) / static_cast<float>(kTimerTicksPerSecond);
  return std::clamp(step, 0.0f, kLongestStep);
}

// Both arguments are ignored; the size is asked from the platform every frame. The layers are
// painted back to front, so their order decides what covers what: picture, scene, bars, texts,
// overlay and finally the fade.
void CLoadingScreen::draw(int32_t, int32_t) {
  if (!active) return;
  int32_t width = 0;
  int32_t height = 0;
  framePlatform().screenSize(width, height);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // The loading thread keeps its own time: the main thread's frame step
  // belongs to the main thread, which writes it while this frame is drawn
  // and takes no frames while it loads.
  const float dt = takeFrameStep();
  CMini3D::beginScene();
  CMini3D::setViewport(0.0f, 0.0f, w, h);
  CMini3D::clear(3);
  CMini3D::resetTextureStages();
  waterTime += dt;
  if (waterTime > 10000.0f) waterTime = 0.0f;
  const float water[3] = {0.5f, 0.002f, 0.0025f};
  CMini3D::setWaterClipHeight(waterTime, water);

  CHUDPoly poly;
  poly.hAlign = CHUDPoly::kAlignCentre;
  poly.vAlign = CHUDPoly::kAlignCentre;
  poly.x = w / 2.0f;
  poly.y = h / 2.0f;
  poly.width = w;
  poly.height = h;
  poly.texture = &background;
  poly.uLeft = 0.01f;
  poly.vTop = 0.01f;
  poly.uRight = 0.99f;
  poly.vBottom = 0.99f;
  // The low byte of the fade value becomes the alpha over white, so 0x80 gives 0x80FFFFFF and
  // leaves the picture's own colours alone.
  poly.colour = (static_cast<uint32_t>(gLoadingFade & 0xFF) << 24) | 0xFFFFFFu;
  poly.draw(1, 3);

  if (gLoadingPhase[0]) drawScene(dt);

  // The bars go on the stock grey texture. The level load caches the stock
  // textures only after the first loading frames (and frees them when a
  // level is unloaded): until they are there the bars are left out rather
  // than selecting an uncached texture.
  STextureRef grey = {};
  CMini3D::getGrayTexture(&grey);
  if (gLoadingDraw && CMini3D::isTextureLoaded(&grey)) {
    CHUDPoly bar;
    bar.texture = &grey;
    bar.colour = 0xFF000000u;
    bar.hAlign = CHUDPoly::kAlignCentre;
    bar.vAlign = CHUDPoly::kAlignTop;
    bar.x = w / 2.0f;
    bar.y = 0.0f;
    bar.width = w;
    bar.height = h / 6.0f;
    bar.draw(1, 3);
    bar.vAlign = CHUDPoly::kAlignBottom;
    bar.y = h;
    bar.height = 0.4f * h;
    bar.draw(1, 3);
  }
  if (gLoadingPhase[3]) drawTexts(width, height);
  CGame* game = getGame();
  if (game != nullptr) {
    if (gLoadingPhase[2]) game->drawOverlay();
    game->updateFade(dt);
    game->drawFade();
  }
  CMini3D::endScene();
  CMini3D::flip();
}

// Goes through the handles first and zeroes them, then empties the pool of anything still in use
// that no handle refers to.
void CLoadingScreen::releaseInstances() {
  CLoadingEffectsScope scope;
  for (HLoadingEffect& handle : effectHandles) {
    if (CEffectInstance* record = getInstance(handle)) releaseRecord(record);
    handle = 0;
  }
  while (CEffectInstance* record = pool.usedHead()) releaseRecord(record);
}

// Instances go before the effects because each one points to its effect. The fish only gives up
// its contents here; the object itself is kept for the next load and deleted by the destructor.
void CLoadingScreen::clear() {
  CMini3D::releaseTextureRef(&background);
  if (fish != nullptr) fish->release();
  releaseInstances();
  for (int32_t i = 0; i < effects.count(); ++i) delete effects[i];
  effects.clear();
  effects.shrink();
}

namespace {

void hookLoadBackground(const char* name) { gLoadingScreen->loadBackground(name); }

void hookSetTexts(const char* title, const char* heading, const char* tip) {
  gLoadingScreen->setTitle(title);
  gLoadingScreen->setStatusText(heading);
  gLoadingScreen->setTipText(tip);
}

// The error text is dropped here. Whatever failed to load is simply left out of the picture.
void hookLoadScene() {
  String error;
  gLoadingScreen->loadEffects(5, &error);
}

void hookDraw() { gLoadingScreen->draw(0, 0); }
void hookDeactivate() { gLoadingScreen->deactivate(); }
void hookClear() { gLoadingScreen->clear(); }

}  // namespace

// Until this has run, the core has no link to this screen from here. The hooks take no instance,
// so each one goes through the global pointer.
void installLoadingScreenHooks() {
  SLoadingScreenHooks hooks;
  hooks.loadBackground = hookLoadBackground;
  hooks.setTexts = hookSetTexts;
  hooks.loadScene = hookLoadScene;
  hooks.draw = hookDraw;
  hooks.deactivate = hookDeactivate;
  hooks.clear = hookClear;
  setLoadingScreenHooks(hooks);
}
