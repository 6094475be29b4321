/*
 * Shows the player's boats as a sliding row of cards and lets one be chosen for use. The station's
 * setup caches the shared card texture and the pictures, then builds the window, which has BoatRow
 * load the row and makes one card per entry. On each update BoatRow moves the row's scroll, and
 * the cards read it through a pointer to place, shrink and fade themselves. Input goes through
 * BoatRow too, and its result leads to a sound, a change of boat or a way out. Boat figures, the
 * current boat and level changes all pass through boatStoreHooks.
 */
#include "frontend/boat_garage.h"

#include <cmath>
#include <cstdio>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "frontend/boat_store_hooks.h"
#include "frontend/frontend_flags.h"
#include "render/mini3d.h"
#include "render/text_probe.h"
#include "sound/sound_handle.h"
#include "ui/menu_text.h"

namespace {

// setup must name and cache this before it builds the window, because the window and its cards
// take it in their constructors.
STextureRef g_cardTexture;
constexpr const char* kCardTextureName = "ui\\kwd_boatGarage.tga";

constexpr const char* kStoreLevel = "MAINMENU_KWD.lvl";
constexpr const char* kMainMenuLevel = "MAINMENU_OUTDOOR.lvl";

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kNameColour = 0xFFF2C208u;

void whiteQuad(STextureRef* texture, float x, float y, float w, float h) {
  CMini3D::selectTexture(texture, 0);
  drawQuad(x, y, 0.0f, w, h, kWhite, true);
}

// The words drawn on a plate of a card whose picture has its bottom-left
// corner at (x, y) and is w by h (menu space) belong to the plate.
class CPlateProbe {
 public:
  // Plate edges are fractions of the card counted down from its top, while y runs upwards, hence 1
  // - bottom. With w and h of 100, a plate from top 0.2 to bottom 0.3 gives a box starting 70
  // above y and 10 high.
  CPlateProbe(const char* name, const GarageUI::BoatSelection::SPlate& plate, float x, float y, float w, float h)
      : m_box(name, x + plate.left * w, y + (1.0f - plate.bottom) * h, 0.0f, (plate.right - plate.left) * w,
              (plate.bottom - plate.top) * h) {}

 private:
  CTextProbeBox m_box;
};

// The count goes up even when the sound isn't valid, so it records requests to play rather than
// sounds heard.
void play(HSound& sound, int32_t& plays) {
  ++plays;
  if (!sound.isValid()) return;
  HSoundInstance instance;
  sound.startInstance(instance);
}

}  // namespace

STextureRef& garageCardTexture() { return g_cardTexture; }

namespace GarageUI {

// scroll points into the owner's row, so the card follows every move without being told, and the
// owner must outlive it.
BoatSelection::BoatSelection(MainWindow* owner, int32_t index, const char* boatName, uint8_t isOwned)
    : CUIElement(owner), texture(g_cardTexture), boatIndex(index), name(boatName), owned(isOwned),
      scroll(&owner->row.scroll), window(owner) {
  width = kSize;
  height = kSize;
}

// Full strength up to half a card from the middle, nothing from 0.9 on, and a straight fade
// between: at d = 0.7 the result is 0.5.
float BoatSelection::wordsSeenAt(float d) { return std::fmin(std::fmax((0.9f - std::fabs(d)) / 0.4f, 0.0f), 1.0f); }

void BoatSelection::draw(float x, float y, float z, float s) {
  if (s < kMinDrawScale) return;
  // Signed distance from the middle, in cards; a positive value puts the card to the left, at 1.2
  // card widths per step.
  const float d = *scroll - static_cast<float>(boatIndex);
  const float x1 = x - 1.2f * kSize * s * d;
  // Size falls from 1 in the middle to 0.75 one card away and stays there; at half a card it is
  // 0.875.
  const float f = 1.0f - std::fmin(std::fabs(d) / 4.0f, 0.25f);
  const float W = kSize * s * f;
  const float H = kSize * s * f;
  // The picture is drawn first so that the card is painted over it. Without a station or a picture
  // for this index, the card is drawn alone.
  if (STextureRef* picture = window->station != nullptr ? window->station->picture(boatIndex) : nullptr) {
    whiteQuad(picture, x1 - 0.495f * 0.7f * W, y - 0.51f * 0.35f * H, 0.7f * W, 0.35f * H);
  }
  whiteQuad(&texture, x1 - W / 2.0f, y - H / 2.0f, s * W, s * H);
  // A card's words are for the card in the middle: its neighbours lie
  // mostly past the screen's edges, where their words would be cut, so
  // their words fade out as a card slides away from the middle and in as it
  // comes to it.
  const float seen = wordsSeenAt(d);
  if (seen <= 0.0f) return;
  const auto faded = [seen](uint32_t colour) {
    // Only the alpha is scaled, and the added 0.5 rounds it: 255 at seen = 0.5 becomes 128.
    const uint32_t alpha = static_cast<uint32_t>(static_cast<float>(colour >> 24) * seen + 0.5f);
    return (alpha << 24) | (colour & 0x00FFFFFFu);
  };
  const uint32_t nameColour = faded(kNameColour);
  const uint32_t black = faded(kBlack);
  const uint32_t white = faded(kWhite);
  drawCentredText(x1, y + 0.29f * H, 0.0f, 0.66f * f * s, name, nameColour, 0, 1);
  SBoatEntry entry;
  // If the store has no such entry, or it isn't a boat, the card shows just its name.
  if (!boatStoreHooks().boat(boatIndex, &entry) || !entry.isBoat) return;
  const float valueScale = 0.5f * f * s;
  char value[32];
  {
    // The braces end the probe's life after the figures, so the price drawn below isn't counted as
    // belonging to this plate.
    CPlateProbe probe("garage figures plate", kFiguresPlate, x1 - W / 2.0f, y - H / 2.0f, s * W, s * H);
    drawText(x1 - 0.35f * W, y + 0.24f * H, 0.0f, valueScale, black, "Top Speed: ", 0, 1, 2);
    std::snprintf(value, sizeof(value), "%.1f", entry.topSpeed);
    drawText(x1 - 0.08f * W, y + 0.24f * H, 0.0f, valueScale, white, value, 0, 1, 2);
    drawText(x1 - 0.35f * W, y + 0.2f * H, 0.0f, valueScale, black, "Acceleration: ", 0, 1, 2);
    std::snprintf(value, sizeof(value), "%.1f", entry.acceleration);
    drawText(x1 - 0.08f * W, y + 0.2f * H, 0.0f, valueScale, white, value, 0, 1, 2);
  }
  // What the boat costs, at the card's foot under its description: a
  // player choosing a boat to save for reads its price with its figures.
  std::snprintf(value, sizeof(value), "Price: $%.0f", entry.price);
  drawCentredText(x1, y - 0.42f * H, 0.0f, 0.55f * f * s, value, white, 0, 1);
  // Being in use is tested before ownership, so the current boat reads "Equipped" whatever its
  // owned flag says.
  const bool inUse = boatStoreHooks().currentBoat() == boatIndex;
  const char* status = inUse ? "Equipped" : owned != 0 ? "Available" : "Not Available";
  {
    CPlateProbe probe("garage status plate", kStatusPlate, x1 - W / 2.0f, y - H / 2.0f, s * W, s * H);
    drawCentredText(x1 + 93.0f / 512.0f * W, y + 0.195f * H, 0.0f, 0.6f * f * s, status, inUse ? white : black, 0,
                    1);
  }
  const float textScale = 0.55f * f * s;
  char wrapped[2048];
  // Wrap width and text scale both carry f * s, so their ratio is fixed and the line breaks don't
  // shift as the card shrinks.
  wrapText(entry.description, wrapped, sizeof(wrapped), 5.6f * f * s, textScale, 1, 0);
  // The width is measured at scale 1 and then scaled, so that the wrapped block as a whole sits
  // centred on the card.
  const float n = textScale * measureTextWidth(wrapped, 0, 1);
  drawText(x1 - n / 2.0f, y - 0.22f * H, 0.0f, textScale, white, wrapped, 0, 1, 2);
}

MainWindow::MainWindow(CUIElement* parent, CMenuStation_Garage* owner) : CUITexturedWindow(parent), station(owner) {
  width = kSize;
  height = kSize;
  background = g_cardTexture;
  BoatRow::SCardInfo infos[BoatRow::kMaxCards];
  BoatRow::loadCards(row, infos);
  for (int32_t i = 0; i < row.count; ++i) {
    // A card places itself by its boat index, but useCurrentBoat picks it by its position in this
    // array, so the two numberings have to agree.
    cards[i] = new BoatSelection(this, infos[i].index, infos[i].name, infos[i].owned);
  }
}

void MainWindow::loadResources() {
  purchaseSound.cache("purchase");
  scrollSound.cache("menu_scroll");
}

void MainWindow::draw(float x, float y, float z, float s) {
  const float S = fade * s;
  if (S < kMinDrawScale || row.count == 0) return;
  for (int32_t i = 0; i < row.count; ++i) cards[i]->draw(x, y, z + S * highlight, S);
}

void MainWindow::update(float dt) {
  boatStoreHooks().setGarageStrip(true);
  CUIWindow::update(dt);
  BoatRow::update(row, dt);
}

void MainWindow::processInput() {
  // BoatRow::input moves the row itself; this switch only adds what follows from the result.
  switch (BoatRow::input(row, controlMap)) {
    case BoatRow::eMoved:
      play(scrollSound, scrollPlays);
      break;
    case BoatRow::eConfirm:
      useCurrentBoat();
      break;
    case BoatRow::eCancel:
      onCancel();
      break;
    default:
      break;
  }
}

void MainWindow::useCurrentBoat() {
  // This also covers an empty row, where no value of current can pass.
  if (row.current < 0 || row.current >= row.count) return;
  BoatSelection* card = cards[row.current];
  IBoatStoreHooks& store = boatStoreHooks();
  // Ownership is the value loaded when the window was built; the store isn't asked again here.
  if (card->owned == 0) {
    store.display("Sorry. You don't own this boat yet.");
    return;
  }
  // Confirming the boat already in use does nothing, with no message or sound.
  if (store.currentBoat() == card->boatIndex) return;
  char text[320];
  std::snprintf(text, sizeof(text), "Now using %s", card->name);
  store.display(text);
  store.setCurrentBoat(card->boatIndex);
  store.setEquippedBoat(card->boatIndex);
  play(purchaseSound, purchasePlays);
}

// The way out depends on where the garage was entered from. gReturnToFrontEnd is set only on the
// main menu path, before the level change is asked for.
void MainWindow::onCancel() {
  IBoatStoreHooks& store = boatStoreHooks();
  store.setGarageStrip(false);
  if (gGarageFromStore != 0) {
    store.chainToLevel(kStoreLevel, 0.0f);
    return;
  }
  gReturnToFrontEnd = 1;
  store.chainToLevel(kMainMenuLevel, 0.0f);
}

}  // namespace GarageUI

// The result of the lookup is dereferenced at once, so a station kind must be registered under
// exactly this name.
CMenuStation_Garage::CMenuStation_Garage() : CMenuStation(*menuStationKindNamed("CMenuStation_Garage")) {}

CMenuStation_Garage::~CMenuStation_Garage() = default;

STextureRef* CMenuStation_Garage::picture(int32_t index) {
  return index >= 0 && index < BoatRow::kPictureCount ? &pictures[index] : nullptr;
}

// A failure in the base setup or in caching the card texture returns false before any window
// exists.
bool CMenuStation_Garage::setup(String& error, CStrList* warnings) {
  if (!CMenuStation::setup(error, warnings)) return false;
  BoatRow::loadPictures(pictures);
  g_cardTexture.setName(kCardTextureName);
  // Takes the warnings when the caller passed no list, so cacheTexture always gets a real one.
  CStrList ignored;
  if (!CMini3D::cacheTexture(&g_cardTexture, &error, warnings != nullptr ? warnings : &ignored)) return false;
  mainWindow = new GarageUI::MainWindow(root, this);
  mainWindow->loadResources();
  openWindow(mainWindow);
  setFocus(mainWindow);
  fitBoundsToWindow();
  return true;
}
