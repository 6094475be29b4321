/*
 * Builds, as text, the parts of a lake level's program that run a wager, and lists the angler's
 * actors. The setup text binds three callbacks by name, the exports tie those names to labels, and
 * the handlers under the labels set two words of level data. The step text reads and clears these
 * words, so both must be given the same level name and data offset.
 */
#include "lake_angler_content.h"

#include "lake_boat_content.h"

namespace {

// The wager's words: a fish wager (1) or the contest (2) accepted and not
// yet started; a contest cast to score.
constexpr int32_t kAccepted = 0, kCast = 4;

// The offset is in bytes: level LAKE with offset 20 gives @D"__LAKE_data"+20.
std::string word(const std::string& level, int32_t offset) {
  return "@D\"__" + level + "_data\"+" + std::to_string(offset);
}

// Fits void functions only: one that returns a value leaves it in [8] and takes its argument in
// [12].
std::string callWithInt(const char* declaration, int32_t value) {
  return "  MOV [8], #" + std::to_string(value) + "\n  CALL %N\"" + declaration + "\", z, #8\n";
}

}  // namespace

std::vector<SLevelActor> lakeAnglerActors() {
  return npcBoatAtDockActors({kTournamentNpcName, kTournamentNpcBoatName, kTournamentNpcNodeName, kTournamentNpcDockName,
                              kLakeAnglerDockZ, kTournamentNpcType, kLakeAnglerDockX});
}

std::string lakeAnglerSetup() {
  return "  MOV [8], %C\"void Wager_onChallenge()\"\n"
         "  CALL %N\"void setSpotChallengeEvent((void()))\", z, #8\n"
         "  MOV [8], %C\"void Wager_onCasting()\"\n"
         "  CALL %N\"void setSpotCastingEvent((void()))\", z, #8\n"
         "  MOV [8], %C\"void Wager_onCast()\"\n"
         "  CALL %N\"void getCastingDataEvent((void()))\", z, #8\n";
}

// Each declaration must match one bound in lakeAnglerSetup, and each label one in
// lakeAnglerHandlers.
std::string lakeAnglerExports() {
  return ".export C \"void Wager_onChallenge()\" wager_fish\n"
         ".export C \"void Wager_onCasting()\" wager_casting\n"
         ".export C \"void Wager_onCast()\" wager_cast\n";
}

// The handlers store constants, so two casts before the next step count as one.
std::string lakeAnglerHandlers(const std::string& level, int32_t dataOffset) {
  const std::string accepted = word(level, dataOffset + kAccepted);
  return "wager_fish:\n"
         "  MOV " +
         accepted +
         ", one\n"
         "  RET\n"
         "wager_casting:\n"
         "  MOV " +
         accepted +
         ", #2\n"
         "  RET\n"
         "wager_cast:\n"
         "  MOV " +
         word(level, dataOffset + kCast) +
         ", one\n"
         "  RET\n";
}

std::string lakeAnglerStep(const std::string& level, int32_t dataOffset, bool career, int32_t wagerSeconds) {
  const std::string accepted = word(level, dataOffset + kAccepted);
  const std::string cast = word(level, dataOffset + kCast);
  const std::string cash = std::to_string(kLakeWagerCash);
  // Off a career lake this is 0, so a win and a loss both change reputation by 0.
  const std::string reputation = std::to_string(career ? kLakeWagerReputation : 0);
  // [104] the cash the result changes, [108] the reputation.
  std::string text;
  text += "  JEQI #wager_started, " + accepted + ", z\n";
  text += "  MOV " + accepted + ", z\n";
  text += callWithInt("void challengeStarted(bool)", 1) + callWithInt("void setCastingAllowed(bool)", 1) +
          callWithInt("void beginSpotWager(int)", wagerSeconds);
  text += "wager_started:\n";
  // Follows the start, so a cast marked in the same frame as the acceptance is handed on after
  // beginSpotWager.
  text += "  JEQI #wager_stepped, " + cast + ", z\n";
  text += "  MOV " + cast + ", z\n";
  text += "  CALL %N\"void spotWagerCast()\", z, #-1\n";
  // The result is kept in [100] because later calls reuse [8]. 2 is a win, 3 a loss; anything
  // higher pays 0 but still closes the wager. JEQI on z, z always jumps, so a win skips the loss
  // branch. If spotWagerStake returns 10, [104] becomes 0 - 10 = -10.
  text += "wager_stepped:\n"
          "  MOV [40], @D\"@float gTimeSlice\"\n"
          "  MOV [12], [40]->0\n"
          "  CALL %N\"int stepSpotWager(float)\", z, #8\n"
          "  JLEI #wager_done, [8], one\n"
          "  MOV [100], [8]\n"
          "  MOV [104], z\n"
          "  MOV [108], z\n"
          "  JNEI #wager_lost, [100], #2\n"
          "  MOV [104], #" + cash + "\n"
          "  MOV [108], #" + reputation + "\n"
          "  JEQI #wager_paid, z, z\n"
          "wager_lost:\n"
          "  JNEI #wager_paid, [100], #3\n"
          // A loss costs the stake, as far as the player's money goes.
          "  MOV [12], #" + cash + "\n"
          "  CALL %N\"int spotWagerStake(int)\", z, #8\n"
          "  SUBI [104], z, [8]\n"
          "  SUBI [108], z, #" + reputation + "\n"
          "wager_paid:\n"
          "  ITOF [8], [104]\n"
          "  CALL %N\"void addCash(float)\", z, #8\n"
          "  MOV [8], [108]\n"
          "  CALL %N\"void influencePlayerReputationBy(int)\", z, #8\n"
          "  MOV [8], [104]\n"
          "  MOV [12], [108]\n"
          "  CALL %N\"void tellSpotWagerResult(int,int)\", z, #8\n";
  // Must stay ahead of wager_done, or the challenge would be cleared on every frame.
  text += callWithInt("void challengeStarted(bool)", 0) + callWithInt("void resetChallengeType(int)", 0) +
          callWithInt("void setCastingAllowed(bool)", 1);
  text += "  CALL %N\"void setNeedToSave()\", z, #-1\n"
          "wager_done:\n";
  return text;
}
