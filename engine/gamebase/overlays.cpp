// Screen overlays drawn by the game base: the safe-area frame, the
// letterbox bars of cinematic mode, the brightness overlay, idle dimming and
// the actor name labels. The drawing goes through the drawing layer's
// narrow interface (overlays.h).

#include "gamebase/game_base.h"

void CGameBase::drawOverlay() {}

void CGameBase::drawLoadingOverlay() {}

void CGameBase::drawLetterbox() {}

void CGameBase::drawSafeAreaFrame() {}
