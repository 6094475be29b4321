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

std::vector<SLevelPair> trigger() {
  return {{"shape", "0"},
          {"triggerSize", "10, 10, 9"},
          {"allowedActorClasses", "CActor"},
          {"filterBaseName", "*"},
          {"filterHeroExclusive", "2"},
          {"filterDeadExclusive", "2"},
          {"filterSBSActiveExclusive", "2"},
          {"damageTypes", "4294967295"},
          {"damageThreshold", "0"},
          {"maxHitPoints", "100"},
          {"causedByEnvironment", "2"},
          {"activationType", "0"},
          {"onEvent", ""},
          {"risingEdgeEvent", ""},
          {"fallingEdgeEvent", ""},
          {"actorEnterEvent", ""},
          {"actorInsideEvent", ""},
          {"actorLeaveEvent", ""},
          {"actorEnterUpStreamEvent", ""},
          {"actorEnterDownStreamEvent", ""},
          {"actorLeaveUpStreamEvent", ""},
          {"actorLeaveDownStreamEvent", ""},
          {"target", "0"},
          {"oneShot", "0"},
          {"processTriggerAllTime", "0"},
          {"onEventPeriod", "0"},
          {"playerFocusDistance", "3"}};
}

std::vector<SLevelPair> windActor() {
  return {{"triggerSize", "5, 9, 5"}, {"heading", "0"}, {"pitch", "0"}, {"magMax", "0"}, {"magMin", "0"}};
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
