#pragma once

// Two per-frame steps of the frame loop: the profile's save and load
// requests (CGame::processSaveRequest) and the end-of-level prompts
// (CGame::promptKeepFishing), both defined in save_requests.cpp.
//
// A profile save runs through: requested (the profile's saveNeeded) ->
// started on the first frame whose screen fade has finished -> running on the
// profile's own thread (the game update is skipped, the frame is still drawn
// and "Saving" shown) -> finished (the status stays for the rest of its 3-s
// countdown while the game runs again) -> reported ("Game Saved" for 2 s, or
// the "Save Failed" dialog). A save is started only while no other runs.
//
// A progress save (the profile's progressSaveNeeded) starts on the first
// frame no save runs, none is requested and none is still announced, and
// only for a profile in use under its saved name; it runs on the same thread
// while the game goes on, shows nothing, and only a failure is told, by the
// same "Save Failed" dialog, once until a save succeeds again.
//
// The prompts: "Keep fishing?" opens when the career's keep-fishing
// countdown (4 s) falls below 1 and holds the player's input 2.5 s more;
// "    Retry?" opens about 4 s after a lost TOURNAMENT level ends, or once
// the player has closed the standings shown at its end, unless the player
// stands first. Their answers belong to the career code.
//
// Main thread only.

#include <cstdint>

/// Seconds a status message stays after its job ("Saving", "Game Saved").
constexpr float kSaveStatusSeconds = 3.0f;
/// The keep-fishing countdown counts only from this many seconds or less.
constexpr float kKeepFishingMaxDelay = 4.0f;
/// Input stays held this long after "Keep fishing?" opened (until < 1 s).
constexpr float kKeepFishingInputHold = 3.5f;
/// "    Retry?" countdown (opens when it falls below 1 s).
constexpr float kRetryDelay = 5.0f;
/// The countdown held while another dialog (the standings) shows: "Retry?"
/// opens on the first frame after it closed.
constexpr float kRetryAfterDialog = 0.5f;

/// Answer of the "Save Failed" dialog after a failed save: yes continues
/// without saving; no asks for the save again.
void onSaveFailedAnswer(int32_t yes);

/// Routes the career's hooks to the game object and the game seams (the
/// dialog, live well, race mini-map and hero angler). Start-up installs them
/// with the career's script functions.
void installCareerHooks();
