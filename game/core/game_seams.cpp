#include "core/game_seams.h"

namespace {

IModalDialogSeam g_noDialog;
IInGameMenuSeam g_noInGameMenu;
ILiveWellSeam g_noLiveWell;
IRaceMiniMapSeam g_noRaceMiniMap;
IMenuCharacterSeam g_noMenuCharacter;
IHeroAnglerSeam g_noHeroAngler;
ICharacterWalkSeam g_noCharacterWalk;

SGameSeams g_seams = {&g_noDialog,        &g_noInGameMenu, &g_noLiveWell,    &g_noRaceMiniMap,
                      &g_noMenuCharacter, &g_noHeroAngler, &g_noCharacterWalk};

template <typename T>
T* orNull(T* given, T* fallback) {
  return given != nullptr ? given : fallback;
}

}  // namespace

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

SGameSeams standInGameSeams() {
  return {&g_noDialog,        &g_noInGameMenu, &g_noLiveWell,    &g_noRaceMiniMap,
          &g_noMenuCharacter, &g_noHeroAngler, &g_noCharacterWalk};
}
