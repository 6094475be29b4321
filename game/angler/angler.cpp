// The angler actor: construction, set-up, the animation tables, the human's
// hook slots and the class registration. The states are in
// angler_states.cpp.

#include "angler/angler.h"
#include "angler/catch_rewards.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/skeleton.h"
#include "base/core/seam_registry.h"
#include "base/core/string_utils.h"
#include "base/io/content_name.h"
#include "characters/ai_controller.h"
#include "characters/character_info.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/game_view.h"
#include "core/startup.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "entity/entity_class.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "fishing/fishing_rod.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "gamebase/game_base.h"
#include "hud/hud.h"
#include "scene/model_instance.h"
#include "script/script_vm.h"

CEntityClassType& CAngler::s_classType = g_entityClass_CAngler;
bool CAngler::s_keyLatch = false;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kPlayerTurnRate = 2.0943952f;

// npcType is the row number, so the order is part of the level data: npcType 3 picks the male_01
// row. Adding a row in the middle would change the look of placed anglers.
const SAnglerNpcModel kNpcModels[kAnglerNpcTypes] = {
    {"female_01.sbs", "female_01.dfm", "female_01.cit"}, {"female_02.sbs", "female_02.dfm", "female_02.cit"},
    {"female_03.sbs", "female_03.dfm", "female_03.cit"}, {"male_01.sbs", "male_01.dfm", "male_01.cit"},
    {"male_02.sbs", "male_02.dfm", "male_02.cit"},       {"male_03.sbs", "female_03.dfm", "male_03.cit"},
    {"male_04.sbs", "male_04.dfm", "male_04.cit"},       {"male_05.sbs", "male_05.dfm", "male_05.cit"},
};

const char* const kGaits[] = {"walk", "run", "turn"};
// These words go into the names looked up in the skeleton, so their spelling has to match the
// animations there. Their order, with that of the gaits, hands and directions, fixes the table
// index.
const char* const kLocomotionActions[kHumanActions] = {
    "neutral", "right_backcast_single", "left_reel", "pullbackward", "right_foreward_single", "pullleft", "pullright"};
const char* const kHands[kHumanHands] = {"empty", "rod"};
// "right" and "left" twice: the second pair are the sidestep entries.
const char* const kDirections[kHumanDirections] = {"forward", "backward", "right", "left", "right", "left"};
const char* const kStandActions[kHumanActions] = {"neutral",     "castbackwards", "reel",    "pullbackward",
                                                  "castfoward",  "pullleft",      "pullright"};

SAnglerSeams gSeams;
CDoNothingAnglerCatch gNoCatch;
CDoNothingAnglerSpawners gNoSpawners;
CDoNothingAnglerBoarding gNoBoarding;

// The hero's game view as the angler's camera.
class CHeroCamera : public IAnglerCameraSeam {
 public:
  void setCameraMode(int32_t mode) override { g_gameViews[0].setCameraMode(mode); }
  void resetCamera() override { g_gameViews[0].resetCamera(); }
  void toggleAnglerView() override { g_gameViews[0].toggleAnglerView(); }
  void enterFishingCamera(CActorBase* subject, int32_t view, float transition) override {
    g_gameViews[0].enterFishingCamera(subject, view, transition);
  }
  float yaw() override { return g_gameViews[0].angles.y; }
  float heightAboveWater() override {
    const CVector& at = g_gameViews[0].position;
    // Height is taken over the water under the camera, not over 0: a camera at y 8 over water at 2
    // gives 6, and one under the surface gives a negative number.
    return at.y - lineWaterHeight(at);
  }
  CVector position() override { return g_gameViews[0].position; }
  void requestClaimView(CActorBase* fish, int32_t claimKind) override {
    g_gameViews[0].requestSubMode(kClaimView, fish, -1.0f, claimKind);
  }
  void requestHookSetCloseUp() override { g_gameViews[0].requestHookSetCloseUp(); }

 private:
  static constexpr int32_t kClaimView = 15;
};
CHeroCamera gHeroCamera;

// Adapts a skeleton to the plain callback of the table builders. A null skeleton answers -1 for
// any name.
int32_t skeletonLookup(const void* context, const char* name) {
  const CSkeleton* skeleton = static_cast<const CSkeleton*>(context);
  return skeleton != nullptr ? skeleton->findAnimation(name) : -1;
}

CEntity* makeAngler() { return new CAngler(); }

// The hero angler as the game core's seam sees it.
class CAnglerHeroSeam : public IHeroAnglerSeam {
 public:
  // The hero's angler is looked up at each call and not kept, because ~CAngler clears
  // gCurrentAngler when that angler goes. With no angler the hero calls do nothing or answer
  // false, 0 or null; only state answers -1.
  bool present() override { return gCurrentAngler != nullptr; }
  void setupGrass(int32_t pieceCount, const char* name, int32_t min, int32_t max, bool follow,
                  bool collision) override {
    if (gCurrentAngler != nullptr) gCurrentAngler->setupGrass(pieceCount, name, min, max, follow, collision);
  }
  void requestGiftCard(float yDepthPercent) override {
    if (gCurrentAngler == nullptr) return;
    // The depth reaches the HUD before the request is raised. Without a HUD the request is still
    // raised, only the depth is lost.
    if (gHud != nullptr) gHud->setGiftCardDepth(yDepthPercent);
    gCurrentAngler->giftCardRequested = 1;
  }
  void startCastingScoreEffect(int32_t points) override {
    if (gCurrentAngler != nullptr) gCurrentAngler->startScoreEffect(points);
  }
  void disableHumanBoatControls() override {
    if (gCurrentAngler != nullptr) gCurrentAngler->setBoatControlsDisabled();
  }
  bool hasBoat() override { return gCurrentAngler != nullptr && gCurrentAngler->getBoat() != nullptr; }
  float boatSignedSpeed() override {
    return hasBoat() ? gCurrentAngler->getBoat()->getBoatSignedSpeed() : 0.0f;
  }
  void stopBoat() override {
    if (hasBoat()) gCurrentAngler->getBoat()->stopBoatMotion();
  }
  bool hasRod() override { return gCurrentAngler != nullptr && gCurrentAngler->getFishingRod() != nullptr; }
  float rodRetrieveSpeed() override {
    CFishingRod* rod = gCurrentAngler != nullptr ? gCurrentAngler->getFishingRod() : nullptr;
    return rod != nullptr ? rod->getRetrieveSpeed() : 0.0f;
  }
  float rodLineTension() override {
    CFishingRod* rod = gCurrentAngler != nullptr ? gCurrentAngler->getFishingRod() : nullptr;
    return rod != nullptr ? rod->getLineTensionPct() : 0.0f;
  }
  int32_t rodState() override {
    CFishingRod* rod = gCurrentAngler != nullptr ? gCurrentAngler->getFishingRod() : nullptr;
    // No rod also answers 0, so hasRod is the call that tells whether there is a rod at all.
    return rod != nullptr ? rod->getState() : 0;
  }
  CActorBase* rodLure() override;
  CActorBase* rodLine() override;
  void loseFish(const char* text) override {
    if (gCurrentAngler != nullptr) gCurrentAngler->loseFish(text);
  }
  CActorBase* boatOfAngler(CActorBase* actor) override {
    CAngler* angler = asAngler(actor);
    // This one asks about the actor passed in, not the hero, so it works for an NPC's boat too.
    return angler != nullptr && angler->getBoat() != nullptr ? angler->getBoat()->getVehicleActor() : nullptr;
  }
  int32_t state() override { return gCurrentAngler != nullptr ? gCurrentAngler->getState() : -1; }
};

CAnglerHeroSeam gHeroSeam;

}  // namespace

CActorBase* CAnglerHeroSeam::rodLure() {
  CFishingRod* rod = gCurrentAngler != nullptr ? gCurrentAngler->getFishingRod() : nullptr;
  return rod != nullptr ? reinterpret_cast<CActorBase*>(rod->lure) : nullptr;
}

CActorBase* CAnglerHeroSeam::rodLine() {
  CFishingRod* rod = gCurrentAngler != nullptr ? gCurrentAngler->getFishingRod() : nullptr;
  return rod != nullptr ? reinterpret_cast<CActorBase*>(rod->line) : nullptr;
}

// One table serves three uses by position: 0 is the fight music, 1 to 11 are the voice lines and
// 12 to 32 are the 21 named animations. Named animation i is therefore entry 12 + i, so
// "angler_idle", entry 13, is animation 1. An entry added or removed in one part shifts the parts
// behind it, and set-up's fixed offsets must follow.
const char* const kAnglerNames[kAnglerNameCount] = {
    "ph_an_attk_an",
    "dialog_235",
    "dialog_236",
    "dialog_237",
    "dialog_238",
    "dialog_239",
    "dialog_240",
    "dialog_241",
    "dialog_242",
    "dialog_243",
    "dialog_244",
    "dialog_245",
    "NULL",
    "angler_idle",
    "angler_waiting",
    "a_spinning_sweep",
    "a_trigger_sweep",
    "a_fighting_blend",
    "STAND_RIGHT_BACKCAST_SINGLE_ROD",
    "STAND_RIGHT_FOREWARD_SINGLE_ROD",
    "STAND_RIGHT_EXIT_SINGLE_ROD",
    "STAND_BACKCAST_SIDE_ROD",
    "STAND_FORWARD_SIDE_ROD",
    "STAND_EXIT_SIDE_ROD",
    "STAND_BACKWARDS_UNDERHAND_CAST",
    "STAND_FORWARDS_UNDERHAND_CAST",
    "STAND_EXIT_UNDERHAND_CAST",
    "CLAIM",
    "CLAIM_TWOHANDS",
    "CLAIM_LRG_CATCH",
    "DRIVE_BOAT_LEFT",
    "DRIVE_BOAT_NEUTRAL",
    "DRIVE_BOAT_RIGHT",
};

const char* const kAnglerMarkerModels[kAnglerMarkers] = {
    "manmade\\ground_targetgreen.smf", "manmade\\ground_target.smf", "ui\\wind_direction_arrow.smf",
    "ui\\wind_direction_base.smf"};

// Boarding, catch, spawners and camera fall back to defaults, so their users need no null test.
// The appearance and the two NPC hooks have no default and can stay null; code that calls them has
// to test first.
void setAnglerSeams(const SAnglerSeams& seams) {
  gSeams = seams;
  if (gSeams.boarding == nullptr) gSeams.boarding = &gNoBoarding;
  if (gSeams.catchSeam == nullptr) gSeams.catchSeam = &gNoCatch;
  if (gSeams.spawners == nullptr) gSeams.spawners = &gNoSpawners;
  if (gSeams.camera == nullptr) gSeams.camera = &gHeroCamera;
}

const SAnglerSeams& anglerSeams() {
  // setAnglerSeams leaves no null catchSeam, so a null one means it has not run yet. The first
  // read then fills in the defaults, which makes the order of start-up and first use free.
  if (gSeams.catchSeam == nullptr) {
    SAnglerSeams kept = gSeams;
    setAnglerSeams(kept);
  }
  return gSeams;
}

// Each registration names a seam and a test of whether it is filled. The do-nothing defaults count
// as not filled, and since the test reads gSeams when it is called, a seam set later is still
// seen.
const CSeamRegistration kAnglerCatchSeam("the angler's catch",
                                         [] { return gSeams.catchSeam != nullptr && gSeams.catchSeam != &gNoCatch; });
const CSeamRegistration kAnglerSpawnersSeam(
    "the angler's spawners", [] { return gSeams.spawners != nullptr && gSeams.spawners != &gNoSpawners; });
const CSeamRegistration kAnglerBoardingSeam(
    "the angler's boarding", [] { return gSeams.boarding != nullptr && gSeams.boarding != &gNoBoarding; });
const CSeamRegistration kAnglerAppearanceSeam("the angler's appearance", [] { return gSeams.appearance != nullptr; });
const CSeamRegistration kNpcControllersSeam("the NPC anglers' controllers", [] {
  return gSeams.npcController != nullptr && gSeams.npcAnimation != nullptr;
});

// The player's npcType of -1 is out of range like any bad number and gives null, which set-up
// takes as keeping the model and file names it has.
const SAnglerNpcModel* anglerNpcModel(int32_t npcType) {
  return npcType >= 0 && npcType < kAnglerNpcTypes ? &kNpcModels[npcType] : nullptr;
}

// The direction runs fastest, then hands, action and gait, so the index is ((gait * 7 + action) *
// 2 + hands) * 6 + direction. "run_left_reel_rod_left" has gait 1, action 2, hands 1 and direction
// 3: ((7 + 2) * 2 + 1) * 6 + 3 = 117. The table must hold 3 * 7 * 2 * 6 = 252 entries. The
// repeated "right" and "left" make directions 4 and 5 hold the same animations as 2 and 3.
void buildAnglerLocomotionTable(int16_t* table, AnglerAnimationLookup lookup, const void* context) {
  int32_t i = 0;
  char name[128];
  for (const char* gait : kGaits)
    for (const char* action : kLocomotionActions)
      for (const char* hands : kHands)
        for (const char* direction : kDirections) {
          std::snprintf(name, sizeof name, "%s_%s_%s_%s", gait, action, hands, direction);
          table[i++] = static_cast<int16_t>(lookup(context, name));
        }
}

// The index is action * 2 + hands: "stand_reel_rod" has action 2 and hands 1 and lands at 5. The
// table must hold 14 entries.
void buildAnglerStandTable(int16_t* table, AnglerAnimationLookup lookup, const void* context) {
  int32_t i = 0;
  char name[128];
  for (const char* action : kStandActions)
    for (const char* hands : kHands) {
      std::snprintf(name, sizeof name, "%s_%s_%s", "stand", action, hands);
      table[i++] = static_cast<int16_t>(lookup(context, name));
    }
}

// The most an angler may turn in one frame, in radians: the player turns 120 degrees per second,
// an NPC 180. At dt 0.05 that is 6 degrees against 9.
float anglerTurnAllowance(bool player, float dt) { return (player ? kPlayerTurnRate : kPi) * dt; }

CAngler* asAngler(CActorBase* actor) {
  return static_cast<CAngler*>(entityDynamicCast(actor, CAngler::s_classType.getNameHash()));
}

// ---------------------------------------------------------------- construction

CAngler::CAngler() {
  modelInstance.loadModel("Angler_cau_m.dfm");
  charInfoFilename = "Angler_cau_m.cit";
  setModelInstance(&modelInstance);
  // -1 means no animation. The code that plays a named animation tests for >= 0, so it plays
  // nothing until loadAnimations has filled the table.
  for (int16_t& a : namedAnimations) a = -1;
}

CAngler::~CAngler() {
  // Other anglers are destroyed too, such as the prototype of registerClass, and they must leave
  // the current one in place.
  if (gCurrentAngler == this) gCurrentAngler = nullptr;
  // The base's pointers to the controller are cleared before the delete. aiController is left
  // alone when it points to some other controller, which this angler does not own.
  if (aiController == npcController) aiController = nullptr;
  aiControllerRef = nullptr;
  delete npcController;
  npcController = nullptr;
  releaseGrass();
  destroyPrizeLure();
  if (rewardLuresReadied) releaseRewardLures(rewardLureMaterials);
  // modelInstance is a member and is gone before the base destructors run, so the base has to let
  // go of it here.
  setModelInstance(nullptr);
}

CEntityClassType* CAngler::getClassType() const { return &s_classType; }

bool CAngler::createPrizeLure(String& error) {
  CEntityClassType* type = CEntityClassType::find(g_entityClassRegistry, "CLure");
  String createError;
  CEntity* made = type != nullptr ? CEntityClassType::createInstance(type, createError) : nullptr;
  // An unknown class and a failed creation both arrive here as null and fail the same way. The
  // lure made belongs to the angler, which frees it in destroyPrizeLure.
  prizeLure = static_cast<CLure*>(made);
  if (prizeLure == nullptr) {
    error = "Could not create prize lure.";
    return false;
  }
  // A lure's set-up wants an equipped lure, which the prize lure does not
  // need: it takes the won lure's model when there is one. An angler with
  // nothing equipped (a menu level) still sets up.
  String setupError;
  if (prizeLure->setup(setupError, nullptr) && g_game != nullptr) g_game->registerActor(prizeLure);
  prizeLure->setDisplayMode(false);
  prizeLureSpin = 0.0f;
  return true;
}

void CAngler::destroyPrizeLure() {
  if (prizeLure == nullptr) return;
  // The game drops the lure before it is deleted, so it keeps no pointer to freed memory. Clearing
  // prizeLure afterwards makes a second call do nothing and lets a later set-up make a new lure.
  if (g_game != nullptr) g_game->unregisterActor(prizeLure);
  delete prizeLure;
  prizeLure = nullptr;
}

// The angler owns its patches. Clearing the list at the end lets both set-up and the destructor
// call this, with an empty list as the plain case.
void CAngler::releaseGrass() {
  for (int32_t i = 0; i < grass.count(); ++i) {
    CActorBase* patch = grass.get(i);
    if (patch == nullptr) continue;
    if (g_game != nullptr) g_game->unregisterActor(patch);
    delete patch;
  }
  grass.clear();
}

CVector CAngler::getPositionConst() const { return getPosition(); }

const CSkeleton* CAngler::skeletonOrNull() const {
  // Null stands for a model that cannot be animated. Callers use this as their test before they
  // touch bones, layers or animation tables.
  return hasAnimatedModel() ? modelInstance.getSkeletonPtr() : nullptr;
}

// A flat unit vector from the yaw alone: yaw 0 faces +z and a quarter turn, pi / 2, faces +x.
// Pitch and roll do not count.
CVector CAngler::getHolderFacing() const {
  const float yaw = getOrient().y;
  return CVector(std::sin(yaw), 0.0f, std::cos(yaw));
}

// ---------------------------------------------------------------- set-up

bool CAngler::setup(String& error, CStrList* warnings) {
  // The order matters: npcType is settled first, because model, appearance, tag checks and prize
  // lure depend on it. The files are chosen before CHuman::setup runs, and what needs the
  // character info or the skeleton comes after it. A return of false leaves the steps already done
  // in place; the destructor cleans them up.
  CGame* game = getGame();
  const int32_t kind = game != nullptr ? game->getLevelKind() : eLevelKind_Career;
  const char* levelName = g_game != nullptr ? g_game->levelName : "";
  // 1. A hero is the player's angler whatever the file says.
  if (isHeroActor(this)) npcType = -1;
  if (const SAnglerNpcModel* row = anglerNpcModel(npcType)) {
    softBodyFilename = row->softBody;
    modelInstance.loadModel(row->model);
    charInfoFilename = row->characterInfo;
  }
  // Only the player's look is chosen part by part; an NPC's body shows what
  // its character variant shows.
  modelInstance.setCustomized(npcType == -1);
  // Names from the level file stay inside the content folders.
  if (!softBodyFilename.isEmpty() && !isContentRelativeName(softBodyFilename.c_str())) {
    error = String::makeFormatted("Bad soft body file name '%s'", softBodyFilename.c_str());
    return false;
  }
  // 2. The claim event.
  if (!claimEvent.resolve(error)) return false;
  // 3. Grass of an earlier set-up goes.
  releaseGrass();
  // 4. Front-end levels other than the store freeze their anglers; on
  // every other level an angler gets its NPC controller.
  if (isFrontEndKind(kind) && kind != eLevelKind_Kwd) {
    setFlags(getFlags() | kActorFlagFrozen);
    aiEnabled = 0;
  } else if (npcController == nullptr && anglerSeams().npcController != nullptr) {
    npcController = anglerSeams().npcController(*this);
    aiController = npcController;
    aiControllerRef = npcController;
  }
  // 5. The player's appearance.
  if (npcType == -1) ensureAnglerAppearance();
  if (npcType == -1 && anglerSeams().appearance != nullptr) {
    String info;
    // The appearance may name another character info file, so it is asked before the human's
    // set-up. An empty answer or a refusal keeps the name already there.
    if (anglerSeams().appearance(*this, info) && !info.isEmpty()) charInfoFilename = info;
  }
  // 6. The human's set-up, then the player's required tags and variables.
  if (!CHuman::setup(error, warnings)) return false;
  if (npcType == -1) {
    // The variant showed every part of the body: the appearance picks one
    // per location again.
    dressAnglerFromProfile(modelInstance);
    CXform tag;
    for (const char* name : {"HandL", "HandR"}) {
      // The player's model must have both hand tags, or set-up fails with the tag's name. NPC
      // models are not checked.
      if (!modelInstance.getActorModel()->findTag(name, tag)) {
        error = String::makeFormatted("Model '%s' is missing tag '%s'", modelInstance.getModelName(), name);
        return false;
      }
    }
    const CSkeleton* skeleton = skeletonOrNull();
    for (const char* variable : {"AimPitch", "AimHeading", "reelPosition"}) {
      // A missing skeleton fails here as well, on "AimPitch", so a player without an animated
      // model does not set up.
      if (skeleton == nullptr || skeleton->getVariableDef(variable) == nullptr) {
        error = String::makeFormatted("%s missing animation procedural variable %s", modelInstance.getModelName(),
                                      variable);
        return false;
      }
    }
  }
  // 7. A hero is processed just before the actors of the default priority.
  if (isHeroActor(this)) setPriority(getPriority() - 1);
  // 8. The variation with the 21 named animations, then the tables.
  if (characterInfo != nullptr && !characterInfo->setAnimationList(&kAnglerNames[12], kAnglerNamedAnimations, error))
    return false;
  loadAnimations();
  // 9. The D-pad event.
  if (!dpadEvent.resolve(error)) return false;
  onSetupDone();
  // 10.
  if (strstrNoCase(levelName, "mainmenu_outdoor") != nullptr) {
    setEnabled(false);
  } else {
    // A marker that does not load is not drawn; set-up goes on.
    for (int32_t i = 0; i < kAnglerMarkers; ++i) {
      String markerError;
      if (markers[i].setModelName(kAnglerMarkerModels[i], markerError)) markers[i].cache(&markerError, nullptr, 0);
    }
    castDistance = kFirstCastDistance;
    cacheHudTextures();
  }
  // 11. The fight music and the voice lines; the lure's splash and the
  // strike's chime.
  fightMusic.cache(kAnglerNames[0]);
  for (int32_t i = 0; i < kAnglerVoiceLines; ++i) voiceLines[i].cache(kAnglerNames[1 + i]);
  lureSplash.cache("lure_splash");
  strikeSound.cache("fish_strike");
  cacheAnglerEffects();
  // 12. The player's prize lure and "Left Arm" layer.
  if (npcType == -1 && prizeLure == nullptr && !createPrizeLure(error)) return false;
  if (npcType == -1 && skeletonOrNull() != nullptr) {
    const int32_t arm = modelInstance.findBone("Arm_L", nullptr);
    // A model without an "Arm_L" bone goes on without the layer, leaving leftArmLayer as it was.
    if (arm >= 0) leftArmLayer = modelInstance.addLayer(1.0f, arm, "Left Arm", kLayerFull);
  }
  // 13. The hero readies the prize lures of reward fish for this level.
  if (npcType == -1 && !rewardLuresReadied) {
    precacheRewardLures(rewardLureMaterials);
    rewardLuresReadied = true;
  }
  setFlags(getFlags() | 0x420);
  return true;
}

void CAngler::setEnabled(bool enable) {
  CHuman::setEnabled(enable);
  // Front-end anglers stand waiting from the first frame, without a blend.
  CGame* game = getGame();
  const int32_t waiting = namedAnimations[eAnglerAnimWaiting];
  if (enable && game != nullptr && isFrontEndKind(game->getLevelKind()) && waiting >= 0 && hasAnimatedModel())
    modelInstance.playAnimation(waiting, 0.0f, 0.0f, 0);
}

void CAngler::loadAnimations() {
  const CSkeleton* skeleton = skeletonOrNull();
  // Without a skeleton both tables keep what they held; they are not filled with -1.
  if (skeleton != nullptr) {
    buildAnglerLocomotionTable(locomotionAnimations, skeletonLookup, skeleton);
    buildAnglerStandTable(idleAnimations, skeletonLookup, skeleton);
  }
  // Entry 0 is the "NULL" name and is skipped, so it keeps the -1 of the constructor. Without
  // character info the others become -1 as well.
  for (int32_t i = 1; i < kAnglerNamedAnimations; ++i)
    namedAnimations[i] = static_cast<int16_t>(characterInfo != nullptr ? characterInfo->getAnimationIndex(i) : -1);
  // The style the angler starts with casts with its own pose too, not only
  // one the player picks: without it the rod stayed where the hand hung.
  takeCastAnimations(castStyle);
  CHuman::loadAnimations();
}

// A model without a skeleton passes with no bones set. With one, both bones must exist, and
// nothing is stored unless both were found. The neck also serves as the bone that turns when the
// angler looks at something.
bool CAngler::findNamedBones(String& error) {
  if (skeletonOrNull() == nullptr) return true;
  const int32_t root = modelInstance.findBone("Angler_root", nullptr);
  const int32_t neck = modelInstance.findBone("Neck_2", nullptr);
  if (root < 0 || neck < 0) return false;
  namedBones[eHumanBoneRoot] = root;
  namedBones[eHumanBoneNeck] = neck;
  headLookBone = neck;
  return true;
}

// ---------------------------------------------------------------- frame hooks

void CAngler::process(float frameTime) {
  motionFlags |= 8;
  // The turn request of the last frame is dropped and the turn limit set from this frame's time
  // before the base runs, so the base works with fresh values.
  turnRequest = 0.0f;
  maxTurnStep = anglerTurnAllowance(npcType == -1, frameTime);
  CHuman::process(frameTime);
}

void CAngler::activate() {
  CHuman::activate();
  CGame* game = getGame();
  // Only the player on a casting level starts out aiming, and then the rod is not stowed. Any
  // other angler puts its rod away, as far as stowRod lets it.
  if (npcType == -1 && game != nullptr && game->getLevelKind() == eLevelKind_Casting) {
    setState(eAnglerStateShoreAim);
  } else {
    stowRod(true);
  }
}

bool CAngler::collidesWith(ICollisionQuery* query) {
  // An angler aboard takes part in no collision, whatever the base would answer. enterBoat and
  // exitBoat switch this by setting and clearing vehicle.
  if (vehicle != nullptr) return false;
  return CHuman::collidesWith(query);
}

// After every character's process of the frame: the rod goes where this
// frame's hand is, not where the last frame's was (a swing reversed left it
// behind).
void CAngler::animate(float dt) {
  CHuman::animate(dt);
  // A frozen angler skips only the cloth; its carried actors are still placed.
  if ((getFlags() & kActorFlagFrozen) == 0) processClothSim(dt);
  positionCarriedActors();
}

// ---------------------------------------------------------------- rod

CFishingRod* CAngler::getFishingRod() {
  if (fishingRod != nullptr) return fishingRod;
  CActorBase* held = getCarrySlotCount() > 0 ? getCarrySlot(0).actor : nullptr;
  if (held == nullptr) held = getCarrySlotCount() > 2 ? getCarrySlot(2).actor : nullptr;
  CEntity* rod = held != nullptr ? entityDynamicCast(held, CFishingRod::s_classType.getNameHash()) : nullptr;
  if (rod != nullptr) {
    fishingRod = static_cast<CFishingRod*>(rod);
    fishingRod->castHolder = this;
  }
  return fishingRod;
}

// Answers 1 with the rod in the hand and 0 otherwise. Asking is not free of effects: any rod,
// stowed or held, is pitched to -90 degrees with its other two angles kept.
int32_t CAngler::getHandState() {
  CFishingRod* rod = getFishingRod();
  const bool inHand = rod != nullptr && getCarrySlotCount() > 0 && getCarrySlot(0).actor == rod;
  if (rod != nullptr) {
    const CEulerAngles& o = rod->getOrient();
    const CEulerAngles pitched(-1.5707963f, o.y, o.z);
    rod->moveToEuler(nullptr, &pitched);
  }
  return inHand ? 1 : 0;
}

// The answer is true even when stowRod found nothing to do or was not permitted to do it.
bool CAngler::swapCarriedSlots(bool stow) {
  stowRod(stow);
  return true;
}

void CAngler::stowRod(bool stow) {
  // An NPC moves its rod only with permission; the player needs none.
  if (npcType != -1 && rodPermission == 0) return;
  CFishingRod* rod = getFishingRod();
  if (rod == nullptr || getCarrySlotCount() < 3) return;
  const bool inHand = getCarrySlot(0).actor == rod;
  // Nothing to do when the rod is already where it is wanted: stow true with the rod out of the
  // hand, or stow false with it in the hand. A swap at that point would undo the state asked for.
  if (stow == !inHand) return;
  rod->setShown(!stow);
  // The base's swap is named outright, because this class's own swapCarriedSlots calls stowRod and
  // would recurse without end.
  CHuman::swapCarriedSlots(stow);
}

bool CAngler::enterBoat() {
  if (vehicle != nullptr) return false;
  IAnglerVehicle* boat = anglerSeams().boarding->findBoatToBoard(*this);
  // The boat may refuse the driver. This test comes before the angler is changed, so after a
  // refusal it stands as before, with its collision on and no vehicle.
  if (boat == nullptr || !boat->setDriver(*this, kMotorStarting)) return false;
  // An NPC keeps the animation its controller last started on layer 0.
  const int32_t idle = namedAnimations[eAnglerAnimIdle];
  if (npcController == nullptr && idle >= 0 && hasAnimatedModel()) playAnimationOnLayer(idle, 0);
  // Collision, body and geom go off together while the angler is aboard; exitBoat turns the same
  // three on again, so a change here needs its match there.
  setNoCollision(true);
  if (rigidBody != nullptr) rbBodyDisable(rigidBody);
  if (collisionGeom != nullptr) rbGeomDisable(collisionGeom);
  vehicle = boat;
  return true;
}

void CAngler::exitBoat() {
  if (vehicle == nullptr) return;
  CVector position(0, 0, 0);
  CEulerAngles angles(0, 0, 0);
  // The exit place is found before the boat is let go. Without one the angler stays aboard as the
  // driver and nothing has changed.
  if (!anglerSeams().boarding->findExitNode(*this, position, angles)) return;
  vehicle->releaseDriver();
  detachMe();
  vehicle = nullptr;
  setNoCollision(false);
  if (rigidBody != nullptr) rbBodyEnable(rigidBody);
  if (collisionGeom != nullptr) rbGeomEnable(collisionGeom);
  CMatrix rotation;
  rotation.setEulerAngles(angles);
  // The move to the exit comes after detachMe, so the angler no longer hangs on the boat when it
  // is placed.
  warpTo(position, rotation);
}

void CAngler::setupGrass(int32_t pieceCount, const char* name, int32_t minHeight, int32_t maxHeight, bool follow,
                         bool collision) {
  // Only the player has grass; a call for an NPC is ignored without a script error.
  if (npcType != -1) return;
  // The model name comes from a level script: a bad one is the script's
  // error, not the game's end.
  if (name == nullptr || !isContentRelativeName(name)) {
    setNativeError("setupGrass - bad grass model name", kMirtoNativeErrorCode);
    return;
  }
  // A patch whose model does not load would end the game in its set-up: the
  // script hears of it instead and no patch is made.
  CModelInstance probe;
  String error;
  if (!probe.setModelName(name, error) || !probe.cache(&error, nullptr, 0)) {
    setNativeError(String::makeFormatted("setupGrass - %s", error.c_str()).c_str(), kMirtoNativeErrorCode);
    return;
  }
  CGame* game = getGame();
  const bool frontEnd = game != nullptr && isFrontEndKind(game->getLevelKind());
  grass.setupGrass(getPosition(), pieceCount, name, minHeight, maxHeight, follow, collision, frontEnd);
}

// ---------------------------------------------------------------- registration

void CAngler::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeAngler);
  setStartupEntityClassSize(s_classType, sizeof(CAngler));
  // "npcType" is the last member bound, so finding it means the class is complete and a repeated
  // registration adds nothing. The factory and size above are set again each time.
  if (s_classType.findMember("npcType") == nullptr) {
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    // The binder reads from a whole angler, so one is built for the binding and destroyed at the
    // end of this block.
    CAngler prototype;
    TEntityMemberBinder<CAngler> binder(s_classType, prototype);
    binder.add<eEntityMember_SkinnedModelInstance>("Model", "modelInstance", &CAngler::modelInstance);
    binder.add<eEntityMember_String>("Softbody path", "softBodyFilename", &CAngler::softBodyFilename);
    binder.add<eEntityMember_EventCommand>("DPad pressed event", "onDPadPressedEvent", &CAngler::dpadEvent);
    binder.add<eEntityMember_EventCommand>("On Claim Event", "claimEvent", &CAngler::claimEvent);
    binder.add<eEntityMember_Int>("Which type of NPC are we?", "npcType", &CAngler::npcType);
  }
  MirtoVirtualMachine::declareClass("CAngler", "CHuman", 0);
}

void installAnglerRegistrations() {
  static const SStartupRegistration kTable[] = {
      {"CAngler", [] { CAngler::registerClass(); }},
  };
  installGameplayRegistrations(kTable, int32_t(sizeof kTable / sizeof kTable[0]));
  // The seams are copied, changed in one field and set back, so seams that others have filled stay
  // as they are. The hero seam is a static object and outlives this call.
  SGameSeams seams = gameSeams();
  seams.heroAngler = &gHeroSeam;
  setGameSeams(seams);
  setAnglerOfActor(asAngler);
}
