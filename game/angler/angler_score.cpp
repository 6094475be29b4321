// The casting challenge's score effects over the lure, the effects and HUD
// textures the angler caches at set-up, and the script's score request.

#include <cmath>
#include <cstdio>

#include "angler/angler.h"
#include "base/math/scalar_math.h"
#include "core/game.h"
#include "core/level_kind.h"
#include "base/io/effect_cache_seam.h"
#include "effects/effects_manager.h"
#include "fishing/fishing_rod.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"

namespace {

constexpr const char* kScoreRingEffect = "fx_ring_score.pyx";
constexpr int32_t kScorePointValues[7] = {5, 10, 15, 20, 30, 45, 60};
constexpr const char* kAnglerEffects[4] = {"fx_unlock_lures.pyx", "fx_unlock_giftcard.pyx",
                                           "fx_unlock_reputation.pyx", "fx_water_splash_fish.pyx"};
constexpr float kScoreEffectDelay = 0.1f;
constexpr float kScoreRingHeight = 3.0f;

void scoreEffectName(int32_t points, char* out, size_t size) { std::snprintf(out, size, "fx_Points_%d.pyx", points); }

}  // namespace

void IAnglerCatchSeam::endScoreEffects(CAngler& angler) {
  for (int32_t& handle : angler.scoreEffects) {
    if (handle >= 0 && Pyrolume::isEffectActive(HEffectInstance(handle))) Pyrolume::stopEffect(HEffectInstance(handle));
    handle = -1;
  }
}

void IAnglerCatchSeam::followScoreEffects(CAngler& angler) {
  CFishingRod* rod = angler.getFishingRod();
  if (rod == nullptr || rod->lure == nullptr) return;
  const CVector lure = rod->lure->node.position;
  const float water = lineWaterHeight(lure);
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t handle = angler.scoreEffects[i];
    if (handle < 0) continue;
    const CVector at(lure.x, water + kScoreRingHeight - static_cast<float>(i), lure.z);
    Pyrolume::setEffectPosition(HEffectInstance(handle), &at);
  }
}

void IAnglerCatchSeam::startScoreEffects(CAngler& angler) {
  endScoreEffects(angler);
  // Both face the camera: turned from the camera's heading half a turn.
  const CEulerAngles facing(0.0f, wrapPi(anglerSeams().camera->yaw() + kMathPi), 0.0f);
  char points[48];
  scoreEffectName(angler.scorePoints, points, sizeof points);
  const char* names[2] = {kScoreRingEffect, points};
  const CVector at = angler.getPosition();
  for (int32_t i = 0; i < 2; ++i) {
    // Only a cached effect may start (a score the set-up did not cache, or
    // a level that is not a casting level, would otherwise be fatal); one
    // that cannot be cached is left out.
    String error;
    if (!cacheEffectByName(names[i], error)) continue;
    const HEffectInstance h = Pyrolume::startEffectByName(names[i], at, facing);
    angler.scoreEffects[i] = Pyrolume::isEffectActive(h) ? int32_t(h) : -1;
  }
  followScoreEffects(angler);
}

void CAngler::startScoreEffect(int32_t points) {
  scoreEffectDelay = kScoreEffectDelay;
  scorePoints = points;
}

void CAngler::cacheHudTextures() {
  // Without a texture cache (no renderer) there is nothing to hold them.
  if (npcType != -1 || getTextureCacheSize() <= 0) return;
  // A texture that does not load draws plain; set-up goes on.
  String error;
  fishHudTexture.setName("ui\\fish_hud.tga");
  CMini3D::cacheTexture(&fishHudTexture, &error, nullptr);
  hudElementsTexture.setName("ui\\hud_elements.tga");
  CMini3D::cacheTexture(&hudElementsTexture, &error, nullptr);
}

void CAngler::cacheAnglerEffects() {
  String error;
  for (const char* name : kAnglerEffects) cacheEffectByName(name, error);
  CGame* game = getGame();
  if (game == nullptr || game->getLevelKind() != eLevelKind_Casting) return;
  // The score effects, as far as the first that is missing.
  if (!cacheEffectByName(kScoreRingEffect, error)) return;
  char name[48];
  for (const int32_t points : kScorePointValues) {
    scoreEffectName(points, name, sizeof name);
    if (!cacheEffectByName(name, error)) return;
  }
}
