#pragma once

// The engine's developer bounds display: while its switch is on, every actor
// the scene collection lists for the view also draws its bounds, the twelve
// edges of its local box under its transform, as lines. Developer tools
// set the switch (the game's "Show actor bounds" toggle); it is off at start.
//
// Main thread only.

#include <cstdint>

class CActorBase;
class CBoundingBox;
class CDisplayList;

/// The switch: while set, actors draw their bounds (and a switched-off volume
/// light still draws).
extern uint8_t g_developerBoundsDisplay;

/// The colour of the bounds' lines (0xAARRGGBB).
constexpr uint32_t kActorBoundsColour = 0xFF20FF20u;

/// Adds the actor's bounds under its position and orientation to the list as
/// a line box drawn with the translucent items; null-safe, nothing for an
/// empty or inverted box. True when an entry was added.
bool addActorBoundsToDisplayList(CDisplayList& list, const CActorBase& actor);

/// Draws the twelve edges of a box as one line list in the current world
/// transform, in kActorBoundsColour.
void drawBoundsLines(const CBoundingBox& box);
