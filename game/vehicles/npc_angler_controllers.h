#pragma once

// The NPC anglers' AI in the game: the angler's controller factory and its
// animation choice, over the NPC angler controller. An NPC angler (npcType
// 0 or more, not a hero) gets a controller that, once the angler's model
// is set up, looks its thirteen animations up and, while the angler's AI
// is on, adds the boat drive goal; the player's angler gets none. The
// NPC's idle and locomotion animation is the one its controller last
// started.
//
// Main thread only.

#include <cstdint>

class CAngler;
class IAiController;

/// The factory of the angler's seams: null for the player's angler.
IAiController* makeNpcAnglerController(CAngler& angler);
/// The animation an NPC's controller last started, -1 for none.
int32_t npcAnglerControllerAnimation(CAngler& angler, IAiController& controller);

/// Installs both into the angler's seams (the other seams stay).
void installNpcAnglerControllers();
