/*
 * Adds the full fish classes to the lake fixture and lets a test write the model files of a
 * species, make a fish, set it up and step it, in that order. makeFish does not set the fish up,
 * so setUp has to be called before frame. Fish from makeFish stay outside the level and belong to
 * made, which TearDown deletes.
 */
#include "fish/fish_test_support.h"

#include "actors/actor_script.h"
#include "base/core/str_list.h"
#include "bfm_writer/fish_model.h"
#include "cib_writer.h"
#include "core/startup.h"
#include "render/mini3d.h"
#include "script/script_vm.h"

int32_t CFishActorTest::setupCalls = 0;
CFish* CFishActorTest::lastSetupFish = nullptr;

void placeActor(CActorBase* actor, const CVector& p, float yaw) {
  const CEulerAngles angles(0.0f, yaw, 0.0f);
  actor->moveToEuler(&p, &angles);
}

void CFishActorTest::SetUp() {
  CFishLakeTest::SetUp();
  // The fish's skin has its texture.
  CMini3D::allocTextureCache(16);
  int32_t count = 0;
  const SStartupRegistration* table = getFishRegistrations(count);
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  // The lambda captures nothing and reports through statics, which outlive a test and are
  // therefore reset below.
  MirtoVirtualMachine::declareNative(nullptr, "void setupANewFish(@CFish fish)", [](CMirtoArgs& args) {
    ++setupCalls;
    lastSetupFish = CFish::castFrom(getActorFromScriptRef(args.getRaw(0)));
  });
  setupCalls = 0;
  lastSetupFish = nullptr;
  SGameSeams seams;
  // This replaces the seam of the base SetUp, so rod values for these tests go on heroAngler, not
  // on angler.
  seams.heroAngler = &heroAngler;
  setGameSeams(seams);
  CFish::resetLegendaryFlags();
}

void CFishActorTest::TearDown() {
  // Fish go first, while the texture cache and the lake they were made in are still there.
  for (CFish* f : made) delete f;
  made.clear();
  CFish::resetLegendaryFlags();
  CMini3D::freeTextureCache();
  CFishLakeTest::TearDown();
}

void CFishActorTest::writeSpecies(int32_t species, const std::string& omitBone) {
  const SFishSpeciesInfo& info = kFishSpecies[species];
  for (int32_t kind : {0, int32_t(eFishSizeLarge), int32_t(eFishSizeLegendary)}) {
    const String model = fishModelFileName(species, kind, "");
    bfm_writer::SFishModelDesc desc;
    desc.modelName = model.c_str();
    desc.skeletonName = info.modelBase;
    desc.mouthBone = info.mouthBone;
    if (info.headBone != nullptr) desc.headBone = info.headBone;
    // The bone is renamed rather than left out, so the model still has a bone in that place but a
    // search for the usual name misses it.
    if (desc.mouthBone == omitBone) desc.mouthBone = "jaw";
    if (desc.headBone == omitBone) desc.headBone = "skull";
    for (const bfm_writer::SSampleFile& file : bfm_writer::fishModelFiles(desc)) writeFile(file.path, file.bytes);
    const std::string cit = std::string(model.c_str()) + ".cit";
    SCibVariant variant = makeCibVariant(std::string(model.c_str()) + ".dfm", "default", 2);
    variant.parts[0].name = "body";
    variant.parts[1].name = "tail";
    writeCib(model.c_str(), cibFile(cit, {variant}));
  }
}

CFish* CFishActorTest::makeFish(int32_t species, const CVector& position) {
  CFish* f = createFishOfSpecies(species);
  made.push_back(f);
  f->setName(("Fish" + std::to_string(made.size())).c_str());
  placeActor(f, position);
  return f;
}

bool CFishActorTest::setUp(CFish* fish) {
  setupError = String();
  CStrList warnings;
  return fish->setup(setupError, &warnings);
}

void CFishActorTest::frame(CFish* fish, float dt) {
  g_frameStep = dt;
  fish->think(dt);
  fish->process(dt);
}
