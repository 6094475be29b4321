#pragma once

// The game's content builder: writes the data folder the game runs in (its
// working folder), the smallest content the game starts from. The build runs
// it into the executable's folder; tests run it into a folder of their own.
//
// What it writes: the default archive set (the four platform archives, the
// language archive and the common archive; without "staging.yes" each must
// exist). The common archive holds the first level "world\MAINMENU_OUTDOOR.lvl"
// (one camera path actor, named by hero 0), the shared level program
// "world\global.mirto" and the level's program "world\MAINMENU_OUTDOOR.mirto"
// (setupLevel sets the clock when a start time is given, else returns at
// once; main idles every frame), the five stock
// materials "materials\stock\*.mtb", the sample effects "fx\fx_*.pyx"
// (effect_writer/sample_effects.h) and the career's levels list
// "data\Levels.txt" with its fixture levels (career_content.h). The language archive
// holds the message list "world\en\msglist.txt" with the texts start-up
// looks up; the sound archive the sound bank "sound\Tarvo.snb" with the
// tackle's sounds, the menu scroll sound and their samples; the art archive
// the two splash pictures and the message box's picture, textures of our own
// that are easy to tell apart, the menu kit's textures (menu_content.h), the
// drawing layer's five stock textures ("art\white.tex" ...), the film grain
// and the volume light's glows (screen_effect_textures.h), and the first
// level's forest: three tree models, their textures and the wind settings
// (forest_content.h). The model archive
// holds the sample character ("skeletal\hero.bfm", its skeleton, animations
// and material, and the cloth "skeletal\hero.jug" of the cinematic prop whose
// character info "data\cinematic_hero.cib" the common archive holds), the
// customised angler bodies with their "materials\chars\..." materials
// (character_content.h), the loading screen's bass ("skeletal\largemouthbass.bfm"
// with its "FastSwim") and the tackle's models. The tackle's yard level
// "world\TACKLE_YARD.lvl" goes into the common archive; its catalogue items
// go into the game's "tarvo.inb" (catalogue_builder, tackle_content.h).

#include <cstdint>
#include <string>

#include "career_content.h"
#include "lake_angler_content.h"

/// Writes the data folder; false with a reason. The folder must exist.
/// startHour, startMinute: when startHour is 0-23, the first level's
/// setupLevel sets the game clock's start time to that hour and minute
/// (gTOD.setStartTOD); otherwise the clock keeps its default start.
/// reputation: how the first career lake's script treats reputation
/// (career_content.h); the game's own content leaves it to fishing.
/// tournamentSeconds: every tournament's length on the game's clock;
/// wagerSeconds: a fish wager's length (lake_angler_content.h).
bool buildGameContent(const std::string& folder, std::string& error, int32_t startHour = -1,
                      int32_t startMinute = 0, ELakeReputation reputation = ELakeReputation::Earned,
                      int32_t tournamentSeconds = kTournamentSeconds, int32_t wagerSeconds = kLakeWagerSeconds);

/// Writes the equipment catalogue the build writes beside the game
/// ("data/tarvo.inb") into folder; false, with error set, when it is not
/// written.
bool writeGameCatalogue(const std::string& folder, std::string& error);

/// The built content in folder with the equipment catalogue the build
/// writes beside the game ("data/tarvo.inb": the builder's rods, reels,
/// lines and lures, equipped in the tackle box); false, with error set,
/// when either is not written.
bool buildGameContentWithCatalogue(const std::string& folder, std::string& error,
                                   ELakeReputation reputation = ELakeReputation::Earned,
                                   int32_t tournamentSeconds = kTournamentSeconds,
                                   int32_t wagerSeconds = kLakeWagerSeconds);

/// The first level's program text (assembly) for the given start time (see
/// buildGameContent).
std::string firstLevelProgram(int32_t startHour, int32_t startMinute);
