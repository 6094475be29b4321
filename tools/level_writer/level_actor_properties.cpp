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
