#pragma once

// The boat shop's and garage's content: the nine boat pictures (named after
// the boats of our catalogue, then the boats it does not sell yet), the
// shop window's background, highlights and selection arm and the garage's
// card texture, each a 64 x 64 flat colour of its own with the menu
// textures' marked corner; the "purchase" sound (two short rising tones);
// and the pause menu's fishing tips, the six "Fish Tips" messages in our own
// words.

#include <string>
#include <utility>
#include <vector>

#include "menu_content.h"

/// The textures in the order above.
std::vector<SMenuTexture> boatMenuTextures();

/// The sound bank's "purchase" definition (one sample "purchase").
STestSoundDefinition purchaseDefinition();
/// The sample file "sound\\purchase.smp".
std::vector<uint8_t> purchaseSample();

/// The fishing tips as (message key, text) pairs.
std::vector<std::pair<std::string, std::string>> fishTipMessages();
