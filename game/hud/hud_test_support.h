#pragma once

// Test support for the HUD: a fake game and a fake angler behind the HUD's
// sources, and a fixture that brings the drawing layer up on the recording
// device at 1280 x 720 (safe viewport (128, 36)-(1152, 684)) and records
// every HUD quad and every clear.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gamebase/overlays.h"
#include "hud/hud_sources.h"
#include "platform/renderer_table.h"
#include "render/hud_poly.h"
#include "render/mini3d_test_util.h"
#include "render/texture_cache.h"

class CFakeHudGame : public IHudGame {
 public:
  int32_t levelKind() override { return kind; }
  bool isFrontEndLevel() override { return kind >= 6 && kind <= 9; }
  bool fishingIndicatorsEnabled() override { return indicators; }
  bool isTournamentOver() override { return tournamentOver; }
  bool heroControlsAllowed() override { return controlsAllowed; }
  const char* levelName() override { return name; }
  bool modalDialogOpen() override { return dialog; }
  bool pauseMenuOpen() override { return pauseMenu; }
  bool careerEntry(const char* key, int32_t* p, int32_t* t) override {
    if (!hasCareer || std::strcmp(key, name) != 0) return false;
    *p = careerPoints;
    *t = careerThreshold;
    return true;
  }

  int32_t kind = 0;
  bool indicators = true;
  bool tournamentOver = false;
  bool controlsAllowed = true;
  const char* name = "AMISTAD";
  bool dialog = false;
  bool pauseMenu = false;
  bool hasCareer = true;
  int32_t careerPoints = 20;
  int32_t careerThreshold = 50;
};

class CFakeHudAngler : public IHudAngler {
 public:
  int32_t fishingState() override { return state; }
  int32_t dragSetting() override { return drag; }
  float lureAttraction() override { return attraction; }
  bool fishInterested() override { return interested; }
  bool badCast() override { return bad; }
  float hookedFishStaminaPct() override { return stamina; }
  float lineTensionPct() override { return tension; }
  float vehicleSpeed() override { return speed; }

  int32_t state = 8;
  int32_t drag = 3;
  float attraction = 0.5f;
  bool interested = false;
  bool bad = false;
  float stamina = 1.0f;
  float tension = 0.0f;
  float speed = 0.0f;
};

/// The screen size the safe-area margins are taken from.
class CHudTestOverlay : public IOverlayDrawing {
 public:
  void getScreenSize(float& width, float& height) override {
    width = 1280.0f;
    height = 720.0f;
  }
};

/// One recorded quad: its four corners (top-left, top-right, bottom-right,
/// bottom-left) and colour.
struct SRecordedQuad {
  SHUDVertex v[4];
  float left() const { return v[0].x; }
  float top() const { return v[0].y; }
  float width() const { return v[1].x - v[0].x; }
  float height() const { return v[3].y - v[0].y; }
  float centreX() const { return (v[0].x + v[2].x) / 2.0f; }
  float centreY() const { return (v[0].y + v[2].y) / 2.0f; }
  uint32_t colour() const { return v[0].colour; }
};

inline std::vector<SRecordedQuad> g_hudQuads;
inline std::vector<uint32_t> g_hudClears;

inline int32_t recordHudQuads(const CVertexDescription*, const void* vertices, int32_t count, uint32_t) {
  const auto* p = static_cast<const SHUDVertex*>(vertices);
  for (int32_t i = 0; i + 3 < count; i += 4) {
    SRecordedQuad q;
    for (int32_t k = 0; k < 4; ++k) q.v[k] = p[i + k];
    g_hudQuads.push_back(q);
  }
  return 1;
}

inline int32_t recordHudClear(uint32_t flags, uint32_t) {
  g_hudClears.push_back(flags);
  return 1;
}

class CHudDrawTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(64);
    startGraphics(1280, 720);
    CMini3D::cacheStockTextures();
    CMini3D::setViewport(0, 0, 1280, 720);
    g_rendererTable.APIDLLquadList = recordHudQuads;
    g_rendererTable.APIDLLclear = recordHudClear;
    setOverlayDrawing(&overlay);
    setHudGame(&game);
    gHudHeroAngler = &angler;
    g_hudQuads.clear();
    g_hudClears.clear();
  }

  void TearDown() override {
    gHudHeroAngler = nullptr;
    setHudGame(nullptr);
    setOverlayDrawing(nullptr);
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    CMini3DTest::TearDown();
  }

  CFakeHudGame game;
  CFakeHudAngler angler;
  CHudTestOverlay overlay;
};
