/*
 * Supplies ready-made default property blocks for level actors and the two helpers that adapt
 * them. Each block function builds a new vector, so a caller can change its copy without touching
 * another actor's. set replaces the value of a key the block already has and append adds one at
 * the end. The vector's order matters because the level writer puts the pairs out exactly as they
 * stand, and the values stay plain text throughout.
 */
#include "level_actor_properties.h"

#include <string>

namespace level_actor_properties {

// The path, conditions, events and sounds start empty. An actor named in hPathActor should stand
// earlier in the level's actor list, since names resolve as the level is read.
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

// A vector is one string with its three numbers, so changing one component of size means giving
// set the whole text, for example "40, 100, 20".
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

// There is no position here: the caller appends "pos" itself. A level may also hold fewer keys
// than this, as the tour level's block does with only "pos" and "modelInstance".
std::vector<SLevelPair> prop() {
  return {{"modelInstance", "placeholder.smf"}, {"useCollisionParts", "0"}, {"propFlags", "0"}};
}

// The two filter texts start empty, and the size is a single "x, y, z" value, replaced as a whole.
std::vector<SLevelPair> barrier() {
  return {{"size", "5, 5, 5"},
          {"filterIgnoredClasses", ""},
          {"filterBaseName", ""},
          {"ignoreHeroes", "0"},
          {"pushCamera", "0"}};
}

// Must stay in step with boxActorProperties, which gives the same keys in the same order after
// "pos" and "orient" for a default SLevelBoxActor. Only the spelling of some floats differs: "0.8"
// here is "0.800000012" there, and both read as the same float. The collide flags 20694 are the
// 0x50D6 of that struct in decimal.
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

// Doesn't look for an existing key. Appending one the block already has leaves two entries, and a
// later set changes only the first, so use set for keys the block lists.
void append(std::vector<SLevelPair>& block, const std::string& key, const std::string& value) {
  block.emplace_back(key, value);
}

// The axis is a vector in one string, here +y, and the speed and both times start at 0. The
// doubled backslash in the texture path is a single one in the level text.
std::vector<SLevelPair> spinner() {
  return {{"modelType", "0"},
          {"modelInstance", "placeholder.smf"},
          {"spinUpWavName", ""},
          {"loopWavName", ""},
          {"spinDownWavName", ""},
          {"axisOfRotationType", "0"},
          {"axisOfRotation", "0, 1, 0"},
          {"rpm", "0"},
          {"spinUpTime", "0"},
          {"spinDownTime", "0"},
          {"groundType", "0"},
          {"plotInShadowFlag", "1"},
          {"collisionType", "1"},
          {"emitLight", "0"},
          {"spotTex", "lights\\default_light.tga"},
          {"spotFOV", "28"},
          {"blendMode", "1"}};
}

// The colour is three separate decimal keys, so a new colour takes three calls of set, unlike the
// single packed number in the emitter block.
std::vector<SLevelPair> sign() {
  return {{"message", ""}, {"scrollX", "-3"}, {"red", "255"}, {"green", "0"}, {"blue", "0"}};
}

// Built in pieces because two runs of keys are numbered by loops; the pieces must be joined in
// this order. onRGB is 0x808080 written in decimal.
std::vector<SLevelPair> liteBulb() {
  std::vector<SLevelPair> block = {
      {"lightInfo.lightType", "1"},      {"lightInfo.size", "32, 32, 32"},
      {"falloffTex", "lights\\default_omni_falloff.tga"},
      {"lightInfo.lightSetFlag", "1"},   {"lightInfo.castSetShadows", "0"},
      {"lightInfo.lightActorFlag", "1"}, {"lightInfo.castActorShadows", "0"},
      {"lightInfo.blendMode", "1"},      {"onRGB", "8421504"},
      {"onIntensity", "1"},              {"isOn", "1"},
      {"goboFPS", "10"}};
  // All 32 slots are written, "goboList[0]" to "goboList[31]", and only the first has a texture.
  // These bracketed names are different keys from the "goboList_0" further down, so setting one
  // leaves the other as it was.
  for (int i = 0; i < 32; ++i)
    block.push_back({"goboList[" + std::to_string(i) + "]", i == 0 ? "lights\\default_spot.tga" : ""});
  const std::vector<SLevelPair> rest = {{"connectToLightning", "0"},
                                        {"modelInstance", ""},
                                        {"collisionFlag", "0"},
                                        {"groundType", "0"},
                                        {"useFlicker", "0"},
                                        {"offRGB", "0"},
                                        {"offIntensity", "1"},
                                        {"interpolateFlicker", "0"},
                                        {"minFlickerOnTime", "0.05"},
                                        {"maxFlickerOnTime", "0.25"},
                                        {"minFlickerOffTime", "0.05"},
                                        {"maxFlickerOffTime", "0.25"},
                                        {"heightOffset", "50"},
                                        {"deltaMultiplier", "10"}};
  block.insert(block.end(), rest.begin(), rest.end());
  for (int i = 0; i < 10; ++i) block.push_back({"hActor" + std::to_string(i), ""});
  // The count has to match the number of "goboList_" names that follow, here one. For a second
  // texture, set goboCount to "2" and add "goboList_1"; set can't do the latter because the block
  // has no such key.
  block.push_back({"goboCount", "1"});
  block.push_back({"goboList_0", "lights\\default_spot.tga"});
  block.push_back({"lightInfo.innerFalloff", "0"});
  block.push_back({"lightInfo.fallOff", "22"});
  block.push_back({"lightInfo.focalLength", "28"});
  block.push_back({"lightInfo.nearClip", "1"});
  return block;
}

// The start, end and current colours are three keys with the same default, 0xFF8040 in decimal, so
// changing one leaves the other two behind.
std::vector<SLevelPair> emitter() {
  return {{"fxName", ""},
          {"emitterActiveType", "2"},
          {"emitterState", "1"},
          {"emitterActive", "1"},
          {"minEmitTime", "0"},
          {"maxEmitTime", "0"},
          {"minWaitTime", "0"},
          {"maxWaitTime", "0"},
          {"addGlow", "0"},
          {"glowRadius", "0"},
          {"shouldFlicker", "0"},
          {"flickerAmount", "50"},
          {"startColor", "16744512"},
          {"endColor", "16744512"},
          {"currentColor", "16744512"},
          {"soundName", ""}};
}

// damageTypes is 2^32 - 1, a mask with all 32 bits set; it doesn't fit a signed 32-bit integer,
// which is no trouble while it stays text. The event keys start empty.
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

// Both magnitudes start at 0, so a caller wanting wind has to set them; the tour level's breeze
// uses 12 and 6 with a heading of 90.
std::vector<SLevelPair> windActor() {
  return {{"triggerSize", "5, 9, 5"}, {"heading", "0"}, {"pitch", "0"}, {"magMax", "0"}, {"magMin", "0"}};
}

// Keys are compared exactly, including case: on a sign block "red" is found, while "Red" returns
// false. The search stops at the first match, so a duplicate further on keeps its value. Checking
// the result catches a misspelt key.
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
