#pragma once

// The start-up video options dialog: graphics card, full-screen resolution,
// texture detail and shadow-map resolution. Shown before the main window
// exists when Shift is held at start-up (or the options ask for it); Cancel
// ends the program. The cards and their modes come from a card source that
// the game connects to the renderer's adapter list.

#include <cstdint>

#include "platform/dialog.h"
#include "platform/renderer_table.h"

/// The settings the dialog reads and writes (the [Graphics] options).
struct SVideoOptions {
  int32_t currentBoard = 0;       ///< "currentBoard"
  int32_t gameWidth = 640;        ///< "gamePIXX"
  int32_t gameHeight = 480;       ///< "gamePIXY"
  int32_t textureDetail = 1;      ///< "textureDetail": 1 high, 0 low
  int32_t normalShadowMaps = 1;   ///< 1 normal, 0 reduced
  int32_t showDialog = 0;         ///< 1: show the dialog at start-up
};

/// Where the cards come from. The game starts the renderer, enumerates and
/// shuts it down again inside enumerateCards.
class IVideoCardSource {
 public:
  virtual ~IVideoCardSource() = default;
  /// Fills up to kMaxDisplayCards cards and answers their number; false with
  /// the renderer's error text (kRendererErrorSize) when it cannot start.
  virtual bool enumerateCards(SDisplayCardInfo* cards, int32_t* count, char* error) = 0;
  /// Hands the chosen card to the renderer.
  virtual void selectBoard(int32_t board) = 0;
};

/// Suppresses the tool interface's message boxes; also keeps the video
/// options dialog from showing.
extern uint8_t g_toolQuietMode;

/// Control ids of the dialog (resource 101).
enum : int32_t {
  kVideoDialogResource = 101,
  kVideoResolutionList = 102,
  kVideoCardList = 103,
  kVideoPlatformList = 104,
  kVideoTextureLow = 108,
  kVideoTextureHigh = 109,
  kVideoShadowNormal = 110,
  kVideoShadowHideous = 111,
  kVideoSkipBox = 1000,
};

/// The dialog resource 101 ("Demo Options").
const SDialogTemplate& getVideoOptionsTemplate();

class CVideoOptionsDlg : public CDialog {
 public:
  CVideoOptionsDlg(SVideoOptions& options, IVideoCardSource& cards) : m_options(options), m_source(cards) {}

  bool onInitDialog() override;
  bool onOK() override;
  bool onSelChange(int32_t id) override;

  /// Refills the resolution list for the current board.
  void fillResolutionList();
  const SDisplayCardInfo* getCards() const { return m_cards; }

 private:
  SVideoOptions& m_options;
  IVideoCardSource& m_source;
  CDlgComboBox m_cardList;
  CDlgComboBox m_resolutionList;
  CDlgButton m_skipBox;
  CDlgControl m_okButton;
  SDisplayCardInfo m_cards[kMaxDisplayCards] = {};
  int32_t m_cardCount = 0;
};

/// Reads "currentBoard", "gamePIXX", "gamePIXY", "textureDetail" and
/// "showDialog" from the [Graphics] section of a settings file; missing or
/// unreadable keys keep their values.
void readVideoOptions(SVideoOptions& options, const char* file);
/// Writes those keys back, in one rewrite of the file; false when the file
/// cannot be written.
bool writeVideoOptions(const SVideoOptions& options, const char* file);

/// Shows the dialog when shiftHeld or options.showDialog is set (never in
/// quiet mode), through the host; false when the player cancelled. Then
/// hands the board to the card source and sets the render size (screenWidth,
/// screenHeight, resizableWidth, resizableHeight) from the game resolution.
bool runVideoOptionsDialog(SVideoOptions& options, IVideoCardSource& cards, IDialogHost& host,
                           bool shiftHeld);
