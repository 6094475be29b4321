// The game object's settings file: readOptions and writeOptions.

#include "core/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text/ini_file.h"
#include "core/controls.h"
#include "core/game.h"
#include "core/profile.h"
#include "gamebase/overlays.h"
#include "base/core/time_scale.h"
#include "platform/main_window.h"
#include "platform/message_list.h"
#include "render/texture_entry.h"
#include "sound/sound_engine.h"
#include "sys/win32/window_system.h"
#include "ui/options_values.h"

SGameSettings g_gameSettings;

bool SOptionValue::operator==(const SOptionValue& other) const {
  return std::strcmp(section, other.section) == 0 && key == other.key && value == other.value;
}

namespace {

// Indexes of the cheat switches among the game base's debug switches.
constexpr int32_t kGodModeSwitch = 0;
constexpr int32_t kUnlimitedAmmoSwitch = 1;
// The screen sizes the settings file may ask for, in pixels per side.
constexpr int32_t kMinScreenSide = 320;
constexpr int32_t kMaxScreenSide = 16384;

}  // namespace

bool shadowMapsReduced() {
  const int32_t chosen = g_gameSettings.normalShadowMaps;
  return chosen >= 0 ? chosen == 0 : softwareRasteriserInUse();
}

int32_t shadowMapsAfterDialog(int32_t chosen, int32_t shown, int32_t answered) {
  return answered == shown ? chosen : answered;
}

bool waterDetailReduced() {
  const int32_t chosen = g_gameSettings.waterDetail;
  return chosen >= 0 ? chosen == 0 : softwareRasteriserInUse();
}

bool postProcessCopiesLeftOut() {
  const int32_t chosen = g_gameSettings.exactPostProcessing;
  return chosen >= 0 ? chosen == 0 : softwareRasteriserInUse();
}

bool treeShadowsLeftOut() {
  const int32_t chosen = g_gameSettings.treeShadows;
  return chosen >= 0 ? chosen == 0 : softwareRasteriserInUse();
}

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
  // The screen overlay's brightness; a hand-edited value outside the
  // options' range is brought into it.
  float brightness = g_brightness;
  ini.getFloat("gameBrightness", &brightness);
  if (std::isfinite(brightness)) g_brightness = std::clamp(brightness, 0.0f, kOptionBrightnessMax);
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
  // Not in the file: the renderer decides (shadowMapsReduced).
  s.normalShadowMaps = -1;
  ini.getInt("normalShadowMaps", &s.normalShadowMaps);
  if (s.normalShadowMaps != -1) s.normalShadowMaps = s.normalShadowMaps != 0 ? 1 : 0;
  s.waterDetail = -1;
  ini.getInt("waterDetail", &s.waterDetail);
  if (s.waterDetail != -1) s.waterDetail = s.waterDetail != 0 ? 1 : 0;
  s.exactPostProcessing = -1;
  ini.getInt("exactPostProcessing", &s.exactPostProcessing);
  if (s.exactPostProcessing != -1) s.exactPostProcessing = s.exactPostProcessing != 0 ? 1 : 0;
  s.treeShadows = -1;
  ini.getInt("treeShadows", &s.treeShadows);
  if (s.treeShadows != -1) s.treeShadows = s.treeShadows != 0 ? 1 : 0;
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

namespace {

std::string intText(int32_t value) { return std::to_string(value); }

std::string floatText(float value) {
  char text[64];
  snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// What writeOptions writes, in its order; without the developer's
// [Cheats] when playerOnly (the scripts' slow motion moves the time factor
// in play, and the next start must not begin in it).
std::vector<SOptionValue> collectOptions(CGame& game, bool playerOnly) {
  std::vector<SOptionValue> out;
  const SGameSettings& s = g_gameSettings;
  if (g_mainWindowHandle != nullptr) {
    out.push_back({"MainWindow", "posX", intText(mainWindowX)});
    out.push_back({"MainWindow", "posY", intText(mainWindowY)});
    out.push_back({"MainWindow", "sizeX", intText(screenWidth)});
    out.push_back({"MainWindow", "sizeY", intText(screenHeight)});
  }
  out.push_back({"Graphics", "gamePIXX", intText(s.gameWidth)});
  out.push_back({"Graphics", "gamePIXY", intText(s.gameHeight)});
  out.push_back({"Graphics", "WindowedMode", intText(s.windowedMode)});
  out.push_back({"Graphics", "rendererDLLPath", s.rendererPath});
  out.push_back({"Graphics", "subtitleMode", intText(game.subtitleMode)});
  out.push_back({"Graphics", "currentBoard", intText(s.currentBoard)});
  out.push_back({"Graphics", "gameBrightness", floatText(g_brightness)});
  out.push_back({"Graphics", "bumpMapFlag", intText(s.bumpMapFlag)});
  out.push_back({"Graphics", "textureDetail", intText(g_textureDetail)});
  // Written once the player has chosen: until then the renderer decides.
  if (s.normalShadowMaps >= 0) out.push_back({"Graphics", "normalShadowMaps", intText(s.normalShadowMaps)});
  if (s.waterDetail >= 0) out.push_back({"Graphics", "waterDetail", intText(s.waterDetail)});
  if (s.exactPostProcessing >= 0) out.push_back({"Graphics", "exactPostProcessing", intText(s.exactPostProcessing)});
  if (s.treeShadows >= 0) out.push_back({"Graphics", "treeShadows", intText(s.treeShadows)});
  out.push_back({"Graphics", "wideScreenFlag", intText(g_wideScreen ? 1 : 0)});
  out.push_back({"Sound", "SoundVolume", floatText(g_soundEngine.getCategoryVolume(0))});
  out.push_back({"Sound", "MusicVolume", floatText(g_soundEngine.getCategoryVolume(2))});
  out.push_back({"Control", "gameControl", intText(game.controlScheme)});
  out.push_back({"Control", "defaultPort", intText(game.getPlayerDevice(0))});
  const SControlMap& map = game.playerControls[0];
  for (int32_t i = 0; i < kLogicalControlCount; ++i) {
    out.push_back({"Control", getControlLabel(i)->nameKey, intText(i < map.entries.count() ? map.entries[i].physical : -1)});
  }
  out.push_back({"Control", "eInversionChannelCameraY", intText(map.invert[0])});
  out.push_back({"Control", "eInversionChannelCameraX", intText(map.invert[1])});
  out.push_back({"Game", "", ""});
  if (playerOnly) return out;
  out.push_back({"Cheats", "GodModeCheat", intText(game.debugSwitches[kGodModeSwitch])});
  out.push_back({"Cheats", "UnlimitedAmmoCheat", intText(game.debugSwitches[kUnlimitedAmmoSwitch])});
  out.push_back({"Cheats", "TimeFactor",
                 floatText(g_timeScaleManager != nullptr ? g_timeScaleManager->getMasterTimeFactor() : 1.0f)});
  return out;
}

// The player's options that the profile keeps (music and sound volume,
// brightness, invert aim).
std::vector<float> profileOptions() {
  return {g_soundEngine.getCategoryVolume(2), g_soundEngine.getCategoryVolume(0), g_brightness,
          static_cast<float>(gInvertAimOption)};
}

// Settings changed in play wait this long without a further change (a
// slider still moving) before they are written, in seconds.
constexpr float kOptionsSettleSeconds = 0.5f;

void writeOptionValues(const std::vector<SOptionValue>& options) {
  const std::string path = settingsFilePath();
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  const bool asyncReads = gAsyncFileReads;
  gAsyncFileReads = false;
  CIniFile ini(path.c_str(), nullptr);
  // Only a changed value rewrites the file (the INI layer compares).
  for (const SOptionValue& option : options) {
    ini.setSection(option.section);
    if (!option.key.empty()) ini.setString(option.key.c_str(), option.value.c_str());
  }
  gAsyncFileReads = asyncReads;
}

}  // namespace

void CGame::writeOptions() { writeOptionValues(collectOptions(*this, false)); }

void CGame::saveChangedOptions() {
  SOptionsWatch& watch = optionsWatch;
  std::vector<SOptionValue> now = collectOptions(*this, true);
  std::vector<float> profileNow = profileOptions();
  // What the start-up set is the reference: only later changes are written.
  if (!watch.started) {
    watch.started = true;
    watch.written = std::move(now);
    watch.saved = std::move(profileNow);
    return;
  }
  if (now == watch.written && profileNow == watch.saved) {
    watch.settled = 0.0f;
    return;
  }
  if (now != watch.pending || profileNow != watch.pendingProfile) {
    watch.pending = std::move(now);
    watch.pendingProfile = std::move(profileNow);
    watch.settled = 0.0f;
    return;
  }
  watch.settled += clampedStep;
  if (watch.settled < kOptionsSettleSeconds) return;
  watch.settled = 0.0f;
  if (watch.pending != watch.written) writeOptionValues(watch.pending);
  // The profile is saved for a change the player made, not for the options
  // a load has just put in place.
  if (watch.pendingProfile != watch.saved && gPlayerProfile != nullptr && gPlayerProfile->optionsChangedSinceSaved()) {
    PlayerProfile::requestProgressSave();
  }
  watch.written = std::move(watch.pending);
  watch.saved = std::move(watch.pendingProfile);
  watch.pending.clear();
  watch.pendingProfile.clear();
}

void CGame::flushChangedOptions() {
  if (!optionsWatch.started) return;
  std::vector<float> profileNow = profileOptions();
  if (profileNow == optionsWatch.saved) return;
  if (gPlayerProfile != nullptr && gPlayerProfile->optionsChangedSinceSaved()) PlayerProfile::requestProgressSave();
  optionsWatch.saved = std::move(profileNow);
}
