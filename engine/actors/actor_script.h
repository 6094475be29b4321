#pragma once

// How actors appear to scripts: every actor is handed to scripts as an
// object of the one type g_actorScriptType, whose class test asks the class
// registry, so a script may cast a CActor reference to any actor class. The
// reference shows scripts no bytes of the actor; natives turn it back into
// the actor through getActorFromScriptRef. The actor's destructor releases
// the reference, after which old copies resolve to nothing.
//
// Main thread only.

#include <cstdint>

#include "script/script_value.h"

class CActorBase;

extern const SMirtoObjectType g_actorScriptType;

/// The script reference of an actor; 0 for null.
uint32_t getActorScriptRef(CActorBase* actor);
/// The actor behind a script reference; null for 0, a stale reference or one
/// that is not an actor.
CActorBase* getActorFromScriptRef(uint32_t ref);
