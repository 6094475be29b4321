#pragma once

// Test fixture for the game object: the game base's fixture with a CGame
// (or a recording subclass) in place of its test game, and a recording frame
// platform that counts frames and asks to quit after a set number.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_font.h"
#include "core/startup.h"
#include "gamebase/game_test_support.h"

/// Records what the frame loop asks of the window and the drawing layer.
class CRecordingPlatform : public CWindowFramePlatform {
 public:
  bool deviceUsable() override;
  void pumpMessages() override { ++pumps; }
  bool quitRequested() override { return presents >= quitAfterFrames; }
  void screenSize(int32_t& width, int32_t& height) override {
    width = screenWidth;
    height = screenHeight;
  }
  void drawHudPoly(float x, float y, float width, float height, const float uv[4], uint32_t color,
                   const char* texture) override {
    hudPolys.push_back({x, y, width, height, {uv[0], uv[1], uv[2], uv[3]}, color, texture != nullptr ? texture : ""});
  }
  void fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) override {
    rects.push_back({false, x0, y0, x1, y1, color});
  }
  void outlineRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) override {
    rects.push_back({true, x0, y0, x1, y1, color});
  }
  void viewportBounds(int32_t& left, int32_t& top, int32_t& lastColumn) override {
    left = 0;
    top = 0;
    lastColumn = screenWidth - 1;
  }
  void frameCounts(int32_t& v, int32_t& p) override {
    v = vertices;
    p = polygons;
  }
  struct SHudPoly {
    float x, y, width, height;
    float uv[4];
    uint32_t color;
    std::string texture;
  };
  struct SRect {
    bool outline;
    int32_t x0, y0, x1, y1;
    uint32_t color;
  };
  std::vector<SHudPoly> hudPolys;
  std::vector<SRect> rects;
  int32_t screenWidth = 640;
  int32_t screenHeight = 480;
  int32_t vertices = 0;
  int32_t polygons = 0;
  void renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height) override;
  void setViewport(int32_t, int32_t, int32_t, int32_t) override {}
  void beginScene() override {}
  void endScene() override {}
  void present() override {
    ++presents;
    if (onPresent) onPresent(presents);
  }
  void flushDrawing() override { trace("flushDrawing"); }
  void flushText() override { trace("fonts"); }
  void clearScreen() override { trace("clear"); }
  void trace(const char* point) override { events.push_back(point); }
  void showLoadMessage(const char* text, bool warning) override {
    messages.push_back(std::string(warning ? "warning: " : "error: ") + text);
  }
  void drawLoadingFrame() override {}
  std::vector<std::string> messages;

  int32_t presents = 0;
  int32_t pumps = 0;
  int32_t deviceChecks = 0;
  int32_t quitAfterFrames = 1000000;
  /// Device checks (counting from 0) at which the device is unusable.
  std::vector<int32_t> unusableChecks;
  std::vector<std::string> events;
  /// Called after each present with the frame's number (from 1).
  std::function<void(int32_t)> onPresent;
  std::vector<std::string> views;  ///< "view x y w h" per rendered view
};

/// A bit font that also keeps every text drawn through the markup
/// interface: the tests run without a device, so nothing is queued.
class CRecordingFont : public CBitFont {
 public:
  struct SDrawnText {
    int32_t x, y;
    std::string text;
    uint32_t color;
  };
  void drawText(int32_t x, int32_t y, const char* text, uint32_t color, uint32_t shadowColor) override {
    drawn.push_back({x, y, text, color});
    CBitFont::drawText(x, y, text, color, shadowColor);
  }
  std::vector<SDrawnText> drawn;
};

/// The texts drawn with a font the test game loaded (a CRecordingFont).
inline std::vector<CRecordingFont::SDrawnText>& drawnTexts(CBitFont* font) {
  return static_cast<CRecordingFont*>(font)->drawn;
}

/// Writes the game's six fonts as fixed-width fixture fonts into
/// "data\ui": printable ASCII, every glyph 10 pixels wide, 12-pixel lines,
/// no spacing or line gap.
void writeTestFonts();

/// The game with its frame steps traced and no level script to start.
class CTracingGame : public CGame {
 public:
  /// Loads the font as a CRecordingFont.
  CBitFont* loadFont(const char* name) override;
  bool refreshActiveSet(String& error) override;
  void update() override;
  void simulate() override;
  void processActors() override;
  void animateCharacters(float step) override;
  void processHeroInput() override;
  void simulatePaused() override;
  bool isMenuOrDialogOpen() override { return menuOpen; }
  void openInGameMenu(int32_t page) override { openedMenus.push_back(page); }
  bool requireHero = false;
  std::vector<int32_t> openedMenus;
  bool menuOpen = false;
};

class CGameTest : public CGameBaseTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// A character in the game's list, in the active set, in room 0.
  CTestCharacter* addGameCharacter(const char* name, const CVector& position);

  CRecordingPlatform platform;
  std::optional<CTracingGame> cgame;
};

/// A clock for frame timing: each read advances it by step ticks.
int64_t steppingClock();
extern int64_t g_testClockTicks;
extern int64_t g_testClockStep;

/// A start-up platform whose pad press is latched at every poll: each splash
/// ends at once.
class CPressingStartup : public IStartupPlatform {
 public:
  bool takeLatchedPress() override {
    IStartupPlatform::takeLatchedPress();
    return true;
  }
};

/// Waits up to seconds for child to end: its wait status, or -1 when it is
/// still running.
int waitForChild(pid_t child, double seconds);

/// The window a game run by a test asks for unless it wants pictures: the
/// game takes no side under 320 pixels from its settings (a smaller one
/// falls back to 800 x 600).
constexpr int32_t kSmallWindowWidth = 480;
constexpr int32_t kSmallWindowHeight = 360;

/// Writes "vellicor/settings.ini" under configHome asking for a windowed
/// game of width x height: a game run by a test draws every frame on the
/// software rasteriser, whose time grows with the pixels drawn, so runs
/// keep it small unless they save pictures to look at.
void writeSmallWindowSettings(const std::string& configHome, int32_t width = kSmallWindowWidth,
                              int32_t height = kSmallWindowHeight);
