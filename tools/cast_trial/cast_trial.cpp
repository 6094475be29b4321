// A cast tried as a player would: the game's catalogue (our own tackle
// merged in) is written and loaded, the equipped rod, reel and lure are
// rigged on a generated lake, and one cast is retrieved at full reel,
// printing each second the lure's distance, depth and the line's tension.
// A second cast lobs the lure onto dry land and prints what the lure says.
//
// cast_trial [folder]   (the catalogue is written there; default ".")

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "catalogue_writer.h"
#include "core/inventory.h"
#include "core/item.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "platform/rumble.h"
#include "services/engine_services.h"
#include "set_writer/set_writer.h"
#include "tackle_content.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

// A power of two, so the step is exact in binary and 32 frames make exactly one second, which the
// once-a-second printing relies on.
constexpr float kFrame = 1.0f / 32.0f;
// The lake's surface lies below part of its terrain, which makes shores.
constexpr float kSurface = -3.0f;

// A fixed caster: it faces +z, the direction in which findStretch looks for open water, and offers
// no aim of its own, leaving the caller's vector untouched.
class CTrialAngler : public ICastHolder {
 public:
  CVector getHolderPosition() const override { return position; }
  CVector getHolderFacing() const override { return CVector(0, 0, 1); }
  bool isHeroHolder() const override { return true; }
  bool getCastAim(CVector&) const override { return false; }
  CVector position;
};

// Needs the lake loaded into gPortalSet. The height passed in is 40 ft above the surface, y = 37.
float ground(float x, float z) { return gPortalSet->getGroundHeight(x, kSurface + 40.0f, z); }

// Open water `length` ft long along +z, `depth` ft deep; false when none.
bool findStretch(float length, float depth, CVector& out) {
  // Tries start points 4 ft apart and samples the ground every foot along the strip, at its middle
  // and 4 ft to either side. With depth 1.5 every sample must lie below -4.5. The first fit wins,
  // and out is set only then.
  for (float x = 30.0f; x < 230.0f; x += 4.0f)
    for (float z = 10.0f; z + length < 250.0f; z += 4.0f) {
      bool open = true;
      for (float t = 0.0f; t <= length && open; t += 1.0f)
        for (float dx = -4.0f; dx <= 4.0f && open; dx += 4.0f) open = ground(x + dx, z + t) < kSurface - depth;
      if (open) {
        out = CVector(x, kSurface, z);
        return true;
      }
    }
  return false;
}

bool findShore(float height, CVector& out) {
  // The outer loop runs over z, so the point found has the smallest z on the grid. The lob in main
  // relies on this to start from lower ground 10 ft before it; z starts at 10, so that start never
  // goes negative.
  for (float z = 10.0f; z < 250.0f; z += 2.0f)
    for (float x = 10.0f; x < 250.0f; x += 2.0f)
      if (ground(x, z) > kSurface + height) {
        out = CVector(x, ground(x, z), z);
        return true;
      }
  return false;
}

// Null when the box, the category or an equipped entry is absent, so main needs a single test for
// each item.
CItem* equipped(CInventory& inventory, const char* category) {
  const int32_t box = inventory.findContainer("Tackle Box");
  const int32_t cat = inventory.findCategory(box, category);
  if (box < 0 || cat < 0) return nullptr;
  const int32_t entry = inventory.getEquippedIndex(box, cat);
  return entry < 0 ? nullptr : inventory.getItem(box, cat, entry);
}

// One cast's worth of tackle. The controller is declared last because it is built from the
// addresses of the lure's node, the tip and the line. Those addresses also make the object unfit
// for copying or moving.
struct STrial {
  CLure lure;
  PhysicsNode tip{10.0f};
  CLine line;
  CTrialAngler angler;
  CCastReelController controller{&lure.node, &tip, &line};

  explicit STrial(CItemLure* item, float reelFactor) {
    lure.setLureItem(item);
    line.bind(&controller, &lure.node, &tip);
    controller.reelFactor = reelFactor;
  }

  // Flies until the lure is under the surface (true) or the cast goes bad.
  bool cast(const CVector& standing, const CVector& launch) {
    angler.position = standing;
    // The line leaves from 6 ft above the feet. For the first cast that is -3 + 1 + 6, or y = 4.
    tip.position = standing + CVector(0, 6, 0);
    controller.startCast(&angler, launch);
    lure.beginCast(0, 0);
    // Gives up after 10 simulated seconds. A timeout returns false just as a bad cast does.
    for (int32_t frame = 0; frame < 32 * 10; ++frame) {
      controller.update(kFrame);
      // Tested before the water, so a cast that has gone bad isn't counted as landed even if the
      // lure lies below the surface.
      if (lure.isBadCast()) return false;
      if (lure.node.position.y < lineWaterHeight(lure.node.position)) {
        // Controller and lure each hold their own state, so both must be switched to retrieving
        // together.
        controller.setState(CCastReelController::kRetrieve);
        lure.setMode(CLure::kModeRetrieved);
        return true;
      }
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  installEngineServices();
  const std::string folder = argc > 1 ? argv[1] : ".";
  // The catalogue makes the round trip through a file, so the loader is exercised as well as the
  // writer.
  if (!writeCatalogueFile((folder + "/tarvo.inb").c_str(), buildGameCatalogue(tackleCatalogueItems()))) {
    fprintf(stderr, "cast_trial: cannot write %s/tarvo.inb\n", folder.c_str());
    return 1;
  }
  CInventory inventory;
  if (!inventory.loadCatalogue("tarvo.inb", folder.c_str())) {
    fprintf(stderr, "cast_trial: cannot load the catalogue\n");
    return 1;
  }
  CItem* rod = equipped(inventory, "Rods");
  CItem* reel = equipped(inventory, "Reels");
  CItem* line = equipped(inventory, "Lines");
  CItem* lure = equipped(inventory, "Lures");
  // The kinds of lure and reel are checked because both are cast to their item classes below; of
  // the rod and line only the name is used.
  if (rod == nullptr || reel == nullptr || line == nullptr || lure == nullptr || lure->kind != kItemLure ||
      reel->kind != kItemReel) {
    fprintf(stderr, "cast_trial: the tackle box has no rod, reel, line and lure equipped\n");
    return 1;
  }
  printf("Tackle: %s, %s, %s, %s\n", rod->name, reel->name, line->name, lure->name);

  SSetDescription set = makeLakeSet(4, 4, 64.0f, 16, 0.0f);
  set.waterSurfaceHeight = kSurface;
  const std::vector<uint8_t> bytes = writeSetBytes(set);
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  String error;
  if (!gPortalSet->loadFromStream(in, nullptr, error)) {
    fprintf(stderr, "cast_trial: the lake does not load: %s\n", error.c_str());
    return 1;
  }
  installPortalSetHooks();
  gWater->allocMemory(1, 2);
  std::memset(CWater::heights, 0, 4);
  // Must agree with the height given to the set above, since the searches for water and shore
  // measure from the same constant.
  gWater->setSurfaceHeight(kSurface);
  g_rumbleTable->bind(0, true);

  // From here on a failure sets the result instead of returning, so that the teardown at the end
  // still runs.
  int result = 0;
  CVector start;
  if (!findStretch(80.0f, 1.5f, start)) {
    fprintf(stderr, "cast_trial: the lake has no open water\n");
    result = 1;
  } else {
    STrial trial(static_cast<CItemLure*>(lure), static_cast<CItemReel*>(reel)->value);
    // The launch rises 16 for every 48 forward, along the +z strip just found.
    if (!trial.cast(start + CVector(0, 1, 0), CVector(0, 16, 48))) {
      printf("The cast did not land in the water: %s\n", trial.lure.getMessage());
      result = 1;
    } else {
      printf("Cast of %d ft from (%.1f, %.1f)\n", trial.controller.getLureDistanceFeet(), start.x, start.z);
      SCastInput reelIn;
      reelIn.raw = true;
      reelIn.reel = 1.0f;
      // At most 180 simulated seconds, 5760 frames. Running out of them prints nothing more and
      // isn't a failure.
      for (int32_t frame = 1; frame <= 32 * 180; ++frame) {
        trial.controller.setInput(reelIn);
        trial.controller.update(kFrame);
        trial.lure.clearFrameFlags();
        const bool home = trial.controller.isLureHome();
        // The frame that brings the lure home is printed too, even between whole seconds, so the
        // last line shows the final state.
        if (frame % 32 == 0 || home) {
          const CVector& p = trial.lure.node.position;
          printf("%6.2f s  distance %6.2f ft  depth %5.2f ft  tension %5.3f\n", frame * kFrame,
                 trial.controller.getLureDistance(), lineWaterHeight(p) - p.y, trial.controller.getTension());
        }
        // A snag ends the retrieve but leaves the result at 0, as it is a possible outcome of a
        // real cast.
        if (trial.lure.isSnagged()) {
          printf("Snagged: %s\n", trial.lure.getMessage());
          break;
        }
        if (home) {
          printf("The lure is home.\n");
          break;
        }
      }
    }
  }
  CVector shore;
  if (findShore(2.0f, shore)) {
    // A new trial, so nothing carries over from the first cast. Either outcome of the lob is only
    // reported; the result changes only when no shore is found.
    STrial trial(static_cast<CItemLure*>(lure), static_cast<CItemReel*>(reel)->value);
    // A short lob from 10 ft before the shore point, coming down on the land.
    if (trial.cast(CVector(shore.x, shore.y, shore.z - 10.0f), CVector(0, 4, 8)))
      printf("The lob at the shore landed in the water.\n");
    else
      printf("%s\n", trial.lure.getMessage());
  } else {
    fprintf(stderr, "cast_trial: the lake has no shore\n");
    result = 1;
  }
  // Both trials have gone out of scope by now. The hooks are removed while the set is still
  // loaded, and the set itself is unloaded last.
  g_rumbleTable->bind(0, false);
  removePortalSetHooks();
  gWater->unload();
  gPortalSet->unload();
  return result;
}
