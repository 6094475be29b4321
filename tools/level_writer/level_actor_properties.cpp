#include "level_actor_properties.h"

namespace level_actor_properties {

std::vector<SLevelPair> platform() {
  return {{"modelInstance", "placeholder.smf"},
          {"state", "0"},
          {"groundType", "0"},
          {"param", "0"},
          {"forwardMovementRate", "1"},
          {"backwardMovementRate", "1"},
          {"hPathActor", ""},
          {"toStartCondition", ""},
          {"toEndCondition", ""},
          {"stopCondition", ""},
          {"arriveAtEndEvent", ""},
          {"arriveAtStartEvent", ""},
          {"startSound", ""},
          {"stopSound", ""},
          {"activeSound", ""},
          {"oneShot", "0"},
          {"plotAsBoxInShadow", "0"},
          {"plotInShadowFlag", "1"},
          {"movingEvent", ""},
          {"alwaysVisible", "0"},
          {"processPlatformAllTime", "0"},
          {"pushCamera", "1"},
          {"loop", "0"},
          {"damageStyle", "0"},
          {"damageType", "100"},
          {"geomType", "1"},
          {"geomMaterial", "0"},
          {"modelType", "0"}};
}

std::vector<SLevelPair> boxTest() {
  return {{"modelInstance", "placeholder.smf"},
          {"useMultipleTypes", "0"},
          {"sphereModelInstance", ""},
          {"capsuleModelInstance", ""},
          {"cylinderModelInstance", ""},
          {"rectangleModelInstance", ""},
          {"boxCount", "500"},
          {"size", "20, 100, 20"},
          {"castShadows", "1"}};
}

std::vector<SLevelPair> prop() {
  return {{"modelInstance", "placeholder.smf"}, {"useCollisionParts", "0"}, {"propFlags", "0"}};
}

std::vector<SLevelPair> barrier() {
  return {{"size", "5, 5, 5"},
          {"filterIgnoredClasses", ""},
          {"filterBaseName", ""},
          {"ignoreHeroes", "0"},
          {"pushCamera", "0"}};
}

std::vector<SLevelPair> boxActor() {
  return {{"modelInstance", "placeholder.smf"},
          {"isHeavy", "0"},
          {"castShadows", "1"},
          {"simMaterial", "0"},
          {"activeFlag", "1"},
          {"weightLBS", "32"},
          {"groundType", "0"},
          {"geomType", "1"},
          {"anchorType", "0"},
          {"bAnchorPos", "0, 0, 0"},
          {"hAnchorActor", ""},
          {"anchorJointData.type", "0"},
          {"anchorJointData.axis", "0, 0, 0"},
          {"anchorJointData.loStop", "0"},
          {"anchorJointData.hiStop", "0"},
          {"anchorJointData.stopERP", "0.8"},
          {"anchorJointData.stopCFM", "0.2"},
          {"buoyData.enabled", "0"},
          {"buoyData.side", "0"},
          {"buoyData.waterline", "0"},
          {"impactSound", ""},
          {"scrapeSound", ""},
          {"tumbleSound", ""},
          {"impactPfxFilename", ""},
          {"scrapePfxFilename", ""},
          {"obsType", "0"},
          {"odeCollideFlags", "20694"}};
}

void append(std::vector<SLevelPair>& block, const std::string& key, const std::string& value) {
  block.emplace_back(key, value);
}

bool set(std::vector<SLevelPair>& block, const std::string& key, const std::string& value) {
  for (SLevelPair& pair : block) {
    if (pair.first == key) {
      pair.second = value;
      return true;
    }
  }
  return false;
}

}  // namespace level_actor_properties
