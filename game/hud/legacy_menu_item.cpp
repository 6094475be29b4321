/*
 * Draws and edits the items of a HUD menu: texts, toggles, check boxes, sliders, frames, buttons
 * and longer paragraphs. An item takes its defaults from init, where a derived init runs its
 * base's first, and can then be bound to a variable that the caller owns. Key presses are polled
 * in processInput, which writes the bound variable or, when nothing is bound, a value kept in the
 * item. The outcome is left in changed, to be read before the next processInput clears it. Drawing
 * reads the value afresh, so a bound variable altered elsewhere shows on the next draw. The
 * textures are shared by all items and loaded when first needed.
 */
#include "hud/legacy_menu_item.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "hud/menu_manager.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "platform/markup_text.h"
#include "render/bit_font.h"
#include "render/hud_poly.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "ui/menu_text.h"

const char* const kMenuFrameTexture = "ui\\menu_frame.tga";
const char* const kMenuSliderTexture = "ui\\menu_slider.tga";
const char* const kHudUpArrowTexture = "ui\\hud_up_arrow.tga";

namespace {

// Indexed by role: 0 is the normal text colour, 2 the selected one, and 4 the choice of a toggle
// that is not in force.
constexpr uint32_t kDefaultColours[6] = {0xFFFAFAFAu, 0xFF004B96u, 0xFFFFFFFFu,
                                         0xFF004B96u, 0xFF96785Au, 0xFF32281Eu};
/// The text items' font unless set: the HUD menu font.
constexpr int32_t kDefaultMenuFont = 3;
/// Frame corner size at the 640 x 480 reference resolution.
constexpr float kFrameCorner = 25.6f;
constexpr float kReferenceHeight = 480.0f;
/// Texture coordinates of the frame's slices.
constexpr float kFrameUV[3] = {0.01f, 0.5f, 0.99f};
constexpr uint32_t kCheckBoxOn = 0xFF00AAFFu;
constexpr uint32_t kCheckBoxOff = 0xFF460A0Au;
constexpr uint32_t kSliderFocusOuter = 0xFFFF0000u;
constexpr uint32_t kSliderFocusInner = 0x7FFFFFFFu;
/// The button item's text column.
constexpr int32_t kButtonTextX = 540;
constexpr float kButtonShapeSize = 16.0f;

// One reader serves the key polling of every item here, through legacyKeyPressed.
SKeyReader s_keys;

struct SKitTextures {
  STextureRef frame;
  STextureRef slider;
  STextureRef upArrow;
};

// The names are set once, on the first call, and nothing is loaded here; kitTexture does that. The
// references live in static storage, so pointers to them stay valid between draws.
SKitTextures& kitTextures() {
  static SKitTextures textures = [] {
    SKitTextures t = {};
    t.frame.setName(kMenuFrameTexture);
    t.slider.setName(kMenuSliderTexture);
    t.upArrow.setName(kHudUpArrowTexture);
    return t;
  }();
  return textures;
}

/// Caches a kit texture on first use; a texture that cannot be loaded is
/// drawn untextured rather than stopping the menu.
STextureRef* kitTexture(STextureRef& ref) {
  // A failed load is not remembered: the message and warnings are dropped, and the next call tries
  // again.
  if (CMini3D::isTextureLoaded(&ref)) return &ref;
  String error;
  CStrList warnings;
  return CMini3D::cacheTexture(&ref, &error, &warnings) ? &ref : nullptr;
}

CBitFont* defaultFont() { return getMenuFont(kDefaultMenuFont); }

// Coordinates are cut toward zero, so 25.6 becomes 25. The colour is renderer state and has to be
// set before the rectangle is drawn.
void fillRect(float x0, float y0, float x1, float y1, uint32_t colour) {
  CMini3D::setColorARGB(colour);
  CMini3D::drawRect(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                    static_cast<int32_t>(y1));
}

void frameRect(float x0, float y0, float x1, float y1, uint32_t colour) {
  CMini3D::setColorARGB(colour);
  CMini3D::drawRectOutline(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                           static_cast<int32_t>(y1));
}

// Font and colour are set before parsing, and lines are placed before drawing. A width of zero or
// less falls back to 640 for both the parse and the placement.
void drawMarkup(CBitFont* font, const char* text, int32_t x, int32_t y, int32_t width, uint32_t colour) {
  if (font == nullptr || text == nullptr || text[0] == '\0') return;
  CMarkupText markup;
  markup.setFont(font);
  markup.setColor(colour);
  char error[128];
  // A text that does not parse is drawn as far as it was read.
  markup.parse(text, width > 0 ? width : 640, error, static_cast<int32_t>(sizeof error));
  markup.placeLines(x, y, width > 0 ? width : 640, 0, 0);
  markup.draw();
}

}  // namespace

// The result is always terminated and is cut to fit: "abcdef" into a size of 4 gives "abc". A null
// source empties the destination. Source and destination must not overlap, so an item's own buffer
// cannot be passed back to it.
void copyLegacyText(char* destination, int32_t size, const char* source) {
  if (destination == nullptr || size <= 0) return;
  if (source == nullptr) source = "";
  std::snprintf(destination, static_cast<size_t>(size), "%s", source);
}

bool legacyKeyPressed(int32_t key) { return s_keys.wasKeyPressed(key); }

// Returns true when the value was stored, which setValue turns into changed. Integer targets drop
// the fraction, so 2.9 is stored as 2, and the value must lie within the target's range for the
// conversion to be defined. For a bool any value other than 0 stores 1.
bool defaultMenuItemSetter(CMenuItem* item, float value) {
  if (item == nullptr || item->data == nullptr) return false;
  switch (item->dataType) {
    case kMenuDataInt:
      *static_cast<int32_t*>(item->data) = static_cast<int32_t>(value);
      return true;
    case kMenuDataFloat:
      *static_cast<float*>(item->data) = value;
      return true;
    case kMenuDataBool:
      *static_cast<uint8_t*>(item->data) = value == 0.0f ? 0 : 1;
      return true;
    case kMenuDataUnsigned:
      *static_cast<uint32_t*>(item->data) = static_cast<uint32_t>(value);
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- CMenuItem

void CMenuItem::init() {
  x = y = 1.0f;
  width = height = 1.0f;
  active = 0;
  userData = 0;
  data = nullptr;
  dataType = kMenuDataInt;
  changed = 0;
  visible = 1;
  setter = defaultMenuItemSetter;
  std::memcpy(colours, kDefaultColours, sizeof colours);
}

void CMenuItem::drawFocused() {
  if (visible) draw(true);
}

// Derived versions call this before looking at keys, so that changed describes the current poll
// only.
bool CMenuItem::processInput() {
  changed = 0;
  return false;
}

void CMenuItem::setPosition(float px, float py) {
  x = px;
  y = py;
}

void CMenuItem::setSize(float w, float h) {
  width = w;
  height = h;
}

void CMenuItem::setRect(float px, float py, float w, float h) {
  setPosition(px, py);
  setSize(w, h);
}

void CMenuItem::getPosition(float* px, float* py) const {
  if (px != nullptr) *px = x;
  if (py != nullptr) *py = y;
}

void CMenuItem::getSize(float* w, float* h) const {
  if (w != nullptr) *w = width;
  if (h != nullptr) *h = height;
}

void CMenuItem::getRect(float* px, float* py, float* w, float* h) const {
  getPosition(px, py);
  getSize(w, h);
}

// A double holds each of the four supported types exactly, including 32-bit integers that a float
// would round. Nothing bound reads as 0, while a type outside the four is a fatal error, so a
// flag-bit binding has to be read through CTextToggle::getState instead.
double CMenuItem::getValue() {
  if (data == nullptr) return 0.0;
  switch (dataType) {
    case kMenuDataInt:
      return *static_cast<const int32_t*>(data);
    case kMenuDataFloat:
      return *static_cast<const float*>(data);
    case kMenuDataBool:
      return *static_cast<const uint8_t*>(data);
    case kMenuDataUnsigned:
      return *static_cast<const uint32_t*>(data);
    default:
      FATAL_ERROR("CMenuItem::getValue - Unknown data type %d", dataType);
  }
  return 0.0;
}

// changed means that the setter accepted the value, not that it differs from the old one. The
// value travels as a float, so integers above 16777216 may be rounded.
void CMenuItem::setValue(float value) {
  changed = setter != nullptr && setter(this, value) ? 1 : 0;
}

// Only the pointer is kept, so the variable must outlive the binding and really have the given
// type. Clearing changed keeps an edit of the previous target from being reported for the new one.
void CMenuItem::bind(int32_t type, void* pointer) {
  dataType = type;
  data = pointer;
  changed = 0;
}

// ---------------------------------------------------------------- CTextItem

void CTextItem::init() {
  CMenuItem::init();
  text[0] = '\0';
  font = defaultFont();
  alignment = 0;
  markup = 0;
  focusBox = 0;
}

void CTextItem::setText(const char* newText, int32_t newAlignment) {
  copyLegacyText(text, kLegacyTextSize, newText);
  alignment = newAlignment;
}

void CTextItem::getTextExtent(float* w, float* h) const {
  float tw = 0.0f;
  float th = 0.0f;
  if (font != nullptr) {
    tw = font->getStringWidth(text);
    th = static_cast<float>(font->getStringHeight(text));
  }
  if (w != nullptr) *w = tw;
  if (h != nullptr) *h = th;
}

// The meaning of x follows the alignment: the right edge for 1, the centre for 2, otherwise the
// left edge. Only the left-aligned case wraps plain text to the item's width, and markup text
// ignores the alignment.
void CTextItem::printText(const char* what, uint32_t colour) const {
  if (font == nullptr || what == nullptr) return;
  const int32_t px = static_cast<int32_t>(x);
  const int32_t py = static_cast<int32_t>(y);
  if (markup) {
    drawMarkup(font, what, px, py, static_cast<int32_t>(width), colour);
    return;
  }
  switch (alignment) {
    case 1:
      font->printRightAligned(px, py, colour, 0, what);
      break;
    case 2:
      font->printCentered(px, py, colour, 0, what);
      break;
    default: {
      char wrapped[kLegacyLongTextSize];
      font->wrapText(what, wrapped, static_cast<int32_t>(sizeof wrapped), width);
      font->print(wrapped, px, py, colour);
      break;
    }
  }
}

void CTextItem::draw(bool selected) {
  if (!visible) return;
  if (focusBox) fillRect(x - 2.0f, y - 2.0f, x + width + 2.0f, y + height + 2.0f, kLegacyFocusBoxColour);
  printText(text, selected ? colours[2] : colours[0]);
}

// The highlight must be painted before the text or it would cover it. Its width follows the
// measured text rather than the item's width, and its height comes from the pixel width of a "W".
void CTextItem::drawFocused() {
  if (!visible) return;
  float textWidth = 0.0f;
  getTextExtent(&textWidth, nullptr);
  const float letterW = font != nullptr ? static_cast<float>(font->getCharPixelWidth("W")) : 0.0f;
  fillRect(x - 2.0f, y, x + textWidth + 1.0f + 2.0f, y + letterW + 1.0f, kLegacyFocusBoxColour);
  draw(true);
}

// ---------------------------------------------------------------- CTextToggle

void CTextToggle::init() {
  CTextItem::init();
  secondText[0] = '\0';
  mask = 0;
  ownValue = 0;
  active = 1;
}

void CTextToggle::setTexts(const char* first, const char* second) {
  copyLegacyText(text, kLegacyTextSize, first);
  copyLegacyText(secondText, kLegacySecondTextSize, second);
}

// The toggle then owns just the masked bits of the word. With a word of 5 and a mask of 2, on
// gives 7 and off gives 5 again.
void CTextToggle::bindBit(uint32_t* word, uint32_t bitMask) {
  bind(kMenuDataFlagBit, word);
  mask = bitMask;
}

// A binding of any other type is ignored in favour of the item's own value; setState falls back in
// the same way, so the two agree.
bool CTextToggle::getState() const {
  if (data == nullptr) return ownValue != 0;
  if (dataType == kMenuDataFlagBit) return (*static_cast<const uint32_t*>(data) & mask) != 0;
  if (dataType == kMenuDataBool) return *static_cast<const uint8_t*>(data) != 0;
  return ownValue != 0;
}

void CTextToggle::setState(bool on) {
  // Read before the write, since afterwards the old state is gone and the comparison for changed
  // would find no difference.
  const bool before = getState();
  if (data != nullptr && dataType == kMenuDataFlagBit) {
    // The bit is written directly, without the setter, because a setter receives only a value and
    // would have to replace the whole word.
    uint32_t& word = *static_cast<uint32_t*>(data);
    word = on ? (word | mask) : (word & ~mask);
    changed = before != on ? 1 : 0;
  } else if (data != nullptr && dataType == kMenuDataBool) {
    setValue(on ? 1.0f : 0.0f);
  } else {
    ownValue = on ? 1 : 0;
    changed = before != on ? 1 : 0;
  }
}

// Enter flips the state, while Left always picks the first text and Right the second. The return
// value says that a key was handled, even if the state was already the one asked for; changed
// tells the rest.
bool CTextToggle::processInput() {
  CMenuItem::processInput();
  if (!active) return false;
  if (legacyKeyPressed(kLegacyKeyEnter)) {
    setState(!getState());
    return true;
  }
  if (legacyKeyPressed(kLegacyKeyLeft)) {
    setState(false);
    return true;
  }
  if (legacyKeyPressed(kLegacyKeyRight)) {
    setState(true);
    return true;
  }
  return false;
}

void CTextToggle::draw(bool selected) {
  if (!visible || font == nullptr) return;
  // "first / second" ending at x, printed right to left.
  const bool on = getState();
  const int32_t py = static_cast<int32_t>(y);
  // Each piece is placed by taking the width of the one before it from the right edge. With x at
  // 300, a second text 40 wide and a separator 15 wide, the separator ends at 260 and the first
  // text at 245.
  int32_t right = static_cast<int32_t>(x);
  font->printRightAligned(right, py, on ? colours[0] : colours[4], 0, secondText);
  right -= static_cast<int32_t>(font->getStringWidth(secondText));
  font->printRightAligned(right, py, colours[4], 0, " / ");
  right -= static_cast<int32_t>(font->getStringWidth(" / "));
  font->printRightAligned(right, py, on ? colours[4] : colours[0], 0, text);
}

// ---------------------------------------------------------------- CCheckBox

void CCheckBox::init() {
  CMenuItem::init();
  width = height = 12.0f;
  active = 1;
  ownValue = 0;
}

void CCheckBox::bind(int32_t type, void* pointer) {
  // Other types are refused and leave the earlier binding in place, which keeps isChecked and
  // setValue on a byte-sized bool.
  if (type != kMenuDataBool) return;
  CMenuItem::bind(type, pointer);
}

bool CCheckBox::isChecked() { return data != nullptr ? getValue() != 0.0 : ownValue != 0; }

// All three keys flip the box, so Left and Right have no direction here as they do for
// CTextToggle.
bool CCheckBox::processInput() {
  CMenuItem::processInput();
  if (!active) return false;
  if (!legacyKeyPressed(kLegacyKeyEnter) && !legacyKeyPressed(kLegacyKeyLeft) &&
      !legacyKeyPressed(kLegacyKeyRight)) {
    return false;
  }
  const bool next = !isChecked();
  if (data != nullptr) {
    setValue(next ? 1.0f : 0.0f);
  } else {
    ownValue = next ? 1 : 0;
    // A flip always differs from the old state, so no comparison is needed.
    changed = 1;
  }
  return true;
}

void CCheckBox::draw(bool selected) {
  if (!visible) return;
  // A black square with the state colour inset by 2 pixels. At the default size of 12 the outer
  // square spans offsets 0 to 11 and the inner one 2 to 9.
  fillRect(x, y, x + width - 1.0f, y + height - 1.0f, 0xFF000000u);
  fillRect(x + 2.0f, y + 2.0f, x + width - 3.0f, y + height - 3.0f, isChecked() ? kCheckBoxOn : kCheckBoxOff);
}

// ---------------------------------------------------------------- sliders

void CSimpleSlider::init() {
  CMenuItem::init();
  value = 0.5f;
  minimum = 0.0f;
  maximum = 1.0f;
  step = 0.01f;
  fillColour = 0xFF00197Du;
  frameColour = 0xFF000A32u;
  active = 1;
}

float CSimpleSlider::getSliderValue() { return data != nullptr ? static_cast<float>(getValue()) : value; }

// Clamps before storing, so a custom setter sees only values within minimum and maximum. A step of
// 0.01 from 0.995 therefore ends at 1 with the default limits. The item's own value is updated as
// well when a variable is bound, though reads then come from the variable.
void CSimpleSlider::setSliderValue(float v) {
  if (v < minimum) v = minimum;
  if (v > maximum) v = maximum;
  // Must be taken before value is overwritten, because an unbound slider reads that same field.
  const float before = getSliderValue();
  value = v;
  if (data != nullptr) {
    setValue(v);
  } else {
    changed = before != v ? 1 : 0;
  }
}

bool CSimpleSlider::processInput() {
  CMenuItem::processInput();
  if (!active) return false;
  if (legacyKeyPressed(kLegacyKeyLeft)) {
    setSliderValue(getSliderValue() - step);
    return true;
  }
  if (legacyKeyPressed(kLegacyKeyRight)) {
    setSliderValue(getSliderValue() + step);
    return true;
  }
  return false;
}

void CSimpleSlider::draw(bool selected) {
  if (!visible) return;
  const float range = maximum - minimum;
  // An empty or reversed range would divide by zero or flip the sign, so it counts as 0. The clamp
  // that follows is for bound variables, which can be set outside the limits by other code.
  float fraction = range > 0.0f ? (getSliderValue() - minimum) / range : 0.0f;
  fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
  // The bar is inset by 3 pixels at top and bottom, which leaves room for the two focus outlines
  // at the item's edge and 1 pixel inside it.
  const float top = y + 3.0f;
  const float bottom = y + height - 3.0f;
  frameRect(x, top, x + width, bottom, frameColour);
  // The fill stays inside the 1-pixel frame: with a width of 102 and a fraction of 0.25 it runs
  // from x + 1 to x + 26.
  if (fraction > 0.0f) fillRect(x + 1.0f, top + 1.0f, x + 1.0f + (width - 2.0f) * fraction, bottom - 1.0f, fillColour);
  if (selected) {
    frameRect(x - 2.0f, y, x + width + 2.0f, y + height, kSliderFocusOuter);
    frameRect(x - 1.0f, y + 1.0f, x + width + 1.0f, y + height - 1.0f, kSliderFocusInner);
  }
}

void CSliderWithText::init() {
  CSimpleSlider::init();
  font = defaultFont();
}

// The number stands 8 pixels to the right of the bar, outside the item's own width, and 0.5 is
// shown as 0.500.
void CSliderWithText::draw(bool selected) {
  CSimpleSlider::draw(selected);
  if (!visible || font == nullptr) return;
  char number[32];
  std::snprintf(number, sizeof number, "%.3f", static_cast<double>(getSliderValue()));
  font->print(number, static_cast<int32_t>(x + width + 8.0f), static_cast<int32_t>(y),
              selected ? colours[2] : colours[0]);
}

// ---------------------------------------------------------------- CMenuFrame

void CMenuFrame::init() {
  CMenuItem::init();
  frameFlag = 1;
  frameColour = 0xE0000000u;
}

// Setting the colour also turns the frame back on, so a caller that wants it hidden must clear
// frameFlag afterwards.
void CMenuFrame::setColour2(uint32_t c) {
  CMenuItem::setColour2(c);
  frameColour = c;
  frameFlag = 1;
}

void CMenuFrame::draw(bool selected) {
  if (!visible || !frameFlag) return;
  // Corners grow with the screen height: 25.6 pixels at 480 become 51.2 at 960. An unknown height
  // of zero or less keeps the reference size.
  const float scale = ::screenHeight > 0 ? static_cast<float>(::screenHeight) / kReferenceHeight : 1.0f;
  const float c = kFrameCorner * scale;
  // Columns and rows: the corner outside the rectangle, the rectangle, the
  // corner on the far side.
  const float xs[4] = {x - c, x, x + width, x + width + c};
  const float ys[4] = {y - c, y, y + height, y + height + c};
  CHUDPoly poly;
  poly.texture = kitTexture(kitTextures().frame);
  poly.colour = frameColour;
  poly.hAlign = CHUDPoly::kAlignLeft;
  poly.vAlign = CHUDPoly::kAlignTop;
  // Nine slices are drawn around and over the rectangle, so the frame reaches one corner size
  // beyond the item on each side. Corners use half of the texture in each direction. A middle
  // slice has equal coordinates, 0.5 to 0.5, at both ends of its stretched direction, so it
  // repeats the texture's centre line whatever the size.
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t column = 0; column < 3; ++column) {
      poly.x = xs[column];
      poly.y = ys[row];
      poly.width = xs[column + 1] - xs[column];
      poly.height = ys[row + 1] - ys[row];
      poly.uLeft = kFrameUV[column == 0 ? 0 : 1];
      poly.uRight = kFrameUV[column == 2 ? 2 : 1];
      poly.vTop = kFrameUV[row == 0 ? 0 : 1];
      poly.vBottom = kFrameUV[row == 2 ? 2 : 1];
      poly.draw(1);
    }
  }
}

// ---------------------------------------------------------------- button bar and button

void CMenuButtonBar::init() {
  CMenuItem::init();
  text[0] = secondText[0] = '\0';
  font = defaultFont();
}

void CMenuButtonBar::setTexts(const char* first, const char* second) {
  copyLegacyText(text, kLegacyTextSize, first);
  copyLegacyText(secondText, kLegacyTextSize, second);
}

// The second text is used only while the controller flag is set and that text is not empty;
// otherwise the first one stands in. gMenuManager is read without a null test, so it must exist
// before a bar is drawn.
const char* CMenuButtonBar::shownText() const {
  return gMenuManager->controllerFlag != 0 && secondText[0] != '\0' ? secondText : text;
}

void CMenuButtonBar::draw(bool selected) {
  if (!visible) return;
  drawMarkup(font, shownText(), static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width),
             colours[0]);
}

void CButtonItem::init() {
  CMenuItem::init();
  text[0] = '\0';
  font = defaultFont();
}

void CButtonItem::setText(const char* newText, int32_t) { copyLegacyText(text, kLegacyTextSize, newText); }

// Only y and width come from the item; the column is fixed, so x has no effect. When selected, the
// arrow is right-aligned at 540 - 4 = 536, just left of the text.
void CButtonItem::draw(bool selected) {
  if (!visible) return;
  if (selected) {
    CHUDPoly shape;
    shape.texture = kitTexture(kitTextures().upArrow);
    shape.colour = colours[2];
    shape.hAlign = CHUDPoly::kAlignRight;
    shape.vAlign = CHUDPoly::kAlignTop;
    shape.x = static_cast<float>(kButtonTextX) - 4.0f;
    shape.y = y;
    shape.width = shape.height = kButtonShapeSize;
    shape.draw(1);
  }
  drawMarkup(font, text, kButtonTextX, static_cast<int32_t>(y), static_cast<int32_t>(width),
             selected ? colours[2] : colours[0]);
}

// ---------------------------------------------------------------- long texts

void TextParagraph::init() {
  CMenuItem::init();
  text[0] = '\0';
  font = defaultFont();
  fittedCharacters = 0;
}

void TextParagraph::setText(const char* newText, int32_t) {
  copyLegacyText(text, kLegacyLongTextSize, newText);
  // The old count belongs to the previous text. It stays 0 until the next draw measures the new
  // one.
  fittedCharacters = 0;
}

void TextParagraph::draw(bool selected) {
  if (!visible || font == nullptr) return;
  // Lines are printed while they fit the box's height; the count of
  // characters printed tells the owner where a following page starts.
  const int32_t lineHeight = font->getStringHeight("W") + font->lineGap();
  const char* rest = text;
  int32_t py = static_cast<int32_t>(y);
  fittedCharacters = 0;
  // A line is printed only if it fits completely: with a height of 50 and lines of 20, two lines
  // appear, since a third would end at 60. Without a usable line height the box gives no limit and
  // the loop runs to the end of the text.
  while (*rest != '\0' && (lineHeight <= 0 || py + lineHeight <= static_cast<int32_t>(y + height))) {
    char line[kLegacyLongTextSize];
    int32_t consumed = 0;
    font->fitLine(rest, line, static_cast<int32_t>(sizeof line), width,
                  CBitFont::kFitSkipLeadingSpace | CBitFont::kFitTrimTrailingSpace | CBitFont::kFitStopAtNewline,
                  &consumed);
    // Without progress rest would never move and the loop would not end.
    if (consumed <= 0) break;
    font->print(line, static_cast<int32_t>(x), py, selected ? colours[2] : colours[0]);
    // Advances by what was consumed from the source, not by the length of the printed line, which
    // may have lost spaces. This keeps fittedCharacters a valid offset into text.
    rest += consumed;
    fittedCharacters += consumed;
    py += lineHeight > 0 ? lineHeight : 1;
  }
}

void BankTextItem::init() {
  CMenuItem::init();
  text[0] = '\0';
  font = defaultFont();
  alignment = 0;
  wrapWidth = 0.0f;
}

void BankTextItem::setText(const char* newText, int32_t newAlignment) {
  copyLegacyText(text, kLegacyLongTextSize, newText);
  alignment = newAlignment;
}

void BankTextItem::draw(bool selected) {
  if (!visible || font == nullptr) return;
  const uint32_t colour = selected ? colours[2] : colours[0];
  const int32_t px = static_cast<int32_t>(x);
  const int32_t py = static_cast<int32_t>(y);
  // Wrapping takes precedence: with a positive wrapWidth the text starts at x on the left and the
  // alignment is not looked at.
  if (wrapWidth > 0.0f) {
    char wrapped[kLegacyLongTextSize + 64];
    font->wrapText(text, wrapped, static_cast<int32_t>(sizeof wrapped), wrapWidth);
    font->print(wrapped, px, py, colour);
  } else if (alignment == 1) {
    font->printRightAligned(px, py, colour, 0, text);
  } else if (alignment == 2) {
    font->printCentered(px, py, colour, 0, text);
  } else {
    font->print(text, px, py, colour);
  }
}

void reloadLegacyMenuTextures() {
  SKitTextures& t = kitTextures();
  for (STextureRef* ref : {&t.frame, &t.slider, &t.upArrow}) {
    // Loaded textures are refreshed in place. The kitTexture call then returns at once for those,
    // and makes a load attempt for any that are not loaded.
    if (CMini3D::isTextureLoaded(ref)) CMini3D::reloadTexture(ref);
    kitTexture(*ref);
  }
}

// The reference is named but not necessarily loaded, as this does not go through kitTexture. It
// points to shared static storage, so the caller must not free it. An index outside 0 to 2 gives
// null.
STextureRef* legacyMenuTexture(int32_t index) {
  SKitTextures& t = kitTextures();
  switch (index) {
    case 0:
      return &t.frame;
    case 1:
      return &t.slider;
    case 2:
      return &t.upArrow;
    default:
      return nullptr;
  }
}
