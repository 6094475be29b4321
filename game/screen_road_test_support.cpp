/*
 * Reads what the running game puts on the screen as words, boxes and pixels, and plays it with
 * timed key presses through a queue of steps. A text probe gathers each frame; after a drawn one,
 * present() moves the result into g_shown and g_before, and the queries answer from those
 * snapshots and from pixels of the presented picture. present() then runs the hooks, the watchdog
 * and walk(), which lets at most one ready step act. The lay functions append steps in the order
 * they are played. Without installScreenTexts() the snapshots hold no texts.
 */
#include "screen_road_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <thread>
#include <utility>

#include "core/game.h"
#include "core/game_test_support.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "platform/save_storage.h"
#include "platform/main_window.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/saved_games_folder.h"
#include "sys/win32/window_events.h"
#include "sys/win32/window_system.h"

namespace screen_road {
namespace {

// The probe the run listens with: it hears what the drawing layer tells
// and passes all of it on to the probe installed before it. The main
// thread's screen texts of each frame are kept, with the box each belongs
// to, and each box opened (a box may hold no text: the line tension
// meter's frame). A text drawn into a picture (a render texture: the
// scene's main picture, which the HUD is drawn into too) is seen where that
// picture is shown on the screen. The loading screen's thread draws the
// screen while a level loads: its words are kept apart.
class CScreenTexts : public ITextProbe {
 public:
  // Call this on the thread that draws the game's frames: its id is what later tells main-thread
  // texts from the loading screen's.
  void install() {
    m_next = g_textProbe;
    m_main = std::this_thread::get_id();
    setTextProbe(this);
  }
  void text(const char* words, const STextProbeRect& rect, uint32_t colour, const STextProbePlace& place,
            const STextProbeInk& ink) override {
    if (m_next != nullptr) m_next->text(words, rect, colour, place, ink);
    if (words == nullptr || words[0] == '\0') return;
    // Only m_loading is filled from another thread, so only it needs the lock; the other
    // containers are touched on the main thread alone.
    if (std::this_thread::get_id() != m_main) {
      const std::lock_guard<std::mutex> hold(m_loadingLock);
      // The colour's top byte is its alpha. Words fainter than 64 of 255 are skipped, and each
      // text is kept once however many frames repeat it, so the list stays in order of first
      // appearance.
      if ((colour >> 24) >= 64 && std::find(m_loading.begin(), m_loading.end(), words) == m_loading.end())
        m_loading.emplace_back(words);
      return;
    }
    SText t;
    t.text = words;
    t.rect = rect;
    t.colour = colour;
    t.surface = place.surface;
    t.viewport = place.viewport;
    // The innermost open box owns the text, but only on the same surface: rectangles on two
    // surfaces are in different coordinates and could not be compared.
    if (!m_open.empty() && m_open.back().surface == place.surface) {
      t.box = m_open.back().name;
      t.boxRect = m_open.back().rect;
    }
    put(std::move(t), false);
  }
  void queueDrawn(const void* queue) override {
    if (m_next != nullptr) m_next->queueDrawn(queue);
  }
  void picture(const char* name, const STextProbeRect& rect, uint32_t colour, int32_t blend,
               const STextProbePlace& place, bool overlay) override {
    if (m_next != nullptr) m_next->picture(name, rect, colour, blend, place, overlay);
  }
  void openBox(const char* name, const STextProbeRect& rect, const STextProbePlace& place) override {
    if (m_next != nullptr) m_next->openBox(name, rect, place);
    if (std::this_thread::get_id() != m_main) return;
    m_open.push_back({name != nullptr ? name : "", rect, place.surface});
    SText box;
    box.box = m_open.back().name;
    box.boxRect = rect;
    box.surface = place.surface;
    box.viewport = place.viewport;
    put(std::move(box), true);
  }
  void closeBox() override {
    if (m_next != nullptr) m_next->closeBox();
    if (std::this_thread::get_id() != m_main) return;
    // frameEnded() empties the stack, so a close can arrive with nothing open.
    if (!m_open.empty()) m_open.pop_back();
  }
  void surfaceBegun(int32_t index) override {
    if (m_next != nullptr) m_next->surfaceBegun(index);
    // A picture drawn anew loses what was noted on it before, so that only texts since its last
    // beginning are carried to the screen.
    if (std::this_thread::get_id() == m_main) m_surfaces[index].clear();
  }
  void surfaceShown(int32_t index, const STextProbeRect& uv, const STextProbeRect& shown) override {
    if (m_next != nullptr) m_next->surfaceShown(index, uv, shown);
    if (std::this_thread::get_id() != m_main) return;
    // Marked even when nothing was noted on the picture or its texts are skipped below, so that
    // frameEnded() does not add them a second time in the picture's own coordinates.
    m_shown[index] = true;
    for (const SOnSurface& on : m_surfaces[index]) {
      const STextProbeRect& v = on.seen.viewport;
      const float w = v.right - v.left;
      const float h = v.bottom - v.top;
      const float du = uv.right - uv.left;
      const float dv = uv.bottom - uv.top;
      // The divisors below must not be zero. The negated comparisons also turn away sizes that are
      // not numbers.
      if (!(w > 0.0f) || !(h > 0.0f) || du == 0.0f || dv == 0.0f) continue;
      // Maps an edge from viewport to texture coordinates to the shown rectangle. With a viewport
      // 0 to 1280 wide, uv 0 to 1 and the picture shown at 0 to 640, a left edge at 320 is 0.25 of
      // the way and lands at 160.
      const auto onScreen = [&](const STextProbeRect& r) {
        STextProbeRect out;
        out.left = shown.left + ((r.left - v.left) / w - uv.left) / du * (shown.right - shown.left);
        out.right = shown.left + ((r.right - v.left) / w - uv.left) / du * (shown.right - shown.left);
        out.top = shown.top + ((r.top - v.top) / h - uv.top) / dv * (shown.bottom - shown.top);
        out.bottom = shown.top + ((r.bottom - v.top) / h - uv.top) / dv * (shown.bottom - shown.top);
        // A picture shown mirrored has uv running backwards, which swaps the mapped edges; readers
        // rely on left <= right and top <= bottom.
        if (out.left > out.right) std::swap(out.left, out.right);
        if (out.top > out.bottom) std::swap(out.top, out.bottom);
        return out;
      };
      SText seen = on.seen;
      seen.rect = onScreen(seen.rect);
      if (!seen.box.empty()) seen.boxRect = onScreen(seen.boxRect);
      seen.viewport = shown;
      (on.boxOnly ? m_boxesFrame : m_frame).push_back(std::move(seen));
    }
  }
  void frameEnded() override {
    if (m_next != nullptr) m_next->frameEnded();
    if (std::this_thread::get_id() != m_main) return;
    // A picture drawn this frame whose showing was not told (the scene's
    // main picture, resolved to the screen whole) is seen as drawn.
    for (auto& [index, on] : m_surfaces) {
      if (m_shown.count(index) != 0) continue;
      for (const SOnSurface& o : on) (o.boxOnly ? m_boxesFrame : m_frame).push_back(o.seen);
    }
    m_surfaces.clear();
    m_shown.clear();
    // The finished frame becomes the readable one whole, so last() does not give a half-gathered
    // frame; the older list is emptied and reused for the next.
    m_last.swap(m_frame);
    m_frame.clear();
    m_boxesLast.swap(m_boxesFrame);
    m_boxesFrame.clear();
    // A box left open must not claim the next frame's texts.
    m_open.clear();
  }
  /// The texts of the frame last presented on the main thread.
  const std::vector<SText>& last() const { return m_last; }
  /// The boxes it opened (box and boxRect).
  const std::vector<SText>& boxesLast() const { return m_boxesLast; }
  // Returns a copy, since the loading thread may add to the list as soon as the lock is released.
  std::vector<std::string> loading() {
    const std::lock_guard<std::mutex> hold(m_loadingLock);
    return m_loading;
  }
  void forgetLoading() {
    const std::lock_guard<std::mutex> hold(m_loadingLock);
    m_loading.clear();
  }

 private:
  struct SOpen {
    std::string name;
    STextProbeRect rect;
    int32_t surface;
  };
  struct SOnSurface {
    SText seen;
    bool boxOnly;  ///< a box opened, not a text
  };
  // A negative surface is the screen itself, and its texts count at once. Those on a picture wait
  // until surfaceShown() says where it appears, or until the frame ends.
  void put(SText seen, bool boxOnly) {
    if (seen.surface < 0) {
      (boxOnly ? m_boxesFrame : m_frame).push_back(std::move(seen));
    } else {
      m_surfaces[seen.surface].push_back({std::move(seen), boxOnly});
    }
  }
  ITextProbe* m_next = nullptr;
  std::thread::id m_main;
  std::map<int32_t, std::vector<SOnSurface>> m_surfaces;
  std::map<int32_t, bool> m_shown;
  std::vector<SText> m_frame, m_last, m_boxesFrame, m_boxesLast;
  std::vector<SOpen> m_open;
  std::mutex m_loadingLock;
  std::vector<std::string> m_loading;
};
CScreenTexts g_screenTexts;

// The texts of the last drawn frame with an alpha of 64 or more. findText(), standingText() and
// the other queries that return a pointer point into this list, so their results must not be kept
// past the next takeTheDrawnFrame().
std::vector<SText> g_shown;
// The same for the drawn frame before. A text stands when it is found here at the same place.
std::vector<SText> g_before;
std::vector<SText> g_shownBoxes;
// Tells buttonsShown() whether its stored answer is still of the current frame.
int64_t g_drawnFrames = 0;

// Steps that lay themselves again keep their first copy alive here.
std::vector<std::shared_ptr<SRoadStep>> g_keptSteps;

// The focus's highlight: the menu kit's gold, faded over whatever lies
// behind a locked button; the buttons' own blue and the backgrounds'
// greens and greys are not.
bool goldish(uint32_t c) {
  const int32_t r = int32_t((c >> 16) & 0xFF);
  const int32_t g = int32_t((c >> 8) & 0xFF);
  const int32_t b = int32_t(c & 0xFF);
  // Red and green must both lie well above blue: 200, 160, 60 passes (200 >= 120, 160 >= 90),
  // while a grey fails the first test as its channels are equal.
  return r >= b + 60 && g >= b + 30 && r >= 90;
}

}  // namespace

void installScreenTexts() { g_screenTexts.install(); }

// Cuts spaces only, not line breaks; a string of nothing but spaces gives an empty one.
std::string trimmed(const std::string& s) {
  const size_t from = s.find_first_not_of(' ');
  const size_t to = s.find_last_not_of(' ');
  return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}

// Calls at(read, colour) on a grid of the presented picture's pixels, one
// every 24 in each direction; stops early when it returns false.
template <typename At>
void forPresentedGrid(At at) {
  // The size is felt out in steps of 16 until a read fails, so it can overshoot the true edge. A
  // picture 650 wide gives 656, and the grid column at 652 then lies outside; that is why at() is
  // told whether the read succeeded.
  int32_t width = 0, height = 0;
  uint32_t colour = 0;
  while (readPresentedPixel(g_mainWindowHandle, width, 0, &colour)) width += 16;
  while (readPresentedPixel(g_mainWindowHandle, 0, height, &colour)) height += 16;
  for (int32_t y = 4; y < height; y += 24)
    for (int32_t x = 4; x < width; x += 24) {
      const bool read = readPresentedPixel(g_mainWindowHandle, x, y, &colour);
      if (!at(read, colour)) return;
    }
}

bool blackPicture() {
  bool black = true;
  forPresentedGrid([&](bool read, uint32_t colour) {
    // The mask ignores the low five bits of each channel, so levels up to 31 still count as black.
    // Points that could not be read do not count against it, and a picture with no readable point
    // is black.
    if (read && (colour & 0xE0E0E0u) != 0) black = false;
    return black;
  });
  return black;
}

// A grid of the presented picture's pixels on the last drawn frame with no
// text, and on the drawn frame before it (empty when that one had texts).
std::vector<uint32_t> g_grid;
std::vector<uint32_t> g_gridBefore;

void readGrid(std::vector<uint32_t>& grid) {
  grid.clear();
  forPresentedGrid([&](bool read, uint32_t colour) {
    // An unread point still takes its place as 0, so that the same index means the same spot in
    // both grids.
    grid.push_back(read ? colour : 0u);
    return true;
  });
}

// Call once for each drawn frame. A second call for the same frame would compare it with itself
// and make every text stand. Returns false for a black picture, whose texts are dropped, so after
// one a text needs two further drawn frames before it can stand.
bool takeTheDrawnFrame() {
  g_before.swap(g_shown);
  g_shown.clear();
  for (const SText& t : g_screenTexts.last())
    if ((t.colour >> 24) >= 64) g_shown.push_back(t);
  g_shownBoxes = g_screenTexts.boxesLast();
  ++g_drawnFrames;
  // Only a frame with no text is told standing by its picture.
  g_gridBefore.swap(g_grid);
  if (g_shown.empty()) {
    readGrid(g_grid);
  } else {
    g_grid.clear();
  }
  // A level's first pictures are black, whatever was queued: they say
  // nothing and show nothing.
  if (!blackPicture()) return true;
  g_shown.clear();
  g_shownBoxes.clear();
  return false;
}

const std::vector<SText>& shownTexts() { return g_shown; }

const std::vector<SText>& boxesShown() { return g_shownBoxes; }

bool showsBox(const std::string& box) {
  for (const SText& t : g_shown)
    if (t.box == box) return true;
  for (const SText& b : g_shownBoxes)
    if (b.box == box) return true;
  return false;
}

std::vector<std::string> loadingScreenWords() { return g_screenTexts.loading(); }

void forgetTheLoadingScreen() { g_screenTexts.forgetLoading(); }

// Three quarters of full alpha. This is stricter than the 64 that lets a text into g_shown, so
// findText() passes over texts that are still faint while says() already sees them.
bool fullStrength(const SText& t) { return (t.colour >> 24) >= 0xC0; }

const SText* findText(const std::string& words) {
  for (const SText& t : g_shown)
    if (fullStrength(t) && t.text.find(words) != std::string::npos) return &t;
  return nullptr;
}

// Joins the texts in drawing order and turns line breaks into spaces, so a phrase is found even
// where the screen wraps it. A search can therefore also match across the end of one text and the
// start of the next.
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

// The whole trimmed text must match, so "Speed: 42 mph" gives 42. Without such a text the result
// is -1, which keeps 0 a true reading.
int32_t speedometerReading() {
  static const std::regex reading("^Speed: ([0-9]+) mph$");
  for (const SText& t : shownTexts()) {
    std::smatch m;
    const std::string words = trimmed(t.text);
    if (std::regex_match(words, m, reading)) return std::stoi(m[1].str());
  }
  return -1;
}

// Label and figure are separate texts, paired by position: the figure's top lies within 2 units of
// the label's and it starts further right. It needs exactly one decimal, so "61.5" fits and "61"
// does not. With several candidates the one drawn last wins; with none the result is empty.
std::string garageTopSpeedShown() {
  static const std::regex figure("^[0-9]+\\.[0-9]$");
  const SText* label = nullptr;
  for (const SText& t : shownTexts())
    if (trimmed(t.text) == "Top Speed:") label = &t;
  const SText* value = nullptr;
  for (const SText& t : shownTexts()) {
    if (label == nullptr || !std::regex_match(trimmed(t.text), figure)) continue;
    if (std::fabs(t.rect.top - label->rect.top) < 2.0f && t.rect.left > label->rect.left) value = &t;
  }
  return value != nullptr ? trimmed(value->text) : std::string();
}

// A failed read gives an empty list, the same as a store with no profiles.
std::vector<SSavedProfile> profilesOnDisk() {
  std::vector<SSavedProfile> profiles;
  std::vector<uint8_t> slots;
  if (!readProfileSlots(slots)) return profiles;
  for (int32_t slot = 0; slot < kProfileSlots; ++slot) {
    const uint8_t* record = slots.data() + slot * kProfileRecordSize;
    const char* name = reinterpret_cast<const char*>(record + kRecordName);
    // A slot whose name starts with a zero byte counts as free.
    if (name[0] == '\0') continue;
    // The length is capped at the field's size, since a name that fills the field need not end in
    // a zero byte.
    profiles.push_back({std::string(name, strnlen(name, kProfileNameSize)),
                        std::vector<uint8_t>(record, record + kProfileRecordSize)});
  }
  return profiles;
}

// The first slot with that name wins. record may be null when only the presence matters, and it is
// left untouched when nothing is found.
bool profileOnDisk(const std::string& name, SSavedProfile* record) {
  for (SSavedProfile& profile : profilesOnDisk()) {
    if (profile.name != name) continue;
    if (record != nullptr) *record = std::move(profile);
    return true;
  }
  return false;
}

bool sameRect(const STextProbeRect& a, const STextProbeRect& b, float by) {
  return std::fabs(a.left - b.left) <= by && std::fabs(a.top - b.top) <= by && std::fabs(a.right - b.right) <= by &&
         std::fabs(a.bottom - b.bottom) <= by;
}

// Colour is not compared, so a text fading in place still stands. A text that has just appeared
// does not, until the next drawn frame shows it again.
bool stands(const SText& t, float by) {
  for (const SText& b : g_before)
    if (b.text == t.text && b.surface == t.surface && sameRect(b.rect, t.rect, by)) return true;
  return false;
}

// With texts on the screen all of them must stand. With none, the two pixel grids are compared,
// which needs two text-free frames in a row: a frame with texts leaves its grid empty and the
// sizes differ.
bool pictureStands() {
  if (!g_shown.empty()) return std::all_of(g_shown.begin(), g_shown.end(), [](const SText& t) { return stands(t); });
  if (g_grid.empty() || g_grid.size() != g_gridBefore.size()) return false;
  size_t same = 0;
  for (size_t i = 0; i < g_grid.size(); ++i) {
    int32_t most = 0;
    for (int32_t shift = 0; shift < 24; shift += 8)
      most = std::max(most, std::abs(int32_t((g_grid[i] >> shift) & 0xFF) - int32_t((g_gridBefore[i] >> shift) & 0xFF)));
    // A point is the same when its most changed channel moved by 24 levels or less, which lets
    // small flicker pass.
    same += most <= 24 ? 1 : 0;
  }
  // Nine tenths of the points must agree: of 100 points 90 are enough and 89 are not.
  return same * 10 >= g_grid.size() * 9;
}

// Wants the exact words, where showsStanding() accepts them as part of a longer text. An empty box
// name accepts any box.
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

namespace {

float middleX(const STextProbeRect& r) { return 0.5f * (r.left + r.right); }

// The standing text just under label's (a card's value under its label,
// centred on it); null without one.
const SText* valueUnder(const SText& label) {
  // Looks for the nearest text below the label whose middle is within 3 units of the label's; the
  // 2 units of slack let the two rectangles overlap slightly. Only the nearest is asked whether it
  // stands, so a moving value gives null and not some text further down.
  const SText* best = nullptr;
  for (const SText& t : shownTexts()) {
    if (&t == &label || t.rect.top < label.rect.bottom - 2.0f || std::fabs(middleX(t.rect) - middleX(label.rect)) > 3.0f)
      continue;
    if (best == nullptr || t.rect.top < best->rect.top) best = &t;
  }
  return best != nullptr && stands(*best) ? best : nullptr;
}

// "Price: $12.50" gives 12.5. Without a dollar amount that has two decimals the result is -1.
double dollars(const std::string& text) {
  std::smatch m;
  static const std::regex amount("\\$([0-9]+\\.[0-9][0-9])");
  return std::regex_search(text, m, amount) ? std::stod(m[1].str()) : -1.0;
}

}  // namespace

SStoreCard storeCardInFront() {
  SStoreCard card;
  // Several cards can show a price at once; the tallest standing price text is taken as the front
  // card's. Without one the card is returned with its defaults.
  const SText* price = nullptr;
  for (const SText& t : shownTexts())
    if (t.text.rfind("Price: $", 0) == 0 && stands(t) &&
        (price == nullptr || t.rect.bottom - t.rect.top > price->rect.bottom - price->rect.top))
      price = &t;
  if (price == nullptr) return card;
  card.price = dollars(price->text);
  const SText* name = nullptr;
  for (const SText& t : shownTexts()) {
    // The name is picked by its text colour, alpha ignored, and by lying above the price. Its
    // middle may be off the price's by half the price's width plus 20, so 70 units for a price 100
    // wide, which keeps neighbouring cards out. Of those left the lowest wins.
    if ((t.colour & 0xFFFFFFu) != 0xFFF9DDu || t.rect.bottom > price->rect.top || !stands(t)) continue;
    if (std::fabs(middleX(t.rect) - middleX(price->rect)) > 0.5f * (price->rect.right - price->rect.left) + 20.0f)
      continue;
    if (name == nullptr || t.rect.bottom > name->rect.bottom) name = &t;
  }
  if (name != nullptr) {
    card.name = name->text;
    for (char& c : card.name)
      if (c == '\n') c = ' ';
  }
  // The labels nearest the price's card.
  const auto nearest = [&price](const char* words) {
    const SText* best = nullptr;
    for (const SText& t : shownTexts())
      if (t.text == words && (best == nullptr || std::fabs(t.rect.top - price->rect.top) +
                                                         std::fabs(middleX(t.rect) - middleX(price->rect)) <
                                                     std::fabs(best->rect.top - price->rect.top) +
                                                         std::fabs(middleX(best->rect) - middleX(price->rect))))
        best = &t;
    return best;
  };
  const SText* box = nearest("In your tackle box");
  const SText* kit = nearest("In your starting kit");
  // The tackle box label goes before the starting kit's when both are shown.
  const SText* held = box != nullptr ? box : kit;
  if (held != nullptr) {
    card.fromTheKit = held == kit;
    // Anything other than plain digits or "UNLIMITED" under the label leaves owned at its default,
    // as does a value still moving.
    if (const SText* v = valueUnder(*held); v != nullptr && std::regex_match(v->text, std::regex("[0-9]+"))) {
      card.owned = std::stoi(v->text);
    } else if (v != nullptr && v->text == "UNLIMITED") {
      card.owned = SStoreCard::kUnlimited;
    }
  }
  if (const SText* label = nearest("Your money")) {
    if (const SText* v = valueUnder(*label)) card.money = dollars(v->text);
  }
  return card;
}

std::vector<SButton> buttonsShown() {
  // Read once a drawn frame: a step asks again and again.
  static int64_t readOn = -1;
  static std::vector<SButton> buttons;
  if (readOn == g_drawnFrames) return buttons;
  readOn = g_drawnFrames;
  buttons.clear();
  for (const SText& t : g_shown) {
    if (t.box != "button") continue;
    // One moving button empties the whole list, and that answer is kept for the rest of the frame.
    // Callers thus get a menu at rest or nothing, and do not choose from one still sliding in.
    if (!stands(t)) {
      buttons.clear();
      return buttons;
    }
    SButton b;
    b.label = trimmed(t.text);
    b.box = t.boxRect;
    // The box is sampled just inside its edges, every second pixel both ways, so area counts
    // samples that could be read and not pixels. A box from 10,20 to 110,40 gives 49 columns by 10
    // rows, 490 samples.
    const int32_t x0 = int32_t(b.box.left) + 2;
    const int32_t x1 = int32_t(b.box.right) - 2;
    const int32_t y0 = int32_t(b.box.top) + 1;
    const int32_t y1 = int32_t(b.box.bottom) - 1;
    uint32_t colour = 0;
    for (int32_t y = y0; y <= y1; y += 2)
      for (int32_t x = x0; x <= x1; x += 2) {
        if (!readPresentedPixel(g_mainWindowHandle, x, y, &colour)) continue;
        ++b.area;
        if (goldish(colour)) ++b.gold;
      }
    buttons.push_back(b);
  }
  // layChoose() takes a larger index to mean further down, so the order must be from top to
  // bottom. The stable sort keeps buttons with equal tops in drawing order.
  std::stable_sort(buttons.begin(), buttons.end(), [](const SButton& a, const SButton& b) { return a.box.top < b.box.top; });
  return buttons;
}

// A button needs at least a fifth of its samples in gold, 98 of 490 for instance, and the one with
// the most gold wins. The result is -1 when none has enough, as when the list is empty.
int32_t focusedOf(const std::vector<SButton>& buttons) {
  int32_t best = -1;
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].area == 0 || buttons[i].gold * 5 < buttons[i].area) continue;
    if (best < 0 || buttons[i].gold > buttons[size_t(best)].gold) best = int32_t(i);
  }
  return best;
}

// Exact labels are tried first, so that a label contained in another button's text still finds its
// own button.
int32_t indexOf(const std::vector<SButton>& buttons, const std::string& label) {
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].label == label) return int32_t(i);
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].label.find(label) != std::string::npos) return int32_t(i);
  return -1;
}

// Further buttons may be present; only the named ones are required. An empty focused skips the
// focus check. While the menu moves, buttonsShown() is empty and any label asked for fails.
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
  // present() turns this into drawn and clears it, so a presented frame in which no view was
  // rendered leaves the snapshots as they are.
  drawing = true;
}

namespace {

// The key messages the game's pump has taken off the window's queue: a hook
// in front of the game's own (which feeds them to the key table) counts
// every key message removed, and hands it on.
uint32_t g_keyMessagesTaken = 0;
HHOOK g_keyWatch = 0;

LRESULT countKeyMessage(int32_t code, WPARAM wParam, LPARAM lParam) {
  // Only removals count: a message merely peeked at stays in the queue and would otherwise be
  // counted again.
  if (wParam == PM_REMOVE) {
    const uint32_t message = reinterpret_cast<const MSG*>(lParam)->message;
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP || message == WM_SYSKEYUP) {
      ++g_keyMessagesTaken;
    }
  }
  return callNextHookEx(g_keyWatch, code, wParam, lParam);
}

}  // namespace

void CWatchdog::pressed() {
  // The hook is set on the first press and stays for the rest of the run.
  if (g_keyWatch == 0) g_keyWatch = setWindowsHookEx(WH_GETMESSAGE, countKeyMessage);
  // While one press is being watched, later ones do not move its deadline, so a steady stream of
  // keys cannot hide that none is taken.
  if (m_watching) return;
  m_watching = true;
  m_takenBefore = g_keyMessagesTaken;
  m_takenBy = CWallClockHand::at(kReact + kKeyHeld + kInputSeconds);
}

// One answer is awaited at a time; a new call replaces the one before. The deadline allows for
// kReact first, because the key only goes down after it.
void CWatchdog::expect(std::function<bool()> answered, const std::string& what) {
  m_answered = std::move(answered);
  m_awaited = what;
  m_answerBy = CWallClockHand::at(kReact + kReactionSeconds);
}

std::string CWatchdog::frame(bool drawn, bool handIdle) {
  const Clock::time_point now = Clock::now();
  if (m_answered) {
    // The answer is checked before the deadline, so one that shows on a late frame still counts.
    // It is looked for on drawn frames only, as the snapshots change on no others.
    if (drawn && m_answered()) {
      m_answered = nullptr;
    } else if (now > m_answerBy) {
      m_answered = nullptr;
      return "took no input: " + m_awaited + " not within " + std::to_string(int(kReactionSeconds)) + " s";
    }
  }
  if (!m_watching) return "";
  // Waits until the hand has no key left to play; any key message taken since the press then shows
  // that the game still reads its input.
  if (handIdle && g_keyMessagesTaken != m_takenBefore) {
    m_watching = false;
    return "";
  }
  if (now <= m_takenBy) return "";
  m_watching = false;
  return "stopped taking input: a key pressed was not taken in " + std::to_string(int(kInputSeconds)) + " s";
}

void CScreenRoad::present() {
  drawn = drawing;
  drawing = false;
  CWindowFramePlatform::present();
  // A black picture is treated as a frame not drawn. The snapshots are taken before the hooks, the
  // watchdog and the steps below, which all read them.
  if (drawn && !takeTheDrawnFrame()) {
    drawn = false;
    blackSeen = true;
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
    // Traced only when the texts, their places or their standing changed, so a screen at rest
    // prints once.
    if (words != lastWords) {
      std::fprintf(stderr, "texts %d: %s\n", frames, words.c_str());
      std::string lights;
      for (const SButton& b : buttonsShown())
        lights += " " + b.label + "=" + std::to_string(b.gold) + "/" + std::to_string(b.area);
      if (!lights.empty()) std::fprintf(stderr, "buttons:%s\n", lights.c_str());
    }
    lastWords = words;
  }
  if (CGame* game = getGame()) {
    // The game's own frame limit, as a player runs it.
    game->frameLimitEnabled = true;
    game->frameLimit = framesASecond;
  }
  const bool idle = hand.idle();
  framesIdle = idle ? framesIdle + 1 : 0;
  if (eachFrame) eachFrame();
  const std::string why = watchdog.frame(drawn, idle);
  // fail() empties the step queue, so walk() below has nothing left to act on.
  if (!why.empty()) fail("the level " + why);
  // Runs ahead of walk(), so a hook set by a step is first called on the next frame; addPictures()
  // relies on this, having read the current picture itself.
  if (afterPresent) afterPresent();
  walk();
  sleepOutTheFrame(lastPaced, framesASecond);
}

// The road walked as the road platform walks it, on the frames as they
// come: a step acts on the first drawn frame that shows it ready.
void CScreenRoad::walk() {
  ++frames;
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - started).count();
  const double waited = std::chrono::duration<double>(now - stepSince).count();
  if (!steps.empty()) ++stepFrames;
  // Three limits apply: seconds for the whole road, and frames and seconds for the step in front.
  if (!gaveUp && !steps.empty() &&
      (elapsed > secondsAllowed || stepFrames > stepFramesAllowed || waited > stepSecondsAllowed)) {
    giveUp();
  }
  if (steps.empty() || !steps.front().ready()) return;
  // The step is taken off the queue before it acts, because its act may push a step to the front,
  // as addLoop() does, or clear the queue, as fail() does.
  const SRoadStep step = std::move(steps.front());
  steps.pop_front();
  if (traceSteps && !step.stage.empty()) {
    std::fprintf(stderr, "step %.1f +%.1f: %s\n", elapsed, waited, step.stage.c_str());
  }
  // The step limits start afresh after each act, so a loop that puts itself back is timed pass by
  // pass; its total time is bounded by secondsAllowed and by the loop's own count of presses.
  stepFrames = 0;
  stepSince = now;
  step.act();
}

// Only schedules the key's down and up and returns at once. The watchdog is told first, so its
// count is taken before the key can reach the game.
void CScreenRoad::press(int32_t scancode) {
  watchdog.pressed();
  hand.key(kReact, scancode, true);
  hand.key(kReact + kKeyHeld, scancode, false);
}

void CScreenRoad::add(std::function<bool()> ready, std::function<void()> act, const std::string& stage) {
  // The hand's condition is asked first, and ready() is not called until it holds.
  CRoadPlatform::add([this, ready = std::move(ready)] { return seesTheHandsWork() && ready(); }, std::move(act),
                     stage);
}

void CScreenRoad::fail(const std::string& why) {
  // Only the first failure is kept and reported; later ones, often its consequences, change
  // nothing.
  if (failed) return;
  failed = true;
  failure = why;
  std::fprintf(stderr, "screen road: %s (%s)\n", why.c_str(), describe ? describe().c_str() : "");
  if (onFail) onFail(why);
  // Clearing the steps and cancelling the hand keeps further keys out of the game while it closes.
  // The last screen is saved before the close is sent.
  steps.clear();
  hand.cancel();
  if (!lastScreen.empty()) saveScreen(*this, lastScreen);
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
}

// body returns true when it is finished; false puts the step back at the front, ahead of all later
// ones, for another pass. The step is copied on each pass, so what body must remember belongs
// behind a shared pointer, as in layPress() and layChoose().
void addLoop(CScreenRoad& road, const std::string& stage, std::function<bool()> body) {
  auto self = std::make_shared<SRoadStep>();
  self->ready = [&road] { return road.seesTheHandsWork(); };
  self->stage = stage;
  self->reactionFrames = 1;
  // The act holds its own step weakly, since a strong pointer would make the step own itself.
  // g_keptSteps keeps it alive, so the lock succeeds.
  self->act = [&road, body = std::move(body), weak = std::weak_ptr<SRoadStep>(self)] {
    // After a failure the step must not go back into the queue that fail() has just cleared.
    if (body() || road.failed) return;
    if (auto again = weak.lock()) road.steps.push_front(*again);
  };
  road.steps.push_back(*self);
  g_keptSteps.push_back(self);
}

// Presses once and does not repeat: an answer later than the watchdog's deadline fails the run.
// The second step holds the road until the answer shows. layPress() is the patient counterpart
// that presses again.
void layReaction(CScreenRoad& road, std::function<bool()> ready, int32_t scancode, std::function<bool()> answered,
                 const std::string& what) {
  road.add(std::move(ready), [&road, scancode, answered, what] {
    road.press(scancode);
    road.watchdog.expect(answered, what);
  }, what);
  road.add(std::move(answered), [] {});
}

void layPress(CScreenRoad& road, std::function<bool()> ready, int32_t scancode, std::function<bool()> answered,
              const std::string& stage) {
  struct SPressing {
    int32_t presses = 0;
    Clock::time_point pressedAt;
    std::string shown;  ///< the screen's words at the press, then as they last changed
  };
  auto pressing = std::make_shared<SPressing>();
  addLoop(road, stage, [&road, ready = std::move(ready), scancode, answered = std::move(answered), stage, pressing] {
    // ready() matters only for the first press; after that the loop waits for the answer.
    if (pressing->presses == 0) {
      if (!ready()) return false;
    } else {
      if (answered()) return true;
      // The answer can take seconds to stand on a slow machine (a camera's
      // flight to the next station, a window closing): a screen that moves
      // or changes is the answer on its way, and a key pressed again then
      // would act on what comes (Return on the main menu flown in). Only a
      // screen that stood as it was for kPressAgainSeconds let the key go by;
      // a screen with no words stands by its picture (the flight from the
      // load list to the main menu shows none).
      const std::string words = screenWords();
      const bool still = pictureStands();
      // Any change of words or movement of the picture restarts the wait, so the key is repeated
      // only on a screen that has been at rest for the full time.
      if (words != pressing->shown || !still) {
        pressing->shown = words;
        pressing->pressedAt = Clock::now();
        return false;
      }
      if (Clock::now() - pressing->pressedAt < std::chrono::milliseconds(int64_t(kPressAgainSeconds * 1000)))
        return false;
      // Six presses are made at most; the run fails when the sixth too has gone unanswered for the
      // whole wait.
      if (pressing->presses >= 6) {
        road.fail(stage + ": the key was never answered");
        return true;
      }
    }
    ++pressing->presses;
    // Set ahead by kReact, the moment the key really goes down, so that the waiting time does not
    // include the hand's delay.
    pressing->pressedAt = Clock::now() + std::chrono::milliseconds(int64_t(kReact * 1000));
    pressing->shown = screenWords();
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
  addLoop(road, stage, [&road, screen = std::move(screen), label, stage, choosing, answered, pressReturn] {
    if (!screen()) return false;
    const std::vector<SButton> buttons = buttonsShown();
    const int32_t wanted = indexOf(buttons, label);
    const int32_t focused = focusedOf(buttons);
    // The list is empty while a button moves, and the focus may not be lit yet; both mean to look
    // again on a later frame.
    if (wanted < 0 || focused < 0) return false;
    // The last key's answer waited for: the focus moved, or the menu let
    // the key go by and it is pressed again.
    if (choosing->presses > 0 && focused == choosing->focusedBefore &&
        Clock::now() - choosing->pressedAt < std::chrono::milliseconds(int64_t(kPressAgainSeconds * 1000))) {
      return false;
    }
    if (focused == wanted) {
      if (pressReturn) road.press(kScancodeReturn);
      if (answered) road.watchdog.expect(answered, stage);
      return true;
    }
    // The allowance covers repeated presses and detours: with 5 buttons it is 28 presses, and the
    // 29th attempt fails the run.
    if (++choosing->presses > 4 * int32_t(buttons.size()) + 8) {
      road.fail(stage + ": the focus never came to \"" + label + "\"");
      return true;
    }
    // Remembered to tell on the next pass whether this key moved the focus.
    choosing->focusedBefore = focused;
    choosing->pressedAt = Clock::now() + std::chrono::milliseconds(int64_t(kReact * 1000));
    road.press(wanted > focused ? kScancodeDown : kScancodeUp);
    return false;
  });
  // Holds the road until the answer is there, so that the next step does not act on the screen
  // being left.
  if (answered) road.add(std::move(answered), [] {});
}

void layFocus(CScreenRoad& road, std::function<bool()> screen, const std::string& label, const std::string& stage) {
  layChoose(road, std::move(screen), label, stage, nullptr, false);
}

void layTheName(CScreenRoad& road, const std::string& typed, const std::string& shown) {
  road.add([] { return says("Please enter the name of this character."); },
           [&road] {
             // Eight backspaces clear up to eight characters already in the field. They start 0.1
             // s apart and are held for 0.05 s, so the last is released 0.75 s after kReact.
             for (int32_t i = 0; i < 8; ++i) {
               road.hand.key(kReact + 0.1 * i, kScancodeBackspace, true);
               road.hand.key(kReact + 0.1 * i + 0.05, kScancodeBackspace, false);
             }
           },
           "the name's prompt");
  road.add(IRoad::always, [typed] { pushSyntheticText(g_mainWindowHandle, typed.c_str()); }, "the name typed");
  // The underscore is the cursor drawn after the name. Asking for it too makes sure that nothing
  // follows the name before Return is pressed.
  road.add([shown] { return says(shown + "_"); }, [&road] { road.press(kScancodeReturn); }, "the name shown");
}

void layTheNewProfile(CScreenRoad& road, const std::string& name, const std::string& mode) {
  layChoose(road, [] { return menuShows({"New Game", "Load Game"}); }, "New Game", "the profiles station");
  road.add([] { return standingText("Character", "window title banner") != nullptr && !buttonsShown().empty(); },
           [&road] { road.press(kScancodeReturn); }, "the character window");
  layTheName(road, name, name);
  layChoose(road, [] { return standingText("Game Mode", "window title banner") != nullptr; }, mode,
            "the game mode window");
  // Does nothing but wait, so that whatever is laid next starts from the main menu.
  road.add([] { return mainMenuShows(); }, [] {}, "the main menu with the new profile");
}

// Takes the first picture when the step acts and one more on each later drawn frame, then hands
// them to look; look gets count pictures, but no fewer than two. It uses the road's afterPresent
// for this, replacing a hook already there and leaving none behind.
void addPictures(CScreenRoad& road, std::function<bool()> ready, int32_t count,
                 std::function<void(const std::vector<SScreen>&)> look, const std::string& stage) {
  struct SPictures {
    std::vector<SScreen> taken;
    int32_t drawEvery = 0;
  };
  auto pictures = std::make_shared<SPictures>();
  road.add(std::move(ready), [&road, pictures, count, look = std::move(look)] {
    CGame* game = getGame();
    // The drawing rate is kept to be put back before look runs; meanwhile every frame is drawn, so
    // the pictures are of consecutive frames.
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
  // The cleared hook is the sign that all pictures are taken; later steps must not press keys
  // while they are being gathered.
  road.add([&road] { return !road.afterPresent; }, [] {});
}

void layQuitTheGame(CScreenRoad& road, std::function<bool()> mainMenu) {
  layChoose(road, std::move(mainMenu), "Quit", "the main menu, to Quit");
  layChoose(road, [] { return says("Quit?"); }, "Yes", "Quit? Yes");
}

}  // namespace screen_road
