#include "tutorial_content.h"

#include <cstring>

namespace tutorial_content {

namespace {

// The steps, as indexes of their texts.
enum : int32_t {
  kStepMap = 0,
  kStepDrive = 1,
  kStepDeck = 2,
  kStepCast = 3,
  kStepReel = 4,
  kStepFight = 5,
  kStepClaim = 6,
  kStepDone = 7,
  kStepNone = -1,  ///< running, nothing shown yet
  kStepOver = 99,  ///< the profile is past the tutorial
};

// Each step's text is told a line at a time, the lines in turn: a line
// of a few words fits the top of every screen, above the whole-lake map's
// legend and below the reputation meter.
const char* const kTexts[kTutorialStepCount][kTutorialLineCount] = {
    {"Welcome! Press 1 for the GPS map.", "Orange buoys on the map mark the fish.", ""},
    {"Drive to the nearest orange buoy.", "W is the throttle; A and D steer.", ""},
    {"Stop by the buoy, press Space to fish.", "I opens the tackle box: pick a lure.", ""},
    {"Aim with A and D; W and S set the distance.", "Hold the left button, pull the mouse back,",
     "then push it forward and let go."},
    {"Hold the left button to reel the lure in.", "When Strike! shows, pull the mouse back.", ""},
    {"Pull the mouse back until Hook is set!", "Reel; let go as the marker nears the red.", ""},
    {"", "", ""},
    {"Well done, your first fish! Tutorial over.", "", ""},
};

// The tutorial's words in its level's data.
enum : int32_t {
  kStep = 0,         ///< the step shown (kStep*, kStepNone or kStepOver)
  kMapOpened = 4,    ///< the map device has been opened
  kUnderWay = 8,     ///< the boat has been driven
  kLanded = 12,      ///< a fish has been held up
  kAfterClaim = 16,  ///< game seconds since the fish was put away
  kLine = 20,        ///< the step's line shown
  kLineClock = 24,   ///< game seconds it has shown
};
static_assert(kLineClock + 4 == kTutorialWordBytes);

/// Lines of each step, told in turn.
int32_t lineCount(int32_t step) {
  int32_t count = 0;
  while (count < kTutorialLineCount && kTexts[step][count][0] != '\0') ++count;
  return count;
}

/// The angler's states the steps follow (EAnglerState).
constexpr int32_t kDriving = 1;
constexpr int32_t kBoatAim = 2;
constexpr int32_t kCasting = 4;
constexpr int32_t kRetrieve = 7;
constexpr int32_t kFishOn = 8;
constexpr int32_t kClaim = 10;

/// The boat is under way at this speed, miles per hour, either way.
constexpr float kUnderWayMph = 3.0f;
/// The catch message's time and a little more: then the end is told.
constexpr float kEndAfterSeconds = 4.0f;
constexpr float kEndSeconds = 8.0f;
/// A step's line stays until the step changes or, for a step of more
/// lines, kLineSeconds; then its next line is told.
constexpr float kStepSeconds = 1.0e6f;
constexpr float kLineSeconds = 4.0f;
/// Where the texts stand: 64 of the 480-high virtual screen, where the
/// catch message does, clear of the reputation meter above.
constexpr float kTextDepthPercent = 13.34f;

std::string word(const STutorialPlace& place, int32_t offset) {
  return "@D\"__" + place.level + "_data\"+" + std::to_string(place.words + offset);
}

std::string number(float v) { return "%" + std::to_string(v); }

// displayDialog with the String at [40]->0, for seconds.
std::string showText(float seconds) {
  return "  MOVS [8], [40]->0\n"
         "  MOV [12], " + number(seconds) + "\n"
         "  MOV [16], #7\n"
         "  MOV [20], " + number(kTextDepthPercent) + "\n"
         "  CALL %N\"void displayDialog(string,float,int,float)\", z, #8\n";
}

// [40] := the address of the String of step's line ([36] is used).
std::string textAddress(const STutorialPlace& place, const std::string& step, const std::string& line) {
  return "  MOV [40], %D\"__" + place.level + "_data\"+" + std::to_string(place.texts) + "\n"
         "  MULI [36], " + step + ", #" + std::to_string(kTutorialLineCount) + "\n"
         "  ADDI [36], [36], " + line + "\n"
         "  MULI [36], [36], #4\n"
         "  ADDI [40], [40], [36]\n";
}

}  // namespace

const char* tutorialText(int32_t step, int32_t line) {
  const bool in = step >= 0 && step < kTutorialStepCount && line >= 0 && line < kTutorialLineCount;
  return in ? kTexts[step][line] : nullptr;
}

int32_t tutorialStepOf(const char* text) {
  if (text == nullptr || text[0] == '\0') return -1;
  for (int32_t step = 0; step < kTutorialStepCount; ++step) {
    for (const char* line : kTexts[step]) {
      if (std::strcmp(line, text) == 0) return step;
    }
  }
  return -1;
}

std::string tutorialSetup(const STutorialPlace& place) {
  const std::string step = word(place, kStep);
  return "  CALL %N\"bool tutorialFinished()\", z, #8\n"
         "  JEQB #tutopen, [8], z\n"
         "  MOV " + step + ", #" + std::to_string(kStepOver) + "\n"
         "  JEQI #tutset, z, z\n"
         "tutopen:\n"
         "  MOV " + step + ", #" + std::to_string(kStepNone) + "\n"
         "tutset:\n";
}

// The shown step's lines in turn: every kLineSeconds its next line, back
// to the first after the last; a step of one line stays as it is.
std::string lineCycle(const STutorialPlace& place) {
  const std::string step = word(place, kStep);
  const std::string line = word(place, kLine);
  const std::string clock = word(place, kLineClock);
  std::string text = "tutcycle:\n"
                     "  MOV [40], @D\"@float gTimeSlice\"\n"
                     "  ADDF " + clock + ", " + clock + ", [40]->0\n"
                     "  JLTF #tutdone, " + clock + ", " + number(kLineSeconds) + "\n"
                     "  MOV " + clock + ", z\n";
  for (int32_t s = 0; s < kTutorialStepCount; ++s) {
    const int32_t count = lineCount(s);
    if (count < 2) continue;
    const std::string other = "tutnot" + std::to_string(s);
    text += "  JNEI #" + other + ", " + step + ", #" + std::to_string(s) + "\n"
            "  ADDI " + line + ", " + line + ", one\n"
            "  JLTI #tutline, " + line + ", #" + std::to_string(count) + "\n"
            "  MOV " + line + ", z\n"
            "  JEQI #tutline, z, z\n" +
            other + ":\n";
  }
  return text + "  JEQI #tutdone, z, z\n";
}

// Each frame: the step the angler's state calls for ([44]) is shown when it
// is not the one shown. Holding a fish up finishes the tutorial at once
// (the flag saved with the profile), hides the step's text for the catch
// message, and a little after the fish is put away the end is told.
std::string tutorialStep(const STutorialPlace& place) {
  const std::string step = word(place, kStep);
  const std::string landed = word(place, kLanded);
  const std::string after = word(place, kAfterClaim);
  const std::string underWay = word(place, kUnderWay);
  const std::string line = word(place, kLine);
  const std::string clock = word(place, kLineClock);
  auto is = [](int32_t state, const char* label) {
    return "  JEQI #" + std::string(label) + ", [44], #" + std::to_string(state) + "\n";
  };
  auto target = [](int32_t s) {
    return "  MOV [44], #" + std::to_string(s) + "\n"
           "  JEQI #tutshow, z, z\n";
  };
  return "  JEQI #tutdone, " + step + ", #" + std::to_string(kStepOver) + "\n"
         "  CALL %N\"int getAnglerState()\", z, #8\n"
         "  MOV [44], [8]\n" +
         is(kClaim, "tutclaim") +
         "  JNEI #tutafter, " + landed + ", z\n" +
         is(kFishOn, "tutfight") + is(kRetrieve, "tutreel") + is(kCasting, "tutcast") + is(kBoatAim, "tutcast") +
         "  JNEI #tutdone, [44], #" + std::to_string(kDriving) + "\n"
         "  JEQI #tutmap, " + word(place, kMapOpened) + ", z\n"
         "  JNEI #tutdeck, " + underWay + ", z\n"
         "  CALL %N\"float getBoatSpeed()\", z, #8\n"
         "  MULF [8], [8], [8]\n"
         "  JLTF #tutdrive, [8], " + number(kUnderWayMph * kUnderWayMph) + "\n"
         "  MOV " + underWay + ", one\n"
         "tutdeck:\n" + target(kStepDeck) +
         "tutdrive:\n" + target(kStepDrive) +
         "tutmap:\n" + target(kStepMap) +
         "tutcast:\n" + target(kStepCast) +
         "tutreel:\n" + target(kStepReel) +
         "tutfight:\n" + target(kStepFight) +
         "tutclaim:\n"
         "  JNEI #tutheld, " + landed + ", z\n"
         "  MOV " + landed + ", one\n" +
         "  MOV [8], one\n"
         "  CALL %N\"void setTutorialFinished(bool)\", z, #8\n"
         "tutheld:\n" + target(kStepClaim) +
         "tutafter:\n"
         "  MOV [40], @D\"@float gTimeSlice\"\n"
         "  ADDF " + after + ", " + after + ", [40]->0\n"
         "  JLTF #tutdone, " + after + ", " + number(kEndAfterSeconds) + "\n"
         "  MOV " + step + ", #" + std::to_string(kStepOver) + "\n"
         "  MOV [44], #" + std::to_string(kStepDone) + "\n" +
         textAddress(place, "[44]", "z") + showText(kEndSeconds) +
         "  JEQI #tutdone, z, z\n"
         "tutshow:\n"
         "  JEQI #tutcycle, [44], " + step + "\n"
         "  MOV " + step + ", [44]\n"
         "  MOV " + line + ", z\n"
         "  MOV " + clock + ", z\n"
         "  JEQI #tutline, z, z\n" +
         lineCycle(place) +
         "tutline:\n" +
         textAddress(place, step, line) + showText(kStepSeconds) +
         "tutdone:\n";
}

std::string tutorialExports() { return ".export C \"void OnMapDeviceOpen()\" tutmapopen\n"; }

std::string tutorialFunctions(const STutorialPlace& place) {
  return "tutmapopen:\n"
         "  MOV " + word(place, kMapOpened) + ", one\n"
         "  RET\n";
}

}  // namespace tutorial_content
