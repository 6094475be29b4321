// The first career lake's boat, rod and lure camera as a player meets them,
// in the real game in a child process on the content builder's data, by
// key and mouse events at wall-clock times at the frame rate this machine
// draws. The game draws only the frames the checks read (eight of them).
// - At the wheel by the dock the marker buoy stands far behind the boat's
//   GPS map unit: the screen's pixels where the buoy lies behind it are the
//   map's, not the buoy's red (while the buoy's red shows beside it).
// - After a drive (W with D, then a glide) the map unit still rides on the
//   bow, its screen showing the map's blue, and the boat is no flat deck:
//   its white gunwales show round the deck.
// - After a short cast from the deck a right click turns the camera to the
//   angler: the rod in his hand points up (its tip well above its middle,
//   dark rod pixels between) and the line's green lies along the way from
//   the tip to the lure.
// - Another right click and the reel: once the camera has followed the lure
//   under the water it looks ahead past the lure (the far murk in the top of
//   the view, darker than the bottom at its foot), with no hull over it.
// - Reeled all the way in, back to aiming, the deck is its charcoal carpet.
// Where the checks look is found from the game's actors (the screen's
// corners, the buoy, the rod, the deck); what they check is only the
// frame's pixels. WORLD_VIEW_SHOTS=<folder> keeps the frames read.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/xform.h"
#include "catalogue_writer.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/game_view.h"
#include "core/gps_map_device.h"
#include "dynamics/body.h"
#include "fish/territory_node.h"
#include "fishing/fishing_rod.h"
#include "fishing/lure.h"
#include "lake_boat_content.h"
#include "lake_map_content.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "scene/display_list.h"
#include "sys/win32/window_events.h"
#include "ui/modal_dialog.h"
#include "vehicles/boat.h"

// A namespace of its own: the unity build joins this file with other runs.
namespace world_view_run {
namespace {

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
constexpr int32_t kScancodeD = kScancodeA + ('D' - 'A');
constexpr int32_t kScancodeS = kScancodeA + ('S' - 'A');
/// The game draws no frame between the looks.
constexpr int32_t kDrawNever = 1 << 24;

struct SRect {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  void add(const CVector& s) {
    x0 = std::min(x0, s.x);
    y0 = std::min(y0, s.y);
    x1 = std::max(x1, s.x);
    y1 = std::max(y1, s.y);
  }
  SRect cut(const SRect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
  SRect shrunk(float by) const { return {x0 + by, y0 + by, x1 - by, y1 - by}; }
  bool inside(int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  float area() const { return x1 > x0 && y1 > y0 ? (x1 - x0) * (y1 - y0) : 0.0f; }
};

int32_t red(uint32_t c) { return static_cast<int32_t>((c >> 16) & 0xFF); }
int32_t green(uint32_t c) { return static_cast<int32_t>((c >> 8) & 0xFF); }
int32_t blue(uint32_t c) { return static_cast<int32_t>(c & 0xFF); }
bool isRed(uint32_t c) { return red(c) > 100 && red(c) > 2 * green(c) && red(c) > 2 * blue(c); }
/// The map's water, far bluer than the lake's grey-blue.
bool isMapBlue(uint32_t c) { return blue(c) > red(c) + 80 && blue(c) > green(c) + 40; }
bool isDark(uint32_t c) { return red(c) < 80 && green(c) < 80 && blue(c) < 90; }
/// The line's half-see-through green over the water.
bool isLineGreen(uint32_t c) { return green(c) > red(c) + 25 && green(c) > blue(c) + 15; }
float luminance(uint32_t c) { return 0.3f * red(c) + 0.59f * green(c) + 0.11f * blue(c); }

/// A point's place on the last frame drawn; false behind the eye or off it.
bool onScreen(const CVector& world, CVector& screen) {
  return g_displayList.passes[0].camera.projectPoint(world, &screen) == 0;
}

float distanceToSegment(float x, float y, const CVector& a, const CVector& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  const float t = len2 > 0.0f ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

enum : int {
  kRunOk = 0,
  kBuoyNotBehindScreen = 200,
  kBuoyOverScreen = 201,
  kScreenGoneAfterDrive = 202,
  kDeckRed = 203,
  kRodNotUp = 204,
  kLineOffItsWay = 205,
  kLureViewDown = 206,
  kLureViewInHull = 207,
  kNoLureView = 208,
  kNoTackle = 209,
  kFlatDeck = 210,
};

struct SPlayer {
  using Clock = std::chrono::steady_clock;
  Clock::time_point phaseStart{};
  int phase = -1;
  bool buttonDown = false;
  double gestureStart = -1.0, pushedAt = -1.0;
  int counted = 0;
  int shorten = 0;
  int underLooks = 0;
  bool lookAsked = false;  ///< the next frame is drawn and read
  bool lookArmed = false;  ///< the frame asked on has been presented undrawn
  std::string shots;
  int failure = kRunOk;
  bool done = false;
  bool clicked = false;
  double aimedAt = -1.0;  ///< back to aiming after the retrieve, seconds into it

  double since(Clock::time_point t) const { return std::chrono::duration<double>(Clock::now() - t).count(); }
  void next() {
    ++phase;
    phaseStart = Clock::now();
  }
  void key(int32_t k, bool down) { pushSyntheticKey(g_mainWindowHandle, k, down); }
  void button(bool down) {
    if (buttonDown == down) return;
    buttonDown = down;
    pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, down, 1, 400, 300);
  }
  void mouseTo(int counts) {
    if (counts != counted) pushSyntheticMouseMotion(g_mainWindowHandle, 400, 300, 0, counts - counted);
    counted = counts;
  }
  void fail(int code, const char* what) {
    if (failure == kRunOk) failure = code;
    std::fprintf(stderr, "world view: %s\n", what);
  }
  void keep(const SScreen& s, const char* name) {
    if (!shots.empty()) saveScreenPicture(s, shots + "/" + name + ".png");
  }
  void rightClick() {
    pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonRight, true, 1, 400, 300);
    pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonRight, false, 1, 400, 300);
  }
  /// The camera behind the lure (the views a right click leaves and takes
  /// back).
  static bool lureView() {
    const int32_t view = g_gameViews[0].fishingView;
    return view >= 8 && view <= 13;
  }
  void look() {
    lookAsked = true;
    if (CGame* game = getGame()) game->drawEveryNthFrame = 1;
  }

  // The marker buoy stands behind the map unit's screen: where it lies
  // behind it, the screen's pixels are the map's.
  void checkDock(const SScreen& s) {
    keep(s, "dock");
    CGame& game = *getGame();
    auto* device = dynamic_cast<MapDevice*>(game.findActorByName(lake_map_content::kMapDeviceName));
    CTerritoryNode* node =
        CTerritoryNode::castFrom(game.findActorByName(lake_map_content::markerTerritoryName().c_str()));
    if (device == nullptr || node == nullptr || node->getMarkerBody() == nullptr) {
      fail(kBuoyNotBehindScreen, "no map unit or no marker buoy");
      return;
    }
    SRect screen, buoy;
    float screenFar = 0.0f, buoyNear = 1e9f;
    CXform x;
    device->getTransform(x);
    const CVector eye = g_displayList.passes[0].camera.eye;
    for (const CVector& c :
         {device->screenTopLeft, device->screenTopRight, device->screenBottomLeft, device->screenBottomRight}) {
      CVector w, p;
      CXform::transformPoint(w, c, x);
      if (!onScreen(w, p)) return fail(kBuoyNotBehindScreen, "the map's screen is off the view");
      screen.add(p);
      screenFar = std::max(screenFar, (w - eye).length());
    }
    const float* at = rbBodyGetPosition(node->getMarkerBody());
    for (int c = 0; c < 8; ++c) {
      const CVector w(at[0] + ((c & 1) ? 1.0f : -1.0f), at[1] + ((c & 2) ? 1.5f : -1.5f),
                      at[2] + ((c & 4) ? 1.0f : -1.0f));
      CVector p;
      if (!onScreen(w, p)) return fail(kBuoyNotBehindScreen, "the buoy is off the view");
      buoy.add(p);
      buoyNear = std::min(buoyNear, (w - eye).length());
    }
    const SRect both = screen.cut(buoy).shrunk(3.0f);
    int32_t behind = 0, redBehind = 0, redBeside = 0;
    for (int32_t y = 0; y < s.height; ++y) {
      for (int32_t xx = 0; xx < s.width; ++xx) {
        const uint32_t c = s.pixels[static_cast<size_t>(y) * s.width + xx];
        if (both.inside(xx, y)) {
          ++behind;
          redBehind += isRed(c);
        } else if (buoy.inside(xx, y) && !screen.inside(xx, y)) {
          redBeside += isRed(c);
        }
      }
    }
    std::fprintf(stderr,
                 "world view: dock: screen %.0f ft, buoy %.0f ft; %d pixels of the screen over the buoy, %d red; "
                 "%d red pixels of the buoy beside the screen (screen %.0f %.0f %.0f %.0f, buoy %.0f %.0f %.0f %.0f)\n",
                 screenFar, buoyNear, behind, redBehind, redBeside, screen.x0, screen.y0, screen.x1, screen.y1,
                 buoy.x0, buoy.y0, buoy.x1, buoy.y1);
    if (behind < 100 || buoyNear < screenFar + 10.0f || redBeside < 20) {
      return fail(kBuoyNotBehindScreen, "the buoy is not seen behind the screen");
    }
    if (redBehind > behind / 5) fail(kBuoyOverScreen, "the buoy's red is drawn over the map's screen");
  }

  // The map unit rides on the bow: its screen is in the view, showing the
  // map's water.
  void checkDriven(const SScreen& s) {
    keep(s, "driven");
    auto* device = dynamic_cast<MapDevice*>(getGame()->findActorByName(lake_map_content::kMapDeviceName));
    if (device == nullptr) return fail(kScreenGoneAfterDrive, "no map unit");
    CXform x;
    device->getTransform(x);
    SRect screen;
    for (const CVector& c :
         {device->screenTopLeft, device->screenTopRight, device->screenBottomLeft, device->screenBottomRight}) {
      CVector w, p;
      CXform::transformPoint(w, c, x);
      if (!onScreen(w, p)) return fail(kScreenGoneAfterDrive, "the map's screen is off the view after the drive");
      screen.add(p);
    }
    const SRect in = screen.shrunk(2.0f);
    int32_t all = 0, blue = 0;
    for (int32_t y = std::max(0, int32_t(in.y0)); y <= std::min(s.height - 1, int32_t(in.y1)); ++y) {
      for (int32_t xx = std::max(0, int32_t(in.x0)); xx <= std::min(s.width - 1, int32_t(in.x1)); ++xx) {
        ++all;
        blue += isMapBlue(s.pixels[static_cast<size_t>(y) * s.width + xx]);
      }
    }
    std::fprintf(stderr, "world view: driven: the screen covers %d pixels, %d of them the map's blue\n", all, blue);
    if (all < 400 || blue < all * 2 / 5) fail(kScreenGoneAfterDrive, "the map's screen is gone after the drive");
    checkHullStands(s);
  }

  // The boat is more than a flat deck: its white gunwales stand round the
  // deck, as at the dock. Points along the gunwales' tops (the hull's model
  // space) are looked at where they fall on the frame, each with the few
  // pixels round it (the boat glides on between the frame drawn and the
  // look); the angler at the wheel covers a few. A flat deck shows the
  // water's grey-blue or the carpet there.
  void checkHullStands(const SScreen& s) {
    CBoat* boat = asBoat(getGame()->findActorByName(kLakePlayerBoatName));
    if (boat == nullptr) return fail(kFlatDeck, "no boat");
    CXform x;
    boat->getTransform(x);
    const auto light = [](uint32_t c) {
      const int32_t lo = std::min({red(c), green(c), blue(c)}), hi = std::max({red(c), green(c), blue(c)});
      return lo > 110 && hi - lo < 50;
    };
    int32_t seen = 0, lit = 0;
    for (float along = -7.6f; along <= 7.6f; along += 0.4f) {
      for (const float side : {-2.85f, 2.85f}) {
        CVector w, p;
        CXform::transformPoint(w, CVector(side, 1.3f, along), x);
        if (!onScreen(w, p) || p.x < 0.0f || p.y < 0.0f || p.x >= float(s.width) || p.y >= float(s.height)) continue;
        ++seen;
        bool found = false;
        for (int32_t dy = -5; dy <= 5 && !found; ++dy) {
          for (int32_t dx = -5; dx <= 5 && !found; ++dx) {
            const int32_t qx = int32_t(p.x) + dx, qy = int32_t(p.y) + dy;
            found = qx >= 0 && qy >= 0 && qx < s.width && qy < s.height &&
                    light(s.pixels[static_cast<size_t>(qy) * s.width + qx]);
          }
        }
        lit += found;
      }
    }
    std::fprintf(stderr, "world view: driven: of %d points on the gunwales %d white\n", seen, lit);
    if (seen < 30 || lit < seen / 2) fail(kFlatDeck, "the boat is a flat deck after the drive");
  }

  // The map unit's screen on the last frame drawn (its red arrow is the
  // map's own), empty when it is off the view.
  static SRect mapScreen() {
    SRect screen;
    auto* device = dynamic_cast<MapDevice*>(getGame()->findActorByName(lake_map_content::kMapDeviceName));
    if (device == nullptr) return screen;
    CXform x;
    device->getTransform(x);
    for (const CVector& c :
         {device->screenTopLeft, device->screenTopRight, device->screenBottomLeft, device->screenBottomRight}) {
      CVector w, p;
      CXform::transformPoint(w, c, x);
      // Off the view's edge still places the corner; behind the eye does not.
      if (g_displayList.passes[0].camera.projectPoint(w, &p) < 0) return SRect();
      screen.add(p);
    }
    return screen;
  }

  // The lure is down, the camera behind the angler: the rod points up and
  // the line runs from its tip to the lure.
  void checkLanded(const SScreen& s) {
    keep(s, "landed");
    CAngler* angler = heroAngler();
    CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
    if (rod == nullptr || rod->lure == nullptr) return fail(kNoTackle, "no rod or lure");
    const CVector gripWorld = rod->getPosition(), tipWorld = rod->getTipPosition();
    CVector middle, tip, lure;
    if (!onScreen(gripWorld + (tipWorld - gripWorld) * 0.5f, middle) || !onScreen(tipWorld, tip)) {
      return fail(kRodNotUp, "the rod is off the view");
    }
    const bool lureSeen = onScreen(rod->lure->getPosition(), lure);
    const SRect map = mapScreen().shrunk(-12.0f);
    // Along the rod's upper half: a dark pixel within two of each step.
    int32_t steps = 0, dark = 0;
    for (float t = 0.05f; t <= 0.95f; t += 0.05f) {
      const int32_t px = int32_t(middle.x + t * (tip.x - middle.x)), py = int32_t(middle.y + t * (tip.y - middle.y));
      bool found = false;
      for (int32_t dy = -2; dy <= 2 && !found; ++dy) {
        for (int32_t dx = -2; dx <= 2 && !found; ++dx) {
          const int32_t qx = px + dx, qy = py + dy;
          found = qx >= 0 && qy >= 0 && qx < s.width && qy < s.height &&
                  isDark(s.pixels[static_cast<size_t>(qy) * s.width + qx]);
        }
      }
      ++steps;
      dark += found;
    }
    // The line's green from the tip's height down to the lure's, over the
    // water (the map's screen aside; the angler's shirt lies below the
    // lure): near the way from the tip to the lure, not looped out from it.
    int32_t lineNear = 0, lineFar = 0;
    // Within 80 pixels to either side of them (the HUD's gauges and the far
    // shore's green reflections lie further out).
    const float left = std::min(tip.x, lure.x) - 80.0f, right = std::max(tip.x, lure.x) + 80.0f;
    if (lureSeen) {
      for (int32_t y = std::max(0, int32_t(tip.y)); y < std::min(s.height, int32_t(lure.y)); ++y) {
        for (int32_t xx = 0; xx < s.width; ++xx) {
          if (map.inside(xx, y) || xx < left || xx > right) continue;
          if (!isLineGreen(s.pixels[static_cast<size_t>(y) * s.width + xx])) continue;
          (distanceToSegment(float(xx), float(y), tip, lure) < 30.0f ? lineNear : lineFar) += 1;
        }
      }
    }
    std::fprintf(stderr,
                 "world view: landed: rod middle (%.0f, %.0f) tip (%.0f, %.0f), %d of %d steps along it dark; lure "
                 "%s (%.0f, %.0f), line green %d near its way, %d off it\n",
                 middle.x, middle.y, tip.x, tip.y, dark, steps, lureSeen ? "seen" : "unseen", lure.x, lure.y,
                 lineNear, lineFar);
    // Up: the tip well above the rod's middle, more up than aside.
    const bool up = tip.y < middle.y - 30.0f && std::fabs(tip.x - middle.x) < middle.y - tip.y;
    if (!up || dark < steps * 3 / 4) fail(kRodNotUp, "the rod does not point up");
    if (!lureSeen || lineNear < 20 || lineFar > 300) fail(kLineOffItsWay, "the line is drawn off its way to the lure");
  }

  // Back aboard after the retrieve, the camera behind the angler: the deck
  // is its own charcoal carpet, not red nor any colour another thing drawn
  // left behind. Points of a grid on the deck's top (the hull's model
  // space) are looked at where they fall on the frame; what stands on the
  // deck (the angler, the console, the map unit) covers a few.
  void checkAboard(const SScreen& s) {
    keep(s, "aboard");
    CBoat* boat = asBoat(getGame()->findActorByName(kLakePlayerBoatName));
    if (boat == nullptr) return fail(kDeckRed, "no boat");
    CXform x;
    boat->getTransform(x);
    int32_t seen = 0, reds = 0, carpet = 0;
    for (float across = -2.4f; across <= 2.4f; across += 0.4f) {
      for (float along = -7.4f; along <= 7.4f; along += 0.4f) {
        CVector w, p;
        CXform::transformPoint(w, CVector(across, 1.0f, along), x);
        if (!onScreen(w, p) || p.x < 0.0f || p.y < 0.0f || p.x >= float(s.width) || p.y >= float(s.height)) continue;
        const uint32_t c = s.pixels[static_cast<size_t>(p.y) * s.width + static_cast<size_t>(p.x)];
        ++seen;
        reds += isRed(c);
        carpet += blue(c) > red(c) + 8 && red(c) < 90 && green(c) < 100;
      }
    }
    std::fprintf(stderr, "world view: aboard: of %d points on the deck %d red, %d the deck's carpet\n", seen, reds,
                 carpet);
    if (seen < 50 || reds > seen / 20 || carpet < seen * 3 / 5) fail(kDeckRed, "the deck is not its carpet");
  }

  // Under the water behind the lure: ahead and a little down, the murk in
  // the view's top unlike the bottom in its foot; no flat slab of hull.
  void checkUnder(const SScreen& s) {
    char name[32];
    std::snprintf(name, sizeof name, "under-%d", underLooks);
    keep(s, name);
    const int32_t band = s.height / 8;
    float top = 0.0f, foot = 0.0f;
    int32_t slab = 0;
    for (int32_t y = 0; y < s.height; ++y) {
      for (int32_t xx = 0; xx < s.width; ++xx) {
        const uint32_t c = s.pixels[static_cast<size_t>(y) * s.width + xx];
        if (y < band) top += luminance(c);
        if (y >= s.height - band) foot += luminance(c);
        slab += isRed(c) || (red(c) > 200 && green(c) > 200 && blue(c) > 200);
      }
    }
    top /= float(band * s.width);
    foot /= float(band * s.width);
    const int32_t all = s.width * s.height;
    std::fprintf(stderr, "world view: under %d: the top's mean light %.1f, the foot's %.1f; %d of %d pixels hull\n",
                 underLooks, top, foot, slab, all);
    if (std::fabs(top - foot) < 12.0f) fail(kLureViewDown, "the lure view looks straight down at the bottom");
    if (slab > all / 10) fail(kLureViewInHull, "the lure view sits in the hull");
  }

  void afterPresent() {
    if (!lookAsked) return;
    CGame* game = getGame();
    // The frame the look was asked on was presented before it was drawn.
    if (!lookArmed) {
      lookArmed = true;
      return;
    }
    if (game == nullptr || game->clearScreenFrames > 0) return;
    lookAsked = false;
    lookArmed = false;
    game->drawEveryNthFrame = kDrawNever;
    const SScreen s = readScreen();
    // The level's fade from black is drawn as the game's clock runs: a black
    // picture is looked at again.
    float light = 0.0f;
    for (size_t i = 0; i < s.pixels.size(); i += 97) light += luminance(s.pixels[i]);
    if (light < 2.0f * float(s.pixels.size() / 97)) {
      look();
      return;
    }
    std::fprintf(stderr, "world view: phase %d, view %d, pitch %.2f\n", phase, g_gameViews[0].fishingView,
                 g_gameViews[0].angles.x);
    switch (phase) {
      case 1: checkDock(s); next(); break;
      case 3: checkDriven(s); next(); break;
      case 7: checkLanded(s); next(); break;
      case 9:
        checkUnder(s);
        ++underLooks;
        phaseStart = Clock::now();
        break;
      case 10: checkAboard(s); next(); break;
      default: break;
    }
  }

  void frame() {
    CGame* game = getGame();
    if (game == nullptr || std::string(game->levelName) != "AMISTAD") return;
    if (phase < 0) {
      game->drawEveryNthFrame = kDrawNever;
      next();
    }
    if (lookAsked) return;
    if (g_modalDialog.open != 0 || game->keepFishingDelay != 0.0f || game->inputHoldDelay != 0.0f) return;
    const int state = heroAnglerState();
    const double t = since(phaseStart);
    switch (phase) {
      case 0:  // at the wheel by the dock, the level's opening over
        if (t > 1.0 && state == eAnglerStateDriving) next();
        break;
      case 1:
        look();
        break;
      case 2:  // drive out turning, then glide
        if (t < 0.1) {
          key(kScancodeW, true);
          key(kScancodeD, true);
        }
        if (t > 1.5) key(kScancodeD, false);
        if (t > 4.0) key(kScancodeW, false);
        if (t > 7.0) next();
        break;
      case 3:
        look();
        break;
      case 4: {  // Space until on the deck
        const int f = static_cast<int>(t / 0.1);
        key(kScancodeSpace, state != eAnglerStateBoatAim && f % 15 == 0);
        if (state == eAnglerStateBoatAim) {
          key(kScancodeSpace, false);
          next();
        }
        break;
      }
      case 5:  // a short cast: S shortens the aim, four presses of 0.15 s
        if (t > 1.0 + 0.15 * shorten && shorten < 8) {
          key(kScancodeS, (shorten % 2) == 0);
          ++shorten;
        }
        if (shorten >= 8 && t > 3.0) next();
        break;
      case 6: {  // the cast: pull back, push 0.9 s after, let go 0.65 s after the push
        const double now = since(phaseStart);
        if (!buttonDown && gestureStart < 0) {
          button(true);
          gestureStart = now;
          counted = 0;
          break;
        }
        const double g = now - gestureStart;
        const double half = 0.5 * game->measuredStep;
        if (pushedAt < 0) {
          if (g > 0.05) mouseTo(48);
          if (g + half >= 0.9 && counted == 48) {
            mouseTo(-12);
            pushedAt = now;
          }
        } else if (buttonDown && now - pushedAt + half >= 0.65) {
          button(false);
        }
        // The lure is down once the angler retrieves; the camera follows it.
        if (!buttonDown && state == eAnglerStateRetrieve && lureView()) next();
        if (t > 20.0) next();
        break;
      }
      case 7:  // a right click turns the camera to the angler
        if (t > 1.0 && !clicked) {
          rightClick();
          clicked = true;
        }
        if (t > 2.5) look();
        break;
      case 8:  // and another back to the lure
        rightClick();
        next();
        break;
      case 9:  // reel in slowly; the camera follows the lure under the water
        if (state == eAnglerStateRetrieve) button(t > 0.5);
        if (underLooks < 3 && t > 1.5 && lureView()) look();
        if (underLooks >= 3 || state != eAnglerStateRetrieve || t > 40.0) {
          if (underLooks == 0) fail(kNoLureView, "the camera never followed the lure under the water");
          next();
        }
        break;
      case 10:  // reel the lure all the way in: back to aiming on the deck
        if (state == eAnglerStateRetrieve) button(true);
        if (state == eAnglerStateBoatAim && aimedAt < 0.0) {
          button(false);
          aimedAt = t;
        }
        if (aimedAt >= 0.0 && t > aimedAt + 1.5) look();
        if (t > 90.0) {
          fail(kDeckRed, "the lure never came back aboard");
          next();
          next();
        }
        break;
      default:
        done = true;
        break;
    }
  }
};

SPlayer g_player;

TEST(WorldViewRun, TheBoatTheRodAndTheLureCameraAsAPlayerMeetsThem) {
  CTestWorkingFolder folder("vellicor_world_view");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  const char* shots = std::getenv("WORLD_VIEW_SHOTS");
  g_player.shots = shots != nullptr ? shots : "";
  const auto lay = [&](CRoadPlatform& road) {
    writeSmallWindowSettings(folder.path(), 800, 600);
    road.maxFrames = 1 << 30;
    road.unlimited = false;
    layNewProfile(road, "newby");
    layCareerToTheLake(road);
    road.add([] { return g_player.done; },
             [] {
               // A failed check ends the game with its code.
               std::fflush(stderr);
               if (g_player.failure != kRunOk) std::_Exit(g_player.failure);
               pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
             },
             "the lake's checks");
    road.eachFrame = [] { g_player.frame(); };
    road.afterPresent = [] { g_player.afterPresent(); };
    road.describe = [] {
      return "phase " + std::to_string(g_player.phase) + ", failure " + std::to_string(g_player.failure);
    };
  };
  const std::string last = folder.path() + "/last.png";
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  const int code = runRoad(folder.path(), lay, 600.0, last, [](CGame&) { drawOnlyEveryNthFrame(8); });
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  const auto seconds = [](const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
  };
  std::fprintf(stderr, "world view: the game's CPU time %.1f s\n", seconds(after) - seconds(before));
  EXPECT_EQ(code, 0) << roadOutcome(code, lay, last);
}

}  // namespace
}  // namespace world_view_run
