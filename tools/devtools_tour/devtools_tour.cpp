// The developer tools tried as a new user would.
//
//   devtools_tour               in a scratch folder: writes "data\tweak.txt"
//                               (with a bad line), reads it into a few saved
//                               variables, writes "tweak.txt", prints both
//                               files and the variable dump, then walks the
//                               developer menu over three actors: enter, pin,
//                               back, and a ".dvm" menu.
//   devtools_tour shot FOLDER   builds the game's content into FOLDER and adds
//                               "TEST.POD": the first level again (through
//                               the level writer) with a script that queues a
//                               sphere, a line and a 3D text through
//                               editorTools every second. The game reads
//                               its archives beside its executable: link
//                               (ln) the game into FOLDER, add its "data"
//                               folder and run it there for a screenshot.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/pod_test_writer.h"
#include "content_builder.h"
#include "dvm_writer.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "level_writer.h"
#include "script/script_assembler.h"
#include "script/script_vm.h"
#include "devmenu/developer_menu.h"
#include "services/engine_services.h"
#include "tools/var_table.h"

namespace {

std::string readFile(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  fclose(file);
  return bytes;
}

/// CR LF shown as they are stored.
void printFile(const char* title, const std::string& bytes) {
  std::printf("---- %s (%zu bytes)\n", title, bytes.size());
  for (char c : bytes) {
    if (c == '\r')
      std::fputs("\\r", stdout);
    else
      std::fputc(c, stdout);
  }
}

void printTree(const CDevMenuNode* node, int32_t depth) {
  for (; node != nullptr; node = node->next) {
    std::printf("%*s%s%s%s\n", depth * 2, "", node->name, node->selected ? "  [selected]" : "",
                node->expanded ? "  (open)" : "");
    printTree(node->firstChild, depth + 1);
  }
}

void printMenus(const char* step) {
  char path[256];
  gDevMenuSet->getPath(path, sizeof path);
  std::printf("---- menu after %s (path \"%s\", %d pinned, %d nodes in use)\n", step, path, gDevMenuSet->runtimeCount,
              getDevMenuNodesInUse());
  printTree(gDevMenuSet->firstMenu, 1);
}

class CTourGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

int32_t g_speeds[3] = {4, 6, 8};

int runTour() {
  char folder[] = "/tmp/devtools_tour.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  std::printf("working folder %s\n", folder);

  // The variables a game would register at start-up.
  float distance = 10.0f, pitch = 0.3f, exposure = 1.0f;
  int32_t quality = 2;
  bool grain = false;
  gVarTable.addSavedFloat("Camera", "Standard Distance", &distance, 0.0f, 100.0f, 0.5f);
  gVarTable.addSavedFloat("Camera", "Standard Pitch", &pitch, -1.0f, 1.0f, 0.05f);
  gVarTable.addSavedInt("Rendering", "Quality", &quality, 0, 3, 1);
  gVarTable.addSavedBool("PostProcessFx", "Film grain", &grain);
  gVarTable.addFloat("PostProcessFx", "exposure", &exposure, 0.0f, 10.0f, 0.025f);

  // "data\tweak.txt" as a tuning session left it, by the table's own writer,
  // then a hand-made bad line and an unsaved variable named.
  {
    CVarTable session;
    float d = 14.5f, p = -0.25f;
    int32_t q = 3;
    bool g = true;
    session.addSavedFloat("Camera", "Standard Distance", &d, 0, 100, 1);
    session.addSavedFloat("Camera", "Standard Pitch", &p, -1, 1, 1);
    session.addSavedInt("Rendering", "Quality", &q, 0, 3, 1);
    session.addSavedBool("PostProcessFx", "Film grain", &g);
    COutStreamMemory out;
    session.writeTweaks(&out, false);
    std::string text(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
    text += "this line has no equals sign\nexposure=9\n";
    std::filesystem::create_directories("data");
    FILE* file = fopen("data/tweak.txt", "wb");
    if (file == nullptr) return 1;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
    invalidateDiskPathCache();
  }
  printFile("data\\tweak.txt", readFile("data/tweak.txt"));
  gVarTable.loadTweakFile();
  std::printf("---- after loadTweakFile: distance %g, pitch %g, quality %d, grain %s, exposure %g (not saved)\n",
              static_cast<double>(distance), static_cast<double>(pitch), quality, grain ? "on" : "off",
              static_cast<double>(exposure));
  gVarTable.increment("Camera", "Standard Distance", 2.0f);
  if (!gVarTable.saveTweakFile(false)) return 1;
  printFile("tweak.txt (written after one step of +2 x 0.5)", readFile("tweak.txt"));
  COutStreamMemory dump;
  gVarTable.dump(&dump);
  printFile("dump", std::string(reinterpret_cast<const char*>(dump.getData()), static_cast<size_t>(dump.getLength())));

  // The developer menu over three actors, each offering its "Speed".
  static CTourGame game;
  const char* names[3] = {"Boat_1", "buoy", "Dock"};
  for (const char* name : names) {
    auto* actor = new CActor();
    actor->setName(name);
    actor->setEnabled(true);
    game.registerActor(actor);
  }
  setDevMenuActorNodes([](CActorBase* actor, CDevMenuNode* node) {
    const char* name = actor->getName();
    const int32_t index = name[0] == 'B' ? 0 : (name[0] == 'b' ? 1 : 2);
    CDevMenuNode::addIntNode(node, "Speed", &g_speeds[index], 0, 10, 1);
  });
  SDvmFile dvm;
  dvm.paths = {"Actors\\Dock\\Speed", "Actors\\Nobody", "ActorTypes"};
  std::string error;
  if (!writeDvmFile("Harbour.dvm", dvm, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  invalidateDiskPathCache();
  printFile("Harbour.dvm", readFile("Harbour.dvm"));

  gDevMenuSet->buildMenus();
  printMenus("buildMenus");
  CDevMenuNode* menu = gDevMenuSet->findMenu("Default");
  gDevMenuSet->enter(menu);
  CDevMenuNode* actors = menu->findChild("Actors");
  gDevMenuSet->enter(actors);
  printMenus("enter Default, enter Actors");
  CDevMenuNode* boat = actors->findChild("boat_1");
  gDevMenuSet->enter(boat);
  gDevMenuSet->toggleSelected(boat->findChild("Speed"));
  printMenus("enter Boat_1, pin Speed");
  gDevMenuSet->back();
  printMenus("back");
  gDevMenuSet->back();
  gDevMenuSet->back();
  printMenus("back, back");
  CDevMenuNode* harbour = gDevMenuSet->findMenu("Harbour");
  gDevMenuSet->enter(harbour);
  printMenus("enter the .dvm menu Harbour (one of its three paths names nobody)");
  gDevMenuSet->reset();
  std::filesystem::remove_all(folder);
  return 0;
}

// The level's program: every 30 updates (a second at the game's 30 steps a
// second) it queues a sphere, a line and a 3D text lasting 60 updates.
std::string shotProgram() {
  String sphere, line, text;
  int32_t size = 0;
  MirtoVirtualMachine::makeNativeSignature(
      "CEditorTools",
      "void queueSphere(Vector point, float radius, String name, int howManyFrames = 60, int a = 255, int b = 255, "
      "int r = 255, int g = 255)",
      sphere, size);
  MirtoVirtualMachine::makeNativeSignature(
      "CEditorTools",
      "void queueLine(Vector point1, Vector point2, String name, int howManyFrames = 60, int a = 255, int b = 255, "
      "int r = 255, int g = 255)",
      line, size);
  MirtoVirtualMachine::makeNativeSignature(
      "CEditorTools",
      "void queueText3D(String text, Vector worldPosition, String name, int howManyFrames = 60, int a = 255, "
      "int b = 255, int r = 255, int g = 255)",
      text, size);
  std::string source = R"asm(
.data 64
; each .string is one 4-byte String: the texts sit at +0, +4, +8 and +12
.string "ball"
.string "beam"
.string "label"
.string "queued by the level script"
.export C "void __MAINMENU_OUTDOOR_init()" init
.export C "void setupLevel()" setup
.export C "void main()" main
init:
  RET
setup:
  RET
main:
loop:
  MOV [12], %D"CEditorTools editorTools"
  MOV [16], %-4.0
  MOV [20], %8.0
  MOV [24], %40.0
  MOV [28], %3.0
  MOVS [32], @D"__MAINMENU_OUTDOOR_data"+0
  MOV [36], #60
  MOV [40], #255
  MOV [44], #40
  MOV [48], #255
  MOV [52], #160
  CALL SPHERE, z, #12
  MOV [12], %D"CEditorTools editorTools"
  MOV [16], %-12.0
  MOV [20], %4.0
  MOV [24], %35.0
  MOV [28], %12.0
  MOV [32], %12.0
  MOV [36], %45.0
  MOVS [40], @D"__MAINMENU_OUTDOOR_data"+4
  MOV [44], #60
  MOV [48], #255
  MOV [52], #0
  MOV [56], #255
  MOV [60], #255
  CALL LINE, z, #12
  MOV [12], %D"CEditorTools editorTools"
  MOVS [16], @D"__MAINMENU_OUTDOOR_data"+12
  MOV [20], %2.0
  MOV [24], %12.0
  MOV [28], %40.0
  MOVS [32], @D"__MAINMENU_OUTDOOR_data"+8
  MOV [36], #60
  MOV [40], #255
  MOV [44], #255
  MOV [48], #255
  MOV [52], #255
  CALL TEXT, z, #12
  MOV @D"__MAINMENU_OUTDOOR_data"+56, #30
wait:
  CALL %N"void idle()", z, #-1
  SUBI @D"__MAINMENU_OUTDOOR_data"+56, @D"__MAINMENU_OUTDOOR_data"+56, one
  JNEI #wait, @D"__MAINMENU_OUTDOOR_data"+56, z
  JEQI #loop, z, z
  RET
)asm";
  auto put = [&](const char* key, const String& signature) {
    source.replace(source.find(key), strlen(key), std::string("%N\"") + signature.c_str() + "\"");
  };
  put("SPHERE", sphere);
  put("LINE", line);
  put("TEXT", text);
  return source;
}

int buildShot(const std::string& folder) {
  std::string error;
  std::filesystem::create_directories(folder);
  if (!buildGameContent(folder, error)) {
    std::fprintf(stderr, "content: %s\n", error.c_str());
    return 1;
  }
  // The first level again, so the game starts in it: the camera path the
  // content builder gives it, now with the script above.
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  level.actors = {{"MenuCamera", "CCameraPathActor", {{"pos", "0, 10, 0"}}}};
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].position[1] = 10.0f;
  keys[1].keyName = "K1";
  keys[1].position[0] = 100.0f;
  keys[1].position[1] = 10.0f;
  keys[1].duration = 1000.0f;
  level.splineKeys = {{"MenuCamera", keys}};
  level.heroes = {"MenuCamera"};
  std::string program;
  std::string problem;
  if (!CMirtoAssembler::assemble(shotProgram(), program, problem)) {
    std::fprintf(stderr, "program: %s\n", problem.c_str());
    return 1;
  }
  CPodTestWriter test(3);
  test.text1 = "Developer tools fixture";
  test.priority = 10;  // searched before the common archive
  test.addFile("world\\MAINMENU_OUTDOOR.lvl", levelText(level));
  test.addFile("world\\MAINMENU_OUTDOOR.mirto", program);
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  if (!test.writeFile(base + "TEST.POD")) {
    std::fprintf(stderr, "can't write %sTEST.POD\n", base.c_str());
    return 1;
  }
  std::printf("content and TEST.POD written to %s\n", folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  installEngineServices();
  if (argc == 3 && std::string(argv[1]) == "shot") return buildShot(argv[2]);
  if (argc != 1) {
    std::fprintf(stderr, "usage: devtools_tour [shot FOLDER]\n");
    return 2;
  }
  return runTour();
}
