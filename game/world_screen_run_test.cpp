// The outdoor world as a player sees it in the real game: pictures read off
// the screen after the player's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"

namespace world_screen_run {
namespace {

struct SColour {
  double r = 0.0, g = 0.0, b = 0.0;
};

// The mean colour of a patch of open sky above the far shore, right of the
// HUD's cast box.
SColour skyPatch(const SScreen& s) {
  SColour c;
  int32_t n = 0;
  for (int32_t y = s.height / 30; y < s.height / 10; ++y) {
    for (int32_t x = s.width / 2; x < s.width * 9 / 10; ++x) {
      const uint32_t p = s.pixels[size_t(y) * size_t(s.width) + size_t(x)];
      c.r += double((p >> 16) & 255u);
      c.g += double((p >> 8) & 255u);
      c.b += double(p & 255u);
      ++n;
    }
  }
  if (n > 0) c = {c.r / n, c.g / n, c.b / n};
  return c;
}

// The day's sky patch is some 205 blue, the sunset's some 80: turned once
// its blue has fallen by 100.
constexpr double kTurned = 100.0;

struct SSkySample {
  double seconds;
  SColour colour;
};

// On the lake a little before sunset, on the game's own clock (the wall
// clock, each frame's step measured by the game) at its own frame limit:
// the player looks at the sky once a second of the wall clock, presses
// Space (the angler takes the boat) a second after the lake's first
// picture that is not black, then watches the sky. The game draws only
// the pictures looked at, so that its frames between them come at the
// rate the game updates, not the rate the software rasteriser draws.
class CSkyWatch : public CFramePlatform {
 public:
  using Clock = std::chrono::steady_clock;

  void presented(bool drawn) override {
    CGame* game = getGame();
    if (game == nullptr || !chainedFromTheMenuTo(*game, chosen, "AMISTAD")) return;
    game->frameLimitEnabled = true;
    game->frameLimit = 30.0f;
    if (!onLake) {
      onLake = true;
      lakeFrom = Clock::now();
      game->drawEveryNthFrame = 1000;
    }
    const double t = std::chrono::duration<double>(Clock::now() - lakeFrom).count();
    if (drawn && game->drawEveryNthFrame == 1) {
      const SColour c = skyPatch(readScreen());
      if (dayBlue < 0.0 && c.r + c.g + c.b > 60.0) {
        dayBlue = c.b;  // past the level's black fade-in
        hand.key(1.0, kScancodeSpace, true);
        hand.key(1.1, kScancodeSpace, false);
      }
      if (dayBlue >= 0.0 && turnedAt < 0 && c.b < dayBlue - kTurned) turnedAt = int32_t(samples.size());
      samples.push_back({t, c});
      game->drawEveryNthFrame = 1000;
      nextPicture = t + 1.0;
    } else if (t >= nextPicture && game->drawEveryNthFrame != 1) {
      game->drawEveryNthFrame = 1;  // the next frame is drawn
    }
    // Done a few pictures after the sky has turned, or given up.
    if ((turnedAt >= 0 && int32_t(samples.size()) > turnedAt + 3) || t > 150.0) {
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }

  CWallClockHand hand;
  bool chosen = false;
  bool onLake = false;
  Clock::time_point lakeFrom;
  double nextPicture = 4.0;  // past the level's fade-in
  double dayBlue = -1.0;
  int32_t turnedAt = -1;  ///< the first picture whose blue has fallen by kTurned
  std::vector<SSkySample> samples;
};

// Three minutes before sunset on the game's clock, the day's sky fades
// into the sunset's over the time of day's cross-fade (18.9 s of the game's
// clock, which keeps the wall clock's time): pictures in between show the
// colours in between, and no picture a second after another has the blue
// fall by a quarter of the turn.
TEST(WorldScreenRun, TheDaySkyFadesIntoTheSunsetOverItsCrossFade) {
  CTestWorkingFolder folder("vellicor_world_screen_sky");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error, 18, 57) && writeGameCatalogue(folder.path(), error)) << error;
  const std::string report = folder.path() + "/sky.txt";
  const int code = runInChild(folder.path(), 120.0, [&] {
    writeSmallWindowSettings(folder.path(), 800, 600);
    static CSkyWatch watch;
    drawOnlyEveryNthFrame(1000);
    const int exitCode = playGame(watch);
    FILE* out = std::fopen(report.c_str(), "w");
    if (out == nullptr) return 90;
    for (const SSkySample& s : watch.samples) {
      std::fprintf(out, "%.3f %.1f %.1f %.1f\n", s.seconds, s.colour.r, s.colour.g, s.colour.b);
    }
    std::fclose(out);
    return exitCode;
  });
  ASSERT_EQ(code, 0);
  std::vector<SSkySample> samples;
  FILE* in = std::fopen(report.c_str(), "r");
  ASSERT_NE(in, nullptr);
  SSkySample s{};
  while (std::fscanf(in, "%lf %lf %lf %lf", &s.seconds, &s.colour.r, &s.colour.g, &s.colour.b) == 4) {
    samples.push_back(s);
  }
  std::fclose(in);
  ASSERT_GE(samples.size(), 15u) << "too few pictures of the sky";
  // The level's first pictures are black while it fades in.
  while (!samples.empty() && samples.front().colour.r + samples.front().colour.g + samples.front().colour.b < 60.0) {
    samples.erase(samples.begin());
  }
  ASSERT_GE(samples.size(), 15u) << "too few pictures of the sky";
  std::string trace;
  for (const SSkySample& x : samples) {
    char line[80];
    std::snprintf(line, sizeof line, "%.1f s (%.0f, %.0f, %.0f)\n", x.seconds, x.colour.r, x.colour.g, x.colour.b);
    trace += line;
  }
  SCOPED_TRACE("the sky's pictures:\n" + trace);
  // How far the blue has fallen from the day's; from the first picture a
  // tenth of the turn down to the first nine tenths, and the largest fall
  // between two pictures a second apart.
  const double dayBlue = samples.front().colour.b;
  double begins = -1.0, ends = -1.0, largestStep = 0.0, fallen = 0.0;
  int32_t between = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double f = dayBlue - samples[i].colour.b;
    fallen = std::max(fallen, f);
    if (begins < 0.0 && f > 0.1 * kTurned) begins = samples[i].seconds;
    if (ends < 0.0 && f > 0.9 * kTurned) ends = samples[i].seconds;
    if (f > 0.1 * kTurned && f < 0.9 * kTurned) ++between;
    if (i > 0) largestStep = std::max(largestStep, samples[i - 1].colour.b - samples[i].colour.b);
  }
  const SColour& last = samples.back().colour;
  std::printf("the sky: day (%.0f, %.0f, %.0f), last (%.0f, %.0f, %.0f); a tenth of the turn at %.1f s, nine "
              "tenths at %.1f s on the lake, %d of %zu pictures in between, the largest fall of its blue %.0f\n",
              samples.front().colour.r, samples.front().colour.g, dayBlue, last.r, last.g, last.b, begins, ends,
              between, samples.size(), largestStep);
  ASSERT_GT(fallen, kTurned) << "the sky did not turn from the day's blue to the sunset's";
  ASSERT_GT(begins, 0.0);
  ASSERT_GT(ends, 0.0);
  EXPECT_GT(ends - begins, 10.0) << "the sky changed at once rather than over the cross-fade";
  EXPECT_GE(between, 8);
  EXPECT_LT(largestStep, 0.25 * kTurned) << "a picture jumped most of the way";
}

}  // namespace
}  // namespace world_screen_run
