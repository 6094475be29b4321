/*
 * Runs the video options dialog against made-up cards and a scripted player, then checks the lists
 * shown, the options stored and the values handed on. CFakeCards stands in for the renderer and
 * logs the boards it is given. CRecordingHost copies the dialog's state before it plays its
 * script, so a test can examine the lists after the dialog has closed. The quiet flag and the
 * screen sizes are globals shared by the tests, and the fixture resets the flag before each one.
 */
#include "platform/video_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/main_window.h"

namespace {

// The zeroed modeCount doubles as the write index, so modes keep the order given. The name must
// fit displayName, since strcpy does not check.
SDisplayCardInfo makeCard(const char* name, int32_t width, int32_t height,
                          std::vector<std::pair<int32_t, int32_t>> modes) {
  SDisplayCardInfo card{};
  strcpy(card.displayName, name);
  card.monitorWidth = width;
  card.monitorHeight = height;
  for (const auto& mode : modes) {
    card.modes[card.modeCount][0] = mode.first;
    card.modes[card.modeCount][1] = mode.second;
    ++card.modeCount;
  }
  return card;
}

// With failText set it reports failure before writing any card or count; otherwise it copies its
// whole list out.
class CFakeCards : public IVideoCardSource {
 public:
  bool enumerateCards(SDisplayCardInfo* out, int32_t* count, char* error) override {
    if (failText) {
      strcpy(error, failText);
      return false;
    }
    for (size_t i = 0; i < cards.size(); ++i) out[i] = cards[i];
    *count = static_cast<int32_t>(cards.size());
    return true;
  }
  void selectBoard(int32_t board) override { selected.push_back(board); }

  std::vector<SDisplayCardInfo> cards = {
      // A 1280 x 1024 desktop (aspect 1.25).
      makeCard("Card A", 1280, 1024,
               {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}}),
      // A 1920 x 1080 desktop (aspect 1.78).
      makeCard("Card B", 1920, 1080, {{800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}}),
  };
  const char* failText = nullptr;
  // One entry per selectBoard call, so a test can tell no call from a call with board 0.
  std::vector<int32_t> selected;
};

// Records the lists as the dialog shows them, then plays a script.
class CRecordingHost : public CScriptedDialogHost {
 public:
  bool run(CDialog& dialog) override {
    ++runs;
    // Must come before the script, whose clicks and selections would change the state being
    // recorded.
    snapshot(dialog);
    const bool shown = CScriptedDialogHost::run(dialog);
    return shown;
  }
  void snapshot(CDialog& dialog) {
    cards = dialog.getItem(kVideoCardList)->entries;
    resolutions = dialog.getItem(kVideoResolutionList)->entries;
    resolutionSelection = dialog.getItem(kVideoResolutionList)->selection;
    okEnabled = dialog.getItem(kDialogIdOk)->enabled;
    cardsEnabled = dialog.getItem(kVideoCardList)->enabled;
    skipVisible = dialog.getItem(kVideoSkipBox)->visible;
    cardTip = dialog.getItem(kVideoCardList)->toolTip;
  }
  int32_t runs = 0;
  std::vector<std::string> cards, resolutions;
  // The starting values of -1 here and true for skipVisible differ from what the first test
  // expects, so its checks cannot pass without a snapshot.
  int32_t resolutionSelection = -1;
  bool okEnabled = false, cardsEnabled = false, skipVisible = true;
  std::string cardTip;
};

class VideoOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test that stopped early could leave this set, and later dialogs would then not show.
    g_toolQuietMode = 0;
    options.gameWidth = 1600;  // offered by no card
    options.gameHeight = 1200;
  }
  SVideoOptions options;
  CFakeCards cards;
  CRecordingHost host;
};

}  // namespace

TEST_F(VideoOptions, ResolutionFilterAndRecommendedEntry) {
  host.click(kDialogIdCancel);
  EXPECT_FALSE(runVideoOptionsDialog(options, cards, host, true));
  EXPECT_EQ(host.cards, (std::vector<std::string>{"Card A", "Card B"}));
  EXPECT_EQ(host.cardTip, "The video card used for 3D graphics display.");
  // 320 x 240 is too small; 1280 x 720 and 1920 x 1080 are too wide for a
  // 1.25 desktop; 1024 x 768 (1.33) is within 0.2 of it.
  EXPECT_EQ(host.resolutions, (std::vector<std::string>{"640 x 480", "800 x 600", "1024 x 768",
                                                         "1280 x 1024 (Recommended)"}));
  // The fixture's 1600 x 1200 matches no entry, so the recommended one is chosen. It is the card's
  // sixth mode but sits at index 3 once two modes are filtered out.
  EXPECT_EQ(host.resolutionSelection, 3);
  EXPECT_FALSE(host.skipVisible);
  EXPECT_TRUE(cards.selected.empty());  // Cancel ends start-up before the renderer
}

// 800 x 600 is at index 1 and wins over the recommended entry at index 3.
TEST_F(VideoOptions, CurrentResolutionIsPreferred) {
  options.gameWidth = 800;
  options.gameHeight = 600;
  host.click(kDialogIdCancel);
  runVideoOptionsDialog(options, cards, host, true);
  EXPECT_EQ(host.resolutionSelection, 1);
}

TEST_F(VideoOptions, CardChangeRefillsAndOkStoresChoices) {
  options.textureDetail = 1;
  options.normalShadowMaps = 1;
  // The host serves here as a container for the script. CPeek performs this first action itself
  // and replays the others.
  host.select(kVideoCardList, 1);
  host.select(kVideoResolutionList, 0);
  host.click(kVideoTextureLow);
  host.click(kVideoShadowHideous);
  host.click(kDialogIdOk);
  // Looks at the lists after the card change, before OK.
  struct CPeek : public IDialogHost {
    CRecordingHost* inner;
    std::vector<std::string> afterChange;
    int32_t selectionAfterChange = -1;
    bool run(CDialog& dialog) override {
      // The card change by hand, then the rest of the script.
      SDialogItem* list = dialog.getItem(kVideoCardList);
      list->selection = 1;
      // Changing the selection field alone tells the dialog nothing; this notification is what
      // makes it refill the resolutions.
      dialog.onCommand(kNotifySelChange, kVideoCardList);
      afterChange = dialog.getItem(kVideoResolutionList)->entries;
      selectionAfterChange = dialog.getItem(kVideoResolutionList)->selection;
      CScriptedDialogHost rest;
      // Skips the first action, the card selection already made by hand above.
      rest.actions.assign(inner->actions.begin() + 1, inner->actions.end());
      return rest.run(dialog);
    }
  } peek;
  peek.inner = &host;
  ASSERT_TRUE(runVideoOptionsDialog(options, cards, peek, true));
  // On Card B's 1.78 desktop, 1024 x 768 (1.33) is 0.44 away and drops out, while 800 x 600 stays
  // because it is exempt from the shape test.
  EXPECT_EQ(peek.afterChange,
            (std::vector<std::string>{"800 x 600", "1280 x 720", "1920 x 1080 (Recommended)"}));
  EXPECT_EQ(peek.selectionAfterChange, 2);
  EXPECT_EQ(options.currentBoard, 1);
  // The script picked index 0 of the refilled list, which is 800 x 600.
  EXPECT_EQ(options.gameWidth, 800);
  EXPECT_EQ(options.gameHeight, 600);
  EXPECT_EQ(options.textureDetail, 0);
  EXPECT_EQ(options.normalShadowMaps, 0);
  EXPECT_EQ(options.showDialog, 1);  // the hidden skip box stays unchecked
  EXPECT_EQ(cards.selected, std::vector<int32_t>{1});
  EXPECT_EQ(screenWidth, 800);
  EXPECT_EQ(screenHeight, 600);
  EXPECT_EQ(resizableWidth, 800);
}

TEST_F(VideoOptions, NoDialogWithoutShiftOrInQuietMode) {
  options.currentBoard = 0;
  options.gameWidth = 1024;
  options.gameHeight = 768;
  EXPECT_TRUE(runVideoOptionsDialog(options, cards, host, false));
  EXPECT_EQ(host.runs, 0);
  EXPECT_EQ(options.gameWidth, 1024);
  EXPECT_EQ(screenWidth, 1024);
  // The stored board still reaches the card source although no dialog ran.
  EXPECT_EQ(cards.selected, std::vector<int32_t>{0});

  g_toolQuietMode = 1;
  options.showDialog = 1;
  // Both requests for the dialog, Shift and showDialog, are present, and quiet mode overrides
  // them.
  EXPECT_TRUE(runVideoOptionsDialog(options, cards, host, true));
  EXPECT_EQ(host.runs, 0);
  EXPECT_EQ(options.showDialog, 0);
  g_toolQuietMode = 0;
}

// Covers an empty card list and a renderer that fails to start. Either way OK is disabled, and the
// run ends as a cancel.
TEST_F(VideoOptions, WithoutCardsOnlyCancelWorks) {
  struct Case {
    const char* failText;
    bool noCards;
    const char* entry;
  };
  const Case cases[] = {{nullptr, true, "No 3D cards found"}, {"no device", false, "ERROR: no device"}};
  for (const Case& c : cases) {
    CFakeCards source;
    source.failText = c.failText;
    if (c.noCards) source.cards.clear();
    CRecordingHost recording;
    recording.click(kDialogIdOk);  // disabled: ignored, and the script runs out
    SVideoOptions chosen;
    // With no cards this board is not reset to 0, so the empty resolution list below also shows
    // that an out-of-range board is never looked up.
    chosen.currentBoard = 5;
    EXPECT_FALSE(runVideoOptionsDialog(chosen, source, recording, true));
    EXPECT_EQ(recording.cards, std::vector<std::string>{c.entry});
    EXPECT_FALSE(recording.cardsEnabled);
    EXPECT_FALSE(recording.okEnabled);
    EXPECT_TRUE(recording.resolutions.empty());
  }
}
