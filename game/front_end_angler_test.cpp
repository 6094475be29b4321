// The angler of the builder's outdoor front end in the real game, in a child
// process on the content builder's data: the profile-creation station finds
// its "Angler", a CAngler standing in front of the station's camera, set up
// on the body the default look names; a look of another gender and face
// sets it up again on that body, and another hair style and outfit keep the
// body and change the parts it shows. The colours show: a loaded look with
// another hair colour dresses the angler in place (no set-up) and turns his
// hair from black to blonde on screen, and another shirt colour turns his
// shirt from mist to orange.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "angler/angler.h"
#include "base/core/string_utils.h"
#include "base/io/background_writer_test_util.h"
#include "base/io/temp_folder_test_util.h"
#include "angler/customized_model.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_seams.h"
#include "core/game_test_support.h"
#include "core/profile.h"
#include "core/startup.h"
#include "menus/appearance_select.h"
#include "frontend/menu_hero.h"
#include "menus/profile_creation.h"
#include "game_registrations.h"
#include "platform/main_window.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/material.h"
#include "render/render_device.h"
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
  kNotItsCharacterInfo = 126,
  kSetUpAgain = 127,
  kNotLoaded = 128,
  kNotDrawn = 129,
  kColourNotShown = 130,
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

// The character info the menu character reports is the one the look names,
// so that a loaded look of the same body dresses the angler in place.
bool reportsTheLooksCharacterInfo() {
  IMenuCharacterSeam* character = gameSeams().menuCharacter;
  const PlayerProfile& profile = gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile();
  return character != nullptr && strcmpNoCase(character->characterInfoName(), profile.appearance.characterInfo) == 0;
}

// Counts the player's angler's set-ups (each reads the profile's look).
int32_t g_anglerSetups = 0;
AnglerAppearanceHook g_appearanceHook = nullptr;
bool countedAppearance(CAngler& angler, String& characterInfoName) {
  ++g_anglerSetups;
  return g_appearanceHook != nullptr && g_appearanceHook(angler, characterInfoName);
}

// Pixels the angler's edges may move between two frames a few steps apart,
// and how many edge pixels that sway may blend into colours of neither frame
// (a recoloured place changes hundreds).
constexpr int32_t kSwaySlack = 2;
constexpr int32_t kSwayEdgePixels = 20;

bool pixelsDiffer(uint32_t a, uint32_t b) {
  for (int32_t shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF)) > 12)
      return true;
  }
  return false;
}

// Pixels that change between two frames of one look (the trees sway in the
// wind): left out of every comparison.
std::vector<bool> restless(const SImage& a0, const SImage& a1, const SImage& b0, const SImage& b1) {
  std::vector<bool> mask(a0.size(), false);
  for (size_t i = 0; i < mask.size() && i < a1.size() && i < b0.size() && i < b1.size(); ++i)
    mask[i] = pixelsDiffer(a0[i], a1[i]) || pixelsDiffer(b0[i], b1[i]);
  return mask;
}

// Where the angler stands on screen: the column through him from the hair's
// top to the shoes' soles, found as the longest run of steady pixels that
// his absence changes (gaps of a few pixels bridged), over every column.
struct SFigure {
  int32_t x = -1;
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t height() const { return bottom - top; }
};

SFigure figureOf(const SImage& dressed, const SImage& unseen, int32_t width, int32_t height,
                 const std::vector<bool>& skip) {
  SFigure best;
  constexpr int32_t kBridged = 4;
  for (int32_t x = 0; x < width; ++x) {
    int32_t start = -1, last = -1;
    for (int32_t y = 0; y <= height; ++y) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const bool covered = y < height && !skip[i] && pixelsDiffer(dressed[i], unseen[i]);
      if (covered && (start < 0 || y - last > kBridged)) start = y;
      if (covered) last = y;
      if (start >= 0 && (y == height || y - last > kBridged)) {
        if (last - start > best.height()) best = {x, start, last};
        start = -1;
      }
    }
  }
  return best;
}

struct SColour {
  double rgb[3] = {0, 0, 0};
};

// The steady pixels of a band down the figure (rows from and to as
// fractions of its height from the top, 5 % of its height either side of
// its column) that differ between two frames: how many, their mean row as
// a fraction of the height, and their mean colours in both frames.
struct SChange {
  int32_t count = 0;
  double row = 0.0;
  SColour before, after;
};

// Whether the first frame has colour within `slack` pixels of (x, y).
bool colourNear(const SImage& image, int32_t width, int32_t x, int32_t y, uint32_t colour, int32_t slack) {
  const int32_t height = static_cast<int32_t>(image.size()) / width;
  for (int32_t v = std::max(0, y - slack); v <= y + slack && v < height; ++v) {
    for (int32_t u = std::max(0, x - slack); u <= x + slack && u < width; ++u) {
      if (!pixelsDiffer(image[static_cast<size_t>(v) * width + u], colour)) return true;
    }
  }
  return false;
}

// With a slack, a pixel whose new colour the first frame shows within that
// many pixels of it has not changed: the angler's idle sway moves his edges
// by a pixel or two between frames further apart than the restless mask's.
SChange changeUnder(const SImage& first, const SImage& second, int32_t width, const SFigure& figure,
                    const std::vector<bool>& skip, double from, double to, int32_t slack = 0) {
  SChange change;
  const int32_t half = figure.height() / 20;
  const int32_t y0 = figure.top + static_cast<int32_t>(from * figure.height());
  const int32_t y1 = figure.top + static_cast<int32_t>(to * figure.height());
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = std::max(0, figure.x - half); x <= figure.x + half && x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      if (i >= first.size() || skip[i] || !pixelsDiffer(first[i], second[i])) continue;
      if (slack > 0 && colourNear(first, width, x, y, second[i], slack)) continue;
      ++change.count;
      change.row += static_cast<double>(y - figure.top) / figure.height();
      for (int32_t c = 0; c < 3; ++c) {
        change.before.rgb[c] += static_cast<double>((first[i] >> (16 - 8 * c)) & 0xFF);
        change.after.rgb[c] += static_cast<double>((second[i] >> (16 - 8 * c)) & 0xFF);
      }
    }
  }
  if (change.count == 0) return change;
  change.row /= change.count;
  for (int32_t c = 0; c < 3; ++c) {
    change.before.rgb[c] /= change.count;
    change.after.rgb[c] /= change.count;
  }
  return change;
}

void traceChange(const char* what, const SChange& change) {
  if (getenv("FRONT_END_ANGLER_TRACE") == nullptr) return;
  fprintf(stderr, "%s: %d pixels about %.2f of the height, %.0f %.0f %.0f to %.0f %.0f %.0f\n", what, change.count,
          change.row, change.before.rgb[0], change.before.rgb[1], change.before.rgb[2], change.after.rgb[0],
          change.after.rgb[1], change.after.rgb[2]);
}

// The road: New Game at the profiles station, then at the creation station
// the checks above, then the colours, a step every few frames.
class CAnglerRoad : public CRoadPlatform {
 public:
  CAnglerRoad() {
    addKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeReturn, "the profiles station");
    add([] { return standsAt("MenuStation_CreateProfile0"); }, [this] { checkAndComeClose(); }, "profile creation");
    // The rest needs only a few frames between steps.
    reactionFrames = 2;
    pauseFrames = 3;
    add(always, [this] { dressed[0] = screen(); });
    add(always, [this] { readDressed(); });
    add(always, [this] { unseen[0] = screen(); });
    add(always, [this] { readUnseenThenLoad(); });
    add(always, [this] { endTheLoad(); });
    add(always, [this] { checkTheLoad(); });
    add(always, [this] { readBlondeThenChangeTheShirt(); });
    add(always, [this] { compareColours(); });
  }

  void finish(int code) {
    if (result >= 0) return;
    result = code;
    steps.clear();
    load.letGo();
    pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }

  SImage screen() {
    int32_t width = 0, height = 0;
    screenSize(width, height);
    return readRenderTextureImage(g_renderer.masterBackBuffer, width, height);
  }
  void shoot(const char* name) {
    if (const char* folder = getenv("FRONT_END_ANGLER_SHOTS")) saveScreen(*this, std::string(folder) + "/" + name);
  }

  CMS_BCreateProfile* station() { return CMS_BCreateProfile::current(); }
  CActorBase* angler() { return station() != nullptr ? station()->getAngler() : nullptr; }
  PlayerProfile& profile() { return gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile(); }

  void checkAndComeClose() {
    if (getenv("FRONT_END_ANGLER_TRACE") != nullptr) fprintf(stderr, "at the creation station on frame %d\n", frames);
    CMS_BCreateProfile& creation = *station();
    const int checked = checkTheAngler(creation);
    if (checked != kChecked) return finish(checked);
    if (!reportsTheLooksCharacterInfo()) return finish(kNotItsCharacterInfo);
    // Back on the default body: black hair, the misty long-sleeved shirt.
    look = kDefaultAppearanceChoice;
    look.hairColor = 0;
    look.outfit = 1;
    outfitRow(look.outfit, &look.torsoStyle, &look.torsoColor);
    creation.customizeAngler(look);
    if (!reportsTheLooksCharacterInfo()) return finish(kNotItsCharacterInfo);
    // Close to the camera and left of the station's window, head at eye
    // height, so that he stands clear of the grass.
    CEntity* point = creation.hCameraPoint.get();
    const CVector from = static_cast<CActorBase*>(point)->getPosition();
    CActorBase* a = angler();
    a->warpToEuler(CVector(from.x - 2.0f, from.y - 3.0f, from.z + 9.0f), a->getOrient());
  }
  void readDressed() {
    dressed[1] = screen();
    shoot("black-mist.png");
    angler()->setFlags(angler()->getFlags() & ~kActorFlagListedForView);
  }
  void readUnseenThenLoad() {
    unseen[1] = screen();
    angler()->setFlags(angler()->getFlags() | kActorFlagListedForView);
    // A profile loads whose look is the same body with blonde hair: the save
    // step dresses the angler in place, without setting it up again.
    look.hairColor = 1;
    writeAppearanceFromChoice(look, profile().appearance);
    SAnglerSeams seams = anglerSeams();
    g_appearanceHook = seams.appearance;
    seams.appearance = countedAppearance;
    setAnglerSeams(seams);
    profile().jobIsSave = 0;
    profile().saving = 0;
    profile().job.success = 1;
    load.hold(profile().saveWriter);
  }
  void endTheLoad() {
    // The job has shown "Loading"; it ends now.
    if (profile().messageWindow == nullptr) return finish(kNotLoaded);
    load.letGo(profile().saveWriter);
    profile().messageTime = 0.0f;
  }
  void checkTheLoad() {
    if (profile().messageWindow != nullptr) return finish(kNotLoaded);
    if (g_anglerSetups != 0) return finish(kSetUpAgain);
    auto* view = dynamic_cast<CDeformableActorModel*>(angler()->getDeformableModelInstance());
    auto* body = view != nullptr ? dynamic_cast<CustomizedDeformableModelInstance*>(&view->getInstance()) : nullptr;
    const CMaterialGen3* hair = body != nullptr ? body->getLocationMaterial(1) : nullptr;
    if (hair == nullptr || strcmpNoCase(hair->name, "chars\\hair\\haircap_m_reg_blonde") != 0) return finish(kNotLoaded);
  }
  void readBlondeThenChangeTheShirt() {
    blonde = screen();
    shoot("blonde-mist.png");
    // Then an outfit of the same cut in orange, on the station.
    look.outfit = 2;
    outfitRow(look.outfit, &look.torsoStyle, &look.torsoColor);
    station()->customizeAngler(look);
  }

  // Under his hair the colour turns from dark to a bright yellow with the
  // loaded look, and under his shirt from a cool blue-grey to orange with
  // the next; each change leaves the other place as it was.
  void compareColours() {
    const SImage orange = screen();
    shoot("blonde-orange.png");
    int32_t width = 0, height = 0;
    screenSize(width, height);
    const std::vector<bool> skip = restless(dressed[0], dressed[1], unseen[0], unseen[1]);
    const SFigure figure = figureOf(dressed[1], unseen[1], width, height, skip);
    if (getenv("FRONT_END_ANGLER_TRACE") != nullptr)
      fprintf(stderr, "figure: column %d, rows %d to %d\n", figure.x, figure.top, figure.bottom);
    if (figure.height() < 100) return finish(kNotDrawn);
    // The figure is 3.63 ft tall: hair in the top 5 %, the head to 20 %,
    // the shirt to 53 %.
    const SChange hair = changeUnder(dressed[1], blonde, width, figure, skip, 0.0, 1.0);
    const SChange shirt = changeUnder(blonde, orange, width, figure, skip, 0.0, 1.0);
    // Each leaves the other place as it was.
    const SChange shirtWithTheHair = changeUnder(dressed[1], blonde, width, figure, skip, 0.25, 0.5, kSwaySlack);
    const SChange hairWithTheShirt = changeUnder(blonde, orange, width, figure, skip, 0.0, 0.15, kSwaySlack);
    traceChange("hair", hair);
    traceChange("shirt", shirt);
    if (shirtWithTheHair.count > kSwayEdgePixels || hairWithTheShirt.count > kSwayEdgePixels)
      return finish(kColourNotShown);
    // Black to blonde, high on him (the hair and the hair cards): redder,
    // red well above blue. The level's light falls on his back, so the
    // colours he shows the camera are dim.
    if (hair.count < 5 || hair.row > 0.25 || hair.after.rgb[0] < hair.before.rgb[0] + 10.0 ||
        hair.after.rgb[0] < hair.after.rgb[2] + 15.0)
      return finish(kColourNotShown);
    // Mist to orange, on the shirt: blue above red before, red well above
    // blue after.
    if (shirt.count < 20 || shirt.row < 0.2 || shirt.row > 0.55 || shirt.before.rgb[2] <= shirt.before.rgb[0] ||
        shirt.after.rgb[0] < shirt.after.rgb[2] + 25.0)
      return finish(kColourNotShown);
    finish(kChecked);
  }

  int result = -1;
  // The job the profile's load runs, held until the road ends it.
  CHeldWrite load;
  SAppearanceChoice look = kDefaultAppearanceChoice;
  // Two frames of the first look and of the level without him.
  SImage dressed[2], unseen[2], blonde;
};

TEST(FrontEndAngler, TheCreationStationDressesTheBuildersAngler) {
  CTestWorkingFolder folder("vellicor_front_end_angler");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  const int code = runInChild(folder.path(), 360.0, [] {
    static CAnglerRoad road;
    playGame(road, [](CGame& game) { game.frameLimitEnabled = false; });
    return road.result >= 0 ? road.result : kNeverReady;
  });
  EXPECT_EQ(code, kChecked);
}

}  // namespace
