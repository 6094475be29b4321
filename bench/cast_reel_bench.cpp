// Cast-and-reel benchmark: a plain program that prints microseconds per
// retrieve step of CCastReelController::update on a generated lake (8 x 8
// terrain rooms of 64 ft, 16 x 16 cells each) with 1,000 box actors linked
// into the set, and the sweeps each step makes (the lure's move check and
// its sliding collision move). Each round casts from a fresh spot, lands the
// lure and reels it home at full speed; only the retrieve steps are timed.
// The water is a flat surface at 0 over a bottom 0.5 to 11.5 ft down.
// Run by hand: build/bench/bench_cast_reel

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/io/memory_stream.h"
#include "core/item.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "services/engine_services.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;
constexpr int kActors = 1000;
constexpr int kCasts = 40;
constexpr float kLakeSide = 8 * 64.0f;

using Clock = std::chrono::steady_clock;

class CBenchAngler : public ICastHolder {
 public:
  CVector getHolderPosition() const override { return position; }
  CVector getHolderFacing() const override { return CVector(0, 0, 1); }
  bool isHeroHolder() const override { return false; }
  bool getCastAim(CVector&) const override { return false; }
  CVector position;
};

// A still box in the water (a stump, a post): answers queries by its bounds.
class CBenchBox : public CActor {
 public:
  bool collidesWith(ICollisionQuery* query) override { return collidesWithModel(query); }
};

}  // namespace

int main() {
  installEngineServices();
  const std::vector<uint8_t> bytes = writeSetBytes(makeLakeSet(8, 8, 64.0f, 16, 0.0f));
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  String error;
  if (!gPortalSet->loadFromStream(in, nullptr, error)) {
    std::printf("lake load failed: %s\n", error.c_str());
    return 1;
  }
  installPortalSetHooks();
  gWater->allocMemory(1, 2);
  std::memset(CWater::heights, 0, 4);
  gWater->setSurfaceHeight(0.0f);

  std::mt19937 rng(51);
  std::uniform_real_distribution<float> across(8.0f, kLakeSide - 8.0f);
  std::vector<std::unique_ptr<CBenchBox>> boxes;
  for (int i = 0; i < kActors; ++i) {
    auto box = std::make_unique<CBenchBox>();
    const float x = across(rng), z = across(rng);
    const CVector at(x, gPortalSet->getGroundHeight(x, 1.0f, z), z);
    box->moveTo(&at, nullptr);
    box->setBounds(CBoundingBox(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 3.0f, 0.5f)));
    if (!box->runSetup(error, nullptr)) {
      std::printf("actor set-up failed: %s\n", error.c_str());
      return 1;
    }
    box->setBounds(CBoundingBox(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 3.0f, 0.5f)));
    box->setFlags(box->getFlags() | kActorFlagCollidable);
    linkEntityIntoBsp(box.get());
    boxes.push_back(std::move(box));
  }

  CItemLure item;
  item.kind = kItemLure;
  std::strcpy(item.name, "Bench Crank");
  const float motion[10] = {-0.5f, 0.0f, 3.0f, -1.0f, -4.0f, 2.0f, 4.0f, 3.0f, 6.0f, 1.0f};
  std::memcpy(item.motion, motion, sizeof motion);
  CLure lure;
  lure.setLureItem(&item);
  PhysicsNode tip(10.0f);
  CLine line;
  CCastReelController controller(&lure.node, &tip, &line);
  line.bind(&controller, &lure.node, &tip);
  CBenchAngler angler;

  std::uniform_real_distribution<float> spot(16.0f, kLakeSide - 120.0f);
  double seconds = 0.0;
  long steps = 0;
  long sweeps = 0;
  for (int cast = 0; cast < kCasts; ++cast) {
    controller.reset();
    angler.position = CVector(spot(rng), 1.0f, spot(rng));
    tip.position = angler.position + CVector(0, 6, 0);
    controller.startCast(&angler, CVector(0, 16, 48));
    lure.beginCast(0, 0);
    for (int f = 0; f < 32 * 10 && lure.node.position.y >= 0.0f; ++f) controller.update(kFrame);
    controller.setState(CCastReelController::kRetrieve);
    lure.setMode(CLure::kModeRetrieved);
    SCastInput input;
    input.raw = true;
    input.reel = 1.0f;
    const int32_t sweepsBefore = lure.sweepCount;
    const auto start = Clock::now();
    int f = 0;
    for (; f < 32 * 180 && !controller.isLureHome(); ++f) {
      controller.setInput(input);
      controller.update(kFrame);
      lure.clearFrameFlags();
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    steps += f;
    sweeps += lure.sweepCount - sweepsBefore;
  }

  std::printf("Cast-and-reel retrieve on a generated lake (64 rooms, %d actors), %d casts, %ld steps\n", kActors,
              kCasts, steps);
  std::printf("  CCastReelController::update (retrieve): %.2f us per step, %.2f sweeps per step\n",
              seconds * 1e6 / double(steps), double(sweeps) / double(steps));
  for (auto& box : boxes) unlinkEntityFromBsp(box.get());
  removePortalSetHooks();
  gWater->unload();
  gPortalSet->unload();
  return 0;
}
