/*
 * Owns the heads-up display and connects it to the rest of the game. A single CHud object holds a
 * root element whose members are the individual widgets, and the root's child list drives their
 * reset, input and update passes. installHudHooks publishes captureless lambdas and two seam
 * objects, and these all reach that same object through gHud. The child list stays empty until
 * build runs, so updates before then touch no widget.
 */
#include "hud/hud.h"

#include <cstdio>

#include "base/core/string_utils.h"
#include "core/game_seams.h"
#include "core/hud_hooks.h"
#include "core/save_container.h"
#include "hud/hud_sources.h"
#include "hud/menu_manager.h"
#include "render/mini3d.h"

CHudRootElement::CHudRootElement() {
  aquariumInfo.enabled = 0;
  aquariumInfo.mode = 0;
  menuButtonHints.mode = 1;
  menuButtonHints.value = 0;
  tourneyInfo.enabled = 1;
  giftCard.enabled = 0;
  giftCard.yDepthPercent = 5.0f;
  // These links point at sibling members of the same root, so they stay valid exactly as long as
  // it does. A copied root would still point into the original.
  liveWell.window = &liveWellWindow;
  liveWellWindow.liveWell = &liveWell;
  liveWellWindow.fishFinder = &fishFinder;
  fishFinder.reputationMeter = &reputationMeter;
  fishFinder.liveWellWindow = &liveWellWindow;
  boatSpeedometer.fishFinder = &fishFinder;
}

CHudRootElement::~CHudRootElement() = default;

void CHudRootElement::build() {
  // A repeated build stops here, so no widget is added twice or reset again.
  if (children.count() != 0) return;
  // Array order becomes the order of the reset and update passes. The list must match kChildCount:
  // an extra entry does not compile, while a missing one leaves a null at the end that the loops
  // below would use.
  CHudElement* const order[kChildCount] = {
      &lineTensionMeter, &dragAdjustment, &windIndicator,   &liveWellWindow,  &miniMapBoatRace,
      &reputationMeter,  &aquariumInfo,   &menuButtonHints, &fishStamina,     &boatSpeedometer,
      &tourneyInfo,      &giftCard,       &lureStats,       &levelSelectionHints, &fishFinder,
      &attractionMeter,  &mouseCursor,    &garagePCArrow,
  };
  for (CHudElement* child : order) addChild(child);
  // A separate pass, so the whole tree is linked before the first reset runs.
  for (CHudElement* child : children) child->reset();
}

void CHudRootElement::update(float dt) {
  for (CHudElement* child : children) {
    // Disabled children get input too. Because enabled is read afterwards, a widget that switches
    // itself on here is also updated in the same frame.
    child->processInput(dt);
    if (child->enabled) child->update(dt);
  }
}

void CHud::build() { root.build(); }
void CHud::reset() { root.reset(); }
bool CHud::loadResources(String* error, uint32_t flags) { return root.loadResources(error, flags); }
void CHud::release() {
  root.release();
  // The level's angler goes with the level; the next one is looked up again.
  gHudHeroAngler = nullptr;
}
void CHud::update(float dt) { root.update(dt); }

void CHud::draw() {
  // Turning the HUD off stops drawing only; update keeps running.
  if (!enabled) return;
  CMini3D::clear(2);
  root.draw();
}

// Selector 0 uses value and mode and ignores text; selector 1 uses text and ignores the other two.
// Other selectors change nothing.
void CHud::setMenuButtonHint(int32_t which, bool enable, int32_t value, bool mode, const char* text) {
  if (which == 0) {
    root.menuButtonHints.enabled = enable ? 1 : 0;
    root.menuButtonHints.value = value;
    root.menuButtonHints.mode = mode ? 1 : 0;
  } else if (which == 1) {
    root.levelSelectionHints.enabled = enable ? 1 : 0;
    // Null text keeps the previous wording, so a hint can be toggled without resending it.
    if (text != nullptr) {
      // Text too long for the buffer is cut and still terminated, and the fixed format keeps
      // percent signs literal.
      snprintf(root.levelSelectionHints.text, sizeof root.levelSelectionHints.text, "%s", text);
    }
  }
}

namespace {
CHud g_hud;

// The script's setupBoatRace reaches the race map through the game's seam.
class CHudRaceMiniMapSeam : public IRaceMiniMapSeam {
 public:
  void show(float seconds) override { gHud->showRaceMiniMap(seconds); }
  void markGate(CActorBase* buoyA, CActorBase* buoyB) override {
    gHud->root.miniMapBoatRace.markGate(hudActorHandle(buoyA), hudActorHandle(buoyB));
  }
};
CHudRaceMiniMapSeam g_raceMiniMapSeam;

// The tournament's live well: the fish classes its script's beginTournament
// lets count, which the catch consults (names compared without regard to
// case).
class CHudLiveWellSeam : public ILiveWellSeam {
 public:
  // Replaces the earlier list instead of extending it; a count of 0 leaves it empty.
  void setAllowedFishClasses(const char* const* classNames, int32_t count) override {
    QXArray<String>& allowed = gHud->root.liveWell.allowedFishClasses;
    allowed.clear();
    for (int32_t i = 0; i < count; ++i) allowed.add(String(classNames[i]));
  }
  bool isFishClassAllowed(const char* className) override {
    const QXArray<String>& allowed = gHud->root.liveWell.allowedFishClasses;
    for (int32_t i = 0; i < allowed.count(); ++i)
      if (strcmpNoCase(allowed[i].c_str(), className) == 0) return true;
    // An empty list allows nothing. With only "Bass" listed, "BASS" passes and "Trout" ends up
    // here.
    return false;
  }
};
CHudLiveWellSeam g_liveWellSeam;
}  // namespace

CHud* const gHud = &g_hud;

void installHudHooks() {
  SHudHooks hooks;
  hooks.build = [] { gHud->build(); };
  hooks.reset = [] { gHud->reset(); };
  hooks.loadResources = [](String* error, uint32_t flags) { return gHud->loadResources(error, flags); };
  hooks.release = [] { gHud->release(); };
  hooks.update = [](float dt) { gHud->update(dt); };
  hooks.draw = [] { gHud->draw(); };
  hooks.setEnabled = [](bool on) { gHud->enabled = on ? 1 : 0; };
  hooks.setMenuButtonHint = [](int32_t which, bool enable, int32_t value, bool mode, const char* text) {
    gHud->setMenuButtonHint(which, enable, value, mode, text);
  };
  hooks.setGarageStrip = [](bool shown) { gHud->root.garagePCArrow.enabled = shown ? 1 : 0; };
  hooks.showReputationMeter = [] { gHud->root.reputationMeter.requestShow(); };
  hooks.closeMenuScreen = [] { gMenuManager->close(); };
  setHudHooks(hooks);
  // The save code's storage operations post their text to the menu manager
  // and draw its busy frame while it is open.
  static CGameBusyScreen busyScreen(
      postMenuBusyText, [] { return gMenuManager->isActive(); }, [] { gMenuManager->drawFrame(); });
  setStorageBusyScreen(&busyScreen);
  // Starts from the current seams so that the entries not set here keep their values.
  SGameSeams seams = gameSeams();
  seams.raceMiniMap = &g_raceMiniMapSeam;
  seams.liveWell = &g_liveWellSeam;
  setGameSeams(seams);
}
