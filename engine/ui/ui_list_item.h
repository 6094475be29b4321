#pragma once

// List items: the focusable item with its highlight easing and up/down
// navigation (CUIListItem), the button that acts on OK (CUIListButton) and
// its textured variant (CUIListTexturedButton).
//
// Up and down repeat by the menu rule with a counter pair per player (the
// control map's controller slot picks one of four). Focus moves among the
// parent's list items, wrapping once past the ends and skipping children
// that are not list items; every move plays the menu scroll sound.
//
// Threads: main thread only.

#include <cstdint>

#include "render/texture_cache.h"
#include "sound/sound_handle.h"
#include "ui/ui_element.h"

class CUIListItem : public CUIElement {
 public:
  static constexpr float kHighlightRate = 9.0f;  ///< easing per second
  static constexpr int32_t kPlayerCounters = 4;
  static constexpr uint32_t kFocusBoxColour = 0x80800810;

  /// 4 by 4.
  explicit CUIListItem(CUIElement* parent);

  /// A box behind the item while it is its root's focused element.
  void draw(float x, float y, float z, float s) override;
  /// Up and down with hold-repeat move the focus.
  void processInput() override;
  /// Highlight eases toward -1 while focused, 0 otherwise (0 at once when
  /// disabled); then the children.
  void update(float dt) override;

  /// Focus to the next list item of the parent (wrapping once); plays the
  /// scroll sound.
  virtual void focusNext();
  /// The mirror of focusNext.
  virtual void focusPrevious();

  /// The repeat counters of player slot i (tests).
  static int32_t& upCounter(int32_t player);
  static int32_t& downCounter(int32_t player);
  /// All counters back to their resting value.
  static void resetCounters();
};

class CUIListButton : public CUIListItem {
 public:
  static constexpr int32_t kMaxLabel = 1023;

  explicit CUIListButton(CUIElement* parent);
  ~CUIListButton() override;

  /// The list item's box, then the label centred in black.
  void draw(float x, float y, float z, float s) override;
  /// The list item's input, then onPress on the menu OK control.
  void processInput() override;

  /// Pressed by the player; nothing here.
  virtual void onPress() {}

  /// Copies at most 1023 characters (null empties); with fit, sizes the
  /// button as CUILabel::setText does.
  void setLabel(const char* text, bool fit);

  HSound sound;  ///< for derived buttons; released with the button
  char label[kMaxLabel + 1] = {};
};

class CUIListTexturedButton : public CUIListButton {
 public:
  static constexpr uint8_t kLockedAlpha = 136;

  explicit CUIListTexturedButton(CUIElement* parent);

  /// The look texture from the parent's top-left corner at (x, y) menu
  /// units right and down; alpha 136 while locked.
  void draw(float x, float y, float z, float s) override;

  /// The choice is not available yet (false here).
  virtual bool isLocked() { return false; }
  /// Button colour, 0xAARRGGBB (its alpha is replaced when drawn).
  virtual uint32_t getColour() { return 0xFFFFFFFFu; }
  virtual uint32_t getTextColour() { return 0xFF000000u; }

  float x = 0.0f;  ///< right of the parent's top-left corner, menu units
  float y = 0.0f;  ///< down from the parent's top-left corner, menu units
  STextureRef look = {};
};
