/*
 * Keeps one table of seam pointers that starts on the do-nothing objects, so callers can use a
 * member without a null check. setGameSeams rewrites the table, and the registrations compare its
 * pointers with those objects to tell whether a seam was installed.
 */
#include "core/game_seams.h"

#include "base/core/seam_registry.h"

namespace {

CDoNothingModalDialog g_noDialog;
CDoNothingInGameMenu g_noInGameMenu;
CDoNothingLiveWell g_noLiveWell;
CDoNothingRaceMiniMap g_noRaceMiniMap;
CDoNothingMenuCharacter g_noMenuCharacter;
CDoNothingHeroAngler g_noHeroAngler;
CDoNothingCharacterWalk g_noCharacterWalk;

// Filled by position: the order must match the members of SGameSeams.
SGameSeams g_seams = {&g_noDialog,        &g_noInGameMenu, &g_noLiveWell,    &g_noRaceMiniMap,
                      &g_noMenuCharacter, &g_noHeroAngler, &g_noCharacterWalk};

template <typename T, typename DoNothing>
T* orNull(T* given, DoNothing* fallback) {
  return given != nullptr ? given : fallback;
}

}  // namespace

// Replaces the whole table: passing only a dialog puts the other six seams back to their defaults.
// To change one, start from a copy of gameSeams().
void setGameSeams(const SGameSeams& seams) {
  g_seams.dialog = orNull(seams.dialog, &g_noDialog);
  g_seams.inGameMenu = orNull(seams.inGameMenu, &g_noInGameMenu);
  g_seams.liveWell = orNull(seams.liveWell, &g_noLiveWell);
  g_seams.raceMiniMap = orNull(seams.raceMiniMap, &g_noRaceMiniMap);
  g_seams.menuCharacter = orNull(seams.menuCharacter, &g_noMenuCharacter);
  g_seams.heroAngler = orNull(seams.heroAngler, &g_noHeroAngler);
  g_seams.characterWalk = orNull(seams.characterWalk, &g_noCharacterWalk);
}

const SGameSeams& gameSeams() { return g_seams; }

// The test reads g_seams when it is called, so it follows later installs and resets.
const CSeamRegistration kDialogSeam("the modal dialog", [] { return g_seams.dialog != &g_noDialog; });
const CSeamRegistration kInGameMenuSeam("the in-game menu", [] { return g_seams.inGameMenu != &g_noInGameMenu; });
const CSeamRegistration kLiveWellSeam("the live well", [] { return g_seams.liveWell != &g_noLiveWell; });
const CSeamRegistration kRaceMiniMapSeam("the race mini-map", [] { return g_seams.raceMiniMap != &g_noRaceMiniMap; });
const CSeamRegistration kMenuCharacterSeam("the menu character",
                                           [] { return g_seams.menuCharacter != &g_noMenuCharacter; });
const CSeamRegistration kHeroAnglerSeam("the hero angler", [] { return g_seams.heroAngler != &g_noHeroAngler; });
const CSeamRegistration kCharacterWalkSeam("the characters' walks",
                                           [] { return g_seams.characterWalk != &g_noCharacterWalk; });

// Built afresh from the defaults, whatever is installed, so a member equal to its counterpart in
// gameSeams() marks a seam nobody has set.
SGameSeams standInGameSeams() {
  return {&g_noDialog,        &g_noInGameMenu, &g_noLiveWell,    &g_noRaceMiniMap,
          &g_noMenuCharacter, &g_noHeroAngler, &g_noCharacterWalk};
}
