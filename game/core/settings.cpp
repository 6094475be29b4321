// The game object's settings file: readOptions and writeOptions.

#include "core/settings.h"

#include <cstdlib>
#include <filesystem>

#include "base/text/ini_file.h"
#include "core/controls.h"
#include "core/game.h"
#include "gamebase/overlays.h"
#include "base/core/time_scale.h"
#include "platform/main_window.h"
#include "platform/message_list.h"
#include "render/texture_entry.h"
#include "sound/sound_engine.h"

SGameSettings g_gameSettings;

namespace {

// Indexes of the cheat switches among the game base's debug switches.
constexpr int32_t kGodModeSwitch = 0;
constexpr int32_t kUnlimitedAmmoSwitch = 1;
// The screen sizes the settings file may ask for, in pixels per side.
constexpr int32_t kMinScreenSide = 320;
constexpr int32_t kMaxScreenSide = 16384;

}  // namespace

std::string settingsFilePath() {
  const char* config = getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/vellicor/settings.ini";
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/vellicor/settings.ini";
  return kSettingsFileName;
}

void CGame::readOptions() {
  const std::string path = settingsFilePath();
  CIniFile ini(path.c_str(), nullptr);
  SGameSettings& s = g_gameSettings;

  ini.setSection("Graphics");
  ini.getInt("gamePIXX", &s.gameWidth);
  ini.getInt("gamePIXY", &s.gameHeight);
  s.windowedMode = 0;
  ini.getInt("WindowedMode", &s.windowedMode);
  ini.getString("rendererDLLPath", s.rendererPath, sizeof s.rendererPath);
  ini.getInt("subtitleMode", &subtitleMode);
  s.currentBoard = 0;
  ini.getInt("currentBoard", &s.currentBoard);
  ini.getInt("bumpMapFlag", &s.bumpMapFlag);
  g_textureDetail = 0;
  ini.getInt("textureDetail", &g_textureDetail);
  int32_t wide = g_wideScreen ? 1 : 0;
  ini.getInt("wideScreenFlag", &wide);
  g_wideScreen = wide != 0;
  // A hand-edited size that no display could show falls back to the
  // defaults rather than asking the window layer for it.
  if (s.gameWidth < kMinScreenSide || s.gameWidth > kMaxScreenSide || s.gameHeight < kMinScreenSide ||
      s.gameHeight > kMaxScreenSide) {
    s.gameWidth = 800;
    s.gameHeight = 600;
  }
  s.bumpMapFlag = 1;
  s.normalShadowMaps = 1;
  s.showDialog = 0;
  gameResolutionWidth = s.gameWidth;
  gameResolutionHeight = s.gameHeight;
  if (s.windowedMode != 0) displayMode = 1;

  g_soundEngine.setCategoryVolume(0, 0.6f);
  g_soundEngine.setCategoryVolume(2, 0.5f);

  ini.setSection("Control");
  ini.getInt("gameControl", &controlScheme);
  defineControls();
  // The binder refuses every control (the game's control count answers 0),
  // so stored bindings are read and left alone: defaults always apply.
  for (int32_t i = 0; i < kLogicalControlCount; ++i) {
    int32_t value = -1;
    ini.getInt(getControlLabel(i)->nameKey, &value);
  }
  SControlMap& map = playerControls[heroPlayer()];
  const char* inversionKeys[2] = {"eInversionChannelCameraY", "eInversionChannelCameraX"};
  for (int32_t flag = 0; flag < 2; ++flag) {
    int32_t value = -1;
    ini.getInt(inversionKeys[flag], &value);
    if (value != -1) map.invert[flag] = value != 0 ? 1 : 0;
  }
  int32_t port = 0;
  ini.getInt("defaultPort", &port);
  setPlayerDevice(0, port);
  initControllerDevice(port);

  ini.setSection("game");
  char language[33] = "";
  ini.getString("language", language, sizeof language);
  setLanguageByCode(language);

  ini.setSection("Cheats");
  ini.getInt("GodModeCheat", &debugSwitches[kGodModeSwitch]);
  ini.getInt("UnlimitedAmmoCheat", &debugSwitches[kUnlimitedAmmoSwitch]);
  float timeFactor = 1.0f;
  ini.getFloat("TimeFactor", &timeFactor);
  if (g_timeScaleManager != nullptr) g_timeScaleManager->setMasterTimeFactor(timeFactor);
}

void CGame::writeOptions() {
  const std::string path = settingsFilePath();
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  const bool asyncReads = gAsyncFileReads;
  gAsyncFileReads = false;
  CIniFile ini(path.c_str(), nullptr);
  const SGameSettings& s = g_gameSettings;
  if (g_mainWindowHandle != nullptr) {
    ini.setSection("MainWindow");
    ini.setInt("posX", mainWindowX);
    ini.setInt("posY", mainWindowY);
    ini.setInt("sizeX", screenWidth);
    ini.setInt("sizeY", screenHeight);
  }
  ini.setSection("Graphics");
  ini.setInt("gamePIXX", s.gameWidth);
  ini.setInt("gamePIXY", s.gameHeight);
  ini.setInt("WindowedMode", s.windowedMode);
  ini.setString("rendererDLLPath", s.rendererPath);
  ini.setInt("subtitleMode", subtitleMode);
  ini.setInt("currentBoard", s.currentBoard);
  ini.setFloat("gameBrightness", s.brightness);
  ini.setInt("bumpMapFlag", s.bumpMapFlag);
  ini.setInt("textureDetail", g_textureDetail);
  ini.setInt("wideScreenFlag", g_wideScreen ? 1 : 0);
  ini.setSection("Sound");
  ini.setFloat("SoundVolume", g_soundEngine.getCategoryVolume(0));
  ini.setFloat("MusicVolume", g_soundEngine.getCategoryVolume(2));
  ini.setSection("Control");
  ini.setInt("gameControl", controlScheme);
  ini.setInt("defaultPort", getPlayerDevice(0));
  const SControlMap& map = playerControls[0];
  for (int32_t i = 0; i < kLogicalControlCount; ++i) {
    ini.setInt(getControlLabel(i)->nameKey, i < map.entries.count() ? map.entries[i].physical : -1);
  }
  ini.setInt("eInversionChannelCameraY", map.invert[0]);
  ini.setInt("eInversionChannelCameraX", map.invert[1]);
  ini.setSection("Game");
  ini.setSection("Cheats");
  ini.setInt("GodModeCheat", debugSwitches[kGodModeSwitch]);
  ini.setInt("UnlimitedAmmoCheat", debugSwitches[kUnlimitedAmmoSwitch]);
  ini.setFloat("TimeFactor", g_timeScaleManager != nullptr ? g_timeScaleManager->getMasterTimeFactor() : 1.0f);
  gAsyncFileReads = asyncReads;
}
