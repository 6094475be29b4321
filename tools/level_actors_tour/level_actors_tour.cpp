// The level actors tried as a new user would.
//
//   level_actors_tour FOLDER [below]
//
// builds the game's content into FOLDER and adds "TEST.POD", searched before
// the common archive: the first level becomes the weed lake ("sets\
// WEED_LAKE.bst": its 80 weeds on the lake floor and the cloth flag above
// the water, blown by a wind actor) with a menu panel ("MenuActor") placed
// beside the flag. The hero's camera path starts 17 feet short of the flag
// and creeps along the diagonal towards the weed patch, 4 feet above the
// water, or with "below" 3 feet under it, so one run shows the flag from
// above (and not the weeds) and the other the weeds from below. The panel
// takes its place and shows its text, "Weed lake", in the menu text font.
//
// The game reads its archives beside its executable: copy the game and its
// "data" folder into FOLDER (a link would make it look beside the link's
// target) and run it there.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/pod_test_writer.h"
#include "content_builder.h"
#include "level_writer.h"
#include "model_writer/weed_model.h"
#include "script/script_assembler.h"

namespace {

// The level's program: set-up puts the main view on the camera path
// (gMainView.setCameraPathActor(LakeCamera, 0, 0, 0)); main idles while the
// level runs.
const char* kProgram = R"asm(
.export C "void __MAINMENU_OUTDOOR_init()" init
.export C "void setupLevel()" setup
.export C "void main()" main
init:
  RET
setup:
  MOV [8], @D"@CGameView gMainView"
  MOV [12], %D"CCameraPathActor LakeCamera"
  MOV [16], z
  MOV [20], z
  MOV [24], z
  CALL %N"void CGameView::setCameraPathActor{@CGameView}(@CCameraPathActor,float,float,int)", z, #8
  RET
main:
loop:
  CALL %N"void idle()", z, #-1
  JEQI #loop, z, z
  RET
)asm";

std::string lakeLevel(float cameraHeight) {
  const std::string height = std::to_string(cameraHeight);
  SLevelDescription level;
  level.setName = "WEED_LAKE";
  level.actors = {
      {"LakeCamera", "CCameraPathActor", {{"pos", "98, " + height + ", 98"}}},
      // A steady breeze across the path for the flag to wave in.
      {"Breeze", "CWindActor", {{"pos", "100, 0, 100"}, {"heading", "90"}, {"magMax", "12"}, {"magMin", "6"}}},
      {"Weeds",
       "CGrass",
       {{"pos", "128, 0, 128"},
        {"size", "40, 10, 40"},
        {"pieceCount", "80"},
        {"modelInstance", model_writer::kHydrillaName}}},
      {"Flag",
       "CBoneSimActorBase",
       {{"pos", "110, 6, 110"}, {"modelInstance", "flag"}, {"hasClothSim", "1"}, {"hasSoftBodySim", "0"}}},
      {"Panel",
       "MenuActor",
       {{"pos", "112, 5, 116"},
        {"CpyState0", "1"},
        {"State", "0"},
        {"MenuText", "Weed lake"},
        {"TextScale", "1"}}},
  };
  // Slowly along the diagonal past the flag and the panel into the patch,
  // looking ahead. Key positions are offsets from the path actor's place.
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].duration = 600.0f;  // seconds from this key to the next
  keys[1].keyName = "K1";
  keys[1].position[0] = 40.0f;
  keys[1].position[2] = 40.0f;
  // Facing along the diagonal (heading 45 degrees), a little downwards.
  for (SLevelSplineKey& key : keys) {
    key.orient[0] = 0.15f;
    key.orient[1] = 0.7853982f;
  }
  level.splineKeys = {{"LakeCamera", keys}};
  level.heroes = {"LakeCamera"};
  return levelText(level);
}

}  // namespace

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
  std::string program;
  std::string problem;
  if (!CMirtoAssembler::assemble(kProgram, program, problem)) {
    std::fprintf(stderr, "program: %s\n", problem.c_str());
    return 1;
  }
  CPodTestWriter test(3);
  test.text1 = "Level actors fixture";
  test.priority = 10;  // searched before the common archive
  test.addFile("world\\MAINMENU_OUTDOOR.lvl", lakeLevel(below ? -3.0f : 4.0f));
  test.addFile("world\\MAINMENU_OUTDOOR.mirto", program);
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  if (!test.writeFile(base + "TEST.POD")) {
    std::fprintf(stderr, "can't write %sTEST.POD\n", base.c_str());
    return 1;
  }
  std::printf("content and TEST.POD written to %s (camera %s the water)\n", folder.c_str(),
              below ? "below" : "above");
  return 0;
}
