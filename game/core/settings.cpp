// The game object's settings file: readOptions and writeOptions.

#include "core/settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/io/atomic_file.h"
#include "base/io/background_writer.h"
#include "base/text/ini_file.h"
#include "core/controls.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/profile.h"
#include "gamebase/overlays.h"
#include "base/core/time_scale.h"
#include "platform/main_window.h"
#include "platform/message_list.h"
#include "render/render_device.h"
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

// A switch the player may leave unchosen: -1 when the file lacks the key,
// else 1 for any value but 0.
int32_t readChoice(CIniFile& ini, const char* key) {
  int32_t value = -1;
  ini.getInt(key, &value);
  return value == -1 ? -1 : (value != 0 ? 1 : 0);
}

}  // namespace

bool shadowMapsReduced() { return drawingReducedUnlessChosen(g_gameSettings.normalShadowMaps); }

int32_t shadowMapsAfterDialog(int32_t chosen, int32_t shown, int32_t answered) {
  return answered == shown ? chosen : answered;
}

bool waterDetailReduced() { return drawingReducedUnlessChosen(g_gameSettings.waterDetail); }

bool postProcessCopiesLeftOut() { return drawingReducedUnlessChosen(g_gameSettings.exactPostProcessing); }

bool treeShadowsLeftOut() { return drawingReducedUnlessChosen(g_gameSettings.treeShadows); }

bool plainWaterShader() { return drawingReducedUnlessChosen(g_gameSettings.waterShader); }

bool grassBladesShortened() { return drawingReducedUnlessChosen(g_gameSettings.wholeGrassBlades); }

std::string settingsFilePath() {
  const char* config = getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/vellicor/settings.ini";
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/vellicor/settings.ini";
  return kSettingsFileName;
}

void CGame::readOptions() {
  const std::string path = settingsFilePath();
  std::error_code ignored;
  // A file that is there but cannot be read keeps none of the player's
  // settings: said, not passed over.
  if (std::filesystem::exists(path, ignored) &&
      (!std::filesystem::is_regular_file(path, ignored) || access(path.c_str(), R_OK) != 0)) {
    fprintf(stderr, "The settings file %s cannot be read: the game starts with the default settings\n", path.c_str());
  }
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
  s.normalShadowMaps = readChoice(ini, "normalShadowMaps");
  s.waterDetail = readChoice(ini, "waterDetail");
  s.exactPostProcessing = readChoice(ini, "exactPostProcessing");
  s.treeShadows = readChoice(ini, "treeShadows");
  s.floatBackBuffer = readChoice(ini, "floatBackBuffer");
  g_renderer.floatMasterBackBuffer = s.floatBackBuffer;
  s.waterShader = readChoice(ini, "waterShader");
  s.wholeGrassBlades = readChoice(ini, "wholeGrassBlades");
  s.showDialog = 0;
  gameResolutionWidth = s.gameWidth;
  gameResolutionHeight = s.gameHeight;
  // A window from the settings is the game's start only: after a video it
  // goes full screen where the display offers its resolution. "-windowed"
  // (g_windowedFlag) is what keeps a window.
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
  if (s.floatBackBuffer >= 0) out.push_back({"Graphics", "floatBackBuffer", intText(s.floatBackBuffer)});
  if (s.waterShader >= 0) out.push_back({"Graphics", "waterShader", intText(s.waterShader)});
  if (s.wholeGrassBlades >= 0) out.push_back({"Graphics", "wholeGrassBlades", intText(s.wholeGrassBlades)});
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

// What composing a write of the settings file found.
enum class EComposed {
  eUnchanged,    ///< every key already holds its value: nothing to write
  eComposed,     ///< the file's new bytes are made
  eCannotWrite,  ///< the file cannot be read through, or is read-only or a folder
};

// The settings file's new bytes with every key of options set (the INI
// layer reads the file and makes them in one go: one rewrite, not one a
// key).
EComposed composeOptionValues(const std::vector<SOptionValue>& options, const std::string& path, std::string& bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::vector<SIniSetting> settings;
  settings.reserve(options.size());
  // A key left empty only names its section, which is not written.
  for (const SOptionValue& option : options) {
    if (!option.key.empty()) settings.push_back({option.section, option.key.c_str(), option.value.c_str()});
  }
  const bool asyncReads = gAsyncFileReads;
  gAsyncFileReads = false;
  bool changed = false;
  bool allTaken = true;
  const bool composed = iniComposeStrings(settings.data(), static_cast<int32_t>(settings.size()), path.c_str(),
                                          bytes, &changed, &allTaken);
  gAsyncFileReads = asyncReads;
  if (!composed) return EComposed::eCannotWrite;
  return changed ? EComposed::eComposed : EComposed::eUnchanged;
}

void sayNotWritten(const std::string& path) {
  fprintf(stderr, "The settings could not be written to %s\n", path.c_str());
}

// Settings written in play reach the disk on the settings writer's thread:
// a file's flush can take seconds on a busy disk, and a frame must not wait
// for it. The main thread reads the file and makes its new bytes; the
// thread only replaces the file with its copy of them. One write runs at a
// time, each made from the file the last one left; keys asked for while
// one runs are written once it has ended, the newest winning.
//
// A write that fails (the file read-only, unreadable or a folder; a full or
// failing disk) loses the player's change: it is told on the error stream
// and, once per run of failures, on the screen.
struct SSettingsWrites {
  CBackgroundWriter writer;
  bool queued = false;  ///< main thread, as the rest
  std::vector<SOptionValue> next;
  std::string writing;  ///< the path of the write handed over, not yet looked at; empty when none
  std::string failedPath;  ///< a failure not yet told on the screen; empty when none
  bool failureTold = false;  ///< told since the last write that succeeded
};
SSettingsWrites g_settingsWrites;

void noteWriteResult(bool written, const std::string& path) {
  SSettingsWrites& writes = g_settingsWrites;
  if (written) {
    writes.failureTold = false;
    writes.failedPath.clear();
  } else if (!writes.failureTold) {
    writes.failedPath = path;
  }
}

// Looks at the write handed over once it has ended.
void lookAtEndedWrite() {
  SSettingsWrites& writes = g_settingsWrites;
  if (writes.writing.empty() || writes.writer.running()) return;
  noteWriteResult(writes.writer.lastSucceeded(), writes.writing);
  writes.writing.clear();
}

// Tells the player of a failed write, as a failed save is told, when no
// other dialog stands in the way.
void tellFailure() {
  SSettingsWrites& writes = g_settingsWrites;
  IModalDialogSeam* dialog = gameSeams().dialog;
  if (writes.failedPath.empty() || writes.failureTold || dialog->isOpen()) return;
  const std::string text = "The settings could not be written to\n" + writes.failedPath +
                           "\nThe options you changed last only until the game ends.";
  dialog->show(3, nullptr, "Settings Not Saved", text.c_str(), SDialogFlags{});
  writes.failureTold = true;
  writes.failedPath.clear();
}

// Starts the queued write when none runs.
void startQueuedSettingsWrite() {
  SSettingsWrites& writes = g_settingsWrites;
  lookAtEndedWrite();
  if (!writes.queued || writes.writer.running()) return;
  writes.queued = false;
  std::string path = settingsFilePath();
  std::string bytes;
  const EComposed composed = composeOptionValues(writes.next, path, bytes);
  if (composed == EComposed::eCannotWrite) {
    sayNotWritten(path);
    noteWriteResult(false, path);
  }
  if (composed != EComposed::eComposed) return;
  writes.writing = path;
  writes.writer.start([path = std::move(path), bytes = std::move(bytes)] {
    const bool written = writeFileAtomic(path.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
    if (!written) sayNotWritten(path);
    return written;
  });
}

void queueSettingsWrite(std::vector<SOptionValue> options) {
  g_settingsWrites.next = std::move(options);
  g_settingsWrites.queued = true;
  startQueuedSettingsWrite();
}

}  // namespace

void waitForSettingsWrite() { g_settingsWrites.writer.wait(); }

// At the end no frame is waiting: the whole file is written here, over any
// write still queued, and made from the file that the write of play still
// running leaves (made from the file before it, a write that changed nothing
// there would be skipped while the write of play then left its older values).
bool CGame::writeOptions() {
  waitForSettingsWrite();
  g_settingsWrites.queued = false;
  const std::string path = settingsFilePath();
  std::string bytes;
  const EComposed composed = composeOptionValues(collectOptions(*this, false), path, bytes);
  const bool written = composed == EComposed::eUnchanged ||
                       (composed == EComposed::eComposed &&
                        writeFileAtomic(path.c_str(), bytes.data(), static_cast<int64_t>(bytes.size())));
  if (!written) sayNotWritten(path);
  noteWriteResult(written, path);
  return written;
}

void CGame::writeOptionsInPlay() { queueSettingsWrite(collectOptions(*this, true)); }

void CGame::saveChangedOptions() {
  startQueuedSettingsWrite();
  tellFailure();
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
  if (watch.pending != watch.written) queueSettingsWrite(watch.pending);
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
