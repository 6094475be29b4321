#pragma once

// The boat garage (front-end level "MAINMENU_GARAGE.lvl", station
// CMenuStation_Garage): every boat of the "Garage" "Boats" category as a
// sliding row of large cards with picture, name, top speed, acceleration,
// status and description. Confirm on an owned boat makes it the boat in
// use; boats are bought in the boat shop (boat_shop.h), not here. Leaving
// returns to the store or to the main menu, whichever sent the player.
//
// Units: menu units, seconds. Main thread only.

#include <cstdint>

#include "frontend/boat_shop.h"
#include "sound/sound_handle.h"

class CMenuStation_Garage;

namespace GarageUI {

class MainWindow;

/// One large boat card.
class BoatSelection : public CUIElement {
 public:
  static constexpr float kSize = 8.0f;
  BoatSelection(MainWindow* window, int32_t boatIndex, const char* name, uint8_t owned);
  /// At (x, y) with scale s: slid 1.2 card widths per boat of scroll
  /// distance and shrunk to 0.75 at most; picture, card, name, the boat's
  /// values and status, the wrapped description.
  void draw(float x, float y, float z, float s) override;
  /// How much of a card's words show (0 to 1) at scroll distance d from the
  /// middle: all of them near the middle, none on a neighbour at rest,
  /// which lies mostly past the screen's edge.
  static float wordsSeenAt(float d);

  /// A plate of the card's picture, fractions of the card from its top-left
  /// corner (x right, y down).
  struct SPlate {
    float left, top, right, bottom;
  };
  /// The figures' plate: the "Top Speed:" and "Acceleration:" labels on its
  /// light part, their values in the dark well at its right.
  static constexpr SPlate kFiguresPlate = {70.0f / 512.0f, 114.0f / 512.0f, 266.0f / 512.0f, 162.0f / 512.0f};
  /// The status plate, under "Equipped", "Available" or "Not Available".
  static constexpr SPlate kStatusPlate = {276.0f / 512.0f, 126.0f / 512.0f, 424.0f / 512.0f, 154.0f / 512.0f};

  float insetX = 0.125f;
  float insetY = 0.125f;
  STextureRef texture = {};
  int32_t boatIndex = 0;
  const char* name = nullptr;
  uint8_t owned = 0;  ///< fixed when the level loads
  const float* scroll = nullptr;
  MainWindow* window = nullptr;
};

class MainWindow : public CUITexturedWindow {
 public:
  static constexpr float kSize = 8.0f;
  /// Builds the row (fatal on an inconsistent profile).
  MainWindow(CUIElement* parent, CMenuStation_Garage* station);
  void draw(float x, float y, float z, float s) override;
  void processInput() override;
  /// The HUD's garage strip on, the fade, then the row's scroll.
  void update(float dt) override;
  /// The "purchase" and "menu_scroll" sounds.
  void loadResources() override;
  /// The strip off, then back to the store ("MAINMENU_KWD.lvl") when the
  /// store sent the player, else to the main menu ("MAINMENU_OUTDOOR.lvl")
  /// with the return-to-front-end request.
  void onCancel() override;
  /// Confirm on the current card.
  void useCurrentBoat();

  BoatRow::SRow row;
  BoatSelection* cards[BoatRow::kMaxCards] = {};
  HSound purchaseSound;
  HSound scrollSound;
  int32_t purchasePlays = 0;  ///< times the purchase sound was asked for
  int32_t scrollPlays = 0;
  CMenuStation_Garage* station = nullptr;
};

}  // namespace GarageUI

class CMenuStation_Garage : public CMenuStation {
 public:
  CMenuStation_Garage();
  ~CMenuStation_Garage() override;
  /// The station's set-up, the boats' pictures, the card texture (false when
  /// it fails), then the window with its sounds, current and focused.
  bool setup(String& error, CStrList* warnings) override;
  /// The picture of a boat index, null outside the pictures.
  STextureRef* picture(int32_t index);

  GarageUI::MainWindow* mainWindow = nullptr;
  STextureRef pictures[BoatRow::kPictureCount] = {};
};

/// The garage's card texture, "ui\kwd_boatGarage.tga".
STextureRef& garageCardTexture();
