#include "front_end_content.h"

#include <cctype>
#include <cstdint>

#include "npc_lake_content.h"
#include "render_fixtures/texture_writer.h"

namespace {

const char* const kCredits[] = {
    "Vellicor",
    "",
    "A bass fishing game",
    "",
    "Game design and programming",
    "The Vellicor team",
    "",
    "Lakes, boats and tackle",
    "Built by the content builder from its own tables",
    "",
    "Fish behaviour",
    "Schools, territories and strikes by the fish AI",
    "",
    "This line is longer than the roll shows, so the last of its words never reach the screen at all",
    "",
    "Thank you for playing",
};

}  // namespace

std::vector<std::string> creditsLines() { return {std::begin(kCredits), std::end(kCredits)}; }

std::string creditsText() {
  std::string text;
  for (const char* line : kCredits) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<SMenuTexture> lakePictures() {
  const char* const kNames[] = {"amistad360", "champlain360", "fork360",      "guntersville360", "oneida360",
                                "ouachita360", "pickwick360", "tablerock360", "toho360",         "wylie360"};
  std::vector<SMenuTexture> pictures;
  uint32_t colour = 0xFF2060A0u;
  for (const char* name : kNames) {
    pictures.push_back({std::string("ui\\") + name + ".tga", std::string("art\\ui\\") + name + ".tex", colour});
    colour += 0x00140C08u;
  }
  return pictures;
}

SMenuTexture levelSelectFrame() { return {"ui\\kwd_levelSelect.tga", "art\\ui\\kwd_levelSelect.tex", 0xFFC8B078u}; }

std::vector<uint8_t> levelSelectFrameFile() {
  const SMenuTexture frame = levelSelectFrame();
  std::vector<uint8_t> texels;
  for (int32_t y = 0; y < kMenuTextureSide; ++y) {
    for (int32_t x = 0; x < kMenuTextureSide; ++x) {
      // The picture (0.57 by 0.28 of the item, centred) shows through.
      const bool window = x >= 13 && x < 51 && y >= 22 && y < 42;
      uint32_t argb = window ? 0x00000000u : frame.colour;
      if (x < kMenuTextureMark / 2 && y < kMenuTextureMark / 2) argb = 0xFFFFFFFFu;
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = kMenuTextureSide;
  header.height = kMenuTextureSide;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

namespace {

std::string at(float x) { return menuPointAt(x); }

// A close-up camera path of exactly two keys toward a pedestal.
void addCloseUp(SLevelDescription& level, const std::string& name, float x) {
  level.actors.push_back({name, "CCameraPathActor", {{"pos", at(x)}}});
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].duration = 1.0f;
  keys[1].keyName = "K1";
  keys[1].position[2] = 6.0f;
  level.splineKeys.push_back({name, keys});
}

void addNode(SLevelDescription& level, const std::string& name, float x, const std::string& peerPath,
             const std::string& parentPath) {
  const std::string point = name + "Point";
  level.actors.push_back({point, "CMenuCameraPoint", {{"pos", at(x)}}});
  SLevelActor node{name,
                   "CMenuStation_TrophyRoomNode",
                   {{"hCameraPoint", point}, {"leftPeer", peerPath}, {"rightPeer", peerPath}, {"parentMenu", parentPath}}};
  const char* const fish[2] = {"CLMBass", "CSMBass"};
  for (int32_t i = 0; i < 2; ++i) {
    const std::string closeUp = name + "CloseUp" + std::to_string(i + 1);
    const std::string pedestal = name + "Pedestal" + std::to_string(i + 1);
    const float px = x - 4.0f + 8.0f * static_cast<float>(i);
    addCloseUp(level, closeUp, px);
    level.actors.push_back({pedestal,
                            "CTrophyProp",
                            {{"pos", std::to_string(px) + ", 0, 12"},
                             {"animalClassName", fish[i]},
                             {"legendary", i == 1 ? "1" : "0"}}});
    node.properties.push_back({"path" + std::to_string(i + 1), closeUp});
    node.properties.push_back({"trophyProp" + std::to_string(i + 1), pedestal});
  }
  level.actors.push_back(node);
}

}  // namespace

std::string menuPointAt(float x) { return std::to_string(x) + ", 5, 0"; }

void addMenuPath(SLevelDescription& level, const std::string& name, const std::string& target, float x, float toX) {
  level.actors.push_back({name, "CMenuCameraPath", {{"pos", menuPointAt(x)}, {"hTarget", target}}});
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].duration = 2.0f;
  keys[1].keyName = "K1";
  keys[1].position[0] = toX - x;
  level.splineKeys.push_back({name, keys});
}

std::string idleMenuLevelProgram(const std::string& levelName) {
  return ".data 8\n"
         ".export C \"void __" + levelName + "_init()\" init\n"
         ".export C \"void setupLevel()\" setup\n"
         ".export C \"void main()\" main\n"
         "init:\n  RET\n"
         "setup:\n  RET\n"
         "main:\n"
         "loop:\n"
         "  CALL %N\"void idle()\", z, #-1\n"
         "  JEQI #loop, z, z\n"
         "  RET\n";
}

std::string quickLevelName(const std::string& lakeFile) {
  std::string stem = lakeFile;
  if (stem.size() >= 4) {
    std::string tail = stem.substr(stem.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".lvl") stem.resize(stem.size() - 4);
  }
  return stem + "_quick";
}

SLevelDescription quickLakeLevel() {
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  // On the yard's ground (6 feet below the origin), facing the open water.
  level.actors = {{"Angler", "CAngler", {{"pos", "0, -6, 10"}}}};
  for (SLevelActor& spot : npcLakeSpotActors()) level.actors.push_back(std::move(spot));
  for (SLevelActor& spawner : npcLakeFishSpawnerActors()) level.actors.push_back(std::move(spawner));
  level.heroes = {"Angler"};
  return level;
}

std::string quickLakeProgram(const std::string& levelName) {
  std::vector<SNpcLakeSpawner> spawners = npcLakeSpawners();
  spawners.push_back(npcLakeShoreSpawner());
  std::string wake;
  for (const SNpcLakeSpawner& spawner : spawners) {
    wake += "  MOV [8], %D\"CFishSpawner " + std::string(spawner.place.name) + "\"\n";
    wake += "  CALL %N\"void CFishSpawner::enableSpawner{@CFishSpawner}()\", z, #8\n";
  }
  // bindButton(backToLevelSelect, eButtonBackSpace): the function, then 10.
  return ".data 8\n"
         ".export C \"void __" + levelName + "_init()\" init\n"
         ".export C \"void setupLevel()\" setup\n"
         ".export C \"void main()\" main\n"
         ".export C \"void backToLevelSelect()\" back\n"
         "init:\n  RET\n"
         "setup:\n" + wake +
         "  MOV [8], %C\"void backToLevelSelect()\"\n"
         "  MOV [12], #10\n"
         "  CALL %N\"void bindButton((void()),EControllerButton)\", z, #8\n"
         "  RET\n"
         "back:\n"
         "  CALL %N\"void gotoMainMenuOutDoor()\", z, #-1\n"
         "  RET\n"
         "main:\n"
         "loop:\n"
         "  CALL %N\"void idle()\", z, #-1\n"
         "  JEQI #loop, z, z\n"
         "  RET\n";
}

SLevelDescription aquariumLevel() {
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  level.actors = {
      {"hero", "CMenuHero", {{"hCameraTarget", "tank1"}}},
      {"tank1Point", "CMenuCameraPoint", {{"pos", at(0.0f)}}},
      {"tank2Point", "CMenuCameraPoint", {{"pos", at(100.0f)}}},
      {"tank1", "CMenuStation_Aquarium", {{"hCameraPoint", "tank1Point"}, {"nextMenu", "tank1ToTank2"}}},
      {"tank2", "CMenuStation_Aquarium", {{"hCameraPoint", "tank2Point"}, {"nextMenu", "tank2ToNode1"}}},
  };
  addMenuPath(level, "tank1ToTank2", "tank2", 0.0f, 100.0f);
  addMenuPath(level, "tank2ToNode1", "node1", 100.0f, 200.0f);
  addMenuPath(level, "node1ToNode2", "node2", 200.0f, 300.0f);
  addMenuPath(level, "node2ToNode1", "node1", 300.0f, 200.0f);
  addMenuPath(level, "node1ToTank1", "tank1", 200.0f, 0.0f);
  addMenuPath(level, "node2ToTank1", "tank1", 300.0f, 0.0f);
  addNode(level, "node1", 200.0f, "node1ToNode2", "node1ToTank1");
  addNode(level, "node2", 300.0f, "node2ToNode1", "node2ToTank1");
  level.heroes = {"hero"};
  return level;
}

std::string aquariumProgram() { return idleMenuLevelProgram("MAINMENU_AQUARIUM"); }
