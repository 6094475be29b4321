#pragma once

// The boat shop's and garage's content: a picture of each boat of our
// catalogue, in its order (the boat from its side on the water, each in a
// hull and length of its own), the shop window's background, highlights and
// selection arm (64 x 64 flat colours of their own) and the garage's card
// (a dark card clear where the picture shows); the "purchase" sound (two
// short rising tones); and the pause menu's fishing tips, the six "Fish
// Tips" messages in our own words.

#include <string>
#include <utility>
#include <vector>

#include "bfm_writer/sample_boat.h"
#include "menu_content.h"

/// The textures in the order above; each one's colour is its flat colour,
/// or for a picture its hull's.
std::vector<SMenuTexture> boatMenuTextures();
/// The boat pictures' count, the first textures of the list.
constexpr size_t kBoatPictureCount = 9;
/// A texture's file as the builder writes it.
std::vector<uint8_t> boatMenuTextureFile(const SMenuTexture& texture);

/// The boats' models: the default hull ("HVD_170") and each catalogue
/// boat's own (gameCatalogueHullModels), in the colours of its picture, a
/// shape and length of its own class; paths as sampleBoatFiles gives them.
/// A catalogue whose boats are not the pictures' nine is a fatal error.
std::vector<bfm_writer::SSampleFile> boatHullModelFiles();

/// The sound bank's "purchase" definition (one sample "purchase").
STestSoundDefinition purchaseDefinition();
/// The sample file "sound\\purchase.smp".
std::vector<uint8_t> purchaseSample();

/// The fishing tips as (message key, text) pairs.
std::vector<std::pair<std::string, std::string>> fishTipMessages();
