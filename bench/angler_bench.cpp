// Angler benchmark: a plain program that prints microseconds per CAngler
// frame - the player's input step and the per-frame update (the angler's
// think, which runs the input inside the human's update) - aiming on the
// shore and retrieving with the reel held (the rod's retrieve step runs
// beside it and is timed apart). The angler stands at the edge of a
// generated lake (4 x 4 rooms of 64 ft, water at 0) with no skinned model,
// so no pose is sampled.
// Run by hand: build/bench/bench_angler

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "angler/angler.h"
#include "base/io/memory_stream.h"
#include "core/game.h"
#include "core/item.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fishing_registrations.h"
#include "fishing/fishing_rod.h"
#include "fishing/lure.h"
#include "platform/key_state.h"
#include "script/script_vm.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;
constexpr int kFrames = 20000;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main() {
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  CCharacter::registerClass();
  CHuman::registerClass();
  int32_t count = 0;
  const SStartupRegistration* table = getFishingRegistrations(count);
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  CAngler::registerClass();
  static CGame game;
  game.defineControls();

  const std::vector<uint8_t> bytes = writeSetBytes(makeLakeSet(4, 4, 64.0f, 16, 0.0f));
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

  CItemLure item;
  item.kind = kItemLure;
  std::strcpy(item.name, "Bench Crank");
  const float motion[10] = {-0.5f, 0.0f, 3.0f, -1.0f, -4.0f, 2.0f, 4.0f, 3.0f, 6.0f, 1.0f};
  std::memcpy(item.motion, motion, sizeof motion);

  auto angler = std::make_unique<CAngler>();
  angler->setName("Angler");
  angler->setPlayerIndex(0);
  auto* rod = new CFishingRod();
  rod->setName("Rod");
  rod->tipNode = new PhysicsNode(CFishingRod::kTipMass);
  rod->lure = new CLure();
  rod->lure->setLureItem(&item);
  rod->controller = new CCastReelController(&rod->lure->node, rod->tipNode, nullptr);
  angler->getCarrySlot(2).actor = rod;
  angler->setState(eAnglerStateShoreAim);

  // Aiming: no input, the target tested every frame the trigger rises.
  auto start = Clock::now();
  for (int f = 0; f < kFrames; ++f) angler->think(kFrame);
  const double aiming = seconds(start) * 1e6 / kFrames;

  // Retrieving: each round the lure is set 60 ft out in 6 ft of water and
  // reeled home with the left button held.
  double anglerSeconds = 0.0, rodSeconds = 0.0;
  long frames = 0;
  int rounds = 0;
  while (frames < kFrames) {
    angler->setState(eAnglerStateShoreAim);
    rod->lure->node.position = CVector(0.0f, -1.0f, 60.0f);
    rod->controller->angler = angler.get();
    angler->state = eAnglerStateRetrieve;
    rod->setState(CFishingRod::kRetrieving);
    ++rounds;
    for (int f = 0; f < 32 * 60 && angler->getState() == eAnglerStateRetrieve; ++f, ++frames) {
      mouseButtonBits |= kMouseBitLeft;
      start = Clock::now();
      angler->think(kFrame);
      anglerSeconds += seconds(start);
      start = Clock::now();
      rod->process(kFrame);
      rodSeconds += seconds(start);
    }
  }
  mouseButtonBits = 0;

  std::printf("CAngler frames (input and update, no skinned model) on a generated lake\n");
  std::printf("  aiming on the shore:     %.3f us per frame (%d frames)\n", aiming, kFrames);
  std::printf("  retrieving, reel held:   %.3f us per frame, the rod's step beside it %.3f us (%ld frames, %d retrieves)\n",
              anglerSeconds * 1e6 / double(frames), rodSeconds * 1e6 / double(frames), frames, rounds);
  angler.reset();
  removePortalSetHooks();
  gWater->unload();
  gPortalSet->unload();
  return 0;
}
