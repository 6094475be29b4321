/*
 * Draws one dialog's controls in an SDL window and turns raw SDL events into dialog events. draw
 * copies the caller's items into the state and paints them; waitEvent matches clicks against that
 * copy, so what can be clicked is what was drawn last. Opening or closing a drop-down only changes
 * openList, and the picture follows at the next draw. render paints without presenting, which lets
 * draw and saveScreenshot share it. Until open has succeeded, draw, waitEvent and saveScreenshot
 * return at once.
 */
#include "sys/win32/dialog_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <string>
#include <vector>

// The window keeps a copy of the last drawn items: clicks are matched
// against them, and a screenshot draws them again so that the picture is
// read back before it is presented.
struct CDialogWindow::SState {
  // Owns its strings, because the pointers of an SDialogWindowItem are good for the draw call only
  // while clicks arrive later.
  struct SItem {
    int32_t id, kind, x, y, width, height;
    bool enabled, visible, checked;
    std::string text;
    std::vector<std::string> entries;
    int32_t selection;
  };
  // Kept in drawing order: a later item lies over an earlier one, so waitEvent searches from the
  // back.
  std::vector<SItem> items;
  // Survives from one draw to the next, so a control must keep its place in the item array while
  // its list is open.
  int32_t openList = -1;  ///< index into items of the open drop-down, -1 none
  // Set only when TTF_Init succeeded, so that close calls TTF_Quit just for a start that happened.
  bool ttfStarted = false;
};

namespace {

constexpr SDL_Color kFace = {236, 233, 216, 255};
constexpr SDL_Color kText = {0, 0, 0, 255};
constexpr SDL_Color kGreyText = {150, 150, 150, 255};
constexpr SDL_Color kShadow = {120, 120, 120, 255};
constexpr SDL_Color kWhite = {255, 255, 255, 255};
constexpr SDL_Color kHighlight = {49, 106, 197, 255};
constexpr int32_t kBoxSize = 13;
// Also used to centre text vertically: a line counts as kFontPoints + 4 = 17 pixels high, so in a
// button 23 high it starts (23 - 17) / 2 = 3 pixels down.
constexpr int32_t kFontPoints = 13;

SDL_Renderer* asRenderer(void* renderer) { return static_cast<SDL_Renderer*>(renderer); }

void setColor(SDL_Renderer* r, SDL_Color c) { SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a); }

void fillRect(SDL_Renderer* r, int32_t x, int32_t y, int32_t w, int32_t h, SDL_Color c) {
  setColor(r, c);
  const SDL_Rect rect = {x, y, w, h};
  SDL_RenderFillRect(r, &rect);
}

void frameRect(SDL_Renderer* r, int32_t x, int32_t y, int32_t w, int32_t h, SDL_Color c) {
  setColor(r, c);
  const SDL_Rect rect = {x, y, w, h};
  SDL_RenderDrawRect(r, &rect);
}

// Draws text with its top-left at (x, y), wrapped at wrapWidth and at line
// feeds; centred in a box of centreWidth when that is above 0. Answers the
// drawn width.
int32_t drawText(SDL_Renderer* r, TTF_Font* font, const std::string& text, int32_t x, int32_t y,
                 SDL_Color color, int32_t wrapWidth, int32_t centreWidth = 0) {
  if (font == nullptr || text.empty()) return 0;
  // A wrap width of 0 makes SDL_ttf break at line feeds only. Negative widths are turned into 0
  // first, since the cast to Uint32 would make them huge.
  SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), color,
                                                        static_cast<Uint32>(wrapWidth > 0 ? wrapWidth : 0));
  if (surface == nullptr) return 0;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(r, surface);
  SDL_Rect target = {x, y, surface->w, surface->h};
  // A text 31 wide in a box of 75 moves right by (75 - 31) / 2 = 22 pixels.
  if (centreWidth > 0) target.x = x + (centreWidth - surface->w) / 2;
  if (texture != nullptr) {
    SDL_RenderCopy(r, texture, nullptr, &target);
    SDL_DestroyTexture(texture);
  }
  const int32_t width = surface->w;
  SDL_FreeSurface(surface);
  return width;
}

// A drop-down entry on one line within its box: a long one (a card named
// with its monitor) would otherwise wrap below the box.
void drawLine(SDL_Renderer* r, TTF_Font* font, const std::string& text, int32_t x, int32_t y, SDL_Color color,
              int32_t maxWidth) {
  if (font == nullptr) return;
  // A text that cannot be measured counts as 0 wide, so it passes as fitting and is handed on
  // whole.
  const std::string shown = fitDialogLine(text, maxWidth, [font](const std::string& line) {
    int w = 0;
    int h = 0;
    return TTF_SizeUTF8(font, line.c_str(), &w, &h) == 0 ? static_cast<int32_t>(w) : 0;
  });
  drawText(r, font, shown, x, y, color, 0);
}

// The right and bottom edges are outside, so two controls that touch never both claim a pixel.
bool inside(const CDialogWindow::SState::SItem& item, int32_t x, int32_t y) {
  return x >= item.x && x < item.x + item.width && y >= item.y && y < item.y + item.height;
}

}  // namespace

std::string fitDialogLine(const std::string& text, int32_t maxWidth,
                          const std::function<int32_t(const std::string&)>& width) {
  if (width(text) <= maxWidth) return text;
  static const std::string kEllipsis = "...";
  std::string start = text;
  // Each pass drops the last character and measures again with the dots, so the first fit is the
  // longest. At 10 pixels a character, "abcdef" in 50 pixels goes through "abcde...", "abcd..."
  // and "abc..." to "ab...".
  while (!start.empty()) {
    // Back over one whole UTF-8 character: its continuation bytes first.
    size_t cut = start.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(start[cut]) & 0xC0u) == 0x80u) --cut;
    // cut is now at the character's first byte: for a two-byte character at the end, the loop
    // stepped back once and both bytes go together, so no broken UTF-8 is left to measure.
    start.erase(cut);
    if (width(start + kEllipsis) <= maxWidth) break;
  }
  // When no start fits, start is empty here and the dots come back alone, even if they are wider
  // than maxWidth.
  return start + kEllipsis;
}

CDialogWindow::~CDialogWindow() { close(); }

bool CDialogWindow::open(const char* title, int32_t width, int32_t height) {
  // Releases an earlier window first, so open may be called again on the same object.
  close();
  // SDL counts these starts. Each failure below gives this one back, and after success close does.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // The software renderer keeps the picture readable after presenting and
  // needs no graphics driver; a dialog is small.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) {
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // The members are set only once both window and renderer exist, so close finds either both or
  // neither.
  m_window = window;
  m_renderer = renderer;
  m_state = new SState;
  // Failing to start SDL_ttf or to load the font does not fail open: m_font stays null and the
  // text helpers draw nothing.
  if (TTF_Init() == 0) {
    m_state->ttfStarted = true;
    m_font = TTF_OpenFont(kDialogFontPath, kFontPoints);
  }
  return true;
}

void CDialogWindow::close() {
  // The font must go before TTF_Quit, and the renderer before its window. Every pointer is nulled
  // after its release, so a second close, such as the destructor's, does nothing.
  if (m_font != nullptr) TTF_CloseFont(static_cast<TTF_Font*>(m_font));
  m_font = nullptr;
  if (m_state != nullptr && m_state->ttfStarted) TTF_Quit();
  delete m_state;
  m_state = nullptr;
  if (m_renderer != nullptr) SDL_DestroyRenderer(asRenderer(m_renderer));
  m_renderer = nullptr;
  // A window held here also stands for the one video start that open made, so the two are given
  // back together.
  if (m_window != nullptr) {
    SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  m_window = nullptr;
}

void CDialogWindow::draw(const SDialogWindowItem* items, int32_t count) {
  if (m_state == nullptr) return;
  m_state->items.clear();
  for (int32_t i = 0; i < count; ++i) {
    const SDialogWindowItem& in = items[i];
    // The values follow the order of SItem's fields. A null text becomes an empty one, since a
    // std::string must not be built from null.
    SState::SItem item{in.id, in.kind, in.x, in.y, in.width, in.height, in.enabled, in.visible,
                       in.checked, in.text != nullptr ? in.text : "", {}, in.selection};
    for (int32_t e = 0; e < in.entryCount; ++e) item.entries.emplace_back(in.entries[e]);
    m_state->items.push_back(std::move(item));
  }
  // The new draw may have fewer items: with openList 3 and only 3 items left, render would index
  // past the end, so the list is closed.
  if (m_state->openList >= static_cast<int32_t>(m_state->items.size())) m_state->openList = -1;
  render();
  SDL_RenderPresent(asRenderer(m_renderer));
}

void CDialogWindow::render() {
  SDL_Renderer* r = asRenderer(m_renderer);
  TTF_Font* font = static_cast<TTF_Font*>(m_font);
  setColor(r, kFace);
  // From here on later drawing covers earlier drawing, so the order of the items decides what is
  // on top.
  SDL_RenderClear(r);
  for (const SState::SItem& item : m_state->items) {
    if (!item.visible) continue;
    const SDL_Color text = item.enabled ? kText : kGreyText;
    switch (item.kind) {
      case kDialogWindowLabel:
        drawText(r, font, item.text, item.x, item.y, text, item.width);
        break;
      case kDialogWindowGroupBox:
        // The frame starts 7 pixels down so that its top line runs behind the middle of the
        // caption: for a box at y 10 the line is at 17 and the caption's strip covers 10 to 24.
        frameRect(r, item.x, item.y + 7, item.width, item.height - 7, kShadow);
        {
          int32_t w = 0, h = 0;
          if (font != nullptr) TTF_SizeUTF8(font, item.text.c_str(), &w, &h);
          // Wipes the frame line behind the caption. The strip starts 2 pixels before the text,
          // which is drawn at x + 8, and ends 2 pixels after it. Without a font w is 0 and a gap
          // of 4 pixels remains.
          fillRect(r, item.x + 6, item.y, w + 4, 15, kFace);
        }
        drawText(r, font, item.text, item.x + 8, item.y, text, item.width - 16);
        break;
      case kDialogWindowButton:
        fillRect(r, item.x, item.y, item.width, item.height, kFace);
        frameRect(r, item.x, item.y, item.width, item.height, kShadow);
        frameRect(r, item.x + 1, item.y + 1, item.width - 2, item.height - 2, kWhite);
        drawText(r, font, item.text, item.x, item.y + (item.height - kFontPoints - 4) / 2, text, 0,
                 item.width);
        break;
      case kDialogWindowCheckBox:
      case kDialogWindowRadio: {
        const int32_t boxY = item.y + 2;
        fillRect(r, item.x, boxY, kBoxSize, kBoxSize, kWhite);
        frameRect(r, item.x, boxY, kBoxSize, kBoxSize, kShadow);
        // The mark is a 7 pixel square (13 - 6) with a margin of 3 on each side. Radio buttons
        // share this square look with check boxes.
        if (item.checked) fillRect(r, item.x + 3, boxY + 3, kBoxSize - 6, kBoxSize - 6, text);
        drawText(r, font, item.text, item.x + kBoxSize + 6, item.y, text, item.width - kBoxSize - 6);
        break;
      }
      case kDialogWindowComboBox: {
        fillRect(r, item.x, item.y, item.width, item.height, item.enabled ? kWhite : kFace);
        frameRect(r, item.x, item.y, item.width, item.height, kShadow);
        // The arrow's field is a square that leaves 2 pixels to the box's top, bottom and right
        // edge.
        const int32_t arrow = item.height - 4;
        fillRect(r, item.x + item.width - arrow - 2, item.y + 2, arrow, arrow, kFace);
        // Four one-pixel rows, 8, 6, 4 and 2 wide, each starting one pixel further right, make a
        // triangle pointing down.
        for (int32_t row = 0; row < 4; ++row) {
          fillRect(r, item.x + item.width - arrow / 2 - 2 - 4 + row, item.y + item.height / 2 - 2 + row,
                   8 - 2 * row, 1, text);
        }
        // A selection of -1 or past the entries leaves the box blank instead of reading outside
        // the vector.
        if (item.selection >= 0 && item.selection < static_cast<int32_t>(item.entries.size())) {
          // For a box 200 wide and 21 high, arrow is 17: the text may take 175 pixels from x + 4,
          // ending at 179, and the arrow's field begins at 181.
          drawLine(r, font, item.entries[static_cast<size_t>(item.selection)], item.x + 4,
                   item.y + (item.height - kFontPoints - 4) / 2, text, item.width - arrow - 8);
        }
        break;
      }
      // An unknown kind draws nothing but keeps its place in items, so the index in openList still
      // fits.
      default:
        break;
    }
  }
  // The open list lies over everything else.
  if (m_state->openList >= 0) {
    const SState::SItem& item = m_state->items[static_cast<size_t>(m_state->openList)];
    const int32_t rows = static_cast<int32_t>(item.entries.size());
    // Each row is as tall as the closed box and the first starts right below it: 4 entries at
    // height 21 cover 84 pixels. waitEvent works out the clicked row from the same layout, so
    // change both together.
    fillRect(r, item.x, item.y + item.height, item.width, rows * item.height, kWhite);
    frameRect(r, item.x, item.y + item.height, item.width, rows * item.height, kText);
    for (int32_t row = 0; row < rows; ++row) {
      const int32_t y = item.y + item.height * (row + 1);
      const bool selected = row == item.selection;
      if (selected) fillRect(r, item.x + 1, y, item.width - 2, item.height, kHighlight);
      drawLine(r, font, item.entries[static_cast<size_t>(row)], item.x + 4, y + (item.height - kFontPoints - 4) / 2,
               selected ? kWhite : kText, item.width - 8);
    }
  }
}

SDialogWindowEvent CDialogWindow::waitEvent(int32_t timeoutMs) {
  SDialogWindowEvent result;
  if (m_state == nullptr) return result;
  SDL_Event event;
  // Takes one SDL event per call. kNone therefore means a timeout, an event of no interest, or one
  // that only opened or closed a list, so a caller has to draw again after kNone too for the list
  // to show.
  if (SDL_WaitEventTimeout(&event, timeoutMs) == 0) return result;
  switch (event.type) {
    case SDL_QUIT:
      result.type = SDialogWindowEvent::kClose;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        result.type = SDialogWindowEvent::kClose;
      } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        result.type = SDialogWindowEvent::kResize;
        result.width = event.window.data1;
        result.height = event.window.data2;
      }
      break;
    case SDL_KEYDOWN:
      // With a list open, Escape closes just the list; a second press is needed to reach the click
      // below.
      if (event.key.keysym.sym == SDLK_ESCAPE && m_state->openList >= 0) {
        m_state->openList = -1;
      } else if (event.key.keysym.sym == SDLK_ESCAPE) {
        // Reported as a click on id 2, as Enter is on id 1, without checking that the last draw
        // had such an item or that it was enabled.
        result = {SDialogWindowEvent::kClick, 2, 0, 0, 0};
      } else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
        result = {SDialogWindowEvent::kClick, 1, 0, 0, 0};
      }
      break;
    case SDL_MOUSEBUTTONDOWN: {
      if (event.button.button != SDL_BUTTON_LEFT) break;
      const int32_t x = event.button.x;
      const int32_t y = event.button.y;
      if (m_state->openList >= 0) {
        const SState::SItem& list = m_state->items[static_cast<size_t>(m_state->openList)];
        // For a box at y 100 and height 20, a click at y 145 gives (145 - 120) / 20 = row 1.
        // Division rounds toward zero, so y 115, still in the box, gives row 0 as well; the test
        // of y below keeps that from selecting. A height of 0 must not divide.
        const int32_t row = (y - list.y - list.height) / (list.height > 0 ? list.height : 1);
        if (x >= list.x && x < list.x + list.width && y >= list.y + list.height &&
            row < static_cast<int32_t>(list.entries.size())) {
          result = {SDialogWindowEvent::kSelect, list.id, row, 0, 0};
        }
        // Any left click ends the open list, also one beside it, and is used up by that: the
        // control beneath gets no click.
        m_state->openList = -1;
        break;
      }
      // Runs from the last item to the first, so the topmost one wins. The decrement sits in the
      // condition because an unsigned i could never fall below 0.
      for (size_t i = m_state->items.size(); i-- > 0;) {
        const SState::SItem& item = m_state->items[i];
        // Hidden and disabled items let the click through to whatever lies beneath them.
        if (!item.visible || !item.enabled || !inside(item, x, y)) continue;
        if (item.kind == kDialogWindowComboBox) {
          // An empty drop-down stays closed, as there would be no row to pick.
          if (!item.entries.empty()) m_state->openList = static_cast<int32_t>(i);
        } else if (item.kind == kDialogWindowButton || item.kind == kDialogWindowCheckBox ||
                   item.kind == kDialogWindowRadio) {
          result = {SDialogWindowEvent::kClick, item.id, 0, 0, 0};
        }
        // The first hit ends the search whatever its kind. An enabled group box listed after the
        // controls inside it would take their clicks, so it has to come before them.
        break;
      }
      break;
    }
    default:
      break;
  }
  return result;
}

bool CDialogWindow::saveScreenshot(const char* path) {
  if (m_state == nullptr) return false;
  SDL_Renderer* r = asRenderer(m_renderer);
  render();
  int32_t width = 0, height = 0;
  // Asks for the present size, since the user may have resized the window after open.
  if (SDL_GetRendererOutputSize(r, &width, &height) != 0) return false;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return false;
  // The file is written only if the pixels could be read, in the same format and pitch as the
  // surface.
  bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0 &&
            SDL_SaveBMP(surface, path) == 0;
  SDL_FreeSurface(surface);
  SDL_RenderPresent(r);
  return ok;
}

bool isShiftHeldAtStartup() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // Lets SDL take in waiting keyboard events before the modifier state is read.
  SDL_PumpEvents();
  const bool held = (SDL_GetModState() & KMOD_SHIFT) != 0;
  // Gives back only the start made above; video that was already running stays up.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return held;
}

void postDialogWindowClick(int32_t x, int32_t y) {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = SDL_PRESSED;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
  // The press alone makes the click in waitEvent. The release completes the pair and comes out of
  // a later waitEvent as kNone.
  event.type = SDL_MOUSEBUTTONUP;
  event.button.state = SDL_RELEASED;
  SDL_PushEvent(&event);
}
