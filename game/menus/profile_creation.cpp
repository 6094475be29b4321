#include "menus/profile_creation.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/message_format.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/file_stream.h"
#include "angler/customized_model.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "core/statistics.h"
#include "entity/startup_registrations.h"
#include "menus/front_end_messages.h"
#include "frontend/frontend_flags.h"
#include "gamebase/game_base.h"
#include "platform/control_map.h"
#include "platform/key_state.h"
#include "platform/message_list.h"
#include "render/mini3d.h"
#include "skinned/deformable_model_instance.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"
#include "ui/modal_dialog.h"
#include "ui/textured_ui.h"

namespace {

CMS_BCreateProfile* g_current = nullptr;
SKeyReader g_keys;

// Handle indexes of the station's properties.
constexpr int32_t kAnglerHandle = 0;
constexpr int32_t kMainMenuHandle = 1;
constexpr int32_t kCancelHandle = 2;

// Where the angler stands while a profile is made when the level gives the
// station none.
const CVector kAnglerPlace(-430.13f, 2.9f, 366.54f);
const CEulerAngles kAnglerAngles(0.004014f, -0.58682f, 0.0003142f);

constexpr const char* kFullText =
    "The maximum number of save\nslots has been reached.You \ncannot save any more files";

PlayerProfile& profile() { return gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile(); }

CMS_BCreateProfile& stationOf(const CUIElement* element) {
  return *static_cast<CMS_BCreateProfile*>(static_cast<CMenuActor*>(element->owner));
}

void enableActor(CActorBase* actor, bool on) {
  if (actor == nullptr) return;
  if (g_game != nullptr) {
    g_game->enableActor(actor, on);
  } else {
    actor->setEnabled(on);
  }
}

void forgetTypedKeys() { clearKeys(); }

class CCharacterWindow : public GenericTexturedUI::Window {
 public:
  explicit CCharacterWindow(CUIElement* parentElement) : Window(parentElement) {
    width = 8.0f;
    height = 8.0f;
    setTitle("Character");
  }
  void onCancel() override { stationOf(this).sendHeroAlong(kCancelHandle); }
};

class CDifficultyButton : public GenericTexturedUI::Button {
 public:
  CDifficultyButton(CUIElement* parentElement, float y, const char* text, int32_t mode)
      : Button(parentElement, 102.0f, y, text), difficulty(mode) {}
  void onPress() override { stationOf(this).finishProfile(difficulty); }
  int32_t difficulty;
};

// What each game mode means, under the two buttons, for the one focused: a
// new player chose between two bare names.
constexpr const char* kArcadeNote = "Arcade: lures are never used up, and the map marks where the fish gather.";
constexpr const char* kOrrinbrookNote =
    "Orrinbrook: a lure lost with a broken line is gone, and the map does not mark the fish.";

class CDifficultyWindow : public GenericTexturedUI::Window {
 public:
  explicit CDifficultyWindow(CUIElement* parentElement) : Window(parentElement) { setTitle("Game Mode"); }
  void draw(float px, float py, float z, float s) override {
    Window::draw(px, py, z, s);
    const CMS_BCreateProfile& station = stationOf(this);
    const CUIElement* focused = root != nullptr ? root->focused : nullptr;
    const char* note = focused == station.arcadeButton       ? kArcadeNote
                       : focused == station.secondModeButton ? kOrrinbrookNote
                                                             : nullptr;
    // The buttons are laid out from the window's top edge.
    if (open != 0 && fade >= 1.0f) drawMenuNote(py + 0.5f * height * fade * s, z, fade * s, 2.5f, 2.0f, note);
  }
  void onCancel() override {
    CMS_BCreateProfile& station = stationOf(this);
    station.openWindow(station.characterWindow);
    station.setFocus(station.firstFocus);
  }
};

CEntity* makeCreateProfile() { return new CMenuStation_CreateProfile(); }

}  // namespace

CMS_BCreateProfile::CMS_BCreateProfile() : CMenuStation(menuStationKind("CMenuStation_CreateProfile")) {
  g_current = this;
  std::snprintf(nameBuffer, sizeof nameBuffer, "Player");
  nameLength = 6;
}

CMS_BCreateProfile::~CMS_BCreateProfile() {
  if (g_current == this) g_current = nullptr;
}

CMS_BCreateProfile* CMS_BCreateProfile::current() { return g_current; }

CActorBase* CMS_BCreateProfile::currentAngler() { return g_current != nullptr ? g_current->getAngler() : nullptr; }

CActorBase* CMS_BCreateProfile::getAngler() const {
  // Through the handle every time: an angler removed from the level reads
  // as none rather than as a stale pointer.
  CEntity* entity = handles[kAnglerHandle].get();
  return entity != nullptr
             ? static_cast<CActorBase*>(entityDynamicCast(entity, g_entityClass_CActorBase.getNameHash()))
             : nullptr;
}

bool CMS_BCreateProfile::setup(String& error, CStrList* warnings) {
  if (!CMenuStation::setup(error, warnings)) return false;
  // The level stands its angler where this station's camera sees it: that
  // place is the one activation returns it to (a fixed world place would
  // lie outside any other level's view).
  anglerPosition = kAnglerPlace;
  anglerAngles = kAnglerAngles;
  if (CActorBase* angler = getAngler()) {
    anglerPosition = angler->getPosition();
    anglerAngles = angler->getOrient();
  }
  characterWindow = new CCharacterWindow(root);
  if (!loadMenuFonts(&error)) return false;
  STextureRef buttonTexture = {};
  buttonTexture.setName("ui\\kwd_menuButton.tga");
  CStrList cacheWarnings;
  if (!CMini3D::cacheTexture(&buttonTexture, &error, &cacheWarnings)) return false;
  // Kit elements copy the kit's templates when they are built, so the kit
  // is cached before the first button exists.
  if (!GenericTexturedUI::cacheKitResources(&error)) return false;
  createAppearanceButtons(characterWindow, selectionButtons);
  firstFocus = selectionButtons[eAppearanceGender];
  setCurrentWindow(characterWindow);
  root->setFocus(firstFocus);
  root->loadResources();

  gameModeWindow = new CDifficultyWindow(root);
  arcadeButton = new CDifficultyButton(gameModeWindow, -22.0f, "Arcade", 0);
  secondModeButton = new CDifficultyButton(gameModeWindow, 38.0f, "Orrinbrook", 1);
  fitBoundsToWindow();
  return true;
}

int32_t CMS_BCreateProfile::addToDisplayList(IDisplayList* list) {
  if (typingName) return 0;
  return CMenuStation::addToDisplayList(list);
}

void CMS_BCreateProfile::activateStation() {
  if (getCurrentWindow() != characterWindow) {
    if (getCurrentWindow() != nullptr) getCurrentWindow()->open = 0;
    setCurrentWindow(characterWindow);
  }
  setFocus(firstFocus);
  gAppearanceChoice = kDefaultAppearanceChoice;
  for (ProfileSelectionButton* button : selectionButtons) {
    if (button != nullptr) button->refresh();
  }
  customizeAngler(gAppearanceChoice);
  if (ProfileSelectionButton* facialHair = selectionButtons[eAppearanceFacialHair]) {
    if (gAppearanceChoice.gender == 0) {
      facialHair->enable();
    } else {
      facialHair->disable();
    }
  }
  std::snprintf(nameBuffer, sizeof nameBuffer, "Player");
  nameLength = 6;
  typingName = false;
  if (CActorBase* angler = getAngler()) {
    enableActor(angler, true);
    angler->warpToEuler(anglerPosition, anglerAngles);
  }
  CMenuStation::activateStation();
}

void CMS_BCreateProfile::deactivateStation() {
  enableActor(getAngler(), false);
  CMenuStation::deactivateStation();
}

void CMS_BCreateProfile::handleInput(SControlMap* controls) {
  const bool choosing = !typingName && getCurrentWindow() != gameModeWindow;
  bool ok = false;
  bool cancel = false;
  if (typingName || choosing) {
    // Both sources are read so that neither press is left for the tree.
    const bool control = controls != nullptr && controls->consumePress(eControlMenuOK);
    const bool key = g_keys.wasKeyPressed(kKeyEnter);
    ok = control || key;
  }
  if (typingName) {
    const bool control = controls != nullptr && controls->consumePress(eControlMenuCancel);
    const bool key = g_keys.wasKeyPressed(kKeyEscape);
    cancel = control || key;
    typeName(controls, ok, cancel);
    if (cancel && !ok) return;
  } else if (choosing && ok) {
    if (gSaveDevice != 0) {
      PlayerProfile& p = profile();
      p.readSaveFile();
      // A new game is saved over the damaged file (its copy kept): the
      // player hears of the damage once before that.
      if (p.saveDamageTold == 0 && showDamagedSaveWarning(characterWindow)) {
        p.saveDamageTold = 1;
        return;
      }
      if (p.countFreeSlots() == 0) {
        showFullDialog();
        return;
      }
    }
    typingName = true;
    forgetTypedKeys();
  }
  if (!typingName) CMenuStation::handleInput(controls);
}

void CMS_BCreateProfile::typeName(SControlMap*, bool ok, bool cancel) {
  // Every character typed since the last frame, then the name: what was
  // typed between two frames shows in the next one, with the frame's own
  // characters, however few frames a second the machine draws.
  while (hasTypedChar()) {
    const char c = upperChar(static_cast<char>(readTypedChar()));
    if (c == 8 && nameLength > 0) nameBuffer[--nameLength] = '\0';
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ';
    if (nameLength < kMaxNameLength && allowed) {
      nameBuffer[nameLength++] = c;
      nameBuffer[nameLength] = '\0';
    }
  }
  char shown[kMaxNameLength + 8];
  std::snprintf(shown, sizeof shown, "%s_", nameBuffer);
  showFrontEndMessage("Please enter the name of this character.", -1.0f, eFrontEndSlotTopLeft);
  showFrontEndMessage(shown, -1.0f, eFrontEndSlotCenter);
  if (ok) {
    acceptName();
  } else if (cancel) {
    typingName = false;
    clearNamePrompt(true);
  }
}

void CMS_BCreateProfile::clearNamePrompt(bool withRequest) {
  // The prompt and the typed name are shown for the default time, seconds
  // past the answer: left standing, they hung over the game-mode window.
  if (withRequest) showFrontEndMessage("", 0.0f, eFrontEndSlotTopLeft);
  showFrontEndMessage("", 0.0f, eFrontEndSlotCenter);
}

void CMS_BCreateProfile::acceptName() {
  // Trim in place.
  int32_t start = 0;
  while (start < nameLength && std::isspace(static_cast<unsigned char>(nameBuffer[start])) != 0) ++start;
  int32_t end = nameLength;
  while (end > start && std::isspace(static_cast<unsigned char>(nameBuffer[end - 1])) != 0) --end;
  std::memmove(nameBuffer, nameBuffer + start, static_cast<size_t>(end - start));
  nameLength = end - start;
  nameBuffer[nameLength] = '\0';

  PlayerProfile& p = profile();
  p.name = nameBuffer;
  if (nameLength == 0) {
    g_modalDialog.show(CModalDialog::eMessage, forgetTypedKeys, "", "Please input name.", nullptr, nullptr, 1, 0,
                       1);
    return;
  }
  p.readSaveFile();
  if (p.countFreeSlots() == 0) {
    showFullDialog();
    typingName = false;
    return;
  }
  if (p.isNameTaken()) {
    clearNamePrompt(false);
    showFrontEndMessage("This name already exists. Please enter another.", -1.0f, eFrontEndSlotTopLeft);
    typingName = false;
    return;
  }
  clearNamePrompt(true);
  openWindow(gameModeWindow);
  setFocus(p.difficulty == 1 ? secondModeButton : arcadeButton);
  typingName = false;
}

bool showDamagedSaveWarning(CUIWindow* owner) {
  char damage[DialogUI::MessageDialog::kTextSize];
  if (!profile().damagedSaveText(damage, sizeof damage)) return false;
  char text[DialogUI::MessageDialog::kTextSize];
  formatMessageTextf(text, sizeof text, "%s %s", damage, getMessage("Click to continue."));
  g_modalDialog.show(CModalDialog::eMessage, nullptr, "Warning", text, owner, nullptr, 1, 0, 1);
  return true;
}

void CMS_BCreateProfile::showFullDialog() {
  g_modalDialog.show(CModalDialog::eMessage, nullptr, "", kFullText, characterWindow, nullptr, 1, 0, 1);
}

void CMS_BCreateProfile::finishProfile(int32_t difficulty) {
  PlayerProfile& p = profile();
  p.difficulty = difficulty;
  p.tutorialFinished = 0;
  if (gStatistics != nullptr) gStatistics->reset();
  gContinueWithoutSaving = 0;
  PlayerProfile::requestSave(1);
  sendHeroAlong(kMainMenuHandle);
}

void CMS_BCreateProfile::customizeAngler(const SAppearanceChoice& choice) {
  CActorBase* angler = getAngler();
  CDeformableActorModel* view = nullptr;
  if (angler != nullptr) {
    view = dynamic_cast<CDeformableActorModel*>(angler->getDeformableModelInstance());
    if (view == nullptr) {
      assertDialog("Tried to customize a main character that is missing a model!  Did it fail to load?", __FILE__,
                   __LINE__);
      return;
    }
  }
  PlayerProfile& p = profile();
  writeAppearanceFromChoice(choice, p.appearance);
  p.appearanceValid = 1;
  // No angler in the level (or it is gone): the profile still takes the
  // choice; there is nobody to dress.
  if (angler == nullptr) return;

  const char* characterInfo = p.appearance.characterInfo;
  const char* dot = std::strchr(characterInfo, '.');
  const int32_t compared =
      dot != nullptr ? static_cast<int32_t>(dot - characterInfo) + 1 : static_cast<int32_t>(std::strlen(characterInfo));
  const char* modelName = view->getInstance().getModelName();
  if (strncmpNoCase(modelName != nullptr ? modelName : "", characterInfo, compared) != 0) {
    // Another body: the angler rebuilds itself from the profile's
    // appearance, reading its files at once.
    const uint8_t guard = g_syncOpenGuard;
    g_syncOpenGuard = 0;
    String error;
    CStrList warnings;
    angler->runSetup(error, &warnings);
    enableActor(angler, true);
    g_syncOpenGuard = guard;
    const CEulerAngles angles = angler->getOrient();
    angler->warpToEuler(anglerPosition, angles);
    angler->warpToEuler(anglerPosition, angles);
    enableActor(angler, true);
    return;
  }
  if (auto* customized = dynamic_cast<CustomizedDeformableModelInstance*>(&view->getInstance())) {
    applyAnglerAppearance(p.appearance, customized);
  }
}

void CMS_BCreateProfile::registerClass() {
  setStartupEntityClassFactory(g_entityClass_CMenuStation_CreateProfile, makeCreateProfile);
  setStartupEntityClassSize(g_entityClass_CMenuStation_CreateProfile, sizeof(CMenuStation_CreateProfile));
}
