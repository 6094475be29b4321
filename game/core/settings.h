#pragma once

// Where the game keeps its machine settings (the settings file that
// CGame::readOptions reads at start-up and writeOptions writes at shutdown):
// "$XDG_CONFIG_HOME/vellicor/settings.ini", or "~/.config/vellicor/settings.ini"
// when that is unset or not absolute; the program's own
// ".\editdata\system\settings.ini" when no home folder is known. Writes go
// through a temporary file and a rename (the INI layer), so a crash never
// leaves half a file.

#include <string>

/// The settings file's path (see above).
std::string settingsFilePath();

/// Game settings the game object owns beyond its fields: the screen and
/// renderer values of the [Graphics] section.
struct SGameSettings {
  int32_t gameWidth = 800;
  int32_t gameHeight = 600;
  int32_t windowedMode = 0;
  char rendererPath[251] = "qxodx8tl.dll";
  int32_t currentBoard = 0;
  int32_t bumpMapFlag = 1;
  int32_t normalShadowMaps = 1;
  int32_t showDialog = 0;
  float brightness = 1.0f;
};
extern SGameSettings g_gameSettings;
