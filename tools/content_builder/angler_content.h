#pragma once

// The player's angler as the builder ships it: the eight customised bodies
// "Angler_<face>_<gender>" (ASN, BLK, CAU, LAT; M, F) on the angler
// skeleton "angler.skb" (look bones, hand and cast tags, aim variables, the
// named, locomotion and stand animations of bfm_writer/angler_figure.h),
// each holding every part the appearance screen names for its face and
// gender (eyes, head and hair by age and hair style, the five torsos, pants
// and shoes); the character infos "angler_<face>_<gender>.cit" (the
// profile's appearances name them) whose one variant dresses the matching
// body; and a material for every texture name the appearance writes (hair
// colours, skins, outfits), beside the sample body's own, each drawing a
// texture of its own colour so that every colour choice shows.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cib_writer.h"
#include "sound/sound_test_writer.h"

using SAnglerContentFile = std::pair<std::string, std::vector<uint8_t>>;

/// A character-info variant of the named model that dresses the built CAU
/// male body as a plain angler: it lists every part of that body in the
/// body's order, so a level that loads it warns of no missing parts, and
/// shows one young head with its eyes and short hair, the long-sleeved
/// torso, pants and shoes, the other parts hidden.
SCibVariant dressedAnglerVariant(const std::string& modelName, const std::string& variantName);
/// The eight dressed bodies' model names (without extension).
std::vector<std::string> dressedAnglerModels();
/// Model archive: the eight bodies (replacing the sample body's under the
/// CAU names) and the skeleton, names with backslashes.
std::vector<SAnglerContentFile> anglerFigureModelFiles();
/// Model archive: "data\angler_<face>_<gender>.cib", eight of them.
std::vector<SAnglerContentFile> anglerCharacterInfoFiles();
/// Model archive: "materials\chars\...mtb" for the appearance's texture
/// names that the sample body's materials leave out.
std::vector<SAnglerContentFile> anglerAppearanceMaterialFiles();
/// A material of the bodies: skinned geometry drawn with the texture
/// "<name>.tga" (the file "art\<name>.tex").
std::vector<uint8_t> anglerMaterialFile(const std::string& name);
/// The colour a body material shows (0xRRGGBB), from the words of its file
/// name: hair caps and cards by hair colour, skins by face and age with a
/// beard's share of the hair colour, hands by face, eyes by eye colour,
/// torsos, pants and shoes by their colour word; grey otherwise.
uint32_t anglerMaterialColour(const std::string& name);
/// "art\chars\...tex": one flat-coloured texture for every material of
/// the bodies, the sample body's and the appearance's.
std::vector<SAnglerContentFile> anglerMaterialTextureFiles();
/// The bodies, character infos, appearance materials and the materials'
/// textures, for the model archive: whoever reads the bodies finds all
/// that draws them in that one archive.
std::vector<SAnglerContentFile> anglerContentFiles();

/// Common archive: the effects the angler and its cast start, each the
/// sample splash under its own name ("fx\<name>"): the casting challenge's
/// ring "fx_ring_score.pyx" and points "fx_Points_<n>.pyx" for 5, 10, 15,
/// 20, 30, 45 and 60; the reward prizes' "fx_unlock_lures.pyx",
/// "fx_unlock_giftcard.pyx" and "fx_unlock_reputation.pyx"; the lure's
/// landing splash "fx_water_lure_splash.pyx" and its three surface wakes.
std::vector<std::pair<std::string, std::string>> anglerEffectFiles();

/// Sound bank: the angler's lines when the fish he lands in a tournament
/// does not count ("That <species> won't help me win the tournament!"),
/// "dialog_235" to "dialog_245", one for each species that has one; heard
/// at the angler, each over its sample "sound\angler_<name>.smp".
std::vector<STestSoundDefinition> anglerVoiceDefinitions();
/// Sound archive: those samples, a short grumble of falling tones each, its
/// pitch its own.
std::vector<SAnglerContentFile> anglerVoiceSamples();
