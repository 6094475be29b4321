/*
 * Ties the pause menu's option items and tip screens to the stored settings and to g_inGameMenu.
 * OptionsWindow::select loads the settings into its four items, and each item's processInput then
 * handles the input and writes its value back, so there is no separate apply step. In the tips, a
 * category button fills the one shared text window, hides the category window and moves the focus.
 * The tips windows' onCancel methods undo this one step at a time through the pointers in
 * g_inGameMenu, so the menu's root must exist while they take input.
 */
#include "ui/in_game_options.h"

#include "platform/message_list.h"
#include "ui/in_game_menu.h"
#include "ui/options_values.h"
#include "ui/pause_window.h"
#include "ui/ui_element.h"

namespace InGameOptions {

namespace {

// The option items stand right of the button grid.
constexpr float kItemX = InGameUI::kGridX + 112.0f;
constexpr float kSliderWidth = 388.0f;
constexpr float kSliderHeight = 8.0f;
constexpr float kSliderBarOffset = 5.0f;

}  // namespace

// The constructor sets no range or starting value; OptionsWindow::select supplies both.
UIMusicSlider::UIMusicSlider(CUIElement* parent)
    : CUISlider(parent, kItemX, InGameUI::gridRow(7), kSliderWidth, kSliderHeight, kSliderBarOffset,
                "Music Volume") {}

// The base class runs first so that the value written already includes this pass's input. The
// write happens on every pass, moved or not, so the stored volume must be in the slider before its
// first pass or it is overwritten.
void UIMusicSlider::processInput() {
  CUISlider::processInput();
  writeMusicVolume(value);
}

UISoundSlider::UISoundSlider(CUIElement* parent)
    : CUISlider(parent, kItemX, InGameUI::gridRow(8), kSliderWidth, kSliderHeight, kSliderBarOffset,
                "Sound Volume") {}

void UISoundSlider::processInput() {
  CUISlider::processInput();
  writeSoundVolume(value);
}

UIBrightnessSlider::UIBrightnessSlider(CUIElement* parent)
    : CUISlider(parent, kItemX, InGameUI::gridRow(9), kSliderWidth, kSliderHeight, kSliderBarOffset,
                "Brightness") {}

void UIBrightnessSlider::processInput() {
  CUISlider::processInput();
  writeBrightness(value);
}

UIInvertAim::UIInvertAim(CUIElement* parent) : CUIOnOffOption(parent, kItemX, InGameUI::gridRow(10), "Invert Aim") {}

void UIInvertAim::processInput() {
  CUIOnOffOption::processInput();
  // Zero is Off and any other value is On.
  writeInvertAim(value != 0);
}

OptionsWindow::OptionsWindow(CUIElement* parent) : GenericTexturedUI::BlankWindow(parent) {
  setTitle("Options");
  musicSlider = new UIMusicSlider(this);
  soundSlider = new UISoundSlider(this);
  brightnessSlider = new UIBrightnessSlider(this);
  invertAim = new UIInvertAim(this);
}

// Reads all settings at once, then sets range and value together for each slider, which would
// otherwise write stale values back on its next input pass.
void OptionsWindow::select() {
  const SOptionValues values = readOptionValues();
  musicSlider->setRange(0.0f, kOptionVolumeMax, values.musicVolume);
  soundSlider->setRange(0.0f, kOptionVolumeMax, values.soundVolume);
  brightnessSlider->setRange(0.0f, kOptionBrightnessMax, values.brightness);
  invertAim->setValue(values.invertAim);
  selected = 1;
}

void OptionsWindow::onCancel() { g_inGameMenu.returnToMainWindow(); }

}  // namespace InGameOptions

namespace InGameUI {

namespace {

// Entry i holds category i, because the window's constructor indexes this table by position while
// the button's onPress searches it by category. A new entry also needs its place in kLabels and
// kOrder.
const STipCategory kTipCategories[kTipCategoryCount] = {
    {0, "Casting", "Fish Tips Casting"},
    {1, "Reeling", "Fish Tips Reeling And Fish Fighting"},
    {2, "Line Tension", "Fish Tips Line Tension"},
    {3, "Rods", "Fish Tips Equipment Rods"},
    {4, "Reels", "Fish Tips Equipment Reels"},
    {5, "Baits", "Fish Tips Equipment Baits"},
    {6, "Finding Fish", "Fish Tips Finding Fish"},
};

constexpr float kCategoryLabelScale = 0.9f;
constexpr int32_t kTipsTextSpacing = 2;

}  // namespace

// The index must be 0 to 6.
const STipCategory& tipCategory(int32_t index) { return kTipCategories[index]; }

FishingTipsCategoryWindow::FishingTipsCategoryWindow(CUIElement* parent) : GenericTexturedUI::Window(parent) {
  setTitle("Fishing Tips");
  // A button for every tip the message list holds: where the fish are, how
  // to cast, reel and watch the line are what a new player looks for first.
  static const char* const kLabels[kTipCategoryCount] = {"Casting",          "Reeling",          "Line Tension",
                                                         "Equipment: Rods",  "Equipment: Reels", "Equipment: Baits",
                                                         "Finding Fish"};
  // Maps a grid row to a table entry: row 0 takes entry 6, "Finding Fish", and row 1 takes entry
  // 0, "Casting". kLabels is indexed by entry, not by row.
  static const int32_t kOrder[kTipCategoryCount] = {6, 0, 1, 2, 3, 4, 5};
  for (int32_t row = 0; row < kTipCategoryCount; ++row) {
    const int32_t i = kOrder[row];
    auto* button = new FishingTipsCategoryButton(this, kGridX, gridRow(row), kTipCategories[i].category, kLabels[i]);
    // The button in the top row, whatever its category, is the one the menu remembers as first.
    if (row == 0) g_inGameMenu.firstTipsCategoryButton = button;
  }
}

void FishingTipsCategoryWindow::onCancel() {
  InGameMenu& menu = g_inGameMenu;
  open = 0;
  if (menu.pauseWindow != nullptr) menu.pauseWindow->open = 1;
  menu.root->setFocus(menu.fishingTipsButton);
}

FishingTipsCategoryButton::FishingTipsCategoryButton(CUIElement* parent, float x, float y, int32_t tipCategory,
                                                     const char* text)
    : GenericTexturedUI::Button(parent, x, y, text), category(tipCategory) {
  labelScale = kCategoryLabelScale;
}

void FishingTipsCategoryButton::onPress() {
  InGameMenu& menu = g_inGameMenu;
  FishingTipsTextWindow* textWindow = menu.tipsTextWindow;
  if (textWindow == nullptr) return;
  if (menu.tipsCategoryWindow != nullptr) menu.tipsCategoryWindow->open = 0;
  textWindow->setTitle("Tips");
  // The category is matched by value: 3 sets the text for "Fish Tips Equipment Rods" and replaces
  // the title "Tips" with "Rods".
  for (const STipCategory& tip : kTipCategories) {
    if (tip.category != category) continue;
    textWindow->setText(getMessage(tip.messageKey));
    textWindow->setTitle(tip.title);
  }
  // Remembered so that cancelling the text puts the focus back on this same button.
  textWindow->openedBy = this;
  textWindow->open = 1;
  menu.root->setFocus(textWindow);
}

FishingTipsTextWindow::FishingTipsTextWindow(CUIElement* parent)
    : GenericTexturedUI::TextWindow(parent, kTipsTextSpacing) {}

void FishingTipsTextWindow::onCancel() {
  InGameMenu& menu = g_inGameMenu;
  open = 0;
  if (menu.tipsCategoryWindow != nullptr) menu.tipsCategoryWindow->open = 1;
  if (openedBy != nullptr) menu.root->setFocus(openedBy);
  // Dropped once used, so the pointer does not outlive this visit; the next button press sets it
  // again.
  openedBy = nullptr;
}

}  // namespace InGameUI
