#pragma once

// Menu carousels: items standing on a horizontal circle (radius 20 menu
// units at scale 1) in front of the camera. Left and right turn the circle so
// the chosen item comes to the front, OK acts on the front item, Cancel (or a
// click on the screen's Back hint) leaves. The store's and the tackle box's
// carousels derive from MenuCarousel, their cards from MenuCarouselItem.
//
// The item count is kept by the items: each item's constructor adds one and
// its destructor removes one, handing the carousel's current item to a
// neighbour when it was the current one.
//
// The carousel has a fade of its own (3.0 per second) in place of the
// window's; its left/right repeat counters are shared by all carousels.
// While the modal dialog is shown a carousel takes no input.
//
// Threads: main thread only.

#include <cstdint>

#include "render/texture_cache.h"
#include "ui/ui_window.h"

class CStrList;
class String;
class MenuCarouselItem;

class MenuCarousel : public CUIWindow {
 public:
  static constexpr float kRadius = 20.0f;
  static constexpr float kTurnRate = 5.0f;  ///< easing per second
  static constexpr float kFadeRate = 3.0f;  ///< fade per second

  /// 8 by 8, closed, no items.
  explicit MenuCarousel(CUIElement* parent);

  /// The pedestal, the current item's details, then every child on the
  /// circle; nothing while closed.
  void draw(float x, float y, float z, float s) override;
  /// Cancel, the current item's input, left/right with repeat, the Back
  /// region; nothing while the modal dialog is shown.
  void processInput() override;
  /// Rotation eases toward -index / count; the fade follows open.
  void update(float dt) override;

  /// Names the pedestal "ui\kwd_equipment_pc.tga" and caches it (fatal when
  /// it cannot be), then every item's resources; false at the first item
  /// that fails (the item fills error and errors).
  virtual bool cacheResources(String& error, CStrList& errors);
  /// index - 1 modulo count; the scroll sound when count is above 1.
  virtual void selectPrevious();
  /// index + 1 modulo count; the scroll sound when count is above 1.
  virtual void selectNext();

  /// The shared repeat counters (tests).
  static int32_t& leftCounter();
  static int32_t& rightCounter();

  /// Whether the modal dialog is shown; the dialog installs its query.
  static void setDialogShownQuery(bool (*query)());

  STextureRef background = {};
  int32_t count = 0;
  float rotation = 0.0f;  ///< fraction of a full turn
  int32_t index = 0;
  MenuCarouselItem* current = nullptr;
};

class MenuCarouselItem : public CUIElement {
 public:
  /// Appends the item to the carousel and adds one to its count.
  explicit MenuCarouselItem(MenuCarousel* carousel);
  /// Removes one from the count; when current, the next sibling (or the
  /// previous one) becomes current, or none.
  ~MenuCarouselItem() override;

  /// Nothing: items draw themselves through derived classes.
  void draw(float x, float y, float z, float s) override {}
  /// OK (keys and pad, never the mouse) and a click on the screen's Select
  /// hint press the item; only the carousel's current item takes input.
  void processInput() override;

  /// True here.
  virtual bool cacheResources(String& error, CStrList& errors) { return true; }
  /// The item's details beside the carousel.
  virtual void drawInfo(float x, float y, float z, float s) = 0;
  /// Pressed by the player; nothing here.
  virtual void onPress() {}
};
