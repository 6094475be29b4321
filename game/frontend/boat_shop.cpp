/*
 * Keeps a row of boat cards that slides to the chosen boat, and runs the shop window that sells
 * from it. loadCards fills the row from the store hooks, input changes row.current, and update
 * then moves row.scroll after it. The shop's cards hold a pointer to row.scroll and work out their
 * own place, size and alpha from it when drawn, so nothing has to be pushed to them. Confirm ends
 * in buyCurrentBoat, which changes money, ownership and the equipped boat through the same hooks.
 * The station's setup has to load the shared textures before it builds the window, because the
 * window copies them.
 */
#include "frontend/boat_shop.h"

#include <cmath>
#include <cstdio>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "entity/startup_registrations.h"
#include "frontend/boat_garage.h"
#include "frontend/boat_store_hooks.h"
#include "frontend/menu_hero.h"
#include "platform/key_state.h"
#include "render/mini3d.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"

namespace BoatRow {

namespace {

// Named after the boats of our catalogue, in its "Garage" order: each boat
// shows a picture of its own.
const char* const kPictureNames[kPictureCount] = {
    "ui\\Brennic_Panline16_Diff.tga",    "ui\\Brennic_Duoline15_Diff.tga",    "ui\\Brennic_Duoline16QR_Diff.tga",
    "ui\\Brennic_Duoline18Q_Diff.tga",   "ui\\Brennic_CircuitM7_Diff.tga",    "ui\\Vasko_510_Diff.tga",
    "ui\\Vasko_730_Diff.tga",            "ui\\Vasko_R5_Diff.tga",             "ui\\Vasko_R8_Diff.tga",
};

// The outer fifths of the viewport move the row by a click.
constexpr float kClickEdge = 0.2f;

}  // namespace

const char* pictureName(int32_t index) {
  return index >= 0 && index < kPictureCount ? kPictureNames[index] : nullptr;
}

// The array must hold kPictureCount references. Each one is reset before it gets its name, so
// nothing of an earlier use remains. Load failures are not reported to the caller.
void loadPictures(STextureRef* pictures) {
  for (int32_t i = 0; i < kPictureCount; ++i) {
    pictures[i] = STextureRef{};
    pictures[i].setName(pictureName(i));
    CMini3D::reloadTexture(&pictures[i]);
  }
}

// The clamp to the target makes scroll end on the exact whole number, which input compares with
// ==. With dt 0.1 a move from 0 to 1 goes 0.3, 0.6, 0.9, 1.0; without the clamp it would pass to
// 1.2 and swing back.
void update(SRow& row, float dt) {
  const float target = static_cast<float>(row.current);
  const float step = kScrollRate * dt;
  if (row.scroll < target) {
    row.scroll = std::fmin(row.scroll + step, target);
  } else if (row.scroll > target) {
    row.scroll = std::fmax(row.scroll - step, target);
  }
}

// Confirm outranks cancel, and both outrank a move in the returned action. A move made in the same
// frame is still kept in row.current.
EAction input(SRow& row, SControlMap* map) {
  if (row.scroll != static_cast<float>(row.current)) {
    isMenuOkPressed(map);  // taken and dropped while the row slides
    return eNothing;
  }
  const int32_t middle = static_cast<int32_t>(std::floor(row.scroll + 0.5f));
  bool left = isMenuLeftPressed(map);
  bool right = isMenuRightPressed(map);
  // Left wins over right when both are possible. A click in an outer fifth is consumed even at the
  // row's end, where it moves nothing; a click between the fifths keeps its bit for other readers.
  if ((mouseButtonBits & kMouseBitLeft) != 0) {
    float fx = 0.0f;
    float fy = 0.0f;
    menuCursorFractions(&fx, &fy);
    if (fx >= 0.0f && fx < kClickEdge) {
      left = true;
      mouseButtonBits &= ~kMouseBitLeft;
    } else if (fx > 1.0f - kClickEdge && fx < 1.0f) {
      right = true;
      mouseButtonBits &= ~kMouseBitLeft;
    }
  }
  EAction action = eNothing;
  if (left && middle - 1 >= 0) {
    row.current = middle - 1;
    action = eMoved;
  } else if (right && middle + 1 < row.count) {
    row.current = middle + 1;
    action = eMoved;
  }
  if (isMenuOkPressed(map)) return eConfirm;
  if (isMenuCancelPressed(map)) return eCancel;
  return action;
}

// cards must have room for kMaxCards entries. The return value is row.count, 0 without a
// catalogue.
int32_t loadCards(SRow& row, SCardInfo* cards) {
  IBoatStoreHooks& store = boatStoreHooks();
  row = SRow();
  // Without an equipment catalogue there is no boat to show (the store
  // tells the player why it has no items): an empty row, not a profile
  // gone wrong.
  if (!store.hasBoats()) return 0;
  store.setCurrentBoat(store.equippedBoat());
  const int32_t boats = store.boatCount();
  for (int32_t i = 0; i < boats && row.count < kMaxCards; ++i) {
    SBoatEntry entry;
    if (!store.boat(i, &entry)) continue;
    // The name is the store's own pointer, not a copy, so the store has to keep that text alive as
    // long as the cards that show it.
    cards[row.count++] = {i, entry.name, static_cast<uint8_t>(entry.quantity > 0 ? 1 : 0)};
  }
  const int32_t current = store.currentBoat();
  // This range test must come before the ownership test, which reads cards[current]. With four
  // cards, both 4 and -1 stop here.
  if (current < 0 || current >= row.count) {
    fatalError("bad current boat %d (there are only %d boats)", current, row.count);
    return 0;
  }
  if (cards[current].owned == 0) {
    fatalError("a boat that you don't own (%d) seems to be equipped", current);
    return 0;
  }
  // scroll starts on the current boat, so the row opens at rest and takes input from its first
  // frame.
  row.current = current;
  row.scroll = static_cast<float>(current);
  return row.count;
}

}  // namespace BoatRow

namespace {

// Filled by the shop station's setup and copied by the window's constructor; one set serves the
// whole program.
SBoatShopTextures g_shopTextures;

// Money compares in whole cents, so a float balance that prints as the
// price buys the item and a result that prints as $0.00 is 0.
int64_t toCents(double dollars) { return std::llround(dollars * 100.0); }

// The card colour leaves its top byte empty because draw ORs in the distance alpha. The text
// colour carries full alpha of its own.
constexpr uint32_t kOwnedCardColour = 0xAF9653u;
constexpr uint32_t kOwnedTextColour = 0xFF300000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

void drawImageQuad(STextureRef* texture, float x, float y, float z, float w, float h) {
  CMini3D::selectTexture(texture, 0);
  drawQuad(x, y, z, w, h, kWhite, true);
}

}  // namespace

SBoatShopTextures& boatShopTextures() { return g_shopTextures; }

// setup pairs these names with the texture references by position, so a change of order here needs
// the same change there.
const char* const kShopTextureNames[5] = {
    "ui\\MENU_GARAGE_BG_DIFF.tga", "ui\\MENU_GARAGE_HIGHLIGHT_A_DIFF.tga", "ui\\MENU_GARAGE_HIGHLIGHT_B_DIFF.tga",
    "ui\\MENU_GARAGE_HIGHLIGHT_C_DIFF.tga", "ui\\MENU_GARAGE_SELECTIONARM_DIFF.tga"};

namespace BoatMotorsUI {

// The position is converted to menu units here, while width and height stay in 1/64 units until
// draw divides them. For example (37, 88, 128, 32) is stored as 0.578125, 1.375, 128, 32 and drawn
// 2.0 by 0.5.
CUIImage::CUIImage(CUIElement* parent, float x, float y, float w, float h, const STextureRef& image)
    : CUIElement(parent), posX(x / 64.0f), posY(y / 64.0f), texture(image) {
  width = w;
  height = h;
}

// y is the parent's top edge and the quad starts at its lower edge, hence posY + h. An image at 88
// with height 32 starts (88 + 32) / 64 = 1.875 below the top at scale 1.
void CUIImage::draw(float x, float y, float z, float s) {
  if (s < kMinDrawScale) return;
  const float w = width / 64.0f;
  const float h = height / 64.0f;
  drawImageQuad(&texture, x + posX * s, y - (posY + h) * s, z + highlight * s, w * s, h * s);
}

// The card points into the owner's row and does not copy the scroll, so it must not outlive its
// window.
BoatSelection::BoatSelection(MainWindow* owner, int32_t index, const char* boatName, uint8_t isOwned)
    : CUIElement(owner), scroll(&owner->row.scroll), boatIndex(index), name(boatName), owned(isOwned),
      window(owner) {
  width = kWidth;
  height = kHeight;
}

// Gives 0.9 x 255 = 229.5, cut to 229, in the middle, 165 at half a boat away, and 102 from one
// boat outward on both sides.
int32_t BoatSelection::alphaAt(float d) {
  // In double: 0.4 x 255 is 102, where the float difference 0.9f - 0.5f
  // would give 101.
  const double t = std::fmin(std::fabs(static_cast<double>(d)) / 2.0, 0.5);
  return static_cast<int32_t>((0.9 - t) * 255.0);
}

float BoatSelection::sizeAt(float d) { return 1.0f - std::fmin(std::fabs(d) / 4.0f, 0.25f); }

void BoatSelection::draw(float x, float y, float z, float s) {
  if (s < kMinDrawScale) return;
  // Positive for cards left of the scroll position. With scroll 2, card 1 has d = 1 and moves 1.2
  // x 3.5625 = 4.275 to the left at scale 1.
  const float d = *scroll - static_cast<float>(boatIndex);
  const float x1 = x - 1.2f * kWidth * s * d;
  const uint32_t alpha = static_cast<uint32_t>(alphaAt(d)) << 24;
  const float f = sizeAt(d);
  const float w1 = kWidth * s * f;
  const float h1 = kHeight * s * f;
  const float x2 = x1 + offsetX * s;
  const float y2 = y - (offsetY + h1) * s;
  // Ownership and price are asked for at each draw, so a card changes to the owned look right
  // after a purchase without the row being rebuilt.
  SBoatEntry entry;
  boatStoreHooks().boat(boatIndex, &entry);
  // The name and the price (or "Already bought") read on a band of the
  // card's own colour along its top, a line each, and the boat's picture
  // fills the card below the band: the words lie over no picture, and
  // they and their lines' spacing grow and shrink with the card.
  // Only a card standing wholly in the window's opening shows its words: a
  // card sliding in under the frame at the left, or out past the window's
  // right edge over the world behind it, would have them on the frame or
  // on whatever the world shows there.
  const bool words = x2 >= x + (kFrameLeft - 0.01f) * s && x2 + w1 <= x + (MainWindow::kWidth + 0.01f) * s;
  const float textX = x2 + w1 / 2.0f;
  const float textScale = kTextScale * f * s;
  // At full size the band is 1.1 high and leaves 2.984375 - 1.1 = 1.884375 for the picture. The
  // two lines of words sit 0.495 and 0.88 below the card's top.
  const float band = kTextBand * f * s;
  if (entry.quantity > 0) {
    CMini3D::selectWhiteTexture(0);
    drawQuad(x2, y2, 0.0f, w1, h1, alpha | kOwnedCardColour, true);
    if (words) {
      drawCentredText(textX, y2 + h1 - 0.45f * band, 0.0f, textScale, name, kOwnedTextColour, 0, 1);
      drawCentredText(textX, y2 + h1 - 0.8f * band, 0.0f, textScale, "Already bought", kOwnedTextColour, 0, 1);
    }
  } else {
    CMini3D::selectGrayTexture(0);
    drawQuad(x2, y2, 0.0f, w1, h1, alpha | 0xFFFFFFu, true);
    char price[64];
    std::snprintf(price, sizeof(price), "Price: %.0f", entry.price);
    if (words) {
      drawCentredText(textX, y2 + h1 - 0.45f * band, 0.0f, textScale, name, kWhite, 0, 1);
      drawCentredText(textX, y2 + h1 - 0.8f * band, 0.0f, textScale, price, kWhite, 0, 1);
    }
  }
  // There is no picture when the window was built without a station, or for an index past the nine
  // pictures. The picture is drawn in full white, so it shrinks with distance but does not fade
  // like the card behind it.
  if (STextureRef* picture = window->station != nullptr ? window->station->picture(boatIndex) : nullptr) {
    drawImageQuad(picture, x2, y2, 0.0f, w1, h1 - band);
  }
}

MainWindow::MainWindow(CUIElement* parent, CMenuStation_BoatMotors* owner)
    : CUITexturedWindow(parent), station(owner) {
  width = kWidth;
  height = kHeight;
  SBoatShopTextures& t = boatShopTextures();
  background = t.background;
  BoatRow::SCardInfo infos[BoatRow::kMaxCards];
  BoatRow::loadCards(row, infos);
  for (int32_t i = 0; i < row.count; ++i) {
    cards[i] = new BoatSelection(this, infos[i].index, infos[i].name, infos[i].owned);
  }
  images[0] = new CUIImage(this, 37.0f, 88.0f, 128.0f, 32.0f, t.highlights[0]);
  images[1] = new CUIImage(this, 37.0f, 128.0f, 128.0f, 32.0f, t.highlights[1]);
  images[2] = new CUIImage(this, 37.0f, 168.0f, 128.0f, 32.0f, t.highlights[2]);
  // The negative y puts the image's top edge 3/64 above the window's top edge.
  images[3] = new CUIImage(this, 1.0f, -3.0f, 128.0f, 128.0f, t.selectionArm);
}

// (x, y) is the window's centre, while cards and images are placed from its top-left corner. The
// cards go first so that the background's frame covers them as they slide under it.
void MainWindow::draw(float x, float y, float z, float s) {
  const float S = fade * s;
  if (S < kMinDrawScale) return;
  const float W = kWidth * S;
  const float H = kHeight * S;
  const float left = x - W / 2.0f;
  const float top = y + H / 2.0f;
  for (int32_t i = 0; i < row.count; ++i) cards[i]->draw(left, top, z + S * highlight, S);
  drawImageQuad(&background, left, y - H / 2.0f, z, S * W, S * H);
  for (CUIImage* image : images) image->draw(left, top, z, S);
  // The label is centred on the first highlight: 37 + 128 / 2 = 101 and 88 + 32 / 2 = 104.
  drawCentredText(left + 101.0f / 64.0f * S, top - 104.0f / 64.0f * S, z, 0.25f * S, "Boats", kWhite, 0, 1);
}

void MainWindow::update(float dt) {
  CUIWindow::update(dt);
  BoatRow::update(row, dt);
}

// A move needs no case here: input has already changed row.current, and update slides the row to
// it.
void MainWindow::processInput() {
  switch (BoatRow::input(row, controlMap)) {
    case BoatRow::eConfirm:
      buyCurrentBoat();
      break;
    case BoatRow::eCancel:
      onCancel();
      break;
    default:
      break;
  }
}

void MainWindow::onCancel() {
  if (station == nullptr) return;
  CMenuHero* hero = station->getHero();
  CActorBase* back = station->getResolved(0);
  CMenuCameraPath* path = nullptr;
  if (back != nullptr) {
    path = static_cast<CMenuCameraPath*>(entityDynamicCast(back, CMenuCameraPath::s_classType.getNameHash()));
  }
  if (hero != nullptr) hero->travelTo(path);
}

// Each refusal returns before money or quantity is touched. The row.count test also covers the
// empty row, whose cards are null.
void MainWindow::buyCurrentBoat() {
  IBoatStoreHooks& store = boatStoreHooks();
  if (!store.hasBoats() || row.current < 0 || row.current >= row.count) return;
  const int32_t entry = store.findBoat(cards[row.current]->name);
  SBoatEntry boat;
  if (!store.boat(entry, &boat) || !boat.isBoat) return;
  // Owned boats are never sold twice: the money would be lost.
  if (boat.quantity > 0) {
    store.display("Already bought");
    return;
  }
  // A balance of 8999.99 against a price of 9000 gives 899999 - 900000 = -1, which is refused. A
  // difference of 0 is a sale.
  const int64_t left = toCents(store.money()) - toCents(boat.price);
  if (left < 0) {
    store.display("Not enough money");
    return;
  }
  char text[320];
  std::snprintf(text, sizeof(text), "Purchased %s for $%.02f", boat.name, boat.price);
  store.display(text);
  store.setMoney(left == 0 ? 0.0f : static_cast<float>(static_cast<double>(left) / 100.0));
  store.addMoneySpent(static_cast<float>(boat.price));
  store.addBoatQuantity(entry, 1);
  // loadCards starts from the equipped boat, so storing it here makes the next row that is built
  // open on the new purchase.
  if (store.currentBoat() != row.current) {
    store.setCurrentBoat(row.current);
    store.setEquippedBoat(entry);
  }
}

}  // namespace BoatMotorsUI

// The looked-up kind is dereferenced at once, so it must be known under exactly this name before a
// station is made.
CMenuStation_BoatMotors::CMenuStation_BoatMotors() : CMenuStation(*menuStationKindNamed("CMenuStation_BoatMotors")) {}

CMenuStation_BoatMotors::~CMenuStation_BoatMotors() = default;

STextureRef* CMenuStation_BoatMotors::picture(int32_t index) {
  return index >= 0 && index < BoatRow::kPictureCount ? &pictures[index] : nullptr;
}

// A false return comes before the window is created, so mainWindow stays null then.
bool CMenuStation_BoatMotors::setup(String& error, CStrList* warnings) {
  if (!CMenuStation::setup(error, warnings)) return false;
  BoatRow::loadPictures(pictures);
  SBoatShopTextures& t = boatShopTextures();
  STextureRef* shared[] = {&t.background, &t.highlights[0], &t.highlights[1], &t.highlights[2], &t.selectionArm};
  // Takes the warnings when the caller gave no list, so cacheTexture gets a real one either way.
  CStrList ignored;
  for (int32_t i = 0; i < 5; ++i) {
    shared[i]->setName(kShopTextureNames[i]);
    if (!CMini3D::cacheTexture(shared[i], &error, warnings != nullptr ? warnings : &ignored)) return false;
  }
  mainWindow = new BoatMotorsUI::MainWindow(root, this);
  openWindow(mainWindow);
  setFocus(mainWindow);
  fitBoundsToWindow();
  return true;
}

namespace {

CEntity* makeBoatShop() { return new CMenuStation_BoatMotors(); }
CEntity* makeGarage() { return new CMenuStation_Garage(); }

}  // namespace

// Each size must be that of the class its factory makes, so change the two together.
void registerBoatStationFactories() {
  setStartupEntityClassFactory(g_entityClass_CMenuStation_BoatMotors, makeBoatShop);
  setStartupEntityClassSize(g_entityClass_CMenuStation_BoatMotors, sizeof(CMenuStation_BoatMotors));
  setStartupEntityClassFactory(g_entityClass_CMenuStation_Garage, makeGarage);
  setStartupEntityClassSize(g_entityClass_CMenuStation_Garage, sizeof(CMenuStation_Garage));
}
