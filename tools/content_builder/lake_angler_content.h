#pragma once

// The other anglers of the career and quick lakes, and their wagers, as
// content: the anglers' boats, docks and entry nodes the lake levels place,
// and the part of a lake's program that takes up a wager the player
// accepts.
//
// An angler boards his boat at his own dock, drives from spot to spot
// (npc_lake_content.h), fishes there, greets a player who comes near and
// may offer him a wager. The program binds the game's two wager events:
// a yes to a fish wager runs "void Wager_onChallenge()", to the casting
// contest "void Wager_onCasting()"; each only marks the wager, which the
// program's main loop starts on its next frame (the challenge started,
// casting allowed again, "beginSpotWager" with kLakeWagerSeconds). The
// contest's casts come through the casting-data event ("void
// Wager_onCast()"), also marked and handed on by the loop. Each frame the
// loop steps the wager; at its end it pays: a win kLakeWagerCash dollars
// and, on a career lake, kLakeWagerReputation reputation points; a loss
// costs the same (the cash as far as the player's money goes); the result
// is told with what it changed, the challenge flags the wager set are
// cleared and the profile is saved.

#include <string>
#include <vector>

#include "level_writer.h"

/// A fish wager's length, seconds of game time (the most-fish wager's line
/// says ten minutes).
constexpr int32_t kLakeWagerSeconds = 600;
/// What a wager is worth, won or lost: cash (dollars) and, on a career lake,
/// reputation.
constexpr int32_t kLakeWagerCash = 25;
constexpr int32_t kLakeWagerReputation = 5;
/// Bytes of the program's data the wager keeps, after the lake's own.
constexpr int32_t kLakeAnglerDataSize = 8;

/// The career and quick lakes' angler: his dock, boat, entry node and
/// himself (the tournament's angler and names), his dock out from the
/// house's east shore, 2 feet of it on the land, so that his way out to his
/// spots (north-east) never crosses the player's way out from the yard's
/// dock (east along z = -7.5) nor the buoys off it.
constexpr float kLakeAnglerDockX = 66.0f;
constexpr float kLakeAnglerDockZ = 60.0f;
std::vector<SLevelActor> lakeAnglerActors();

/// The program's parts for a lake level named level whose data holds the
/// wager's words from dataOffset (kLakeAnglerDataSize bytes): setupLevel's
/// bindings, the main loop's step (labels start "wager_"), the exports and
/// the handlers' bodies.
std::string lakeAnglerSetup();
std::string lakeAnglerStep(const std::string& level, int32_t dataOffset, bool career,
                           int32_t wagerSeconds = kLakeWagerSeconds);
std::string lakeAnglerExports();
std::string lakeAnglerHandlers(const std::string& level, int32_t dataOffset);
