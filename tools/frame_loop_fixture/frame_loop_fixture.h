#pragma once

// The frame loop's fixture levels, as the game-run tests write them:
// "TEST.POD", searched before the common archive, makes the first level a
// view of the first level's yard from a still camera with a red light bulb
// before the tall block; its script starts the fish-on music (a streamed
// sound) as the level opens. "world\OUTDOOR_UNLIT.lvl" is the same view
// without the bulb; its script rolls the credits and quits the game on its
// kCreditsFrame-th frame. "world\OUTDOOR_SHOW.lvl" is the unlit view too;
// its script shows kShowMessage in message slot 0 on its kMessageFrame-th
// frame (for 60 s), fades the screen to opaque black at once on its
// kBlackFrame-th, clears the fade at once and rolls the credits on its
// kShowCreditsFrame-th and quits on its kShowQuitFrame-th. It shows the same
// message from its first frame too, and hides it on its kHideFrame-th.

#include <cstdint>
#include <string>

#include "base/math/vector.h"

namespace frame_loop_fixture {

/// The bulb's name, place and colour (0x00RRGGBB).
constexpr const char* kBulbName = "YardBulb";
constexpr unsigned kBulbColour = 0x00FF2020u;
/// The level without the bulb.
constexpr const char* kUnlitLevel = "OUTDOOR_UNLIT";
/// The unlit level's frame on which its script rolls the credits and quits
/// (its picture is looked at before, once its first frames are past).
constexpr int32_t kCreditsFrame = 360;
/// The show level and its script's frames.
constexpr const char* kShowLevel = "OUTDOOR_SHOW";
constexpr const char* kShowMessage = "THE FADE COVERS THIS";
constexpr int32_t kHideFrame = 7;
constexpr int32_t kMessageFrame = 10;
constexpr int32_t kBlackFrame = 20;
constexpr int32_t kShowCreditsFrame = 30;
constexpr int32_t kShowQuitFrame = 50;

/// The bulb's place and the camera's (feet): the camera looks along +z at
/// the yard's tall block, the bulb hangs between them.
CVector bulbPosition();
CVector cameraPosition();

/// Writes "TEST.POD" into folder (the game's content must be built there
/// too); false with the reason in error.
bool writeFrameLoopArchive(const std::string& folder, std::string& error);

}  // namespace frame_loop_fixture
