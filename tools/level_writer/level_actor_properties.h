#pragma once

// Property blocks of the engine's level actors, every key in the order the
// classes register them, each with its default value as the property text
// reads it. A level description takes a block as an actor's properties after
// the caller has changed the values it needs:
//
//   SLevelActor lift{"lift", "CPlatform", level_actor_properties::platform()};
//   level_actor_properties::set(lift.properties, "hPathActor", "path");
//
// The actor base's own keys (name, position, ...) are not part of a block.

#include <string>
#include <vector>

#include "level_writer.h"

namespace level_actor_properties {

/// CPlatform: model, state machine, path, events, sounds, physics.
std::vector<SLevelPair> platform();
/// CBoxTest: the models, count, region size and shadows.
std::vector<SLevelPair> boxTest();
/// CProp: model, collision parts, flags.
std::vector<SLevelPair> prop();
/// CBarrier: size and the three filters, camera queries.
std::vector<SLevelPair> barrier();
/// CBoxActor: model, body, anchor and its joint, buoyancy, sounds, effects,
/// obstacle type, collide flags.
std::vector<SLevelPair> boxActor();

/// The keys older levels name the box actor's impact, scrape and tumble
/// sounds by; the class reads them after its own, so an appended one wins.
inline constexpr const char* kLegacyImpactSoundKey = "impactSfxFilename";
inline constexpr const char* kLegacyScrapeSoundKey = "scrapeSfxFilename";
inline constexpr const char* kLegacyTumbleSoundKey = "tumbleSfxFilename";

/// CSpinner: model, sounds, axis and speed, collision, spot light.
std::vector<SLevelPair> spinner();
/// CSign: message, scroll speed, colour.
std::vector<SLevelPair> sign();
/// CLiteBulb: the registered keys, then the bulb's own ("goboCount" before
/// the "goboList_%d" names, then the light record's "lightInfo." floats).
std::vector<SLevelPair> liteBulb();
/// CEmitter: effect, timing, glow, sound; the remote-call member has no key
/// text. The older sound key "wavName" is not part of the block.
std::vector<SLevelPair> emitter();

/// CTrigger: shape, size, filters, damage, activation, the ten events, flags.
std::vector<SLevelPair> trigger();
/// CWindActor: size, heading, pitch, the two magnitudes.
std::vector<SLevelPair> windActor();

/// Sets the value of key; false (nothing changed) when the block has no
/// such key.
bool set(std::vector<SLevelPair>& block, const std::string& key, const std::string& value);
/// Adds key = value after the block's keys (a key no block lists, such as
/// a legacy sound key).
void append(std::vector<SLevelPair>& block, const std::string& key, const std::string& value);

}  // namespace level_actor_properties
