/*
 * Settles the graphics card, resolution and detail settings at start-up and passes them on to the
 * card source and the global screen sizes. runVideoOptionsDialog decides whether the dialog
 * appears; onInitDialog then lists the cards, fillResolutionList lists the sizes for the current
 * board, and onOK copies the controls back into the options. The dialog works on the caller's
 * SVideoOptions by reference, so a board picked in the list is stored at once, even if Cancel
 * follows. The settings file is read and written through one table of keys.
 */
#include "platform/video_options.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/text/ini_file.h"
#include "platform/main_window.h"

uint8_t g_toolQuietMode = 0;

namespace {

// Resource 101 in pixels (306 by 161 dialog units of an 8-point font).
const SDialogItemTemplate kVideoItems[] = {
    {-1, eDialogItem_Label, "3D Card", 10, 8, 240, 16, 0},
    {kVideoCardList, eDialogItem_ComboBox, "", 10, 26, 240, 24, 0},
    {-1, eDialogItem_Label, "Full Screen Resolution", 10, 62, 240, 16, 0},
    {kVideoResolutionList, eDialogItem_ComboBox, "", 10, 80, 240, 24, 0},
    {-1, eDialogItem_GroupBox, "Texture Detail", 262, 8, 188, 78, 0},
    {kVideoTextureHigh, eDialogItem_Radio, "High (looks good)", 272, 30, 172, 20, 1},
    {kVideoTextureLow, eDialogItem_Radio, "Low (saves memory)", 272, 56, 172, 20, 1},
    {-1, eDialogItem_GroupBox, "Shadow Map resolution", 262, 96, 188, 92, 0},
    {kVideoShadowNormal, eDialogItem_Radio, "Normal (looks good)", 272, 118, 172, 20, 2},
    {kVideoShadowHideous, eDialogItem_Radio, "Hideous (saves LOTS of memory)", 272, 144, 172, 20, 2},
    {kVideoSkipBox, eDialogItem_CheckBox,
     "Skip this dialog next time\n(Hold shift at startup to access.)", 10, 120, 240, 36, 0},
    {kDialogIdOk, eDialogItem_Button, "OK", 262, 222, 88, 28, 0},
    {kDialogIdCancel, eDialogItem_Button, "Cancel", 362, 222, 88, 28, 0},
};

// The item count is computed from the array, so a row can be added or removed without touching a
// number here.
const SDialogTemplate kVideoTemplate = {kVideoDialogResource, "Demo Options", 459, 262, kVideoItems,
                                        static_cast<int32_t>(sizeof kVideoItems / sizeof kVideoItems[0])};

}  // namespace

const SDialogTemplate& getVideoOptionsTemplate() { return kVideoTemplate; }

bool CVideoOptionsDlg::onInitDialog() {
  CDialog::onInitDialog();
  m_okButton.attach(*this, kDialogIdOk);
  addLocalControlItem(&m_okButton);
  m_cardList.attach(*this, kVideoCardList);
  addLocalControlItem(&m_cardList);
  m_cardList.setToolTip("The video card used for 3D graphics display.");
  m_resolutionList.attach(*this, kVideoResolutionList);
  addLocalControlItem(&m_resolutionList);
  m_resolutionList.setToolTip("The resolution to display at.");
  m_skipBox.attach(*this, kVideoSkipBox);
  addLocalControlItem(&m_skipBox);
  m_skipBox.setToolTip("If checked, this dialog will no longer appear.");
  // While the box is hidden it stays unchecked, so onOK stores showDialog as 1.
  m_skipBox.show(false);

  m_cardList.clear();
  char error[kRendererErrorSize] = {};
  m_cardCount = 0;
  if (m_source.enumerateCards(m_cards, &m_cardCount, error)) {
    // Keeps later indexing inside m_cards, which has room for kMaxDisplayCards entries.
    if (m_cardCount > kMaxDisplayCards) m_cardCount = kMaxDisplayCards;
    // Names go in by array order, so a list index is also a board number; onSelChange and onOK
    // store the selection directly as currentBoard.
    for (int32_t i = 0; i < m_cardCount; ++i) m_cardList.addString(m_cards[i].displayName);
    if (m_cardCount > 0) {
      m_cardList.enable(true);
      // A stored board can outlive its card: with two cards present, a saved 5 falls back to 0.
      if (m_options.currentBoard < 0 || m_options.currentBoard >= m_cardCount) m_options.currentBoard = 0;
      m_cardList.setCurSel(m_options.currentBoard);
    } else {
      m_cardList.addString("No 3D cards found");
      m_cardList.setCurSel(0);
      m_cardList.enable(false);
      // With OK disabled, the placeholder's index 0 cannot be stored as a board.
      m_okButton.enable(false);
    }
  } else {
    // A failing source may already have written a count. Zero makes fillResolutionList stop before
    // it reads m_cards.
    m_cardCount = 0;
    // The prefix "ERROR: " takes 7 characters, so 8 extra bytes hold it together with a full error
    // text and its terminator.
    char text[kRendererErrorSize + 8];
    snprintf(text, sizeof text, "ERROR: %s", error);
    m_cardList.addString(text);
    m_cardList.setCurSel(0);
    m_cardList.enable(false);
    m_okButton.enable(false);
  }

  // Needs currentBoard and m_cardCount in their final state, so it follows the enumeration.
  fillResolutionList();
  checkDlgButton(m_options.textureDetail != 0 ? kVideoTextureHigh : kVideoTextureLow, true);
  checkDlgButton(m_options.normalShadowMaps != 0 ? kVideoShadowNormal : kVideoShadowHideous, true);
  return true;
}

// Offers modes of at least 640 x 480 whose shape is close to the monitor's, and selects the best
// match. On a 1920 x 1080 monitor (1.778), 1920 x 1200 (1.6) differs by 0.178 and stays, while
// 1024 x 768 (1.333) differs by 0.444 and is dropped. With no valid board the list is left empty.
void CVideoOptionsDlg::fillResolutionList() {
  m_resolutionList.clear();
  const int32_t board = m_options.currentBoard;
  if (board < 0 || board >= m_cardCount) return;
  const SDisplayCardInfo& card = m_cards[board];
  // An unknown monitor height gives aspect 0, which switches the shape test off and avoids
  // dividing by zero.
  const float aspect = card.monitorHeight != 0
                           ? static_cast<float>(card.monitorWidth) / static_cast<float>(card.monitorHeight)
                           : 0.0f;
  int32_t preferred = -1;
  bool recommendedSeen = false;
  const int32_t modeCount = card.modeCount < 32 ? card.modeCount : 32;
  for (int32_t i = 0; i < modeCount; ++i) {
    const int32_t width = card.modes[i][0];
    const int32_t height = card.modes[i][1];
    if (width < 640 || height < 480) continue;
    const bool alwaysOffered = (width == 640 && height == 480) || (width == 800 && height == 600);
    if (!alwaysOffered && aspect != 0.0f &&
        std::fabs(static_cast<float>(width) / static_cast<float>(height) - aspect) > 0.2f) {
      continue;
    }
    const bool recommended = width == card.monitorWidth && height == card.monitorHeight;
    char text[64];
    // onOK reads the size back out of this text, so both forms must begin with "%d x %d".
    snprintf(text, sizeof text, recommended ? "%d x %d (Recommended)" : "%d x %d", width, height);
    const int32_t index = m_resolutionList.addString(text);
    // If the monitor's size is listed more than once, the first entry is the default.
    if (recommended && !recommendedSeen) {
      recommendedSeen = true;
      if (preferred < 0) preferred = index;
    }
    // The size already in the options beats the recommended one, wherever it comes in the list.
    // The index is the one addString returned, because skipped modes make it differ from i.
    if (width == m_options.gameWidth && height == m_options.gameHeight) preferred = index;
  }
  m_resolutionList.setCurSel(preferred >= 0 ? preferred : 0);
}

bool CVideoOptionsDlg::onSelChange(int32_t id) {
  if (id == kVideoCardList) {
    // The board is stored first because fillResolutionList takes it from the options, not from the
    // list.
    m_options.currentBoard = m_cardList.getCurSel();
    fillResolutionList();
  }
  return CDialog::onSelChange(id);
}

bool CVideoOptionsDlg::onOK() {
  m_options.currentBoard = m_cardList.getCurSel();
  char text[256];
  m_resolutionList.getItemText(m_resolutionList.getCurSel(), text, sizeof text);
  int width, height;
  // Scanning stops after the second number, so "1280 x 1024 (Recommended)" gives 1280 and 1024.
  // Text without two numbers leaves the stored size as it was.
  if (sscanf(text, "%d x %d", &width, &height) == 2) {
    m_options.gameWidth = width;
    m_options.gameHeight = height;
  }
  m_options.textureDetail = isDlgButtonChecked(kVideoTextureHigh) ? 1 : 0;
  m_options.normalShadowMaps = isDlgButtonChecked(kVideoShadowNormal) ? 1 : 0;
  m_options.showDialog = m_skipBox.isChecked() ? 0 : 1;
  return CDialog::onOK();
}

namespace {

// Ties a key name to the member it fills, so that reading and writing share one list and cannot
// drift apart.
struct SVideoKey {
  const char* key;
  int32_t SVideoOptions::*field;
};
constexpr SVideoKey kVideoKeys[] = {
    {"currentBoard", &SVideoOptions::currentBoard},
    {"gamePIXX", &SVideoOptions::gameWidth},
    {"gamePIXY", &SVideoOptions::gameHeight},
    {"textureDetail", &SVideoOptions::textureDetail},
    // Not a key of the original options: here Shift before the first window
    // is unreliable, so the settings can ask for the dialog instead.
    {"showDialog", &SVideoOptions::showDialog},
};

}  // namespace

void readVideoOptions(SVideoOptions& options, const char* file) {
  CIniFile ini(file, "Graphics");
  for (const SVideoKey& key : kVideoKeys) ini.getInt(key.key, &(options.*key.field));
}

bool writeVideoOptions(const SVideoOptions& options, const char* file) {
  constexpr int32_t kKeys = static_cast<int32_t>(sizeof kVideoKeys / sizeof kVideoKeys[0]);
  // The settings hold pointers into these buffers, so the buffers must last until iniWriteStrings
  // returns. The longest value, -2147483648, needs 12 bytes with its terminator.
  char values[kKeys][16];
  SIniSetting settings[kKeys];
  for (int32_t i = 0; i < kKeys; ++i) {
    snprintf(values[i], sizeof values[i], "%d", options.*kVideoKeys[i].field);
    settings[i] = {"Graphics", kVideoKeys[i].key, values[i]};
  }
  return iniWriteStrings(settings, kKeys, file);
}

bool runVideoOptionsDialog(SVideoOptions& options, IVideoCardSource& cards, IDialogHost& host,
                           bool shiftHeld) {
  if (shiftHeld) options.showDialog = 1;
  // Quiet mode is tested after Shift and wins over it; it also clears the request in the options.
  if (g_toolQuietMode != 0) {
    options.showDialog = 0;
  } else if (options.showDialog != 0) {
    CVideoOptionsDlg dialog(options, cards);
    if (dialog.doModal(getVideoOptionsTemplate(), host) == kDialogIdCancel) return false;
  }
  // Reached with or without the dialog, so stored settings take effect on a silent start too.
  // Cancel has returned by now and leaves the card source and screen sizes untouched.
  cards.selectBoard(options.currentBoard);
  resizableWidth = screenWidth = options.gameWidth;
  resizableHeight = screenHeight = options.gameHeight;
  return true;
}
