#pragma once

// What level scripts reach of the loaded set: the script classes "CRoom"
// and "CPortalLight" (plain references to the set's records; a null
// reference is the script's null) and eighteen global functions that find
// rooms, lights and breakers and steer the atmosphere (moon, fog, underwater
// fog, water colours, global wind, sky box angle). Every function works on
// gPortalSet. Registered once at game start-up. Main thread only.

#include <cstdint>

/// The layers above this library that own the breakers' script objects and
/// the global wind actor. Null members: breakers are never found, the wind
/// functions do nothing.
struct SPortalSetScriptHooks {
  /// The script reference of the set's breaker at that index (0 for none).
  uint32_t (*breakerRef)(int32_t breaker);
  void (*setGlobalWindHeading)(float angle);
  void (*setGlobalWindPitch)(float angle);
  void (*setGlobalWindMagnitudeMax)(float magnitude);
  void (*setGlobalWindMagnitudeMin)(float magnitude);
};
void setPortalSetScriptHooks(const SPortalSetScriptHooks& hooks);
/// The hooks in force (so one layer can fill its members and keep the rest).
const SPortalSetScriptHooks& getPortalSetScriptHooks();

/// Declares "CRoom" and its two methods.
void registerRoomScriptClass();
/// Declares "CPortalLight" and its six methods.
void registerPortalLightScriptClass();
/// Declares the eighteen global functions.
void registerPortalSetScript();
