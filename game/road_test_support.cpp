/*
 * Plays the real game inside tests, in a forked child process whose exit code tells the parent how
 * the run ended. A test lays a queue of steps, each a readiness check and an act, and the road
 * platform's present() moves that queue on as frames are shown, until the steps are gone or a
 * limit is passed. A stalled run leaves a picture and a line of state beside it, and its exit code
 * carries the index of the step it stopped at. Around this core stand helpers that redraw a held
 * frame with an actor shown and hidden to measure what it covers, that read the fish finder and
 * steer by it, and that feed key, mouse and pad input.
 */
#include "road_test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "catalogue_writer.h"
#include "content_builder.h"
#include "angler/angler.h"
#include "fish/fish.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_test_support.h"
#include "core/game_view.h"
#include "core/messages.h"
#include "core/startup.h"
#include "core/profile.h"
#include "platform/save_storage.h"
#include "core/save_container.h"
#include "frontend/frontend_flags.h"
#include "menus/level_select.h"
#include "menus/main_menu_station.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "frontend/png_writer_test_support.h"
#include "menus/profile_creation.h"
#include "store/store_stations.h"
#include "game_registrations.h"
#include "hud/fish_finder.h"
#include "hud/hud.h"
#include "render/device_textures.h"
#include "ui/in_game_menu.h"
#include "ui/modal_dialog.h"
#include "platform/main_window.h"
#include "platform/sound_device.h"
#include "platform/xaudio2_device.h"
#include "render/offscreen_drawing_test_util.h"
#include "sys/audio/mixer.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_events.h"
#include "tackle_content.h"
#include "text_layout_test_support.h"
#include "ui/ui_element.h"
#include "view/base_view.h"
#include "gamebase/game_base.h"

namespace {
// Practically no limit until startInChild sets one. It is set after the fork, so the parent's copy
// keeps this value.
double g_childSeconds = 1e9;
}  // namespace

double childSecondsAllowed() { return g_childSeconds; }

// Returns in the parent alone: the child's pid, or a negative value when fork fails. The child
// runs body() and leaves through _exit, so nothing after the call runs twice.
pid_t startInChild(const std::string& home, double seconds, const std::function<int()>& body, bool dataHome) {
  // Whatever the parent has buffered must not be written twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  // Takes in the failed fork (-1) as well as the parent's own path.
  if (child != 0) return child;
  const char* driver = getenv("SDL_VIDEODRIVER");
  // Only an explicit "x11" is kept, for watching a run; other values are overwritten, so a test
  // opens no window on the desktop.
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  if (dataHome) setenv("XDG_DATA_HOME", home.c_str(), 1);
  // The same scaling as in childOutcome, so child and parent reckon with one limit.
  g_childSeconds = seconds * kSlowHostAllowance;
  // Whatever game the child plays has each frame's text checked.
  checkTextLayout();
  // _exit skips the atexit handlers and static destructors that the child inherited from the test
  // program.
  _exit(textLayoutExitCode(body()));
}

int runInChild(const std::string& home, double seconds, const std::function<int()>& body, bool dataHome) {
  const pid_t child = startInChild(home, seconds, body, dataHome);
  return child < 0 ? kChildNotStarted : childOutcome(child, seconds);
}

// Folds the ways a child can end into one int: its own exit code, or one of the kChild codes for a
// timeout or a signal. Call it once for a child, since it also reaps it.
int childOutcome(pid_t child, double seconds) {
  const double allowed = seconds * kSlowHostAllowance;
  const int status = waitForChild(child, allowed);
  if (status == -1) {
    // After the kill a blocking waitpid collects the child, so no zombie outlives the test.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::fprintf(stderr, "the game did not end within %.0f s\n", allowed);
    return kChildTimedOut;
  }
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "the game ended on signal %d (%s)\n", WTERMSIG(status), strsignal(WTERMSIG(status)));
    return kChildSignalled;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kChildSignalled;
}

// The platforms go in first, then the registrations, then the game is built, so the game's
// constructor already finds them. before() gets the built game ahead of gameMain(). The game and
// the default startup are static and last until the process ends; a second call in one process
// would get the same CGame again, hence one game to a child.
int playGame(IFramePlatform& platform, const std::function<void(CGame&)>& before, IStartupPlatform* startup) {
  static CPressingStartup pressing;
  setFramePlatform(&platform);
  setStartupPlatform(startup != nullptr ? startup : &pressing);
  installGameRegistrations();
  static CGame game;
  if (before) before(game);
  return gameMain();
}

namespace {
// Taken as the test program starts: a child forked later keeps its parent's.
const pid_t g_testProcess = getpid();
}  // namespace

// For the name "road" in test Lake.Cast/0 of process 1234 the file is
// "road_last_screen.Lake.Cast_0.1234.png" in the temp directory. The process number is the test
// program's even when a child asks, so both sides arrive at the same path and parallel runs keep
// apart.
std::string lastScreenPathFor(const std::string& name) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string testName = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "";
  // Parameterised tests have a slash in their names, which would be read as a directory in the
  // path.
  for (char& c : testName)
    if (c == '/') c = '_';
  return ::testing::TempDir() + name + "_last_screen" + (testName.empty() ? "" : "." + testName) + "." +
         std::to_string(g_testProcess) + ".png";
}

// Takes the picture from the renderer's master back buffer, whereas readScreen reads what was
// presented to the window.
bool saveScreen(IFramePlatform& platform, const std::string& path) {
  int32_t width = 0, height = 0;
  platform.screenSize(width, height);
  return writePng(path, width, height, readRenderTextureImage(g_renderer.masterBackBuffer, width, height));
}

// Finds the window's size by probing along the top row and the left column until a read fails,
// then copies the pixels row by row. With no readable pixel the picture is empty, which the
// comparing functions have to expect.
SScreen readScreen() {
  SScreen frame;
  uint32_t colour = 0;
  while (readPresentedPixel(g_mainWindowHandle, frame.width, 0, &colour)) ++frame.width;
  while (readPresentedPixel(g_mainWindowHandle, 0, frame.height, &colour)) ++frame.height;
  frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
  for (int32_t y = 0; y < frame.height; ++y) {
    for (int32_t x = 0; x < frame.width; ++x) {
      readPresentedPixel(g_mainWindowHandle, x, y, &colour);
      // The top byte is dropped, so that two pixels of the same colour compare equal as whole
      // numbers.
      frame.pixels[static_cast<size_t>(y) * frame.width + x] = colour & 0xFFFFFFu;
    }
  }
  return frame;
}

bool saveScreenPicture(const SScreen& frame, const std::string& path) {
  return writePng(path, frame.width, frame.height, frame.pixels);
}

// Counts the unequal pixels and keeps the largest difference found in a single channel. For
// 0x102030 against 0x102530 the middle channel gives 0x25 - 0x20 = 5. Pictures of different size
// give -1 pixels, which is not to be read as a count.
SScreenDifference differenceOf(const SScreen& a, const SScreen& b) {
  SScreenDifference out;
  if (a.width != b.width || a.height != b.height) {
    out.pixels = -1;
    return out;
  }
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const uint32_t x = a.pixels[i];
    const uint32_t y = b.pixels[i];
    if (x == y) continue;
    ++out.pixels;
    for (int32_t shift = 0; shift < 24; shift += 8) {
      const int32_t d = std::abs(static_cast<int32_t>((x >> shift) & 0xFF) - static_cast<int32_t>((y >> shift) & 0xFF));
      out.largest = std::max(out.largest, d);
    }
  }
  return out;
}

// Draws the same moment twice, first with the skipping of unseen work switched off (full), then
// with it on (cut), so the two pictures should differ by that switch alone. The switch is left on
// afterwards whatever it was before; the frame step gets its old value back.
SUnseenWorkPictures drawWithAndWithoutUnseenWork(CGame& game, CWindowFramePlatform& platform) {
  SUnseenWorkPictures out;
  // Nothing moves while the frame is drawn again: the water's waves step
  // with the frame's step.
  const float step = g_frameStep;
  g_frameStep = 0.0f;
  for (int32_t pass = 0; pass < 2; ++pass) {
    g_viewSwitches.skipUnseenWork = pass == 1;
    textLayoutNextFrameDrawnAgain();
    game.renderFrame();
    // The qualified name goes past a derived platform's present(), which would count the frame and
    // might take the road's next step in the middle of the comparison.
    platform.CWindowFramePlatform::present();
    (pass == 0 ? out.full : out.cut) = readScreen();
  }
  g_viewSwitches.skipUnseenWork = true;
  g_frameStep = step;
  return out;
}

namespace {

// Both corners are inside the box, hence the + 1. The default corners of 0 and -1 make an empty
// box with width and height 0.
struct SCoveredBox {
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  int32_t width() const { return x1 - x0 + 1; }
  int32_t height() const { return y1 - y0 + 1; }
};

// The box of the pixels alike (within 24) in the first and last frames that
// differ by more than 24 in the middle one; empty without any.
SCoveredBox coveredBox(const SScreen& with, const SScreen& without, const SScreen& again) {
  SCoveredBox box;
  if (with.pixels.empty() || with.pixels.size() != without.pixels.size() || with.pixels.size() != again.pixels.size())
    return box;
  const auto apart = [](uint32_t a, uint32_t b) {
    for (int32_t shift : {0, 8, 16})
      if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > 24) return true;
    return false;
  };
  bool any = false;
  for (int32_t y = 0; y < with.height; ++y)
    for (int32_t x = 0; x < with.width; ++x) {
      const size_t i = size_t(y) * size_t(with.width) + size_t(x);
      // A pixel that differs between the two pictures with the actor changed by itself, so its
      // change in the middle picture proves nothing.
      if (apart(with.pixels[i], again.pixels[i]) || !apart(with.pixels[i], without.pixels[i])) continue;
      // The first pixel found sets all four corners; widening the default box instead would leave
      // its corner stuck at 0, 0.
      if (!any) box = {x, y, x, y};
      any = true;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
    }
  return box;
}

}  // namespace

// Flood-fills each patch of member pixels over the four direct neighbours and keeps the one with
// the most pixels. joined() is asked of neighbouring pairs, so a slow gradient can make one patch
// although its ends are far apart. Between patches of equal size the first in row order stays;
// without any member the default patch is returned.
SPixelPatch largestPixelPatch(int32_t width, int32_t height, const std::function<bool(size_t)>& member,
                              const std::function<bool(size_t, size_t)>& joined) {
  // Negative sizes count as 0, so that the conversion to size_t cannot make them huge.
  const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  std::vector<uint8_t> seen(count, 0);
  // The pixels still to be visited. An explicit stack is used because recursion over a patch the
  // size of the screen could exhaust the call stack.
  std::vector<size_t> open;
  SPixelPatch largest;
  for (size_t start = 0; start < count; ++start) {
    if (seen[start] != 0 || !member(start)) continue;
    seen[start] = 1;
    open.assign(1, start);
    // These corners are beyond any pixel, so the first pixel taken sets them all.
    SPixelPatch patch{0, INT32_MAX, INT32_MAX, -1, -1};
    while (!open.empty()) {
      const size_t at = open.back();
      open.pop_back();
      ++patch.pixels;
      const int32_t x = int32_t(at % size_t(width));
      const int32_t y = int32_t(at / size_t(width));
      patch.x0 = std::min(patch.x0, x);
      patch.y0 = std::min(patch.y0, y);
      patch.x1 = std::max(patch.x1, x);
      patch.y1 = std::max(patch.y1, y);
      const auto visit = [&](int32_t nx, int32_t ny) {
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) return;
        const size_t next = size_t(ny) * size_t(width) + size_t(nx);
        if (seen[next] != 0 || !member(next) || !joined(at, next)) return;
        // Marked when pushed, not when popped: otherwise several neighbours could push the same
        // pixel and it would be counted more than once.
        seen[next] = 1;
        open.push_back(next);
      };
      visit(x - 1, y);
      visit(x + 1, y);
      visit(x, y - 1);
      visit(x, y + 1);
    }
    if (patch.pixels > largest.pixels) largest = patch;
  }
  return largest;
}

namespace {

// Changes the one flag bit and leaves the others as they are. The dirty mark goes with it, since
// the flag alone does not tell the game that its lists have changed.
void showActor(CGame& game, CActorBase* actor, bool shown) {
  actor->setFlags(shown ? (actor->getFlags() | kActorFlagListedForView) : (actor->getFlags() & ~kActorFlagListedForView));
  game.setListsDirty = true;
}

// Three pictures of the frame the game stands at, drawn again with its
// clock held: with the actor, without it, with it again.
void drawWithAndWithout(CGame& game, CWindowFramePlatform& platform, CActorBase* actor, SScreen* pictures) {
  for (int32_t i = 0; i < 3; ++i) {
    // Hidden for the middle picture only, so the actor is left shown at the end, even one that was
    // not listed before. Callers that go through the whole actor list leave out the unlisted ones
    // for that reason.
    showActor(game, actor, i != 1);
    // A change of what is shown reaches the picture drawn after the next.
    for (int32_t draw = 0; draw < 2; ++draw) {
      textLayoutNextFrameDrawnAgain();
      game.renderFrame();
      platform.CWindowFramePlatform::present();
    }
    pictures[i] = readScreen();
  }
}

// The largest patch of touching pixels, each within kFlatStep of its
// neighbour in every channel, that stands behind the angler as a wall
// would: not the sky's blue, nor joined to the frame's top row (an evening's
// sky is orange and as flat as a wall) or its bottom row (the calm water and
// the deck before the camera, as flat at dusk): its pixels, and its box into
// look.
int32_t largestFlatPatch(const SScreen& frame, SAnglerLook& look) {
  constexpr int32_t kFlatStep = 3;
  const auto channel = [](uint32_t c, int32_t shift) { return int32_t((c >> shift) & 0xFF); };
  // Blue stands in the low byte and red in the third. 0x6080A0 has blue 160 and red 96, which is
  // 64 more, so it counts as blue.
  const auto blue = [&](uint32_t c) { return channel(c, 0) > channel(c, 16) + 24; };
  const auto joined = [&](size_t a, size_t b) {
    for (int32_t shift : {0, 8, 16})
      if (std::abs(channel(frame.pixels[a], shift) - channel(frame.pixels[b], shift)) > kFlatStep) return false;
    return true;
  };
  const int32_t width = frame.width, height = frame.height;
  std::vector<uint8_t> sky(frame.pixels.size(), 0);  // or the foreground
  std::vector<size_t> open;
  // Starts the fill from the whole top and bottom rows, whatever their colour. What is joined to
  // them through small steps is then marked too, so a flat sky is left out down to the first sharp
  // edge.
  for (int32_t x = 0; x < width && height > 0; ++x) {
    for (const size_t edge : {size_t(x), size_t(height - 1) * size_t(width) + size_t(x)}) {
      sky[edge] = 1;
      open.push_back(edge);
    }
  }
  while (!open.empty()) {
    const size_t at = open.back();
    open.pop_back();
    const int32_t x = int32_t(at % size_t(width)), y = int32_t(at / size_t(width));
    for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
      const int32_t nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
      const size_t next = size_t(ny) * size_t(width) + size_t(nx);
      if (sky[next] != 0 || !joined(at, next)) continue;
      sky[next] = 1;
      open.push_back(next);
    }
  }
  // Uses the same joined() as the fill above, so a patch found here cannot touch a marked pixel of
  // like colour.
  const SPixelPatch patch = largestPixelPatch(
      width, height, [&](size_t i) { return sky[i] == 0 && !blue(frame.pixels[i]); }, joined);
  look.flatX0 = patch.x0;
  look.flatY0 = patch.y0;
  look.flatX1 = patch.x1;
  look.flatY1 = patch.y1;
  return patch.pixels;
}

}  // namespace

// Holds the frame step at 0 and turns actor shadows off for the three pictures, so that neither
// movement nor the actor's shadow is counted as covered. Both settings are put back before
// returning. The result is -1 when the pictures cannot be compared; shown, if given, receives the
// first picture.
int32_t pixelsCoveredByActor(CGame& game, CWindowFramePlatform& platform, CActorBase* actor, SScreen* shown) {
  const float step = g_frameStep;
  g_frameStep = 0.0f;
  const bool shadows = g_renderingTunables.renderActorShadows;
  g_renderingTunables.renderActorShadows = false;
  SScreen pictures[3];
  drawWithAndWithout(game, platform, actor, pictures);
  g_renderingTunables.renderActorShadows = shadows;
  g_frameStep = step;
  if (shown != nullptr) *shown = pictures[0];
  return pixelsCoveredBy(pictures[0], pictures[1], pictures[2]);
}

// Measures the first hero from one set of three pictures: the box and count of the pixels he
// covers, and the largest flat patch in the frame where he is shown. Without a hero the look comes
// back with its defaults.
SAnglerLook lookAtTheAngler(CGame& game, CWindowFramePlatform& platform) {
  SAnglerLook look;
  CActorBase* angler = g_heroCount > 0 ? g_heroes[0] : nullptr;
  if (angler == nullptr) return look;
  const float step = g_frameStep;
  g_frameStep = 0.0f;
  const bool shadows = g_renderingTunables.renderActorShadows;
  g_renderingTunables.renderActorShadows = false;
  SScreen pictures[3];
  drawWithAndWithout(game, platform, angler, pictures);
  g_renderingTunables.renderActorShadows = shadows;
  g_frameStep = step;
  const SCoveredBox box = coveredBox(pictures[0], pictures[1], pictures[2]);
  look.width = pictures[0].width;
  look.height = pictures[0].height;
  look.covered = pixelsCoveredBy(pictures[0], pictures[1], pictures[2]);
  // An empty box is not copied, so the look keeps its own defaults for an angler who covers
  // nothing.
  if (box.x1 >= box.x0) {
    look.x0 = box.x0;
    look.y0 = box.y0;
    look.x1 = box.x1;
    look.y1 = box.y1;
  }
  look.largestFlatPatch = largestFlatPatch(pictures[0], look);
  look.frame = pictures[0];
  return look;
}

// Measures the landed fish's box on the screen, and finds which single actor nearer the camera
// than the angler covers the most pixels. Each such actor costs a further set of three pictures.
// With no landed fish nothing is drawn and the defaults come back.
SHeldFishLook lookAtTheHeldFish(CGame& game, CWindowFramePlatform& platform) {
  SHeldFishLook look;
  CFish* held = nullptr;
  for (CActorBase* a = game.actorList; a != nullptr; a = a->getGameListNext()) {
    CFish* f = CFish::castFrom(a);
    // Goes on after a match, so the last landed fish in the list is the one measured.
    if (f != nullptr && f->ai.landed) held = f;
  }
  if (held == nullptr) return look;
  // Nothing moves while the frame is drawn again, the claim's camera
  // neither; the fish's shadow would widen its box.
  const float step = g_frameStep;
  g_frameStep = 0.0f;
  const bool shadows = g_renderingTunables.renderActorShadows;
  g_renderingTunables.renderActorShadows = false;
  const auto withAndWithout = [&](CActorBase* actor, SScreen* pictures) {
    drawWithAndWithout(game, platform, actor, pictures);
  };
  SScreen pictures[3];
  withAndWithout(held, pictures);
  // The actors before the angler, as the camera sees them.
  const CVector eye = g_gameViews[0].position;
  CActorBase* angler = g_heroCount > 0 ? g_heroes[0] : nullptr;
  if (angler != nullptr) {
    const float anglerFar = (angler->getPosition() - eye).length();
    // Gathered in full before any of them is drawn, so the walk along the game's list is over when
    // renderFrame() runs and the flags start to change.
    std::vector<CActorBase*> before;
    for (CActorBase* a = game.actorList; a != nullptr; a = a->getGameListNext()) {
      // Actors not listed for view must be left out, because the drawing with and without an actor
      // ends by listing it.
      if (a == held || a == angler || (a->getFlags() & kActorFlagListedForView) == 0) continue;
      if ((a->getPosition() - eye).length() < anglerFar) before.push_back(a);
    }
    for (CActorBase* a : before) {
      SScreen around[3];
      withAndWithout(a, around);
      const int32_t covered = pixelsCoveredBy(around[0], around[1], around[2]);
      if (covered > look.beforeTheAngler) {
        look.beforeTheAngler = covered;
        look.beforeTheAnglerName = a->getName();
      }
    }
  }
  g_renderingTunables.renderActorShadows = shadows;
  g_frameStep = step;
  const SCoveredBox fish = coveredBox(pictures[0], pictures[1], pictures[2]);
  look.fishWidth = fish.width();
  look.fishHeight = fish.height();
  look.weight = held->weight;
  look.length = held->length;
  return look;
}

// Counts the pixels that come back when the actor does but change while it is away. A channel at
// 100, then 60 without and 110 again, counts: 10 is within 24 and 40 is not. The limit is the one
// coveredBox uses, so count and box speak of the same pixels. Empty pictures or unequal sizes give
// -1, apart from a true 0.
int32_t pixelsCoveredBy(const SScreen& with, const SScreen& without, const SScreen& withAgain) {
  const size_t size = with.pixels.size();
  if (size == 0 || without.pixels.size() != size || withAgain.pixels.size() != size) return -1;
  const auto alike = [](uint32_t a, uint32_t b) {
    for (int32_t shift = 0; shift < 24; shift += 8) {
      const int32_t d = static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
      if (d > 24 || d < -24) return false;
    }
    return true;
  };
  int32_t covered = 0;
  for (size_t i = 0; i < size; ++i) {
    if (alike(with.pixels[i], withAgain.pixels[i]) && !alike(with.pixels[i], without.pixels[i])) ++covered;
  }
  return covered;
}

// Starts a measurement that afterPresent() carries on over the coming frames. Each thing is a
// function that shows (true) or hides (false) something. An empty list leaves the look at rest.
// The game's draw interval is remembered and set to 1, so that each present has a freshly drawn
// picture behind it.
void CCoverLook::arm(std::vector<std::function<void(bool)>> things) {
  m_things = std::move(things);
  m_covered.clear();
  m_phase = m_things.empty() ? -1 : 0;
  if (m_phase < 0) return;
  if (CGame* game = getGame()) {
    m_drawEvery = std::max(game->drawEveryNthFrame, 1);
    game->drawEveryNthFrame = 1;
  }
}

// To be called once after each present; returns true a single time, when the last thing is
// measured. The first call lets a frame pass, the second takes the base picture and hides the
// first thing. From then on even phases read the picture without a thing and show it again, odd
// ones read it restored and count. Two things use phases 0 to 5, so the sixth call returns true.
bool CCoverLook::afterPresent() {
  if (m_phase < 0) return false;
  const int32_t phase = m_phase++;
  if (phase == 0) return false;
  if (phase == 1) {
    m_with = readScreen();
    m_first = m_with;
    m_things[0](false);
    return false;
  }
  // Phases 2 and 3 give thing 0, phases 4 and 5 thing 1.
  const size_t thing = size_t((phase - 2) / 2);
  if (phase % 2 == 0) {
    m_without = readScreen();
    m_things[thing](true);
    return false;
  }
  const SScreen again = readScreen();
  m_covered.push_back(pixelsCoveredBy(m_with, m_without, again));
  // The restored picture is also the next thing's starting picture, which saves a frame for each
  // thing and keeps the compared frames close in time.
  m_with = again;
  if (thing + 1 < m_things.size()) {
    m_things[thing + 1](false);
    return false;
  }
  m_phase = -1;
  if (CGame* game = getGame()) game->drawEveryNthFrame = m_drawEvery;
  return true;
}

// While holdMessages() returns true the window's messages stay unread, so the game sees no input
// in that time.
void CRoadPlatform::pumpMessages() {
  if (holdMessages && holdMessages()) return;
  CWindowFramePlatform::pumpMessages();
}

// Sleeps until 2.5 ms short of a frame's length after the last pacing: at 60 frames a second 16666
// - 2500 = 14166 microseconds. The rate must be above zero.
void sleepOutTheFrame(std::chrono::steady_clock::time_point& lastPaced, float framesASecond) {
  const auto due = lastPaced + std::chrono::microseconds(static_cast<int64_t>(1e6 / framesASecond) - 2500);
  if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
  // Set to the present moment rather than to due, so a late frame is not made up for by shorter
  // ones after it.
  lastPaced = std::chrono::steady_clock::now();
}

// Ends a stalled road: keeps the last picture and the described state in a .txt beside it, where
// roadOutcome() looks for it, then asks the window to close. The steps not taken stay in the
// queue, and startRoad() tells from them that the road was not finished.
void CRoadPlatform::giveUp() {
  gaveUp = true;
  if (!lastScreen.empty()) {
    saveScreen(*this, lastScreen);
    if (describe) std::ofstream(lastScreen + ".txt") << describe() << "\n";
  }
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
}

// The road's clockwork, run once for each frame presented. It mixes sound, shows the frame, checks
// the limits, and then does at most one thing: release a key, wait out a pause, or take the next
// step.
void CRoadPlatform::present() {
  mixFrameOfSound();
  if (eachFrame) eachFrame();
  CWindowFramePlatform::present();
  if (afterPresent) afterPresent();
  ++frames;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!steps.empty()) ++stepFrames;
  // frames and elapsed run over the whole road, while stepFrames starts again with each step.
  // gaveUp keeps the closing from being asked for twice.
  if (!gaveUp && !steps.empty() && (frames > maxFrames || elapsed > secondsAllowed || stepFrames > stepFramesAllowed)) {
    giveUp();
  }
  // A key pressed by the last step is let go on the next present, so the game gets a frame between
  // press and release. Returning here keeps the next step out of that frame.
  if (keyUp >= 0) {
    pushSyntheticKey(g_mainWindowHandle, keyUp, false);
    keyUp = -1;
    return;
  }
  if (wait > 0) {
    --wait;
    return;
  }
  if (CGame* game = getGame(); game != nullptr && unlimited) game->frameLimitEnabled = false;
  if (steps.empty()) return;
  // A player reacts a few frames after the screen is ready.
  readyFrames = steps.front().ready() ? readyFrames + 1 : 0;
  if (readyFrames < steps.front().reactionFrames) return;
  readyFrames = 0;
  // The step leaves the road before it acts: an act may lay further steps.
  const SRoadStep step = std::move(steps.front());
  steps.pop_front();
  // The next step gets its full allowance of frames, however long this one took.
  stepFrames = 0;
  step.act();
  wait = pauseFrames;  // a player's pace between presses
}

// Adds a step that hands look() a picture of the screen once ready() holds and whole frames are
// being drawn. The readiness check also changes the game: it sets the draw interval to 1 while it
// waits, and puts the old interval back if ready() stops holding. It therefore has to be asked on
// every frame, as present() does.
void addLook(CRoadPlatform& road, std::function<bool()> ready, std::function<void(const SScreen&)> look,
             const std::string& stage) {
  struct SLooking {
    int32_t drawEvery = 0;  ///< the game's interval before the look; 0 until ready
    int32_t clean = 0;      ///< frames drawn in a row past the black first pictures
  };
  // Shared, because the check and the act are separate functions that both outlive this call and
  // need the same state.
  auto looking = std::make_shared<SLooking>();
  const int32_t reaction = road.reactionFrames;
  // The check counts its own frames, so the step needs no further reaction time. add() copies the
  // value into the step, and the road's own setting returns below.
  road.reactionFrames = 1;
  road.add(
      [looking, ready = std::move(ready)] {
        CGame* game = getGame();
        if (game == nullptr) return false;
        if (!ready()) {
          if (looking->drawEvery > 0) game->drawEveryNthFrame = looking->drawEvery;
          *looking = SLooking();
          return false;
        }
        if (looking->drawEvery == 0) looking->drawEvery = std::max(game->drawEveryNthFrame, 1);
        game->drawEveryNthFrame = 1;
        // The frame on which the black pictures run out may be the last of
        // them; the one after it is drawn whole.
        looking->clean = game->clearScreenFrames > 0 ? 0 : looking->clean + 1;
        // With clearScreenFrames at 2, 1, 0, 0 on successive frames, clean goes 0, 0, 1, 2 and the
        // step is ready on the fourth.
        return looking->clean >= 2;
      },
      [looking, look = std::move(look)] {
        const SScreen screen = readScreen();
        // The interval is restored before look() runs, so look() may set its own without having it
        // overwritten.
        if (CGame* game = getGame()) game->drawEveryNthFrame = looking->drawEvery;
        look(screen);
      },
      stage);
  road.reactionFrames = reaction;
}

// Sends the press now and leaves the release to the next present(). keyUp holds one scancode, so a
// step should press one key.
void CRoadPlatform::press(int32_t scancode) {
  pushSyntheticKey(g_mainWindowHandle, scancode, true);
  keyUp = scancode;
}

// The reaction time is copied at this moment; changing reactionFrames later affects only steps
// added after the change.
void CRoadPlatform::add(std::function<bool()> ready, std::function<void()> act, const std::string& stage) {
  steps.push_back({std::move(ready), std::move(act), stage, reactionFrames});
}

void CRoadPlatform::showLoadMessage(const char* text, bool warning) {
  // A null text is kept as an empty entry, since a std::string cannot be built from a null
  // pointer.
  loadMessages.emplace_back(text != nullptr ? text : "");
  CWindowFramePlatform::showLoadMessage(text, warning);
}

// The act keeps a pointer to the road, which must therefore outlive its steps.
void IRoad::addKey(std::function<bool()> ready, int32_t scancode, const std::string& stage) {
  add(std::move(ready), [this, scancode] { press(scancode); }, stage);
}

namespace {
CXAudio2SoundDevice* g_gameTimeSound = nullptr;
// The fraction of a sample frame left over from earlier mixes, carried so that sound and game time
// do not drift apart.
double g_soundFramesOwed = 0.0;
}  // namespace

// Call it before the game starts up. From then on sound advances only as mixFrameOfSound() pulls
// it.
void mixSoundInGameTime() {
  // The game's start-up keeps a sound device it finds in place.
  g_gameTimeSound = new CXAudio2SoundDevice();
  g_gameTimeSound->setOutputKind(eSoundOutputMemory);
  g_soundDevice = g_gameTimeSound;
}

// Meant to be asked frame after frame: it sends the outdoor menu on to the level once, then
// returns true when that level is the current one. chosen belongs to the caller and stops a second
// chain while the menu is still up. The file name gets ".lvl", while levelName is compared without
// it.
bool chainedFromTheMenuTo(CGame& game, bool& chosen, const char* level) {
  const std::string name = game.levelName;
  if (name == "MAINMENU_OUTDOOR" && !chosen) {
    chosen = true;
    game.chainToLevel((std::string(level) + ".lvl").c_str(), 0.0f);
    return false;
  }
  return name == level;
}

// Pulls as much sound as the game's last step was long, so the mix follows game time and not the
// wall clock. If 735.6 frames are owed, 735 are pulled and 0.6 waits for the next call. Without
// the memory device or a game it returns an empty piece and owes nothing more.
SMixedSound mixFrameOfSound() {
  CGame* game = getGame();
  if (g_gameTimeSound == nullptr || game == nullptr) return {};
  g_soundFramesOwed += double(game->clampedStep) * kMixerDefaultSampleRate;
  const auto frames = static_cast<int32_t>(g_soundFramesOwed);
  if (frames <= 0) return {};
  g_soundFramesOwed -= frames;
  const float* samples = g_gameTimeSound->pullOutput(frames);
  return samples != nullptr ? SMixedSound{samples, frames} : SMixedSound{};
}

// Notes that a view was drawn, so present() can tell presented() whether this frame brought a new
// picture or was passed over by the draw interval.
void CFramePlatform::renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height) {
  CWindowFramePlatform::renderView(view, x, y, width, height);
  m_drawn = true;
}

void CFramePlatform::present() {
  CWindowFramePlatform::present();
  mixFrameOfSound();
  const bool drawn = m_drawn;
  // Cleared before presented() runs, so a view drawn from within it counts towards the next
  // present.
  m_drawn = false;
  presented(drawn);
}

void drawOnlyEveryNthFrame(int32_t every) { setenv("VELLICOR_DRAW_EVERY", std::to_string(every).c_str(), 1); }

// The ticks and the step are set before the clock is installed, so its first reading already
// starts from them.
void keepFrameTime(int32_t drawEvery) {
  drawOnlyEveryNthFrame(drawEvery);
  g_testClockTicks = 0;
  g_testClockStep = kFrameTimeTicks;
  setGameClock(steppingClock);
}

int runRoad(const std::string& folder, const std::function<void(CRoadPlatform&)>& lay, double seconds,
            const std::string& lastScreen, const std::function<void(CGame&)>& before) {
  const pid_t child = startRoad(folder, lay, seconds, lastScreen, before);
  return child < 0 ? kChildNotStarted : childOutcome(child, seconds);
}

// Forks a child that lays the road and plays it. It exits with the game's code when all steps were
// taken, otherwise with kFirstStageCode plus the number taken. The parent gets the pid and can
// wait with childOutcome().
pid_t startRoad(const std::string& folder, const std::function<void(CRoadPlatform&)>& lay, double seconds,
                const std::string& lastScreen, const std::function<void(CGame&)>& before) {
  // A state left by an earlier run must not be reported as this one's.
  std::remove((lastScreen + ".txt").c_str());
  return startInChild(folder, seconds, [&] {
    writeSmallWindowSettings(folder);
    // Static, because the game holds on to the platform until the process ends.
    static CRoadPlatform road;
    lay(road);
    road.lastScreen = lastScreen;
    const size_t laid = road.steps.size();
    const int code = playGame(road, before);
    // With 10 steps laid and 7 left, the code is kFirstStageCode + 3, and index 3 is the step that
    // never came about. This holds as long as no act lays further steps. An exit status carries
    // eight bits, so the sum has to stay within 255.
    return road.steps.empty() ? code : kFirstStageCode + static_cast<int>(laid - road.steps.size());
  });
}

// Turns an exit code into words. For a stalled road it lays the steps once more on a platform that
// never plays, just to read their names; lay() must therefore give the same steps each time and
// need no running game.
std::string roadOutcome(int code, const std::function<void(CRoadPlatform&)>& lay, const std::string& lastScreen) {
  if (code >= kFirstStageCode) {
    CRoadPlatform names;
    lay(names);
    const size_t step = static_cast<size_t>(code - kFirstStageCode);
    if (step < names.steps.size()) {
      // A step without a name of its own is on the way from the last named.
      std::string stage = names.steps[step].stage;
      // Looks back from the stopped step to the nearest name. With stages "menu", "", "" and a
      // stop at step 2 the text becomes "after menu".
      for (size_t before = step; stage.empty() && before-- > 0;) {
        if (!names.steps[before].stage.empty()) stage = "after " + names.steps[before].stage;
      }
      std::string state;
      // Only the first line of the state is reported. If no file was written the string stays
      // empty and is left out.
      std::getline(std::ifstream(lastScreen + ".txt"), state);
      return "stopped at step " + std::to_string(step) + ": " + stage + (state.empty() ? "" : "; " + state) +
             " (last screen in " + lastScreen + ")";
    }
  }
  return "exit " + std::to_string(code);
}

CMenuActor* roadStation(const char* name) {
  CGame* game = getGame();
  return game != nullptr ? asMenuActor(game->findActorByName(name)) : nullptr;
}

// True once the hero has arrived: the station must be active and have a hero who is no longer
// travelling. Asking for less would let a road press keys while he is still on his way.
bool standsAt(const char* name) {
  CMenuActor* s = roadStation(name);
  if (s == nullptr || !s->isActive() || s->getHero() == nullptr || s->getHero()->isTravelling()) return false;
  // The main menu lets the keys go by for its first moments after the
  // level's set-up: a key pressed then is lost, and the road would go on a
  // step behind the menu (Return on Options instead of Quit).
  auto* menu = dynamic_cast<CMS_BMainMenu*>(s);
  // Stations other than the main menu make the cast null and have no such delay.
  return menu == nullptr || menu->inputDelay <= 0.0f;
}

bool onLevel(const char* name) {
  CGame* game = getGame();
  return game != nullptr && std::strcmp(game->levelName, name) == 0;
}

// Besides the mode flags it wants the career carousel to be the current window, fully faded in and
// holding at least one entry, so that Return has something to choose.
bool levelSelectReady(int32_t quickFish) {
  auto* select = dynamic_cast<CMS_BLevelSelect*>(roadStation("MenuStation_LevelSelect0"));
  if (select == nullptr || !standsAt("MenuStation_LevelSelect0")) return false;
  const LevelSelectContainer* lakes = select->careerCarousel;
  return gQuickFishMode == quickFish && gInvitationalMode == 0 && lakes != nullptr &&
         select->getCurrentWindow() == lakes && lakes->carousel.fade >= 1.0f && lakes->carousel.count > 0;
}

// True when no job is running and no save, of the profile or its progress, is still asked for. The
// needed flags matter as much as the job: a save can be wanted before its job has started.
bool profileSaved() {
  const PlayerProfile* p = gPlayerProfile;
  return p != nullptr && !p->jobRunning() && p->saveNeeded == 0 && p->progressSaveNeeded == 0 &&
         p->progressJob == 0;
}

CAngler* heroAngler() { return asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr); }

int32_t heroAnglerState() {
  CAngler* angler = heroAngler();
  return angler != nullptr ? angler->getState() : -1;
}

// Gives what a player could read off the fish finder, in feet from the boat. While it is not fully
// unfolded, or a menu or dialog is open, the view comes back with open unset. The sonar fills only
// the fish list; the map fills marks, dock and the bow's direction.
SElectronicsView readElectronics() {
  SElectronicsView view;
  HUDFishFinder& finder = gHud->root.fishFinder;
  if (getGame() == nullptr || !finder.isActive() || finder.openFraction < 1.0f || g_inGameMenu.isOpen != 0 ||
      g_modalDialog.open != 0) {
    return view;
  }
  view.open = true;
  view.sonar = finder.fishFinderMode == 1;
  view.zoomedOut = finder.zoomedOut != 0;
  view.feetAcross = finder.mapFeetAcross();
  if (view.sonar) {
    // The picture's width spans the 200-foot line across the boat.
    const float half = 0.5f * static_cast<float>(renderTargetConfig.renderTextureSize[1][0]);
    for (int32_t i = 0; i < finder.sonarFishCount; ++i) {
      // With half at 256, a fish at x = 384 gives (1.5 - 1) * 100 = 50 feet to the right; x = 0
      // gives -100.
      view.sonarFish.push_back((finder.sonarFish[i].x / half - 1.0f) * 100.0f);
    }
    return view;
  }
  const SFishFinderLayout l = finder.layout();
  // The boat stands at the near map's centre and at its place on the whole
  // lake's.
  float cx = 0.0f;
  float cy = 0.0f;
  finder.boatPoint(l.x0, l.y0, l.x1, l.y1, &cx, &cy);
  // 400 feet across 200 pixels make 2 feet a pixel. A mark 30 pixels right of the boat and 10
  // above it then lies 60 feet east and 20 north. North is cy - sy because screen rows count
  // downwards.
  const float feetPerPixel = view.feetAcross / (l.x1 - l.x0);
  float sx = 0.0f;
  float sy = 0.0f;
  if (finder.showsFishMarks()) {
    for (const SMapMarker& marker : finder.spawnerMarkers) {
      if (finder.mapPoint(marker.position, l.x0, l.y0, l.x1, l.y1, &sx, &sy))
        view.fishMarks.push_back({(sx - cx) * feetPerPixel, (cy - sy) * feetPerPixel});
    }
  }
  if (finder.mapPoint(finder.startPosition, l.x0, l.y0, l.x1, l.y1, &sx, &sy)) {
    view.dockShown = true;
    view.dock = {(sx - cx) * feetPerPixel, (cy - sy) * feetPerPixel};
  }
  const float turn = finder.boatIconRotation();
  // The rotation runs clockwise from north: 0 gives east 0 and north 1, a quarter turn gives east
  // 1 and north 0.
  view.noseEast = std::sin(turn);
  view.noseNorth = std::cos(turn);
  return view;
}

// A mark's distance from the boat changes as the boat moves, but its distance from the dock does
// not. A mark 60 feet east of the boat with the dock 40 feet west of it is at 100 feet east,
// wherever the boat goes.
SElectronicsView::SMark CFishMarkPilot::fromDock(const SElectronicsView& view, const SElectronicsView::SMark& mark) {
  // A player tells the marks apart by their places from the dock's flag;
  // with the dock off the map, by where they lie from the boat.
  if (!view.dockShown) return mark;
  return {mark.east - view.dock.east, mark.north - view.dock.north};
}

bool CFishMarkPilot::tried(const SElectronicsView::SMark& at) const {
  for (const SElectronicsView::SMark& t : triedPlaces) {
    if (std::hypot(t.east - at.east, t.north - at.north) < kSameMarkFeet) return true;
  }
  return false;
}

// Keeps to the mark already chosen as long as one is seen near its remembered place, and otherwise
// chooses the nearest to the boat that was not tried. Without the first part the pilot would
// change its mind whenever another mark came closer. mark is written only when the result is true.
bool CFishMarkPilot::target(const SElectronicsView& view, SElectronicsView::SMark& mark) {
  if (haveTarget) {
    // Twice the distance used for telling marks apart, to allow for a place read a little
    // differently from frame to frame.
    float best = 2.0f * kSameMarkFeet;
    bool found = false;
    for (const SElectronicsView::SMark& m : view.fishMarks) {
      const SElectronicsView::SMark at = fromDock(view, m);
      const float d = std::hypot(at.east - place.east, at.north - place.north);
      if (d < best) {
        best = d;
        mark = m;
        found = true;
      }
    }
    if (found) return true;
  }
  // Every mark fished in vain: they are tried again.
  bool anyUntried = false;
  for (const SElectronicsView::SMark& m : view.fishMarks) anyUntried = anyUntried || !tried(fromDock(view, m));
  if (!anyUntried) triedPlaces.clear();
  bool found = false;
  float best = 0.0f;
  for (const SElectronicsView::SMark& m : view.fishMarks) {
    if (tried(fromDock(view, m))) continue;
    const float d = std::hypot(m.east, m.north);
    if (!found || d < best) {
      best = d;
      mark = m;
      found = true;
    }
  }
  if (!found) return false;
  haveTarget = true;
  place = fromDock(view, mark);
  return true;
}

// Remembers the place as tried and gives up the target, so the next target() call chooses afresh.
void CFishMarkPilot::fishedInVain() {
  if (haveTarget) triedPlaces.push_back(place);
  haveTarget = false;
}

// The angle from the bow to the point: positive to the left, negative to the right. With the bow
// north and the mark due east it is 0 - 90 degrees, a right turn. remainder() folds the difference
// to at most half a turn, so 340 degrees becomes -20 and the boat takes the short way round.
float CFishMarkPilot::offNose(const SElectronicsView& view, float east, float north) {
  const float off = std::atan2(north, east) - std::atan2(view.noseNorth, view.noseEast);
  return std::remainder(off, 6.2831853f);
}

// Turns the mark's place into keys for this moment and keeps no state. Arrival needs both nearness
// and a bow within half a radian of the mark; until then it steers, with no steering key inside
// kSteerRadians so the boat does not swing from side to side.
CFishMarkPilot::SKeys CFishMarkPilot::drive(const SElectronicsView& view, const SElectronicsView::SMark& mark,
                                            float seconds) const {
  SKeys keys;
  const float distance = std::hypot(mark.east, mark.north);
  const float off = offNose(view, mark.east, mark.north);
  if (distance < kStopFeet && std::fabs(off) < 0.5f) {
    keys.arrived = true;
    return keys;
  }
  keys.left = off > kSteerRadians;
  keys.right = off < -kSteerRadians;
  // Slowly near the mark, and while it lies well off the bow: a turn about
  // it, not a circle around the lake.
  const bool slow = distance < kSlowFeet || std::fabs(off) > 1.2f;
  // Slow means the throttle is on for the first 0.25 s of every 0.6 s. At 1.3 s the remainder is
  // 0.1 and it is on; at 1.0 s it is 0.4 and off.
  keys.throttle = !slow || std::fmod(seconds, 0.6f) < 0.25f;
  return keys;
}

// Reads the profile container into slots, which is always sized to kProfilePayloadSize, and
// returns whether the read succeeded. A given home and the hard disk device are set only for the
// read, and the old values are put back.
bool readProfileSlots(std::vector<uint8_t>& slots, const std::string& home) {
  const char* old = getenv("XDG_DATA_HOME");
  // Copied, because setenv() may make the pointer from getenv() stale. Afterwards old is only
  // compared with null.
  const std::string oldHome = old != nullptr ? old : "";
  if (!home.empty()) setenv("XDG_DATA_HOME", home.c_str(), 1);
  const int32_t device = gSaveDevice;
  gSaveDevice = kSaveHardDiskDevice;
  slots.assign(kProfilePayloadSize, 0);
  const bool whole = readSaveContainer(slots.data(), kProfilePayloadSize, kProfileFileName, kProfileContainerKind, false);
  gSaveDevice = device;
  // A variable that was not set must be removed again: set to an empty string it would not be the
  // same as unset.
  if (!home.empty() && old == nullptr) unsetenv("XDG_DATA_HOME");
  if (!home.empty() && old != nullptr) setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
  return whole;
}

// Only lays the steps; they act later, as the road is played. Keys without a named stage are
// reported as coming after the last named one.
void layNewProfile(IRoad& road, const char* name) {
  road.addKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeReturn, "the profiles station");
  road.addKey([] { return standsAt("MenuStation_CreateProfile0"); }, kScancodeReturn, "profile creation");
  // Clears up to six characters already standing in the name field before the new name is typed.
  for (int32_t i = 0; i < 6; ++i) road.addKey(IRoad::always, kScancodeBackspace);
  // Copied into the step, as the caller's pointer may be gone by the time it acts.
  const std::string typed = name;
  road.add(IRoad::always, [typed] { pushSyntheticText(g_mainWindowHandle, typed.c_str()); });
  road.addKey(IRoad::always, kScancodeReturn);
  // The game mode window shows without the name's prompt or the typed name
  // left standing over it: when either still shows the player stops there.
  static bool promptLeft = false;
  road.add(
      [] {
        auto* create = dynamic_cast<CMS_BCreateProfile*>(roadStation("MenuStation_CreateProfile0"));
        return create != nullptr && create->getCurrentWindow() == create->gameModeWindow;
      },
      [&road] {
        // Not null here: the step became ready by finding a station through the game.
        const CGame* game = getGame();
        promptLeft = false;
        for (int32_t slot : {eMessageSlotCenter, eMessageSlotTopLeft}) {
          const SMessageSlot& shown = game->messageSlots[slot];
          if (shown.remaining > 0.0f && shown.text[0] != '\0') promptLeft = true;
        }
        if (!promptLeft) road.press(kScancodeReturn);  // Arcade
      },
      "the game mode window");
  // With the prompt left over this step never becomes ready, so the road stalls here and reports
  // "after the game mode window".
  road.add([] { return !promptLeft; }, [] {});
  road.add([] { return standsAt("MenuStation_MainMenu0") && gPlayerProfile != nullptr && gPlayerProfile->active != 0 &&
                       profileSaved(); },
           [] {}, "the main menu with the new profile saved");
}

void layLoadProfile(IRoad& road, const char* name) {
  road.addKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeDown, "the profiles station");
  road.addKey(IRoad::always, kScancodeReturn);  // Load Game
  const std::string wanted = name;
  // The slot's angler is rebuilt some drawn frames after the slot loads;
  // until he stands there a press is not taken, so the player waits for him.
  road.addKey(
      [wanted] {
        // A null angler lets the check pass; one that exists must be fully created first.
        CActorBase* angler = CMS_BCreateProfile::currentAngler();
        return standsAt("MenuStation_LoadDelete0") && gPlayerProfile != nullptr &&
               std::string(gPlayerProfile->name.c_str()) == wanted && (angler == nullptr || angler->isCreated());
      },
      kScancodeReturn, "the load station with " + wanted);
  road.add([] { return standsAt("MenuStation_MainMenu0") && profileSaved(); }, [] {},
           "the main menu with " + wanted + " loaded");
}

namespace {

bool quitFocused() {
  auto* menu = dynamic_cast<CMS_BMainMenu*>(roadStation("MenuStation_MainMenu0"));
  // The last button is taken by its index from kButtonCount, so Quit has to stay the last entry.
  return menu != nullptr && menu->getRoot() != nullptr &&
         menu->getRoot()->focused == menu->buttons[CMS_BMainMenu::kButtonCount - 1];
}

}  // namespace

void layQuitFromTheMainMenu(IRoad& road) {
  // Up from the first entry wraps to the last, Quit (however many entries
  // between are locked and passed over).
  road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeUp, "the main menu, to Quit");
  road.addKey(quitFocused, kScancodeReturn, "the main menu on Quit");
  layAnswerYes(road, "Quit?");
}

// Each key waits for the focus it needs, so Enter is not sent while No still has it. question
// serves the stage names alone and is not compared with the dialog's text.
void layAnswerYes(IRoad& road, const std::string& question) {
  // The question asks with No focused: Up to Yes, then Enter.
  road.addKey([] { return g_modalDialog.open != 0 && g_modalDialog.yesNoNoButton->isFocused(); }, kScancodeUp,
              question + " asked");
  road.addKey([] { return g_modalDialog.open != 0 && g_modalDialog.yesNoYesButton->isFocused(); },
              kScancodeReturn, question + " Yes");
}

void layCareerToTheLake(IRoad& road, std::function<void()> chosen) {
  road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeReturn, "the main menu, Career");
  road.addKey([] { return levelSelectReady(0); }, kScancodeReturn, "the level select, the first lake");
  layStoreToTheLake(road, std::move(chosen));
}

// Two Downs lead towards Start Fishing, and the last step checks that its button really has the
// focus. If the store's entries change, the road stalls there instead of choosing something else.
void layStoreToTheLake(IRoad& road, std::function<void()> chosen) {
  road.addKey([] { return onLevel("MAINMENU_KWD") && standsAt("store"); }, kScancodeDown, "the store");
  road.addKey(IRoad::always, kScancodeDown);
  road.add(
      [] {
        auto* store = dynamic_cast<CMS_BKWD*>(roadStation("store"));
        return store != nullptr && store->loadWorldButton != nullptr && store->loadWorldButton->isFocused();
      },
      [&road, chosen = std::move(chosen)] {
        // Runs ahead of the key press, while the store is still up, so a caller can note or set
        // things before the lake loads.
        if (chosen) chosen();
        road.press(kScancodeReturn);
      },
      "the store's Start Fishing");
}

// The hint is set before SDL starts, so that it is in place when SDL reads it. If SDL cannot
// start, no pad exists and the other methods do nothing.
bool CFishingPad::plugIn() {
  // The game reads the pad without a focused window.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  if (!CVirtualJoystick::initSdl()) return false;
  pad.emplace(CVirtualJoystick::pad(0x045E, 0x028E));
  return true;
}

// Expects 0 to 1; 1 gives 32767, the most an int16_t holds.
void CFishingPad::trigger(float held) {
  if (pad) pad->setPadAxis(CVirtualJoystick::ePad_TriggerRight, int16_t(std::lround(held * 32767.0f)));
}

// Expects -1 to 1, with positive values pulling the rod back.
void CFishingPad::rodStick(float back) {
  if (pad) pad->setPadAxis(CVirtualJoystick::ePad_RightY, int16_t(std::lround(back * 32700.0f)));
}

void CFishingPad::button(CVirtualJoystick::EPadButton which, bool down) {
  if (pad) pad->setPadButton(which, down);
}

// One cast, played by calling it with t counting up from 0: trigger held, stick back at 2, forward
// at 29, all let go at kCastFrames, where it returns true. The moments are tested for equality, so
// a skipped t would lose its action.
bool CFishingPad::castFrame(int32_t t) {
  if (t == 0) trigger(1.0f);
  if (t == 2) rodStick(1.0f);
  if (t == 29) rodStick(-1.0f);
  if (t == kCastFrames) {
    trigger(0.0f);
    rodStick(0.0f);
  }
  return t == kCastFrames;
}

void CFishingPad::hookSetFrame(int32_t t) {
  const bool lifted = t >= 1 && t <= kHookSetFrames;
  // The lift grows with t: 0.3875 at t = 1 and the full 1.0 at t = 8. Outside the range the stick
  // is centred.
  rodStick(lifted ? 0.3f + 0.7f * 0.125f * float(t) : 0.0f);
}

// ---------------------------------------------------------------- the wall-clock hand

CWallClockHand::~CWallClockHand() {
  {
    // Set under the lock, so run() cannot check m_stop and then fall asleep past the notice. Acts
    // still waiting are dropped.
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  // The thread uses this object's members, so it has to end before they do. It does not exist if
  // nothing was ever added.
  if (m_thread.joinable()) m_thread.join();
}

CWallClockHand::Clock::time_point CWallClockHand::at(double after) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after));
}

void CWallClockHand::add(const SAct& act) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // Keeps the list sorted by time. upper_bound puts an act after those due at the same moment,
    // so a press and a release given for one instant keep their order.
    auto place = std::upper_bound(m_acts.begin(), m_acts.end(), act.when,
                                  [](const Clock::time_point& when, const SAct& a) { return when < a.when; });
    m_acts.insert(place, act);
    // The thread starts with the first act, under the lock, so two callers cannot both start it.
    if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
  }
  // The new act may be due before the one the thread is sleeping towards.
  m_wake.notify_all();
}

// The second field is the kind that run() tells apart: 0 a mouse button, 1 motion, 2 a key.
void CWallClockHand::button(double after, bool down) { add({at(after), 0, kMouseButtonLeft, down}); }

void CWallClockHand::key(double after, int32_t scancode, bool down) { add({at(after), 2, scancode, down}); }

void CWallClockHand::pull(double after, double lasting, int32_t counts) {
  // A mouse reports its motion a hundred times a second.
  const int32_t reports = std::max(1, static_cast<int32_t>(std::lround(lasting * 100.0)));
  int32_t sent = 0;
  for (int32_t i = 1; i <= reports; ++i) {
    // Rounds the running total and not each share, so the parts add up to exactly counts. 3 counts
    // in 5 reports give totals of 1, 1, 2, 2, 3: one count each at reports 1, 3 and 5, and nothing
    // sent at the others.
    const int32_t due = static_cast<int32_t>(std::lround(static_cast<double>(counts) * i / reports));
    if (due != sent) add({at(after + lasting * i / reports), 1, due - sent, false});
    sent = due;
  }
}

// m_playing covers the moment when an act has left the list but its event is still being pushed.
bool CWallClockHand::idle() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_acts.empty() && !m_playing;
}

// Drops what is still waiting, releases included, so a button or key already down needs a new
// release. An act being played is not stopped.
void CWallClockHand::cancel() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_acts.clear();
}

// The thread's loop. After every wait it starts over from the top, because the stop flag, an
// earlier act or a cancelled list may have changed what comes next, and a wait can also end
// without cause.
void CWallClockHand::run() {
  std::unique_lock<std::mutex> hold(m_lock);
  while (!m_stop) {
    if (m_acts.empty()) {
      m_wake.wait(hold);
      continue;
    }
    const Clock::time_point when = m_acts.front().when;
    if (Clock::now() < when) {
      m_wake.wait_until(hold, when);
      continue;
    }
    // Copied before the erase, as the event is pushed after the lock is given up and the list may
    // change by then.
    const SAct act = m_acts.front();
    m_acts.erase(m_acts.begin());
    m_playing = true;
    // Pushing without the lock lets add(), idle() and cancel() go on meanwhile.
    hold.unlock();
    // The middle of the small window, so the game has to run at that size for the pointer to be
    // central.
    const int32_t x = kSmallWindowWidth / 2;
    const int32_t y = kSmallWindowHeight / 2;
    if (act.kind == 0) {
      pushSyntheticMouseButton(g_mainWindowHandle, act.value, act.down, 1, x, y);
    } else if (act.kind == 1) {
      pushSyntheticMouseMotion(g_mainWindowHandle, x, y, 0, act.value);
    } else {
      pushSyntheticKey(g_mainWindowHandle, act.value, act.down);
    }
    hold.lock();
    m_playing = false;
  }
}
