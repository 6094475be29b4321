/*
 * Lets the player step through the trophies of one menu station, fly a close-up path to the
 * selected one and leave for linked stations. setup has to run first: it turns the station's
 * handles into aligned path and prop lists and places the arrow. Activation then shows the arrow
 * and caption, and handleInput moves the selection or switches between browsing and viewing. The
 * arrow, the caption and the close-up all read the same selected index, so they are refreshed
 * after it changes. Caption data comes from a reader function installed from outside.
 */
#include "menus/trophy_room.h"

#include <cstdio>

#include "base/core/seam_registry.h"
#include "base/math/bounding_box.h"
#include "fish/fish.h"
#include "core/game.h"
#include "core/game_view.h"
#include "core/loading_screen.h"
#include "frontend/indicator_arrow.h"
#include "frontend/menu_hero.h"
#include "gamebase/camera_path.h"
#include "hud/hud.h"
#include "platform/key_state.h"
#include "platform/markup_text.h"
#include "ui/menu_input.h"

namespace {

// While this is null showTrophyInfo still clears the messages but shows no caption.
TrophyRecordReader g_reader = nullptr;

// Handle indexes of the station table's trophy-room row.
constexpr int32_t kLeftPeer = 0;
constexpr int32_t kRightPeer = 1;
constexpr int32_t kParentMenu = 2;
// From here on paths and props alternate: pair 0 uses handles 3 and 4, pair 1 uses 5 and 6.
constexpr int32_t kFirstPath = 3;

// Extended key codes (256 + scan code).
constexpr int32_t kKeyUpArrow = 328;
constexpr int32_t kKeyPageUp = 329;
constexpr int32_t kKeyLeftArrow = 331;
constexpr int32_t kKeyRightArrow = 333;
constexpr int32_t kKeyDownArrow = 336;
constexpr int32_t kKeyPageDown = 337;


// Reads a key entry and uses it up, as wasKeyPressed does; an extended key
// reads its folded entry while extended keys are not told apart.
bool takeKey(int32_t key) {
  // Folding drops the extended part of the code: Page Down, 337, is read from entry 337 & 127 =
  // 81. Any other mask leaves the code as it is.
  const int32_t index = key >= 256 && keyIndexMask == kKeyIndexMaskFolded ? key & 127 : key;
  if (index < 0 || index >= kKeyStateCount) return false;
  const bool down = g_keyStates[index] != 0;
  g_keyStates[index] = 0;
  return down;
}

// A key press that counts only while the menu latch is clear.
bool takeUnlatchedKey(int32_t key) {
  // The key is taken before the latch is tested, so a press made under the latch is lost and does
  // not fire once the latch clears.
  const bool down = takeKey(key);
  return down && g_menuLatch == 0;
}

const char* speciesName(int32_t species) {
  return species >= 0 && species <= eFishSpeciesCount ? speciesDisplayNames[species].text : "";
}

CMenuCameraPath* asMenuPath(CActorBase* actor) {
  return actor != nullptr
             ? static_cast<CMenuCameraPath*>(entityDynamicCast(actor, CMenuCameraPath::s_classType.getNameHash()))
             : nullptr;
}

}  // namespace

void setTrophyRecordReader(TrophyRecordReader reader) { g_reader = reader; }

// The lambda reads g_reader each time it is called, so its answer follows a reader installed
// later.
const CSeamRegistration kTrophyReaderSeam("the trophy room's record reader", [] { return g_reader != nullptr; });

std::string formatTrophyCaption(const STrophyFishRecord& record) {
  char text[256];
  // An empty pedestal needs its own formats, since its weight and lake hold nothing to print. Both
  // of them take the species name alone.
  if (!record.mounted) {
    std::snprintf(text, sizeof(text),
                  record.legendary ? "%s (Legendary) - none caught yet@@nl@@Land a legendary one to mount it here"
                                   : "%s - none caught yet@@nl@@Land one to mount it here",
                  speciesName(record.species));
    return text;
  }
  // Both formats take the same three arguments in the same order, and a change to one has to keep
  // that. A weight of 11.26 prints as 11.3; text beyond the buffer is cut off.
  std::snprintf(text, sizeof(text),
                record.legendary ? "%s (Legendary) - %2.1flbs@@nl@@Caught in %s" : "%s - %2.1flbs@@nl@@Caught in %s",
                speciesName(record.species), static_cast<double>(record.weight), getLakeNameByIndex(record.lakeIndex));
  return text;
}

CMenuStation_TrophyRoomNode::CMenuStation_TrophyRoomNode()
    : CMenuStation(menuStationKind("CMenuStation_TrophyRoomNode")) {
  paths.reserve(kMaxPairs);
  props.reserve(kMaxPairs);
}

// The arrow goes at the game's next clean-up rather than at once: the node
// may be set up or destroyed while the game walks its actor list.
CMenuStation_TrophyRoomNode::~CMenuStation_TrophyRoomNode() {
  if (CIndicatorDownArrow* arrow = getIndicator()) arrow->requestDelete();
  indicator.clear();
}

// The handle is resolved anew on each call and may yield nothing, so callers test the result for
// null and do not keep it.
CIndicatorDownArrow* CMenuStation_TrophyRoomNode::getIndicator() const {
  CEntity* entity = indicator.get();
  return entity != nullptr ? static_cast<CIndicatorDownArrow*>(
                                 entityDynamicCast(entity, CIndicatorDownArrow::s_classType.getNameHash()))
                           : nullptr;
}

bool CMenuStation_TrophyRoomNode::setup(String& error, CStrList* warnings) {
  if (!CMenuStation::setup(error, warnings)) return false;
  setFlags(getFlags() & ~kActorFlagListedForView);
  CBoundingBox box;
  box.min = CVector(-0.5f, -0.5f, -0.5f);
  box.max = CVector(0.5f, 0.5f, 0.5f);
  setBounds(box);

  // Starting from empty lists keeps a repeated set-up from adding the same pairs twice. An arrow
  // from an earlier set-up is reused further down.
  paths.clear();
  props.clear();
  pairPaths.clear();
  pairProps.clear();
  bool failed = false;
  for (int32_t n = 0; n < kMaxPairs; ++n) {
    CActorBase* path = getResolved(kFirstPath + 2 * n);
    // A pair without a path is skipped whole; that does not count as a failure, so the arrow can
    // still appear.
    if (path == nullptr) continue;
    paths.push_back(path);
    CActorBase* prop = getResolved(kFirstPath + 2 * n + 1);
    if (prop == nullptr) {
      // The path already stands in paths but the pair is left out of the aligned lists. One such
      // gap also costs the node its arrow, though its complete pairs can still be selected.
      failed = true;
      continue;
    }
    props.push_back(prop);
    pairPaths.push_back(path);
    pairProps.push_back(prop);
  }
  current = 0;
  viewing = false;

  CIndicatorDownArrow* arrow = getIndicator();
  if (!pairProps.empty() && !failed) {
    // A first prop at height 2 puts the arrow at 2 + 6 = 8.
    CVector at = pairProps[0]->getPosition();
    at.y += kIndicatorRaise;
    if (arrow != nullptr) {
      const CEulerAngles angles = arrow->getOrient();
      arrow->moveToEuler(&at, &angles);
    } else {
      indicator = SEntityHandle(spawnActorOfType("CIndicatorDownArrow", at));
    }
    // Only the node the player stands at shows its arrow: another node's
    // would hang in that node's sky.
    setIndicatorVisible(active != 0);
  } else {
    // Removes an arrow left by an earlier set-up whose pairs were complete.
    if (arrow != nullptr) arrow->requestDelete();
    indicator.clear();
  }
  return true;
}

void CMenuStation_TrophyRoomNode::setIndicatorVisible(bool visible) {
  CIndicatorDownArrow* arrow = getIndicator();
  if (arrow == nullptr) return;
  arrow->setFlags(visible ? (arrow->getFlags() | kActorFlagListedForView)
                          : (arrow->getFlags() & ~kActorFlagListedForView));
  // The view's list of drawn actors is rebuilt only when marked.
  if (CGame* game = getGame()) game->setListsDirty = true;
}

void CMenuStation_TrophyRoomNode::activateStation() {
  active = 1;
  setIndicatorVisible(true);
  // A room entered at a trophy node, not through its tanks, shows the
  // room's strip and arrows all the same: the tanks' station is what turns
  // them on otherwise.
  if (gHud != nullptr && gHud->root.aquariumInfo.enabled == 0) {
    gHud->root.aquariumInfo.enabled = 1;
    // Mode 1 goes with browsing and mode 2 with the close-up, as handleInput sets them. If the
    // info was already enabled, its mode is left alone.
    gHud->root.aquariumInfo.mode = 1;
  }
  showTrophyInfo();
}

void CMenuStation_TrophyRoomNode::deactivateStation() {
  active = 0;
  setIndicatorVisible(false);
  if (CGame* game = getGame()) game->resetMessages();
}

void CMenuStation_TrophyRoomNode::showTrophyInfo() {
  CGame* game = getGame();
  if (game == nullptr) return;
  // Clearing comes before the early returns, so moving to a trophy without a record leaves no
  // caption of the previous one. The display time passed below is so long that a caption ends by
  // such a reset and not by running out.
  game->resetMessages();
  if (current < 0 || current >= pairCount() || g_reader == nullptr) return;
  STrophyFishRecord record;
  if (!g_reader(pairProps[static_cast<size_t>(current)], record)) return;
  // In a box: the room stands in the yard, and its caption over the trees
  // and the sky behind them could not be read bare.
  game->display(formatTrophyCaption(record).c_str(), 1.0e8f, kCaptionSlot, kCaptionX, kCaptionY, eTextAlignX_Center,
                true);
}

// Does nothing without a hero. The handle is one of the three link indexes, not a pair index.
void CMenuStation_TrophyRoomNode::travel(int32_t handle) {
  if (hero != nullptr) hero->travelTo(asMenuPath(peer(handle)));
}

void CMenuStation_TrophyRoomNode::moveIndicator() {
  CIndicatorDownArrow* arrow = getIndicator();
  if (arrow == nullptr || current < 0 || current >= pairCount()) return;
  CVector at = pairProps[static_cast<size_t>(current)]->getPosition();
  at.y += kIndicatorRaise;
  // The arrow's present orientation is passed back in, so only its position changes.
  const CEulerAngles angles = arrow->getOrient();
  arrow->moveToEuler(&at, &angles);
  arrow->bounce();
}

// Null means that no close-up can be flown, and handleInput then leaves the viewing state as it
// is.
CCameraPathActor* CMenuStation_TrophyRoomNode::closeUpPath() const {
  if (current < 0 || current >= pairCount()) return nullptr;
  CActorBase* actor = pairPaths[static_cast<size_t>(current)];
  auto* path =
      static_cast<CCameraPathActor*>(entityDynamicCast(actor, CCameraPathActor::s_classType.getNameHash()));
  return path != nullptr && path->getKeyCount() == 2 ? path : nullptr;
}

void CMenuStation_TrophyRoomNode::handleInput(SControlMap* controls) {
  // Tests paths and not the complete pairs: a node whose props are all missing can still be left,
  // while one without any path ignores even cancel.
  if (paths.empty()) return;
  if (viewing) {
    // Both sources are read before either is tested, so a key press is used up even when the menu
    // query already said yes.
    const bool downPressed = isMenuDownPressed(controls);
    const bool downKey = takeKey(kKeyDownArrow);
    if (!downPressed && !downKey) return;
    CCameraPathActor* path = closeUpPath();
    if (path == nullptr) return;
    const SSplineKey* first = path->getKey(0);
    // The last argument is the speed along the path: -1 flies back what the up branch flew with 1.
    g_gameViews[0].setCameraPathActor(path, transitionTime, first != nullptr ? first->startTime : 0.0f, false, -1.0f);
    viewing = false;
    gHud->root.aquariumInfo.mode = 1;
    setIndicatorVisible(true);
    return;
  }

  if ((mouseButtonBits & kMouseBitLeft) != 0) {
    float fx = 0.0f;
    float fy = 0.0f;
    menuCursorFractions(&fx, &fy);
    if (fx >= 0.0f && fx < 0.2f) {
      travel(kLeftPeer);
    } else if (fx > 0.8f && fx <= 1.0f) {
      travel(kRightPeer);
    }
    // The click is used up wherever it landed, in the middle of the screen too.
    mouseButtonBits &= ~kMouseBitLeft;
  }
  const bool right = isShoulderRightPressed(controls);
  // The key read stands left of the ||, and the pad was read above, so neither is skipped when the
  // other is pressed. The pairs of reads below follow the same pattern.
  if (takeUnlatchedKey(kKeyPageDown) || right) {
    travel(kRightPeer);
    return;
  }
  const bool left = isShoulderLeftPressed(controls);
  if (takeUnlatchedKey(kKeyPageUp) || left) {
    travel(kLeftPeer);
    return;
  }
  const int32_t count = pairCount();
  const bool menuLeft = isMenuLeftPressed(controls);
  if (takeUnlatchedKey(kKeyLeftArrow) || menuLeft) {
    if (count > 0) {
      // Wraps at the start: with 3 trophies, left from 0 selects 2. The index has to change before
      // the two calls below, which read it.
      current = current - 1 < 0 ? count - 1 : current - 1;
      moveIndicator();
      showTrophyInfo();
    }
  }
  const bool menuRight = isMenuRightPressed(controls);
  if (takeUnlatchedKey(kKeyRightArrow) || menuRight) {
    if (count > 0) {
      current = current + 1 >= count ? 0 : current + 1;
      moveIndicator();
      showTrophyInfo();
    }
  }
  const bool menuUp = isMenuUpPressed(controls);
  if (takeUnlatchedKey(kKeyUpArrow) || menuUp) {
    if (CCameraPathActor* path = closeUpPath()) {
      // Set only once a usable path is in hand, so a trophy whose path has three keys stays in
      // browsing.
      viewing = true;
      g_gameViews[0].setCameraPathActor(path, transitionTime, 0.0f, false, 1.0f);
      gHud->root.aquariumInfo.mode = 2;
      setIndicatorVisible(false);
    }
  }
  // Reached only while browsing, because the viewing branch returns earlier; during a close-up
  // cancel does not leave the room.
  const bool cancel = isMenuCancelPressed(controls);
  if (takeUnlatchedKey(kMenuKeyEscape) || cancel) travel(kParentMenu);
}
