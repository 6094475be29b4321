#pragma once

// The tackle's content: the models, sounds, catalogue and level the rod,
// reel, line and lure need, made through the existing writers.
//
// Models (skinned ones in "skeletal", rigid ones in "models"):
// - the rod "KWD_Kelvane_ZQN_60_Trigg_Rod" and our spinning rod
//   "Tarvo_Spinning_Rod": a thin tapering shaft from a grip below the hand
//   to the last bone, "Bone_Tip", where the line leaves, a "Reel" tag just
//   above the hand and the bend animation "rod_bend_forward";
// - the reels "KWD_Kelvane_Baitcast_Reel" and "Tarvo_Spinning_Reel": a round
//   housing on a foot, a silver spool and a crank with its knob (the
//   baitcaster's spool across the rod between red side plates), each part in
//   a flat colour of its own ("materials\tackle\reel_*.mtb" over
//   "art\tackle\reel_*.tex");
// - the lure "Tarvo_Lure": a chartreuse crankbait with a dark back, a lip,
//   two hooks and its eyes ("materials\tackle\lure_*.mtb"), nose first
//   along +z, a "Tip" tag at the nose where the line is tied and the action
//   animation "ACTION_1", built in the sample figure's units and made
//   lure-sized (kLureModelScale);
// - the catalogue's lure shapes, one a kind, built the same way with the
//   same "Tip" tag and action: "KWD_Lure_Crankbait" (crankbaits, jerkbaits
//   and swimbaits), "KWD_Lure_Topwater" (a popper), "KWD_Lure_Spinnerbait"
//   (wire, blade, head and skirt), "KWD_Lure_Worm" (soft plastics and
//   tubes), "KWD_Lure_Jig" and "KWD_Lure_Spoon", each lure of the catalogue
//   wearing its own two colours as skins over the shape's body and back
//   (gameCatalogueLureLooks, "materials\tackle\lure_body<3 chars>.mtb");
// - the drop-shot sinker "LURES\DRP_SINKER" and the cast-power box's model
//   "CASTPOWER" (rigid, one quad each).
// The skinned ones run on the sample figure's skeleton and animations under
// the tackle's names.
//
// Sounds: "rodcasting" (the cast whirr, looping), "reel_bait" (reeling,
// looping) and "lure_splash" (one shot), positional, over samples of our own.
//
// Catalogue items, merged into the game's "tarvo.inb" by catalogue_builder
// (buildGameCatalogue): our own rods (trigger and spinning), reels
// (baitcast and spinning), lines (8, 12 and 20 lb) and one lure of each
// motion kind (floating, diving, sinking, drop-shot, gliding topwater,
// hopping, no straight pull), in "Shop" and "Tackle Box" with the first of
// each category equipped.
//
// Level "world\TACKLE_YARD.lvl": a sound actor, an attachment model and two
// snag volumes with their property keys, on the first level's set.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalogue_writer.h"
#include "sound/sound_test_writer.h"

/// The lure's size against the sample figure's units: under 0.2 feet long.
constexpr float kLureModelScale = 0.04f;

struct STackleFile {
  std::string name;  ///< archive name, backslashes
  std::vector<uint8_t> bytes;
};

/// Model, skeleton, animation and material files of the tackle.
std::vector<STackleFile> tackleModelFiles();
/// The three tackle sound definitions.
std::vector<STestSoundDefinition> tackleSoundDefinitions();
/// Their samples ("sound\<name>.smp").
std::vector<STackleFile> tackleSoundSamples();
/// Our own tackle as catalogue records.
std::vector<SCatalogueItemDef> tackleCatalogueItems();
/// The tackle yard level's text.
std::string tackleLevelText();
