#pragma once

// The NPC anglers' stand-in body: the sample figure's geometry under the
// name "npc_angler" ("skeletal\npc_angler.bfm" and ".skb"), its skeleton
// carrying, after the sample's own five records, the thirteen animation
// records the NPC angler controller looks up by name ("angler_idle" ...
// "DRIVE_BOAT_RIGHT"), each playing one of the sample's animations until
// the anglers have art of their own. The animations themselves are the
// sample character's files, already in the model archive.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// The body's name, as a model opens it.
constexpr const char* kNpcAnglerModel = "npc_angler";
/// The thirteen record names, in the controller's table order.
extern const char* const kNpcAnglerAnimationNames[13];

/// Archive names and bytes of the body's model and skeleton.
std::vector<std::pair<std::string, std::vector<uint8_t>>> npcAnglerModelFiles();
