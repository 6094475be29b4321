/*
 * Backs the game tests with a clock that advances as it is read, a platform and game subclass that
 * log their steps, and the fixture around them. SetUp writes the font files, builds the game, then
 * installs the recording platform and the clock through global hooks. TearDown destroys the game
 * while the platform is still installed. Platform and game log into the same event list, so its
 * order shows how their calls interleave.
 */
#include "core/game_test_support.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/io/package.h"
#include "font_writer.h"
#include "base/core/time_scale.h"

int64_t g_testClockTicks = 0;
int64_t g_testClockStep = 1;

// Adds before it returns, so with the values SetUp restores (0 and 1) the first read gives 1 and
// the second 2.
int64_t steppingClock() {
  g_testClockTicks += g_testClockStep;
  return g_testClockTicks;
}

// Every call uses up a number, usable or not: with unusableChecks holding 1, the first call
// passes, the second logs "unusable" and fails, and the third passes.
bool CRecordingPlatform::deviceUsable() {
  const int32_t check = deviceChecks++;
  const bool usable = std::find(unusableChecks.begin(), unusableChecks.end(), check) == unusableChecks.end();
  if (!usable) trace("unusable");
  return usable;
}

void CRecordingPlatform::renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height) {
  trace("render");
  views.push_back(std::to_string(view) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(width) + " " + std::to_string(height));
}

// Unless requireHero is set, the base version is skipped: the actor list is built and success
// returned with error untouched.
bool CTracingGame::refreshActiveSet(String& error) {
  if (requireHero) return CGame::refreshActiveSet(error);
  buildActiveSetActorList();
  return true;
}

void CTracingGame::update() {
  framePlatform().trace("update");
  CGame::update();
}

void CTracingGame::simulate() {
  framePlatform().trace("simulate");
  CGame::simulate();
}

void CTracingGame::processActors() {
  framePlatform().trace("processActors");
  CGame::processActors();
}

void CTracingGame::animateCharacters(float step) {
  framePlatform().trace("animateCharacters");
  CGame::animateCharacters(step);
}

void CTracingGame::processHeroInput() { framePlatform().trace("heroInput"); }
void CTracingGame::simulatePaused() { framePlatform().trace("simulatePaused"); }

void writeTestFonts() {
  std::vector<font_writer::SGlyphLine> glyphs;
  for (char c = ' '; c <= '~'; ++c) {
    const char key[2] = {c, 0};
    // Cells lie 16 to a row: 'A' is 33 places after the space, so column 1, row 2, giving x 10 and
    // y 24.
    glyphs.push_back(font_writer::glyphFor(key, (c - ' ') % 16 * 10, (c - ' ') / 16 * 12, 10, 12));
  }
  font_writer::SFontHeader header;
  header.spacing = 0;
  header.height = 12;
  header.lineGap = 0;
  header.tallestGlyph = 12;
  header.widestGlyph = 10;
  const std::string text = font_writer::fontVersion3(header, glyphs);
  std::filesystem::create_directories("data/ui");
  for (const char* name : {"hud", "small", "debug", "dotmatrix", "titles", "text"}) {
    font_writer::writeFontFile(std::string("data/ui/font_") + name + ".fnt", text);
  }
  // Must follow the writes, as paths cached earlier may not know the new files.
  invalidateDiskPathCache();
}

CBitFont* CTracingGame::loadFont(const char* name) {
  // drawnTexts casts to this type without a check, so another font class here would break it.
  CRecordingFont* font = new CRecordingFont();
  String file;
  file.sprintf("%s.fnt", name);
  font->load(file.c_str());
  font->setSpaceWidth(10);
  return font;
}

void CGameTest::SetUp() {
  CGameBaseTest::SetUp();
  writeTestFonts();
  game.reset();
  cgame.emplace();
  setFramePlatform(&platform);
  g_testClockTicks = 0;
  g_testClockStep = 1;
  setGameClock(steppingClock);
  g_timeScaleManager->reset();
  services.roomCount = 1;
  services.roomCentre[0] = CVector(0, 0, 0);
}

void CGameTest::TearDown() {
  // Registering the game's script types adds the asset handlers each time.
  freePackageHandlers();
  setGameClock(nullptr);
  g_timeScaleManager->reset();
  if (cgame) {
    cgame->unloadLevel();
    cgame.reset();
  }
  setFramePlatform(nullptr);
  CGameBaseTest::TearDown();
}

CTestCharacter* CGameTest::addGameCharacter(const char* name, const CVector& position) {
  auto* actor = new CTestCharacter();
  actor->setName(name);
  actor->setPosition(position);
  actor->setFlags(kActorFlagInActiveSet);
  actor->setProcessRadius(100.0f);
  int32_t room = 0;
  actor->setRoomList(&room, 1);
  actor->setEnabled(true);
  cgame->registerActor(actor);
  return actor;
}

// Polls every 20 ms without blocking. The status is the raw waitpid value, to be read with
// WIFEXITED and its kin; a limit of zero returns -1 without polling.
int waitForChild(pid_t child, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void writeSmallWindowSettings(const std::string& configHome, int32_t width, int32_t height) {
  std::filesystem::create_directories(configHome + "/vellicor");
  std::ofstream(configHome + "/vellicor/settings.ini")
      << "[Graphics]\ngamePIXX=" << width << "\ngamePIXY=" << height << "\nWindowedMode=1\n";
}
