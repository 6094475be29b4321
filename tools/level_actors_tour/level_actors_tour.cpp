// The level actors tried as a new user would.
//
//   level_actors_tour FOLDER [below]
//
// builds the game's content into FOLDER and adds "TEST.POD", searched before
// the common archive: the first level becomes the weed lake
// ("sets\WEED_LAKE.bst": its 80 weeds on the lake floor and the cloth flag above
// the water, blown by a wind actor) with a menu panel ("MenuActor") placed
// beside the flag, a red block that a render-to-texture gizmo watches and a
// screen left of the path that shows the gizmo's picture. The hero's camera
// path starts 17 feet short of the flag and creeps along the diagonal
// towards the weed patch, 4 feet above the water, or with "below" 3 feet
// under it, so one run shows the flag from above (and not the weeds) and
// the other the weeds from below. The panel takes its place and shows its
// text, "Weed lake", in the menu text font.
//
// The game reads its archives beside its executable: copy the game and its
// "data" folder into FOLDER (a link would make it look beside the link's
// target) and run it there.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "content_builder.h"
#include "tour_content.h"

int main(int argc, char** argv) {
  const bool below = argc == 3 && std::strcmp(argv[2], "below") == 0;
  if (argc < 2 || argc > 3 || (argc == 3 && !below)) {
    std::fprintf(stderr, "usage: level_actors_tour FOLDER [below]\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::filesystem::create_directories(folder);
  std::string error;
  if (!buildGameContent(folder, error)) {
    std::fprintf(stderr, "content: %s\n", error.c_str());
    return 1;
  }
  if (!level_actors_tour::writeTourArchive(folder, below, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("content and TEST.POD written to %s (camera %s the water)\n", folder.c_str(),
              below ? "below" : "above");
  return 0;
}
