// The angler as the HUD reads it: one adapter over whichever angler hero 0
// is, installed as the HUD's angler lookup.

#include <cmath>

#include "angler/angler.h"
#include "angler/cast_meter.h"
#include "core/game.h"
#include "fishing/fishing_rod.h"
#include "hud/hud_sources.h"

namespace {

// Reads gCurrentAngler afresh on each call, so one instance without state serves whichever angler
// is current. Without an angler the answers are neutral ones: 0, false, or for the drag 1, the
// lowest setting the drag keys reach.
class CHudAnglerAdapter : public IHudAngler {
 public:
  int32_t fishingState() override { return gCurrentAngler != nullptr ? gCurrentAngler->getState() : 0; }
  int32_t dragSetting() override { return gCurrentAngler != nullptr ? gCurrentAngler->getDragSetting() : 1; }
  float lureAttraction() override { return gCurrentAngler != nullptr ? gCurrentAngler->getFishInterest() : 0.0f; }
  bool fishInterested() override { return gCurrentAngler != nullptr && gCurrentAngler->isFishInterested(); }
  bool badCast() override { return gCurrentAngler != nullptr && gCurrentAngler->hasBadCast(); }
  float hookedFishStaminaPct() override {
    return gCurrentAngler != nullptr ? gCurrentAngler->getHookedFishStaminaPct() : 0.0f;
  }
  float lineTensionPct() override {
    CFishingRod* rod = gCurrentAngler != nullptr ? gCurrentAngler->getFishingRod() : nullptr;
    return rod != nullptr ? rod->getLineTensionPct() : 0.0f;
  }
  // The boat gives its speed squared, so the root is taken here: 25 reads as 5. No boat reads as
  // standing still.
  float vehicleSpeed() override {
    IAnglerVehicle* boat = gCurrentAngler != nullptr ? gCurrentAngler->getBoat() : nullptr;
    return boat != nullptr ? std::sqrt(boat->getHorizontalSpeedSquared()) : 0.0f;
  }
  // Both outputs are written together, and only on a true result; on false the caller's values are
  // untouched and must not be drawn.
  bool castAim(float* feet, CVector* target) override {
    if (gCurrentAngler == nullptr || feet == nullptr || target == nullptr) return false;
    const int32_t state = gCurrentAngler->getState();
    if (state != eAnglerStateBoatAim && state != eAnglerStateShoreAim) return false;
    *target = gCurrentAngler->getCastTarget();
    *feet = gCurrentAngler->castDistance;
    return true;
  }
  // There is a meter to draw only while casting and before phase 3; on false nothing has been
  // written to out.
  bool castMeter(SHudCastMeter* out) override {
    if (gCurrentAngler == nullptr || out == nullptr || gCurrentAngler->getState() != eAnglerStateCasting ||
        gCurrentAngler->castPhase == 3) {
      return false;
    }
    const SCastMeterLayout layout = castMeterLayout(gCurrentAngler->shownCastTimer());
    // The 7 bounds the writes by itself, whatever the layout's band count is.
    for (int32_t i = 0; i < kCastMeterBands && i < 7; ++i) {
      out->left[i] = layout.bands[i].left;
      out->right[i] = layout.bands[i].right;
      out->colour[i] = layout.bands[i].colour;
    }
    out->markerLeft = layout.markerLeft;
    out->markerRight = layout.markerRight;
    return true;
  }
  CVector position() override { return gCurrentAngler != nullptr ? gCurrentAngler->getPosition() : CVector(0, 0, 0); }
  float yaw() override { return gCurrentAngler != nullptr ? gCurrentAngler->getOrient().y : 0.0f; }
  bool boat(SHudBoat* out) override {
    IAnglerVehicle* boat = gCurrentAngler != nullptr ? gCurrentAngler->getBoat() : nullptr;
    return boat != nullptr && out != nullptr && boat->describeForHud(out);
  }
  bool giftCardRequested() override { return gCurrentAngler != nullptr && gCurrentAngler->giftCardRequested != 0; }
  void clearGiftCardRequest() override {
    if (gCurrentAngler != nullptr) gCurrentAngler->giftCardRequested = 0;
  }
  // Corner to corner through the model's bounding box: sides of 3, 4 and 12 give 13. A model that
  // is not loaded gives 0.
  float windBaseDiagonal() override {
    CModelInstance* base = windModel(kWindBaseMarker);
    if (base == nullptr) return 0.0f;
    const CBoundingBox& box = base->getBounds();
    return (box.max - box.min).length();
  }
  void drawWindArrow() override {
    if (CModelInstance* arrow = windModel(kWindArrowMarker)) arrow->renderImmediate();
  }

 private:
  // The angler caches the wind models among its markers after the two
  // cast-target models; one that did not load is not drawn.
  static constexpr int32_t kWindArrowMarker = 2;
  static constexpr int32_t kWindBaseMarker = 3;
  // The pointer leads into the angler's own marker array, so it is used at once and not kept
  // beyond the call.
  static CModelInstance* windModel(int32_t marker) {
    if (gCurrentAngler == nullptr || !gCurrentAngler->markers[marker].hasModel()) return nullptr;
    return &gCurrentAngler->markers[marker];
  }
};

CHudAnglerAdapter gHudAdapter;

}  // namespace

void installAnglerHud() {
  // The test runs at each lookup, not at installation, so this may be installed before there is an
  // angler.
  setHudAnglerLookup([]() -> IHudAngler* { return gCurrentAngler != nullptr ? &gHudAdapter : nullptr; });
}
