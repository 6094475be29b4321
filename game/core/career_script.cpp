// The career and tournament script functions. Each reads its parameters from
// the 32-bit argument frame (a value-returning function's result first).

#include "core/career.h"

#include "base/core/engine_string.h"
#include "base/core/qx_array.h"
#include "actors/actor_script.h"
#include "core/tournament_manager.h"
#include "script/script_vm.h"

namespace {

void setupBoatRace(CMirtoArgs&) {
  if (getCareerHooks().showRaceMiniMap != nullptr) getCareerHooks().showRaceMiniMap(0.5f);
}

// Offsets are in bytes, four to a parameter: buoyA at 0, buoyB at 4. The order is passed on
// unchanged.
void markRaceGate(CMirtoArgs& args) {
  if (getCareerHooks().markRaceGate == nullptr) return;
  getCareerHooks().markRaceGate(getActorFromScriptRef(args.getRaw(0)), getActorFromScriptRef(args.getRaw(4)));
}

void beginTournament(CMirtoArgs& args) {
  // A StringList is one QXArray of String in script memory.
  const auto* list = static_cast<const QXArray<String>*>(
      args.getPointer(0, static_cast<int32_t>(sizeof(QXArray<String>))));
  // A null list returns before the hook is called, so the allowed classes stay as they were
  // instead of being emptied.
  if (list == nullptr || getCareerHooks().setAllowedFishClasses == nullptr) return;
  // Collects pointers into the script's own strings without copying the text. They and this array
  // serve only for the duration of the call, so the hook must copy the names it wants to keep.
  QXArray<const char*> names;
  for (const String& name : *list) names.add(name.c_str());
  getCareerHooks().setAllowedFishClasses(names.data(), names.count());
}

// The Native suffix is needed: a wrapper named endTournament in this namespace would hide the
// function of that name from career.h, and the call inside it would no longer compile.
void endTournamentNative(CMirtoArgs&) { endTournament(); }
void calcStandings(CMirtoArgs&) { CTournamentManager::instance().calcStandings(); }
void displayStandingsNative(CMirtoArgs&) { displayStandings(); }
void getStandingsResult(CMirtoArgs& args) { args.setInt(0, CTournamentManager::instance().getStandingsResult()); }
void resetStandings(CMirtoArgs&) { CTournamentManager::instance().resetStandings(); }
void unlockLevelNative(CMirtoArgs& args) { unlockLevel(args.getInt(0)); }
void unlockTournamentNative(CMirtoArgs& args) { unlockTournament(args.getInt(0)); }
void unlockInvitationalNative(CMirtoArgs& args) { unlockInvitational(args.getInt(0)); }
void lockInvitationalNative(CMirtoArgs& args) { lockInvitational(args.getInt(0)); }
void setPenaltySeconds(CMirtoArgs& args) { CTournamentManager::instance().penaltySeconds = args.getInt(0); }
void influenceNative(CMirtoArgs& args) { influencePlayerReputationBy(args.getInt(0)); }
// The result goes to offset 0, the slot that holds the first parameter in functions returning
// nothing.
void getReputationNative(CMirtoArgs& args) { args.setInt(0, getPlayerReputation()); }

}  // namespace

// Ties each script declaration to its wrapper. The wrappers read fixed byte offsets, so changing a
// declaration's parameters or return type means changing the offsets in its wrapper as well.
void registerCareerNatives() {
  const struct {
    const char* declaration;
    MirtoNativeFunction function;
  } kNatives[] = {
      {"void setupBoatRace()", setupBoatRace},
      {"void beginTournament(@StringList allowableFishClasses)", beginTournament},
      {"void endTournament()", endTournamentNative},
      {"void calcStandings()", calcStandings},
      {"void displayStandings()", displayStandingsNative},
      {"int getStandingsResult()", getStandingsResult},
      {"void resetStandings()", resetStandings},
      {"void unlockLevel(int levelindex)", unlockLevelNative},
      {"void unlockTournament(int levelindex)", unlockTournamentNative},
      {"void unlockInvitational(int levelindex)", unlockInvitationalNative},
      {"void lockInvitational(int levelindex)", lockInvitationalNative},
      {"void setPenaltySeconds(int nSeconds)", setPenaltySeconds},
      {"void influencePlayerReputationBy(int amount)", influenceNative},
      {"int getPlayerReputation()", getReputationNative},
      {"void markRaceGate(@CActor buoyA, @CActor buoyB)", markRaceGate},
  };
  // kNatives ends with this function, but the declarations are string literals and the wrappers
  // plain functions, so the pointers handed over remain valid.
  for (const auto& native : kNatives) MirtoVirtualMachine::declareNative(nullptr, native.declaration, native.function);
}
