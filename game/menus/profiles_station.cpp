#include "menus/profiles_station.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/io/file_stream.h"
#include "base/math/xform.h"
#include "angler/customized_model.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "entity/startup_registrations.h"
#include "menus/front_end_messages.h"
#include "menus/main_menu_station.h"
#include "frontend/frontend_flags.h"
#include "frontend/menu_hero.h"
#include "menus/profile_creation.h"
#include "gamebase/game_base.h"
#include "render/mini3d.h"
#include "skinned/deformable_model_instance.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_text.h"
#include "ui/modal_dialog.h"
#include "ui/textured_ui.h"

int32_t CMS_BLoadDeleteProfile::s_pendingSlot = 0;

namespace {

// Handle indexes of the two stations' properties.
constexpr int32_t kCreateHandle = 0;
constexpr int32_t kLoadDeleteHandle = 1;
constexpr int32_t kMainMenuHandle = 0;
constexpr int32_t kBackHandle = 1;
// The profiles page's Quit (0 to 2 are New, Load and Delete).
constexpr int32_t kQuitOption = 3;

// The load/delete station whose dialog is asking (one at a time).
CMS_BLoadDeleteProfile* g_asking = nullptr;

PlayerProfile& profile() { return gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile(); }

bool saveJobRunning() { return profile().jobRunning(); }
// The profile is being written: its save job runs or has not yet said it
// ended.
bool saveInProgress() { return profile().saving.load() != 0 || saveJobRunning(); }

void enableActor(CActorBase* actor, bool on) {
  if (actor == nullptr) return;
  if (g_game != nullptr) {
    g_game->enableActor(actor, on);
  } else {
    actor->setEnabled(on);
  }
}

template <typename S>
S& stationOf(const CUIElement* element) {
  return *static_cast<S*>(static_cast<CMenuActor*>(element->owner));
}

bool cacheNamed(const char* name, String& error) {
  STextureRef ref = {};
  ref.setName(name);
  CStrList warnings;
  return CMini3D::cacheTexture(&ref, &error, &warnings);
}

// ------------------------------------------------ the profiles station

class CProfileOptionsButton : public GenericTexturedUI::Button {
 public:
  CProfileOptionsButton(CUIElement* parentElement, float y, const char* text, int32_t option)
      : Button(parentElement, 102.0f, y, text), value(option) {}
  void onPress() override { stationOf<CMS_BProfiles>(this).choose(value); }
  int32_t value;
};

class CProfileOptionsWindow : public GenericTexturedUI::Window {
 public:
  explicit CProfileOptionsWindow(CUIElement* parentElement) : Window(parentElement) { showHeader = 0; }

  // The first page of the game has no page before it: Esc offers to quit,
  // as on the main menu.
  void onCancel() override {
    askToQuit(this, root != nullptr && root->focused != nullptr ? root->focused : nullptr);
  }

  void loadResources() override {
    char name[64];
    std::snprintf(name, sizeof name, "ui\\titlelogo.%s", "tga");
    logo.setName(name);
    String error;
    CStrList warnings;
    CMini3D::cacheTexture(&logo, &error, &warnings);
    Window::loadResources();
  }

  void draw(float px, float py, float z, float s) override {
    const float a = fade * s;
    if (a < 0.0001f) return;
    Window::draw(px, py, z, s);
    const float w = width * a * 1.4f;
    CMini3D::selectTexture(&logo, 0);
    drawQuad(-w / 2, 1.5f * w / 4, z, w, w / 4, 0xFFFFFFFFu, true);
  }

  STextureRef logo = {};
};

CEntity* makeStart() { return new CMenuStation_Start(); }
CEntity* makeProfiles() { return new CMenuStation_Profiles(); }
CEntity* makeLoadDelete() { return new CMenuStation_LoadDeleteProfile(); }

// ------------------------------------------------ the load/delete station

class CGamesWindow : public GenericTexturedUI::Window {
 public:
  explicit CGamesWindow(CUIElement* parentElement) : Window(parentElement) {
    width = 8.0f;
    height = 8.0f;
    setTitle("Games");
  }
  void draw(float px, float py, float z, float s) override;
  void onCancel() override { stationOf<CMS_BLoadDeleteProfile>(this).sendHeroAlong(kBackHandle); }
};

void onDeleteAnswer() {
  CMS_BLoadDeleteProfile* station = g_asking;
  g_asking = nullptr;
  if (station == nullptr) return;
  if (g_modalDialog.result == 1) station->deletePendingSlot();
  profile().readSaveFile();
  menuGameHooks().setMenuButtonHint(0, 1, 0, 0, nullptr);
}

// One save slot of the list.
class ProfileButton2 : public GenericTexturedUI::Button {
 public:
  ProfileButton2(CUIElement* parentElement, int32_t slotIndex)
      : Button(parentElement, 18.0f, -22.0f + 60.0f * static_cast<float>(slotIndex), ""), slot(slotIndex) {
    labelScale = 0.7f;
  }

  CMS_BLoadDeleteProfile& station() const { return stationOf<CMS_BLoadDeleteProfile>(this); }
  bool occupied() const { return gProfileSlotVacant[slot] == 0; }

  void select() override {
    Button::select();
    if (gSaveDevice < 0) return;
    // The slot buffer is the save job's until it ends; the load waits.
    if (saveJobRunning()) {
      waitingForJob = true;
      return;
    }
    loadSlot();
  }

  void deselect() override {
    Button::deselect();
    waitingForJob = false;
    // The player has moved on: a press kept for after a save is forgotten.
    pressWaiting = false;
    enableActor(CMS_BCreateProfile::currentAngler(), false);
  }

  void draw(float px, float py, float z, float s) override {
    if (s < kMinDrawScale) return;
    setLabel(gProfileSlotNames[slot], false);
    Button::draw(px, py, z, s);
    if (waitingForJob && !saveJobRunning()) {
      waitingForJob = false;
      if (isSelected()) loadSlot();
    }
    CActorBase* angler = CMS_BCreateProfile::currentAngler();
    if (delay > 0) {
      --delay;
    } else if (delay == 0 && isSelected() && occupied() && angler != nullptr) {
      PlayerProfile& p = profile();
      p.saving.store(0);
      angler->setupOrDie();
      auto* view = dynamic_cast<CDeformableActorModel*>(angler->getDeformableModelInstance());
      if (view != nullptr) {
        applyAnglerAppearance(p.appearance, dynamic_cast<CustomizedDeformableModelInstance*>(&view->getInstance()));
      }
      enableActor(angler, true);
      delay = -1;
    }
    if (isSelected() && occupied() && angler != nullptr && profile().difficulty == 1) drawLogo(angler, z);
  }

  void onPress() override {
    // A progress save may run at any moment; the press is not lost but
    // carried out once the file is written (carryOutWaitingPress).
    if (saveInProgress()) {
      pressWaiting = true;
      return;
    }
    pressWaiting = false;
    CMS_BLoadDeleteProfile& s = station();
    if (!occupied()) {
      showFrontEndMessage(s.mode == CMS_BLoadDeleteProfile::eModeLoad ? "Can't open an empty slot"
                                                                       : "Can't delete vacant slots",
                          2.0f, eFrontEndSlotBottomCenter);
      return;
    }
    CActorBase* angler = CMS_BCreateProfile::currentAngler();
    // Until the slot's angler is rebuilt and shown, a press waits.
    if (angler != nullptr && !angler->isCreated()) return;
    switch (s.mode) {
      case CMS_BLoadDeleteProfile::eModeLoad:
        if (profile().active != 0) {
          s.sendHeroAlong(kMainMenuHandle);
          if (s.gamesWindow != nullptr) s.gamesWindow->disable();
        }
        break;
      case CMS_BLoadDeleteProfile::eModeDelete: {
        CMS_BLoadDeleteProfile::s_pendingSlot = slot;
        g_asking = &s;
        // The question names the character it deletes: while the dialog is
        // up the list is not drawn, and a bare "Delete" asked about a slot
        // the player could no longer see.
        char question[DialogUI::MessageYesNoDialog::kTextSize];
        std::snprintf(question, sizeof question, "Delete this character?\n%s", gProfileSlotNames[slot]);
        g_modalDialog.show(CModalDialog::eMessageYesNo, onDeleteAnswer, "Delete", question, s.gamesWindow, this, 1,
                           1, 1);
        break;
      }
      default:
        FATAL_ERROR("bad menuactor->mode");
    }
  }

  /// A press kept while a save ran, carried out once the save has ended,
  /// the slot's waiting load is done and its angler is dressed and shown.
  /// Called by the station every frame for its focused slot.
  void carryOutWaitingPress() {
    if (!pressWaiting || saveInProgress() || waitingForJob) return;
    if (delay >= 0 && CMS_BCreateProfile::currentAngler() != nullptr) return;
    pressWaiting = false;
    // A dialog that opened meanwhile (a failed save says so) has the
    // player's attention; the old press is not answered behind it.
    if (g_modalDialog.open != 0) return;
    onPress();
  }

  int32_t slot;
  int32_t delay = -1;
  bool waitingForJob = false;
  bool pressWaiting = false;

 private:
  void loadSlot() {
    PlayerProfile& p = profile();
    if (p.slots == nullptr) p.readSaveFile();
    if (!occupied()) return;
    CActorBase* angler = CMS_BCreateProfile::currentAngler();
    if (std::strcmp(p.name.c_str(), gProfileSlotNames[slot]) == 0 && !station().needsReload) {
      enableActor(angler, true);
      return;
    }
    p.load(gProfileSlotNames[slot], 1);
    g_syncOpenGuard = 0;
    enableActor(angler, false);
    delay = CMS_BLoadDeleteProfile::kAnglerDelay;
    p.jobIsSave.store(0);
    station().needsReload = false;
  }

  // The difficulty's logo, a white square over the angler's head, in the
  // station's frame.
  void drawLogo(CActorBase* angler, float z) {
    CXform stationToWorld;
    station().getTransform(stationToWorld);
    CXform worldToStation;
    CXform::inverse(worldToStation, stationToWorld);
    CVector v;
    CXform::transformPoint(v, angler->getPosition(), worldToStation);
    const CBoundingBox& bounds = angler->getBounds();
    const float span = bounds.max.x - bounds.min.x;
    // The kit's logo template is "world\\kwdlogo_diff.tga", cached at set-up.
    CMini3D::selectTexture(&GenericTexturedUI::kitTemplates().logo, 0);
    drawQuad(v.x - span / 4, v.y + bounds.max.y, v.z, span / 2, span / 2, 0xFFFFFFFFu, true);
    (void)z;
  }
};

// Under the list, the game mode of the focused slot's profile once it has
// loaded: the list gives names only, and a player choosing a game could not
// tell an Arcade profile from an Orrinbrook one.
void CGamesWindow::draw(float px, float py, float z, float s) {
  Window::draw(px, py, z, s);
  if (open == 0 || fade < 1.0f) return;
  const auto* slot = root != nullptr ? dynamic_cast<const ProfileButton2*>(root->focused) : nullptr;
  if (slot == nullptr || !slot->occupied() || slot->waitingForJob || saveJobRunning()) return;
  const PlayerProfile& p = profile();
  if (std::strcmp(p.name.c_str(), gProfileSlotNames[slot->slot]) != 0) return;
  // The slots are laid out from the window's top edge.
  drawMenuNote(py + 0.5f * height * fade * s, z, fade * s, 6.4f, 1.0f,
               p.difficulty == 1 ? "Game mode: Orrinbrook" : "Game mode: Arcade");
}

class CYesNoButton : public GenericTexturedUI::Button {
 public:
  CYesNoButton(CUIElement* parentElement, float y, const char* text, bool yesAnswer)
      : Button(parentElement, 102.0f, y, text), yes(yesAnswer) {}
  void onPress() override {
    CMS_BLoadDeleteProfile& s = stationOf<CMS_BLoadDeleteProfile>(this);
    if (yes) s.deletePendingSlot();
    profile().readSaveFile();
    s.openWindow(s.gamesWindow);
    s.setFocus(s.confirmFocus);
  }
  bool yes;
};

class CConfirmWindow : public GenericTexturedUI::Window {
 public:
  explicit CConfirmWindow(CUIElement* parentElement) : Window(parentElement) {}
  void draw(float px, float py, float z, float s) override {
    Window::draw(px, py, z, s);
    if (s * fade < kMinDrawScale) return;
    const char* text = "Delete this Game?";
    drawText(-measureTextWidth(text, 0, 1) * s / 2, py - 0.5f * s, z, s, 0xFFFFFFFFu, text, 0, 1, 2);
  }
  void onCancel() override {
    CMS_BLoadDeleteProfile& s = stationOf<CMS_BLoadDeleteProfile>(this);
    s.openWindow(s.gamesWindow);
    s.setFocus(s.confirmFocus);
  }
};

}  // namespace

// ------------------------------------------------ CMS_BStart

CMS_BStart::CMS_BStart() : CMenuStation(menuStationKind("CMenuStation_Start")) {}
CMS_BStart::~CMS_BStart() = default;

bool CMS_BStart::setup(String& error, CStrList* warnings) {
  if (!CMenuStation::setup(error, warnings)) return false;
  fitBoundsToWindow();
  return true;
}

void CMS_BStart::registerClass() {
  setStartupEntityClassFactory(g_entityClass_CMenuStation_Start, makeStart);
  setStartupEntityClassSize(g_entityClass_CMenuStation_Start, sizeof(CMenuStation_Start));
}

// ------------------------------------------------ CMS_BProfiles

CMS_BProfiles::CMS_BProfiles() : CMenuStation(menuStationKind("CMenuStation_Profiles")) {}
CMS_BProfiles::~CMS_BProfiles() = default;

bool CMS_BProfiles::setup(String& error, CStrList* warnings) {
  if (!CMenuStation::setup(error, warnings)) return false;
  if (!GenericTexturedUI::cacheKitResources(&error)) return false;
  optionsWindow = new CProfileOptionsWindow(root);
  newGameButton = new CProfileOptionsButton(optionsWindow, -22.0f, "New Game", 0);
  loadGameButton = new CProfileOptionsButton(optionsWindow, 38.0f, "Load Game", 1);
  deleteButton = new CProfileOptionsButton(optionsWindow, 98.0f, "Delete Saved Game", 2);
  quitButton = new CProfileOptionsButton(optionsWindow, 158.0f, "Quit", kQuitOption);
  optionsWindow->loadResources();
  setCurrentWindow(optionsWindow);
  setFocus(newGameButton);
  fitBoundsToWindow();
  return true;
}

void CMS_BProfiles::activateStation() {
  gContinueWithoutSaving = 0;
  active = 1;
  if (currentWindow != nullptr) currentWindow->open = 1;
  menuGameHooks().setMenuButtonHint(0, 1, kHintsBoth, 0, nullptr);
  placeRelativeToCameraPoint(0.0f, -2.0f, 12.0f);
  // The first menu of the start tells of a damaged profile file at once,
  // not only when the player opens Load Game; the choices follow it.
  PlayerProfile& p = profile();
  if (p.slots == nullptr && !saveJobRunning()) {
    const uint8_t guard = g_syncOpenGuard;
    g_syncOpenGuard = 0;
    p.readSaveFile();
    g_syncOpenGuard = guard;
  }
  if (p.saveDamageTold == 0 && showDamagedSaveWarning(optionsWindow)) p.saveDamageTold = 1;
}

CMS_BLoadDeleteProfile* CMS_BProfiles::loadDeleteStation() const {
  CActorBase* path = getResolved(kLoadDeleteHandle);
  auto* menuPath = path != nullptr ? static_cast<CMenuCameraPath*>(
                                         entityDynamicCast(path, CMenuCameraPath::s_classType.getNameHash()))
                                   : nullptr;
  CMenuActor* target = menuPath != nullptr ? menuPath->getTarget() : nullptr;
  return dynamic_cast<CMS_BLoadDeleteProfile*>(target);
}

void CMS_BProfiles::choose(int32_t option) {
  if (option == kQuitOption) {
    askToQuit(optionsWindow, quitButton);
    return;
  }
  if (option == 0) {
    sendHeroAlong(kCreateHandle);
    return;
  }
  CMS_BLoadDeleteProfile* station = loadDeleteStation();
  if (station == nullptr) return;
  const bool ready = option == 1 ? station->prepareLoad() : station->prepareDelete();
  if (ready) sendHeroAlong(kLoadDeleteHandle);
}

void CMS_BProfiles::registerClass() {
  setStartupEntityClassFactory(g_entityClass_CMenuStation_Profiles, makeProfiles);
  setStartupEntityClassSize(g_entityClass_CMenuStation_Profiles, sizeof(CMenuStation_Profiles));
}

// ------------------------------------------------ CMS_BLoadDeleteProfile

CMS_BLoadDeleteProfile::CMS_BLoadDeleteProfile()
    : CMenuStation(menuStationKind("CMenuStation_LoadDeleteProfile")) {}

CMS_BLoadDeleteProfile::~CMS_BLoadDeleteProfile() {
  if (g_asking == this) g_asking = nullptr;
}

bool CMS_BLoadDeleteProfile::setup(String& error, CStrList* warnings) {
  // A progress save may still run from the level before: the table is its
  // until it ends.
  profile().clearSlotTable();
  if (!CMenuStation::setup(error, warnings)) return false;
  mode = eModeNone;
  gamesWindow = new CGamesWindow(root);
  if (!loadMenuFonts(&error)) return false;
  if (!cacheNamed("ui\\kwd_menuButton.tga", error)) return false;
  // Kit elements copy the kit's templates when built: cache it first.
  if (!cacheNamed("menu\\statistics.tga", error)) return false;
  if (!GenericTexturedUI::cacheKitResources(&error)) return false;
  for (int32_t i = 0; i < kProfileSlots; ++i) slotButtons[i] = new ProfileButton2(gamesWindow, i);
  confirmWindow = new CConfirmWindow(root);
  confirmYesButton = new CYesNoButton(confirmWindow, 2.0f, "Yes", true);
  new CYesNoButton(confirmWindow, 62.0f, "No", false);
  setCurrentWindow(gamesWindow);
  setFocus(slotButtons[0]);
  confirmFocus = slotButtons[0];
  fitBoundsToWindow();
  return true;
}

void CMS_BLoadDeleteProfile::activateStation() {
  CMenuStation::activateStation();
  if (currentWindow != nullptr) currentWindow->fade = 1.0f;
  // A load disables the list as the hero leaves for the main menu; a player
  // who comes back (Escape from the main menu, Load Game again) must find it
  // taking keys, clicks and the pad again.
  if (gamesWindow != nullptr) gamesWindow->enable();
  needsReload = true;
  CActorBase* angler = CMS_BCreateProfile::currentAngler();
  if (angler != nullptr) {
    const uint8_t guard = g_syncOpenGuard;
    g_syncOpenGuard = 0;
    if (!saveJobRunning()) profile().readSaveFile();
    g_syncOpenGuard = guard;
    enableActor(angler, false);
    m_anglerPosition = angler->getPosition();
    m_anglerAngles = angler->getOrient();
    m_anglerMoved = true;
    CXform frame;
    getTransform(frame);
    CVector facing;
    frame.rotateVector(facing, CVector(0.0f, 0.0f, 1.0f));
    const CVector at(getPosition().x + 5.0f * -facing.z, 1.6f, getPosition().z + 5.0f * facing.x);
    CEulerAngles angles = getOrient();
    angles.y -= 3.6415927f;
    angler->warpToEuler(at, angles);
  }
  if (root != nullptr && root->focused != nullptr) root->focused->select();
}

void CMS_BLoadDeleteProfile::deactivateStation() {
  for (CUIElement* button : slotButtons) {
    if (auto* slot = dynamic_cast<ProfileButton2*>(button)) slot->pressWaiting = false;
  }
  CActorBase* angler = CMS_BCreateProfile::currentAngler();
  enableActor(angler, false);
  if (angler != nullptr && m_anglerMoved) angler->warpToEuler(m_anglerPosition, m_anglerAngles);
  CMenuStation::deactivateStation();
}

void CMS_BLoadDeleteProfile::process(float frameTime) {
  CMenuStation::process(frameTime);
  if (!isActive()) return;
  auto* slot = root != nullptr ? dynamic_cast<ProfileButton2*>(root->focused) : nullptr;
  const bool occupied = slot != nullptr && slot->occupied();
  const bool saving = profile().saving.load() != 0;
  CActorBase* angler = CMS_BCreateProfile::currentAngler();
  if (!occupied || saving) {
    enableActor(angler, false);
    // A save (the player's progress is saved at any moment) hides him only
    // while it runs.
    m_anglerHiddenForSave = occupied && saving;
  } else if (m_anglerHiddenForSave) {
    m_anglerHiddenForSave = false;
    // Once dressed: a slot still counting down dresses and shows him itself.
    if (slot->delay < 0) enableActor(angler, true);
  }
  if (slot != nullptr) slot->carryOutWaitingPress();
}

bool CMS_BLoadDeleteProfile::prepare(int32_t newMode) {
  PlayerProfile& p = profile();
  // The file is read afresh below: while a save writes it, it lacks what
  // the save placed in the buffer.
  if (p.jobRunning()) return false;
  std::free(p.slots);
  p.slots = nullptr;
  p.readSaveFile();
  bool any = false;
  for (uint8_t vacant : gProfileSlotVacant) any = any || vacant == 0;
  // A damaged file is told as such, not as an empty one; the characters
  // that could still be read are listed behind the message.
  if (showDamagedSaveWarning(nullptr)) {
    p.saveDamageTold = 1;
    if (!any) return false;
  } else if (!any) {
    g_modalDialog.show(CModalDialog::eMessage, nullptr, "Warning", "No characters found. Click to continue.",
                       nullptr, nullptr, 1, 0, 1);
    return false;
  }
  mode = newMode;
  if (auto* window = dynamic_cast<GenericTexturedUI::Window*>(currentWindow)) {
    window->setTitle(newMode == eModeLoad ? "Load Game" : "Delete Game");
  }
  return true;
}

bool CMS_BLoadDeleteProfile::prepareLoad() { return prepare(eModeLoad); }
bool CMS_BLoadDeleteProfile::prepareDelete() { return prepare(eModeDelete); }

void CMS_BLoadDeleteProfile::deletePendingSlot() {
  if (profile().deleteSlot(s_pendingSlot)) {
    enableActor(CMS_BCreateProfile::currentAngler(), false);
    showFrontEndMessage("Game deleted", 3.0f, eFrontEndSlotBottomCenter);
  } else {
    showFrontEndMessage("Game could not be deleted", 3.0f, eFrontEndSlotBottomCenter);
  }
}

void CMS_BLoadDeleteProfile::registerClass() {
  setStartupEntityClassFactory(g_entityClass_CMenuStation_LoadDeleteProfile, makeLoadDelete);
  setStartupEntityClassSize(g_entityClass_CMenuStation_LoadDeleteProfile, sizeof(CMenuStation_LoadDeleteProfile));
}
