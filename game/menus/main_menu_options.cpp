/*
 * Provides two options screens for the main menu, both of which leave saving until the player
 * backs out. The first extends the in-game options window: its controls raise a shared changed
 * flag, and Cancel turns that into a pending save on the station. The second is a list of text
 * rows with its own working values, which it writes out after each adjustment and mirrors to its
 * sliders. It reports back to its owner through callbacks for leaving and for the credits.
 */
#include "menus/main_menu_options.h"

#include <algorithm>
#include <cstdio>

#include "core/game.h"
#include "core/profile.h"
#include "menus/main_menu_station.h"
#include "platform/rumble.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"
#include "ui/option_items.h"
#include "ui/options_values.h"

namespace OptionsUI {
namespace {

// The casts are not checked at run time, so this may only be used on elements whose owner is the
// main menu station.
CMS_BMainMenu& stationOf(const CUIElement* element) {
  return *static_cast<CMS_BMainMenu*>(static_cast<CMenuActor*>(element->owner));
}

}  // namespace

// The base constructor runs first and creates musicSlider, which is why the station can be pointed
// at it here.
OptionsWindow::OptionsWindow(CUIElement* parent, CMS_BMainMenu& station) : InGameOptions::OptionsWindow(parent) {
  creditsButton = new CreditsButton(this, 38.0f, 638.0f);
  station.firstOptionsItem = musicSlider;
  station.creditsButton = creditsButton;
}

void OptionsWindow::select() {
  InGameOptions::OptionsWindow::select();
  musicSlider->setChangedFlag(&changed);
  soundSlider->setChangedFlag(&changed);
  brightnessSlider->setChangedFlag(&changed);
  invertAim->setChangedFlag(&changed);
  // Cleared after the base's select and the hookup, so that only later edits count. Otherwise, a
  // flag left from an earlier visit would cause a save on Cancel with nothing changed.
  changed = 0;
  selected = 1;
}

void OptionsWindow::onCancel() {
  CMS_BMainMenu& station = stationOf(this);
  // The save is only flagged here and left to the station, with its input held back for
  // kSaveDelay. An untouched window goes back without either.
  if (changed != 0) {
    station.savePending = 1;
    station.inputDelay = kSaveDelay;
  }
  station.showMainWindow(station.optionsButton);
}

CreditsButton::CreditsButton(CUIElement* parent, float x, float y) : Button(parent, x, y, "Credits") {}

void CreditsButton::onPress() {
  CMS_BMainMenu& station = stationOf(this);
  if (station.creditsWindow == nullptr) return;
  station.openWindow(station.creditsWindow);
  station.setFocus(station.creditsWindow);
  station.creditsWindow->select();
}

}  // namespace OptionsUI

// ------------------------------------------------------------ list-style window

COptionsWindow::COptionsWindow(CUIElement* parent, const STextureRef& look, CMenuCallback* callbackOwner)
    : CUITexturedWindow(parent), owner(callbackOwner) {
  width = 16.0f;
  height = 16.0f;
  background = look;
  const SOptionValues values = readOptionValues();
  sound = values.soundVolume;
  music = values.musicVolume;
  // Brightness is kept as a fraction of its maximum so that one step size and one 0 to 1 clamp
  // serve every adjustable level; apply multiplies it back.
  brightness = values.brightness / kOptionBrightnessMax;
  invertLook = values.invertAim ? 1 : 0;
}

void COptionsWindow::buildItems() {
  const SOptionValues values = readOptionValues();
  musicSlider = new CUISlider(this, 160.0f, 402.0f, 388.0f, 8.0f, 5.0f, "Music Volume");
  musicSlider->setRange(0.0f, kOptionVolumeMax, values.musicVolume);
  musicSlider->setValue(0.5f);
  soundSlider = new CUISlider(this, 160.0f, 372.0f, 388.0f, 8.0f, 5.0f, "Sound Volume");
  soundSlider->setRange(0.0f, kOptionVolumeMax, values.soundVolume);
  soundSlider->setValue(0.5f);
  brightnessSlider = new CUISlider(this, 160.0f, 428.0f, 388.0f, 8.0f, 5.0f, "Brightness");
  // The slider takes brightness in its full range, unlike the window's own field, which holds a
  // fraction.
  brightnessSlider->setRange(0.0f, kOptionBrightnessMax, values.brightness);
  new OptionsUI::ListCreditsButton(this, 168.0f, 588.0f);
  new OptionsUI::SelectDeviceButton(this, 168.0f, 620.0f);
}

// Credits is the default case, so a row number outside the enum also reads as Credits. Text longer
// than size is cut off.
void COptionsWindow::rowText(int32_t which, char* out, int32_t size) const {
  switch (which) {
    case eRowSound:
      std::snprintf(out, static_cast<size_t>(size), "Sound Volume");
      break;
    case eRowMusic:
      std::snprintf(out, static_cast<size_t>(size), "Music Volume");
      break;
    case eRowBrightness:
      std::snprintf(out, static_cast<size_t>(size), "Brightness");
      break;
    case eRowInvertLook:
      std::snprintf(out, static_cast<size_t>(size), "Invert Look: %s", invertLook != 0 ? "Yes" : "No");
      break;
    case eRowVibration:
      std::snprintf(out, static_cast<size_t>(size), "Vibration: %s", vibration != 0 ? "Yes" : "No");
      break;
    default:
      std::snprintf(out, static_cast<size_t>(size), "Credits");
      break;
  }
}

void COptionsWindow::draw(float x, float y, float z, float alpha) {
  const float s = fade * alpha;
  // Fade and alpha together act as a scale for the text, and below the minimum nothing is drawn at
  // all.
  if (s < kMinDrawScale) return;
  CUITexturedWindow::draw(x, y, z, alpha);
  drawText(x - 2.0f * s, y + 5.0f * s, z, 1.5f * s, kOtherColour, "Options", 0, 0, 2);
  char text[64];
  for (int32_t i = 0; i < eRowCount; ++i) {
    rowText(i, text, sizeof(text));
    // Rows lie one scaled unit apart going down: at s = 1, row 0 is 3 above y and row 4 is 1 below
    // it.
    drawText(x - 5.0f * s, y + (3.0f - 1.0f * static_cast<float>(i)) * s, z, s, i == row ? kCurrentColour : kOtherColour,
             text, 0, 1, 2);
  }
}

// Writes every value listed here, whichever row changed, then moves the sliders to match. The
// sliders exist only after buildItems, hence the null checks. Setting applied is what makes a
// later Cancel save.
void COptionsWindow::apply() {
  writeSoundVolume(sound);
  writeMusicVolume(music);
  writeBrightness(brightness * kOptionBrightnessMax);
  writeInvertAim(invertLook != 0);
  if (soundSlider != nullptr) soundSlider->setNormalized(sound);
  if (musicSlider != nullptr) musicSlider->setNormalized(music);
  if (brightnessSlider != nullptr) brightnessSlider->setNormalized(brightness);
  applied = 1;
}

void COptionsWindow::processInput() {
  // Cancel is handled first and returns, so other keys pressed in the same frame change nothing.
  if (isMenuCancelPressed(controlMap)) {
    if (applied != 0) {
      if (CGame* game = getGame()) game->writeOptionsInPlay();
      PlayerProfile::requestSave(0);
    }
    if (owner != nullptr) owner->returnToMainWindow();
    return;
  }
  // The selection stops at both ends instead of wrapping.
  if (isMenuUpPressed(controlMap)) row = std::max(0, row - 1);
  if (isMenuDownPressed(controlMap)) row = std::min(eRowCount - 1, row + 1);
  const bool left = isMenuLeftPressed(controlMap);
  const bool right = isMenuRightPressed(controlMap);
  if (left || right) {
    // Right wins if both directions are pressed in one frame.
    const float step = right ? kStep : -kStep;
    switch (row) {
      case eRowSound:
        // At 1.0 another press to the right leaves the value alone, yet apply still runs and
        // Cancel will then save.
        sound = std::clamp(sound + step, 0.0f, 1.0f);
        break;
      case eRowMusic:
        music = std::clamp(music + step, 0.0f, 1.0f);
        break;
      case eRowBrightness:
        brightness = std::clamp(brightness + step, 0.0f, 1.0f);
        break;
      case eRowInvertLook:
        // The direction sets the answer rather than toggling it: right is Yes, left is No.
        invertLook = right ? 1 : 0;
        break;
      case eRowVibration:
        // Tested before vibration is assigned, so the sample rumble plays only on the change from
        // No to Yes.
        if (right && vibration == 0) startRumble(0, 0.5f, 0.5f, 0.25f);
        vibration = right ? 1 : 0;
        break;
      default:
        break;
    }
    // Credits has no value, so left and right there must not mark anything as applied.
    if (row != eRowCredits) apply();
  }
  // This sees the row after any move above, so Down and OK in the same frame act on the row just
  // reached.
  if (row == eRowCredits && isMenuOkPressed(controlMap) && owner != nullptr) owner->showCredits();
}
