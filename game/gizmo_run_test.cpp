// The level actors' tour level in the real game, in a child process on the
// content builder's data with what the game registers: the screen placed in
// the level gives the red block to the render-to-texture gizmo, and after a
// few frames the gizmo's texture shows the block (a red middle, red over a
// good part of the picture) while the main view looks on. Pixels on Mesa
// through SDL's offscreen driver.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_test_support.h"
#include "core/startup.h"
#include "game_registrations.h"
#include "level_actors/rtt_gizmo.h"
#include "level_actors/rtt_gizmo_screen.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "render/device_textures.h"
#include "render/render_device.h"
#include "scene/display_list.h"
#include "sys/win32/window_events.h"
#include "tour_content.h"

namespace {

constexpr int32_t kLookFrame = 40;

enum : int {
  kRunOk = 0,
  kNeverLooked = 130,
  kNoGizmo = 131,
  kScreenNotLinked = 132,
  kNoPicture = 133,
  kUnreadable = 134,
  kMiddleNotRed = 135,
  kTooLittleRed = 136,
};

// A texel is the block's when red clearly leads: the lit face keeps the
// texture's hue whatever the light's strength.
bool isBlockRed(uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xFFu, g = (argb >> 8) & 0xFFu, b = argb & 0xFFu;
  return r >= 0x30u && r > 2 * g && r > 2 * b;
}

// Looks at the gizmo's texture at one frame of the level, then closes the
// window.
class CGizmoPlatform : public IFramePlatform {
 public:
  void present() override {
    IFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr || std::strcmp(game->levelName, "MAINMENU_OUTDOOR") != 0) return;
    game->frameLimitEnabled = false;
    if (++frames != kLookFrame) return;
    look(*game);
    pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }
  void look(CGame& game) {
    looked = true;
    CRTTGizmo* gizmo = nullptr;
    CRTTGizmoScreen* screen = nullptr;
    for (CActorBase* actor = game.actorList; actor != nullptr; actor = actor->getGameListNext()) {
      if (std::strcmp(actor->getName(), level_actors_tour::kGizmoName) == 0) {
        gizmo = static_cast<CRTTGizmo*>(entityDynamicCast(actor, CRTTGizmo::s_classType.getNameHash()));
      }
      if (CRTTGizmoScreen* s = CRTTGizmoScreen::castFrom(actor)) screen = s;
    }
    if (gizmo == nullptr) return fail(kNoGizmo);
    if (screen == nullptr || !screen->isLinked() || gizmo->getTargetCount() != 1) return fail(kScreenNotLinked);
    const int32_t slot = gizmo->getRenderTargetSlot();
    if (slot < 0) return fail(kNoPicture);
    IRenderTexture* texture = g_renderTargets.renderTextures[slot];
    if (texture == nullptr) return fail(kUnreadable);
    SSurfaceDesc desc = {};
    texture->getLevelDesc(0, &desc);
    SLockedRect locked = {};
    if (texture->lockRect(0, &locked, nullptr, kLockReadOnly) != kResultOk) return fail(kUnreadable);
    const int32_t width = static_cast<int32_t>(desc.width), height = static_cast<int32_t>(desc.height);
    int32_t red = 0;
    uint32_t middle = 0;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
      for (int32_t x = 0; x < width; ++x) {
        uint32_t c = 0;
        std::memcpy(&c, row + 4 * x, 4);
        red += isBlockRed(c) ? 1 : 0;
        if (y == height / 2 && x == width / 2) middle = c;
      }
    }
    texture->unlockRect(0);
    // The block, 2 feet wide and 5 feet ahead, straight in front of the
    // gizmo: its middle, and well over a twentieth of the picture.
    if (!isBlockRed(middle)) return fail(kMiddleNotRed);
    if (red * 20 < width * height) return fail(kTooLittleRed);
  }
  void fail(int code) {
    if (result == kRunOk) result = code;
  }
  int32_t frames = 0;
  bool looked = false;
  int result = kRunOk;
};

TEST(GizmoRun, TheTourGizmoShowsTheBlockItWatches) {
  CTestWorkingFolder folder("vellicor_gizmo_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  ASSERT_TRUE(level_actors_tour::writeTourArchive(folder.path(), false, error)) << error;
  const int code = runInChild(folder.path(), 150.0, [] {
    static CGizmoPlatform platform;
    const int game = playGame(platform, [](CGame& game) { game.frameLimitEnabled = false; });
    if (!platform.looked) return int(kNeverLooked);
    return platform.result != kRunOk ? platform.result : game;
  });
  EXPECT_EQ(code, kRunOk);
}

}  // namespace
