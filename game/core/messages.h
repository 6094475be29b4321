#pragma once

// Message slots, the game's fonts and the screen fade (CGame::display and
// friends live in messages.cpp).

#include <cstdint>

class CBitFont;

constexpr int32_t kMessageTextSize = 256;

enum EMessageSlot : int32_t {
  eMessageSlotCenter = 0,
  eMessageSlotTopLeft = 1,
  eMessageSlotTopCenter = 2,
  eMessageSlotTopRight = 3,
  eMessageSlotBottomLeft = 4,
  eMessageSlotBottomCenter = 5,
  eMessageSlotBottomRight = 6,
  eMessageSlotCustom = 7,
  eMessageSlotCustom2 = 8,
  eMessageSlotCustom3 = 9,
};

/// The virtual screen that message positions are given on, whatever the
/// window's size: placeMessage scales them to the safe area.
constexpr float kMessageScreenWidth = 640.0f;
constexpr float kMessageScreenHeight = 480.0f;

/// One message slot. Positions are on a 640 x 480 virtual screen.
struct SMessageSlot {
  char text[kMessageTextSize];  ///< at most 255 characters, may hold markup
  float remaining;              ///< seconds left; 0 or less hides the slot
  int32_t alignment;            ///< ETextAlignX
  CBitFont* font;
  bool boxed;                   ///< a framed box behind the text
  uint32_t color;               ///< ARGB; the top byte fades the box
  float x;                      ///< below 0: centred
  float y;                      ///< below 0: 85 percent of the height
  float maxWidth;               ///< wrap width in pixels; 0 or less: none
  float size;                   ///< text size factor
};

/// The eight font handles (the message font is a second handle to the HUD
/// font) and the scale scaleFonts gave them.
extern CBitFont* gHudFont;
extern CBitFont* gMessageFont;
extern CBitFont* gHudFont2;
extern CBitFont* gSmallFont;
extern CBitFont* gDebugFont;
extern CBitFont* gDotMatrixFont;
extern CBitFont* gTitlesFont;
extern CBitFont* gTextFont;
extern float gFontScale;

/// Texture coordinates (left, top, right, bottom) of the nine box pieces in
/// drawing order: middle, then the corners and edges clockwise from the
/// top-left corner.
extern const float kMessageBoxPieceUV[9][4];
/// The box's texture.
constexpr const char* kMessageBoxTexture = "ui\\kwd_dialogBackground.tga";

/// Where a slot draws inside the safe area (left L, top T, width W, height
/// H, pixels): its reference point, wrap width and alignment.
struct SMessagePlacement {
  float x, y;
  float wrapWidth;
  int32_t alignment;
};
SMessagePlacement placeMessage(const SMessageSlot& slot, float L, float T, float W, float H);

class CMarkupText;
/// A boxed message's box about its placed text block, pixels: the frame's
/// corner squares (corner, 1.9 percent of the viewport width) clear of the
/// words on each side and the box at least two corners high, so it holds
/// its text whatever the text's size. H is the safe area's height.
struct SMessageBoxRect {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  float corner = 0.0f;
};
SMessageBoxRect messageBoxAround(const CMarkupText& block, float H, float viewportWidth);
/// The most a boxed message's box reaches above its text's top, pixels (a
/// corner and the padding: a short line's box, two corners high, stands
/// centred on it); what a message placed under something keeps clear of it.
float messageBoxRise(float H, float viewportWidth);
