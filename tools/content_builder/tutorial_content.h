#pragma once

// The first career lake's tutorial: a newcomer's first fish, told a step at
// a time at the top of the screen (the dialog slot, 7, where the catch
// message also stands, clear of the reputation meter and of the centre
// slot's strike cue). Each step is the one the angler's state calls for,
// so the text follows what the player does, forward or back:
//   driving, the map never opened   press 1 for the GPS map
//   driving, not yet under way      drive to the nearest buoy (the first
//                                   lies a cast off the bow: Space fishes)
//   driving, under way              stop by the buoy, Space to fish; I for
//                                   the tackle box
//   aiming from the deck, casting   aim, set the distance, pick a lure, cast
//   retrieving                      reel; pull back when Strike! shows
//   a fish on                       set the hook, reel against the tension
//   holding the fish up             nothing (the catch message shows)
// Landing a fish ends it: the profile's tutorial-finished flag is set (and
// saved) as the fish is held up, and once the catch message has gone the
// player is told the tutorial is over. A profile past it sees none of it.
// The game's processing-tutorial flag stays clear: it moves the cast's
// words from the centre, which a tutorial in the centre slot would need,
// to the top centre, where this one's line and the reputation meter stand.

#include <cstdint>
#include <string>

namespace tutorial_content {

/// The steps and the lines of each (a step's lines are told in turn; an
/// empty line ends a step's; the claim's step has none).
constexpr int32_t kTutorialStepCount = 8;
constexpr int32_t kTutorialLineCount = 3;
/// The level's data holds every step's lines, this many Strings.
constexpr int32_t kTutorialTextCount = kTutorialStepCount * kTutorialLineCount;
/// A step's line; null out of range.
const char* tutorialText(int32_t step, int32_t line);
/// The step whose line text is; -1 for any other text (the empty one too).
int32_t tutorialStepOf(const char* text);

/// Bytes of the words the tutorial keeps in its level's data.
constexpr int32_t kTutorialWordBytes = 28;

/// Where the tutorial stands in its level's program data: its lines
/// (kTutorialTextCount Strings from texts, step by step) and its words
/// (from words).
struct STutorialPlace {
  std::string level;
  int32_t texts = 0;
  int32_t words = 0;
};

/// setupLevel's part: the tutorial starts unless the profile is past it.
std::string tutorialSetup(const STutorialPlace& place);
/// main's part, each frame: the step the angler's state calls for is shown.
std::string tutorialStep(const STutorialPlace& place);
/// The exports of tutorialFunctions ("void OnMapDeviceOpen()").
std::string tutorialExports();
/// The functions the game calls: the map device's opening is noted.
std::string tutorialFunctions(const STutorialPlace& place);

}  // namespace tutorial_content
