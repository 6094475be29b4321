// The level actors' tour level in the real game, in a child process on the
// content builder's data with what the game registers: the screen placed in
// the level gives the red block to the render-to-texture gizmo, and after a
// few frames the gizmo's texture shows the block (a red middle, red over a
// good part of the picture) while the main view looks on; seen straight
// from the camera path, the screen stands in front of the water and shows
// that picture. Pixels on Mesa through SDL's offscreen driver.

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
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_events.h"
#include "tour_content.h"
#include "view/base_view.h"
#include "world/portal_view.h"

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
  kScreenNotInMainPass = 137,
  kScreenOffView = 138,
  kScreenNotShown = 139,
};

// A texel is the block's when red clearly leads: the lit face keeps the
// texture's hue whatever the light's strength.
bool isBlockRed(uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xFFu, g = (argb >> 8) & 0xFFu, b = argb & 0xFFu;
  return r >= 0x30u && r > 2 * g && r > 2 * b;
}

// Looks at the gizmo's texture at one frame of the level, then closes the
// window.
class CGizmoPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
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
    if (checkMainView) lookAtScreen(*screen);
  }
  // The screen seen straight from the camera path: its entry is among the
  // main pass's items, and the presented frame shows the gizmo's picture
  // (the block's red) where the screen's middle projects.
  void lookAtScreen(CRTTGizmoScreen& screen) {
    const SViewPass* main = nullptr;
    for (uint32_t i = 0; i < g_displayList.passCount && i < kDisplayListPasses; ++i) {
      if (g_displayList.passes[i].kind == kPassMain) main = &g_displayList.passes[i];
    }
    if (main == nullptr) return fail(kScreenNotInMainPass);
    CVector offset;
    CMatrix::transformVector(offset, screen.dirMat, CVector(0.0f, 0.5f * screen.height, 0.0f));
    const CVector middle = screen.getPosition() + offset;
    bool listed = false;
    for (int32_t k = 0; k < main->itemCount; ++k) {
      const SDisplayListEntry* entry = main->sortedItems[k].entry;
      if ((entry->centre - middle).length() < 0.05f) listed = true;
    }
    if (!listed) return fail(kScreenNotInMainPass);
    CVector pixel;
    if (main->camera.projectPoint(middle, &pixel) != 0) return fail(kScreenOffView);
    uint32_t colour = 0;
    const bool read = readPresentedPixel(g_mainWindowHandle, static_cast<int32_t>(pixel.x),
                                         static_cast<int32_t>(pixel.y), &colour);
    if (!read || !isBlockRed(colour)) return fail(kScreenNotShown);
  }
  void fail(int code) {
    if (result == kRunOk) result = code;
  }
  bool checkMainView = false;
  int32_t frames = 0;
  bool looked = false;
  int result = kRunOk;
};

// Runs the tour level in a child process, which exits with kRunOk when all
// it looked at was right.
void runTour(bool checkMainView) {
  CTestWorkingFolder folder("vellicor_gizmo_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  ASSERT_TRUE(level_actors_tour::writeTourArchive(folder.path(), false, error)) << error;
  const int code = runInChild(folder.path(), 150.0, [checkMainView] {
    static CGizmoPlatform platform;
    platform.checkMainView = checkMainView;
    const int game = playGame(platform, [](CGame& game) { game.frameLimitEnabled = false; });
    if (!platform.looked) return int(kNeverLooked);
    return platform.result != kRunOk ? platform.result : game;
  });
  EXPECT_EQ(code, kRunOk);
}

TEST(GizmoRun, TheTourGizmoShowsTheBlockItWatches) { runTour(false); }

// The screen stands left of the camera path above the water: the main view
// shows it with the gizmo's picture, not only the water's reflection.
TEST(GizmoRun, TheTourScreenShowsThePictureInTheMainView) { runTour(true); }

}  // namespace
