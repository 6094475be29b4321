#include "screen_road_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include "core/game.h"
#include "core/game_test_support.h"
#include "platform/main_window.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_events.h"

namespace screen_road {
namespace {

// The probe the run listens with: it hears what the drawing layer tells
// and passes all of it on to the probe installed before it. The main
// thread's screen texts of each frame are kept, with the box each belongs
// to (a text drawn into a picture the HUD then shows, with its surface);
// the loading screen's thread is not the screen.
class CScreenTexts : public ITextProbe {
 public:
  void install() {
    m_next = g_textProbe;
    m_main = std::this_thread::get_id();
    setTextProbe(this);
  }
  void text(const char* words, const STextProbeRect& rect, uint32_t colour, const STextProbePlace& place,
            bool image) override {
    if (m_next != nullptr) m_next->text(words, rect, colour, place, image);
    if (std::this_thread::get_id() != m_main || words == nullptr) return;
    SText t;
    t.text = words;
    t.rect = rect;
    t.colour = colour;
    t.surface = place.surface;
    t.viewport = place.viewport;
    if (!m_open.empty()) {
      t.box = m_boxes[size_t(m_open.back())].first;
      t.boxRect = m_boxes[size_t(m_open.back())].second;
    }
    m_frame.push_back(std::move(t));
  }
  void openBox(const char* name, const STextProbeRect& rect, const STextProbePlace& place) override {
    if (m_next != nullptr) m_next->openBox(name, rect, place);
    if (std::this_thread::get_id() != m_main) return;
    m_open.push_back(int32_t(m_boxes.size()));
    m_boxes.emplace_back(name != nullptr ? name : "", rect);
  }
  void closeBox() override {
    if (m_next != nullptr) m_next->closeBox();
    if (std::this_thread::get_id() != m_main) return;
    if (!m_open.empty()) m_open.pop_back();
  }
  void surfaceBegun(int32_t index) override {
    if (m_next != nullptr) m_next->surfaceBegun(index);
  }
  void surfaceShown(int32_t index, const STextProbeRect& uv, const STextProbeRect& shown) override {
    if (m_next != nullptr) m_next->surfaceShown(index, uv, shown);
  }
  void frameEnded() override {
    if (m_next != nullptr) m_next->frameEnded();
    if (std::this_thread::get_id() != m_main) return;
    m_last.swap(m_frame);
    m_frame.clear();
    m_boxes.clear();
    m_open.clear();
  }
  /// The texts of the frame last presented on the main thread.
  const std::vector<SText>& last() const { return m_last; }

 private:
  ITextProbe* m_next = nullptr;
  std::thread::id m_main;
  std::vector<SText> m_frame, m_last;
  std::vector<std::pair<std::string, STextProbeRect>> m_boxes;
  std::vector<int32_t> m_open;
};
CScreenTexts g_screenTexts;

std::vector<SText> g_shown;
std::vector<SText> g_before;

// Steps that lay themselves again keep their first copy alive here.
std::vector<std::shared_ptr<SRoadStep>> g_keptSteps;

float boxLight(const SScreen& screen, const STextProbeRect& box, const STextProbeRect& label) {
  double sum = 0.0;
  int32_t count = 0;
  const int32_t x0 = std::max(0, int32_t(std::ceil(box.left)) + 1);
  const int32_t x1 = std::min(screen.width, int32_t(std::floor(box.right)) - 1);
  const int32_t y0 = std::max(0, int32_t(std::ceil(box.top)) + 1);
  const int32_t y1 = std::min(screen.height, int32_t(std::floor(box.bottom)) - 1);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      if (x >= label.left - 2 && x <= label.right + 2 && y >= label.top - 2 && y <= label.bottom + 2) continue;
      const uint32_t p = screen.pixels[size_t(y) * size_t(screen.width) + size_t(x)];
      sum += 0.30 * ((p >> 16) & 0xFF) + 0.59 * ((p >> 8) & 0xFF) + 0.11 * (p & 0xFF);
      ++count;
    }
  return count > 0 ? float(sum / count) : 0.0f;
}

}  // namespace

void installScreenTexts() { g_screenTexts.install(); }

const std::vector<SText>& shownTexts() { return g_shown; }

std::string screenWords() {
  std::string words;
  for (const SText& t : g_shown) {
    if (!words.empty()) words += ' ';
    words += t.text;
  }
  for (char& ch : words)
    if (ch == '\n') ch = ' ';
  return words;
}

bool says(const std::string& words) { return screenWords().find(words) != std::string::npos; }

void noteTheSave(bool& saved) {
  static bool saving = false;
  if (says("Game Saved")) {
    saved = true;
    saving = false;
  } else if (says("Saving")) {
    saving = true;
  } else {
    if (saving && !says("Save Failed")) saved = true;
    saving = false;
  }
}

bool sameRect(const STextProbeRect& a, const STextProbeRect& b) {
  return std::fabs(a.left - b.left) <= 0.5f && std::fabs(a.top - b.top) <= 0.5f &&
         std::fabs(a.right - b.right) <= 0.5f && std::fabs(a.bottom - b.bottom) <= 0.5f;
}

bool stands(const SText& t) {
  for (const SText& b : g_before)
    if (b.text == t.text && b.surface == t.surface && sameRect(b.rect, t.rect)) return true;
  return false;
}

const SText* standingText(const std::string& words, const std::string& box) {
  for (const SText& t : g_shown)
    if (t.text == words && (box.empty() || t.box == box) && stands(t)) return &t;
  return nullptr;
}

bool showsStanding(const std::string& words) {
  for (const SText& t : g_shown)
    if (t.text.find(words) != std::string::npos && stands(t)) return true;
  return false;
}

std::vector<SButton> buttonsShown() {
  std::vector<SButton> buttons;
  for (const SText& t : g_shown) {
    if (t.box != "button" || t.surface >= 0) continue;
    if (!stands(t)) return {};
    buttons.push_back({t.text, t.boxRect, 0.0f});
  }
  if (buttons.empty()) return buttons;
  const SScreen screen = readScreen();
  if (screen.pixels.empty()) return {};
  for (SButton& b : buttons) {
    for (const SText& t : g_shown)
      if (t.box == "button" && t.text == b.label && sameRect(t.boxRect, b.box)) b.light = boxLight(screen, b.box, t.rect);
  }
  std::stable_sort(buttons.begin(), buttons.end(), [](const SButton& a, const SButton& b) { return a.box.top < b.box.top; });
  return buttons;
}

int32_t focusedOf(const std::vector<SButton>& buttons) {
  if (buttons.size() < 2) return -1;
  int32_t best = 0;
  for (size_t i = 1; i < buttons.size(); ++i)
    if (buttons[i].light > buttons[size_t(best)].light) best = int32_t(i);
  for (size_t i = 0; i < buttons.size(); ++i)
    if (int32_t(i) != best && buttons[size_t(best)].light - buttons[i].light < 20.0f) return -1;
  return best;
}

int32_t indexOf(const std::vector<SButton>& buttons, const std::string& label) {
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].label.find(label) != std::string::npos) return int32_t(i);
  return -1;
}

bool menuShows(const std::vector<std::string>& labels, const std::string& focused) {
  const std::vector<SButton> buttons = buttonsShown();
  for (const std::string& label : labels)
    if (indexOf(buttons, label) < 0) return false;
  if (focused.empty()) return true;
  const int32_t at = focusedOf(buttons);
  return at >= 0 && at == indexOf(buttons, focused);
}

std::string focusedLabel() {
  const std::vector<SButton> buttons = buttonsShown();
  const int32_t at = focusedOf(buttons);
  return at >= 0 ? buttons[size_t(at)].label : std::string();
}

bool mainMenuShows(const std::string& focused) {
  return menuShows({"Career", "Quick Fish", "Challenges", "Statistics", "Quit"}, focused);
}

bool yesNoShows(const std::string& title, const std::string& focused) {
  return standingText(title, "window title banner") != nullptr && menuShows({"Yes", "No"}, focused);
}

// ---------------------------------------------------------------- the road

void CScreenRoad::renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height) {
  CRoadPlatform::renderView(view, x, y, width, height);
  drawing = true;
}

void CScreenRoad::present() {
  drawn = drawing;
  drawing = false;
  CWindowFramePlatform::present();
  if (drawn) {
    g_before.swap(g_shown);
    g_shown.clear();
    for (const SText& t : g_screenTexts.last())
      if ((t.colour >> 24) >= 64) g_shown.push_back(t);
  }
  // A level's first pictures are black, whatever was queued: they say
  // nothing and show nothing.
  if (drawn && blackPicture()) {
    g_shown.clear();
    drawn = false;
  }
  if (drawn && eachDrawnFrame) eachDrawnFrame();
  if (drawn && traceTexts) {
    std::string words;
    for (const SText& t : g_shown) {
      char where[96];
      std::snprintf(where, sizeof(where), "@%.0f,%.0f-%.0f,%.0f %08x %s", t.rect.left, t.rect.top, t.rect.right,
                    t.rect.bottom, t.colour, stands(t) ? "stands" : "moves");
      words += "[" + t.text + where + (t.box.empty() ? "" : " in " + t.box) + "]";
    }
    if (words != lastWords) {
      std::fprintf(stderr, "texts %d: %s\n", frames, words.c_str());
      std::string lights;
      for (const SButton& b : buttonsShown()) lights += " " + b.label + "=" + std::to_string(int(b.light));
      if (!lights.empty()) std::fprintf(stderr, "buttons:%s\n", lights.c_str());
    }
    lastWords = words;
  }
  if (CGame* game = getGame()) {
    // The game's own frame limit, as a player runs it.
    game->frameLimitEnabled = true;
    game->frameLimit = framesASecond;
  }
  framesIdle = hand.idle() ? framesIdle + 1 : 0;
  if (afterPresent) afterPresent();
  walk();
  if (reactionDue != Clock::time_point() && Clock::now() > reactionDue) fail("the level took no input: " + awaited);
  sleepOutTheFrame(lastPaced, framesASecond);
}

bool CScreenRoad::blackPicture() {
  int32_t width = 0, height = 0;
  uint32_t colour = 0;
  while (readPresentedPixel(g_mainWindowHandle, width, 0, &colour)) width += 16;
  while (readPresentedPixel(g_mainWindowHandle, 0, height, &colour)) height += 16;
  for (int32_t y = 4; y < height; y += 24)
    for (int32_t x = 4; x < width; x += 24)
      if (readPresentedPixel(g_mainWindowHandle, x, y, &colour) && (colour & 0xE0E0E0u) != 0) return false;
  return true;
}

// The road walked as the road platform walks it, on the frames as they
// come: a step acts on the first drawn frame that shows it ready.
void CScreenRoad::walk() {
  ++frames;
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  if (!steps.empty()) ++stepFrames;
  if (!gaveUp && !steps.empty() && (elapsed > secondsAllowed || stepFrames > stepFramesAllowed)) giveUp();
  if (steps.empty() || !steps.front().ready()) return;
  const SRoadStep step = std::move(steps.front());
  steps.pop_front();
  stepFrames = 0;
  step.act();
}

void CScreenRoad::press(int32_t scancode) {
  hand.key(kReact, scancode, true);
  hand.key(kReact + kKeyHeld, scancode, false);
}

void CScreenRoad::add(std::function<bool()> ready, std::function<void()> act, const std::string& stage) {
  CRoadPlatform::add([this, ready = std::move(ready)] { return seesTheHandsWork() && ready(); }, std::move(act),
                     stage);
}

void CScreenRoad::fail(const std::string& why) {
  if (failed) return;
  failed = true;
  failure = why;
  std::fprintf(stderr, "screen road: %s (%s)\n", why.c_str(), describe ? describe().c_str() : "");
  if (onFail) onFail(why);
  if (!lastScreen.empty()) saveScreen(*this, lastScreen);
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
}

void CScreenRoad::expectReaction(const std::string& what) {
  awaited = what;
  reactionDue = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(1000 * (kReact + kReactionSeconds)));
}

void addLoop(CScreenRoad& road, const std::string& stage, std::function<bool()> body) {
  auto self = std::make_shared<SRoadStep>();
  self->ready = [&road] { return road.seesTheHandsWork(); };
  self->stage = stage;
  self->reactionFrames = 1;
  self->act = [&road, body = std::move(body), weak = std::weak_ptr<SRoadStep>(self)] {
    if (body() || road.failed) return;
    if (auto again = weak.lock()) road.steps.push_front(*again);
  };
  road.steps.push_back(*self);
  g_keptSteps.push_back(self);
}

void layReaction(CScreenRoad& road, std::function<bool()> ready, int32_t scancode, std::function<bool()> answered,
                 const std::string& what) {
  road.add(std::move(ready), [&road, scancode, what] {
    road.press(scancode);
    road.expectReaction(what);
  }, what);
  road.add(std::move(answered), [&road] { road.reacted(); });
}

void layPress(CScreenRoad& road, std::function<bool()> ready, int32_t scancode, std::function<bool()> answered,
              const std::string& stage) {
  struct SPressing {
    int32_t presses = 0;
    Clock::time_point pressedAt;
  };
  auto pressing = std::make_shared<SPressing>();
  addLoop(road, stage, [&road, ready = std::move(ready), scancode, answered = std::move(answered), stage, pressing] {
    if (pressing->presses == 0) {
      if (!ready()) return false;
    } else {
      if (answered()) return true;
      if (Clock::now() - pressing->pressedAt < std::chrono::milliseconds(int64_t(kPressAgainSeconds * 1000)))
        return false;
      if (pressing->presses >= 6) {
        road.fail(stage + ": the key was never answered");
        return true;
      }
    }
    ++pressing->presses;
    pressing->pressedAt = Clock::now() + std::chrono::milliseconds(int64_t(kReact * 1000));
    road.press(scancode);
    return false;
  });
}

void layChoose(CScreenRoad& road, std::function<bool()> screen, const std::string& label, const std::string& stage,
               std::function<bool()> answered, bool pressReturn) {
  struct SChoosing {
    int32_t presses = 0;
    int32_t focusedBefore = -1;
    Clock::time_point pressedAt;
  };
  auto choosing = std::make_shared<SChoosing>();
  const bool watched = bool(answered);
  addLoop(road, stage, [&road, screen = std::move(screen), label, stage, choosing, watched, pressReturn] {
    if (!screen()) return false;
    const std::vector<SButton> buttons = buttonsShown();
    const int32_t wanted = indexOf(buttons, label);
    const int32_t focused = focusedOf(buttons);
    if (wanted < 0 || focused < 0) return false;
    // The last key's answer waited for: the focus moved, or the menu let
    // the key go by and it is pressed again.
    if (choosing->presses > 0 && focused == choosing->focusedBefore &&
        Clock::now() - choosing->pressedAt < std::chrono::milliseconds(int64_t(kPressAgainSeconds * 1000))) {
      return false;
    }
    if (focused == wanted) {
      if (pressReturn) road.press(kScancodeReturn);
      if (watched) road.expectReaction(stage);
      return true;
    }
    if (++choosing->presses > 4 * int32_t(buttons.size()) + 8) {
      road.fail(stage + ": the focus never came to \"" + label + "\"");
      return true;
    }
    choosing->focusedBefore = focused;
    choosing->pressedAt = Clock::now() + std::chrono::milliseconds(int64_t(kReact * 1000));
    road.press(wanted > focused ? kScancodeDown : kScancodeUp);
    return false;
  });
  if (answered) road.add(std::move(answered), [&road] { road.reacted(); });
}

void layFocus(CScreenRoad& road, std::function<bool()> screen, const std::string& label, const std::string& stage) {
  layChoose(road, std::move(screen), label, stage, nullptr, false);
}

void layTheName(CScreenRoad& road, const std::string& typed, const std::string& shown) {
  road.add([] { return says("Please enter the name of this character."); },
           [&road] {
             for (int32_t i = 0; i < 8; ++i) {
               road.hand.key(kReact + 0.1 * i, kScancodeBackspace, true);
               road.hand.key(kReact + 0.1 * i + 0.05, kScancodeBackspace, false);
             }
           },
           "the name's prompt");
  road.add(IRoad::always, [typed] { pushSyntheticText(g_mainWindowHandle, typed.c_str()); }, "the name typed");
  road.add([shown] { return says(shown + "_"); }, [&road] { road.press(kScancodeReturn); }, "the name shown");
}

void layTheNewProfile(CScreenRoad& road, const std::string& name, const std::string& mode) {
  layChoose(road, [] { return menuShows({"New Game", "Load Game"}); }, "New Game", "the profiles station");
  road.add([] { return standingText("Character", "window title banner") != nullptr && !buttonsShown().empty(); },
           [&road] { road.press(kScancodeReturn); }, "the character window");
  layTheName(road, name, name);
  layChoose(road, [] { return standingText("Game Mode", "window title banner") != nullptr; }, mode,
            "the game mode window");
  road.add([] { return mainMenuShows(); }, [] {}, "the main menu with the new profile");
}

void addPictures(CScreenRoad& road, std::function<bool()> ready, int32_t count,
                 std::function<void(const std::vector<SScreen>&)> look, const std::string& stage) {
  struct SPictures {
    std::vector<SScreen> taken;
    int32_t drawEvery = 0;
  };
  auto pictures = std::make_shared<SPictures>();
  road.add(std::move(ready), [&road, pictures, count, look = std::move(look)] {
    CGame* game = getGame();
    pictures->drawEvery = game != nullptr ? std::max(game->drawEveryNthFrame, 1) : 1;
    if (game != nullptr) game->drawEveryNthFrame = 1;
    pictures->taken.assign(1, readScreen());
    road.afterPresent = [&road, pictures, count, look] {
      if (!road.drawn) return;
      pictures->taken.push_back(readScreen());
      if (int32_t(pictures->taken.size()) < count) return;
      // Clearing the hook ends this lambda's captures: what it still needs
      // is kept first.
      const auto kept = pictures;
      const auto seen = look;
      road.afterPresent = nullptr;
      if (CGame* g = getGame()) g->drawEveryNthFrame = kept->drawEvery;
      seen(kept->taken);
    };
  }, stage);
  road.add([&road] { return !road.afterPresent; }, [] {});
}

}  // namespace screen_road
