#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/game_main.h"
#include "core/seam_check.h"
#include "game_registrations.h"
#include "hud/menu_manager.h"
#include "platform/entry.h"

// The game's one game object: constructed before the entry runs, destroyed
// after it returns.
static CGame s_game;

int main(int argc, char** argv) {
  installGameRegistrations();
  // "-seams" lists the seams this program holds, one a line, as the game's
  // registrations leave them (before its start-up, which fills the rest),
  // and ends: no window, no settings, no file of the user's. The running
  // game checks at its start-up that every required seam is filled.
  if (argc > 1 && std::strcmp(argv[1], "-seams") == 0) {
    std::fputs(describeGameSeams().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // The menu manager marked the storage device unchosen before main; naming
  // it here keeps it in the program (nothing is open, so close does nothing).
  gMenuManager->close();
#ifdef VELLICOR_FRAME_STATS_ON
  // The meters trial: the developer toggle "Render performance meters" set
  // from the first frame, as a developer would set it from the menu.
  gShowFrameStats = true;
#endif
  return winMain(argc, argv, gameMain);
}
