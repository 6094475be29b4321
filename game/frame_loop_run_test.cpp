// The frame loop's per-frame steps in the real game, in a child process on
// the content builder's data with the frame loop's fixture levels in front
// (frame_loop_fixture.h): the first level's yard from a still camera, a
// red bulb before the tall block.
// - The bulb lights the level the same on its first frame and its
//   thousandth: the frame's light list holds the bulb's one light each
//   frame, and the picture of the block is the same after the opening fade
//   and a thousand frames on. The next level, the same view without the
//   bulb, starts with no light in the list and shows the block unlit.
// - The fish-on music the lit level starts is streamed: it plays to its
//   end, its pieces read while it plays, with no gap.
// - The unlit level's script rolls the credits and quits on the same frame:
//   the credits play before the game ends.
// Sound is mixed in game time and the clock steps by whole frames.

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "frame_loop_fixture.h"
#include "gamebase/game_base.h"
#include "gamebase/video_playback.h"
#include "music_content.h"
#include "platform/entry.h"
#include "platform/main_window.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "road_test_support.h"
#include "sound/sample_stream.h"
#include "sound/sound_engine.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_events.h"
#include "sys/win32/window_system.h"
#include "world/light_list.h"

namespace frame_loop_run {

constexpr int64_t kClockStep = 18 * 64;
/// The game draws one frame in kDrawEvery: the run reads the light list
/// each frame and the picture only a few times.
constexpr int32_t kDrawEvery = 50;
/// The lit level's frames: the picture is taken once the opening fade (two
/// seconds) and the level's five black pictures (one drawn in kDrawEvery
/// frames) are over, and again on the thousandth frame.
constexpr int32_t kFirstLookFrame = 300;
constexpr int32_t kLastLookFrame = 1000;
/// The music is eight seconds long: it may end that much, give or take
/// three frames, after it starts.
constexpr float kMusicSeconds = float(kFishOnMusicFrames) / kFishOnMusicRate;
constexpr float kMusicSlack = 0.1f;
/// The unlit level's first frame on which its picture may be taken, past
/// its five black pictures.
constexpr int32_t kUnlitLookFrame = 300;
/// A colour channel of the block's middle may differ by this much between
/// the two looks of the lit level, and must differ by more than
/// kLitMargin in red between the lit and the unlit level.
constexpr int32_t kSameLight = 3;
constexpr int32_t kLitMargin = 20;

enum : int {
  kRunOk = 0,
  kNeverReachedLevel = 120,
  kNoBulbLight = 121,
  kLightListChanged = 122,
  kPictureChanged = 123,
  kMusicNeverStarted = 124,
  kMusicNotStreamed = 125,
  kMusicEndedEarly = 126,
  kMusicStalled = 127,
  kMusicGap = 128,
  kLightCarriedOver = 129,
  kUnlitLooksLit = 130,
  kNeverReachedUnlitLevel = 131,
  kCreditsNotPlayed = 132,
  kUnlitNeverSeen = 133,
};

/// The mean colour (0xRRGGBB channels) of the middle of the screen.
struct SMean {
  int32_t r = -1, g = -1, b = -1;
};

SMean middleOf(const SScreen& screen) {
  SMean mean;
  if (screen.width <= 0 || screen.height <= 0) return mean;
  int64_t r = 0, g = 0, b = 0, n = 0;
  for (int32_t y = screen.height * 2 / 5; y < screen.height * 3 / 5; ++y) {
    for (int32_t x = screen.width * 2 / 5; x < screen.width * 3 / 5; ++x) {
      const uint32_t c = screen.pixels[static_cast<size_t>(y) * screen.width + x];
      r += (c >> 16) & 0xFF;
      g += (c >> 8) & 0xFF;
      b += c & 0xFF;
      ++n;
    }
  }
  mean.r = static_cast<int32_t>(r / n);
  mean.g = static_cast<int32_t>(g / n);
  mean.b = static_cast<int32_t>(b / n);
  return mean;
}

bool sameLight(const SMean& a, const SMean& b) {
  return std::abs(a.r - b.r) <= kSameLight && std::abs(a.g - b.g) <= kSameLight && std::abs(a.b - b.b) <= kSameLight;
}

// The stream playing the music, or null.
const SStreamRecord* musicStream() {
  for (int32_t i = 0; i < kStreamRecordCount; ++i) {
    const SStreamRecord& record = g_streamManager.record(i);
    if ((record.flags & (kStreamOpen | kStreamOpening)) != 0 && std::strstr(record.path, kFishOnMusicName) != nullptr)
      return &record;
  }
  return nullptr;
}

class CFrameLoopPlatform : public CFramePlatform {
 public:
  void presented(bool justDrawn) override {
    CGame* game = getGame();
    if (game == nullptr || result != kRunOk) return;
    game->frameLimitEnabled = false;
    if (std::strcmp(game->levelName, "MAINMENU_OUTDOOR") == 0) {
      result = lit(*game, justDrawn);
    } else if (std::strcmp(game->levelName, frame_loop_fixture::kUnlitLevel) == 0) {
      result = unlit(justDrawn);
    }
    if (result != kRunOk) pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }

  int lit(CGame& game, bool justDrawn) {
    ++litFrames;
    // The bulb's light, and only it, is in each frame's list.
    if (gLightList->count < 1) return kNoBulbLight;
    const SLightListEntry& light = gLightList->entries[gLightList->count - 1];
    if (litFrames == 1) {
      lightCount = gLightList->count;
      lightColour = light.color;
    } else if (gLightList->count != lightCount || light.color != lightColour) {
      if (getenv("FRAME_LOOP_TRACE") != nullptr)
        fprintf(stderr, "frame %d: %d lights (first frame %d)\n", litFrames, gLightList->count, lightCount);
      return kLightListChanged;
    }
    const int music = followMusic(game);
    if (music != kRunOk) return music;
    if (justDrawn && firstLook.r < 0 && litFrames >= kFirstLookFrame) firstLook = middleOf(readScreen());
    if (justDrawn && litFrames >= kLastLookFrame && lastLook.r < 0) {
      lastLook = middleOf(readScreen());
      if (getenv("FRAME_LOOP_TRACE") != nullptr)
        fprintf(stderr, "the block's middle: %d %d %d after the fade, %d %d %d on frame %d; %d lights\n", firstLook.r,
                firstLook.g, firstLook.b, lastLook.r, lastLook.g, lastLook.b, litFrames, lightCount);
      if (!sameLight(firstLook, lastLook)) return kPictureChanged;
    }
    if (lastLook.r >= 0 && musicEnded && !chained) {
      chained = true;
      game.chainToLevel((std::string(frame_loop_fixture::kUnlitLevel) + ".lvl").c_str(), 0.0f);
    }
    return kRunOk;
  }

  // The music starts with the level, streams and stops at its end.
  int followMusic(CGame& game) {
    if (musicEnded) return kRunOk;
    const bool playing = g_soundEngine.getMusicInstance().isValid();
    if (!musicStarted) {
      if (!playing) return litFrames < 10 ? kRunOk : kMusicNeverStarted;
      musicStarted = true;
    }
    if (g_streamManager.getUnderrunCount() != 0) return kMusicGap;
    if (const SStreamRecord* stream = musicStream()) furthestRead = std::max(furthestRead, stream->readPosition);
    if (playing) {
      musicSeconds += game.clampedStep;
      return musicSeconds > kMusicSeconds + kMusicSlack ? kMusicStalled : kRunOk;
    }
    musicEnded = true;
    if (getenv("FRAME_LOOP_TRACE") != nullptr)
      fprintf(stderr, "the music played %.3f s, %d bytes read\n", musicSeconds, furthestRead);
    // More than the stream's first ring of pieces was read while it played.
    if (furthestRead <= kStreamChunkSize * kStreamChunkCount) return kMusicNotStreamed;
    if (musicSeconds < kMusicSeconds - kMusicSlack) return kMusicEndedEarly;
    return kRunOk;
  }

  int unlit(bool justDrawn) {
    ++unlitFrames;
    // Nothing of the bulb's level is carried into this one.
    if (gLightList->count != 0) return kLightCarriedOver;
    if (justDrawn && unlitFrames >= kUnlitLookFrame && unlitLook.r < 0) {
      unlitLook = middleOf(readScreen());
      if (getenv("FRAME_LOOP_TRACE") != nullptr)
        fprintf(stderr, "the unlit block's middle: %d %d %d\n", unlitLook.r, unlitLook.g, unlitLook.b);
      if (lastLook.r - unlitLook.r <= kLitMargin) return kUnlitLooksLit;
    }
    return kRunOk;
  }

  int32_t litFrames = 0;
  int32_t unlitFrames = 0;
  int32_t lightCount = 0;
  uint32_t lightColour = 0;
  SMean firstLook, lastLook, unlitLook;
  bool musicStarted = false;
  bool musicEnded = false;
  float musicSeconds = 0.0f;
  int32_t furthestRead = 0;
  bool chained = false;
  int result = kRunOk;
};

TEST(FrameLoopRun, LightsStreamedMusicAndTheCreditsAreServedEachFrame) {
  CTestWorkingFolder folder("vellicor_frame_loop");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  ASSERT_TRUE(frame_loop_fixture::writeFrameLoopArchive(folder.path(), error)) << error;
  static CFrameLoopPlatform platform;
  const int code = runInChild(folder.path(), 240.0, [&folder] {
    // Full screen at the offscreen display's own mode: the display a video
    // hands back is full screen, and this one has no other mode.
    std::filesystem::create_directories(folder.path() + "/vellicor");
    std::ofstream(folder.path() + "/vellicor/settings.ini") << "[Graphics]\ngamePIXX=1024\ngamePIXY=768\nWindowedMode=0\n";
    // The stand-in player stays loaded between videos, keeping what it was
    // handed.
    setCutsceneLibraryFolder(CUTSCENE_TEST_PLAYER_FOLDER);
    char path[1100];
    getCutsceneLibraryPath(path, sizeof path);
    void* player = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (player == nullptr) return 119;
    auto played = reinterpret_cast<const char* (*)()>(dlsym(player, "cutsceneTestPlayed"));
    drawOnlyEveryNthFrame(kDrawEvery);
    mixSoundInGameTime();
    const int exit = playGame(platform, [](CGame&) {
      randomSeed = 20261216;
      g_testClockTicks = 0;
      g_testClockStep = kClockStep;
      setGameClock(steppingClock);
    });
    if (platform.result != kRunOk) return platform.result;
    if (platform.unlitFrames == 0) return static_cast<int>(kNeverReachedUnlitLevel);
    if (platform.unlitLook.r < 0) return static_cast<int>(kUnlitNeverSeen);
    if (getenv("FRAME_LOOP_TRACE") != nullptr) fprintf(stderr, "played: '%s'\n", played != nullptr ? played() : "");
    // The script quit on the frame it rolled the credits: they played.
    if (played == nullptr || std::strcmp(played(), "video\\credits;") != 0) return static_cast<int>(kCreditsNotPlayed);
    return exit;
  });
  EXPECT_EQ(code, kRunOk);
}

}  // namespace frame_loop_run

namespace frame_loop_run {

// The frame's drawing and the display after a video, in the real game on the
// show level (frame_loop_fixture.h), reached from the first level at once:
// - a level's first five frames are black, the message its script shows
//   from its first frame and the performance meters' text included, and
//   the view shows from the sixth;
// - the message the script shows is drawn under the screen fade: once the
//   fade is opaque black the whole screen is black;
// - each update adds its unscaled step to both of the game base's clocks;
// - after the credits the script rolls the game runs full screen where the
//   display offers its resolution: a windowed game at such a size switches
//   to it, and a full-screen game whose window the player took out of full
//   screen has it back; a windowed game at a size the display has no mode
//   of keeps its window rather than ending on the missing mode, and a game
//   started with "-windowed" keeps its window at any size. The game
//   then draws on, and quits when its script says so;
// - the player finds black frames on the screen when it starts, and a
//   render state it changed is back at the renderer's default after it.
enum : int {
  kShowNeverReached = 140,
  kFirstFramesNotBlack = 141,
  kViewNeverShown = 142,
  kMessageNeverShown = 143,
  kTextOverTheFade = 144,
  kClocksOff = 145,
  kDisplayChanged = 146,
  kNothingDrawnAfterTheVideo = 147,
  kPlayerNeverPlayed = 148,
  kPlayerKeptFullScreen = 149,
  kNoBlackFrames = 150,
  kRendererNotRestored = 151,
};

/// What the stand-in player did to the window: left full screen.
bool s_windowFullScreenInVideo = true;
void leaveFullScreen(void* window) {
  char error[256];
  setWindowFullScreen(static_cast<HWND>(window), 0, 0, false, error, sizeof error);
  s_windowFullScreenInVideo = isWindowFullScreen(static_cast<HWND>(window));
}

/// What the player found on the screen: the game's black frames, every
/// sampled pixel black.
bool s_blackWhenThePlayerStarted = false;
bool s_playerLeavesFullScreen = false;
void whileTheVideoPlays(void* window) {
  bool black = true;
  uint32_t colour = 0;
  for (int32_t y = 0; y < 768 && black; y += 8)
    for (int32_t x = 0; x < 1024 && black; x += 8)
      if (readPresentedPixel(static_cast<HWND>(window), x, y, &colour)) black = (colour & 0xFFFFFFu) == 0;
  s_blackWhenThePlayerStarted = black;
  // The player draws its own way: wireframe, which the game takes back.
  CMini3D::setFillMode(1);
  if (s_playerLeavesFullScreen) leaveFullScreen(window);
}

/// Pixels of the screen brighter than bright in every channel.
std::vector<size_t> brightPixels(const SScreen& screen, uint32_t bright) {
  std::vector<size_t> at;
  for (size_t i = 0; i < screen.pixels.size(); ++i) {
    const uint32_t c = screen.pixels[i];
    if (((c >> 16) & 0xFF) > bright && ((c >> 8) & 0xFF) > bright && (c & 0xFF) > bright) at.push_back(i);
  }
  return at;
}

bool allBlack(const SScreen& screen) {
  if (screen.pixels.empty()) return false;
  return std::all_of(screen.pixels.begin(), screen.pixels.end(), [](uint32_t c) { return (c & 0xFFFFFF) == 0; });
}

class CShowPlatform : public CFramePlatform {
 public:
  explicit CShowPlatform(bool fullScreenAfter) : fullScreenAfter(fullScreenAfter) {}

  void presented(bool) override {
    CGame* game = getGame();
    if (game == nullptr || result != kRunOk) return;
    game->frameLimitEnabled = false;
    if (std::strcmp(game->levelName, "MAINMENU_OUTDOOR") == 0) {
      if (!chained) game->chainToLevel((std::string(frame_loop_fixture::kShowLevel) + ".lvl").c_str(), 0.0f);
      chained = true;
      return;
    }
    if (std::strcmp(game->levelName, frame_loop_fixture::kShowLevel) != 0) return;
    result = show(*game);
    if (result != kRunOk) pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }

  int show(CGame& game) {
    using namespace frame_loop_fixture;
    ++frames;
    // This frame's update added the step it ran with.
    if (frames > 1 && (game.accumulatedClocks[0] - clocks[0] != game.clampedStep ||
                       game.accumulatedClocks[1] - clocks[1] != game.clampedStep))
      return kClocksOff;
    clocks[0] = game.accumulatedClocks[0];
    clocks[1] = game.accumulatedClocks[1];
    const bool trace = getenv("FRAME_LOOP_TRACE") != nullptr;
    if (frames <= 6 || frames == kMessageFrame - 1 || frames == kBlackFrame - 1 || frames == kBlackFrame + 2 ||
        frames == kShowCreditsFrame + 3) {
      const SScreen screen = readScreen();
      if (frames <= 5 && !allBlack(screen)) return kFirstFramesNotBlack;
      if (frames == 6 && allBlack(screen)) return kViewNeverShown;
      if (frames == kMessageFrame - 1) before = brightPixels(screen, 200);
      if (frames == kBlackFrame - 1) {
        // The message's white text: bright pixels that were not bright before.
        const std::vector<size_t> now = brightPixels(screen, 200);
        std::vector<size_t> text;
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(text));
        if (trace) fprintf(stderr, "the message lights %zu pixels\n", text.size());
        if (text.size() < 50) return kMessageNeverShown;
      }
      if (frames == kBlackFrame + 2) {
        if (trace) fprintf(stderr, "under the fade: %zu bright pixels\n", brightPixels(screen, 200).size());
        if (!allBlack(screen)) return kTextOverTheFade;
      }
      if (frames == kShowCreditsFrame + 3) {
        const bool windowFullScreen = isWindowFullScreen(g_mainWindowHandle);
        if (trace) fprintf(stderr, "after the video: mode %d, full screen %d\n", displayMode, windowFullScreen);
        if (displayMode != (fullScreenAfter ? 0 : 1) || windowFullScreen != fullScreenAfter) return kDisplayChanged;
        if (g_mini3d.fillMode != 2) return kRendererNotRestored;
        if (allBlack(screen)) return kNothingDrawnAfterTheVideo;
      }
    }
    return kRunOk;
  }

  bool fullScreenAfter;
  bool chained = false;
  int32_t frames = 0;
  float clocks[2] = {0.0f, 0.0f};
  std::vector<size_t> before;
  int result = kRunOk;
};

struct SShowCase {
  const char* name;
  bool fullScreen;  ///< the game starts full screen (else in a window)
  int32_t width;    ///< the game's resolution
  int32_t height;
  bool fullScreenAfter;  ///< after the video
  bool windowedAsked;    ///< started with "-windowed"
};

class FrameLoopShow : public ::testing::TestWithParam<SShowCase> {};

TEST_P(FrameLoopShow, FirstFramesTextUnderTheFadeAndTheDisplayAfterAVideo) {
  CTestWorkingFolder folder("vellicor_frame_loop_show");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  ASSERT_TRUE(frame_loop_fixture::writeFrameLoopArchive(folder.path(), error)) << error;
  const SShowCase show = GetParam();
  const bool fullScreen = show.fullScreen;
  static std::optional<CShowPlatform> platform;
  platform.emplace(show.fullScreenAfter);
  const int code = runInChild(folder.path(), 120.0, [&folder, show, fullScreen] {
    // The offscreen display's one mode is 1024 by 768.
    if (fullScreen) {
      std::filesystem::create_directories(folder.path() + "/vellicor");
      std::ofstream(folder.path() + "/vellicor/settings.ini")
          << "[Graphics]\ngamePIXX=" << show.width << "\ngamePIXY=" << show.height << "\nWindowedMode=0\n";
    } else {
      writeSmallWindowSettings(folder.path(), show.width, show.height);
    }
    g_windowedFlag = show.windowedAsked ? 1 : 0;
    setCutsceneLibraryFolder(CUTSCENE_TEST_PLAYER_FOLDER);
    char path[1100];
    getCutsceneLibraryPath(path, sizeof path);
    void* player = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (player == nullptr) return 119;
    auto played = reinterpret_cast<const char* (*)()>(dlsym(player, "cutsceneTestPlayed"));
    auto onPlay = reinterpret_cast<void (*)(void (*)(void*))>(dlsym(player, "cutsceneTestOnPlay"));
    if (played == nullptr || onPlay == nullptr) return 119;
    // The player takes a full-screen game's window out of full screen.
    s_playerLeavesFullScreen = fullScreen;
    onPlay(whileTheVideoPlays);
    // The developer's performance meters on, as from the developer menu:
    // their last line of text waits in its font for the frame's flush.
    gShowFrameStats = true;
    const int exit = playGame(*platform, [](CGame&) {
      randomSeed = 20261216;
      g_testClockTicks = 0;
      g_testClockStep = kClockStep;
      setGameClock(steppingClock);
    });
    if (platform->result != kRunOk) return platform->result;
    if (platform->frames == 0) return static_cast<int>(kShowNeverReached);
    if (std::strcmp(played(), "video\\credits;") != 0) return static_cast<int>(kPlayerNeverPlayed);
    if (fullScreen && s_windowFullScreenInVideo) return static_cast<int>(kPlayerKeptFullScreen);
    if (!s_blackWhenThePlayerStarted) return static_cast<int>(kNoBlackFrames);
    return exit;
  });
  EXPECT_EQ(code, kRunOk);
}

INSTANTIATE_TEST_SUITE_P(Display, FrameLoopShow,
                         ::testing::Values(SShowCase{"WindowedWithoutAMode", false, 800, 600, false, false},
                                           SShowCase{"WindowedAtTheDisplaysMode", false, 1024, 768, true, false},
                                           SShowCase{"AskedForAWindowAtTheDisplaysMode", false, 1024, 768, false, true},
                                           SShowCase{"FullScreen", true, 1024, 768, true, false}),
                         [](const ::testing::TestParamInfo<SShowCase>& info) { return info.param.name; });

}  // namespace frame_loop_run
