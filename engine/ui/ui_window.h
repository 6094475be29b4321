#pragma once

// Menu windows and labels: the window that fades in and out and stacks its
// children from its top edge (CUIWindow), the window with a textured
// background whose children place themselves from its top-left corner
// (CUITexturedWindow), and the text label (CUILabel).
//
// A window is closed at construction (open 0, fade 0). Owners set and clear
// open; the window's fade follows at 5.0 per second and multiplies the scale
// at which it and its children are drawn. Cancel reaches onCancel only at
// fade 1.0.
//
// Threads: main thread only.

#include <cstdint>

#include "render/texture_cache.h"
#include "ui/ui_element.h"

class CUIWindow : public CUIElement {
 public:
  static constexpr float kFadeRate = 5.0f;  ///< fade per second

  /// 8 by 8, closed.
  explicit CUIWindow(CUIElement* parent);

  /// Children stacked downward from the top edge at scale fade * s.
  void draw(float x, float y, float z, float s) override;
  /// onCancel when fully faded in and the menu cancel control is pressed.
  void processInput() override;
  /// Fade toward open at 5.0 per second, clamped to 0..1; then the children.
  void update(float dt) override;

  /// Reserved: calls reservedValue with the user value.
  virtual uint32_t reservedOperation() { return reservedValue(userValue); }
  /// Reserved: returns 0.
  virtual uint32_t reservedValue(uint32_t value) { return 0; }
  /// The player cancelled while the window was fully open; nothing here.
  virtual void onCancel() {}

  uint8_t open = 0;
  uint32_t userValue = 0;
  float fade = 0.0f;  ///< 0 closed .. 1 fully open
};

class CUITexturedWindow : public CUIWindow {
 public:
  /// Most children a textured window orders and draws.
  static constexpr int32_t kMaxDrawnChildren = 32;

  explicit CUITexturedWindow(CUIElement* parent);

  /// Background quad centred on (x, y), then the children (largest
  /// highlight first, list order among equals, at most 32) at the top-left
  /// corner.
  void draw(float x, float y, float z, float s) override;

  uint8_t drawBackground = 1;
  STextureRef background = {};  ///< set by derived classes
};

class CUILabel : public CUIElement {
 public:
  /// 4 by 4, no text.
  explicit CUILabel(CUIElement* parent);

  /// Centred black text in font 1; nothing without a text.
  void draw(float x, float y, float z, float s) override;
  /// Stores the pointer (the caller keeps the text alive); with fit, the
  /// label takes twice the text's width and line height.
  void setText(const char* newText, bool fit);

  const char* text = nullptr;
};
