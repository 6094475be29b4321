/*
 * Turns a box actor's typed description into the text key and value pairs that a level description
 * takes. boxActorLevelActor joins the block that boxActorProperties builds with the actor's name
 * and class, ready for the actor list that writeLevel writes out. Numbers are formatted here so
 * that floats keep their exact value through the text.
 */
#include "box_actor_props.h"

#include <cstdio>

namespace {

// Nine significant digits are enough for a float to read back as the same value: 32 gives "32" and
// 0.8f gives "0.800000012". The longest results stay far below the 48 characters held here.
std::string number(float v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

// v must point to three floats.
std::string vector3(const float* v) { return number(v[0]) + ", " + number(v[1]) + ", " + number(v[2]); }

}  // namespace

std::vector<SLevelPair> boxActorProperties(const SLevelBoxActor& box) {
  // Keys whose text is empty, such as an unset sound or anchor, are still written, so the block
  // keeps its full length and order. The collide flags are unsigned, so a set top bit can't come
  // out as a minus sign; the default 0x50D6 gives "20694".
  std::vector<SLevelPair> p = {
      {"pos", vector3(box.pos)},
      {"orient", vector3(box.orient)},
      {"modelInstance", box.model},
      {"isHeavy", std::to_string(box.isHeavy)},
      {"castShadows", std::to_string(box.castShadows)},
      {"simMaterial", std::to_string(box.simMaterial)},
      {"activeFlag", std::to_string(box.activeFlag)},
      {"weightLBS", number(box.weightLBS)},
      {"groundType", std::to_string(box.groundType)},
      {"geomType", std::to_string(box.geomType)},
      {"anchorType", std::to_string(box.anchorType)},
      {"bAnchorPos", vector3(box.bAnchorPos)},
      {"hAnchorActor", box.anchorActor},
      {"anchorJointData.type", std::to_string(box.jointType)},
      {"anchorJointData.axis", vector3(box.jointAxis)},
      {"anchorJointData.loStop", number(box.jointLoStop)},
      {"anchorJointData.hiStop", number(box.jointHiStop)},
      {"anchorJointData.stopERP", number(box.jointStopERP)},
      {"anchorJointData.stopCFM", number(box.jointStopCFM)},
      {"buoyData.enabled", std::to_string(box.floats)},
      {"buoyData.side", std::to_string(box.floatUpright)},
      {"buoyData.waterline", number(box.waterline)},
      {"impactSound", box.impactSound},
      {"scrapeSound", box.scrapeSound},
      {"tumbleSound", box.tumbleSound},
      {"impactPfxFilename", box.impactPfxFilename},
      {"scrapePfxFilename", box.scrapePfxFilename},
      {"obsType", std::to_string(box.obsType)},
      {"odeCollideFlags", std::to_string(box.odeCollideFlags)},
  };
  // The legacy keys get no empty entry when unset, unlike the keys above.
  if (!box.legacyImpactSfx.empty()) p.push_back({"impactSfxFilename", box.legacyImpactSfx});
  if (!box.legacyScrapeSfx.empty()) p.push_back({"scrapeSfxFilename", box.legacyScrapeSfx});
  if (!box.legacyTumbleSfx.empty()) p.push_back({"tumbleSfxFilename", box.legacyTumbleSfx});
  return p;
}

SLevelActor boxActorLevelActor(const SLevelBoxActor& box, const std::string& className) {
  return SLevelActor{box.name, className, boxActorProperties(box)};
}
