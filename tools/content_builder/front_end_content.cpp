#include "front_end_content.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <tuple>

#include "lake_boat_content.h"
#include "lake_content.h"
#include "model_writer/model_writer.h"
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

// A dark wood brown under the card's three words: the lake's name in its
// yellow (0xFFE5BE37), the state under it in light grey ("Unlocked",
// 0xFFD5D5D5) or black ("Locked"). No one brown gives the grey and the black
// both the 4.5 to 1 of words read at a glance; this one gives it to
// "Unlocked", which every newcomer reads on the first lake's card (4.6 to
// 1), keeps the name at 3.8 and "Locked" at 3.1, above the 3 to 1 of large
// words (the card draws them over 30 pixels high).
SMenuTexture levelSelectFrame() { return {"ui\\kwd_levelSelect.tga", "art\\ui\\kwd_levelSelect.tex", 0xFF6F573Bu}; }

std::vector<uint8_t> levelSelectFrameFile() {
  const SMenuTexture frame = levelSelectFrame();
  std::vector<uint8_t> texels;
  for (int32_t y = 0; y < kMenuTextureSide; ++y) {
    for (int32_t x = 0; x < kMenuTextureSide; ++x) {
      // The picture (0.57 by 0.28 of the item, centred) shows through.
      const bool window = x >= 13 && x < 51 && y >= 22 && y < 42;
      uint32_t argb = window ? 0x00000000u : frame.colour;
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

std::string vec(float x, float y, float z) {
  return std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z);
}

// A camera path of two keys from one point to another (the path actor
// stands at the first, the keys are relative to it).
void addFlight(SLevelDescription& level, const std::string& name, const std::string& className,
               const std::string& target, const CVector& from, const CVector& to, float seconds) {
  SLevelActor path{name, className, {{"pos", vec(from.x, from.y, from.z)}}};
  if (!target.empty()) path.properties.push_back({"hTarget", target});
  level.actors.push_back(path);
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].duration = seconds;
  keys[1].keyName = "K1";
  keys[1].position[0] = to.x - from.x;
  keys[1].position[1] = to.y - from.y;
  keys[1].position[2] = to.z - from.z;
  level.splineKeys.push_back({name, keys});
}

// "node2" -> "Node2".
std::string capitalised(std::string name) {
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

CVector tankPoint(int32_t i) { return {kAquariumTankX[i], kAquariumTankCameraY, kAquariumTankCameraZ}; }
CVector nodePoint(int32_t i) { return {kTrophyNodeX[i], kTrophyNodeCameraY, kTrophyNodeCameraZ}; }

// A tank: its camera point, its station, the fish's territory over the
// tank's water and the spawner that fills it, and the tank's walls.
void addTank(SLevelDescription& level, int32_t i, const std::string& next) {
  const std::string n = std::to_string(i + 1);
  const CVector point = tankPoint(i);
  const float x = kAquariumTankX[i];
  const float z = kAquariumTankCentreZ;
  level.actors.push_back({"tank" + n + "Point", "CMenuCameraPoint", {{"pos", vec(point.x, point.y, point.z)}}});
  level.actors.push_back(
      {"tank" + n, "CMenuStation_Aquarium", {{"hCameraPoint", "tank" + n + "Point"}, {"nextMenu", next}}});
  char radius[32];
  char size[64];
  // Well inside the walls, so that it holds the tank's own water cell only.
  const float reach = 0.6f * kAquariumTankHalfWidth;
  std::snprintf(radius, sizeof radius, "%g", reach);
  std::snprintf(size, sizeof size, "%g, %g, %g", 2.0f * reach, kLakeFishWaterDepth, 2.0f * reach);
  const std::string territory = "TankTerritory" + n;
  level.actors.push_back(
      {territory, "CTerritoryNode", {{"pos", vec(x, kAquariumTankFishY, z)}, {"radius", radius}, {"size", size}}});
  level.actors.push_back({"TankSpawner" + n,
                          "CFishSpawner",
                          {{"pos", vec(x, kAquariumTankFishY, z)},
                           {"FishClass", std::to_string(kAquariumTankSpecies[i])},
                           {"m_initSpawnCount", std::to_string(kAquariumFishPerTank)},
                           {"m_hTerritoryNode", territory}}});
  // The walls keep the fish in.
  level.actors.push_back({"TankWalls" + n,
                          "CProp",
                          {{"pos", vec(x, 0.0f, z)}, {"modelInstance", kAquariumTankModel}, {"useCollisionParts", "1"}}});
}

// A close-up camera path of exactly two keys from the node's camera to
// just before a pedestal's fish.
void addCloseUp(SLevelDescription& level, const std::string& name, const CVector& from, float pedestalX) {
  const CVector to(pedestalX, kTrophyPedestalTop + kTrophyFishOffset, kTrophyPedestalZ - 5.0f);
  addFlight(level, name, "CCameraPathActor", "", from, to, 1.0f);
}

void addNode(SLevelDescription& level, int32_t i, const std::string& leftPath, const std::string& rightPath,
             const std::string& parentPath) {
  const std::string name = "node" + std::to_string(i + 1);
  const std::string point = name + "Point";
  const CVector at = nodePoint(i);
  level.actors.push_back({point, "CMenuCameraPoint", {{"pos", vec(at.x, at.y, at.z)}}});
  SLevelActor node{name,
                   "CMenuStation_TrophyRoomNode",
                   {{"hCameraPoint", point}, {"leftPeer", leftPath}, {"rightPeer", rightPath}, {"parentMenu", parentPath}}};
  // The pedestals' fish keep to the territory nearest them: one over the
  // dry ground of the node's row, which holds no water to swim off into.
  const float reach = 0.5f * kTrophyPedestalSpacing * static_cast<float>(kTrophiesPerNode);
  level.actors.push_back({name + "Territory",
                          "CTerritoryNode",
                          {{"pos", vec(at.x, kTrophyPedestalTop + kTrophyFishOffset, kTrophyPedestalZ)},
                           {"radius", std::to_string(reach)},
                           {"size", std::to_string(2.0f * reach) + ", 4, " + std::to_string(2.0f * reach)}}});
  for (int32_t k = 0; k < kTrophiesPerNode; ++k) {
    const std::string closeUp = name + "CloseUp" + std::to_string(k + 1);
    const std::string pedestal = name + "Pedestal" + std::to_string(k + 1);
    const float px = at.x + kTrophyPedestalSpacing * (static_cast<float>(k) - 0.5f * (kTrophiesPerNode - 1));
    addCloseUp(level, closeUp, at, px);
    // The stand the pedestal's fish is shown on; the trophy prop itself
    // draws nothing.
    level.actors.push_back({pedestal + "Stand",
                            "CProp",
                            {{"pos", vec(px, kTrophyPedestalTop, kTrophyPedestalZ)},
                             {"orient", "90, 0, 0"},
                             {"modelInstance", kTrophyPedestalModel}}});
    const float fishY = kTrophyPedestalTop + kTrophyFishOffset;
    level.actors.push_back({pedestal,
                            "CTrophyProp",
                            {{"pos", vec(px, fishY - kTrophyPropBelowFish, kTrophyPedestalZ)},
                             {"orient", "90, 0, 0"},
                             {"animalClassName", kTrophyPedestals[i][k].animalClass},
                             {"legendary", kTrophyPedestals[i][k].legendary ? "1" : "0"},
                             {"animalOffset", std::to_string(kTrophyPropBelowFish)}}});
    node.properties.push_back({"path" + std::to_string(k + 1), closeUp});
    node.properties.push_back({"trophyProp" + std::to_string(k + 1), pedestal});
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

SLevelDescription aquariumLevel() {
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  // The room opens on the first trophy node: the player who lands a fish
  // and picks "Trophy Room" sees it on its pedestal with its caption. Opened
  // on a tank, the room showed a murky wall with "Enter Select" and nothing
  // to select, and the mounted catches, two flights further on, were taken
  // for lost. The tanks are the node's way out (Esc), and Esc there leaves.
  level.actors = {{"hero", "CMenuHero", {{"hCameraTarget", "node1"}}}};
  addTank(level, 0, "tank1ToTank2");
  addTank(level, 1, "tank2ToNode1");
  addFlight(level, "tank1ToTank2", "CMenuCameraPath", "tank2", tankPoint(0), tankPoint(1), 2.0f);
  addFlight(level, "tank2ToNode1", "CMenuCameraPath", "node1", tankPoint(1), nodePoint(0), 2.0f);
  // The nodes in a ring: the right peer the next, the left the one before.
  const auto nodeName = [](int32_t i) { return "node" + std::to_string(i + 1); };
  const auto flightName = [&](int32_t from, int32_t to) { return nodeName(from) + "To" + capitalised(nodeName(to)); };
  for (int32_t i = 0; i < kTrophyNodes; ++i) {
    const int32_t next = (i + 1) % kTrophyNodes, before = (i + kTrophyNodes - 1) % kTrophyNodes;
    addFlight(level, flightName(i, next), "CMenuCameraPath", nodeName(next), nodePoint(i), nodePoint(next), 2.0f);
    if (before != next) {
      addFlight(level, flightName(i, before), "CMenuCameraPath", nodeName(before), nodePoint(i), nodePoint(before),
                2.0f);
    }
    addFlight(level, nodeName(i) + "ToTank1", "CMenuCameraPath", "tank1", nodePoint(i), tankPoint(0), 2.0f);
  }
  for (int32_t i = 0; i < kTrophyNodes; ++i) {
    addNode(level, i, flightName(i, (i + kTrophyNodes - 1) % kTrophyNodes), flightName(i, (i + 1) % kTrophyNodes),
            nodeName(i) + "ToTank1");
  }
  level.heroes = {"hero"};
  return level;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> aquariumModelFiles() {
  const float h = kAquariumTankHalfWidth;
  const float top = kLakeSurfaceHeight + 0.5f;
  const float bottom = kLakeSurfaceHeight - kLakeFishWaterDepth;
  const float t = 0.25f;  // wall thickness
  // The tank, about its centre on the surface: a back wall, a floor and two
  // side walls, and a glass front the camera looks through.
  const model_writer::SModelDesc tank = joinedBoxes({
      {"set\\wall", CVector(-h, bottom, h - t), CVector(h, top, h)},
      {"set\\block", CVector(-h, bottom, -h), CVector(h, bottom + t, h)},
      {"set\\wall", CVector(-h, bottom, -h), CVector(-h + t, top, h)},
      {"set\\wall", CVector(h - t, bottom, -h), CVector(h, top, h)},
      {"set\\pane", CVector(-h, bottom, -h), CVector(h, top, -h + t)},
  });
  // The pedestal: a column from the ground to its top at the origin, with a
  // wider cap and the mount's post, which ends just under the fish's middle.
  const float post = kTrophyFishOffset - 0.1f;
  const model_writer::SModelDesc pedestal = joinedBoxes({
      {"set\\block", CVector(-0.7f, kTrophyRoomGround - kTrophyPedestalTop, -0.7f), CVector(0.7f, -0.4f, 0.7f)},
      {"set\\wall", CVector(-1.0f, -0.4f, -1.0f), CVector(1.0f, 0.0f, 1.0f)},
      {"set\\block", CVector(-0.08f, 0.0f, -0.08f), CVector(0.08f, post, 0.08f)},
  });
  // The trophy room's down arrow over the selected trophy: a shaft and a
  // head narrowing in thin steps to the point at the origin (square, as
  // the arrow spins about the upright), in the set's blue glass.
  std::vector<std::tuple<const char*, CVector, CVector>> arrowBoxes = {
      {"set\\pane", CVector(-0.15f, 1.0f, -0.15f), CVector(0.15f, 2.2f, 0.15f)}};
  constexpr int32_t kHeadSteps = 8;
  for (int32_t i = 0; i < kHeadSteps; ++i) {
    const float half = 0.6f * static_cast<float>(i + 1) / kHeadSteps;
    const float y = 1.0f * static_cast<float>(i) / kHeadSteps;
    arrowBoxes.emplace_back("set\\pane", CVector(-half, y, -half), CVector(half, y + 1.0f / kHeadSteps, half));
  }
  const model_writer::SModelDesc arrow = joinedBoxes(arrowBoxes);
  auto fileOf = [](const char* instance) {
    std::string name = instance;
    name.replace(name.size() - 4, 4, ".smb");
    return "models\\" + name;
  };
  return {{fileOf(kAquariumTankModel), model_writer::writeModel(tank)},
          {fileOf(kTrophyPedestalModel), model_writer::writeModel(pedestal)},
          {fileOf(kTrophyArrowModel), model_writer::writeModel(arrow)}};
}

std::string aquariumProgram() {
  std::string wake;
  for (int32_t i = 0; i < 2; ++i) {
    wake += "  MOV [8], %D\"CFishSpawner TankSpawner" + std::to_string(i + 1) + "\"\n";
    wake += "  CALL %N\"void CFishSpawner::enableSpawner{@CFishSpawner}()\", z, #8\n";
  }
  // Clear tank water: a light fog that starts well behind the tanks'
  // back walls (setUnderwaterFog(r, g, b, begin, end, max, ramp)).
  const std::string fog =
      "  MOV [8], #60\n  MOV [12], #110\n  MOV [16], #120\n"
      "  MOV [20], %30.0\n  MOV [24], %120.0\n  MOV [28], %0.5\n  MOV [32], %0.0\n"
      "  CALL %N\"void setUnderwaterFog(int,int,int,float,float,float,float)\", z, #8\n";
  return ".data 40\n"
         ".export C \"void __MAINMENU_AQUARIUM_init()\" init\n"
         ".export C \"void setupLevel()\" setup\n"
         ".export C \"void main()\" main\n"
         "init:\n  RET\n"
         "setup:\n" + wake + fog +
         "  RET\n"
         "main:\n"
         "loop:\n"
         "  CALL %N\"void idle()\", z, #-1\n"
         "  JEQI #loop, z, z\n"
         "  RET\n";
}
