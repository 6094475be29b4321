// The angler of the builder's outdoor front end in the real game, in a child
// process on the content builder's data: the profile-creation station finds
// its "Angler", a CAngler standing in front of the station's camera, set up
// on the body the default look names; a look of another gender and face
// sets it up again on that body, and another hair style and outfit keep the
// body and change the parts it shows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "angler/angler.h"
#include "base/core/string_utils.h"
#include "base/io/temp_folder_test_util.h"
#include "characters/customized_model.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_test_support.h"
#include "core/startup.h"
#include "frontend/appearance_select.h"
#include "frontend/menu_hero.h"
#include "frontend/profile_creation.h"
#include "game_registrations.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "skinned/deformable_model_instance.h"
#include "sys/win32/window_events.h"

namespace {

enum : int {
  kChecked = 0,
  kNeverReady = 120,
  kNotAnAngler = 121,
  kOutOfView = 122,
  kNoBody = 123,
  kNotRebuilt = 124,
  kNotDressed = 125,
};

// The body an angler wears now: its model name and the part shown at each
// of its eight locations.
struct SWorn {
  std::string model;
  int32_t parts[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  bool dressed = false;  ///< a body dressed in place, part by part
};

SWorn wornBy(CActorBase* angler) {
  SWorn worn;
  auto* view = dynamic_cast<CDeformableActorModel*>(angler->getDeformableModelInstance());
  if (view == nullptr) return worn;
  const char* name = view->getInstance().getModelName();
  worn.model = name != nullptr ? name : "";
  if (auto* customized = dynamic_cast<CustomizedDeformableModelInstance*>(&view->getInstance())) {
    worn.dressed = true;
    for (int32_t i = 0; i < 8; ++i) worn.parts[i] = customized->getLocationPart(i);
  }
  return worn;
}

bool sameParts(const SWorn& a, const SWorn& b) { return std::memcmp(a.parts, b.parts, sizeof a.parts) == 0; }

// Once the front end's actors are set up and the hero has started: the
// checks, then the window is closed.
int checkTheAngler(CMS_BCreateProfile& station) {
  CActorBase* angler = station.getAngler();
  if (angler == nullptr || asAngler(angler) == nullptr) return kNotAnAngler;
  // In front of the station's camera point, within 30 degrees of its
  // facing (+z) and on the near side of 60 feet.
  CEntity* point = station.hCameraPoint.get();
  if (point == nullptr) return kOutOfView;
  const CVector from = static_cast<CActorBase*>(point)->getPosition();
  const CVector at = angler->getPosition();
  const float ahead = at.z - from.z;
  if (ahead <= 0.0f || ahead > 60.0f || std::fabs(at.x - from.x) > ahead * std::tan(0.5236f)) return kOutOfView;

  // The default look's body is the one the level set the angler up on.
  SAppearanceChoice look = kDefaultAppearanceChoice;
  station.customizeAngler(look);
  const SWorn first = wornBy(angler);
  if (strcmpNoCase(first.model.c_str(), "Angler_CAU_M.dfm") != 0) return kNoBody;
  // The player's angler wears a customised body: a head, a torso and pants
  // shown, one part each.
  if (!first.dressed || first.parts[2] < 0 || first.parts[3] < 0 || first.parts[4] < 0) return kNotDressed;

  // Another gender and face: set up again on that body.
  look.gender = 1;
  look.face = 0;
  look.hair = 5;
  look.facialHair = 0;
  station.customizeAngler(look);
  const SWorn other = wornBy(angler);
  if (strcmpNoCase(other.model.c_str(), "Angler_ASN_F.dfm") != 0) return kNotRebuilt;

  // Another hair style and outfit keep the body; an angler whose body can
  // be dressed in place shows other parts.
  look.hair = 7;
  look.outfit = 9;
  outfitRow(look.outfit, &look.torsoStyle, &look.torsoColor);
  station.customizeAngler(look);
  const SWorn dressed = wornBy(angler);
  if (strcmpNoCase(dressed.model.c_str(), other.model.c_str()) != 0) return kNotDressed;
  if (!dressed.dressed || sameParts(dressed, other)) return kNotDressed;
  return kChecked;
}

class CAnglerPlatform : public IFramePlatform {
 public:
  void present() override {
    IFramePlatform::present();
    if (result >= 0) return;
    ++frames;
    CMS_BCreateProfile* station = CMS_BCreateProfile::current();
    CGame* game = getGame();
    CMenuHero* hero = game != nullptr ? asMenuHero(game->findActorByName("MenuHero")) : nullptr;
    const bool ready = station != nullptr && hero != nullptr && hero->isActive();
    if (ready || frames > 3000) {
      result = ready ? checkTheAngler(*station) : kNeverReady;
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }
  int32_t frames = 0;
  int result = -1;
};

TEST(FrontEndAngler, TheCreationStationDressesTheBuildersAngler) {
  CTestWorkingFolder folder("vellicor_front_end_angler");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  const int code = runInChild(folder.path(), 150.0, [] {
    static CAnglerPlatform platform;
    playGame(platform, [](CGame& game) { game.frameLimitEnabled = false; });
    return platform.result;
  });
  EXPECT_EQ(code, kChecked);
}

}  // namespace
