#include "npc/npc_greetings.h"

#include "actors/actor_group.h"
#include "npc/npc_ai_controller.h"
#include "base/core/string_utils.h"
#include "base/math/angles.h"
#include "base/math/quaternion.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "core/career.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/profile.h"
#include "gamebase/game_base.h"
#include "script/event_command.h"
#include "skinned/deformable_model_instance.h"

const char kGreetingText[] = "Hey, how's it going?!";
const char kRebukeText[] = "Hey buddy, go find your own fish!";
const char kWarningText[] = "Hey, watch it!";
const char kWagerQuestion[] = "  Accept?";

int32_t g_npcWagerType = 0;

namespace {

// Feet: the hero this close to a fishing NPC is warned off.
constexpr float kWarningDistance = 20.0f;
// An attempt becomes a wager when 1 + 99 u falls below this (29 in 99).
constexpr float kWagerChanceLimit = 30.0f;
// Seconds the offer stays up; the question comes when less than one is left.
constexpr float kWagerOfferTime = 7.0f;
constexpr float kWagerPromptTime = 1.0f;
// Seconds of the head look toward the hero: 3 plus up to 4 more.
constexpr float kLookTimeBase = 3.0f;
constexpr float kLookTimeSpread = 4.0f;
constexpr float kLookWeight = 0.4f;
// Species the census counts: the eel (12) never takes part in a wager.
constexpr int32_t kCensusSpecies = 12;
// The greeting count at which the NPC tells the hero off, and at which it
// leaves its spot instead of greeting.
constexpr int32_t kRebukeCount = 3;
constexpr int32_t kLeaveCount = 4;

// Windows-1252 text: 0x92 is the typographic apostrophe of "Let's".
const char* const kWagerLines[kWagerTypeCount][2] = {
    {"Hey buddy,I bet I can catch more fish in 10 minutes than you can.",
     "Good fishing today. Care for a friendly wager? I bet I can bring in more fish than you in 10 minutes."},
    {"The fish are really biting today. Let's see who can bring the biggest one aboard. Only the first one counts.",
     "Hello there. Up for a challenge? Let's see who gets the biggest fish with the next cast."},
    {"Hey! How's it going? Care to test your fishing skills? Do you think you can catch a fish faster than me?",
     "Hey there! Care to test your fishing skills? Who do you think can bring in a fish faster; me or you?"},
    {"Hello there! Care to test your casting skills? I challenge you to a casting contest!", nullptr},
    {"Hey there! Do you think you can catch fish faster than me? Give it a shot!",
     "Hey there! Who do you think can bring them aboard faster...you or me? Let\x92"
     "s give it a shot!"},
};
const int32_t kWagerGoalCounts[kWagerTypeCount] = {6, 8, 8, 3, 5};

// Goal to species: the most-fish wager (type 1; goal 6 is either crappie and
// handled apart), and the biggest-fish and first-fish wagers (types 2, 3).
const int32_t kMostFishSpecies[5] = {eSpeciesLMBass, eSpeciesSMBass, eSpeciesStripedBass, eSpeciesSpottedBass,
                                     eSpeciesWalleye};
const int32_t kBiggestFishSpecies[8] = {eSpeciesLMBass,  eSpeciesSMBass, eSpeciesStripedBass,  eSpeciesSpottedBass,
                                        eSpeciesWalleye, eSpeciesMusky,  eSpeciesNorthernPike, eSpeciesCatfish};

bool present(int32_t species, const int32_t* list, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i] == species) return true;
  return false;
}

// Type 5's groups, by goal (-1 ends a group): every species of the goal's
// group must be present, and a fish of any of them counts.
const int32_t kSpeciesGroups[5][4] = {
    {eSpeciesLMBass, eSpeciesSMBass, -1, -1},
    {eSpeciesLMBass, eSpeciesSMBass, eSpeciesSpottedBass, -1},
    {eSpeciesLMBass, eSpeciesSMBass, eSpeciesSpottedBass, eSpeciesStripedBass},
    {eSpeciesBlackCrappie, eSpeciesWhiteCrappie, -1, -1},
    {eSpeciesMusky, eSpeciesNorthernPike, -1, -1},
};

bool groupPresent(int32_t goal, const int32_t* list, int32_t count) {
  if (goal < 1 || goal > 5) return false;
  for (int32_t species : kSpeciesGroups[goal - 1])
    if (species >= 0 && !present(species, list, count)) return false;
  return true;
}

// Texts of the NPC: the game's default duration (one second plus one per
// 20 characters) at text size 0.5.
void say(const char* text, int32_t slot) {
  if (CGame* game = getGame()) game->display(text, -1.0f, slot, -1.0f, -1.0f, 1, true, 0xFFFFFFFFu, nullptr, 0.5f);
}

bool tutorialFinished() {
  const PlayerProfile& profile = gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile();
  return profile.tutorialFinished != 0;
}

// The first career lake keeps its wagers until the tutorial is done.
bool onTutorialLake(const CGame& game) {
  return strstrNoCase(game.levelName, "amistad") != nullptr && game.getLevelKind() == eLevelKind_Career &&
         !tutorialFinished();
}

bool heroDrivingBy(CCharacter* hero) {
  return hero != nullptr && npcAnglerSeam().getAnglerState(hero) == eAnglerStateDriving;
}

}  // namespace

const char* npcWagerLine(int32_t type, int32_t alternative) {
  if (type < 1 || type > kWagerTypeCount || alternative < 1 || alternative > npcWagerLineCount(type)) return nullptr;
  return kWagerLines[type - 1][alternative - 1];
}

int32_t npcWagerLineCount(int32_t type) {
  if (type < 1 || type > kWagerTypeCount) return 0;
  return kWagerLines[type - 1][1] != nullptr ? 2 : 1;
}

int32_t npcWagerGoalCount(int32_t type) {
  return type >= 1 && type <= kWagerTypeCount ? kWagerGoalCounts[type - 1] : 0;
}

bool npcWagerGoalAllowed(int32_t type, int32_t goal, const int32_t* speciesPresent, int32_t speciesCount) {
  if (goal < 1 || goal > npcWagerGoalCount(type)) return false;
  switch (type) {
    case 1:
      if (goal == 6)
        return present(eSpeciesBlackCrappie, speciesPresent, speciesCount) ||
               present(eSpeciesWhiteCrappie, speciesPresent, speciesCount);
      return present(kMostFishSpecies[goal - 1], speciesPresent, speciesCount);
    case 2:
    case 3:
      return present(kBiggestFishSpecies[goal - 1], speciesPresent, speciesCount);
    case kWagerTypeCasting:
      return true;
    case 5:
      return groupPresent(goal, speciesPresent, speciesCount);
    default:
      return false;
  }
}

bool npcWagerSpeciesCounts(int32_t type, int32_t goal, int32_t species) {
  if (goal < 1 || goal > npcWagerGoalCount(type)) return false;
  switch (type) {
    case 5:
      return present(species, kSpeciesGroups[goal - 1], 4);
    case kWagerTypeCasting:
      return false;
    default:
      // The goal allowed on a lake of that one species.
      return npcWagerGoalAllowed(type, goal, &species, 1);
  }
}

bool isWagerEventUsable(const CEventBase* event) {
  if (event == nullptr) return false;
  if (event->getState() > CEventBase::kConstantFalse) return true;
  return event->getState() == CEventBase::kUnresolved && event->getFunctionName()[0] != '\0';
}

void onWagerAnswer(int32_t result) {
  CGame* game = getGame();
  if (game == nullptr) return;
  if (result == 1) {
    game->setCastingAllowed(false);
    CEventCommand* event = g_npcWagerType == kWagerTypeCasting ? game->spotCasting : game->spotChallenge;
    if (event != nullptr) event->invoke(nullptr);
    return;
  }
  game->setCastingAllowed(true);
  game->setChallengeType(0);
  game->setChallengeGoal(0);
}

void CDriveGoalState::countSpawnerSpecies() {
  if (censusDone) return;
  int32_t counts[kCensusSpecies] = {};
  CActorGroup spawners;
  const int32_t found = findActorsByWildcardGlobal(&spawners, "FishSpawner*");
  const SCareerHooks& hooks = getCareerHooks();
  for (int32_t i = 0; i < found; ++i) {
    const int32_t species = hooks.spawnerSpecies != nullptr ? hooks.spawnerSpecies(spawners.get(i)) : -1;
    if (species >= 0 && species < kCensusSpecies) ++counts[species];
  }
  speciesPresent.clear();
  for (int32_t species = 0; species < kCensusSpecies; ++species)
    if (counts[species] > 0) speciesPresent.append(species);
  censusDone = true;
}

void CDriveGoalState::updateWagerPrompt() {
  if (!(wagerTimer > 0.0f && wagerTimer < kWagerPromptTime) || !wagerOffered || wagerPromptShown) return;
  // Kind 1 (yes/no), no text, no owner window and no return focus; the
  // game pauses, Yes takes the focus and the cancel control may answer.
  SDialogFlags flags;
  flags.pauseGame = 1;
  flags.focusNo = 0;
  flags.cancelAllowed = 1;
  gameSeams().dialog->show(1, onWagerAnswer, kWagerQuestion, nullptr, flags);
  wagerPromptShown = true;
  if (CGame* game = getGame()) game->setCastingAllowed(false);
}

void CDriveGoalState::lookAtHero() {
  if (!fishingAtSpot) return;
  CCharacter* self = npc();
  if (self == nullptr || hero == nullptr) return;
  if (!lookStarted) {
    lookStarted = true;
    lookTimer = kLookTimeBase + kLookTimeSpread * randomUnit();
  }
  if (lookTimer > 0.0f) {
    CEulerAngles toward;
    deltaToOrient(toward, hero->getPosition() - self->getPosition());
    const float diff = wrapPi(self->getOrient().y - toward.y);
    self->setHeadLookAngles(kLookWeight, -diff, 0.0f);
    return;
  }
  relaxHeadLook();
  if (!heroDrivingBy(hero)) lookStarted = false;
}

void CDriveGoalState::relaxHeadLook() {
  CCharacter* self = npc();
  if (self == nullptr) return;
  // Without a posed head bone the rest pose stands in: no yaw to halve.
  CEulerAngles bone(0.0f, 0.0f, 0.0f);
  const CDeformableModelInstance* instance = self->getModelInstanceOf();
  if (instance != nullptr && self->headLookBone >= 0 && self->headLookBone < instance->getBoneCount())
    CQuaternion::toEulerAngles(bone, instance->getBoneRotation(self->headLookBone));
  self->setHeadLookAngles(1.0f, 0.5f * bone.y, 0.0f);
}

void CDriveGoalState::updateGreetings() {
  const bool driving = heroDrivingBy(hero);
  if (!greeted && arrivedAtSpot && driving) {
    CGame* game = getGame();
    if (game != nullptr && !onTutorialLake(*game)) tryOfferWager();
    if (!wagerOffered) {
      if (greetingCount >= kLeaveCount) {
        // Finishes the spot at the next fishing step: the NPC drives on.
        castsPlanned = 0;
        castsDone = 0;
        greetingCount = 0;
      } else {
        if (greetingCount < kRebukeCount) {
          say(kGreetingText, kGreetingSlot);
          if (controller != nullptr) controller->setAnimationEntry(eNpcAnimWave);
        } else {
          say(kRebukeText, kGreetingSlot);
        }
        ++greetingCount;
        greeted = true;
        lookStarted = false;
      }
    }
  }
  if (heroDistance <= kWarningDistance && !warned && arrivedAtSpot && !wagerOffered && driving) {
    say(kWarningText, kGreetingSlot);
    warned = true;
    lookStarted = false;
  }
}

bool CDriveGoalState::tryOfferWager() {
  greeted = true;
  const float roll = 1.0f + 99.0f * randomUnit();
  CGame* game = getGame();
  if (game == nullptr) return false;
  if (!isWagerEventUsable(game->spotChallenge) || !isWagerEventUsable(game->spotCasting)) return false;
  if (roll >= kWagerChanceLimit || wagerOffered || game->isChallengeStarted()) return false;
  if (game->getLevelKind() == eLevelKind_Tournament || game->getLevelKind() == eLevelKind_Invitational) return false;
  const int32_t type = iRand(1, kWagerTypeCount);
  g_npcWagerType = type;
  const int32_t alternative = npcWagerLineCount(type) > 1 ? iRand(1, 2) : 1;
  const char* line = npcWagerLine(type, alternative);
  const int32_t goal = iRand(1, npcWagerGoalCount(type));
  // No second draw: a goal the lake's fish cannot serve ends the attempt.
  if (!npcWagerGoalAllowed(type, goal, speciesPresent.data(), speciesPresent.count())) return false;
  game->setChallengeType(type);
  game->setChallengeGoal(goal);
  say(line, kWagerSlot);
  wagerTimer = kWagerOfferTime;
  wagerOffered = true;
  return true;
}
