/*
 * Passes the option values straight between the options screens and their owners, the sound engine
 * and the game hooks. Nothing is cached or clamped here, so a read gives the values of that
 * moment.
 */
#include "ui/options_values.h"

#include "sound/sound_engine.h"
#include "ui/menu_game_hooks.h"

SOptionValues readOptionValues() {
  SOptionValues values;
  values.musicVolume = g_soundEngine.getCategoryVolume(kSoundCategoryMusic);
  // Effects stand for all three sound categories; if those differ, the next write levels them.
  values.soundVolume = g_soundEngine.getCategoryVolume(kSoundCategoryEffects);
  values.brightness = menuGameHooks().brightness();
  values.invertAim = menuGameHooks().invertAim();
  return values;
}

void writeMusicVolume(float volume) { g_soundEngine.setCategoryVolume(kSoundCategoryMusic, volume); }

void writeSoundVolume(float volume) {
  g_soundEngine.setCategoryVolume(kSoundCategoryEffects, volume);
  g_soundEngine.setCategoryVolume(kSoundCategoryAmbience, volume);
  g_soundEngine.setCategoryVolume(kSoundCategoryVoices, volume);
}

void writeBrightness(float brightness) { menuGameHooks().setBrightness(brightness); }

void writeInvertAim(bool on) { menuGameHooks().setInvertAim(on); }
