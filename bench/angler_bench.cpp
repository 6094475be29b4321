// Angler benchmark: a plain program that prints microseconds per CAngler
// frame - the player's input step and the per-frame update (the angler's
// think, which runs the input inside the human's update) - aiming on the
// shore and retrieving with the reel held (the rod's retrieve step runs
// beside it and is timed apart). The angler stands at the edge of a
// generated lake (4 x 4 rooms of 64 ft, water at 0) with no skinned model.
// Then the pose: a second angler set up on the shipped figure (the
// builder's body on the angler skeleton, written into a temporary working
// folder) times its update, animation and bone pose aiming and in the
// cast pose.
// Run by hand: build/bench/bench_angler

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "angler/angler.h"
#include "anim/anim_cache.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "bfm_writer/angler_figure.h"
#include "bfm_writer/sample_angler.h"
#include "bfm_writer/sample_character.h"
#include "characters/character_info.h"
#include "cib_writer.h"
#include "services/engine_services.h"
#include "skinned/deformable_model_cache.h"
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

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The shipped figure as "Angler_cau_m" with its character info.
void writeFigure() {
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleAnglerFiles({})) writeFile(file.path, file.bytes);
  for (const bfm_writer::SSampleFile& file : bfm_writer::anglerFigureFiles({"Angler_cau_m"}))
    writeFile(file.path, file.bytes);
  SCibFile info;
  info.dependencies = {"source/angler_cau_m.cit"};
  info.name = "angler_cau_m.cit";
  info.variants = {makeCibVariant("Angler_cau_m", "Default", bfm_writer::kSampleAnglerPartCount)};
  writeFile("data/angler_cau_m.cib", writeCibFile(info));
}

// One posed frame: the update (when asked), the animation and the bone pose.
double posedFrames(CAngler& angler, int frames, bool update) {
  const auto start = Clock::now();
  for (int f = 0; f < frames; ++f) {
    if (update) angler.think(kFrame);
    angler.animate(kFrame);
    angler.updateBones();
  }
  return seconds(start) * 1e6 / frames;
}

}  // namespace

int main() {
  installEngineServices();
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

  // The pose on the shipped figure.
  {
    CTestWorkingFolder folder("bench_angler");
    writeFigure();
    activateAnimCaches();
    CDeformableModelCache::setActive(true);
    auto posed = std::make_unique<CAngler>();
    posed->setName("Posed");
    posed->setPlayerIndex(0);
    posed->charInfoFilename = "angler_cau_m.cit";
    if (!posed->setup(error, nullptr)) {
      std::printf("figure set-up failed: %s\n", error.c_str());
    } else {
      posed->state = eAnglerStateShoreAim;
      const double aimingPose = posedFrames(*posed, kFrames / 4, true);
      // The cast pose alone (the gesture would end a held backcast): the
      // backcast a tenth of a second in, blended fully over the body.
      posed->state = eAnglerStateCasting;
      posed->castPhase = 1;
      posed->castTimer = 0.1f;
      posed->castAnimations[0] = posed->namedAnimations[6];
      posed->castAnimations[1] = posed->namedAnimations[7];
      posed->castPoseWeight = 0.99f;
      const double castPose = posedFrames(*posed, kFrames / 4, false);
      std::printf("CAngler frames with the pose (update, animation, bones) on the shipped figure\n");
      std::printf("  aiming on the shore:     %.3f us per frame\n", aimingPose);
      std::printf("  the cast pose (animation and bones only): %.3f us per frame\n", castPose);
    }
    posed.reset();
    CCharacterInfoManager::clear();
    CDeformableModelCache::reset();
    purgeAnimCaches();
  }
  removePortalSetHooks();
  gWater->unload();
  gPortalSet->unload();
  return 0;
}
