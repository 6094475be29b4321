#pragma once

// The textured UI kit shared by the front end, the pause menu and the
// dialogs: framed windows with a header and title, plain panel windows, a
// scrolling text panel and wide textured buttons that highlight when focused
// and take the focus when the mouse moves over them.
//
// Texture templates: global references that cacheKitResources caches. Kit
// elements copy a template (cache entry included) at construction, so the
// kit must be cached before any of its elements is built; a copy of a
// template that was never cached is the drawing layer's fatal error once
// drawn.
//
// Screen mapping: at scale 1 the menu camera shows menu x from -10 (left
// edge) to +10 (right edge) and y from +7 (top) to -7 (bottom). Several kit
// elements place themselves relative to that origin rather than the point
// they are drawn at: buttons are centred on the menu's vertical centre line,
// the window header is measured from the horizontal centre line.
//
// Threads: main thread only.

#include <cstdint>

#include "render/texture_cache.h"
#include "ui/ui_list_item.h"
#include "ui/ui_window.h"

class String;

namespace GenericTexturedUI {

/// The kit's texture templates, each named at program start.
struct SKitTemplates {
  STextureRef frame;            ///< "menu\menu_2buttons.tga" (never drawn, never cached)
  STextureRef menu3Buttons;     ///< "menu\menu_3buttons.tga"
  STextureRef menu4Buttons;     ///< "menu\menu_4buttons.tga"
  STextureRef menu6Buttons;     ///< "menu\menu_6buttons.tga"
  STextureRef menu6ButtonsAlt;  ///< "menu\menu_6buttons.tga", a second template
  STextureRef button;           ///< "ui\kwd_menubutton.tga"
  STextureRef buttonHighlight;  ///< "ui\kwd_menuButtonhighlight.tga"
  STextureRef header;           ///< "ui\kwd_menuheader.tga"
  STextureRef panel;            ///< "ui\kwd_statistics.tga"
  STextureRef leftRightArrows;  ///< "menu\leftright_arrows_pc.tga"
  STextureRef minimapArrow;     ///< "ui\minimap_arrow.tga"
  STextureRef logo;             ///< "world\kwdlogo_diff.tga"
  STextureRef scrollArrow;      ///< "ui\kwd_scrollArrow.tga"
  STextureRef headerLine;       ///< "ui\kwd_statisticsHeaderline.tga"
  STextureRef dialogBackground; ///< "ui\dialog_background.tga"
  STextureRef sliderBar;        ///< "ui\KWD_sliderBar.tga"
  STextureRef sliderButton;     ///< "ui\KWD_sliderButton.tga"
};

/// The templates (names set on first use).
SKitTemplates& kitTemplates();

/// The 16 texture names cacheKitResources caches, in its order.
constexpr int32_t kKitTextureCount = 16;
const char* kitTextureName(int32_t index);

/// The menu fonts' textures, then the 16 templates, then the "menu_scroll"
/// sound into the menu scroll sound. False at the first failure, with the
/// failing name and the loader's message in error (when given).
bool cacheKitResources(String* error = nullptr);

/// A wide textured button, centred on the menu's vertical centre line, that
/// takes the focus when the mouse moves over it at full scale.
class Button : public CUIListTexturedButton {
 public:
  /// x, y: position in 1/64 menu units from the parent's top-left corner
  /// (right and down). 8 by 1 menu units.
  Button(CUIElement* parent, float x, float y, const char* text);

  /// A locked or disabled button is drawn at kLockedAlpha over an opaque
  /// untextured backing of this colour (ARGB): paled, not see-through, and
  /// its dimmed label still reads on it.
  static constexpr uint32_t kDimmedBacking = 0xFFFFFFFFu;

  void draw(float x, float y, float z, float s) override;
  /// A click presses the button the pointer rests on: when the left
  /// button is down over a sibling button (as the last drawing placed it)
  /// rather than over this focused one, the focus moves there and that
  /// button takes the press; otherwise the list button's input.
  void processInput() override;

  STextureRef highlightLook = {};
  float labelScale = 1.0f;   ///< multiplies the label's text scale
  uint8_t logoInLabel = 0;   ///< draw "KWD" in the label as the logo
  /// The pointer lay over the button when it was last drawn at full scale
  /// (moved or not); cleared when drawn opening or closing.
  uint8_t pointerOver = 0;
};

/// A framed window: no background drawn, a header strip with the title.
class Window : public CUITexturedWindow {
 public:
  static constexpr int32_t kMaxTitle = 255;

  /// 8 by 8.
  explicit Window(CUIElement* parent);

  void draw(float x, float y, float z, float s) override;

  /// Copies at most 255 characters (null empties).
  void setTitle(const char* text);
  /// Back to the constructor's look: frame template, no background,
  /// header offset -52.
  void resetLook();

  char title[kMaxTitle + 1] = {};
  int32_t headerOffset = -52;  ///< header strip offset, 1/64 menu units
  uint8_t showHeader = 1;
};

/// A panel window with a title: 16 by 16, the panel texture behind.
class BlankWindow : public CUITexturedWindow {
 public:
  static constexpr int32_t kMaxTitle = 255;

  explicit BlankWindow(CUIElement* parent);

  void draw(float x, float y, float z, float s) override;

  /// Copies at most 255 characters (null empties).
  void setTitle(const char* text);

  char title[kMaxTitle + 1] = {};
};

/// A panel that shows a word-wrapped text a page at a time, with arrows
/// and up/down (keys, pad, or the mouse held on an arrow) to scroll it.
class TextWindow : public BlankWindow {
 public:
  static constexpr int32_t kTextSize = 40960;  ///< buffer with terminator

  /// spacing: letter spacing (font units) to wrap, measure and draw with.
  TextWindow(CUIElement* parent, int32_t spacing);

  void draw(float x, float y, float z, float s) override;
  void processInput() override;

  /// One line further down while lines remain below; returns firstLine.
  virtual int32_t scrollDown();
  /// One line up while not at the top; returns firstLine.
  virtual int32_t scrollUp();

  /// Wraps the text (cut to the buffer) at 0.7 of the width in font 3 and
  /// goes back to the top; a null text is empty.
  void setText(const char* newText);
  bool canScrollUp() const { return firstLine > 0; }
  bool canScrollDown() const { return firstLine <= totalLines - visibleLines; }

  /// The text from line firstLine, at most visibleLines lines, without a
  /// final line feed (what draw shows).
  void visiblePart(char* out, int32_t size) const;

  /// The repeat counters every text window shares (tests).
  static int32_t& upCounter();
  static int32_t& downCounter();

  char text[kTextSize] = {};
  int32_t visibleLines = 0;
  int32_t firstLine = 0;
  int32_t totalLines = 0;
  int32_t spacing = 0;
};

}  // namespace GenericTexturedUI
