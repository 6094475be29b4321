// The GPS map device's screen: the map material's name, the rectangle shown,
// the dots' blink, which fish get a dot, where markers go, and what a draw
// leaves of the drawing state.

#include "core/gps_map_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/core/fatal_error.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "entity/startup_registrations.h"
#include "gps_device_content.h"
#include "skinned/deformable_model_cache.h"
#include "world/portal_set.h"
#include "render/mini3d_state.h"
#include "render/mini3d_test_util.h"
#include "sys/d3d9/recording_device.h"
#include "sys/win32/message_box.h"

namespace {

// Filled by answerRetry with the text of each box it answers. A case clears it first, so its size
// afterwards is the number of boxes that case raised.
std::vector<std::string> g_boxTexts;

int32_t answerRetry(const char* text, const char*, uint32_t) {
  g_boxTexts.push_back(text);
  return IDRETRY;  // go on
}

TEST(MapDeviceScreen, MapMaterialNames) {
  // These hooks are shared by the whole process, so the set found here is kept and put back at the
  // end. The copy differs from it in one member.
  const SFatalErrorHooks saved = getFatalErrorHooks();
  SFatalErrorHooks hooks = saved;
  hooks.showMessageBox = messageBox;
  setFatalErrorHooks(hooks);
  // With the assertion's box routed to messageBox, this hook answers in place of a window that
  // would wait for a user.
  setMessageBoxHook(answerRetry);
  // The set's name is cut at its first underscore and put behind a 17-character prefix. 22 letters
  // make 39 characters and pass; 23 make 40, which already counts as too long. The main menu is
  // looked for in the whole name, not just in the part before the underscore.
  struct SCase {
    const char* set;
    const char* name;  // null: no map material
    bool assertion;
  } cases[] = {
      {"LakeOne_day_2", "equipment\\GPSMAP_LakeOne", false},
      {"LakeTwo", "equipment\\GPSMAP_LakeTwo", false},
      {"_front", "equipment\\GPSMAP_", false},
      {"MAINMENU", nullptr, false},
      {"front_mainmenu_set", nullptr, false},  // any case, anywhere
      {"ABCDEFGHIJKLMNOPQRSTUV_SET", "equipment\\GPSMAP_ABCDEFGHIJKLMNOPQRSTUV", false},  // 39
      {"ABCDEFGHIJKLMNOPQRSTUVW_SET", nullptr, true},  // 40 characters
  };
  for (const SCase& c : cases) {
    g_boxTexts.clear();
    // Starts as text that no case expects, so a call that leaves the string alone fails the check
    // below.
    std::string name = "unchanged";
    EXPECT_EQ(MapDeviceScreen::mapMaterialName(c.set, name), c.name != nullptr) << c.set;
    EXPECT_EQ(name, c.name != nullptr ? c.name : "") << c.set;
    // An ASSERT, because the checks below read g_boxTexts[0], which needs at least one box.
    ASSERT_EQ(g_boxTexts.size(), c.assertion ? 1u : 0u) << c.set;
    if (c.assertion) {
      EXPECT_NE(g_boxTexts[0].find("Tried to look for GPS Map material "
                                   "'equipment\\GPSMAP_ABCDEFGHIJKLMNOPQRSTUVW' but was longer than 40 "
                                   "characters."),
                std::string::npos)
          << g_boxTexts[0];
      EXPECT_NE(g_boxTexts[0].find("map_object"), std::string::npos);
      EXPECT_NE(g_boxTexts[0].find("663"), std::string::npos);
    }
  }
  setMessageBoxHook(nullptr);
  setFatalErrorHooks(saved);
}

TEST(MapDeviceScreen, TheWholeLakeIsASquareAndTheZoomedMapFollowsTheDevice) {
  MapDeviceScreen screen;
  // The longer side sets the square: z spans 300, so the half size is 150 around the centre (50,
  // 0, 150). That gives x from -100 to 200 and z from 0 to 300, and the height gets the same 150
  // either way.
  screen.showWholeLake(CBoundingBox(CVector(0, -10, 0), CVector(100, 10, 300)));
  EXPECT_EQ(screen.zoomed, 0);
  EXPECT_EQ(screen.rect.min, CVector(-100, -150, 0));
  EXPECT_EQ(screen.rect.max, CVector(200, 150, 300));

  // The second point lies far outside the lake above: the zoomed rectangle reaches 200 each way
  // from the device and isn't held to the lake's bounds. Its height is flat, the device's own.
  const CVector positions[] = {CVector(10, 2, 20), CVector(-500, 3, 750)};
  for (const CVector& p : positions) {
    screen.followDevice(p);
    EXPECT_EQ(screen.zoomed, 1);
    EXPECT_EQ(screen.rect.min, CVector(p.x - 200, p.y, p.z - 200));
    EXPECT_EQ(screen.rect.max, CVector(p.x + 200, p.y, p.z + 200));
  }
}

TEST(MapDeviceScreen, ThePulseFadesAndStartsAgainAtFour) {
  MapDeviceScreen screen;
  EXPECT_EQ(screen.pulse, 1.0f);
  // Each second multiplies the pulse by 0.22. After 0.010648 the next product would be about
  // 0.0023; the pulse is set to 4 instead, and the step after that fades on from there: 4 x 0.22 =
  // 0.88.
  const float expected[] = {0.22f, 0.0484f, 0.010648f, 4.0f, 0.88f};
  for (float e : expected) {
    screen.advancePulse(1.0f);
    EXPECT_NEAR(screen.pulse, e, 1e-6f);
  }
  // Half a second: the square root of the factor.
  screen.pulse = 1.0f;
  // The factor is 0.22 to the power of the time passed, so two half seconds fade as much as one
  // whole one, whatever the frame rate.
  screen.advancePulse(0.5f);
  EXPECT_NEAR(screen.pulse, std::sqrt(0.22f), 1e-6f);
}

TEST(MapDeviceScreen, FishUnderFortyFeetAwayGetADot) {
  const CVector hero(100, 5, 100);
  // The distance is taken over x and z alone, and the limit itself is outside: 24 and 32 give
  // exactly 40 and no dot, while 24 and 31.9 give about 39.92 and a dot.
  struct SCase {
    CVector fish;
    bool dot;
  } cases[] = {
      {CVector(140, 5, 100), false},     // exactly 40
      {CVector(124, -900, 132), false},  // 24, 32: 40 whatever the height
      {CVector(139.99f, 5, 100), true},
      {CVector(124, 50, 131.9f), true},
      {CVector(100, 5, 100), true},
      {CVector(60, 5, 100), false},
  };
  for (const SCase& c : cases) EXPECT_EQ(MapDeviceScreen::showsFish(c.fish, hero), c.dot) << c.fish.x << " " << c.fish.z;
}

/// A 2 x 1 screen facing +z: top-left (0, 1, 0), top-right (2, 1, 0),
/// bottom-left (0, 0, 0).
void placeScreen(MapDeviceScreen& screen) {
  screen.corners[0] = CVector(0, 1, 0);
  screen.corners[1] = CVector(2, 1, 0);
  screen.corners[2] = CVector(0, 0, 0);
}

TEST(MapDeviceScreen, MarkersAndTheArrow) {
  MapDeviceScreen screen;
  placeScreen(screen);
  screen.showWholeLake(CBoundingBox(CVector(0, 0, 0), CVector(100, 0, 100)));
  float u = 0.0f;
  float v = 0.0f;
  // Map coordinates run from 0 to 1 across the rectangle, with v counted down from the top, where
  // z is largest: z 25 of 100 becomes 1 - 0.25 = 0.75.
  screen.toMap(25.0f, 25.0f, u, v);
  EXPECT_NEAR(u, 0.25f, 1e-6f);
  EXPECT_NEAR(v, 0.75f, 1e-6f);
  // Goes from the top-left corner along the two edges: 0.25 of the width 2 is x 0.5, and 0.75 of
  // the height 1 down from y 1 is y 0.25.
  EXPECT_EQ(screen.screenPoint(0.25f, 0.75f), CVector(0.5f, 0.25f, 0));

  // A dot is 0.03 of the screen's width wide and of its height high.
  CVector quad[4];
  // The corners go round the quad from the top-left: 0 and 1 along the top, 3 at the bottom left.
  // Half of 0.03 x 2 is 0.03 to each side, and half of 0.03 x 1 is 0.015 up and down.
  screen.markerCorners(0.25f, 0.75f, kMapDotSize, 0.0f, quad);
  EXPECT_NEAR(quad[0].x, 0.5f - 0.03f, 1e-6f);
  EXPECT_NEAR(quad[1].x, 0.5f + 0.03f, 1e-6f);
  EXPECT_NEAR(quad[0].y, 0.25f + 0.015f, 1e-6f);
  EXPECT_NEAR(quad[3].y, 0.25f - 0.015f, 1e-6f);
  // Turned a quarter: the top-left corner goes where the bottom-left was.
  CVector turned[4];
  // The turn is made in fractions of the screen, before the edges scale it. So a quarter turn
  // lands on the same four corners, though the screen is twice as wide as high; turned in world
  // units, the marker would come out tall instead of wide.
  screen.markerCorners(0.25f, 0.75f, kMapDotSize, 1.5707964f, turned);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(turned[i].x, quad[(i + 3) % 4].x, 1e-5f) << i;
    EXPECT_NEAR(turned[i].y, quad[(i + 3) % 4].y, 1e-5f) << i;
  }

  // The arrow's u is held between two limits. x 1 gives u 0.01, inside the map but still under the
  // lower limit, so it is moved as well. The last case lies within the limits and passes
  // unchanged.
  struct SCase {
    CVector hero;
    float u, v;
  } cases[] = {
      {CVector(-50, 0, 50), kMapArrowMinU, 0.5f},
      {CVector(1.0f, 0, 50), kMapArrowMinU, 0.5f},
      {CVector(250, 0, 50), kMapArrowMaxU, 0.5f},
      {CVector(50, 0, -50), 0.5f, 1.5f},  // v is not kept inside
      {CVector(40, 0, 80), 0.4f, 0.2f},
  };
  for (const SCase& c : cases) {
    screen.arrowPoint(c.hero, u, v);
    EXPECT_NEAR(u, c.u, 1e-6f) << c.hero.x;
    EXPECT_NEAR(v, c.v, 1e-6f) << c.hero.z;
  }
  screen.followDevice(CVector(900, 0, 900));
  // On the zoomed map the arrow sits at the centre even for a hero far outside the rectangle,
  // which here runs from 700 to 1100.
  screen.arrowPoint(CVector(-50, 0, 50), u, v);
  EXPECT_EQ(u, 0.5f);
  EXPECT_EQ(v, 0.5f);
}

TEST(MapDeviceScreen, TheZoomedBackgroundShowsThePartOfTheLake) {
  MapDeviceScreen screen;
  const CBoundingBox lake(CVector(0, 0, 0), CVector(1000, 0, 1000));
  float uv[4];
  screen.showWholeLake(lake);
  screen.backgroundTexCoords(lake, uv);
  EXPECT_EQ(uv[0], 0.0f);
  EXPECT_EQ(uv[1], 0.0f);
  EXPECT_EQ(uv[2], 1.0f);
  EXPECT_EQ(uv[3], 1.0f);
  screen.followDevice(CVector(300, 0, 600));
  screen.backgroundTexCoords(lake, uv);
  // The rectangle covers x 100 to 500 and z 400 to 800 of the 1000 wide lake. The order is left,
  // top, right, bottom, and v runs against z: the top is 1 - 0.8 = 0.2 and the bottom 1 - 0.4 =
  // 0.6.
  EXPECT_NEAR(uv[0], 0.1f, 1e-6f);
  EXPECT_NEAR(uv[1], 0.2f, 1e-6f);
  EXPECT_NEAR(uv[2], 0.5f, 1e-6f);
  EXPECT_NEAR(uv[3], 0.6f, 1e-6f);
}

class MapDeviceScreenDraw : public CMini3DTest {};

// Counts the indexed draws logged from mark on; mark is the log's size taken before the calls of
// interest. rfind with position 0 tests for the prefix alone.
int32_t drawsSince(size_t mark) {
  int32_t draws = 0;
  for (const std::string& line : g_recordingLog.since(mark)) {
    if (line.rfind("drawIndexedPrimitive", 0) == 0) ++draws;
  }
  return draws;
}

TEST_F(MapDeviceScreenDraw, BackgroundNearFishAndArrowThenTheStatesBack) {
  startGraphics(640, 480);
  MapDeviceScreen screen;
  placeScreen(screen);
  const CBoundingBox lake(CVector(0, 0, 0), CVector(100, 0, 100));
  screen.showWholeLake(lake);
  SMapScreenScene scene;
  scene.lake = lake;
  scene.hero = CVector(50, 0, 50);
  // From the hero at (50, 50) the fish are about 14, 45 and 39 away, so the first and the last get
  // a dot.
  scene.fish = {CVector(60, 0, 60), CVector(95, 0, 50), CVector(50, 0, 89)};  // one 45 ft away

  // Values set by hand before the draw, so that the checks after it can tell whether each state
  // was put back.
  CMini3D::setCullMode(1);
  CMini3D::setSrcBlend(5);
  CMini3D::setDestBlend(6);
  CMini3D::setDepthBias(0.25f);
  CMini3D::beginScene();
  size_t mark = g_recordingLog.calls.size();
  screen.draw(scene);
  EXPECT_EQ(drawsSince(mark), 3);  // the map, the two near fish's dots in one list, the arrow
  EXPECT_EQ(g_mini3d.cullMode, 1u);
  EXPECT_EQ(g_mini3d.srcBlend, 5u);
  EXPECT_EQ(g_mini3d.destBlend, 6u);
  EXPECT_EQ(g_mini3d.depthBias, 0.25f);

  screen.hidden = 1;
  mark = g_recordingLog.calls.size();
  screen.draw(scene);
  EXPECT_EQ(drawsSince(mark), 0);
  CMini3D::endScene();
}

}  // namespace

namespace {

// The device's model from the content builder, in a working folder of its
// own, on the recording renderer.
class MapDeviceActor : public CMini3DTest {
 protected:
  // The files are written under relative names, so m_folder must be in place first; the later
  // steps rely on the graphics having been started.
  void SetUp() override {
    CMini3DTest::SetUp();
    ASSERT_TRUE(m_folder.ok());
    startGraphics(640, 480);
    // The housing's material binds a texture of its own.
    CMini3D::allocTextureCache(64);
    auto write = [](const std::string& name, const std::vector<uint8_t>& bytes) {
      std::string path = name;
      // The content names its files with backslashes. As forward slashes, parent_path can split
      // off the folders to be created.
      for (char& c : path) c = c == '\\' ? '/' : c;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    for (const auto& [name, bytes] : gps_device_content::gpsDeviceModelFiles()) write(name, bytes);
    for (const auto& [name, bytes] : gps_device_content::gpsDeviceMaterials()) write(name, bytes);
    for (const auto& [name, bytes] : gps_device_content::gpsDeviceTextures()) write(name, bytes);
    // Follows the last write, so that lookups made before the files existed don't hide them.
    invalidateDiskPathCache();
    CDeformableModelCache::setActive(true);
    std::strncpy(gPortalSet->name, "", sizeof gPortalSet->name);
    // Already square over x and z, 1000 each way, so the whole-lake rectangle has these same
    // limits there.
    gPortalSet->bounds = CBoundingBox(CVector(-500, -20, -300), CVector(500, 0, 700));
  }
  // gPortalSet outlives the test, so its bounds are emptied again. The base class, set up first,
  // is taken down last.
  void TearDown() override {
    gPortalSet->bounds = CBoundingBox(CVector(0, 0, 0), CVector(0, 0, 0));
    CDeformableModelCache::reset();
    CMini3D::freeTextureCache();
    CMini3DTest::TearDown();
  }
  CTestWorkingFolder m_folder{"gps_device"};
};

TEST_F(MapDeviceActor, SetUpFindsTheScreenCornersAndTheRectangle) {
  for (const bool zoomed : {true, false}) {
    MapDevice device;
    device.zoomedIn = zoomed ? 1 : 0;
    device.setPosition(CVector(10, 2, 30));
    device.setFlags(4u | 1u);
    String error;
    ASSERT_TRUE(device.setup(error, nullptr)) << error.c_str();
    EXPECT_EQ(device.screenTopLeft, gps_device_content::screenTopLeft());
    EXPECT_EQ(device.screenTopRight, gps_device_content::screenTopRight());
    EXPECT_EQ(device.screenBottomLeft, gps_device_content::screenBottomLeft());
    EXPECT_EQ(device.screenBottomRight, gps_device_content::screenBottomRight());
    EXPECT_EQ(device.screen.corners[1], gps_device_content::screenTopRight());
    EXPECT_EQ(device.screen.hidden, 0);
    // setup drops flag 4, adds 64 and leaves 1 as it was.
    EXPECT_EQ(device.getFlags(), 1u | 64u);
    if (zoomed) {
      EXPECT_EQ(device.screen.zoomed, 1);
      // 200 less than the device's place: 10 - 200 = -190 and 30 - 200 = -170. Once x is 110, the
      // next process call makes it -90.
      EXPECT_EQ(device.screen.rect.min, CVector(-190, 2, -170));
      // The rectangle follows the device each frame.
      device.setPosition(CVector(110, 2, 30));
      device.process(1.0f);
      EXPECT_EQ(device.screen.rect.min, CVector(-90, 2, -170));
      EXPECT_NEAR(device.screen.pulse, 0.22f, 1e-6f);
    } else {
      // The lake is 1000 x 1000 around (0, 200).
      EXPECT_EQ(device.screen.zoomed, 0);
      EXPECT_EQ(device.screen.rect.min.x, -500.0f);
      EXPECT_EQ(device.screen.rect.max.z, 700.0f);
      // The same move as in the zoomed case, but here the rectangle has to stay where it was.
      device.setPosition(CVector(110, 2, 30));
      device.process(1.0f);
      EXPECT_EQ(device.screen.rect.min.x, -500.0f);
    }
  }
}

}  // namespace

namespace {

// An actor that reports whatever class type it is given, so gathering can be tested by type
// without building real fish or devices.
class CTypedActor : public CActor {
 public:
  explicit CTypedActor(CEntityClassType* type) : type(type) {}
  CEntityClassType* getClassType() const override { return type; }
  CEntityClassType* type;
};

TEST(MapDeviceFish, OnlyFishAmongTheActorsGetGathered) {
  CTypedActor bass(&g_entityClass_CLMBass);
  CTypedActor fish(&g_entityClass_CFish);
  CTypedActor prop(&g_entityClass_CActor);
  CTypedActor device(&g_entityClass_MapDevice);
  bass.setPosition(CVector(1, 2, 3));
  fish.setPosition(CVector(4, 5, 6));
  // Holds an empty slot and two actors that are no fish, which must be passed over. A bass counts
  // along with a plain CFish, and the fish keep the order of the list.
  CActorBase* const actors[] = {&prop, &bass, nullptr, &device, &fish};
  SMapScreenScene scene;
  scene.fish = {CVector(9, 9, 9)};  // last draw's fish go
  collectMapFish(scene, actors, 5);
  ASSERT_EQ(scene.fish.size(), 2u);
  EXPECT_EQ(scene.fish[0], CVector(1, 2, 3));
  EXPECT_EQ(scene.fish[1], CVector(4, 5, 6));
}

}  // namespace
