// The game object's message slots, fonts and screen fade.

#include "core/messages.h"

#include <algorithm>
#include <cstring>

#include "base/core/fatal_error.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_font.h"
#include "platform/markup_text.h"
#include "render/mini3d.h"
#include "render/text_probe.h"
#include "ui/menu_text.h"

// gMessageFont shares gHudFont's object, while gHudFont2 is a second load of the same file, with a
// scale of its own. All eight are null before loadFonts and after unloadFonts.
CBitFont* gHudFont = nullptr;
CBitFont* gMessageFont = nullptr;
CBitFont* gHudFont2 = nullptr;
CBitFont* gSmallFont = nullptr;
CBitFont* gDebugFont = nullptr;
CBitFont* gDotMatrixFont = nullptr;
CBitFont* gTitlesFont = nullptr;
CBitFont* gTextFont = nullptr;
float gFontScale = 1.0f;

// Left, top, right and bottom texture coordinates of each piece, in the order of the rects in
// drawMessageBox, which pairs them by index. The middle samples a single point, so it can stretch
// to any size.
const float kMessageBoxPieceUV[9][4] = {
    {0.5f, 0.5f, 0.5f, 0.5f},                  // middle
    {0.0f, 0.0f, 0.171875f, 0.34375f},         // top-left corner
    {0.1875f, 0.0f, 0.796875f, 0.34375f},      // top edge
    {0.8125f, 0.0f, 0.984375f, 0.34375f},      // top-right corner
    {0.8125f, 0.40625f, 0.984375f, 0.453125f},  // right edge
    {0.8125f, 0.515625f, 0.984375f, 0.84375f},  // bottom-right corner
    {0.1875f, 0.515625f, 0.796875f, 0.84375f},  // bottom edge
    {0.0f, 0.515625f, 0.171875f, 0.84375f},     // bottom-left corner
    {0.0f, 0.40625f, 0.171875f, 0.453125f},     // left edge
};

namespace {

struct SSlotPlace {
  float x, y;
  int32_t alignment;
};
// Places of slots 0 to 6, in units of kMessageScreenWidth by kMessageScreenHeight; a negative x
// means centred and a negative y means 85 percent down the safe area. display reads this table for
// slots below eMessageSlotCustom, so it must cover them all.
constexpr SSlotPlace kSlotPlaces[7] = {
    {-1, 265, eTextAlignX_Center}, {0, 0, eTextAlignX_Left},    {-1, 0, eTextAlignX_Center},
    {640, 0, eTextAlignX_Right},   {0, -1, eTextAlignX_Left},   {-1, -1, eTextAlignX_Center},
    {640, -1, eTextAlignX_Right},
};

// Pointers to the handles, not to the fonts, so that loops over this table see the fonts loaded at
// that moment and can null the handles.
CBitFont** const kFontHandles[8] = {&gHudFont,  &gMessageFont,   &gHudFont2,   &gSmallFont,
                                    &gDebugFont, &gDotMatrixFont, &gTitlesFont, &gTextFont};

// Scripts set colours as 0x00RRGGBB: a zero top byte means no alpha was
// given, and the text is drawn opaque.
uint32_t drawnColor(uint32_t color) { return (color >> 24) == 0 ? (color | 0xFF000000u) : color; }

}  // namespace

// Maps a slot's place into the safe area, given as left, top, width and height. On a 1280 by 720
// screen that is 128, 36, 1024 and 648: a negative x gives 640 with a wrap of 1024, and a negative
// y gives 36 + 0.85 * 648, about 587.
SMessagePlacement placeMessage(const SMessageSlot& m, float L, float T, float W, float H) {
  SMessagePlacement place;
  place.alignment = m.alignment;
  if (m.x < 0.0f) {
    place.x = L + W / 2.0f;
    place.wrapWidth = W;
    place.alignment = eTextAlignX_Center;
  } else {
    place.x = L + W * m.x / kMessageScreenWidth;
    // A given width is used in screen pixels as it is. Otherwise left and right text get the room
    // up to the edge they grow towards, and centred text the full width.
    if (m.maxWidth > 0.0f) {
      place.wrapWidth = m.maxWidth;
    } else if (place.alignment == eTextAlignX_Left) {
      place.wrapWidth = L + W - place.x;
    } else if (place.alignment == eTextAlignX_Center) {
      place.wrapWidth = W;
    } else {
      place.wrapWidth = place.x - L;
    }
  }
  place.y = m.y >= 0.0f ? T + H * m.y / kMessageScreenHeight : T + 0.85f * H;
  return place;
}

SMessageSlot* CGame::display(const char* text, float duration, int32_t slot, float x, float y, int32_t alignment,
                             bool boxed, uint32_t color, CBitFont* font, float size) {
  if (slot < 0 || slot >= kGameMessageSlots) slot = 0;
  SMessageSlot& m = messageSlots[slot];
  // Empty text is the way to take a message down: its time ends at once and the caller gets null
  // instead of a slot.
  if (text == nullptr || text[0] == '\0') {
    m.remaining = 0.0f;
    return nullptr;
  }
  m.size = size;
  m.x = kSlotPlaces[0].x;
  m.y = kSlotPlaces[0].y;
  m.color = color;
  m.boxed = boxed;
  m.alignment = alignment;
  m.font = font != nullptr ? font : gMessageFont;
  // Table slots ignore the caller's x, y and alignment.
  if (slot < eMessageSlotCustom) {
    m.x = kSlotPlaces[slot].x;
    m.y = kSlotPlaces[slot].y;
    m.alignment = kSlotPlaces[slot].alignment;
  } else {
    m.x = x;
    m.y = y;
  }
  const int32_t length = static_cast<int32_t>(strlen(text));
  // A negative duration asks for a time by length, with whole division: 45 characters give 45 / 20
  // = 2, plus 1, so 3. With a duration of 0 the text is stored but drawOverlay skips it.
  m.remaining = duration >= 0.0f ? duration : static_cast<float>(length / 20) + 1.0f;
  const int32_t kept = std::min(length, kMessageTextSize - 1);
  memcpy(m.text, text, static_cast<size_t>(kept));
  m.text[kept] = '\0';
  return &m;
}

void CGame::resetMessages() {
  for (SMessageSlot& m : messageSlots) {
    m.remaining = 0.0f;
    m.text[0] = '\0';
    m.alignment = eTextAlignX_Center;
    // Taken as it stands now: a reset before loadFonts stores null, and drawOverlay skips a slot
    // without a font.
    m.font = gHudFont;
    m.boxed = false;
    m.color = 0xFFFFFFFFu;
    m.x = -1.0f;
    m.y = -1.0f;
    m.maxWidth = -1.0f;
    m.size = 1.0f;
  }
}

void CGame::updateMessages() {
  for (SMessageSlot& m : messageSlots) m.remaining = std::max(0.0f, m.remaining - g_frameStep);
}

void CGame::drawOverlay() {
  // Only drawing stops behind a menu; the times are counted down in updateMessages, which has no
  // such check.
  if (isMenuOrDialogOpen()) return;
  IFramePlatform& platform = framePlatform();
  int32_t screenW = 0;
  int32_t screenH = 0;
  platform.screenSize(screenW, screenH);
  // The safe area: 80 percent of the width, 90 percent of the height.
  const int32_t marginX = (screenW - static_cast<int32_t>(static_cast<float>(screenW) * 0.8f)) / 2;
  const int32_t marginY = (screenH - static_cast<int32_t>(static_cast<float>(screenH) * 0.9f)) / 2;
  const float L = static_cast<float>(marginX);
  const float T = static_cast<float>(marginY);
  const float W = static_cast<float>(screenW - 2 * marginX);
  const float H = static_cast<float>(screenH - 2 * marginY);
  for (SMessageSlot& m : messageSlots) {
    if (m.remaining <= 0.0f || m.text[0] == '\0' || m.font == nullptr) continue;
    // Opaque until the last second, then falling evenly to 0: 0.25 left draws at a quarter.
    const float fade = std::min(m.remaining, 1.0f);
    const SMessagePlacement place = placeMessage(m, L, T, W, H);
    const float screenX = place.x;
    const float screenY = place.y;
    const float wrap = place.wrapWidth;
    const int32_t alignment = place.alignment;
    CBitFont& font = *m.font;
    const float savedScale = font.getScale();
    // Slots can share a font, so the scale is set for this slot only and put back below. A safe
    // height of 648 and size 1 give 1.62.
    font.setScale(H * 0.0025f * m.size);
    CMarkupText block;
    block.setFont(&font);
    block.setColor(drawnColor(m.color));
    block.setOpacity(fade);
    char error[128];
    if (block.parse(m.text, static_cast<int32_t>(wrap), error, sizeof error)) {
      // Lines are placed before the box is drawn, since messageBoxAround measures the placed runs;
      // the box is drawn before the text so that it lies behind.
      block.placeLines(static_cast<int32_t>(screenX), static_cast<int32_t>(screenY), static_cast<int32_t>(wrap),
                       alignment, 0);
      if (m.boxed && block.runs().count() > 0) {
        const STextProbeRect box = drawMessageBox(m, block, H, static_cast<float>(screenW));
        CTextProbeBox probe("message box", box);
        block.draw();
      } else {
        block.draw();
      }
    }
    font.flush();
    font.setScale(savedScale);
  }
}

STextProbeRect CGame::drawMessageBox(const SMessageSlot& m, const CMarkupText& block, float H, float viewportWidth) {
  const float f = m.remaining >= 1.0f ? 1.0f : static_cast<float>(m.color >> 24) / 255.0f * m.remaining;
  const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>(255.0f * f)) & 0xFF;
  const uint32_t color = (alpha << 24) | 0x00FFFFFFu;
  const SMessageBoxRect r = messageBoxAround(block, H, viewportWidth);
  const float x = r.x, y = r.y, w = r.width, h = r.height, k = r.corner;
  const float rects[9][4] = {
      {x + k, y + k, w - 2 * k, h - 2 * k},  // middle
      {x, y, k, k},                          // top-left corner
      {x + k, y, w - 2 * k, k},              // top edge
      {x + w - k, y, k, k},                  // top-right corner
      {x + w - k, y + k, k, h - 2 * k},      // right edge
      {x + w - k, y + h - k, k, k},          // bottom-right corner
      {x + k, y + h - k, w - 2 * k, k},      // bottom edge
      {x, y + h - k, k, k},                  // bottom-left corner
      {x, y + k, k, h - 2 * k},              // left edge
  };
  for (int32_t i = 0; i < 9; ++i) {
    framePlatform().drawHudPoly(rects[i][0], rects[i][1], rects[i][2], rects[i][3], kMessageBoxPieceUV[i], color,
                                kMessageBoxTexture);
  }
  return {x, y, x + w, y + h};
}

// Equals the side padding in messageBoxAround and half its smallest box height; a width of 1280
// and a safe height of 648 give 24.32 + 3.24 = 27.56.
float messageBoxRise(float H, float viewportWidth) { return 0.019f * viewportWidth + 0.005f * H; }

SMessageBoxRect messageBoxAround(const CMarkupText& block, float H, float viewportWidth) {
  SMessageBoxRect r;
  r.corner = 0.019f * viewportWidth;
  if (block.runs().count() == 0) return r;
  float left = static_cast<float>(block.runs()[0].x);
  float top = static_cast<float>(block.runs()[0].y);
  float right = left;
  float bottom = top;
  for (int32_t i = 0; i < block.runs().count(); ++i) {
    const SMarkupItem& run = block.runs()[i];
    left = std::min(left, static_cast<float>(run.x));
    top = std::min(top, static_cast<float>(run.y));
    right = std::max(right, static_cast<float>(run.x + run.width));
    bottom = std::max(bottom, static_cast<float>(run.y + run.height));
  }
  // The box holds its text: the frame's corners stand clear of the words on
  // either side, and the box is at least two corners high, so that its
  // edges meet around the middle rather than cross the text.
  const float k = r.corner;
  const float sidePad = k + 0.005f * H;
  // With a corner of 24.32 and H of 648, text 20 high would need 50.8, so the minimum of 55.12
  // wins; text 40 high gets 70.8. The minimum keeps the middle piece's height from going negative.
  const float height = std::max(bottom - top + 2.0f * (0.5f * k + 0.005f * H), 2.0f * k + 0.01f * H);
  r.x = left - sidePad;
  r.width = right - left + 2.0f * sidePad;
  r.y = 0.5f * (top + bottom) - 0.5f * height;
  r.height = height;
  return r;
}

// ---------------------------------------------------------------- fonts

CBitFont* CGame::loadFont(const char* name) {
  // The nothrow form returns null on failure, so the error can name the font. The caller owns the
  // result; unloadFonts deletes it.
  CBitFont* font = new (std::nothrow) CBitFont();
  if (font == nullptr) fatalError("Could not allocate memory for font %s.", name);
  String file;
  file.sprintf("%s.fnt", name);
  if (!font->load(file.c_str())) fatalError("Could not load font %s.", file.c_str());
  font->setSpaceWidth(10);
  return font;
}

void CGame::loadFonts() {
  gHudFont = loadFont("ui\\font_hud");
  gHudFont2 = loadFont("ui\\font_hud");
  gMessageFont = gHudFont;
  gSmallFont = loadFont("ui\\font_small");
  gDebugFont = loadFont("ui\\font_debug");
  gDotMatrixFont = loadFont("ui\\font_dotmatrix");
  gTitlesFont = loadFont("ui\\font_titles");
  gTextFont = loadFont("ui\\font_text");
  setDefaultMarkupFont(gDebugFont);
  // Font handle 0 of the display list's text records.
  CBitFont::setDefaultFont(gDebugFont);
  // The menus' five fonts load once, here; when their files are missing the
  // first menu set-up that needs them fails with the reason.
  loadMenuFonts();
}

void CGame::unloadFonts() {
  // The defaults are cleared before the delete, or they would point at a destroyed font; a default
  // that has since been changed to another font is left alone.
  if (getDefaultMarkupFont() == gDebugFont) setDefaultMarkupFont(nullptr);
  if (CBitFont::fromHandle(0) == gDebugFont) CBitFont::setDefaultFont(nullptr);
  for (CBitFont** handle : kFontHandles) {
    if (handle == &gMessageFont) continue;  // a second handle to the HUD font
    delete *handle;
  }
  // A second pass, so that gMessageFont, skipped above, is cleared as well.
  for (CBitFont** handle : kFontHandles) *handle = nullptr;
  unloadMenuFonts();
}

void CGame::rebuildFontTextures() {
  const bool asyncReads = gAsyncFileReads;
  // Asynchronous reading is off for the whole rebuild, then goes back to what it was, not simply
  // on.
  gAsyncFileReads = false;
  for (CBitFont** handle : kFontHandles) {
    if (*handle != nullptr) (*handle)->createTexture();
  }
  // The menu fonts that are not the game's own.
  for (int32_t i = 0; i < kMenuFontCount; ++i) {
    CBitFont* font = getMenuFont(i);
    if (font == nullptr) continue;
    // Menu fonts can be the same objects as game fonts, which the loop above has already rebuilt.
    bool gameFont = false;
    for (CBitFont** handle : kFontHandles) gameFont = gameFont || *handle == font;
    if (!gameFont) font->createTexture();
  }
  gAsyncFileReads = asyncReads;
  scaleFonts();
}

void CGame::scaleFonts() {
  int32_t width = 0;
  int32_t height = 0;
  framePlatform().screenSize(width, height);
  // The smaller ratio wins, so text fits both ways: 1280 by 720 gives 2, and 1024 by 768 gives
  // 1.6, not 2.13.
  gFontScale = std::min(static_cast<float>(width) / 640.0f, static_cast<float>(height) / 360.0f);
  for (CBitFont** handle : kFontHandles) {
    if (*handle != nullptr) (*handle)->setScale(gFontScale);
  }
}

// ---------------------------------------------------------------- fade

void CGame::updateFade(float dt) {
  SScreenFade& fade = screenFade;
  if (dt < fade.timeLeft) {
    float target[4];
    float current[4];
    unpackColorRGBA(fade.targetColor, target[0], target[1], target[2], target[3]);
    unpackColorRGBA(fade.currentColor, current[0], current[1], current[2], current[3]);
    // Dividing by the time still left makes the fade linear: from 0 to 1 with 1 second left, a
    // step of 0.25 gives 0.25, and the next, a third of the remaining 0.75, gives 0.5. dt is below
    // timeLeft here, so a step cannot overshoot.
    for (int32_t i = 0; i < 4; ++i) current[i] += (target[i] - current[i]) * dt / fade.timeLeft;
    fade.currentColor = packColorRGBA(current[0], current[1], current[2], current[3]);
    fade.timeLeft -= dt;
    fade.finished = false;
    fade.starting = false;
  } else {
    fade.timeLeft = 0.0f;
    // Copied, so the fade ends on the exact colour, free of rounding from the packed steps.
    fade.currentColor = fade.targetColor;
    if (!fade.starting) fade.finished = true;
  }
}

void CGame::drawFade() {
  // The top byte is alpha; a fully transparent fade needs no draw.
  if ((screenFade.currentColor >> 24) == 0) return;
  int32_t width = 0;
  int32_t height = 0;
  framePlatform().screenSize(width, height);
  static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // Over everything, the texts too: a fade hides them on purpose.
  CTextProbeOverlay overlay;
  framePlatform().drawHudPoly(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), kWhole,
                              screenFade.currentColor, nullptr);
}
