#pragma once

// The values both options screens (the main menu's and the pause menu's)
// show and change: the music volume (sound category 2), the sound volume
// (category 0 shown; categories 0, 3 and 1 written together, never 2), the
// game brightness and the invert-aim flag. The volumes go straight to the
// sound engine, so playing sounds follow at once; the brightness and the
// invert-aim flag are the game's settings, reached through the menus' game
// hooks (ui/menu_game_hooks.h).
//
// Nothing here writes a file: the game stores these in its settings file and
// the profile.
//
// Threads: main thread only.

/// Slider ranges: volumes 0 to 1, brightness 0 to 1.5.
constexpr float kOptionVolumeMax = 1.0f;
constexpr float kOptionBrightnessMax = 1.5f;

/// Sound categories the options touch.
constexpr int kSoundCategoryEffects = 0;
constexpr int kSoundCategoryVoices = 1;
constexpr int kSoundCategoryMusic = 2;
constexpr int kSoundCategoryAmbience = 3;

struct SOptionValues {
  float musicVolume = 0.0f;  ///< category 2, 0..1
  float soundVolume = 0.0f;  ///< category 0, 0..1
  float brightness = 0.0f;   ///< 0..1.5
  bool invertAim = false;
};

/// What an options screen shows when it opens.
SOptionValues readOptionValues();
/// Sound category 2.
void writeMusicVolume(float volume);
/// Sound categories 0, 3 and 1, in that order, to the same value.
void writeSoundVolume(float volume);
/// The game brightness.
void writeBrightness(float brightness);
/// The invert-aim flag (on = set).
void writeInvertAim(bool on);
