#include "lake_actor_content.h"

#include "bfm_writer/sample_chain.h"
#include "level_writer.h"
#include "model_writer/weed_model.h"
#include "softbody_writer.h"

SSetDescription weedLakeSet() {
  SSetDescription set = makeLakeSet(4, 4, 64.0f, 11, 0.0f);
  // The lake floor draws with the first level's ground: a room mesh without
  // a material is never drawn, and from under the water the floor would be
  // missing.
  set.materials = {setMaterialByName("set\\ground")};
  set.materialWords.assign(set.materials.size(), 0);
  for (SSetRoomDesc& room : set.rooms) {
    for (SSetMeshDesc& mesh : room.meshes) mesh.meshWord = 0;
  }
  // The first level's water material: the game refuses a set whose water
  // names no material.
  set.waterMaterialName = "set\\water";
  set.waterTileSizeU = 16.0f;
  set.waterTileSizeV = 16.0f;
  set.waterOpacity = 0.75f;
  return set;
}

std::string weedLakeLevelText() {
  SLevelDescription level;
  level.setName = "WEED_LAKE";
  level.actors = {
      {"LakeCamera", "CCameraPathActor", {{"pos", "100, 4, 100"}}},
      {"Weeds",
       "CGrass",
       {{"pos", "128, 0, 128"},
        {"size", "40, 10, 40"},
        {"pieceCount", "80"},
        {"modelInstance", model_writer::kHydrillaName}}},
      {"Flag",
       "CBoneSimActorBase",
       {{"pos", "110, 6, 110"}, {"modelInstance", "flag"}, {"hasClothSim", "1"}, {"hasSoftBodySim", "0"}}},
  };
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].position[1] = 0.0f;
  keys[1].keyName = "K1";
  keys[1].position[0] = 40.0f;
  keys[1].position[2] = 40.0f;
  keys[1].duration = 20.0f;
  level.splineKeys = {{"LakeCamera", keys}};
  level.heroes = {"LakeCamera"};
  return levelText(level);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> lakeActorModelFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  files.emplace_back("models\\TREES\\HYDRILLA.smb", model_writer::writeModel(model_writer::hydrillaModel()));
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleChainFiles("flag", kFlagBones, kFlagLink)) {
    std::string name = file.path;
    for (char& c : name) c = c == '/' ? '\\' : c;
    files.emplace_back(name, file.bytes);
  }
  const std::string springs = softbody_writer::chainJug(kFlagBones, kFlagLink);
  files.emplace_back("skeletal\\flag.jug", std::vector<uint8_t>(springs.begin(), springs.end()));
  return files;
}
