// The script class CStatistics and its global "@CStatistics gStats". Each
// method first checks its object: a null one reports
// "CStatistics::<method> - called on NULL object" to the running script.

#include "core/statistics.h"
#include "script/script_vm.h"

namespace {

// Class declaration, global and pointer reads share this one size, so all three follow when
// CStatistics changes.
constexpr int32_t kStatisticsSize = static_cast<int32_t>(sizeof(CStatistics));

// The object of a method call whose reference sits at `offset` of the block.
CStatistics* objectAt(CMirtoArgs& args, int32_t offset, const char* method) {
  auto* statistics = static_cast<CStatistics*>(args.getPointer(offset, kStatisticsSize));
  // The null still goes back to the caller, whose if then skips the call; a method with a result
  // leaves its result slot unwritten.
  if (statistics == nullptr) setNullObjectError("CStatistics", method);
  return statistics;
}

void addTournamentEntered(CMirtoArgs& args) {
  if (CStatistics* s = objectAt(args, 0, "AddTournamentEntered")) s->addTournamentEntered(args.getInt(4));
}

void addTournamentWon(CMirtoArgs& args) {
  if (CStatistics* s = objectAt(args, 0, "AddTournamentWon")) s->addTournamentWon(args.getInt(4), args.getInt(8));
}

// Offsets are bytes, four to a word. A method with a result has its slot at 0, which moves the
// object to 4 and the first argument to 8; a void method has its object at 0.
void getTournamentWon(CMirtoArgs& args) {
  if (CStatistics* s = objectAt(args, 4, "getTournamentWon")) args.setBool(0, s->getTournamentWon(args.getInt(8)));
}

void easterEggFound(CMirtoArgs& args) {
  if (CStatistics* s = objectAt(args, 4, "EasterEggFound")) args.setInt(0, s->easterEggFound(args.getInt(8)));
}

void saveCastingChallengeScore(CMirtoArgs& args) {
  // maxStat keeps the best score: 40 followed by 30 leaves 40.
  if (CStatistics* s = objectAt(args, 0, "SaveCastingChallengeScore")) s->maxStat(kStatCastingScore, args.getInt(4));
}

void saveBoatRaceScore(CMirtoArgs& args) {
  if (CStatistics* s = objectAt(args, 0, "SaveBoatRaceScore")) s->maxFloatStat(8, args.getFloat(4));
}

void explorationFound(CMirtoArgs& args) {
  if (CStatistics* s = objectAt(args, 0, "ExplorationFound")) s->explorationFound(args.getInt(4), args.getInt(8));
}

void hasExplorationBeenFound(CMirtoArgs& args) {
  if (CStatistics* s = objectAt(args, 4, "HasExplorationBeenFound")) {
    args.setBool(0, s->hasExplorationBeenFound(args.getInt(8), args.getInt(12)));
  }
}

}  // namespace

void registerStatisticsScriptTypes() {
  // Comes first because the natives and the global below name this class.
  MirtoVirtualMachine::declareClass("CStatistics", nullptr, kStatisticsSize);
  const struct {
    const char* declaration;
    MirtoNativeFunction function;
  } kMethods[] = {
      {"void AddTournamentEntered(int LakeID)", addTournamentEntered},
      {"void AddTournamentWon(int LakeID, int rewardID)", addTournamentWon},
      {"bool getTournamentWon(int LakeID)", getTournamentWon},
      {"int EasterEggFound(int LakeID)", easterEggFound},
      {"void SaveCastingChallengeScore(int nScore)", saveCastingChallengeScore},
      {"void SaveBoatRaceScore(float fTime)", saveBoatRaceScore},
      {"void ExplorationFound(int LakeID, int LocationID)", explorationFound},
      {"bool HasExplorationBeenFound(int LakeID, int LocationID)", hasExplorationBeenFound},
  };
  for (const auto& method : kMethods) {
    // The declaration and its wrapper must agree: giving a void method a result would shift each
    // offset the wrapper reads by 4.
    MirtoVirtualMachine::declareNative("CStatistics", method.declaration, method.function);
  }
  // An object set before registration is kept, which lets a caller register its own; the static
  // one only fills a null.
  if (gStatistics == nullptr) gStatistics = &getStaticStatistics();
  MirtoVirtualMachine::declareGlobal("@CStatistics gStats", gStatistics, kStatisticsSize, nullptr, nullptr);
}
