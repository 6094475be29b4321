#pragma once

// The boat shop station (CMenuStation_BoatMotors): every boat of the
// "Garage" "Boats" category as a row of cards that slides sideways, the
// middle card being the current boat; confirm buys it and makes it the boat
// in use, cancel sends the menu hero back along the station's back path.
//
// The sliding row (scroll position, current index, left/right presses and
// clicks in the outer fifths of the screen, the profile checks made when
// the row is built) is shared with the boat garage (boat_garage.h).
//
// Units: menu units, seconds. Main thread only.

#include <cstdint>

#include "frontend/menu_stations.h"
#include "render/texture_cache.h"
#include "ui/ui_window.h"

struct SControlMap;

namespace BoatRow {

/// Most boat cards a row holds; boats past this are not shown.
constexpr int32_t kMaxCards = 16;
/// Boats with pictures (catalogue order): every boat the catalogue lists.
constexpr int32_t kPictureCount = 9;
/// Scroll speed toward the current boat, boats per second.
constexpr float kScrollRate = 3.0f;

/// The boat pictures, "ui\..." in catalogue order.
const char* pictureName(int32_t index);
/// Names and reloads a station's kPictureCount picture references.
void loadPictures(STextureRef* pictures);

/// The row's moving part.
struct SRow {
  float scroll = 0.0f;  ///< the boat index shown in the middle
  int32_t current = 0;
  int32_t count = 0;
};

/// What a frame of row input asks for.
enum EAction : int32_t { eNothing = 0, eMoved, eConfirm, eCancel };

/// Moves scroll toward current at 3.0 per second, stopping exactly on it.
void update(SRow& row, float dt);
/// One frame of input: while sliding only the confirm press is read (and
/// dropped); else left/right presses and left clicks in the left or right
/// fifth of the viewport move one boat (the click is consumed), then the
/// confirm and cancel presses.
EAction input(SRow& row, SControlMap* map);

/// The row's cards as the shop and garage build them: the profile's current
/// boat becomes the equipped one; one card per boat (at most kMaxCards) with
/// owned = quantity above 0; current and scroll := the current boat. Fatal
/// "bad current boat %d (there are only %d boats)" for an index outside the
/// cards (a negative one too) and "a boat that you don't own (%d) seems to
/// be equipped".
struct SCardInfo {
  int32_t index;
  const char* name;
  uint8_t owned;
};
int32_t loadCards(SRow& row, SCardInfo* cards);

}  // namespace BoatRow

class CMenuStation_BoatMotors;

namespace BoatMotorsUI {

/// A textured rectangle placed in the kit's 1/64 units.
class CUIImage : public CUIElement {
 public:
  /// x, y, w, h in 1/64 menu units.
  CUIImage(CUIElement* parent, float x, float y, float w, float h, const STextureRef& texture);
  /// A white quad with the texture at (X + x s, Y - (y + h) s), size (w s,
  /// h s), depth z + highlight s; nothing below scale 0.001.
  void draw(float x, float y, float z, float s) override;
  float posX = 0.0f;
  float posY = 0.0f;
  STextureRef texture = {};
};

class MainWindow;

/// One boat card of the shop's row.
class BoatSelection : public CUIElement {
 public:
  static constexpr float kWidth = 3.5625f;
  static constexpr float kHeight = 2.984375f;
  /// The words' scale and the band along the card's top they read on (menu
  /// units at full size), over the picture.
  static constexpr float kTextScale = 0.5f;
  static constexpr float kTextBand = 1.1f;
  /// Where the window's frame ends at the left and the cards show through
  /// it (menu units from the window's left edge): the middle card's left
  /// edge stands just right of it.
  static constexpr float kFrameLeft = 3.2f;
  BoatSelection(MainWindow* window, int32_t boatIndex, const char* name, uint8_t owned);
  /// At the window's top-left point (x, y): slid by the scroll position,
  /// faded and shrunk with the distance from the middle; owned boats in the
  /// owned colour with "Already bought", others grey with their price, the
  /// words on a band along the card's top; the picture over the rest.
  void draw(float x, float y, float z, float s) override;
  /// The card's alpha (0..255) and size factor at a scroll distance d.
  static int32_t alphaAt(float d);
  static float sizeAt(float d);

  float offsetX = 3.328125f;
  float offsetY = 0.8125f;
  STextureRef texture = {};
  const float* scroll = nullptr;
  int32_t boatIndex = 0;
  const char* name = nullptr;
  uint8_t owned = 0;
  MainWindow* window = nullptr;
};

class MainWindow : public CUITexturedWindow {
 public:
  static constexpr float kWidth = 8.0f;
  static constexpr float kHeight = 4.0f;
  /// Builds the row (fatal on an inconsistent profile) and the four images.
  MainWindow(CUIElement* parent, CMenuStation_BoatMotors* station);
  void draw(float x, float y, float z, float s) override;
  void processInput() override;
  void update(float dt) override;
  /// The hero goes back along the station's back path.
  void onCancel() override;
  /// Buys the current boat (see boat_shop.cpp).
  void buyCurrentBoat();

  BoatRow::SRow row;
  CUIImage* images[4] = {};
  BoatSelection* cards[BoatRow::kMaxCards] = {};
  CMenuStation_BoatMotors* station = nullptr;
};

}  // namespace BoatMotorsUI

class CMenuStation_BoatMotors : public CMenuStation {
 public:
  CMenuStation_BoatMotors();
  ~CMenuStation_BoatMotors() override;
  /// The station's set-up, the boats' pictures, the five window textures
  /// (false at the first failure), then the window, current and focused.
  bool setup(String& error, CStrList* warnings) override;

  /// The picture of a boat index, null outside 0..8.
  STextureRef* picture(int32_t index);

  BoatMotorsUI::MainWindow* mainWindow = nullptr;
  STextureRef pictures[BoatRow::kPictureCount] = {};
};

/// The window textures the shop caches at set-up.
struct SBoatShopTextures {
  STextureRef background;  ///< "ui\MENU_GARAGE_BG_DIFF.tga"
  STextureRef highlights[3];
  STextureRef selectionArm;
};
SBoatShopTextures& boatShopTextures();
/// The five shared textures' names, in SBoatShopTextures' order.
extern const char* const kShopTextureNames[5];

/// Gives the boat shop and garage station classes their own factories
/// (called when the station classes are registered).
void registerBoatStationFactories();
