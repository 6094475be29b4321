#pragma once

// Where the game keeps its machine settings (the settings file that
// CGame::readOptions reads at start-up, saveChangedOptions writes within a
// second of a change in play, and writeOptions writes whole at shutdown):
// "$XDG_CONFIG_HOME/vellicor/settings.ini", or "~/.config/vellicor/settings.ini"
// when that is unset or not absolute; the program's own
// ".\editdata\system\settings.ini" when no home folder is known. Writes go
// through a temporary file and a rename (the INI layer), so a crash never
// leaves half a file.

#include <cstdint>
#include <string>
#include <vector>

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
  /// The shadow maps' resolution, as the player chose it in the video
  /// options (or the settings file's "normalShadowMaps"): 1 normal, 0
  /// reduced; -1 not chosen, which is reduced on a software renderer
  /// (shadowMapsReduced).
  int32_t normalShadowMaps = -1;
  int32_t showDialog = 0;
  /// The water's reflection and refraction pictures: 1 full (800 x 600),
  /// 0 reduced (half of each side; the settings file's "waterDetail");
  /// -1 not chosen, which is reduced on a software renderer
  /// (waterDetailReduced).
  int32_t waterDetail = -1;
  /// The post-processing's copies when the chain only copies the picture
  /// (the settings file's "exactPostProcessing"): 1 kept, as a graphics
  /// card draws them; 0 left out; -1 not chosen, left out on a software
  /// renderer (postProcessCopiesLeftOut).
  int32_t exactPostProcessing = -1;
  /// Whether the trees take the sun's shadow maps on their leaves and bark
  /// (the settings file's "treeShadows"): 1 they do, as a graphics card
  /// draws them; 0 left out; -1 not chosen, left out on a software
  /// renderer (treeShadowsLeftOut).
  int32_t treeShadows = -1;
};
extern SGameSettings g_gameSettings;

/// Whether the shadow maps are drawn at the reduced resolution: the
/// player's choice, else when the machine draws on a software renderer
/// (softwareRasteriserInUse), where every texel of a map costs the
/// processor.
bool shadowMapsReduced();
/// The shadow maps' setting once the player confirmed the video options
/// dialog, which showed shown (1 Normal, 0 Hideous: the setting in effect)
/// and answered answered: the answer when the player changed it; otherwise
/// the setting as it was, so a setting never chosen (-1) stays the
/// renderer's to decide.
int32_t shadowMapsAfterDialog(int32_t chosen, int32_t shown, int32_t answered);
/// Whether the water's reflection and refraction pictures are drawn at
/// half of each side: the player's choice, else on a software renderer.
bool waterDetailReduced();
/// Whether a post-processing chain that only copies the picture is left
/// out: the player's choice, else on a software renderer.
bool postProcessCopiesLeftOut();
/// Whether the trees are drawn without the sun's shadow maps on them: the
/// player's choice, else on a software renderer, where the maps' two
/// projections and reads were half of every tree pixel's cost.
bool treeShadowsLeftOut();

/// One key of the settings file and its value as the INI layer writes it
/// ("%d" for integers, "%g" for floats); an empty key only selects its
/// section.
struct SOptionValue {
  const char* section;
  std::string key;
  std::string value;
  bool operator==(const SOptionValue& other) const;
};

/// What CGame::saveChangedOptions compares from frame to frame: the values
/// last written (the settings file's, the profile's options) and the
/// changed ones waiting to hold still.
struct SOptionsWatch {
  bool started = false;
  std::vector<SOptionValue> written;
  std::vector<float> saved;
  std::vector<SOptionValue> pending;
  std::vector<float> pendingProfile;
  float settled = 0.0f;  ///< seconds the pending values have held still
};
